// The camera windows follow a language switch while they are open: the
// explorer (caption, fixed tree nodes, option pages, list headers and the
// profile page's title, which names the profile), the backstage camera page,
// the auto-name dialog with its parts, the binning, readout, diagnostics and
// error-list windows; Reset to English brings the texts back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

#include "WindowLanguageFixture.h"
#include "ui/camera/widgets/AutoNameForm.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/camera/widgets/BinningForm.h"
#include "ui/camera/widgets/DiagnosticOptionsForm.h"
#include "ui/camera/widgets/ErrorListForm.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/ReadoutForm.h"
#include "ui/camera/widgets/TreeViews.h"

namespace apptest {
namespace {

// Only part of the texts the windows use has an entry here. The gaps are used on purpose: "Factory
// Name" and "Month" have no German text, and the tests expect them to stay English. Entries with
// %s are templates that the window fills in. The literal "Schlie\xC3\x9F" "en" is split because a
// hex escape takes in every hex digit that follows, so an e straight after \x9F would become part
// of the escape.
const TTexts CameraGerman = {
    {"SExplorerCaption", "Zorvik-Erkunder"},
    {"SNodeCameras", "Kameras"},
    {"SNodeOptions", "Optionen"},
    {"SNodeCurrentSettings", "Aktuelle Einstellungen"},
    {"SExplorerProfileTitle", "Profil %s"},
    {"SLiveLinkTwoWay", "In beide Richtungen bearbeiten"},
    {"SLiveLinksTitle", "Verkn\xC3\xBCpfungen mit dem Livebild"},
    {"SGammaLabel", "Gamma-Wert:"},
    {"SCameraListName", "Bezeichnung"},
    {"SProfileListDescription", "Beschreibung"},
    {"SBackstageProperties", "Eigenschaften"},
    {"SBackstageVersion", "Fassung: %s"},
    {"SAutoNameCaption", "Optionen der automatischen Benennung"},
    {"SAutoNamePrefixLabel", "Namensvorsilbe:"},
    {"SAutoNamePartYear", "Jahr"},
    {"SAutoNamePartIndex", "Nummer"},
    {"SAutoNamePrefixInvalid", "Unzul\xC3\xA4ssige Zeichen"},
    {"SBinningCaption", "Binning bearbeiten"},
    {"SBinningNone", "Keins"},
    {"SBinningColumnCaption", "Beschriftung"},
    {"SBinningAdd", "Hinzuf\xC3\xBCgen"},
    {"SReadoutCaption", "Ausleseeinstellung w\xC3\xA4hlen"},
    {"SReadoutProfileCaption", "Ausleseeinstellung (%s)"},
    {"SReadoutClose", "Schlie\xC3\x9F" "en"},
    {"SDiagnosticOptionsCaption", "Zorvik-Diagnoseoptionen"},
    {"SDiagnosticsContinue", "Weiter"},
    {"SErrorListDescription", "Beschreibung des Fehlers"},
};

// The backstage page takes a host pointer in its constructor. This one satisfies it with a close
// request that does nothing.
class TNoBackstage : public TBackstageHost {
public:
    void CloseBackstage() override {}
};

// Holds the two long-lived windows of the first test and the lookups both tests share. The dialogs
// of the second test are locals of that test instead.
class CameraWindowLanguageTest : public WindowLanguageTest {
protected:
    // Destroys both windows here and does not leave them to the fixture's destructor, which
    // GoogleTest runs only after TearDown.
    void BeforeTearDown() override {
        Explorer.reset();
        Backstage.reset();
    }
    // Returns the first node of that kind in tree order, so for a kind that occurs more than once
    // it is the topmost one. Explorer must exist already. The result is null when no node matches,
    // and the callers dereference it at once, so they may ask only for kinds the tree is sure to
    // hold.
    TTreeNodeSystem* Node(TTreeNodeSystemKind Kind) const {
        // The iterator also visits nested items. From can give null for an item, hence the check
        // before Kind is read.
        for (QTreeWidgetItemIterator it(Explorer->SystemTree()); *it; ++it)
            if (TTreeNodeSystem* node = TTreeNodeSystem::From(*it); node && node->Kind() == Kind) return node;
        return nullptr;
    }
    // Keeps the row order, so comparing two results also notices rows that changed places.
    static QStringList Texts(QListWidget* List) {
        QStringList out;
        for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
        return out;
    }
    // Finds a widget that has no accessor by the text it shows. The match is exact, and null means
    // no widget of type T has that text, so a test can use the pointer directly as its condition.
    template <class T>
    static T* WithText(QWidget* Window, const QString& Text) {
        // findChildren searches the whole subtree, so a label nested in group boxes or panels is
        // found too.
        for (T* w : Window->findChildren<T*>())
            if (w->text() == Text) return w;
        return nullptr;
    }

    // Declared before Backstage, which gets its address. Members are destroyed in reverse order,
    // so the page goes before its host.
    TNoBackstage Host;
    std::unique_ptr<TZorvikExplorerForm> Explorer;
    std::unique_ptr<TBackstageCameraPage> Backstage;
};

TEST_F(CameraWindowLanguageTest, TheExplorerAndBackstagePageTakeTheNewLanguageAndResetGoesBack) {
    // The first table becomes language 1 and the second language 2. The second holds a single
    // entry, so almost everything has to fall back to English there.
    UseLanguages(CameraGerman, {{"SNodeCameras", "Cam\xC3\xA9ras"}});
    LoadCameras();
    TZorvikCameraInterface* camera = Cam(0);
    camera->Open();
    // The camera is opened and made active before the explorer is built, so the window starts with
    // a camera and profiles to show.
    camera->SetActiveCamera(true);
    Explorer = std::make_unique<TZorvikExplorerForm>();
    Explorer->show();
    // Puts a named profile on the page, because its title mixes a translated template with a name
    // that must not change.
    Explorer->ShowProfile(2);
    const std::string profile = camera->Params()->GetProfileName(2);
    ASSERT_EQ(Explorer->ParamListTitle()->text().toStdString(), profile + " Profile");
    // The pointer is kept across all the switches below, so the list has to be retitled in place;
    // a rebuilt list would leave it dangling.
    QTreeWidget* cameraList = Explorer->Page(TExplorerPage::CameraList)->findChild<QTreeWidget*>();
    ASSERT_TRUE(cameraList);
    ASSERT_EQ(cameraList->headerItem()->text(0), "Name");
    Backstage = std::make_unique<TBackstageCameraPage>(&Host);
    Backstage->show();
    // Kept whole for the comparison after the reset. Its prefix is checked next because a later
    // line cuts off exactly those nine characters.
    const QString version = Backstage->VersionLabel()->text();
    ASSERT_TRUE(version.startsWith("Version: ")) << version.toStdString();

    SetLanguage(1);
    EXPECT_EQ(Explorer->windowTitle(), "Zorvik-Erkunder");
    EXPECT_EQ(Node(skCameraListNode)->text(0), "Kameras");
    EXPECT_EQ(Node(skOptionsNode)->text(0), "Optionen");
    EXPECT_EQ(Node(skCameraParamListNode)->text(0), "Aktuelle Einstellungen");
    EXPECT_EQ(Node(skSystemNode)->text(0), "System");  // not translated
    // the camera keeps its name, the shown profile's page names the profile
    EXPECT_EQ(Node(skCameraNode)->text(0).toStdString(), camera->LongName());
    // English puts the name first and German puts it last: for a profile called P, "P Profile"
    // becomes "Profil P". The title therefore has to be formatted again from the template;
    // replacing a word in the old title would not do.
    EXPECT_EQ(Explorer->ParamListTitle()->text().toStdString(), "Profil " + profile);
    EXPECT_EQ(Explorer->LiveLinkTwoWayRadio()->text(), "In beide Richtungen bearbeiten");
    EXPECT_TRUE(WithText<QLabel>(Explorer->Page(TExplorerPage::OptionsLiveLinks), Q("Verkn\xC3\xBCpfungen mit dem Livebild")));
    EXPECT_EQ(Explorer->GammaMonoLabel()->text(), "Gamma-Wert:");
    EXPECT_EQ(cameraList->headerItem()->text(0), "Bezeichnung");
    // This column has no German entry, so it shows that one header row can mix translated and
    // English captions.
    EXPECT_EQ(cameraList->headerItem()->text(1), "Factory Name");
    EXPECT_TRUE(WithText<QLabel>(Backstage.get(), "Eigenschaften"));
    // mid(9) drops "Version: ", so "Version: 1.2" leaves "1.2" and the expected text is "Fassung:
    // 1.2".
    EXPECT_EQ(Backstage->VersionLabel()->text(), "Fassung: " + version.mid(9));
    Explorer->resize(820, 540);
    // Lets the new size and the longer German texts be laid out before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*Explorer, QStringLiteral("explorer-german")).isEmpty());

    // Switches straight from one translation to another. The window title has no entry in the
    // second table, so it must return to English and not keep the German text.
    SetLanguage(2);
    EXPECT_EQ(Node(skCameraListNode)->text(0), Q("Cam\xC3\xA9ras"));
    EXPECT_EQ(Explorer->windowTitle(), "Zorvik Explorer");

    ResetToEnglish();
    EXPECT_EQ(Node(skCameraListNode)->text(0), "Cameras");
    EXPECT_EQ(Node(skOptionsNode)->text(0), "Options");
    EXPECT_EQ(Explorer->ParamListTitle()->text().toStdString(), profile + " Profile");
    EXPECT_EQ(Explorer->LiveLinkTwoWayRadio()->text(), "Two-way editing");
    EXPECT_EQ(cameraList->headerItem()->text(0), "Name");
    EXPECT_TRUE(WithText<QLabel>(Backstage.get(), "Properties"));
    // Compares the whole label, so the version number must have survived all three changes along
    // with its prefix.
    EXPECT_EQ(Backstage->VersionLabel()->text(), version);
}

TEST_F(CameraWindowLanguageTest, TheCameraDialogsTakeTheNewLanguageAndResetGoesBack) {
    UseLanguages(CameraGerman, {});
    LoadCameras();
    Cam(0)->Open();
    Cam(0)->SetActiveCamera(true);
    // The five windows are created in English and stay alive through both changes. Only the first
    // is shown; the others have to follow without having been on screen.
    TZorvikAutoNameForm autoName;
    TZorvikBinningForm binning;
    TZorvikReadoutForm readout;
    TZorvikDiagnosticOptionsForm diagnostics;
    TZorvikErrorListForm errors;
    autoName.show();
    // The name parts are spread over two lists. Joining them lets the checks ignore which list
    // holds a given part.
    const QStringList englishParts = Texts(autoName.ChooseFromList()) + Texts(autoName.AssembleUsingList());
    ASSERT_TRUE(englishParts.contains("Year"));
    ASSERT_TRUE(englishParts.contains("Index"));
    const QString readoutCaption = readout.windowTitle();
    ASSERT_EQ(readoutCaption.toStdString(), "Select " + Cam(0)->Params()->GetProfileName(1) + " Readout Setting");

    SetLanguage(1);
    EXPECT_EQ(autoName.windowTitle(), "Optionen der automatischen Benennung");
    EXPECT_TRUE(WithText<QLabel>(&autoName, "Namensvorsilbe:"));
    EXPECT_EQ(autoName.NamePrefixError()->toolTip(), Q("Unzul\xC3\xA4ssige Zeichen"));
    const QStringList germanParts = Texts(autoName.ChooseFromList()) + Texts(autoName.AssembleUsingList());
    EXPECT_TRUE(germanParts.contains("Jahr"));
    EXPECT_TRUE(germanParts.contains("Nummer"));
    // Has no entry in the table, so it stays English among translated rows.
    EXPECT_TRUE(germanParts.contains("Month"));
    // The rows must be relabelled, with none lost or added by the switch.
    EXPECT_EQ(germanParts.size(), englishParts.size());
    EXPECT_EQ(binning.windowTitle(), "Binning bearbeiten");
    EXPECT_EQ(binning.ListView()->headerItem()->text(0), "Beschriftung");
    EXPECT_EQ(binning.ListView()->topLevelItem(0)->text(0), "Keins");
    // The second row's caption is made of numbers and has to come through the switch unchanged,
    // while the first row's word is translated.
    EXPECT_EQ(binning.ListView()->topLevelItem(1)->text(0), "2 x 2");
    EXPECT_EQ(binning.AddButton()->text(), Q("Hinzuf\xC3\xBCgen"));
    // the readout window names the live profile of the active camera
    EXPECT_EQ(readout.windowTitle().toStdString(), "Ausleseeinstellung (" + Cam(0)->Params()->GetProfileName(1) + ")");
    EXPECT_TRUE(WithText<QPushButton>(&readout, Q("Schlie\xC3\x9F" "en")));
    EXPECT_EQ(diagnostics.windowTitle(), "Zorvik-Diagnoseoptionen");
    EXPECT_TRUE(WithText<QPushButton>(&diagnostics, "Weiter"));
    EXPECT_EQ(errors.ErrorList()->headerItem()->text(1), "Beschreibung des Fehlers");

    ResetToEnglish();
    EXPECT_EQ(autoName.windowTitle(), "Auto Name Options");
    // Equality of the joined lists covers the order of the parts as well as their texts.
    EXPECT_EQ(Texts(autoName.ChooseFromList()) + Texts(autoName.AssembleUsingList()), englishParts);
    EXPECT_EQ(binning.ListView()->topLevelItem(0)->text(0), "None");
    // The English caption ends in spaces and the German one does not, so the comparison has to
    // include them.
    EXPECT_EQ(binning.AddButton()->text(), "Add     ");
    EXPECT_EQ(readout.windowTitle(), readoutCaption);
    EXPECT_EQ(diagnostics.windowTitle(), "Zorvik Diagnostic Options");
    EXPECT_EQ(errors.ErrorList()->headerItem()->text(1), "Description");
}

}  // namespace
}  // namespace apptest

// The options dialog over the real server, ribbon, status bar and language
// switcher: "Set Language" changes the texts of the open windows at once (the
// ribbon's captions, the status bar, a dock window, the dialog itself) and
// "Reset to English" brings them back; the dialog's edge cases; a picture of
// every page in English and in German.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "MainRibbonFixture.h"
#include "app/LanguageDefs.h"
#include "app/LanguageFiles.h"
#include "app/LanguageSwitcher.h"
#include "app/ShellSettings.h"
#include "app/widgets/LanguageHelper.h"
#include "app/widgets/OptionsForm.h"
#include "app/widgets/RibbonHelper.h"
#include "core/AppSettings.h"
#include "core/EventClasses.h"
#include "display/DisplayModes.h"
#include "files/FileCommands.h"
#include "files/VideoSettings.h"
#include "support/ScriptedDialogs.h"
#include "support/RibbonClicks.h"
#include "ui/liveview/widgets/MoviePreviewDockForm.h"

namespace apptest {
namespace {

// German texts of what the test looks at, and of the whole dialog for its picture.
const std::map<std::string, std::string> German = {
    {"SRibbonEditTab", "BEARBEITEN"},
    {"SRibbonViewTab", "ANSICHT"},
    {"SRibbonClipboardGroup", "Zwischenablage"},
    {"SRibbonUndo", "R\xC3\xBC" "ckg\xC3\xA4" "ngig"},
    {"SRibbonBrightness", "Helligkeit"},
    {"SStatusFrame", "Bild %d"},
    {"SApplicationButton", "DATEI"},
    {"SMoviePreviewCaption", "Filmvorschau"},
    {"SMoviePreviewHistogramPanel", "Histogramm"},
    {"SScanModeAbsolute", "Absolut"},
    {"SScanModeHistogram", "Histogramm"},
    {"SScanModeFull", "Voller Bereich"},
    {"SOptionsResolutionHD", "720p HD-Fernsehen"},
    {"SOptionsCaption", "Optionen"},
    {"SOptionsGeneralPage", "Allgemein"},
    {"SOptionsDisplayPage", "Anzeige"},
    {"SOptionsMergePage", "Farbmischung"},
    {"SOptionsStoragePage", "Speichern"},
    {"SOptionsVideoPage", "Video"},
    {"SOptionsInterfacePage", "Oberfl\xC3\xA4" "che"},
    {"SOptionsSystemPage", "System"},
    {"SOptionsLanguagePage", "Sprache"},
    {"SOptionsGeneralText", "Allgemeine Einstellungen f\xC3\xBCr die Arbeit mit %s"},
    {"SOptionsPromptOnClose", "Vor dem Schlie\xC3\x9F" "en ungespeicherter Bilder fragen"},
    {"SOptionsResize", "Fenstergr\xC3\xB6\xC3\x9F" "e immer an die Bildgr\xC3\xB6\xC3\x9F" "e anpassen"},
    {"SOptionsSmoothZoom", "Gezoomte Bilder gl\xC3\xA4" "tten"},
    {"SOptionsZoomOnOpen", "Bilder beim \xC3\x96" "ffnen ganz zeigen"},
    {"SOptionsMovieLoop", "Filme in Schleife abspielen"},
    {"SOptionsScaleBarDefault", "Voreinstellungen f\xC3\xBCr Ma\xC3\x9F" "st\xC3\xA4" "be nutzen"},
    {"SOptionsWheelZoom", "Mit dem Mausrad zoomen"},
    {"SOptionsMonoList", "Voreingestellte Abtastung f\xC3\xBCr Graubilder:"},
    {"SOptionsColorList", "Voreingestellte Abtastung f\xC3\xBCr Farbbilder:"},
    {"SOptionsFullRange", "Vollen Bereich f\xC3\xBCr alle 8-Bit-Bilder nutzen"},
    {"SOptionsBlack", "Schwarz:"},
    {"SOptionsWhite", "Wei\xC3\x9F:"},
    {"SOptionsSymmetry", "Perzentile symmetrisch halten"},
    {"SOptionsLockBlack", "Schwarzwert auf null festlegen"},
    {"SOptionsResetPercentiles", "Voreinstellungen"},
    {"SOptionsEqualize", "Ebenen beim Mischen automatisch angleichen"},
    {"SOptionsColorMean", "HSI-Intensit\xC3\xA4t bei Farbkameras nutzen"},
    {"SOptionsFolder", "Voreingestellter Speicherordner"},
    {"SOptionsBrowse", "Durchsuchen..."},
    {"SOptionsAutoSubFolders", "Unterordner nach dem Namenspr\xC3\xA4" "fix anlegen"},
    {"SOptionsTiffCompatible", "TIFF-Kompatibilit\xC3\xA4tsmodus f\xC3\xBCr 16-Bit-Bilder"},
    {"SOptionsTiffShift", "TIFF nur an die Bittiefe der Kamera anpassen"},
    {"SOptionsContainer", "Voreingestelltes Videoformat:"},
    {"SOptionsQuality", "Mit Qualit\xC3\xA4t kodieren:"},
    {"SOptionsBitrate", "Mit Bitrate kodieren:"},
    {"SOptionsQualityHint", "( 1 = hohe Qualit\xC3\xA4t,  31 = kleine Datei )"},
    {"SOptionsResolution", "H\xC3\xB6" "chste Videoaufl\xC3\xB6sung:"},
    {"SOptionsHomeTab", "Die Registerkarte START zeigen"},
    {"SOptionsStartupTab", "Registerkarte beim Start:"},
    {"SOptionsMaxTimer", "H\xC3\xB6" "chste Zeitgeberaufl\xC3\xB6sung nutzen"},
    {"SOptionsUpdates", "%s darf online nach Aktualisierungen suchen"},
    {"SOptionsLanguageBox", "Gew\xC3\xA4hlte Sprache:"},
    {"SOptionsSetLanguage", "Sprache einstellen"},
    {"SOptionsResetLanguage", "Englisch"},
    {"SOptionsOk", "OK"},
    {"SOptionsCancel", "Abbrechen"},
};

// The fixture joins the real ribbon, status and language helpers to one options dialog, with a
// language folder that holds a German and a French file. A test shows the dialog with Show, works
// it with Click, Pick and ChooseLanguage, and then reads the settings or the open windows. Taking
// it apart is split in two: BeforeClose ends the dialog and the event links, AfterClose deletes
// the helpers.
class OptionsFormTest : public MainRibbonTest {
protected:
    // The order matters here. Both language files are written before SetupLanguageSwitcher runs,
    // so it meets a complete folder, and the dialog is built last because it is handed the ribbon
    // and language helpers.
    void SetUp() override {
        MainRibbonTest::SetUp();
        LanguageSwitcher().Reset();
        InstallLanguageChangeBroadcast();
        // The name fills the %s in translated texts, so the tests can look for TESTAPP in the
        // general page's text and in the update check box.
        ShellSettings().AppName = "TESTAPP";
        ASSERT_TRUE(CreateLanguageFolder());
        TLanguageFile de{"de", "German", "Deutsch", German};
        // The stream is a temporary that closes at the end of the statement, so the file is fully
        // written before the switcher is set up. Binary mode keeps the line ends as
        // LanguageFileText made them.
        std::ofstream(GetLanguageFolder() + "/de.lang", std::ios::binary) << LanguageFileText(de);
        // French translates a single text on purpose, so every other text must fall back to
        // English. The literals are split after the escapes because a following hex digit, such as
        // the "a" of "ais" or the "D" of "DITION", would otherwise be read as part of the escape.
        TLanguageFile fr{"fr", "French", "Fran\xC3\xA7" "ais", {{"SRibbonEditTab", "\xC3\x89" "DITION"}}};
        std::ofstream(GetLanguageFolder() + "/fr.lang", std::ios::binary) << LanguageFileText(fr);
        SetupLanguageSwitcher();

        Ribbon = std::make_unique<TRibbonHelper>();
        Ribbon->Items() = RibbonHelperItems(Items);
        Ribbon->AddEvents();
        Status = std::make_unique<TStatusHelper>();
        Status->SetStatusBar(Host->Status);
        Status->SetZoomBar(Host->ZoomTrack);
        Status->AddEvents();
        // The language helper gets plain pointers to the other two helpers. The fixture keeps
        // owning them and has to keep them alive as long as this one is in use.
        Languages = std::make_unique<TMainLanguageHelper>();
        Languages->SetRibbon(Host->Ribbon);
        Languages->SetStatusHelper(Status.get());
        Languages->SetRibbonHelper(Ribbon.get());
        Languages->AddEvents();
        Form = std::make_unique<TOptionsForm>(&Host->Main);
        Form->SetRibbonHelper(Ribbon.get());
        Form->SetLanguageHelper(Languages.get());
        // From here on each percentile notification of the server raises Watch.Count, which lets
        // the tests tell "told once" from "not told".
        Server->OnPercentiles()->Add(&Watch, &TPercentWatch::OnPercent);
    }
    // The dialog goes first, since it was given pointers to the ribbon and language helpers and to
    // the main window that is about to close. The helpers only drop their events here and stay
    // alive through the closing.
    void BeforeClose() override {
        Form.reset();
        Languages->RemoveEvents();
        Ribbon->RemoveEvents();
        Status->RemoveEvents();
    }
    // The language helper is deleted before the two helpers it points to. Resetting the switcher
    // and emptying the broadcast keeps the chosen language and the callback from reaching the next
    // test.
    void AfterClose() override {
        Languages.reset();
        Ribbon.reset();
        Status.reset();
        LanguageSwitcher().Reset();
        SetLanguageChangeBroadcast({});
    }

    // The dialog shown as "Options" shows it (modal, without waiting).
    void Show() {
        Form->show();
        QCoreApplication::processEvents();
    }
    // Name has to belong to a ribbon tab in Items, because the result of the cast is used without
    // a check.
    QString TabCaption(const char* Name) const { return qobject_cast<TRibbonTab*>(Items.Find(Name))->Caption(); }
    // A click on a control, on its page (a click goes where the control is shown).
    void Click(QAbstractButton* B) {
        // A control on a page that is not in front is not visible, so its page is brought up
        // before the check below. A failed ASSERT leaves only this helper: the test is marked as
        // failed but its next lines still run.
        ShowPageOf(B);
        ASSERT_TRUE(B->isVisible());
        // on a check box's box: a check box takes clicks on its box and text only
        const QPoint at = qobject_cast<QCheckBox*>(B) ? QPoint(6, B->height() / 2) : B->rect().center();
        ribbonclicks::MouseClick(B, at);
    }
    // Page Index to the front with a click on its tab.
    void ShowPage(int Index) {
        QTabBar* tabs = Form->Pages()->tabBar();
        ribbonclicks::MouseClick(tabs, tabs->tabRect(Index).center());
    }
    // Finds the page that holds W at any depth and clicks its tab unless it is already in front. A
    // control outside the pages matches none of them, and the current page stays.
    void ShowPageOf(QWidget* W) {
        for (int i = 0; i < Form->Pages()->count(); ++i)
            if (Form->Pages()->widget(i)->isAncestorOf(W) && Form->Pages()->currentIndex() != i) ShowPage(i);
    }
    // Entry Index of Box picked with the mouse, on its page.
    void Pick(QComboBox* Box, int Index) {
        ShowPageOf(Box);
        ribbonclicks::PickEntry(Box, Index);
    }
    // Picking an entry only selects it; the button applies it. Index 0 is English, 1 German and 2
    // French.
    void ChooseLanguage(int Index) {
        Pick(Form->LanguageBox(), Index);
        Click(Form->SetLanguageBtn());
    }

    // Counts calls and ignores the two values, as the tests read the stored percentiles
    // themselves.
    struct TPercentWatch : TObject {
        int Count = 0;
        void OnPercent(TObject*, double, double) { ++Count; }
    } Watch;
    // Members are destroyed in reverse order, so the dialog and the language helper would go
    // before the helpers they point to even without the resets above.
    std::unique_ptr<TRibbonHelper> Ribbon;
    std::unique_ptr<TStatusHelper> Status;
    std::unique_ptr<TMainLanguageHelper> Languages;
    std::unique_ptr<TOptionsForm> Form;
};

// Goes from English to German, to French and back to English with the dialog open all the time,
// then confirms it. The same texts are read after the steps, so a window that misses a switch
// shows up.
TEST_F(OptionsFormTest, SetLanguageChangesTheOpenWindowsAndResetGoesBack) {
    Open(dtUInt16, 16, 16, 3, 1, "stack");
    // No helper is told about this window, so its captions show whether a switch also reaches
    // windows that are merely open.
    TMoviePreviewDockForm preview;
    auto* histogram = preview.findChild<QDockWidget*>(QStringLiteral("HistogramDockPanel"));
    ASSERT_TRUE(histogram);
    QAction* undo = Items.Get(RibbonItem::QuickUndoBtn);
    ASSERT_TRUE(undo);
    Host->Ribbon->SetApplicationCaption(ApplicationButtonCaption());
    Status->RefreshPanels();
    // Kept as the English reference: the German text is derived from it, and after the reset the
    // panel must equal it again.
    const QString frameText = Host->Status->PanelText(2);
    ASSERT_TRUE(frameText.startsWith(QStringLiteral("Frame "))) << frameText.toStdString();

    Show();
    // Three entries: the built-in English and the two files written in SetUp. A file's entry shows
    // its own name first and then the English one.
    EXPECT_EQ(Form->LanguageBox()->count(), 3);
    EXPECT_EQ(Form->LanguageBox()->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(Form->LanguageBox()->itemText(1), QStringLiteral("Deutsch - German"));
    EXPECT_EQ(Form->LanguageBox()->currentIndex(), 0);
    // a choice made before the switch survives it
    Pick(Form->MonoList(), 2);
    Pick(Form->ColorList(), 0);
    Pick(Form->ResolutionList(), 3);

    ChooseLanguage(1);
    EXPECT_EQ(TabCaption("EditTab"), QStringLiteral("BEARBEITEN"));
    EXPECT_EQ(Items.Get(RibbonItem::EditClipboardGroup)->Caption(), QStringLiteral("Zwischenablage"));
    EXPECT_EQ(undo->text(), QString::fromUtf8("R\xC3\xBC" "ckg\xC3\xA4" "ngig"));
    EXPECT_EQ(Items.Get(RibbonItem::BrightnessTrack)->Slider()->toolTip(), QStringLiteral("Helligkeit"));
    // "Frame " has six characters, so mid(6) leaves what follows it: "Frame 1" would have to
    // become "Bild 1".
    EXPECT_EQ(Host->Status->PanelText(2), QStringLiteral("Bild ") + frameText.mid(6));
    EXPECT_EQ(Host->Ribbon->ApplicationButton()->text(), QStringLiteral("DATEI"));
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Filmvorschau"));
    EXPECT_EQ(histogram->windowTitle(), QStringLiteral("Histogramm"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Optionen"));
    EXPECT_EQ(Form->Pages()->tabText(1), QStringLiteral("Anzeige"));
    EXPECT_EQ(Form->SetLanguageBtn()->text(), QStringLiteral("Sprache einstellen"));
    EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("GeneralOptionsText"))->text(),
              QString::fromUtf8("Allgemeine Einstellungen f\xC3\xBCr die Arbeit mit TESTAPP"));
    // Index and text are both checked, since the entry must keep its place while its caption
    // changes to the new language.
    EXPECT_EQ(Form->MonoList()->currentIndex(), 2);
    EXPECT_EQ(Form->MonoList()->currentText(), QStringLiteral("Voller Bereich"));
    EXPECT_EQ(Form->ColorList()->currentIndex(), 0);
    EXPECT_EQ(Form->ResolutionList()->currentText(), QStringLiteral("720p HD-Fernsehen"));
    EXPECT_EQ(Form->RibbonTabList()->findText(QStringLiteral("BEARBEITEN")) >= 0, true);
    EXPECT_EQ(Form->LanguageBox()->currentIndex(), 1);
    // The setting holds the path of the language file in use; after the reset to English it is
    // empty.
    EXPECT_EQ(ShellSettings().CurrentFile, GetLanguageFolder() + "/de.lang");

    // another language: what it does not translate is English
    ChooseLanguage(2);
    EXPECT_EQ(TabCaption("EditTab"), QString::fromUtf8("\xC3\x89" "DITION"));
    // The caption was German a moment ago. English here shows that texts of the previous language
    // do not linger where the new file has none.
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));

    Click(Form->ResetLanguageBtn());
    EXPECT_EQ(TabCaption("EditTab"), QStringLiteral("EDIT"));
    EXPECT_EQ(Host->Status->PanelText(2), frameText);
    EXPECT_EQ(Host->Ribbon->ApplicationButton()->text(), QStringLiteral("FILE"));
    EXPECT_EQ(histogram->windowTitle(), QStringLiteral("Histogram"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(Form->LanguageBox()->currentIndex(), 0);
    EXPECT_EQ(ShellSettings().CurrentFile, "");

    // "OK" stores the lists' choices made before the switches
    SetDefScanMonochrome(dmHistogram);
    SetDefScanColor(dmHistogram);
    Click(Form->OkBtn());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(DefScanMonochrome(), dmFull);
    EXPECT_EQ(DefScanColor(), dmAbsolute);
}

// Follows the percentile fields and the resolution limit from the settings into the dialog and
// back, with three showings of the same form. Each showing has to load the settings afresh.
TEST_F(OptionsFormTest, PercentilesResolutionAndTheirStore) {
    // 0.5 and 99.5 add up to 100, which is why the symmetry box is expected to be checked when the
    // dialog opens.
    SetLoPercentF(0.5);
    SetHiPercentF(99.5);
    SetLockBlackToZero(false);
    SetMaxResolution(720);
    Show();
    EXPECT_TRUE(Form->Check("SymmetryChk")->isChecked());
    EXPECT_TRUE(Form->Check("ResolutionChk")->isChecked());
    EXPECT_EQ(Form->ResolutionList()->currentText(), QStringLiteral("720p HDTV"));
    EXPECT_EQ(Form->Check("UpdatesChk")->text(), QStringLiteral("Allow TESTAPP to check online for available updates"));

    // typing 2 into black with symmetry gives white 98
    ShowPage(1);
    QLineEdit* black = Form->LoPercentSpin()->findChild<QLineEdit*>();
    // Ctrl+A selects the old number so that the typed 2 replaces it. No Tab follows, so both
    // fields have to react while the user is still typing: 100 - 2 = 98.
    ribbonclicks::KeysTo(black, Qt::Key_A, Qt::ControlModifier);
    ribbonclicks::TypeKeys(black, QStringLiteral("2"));
    EXPECT_EQ(Form->LoPercentSpin()->value(), 2);
    EXPECT_EQ(Form->HiPercentSpin()->value(), 98);
    // the lock unchecks symmetry and holds black at 0
    Click(Form->Check("LockBlackChk"));
    EXPECT_FALSE(Form->Check("SymmetryChk")->isChecked());
    EXPECT_EQ(Form->LoPercentSpin()->value(), 0);
    EXPECT_FALSE(Form->LoPercentSpin()->isEnabled());
    // The second click takes the lock off again, as black could not be typed into a disabled field
    // below.
    Click(Form->Check("LockBlackChk"));
    EXPECT_TRUE(Form->LoPercentSpin()->isEnabled());

    // black 60 and white 40 confirmed: stored swapped, the views told once
    ribbonclicks::TypeOver(Form->LoPercentSpin()->findChild<QLineEdit*>(), QStringLiteral("60"), Qt::Key_Tab);
    ribbonclicks::TypeOver(Form->HiPercentSpin()->findChild<QLineEdit*>(), QStringLiteral("40"), Qt::Key_Tab);
    Click(Form->OkBtn());
    // The smaller number is stored as the low percentile: 60 and 40 become 40 and 60. Two changed
    // values still make one notification.
    EXPECT_EQ(LoPercentF(), 40);
    EXPECT_EQ(HiPercentF(), 60);
    EXPECT_EQ(Watch.Count, 1);

    // shown again and confirmed unchanged: not told
    SetMaxResolution(1000);
    Show();
    EXPECT_TRUE(Form->Check("ResolutionChk")->isChecked());
    EXPECT_EQ(Form->ResolutionList()->currentIndex(), -1);
    Click(Form->OkBtn());
    EXPECT_EQ(Watch.Count, 1);
    EXPECT_EQ(MaxResolution(), 0);
    // Set again although 0 is expected already, so that a failed check above does not upset the
    // next one. Without a limit the box is clear, yet the list still offers 1080p.
    SetMaxResolution(0);
    Show();
    EXPECT_FALSE(Form->Check("ResolutionChk")->isChecked());
    EXPECT_EQ(Form->ResolutionList()->currentText(), QStringLiteral("1080p Full HD"));
    Form->reject();
}

// The dialog must check the bitrate before it stores anything. Changes are made on other pages
// first, so storing only a part of them would be noticed.
TEST_F(OptionsFormTest, ABadBitrateKeepsTheDialogOpenAndChangesNothing) {
    // Has to exist before "OK" is clicked: it takes the message dialogs and records them in Shown,
    // where their text is read.
    TScriptedTaskDialogs dialogs;
    SetLoPercentF(0.5);
    SetHiPercentF(99.5);
    VideoSettings::SetDefaultBitrate(4096);
    // No entry has this container, so the list starts without a selection, and confirming must not
    // overwrite the setting with nothing.
    VideoSettings::SetDefaultContainer(".xyz");
    WindowSettings().PromptOnClose = true;
    Show();
    EXPECT_EQ(Form->VideoContainerList()->currentIndex(), -1);
    Click(Form->Check("PromptOnCloseChk"));
    ShowPageOf(Form->LoPercentSpin());
    ribbonclicks::TypeOver(Form->LoPercentSpin()->findChild<QLineEdit*>(), QStringLiteral("5"), Qt::Key_Tab);
    // Set directly and not typed, so the text lands in the field as it is, whatever the field
    // would do with single keys.
    Form->BitrateEdit()->setText(QStringLiteral("12.5"));
    // Taken right before the click, so the comparison below covers just what "OK" does.
    const std::int64_t saves = Store().SaveCount();
    Click(Form->OkBtn());
    EXPECT_TRUE(Form->isVisible());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_NE(dialogs.Shown[0].Text.find("bitrate"), std::string::npos) << dialogs.Shown[0].Text;
    EXPECT_NE(dialogs.Shown[0].Text.find("12.5"), std::string::npos);
    // The last page used was the one with the percentiles, so the dialog itself must have turned
    // to the page with the wrong entry.
    EXPECT_EQ(Form->Pages()->currentWidget()->objectName(), QStringLiteral("VideoPage"));
    EXPECT_TRUE(WindowSettings().PromptOnClose);
    EXPECT_EQ(LoPercentF(), 0.5);
    EXPECT_EQ(Watch.Count, 0);
    EXPECT_EQ(Store().SaveCount(), saves);

    // Only the bitrate is corrected. The check box and the percentile changed earlier must still
    // be waiting in the dialog and are stored now.
    Form->BitrateEdit()->setText(QStringLiteral("2000"));
    Click(Form->OkBtn());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(WindowSettings().PromptOnClose);
    EXPECT_EQ(VideoSettings::DefaultBitrate(), 2000);
    EXPECT_EQ(VideoSettings::DefaultContainer(), ".xyz");  // no container chosen: kept
    EXPECT_EQ(Watch.Count, 1);
}

// The check box acts on the ribbon at once, before the dialog is confirmed. Cancel therefore has
// to put the ribbon back, and not merely leave the setting alone.
TEST_F(OptionsFormTest, TheHomeTabPreviewIsUndoneByCancel) {
    ShellSettings().EnableHomeTab = false;
    ShellSettings().StartupTab = Ribbon->IndexOfTab(QStringLiteral("VIEW"));
    Ribbon->SetHomeTabState(false);
    auto* home = Items.Get(RibbonItem::HomeTab);
    Show();
    EXPECT_EQ(Form->RibbonTabList()->currentText(), QStringLiteral("VIEW"));
    // The list offers only tabs that are shown, so its length is noted before HOME joins it.
    const int listed = Form->RibbonTabList()->count();
    Click(Form->Check("EnableHomeTabChk"));
    EXPECT_TRUE(home->TabVisible());
    EXPECT_EQ(Form->RibbonTabList()->count(), listed + 1);
    // The text is compared and not the index: HOME comes in as entry 0, which moves VIEW down by
    // one.
    EXPECT_EQ(Form->RibbonTabList()->currentText(), QStringLiteral("VIEW"));  // kept
    Click(Form->CancelBtn());
    EXPECT_FALSE(home->TabVisible());
    EXPECT_FALSE(ShellSettings().EnableHomeTab);
    // confirmed: it stays, and the chosen start-up tab is stored by its index
    Show();
    Click(Form->Check("EnableHomeTabChk"));
    Pick(Form->RibbonTabList(), 0);
    Click(Form->OkBtn());
    EXPECT_TRUE(home->TabVisible());
    EXPECT_TRUE(ShellSettings().EnableHomeTab);
    // The setting holds the ribbon's own tab index, which need not be the position in the list, so
    // it is compared with IndexOfTab.
    EXPECT_EQ(ShellSettings().StartupTab, Ribbon->IndexOfTab(QStringLiteral("HOME")));
}

// Every page side by side, for a person to look at.
QImage Pages(TOptionsForm& Form) {
    const int n = Form.Pages()->count();
    QList<QImage> shots;
    for (int i = 0; i < n; ++i) {
        // no input: a picture of each page for a person to look at, not a test of the tabs
        Form.Pages()->setCurrentIndex(i);
        // Lets the page change take effect before the dialog is grabbed.
        QCoreApplication::processEvents();
        shots << Form.grab().toImage();
    }
    // The whole dialog is grabbed for each page, so the first picture's size serves for every
    // cell. There has to be at least one page.
    const QSize one = shots[0].size();
    // Four pictures to a row, with the rows rounded up: 8 pages need (8 + 3) / 4 = 2 rows, 9 need
    // 3.
    QImage sheet(one.width() * 4, one.height() * ((n + 3) / 4), QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // Picture 5, for example, goes to column 5 % 4 = 1 and row 5 / 4 = 1, counted from zero.
    for (int i = 0; i < n; ++i) p.drawImage((i % 4) * one.width(), (i / 4) * one.height(), shots[i]);
    return sheet;
}

// Saves one sheet for each language. The automatic part is small: both sheets must be written, and
// they must differ.
TEST_F(OptionsFormTest, PicturesOfEveryPageInEnglishAndGerman) {
    Show();
    const QImage english = Pages(*Form);
    EXPECT_FALSE(SaveScreenshot(english, QStringLiteral("options-english")).isEmpty());
    ChooseLanguage(1);
    const QImage german = Pages(*Form);
    EXPECT_FALSE(SaveScreenshot(german, QStringLiteral("options-german")).isEmpty());
    // Equal pictures would mean that the switch never reached what the dialog paints.
    EXPECT_NE(english, german);
    Form->reject();
}

}  // namespace
}  // namespace apptest

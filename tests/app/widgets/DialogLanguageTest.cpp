// The document and program dialogs follow a language switch while they are
// open: the scale-bar settings (labels, hints and the position list, keeping
// its choice), the live view's layout editor, the About page (fixed texts,
// and the version and copyright texts formatted again), the download window
// (its text names the product shown) and the recent-files menu; Reset to
// English brings the texts back.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "WindowLanguageFixture.h"
#include "app/widgets/AboutPage.h"
#include "app/widgets/DownloadForm.h"
#include "app/widgets/RecentGallery.h"
#include "app/widgets/StaticHistogramForm.h"
#include "app/widgets/StaticProfileForm.h"
#include "documents/widgets/ScaleInfoForm.h"
#include "ui/liveview/widgets/LayoutForm.h"
#include "platform/grid/GridRows.h"
#include "ui/liveview/widgets/StatisticsGrid.h"
#include "support/RibbonClicks.h"

namespace apptest {
namespace {

// Captions without an entry, such as "Appearance" and "Maximum", are expected to stay English. In
// the templates %s takes a version or product name and %d the year. Some literals are split after
// a hex escape, as in "\xC3\xBC" "fen", because the f would otherwise be read as another digit of
// the escape.
const TTexts DialogGerman = {
    {"SScaleInfoCaption", "Ma\xC3\x9Fstabsbalken"},
    {"SScaleInfoCalibration", "Kalibrierung"},
    {"SScaleInfoPixels", "Pixel"},
    {"SScaleInfoShowBar", "Balken zeigen"},
    {"SScaleInfoBottomRight", "Unten rechts"},
    {"SScaleInfoPixelHint", "Die gemessene L\xC3\xA4nge in Pixeln"},
    {"SScaleInfoSaveAs", "Speichern unter..."},
    {"SEditLayoutsCaption", "Anordnungen bearbeiten"},
    {"SLayoutColumn", "Anordnung"},
    {"SLayoutDelete", "L\xC3\xB6schen"},
    {"SAboutVersion", "Fassung %s (64 Bit)"},
    {"SAboutCopyright", "Copyright \xC2\xA9 %d Brantwell. Alle Rechte vorbehalten."},
    {"SAboutBuildLabel", "Erstellung:"},
    {"SUpdateRefresh", "Aktualisieren"},
    {"SUpdateRefreshHint", "Erneut pr\xC3\xBC" "fen"},
    {"SDownloadCaption", "Aktualisierung laden"},
    {"SDownloadInfo", "Ein Installationsprogramm laden; danach %s schlie\xC3\x9F" "en."},
    {"SDownloadCancel", "Abbrechen"},
    {"SRecentRemove", "Aus der Liste entfernen"},
    {"SHistogramCaption", "Histogramm"},
    {"SHistogramReset", "Zur\xC3\xBC" "cksetzen"},
    {"SHistogramResetHint", "Anzeigegrenzen zur\xC3\xBC" "cksetzen"},
    {"SHistogramSync", "Farbkan\xC3\xA4le gleich"},
    {"SStatRowMinimum", "Kleinster Wert"},
    {"SProfileCaption", "Intensit\xC3\xA4tsprofil"},
};

class DialogLanguageTest : public WindowLanguageTest {
protected:
    // Finds a child by its exact text, at any depth, or returns null. T need not be a widget: the
    // recent-files menu is searched for a QAction, which findChildren also handles and which has
    // text() as well.
    template <class T>
    static T* WithText(QWidget* Window, const QString& Text) {
        for (T* w : Window->findChildren<T*>())
            if (w->text() == Text) return w;
        return nullptr;
    }
};

TEST_F(DialogLanguageTest, TheDialogsTakeTheNewLanguageAndResetGoesBack) {
    // Language 2 translates the layout editor's Delete button and nothing else, so after the
    // second switch every other text has to be English again.
    UseLanguages(DialogGerman, {{"SLayoutDelete", "Supprimer"}});
    TScaleInfoForm scale(nullptr);
    scale.show();
    // Makes a choice before the switch. Refilling the position list in another language must not
    // lose it.
    ribbonclicks::PickEntry(scale.PositionBox, 2);
    TZorvikLiveViewLayoutForm layouts;
    // Without an address no update check can start, so the page's texts do not depend on a server.
    ShellSettings().InfoURL.clear();
    TAboutPage page;
    TAboutHelper about;
    // The helper is given its page before PreparePanel, which turns the page's templates into
    // finished texts.
    about.SetPage(page);
    about.SetZorvikSystem(nullptr);
    about.PreparePanel();
    const QString version = page.CoarseVersionText->text();
    ASSERT_TRUE(version.startsWith("Version ")) << version.toStdString();
    // A percent sign left over would mean the template was shown without being formatted.
    ASSERT_FALSE(version.contains('%'));
    const QString year = QString::number(QDate::currentDate().year());
    auto* download = new TDownloadForm();  // frees itself when closed
    // The product name given here has to turn up inside the translated download text below.
    download->SetCaptions("Kelvra", "2.0.1", "2.0.2", "");
    // The list is declared before the gallery that is built on it, so it is also destroyed after
    // it.
    TRecentList list;
    TRecentGallery gallery(list);

    SetLanguage(1);
    EXPECT_EQ(scale.windowTitle(), Q("Ma\xC3\x9Fstabsbalken"));
    EXPECT_EQ(scale.CalibrationGrp->title(), "Kalibrierung");
    // Has no German entry, so one group box is translated while its neighbour stays English.
    EXPECT_EQ(scale.AppearanceGrp->title(), "Appearance");
    EXPECT_TRUE(WithText<QLabel>(&scale, "Pixel"));
    EXPECT_EQ(scale.ShowBarChk->text(), "Balken zeigen");
    EXPECT_EQ(scale.SaveBtn->text(), "Speichern unter...");
    EXPECT_EQ(scale.PixelLengthEdit->toolTip(), Q("Die gemessene L\xC3\xA4nge in Pixeln"));
    // The index and the text are checked separately: the choice stays at entry 2, while the entry
    // itself is now shown in German.
    EXPECT_EQ(scale.PositionBox->currentIndex(), 2);
    EXPECT_EQ(scale.PositionBox->currentText(), "Unten rechts");
    EXPECT_EQ(layouts.windowTitle(), "Anordnungen bearbeiten");
    EXPECT_EQ(layouts.LayoutListView()->headerItem()->text(0), "Anordnung");
    EXPECT_EQ(layouts.DeleteBtn()->text(), Q("L\xC3\xB6schen"));
    // mid(8) drops "Version " and chopped(9) drops a suffix as long as " (64 Bit)". From "Version
    // 2.0.1 (64-bit)" that leaves "2.0.1", which is put into the German form.
    EXPECT_EQ(page.CoarseVersionText->text(), "Fassung " + version.mid(8).chopped(9) + " (64 Bit)");
    EXPECT_EQ(page.CopyrightText->text(), Q("Copyright \xC2\xA9 ") + year + " Brantwell. Alle Rechte vorbehalten.");
    EXPECT_TRUE(WithText<QLabel>(&page, "Erstellung:"));
    EXPECT_EQ(page.RefreshBtn->text(), "Aktualisieren");
    EXPECT_EQ(page.RefreshBtn->toolTip(), Q("Erneut pr\xC3\xBC" "fen"));
    EXPECT_EQ(download->windowTitle(), "Aktualisierung laden");
    // The template's %s must be filled again with the product name from SetCaptions, so the window
    // has to remember the name and not just the finished text.
    EXPECT_EQ(download->InfoText->text(), Q("Ein Installationsprogramm laden; danach Kelvra schlie\xC3\x9F" "en."));
    EXPECT_EQ(download->CancelBtn->text(), "Abbrechen");
    // The menu is never opened here, so its entry must be retitled by the switch itself.
    EXPECT_TRUE(WithText<QAction>(gallery.PopupMenu(), "Aus der Liste entfernen"));
    // Lets pending layout and paint work finish before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(scale, QStringLiteral("scale-settings-german")).isEmpty());

    SetLanguage(2);
    EXPECT_EQ(layouts.DeleteBtn()->text(), "Supprimer");
    // Language 2 has no version text, so the English template is used, and it must be filled with
    // the same version as at the start.
    EXPECT_EQ(page.CoarseVersionText->text(), version);

    ResetToEnglish();
    EXPECT_EQ(scale.windowTitle(), "Scale Bar Settings");
    EXPECT_EQ(scale.CalibrationGrp->title(), "Calibration");
    EXPECT_EQ(scale.PositionBox->currentText(), "Bottom Right");
    EXPECT_EQ(layouts.DeleteBtn()->text(), "Delete");
    EXPECT_EQ(page.CoarseVersionText->text(), version);
    EXPECT_EQ(page.RefreshBtn->text(), "Refresh");
    EXPECT_EQ(download->CancelBtn->text(), "Cancel");
    // Only the part with the product name is compared, which shows that the English template was
    // filled again too.
    EXPECT_TRUE(download->InfoText->text().contains("close Kelvra"));
    EXPECT_TRUE(WithText<QAction>(gallery.PopupMenu(), "Remove from list"));
    // The window is never closed in this test, so it does not free itself and has to be deleted
    // here.
    delete download;
}

TEST_F(DialogLanguageTest, TheStillImageWindowsFollowASwitch) {
    UseLanguages(DialogGerman, {});
    // Both windows are built without a parent and without an image, so the captions must follow
    // the switch even with no data to show.
    TStaticHistogramForm histogram(nullptr);
    TStaticProfileForm profile(nullptr);
    // Looks the row up again on each call, so the checks hold whether a switch renames the rows or
    // builds new ones.
    const auto minimum = [&] { return histogram.StatsRows()->Row(srMinimum)->Caption(); };
    ASSERT_EQ(minimum(), "Minimum");

    SetLanguage(1);
    EXPECT_EQ(histogram.windowTitle(), "Histogramm");
    EXPECT_EQ(histogram.ResetScaleBtn()->text(), Q("Zur\xC3\xBC" "cksetzen"));
    EXPECT_EQ(histogram.ResetScaleBtn()->toolTip(), Q("Anzeigegrenzen zur\xC3\xBC" "cksetzen"));
    EXPECT_EQ(histogram.SyncCheck()->text(), Q("Farbkan\xC3\xA4le gleich"));
    EXPECT_EQ(minimum(), "Kleinster Wert");
    EXPECT_EQ(histogram.StatsRows()->Row(srMaximum)->Caption(), "Maximum") << "untranslated stays English";
    EXPECT_EQ(profile.windowTitle(), Q("Intensit\xC3\xA4tsprofil"));

    ResetToEnglish();
    EXPECT_EQ(histogram.windowTitle(), "Histogram");
    EXPECT_EQ(histogram.ResetScaleBtn()->toolTip(), "Reset display limits");
    EXPECT_EQ(minimum(), "Minimum");
    EXPECT_EQ(profile.windowTitle(), "Intensity Profile");
}

// The page translates its own texts, but only the helper fills in the version. The test covers the
// time between the two, when the page exists and the helper has not yet run.
TEST_F(DialogLanguageTest, ThePageKeepsItsTemplatesUntilItIsPrepared) {
    UseLanguages(DialogGerman, {});
    TAboutPage page;
    // Switches while the page still shows raw templates. The switch must bring the German template
    // and leave its %s in place for the helper.
    SetLanguage(1);
    // not prepared yet: the templates in the new language, formatted by the helper later
    EXPECT_EQ(page.CoarseVersionText->text(), "Fassung %s (64 Bit)");
    ShellSettings().InfoURL.clear();
    TAboutHelper about;
    about.SetPage(page);
    // Formats the template of the language now in use, so the result must start in German and have
    // no placeholder left.
    about.PreparePanel();
    EXPECT_FALSE(page.CoarseVersionText->text().contains('%'));
    EXPECT_TRUE(page.CoarseVersionText->text().startsWith("Fassung "));
}

}  // namespace
}  // namespace apptest

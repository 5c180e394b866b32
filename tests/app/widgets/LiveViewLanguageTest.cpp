// The live-view window follows a language switch while it is open: ribbon
// tabs, groups, items and menus, the dock panels and their check items, the
// status panels, the caption and the scaling captions the rules put there;
// a capture button keeps the command chosen last; the instruments' panels,
// statistics captions and chart menus; the movie-preview window; Reset to
// English brings every text back.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QChartView>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "WindowLanguageFixture.h"
#include "camera/acquisition/ZorvikForms.h"
#include "support/RibbonClicks.h"
#include "platform/widgets/BarItems.h"
#include "platform/grid/GridRows.h"
#include "platform/widgets/RibbonFrame.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/liveview/widgets/LiveViewForm.h"
#include "ui/liveview/widgets/MoviePreviewForm.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace apptest {
namespace {

// Switches the interface language while the live-view window and the movie preview are open, and
// compares the captions read from the live widgets with small translation tables. Each test hands
// its tables to UseLanguages, builds the form, calls SetLanguage with 1 for the first table or 2
// for the second, and later calls ResetToEnglish. The tables are partial on purpose: a key that
// the active table lacks must show its English text. The form belongs to the fixture, whose small
// readers fetch captions from it by object name or option number.
const TTexts LiveViewGerman = {
    {"STabLive", "LIVEBILD"},
    {"STabLayout", "ANORDNUNG"},
    {"SGroupAction", "Aktion"},
    {"SGroupFieldOfView", "Bildfeld"},
    {"SAcquireMovie", "Film aufnehmen"},
    {"SSnapToDesktop", "Auf den Desktop"},
    {"SSnapToFolder", "In einen Ordner"},
    {"SPanelHistogram", "Histogramm"},
    {"SStatusBar", "Statusleiste"},
    {"SStatusBarCameraFrameRate", "Kamera-Bildrate"},
    {"SLiveViewCameraCaption", "Livebild (%s)"},
    {"SHistogramFullFrame", "Histogramm (Vollbild)"},
    {"SExposureSettingsPanel", "Belichtung"},
    {"SStatusROI", "Bereich"},
    {"SSelectLayout", "Anordnung w\xC3\xA4hlen"},
    {"SLayoutName", "Name der Anordnung:"},
    {"SPausedForMovie", "Angehalten f\xC3\xBCr die Filmaufnahme"},
    {"SLiveViewTools", "Werkzeuge"},
    {"SZoom", "Vergr\xC3\xB6\xC3\x9F" "ern"},
};
// One key is enough here: after the German table, every other caption has to fall back to English
// instead of keeping its German text.
const TTexts LiveViewFrench = {{"STabLive", "DIRECT"}};

class LiveViewLanguageTest : public WindowLanguageTest {
protected:
    // Destroys the form before the rest of the teardown runs, then puts an empty factory in place
    // for the live-view kind so that none carries over to a later test.
    void BeforeTearDown() override {
        Form.reset();
        RegisterZorvikFormFactory(TZorvikFormKind::LiveView, {});
    }
    // Name is the tab's object name, which no language changes. It must exist, since the found tab
    // is used without a null check.
    QString TabCaption(const char* Name) const { return Form->Ribbon()->FindTab(QString::fromLatin1(Name))->Caption(); }
    QString GroupCaption(const char* Name) const {
        return Form->Ribbon()->findChild<TRibbonGroup*>(QString::fromLatin1(Name))->Caption();
    }
    QString StatusText(int Option) const { return Form->StatusPanels()[Option]->text(); }
    // The ribbon's check box of an instrument.
    QCheckBox* CheckBox(int Instrument) const {
        // The action is not the check box itself. Each ribbon group is asked for the widget it
        // made for the action, and the first one that is a QCheckBox is returned, or null when no
        // group has one.
        QAction* item = Form->InstrumentCheck(Instrument);
        for (TRibbonGroup* g : Form->Ribbon()->findChildren<TRibbonGroup*>())
            if (auto* box = qobject_cast<QCheckBox*>(g->ItemWidget(item))) return box;
        return nullptr;
    }

    // Made by each test after its languages are set up, and released in BeforeTearDown.
    std::unique_ptr<TZorvikLiveViewForm> Form;
};

TEST_F(LiveViewLanguageTest, TheOpenWindowTakesTheNewLanguageAndResetGoesBack) {
    UseLanguages(LiveViewGerman, LiveViewFrench);
    LoadCameras();
    TZorvikCameraInterface* camera = Cam(0);
    camera->Open();
    System->SetActiveCamera(camera);
    // Made once the camera is active, because the caption checked below contains that camera's
    // name.
    Form = std::make_unique<TZorvikLiveViewForm>();
    Form->resize(1048, 747);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const std::string name = camera->DisplayName();
    ASSERT_EQ(Form->windowTitle().toStdString(), "Live View (" + name + ")");
    QAction* snap = Form->Item(LiveViewItem::SnapFrameBtn);
    QAction* publish = Form->Item(LiveViewItem::SnapPublishBtn);
    // the user chose "Snap to Folder" last: the button carries its caption
    snap->setText(snap->menu()->actions()[1]->text());
    QCheckBox* histogramBox = CheckBox(instHistogram);
    ASSERT_TRUE(histogramBox);
    ASSERT_EQ(histogramBox->text(), "Histogram");
    // A measured value in place of the panel's caption. It must come through each language switch
    // below unchanged.
    const QString fpsValue = QStringLiteral("12 fps");
    Form->ShowStatusText(sboDisplayFrameRate, fpsValue.toStdString());

    SetLanguage(1);
    EXPECT_EQ(Form->windowTitle().toStdString(), "Livebild (" + name + ")");
    EXPECT_EQ(TabCaption("LiveTab"), "LIVEBILD");
    EXPECT_EQ(TabCaption("LayoutTab"), "ANORDNUNG");
    EXPECT_EQ(TabCaption("ToolsTab"), "TOOLS");  // not translated: English
    EXPECT_EQ(GroupCaption("ActionBar"), "Aktion");
    EXPECT_EQ(Form->FieldOfViewGroup()->Caption(), "Bildfeld");
    EXPECT_EQ(Form->Item(LiveViewItem::AcquireMovieBtn)->text(), "Film aufnehmen");
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the e of "ern" is one.
    EXPECT_EQ(Form->Item(LiveViewItem::ZoomTool)->text(), Q("Vergr\xC3\xB6\xC3\x9F" "ern"));
    EXPECT_EQ(Form->Ribbon()->TabRowBar()->toolTip(), "Werkzeuge");
    EXPECT_EQ(snap->menu()->actions()[0]->text(), "Auf den Desktop");
    EXPECT_EQ(snap->text(), "In einen Ordner");
    // The German table has no text for this button, so it stays English beside the translated snap
    // button.
    EXPECT_EQ(publish->text(), "Publish to Desktop");
    // The action and the check box showing it hold separate texts, so both are compared.
    EXPECT_EQ(Form->InstrumentCheck(instHistogram)->text(), "Histogramm");
    EXPECT_EQ(histogramBox->text(), "Histogramm");
    EXPECT_EQ(Form->StatusBarBtn()->text(), "Statusleiste");
    EXPECT_EQ(Form->StatusBarButton(sboCameraFrameRate)->text(), "Kamera-Bildrate");
    EXPECT_EQ(Form->LayoutSelectBtn()->text(), Q("Anordnung w\xC3\xA4hlen"));
    EXPECT_EQ(Form->LayoutNameEdit()->text(), "Name der Anordnung:");
    EXPECT_EQ(Form->InstrumentPanel(instSettings)->windowTitle(), "Belichtung");
    // the rules' caption of the scaled histogram, not the panel's plain one
    EXPECT_EQ(Form->InstrumentPanel(instHistogram)->windowTitle(), "Histogramm (Vollbild)");
    EXPECT_EQ(Form->ActivityLabel()->text(), Q("Angehalten f\xC3\xBCr die Filmaufnahme"));
    // a status panel's caption changes, a value stays until the next frame
    EXPECT_EQ(StatusText(sboRegionOfInterest), "Bereich");
    EXPECT_EQ(StatusText(sboDisplayFrameRate), fpsValue);

    // Brings the translated tab to the front and shows the activity text, so that the screenshot
    // contains both. The strip is hidden again before the next switch.
    Form->Ribbon()->SetActiveTab(Form->Ribbon()->FindTab(QStringLiteral("LiveTab")));
    Form->ShowActivity(true, Form->ActivityLabel()->text().toStdString());
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*Form, QStringLiteral("liveview-german")).isEmpty());
    Form->ShowActivity(false, "");

    // the second language translates the tab only
    SetLanguage(2);
    EXPECT_EQ(TabCaption("LiveTab"), "DIRECT");
    // The German "Aktion" must not linger: a key missing from the second table goes back to
    // English, not to the language before.
    EXPECT_EQ(GroupCaption("ActionBar"), "Action");
    // What the button remembers is the chosen command, not its text. "Folder" is still the choice
    // although this language has no word for it.
    EXPECT_EQ(snap->text(), "Snap to Folder");

    // Starts from the second language, so captions that are already English must stay so and the
    // translated tab must change back.
    ResetToEnglish();
    EXPECT_EQ(Form->windowTitle().toStdString(), "Live View (" + name + ")");
    EXPECT_EQ(TabCaption("LiveTab"), "LIVE");
    EXPECT_EQ(Form->FieldOfViewGroup()->Caption(), "Field of View");
    EXPECT_EQ(Form->Item(LiveViewItem::AcquireMovieBtn)->text(), "Acquire Movie");
    EXPECT_EQ(snap->text(), "Snap to Folder");
    EXPECT_EQ(histogramBox->text(), "Histogram");
    EXPECT_EQ(Form->InstrumentPanel(instSettings)->windowTitle(), "Exposure Settings");
    // The caption set by the scaling rules returns in its English form, again not as the panel's
    // plain title.
    EXPECT_EQ(Form->InstrumentPanel(instHistogram)->windowTitle(), "Histogram (Full Frame)");
    EXPECT_EQ(Form->LayoutNameEdit()->text(), "Name:");
    EXPECT_EQ(StatusText(sboRegionOfInterest), "ROI");
    EXPECT_EQ(StatusText(sboDisplayFrameRate), fpsValue);
    EXPECT_EQ(Form->ActivityLabel()->text(), "Paused for Movie Capture");
}

const TTexts InstrumentsGerman = {
    {"SStatisticsHistoryPanel", "Statistikverlauf"},
    {"SFrameRateHistoryPanel", "Bildratenverlauf"},
    {"SStatRowStandardDeviation", "Standardabweichung"},
    {"SStatRowLevel", "%g%%-Stufe"},
    {"SHistoryScale", "Skala"},
    {"SProfileAutomaticOptions", "Automatik"},
    {"SInstrCopyData", "Daten kopieren"},
    {"SMoviePreviewFormCameraCaption", "Filmvorschau (%s)"},
    {"SMoviePreviewStatisticsPanel", "Statistik"},
    {"SMpFrame", "Bild:"},
    {"SMpTime", "Zeit:"},
    {"SMpCopyData", "Daten kopieren"},
};

// Separators are left out, so the list holds just the entries a user can read.
QStringList MenuTexts(const QMenu* Menu) {
    QStringList out;
    for (const QAction* a : Menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

// The texts of the menu a right click in Area opens (its dock raised first),
// the menu closed again.
QStringList MenuOf(QAbstractScrollArea* Area) {
    // Walks up from the chart and raises each dock on the way. A dock tabbed behind another one
    // would not receive the click.
    for (QWidget* w = Area; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) dock->raise();
    QCoreApplication::processEvents();
    QMenu* menu = ribbonclicks::RightClick(Area->viewport(), Area->viewport()->rect().center());
    // An empty list makes the caller's contains() check fail, where using the null menu would
    // crash.
    if (!menu) return {};
    // The texts are copied out while the menu is still open.
    const QStringList texts = MenuTexts(menu);
    menu->close();
    return texts;
}

std::string Caption(const TStatisticsGridRows& Rows, TStatisticsRow Row) { return Rows.Row(Row)->Caption(); }

TEST_F(LiveViewLanguageTest, TheInstrumentsAndTheMoviePreviewFollowTheLanguage) {
    // The second language stays empty, as this test switches only to the first.
    UseLanguages(InstrumentsGerman, {});
    LoadCameras();
    TZorvikCameraInterface* camera = Cam(0);
    camera->Open();
    System->SetActiveCamera(camera);
    Form = std::make_unique<TZorvikLiveViewForm>();
    auto preview = std::make_unique<TZorvikMoviePreviewForm>();
    // Nothing passes the camera to the preview. It takes the active one, which is why
    // SetActiveCamera comes before the preview is made.
    ASSERT_EQ(preview->Camera(), camera);
    const std::string name = camera->DisplayName();
    ASSERT_EQ(preview->windowTitle().toStdString(), "Movie Preview (" + name + ")");
    // Both are references into the windows' own rows, to be used only while the two windows exist.
    TStatisticsGridRows& rows = Form->StatisticsRows();
    TStatisticsGridRows& previewRows = preview->StatisticsRows();
    ASSERT_EQ(Caption(rows, srStandardDeviation), "Standard Deviation");

    SetLanguage(1);
    EXPECT_EQ(Form->InstrumentPanel(instStatisticsHistory)->windowTitle(), "Statistikverlauf");
    EXPECT_EQ(Form->InstrumentPanel(instFrameRateHistory)->windowTitle(), "Bildratenverlauf");
    EXPECT_EQ(Caption(rows, srStandardDeviation), "Standardabweichung");
    // The number is put into the translated format, so this covers the format as well as the
    // lookup.
    EXPECT_EQ(Caption(rows, srPercentileHi), "99.5%-Stufe");
    EXPECT_EQ(Caption(rows, srMean), "Mean");  // not translated: English
    // the charts' menus as a right click opens them
    Form->show();
    // Puts the three charts' panels on screen. Without this the right clicks below would have no
    // visible chart to land on.
    camera->LiveView()->SetInstruments({instStream, instLineProfile, instStatisticsHistory, instFrameRateHistory});
    QCoreApplication::processEvents();
    EXPECT_TRUE(MenuOf(Form->StatisticsHistoryChart()).contains("Skala"));
    EXPECT_TRUE(MenuOf(Form->LineProfileChart()).contains("Automatik"));
    EXPECT_TRUE(MenuOf(Form->FrameRateHistoryChart()).contains("Daten kopieren"));

    // the movie preview: the caption naming the camera, the strip, the
    // statistics, the menus
    EXPECT_EQ(preview->windowTitle().toStdString(), "Filmvorschau (" + name + ")");
    EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("FrameLabel"))->text(), "Bild:");
    EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("TimeLabel"))->text(), "Zeit:");
    EXPECT_EQ(preview->InstrumentPanel(mpiStatistics)->windowTitle(), "Statistik");
    // The live view and the preview have separate statistics rows, and one table key must reach
    // both.
    EXPECT_EQ(Caption(previewRows, srStandardDeviation), "Standardabweichung");
    // no input: the preview's statistics panel is not on screen in this test
    // (no movie runs); its menu's fill is called as a right click would run it
    preview->StatisticsMenuPopup();
    EXPECT_TRUE(MenuTexts(preview->StatisticsMenu()).contains("Daten kopieren"));

    ResetToEnglish();
    EXPECT_EQ(Caption(rows, srStandardDeviation), "Standard Deviation");
    EXPECT_EQ(Caption(rows, srPercentileHi), "99.5% Level");
    EXPECT_EQ(Form->InstrumentPanel(instStatisticsHistory)->windowTitle(), "Statistics History");
    EXPECT_EQ(preview->windowTitle().toStdString(), "Movie Preview (" + name + ")");
    EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("FrameLabel"))->text(), "Frame:");
    // The low percentile goes through the same format as the high one: 0.5 gives "0.5% Level".
    EXPECT_EQ(Caption(previewRows, srPercentileLo), "0.5% Level");
    // The preview is a local object and goes here, ahead of Form, which lives until
    // BeforeTearDown.
    preview.reset();
}

TEST_F(LiveViewLanguageTest, ACollapsedGroupKeepsItsShortCaption) {
    // The long and the short caption have separate keys, so the two texts show which one the group
    // is using.
    UseLanguages({{"SGroupFieldOfViewShort", "BF"}, {"SGroupFieldOfView", "Bildfeld"}}, {});
    Form = std::make_unique<TZorvikLiveViewForm>();
    // no camera: the plain caption
    SetLanguage(1);
    EXPECT_EQ(Form->FieldOfViewGroup()->Caption(), "Bildfeld");
    // The collapse handler is called directly. The form is never shown here, so no window has to
    // be made narrow enough to collapse the group.
    Form->RibbonGroupCollapsed(Form->FieldOfViewGroup());
    EXPECT_EQ(Form->FieldOfViewGroup()->Caption(), "BF");
    ResetToEnglish();
    // The collapsed state outlives the language change: the reset gives the short English caption,
    // not "Field of View".
    EXPECT_EQ(Form->FieldOfViewGroup()->Caption(), "FoV");
    // With no active camera the title has no name in brackets.
    EXPECT_EQ(Form->windowTitle(), "Live View");
}

}  // namespace
}  // namespace apptest

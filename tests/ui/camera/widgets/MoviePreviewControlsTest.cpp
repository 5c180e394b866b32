// The movie-preview items of the movie progress group (instrument check items,
// tool buttons, saturation and tint buttons with their colour galleries) on
// the camera system and the simulated driver, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <memory>

#include "display/Tints.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/ColorGallery.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/SystemFixture.h"
#include "ui/camera/widgets/MoviePreviewControls.h"

namespace {

// The colour set the main window hands its galleries.
QList<QColor> TintColors() {
    // The buffer has room for 40 colours, and the returned count says how many of them are in use.
    // Only the first n are converted, so the unused tail of the array never turns into extra
    // swatches.
    std::array<TColor, 40> colors{};
    const std::int32_t n = GetTintColorSet(colors);
    QList<QColor> list;
    for (std::int32_t i = 0; i < n; ++i) list.push_back(ColorFromTColor(colors[std::size_t(i)]));
    return list;
}

// SetUp builds the bar, the menus and the galleries but no binders. Start loads the driver, opens
// and activates camera 0 and only then makes the binders, so a test can put options in place
// beforehand and check that they are read at binding. Clicks go through real tool buttons, and the
// tests compare the camera's options with the items in both directions.
class MoviePreviewControls : public SystemTest {
protected:
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
        // Every item, menu and gallery below hangs under this window through its Qt parent, so
        // resetting the window deletes them all.
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        bar = new QToolBar(window.get());
        window->layout()->addWidget(bar);
        // The trailing true is given to the items that tests tick and untick. "Select" is made
        // without it, and the tool test expects it not to be checkable.
        histogram = new TBarButton(QStringLiteral("Histogram"), bar, true);
        statistics = new TBarButton(QStringLiteral("Statistics"), bar, true);
        profile = new TBarButton(QStringLiteral("Line Profile"), bar, true);
        select = new TBarButton(QStringLiteral("Select"), bar);
        profileTool = new TBarButton(QStringLiteral("Line Profile Tool"), bar);
        saturation = new TBarButton(QStringLiteral("Saturated Pixels"), bar, true);
        tint = new TBarButton(QStringLiteral("Tint Image"), bar, true);
        // Saturation and tint are left out here because they need a drop-down; they get their own
        // tool buttons below.
        for (QAction* a : {histogram, statistics, profile, select, profileTool}) bar->addAction(a);
        saturationMenu = new QMenu(window.get());
        tintMenu = new QMenu(window.get());
        saturationGallery = new TColorGallery(saturationMenu);
        tintGallery = new TColorGallery(tintMenu);
        saturationMenu->addAction(saturationGallery);
        tintMenu->addAction(tintGallery);
        // With MenuButtonPopup the main part of the button triggers the item and only the arrow
        // opens the menu. Click(saturation) therefore toggles the option without opening the
        // gallery.
        for (auto [button, menu] : {std::pair{saturation, saturationMenu}, std::pair{tint, tintMenu}}) {
            auto* tb = new QToolButton(bar);
            tb->setDefaultAction(button);
            tb->setMenu(menu);
            tb->setPopupMode(QToolButton::MenuButtonPopup);
            bar->addWidget(tb);
        }
        // The function itself is handed over, not a finished list. The gallery test later checks
        // that this provider is still in place after the camera has closed and opened again.
        saturationGallery->SetCustomColorSetProvider(TintColors);
        tintGallery->SetCustomColorSetProvider(TintColors);
    }
    void TearDown() override {
        // The binders refer to the items, so they go before the window that deletes those items.
        // The global system pointer is cleared next, before the base class takes its system down.
        // A test may already have reset the binders itself, in which case these resets find empty
        // pointers.
        aInstruments.reset(), aTools.reset(), aSaturation.reset(), aTint.reset();
        window.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    // The index is not checked, so this is valid only once the driver is loaded; the assertion in
    // Start establishes that 0 to 2 exist.
    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    TZorvikMoviePreviewInterface* Options(int i = 0) const { return Cam(i)->MoviePreview(); }
    // Tests that need stored options call Load and Open themselves first, so both calls can run
    // here a second time on a loaded system and an open camera.
    void Start() {
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        Cam(0)->Open();
        system->SetActiveCamera(Cam(0));
        aInstruments = MakeAssist<TAssistMoviePreviewInstruments>(histogram, statistics, profile);
        aTools = MakeAssist<TAssistMoviePreviewTools>(select, profileTool);
        aSaturation = MakeAssist<TAssistMoviePreviewSaturation>(saturation, saturationGallery, saturationMenu);
        aTint = MakeAssist<TAssistMoviePreviewTinting>(tint, tintGallery, tintMenu);
        window->resize(800, 60);
        window->show();
    }
    // Clicks Item's button in the tool bar.
    void Click(QAction* Item) { ribbonclicks::ClickIn(window.get(), Item); }
    // The galleries are actions too and are listed beside their buttons, so the enabled checks
    // cover the drop-down contents as well.
    std::vector<QAction*> All() const {
        return {histogram, statistics, profile, select, profileTool, saturation, tint, saturationGallery, tintGallery};
    }

    // Only the window and the binders are owned here. The raw pointers below are set in SetUp and
    // dangle once the window is reset.
    std::unique_ptr<QWidget> window;
    QToolBar* bar = nullptr;
    TBarButton *histogram, *statistics, *profile, *select, *profileTool, *saturation, *tint;
    QMenu *saturationMenu, *tintMenu;
    TColorGallery *saturationGallery, *tintGallery;
    TAssistPtr<TAssistMoviePreviewInstruments> aInstruments;
    TAssistPtr<TAssistMoviePreviewTools> aTools;
    TAssistPtr<TAssistMoviePreviewSaturation> aSaturation;
    TAssistPtr<TAssistMoviePreviewTinting> aTint;
};

TEST_F(MoviePreviewControls, InstrumentItemsWriteAndFollowTheOption) {
    system->Load(false);
    Cam(0)->Open();
    // mpiPreview has no item in this bar. It is part of the set so that the clicks below can show
    // that an entry without an item survives a write.
    Options()->SetInstruments({mpiPreview, mpiHistogram, mpiLineProfile});
    Cam(0)->Close();
    Cam(0)->Open();  // the option read back from the store
    Start();
    for (QAction* a : All()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(histogram->isChecked());
    EXPECT_FALSE(statistics->isChecked());
    EXPECT_TRUE(profile->isChecked());

    Click(histogram);  // the user unchecks "Histogram"
    // A click edits the current set rather than rebuilding it from the three items: preview,
    // histogram and profile minus histogram leaves preview and profile.
    EXPECT_EQ(Options()->Instruments(), (TMoviePreviewInstruments{mpiPreview, mpiLineProfile}));
    Click(statistics);
    EXPECT_EQ(Options()->Instruments(), (TMoviePreviewInstruments{mpiPreview, mpiStatistics, mpiLineProfile}));

    // a change made elsewhere (the preview window closes a panel) ticks the items
    Options()->SetInstruments({mpiHistogram});
    EXPECT_TRUE(histogram->isChecked());
    EXPECT_FALSE(statistics->isChecked());
    EXPECT_FALSE(profile->isChecked());
    Click(profile);
    EXPECT_EQ(Options()->Instruments(), (TMoviePreviewInstruments{mpiHistogram, mpiLineProfile}))
        << "no preview is added either";

    // the camera closes: everything disabled, the items unchecked, the stored choice kept
    Options()->SetInstruments({mpiPreview, mpiStatistics});
    Cam(0)->Close();
    for (QAction* a : All()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : {histogram, statistics, profile}) EXPECT_FALSE(a->isChecked());
    Cam(0)->Open();
    // Closing unticked the statistics item. Had that been written back, only mpiPreview would be
    // left here.
    EXPECT_EQ(Options()->Instruments(), (TMoviePreviewInstruments{mpiPreview, mpiStatistics}));
    EXPECT_TRUE(statistics->isChecked());

    // after the system's shutdown the binders go without writing anything
    system->Shutdown();
    aInstruments.reset(), aTools.reset(), aSaturation.reset(), aTint.reset();
}

TEST_F(MoviePreviewControls, ToolButtonsSetAndClearTheLineProfileTool) {
    system->Load(false);
    Cam(0)->Open();
    // Set before Start makes the binders, so the tick below can only come from the state read at
    // binding.
    Options()->SetToolSelection(mptsLineProfile);
    Start();
    EXPECT_TRUE(profileTool->isChecked()) << "read when bound";
    EXPECT_FALSE(select->isCheckable());
    Click(profileTool);
    EXPECT_EQ(Options()->ToolSelection(), mptsNone);
    Click(profileTool);
    EXPECT_EQ(Options()->ToolSelection(), mptsLineProfile);
    // The previous click left the line profile tool on, so this one has something to clear.
    Click(select);
    EXPECT_EQ(Options()->ToolSelection(), mptsNone);
    EXPECT_FALSE(profileTool->isChecked()) << "follows the option";
    Options()->SetToolSelection(mptsLineProfile);
    EXPECT_TRUE(profileTool->isChecked());

    // another camera becomes active: its options are shown and written
    Cam(1)->Open();
    system->SetActiveCamera(Cam(1));
    // The tick belonged to camera 0's option. Switching cameras replaces the shown state and
    // writes nothing to the newly bound camera.
    EXPECT_FALSE(profileTool->isChecked());
    Click(profileTool);
    EXPECT_EQ(Options(1)->ToolSelection(), mptsLineProfile);
    Options(0)->SetToolSelection(mptsNone);  // the unbound camera's change shows nothing
    EXPECT_TRUE(profileTool->isChecked());
}

TEST_F(MoviePreviewControls, GalleriesChooseTheColourAndSwitchTheOptionOn) {
    Start();
    ASSERT_EQ(saturationGallery->Colors(), TintColors());
    // The test picks swatches 1 and 2 below.
    ASSERT_GE(saturationGallery->Colors().size(), 3);
    // Both options start switched off, so that a later "on" can only come from a pick or from the
    // test's own write.
    Options()->SetSaturationEnabled(false);
    Options()->SetTintEnabled(false);
    EXPECT_FALSE(saturation->isChecked());

    // the drop-down shows the option's colour
    const QColor first = saturationGallery->Colors()[1];
    Options()->SetSaturationColor(TColorFromColor(first));
    saturationMenu->popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(saturationGallery->SelectedColor(), first);
    saturationMenu->hide();

    // a chosen colour is written and switches saturation on
    const QColor chosen = saturationGallery->Colors()[2];
    saturationMenu->popup(QPoint(0, 0));
    // Checked before the click, as otherwise the later "not visible" would also pass for a menu
    // that never opened.
    ASSERT_TRUE(saturationMenu->isVisible());
    ribbonclicks::MouseClick(saturationGallery->Swatch(2));
    QApplication::processEvents();
    EXPECT_FALSE(saturationMenu->isVisible()) << "the drop-down closes";
    EXPECT_EQ(Options()->SaturationColor(), TColorFromColor(chosen));
    EXPECT_TRUE(Options()->SaturationEnabled());
    EXPECT_TRUE(saturation->isChecked());
    EXPECT_FALSE(Options()->TintEnabled()) << "the tint is not touched";

    // the button switches the option, and follows it
    Click(saturation);
    // The pick above had switched saturation on, so a single click turns it off.
    EXPECT_FALSE(Options()->SaturationEnabled());
    Options()->SetTintEnabled(true);
    EXPECT_TRUE(tint->isChecked());
    tintMenu->popup(QPoint(0, 0));
    QApplication::processEvents();
    ribbonclicks::MouseClick(tintGallery->Swatch(0));
    EXPECT_EQ(Options()->TintColor(), TColorFromColor(tintGallery->Colors()[0]));

    // closed: the gallery is disabled and a click writes nothing; the colour
    // set stays after the camera returns
    Cam(0)->Close();
    // This is still the colour of swatch 2, picked earlier. The attempts below use swatch 0, so a
    // write that got through would replace it with another entry of the set.
    const TColor before = Options()->SaturationColor();
    EXPECT_FALSE(saturationGallery->isEnabled());
    saturationMenu->popup(QPoint(0, 0));
    QApplication::processEvents();
    ribbonclicks::MouseClick(saturationGallery->Swatch(0));
    saturationMenu->hide();
    // no input: the gallery is disabled; as if a click got through it anyway
    emit saturationGallery->ItemClicked(saturationGallery->Colors()[0]);
    EXPECT_EQ(Options()->SaturationColor(), before);
    // Saturation was already off when the camera closed. If this click on the disabled button
    // counted, the option would read as on after reopening.
    Click(saturation);
    Cam(0)->Open();
    EXPECT_FALSE(Options()->SaturationEnabled());
    EXPECT_TRUE(saturationGallery->HasCustomColorSetProvider());
    EXPECT_EQ(saturationGallery->Colors(), TintColors());
    saturationMenu->popup(QPoint(0, 0));
    const QString shot = SaveScreenshot(*saturationMenu, QStringLiteral("movie-preview-saturation-gallery"));
    EXPECT_FALSE(shot.isEmpty());
    saturationMenu->hide();
}

}  // namespace

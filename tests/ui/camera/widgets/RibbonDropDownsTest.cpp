// The ribbon's option drop-downs (colour output, colour balance, data
// destination, capture region, movie length, movie trigger, image trigger) on
// the camera system and the simulated driver, offscreen, in a plain row of
// tool buttons, for the image and the movie profile. Screenshots of the row
// and of an open menu are saved.

#include <gtest/gtest.h>

#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/widgets/BarItems.h"
#include "support/QtApplication.h"
#include "support/SystemFixture.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/RibbonDropDowns.h"

namespace {

// Returns the captions of the visible buttons in list order, so a test can compare the choices and
// their order in one go. Visibility here is the item's own flag: an entry inside a closed
// drop-down still counts as shown.
std::vector<std::string> Shown(const std::vector<TBarButton*>& Buttons) {
    std::vector<std::string> shown;
    for (TBarButton* b : Buttons)
        if (b->isVisible()) shown.push_back(b->text().toStdString());
    return shown;
}

// Returns the captions of the checked buttons without looking at visibility, so a hidden button
// that kept its check would turn up here. Comparing the whole list also catches a second check
// left behind.
std::vector<std::string> Down(const std::vector<TBarButton*>& Buttons) {
    std::vector<std::string> down;
    for (TBarButton* b : Buttons)
        if (b->isChecked()) down.push_back(b->text().toStdString());
    return down;
}

// The drop-downs of one profile in one row, and their binders.
struct TDropDownRow {
    // Builds the items first and the binders last, because each binder is handed pointers to
    // finished items. The same layout serves both profiles: Profile is 2 for the image row and 3
    // for the movie row, and it is passed on to each binder.
    TDropDownRow(QWidget* Window, std::int32_t Profile, const TBarImageList* Images) : bar(new QToolBar(Window)) {
        // A null Sub means the button joins no sub-item here and is placed by hand further down:
        // the balance buttons go straight onto the bar, the region buttons into a plain QMenu.
        auto button = [this](const char* Caption, TBarSubItem* Sub) {
            auto* b = new TBarButton(QString::fromUtf8(Caption), bar);
            if (Sub) Sub->AddItem(b);
            return b;
        };
        color = new TBarSubItem(QStringLiteral("Color"), bar);
        colorBtns = {button("Color", color), button("Mono", color), button("Raw", color)};
        balanceBtns = {button("Halogen", nullptr), button("LED", nullptr), button("Daylight", nullptr),
                       button("Manual", nullptr)};
        dest = new TBarSubItem(QStringLiteral("Destination"), bar);
        destBtns = {button("Memory", dest), button("Default Folder", dest)};
        region = new TBarButton(QStringLiteral("Region"), bar);
        // Unlike the other drop-downs this one is an ordinary button with a QMenu attached. Its
        // binder is given the menu rather than the button, which is why the region test opens the
        // menu to make the checks refresh.
        regionMenu = new QMenu(Window);
        region->setMenu(regionMenu);
        regionBtns = {button("Full Frame", nullptr), button("ROI", nullptr)};
        for (TBarButton* b : regionBtns) regionMenu->addAction(b);
        length = new TBarSubItem(QStringLiteral("Length"), bar);
        lengthBtns = {button("Elapsed Time", length), button("Frame Count", length), button("Unlimited", length),
                      button("Circular", length)};
        durationStatic = new TBarStatic(QStringLiteral("Duration"), bar);
        durationEdit = new TBarEdit(bar);
        framesStatic = new TBarStatic(QStringLiteral("Frames"), bar);
        framesEdit = new TBarEdit(bar);
        // The casts give the braced list one element type; with mixed TBarStatic and TBarEdit
        // pointers the loop could not deduce it.
        for (QAction* a : {static_cast<QAction*>(durationStatic), static_cast<QAction*>(durationEdit),
                           static_cast<QAction*>(framesStatic), static_cast<QAction*>(framesEdit)})
            length->AddItem(a);
        trigger = new TBarSubItem(QStringLiteral("Trigger"), bar);
        triggerBtns = {button("Time-lapse", trigger),   button("No Delay", trigger),   button("First Frame", trigger),
                       button("First Frame then Time-lapse", trigger), button("Each Frame", trigger),
                       button("Each Frame and Exposure", trigger)};
        intervalStatic = new TBarStatic(QStringLiteral("Interval"), bar);
        intervalEdit = new TBarEdit(bar);
        trigger->AddItem(intervalStatic);
        trigger->AddItem(intervalEdit);
        imageTrigger = new TBarSubItem(QStringLiteral("Image Trigger"), bar);
        imageTriggerBtns = {button("Timed Exposure", imageTrigger), button("Trigger Image", imageTrigger),
                            button("Trigger Image and Exposure", imageTrigger)};
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addAction(color);
        for (TBarButton* b : balanceBtns) bar->addAction(b);
        bar->addAction(dest);
        bar->addAction(region);
        // widgetForAction finds a widget once the action is on the bar, so this has to follow
        // addAction(region). InstantPopup opens the menu on a plain click, where the default mode
        // waits for the button to be held down.
        if (auto* tb = qobject_cast<QToolButton*>(bar->widgetForAction(region)))
            tb->setPopupMode(QToolButton::InstantPopup);
        bar->addAction(length);
        bar->addAction(trigger);
        bar->addAction(imageTrigger);
        // Needs a layout already installed on Window, which SetUp does. A second row built on the
        // same window lands below the first.
        Window->layout()->addWidget(bar);

        // The position in each vector carries the meaning: 0, 1 and 2 are Color, Mono and Raw
        // here. Reordering a vector above without changing these calls would bind captions to the
        // wrong values.
        aColor = MakeAssist<TAssistColorButtonDropDown>(color, colorBtns[0], colorBtns[1], colorBtns[2], Profile);
        aColor->SetImages(Images);
        // Lets the whole colour item disappear when the active camera has no colour output; the
        // colour test checks this by switching to camera 0.
        aColor->SetAutoHide(true);
        aBalance = MakeAssist<TAssistColorBalanceButtons>(balanceBtns[0], balanceBtns[1], balanceBtns[2],
                                                          balanceBtns[3], Profile);
        aDest = MakeAssist<TAssistDataDestinationButtonDropDown>(dest, destBtns[0], destBtns[1], Profile);
        aDest->SetImages(Images);
        aRegion = MakeAssist<TAssistCaptureRegionDropDown>(regionMenu, regionBtns[0], regionBtns[1], Profile);
        aLength = MakeAssist<TAssistMovieLengthButtonDropDown>(length, lengthBtns[0], lengthBtns[1], lengthBtns[2],
                                                               lengthBtns[3], durationStatic, durationEdit,
                                                               framesStatic, framesEdit, Profile);
        aTrigger = MakeAssist<TAssistMovieTriggerButtonDropDown>(trigger, triggerBtns[0], triggerBtns[1],
                                                                 triggerBtns[2], triggerBtns[3], triggerBtns[4],
                                                                 triggerBtns[5], intervalStatic, intervalEdit, Profile);
        aImageTrigger = MakeAssist<TAssistImageTriggerButtonDropDown>(imageTrigger, imageTriggerBtns[0],
                                                                      imageTriggerBtns[1], imageTriggerBtns[2], Profile);
    }
    // Drops the binders in reverse order of their creation, while the items they were given still
    // exist. The bar is not deleted here but goes with its parent window, so a row has to be
    // destroyed before the window.
    ~TDropDownRow() {
        aImageTrigger.reset(), aTrigger.reset(), aLength.reset(), aRegion.reset(), aDest.reset();
        aBalance.reset(), aColor.reset();
    }
    // The raw pointers below are not owned by the row: the bar and the region menu have the window
    // as their Qt parent, and the items are created with the bar as theirs.
    QToolBar* bar;
    TBarSubItem *color, *dest, *length, *trigger, *imageTrigger;
    TBarButton* region;
    QMenu* regionMenu;
    // For destination, region and movie length the index of a button equals the parameter value
    // that a click on it writes, for example lengthBtns[1] (Frame Count) writes 1. The tests rely
    // on this.
    std::vector<TBarButton*> colorBtns, balanceBtns, destBtns, regionBtns, lengthBtns, triggerBtns, imageTriggerBtns;
    TBarStatic *durationStatic, *framesStatic, *intervalStatic;
    TBarEdit *durationEdit, *framesEdit, *intervalEdit;
    TAssistPtr<TAssistColorButtonDropDown> aColor;
    TAssistPtr<TAssistColorBalanceButtons> aBalance;
    TAssistPtr<TAssistDataDestinationButtonDropDown> aDest;
    TAssistPtr<TAssistCaptureRegionDropDown> aRegion;
    TAssistPtr<TAssistMovieLengthButtonDropDown> aLength;
    TAssistPtr<TAssistMovieTriggerButtonDropDown> aTrigger;
    TAssistPtr<TAssistImageTriggerButtonDropDown> aImageTrigger;
};

class RibbonDropDowns : public SystemTest {
protected:
    // The application object must exist before the pixmaps and widgets below are made, and the
    // base SetUp must run before system is used.
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        // The rows receive no system as an argument. The first test sets this global back to null
        // to get the state without a driver.
        TheZorvikSystem = system.get();
        // an image list whose pictures show their index
        for (int i = 0; i < 180; ++i) {
            // 180 pictures cover the highest index the tests look up, 171. The hue step of 37
            // shares no factor with 360, so no two pictures have the same hue: index 168 gives
            // 6216 % 360 = 96 and index 169 gives 133. The drawn number drops the hundreds, so 168
            // reads 68 like index 68, but their hues differ.
            QPixmap p(16, 16);
            p.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
            QPainter painter(&p);
            painter.setFont(QFont(QStringLiteral("Sans"), 6));
            painter.drawText(p.rect(), Qt::AlignCenter, QString::number(i % 100));
            images.append(QIcon(p));
        }
        window = std::make_unique<QWidget>();
        // The window takes ownership of the layout, and each row adds its bar to it.
        new QVBoxLayout(window.get());
    }
    // The order matters: the rows release their binders first, then the window deletes the bars
    // and items, and the global pointer is cleared before the base class tears down.
    void TearDown() override {
        image.reset();
        movie.reset();
        window.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }
    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    // Opens camera i and makes it active before the rows are built, so the binders start out on an
    // open camera. Tests use index 0 for the mono camera and 1 for the colour camera.
    void Start(int i) {
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        Cam(i)->Open();
        system->SetActiveCamera(Cam(i));
        image = std::make_unique<TDropDownRow>(window.get(), 2, &images);
        movie = std::make_unique<TDropDownRow>(window.get(), 3, &images);
        window->resize(1300, 100);
        window->show();
    }
    template <class T>
    T* P(int i) const {
        // Yields null when the camera has no such parameter or it has another type, so tests
        // assert on the result before use. After a camera has been closed and reopened the tests
        // look the parameter up again instead of keeping the old pointer.
        return dynamic_cast<T*>(Cam(i)->Params()->FindParam(T::Identity));
    }

    // The rows are given the address of this list, so it has to outlive them; TearDown drops the
    // rows first.
    TBarImageList images;
    // Clicks Item's button, or its entry in the drop-down that holds it.
    void Click(QAction* Item) { ribbonclicks::ClickIn(window.get(), Item); }
    std::unique_ptr<QWidget> window;
    std::unique_ptr<TDropDownRow> image, movie;
};

// Without a driver no camera is ever bound: the destination reads "Memory",
// checked and disabled, and there is nothing to balance.
TEST_F(RibbonDropDowns, WithoutADriverTheDestinationIsMemoryAndTheBalanceButtonsAreHidden) {
    // Start is not called, so no cameras are loaded and the row is built with no system at all.
    TheZorvikSystem = nullptr;
    image = std::make_unique<TDropDownRow>(window.get(), 2, &images);
    window->show();
    EXPECT_EQ(image->dest->text(), "Memory");
    EXPECT_FALSE(image->dest->isEnabled());
    EXPECT_EQ(Down(image->destBtns), (std::vector<std::string>{"Memory"}));
    for (TBarButton* b : image->destBtns) EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(Shown(image->balanceBtns), std::vector<std::string>{});
    // Default Folder is disabled at this point, so the click must leave the check on Memory.
    Click(image->destBtns[1]);
    EXPECT_EQ(Down(image->destBtns), (std::vector<std::string>{"Memory"})) << "nothing to write";
}

TEST_F(RibbonDropDowns, ColourOutputShowsTheSupportedChoicesAndHidesOnACameraWithout) {
    Start(1);
    auto* output = P<TZorvikParamColorOutput>(1);
    ASSERT_NE(output, nullptr);
    // Gives the image profile a source of its own, so its value can be set whatever the movie
    // profile does.
    output->SetSource(2, psUser);
    EXPECT_TRUE(image->color->isVisible());
    EXPECT_TRUE(image->color->isEnabled());
    EXPECT_EQ(Shown(image->colorBtns), (std::vector<std::string>{"Color", "Mono", "Raw"}));
    EXPECT_EQ(image->color->text().toStdString(), output->GetAsString(2));
    EXPECT_EQ(BarItemImageIndex(image->color), 168);
    // Copies of a QIcon share its cache key, so equal keys show that the picture came from the
    // list and does not merely look alike.
    EXPECT_EQ(image->color->icon().cacheKey(), images[168].cacheKey());
    EXPECT_EQ(Down(image->colorBtns), std::vector<std::string>{"Color"});
    // Lets pending layout and paint events run before the window is captured.
    QApplication::processEvents();
    const QString shot = SaveScreenshot(*window, QStringLiteral("ribbon-dropdowns-open"));
    EXPECT_FALSE(shot.isEmpty());

    // a click writes the button's value for the profile
    Click(image->colorBtns[1]);
    EXPECT_EQ(output->GetValue(2), std::uint32_t(coMono));
    EXPECT_EQ(Down(image->colorBtns), std::vector<std::string>{"Mono"});
    EXPECT_EQ(BarItemImageIndex(image->color), 169);
    EXPECT_EQ(image->color->text().toStdString(), output->GetAsString(2));
    // This time the program sets the value, without a click, which tests the other direction:
    // picture and check must follow the parameter.
    output->SetValue(2, coRaw);
    EXPECT_EQ(BarItemImageIndex(image->color), 170);
    EXPECT_EQ(Down(image->colorBtns), std::vector<std::string>{"Raw"});
    // The value 7 gets the same picture as Color.
    EXPECT_EQ(ColorOutputImage(7), 168);

    // linked under llaDisable: disabled, and a click (even a forged one) writes nothing
    system->SetLiveLinkAction(llaDisable);
    output->SetSource(3, psLink);
    EXPECT_FALSE(movie->color->isEnabled());
    const std::uint32_t before = output->GetValue(3);
    // Picks a button whose value differs from the current one: Raw if the value is Mono, otherwise
    // Mono. Clicking the button that already matches would prove nothing, since a write would
    // leave the value unchanged.
    Click(movie->colorBtns[before == coMono ? 2 : 1]);
    EXPECT_EQ(output->GetValue(3), before);
    EXPECT_EQ(output->GetSource(3), psLink);
    EXPECT_EQ(Down(movie->colorBtns).size(), 1u) << "the check follows the value";

    // the mono camera has no colour output: hidden (AutoHide)
    Cam(0)->Open();
    // Opening the camera is not enough; the row moves to it when it becomes the active one.
    system->SetActiveCamera(Cam(0));
    EXPECT_FALSE(image->color->isVisible());
    EXPECT_FALSE(image->color->isEnabled());
    EXPECT_EQ(image->color->text().toStdString(), "");
    Click(image->colorBtns[0]);  // writes nothing, fails nothing
    system->SetActiveCamera(Cam(1));
    EXPECT_TRUE(image->color->isVisible());
}

TEST_F(RibbonDropDowns, ColourBalanceButtonsFindTheirCalibrationsByNameInAnyCase) {
    Start(1);
    auto* balance = P<TZorvikParamColorCalibration>(1);
    ASSERT_NE(balance, nullptr);
    balance->SetSource(2, psUser);
    EXPECT_EQ(Shown(image->balanceBtns), (std::vector<std::string>{"Halogen", "LED", "Daylight", "Manual"}));
    EXPECT_EQ(Down(image->balanceBtns), std::vector<std::string>{"Halogen"});
    Click(image->balanceBtns[2]);
    EXPECT_EQ(balance->GetValue(2)->Name(), "Daylight");
    EXPECT_EQ(Down(image->balanceBtns), std::vector<std::string>{"Daylight"});

    // names in another case; a second calibration of one name: the first wins
    const auto& cals = balance->Calibrations();
    // After these renames the list reads hALOGEN, Halogen, Daylight, MANUAL. No calibration is
    // called LED any more, so that button has to vanish, while Halogen has two candidates.
    cals[0]->SetName("hALOGEN");
    cals[1]->SetName("Halogen");
    cals[3]->SetName("MANUAL");
    // With tracking off the binder keeps the camera it is given by hand. Switching to camera 0 and
    // back to camera 1 makes it match the names afresh.
    image->aBalance->SetTrackActiveCamera(false);
    image->aBalance->SetCamera(Cam(0));
    image->aBalance->SetCamera(Cam(1));
    EXPECT_EQ(Shown(image->balanceBtns), (std::vector<std::string>{"Halogen", "Daylight", "Manual"}));
    Click(image->balanceBtns[0]);
    // Compares pointers because two calibrations now carry this name apart from case, so the name
    // could not tell which one was chosen.
    EXPECT_EQ(balance->GetValue(2), cals[0].get());
    Click(image->balanceBtns[3]);
    EXPECT_EQ(balance->GetValue(2), cals[3].get());

    // a linked profile under llaDisable: disabled, and a click writes nothing
    system->SetLiveLinkAction(llaDisable);
    balance->SetSource(3, psLink);
    EXPECT_FALSE(movie->balanceBtns[0]->isEnabled());
    TZorvikColorCalibrationInterface* before = balance->GetValue(3);
    Click(movie->balanceBtns[2]);
    EXPECT_EQ(balance->GetValue(3), before);
    balance->SetSource(3, psUser);
    EXPECT_TRUE(movie->balanceBtns[0]->isEnabled());

    // closing: the buttons write nothing and are disabled
    Cam(1)->Close();
    for (TBarButton* b : image->balanceBtns) {
        EXPECT_FALSE(b->isEnabled());
        if (b->isVisible()) Click(b);  // the hidden "LED" is out of reach
    }
    Cam(1)->Open();
    EXPECT_TRUE(image->balanceBtns[0]->isVisible());
    // The expected state is read from the reopened camera's parameter, so the test assumes nothing
    // about the profile's source after reopening.
    EXPECT_EQ(image->balanceBtns[0]->isEnabled(), P<TZorvikParamColorCalibration>(1)->GetSettable(2));
}

TEST_F(RibbonDropDowns, DataDestinationAndCaptureRegionFollowTheirValues) {
    Start(0);
    auto* dest = P<TZorvikParamDataDestination>(0);
    auto* region = P<TZorvikParamCaptureRegion>(0);
    ASSERT_TRUE(dest && region);
    dest->SetSource(2, psUser);
    region->SetSource(2, psUser);
    // The starting value is not assumed: the expected picture is computed from whatever the
    // parameter holds. The fixed numbers 171 and 41 are checked after clicks have set a known
    // value.
    EXPECT_EQ(BarItemImageIndex(image->dest), DataDestinationImage(dest->GetValue(2)));
    Click(image->destBtns[1]);
    EXPECT_EQ(dest->GetValue(2), 1u);
    EXPECT_EQ(BarItemImageIndex(image->dest), 171);
    EXPECT_EQ(image->dest->text().toStdString(), dest->GetAsString(2));
    EXPECT_EQ(Down(image->destBtns), std::vector<std::string>{"Default Folder"});
    Click(image->destBtns[0]);
    EXPECT_EQ(dest->GetValue(2), 0u);
    EXPECT_EQ(BarItemImageIndex(image->dest), 41);

    // the region menu re-reads the value when it opens, even without an event
    Click(image->regionBtns[1]);
    EXPECT_EQ(region->GetValue(2), 1u);
    {
        // no input: a stale tick left by the program, which no click can make
        const QSignalBlocker quiet(image->regionBtns[0]);
        // With its signals blocked the button is ticked without announcing it, so the tick
        // disagrees with the value 1 (ROI) until something reads the parameter again. The braces
        // end the blocking before the menu is opened.
        image->regionBtns[0]->setChecked(true);
        image->regionBtns[1]->setChecked(false);
    }
    ribbonclicks::OpenMenuOf(window.get(), image->regionMenu);
    EXPECT_EQ(Down(image->regionBtns), std::vector<std::string>{"ROI"});
    // a value that is no choice checks nothing
    region->SetValue(2, 9);
    ribbonclicks::OpenMenuOf(window.get(), image->regionMenu);
    EXPECT_TRUE(Down(image->regionBtns).empty());

    // closed: disabled and empty; opened: refilled
    Cam(0)->Close();
    EXPECT_FALSE(image->dest->isEnabled());
    EXPECT_EQ(image->dest->text().toStdString(), "");
    EXPECT_FALSE(image->regionBtns[0]->isEnabled());
    EXPECT_FALSE(image->length->isEnabled());
    EXPECT_EQ(image->trigger->text().toStdString(), "");
    // Nothing is asserted about this click or the menu opening after it; both must simply get
    // through while the camera is closed.
    Click(image->destBtns[1]);
    ribbonclicks::OpenMenuOf(window.get(), image->regionMenu);
    QApplication::processEvents();
    const QString shot = SaveScreenshot(*window, QStringLiteral("ribbon-dropdowns-closed"));
    EXPECT_FALSE(shot.isEmpty());
    Cam(0)->Open();
    EXPECT_EQ(image->dest->text().toStdString(), P<TZorvikParamDataDestination>(0)->GetAsString(2));
    EXPECT_TRUE(image->regionBtns[0]->isVisible());
}

TEST_F(RibbonDropDowns, MovieLengthAndTriggersShowSupportedChoicesAndEnableTheirEdits) {
    Start(0);
    auto* method = P<TZorvikParamMovieMethod>(0);
    auto* trigger = P<TZorvikParamMovieTrigger>(0);
    auto* imageTrigger = P<TZorvikParamImageTrigger>(0);
    ASSERT_TRUE(method && trigger && imageTrigger);
    // Covers the trigger and method as well as the values behind the edits, since a profile that
    // is still linked could keep items disabled for another reason than the one tested. Each
    // lookup is used unchecked, so camera 0 must have all five.
    for (TGUID id : {TZorvikParamMovieMethod::Identity, TZorvikParamMovieTrigger::Identity,
                     TZorvikParamMovieDuration::Identity, TZorvikParamMovieFrameCount::Identity,
                     TZorvikParamMovieTimeLapseInterval::Identity})
        Cam(0)->Params()->FindParam(id)->SetSource(3, psUser);
    // Button is both the index to click and the method value expected afterwards; the two flags
    // say which pair of caption and edit must be enabled.
    struct Case {
        int Button;
        bool Duration, Frames;
    };
    // Case{1, false, true} clicks Frame Count, expects the value 1 and the frames pair enabled
    // with the duration pair disabled. Circular enables the frames pair too, and Unlimited enables
    // neither.
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}, Case{3, false, true}}) {
        SCOPED_TRACE(c.Button);
        Click(movie->lengthBtns[std::size_t(c.Button)]);
        EXPECT_EQ(method->GetValue(3), std::uint32_t(c.Button));
        EXPECT_EQ(movie->length->text().toStdString(), method->GetAsString(3));
        EXPECT_EQ(movie->durationStatic->isEnabled(), c.Duration);
        EXPECT_EQ(movie->durationEdit->isEnabled(), c.Duration);
        EXPECT_EQ(movie->framesStatic->isEnabled(), c.Frames);
        EXPECT_EQ(movie->framesEdit->isEnabled(), c.Frames);
    }

    // only the supported triggers are shown; only time-lapse enables the interval
    const std::vector<TFrameTrigger> all = {ftTimeLapse, ftNoDelay, ftFirstFrame, ftFirstFrameTimeLapse,
                                            ftEachFrame, ftEachFrameExposure};
    // The list above must stay in the order of triggerBtns, because index i ties a button to its
    // trigger. Unsupported triggers are checked for being hidden and then skipped. First Frame
    // then Time-lapse must leave the interval disabled despite its caption.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(movie->triggerBtns[i]->isVisible(), trigger->SupportedTriggers().Contains(all[i])) << i;
        if (!movie->triggerBtns[i]->isVisible()) continue;
        Click(movie->triggerBtns[i]);
        EXPECT_EQ(trigger->GetValue(3), std::uint32_t(all[i]));
        EXPECT_EQ(movie->intervalEdit->isEnabled(), all[i] == ftTimeLapse) << i;
        EXPECT_EQ(movie->intervalStatic->isEnabled(), all[i] == ftTimeLapse) << i;
    }
    // Image trigger buttons do not map to values by index: Trigger Image stands for ftFirstFrame,
    // and Trigger Image and Exposure for ftEachFrameExposure.
    const std::vector<TFrameTrigger> still = {ftTimedExposure, ftFirstFrame, ftEachFrameExposure};
    for (std::size_t i = 0; i < still.size(); ++i)
        EXPECT_EQ(image->imageTriggerBtns[i]->isVisible(), imageTrigger->SupportedTriggers().Contains(still[i])) << i;
    EXPECT_EQ(image->imageTrigger->text().toStdString(), imageTrigger->GetAsString(2));

    // the image trigger follows settability (a linked profile stays linked)
    system->SetLiveLinkAction(llaDisable);
    imageTrigger->SetSource(2, psLink);
    EXPECT_FALSE(image->imageTrigger->isEnabled());
    const std::uint32_t before = imageTrigger->GetValue(2);
    // Clicks every visible choice, so the test need not know which one matches the current value;
    // none may change the value or break the link.
    for (TBarButton* b : image->imageTriggerBtns)
        if (b->isVisible()) Click(b);
    EXPECT_EQ(imageTrigger->GetValue(2), before);
    EXPECT_EQ(imageTrigger->GetSource(2), psLink);
    imageTrigger->SetSource(2, psUser);
    EXPECT_TRUE(image->imageTrigger->isEnabled());

    // a menu opened, as it looks
    movie->trigger->menu()->popup(window->mapToGlobal(QPoint(0, 0)));
    // popup returns at once, unlike exec, so the menu is still open here and can be captured.
    const QString shot = SaveScreenshot(*movie->trigger->menu(), QStringLiteral("ribbon-dropdowns-trigger-menu"));
    EXPECT_FALSE(shot.isEmpty());
    // Closes the menu before TearDown destroys the row and the window.
    movie->trigger->menu()->hide();
}

}  // namespace

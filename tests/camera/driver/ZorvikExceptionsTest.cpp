/*
 * Checks what the exceptions for camera driver failures say, show and return: their titles,
 * messages and technical details, the dialog that Show() puts up, and the choice that Resolve()
 * reads back from it. The fixture points the driver's error functions at fakes steered by gCode
 * and gMessageFails, so a test sets these before it constructs an exception. Dialogs go to a
 * scripted presenter that records them and replays button presses, so no window is needed. Number
 * separators and memory figures are fixed as well, because the expected texts contain both.
 */
#include "camera/driver/ZorvikExceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/FakeZorvikCamera.h"
#include "support/FakeZorvikParams.h"
#include "support/FakeZorvikSystem.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "platform/base/MemoryStatus.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/Format.h"

namespace {

// A presenter that records each dialog and answers with a scripted sequence of
// button presses (the last press closes the dialog, unless the handler keeps it).
class ScriptedPresenter : public TTaskDialogPresenter {
public:
    std::vector<TTaskDialog> Shown;
    // The default -1 stands for a dialog that closed without any button.
    std::vector<int> Presses{-1};
    // A handler that returns true keeps the dialog open and the next press is played. With presses
    // {0, 0, 1} and a handler that returns true for 0, both zeros are swallowed and 1 is returned.
    // If the script runs out while the dialog is still open, the answer is -1.
    int Execute(const TTaskDialog& d) override {
        Shown.push_back(d);
        int result = -1;
        for (int press : Presses) {
            result = press;
            // A negative press is not passed to the handler, and a dialog without a handler closes
            // on its first press.
            if (press >= 0 && d.OnButtonClicked && d.OnButtonClicked(press)) {
                result = -1;  // kept open
                continue;
            }
            break;
        }
        return result;
    }
};

// The fakes take no context argument, so the state they answer from has to be global. SetUp resets
// both variables, which keeps one test's values out of the next.
int16_t gCode = 0;
bool gMessageFails = false;
int16_t FakeErrorCode() { return gCode; }
qv_bool FakeErrorMessage(int16_t code, char* msg) {
    if (gMessageFails) return 0;
    std::memset(msg, 'x', ZORVIK_ERROR_MSG_LEN);  // not terminated: read with a bound
    // The tab is there to be cleaned up: the exception is expected to report "Camera busy" with a
    // plain space. The copy includes the terminating zero, so none of the filler behind it may
    // appear in the text.
    const char text[] = "Camera\tbusy";
    std::memcpy(msg, text, sizeof text);
    return 1;
}

class ExceptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, since it would otherwise wipe out the fakes assigned next.
        ResetZorvikFunctions();
        qv_error_code = FakeErrorCode;
        qv_error_message = FakeErrorMessage;
        gCode = 0;
        gMessageFails = false;
        SetTaskDialogPresenter(&Presenter);
        // Decimal point, then thousands separator; 1234567 bytes is therefore expected as
        // 1,234,567.
        SetFormatSettings({'.', ','});
        // Total memory first, then available.
        SetMemoryStatusSource([] { return TMemoryStatus{8000000000, 2000000000}; });
    }
    void TearDown() override {
        // The presenter is a member of the fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        SetTaskDialogPresenter(nullptr);
        SetMemoryStatusSource(nullptr);
        ResetZorvikFunctions();
    }
    ScriptedPresenter Presenter;
};

TEST_F(ExceptionsTest, InternalFailuresReadTheDriversCodeAndText) {
    gCode = 0;
    // Code 0 means no error: the text stays empty even though the fake would have supplied one.
    EXPECT_EQ(EZorvikInternal(TZorvikFunction::fn_cam_open).ErrorMsg(), "");
    gCode = 151;
    EZorvikInternal e(TZorvikFunction::fn_exp_start_seq);
    EXPECT_EQ(e.Code(), 151);
    EXPECT_EQ(e.ErrorMsg(), "Camera busy");
    EXPECT_EQ(e.LocationName(), "qv_exp_start_seq");
    EXPECT_EQ(e.GetDetails(),
              "What happened: Zorvik function call failure\r\nLocation: qv_exp_start_seq\r\nZorvik error code: "
              "151\r\nZorvik error message: \"Camera busy\"");
    // The code is still 151 here, so the driver is asked for its text; when that call fails, a
    // fixed placeholder takes its place.
    gMessageFails = true;
    EXPECT_EQ(EZorvikInternal(TZorvikFunction::fn_cam_open).ErrorMsg(), "<qv_error_message() failure>");
}

TEST_F(ExceptionsTest, CameraAndParameterFailuresNameWhatFailed) {
    TFakeZorvikSystem system;
    TFakeZorvikCamera camera(&system, "Sim-2048");
    camera.SetDisplayName("Left Port");
    EZorvikOpen open(&camera, TZorvikFunction::fn_cam_open);
    EXPECT_EQ(open.Title(), "");
    EXPECT_EQ(open.Message(), "Camera \"Left Port\" failed to open as expected. Check your Zorvik installation and try again.");
    // Only the camera was passed in; the system is reached through it.
    EXPECT_EQ(open.System(), &system);
    EXPECT_EQ(open.Camera(), &camera);

    TFakeZorvikParams params(&camera);
    TFakeZorvikParam* temp = params.AddParam("Temperature", TGUID{});
    gCode = 7;
    EZorvikParamFail fail(temp, TZorvikFunction::fn_get_param, PARAM_TEMP, TZorvikParamAttribute::Max);
    // The exception got just the parameter and finds the camera through the parameter's owner.
    EXPECT_EQ(fail.Camera(), &camera);
    EXPECT_EQ(fail.Title(), "Failure while accessing camera parameter");
    EXPECT_EQ(fail.ParamIDName(), "PARAM_TEMP");
    EXPECT_EQ(fail.AttributeName(), "ATTR_MAX");
    EXPECT_NE(fail.GetDetails().find("\r\nParameter: PARAM_TEMP (0x0102020D)"), std::string::npos) << fail.GetDetails();
    EXPECT_NE(fail.GetDetails().find("ATTR_MAX"), std::string::npos);
    // an attribute outside the table names nothing and reads nothing outside it
    EZorvikParamFail odd(temp, TZorvikFunction::fn_set_param, 0x7777, static_cast<TZorvikParamAttribute>(0xFFFF));
    EXPECT_EQ(odd.AttributeName(), "");
    EXPECT_EQ(odd.ParamIDName(), "");
}

TEST_F(ExceptionsTest, TitlesMessagesAndDetailsOfTheOtherFailures) {
    // The required version comes first, the installed one second. The high byte is the major
    // number and the two low hex digits follow it, so 0x0309 reads 3.0.9.
    EZorvikVersionFail version(0x0309, 0x0302);
    EXPECT_EQ(version.Title(), "Zorvik camera driver needs updating");
    EXPECT_NE(version.Message().find("installed version of Zorvik is 3.0.2 but version 3.0.9 or later"),
              std::string::npos);
    EXPECT_EQ(EZorvikLinkFail(TZorvikFunction::fn_set_param).Details(), "qv_set_param");
    EXPECT_EQ(EZorvikSearchFail("/opt/x.so").DriverName(), "/opt/x.so");

    TMovieSettings movie;
    // The region's bounds are inclusive and binned by 2: (2047 - 0 + 1) / 2 = 1024 pixels a side.
    // At 2 bytes a pixel, 1024 x 1024 x 100 frames need 209,715,200 bytes.
    movie.FrameSettings.StreamROI = TROI::Create(0, 2047, 2, 0, 2047, 2);
    movie.FrameSettings.OutputType = dtUInt16;
    movie.MovieOptions.FrameCount = 100;
    EXPECT_EQ(EZorvikMovieAllocationFail(movie).GetDetails(),
              "What happened: Movie allocation failure\r\nMovie size: 1024 x 1024 x 100 (Monochrome)\r\nMemory "
              "requested: 209,715,200 bytes\r\nPhysical RAM: 2,000,000,000 (available) / 8,000,000,000 (total) bytes");
    EXPECT_EQ(EZorvikStreamAllocationFail(1234567).GetDetails(),
              "What happened: Stream allocation failure\r\nMemory requested: 1,234,567 bytes\r\nPhysical RAM: "
              "2,000,000,000 (available) / 8,000,000,000 (total) bytes");
    EXPECT_EQ(EZorvikAutoExposeStatusFail(TZorvikFunction::fn_exp_check_status, TZorvikExposureStatus::ReadoutFailed)
                  .GetDetails(),
              "What happened: Auto-exposure status failure\r\nLocation: qv_exp_check_status\r\nStatus: Readout failed");
}

TEST_F(ExceptionsTest, ShowUsesTheDefaultTitleAndCopyDetailsKeepsTheDialogOpen) {
    EZorvik("Something").Show();
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    EXPECT_EQ(Presenter.Shown[0].Title, "Zorvik Error");
    EXPECT_EQ(Presenter.Shown[0].Caption, "KELVRA");
    EXPECT_TRUE(Presenter.Shown[0].Buttons.empty());

    gCode = 3;
    Presenter.Presses = {0, 0, 1};  // Copy Details twice, then OK
    EZorvikStartImageFail e(nullptr, TZorvikFunction::fn_exp_start_seq);
    // Seeding the clipboard with other text proves that the Copy Details button replaced it.
    SetClipboardText("before");
    e.Show();
    ASSERT_EQ(Presenter.Shown.size(), 2u);
    const TTaskDialog& d = Presenter.Shown[1];
    EXPECT_TRUE(d.ExpandFooterArea);
    EXPECT_EQ(d.ExpandButtonCaption, "View technical details");
    EXPECT_EQ(d.ExpandedText, e.GetDetails());
    ASSERT_EQ(d.Buttons.size(), 2u);
    EXPECT_EQ(d.Buttons[0].Caption, "Copy Details");
    EXPECT_EQ(d.Buttons[1].Caption, "OK");
    EXPECT_EQ(ClipboardText(), e.GetDetails());
}

TEST_F(ExceptionsTest, ResolveReturnsTheChosenLinkOrContinue) {
    EZorvikSearchFail search("/nowhere/libzorvik64.so");
    // A press is the result number of a button, here the second link, which Resolve() maps to
    // Install.
    Presenter.Presses = {1};
    EXPECT_EQ(search.Resolve(), TZorvikResolveSearchFail::Install);
    // This reference points into the presenter's vector, and recording another dialog may
    // reallocate it. It must not be used after the next Resolve().
    const TTaskDialog& d = Presenter.Shown.back();
    EXPECT_TRUE(d.UseCommandLinks);
    ASSERT_EQ(d.Buttons.size(), 3u);
    EXPECT_EQ(d.Buttons[0].Caption, "Manually search for the Zorvik driver");
    // the driver's file as it is named here
    EXPECT_NE(d.Buttons[0].Note.find("select libzorvik64.so."), std::string::npos) << d.Buttons[0].Note;
    for (const TTaskDialogButton& b : d.Buttons) EXPECT_EQ(b.Note.find(".DLL"), std::string::npos) << b.Note;
    EXPECT_EQ(d.Buttons[2].Caption, "Continue without the camera");
    EXPECT_EQ(d.Title, "Zorvik camera driver not found");

    Presenter.Presses = {-1};  // the dialog could not be shown
    EXPECT_EQ(search.Resolve(), TZorvikResolveSearchFail::Continue);
    EXPECT_EQ(EZorvikCameraCountFail().Resolve(), TZorvikResolveCameraCountFail::Continue);
    SetTaskDialogPresenter(nullptr);  // no presenter at all
    EXPECT_EQ(EZorvikLoadFail("/x").Resolve(), TZorvikResolveLoadFail::Continue);
    // Put back because the checks below read the dialogs recorded in Shown.
    SetTaskDialogPresenter(&Presenter);

    // The same press 0 means something different in each dialog: Update, Continue and Install for
    // the three failures below.
    Presenter.Presses = {0};
    EXPECT_EQ(EZorvikVersionFail(0x0309, 0x0302).Resolve(), TZorvikResolveVersionFail::Update);
    EXPECT_EQ(EZorvikCallbackSupportFail().Resolve(), TZorvikResolveCallbackSupportFail::Continue);
    EZorvikSystemInitFail init(nullptr, TZorvikFunction::fn_zorvik_init);
    EXPECT_EQ(init.Resolve(), TZorvikResolveSystemInitFail::Install);
    EXPECT_TRUE(Presenter.Shown.back().ExpandFooterArea);
    EXPECT_EQ(Presenter.Shown.back().Title, "Zorvik initialization failure");
}

}  // namespace

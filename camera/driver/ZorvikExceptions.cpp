/*
 * Builds the text of the camera failures and runs the dialogs that show them. Constructors settle
 * title and message when the exception is made; technical details are formatted later, when
 * GetDetails is called. A failed driver call passes first through the EZorvikInternal constructor,
 * which reads the driver's error, so the derived constructors can pick their message from it. Show
 * ends in a plain or a details dialog, while most Resolve methods go through ExecuteLinks and cast
 * the chosen button's ordinal to an enum. Button ordinals therefore have to follow the order of
 * the enums in the header.
 */
#include "camera/driver/ZorvikExceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "core/TypeUtils.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "camera/driver/ZorvikParamInterfaces.h"
#include "platform/base/MemoryStatus.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

// The extern declaration in the header gives this constant external linkage; without it a
// namespace-scope const pointer would be private to this file.
const char* const ZorvikVendorWebAddress = "www.calderix.com";

RESOURCE_STRING(SZorvikErrorTitle, "Zorvik Error");
RESOURCE_STRING(SZorvikViewDetails, "View technical details");
RESOURCE_STRING(SZorvikCopyDetails, "Copy Details");
RESOURCE_STRING(SZorvikOK, "OK");
RESOURCE_STRING(SZorvikFunctionCallFailure, "Zorvik function call failure");
// Filled in this order by EZorvikInternal::GetDetails: general description, function name, code,
// driver text. Moving a placeholder means moving its argument there too.
RESOURCE_STRING(SZorvikInternalDetails,
                "What happened: %s\r\nLocation: %s\r\nZorvik error code: %d\r\nZorvik error message: \"%s\"");
// The first %s takes the whole text made from SZorvikInternalDetails, so the parameter line is
// added below it. The ID is padded to eight hex digits: 42 appears as 0x0000002a.
RESOURCE_STRING(SZorvikParamDetails, "%s\r\nParameter: %s (0x%.8x)");
// Wraps the already extended parameter details in the same way, adding one more line at the end.
RESOURCE_STRING(SZorvikAttributeDetails, "%s\r\nAttribute: %s");

RESOURCE_STRING(SZorvikSearchFailTitle, "Zorvik camera driver not found");
RESOURCE_STRING(SZorvikSearchFailMessage,
                "The camera driver could not be found. It may not be installed, or is installed in an unexpected "
                "location.");
RESOURCE_STRING(SZorvikLoadFailTitle, "Zorvik camera driver failed to load");
RESOURCE_STRING(SZorvikLoadFailMessage,
                "The camera driver could not be loaded. It may be corrupted, or installed incorrectly.");
RESOURCE_STRING(SZorvikLinkFailTitle, "Zorvik camera driver problem");
RESOURCE_STRING(SZorvikLinkFailMessage, "The camera driver is missing a critical function and cannot continue.");
RESOURCE_STRING(SZorvikVersionFailTitle, "Zorvik camera driver needs updating");
// The installed version fills the first three numbers and the required one the last three, the
// reverse of the constructor's parameter order.
RESOURCE_STRING(SZorvikVersionFailMessage,
                "The camera driver is out of date and needs to be updated.\r\nThe installed version of Zorvik is "
                "%d.%d.%d but version %d.%d.%d or later is required.");
RESOURCE_STRING(SZorvikCameraCountFailTitle, "Camera not detected");
RESOURCE_STRING(SZorvikCameraCountFailMessage,
                "The camera was not detected and may be disconnected or switched off.");
RESOURCE_STRING(SZorvikCallbackSupportFailTitle, "Camera cannot acquire images");
RESOURCE_STRING(SZorvikCallbackSupportFailMessage,
                "The camera does not support the necessary callback functionality for this version of Kelvra.\r\n\r\n"
                "Please contact Brantwell or Calderix Customer Service for a software update or check %s.");
RESOURCE_STRING(SZorvikSystemInitFailTitle, "Zorvik initialization failure");
RESOURCE_STRING(SZorvikSystemInitFailMessage,
                "The camera driver failed during initialization and cannot continue.\r\nIf this problem persists, "
                "contact Brantwell or Calderix Customer Service.");
RESOURCE_STRING(SZorvikOpenMessage,
                "Camera \"%s\" failed to open as expected. Check your Zorvik installation and try again.");
RESOURCE_STRING(SZorvikStartLiveViewFailTitle, "Failure to start Live View");
RESOURCE_STRING(SZorvikStartLiveViewFailMessage,
                "The camera failed to begin Live View streaming. This is unexpected and shouldn't normally happen. "
                "Save your work and restart Kelvra.\r\n\r\nIf this problem persists, please contact Brantwell or "
                "Calderix Customer Service. Press Copy Details to copy technical information to the clipboard.");
// Takes the place of the "unexpected" message of a start or parameter failure when SettingRefused
// says so; %s receives the driver's own reason.
RESOURCE_STRING(SZorvikSettingRefusedMessage,
                "The camera refused a setting: %s\r\n\r\nChange the setting (the capture region, binning or "
                "exposure) and try again.");
RESOURCE_STRING(SZorvikStartAutoExposeFailTitle, "Auto-exposure failed to start or complete");
RESOURCE_STRING(SZorvikStartAutoExposeFailMessage,
                "The auto-exposure process failed to start or did not complete successfully. This is unexpected and "
                "shouldn't normally happen. \r\n\r\nIf this problem persists, please contact Brantwell or Calderix "
                "Customer Service. Press Copy Details to copy technical information to the clipboard.");
RESOURCE_STRING(SZorvikStartImageFailTitle, "Failure to start image capture");
RESOURCE_STRING(SZorvikStartImageFailMessage,
                "The camera failed to begin image acquisition. This is unexpected and shouldn't normally happen. "
                "Save your work and restart Kelvra.\r\n\r\nIf this problem persists, please contact Brantwell or "
                "Calderix Customer Service. Press Copy Details to copy technical information to the clipboard.");
RESOURCE_STRING(SZorvikStartMovieFailTitle, "Failure to start movie capture");
RESOURCE_STRING(SZorvikStartMovieFailMessage,
                "The camera failed to begin movie acquisition. This is unexpected and shouldn't normally happen. "
                "Save your work and restart Kelvra.\r\n\r\nIf this problem persists, please contact Brantwell or "
                "Calderix Customer Service. Press Copy Details to copy technical information to the clipboard.");
RESOURCE_STRING(SZorvikParamFailTitle, "Failure while accessing camera parameter");
RESOURCE_STRING(SZorvikParamFailMessage,
                "An error occurred while accessing a camera parameter. This is unexpected and shouldn't normally "
                "happen.\r\n\r\nPlease report this error to Brantwell or Calderix Customer Service.\r\nPress Copy "
                "Details to copy technical information to the clipboard.");
RESOURCE_STRING(SZorvikStreamAllocationFailTitle, "Failure to allocate stream memory");
RESOURCE_STRING(SZorvikStreamAllocationFailMessage,
                "Stream memory is required to receive data from the camera but it could not be allocated.\r\n\r\n"
                "Try again after saving and closing images or movies in Kelvra, and close other memory-intensive "
                "applications.");
// MemoryDetails fills this and the temporary memory text below with the same three values, so both
// must keep the order requested, available, total.
RESOURCE_STRING(SZorvikStreamAllocationFailDetails,
                "What happened: Stream allocation failure\r\nMemory requested: %1.0n bytes\r\nPhysical RAM: %1.0n "
                "(available) / %1.0n (total) bytes");
RESOURCE_STRING(SZorvikTemporaryMemoryAllocationFailTitle, "Failure to allocate temporary memory");
RESOURCE_STRING(SZorvikTemporaryMemoryAllocationFailMessage,
                "Temporary memory is required to process data from the camera but it could not be allocated.\r\n\r\n"
                "Try again after saving and closing images or movies in Kelvra, and close other memory-intensive "
                "applications.");
RESOURCE_STRING(SZorvikTemporaryMemoryAllocationFailDetails,
                "What happened: Temporary memory allocation failure\r\nMemory requested: %1.0n bytes\r\nPhysical "
                "RAM: %1.0n (available) / %1.0n (total) bytes");
RESOURCE_STRING(SZorvikMovieAllocationFailTitle, "Insufficient memory to acquire movie");
RESOURCE_STRING(SZorvikMovieAllocationFailMessage,
                "There is insufficient memory available to store the movie. Try one of the following remedies.\r\n\r\n"
                "1. Save and close existing images and movies in Kelvra.\r\n2. Close other memory-intensive "
                "applications.\r\n3. Reduce the length of the movie or the frame size.");
// Takes seven values: width, height, frame count, color or monochrome, bytes requested, available
// memory and total memory.
RESOURCE_STRING(SZorvikMovieAllocationFailDetails,
                "What happened: Movie allocation failure\r\nMovie size: %d x %d x %d (%s)\r\nMemory requested: %1.0n "
                "bytes\r\nPhysical RAM: %1.0n (available) / %1.0n (total) bytes");
RESOURCE_STRING(SZorvikColor, "Color");
RESOURCE_STRING(SZorvikMonochrome, "Monochrome");
RESOURCE_STRING(SZorvikAutoExposeStatusFailTitle, "Auto-exposure failed to return an image");
RESOURCE_STRING(SZorvikAutoExposeStatusFailMessage,
                "The auto-exposure process failed to successfully capture an image. This is unexpected and shouldn't "
                "normally happen. \r\n\r\nIf this problem persists, please contact Brantwell or Calderix Customer "
                "Service. Press Copy Details to copy technical information to the clipboard.");
// The status is blank when its value has no entry in kStatusNames.
RESOURCE_STRING(SZorvikAutoExposeStatusFailDetails,
                "What happened: Auto-exposure status failure\r\nLocation: %s\r\nStatus: %s");

// Command links of the Resolve dialogs.
RESOURCE_STRING(SZorvikWebSiteLine, "\r\nThe latest Zorvik driver is available from %s.");
RESOURCE_STRING(SZorvikContinueCaption, "Continue without the camera");
RESOURCE_STRING(SZorvikContinueNote,
                "Continue to work with your existing images but you won't be able to acquire new pictures or movies.");
RESOURCE_STRING(SZorvikSearchCaption, "Manually search for the Zorvik driver");
RESOURCE_STRING(SZorvikSearchNote,
                "If you think Zorvik is installed correctly, navigate to the appropriate folder and select "
                "libzorvik64.so.");
RESOURCE_STRING(SZorvikInstallCaption, "Retry after installing the Zorvik driver");
RESOURCE_STRING(SZorvikInstallNote, "Install or re-install the Zorvik driver and try again.");
RESOURCE_STRING(SZorvikReinstallCaption, "Retry after re-installing the Zorvik driver");
RESOURCE_STRING(SZorvikReinstallNote, "Re-install the Zorvik driver and try again.");
RESOURCE_STRING(SZorvikUpdateCaption, "Retry after installing the latest Zorvik driver");
RESOURCE_STRING(SZorvikUpdateNote, "Install the latest version of Zorvik and try again.");
RESOURCE_STRING(SZorvikRetryCountCaption, "Retry after checking the camera connections");
RESOURCE_STRING(SZorvikRetryCountNote,
                "1. Check camera is connected to a power source and is switched on.\r\n2. Check camera "
                "communications cable is connected to this computer.");
RESOURCE_STRING(SZorvikContinueNoAcquisitionCaption, "Continue without acquisition functionality");
RESOURCE_STRING(SZorvikContinueNoAcquisitionNote,
                "You can still explore the software and camera functionality but you won't be able to acquire "
                "pictures or movies");
RESOURCE_STRING(SZorvikInitRetryCaption, "Retry after installing or re-installing the latest Zorvik driver");

namespace {

// Indexed by the numeric value of TZorvikExposureStatus, so the order has to follow that enum: a
// status of 4 reads "Readout failed". A new status needs its entry at the matching position.
const char* const kStatusNames[] = {"Readout not active", "Exposure in progress", "Readout in progress",
                                    "Readout complete",   "Readout failed",       "Acquisition in progress"};

// The resource text starts with a line break, so the result can be appended directly to a link's
// note and still begins on its own line.
std::string WebSiteLine() { return Format(LoadResString(SZorvikWebSiteLine), {ZorvikVendorWebAddress}); }

// `result` is the ordinal that ExecuteLinks checks and Resolve casts to its enum, so it must equal
// the position of the matching enum member.
TTaskDialogButton Link(int result, const TResourceString& caption, std::string note) {
    return {result, LoadResString(caption), std::move(note)};
}

// The ordinal differs by dialog because Continue comes last: 2 in the search dialog, which offers
// three links, and 1 in those that offer two.
TTaskDialogButton ContinueLink(int result) {
    return Link(result, SZorvikContinueCaption, LoadResString(SZorvikContinueNote));
}

// A command-link dialog; returns the chosen ordinal, or `continueOrdinal` when
// the dialog could not be shown or closed without a choice.
int ExecuteLinks(const EZorvik& e, std::vector<TTaskDialogButton> links, int continueOrdinal,
                 const std::string& details = {}) {
    TTaskDialog d = CreateZorvikTaskDialog();
    d.UseCommandLinks = true;
    d.Title = e.Title();
    d.Text = e.Message();
    d.Buttons = std::move(links);
    // Without details the expand area stays unconfigured. Of the Resolve methods using this
    // function, the one for a system initialization failure passes details.
    if (!details.empty()) {
        d.ExpandFooterArea = true;
        d.ExpandButtonCaption = LoadResString(SZorvikViewDetails);
        d.ExpandedText = details;
    }
    int r = ExecuteTaskDialog(d);
    // Accepts 0 up to `continueOrdinal` and turns anything else into Continue. With a limit of 2,
    // a result of 1 stays 1, while -1 or 7 becomes 2. This relies on Continue having the highest
    // ordinal, and it keeps the callers' casts within the members of their enums.
    return (r >= 0 && r <= continueOrdinal) ? r : continueOrdinal;
}

// The details dialog: "Copy Details" puts the details on the clipboard and
// keeps the dialog open; any other button closes it.
void ShowDetailsDialog(const std::string& title, const std::string& text, const std::string& details,
                       const std::string& okCaption) {
    TTaskDialog d = CreateZorvikTaskDialog();
    d.ExpandFooterArea = true;
    d.Title = title;
    d.Text = text;
    d.ExpandButtonCaption = LoadResString(SZorvikViewDetails);
    d.ExpandedText = details;
    // The copy button must keep the value 0, since the click handler recognizes it by that number.
    // The third field, the note, is empty for both buttons.
    d.Buttons = {{0, LoadResString(SZorvikCopyDetails), {}}, {1, okCaption, {}}};
    // The text is captured by value, so the handler holds its own copy and does not depend on the
    // lifetime of the caller's string.
    d.OnButtonClicked = [details](int result) {
        if (result != 0) return false;
        SetClipboardText(details);
        return true;
    };
    // The result is dropped because closing this dialog makes no choice that a caller would act
    // on.
    ExecuteTaskDialog(d);
}

// Reads the memory status at the time of the call, so the available figure describes the moment
// the details are built rather than the moment the allocation failed. The requested size is the
// one stored in the exception.
std::string MemoryDetails(const TResourceString& format, std::int64_t requested) {
    TMemoryStatus m = GetMemoryStatus();
    // The byte counts are passed as doubles for the %1.0n fields. A double holds whole numbers
    // exactly up to 2^53, far above ordinary memory sizes.
    return Format(LoadResString(format), {static_cast<double>(requested), static_cast<double>(m.AvailablePhysical),
                                          static_cast<double>(m.TotalPhysical)});
}

// Accepts null because it is called from a base class initializer, before a constructor body could
// test the pointer. A null camera gives a null system.
TZorvikSystemInterface* SystemOf(TZorvikCameraInterface* camera) { return camera ? camera->ZorvikSystem() : nullptr; }
// Combined with SystemOf, a null parameter leads to a null camera and then a null system, so a
// parameter failure can be built without any of the three.
TZorvikCameraInterface* CameraOf(TZorvikParamInterface* param) { return param ? param->Camera() : nullptr; }

}  // namespace

// ---- EZorvik ------------------------------------------------------------------

EZorvik::EZorvik(std::string message, std::string title) : Exception(std::move(message)), fTitle(std::move(title)) {}

// The fallback title goes to the dialog alone; Title() still returns the empty string. Classes
// that pass no title and do not override Show, such as the time and temperature failures, may end
// up here.
void EZorvik::Show() const {
    TTaskDialog d = CreateZorvikTaskDialog();
    d.Title = fTitle.empty() ? LoadResString(SZorvikErrorTitle) : fTitle;
    d.Text = Message();
    ExecuteTaskDialog(d);
}

// GetDetails is virtual, so this one Show serves the allocation and auto-exposure status failures,
// each supplying its own text when the dialog is opened.
void EZorvikDetails::Show() const { ShowDetailsDialog(fTitle, Message(), GetDetails(), LoadResString(SZorvikOK)); }

// Only the size, in bytes, is kept. The message is fixed and the figures enter the text in
// GetDetails.
EZorvikStreamAllocationFail::EZorvikStreamAllocationFail(std::int64_t AStreamSize)
    : EZorvikDetails(LoadResString(SZorvikStreamAllocationFailMessage), LoadResString(SZorvikStreamAllocationFailTitle)),
      fStreamSize(AStreamSize) {}

std::string EZorvikStreamAllocationFail::GetDetails() const {
    return MemoryDetails(SZorvikStreamAllocationFailDetails, fStreamSize);
}

EZorvikTemporaryMemoryAllocationFail::EZorvikTemporaryMemoryAllocationFail(std::int64_t AMemorySize)
    : EZorvikDetails(LoadResString(SZorvikTemporaryMemoryAllocationFailMessage),
                     LoadResString(SZorvikTemporaryMemoryAllocationFailTitle)),
      fMemorySize(AMemorySize) {}

std::string EZorvikTemporaryMemoryAllocationFail::GetDetails() const {
    return MemoryDetails(SZorvikTemporaryMemoryAllocationFailDetails, fMemorySize);
}

// The settings are copied into the exception, so the details can still be worked out after the
// caller's settings have gone out of scope.
EZorvikMovieAllocationFail::EZorvikMovieAllocationFail(const TMovieSettings& MovieSettings)
    : EZorvikDetails(LoadResString(SZorvikMovieAllocationFailMessage), LoadResString(SZorvikMovieAllocationFailTitle)),
      fMovieSettings(MovieSettings) {}

std::string EZorvikMovieAllocationFail::GetDetails() const {
    const TFrameSettings& fs = fMovieSettings.FrameSettings;
    // Size and pixel count are taken after binning, so both describe the frames as they would be
    // stored rather than the sensor area they cover.
    TSize size = fs.StreamROI.GetBinnedSize();
    std::int64_t frames = fMovieSettings.MovieOptions.FrameCount;
    // These two types count as color; every other output type is reported as monochrome.
    bool color = fs.OutputType == dtColor8 || fs.OutputType == dtColor16;
    // The first factor is converted to double, which makes the whole product floating point and
    // keeps a long movie from overflowing an integer. With 2048 x 2048 binned pixels, 2 bytes each
    // and 1000 frames it gives 8,388,608,000 bytes, more than 32 bits can hold.
    double bytes = static_cast<double>(fs.StreamROI.GetBinnedPixelCount()) * DataTypeSize(fs.OutputType, 1) *
                   static_cast<double>(frames);
    TMemoryStatus m = GetMemoryStatus();
    // Does not use MemoryDetails, which can fill just the three memory values; this text also
    // needs the dimensions and the color word.
    return Format(LoadResString(SZorvikMovieAllocationFailDetails),
                  {size.cx, size.cy, frames, LoadResString(color ? SZorvikColor : SZorvikMonochrome), bytes,
                   static_cast<double>(m.AvailablePhysical), static_cast<double>(m.TotalPhysical)});
}

// Reports an exposure status instead of a driver error, so unlike EZorvikInternal it reads no
// error code. The function and status names are looked up here and stored as text.
EZorvikAutoExposeStatusFail::EZorvikAutoExposeStatusFail(TZorvikFunction ALocation, TZorvikExposureStatus AStatus)
    : EZorvikDetails(LoadResString(SZorvikAutoExposeStatusFailMessage), LoadResString(SZorvikAutoExposeStatusFailTitle)),
      fLocation(ALocation),
      fStatus(AStatus),
      fLocationName(ZorvikFunctionName(ALocation)) {
    auto s = static_cast<std::size_t>(AStatus);
    // The status is compared as an unsigned number, so a negative value would become a huge index
    // and fail the test just like one past the end. In either case fStatusName stays empty and the
    // table is not read.
    if (s < std::size(kStatusNames)) fStatusName = kStatusNames[s];
}

std::string EZorvikAutoExposeStatusFail::GetDetails() const {
    return Format(LoadResString(SZorvikAutoExposeStatusFailDetails), {fLocationName, fStatusName});
}

// ---- failed driver calls ----------------------------------------------------------

EZorvikInternal::EZorvikInternal(TZorvikFunction ALocation)
    : EZorvik(std::string()), fLocation(ALocation), fLocationName(ZorvikFunctionName(ALocation)), fCode(qv_error_code()) {
    // Runs in the body because it needs fCode, which the initializer list has just read from the
    // driver. A virtual call made in a constructor reaches this class's version, so an override of
    // GetErrorMessage in a derived class would not affect the stored text. Nothing ties the code
    // to ALocation: whatever qv_error_code reports at construction is kept.
    fErrorMsg = GetErrorMessage(fCode);
}

std::string EZorvikInternal::GetErrorMessage(std::int32_t code) const {
    // Code 0 returns before the driver is asked, so such a failure shows an empty error message
    // between the quotes in its details.
    if (code == 0) return {};
    char buffer[ZORVIK_ERROR_MSG_LEN] = {};
    // The stored code has 32 bits and is narrowed to 16 for the call; values from -32768 to 32767
    // pass unchanged. If the driver has no text to give, this fixed marker takes its place in the
    // details and in the "refused a setting" message.
    if (!qv_error_message(static_cast<int16_t>(code), buffer)) return "<qv_error_message() failure>";
    // strnlen stops at the end of the buffer, so a text that fills it without a terminating zero
    // is still read within bounds.
    std::string text = AnsiToUtf8(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
    // Replacing single bytes after the conversion is sound because in UTF-8 a tab byte does not
    // occur inside a multi-byte character.
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

// EZorvikInternalParam::GetDetails uses this text as its first part, so a change here also shows
// up in parameter failures.
std::string EZorvikInternal::GetDetails() const {
    return Format(LoadResString(SZorvikInternalDetails),
                  {LoadResString(SZorvikFunctionCallFailure), fLocationName, fCode, fErrorMsg});
}

// Repeats EZorvikDetails::Show because this class derives directly from EZorvik. The virtual
// GetDetails brings in the parameter lines where a derived class adds them.
void EZorvikInternal::Show() const { ShowDetailsDialog(fTitle, Message(), GetDetails(), LoadResString(SZorvikOK)); }

// The pointer is stored without ownership and may be null. Code that reads System() later must
// make sure the object still exists.
EZorvikInternalSystem::EZorvikInternalSystem(TZorvikSystemInterface* ASystem, TZorvikFunction ALocation)
    : EZorvikInternal(ALocation), fSystem(ASystem) {}

EZorvikSystemInitFail::EZorvikSystemInitFail(TZorvikSystemInterface* ASystem, TZorvikFunction ALocation)
    : EZorvikInternalSystem(ASystem, ALocation) {
    // Title and message are set in the body because EZorvikInternal starts with an empty message
    // and no title. By then the driver's error has already been captured.
    fTitle = LoadResString(SZorvikSystemInitFailTitle);
    SetMessage(LoadResString(SZorvikSystemInitFailMessage));
}

// Ordinal 0 is Install and 1 is Continue; a dialog closed without a choice counts as Continue. The
// driver's details are included so the user can read the error code before deciding.
TZorvikResolveSystemInitFail EZorvikSystemInitFail::Resolve() const {
    int r = ExecuteLinks(*this,
                         {Link(0, SZorvikInitRetryCaption, LoadResString(SZorvikUpdateNote) + WebSiteLine()),
                          ContinueLink(1)},
                         1, GetDetails());
    return static_cast<TZorvikResolveSystemInitFail>(r);
}

// The system is derived from the camera, so the two cannot disagree at construction. The camera
// pointer is not owned either.
EZorvikInternalCamera::EZorvikInternalCamera(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation)
    : EZorvikInternalSystem(SystemOf(ACamera), ALocation), fCamera(ACamera) {}

EZorvikOpen::EZorvikOpen(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation)
    : EZorvikInternalCamera(ACamera, ALocation) {
    // The display name is copied into the message now, so showing the exception later does not
    // touch the camera. With a null camera the name between the quotes is empty.
    SetMessage(Format(LoadResString(SZorvikOpenMessage), {ACamera ? ACamera->DisplayName() : std::string()}));
}

namespace {

// A start or a parameter write that failed because the driver refused a
// setting (a parameter's value or an acquisition's set-up, with the driver's
// reason) says so: the user can change it, nothing unexpected happened.
bool SettingRefused(const EZorvikInternal& e) {
    // Without an error code there is no reason from the driver to quote, so the failure counts as
    // unexpected even when a setting was being written.
    if (e.Code() == 0) return false;
    // The failed function decides: writing a parameter or setting up an acquisition means the
    // driver rejected a value. A nonzero code from fn_exp_setup_seq gives true, while the same
    // code from a function not listed here gives false.
    switch (e.Location()) {
        case TZorvikFunction::fn_set_param:
        case TZorvikFunction::fn_exp_setup_seq:
        case TZorvikFunction::fn_exp_setup_cont: return true;
        default: return false;
    }
}

// Called with *this from the bodies of derived constructors. That works because the
// EZorvikInternal part is complete by then and the accessors used here are not virtual.
std::string StartFailureMessage(const EZorvikInternal& e, const TResourceString& Unexpected) {
    if (SettingRefused(e)) return Format(LoadResString(SZorvikSettingRefusedMessage), {e.ErrorMsg()});
    return LoadResString(Unexpected);
}

}  // namespace

EZorvikStartLiveViewFail::EZorvikStartLiveViewFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation)
    : EZorvikInternalCamera(ACamera, ALocation) {
    fTitle = LoadResString(SZorvikStartLiveViewFailTitle);
    // Has to stay in the body: the choice of message depends on the error read by the base
    // constructor. The title set above is kept in both cases, so a refused setting still appears
    // under the live view title.
    SetMessage(StartFailureMessage(*this, SZorvikStartLiveViewFailMessage));
}

EZorvikStartAutoExposeFail::EZorvikStartAutoExposeFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation)
    : EZorvikInternalCamera(ACamera, ALocation) {
    fTitle = LoadResString(SZorvikStartAutoExposeFailTitle);
    // A refused setting replaces the general advice here too, so the user is told to change the
    // setting instead of reporting a fault.
    SetMessage(StartFailureMessage(*this, SZorvikStartAutoExposeFailMessage));
}

EZorvikStartImageFail::EZorvikStartImageFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation)
    : EZorvikInternalCamera(ACamera, ALocation) {
    fTitle = LoadResString(SZorvikStartImageFailTitle);
    SetMessage(StartFailureMessage(*this, SZorvikStartImageFailMessage));
}

EZorvikStartMovieFail::EZorvikStartMovieFail(TZorvikCameraInterface* ACamera, TZorvikFunction ALocation)
    : EZorvikInternalCamera(ACamera, ALocation) {
    fTitle = LoadResString(SZorvikStartMovieFailTitle);
    // As an example, a nonzero code from fn_exp_setup_cont leads to the driver's reason and a hint
    // to change the setting; code 0 from the same function leads to the "unexpected" text.
    SetMessage(StartFailureMessage(*this, SZorvikStartMovieFailMessage));
}

// The ID is passed separately from the parameter object, so the failure can name the parameter
// even when AParam is null. ID and attribute names are stored as text, and GetDetails does not use
// the pointer.
EZorvikInternalParam::EZorvikInternalParam(TZorvikParamInterface* AParam, TZorvikFunction ALocation,
                                           std::uint32_t AParamID, TZorvikParamAttribute AAttribute)
    : EZorvikInternalCamera(CameraOf(AParam), ALocation),
      fParam(AParam),
      fParamID(AParamID),
      fParamIDName(ZorvikParamName(AParamID)),
      fAttribute(AAttribute),
      fAttributeName(ZorvikAttributeName(AAttribute)) {}

std::string EZorvikInternalParam::GetDetails() const {
    // The qualified call takes the base class text. Unqualified, it would reach this override
    // again and recurse without end.
    std::string details = Format(LoadResString(SZorvikParamDetails),
                                 {EZorvikInternal::GetDetails(), fParamIDName, fParamID});
    // The attribute is shown for a failed read alone. For another function, such as fn_set_param,
    // it is stored and available through Attribute(), but the details end at the parameter line.
    if (Location() == TZorvikFunction::fn_get_param)
        details = Format(LoadResString(SZorvikAttributeDetails), {details, fAttributeName});
    return details;
}

EZorvikParamFail::EZorvikParamFail(TZorvikParamInterface* AParam, TZorvikFunction ALocation, std::uint32_t AParamID,
                                   TZorvikParamAttribute AAttribute)
    : EZorvikInternalParam(AParam, ALocation, AParamID, AAttribute) {
    fTitle = LoadResString(SZorvikParamFailTitle);
    // A refused write, meaning fn_set_param with a nonzero code, shows the driver's reason. A
    // failed read through fn_get_param gets the general text.
    SetMessage(StartFailureMessage(*this, SZorvikParamFailMessage));
}

// There is no choice to act on, so nothing is returned. The title is loaded afresh, so a derived
// class that changes fTitle affects Show but not this dialog.
void EZorvikParamFail::Resolve() const {
    ShowDetailsDialog(LoadResString(SZorvikParamFailTitle), Message(), GetDetails(), "OK");
}

// ---- failures of loading and starting the driver ------------------------------------------

EZorvikSearchFail::EZorvikSearchFail(std::string ADriverName)
    : EZorvik(LoadResString(SZorvikSearchFailMessage), LoadResString(SZorvikSearchFailTitle)),
      fDriverName(std::move(ADriverName)) {}

// The one dialog with three links: 0 is Search, 1 is Install and 2 is Continue, in the order of
// TZorvikResolveSearchFail. The method only reports the choice; carrying out the search or the
// retry is left to the caller.
TZorvikResolveSearchFail EZorvikSearchFail::Resolve() const {
    int r = ExecuteLinks(*this,
                         {Link(0, SZorvikSearchCaption, LoadResString(SZorvikSearchNote)),
                          Link(1, SZorvikInstallCaption, LoadResString(SZorvikInstallNote) + WebSiteLine()),
                          ContinueLink(2)},
                         2);
    return static_cast<TZorvikResolveSearchFail>(r);
}

// The driver name does not appear in the message; it is kept for callers, who read it through
// DriverName().
EZorvikLoadFail::EZorvikLoadFail(std::string ADriverName)
    : EZorvik(LoadResString(SZorvikLoadFailMessage), LoadResString(SZorvikLoadFailTitle)),
      fDriverName(std::move(ADriverName)) {}

// Ordinal 0 is Reinstall and 1 is Continue.
TZorvikResolveLoadFail EZorvikLoadFail::Resolve() const {
    int r = ExecuteLinks(
        *this, {Link(0, SZorvikReinstallCaption, LoadResString(SZorvikReinstallNote) + WebSiteLine()), ContinueLink(1)},
        1);
    return static_cast<TZorvikResolveLoadFail>(r);
}

// The message does not say which function is missing. Its name is available through Details(),
// which is a plain accessor and not part of the GetDetails mechanism, so Resolve does not show it.
EZorvikLinkFail::EZorvikLinkFail(TZorvikFunction AFunc)
    : EZorvik(LoadResString(SZorvikLinkFailMessage), LoadResString(SZorvikLinkFailTitle)),
      fFunction(AFunc),
      fDetails(ZorvikFunctionName(AFunc)) {}

// Ordinal 0 is returned as Install, although the link shares its caption and note with the version
// dialog, where 0 means Update.
TZorvikResolveLinkFail EZorvikLinkFail::Resolve() const {
    int r = ExecuteLinks(
        *this, {Link(0, SZorvikUpdateCaption, LoadResString(SZorvikUpdateNote) + WebSiteLine()), ContinueLink(1)}, 1);
    return static_cast<TZorvikResolveLinkFail>(r);
}

EZorvikVersionFail::EZorvikVersionFail(std::uint32_t AMinimumVersion, std::uint32_t AVersion)
    : EZorvik(Format(LoadResString(SZorvikVersionFailMessage),
                     {ZORVIK_VERSION_MAJOR(AVersion), ZORVIK_VERSION_MINOR(AVersion), ZORVIK_VERSION_BUILD(AVersion),
                      ZORVIK_VERSION_MAJOR(AMinimumVersion), ZORVIK_VERSION_MINOR(AMinimumVersion),
                      ZORVIK_VERSION_BUILD(AMinimumVersion)}),
              LoadResString(SZorvikVersionFailTitle)) {}

// Ordinal 0 is Update and 1 is Continue. A retry has to read the installed version again, since
// this object holds no version to compare.
TZorvikResolveVersionFail EZorvikVersionFail::Resolve() const {
    int r = ExecuteLinks(
        *this, {Link(0, SZorvikUpdateCaption, LoadResString(SZorvikUpdateNote) + WebSiteLine()), ContinueLink(1)}, 1);
    return static_cast<TZorvikResolveVersionFail>(r);
}

EZorvikCameraCountFail::EZorvikCameraCountFail()
    : EZorvik(LoadResString(SZorvikCameraCountFailMessage), LoadResString(SZorvikCameraCountFailTitle)) {}

// Ordinal 0 is Retry and 1 is Continue. No driver website is mentioned, because the note deals
// with power and cabling.
TZorvikResolveCameraCountFail EZorvikCameraCountFail::Resolve() const {
    int r = ExecuteLinks(
        *this, {Link(0, SZorvikRetryCountCaption, LoadResString(SZorvikRetryCountNote)), ContinueLink(1)}, 1);
    return static_cast<TZorvikResolveCameraCountFail>(r);
}

EZorvikCallbackSupportFail::EZorvikCallbackSupportFail()
    : EZorvik(Format(LoadResString(SZorvikCallbackSupportFailMessage), {ZorvikVendorWebAddress}),
              LoadResString(SZorvikCallbackSupportFailTitle)) {}

// With a single link there is one possible outcome, so the dialog's result is ignored and Continue
// is returned however it was closed. The limit of 0 passed to ExecuteLinks matches that one
// ordinal.
TZorvikResolveCallbackSupportFail EZorvikCallbackSupportFail::Resolve() const {
    ExecuteLinks(*this,
                 {Link(0, SZorvikContinueNoAcquisitionCaption, LoadResString(SZorvikContinueNoAcquisitionNote))}, 0);
    return TZorvikResolveCallbackSupportFail::Continue;
}

#pragma once
// What the update check and the installer download decide without a window:
// the messages of a transfer, reading the update information, the verdict of
// the About page and of the daily check, the installer's file name and file,
// and the texts of the download dialog.
//
// The update information is an INI text with one section "Kelvra" and the keys
// "Release" (a four-number version), "Installer" (the installer file),
// "Download" (the download page) and "Info" (a page about the release).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/io/Stream.h"
#include "platform/text/DateFormat.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/MessageTarget.h"

// Messages of a transfer. A completion carries WParam 1 on success and 0 on
// failure and the stream that received the data as its Data; progress carries
// the bytes so far (WParam) and the total (LParam, 0 when unknown); status
// carries its text (a std::string) as its Data.
inline constexpr std::uint32_t WM_DOWNLOADABOUT = 0x501;     // completion: the About page's check
inline constexpr std::uint32_t WM_DOWNLOADTRAY = 0x502;      // completion: the daily check
inline constexpr std::uint32_t WM_DOWNLOADPROGRESS = 0x503;
inline constexpr std::uint32_t WM_DOWNLOADSTATUS = 0x504;
inline constexpr std::uint32_t WM_DOWNLOADCOMPLETE = 0x505;  // completion: the installer download

// A completion message as its receiver reads it. The receiver owns Stream.
struct TWMDownload {
    std::uint32_t Msg = 0;
    std::uintptr_t Completed = 0;
    std::shared_ptr<TStream> Stream;
    std::intptr_t Result = 0;
    // A failure's HTTP status of the server's answer (THttpGet::HttpStatus);
    // 0 when no answer came, and after success.
    int HttpStatus = 0;
};
// Takes a completion out of a message (its stream with it).
TWMDownload DownloadMessage(TMessage& message);
// The text of a status message, taken out of it ("" when it has none).
std::string DownloadStatusText(TMessage& message);

// The most bytes of update information and of an installer that a transfer takes.
inline constexpr std::int64_t MaxUpdateInfoSize = 64 * 1024;
inline constexpr std::int64_t MaxInstallerSize = std::int64_t(4) << 30;
// How many redirects a transfer follows.
inline constexpr int MaxHttpRedirects = 5;

inline constexpr const char* UpdateInfoSection = "Kelvra";
// The product name of the download dialog and the About page's check.
inline constexpr const char* UpdateProductName = "KELVRA";

struct TUpdateInfo {
    std::string Release;
    std::string Installer;
    std::string Download;
    std::string Info;
    // Why a check failed: the HTTP status of the answer that came (an error,
    // or a 2xx answer that could not be taken); 0 when none came.
    int HttpStatus = 0;
};

// Reads the update information out of a check's completion: false when the
// transfer failed or carried no stream. The stream is freed and the message's
// Stream and Result cleared in every case. Text that is no INI, a missing
// section or missing keys give empty strings (and true).
bool ReadUpdateInfo(TWMDownload& message, TUpdateInfo& info);

RESOURCE_STRING(SAboutVersion, "Version %s (64-bit)");
RESOURCE_STRING(SAboutCopyright, "Copyright \xC2\xA9 %d Brantwell. All rights reserved.");
RESOURCE_STRING(SAboutNotLoaded, "Not loaded");
RESOURCE_STRING(SAboutCameraFirmware, "%s (Firmware: %s)");
RESOURCE_STRING(SAboutCameraClosed, "Closed");
RESOURCE_STRING(SAboutNotDetected, "Not detected");
RESOURCE_STRING(SUpdateChecking, "Checking...");
RESOURCE_STRING(SUpdateWaiting, "Waiting for the update server...");
RESOURCE_STRING(SUpdateFree, "A free update is available for download");
RESOURCE_STRING(SUpdateNew, "An update is available for download");
RESOURCE_STRING(SUpdateNone, "Your software is up to date");
RESOURCE_STRING(SUpdateUnknown, "Unknown");
RESOURCE_STRING(SUpdateFailed, "Unable to contact update server");
RESOURCE_STRING(SUpdateHttpError, "The update server answered with error %d");
RESOURCE_STRING(SUpdateUnreadable, "The update server's answer could not be read");
RESOURCE_STRING(SUpdateOwnVersion, "This program's version \"%s\" cannot be compared with the update server's");
RESOURCE_STRING(SUpdateNotChecked, "Not checked");
RESOURCE_STRING(SUpdateNoAddress, "No update address is set, so updates are not checked.");
RESOURCE_STRING(SUpdateNoticeTitle, "%s update");
RESOURCE_STRING(SUpdateNoticeFree, "A free update of %s is available (v%s)");
RESOURCE_STRING(SUpdateNoticeNew, "A new release of %s is available (v%s)");
RESOURCE_STRING(SUpdateNoticeHint, "%s update available");
RESOURCE_STRING(SUpdateLearnMore, "Learn More");
RESOURCE_STRING(SUpdateDownloadUpdate, "Download Update");
RESOURCE_STRING(SUpdateDownload, "Download");
RESOURCE_STRING(SUpdateRefresh, "Refresh");
RESOURCE_STRING(SUpdateRefreshHint, "Check for updates again");

enum class TUpdateStyle { Plain, Bold, Green, Red };

// What the About page shows after a check. Tag 1: DownloadHint is an
// installer for the download dialog; Tag 0: a page for the browser.
struct TAboutVerdict {
    bool Failed = true;
    bool UpdateAvailable = false;
    bool Free = false;
    std::string AvailableText;
    std::string StatusText;
    TUpdateStyle StatusStyle = TUpdateStyle::Red;
    bool DownloadEnabled = false;
    int DownloadTag = 0;
    std::string DownloadHint;
    bool RefreshEnabled = true;
    // The notice's items ("Learn More", "Download Update"): set with an update.
    std::string NoticeInfo;
    std::string NoticeInstaller;
};
// The About page's verdict on a check: `read` is ReadUpdateInfo's answer,
// `current` the program's full version. Only the build numbers (the fourth)
// decide whether there is an update, the major numbers whether it is free.
TAboutVerdict AboutVerdict(bool read, const TUpdateInfo& info, std::string_view current, bool downloadInstaller);
// The About page's verdict when no update address (InfoURL) is set: no check
// was made and nothing failed, so it says so in plain text.
TAboutVerdict NoAddressVerdict();

// The daily check's verdict: show the notice (and with it set LastUpdate to
// today) or hide it.
struct TNoticeVerdict {
    bool Show = false;
    bool Free = false;
    std::string Release;
    std::string Info;
    std::string Installer;
};
TNoticeVerdict NoticeVerdict(bool read, const TUpdateInfo& info, std::string_view current);

// The notice's texts for a product and release.
struct TNoticeTexts {
    std::string Title;
    std::string Text;
    std::string Hint;
};
TNoticeTexts NoticeTexts(std::string_view product, std::string_view release, bool free);

// True when the two dates lie at least one whole day apart (today is taken at
// midnight): the daily check is due.
bool UpdateCheckDue(TDateTime now, TDateTime lastUpdate);
// Today at midnight.
TDateTime Today(TDateTime now);

// The installer's file name for its address: the last segment of the path
// without query or fragment, percent-decoded once. A name that is empty, "."
// or "..", holds a separator or a control character, is no UTF-8 or is too
// long for a file name gives InstallerFallbackName.
inline constexpr const char* InstallerFallbackName = "Kelvra installer";
std::string InstallerFileName(std::string_view url);

// A new installer file in `folder` under `name`, numbered ("name (2).ext")
// when that exists; never an existing file, never executable. Null on failure;
// `path` receives the name made.
std::unique_ptr<TStream> CreateInstallerFile(const std::string& folder, const std::string& name, std::string& path);

// "1,234,567 bytes" in the format settings in force.
std::string GetDisplaySize(std::int64_t count);
// The progress bar's position 0..100; -1 when the total is unknown (0).
int DownloadPercent(std::int64_t bytes, std::int64_t total);

/*
 * Turns the raw messages of a transfer into decisions and texts for the user interface. A
 * completion goes through DownloadMessage, which takes its stream, then ReadUpdateInfo, which
 * parses it, and then AboutVerdict or NoticeVerdict, which compare the offered version with the
 * running one. The functions keep no state between calls, so callers hold the results themselves.
 * The rest serves the installer download: it derives a file name from the address, creates the
 * file and computes progress.
 */
#include "app/UpdateInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <exception>

#include "core/FileNameUtils.h"
#include "core/IniFileUtils.h"
#include "core/SystemUtils.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

TWMDownload DownloadMessage(TMessage& message) {
    TWMDownload out;
    out.Msg = message.Msg;
    // LParam is an HTTP status only when WParam is 0, so after a success it is dropped and
    // HttpStatus stays 0.
    out.Completed = message.WParam;
    out.HttpStatus = message.WParam == 0 ? int(message.LParam) : 0;
    // The cast is unchecked: Data must really hold a TStream, so call this only for completion
    // messages. Moving it out leaves the message without a share in the stream.
    out.Stream = std::static_pointer_cast<TStream>(std::move(message.Data));
    message.Data.reset();
    return out;
}

std::string DownloadStatusText(TMessage& message) {
    // Unchecked as well: only a status message, whose Data is a std::string, may come here.
    auto text = std::static_pointer_cast<std::string>(std::move(message.Data));
    message.Data.reset();
    return text ? *text : std::string();
}

bool ReadUpdateInfo(TWMDownload& message, TUpdateInfo& info) {
    // Old contents are cleared first, so a failed read never leaves values of an earlier check in
    // info.
    info = TUpdateInfo();
    if (message.Completed == 0) info.HttpStatus = message.HttpStatus;
    bool result = false;
    if (message.Completed != 0 && message.Stream) {
        try {
            const TStreamIniFile ini(*message.Stream);
            info.Release = ini.ReadString(UpdateInfoSection, "Release", "");
            info.Installer = ini.ReadString(UpdateInfoSection, "Installer", "");
            info.Download = ini.ReadString(UpdateInfoSection, "Download", "");
            info.Info = ini.ReadString(UpdateInfoSection, "Info", "");
            result = true;
        } catch (const std::exception&) {
            // Drops the keys read before the exception, so a false result never comes with half an
            // answer.
            info = TUpdateInfo();
        }
    }
    message.Stream.reset();
    message.Result = 0;
    return result;
}

TAboutVerdict NoAddressVerdict() {
    // Failed keeps its default of true, which makes the caller treat the available text as a
    // message and not as a release number.
    TAboutVerdict v;
    v.AvailableText = LoadResString(SUpdateNotChecked);
    v.StatusText = LoadResString(SUpdateNoAddress);
    v.StatusStyle = TUpdateStyle::Plain;
    return v;
}

TAboutVerdict AboutVerdict(bool read, const TUpdateInfo& info, std::string_view current, bool downloadInstaller) {
    TAboutVerdict v;
    const std::int32_t have = GetVersionBuild(current);
    const std::int32_t offered = GetVersionBuild(info.Release);
    // A negative build number means the version text gave none. An empty Release therefore ends
    // here too, even though ReadUpdateInfo returned true for it.
    if (!read || have < 0 || offered < 0) {
        v.AvailableText = LoadResString(SUpdateUnknown);
        // what failed: no answer, an error for an answer, an answer that is no update information
        if (!read && info.HttpStatus == 0)
            v.StatusText = LoadResString(SUpdateFailed);
        else if (!read && info.HttpStatus >= 400)
            v.StatusText = Format(LoadResString(SUpdateHttpError), {info.HttpStatus});
        else if (!read || offered < 0)
            v.StatusText = LoadResString(SUpdateUnreadable);
        else
            v.StatusText = Format(LoadResString(SUpdateOwnVersion), {current});
        return v;
    }
    // The defaults describe a failure in red, so a usable answer has to overwrite Failed and the
    // style explicitly.
    v.Failed = false;
    v.AvailableText = info.Release;
    v.DownloadEnabled = true;
    // Tag 1 needs an installer address; without one the button falls back to the download page
    // with tag 0, even when downloadInstaller is set.
    if (downloadInstaller && !info.Installer.empty()) {
        v.DownloadTag = 1;
        v.DownloadHint = info.Installer;
    } else {
        v.DownloadHint = info.Download;
    }
    // With build 340 running and 355 offered there is an update; an equal or lower offered build
    // counts as up to date.
    if (have < offered) {
        v.UpdateAvailable = true;
        v.Free = IsMajorVersionNotOlder(current, info.Release);
        v.StatusText = LoadResString(v.Free ? SUpdateFree : SUpdateNew);
        v.StatusStyle = TUpdateStyle::Bold;
        v.NoticeInfo = info.Info;
        // The notice's "Download Update" opens the download dialog, so it
        // carries the installer (never the page).
        v.NoticeInstaller = info.Installer;
    } else {
        v.StatusText = LoadResString(SUpdateNone);
        v.StatusStyle = TUpdateStyle::Green;
    }
    return v;
}

TNoticeVerdict NoticeVerdict(bool read, const TUpdateInfo& info, std::string_view current) {
    TNoticeVerdict v;
    const std::int32_t have = GetVersionBuild(current);
    const std::int32_t offered = GetVersionBuild(info.Release);
    // Uses the same comparison as AboutVerdict, but every failure just gives the default verdict
    // with Show false, as the daily check reports no errors.
    if (!read || have < 0 || offered < 0 || have >= offered) return v;
    v.Show = true;
    v.Free = IsMajorVersionNotOlder(current, info.Release);
    v.Release = info.Release;
    v.Info = info.Info;
    v.Installer = info.Installer;
    return v;
}

TNoticeTexts NoticeTexts(std::string_view product, std::string_view release, bool free) {
    return {Format(LoadResString(SUpdateNoticeTitle), {product}),
            Format(LoadResString(free ? SUpdateNoticeFree : SUpdateNoticeNew), {product, release}),
            Format(LoadResString(SUpdateNoticeHint), {product})};
}

TDateTime Today(TDateTime now) { return std::floor(now); }

bool UpdateCheckDue(TDateTime now, TDateTime lastUpdate) {
    // A NaN would make the comparison below false for good, and the check would never run again.
    if (!std::isfinite(lastUpdate)) return true;
    // whole days between the two, as a day count rounds them
    return std::trunc(std::abs(Today(now) - lastUpdate) + 0.5 / 86400000.0) > 0;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An incomplete or invalid escape is copied as it stands. Skipping both digits prevents a
        // second decoding: "%2541" becomes "%41", not "A".
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

std::string InstallerFileName(std::string_view url) {
    // The query goes first, so that a slash or "://" inside it cannot be taken for part of the
    // path.
    const std::size_t cut = url.find_first_of("?#");
    if (cut != std::string_view::npos) url = url.substr(0, cut);
    // "http://host" has no path: its last segment is the host, no file name
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos && url.find('/', scheme + 3) == std::string_view::npos) url = {};
    const std::string name = PercentDecoded(GetUrlFileName(url));
    // The tests run on the decoded name, since decoding can produce separators: "..%2Fsetup"
    // becomes "../setup" and is refused for its slash. The limit of 255 counts bytes, not
    // characters.
    bool ok = !name.empty() && name != "." && name != ".." && name.size() <= 255 && IsValidUtf8(name);
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ok = false;
    }
    return ok ? name : std::string(InstallerFallbackName);
}

std::unique_ptr<TStream> CreateInstallerFile(const std::string& folder, const std::string& name, std::string& path) {
    path.clear();
    const std::string ext = GetFileExt(name);
    // The number goes before the extension, so a second "setup.bin" becomes "setup (2).bin".
    const std::string base = name.substr(0, name.size() - ext.size());
    for (int n = 1; n <= 1000; ++n) {
        const std::string candidate =
            IncludeFolder(folder, n == 1 ? name : Format("%s (%d)%s", {base, n, ext}));
        // O_EXCL makes the existence test and the creation one step, so a file that appears in
        // between is not overwritten.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            path = candidate;
            return std::make_unique<THandleStream>(fd, true);
        }
        // Only a taken name is worth another number; a missing folder or a denied permission would
        // fail the same way each time.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

std::string GetDisplaySize(std::int64_t count) { return Format("%.0n bytes", {static_cast<double>(count)}); }

int DownloadPercent(std::int64_t bytes, std::int64_t total) {
    if (total <= 0) return -1;
    // Multiplying as double avoids integer overflow for large files. 1 of 3 bytes gives 33, and
    // 995 of 1000 rounds to 100 before the transfer has ended. More bytes than the total are held
    // at 100.
    const double percent = std::round(static_cast<double>(static_cast<std::uint64_t>(bytes)) * 100.0 /
                                      static_cast<double>(static_cast<std::uint64_t>(total)));
    return percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
}

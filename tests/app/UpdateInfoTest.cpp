// What the update check decides without a window: the update information read
// in every text encoding a server may send, the verdicts of the About page and
// of the daily check, the installer's file name and file, and the download
// window's figures.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/UpdateInfo.h"
#include "core/IniFileUtils.h"
#include "support/BytesStream.h"
#include "support/FormatScope.h"
#include "support/TempFolder.h"

namespace {

// The copy runs over the whole range rather than to a terminator, so NUL bytes inside the string,
// as UTF-16 text has them, reach the stream too.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Builds UTF-16 by putting the byte order mark in front and a zero byte beside each character: 'R'
// becomes 00 52 in big endian and 52 00 in little endian. That holds for ASCII only, as nothing is
// converted, so keep the sample text below to ASCII.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

// Each oddity is there for a check below. [Other] comes first with a Release of its own, so a
// reader that ignored sections would answer 9.9.9.999. One key has blanks around its '=',
// "download" is written in lower case, and the Info address has a second '=' that belongs to the
// value.
const std::string Info =
    "; the newest release\r\n"
    "[Other]\r\nRelease=9.9.9.999\r\n"
    "[Kelvra]\r\n"
    "Release = 2.0.6.121\r\n"
    "Installer=https://example.org/files/kelvra-setup.exe\r\n"
    "download=https://example.org/download\r\n"
    "Info=https://example.org/news?id=7\r\n";

// The same keys must come out of six byte forms of one text. The last two cases strip one half of
// the CR LF pairs, so either character alone has to end a line.
TEST(StreamIniFile, ReadsTheSectionAlikeInEveryEncoding) {
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"UTF-8", Info},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + Info},
        {"UTF-16 LE", Utf16(Info, false)},
        {"UTF-16 BE", Utf16(Info, true)},
        {"LF only", [] {
             std::string s = Info;
             // Removes every CR from a copy; Info itself is shared by other tests and stays as it
             // is.
             std::erase(s, '\r');
             return s;
         }()},
        {"CR only", [] {
             std::string s = Info;
             std::erase(s, '\n');
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytesStream stream(Bytes(c.Bytes));
        // Five bytes in lies past either kind of mark, and in UTF-16 it also falls in the middle
        // of a two-byte unit, so a reader starting here would neither detect the encoding nor pair
        // the bytes correctly.
        stream.SetPosition(5);  // read from the start whatever the position
        const TStreamIniFile ini(stream);
        EXPECT_TRUE(ini.SectionExists("kelvra"));
        // Section and key names are looked up without regard to case: the text has "Kelvra" and
        // the calls ask for "kelvra", "KELVRA" and "Kelvra".
        EXPECT_EQ(ini.ReadString("KELVRA", "Release", ""), "2.0.6.121");
        EXPECT_EQ(ini.ReadString("Kelvra", "Installer", ""), "https://example.org/files/kelvra-setup.exe");
        EXPECT_EQ(ini.ReadString("Kelvra", "Download", ""), "https://example.org/download");
        EXPECT_EQ(ini.ReadString("Kelvra", "Info", ""), "https://example.org/news?id=7");
        // A key that the section lacks gives the caller's default back.
        EXPECT_EQ(ini.ReadString("Kelvra", "Missing", "none"), "none");
        EXPECT_EQ(ini.ReadString("Other", "Release", ""), "9.9.9.999");
    }
}

// Malformed text never raises an error here; the lookup simply yields its default. Where a key
// appears twice the first one wins, while a section that appears twice is read as one, so a key in
// its second part is still found.
TEST(StreamIniFile, JunkAndOddLinesReadEmptyOrAsWritten) {
    const struct {
        const char* Name;
        // A std::string rather than a C string, because the binary case holds NUL bytes and gives
        // its length of 6 explicitly; a plain literal would end at the first byte.
        std::string Bytes;
        // The text expected back, in UTF-8. The lone byte E9 is not valid UTF-8, so it is read as
        // ANSI and returned as C3 A9. In the odd-length case the spare byte at the end is half a
        // unit and must not spoil the value before it.
        const char* Release;
    } cases[] = {
        {"empty", "", ""},
        {"not INI", "<html><body>404</body></html>", ""},
        {"binary", std::string("\x00\x01\xFF\xFE\x00[", 6), ""},
        {"keys before any section", "Release=1.2.3.4\n[Kelvra]\n", ""},
        {"no section", "[]\nRelease=1.2.3.4\n", ""},
        {"the first of two keys", "[Kelvra]\nRelease=1.1.1.1\nRELEASE=2.2.2.2\n", "1.1.1.1"},
        {"a section named twice continues", "[Kelvra]\nA=1\n[B]\n[kelvra]\nRelease=3.3.3.3\n", "3.3.3.3"},
        {"a comment", "[Kelvra]\n;Release=1.1.1.1\n", ""},
        {"value with =", "[Kelvra]\nRelease=a=b\n", "a=b"},
        {"ANSI text", "[Kelvra]\nRelease=caf\xE9\n", "caf\xC3\xA9"},
        {"odd UTF-16 length", Utf16("[Kelvra]\nRelease=4.4.4.4\n", false) + "x", "4.4.4.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStreamIniFile ini;
        ini.LoadFromBytes(c.Bytes);
        // The default is empty as well, so an empty result stands both for a missing key and for a
        // key without a value.
        EXPECT_EQ(ini.ReadString("Kelvra", "Release", ""), c.Release);
    }
}

// A stream that says when it is freed.
struct TWatchedStream : TBytesStream {
    // Keeps a reference to the caller's flag, which therefore has to outlive the stream.
    TWatchedStream(const std::string& s, bool& freed) : TBytesStream(Bytes(s)), Freed(freed) {}
    // Runs when the last shared pointer to the stream goes, which makes the flag a test of
    // ownership and not just of a call.
    ~TWatchedStream() override { Freed = true; }
    bool& Freed;
};

// Runs the same readable text through a completed and a failed download. The failed one must not
// be parsed even though its stream holds valid information, and the stream is released either way.
TEST(ReadUpdateInfo, ReadsSuccessAndFreesTheStreamInEveryCase) {
    for (const bool completed : {true, false}) {
        SCOPED_TRACE(completed);
        bool freed = false;
        // The message holds the only reference to the stream, so the flag can turn true while the
        // message still exists only if ReadUpdateInfo lets go of it.
        TWMDownload message{WM_DOWNLOADABOUT, completed ? 1u : 0u,
                            std::shared_ptr<TStream>(std::make_shared<TWatchedStream>(Info, freed)), 7};
        // Filled beforehand to show that a failed read clears the old values instead of leaving an
        // earlier answer in place.
        TUpdateInfo info{"stale", "stale", "stale", "stale"};
        EXPECT_EQ(ReadUpdateInfo(message, info), completed);
        EXPECT_TRUE(freed);
        EXPECT_EQ(message.Stream, nullptr);
        EXPECT_EQ(message.Result, 0);
        EXPECT_EQ(info.Release, completed ? "2.0.6.121" : "");
        EXPECT_EQ(info.Installer, completed ? "https://example.org/files/kelvra-setup.exe" : "");
    }
    // Marked as completed but without a stream: this counts as a failure and must not be
    // dereferenced.
    TWMDownload none{WM_DOWNLOADABOUT, 1, nullptr, 0};
    TUpdateInfo info;
    EXPECT_FALSE(ReadUpdateInfo(none, info));
}

// Ownership moves with the message: DownloadMessage takes the stream out of the general message,
// and whoever holds the result frees it by dropping it. A message that is thrown away unread
// therefore leaks nothing.
TEST(ReadUpdateInfo, AMessageHandsItsStreamOverAndADroppedOneFreesIt) {
    bool freed = false;
    TMessage m{WM_DOWNLOADABOUT, 1, 0, 0, std::shared_ptr<TStream>(std::make_shared<TWatchedStream>(Info, freed))};
    TWMDownload d = DownloadMessage(m);
    // Emptied, not copied. A second reference left here would keep the stream alive after the
    // reset below.
    EXPECT_EQ(m.Data, nullptr);
    ASSERT_NE(d.Stream, nullptr);
    EXPECT_EQ(d.Completed, 1u);
    EXPECT_FALSE(freed);
    d.Stream.reset();
    EXPECT_TRUE(freed);

    // A status message carries a string in the same Data member. Reading the text takes it out, so
    // a second read of the same message finds nothing and gives an empty string.
    TMessage status{WM_DOWNLOADSTATUS, 0, 0, 0, std::make_shared<std::string>("Connected.")};
    EXPECT_EQ(DownloadStatusText(status), "Connected.");
    EXPECT_EQ(status.Data, nullptr);
    EXPECT_EQ(DownloadStatusText(status), "");
}

TEST(UpdateVerdict, AboutPageAgainstTheRunningVersion) {
    const std::string current = "2.0.5.120";
    const struct {
        const char* Release;
        bool Installer;
        bool DownloadInstaller;
        const char* Status;
        TUpdateStyle Style;
        // Tells the button what its hint holds: 1 goes with the installer's address, 0 with the
        // download page. It is 1 only when an installer is given and the setting is on.
        int Tag;
        const char* Hint;
    } cases[] = {
        {"2.0.6.121", true, true, "A free update is available for download", TUpdateStyle::Bold, 1, "I"},
        {"3.0.0.121", true, true, "An update is available for download", TUpdateStyle::Bold, 1, "I"},
        {"2.0.4.119", true, true, "Your software is up to date", TUpdateStyle::Green, 1, "I"},
        {"2.0.5.120", true, true, "Your software is up to date", TUpdateStyle::Green, 1, "I"},
        // only the build numbers decide
        {"3.0.0.100", true, true, "Your software is up to date", TUpdateStyle::Green, 1, "I"},
        // the page in the browser: the setting off, or no installer given
        {"2.0.6.121", true, false, "A free update is available for download", TUpdateStyle::Bold, 0, "D"},
        {"2.0.6.121", false, true, "A free update is available for download", TUpdateStyle::Bold, 0, "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Release) + (c.Installer ? " installer" : "") + (c.DownloadInstaller ? " on" : ""));
        // The one-letter addresses differ from each other, so a verdict that picked the wrong
        // field would show up in the hint or the notice.
        const TUpdateInfo info{c.Release, c.Installer ? "I" : "", "D", "N"};
        const TAboutVerdict v = AboutVerdict(true, info, current, c.DownloadInstaller);
        EXPECT_FALSE(v.Failed);
        EXPECT_EQ(v.AvailableText, c.Release);
        EXPECT_EQ(v.StatusText, c.Status);
        EXPECT_EQ(v.StatusStyle, c.Style);
        EXPECT_TRUE(v.DownloadEnabled);
        EXPECT_TRUE(v.RefreshEnabled);
        EXPECT_EQ(v.DownloadTag, c.Tag);
        EXPECT_EQ(v.DownloadHint, c.Hint);
        // the notice's "Download Update" carries the installer, never the page
        EXPECT_EQ(v.NoticeInstaller, v.UpdateAvailable && c.Installer ? "I" : "");
        EXPECT_EQ(v.NoticeInfo, v.UpdateAvailable ? "N" : "");
    }
}

// Two groups of failures. When nothing was read, the HTTP status picks the message: 0 means no
// answer came, 503 is quoted, and 200 means the answer arrived but was unusable. When the text was
// read, either version may still lack the four numbers needed for the comparison.
TEST(UpdateVerdict, FailuresShowUnknownAndKeepDownloadOff) {
    const struct {
        const char* Name;
        bool Read;
        // The first case has a good release here although the read failed, so the verdict must go
        // by the failed read and not by the text.
        const char* Release;
        const char* Current;
        int HttpStatus;
        const char* Said;
    } cases[] = {
        {"transfer failed", false, "2.0.6.121", "2.0.5.120", 0, "Unable to contact update server"},
        {"error answer", false, "", "2.0.5.120", 503, "The update server answered with error 503"},
        {"answer cut short", false, "", "2.0.5.120", 200, "The update server's answer could not be read"},
        {"three numbers", true, "2.0.6", "2.0.5.120", 0, "The update server's answer could not be read"},
        {"no release", true, "", "2.0.5.120", 0, "The update server's answer could not be read"},
        {"junk release", true, "two.0.6.121", "2.0.5.120", 0, "The update server's answer could not be read"},
        {"current without a build", true, "2.0.6.121", "2.0", 0,
         "This program's version \"2.0\" cannot be compared with the update server's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TAboutVerdict v = AboutVerdict(c.Read, {c.Release, "I", "D", "N", c.HttpStatus}, c.Current, true);
        EXPECT_TRUE(v.Failed);
        EXPECT_EQ(v.AvailableText, "Unknown");
        EXPECT_EQ(v.StatusText, c.Said);
        EXPECT_EQ(v.StatusStyle, TUpdateStyle::Red);
        EXPECT_FALSE(v.DownloadEnabled);
        EXPECT_TRUE(v.RefreshEnabled);
        // The daily notice stays silent on the same input: a failure is told on the page, where
        // the user asked, and not in a notice.
        EXPECT_FALSE(NoticeVerdict(c.Read, {c.Release, "I", "D", "N"}, c.Current).Show);
    }
}

TEST(UpdateVerdict, TheDailyNoticeAndItsTexts) {
    // Same versions as the first case of the About page test, so both verdicts have to agree that
    // this update exists and is free.
    const TNoticeVerdict free = NoticeVerdict(true, {"2.0.6.121", "I", "D", "N"}, "2.0.5.120");
    EXPECT_TRUE(free.Show);
    EXPECT_TRUE(free.Free);
    EXPECT_EQ(free.Installer, "I");
    EXPECT_EQ(free.Info, "N");
    EXPECT_FALSE(NoticeVerdict(true, {"3.0.0.121", "I", "D", "N"}, "2.0.5.120").Free);
    EXPECT_FALSE(NoticeVerdict(true, {"2.0.5.120", "I", "D", "N"}, "2.0.5.120").Show);

    const TNoticeTexts f = NoticeTexts("KELVRA", "2.0.6.121", true);
    EXPECT_EQ(f.Title, "KELVRA update");
    EXPECT_EQ(f.Text, "A free update of KELVRA is available (v2.0.6.121)");
    EXPECT_EQ(f.Hint, "KELVRA update available");
    EXPECT_EQ(NoticeTexts("KELVRA", "3.0.0.121", false).Text, "A new release of KELVRA is available (v3.0.0.121)");
}

// Dates count in days, with the time of day as the fraction, so today - 0.5 is yesterday at noon.
TEST(UpdateVerdict, TheDailyCheckIsDueAfterOneWholeDay) {
    const TDateTime now = EncodeDateTime(2026, 12, 14, 9, 30);
    const TDateTime today = EncodeDateTime(2026, 12, 14);
    EXPECT_EQ(Today(now), today);
    const struct {
        const char* Name;
        // Half a day back is not due although the calendar day has changed; exactly one day back
        // is. Zero stands for never checked. A future date is due as well, otherwise a clock once
        // set wrong would hold the checks back until that date came.
        TDateTime Last;
        bool Due;
    } cases[] = {
        {"never", 0, true},
        {"yesterday noon", today - 0.5, false},
        {"today", today, false},
        {"yesterday midnight", today - 1, true},
        {"two days ago", today - 2, true},
        {"a date in the future", today + 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(UpdateCheckDue(now, c.Last), c.Due);
    }
}

// Query and fragment are cut off before the last segment is taken, so the '/' in "token=a/b" does
// not count. Percent codes are decoded after that, and the decoded name is what gets judged:
// "%2E%2E" becomes ".." and falls back, as do names with slashes, backslashes, control characters
// or bytes that are not UTF-8.
TEST(InstallerFile, TheNameIsTheAddressesLastSegmentCleaned) {
    const struct {
        const char* Url;
        const char* Name;
    } cases[] = {
        {"https://h/files/kelvra-2.0.6-setup.tar.gz", "kelvra-2.0.6-setup.tar.gz"},
        {"https://h/files/setup.run?token=a/b#part", "setup.run"},
        {"https://h/files/Kelvra%20Setup.run", "Kelvra Setup.run"},
        {"https://h/files/a%2525b", "a%25b"},  // decoded once
        {"https://h/files/bad%zz", "bad%zz"},
        {"https://h/files/", InstallerFallbackName},
        {"https://h", InstallerFallbackName},
        {"", InstallerFallbackName},
        {"https://h/files/.", InstallerFallbackName},
        {"https://h/files/..", InstallerFallbackName},
        {"https://h/files/%2E%2E", InstallerFallbackName},
        {"https://h/x/..%2F..%2F.bashrc", InstallerFallbackName},
        {"https://h/x\\..\\..\\autostart\\setup", InstallerFallbackName},
        {"https://h/x/a%5Cb", InstallerFallbackName},
        {"https://h/x/line%0Abreak", InstallerFallbackName},
        {"https://h/x/nul%00.run", InstallerFallbackName},
        {"https://h/x/del%7F", InstallerFallbackName},
        {"https://h/x/%FF%FE", InstallerFallbackName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(InstallerFileName(c.Url), c.Name);
    }
    // Three hundred characters exceed the 255 bytes that common Linux file systems allow in a
    // name; the fallback is used rather than a shortened name.
    EXPECT_EQ(InstallerFileName("https://h/" + std::string(300, 'a')), InstallerFallbackName);
}

// A taken name gets a number before its extension, counting up from 2 until one is free. Here
// "setup.run" and "setup (2).run" exist, so the new file is "setup (3).run".
TEST(InstallerFile, NeverOverwritesAndIsNeverExecutable) {
    TTempFolder folder;
    folder.Write("setup.run", "the user's own file");
    folder.Write("setup (2).run", "another one");
    // The link points to a file that does not exist. A check that followed it would take the name
    // for free, and creating the file would then write to the link's target.
    std::filesystem::create_symlink(folder.File("elsewhere"), folder.File("link.run"));

    std::string path;
    auto stream = CreateInstallerFile(folder.Path(), "setup.run", path);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(path, folder.File("setup (3).run"));
    stream->WriteBuffer("new", 3);
    // Closes the file before it is read back, so the check below sees what was really written.
    stream.reset();
    EXPECT_EQ(folder.Read("setup.run"), "the user's own file");
    EXPECT_EQ(folder.Read("setup (2).run"), "another one");
    EXPECT_EQ(folder.Read("setup (3).run"), "new");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 0111 covers the execute bits of owner, group and others; none of them may be set.
    EXPECT_EQ(st.st_mode & 0111, 0u);

    // a link is never followed: the file made lies beside it
    stream = CreateInstallerFile(folder.Path(), "link.run", path);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(path, folder.File("link (2).run"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("elsewhere")));

    // The path still holds the name from the call before, so the next check shows that a failure
    // clears it as well as returning no stream.
    EXPECT_EQ(CreateInstallerFile(folder.File("missing"), "setup.run", path), nullptr);
    EXPECT_EQ(path, "");
}

// The percentage is rounded to the nearest whole number: 5 of 1000 is 0.5 and gives 1, 4 of 1000
// is 0.4 and gives 0, and 999 of 1000 already gives 100.
TEST(DownloadFigures, SizesAndPercentages) {
    FormatScope english('.');
    EXPECT_EQ(GetDisplaySize(1234567), "1,234,567 bytes");
    EXPECT_EQ(GetDisplaySize(0), "0 bytes");
    const struct {
        // The pair shifted by 40 bits goes beyond 32 bits, so the division has to be done in a
        // wider type. A total of 0 means the size is not known.
        std::int64_t Bytes, Total;
        // -1 when there is no total to measure against; more bytes than the total are held at 100.
        int Percent;
    } cases[] = {
        {0, 0, -1}, {5000, 0, -1}, {0, 1000, 0}, {5, 1000, 1}, {4, 1000, 0}, {999, 1000, 100}, {1000, 1000, 100},
        {std::int64_t(3) << 40, std::int64_t(4) << 40, 75}, {2000, 1000, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Bytes << "/" << c.Total);
        EXPECT_EQ(DownloadPercent(c.Bytes, c.Total), c.Percent);
    }
}

}  // namespace

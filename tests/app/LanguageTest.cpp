// Language files, the switcher and the languages helper: the list, the
// switch and its record, the restart, the folder, and files that are refused.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "LanguageFixture.h"
#include "app/Languages.h"
#include "core/RegistryHelper.h"
#include "platform/text/Format.h"
#include "support/ScriptedDialogs.h"
#include "support/StoredTextGenerator.h"

namespace apptest {
namespace {

// Checks the path a translation takes: bytes are parsed into a TLanguageFile, the switcher lists
// the files of the language folder, and a switch makes LoadResString return the new texts.
// TLanguageHelper sits on top, turning list indexes into switches and recording the choice in the
// settings and the store. The LanguageFile tests feed the parser and the reader directly, while
// the LanguageTest ones write files first and then start the switcher, since the files are listed
// at that moment. The two strings declared here are the English texts that the test translations
// replace or fall back to.
RESOURCE_STRING(STestLangGreeting, "Hello");
RESOURCE_STRING(STestLangCount, "%d images in %s");

const std::string Mark = std::string(LanguageFileMark) + "\n";
const std::string Header = Mark + "Locale=de\nEnglishName=German\nNativeName=Deutsch\n---\n";

// A helper that counts its window updates.
class TCountingHelper : public TLanguageHelper {
public:
    int Updates = 0;

protected:
    // Counts in place of touching windows; the helper gets here through the handler that AddEvents
    // installs, so the count shows whether a switch reached the helper.
    void UpdateWindows() override { ++Updates; }
};

std::string StoredLocale() {
    TRegistryHelper reg;
    return reg.OpenKey(LanguageKey(), false) ? reg.GetString(LocalizerExtValue, "") : "";
}

TEST(LanguageFile, ReadsItsHeaderTextsAndEscapes) {
    // One file mixes what the parser must accept: a byte order mark, CRLF and LF line ends, a
    // comment, an empty line and header entries in another order than LanguageTest's own header.
    const TLanguageFile f = ParseLanguageFile("\xEF\xBB\xBF" + Mark +
                                              "# comment\r\nNativeName=Deutsch\r\nLocale=de-AT\r\n"
                                              "EnglishName=German (Austria)\n---\n\nSOne= two  words \n"
                                              "STwo=a\\\\b\\nc\\td\nS_3=\n");
    EXPECT_EQ(f.Locale, "de-AT");
    EXPECT_EQ(f.EnglishName, "German (Austria)");
    EXPECT_EQ(f.NativeName, "Deutsch");
    ASSERT_EQ(f.Texts.size(), 3u);
    EXPECT_EQ(f.Texts.at("SOne"), " two  words ");
    // The file itself holds a\\b\nc\td, whose escapes become one backslash, a line feed and a tab.
    EXPECT_EQ(f.Texts.at("STwo"), "a\\b\nc\td");
    EXPECT_EQ(f.Texts.at("S_3"), "");
    // what LanguageFileText writes reads back the same
    const TLanguageFile back = ParseLanguageFile(LanguageFileText(f));
    EXPECT_EQ(back.Texts, f.Texts);
    EXPECT_EQ(back.Locale, f.Locale);
}

TEST(LanguageFile, RefusesABadFileWhole) {
    const std::pair<const char*, std::string> cases[] = {
        {"header not UTF-8", Mark + "Locale=de\nEnglishName=Gr\xFC\xDF" "e\nNativeName=Deutsch\n---\n"},
        {"control character in the header", Mark + "Locale=de\nEnglishName=a\x01\nNativeName=Deutsch\n---\n"},
        {"no mark", "Locale=de\nEnglishName=German\nNativeName=Deutsch\n---\n"},
        {"other mark", "Kelvra Language 2\nLocale=de\nEnglishName=German\nNativeName=Deutsch\n---\n"},
        {"no header end", Mark + "Locale=de\nEnglishName=German\nNativeName=Deutsch\nSOne=x\n"},
        {"no locale", Mark + "EnglishName=German\nNativeName=Deutsch\n---\n"},
        {"no native name", Mark + "Locale=de\nEnglishName=German\n---\n"},
        {"header twice", Mark + "Locale=de\nLocale=fr\nEnglishName=German\nNativeName=Deutsch\n---\n"},
        {"unknown header", Mark + "Locale=de\nEnglishName=German\nNativeName=Deutsch\nCode=x\n---\n"},
        {"bad locale", Mark + "Locale=../de\nEnglishName=German\nNativeName=Deutsch\n---\n"},
        {"empty name", Mark + "Locale=de\nEnglishName=\nNativeName=Deutsch\n---\n"},
        {"line in the header that is no entry", Mark + "Locale=de\nEnglishName=German\nNativeName\n---\n"},
        {"huge", Header + "SOne=" + std::string(std::size_t(LanguageFileMaxBytes), 'x') + "\n"},
    };
    // Each entry differs from a valid file in one point, so a throw can be put down to that point.
    // The huge one is over the limit through its header and identifier, as the filler alone
    // already has LanguageFileMaxBytes characters.
    for (const auto& [name, bytes] : cases) EXPECT_THROW(ParseLanguageFile(bytes), ELanguageError) << name;
}

TEST(LanguageFile, ATextThatCannotBeReadCostsOnlyItself) {
    // the cases met by hand
    const std::pair<const char*, std::string> cases[] = {
        {"not UTF-8", "SOne=Gr\xFC\xDF" "e"},
        {"bad escape", "SOne=a\\x"},
        {"escape at the end", "SOne=a\\"},
        {"control character", "SOne=a\x01" "b"},
        {"bare CR inside", "SOne=a\rb"},
        {"zero byte", std::string("SOne=a\0b", 8)},
    };
    // The zero byte case gives its length, 8, explicitly, since a string built from the bare
    // literal would end at the zero and read as a valid SOne=a.
    for (const auto& [name, line] : cases) {
        const TLanguageFile f = ParseLanguageFile(Header + "SBefore=cr\xC3\xA8me\n" + line + "\nSAfter=\xC2\xB5m\n");
        EXPECT_EQ(f.LeftOut.size(), 1u) << name;
        EXPECT_EQ(f.Texts, (std::map<std::string, std::string>{{"SBefore", "cr\xC3\xA8me"}, {"SAfter", "\xC2\xB5m"}}))
            << name;
        ASSERT_EQ(f.LeftOut.count("SOne"), 1u) << name;
        EXPECT_NE(f.LeftOut.at("SOne").find("line 7"), std::string::npos) << f.LeftOut.at("SOne");
    }
    // an odd line costs only itself, alone or with others, and is listed once
    const std::pair<std::string, std::string> lines[] = {
        {"S\xC3\xA9=x", "S??"},            // a letter beyond ASCII in the identifier
        {"S.One=x", "S.One"},                // a dot
        {"SOne", "SOne (no \"=\")"},       // no "="
        {"SOne =x", "SOne "},                // a blank before "="
        {"1One=x", "1One"},                  // no identifier
        {std::string("\0", 1), "?"},         // a zero byte alone
        {"SBefore=again", "SBefore (again in line 7)"},  // an identifier given before: the first holds
    };
    std::string all;
    for (const auto& [line, listed] : lines) {
        const TLanguageFile f = ParseLanguageFile(Header + "SBefore=cr\xC3\xA8me\n" + line + "\nSAfter=\xC2\xB5m\n");
        EXPECT_EQ(f.Texts, (std::map<std::string, std::string>{{"SBefore", "cr\xC3\xA8me"}, {"SAfter", "\xC2\xB5m"}}))
            << listed;
        ASSERT_EQ(f.LeftOut.size(), 1u) << listed;
        ASSERT_EQ(f.LeftOut.count(listed), 1u) << f.LeftOut.begin()->first;
        EXPECT_NE(f.LeftOut.at(listed).find("line 7"), std::string::npos) << f.LeftOut.at(listed);
        all += line + "\n";
    }
    {
        // an identifier alone on its line costs only that line: its text on a later line is read
        const TLanguageFile f = ParseLanguageFile(Header + "SOne\nSOne=x\n");
        EXPECT_EQ(f.Texts, (std::map<std::string, std::string>{{"SOne", "x"}}));
        EXPECT_EQ(f.LeftOut.size(), 1u);
        EXPECT_EQ(f.LeftOut.count("SOne"), 0u);
    }
    const TLanguageFile f = ParseLanguageFile(Header + "SBefore=cr\xC3\xA8me\n" + all + all + "SAfter=\xC2\xB5m\n");
    EXPECT_EQ(f.Texts, (std::map<std::string, std::string>{{"SBefore", "cr\xC3\xA8me"}, {"SAfter", "\xC2\xB5m"}}));
    // Six of the seven lines have the same key both times. The repeated SBefore carries its line
    // number in the key, here 13 and 20, so it is listed twice: 6 + 2 = 8.
    EXPECT_EQ(f.LeftOut.size(), std::size(lines) + 1);  // the same odd line again is listed once

    // generated texts of any bytes, one a line: each valid one read exactly, each other one left out alone
    for (std::uint32_t seed : StoredText::Seeds()) {
        StoredText::TGenerator g(seed);
        for (int round = 0; round < 20; ++round) {
            std::map<std::string, std::string> texts;
            std::string bytes = Header;
            for (int i = 0; i < 12; ++i) {
                const std::string id = "S" + std::to_string(i);
                // CR and LF are kept out: a line feed would split the entry in two, and a CR at
                // the end would be taken for part of the line end.
                texts[id] = g.Text(16, StoredText::Without(StoredText::AllBytes(), "\r\n"));
                std::string escaped;
                // Doubling each backslash keeps a generated one from starting an escape, so
                // validity depends on the bytes alone.
                for (char c : texts[id]) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
                bytes += id + "=" + escaped + "\n";
            }
            const TLanguageFile f = ParseLanguageFile(bytes);
            for (const auto& [id, text] : texts) {
                bool valid = StoredText::IsUtf8(text);
                // The test's own rule for a readable text: valid UTF-8 without control characters,
                // tab excepted, and without 0x7F. The cast matters where char is signed, as bytes
                // from 0x80 up would be negative and count as below 0x20.
                for (char c : text) valid = valid && !((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F);
                if (valid) {
                    EXPECT_EQ(f.Texts.count(id) ? f.Texts.at(id) : "(left out)", text) << "seed " << seed << " " << id;
                } else {
                    EXPECT_EQ(f.Texts.count(id), 0u) << id;
                    EXPECT_EQ(f.LeftOut.count(id), 1u) << id;
                }
            }
        }
    }
}

TEST_F(LanguageTest, TextsLeftOutOfAFileAreShownInEnglishAndSaidOnceAtTheSwitch) {
    WriteTwoLanguages({{"STestLangGreeting", "Hallo"}}, {});
    // Overwrites the German file with raw bytes: the greeting is Latin-1 and so no valid UTF-8,
    // while the count text is good.
    WriteBytes("de.lang", Header + "STestLangGreeting=Gr\xFC\xDF" "e\nSTestLangCount=%d Bilder in %s\n");
    TScriptedTaskDialogs dialogs;
    ShellSettings().ErrorMode = 1;
    StartSwitcher();
    // Listing the files at the start says nothing about left-out texts; the message waits for the
    // switch that would use them.
    EXPECT_TRUE(dialogs.Shown.empty());
    LanguageSwitcher().SwitchTo("de");
    EXPECT_EQ(LanguageSwitcher().CurrentLocale(), "de");
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hello");
    EXPECT_EQ(Format(LoadResString(STestLangCount), {3, "cells"}), "3 Bilder in cells");
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_NE(dialogs.Shown[0].Text.find("STestLangGreeting"), std::string::npos) << dialogs.Shown[0].Text;
    EXPECT_NE(dialogs.Shown[0].Text.find("de.lang"), std::string::npos) << dialogs.Shown[0].Text;
}

TEST(LanguageFile, ReadsOnlyARegularFileWithinTheLimit) {
    TTempFolder dir;
    dir.Write("ok.lang", Header + "SOne=eins\n");
    EXPECT_EQ(ReadLanguageFile(dir.File("ok.lang")).Texts.at("SOne"), "eins");
    EXPECT_THROW(ReadLanguageFile(dir.File("missing.lang")), ELanguageError);
    EXPECT_THROW(ReadLanguageFile(dir.Path()), ELanguageError);  // a folder
    ASSERT_EQ(::mkfifo(dir.File("pipe.lang").c_str(), 0600), 0);
    EXPECT_THROW(ReadLanguageFile(dir.File("pipe.lang")), ELanguageError);  // never waits for a writer
    {
        std::ofstream big(dir.File("big.lang"), std::ios::binary);
        big << Header;
        // Seeking past the end and writing one byte gives a file of LanguageFileMaxBytes + 11
        // bytes without writing all of them. The inner block closes the stream, so the size is in
        // place before the read.
        big.seekp(LanguageFileMaxBytes + 10);
        big << "x";
    }
    try {
        ReadLanguageFile(dir.File("big.lang"));
        FAIL();
    } catch (const ELanguageError& e) {
        EXPECT_NE(e.Message().find("big.lang"), std::string::npos) << e.Message();  // names the file
    }
}

TEST_F(LanguageTest, ListsTheLanguagesAndSwitchesAtRunTime) {
    WriteTwoLanguages({{"STestLangGreeting", "Hallo"}}, {{"STestLangGreeting", "Bonjour"}});
    StartSwitcher();
    // what the windows see when they re-apply their texts: the new texts,
    // before the helper has recorded the file
    TStrings seen;
    // Records the greeting and CurrentFile at the moment of the broadcast, joined by a bar, which
    // makes the order of switch, broadcast and recording visible.
    SetLanguageChangeBroadcast([&] { seen.push_back(LoadResString(STestLangGreeting) + "|" + ShellSettings().CurrentFile); });
    TCountingHelper helper;
    helper.AddEvents();
    TStrings list;
    EXPECT_EQ(helper.GetLanguageList(list), 0);
    EXPECT_EQ(list, (TStrings{"English", "Deutsch - German", "Fran\xC3\xA7" "ais - French"}));
    EXPECT_EQ(helper.GetNativeIndex(), 0);

    helper.SetLanguage(1);
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hallo");
    EXPECT_EQ(ShellSettings().CurrentFile, GermanFile);
    EXPECT_EQ(GermanFile.front(), '/');  // the full path
    EXPECT_EQ(StoredLocale(), "de");
    EXPECT_EQ(helper.Updates, 1);
    // Nothing follows the bar: the text was already German while CurrentFile was still empty.
    EXPECT_EQ(seen, TStrings{"Hallo|"});
    EXPECT_EQ(helper.GetLanguageList(list), 1);

    helper.SetLanguage(2);
    EXPECT_EQ(LoadResString(STestLangGreeting), "Bonjour");
    EXPECT_EQ(ShellSettings().CurrentFile, FrenchFile);
    // an index equal to the count, or below 0, is ignored
    helper.SetLanguage(3);
    helper.SetLanguage(-1);
    EXPECT_EQ(LoadResString(STestLangGreeting), "Bonjour");
    // Still 2, one for each real switch: an ignored index causes no window update either.
    EXPECT_EQ(helper.Updates, 2);

    helper.ResetEnglish();
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hello");
    EXPECT_EQ(ShellSettings().CurrentFile, "");
    EXPECT_EQ(StoredLocale(), "en");
    EXPECT_EQ(helper.GetLanguageList(list), 0);
    helper.RemoveEvents();
    helper.SetLanguage(1);
    EXPECT_EQ(helper.Updates, 3);  // no handler after RemoveEvents
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hallo");
}

TEST_F(LanguageTest, TheChoiceSurvivesARestart) {
    WriteTwoLanguages({{"STestLangGreeting", "Hallo"}}, {{"STestLangGreeting", "Bonjour"}});
    StartSwitcher();
    TLanguageHelper helper;
    helper.AddEvents();
    helper.SetLanguage(2);
    WriteSettings();
    helper.RemoveEvents();

    // the next start: the settings read anew, the switcher set up again
    LanguageSwitcher().Reset();
    ShellSettings().CurrentFile = GermanFile;  // "LocalizerExt" decides, not this
    // Order matters: Restart reads the store's file anew and ReadSettings then takes the settings
    // from it. Without the first, values still in memory could pass for saved ones.
    Restart();
    ReadSettings();
    EXPECT_EQ(ShellSettings().CurrentFile, FrenchFile);
    // The German file is put in again to show that the start-up goes by the stored locale and not
    // by CurrentFile.
    ShellSettings().CurrentFile = GermanFile;
    StartSwitcher();
    EXPECT_EQ(LanguageSwitcher().CurrentLocale(), "fr");
    EXPECT_EQ(LoadResString(STestLangGreeting), "Bonjour");
    TStrings list;
    EXPECT_EQ(helper.GetLanguageList(list), 2);

    // a kept language whose file has gone: English
    LanguageSwitcher().Reset();
    // The store still names fr, so the start-up meets a locale it cannot find and falls back to
    // English without failing.
    std::remove(FrenchFile.c_str());
    StartSwitcher();
    EXPECT_EQ(LanguageSwitcher().CurrentLocale(), "en");
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hello");
}

TEST_F(LanguageTest, OnlyEnglishWhenDisabledOrWithoutFiles) {
    TLanguageHelper helper;
    TStrings list;
    // no file in the folder
    StartSwitcher();
    EXPECT_TRUE(LanguageSwitcher().Initialized());
    EXPECT_EQ(helper.GetLanguageList(list), 0);
    EXPECT_EQ(list, TStrings{"English"});
    EXPECT_EQ(helper.GetNativeIndex(), -1);
    helper.SetLanguage(0);
    EXPECT_EQ(LanguageSwitcher().CurrentLocale(), "en");

    // languages disabled: the switcher is never set up, the list is English
    LanguageSwitcher().Reset();
    WriteTwoLanguages({{"STestLangGreeting", "Hallo"}}, {});
    ShellSettings().LanguageEnabled = false;
    StartSwitcher();
    EXPECT_FALSE(LanguageSwitcher().Initialized());
    EXPECT_EQ(helper.GetLanguageList(list), 0);
    EXPECT_EQ(list, TStrings{"English"});
    // Index 1 would be German by the files in the folder, but the list holds English alone, so the
    // call changes nothing.
    helper.SetLanguage(1);
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hello");

    // disabled after the set-up: the same
    ShellSettings().LanguageEnabled = true;
    StartSwitcher();
    EXPECT_EQ(helper.GetLanguageList(list), 0);
    EXPECT_EQ(list.size(), 3u);
    ShellSettings().LanguageEnabled = false;
    EXPECT_EQ(helper.GetLanguageList(list), 0);
    EXPECT_EQ(list, TStrings{"English"});
    EXPECT_EQ(helper.GetNativeIndex(), -1);
    // The switcher still has its languages from the set-up, so it is the current setting that
    // stops this call.
    helper.SetLanguage(1);
    helper.ResetEnglish();
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hello");
}

TEST_F(LanguageTest, ARefusedFileIsLeftOutAndReportedAsTheErrorModeSays) {
    WriteTwoLanguages({{"STestLangGreeting", "Hallo"}}, {});
    WriteBytes("broken.lang", Mark + "Locale=de\nLocale=de\nEnglishName=B\nNativeName=B\n---\n");  // repeats a header entry
    WriteBytes("english.lang", Mark + "Locale=EN\nEnglishName=English\nNativeName=English\n---\n");
    WriteLanguage("other-de.lang", "de", "German again", "Deutsch", {});  // a locale listed before
    WriteBytes("notes.txt", "not a language file");             // not looked at
    ::mkdir((GetLanguageFolder() + "/dir.lang").c_str(), 0700);  // nor is a folder

    // erMessage: one message per refused file, the good files listed
    TScriptedTaskDialogs dialogs;
    ShellSettings().ErrorMode = 1;
    StartSwitcher();
    // Three of the five .lang files are refused, and the messages come in file-name order. The
    // same order lets de.lang take the locale de before other-de.lang asks for it.
    ASSERT_EQ(dialogs.Shown.size(), 3u);
    EXPECT_NE(dialogs.Shown[0].Text.find("broken.lang"), std::string::npos) << dialogs.Shown[0].Text;
    EXPECT_NE(dialogs.Shown[1].Text.find("english.lang"), std::string::npos);
    EXPECT_NE(dialogs.Shown[2].Text.find("other-de.lang"), std::string::npos);
    TLanguageHelper helper;
    TStrings list;
    helper.GetLanguageList(list);
    EXPECT_EQ(list, (TStrings{"English", "Deutsch - German", "Fran\xC3\xA7" "ais - French"}));

    // erIgnore: nothing shown
    LanguageSwitcher().Reset();
    dialogs.Shown.clear();
    ShellSettings().ErrorMode = 2;
    StartSwitcher();
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_EQ(LanguageSwitcher().Languages().size(), 3u);

    // erException: the switcher raises, yet lists the good files (start-up swallows it)
    LanguageSwitcher().Reset();
    // The switcher is set up by hand here, since StartSwitcher would not let the exception out.
    // The reaction and the folder are set before InitReg, which goes through the files.
    LanguageSwitcher().SetErrorReaction(erException);
    LanguageSwitcher().SetDLLDir(GetLanguageFolder());
    EXPECT_THROW(LanguageSwitcher().InitReg(LanguageKey(), "Languages"), ELanguageError);
    EXPECT_TRUE(LanguageSwitcher().Initialized());
    EXPECT_EQ(LanguageSwitcher().Languages().size(), 3u);
    // a language that is not listed
    EXPECT_THROW(LanguageSwitcher().SwitchTo("it"), ELanguageError);
    EXPECT_EQ(LanguageSwitcher().CurrentLocale(), "en");
    // a file spoiled after it was listed: the switch fails, the language in force stays
    LanguageSwitcher().SwitchTo("fr");
    // The header now lacks both names. That the switch fails shows that the file is read again at
    // that moment and not kept from the listing.
    WriteBytes("de.lang", Mark + "Locale=de\n---\n");
    EXPECT_THROW(LanguageSwitcher().SwitchTo("de"), ELanguageError);
    EXPECT_EQ(LanguageSwitcher().CurrentLocale(), "fr");
}

TEST_F(LanguageTest, ATextWithOtherFormatDirectivesKeepsEnglishForItsIdentifierOnly) {
    WriteTwoLanguages({{"STestLangGreeting", "Hallo"}, {"STestLangCount", "%s: %d Bilder"}},
                      {{"STestLangCount", "%d images dans %s"}});
    StartSwitcher();
    LanguageSwitcher().SwitchTo("de");
    EXPECT_EQ(LoadResString(STestLangGreeting), "Hallo");
    // With the arguments 3 and cells, the German text would hand the number to %s and the word to
    // %d, so the English text is kept for this identifier. The greeting from the same file stays
    // German.
    EXPECT_EQ(Format(LoadResString(STestLangCount), {3, "cells"}), "3 images in cells");
    LanguageSwitcher().SwitchTo("fr");
    EXPECT_EQ(Format(LoadResString(STestLangCount), {3, "cells"}), "3 images dans cells");
}

TEST_F(LanguageTest, TheLanguageFolderLiesBelowTheApplicationDataFolder) {
    const std::string base = GetApplicationDataFolder() + "/";
    const std::pair<const char*, const char*> cases[] = {
        {"Languages", "Languages"}, {"Lang\\de", "Lang/de"}, {"a//b/", "a/b"}, {"", "Languages"},
        {"/etc", "Languages"},      {"..", "Languages"},     {"a/../../b", "Languages"}, {"./x", "Languages"},
    };
    // The setting may name nested folders, with either slash; doubled and trailing slashes are
    // dropped. An empty or absolute setting, or one with a . or .. part, gives Languages, so the
    // result stays below the data folder: a/../../b would otherwise climb one level above it.
    for (const auto& [setting, folder] : cases) {
        ShellSettings().ResourceFolder = setting;
        EXPECT_EQ(GetLanguageFolder(), base + folder) << setting;
    }
}

}  // namespace
}  // namespace apptest

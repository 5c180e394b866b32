// The recent-documents list: its rules for pushing, pinning and clearing, the
// store's form under "Storage\Recent", the network mounts that "Clear
// missing files" leaves alone, and the real open and save commands feeding it.

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/RecentList.h"
#include "app/ShellSettings.h"
#include "documents/ImageAgent.h"
#include "files/FileCommands.h"
#include "platform/text/Format.h"
#include "support/ScriptedDialogs.h"

namespace apptest {
namespace {

// Fixture for the tests that push into a list, store it and read it back. The entry limit lives in
// ShellSettings(), outside the list under test, and some tests change it to 3 or 1200, so each
// test saves the limit at its start and puts it back at its end.
class RecentListTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Read after the base set-up has run; TearDown restores it before the base tears down, so
        // both accesses fall while the application fixture stands.
        FMax = ShellSettings().MaxRecentDocs;
    }
    void TearDown() override {
        ShellSettings().MaxRecentDocs = FMax;
        AppTest::TearDown();
    }
    // The long names in list order, index 0 being the top, so that one comparison checks both
    // which entries are there and their order.
    static std::vector<std::string> Names(const TRecentList& List) {
        std::vector<std::string> out;
        for (const TRecentEntry& e : List.Entries()) out.push_back(e.LongName);
        return out;
    }
    std::vector<std::string> SubKeys() { return Store().KeyNames(Path("Storage\\Recent")); }
    // Writes an entry by hand with nothing but its LongName. Pinned and ImageIndex stay absent,
    // which makes the reader fall back on its defaults. A failed ASSERT leaves only this helper,
    // not the calling test.
    void PutEntry(const std::string& Sub, const std::string& Name) {
        ASSERT_TRUE(Store().CreateKey(Path("Storage\\Recent\\" + Sub)));
        ASSERT_TRUE(Store().WriteValue(Path("Storage\\Recent\\" + Sub), "LongName", TRegValue::Sz(Name)));
    }

private:
    std::int32_t FMax = 20;
};

TEST_F(RecentListTest, PushingKeepsOneEntryPerFileAndTheNewestFirst) {
    TRecentList list;
    list.PushFile("/d/a.tif", RecentIconImage);
    list.PushFile("/d/b.tif", RecentIconSequence);
    list.PushFile("/d/a.tif", RecentIconImage);  // again: stays where it is
    list.PushFile("", RecentIconImage);
    list.PushFile("/d/A.tif", RecentIconImage);  // another file on this platform
    // After a and b the list is b, a. The second push of a changes nothing, the empty name is
    // refused, and "/d/A.tif" counts as new because names are compared with their case, which
    // gives A, b, a.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/d/A.tif", "/d/b.tif", "/d/a.tif"}));
    EXPECT_EQ(list.ShortName(1), "b.tif");
    EXPECT_EQ(list.Entries()[1].ImageIndex, RecentIconSequence);
    // An index past the end gives an empty name rather than an error.
    EXPECT_EQ(list.LongName(7), "");

    // three pinned entries, the limit three: a fourth file drops the oldest
    ShellSettings().MaxRecentDocs = 3;
    // Pins A, b and a, which fills the list to its limit with pinned entries alone. Pinning does
    // not protect an entry from the limit: "/d/a.tif" at the bottom goes when c is pushed, and the
    // unpinned c goes on top.
    for (NativeInt i = 0; i < 3; ++i) list.SetPinned(i, true);
    list.PushFile("/d/c.tif", RecentIconImage);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/d/c.tif", "/d/A.tif", "/d/b.tif"}));

    // a pinned entry keeps its place when reopened, an unpinned one goes first
    list.MoveToTop(2);
    // Entry 2 is the pinned b, so the move leaves it at index 2. Once unpinned, the same call
    // takes it to the top and c and A slide down by one.
    EXPECT_EQ(list.LongName(2), "/d/b.tif");
    list.SetPinned(2, false);
    list.MoveToTop(2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/d/b.tif", "/d/c.tif", "/d/A.tif"}));
    // A is the one entry still pinned: b was unpinned just above and c never was pinned.
    list.ClearUnpinned();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/d/A.tif"}));
    // Index 5 is outside the one-entry list and must be ignored; index 0 then removes a pinned
    // entry, so pinning does not stop an explicit removal.
    list.RemoveFile(5);
    list.RemoveFile(0);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(RecentListTest, TheStoreHoldsTheEntriesInOrder) {
    TRecentList list;
    list.PushFile("/d/b.tif", RecentIconSequence);
    list.PushFile("/d/a.png", RecentIconImage);
    list.SetPinned(1, true);
    list.SaveToRegistry();
    // Each subkey is the entry's index padded to three digits. a.png was pushed last and is "000",
    // so b.tif, pinned at index 1, is "001".
    EXPECT_EQ(SubKeys(), (std::vector<std::string>{"000", "001"}));
    TRegValue v;
    ASSERT_TRUE(Store().ReadValue(Path("Storage\\Recent\\001"), "LongName", v));
    EXPECT_EQ(v, TRegValue::Sz("/d/b.tif"));
    ASSERT_TRUE(Store().ReadValue(Path("Storage\\Recent\\001"), "Pinned", v));
    EXPECT_EQ(v, TRegValue::Dword(1));
    ASSERT_TRUE(Store().ReadValue(Path("Storage\\Recent\\001"), "ImageIndex", v));
    // 89 is the number stored for RecentIconSequence, the icon b.tif was pushed with. It is
    // written out so that a change of the constant, which would alter the meaning of files already
    // stored, fails here.
    EXPECT_EQ(v, TRegValue::Dword(89));

    // A second list starts empty, so what it holds after reading can come only from the store.
    TRecentList again;
    again.ReadFromRegistry();
    EXPECT_EQ(Names(again), Names(list));
    EXPECT_TRUE(again.Entries()[1].Pinned);
    EXPECT_EQ(again.Entries()[1].ImageIndex, RecentIconSequence);

    // an empty list leaves no entry behind
    TRecentList().SaveToRegistry();
    // Saving must remove the subkeys of the earlier, longer list, or the old entries would return
    // at the next read. The parent key itself stays.
    EXPECT_TRUE(SubKeys().empty());
    EXPECT_TRUE(Store().KeyExists(Path("Storage\\Recent")));
}

TEST_F(RecentListTest, ReadingTakesTheFirstEntriesUpToTheLimitAndSkipsEmptyNames) {
    // Stores "000" to "024", five more than the usual limit of 20.
    for (int i = 0; i < 25; ++i) PutEntry(Format("%.3d", {i}), "/d/f" + std::to_string(i) + ".tif");
    PutEntry("002", "");  // no name: no entry
    TRecentList list;
    list.ReadFromRegistry();
    // The limit counts the stored entries looked at, not those kept: "000" to "019" are read and
    // the nameless "002" is skipped, leaving 19. Entry 20 is not fetched to fill the gap, so f19
    // is the last, and f3 moves up to index 2.
    ASSERT_EQ(list.Count(), 19);
    EXPECT_EQ(list.LongName(0), "/d/f0.tif");
    EXPECT_EQ(list.LongName(2), "/d/f3.tif");
    EXPECT_EQ(list.LongName(18), "/d/f19.tif");
    EXPECT_EQ(list.Entries()[0].ImageIndex, RecentIconImage);  // the default icon

    // past a thousand entries the order holds
    ShellSettings().MaxRecentDocs = 1200;
    // Adds 1001 files to the 19 already there, giving 1020 entries, below the limit of 1200. From
    // index 1000 on the subkey names have four digits, and sorted as text "1000" would come before
    // "101", so the reader has to order them by number.
    for (int i = 0; i < 1001; ++i) list.PushFile("/e/" + std::to_string(1000 - i), RecentIconImage);
    list.SaveToRegistry();
    TRecentList big;
    big.ReadFromRegistry();
    EXPECT_EQ(Names(big), Names(list));
}

TEST_F(RecentListTest, ClearingMissingFilesLeavesNetworkMountsUntested) {
    const std::string here = Files.File("here.tif");
    Files.Write("here.tif", "x");
    TRecentList list;
    list.PushFile("/net/lab/image.tif", RecentIconImage);
    list.PushFile(Files.File("gone.tif"), RecentIconImage);
    list.PushFile(here, RecentIconImage);
    // Stands in for the mount lookup: rfind with start 0 matches only at the beginning, so this is
    // a prefix test.
    list.IsNetworkPath = [](const std::string& Name) { return Name.rfind("/net/", 0) == 0; };
    std::vector<std::string> tested;
    // Records each name asked about and reports only here.tif as present, so the test sees both
    // the outcome and which paths were touched.
    list.FileExists = [&](const std::string& Name) {
        tested.push_back(Name);
        return Name == here;
    };
    // With false, network paths are kept without a test. The list is here, gone, network: the
    // first two are tested and gone.tif is dropped.
    list.Validate(false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{here, "/net/lab/image.tif"}));
    EXPECT_EQ(tested.size(), 2u);  // the network path was never looked at
    list.Validate(true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{here}));
}

// The real test of a file's presence: a file deleted, replaced by a folder
// or behind a broken link is missing; one reached through a link is there.
TEST_F(RecentListTest, ClearingMissingFilesTakesFoldersAndBrokenLinksForMissing) {
    Files.Write("kept.tif", "x");
    Files.Write("linked-to.tif", "x");
    std::filesystem::create_directory(Files.File("now-a-folder.tif"));
    std::filesystem::create_symlink(Files.File("linked-to.tif"), Files.File("link.tif"));
    // The target nowhere.tif is never created, so the link exists but leads nowhere. The link made
    // before it points at a real file.
    std::filesystem::create_symlink(Files.File("nowhere.tif"), Files.File("broken.tif"));
    TRecentList list;
    for (const char* name : {"kept.tif", "deleted.tif", "now-a-folder.tif", "link.tif", "broken.tif"})
        list.PushFile(Files.File(name), RecentIconImage);
    // Passing true has each path tested, whatever kind of mount the test folder lies on.
    list.Validate(true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{Files.File("link.tif"), Files.File("kept.tif")}));
}

TEST(RecentMounts, TheLongestMountPointDecides) {
    // Lines in the form of the Linux mount table: device, mount point, type, options. A blank
    // within a mount point is written as octal \040 and must be decoded before comparing. The last
    // line has too few fields and must be passed over.
    const std::string table =
        "/dev/sda1 / ext4 rw 0 0\n"
        "server:/export /mnt/lab nfs4 rw 0 0\n"
        "/dev/sdb1 /mnt/lab/local ext4 rw 0 0\n"
        "//nas/share /media/my\\040share cifs rw 0 0\n"
        "user@host: /home/u/remote fuse.sshfs rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "broken line\n";
    EXPECT_TRUE(IsOnNetworkMount("/mnt/lab/a.tif", table));
    EXPECT_TRUE(IsOnNetworkMount("/mnt/lab", table));
    // Both /mnt/lab and /mnt/lab/local contain this file; the longer one is ext4, so the file is
    // local.
    EXPECT_FALSE(IsOnNetworkMount("/mnt/lab/local/a.tif", table));
    // A mount point matches whole path components only. "/mnt/laboratory" merely starts with the
    // same letters, so the root mount decides.
    EXPECT_FALSE(IsOnNetworkMount("/mnt/laboratory/a.tif", table));
    EXPECT_TRUE(IsOnNetworkMount("/media/my share/a.tif", table));
    EXPECT_TRUE(IsOnNetworkMount("/home/u/remote/x.png", table));
    EXPECT_FALSE(IsOnNetworkMount("/tmp/x.png", table));
    // A relative path lies under no mount point and counts as local.
    EXPECT_FALSE(IsOnNetworkMount("relative/x.png", table));
    // a later mount on the same point hides the earlier
    EXPECT_FALSE(IsOnNetworkMount("/mnt/lab/a.tif", table + "/dev/sdc1 /mnt/lab ext4 rw 0 0\n"));
}

TEST_F(RecentListTest, FilesOpenedAndSavedThroughTheCommandsComeFirst) {
    TRecentList list;
    // From here on the server's open and save events feed the list; the test pushes nothing
    // itself.
    list.AddEvents(Server.get());
    auto* single = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    single->SetImage(TArray::Create(dtUInt16, 1, 8, 8));
    SaveAgent(single, Files.File("one.tif"), ffTiff);
    auto* stack = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    // The third dimension of 3 makes this a stack, which is what earns it the sequence icon; the
    // single image above gets the plain one.
    stack->SetImage(TArray::Create(dtUInt16, 1, 8, 8, 3));
    SaveAgent(stack, Files.File("stack.tif"), ffTiff);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.LongName(0), Files.File("stack.tif"));
    EXPECT_EQ(list.Entries()[0].ImageIndex, RecentIconSequence);
    EXPECT_EQ(list.Entries()[1].ImageIndex, RecentIconImage);

    // closed and opened again: the entry keeps its place
    Server->Agents()->FreeAgents();
    // one.tif is already listed at index 1, so opening it does not lift it to the top. Only after
    // its removal below does opening it count as new and put it first.
    OpenImageFile(Files.File("one.tif"), ffAll, false);
    EXPECT_EQ(list.LongName(1), Files.File("one.tif"));
    list.RemoveFile(1);
    Server->Agents()->FreeAgents();
    OpenImageFile(Files.File("one.tif"), ffAll, false);
    EXPECT_EQ(list.LongName(0), Files.File("one.tif"));
    EXPECT_EQ(list.Entries()[0].ImageIndex, RecentIconImage);

    list.RemoveEvents();
    Server->Agents()->FreeAgents();
    OpenImageFile(Files.File("stack.tif"), ffAll, false);
    EXPECT_EQ(list.LongName(0), Files.File("one.tif"));
}

TEST_F(RecentListTest, ADocumentWithoutItsFileAddsNothingUntilSaved) {
    TRecentList list;
    list.AddEvents(Server.get());
    auto* doc = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    doc->SetImage(TArray::Create(dtUInt16, 1, 8, 8));
    SaveAgent(doc, Files.File("t1.tif"), ffTiff);
    auto* other = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
    other->SetImage(TArray::Create(dtUInt16, 1, 8, 8));
    SaveAgent(other, Files.File("t1.qxml"), ffXml);
    Server->Agents()->FreeAgents();
    // Both saves above were listed. Removing index 0 twice empties the list, as the second entry
    // moves up after the first removal.
    list.RemoveFile(0);
    list.RemoveFile(0);
    OpenImageFile(Files.File("t1.tif"), ffAll, false);
    ASSERT_EQ(Names(list), std::vector<std::string>{Files.File("t1.tif")});

    // t1.qxml opened beside t1.tif and renamed: its name leads to no file yet
    TScriptedTaskDialogs tasks;
    // Answers the question that opening t1.qxml raises while t1.tif is open. Rename gives the new
    // document the name "t1(2).qxml", which is not on disk, so the open event must add nothing.
    tasks.Answers = {mrOpenRename};
    OpenImageFile(Files.File("t1.qxml"), ffAll, false);
    ASSERT_EQ(Server->Agents()->Count(), 2);
    TAgentInterface* renamed = Server->Agents()->GetAgents(1);
    EXPECT_EQ(renamed->LongName(), Files.File("t1(2).qxml"));
    EXPECT_EQ(Names(list), std::vector<std::string>{Files.File("t1.tif")});

    // its first save makes the file, which then comes first
    SaveAgent(renamed, {}, ffAll);
    // The save was given an empty name and ffAll, and so used the document's own name.
    EXPECT_EQ(Names(list), (std::vector<std::string>{Files.File("t1(2).qxml"), Files.File("t1.tif")}));

    // a document named after a folder, a pipe or nothing on disk adds nothing
    std::filesystem::create_directory(Files.File("dir.tif"));
    for (const std::string& name : {Files.File("dir.tif"), Files.File("gone.tif"), std::string()}) {
        // Renames the document in memory and raises the save event without writing a file, so the
        // list has to check the disk itself. The count stays at the two entries from above.
        renamed->SetLongName(name);
        Server->SignalFileSave(renamed);
        EXPECT_EQ(list.Count(), 2) << name;
    }
}

}  // namespace
}  // namespace apptest

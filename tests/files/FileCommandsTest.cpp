#include "files/FileCommands.h"

#include <gtest/gtest.h>

#include "core/AppSettings.h"
#include "support/FakeDocuments.h"
#include "support/TempFolder.h"

namespace {

struct TSaveWatch : TObject {
    std::vector<TAgentInterface*> Saved;
    void Handle(TAgentInterface* Agent) { Saved.push_back(Agent); }
};

class SaveToDefaultFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = UserFolderPath();
        SetUserFolderPath(folder.Path());
        SetAutoSubFolders(true);
        server.OnFileSave()->Add(&watch, &TSaveWatch::Handle);
    }
    void TearDown() override {
        SetUserFolderPath(previous);
        SetAutoSubFolders(true);
    }
    TAgentInterface* Capture(const std::string& shortName, const std::string& prefix) {
        TAgentInterface* a = server.CreateImageAgent();
        a->SetShortName(shortName);
        a->SetPrefix(prefix);
        a->SetNoName(true);
        return a;
    }
    TTempFolder folder;
    std::string previous;
    TFakeServer server;
    TSaveWatch watch;
};

TEST_F(SaveToDefaultFolderTest, SavesIntoThePrefixFolderUnderAUniqueName) {
    TAgentInterface* a = Capture("Image_0001.tif", "Cells");
    ASSERT_TRUE(SaveToDefaultFolder(a));
    const auto& requests = static_cast<TFakeAgent*>(a)->SaveRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Name, folder.File("Cells/Image_0001.tif"));
    EXPECT_EQ(requests[0].FId, ffTiff);
    EXPECT_EQ(a->LongName(), folder.File("Cells/Image_0001.tif"));
    EXPECT_FALSE(a->NoName());
    EXPECT_FALSE(a->Modified());
    EXPECT_EQ(watch.Saved, std::vector<TAgentInterface*>{a});

    // the fake writes nothing: make the file exist, then save a second capture of that name
    folder.Write("Cells/Image_0001.tif", "tiff");
    TAgentInterface* b = Capture("Image_0001.tif", "Cells");
    ASSERT_TRUE(SaveToDefaultFolder(b));
    EXPECT_EQ(static_cast<TFakeAgent*>(b)->SaveRequests()[0].Name, folder.File("Cells/Image_0001 (2).tif"));
    // no other document is called "Image_0001 (2)", so b takes the name of its file
    EXPECT_EQ(b->ItemName(), "Image_0001 (2)");
}

TEST_F(SaveToDefaultFolderTest, APrefixThatIsNoFolderNameAndTheSwitchOffSaveIntoTheUserFolder) {
    TAgentInterface* a = Capture("a.tif", "../escape");
    ASSERT_TRUE(SaveToDefaultFolder(a));
    EXPECT_EQ(static_cast<TFakeAgent*>(a)->SaveRequests()[0].Name, folder.File("a.tif"));

    SetAutoSubFolders(false);
    TAgentInterface* b = Capture("b.tif", "Cells");
    ASSERT_TRUE(SaveToDefaultFolder(b));
    EXPECT_EQ(static_cast<TFakeAgent*>(b)->SaveRequests()[0].Name, folder.File("b.tif"));

    EXPECT_FALSE(SaveToDefaultFolder(nullptr));
    TFakeAgent plain(nullptr);  // cannot be saved
    EXPECT_FALSE(SaveToDefaultFolder(&plain));
    EXPECT_TRUE(plain.SaveRequests().empty());
}

}  // namespace

#include "camera/driver/ZorvikLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikTrace.h"
#include "platform/base/DebugOutput.h"
#include "support/TempFolder.h"

#ifdef SIMDRIVER_LIBRARY

namespace {

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        RemoveZorvikTrace();
        UnloadZorvikLibrary();
        SetDebugOutputSink(nullptr);
    }
};

TEST_F(LibraryTest, LoadsBindsAndTalksToTheDriver) {
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    ASSERT_TRUE(IsZorvikLibraryLoaded());
    ASSERT_TRUE(qv_zorvik_init());
    uint16_t version = 0;
    EXPECT_TRUE(qv_zorvik_get_ver(&version));
    EXPECT_GT(version, 0);
    int16_t count = -1;
    EXPECT_TRUE(qv_cam_get_total(&count));
    EXPECT_GE(count, 1);
    EXPECT_TRUE(qv_zorvik_uninit());
    UnloadZorvikLibrary();
    EXPECT_FALSE(IsZorvikLibraryLoaded());
    UnloadZorvikLibrary();  // twice is harmless
    // a call after unloading fails instead of jumping into the freed library
    EXPECT_EQ(qv_zorvik_init(), 0);
    // and the library loads again; loading over a loaded library replaces it
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    InstallZorvikTrace();
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    EXPECT_TRUE(IsZorvikLibraryLoaded());
    EXPECT_FALSE(IsZorvikTraceInstalled());  // the trace went with the library it wrapped
    EXPECT_TRUE(qv_zorvik_init());
    EXPECT_TRUE(qv_zorvik_uninit());
}

TEST_F(LibraryTest, FailuresRaiseTheirExceptionAndLeaveNothingLoaded) {
    auto expectFailure = [](const std::string& path, auto tag) {
        using E = decltype(tag);
        try {
            LoadZorvikLibrary(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const E&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << path << ": " << e.what();
        }
        EXPECT_FALSE(IsZorvikLibraryLoaded()) << path;
    };
    TTempFolder folder;
    std::filesystem::path dir = folder.Path();
    folder.Write("notalibrary.so", "this is text, not a library\n");

    expectFailure((dir / "missing.so").string(), EZorvikSearchFail(""));
    expectFailure(dir.string(), EZorvikSearchFail(""));  // a folder
    expectFailure("libzorvik64.so", EZorvikSearchFail(""));  // a bare name is never searched for
    expectFailure((dir / "notalibrary.so").string(), EZorvikLoadFail(""));

    try {
        LoadZorvikLibrary(SIMDRIVER_LIBRARY_NO_SET_PARAM);
        ADD_FAILURE();
    } catch (const EZorvikLinkFail& e) {
        EXPECT_EQ(e.Function(), TZorvikFunction::fn_set_param);
        EXPECT_EQ(e.Details(), "qv_set_param");
    }
    EXPECT_FALSE(IsZorvikLibraryLoaded());
    try {
        LoadZorvikLibrary(SIMDRIVER_LIBRARY_NO_NAME_ABORT);
        ADD_FAILURE();
    } catch (const EZorvikLinkFail& e) {
        EXPECT_EQ(e.Function(), TZorvikFunction::fn_cam_get_name);  // the first missing, in binding order
    }
    EXPECT_FALSE(IsZorvikLibraryLoaded());
}

TEST_F(LibraryTest, TheTraceWrapsTheRealDriverAndUnloadingRemovesIt) {
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    std::vector<std::string> lines;
    SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
    InstallZorvikTrace();
    ASSERT_TRUE(qv_zorvik_init());
    int16_t count = 0;
    qv_cam_get_total(&count);
    char name[ZORVIK_CAM_NAME_LEN] = {};
    ASSERT_TRUE(qv_cam_get_name(0, name));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "      qv_zorvik_init()");
    EXPECT_EQ(lines[1], "      qv_cam_get_total( Count: " + std::to_string(count) + " )");
    EXPECT_EQ(lines[2], "      qv_cam_get_name( iCam: 0, Name: \"" + std::string(name) + "\" )");
    qv_zorvik_uninit();
    UnloadZorvikLibrary();  // takes the trace out with the library
    EXPECT_FALSE(IsZorvikTraceInstalled());
    lines.clear();
    EXPECT_EQ(qv_zorvik_init(), 0);
    EXPECT_TRUE(lines.empty());
}

}  // namespace

#endif

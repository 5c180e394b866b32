#include "camera/driver/ZorvikLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    // a pipe (opening it would wait for a writer), a device and a loop of links
    ASSERT_EQ(::mkfifo((dir / "pipe.so").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "device.so");
    std::filesystem::create_symlink("loop.so", dir / "loop.so");
    for (const char* name : {"pipe.so", "device.so", "loop.so"})
        expectFailure((dir / name).string(), EZorvikSearchFail(""));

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

TEST_F(LibraryTest, ATraceInstalledBeforeLoadingTracesTheLoadedDriver) {
    std::vector<std::string> lines;
    SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
    InstallZorvikTrace();
    EXPECT_EQ(qv_zorvik_init(), 0);  // nothing loaded: the stand-in fails, traced
    LoadZorvikLibrary(SIMDRIVER_LIBRARY);
    EXPECT_TRUE(IsZorvikTraceInstalled());
    ASSERT_TRUE(qv_zorvik_init());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FAIL: qv_zorvik_init()");
    EXPECT_EQ(lines[1], "      qv_zorvik_init()");
    // removing the trace leaves the driver's own functions, not the stand-ins
    RemoveZorvikTrace();
    int16_t count = 0;
    EXPECT_TRUE(qv_cam_get_total(&count));
    EXPECT_GE(count, 1);
    EXPECT_TRUE(qv_zorvik_uninit());
    EXPECT_EQ(lines.size(), 2u);
    // a failed load keeps the trace as it was, over the stand-ins
    UnloadZorvikLibrary();
    InstallZorvikTrace();
    EXPECT_THROW(LoadZorvikLibrary(SIMDRIVER_LIBRARY_NO_SET_PARAM), EZorvikLinkFail);
    EXPECT_TRUE(IsZorvikTraceInstalled());
    EXPECT_EQ(qv_zorvik_init(), 0);
    RemoveZorvikTrace();
    EXPECT_EQ(qv_zorvik_init(), 0);
}

// The end in the file of the last segment the system loader maps.
std::uint64_t EndOfLoadedPart(const std::string& image) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    std::uint64_t end = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, image.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD) end = std::max<std::uint64_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

TEST_F(LibraryTest, ADriverFileCutShortIsRefusedBeforeTheSystemLoaderMapsIt) {
    std::ifstream in(SIMDRIVER_LIBRARY, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
    const std::uint64_t loaded = EndOfLoadedPart(image);
    ASSERT_GT(loaded, 4096u);
    ASSERT_LE(loaded, image.size());
    TTempFolder folder;
    // Each cut leaves a file whose mapped pages lie partly past its end: the
    // system loader faults on them (a bus error) unless the file is refused first.
    const std::uint64_t cuts[] = {0, 16, sizeof(Elf64_Ehdr), sizeof(Elf64_Ehdr) + 100, loaded / 2, loaded - 4096,
                                  loaded - 1};
    for (std::uint64_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::string name = "cut" + std::to_string(cut) + ".so";
        folder.Write(name, image.substr(0, cut));
        EXPECT_THROW(LoadZorvikLibrary(folder.File(name)), EZorvikLoadFail);
        EXPECT_FALSE(IsZorvikLibraryLoaded());
    }
    // what lies after the mapped part (section headers, symbols) is not needed
    folder.Write("whole.so", image.substr(0, loaded));
    LoadZorvikLibrary(folder.File("whole.so"));
    EXPECT_TRUE(IsZorvikLibraryLoaded());
    EXPECT_TRUE(qv_zorvik_init());
    EXPECT_TRUE(qv_zorvik_uninit());
}

}  // namespace

#endif

/*
 * Pins down how a file error turns a numeric code into text and how the error classes relate. A
 * code is looked up in a fixed table, an unlisted code falls back to a general text, and free text
 * travels under a code of its own. The class that is thrown tells which kind of file failed, while
 * one handler for the base class still catches it. The last test swaps the process-wide presenter
 * that receives shown errors and must put the old one back.
 */
#include "files/FileErrors.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(EFileError, MessageComesFromTheCodeTable) {
    EXPECT_EQ(EFileError(2).Message(), "Error writing file");
    // Text given along with a listed code is dropped in favour of the table's text.
    EXPECT_EQ(EFileError(2, "ignored").Message(), "Error writing file");
    EXPECT_EQ(EClipboardError(70).Message(), "Invalid memory handle");
    EXPECT_EQ(EFileError(114).Message(), "Not enough frames to encode as video");
    // These numbers lie outside the table, some just past a listed one, such as 36 after 35. The
    // text becomes general but the number is kept, so a caller can still tell them apart.
    for (int code : {0, 16, 25, 36, 115}) {
        EFileError e(code);
        EXPECT_EQ(e.Message(), "General file error");
        EXPECT_EQ(e.Code(), code);
    }
    // Free text is kept as given, even when empty, and does not fall back to the general text; 500
    // marks such errors.
    EFileError free = EFileError::CreateExt("");
    EXPECT_EQ(free.Message(), "");
    EXPECT_EQ(free.Code(), 500);
    EXPECT_EQ(EFileError::CreateExt("Disk gone").Message(), "Disk gone");
}

TEST(EFileError, EveryCodeOfTheTableAndTheFamily) {
    // Codes 2, 70 and 114 are missing here because the test above checks them. A new code needs
    // its row here.
    const std::pair<int, const char*> table[] = {
        {1, "Error reading file"}, {3, "Invalid image file"}, {4, "File contains unsupported features"},
        {5, "Unsupported image bit depth"}, {6, "Unsupported pixel type"}, {7, "Unsupported compression scheme"},
        {8, "That file is already in use"}, {9, "Incorrect file format specified"}, {10, "Unknown file format"},
        {11, "Unable to create window"}, {12, "The requested format is read-only"},
        {13, "The requested format is save-only"}, {14, "File name contains invalid characters or is empty"},
        {15, "The format holds a single frame and cannot save an image sequence"},
        {20, "Essential TIFF tags are missing"}, {21, "File contains mismatched frames"},
        {22, "Unsupported image interleaving scheme"},
        {23, "LZW compression is not supported for this data format"}, {24, "Tiled TIFF files are not supported"},
        {30, "Image type is incompatible with Windows bitmap"}, {35, "Image type cannot be saved in JPEG format"},
        {38, "Image type cannot be saved in PNG format"}, {40, "Invalid FITS file"},
        {41, "Invalid FITS boolean value"}, {42, "Invalid FITS card"}, {43, "Invalid FITS numeric value"},
        {44, "Essential FITS elements are missing"}, {45, "Image type is incompatible with FITS format"},
        {50, "Invalid QXML file"}, {51, "Syntax error in QXML file (missing root)"},
        {52, "Essential data not found in QXML file"}, {53, "Invalid image found in QXML file"},
        {54, "Invalid spectrum found in QXML file"}, {55, "Invalid spectrum calibration in QXML file"},
        {60, "File is too small to contain image"}, {80, "Unable to open XLS file (Excel must be installed)"},
        {81, "Unable to save XLS file (Excel must be installed)"}, {82, "Unable to exchange data with Microsoft Excel"},
        {90, "Unable to exchange data with Microsoft Word"}, {100, "Syntax error in source module"},
        {101, "Compile error in protected module"}, {102, "Error running protected module"},
        {110, "Could not load video compression libraries"}, {111, "Unable to create video compression task"},
        {112, "Unable to establish video encoding parameters"}, {113, "Video encoding has failed"},
    };
    // The second argument shows for each row that extra text never replaces the table's; the
    // streamed code names the row that fails.
    for (const auto& [code, text] : table) EXPECT_EQ(EFileError(code, "x").Message(), text) << code;

    // the class tells the format; every one is caught as a file error
    auto code = [](auto raise) {
        // Gives 0 when nothing is thrown; an exception outside the EFileError family passes
        // through and fails the test.
        try {
            raise();
        } catch (const EFileError& e) {
            return e.Code();
        }
        return 0;
    };
    EXPECT_EQ(code([] { throw ETiffError(24); }), 24);
    EXPECT_EQ(code([] { throw EBitmapError(30); }), 30);
    EXPECT_EQ(code([] { throw EPngError(38); }), 38);
    EXPECT_EQ(code([] { throw EVideoError(113); }), 113);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_TRUE((std::is_base_of_v<EImageFileError, ETiffError>));
    EXPECT_TRUE((std::is_base_of_v<EImageFileError, EPngError>));
    // A handler for image file errors therefore lets video and clipboard errors pass.
    EXPECT_FALSE((std::is_base_of_v<EImageFileError, EVideoError>));
    EXPECT_FALSE((std::is_base_of_v<EImageFileError, EClipboardError>));
}

TEST(EFileError, ShowFileErrorGoesToThePresenterOrTheDebuggerOutput) {
    // Static, so the lambda can write to it without a capture.
    static std::string shown;
    TFileErrorPresenter previous = SetFileErrorPresenter([](const std::string& text) { shown = text; });
    ShowFileError("Invalid image file", "/data/a.tif");
    EXPECT_EQ(shown, "Invalid image file\r\n/data/a.tif");
    // Without this, later errors would still go to this test's lambda.
    SetFileErrorPresenter(previous);
}

}  // namespace

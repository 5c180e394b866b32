#include "core/FormatDefs.h"

#include <gtest/gtest.h>

namespace {

// The list the application server makes.
TFormatList ApplicationList() {
    return TFormatList({ffAll, ffTiff, ffBigTiff, ffJpeg, ffPng, ffBitmap, ffXml, ffExport, ffMpeg, ffAvi,
                        ffQuickTime});
}

std::vector<TFormatId> Ids(const TFormatArray& a) {
    std::vector<TFormatId> ids;
    for (const TFileFormat& f : a) ids.push_back(f.FFormatId);
    return ids;
}

TEST(TFormatList, ExtensionOfAFormatInTheListAndOfOneOutsideIt) {
    TFormatList list = ApplicationList();
    EXPECT_EQ(list.Count(), 11);
    EXPECT_EQ(list.Extension(ffTiff), ".tif");
    EXPECT_EQ(list.Extension(ffBigTiff), ".tif");
    EXPECT_EQ(list.Extension(ffXml), ".qxml");
    EXPECT_EQ(list.Extension(ffMpeg), ".mp4");
    EXPECT_EQ(list.Extension(ffFits), ".");  // not in the list
    EXPECT_EQ(list.FindFormatById(ffJpeg).FFormatId, ffJpeg);
    EXPECT_TRUE(list.FindFormatById(ffCsv).IsNull());
    EXPECT_EQ(FormatDefaultExt(ffCsv), ".csv");
}

TEST(TFormatList, GetFormatsByClassAndByImage) {
    TFormatList list = ApplicationList();
    using V = std::vector<TFormatId>;
    const V imageSave{ffNull, ffTiff, ffBigTiff, ffJpeg, ffPng, ffBitmap, ffXml, ffExport};
    EXPECT_EQ(Ids(list.GetFormats(fcImage, faSave)), imageSave);
    EXPECT_EQ(Ids(list.GetFormats(fcAll, faOpen)), (V{ffNull, ffAll, ffTiff, ffJpeg, ffPng, ffBitmap, ffXml}));
    EXPECT_EQ(Ids(list.GetFormats(fcTable, faSave)), V{ffNull});

    TArray stack = TArray::CreateTemplate(dtUInt16, 1, 4, 4, 1, 10);
    EXPECT_EQ(Ids(list.GetFormats(stack)), (V{ffNull, ffTiff, ffBigTiff, ffXml}));
    TArray colour = TArray::CreateTemplate(dtColor8, 1, 4, 4);
    EXPECT_EQ(Ids(list.GetFormats(colour)), (V{ffNull, ffTiff, ffBigTiff, ffJpeg, ffPng, ffBitmap, ffXml}));
    EXPECT_EQ(Ids(list.GetFormats(TArray::Null())), imageSave);

    TFormatList empty(TFormatIdSet{});
    EXPECT_TRUE(empty.GetFormats(fcImage, faSave).empty());
}

TEST(TFileFormat, RecordsOfTheTable) {
    TFileFormat tiff = TFileFormat::Create(ffTiff);
    EXPECT_TRUE(tiff.CanSaveType(dtComplex64));
    EXPECT_FALSE(tiff.CanSaveType(dtNull));
    EXPECT_TRUE(tiff.CanSaveMovies());
    EXPECT_TRUE(tiff.FSaveDefault.Contains(fcImage));
    TFileFormat jpeg = TFileFormat::Create(ffJpeg);
    EXPECT_TRUE(jpeg.CanSaveType(dtColor8));
    EXPECT_FALSE(jpeg.CanSaveType(dtUInt16));
    EXPECT_EQ(TFileFormat::Create(ffNull), TFileFormat::Null());
    EXPECT_EQ(sizeof(TFormatId), 1u);
    EXPECT_EQ(sizeof(TFormatIdSet), 4u);
}

}  // namespace

#include "files/FileErrors.h"

namespace {

TEST(EFileError, MessageComesFromTheCodeTable) {
    EXPECT_EQ(EFileError(2).Message(), "Error writing file");
    EXPECT_EQ(EFileError(2, "ignored").Message(), "Error writing file");
    EXPECT_EQ(EClipboardError(70).Message(), "Invalid memory handle");
    EXPECT_EQ(EFileError(114).Message(), "Not enough frames to encode as video");
    for (int code : {0, 15, 25, 36, 115}) {
        EFileError e(code);
        EXPECT_EQ(e.Message(), "General file error");
        EXPECT_EQ(e.Code(), code);
    }
    EFileError free = EFileError::CreateExt("");
    EXPECT_EQ(free.Message(), "");
    EXPECT_EQ(free.Code(), 500);
}

}  // namespace

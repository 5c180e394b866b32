/*
 * Checks the table of file formats and the list that picks from it for open and save dialogs. Each
 * test that needs a list builds its own, so the tests share no state. Members of the list answer
 * for its own formats and give a neutral value for others, while TFileFormat::Create and the free
 * functions reach the whole table: ffCsv has the extension .csv there although the list does not
 * find it. Filter texts and index lists have to stay in step, as a position in one selects the
 * entry in the other.
 */
#include "core/FormatDefs.h"

#include <gtest/gtest.h>

namespace {

// The list the application server makes.
TFormatList ApplicationList() { return TFormatList(ApplicationFormats()); }

// Reduces the records to their ids, so that one comparison covers both the choice and its order.
std::vector<TFormatId> Ids(const TFormatArray& a) {
    std::vector<TFormatId> ids;
    for (const TFileFormat& f : a) ids.push_back(f.FFormatId);
    return ids;
}

// ffTiff and ffBigTiff share .tif, so an extension does not lead back to one format. A format
// outside the list gives a single dot instead of failing.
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
    // ffNull takes position 0, which makes the first real format number 1. It is there even when
    // nothing matches, as for fcTable below; an empty list alone gives an empty result.
    const V imageSave{ffNull, ffTiff, ffBigTiff, ffJpeg, ffPng, ffBitmap, ffXml, ffExport};
    EXPECT_EQ(Ids(list.GetFormats(fcImage, faSave)), imageSave);
    EXPECT_EQ(Ids(list.GetFormats(fcAll, faOpen)), (V{ffNull, ffAll, ffTiff, ffJpeg, ffPng, ffBitmap, ffXml}));
    EXPECT_EQ(Ids(list.GetFormats(fcTable, faSave)), V{ffNull});

    // The array overload keeps the formats able to store this type and shape. Templates are enough
    // for that: 16-bit data with a last size of 10 drops JPEG, PNG and bitmap, and 8-bit colour
    // drops ffExport. A null array sets no limit and gives the image formats for saving.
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
    // Four bytes are 32 bits. If a set keeps one bit per id, ids must stay below 32, and a larger
    // set breaks this line.
    EXPECT_EQ(sizeof(TFormatIdSet), 4u);
}

TEST(TFormatList, FiltersAndIndexListsOfTheApplicationList) {
    TFormatList list = ApplicationList();
    // Text and mask alternate, with no bar at the end. The text may name fewer extensions than the
    // mask: *.tf8 is matched but not displayed.
    EXPECT_EQ(list.Filter(fcImage, faSave),
              "Tagged Image File Format (*.tif;*.tiff;*.btf)|*.tif;*.tiff;*.btf;*.tf8|"
              "BigTIFF Format (*.tif;*.tiff;*.btf)|*.tif;*.tiff;*.btf;*.tf8|"
              "JPEG File Interchange Format (*.jpg;*.jif;*.jpeg)|*.jpg;*.jif;*.jpeg|"
              "Portable Network Graphics (*.png)|*.png|"
              "Windows Bitmap (*.bmp;*.dib)|*.bmp;*.dib|"
              "Tanwick XML (*.qxml;*.xml;*.qrvx)|*.qxml;*.xml;*.qrvx|"
              "Raw Image Data (*.dat)|*.dat");
    // dtNull places no limit on the type, so the result equals the one for saving images. A real
    // type drops the formats that cannot hold it, which leaves three for dtComplex32.
    EXPECT_EQ(list.Filter(dtNull), list.Filter(fcImage, faSave));
    EXPECT_EQ(list.Filter(dtComplex32),
              "Tagged Image File Format (*.tif;*.tiff;*.btf)|*.tif;*.tiff;*.btf;*.tf8|"
              "BigTIFF Format (*.tif;*.tiff;*.btf)|*.tif;*.tiff;*.btf;*.tf8|"
              "Tanwick XML (*.qxml;*.xml;*.qrvx)|*.qxml;*.xml;*.qrvx");
    EXPECT_EQ(list.Filter(fcTable, faSave), "");
    EXPECT_EQ(list.Filter(ffPng), "Portable Network Graphics (*.png)|*.png");
    EXPECT_EQ(list.Filter(ffCsv), "");
    EXPECT_EQ(list.Filter(fcVideo, faSave),
              "MPEG-4 Video (*.mp4)|*.mp4|Windows Video (*.avi)|*.avi|QuickTime Movie (*.mov)|*.mov");
    EXPECT_EQ(list.FilterExt(ffXml), "*.qxml;*.xml;*.qrvx");
    EXPECT_EQ(list.FilterExt(ffFits), "");

    using I = TFormatIndex;
    // With ffNull at position 0, the entries of the filter count from 1: in the video filter
    // above, AVI is the second pair and ffAvi stands at position 2 here.
    EXPECT_EQ(list.FormatIndex(fcAll, faOpen), (I{ffNull, ffAll, ffTiff, ffJpeg, ffPng, ffBitmap, ffXml}));
    EXPECT_EQ(list.FormatIndex(fcImage, faOpen), (I{ffNull, ffAll, ffTiff, ffJpeg, ffPng, ffBitmap, ffXml}));
    EXPECT_EQ(list.FormatIndex(fcVideo, faSave), (I{ffNull, ffMpeg, ffAvi, ffQuickTime}));
    EXPECT_EQ(list.FormatIndex(fcImage, static_cast<TFileAction>(2)), I{ffNull});  // no such action
    EXPECT_TRUE(TFormatList(TFormatIdSet{}).FormatIndex(fcAll, faOpen).empty());
    // The count leaves out ffNull: the index list for the same arguments has seven ids, the count
    // is 6.
    EXPECT_EQ(list.FormatCount(fcAll, faOpen), 6);
    EXPECT_EQ(list.FormatCount(fcImage, faSave), 7);
    EXPECT_EQ(list.FormatCount(fcTable, faOpen), 1);  // "All Files"
}

TEST(TFormatList, ClassesDefaultsAndWildcards) {
    TFormatList list = ApplicationList();
    EXPECT_EQ(list.DefaultFormat(fcImage), ffTiff);
    EXPECT_EQ(list.DefaultFormat(fcSpectrum), ffXml);
    EXPECT_EQ(list.DefaultFormat(fcVideo), ffMpeg);
    // No format of the list belongs to fcTable, so the default falls back to ffAll.
    EXPECT_EQ(list.DefaultFormat(fcTable), ffAll);
    // FormatClass names one class, although a format can belong to several: ffXml answers fcImage
    // here and still passes IsClassFormat for fcSpectrum. Ask IsClassFormat when membership
    // matters.
    EXPECT_EQ(list.FormatClass(ffXml), fcImage);
    EXPECT_EQ(list.FormatClass(ffMpeg), fcImage);
    EXPECT_EQ(list.FormatClass(ffCsv), fcAll);  // not in the list
    EXPECT_TRUE(list.IsOpenFormat(ffTiff));
    EXPECT_FALSE(list.IsOpenFormat(ffBigTiff));
    EXPECT_TRUE(list.IsSaveFormat(ffBigTiff));
    EXPECT_FALSE(list.IsSaveFormat(ffAll));
    EXPECT_FALSE(list.IsSaveFormat(ffText));  // not in the list
    EXPECT_TRUE(list.IsClassFormat(ffXml, fcSpectrum));
    EXPECT_TRUE(list.IsClassFormat(ffAll, fcImage));
    EXPECT_FALSE(list.IsClassFormat(ffExport, fcText));
    EXPECT_FALSE(list.IsClassFormat(ffFits, fcImage));
    EXPECT_TRUE(list.IsWildcardFormat(ffAll));
    EXPECT_FALSE(list.IsWildcardFormat(ffTiff));
    // ffPng is missing although it can be opened as an image, because its record does not have the
    // wildcard flag.
    EXPECT_EQ(list.WildcardSet(fcImage), (TFormatIdSet{ffTiff, ffJpeg, ffBitmap, ffXml}));
    EXPECT_EQ(list.WildcardSet(fcAll), (TFormatIdSet{ffTiff, ffJpeg, ffBitmap, ffXml}));
    EXPECT_EQ(list.WildcardSet(fcVideo), TFormatIdSet{});
}

TEST(TFormatList, FormatOfAFileName) {
    TFormatList list = ApplicationList();
    // The extension must equal a whole mask entry, in any letter case. Where two formats share it,
    // as for .tif, ffTiff is the answer, and an unknown or missing one gives ffAll.
    const std::pair<const char*, TFormatId> cases[] = {
        {"/a/b.tif", ffTiff},  {"/a/b.TIFF", ffTiff}, {"b.btf", ffTiff},    {"b.tf8", ffTiff},
        {"b.xml", ffXml},      {"b.qrvx", ffXml},     {"b.JPEG", ffJpeg},   {"b.dib", ffBitmap},
        {"b.mov", ffQuickTime}, {"b.dat", ffExport},  {"/a/b", ffAll},      {"a.", ffAll},
        {".tif", ffTiff},      {"b.xyz", ffAll},      {"b.csv", ffAll},
        // pieces of a mask entry are no extension of it
        {"b.t", ffAll},        {"b.ti", ffAll},       {"b.p", ffAll},       {"b.j", ffAll},
        {"b.if", ffAll},       {"b.*", ffAll},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(list.FormatId(name), id) << name;

    // Unlike FormatId, this looks through the whole table and compares default extensions: .tiff
    // finds nothing because ffTiff has .tif, while .xls finds a format the list lacks. Empty text
    // gives ffImport, not ffAll.
    EXPECT_EQ(FormatIdFromExt(".MP4"), ffMpeg);
    EXPECT_EQ(FormatIdFromExt(".tiff"), ffAll);
    EXPECT_EQ(FormatIdFromExt(".tif"), ffTiff);
    EXPECT_EQ(FormatIdFromExt(""), ffImport);
    EXPECT_EQ(FormatIdFromExt(".Qxml"), ffXml);
    EXPECT_EQ(FormatIdFromExt(".vx"), ffBronticExe);
    EXPECT_EQ(FormatIdFromExt(".xls"), ffExcel);
}

TEST(TFormatList, NormalFileNameForSaving) {
    TFormatList list = ApplicationList();
    // An extension from the format's own mask is kept as typed; another one stays in the name and
    // gets .tif after it. Dot folders are resolved, and an empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b", "/a/b.tif"},
        {"/a/b.TIFF", "/a/b.TIFF"},
        {"/a/b.png", "/a/b.png.tif"},  // the format's extension, whatever the name says
        {"/a/b.tf8", "/a/b.tf8"},
        {"/a/b.t", "/a/b.t.tif"},
        {"/a/./c/../b.tif", "/a/b.tif"},
        {"/a/'b.png'", "/a/b.png"},  // typed in quotes: taken literally
        {"'/a/b'", "/a/b"},
        {"\"/a/b c\"", "/a/b c"},
        {"", ""},
    };
    for (const auto& [name, normal] : cases) EXPECT_EQ(list.NormalFileName(name, ffTiff), normal) << name;
    EXPECT_EQ(list.NormalFileName("/a/b.xml", ffXml), "/a/b.xml");
    EXPECT_EQ(list.NormalFileName("/a/b", ffXml), "/a/b.qxml");
    // The dot is what Extension returns for a format outside the list, added to the name as it is.
    EXPECT_EQ(list.NormalFileName("/a/b", ffFits), "/a/b.");  // not in the list
}

TEST(TFileFormat, TextsOfTheTable) {
    EXPECT_EQ(FormatDisplayName(ffNull), "");
    EXPECT_EQ(FormatDisplayName(ffAll), "All Files (*.*)");
    // ffExternal has the same display text as ffAll but an empty mask, so the text does not tell
    // whether there is a mask.
    EXPECT_EQ(FormatDisplayName(ffExternal), "All Files (*.*)");
    EXPECT_EQ(FormatDisplayName(ffXml), "Tanwick XML (*.qxml;*.xml;*.qrvx)");
    EXPECT_EQ(FormatDisplayName(ffExcel), "Microsoft Office Excel Workbook (*.xls)");
    EXPECT_EQ(FormatFileMask(ffTiff), "*.tif;*.tiff;*.btf;*.tf8");
    EXPECT_EQ(FormatFileMask(ffExternal), "");
    EXPECT_EQ(FormatDefaultExt(ffBronticExe), ".vx");
    EXPECT_EQ(FormatRegId(ffBitmap), ".Dib");
    EXPECT_EQ(FormatRegName(ffBronticExe), "Brontic Protected Module");
    EXPECT_EQ(FormatRegId(ffMpeg), "");
    const TFileFormat xml = TFileFormat::Create(ffXml);
    EXPECT_TRUE(xml.GetWildcard());
    EXPECT_EQ(xml.GetRegIcon(), 5);
    EXPECT_EQ(xml.GetRegName(), "Tanwick XML");
    EXPECT_FALSE(TFileFormat::Create(ffPng).GetWildcard());
    // -1 means that the format has no icon of its own.
    EXPECT_EQ(TFileFormat::Create(ffCsv).GetRegIcon(), -1);
    EXPECT_EQ(TFileFormat::Create(ffBrontic).GetRegIcon(), 3);
    EXPECT_EQ(TFileFormat::Create(ffExport).GetDisplayName(), "Raw Image Data (*.dat)");
    // FITS stores its 16-bit integers signed, so unsigned data is refused.
    EXPECT_TRUE(TFileFormat::Create(ffFits).CanSaveType(dtInt16));
    EXPECT_FALSE(TFileFormat::Create(ffFits).CanSaveType(dtUInt16));
}

}  // namespace

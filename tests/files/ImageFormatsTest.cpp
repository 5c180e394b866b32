// Every image format end to end: the factories, and every format of the
// application's list with every element type it saves, through the save
// stream, the factory's writer and the commit, back through the read stream
// and the factory's reader, and through each format's independent reader.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "core/FormatDefs.h"
#include "core/Streams.h"
#include "core/TypeUtils.h"
#include "core/XmlUtils.h"
#include "files/BitmapFiles.h"
#include "files/FormatUtils.h"
#include "files/JpegFiles.h"
#include "files/PngFiles.h"
#include "files/RawFiles.h"
#include "files/TextFiles.h"
#include "files/TiffFiles.h"
#include "files/XmlFiles.h"
#include "support/ImageTools.h"
#include "support/IndependentReaders.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace {

// Checks the two image factories by the dynamic type of what they return, then sends a generated
// picture of each element type through writing and reading and compares the result. The factory
// test shares one memory stream among its readers and writers and empties it before each TIFF
// write. The round trip has a fixed order: write, destroy the writer, commit the stream, and only
// then open the file for reading. JPEG is compared by its signal-to-noise ratio, the other formats
// byte for byte.
TEST(FormatFactories, EveryIdGetsItsReaderAndWriter) {
    TBufferStream s;
    EXPECT_EQ(CreateImageReader(ffPng, nullptr), nullptr);
    EXPECT_EQ(CreateImageWriter(ffPng, nullptr), nullptr);
    auto reader = [&](TFormatId id) { return CreateImageReader(id, &s); };
    EXPECT_NE(dynamic_cast<TReadTiff*>(reader(ffTiff).get()), nullptr);
    EXPECT_NE(dynamic_cast<TReadTiff*>(reader(ffBigTiff).get()), nullptr);
    EXPECT_NE(dynamic_cast<TReadJpeg*>(reader(ffJpeg).get()), nullptr);
    EXPECT_NE(dynamic_cast<TReadPng*>(reader(ffPng).get()), nullptr);
    EXPECT_NE(dynamic_cast<TReadBitmap*>(reader(ffBitmap).get()), nullptr);
    EXPECT_NE(dynamic_cast<TReadXmlImage*>(reader(ffXml).get()), nullptr);
    // Export, text and CSV belong here although they have writers below: they can be written but
    // not read.
    for (TFormatId id : {ffNull, ffAll, ffFits, ffImport, ffExport, ffText, ffCsv, ffMpeg, ffExternal})
        EXPECT_EQ(reader(id), nullptr) << int(id);

    auto writer = [&](TFormatId id) { return CreateImageWriter(id, &s); };
    EXPECT_NE(dynamic_cast<TWriteJpeg*>(writer(ffJpeg).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWritePng*>(writer(ffPng).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWriteBitmap*>(writer(ffBitmap).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWriteXmlImage*>(writer(ffXml).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWriteExport*>(writer(ffExport).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWriteTextImage*>(writer(ffText).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWriteCsvImage*>(writer(ffCsv).get()), nullptr);
    // the TIFF writer for its two ids and for every id without a writer of its own
    Owned image(dtUInt8, 1, 2, 2);
    // FileVersion is asked after WriteAll: 43 is the version number in a BigTIFF header, 42 that
    // of classic TIFF.
    for (TFormatId id : {ffTiff, ffBigTiff, ffNull, ffAll, ffFits, ffImport, ffMpeg, ffAvi, ffQuickTime, ffExternal}) {
        auto w = writer(id);
        auto* tiff = dynamic_cast<TWriteTiff*>(w.get());
        ASSERT_NE(tiff, nullptr) << int(id);
        s.SetSize(0);
        tiff->SetImage(image.a);
        tiff->WriteAll();
        EXPECT_EQ(tiff->FileVersion(), id == ffBigTiff ? 43 : 42) << int(id);
    }
    s.FreeMemory();
}

// An image of Type whose values cover its range.
TArray Ramp(TDataType type, std::int32_t w, std::int32_t h) {
    TArray a = TArray::Create(type, 1, w, h);
    auto* p = a.DataAs<std::uint8_t>();
    // The sum wraps modulo 256: byte 10 is 370 + 2 = 372, stored as 116. Types without a case of
    // their own below keep this pattern.
    for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] = std::uint8_t(i * 37 + i / 5);
    if (type == dtUInt1)
        for (std::int64_t i = 0; i < a.DataSize(); ++i) p[i] &= 1;
    // byte images smooth, so that JPEG keeps them well
    if (type == dtUInt8 || type == dtColor8)
        for (std::int64_t i = 0; i < a.DataSize(); ++i) {
            // In a dtColor8 image 13 pixels wide, byte 40 is channel 1 of pixel 13, so x is 0 and
            // y is 1, and the value is 0 + 10 + 40 = 50.
            const std::int64_t pixel = i / a.PixelSize(), x = pixel % w, y = pixel / w;
            p[i] = std::uint8_t(x * 8 + y * 10 + (i % a.PixelSize()) * 40);
        }
    // Reals are set as numbers, since arbitrary bytes could form NaNs, which compare unequal even
    // to themselves. Quarter steps are exact in binary: pixel 5 is 1.25 - 3 = -1.75.
    if (type == dtReal32)
        for (std::int64_t i = 0; i < a.PixelCount(); ++i) a.DataAs<float>()[i] = float(i) * 0.25f - 3;
    // The loop counts doubles, not pixels, so both parts of a complex value are set: the first
    // pixel of dtComplex64 gets -7 and -6.5.
    if (type == dtReal64 || type == dtComplex64)
        for (std::int64_t i = 0; i < a.DataSize() / 8; ++i) a.DataAs<double>()[i] = double(i) * 0.5 - 7;
    if (type == dtComplex32)
        for (std::int64_t i = 0; i < a.DataSize() / 4; ++i) a.DataAs<float>()[i] = float(i) - 9;
    return a;
}

TEST(ImageFormats, EverySavedTypeComesBackThroughEveryFormat) {
    const bool tools = HaveIndependentReaders();
    TTempFolder dir;
    TFormatList formats(ApplicationFormats());
    Owned table(dtColor8, 1, 256);
    // Entry 10 is (10, 245, 5). The channels run differently, so a swapped order shows up in the
    // comparison.
    for (int k = 0; k < 256; ++k) table.b()[3 * k] = std::uint8_t(k), table.b()[3 * k + 1] = std::uint8_t(255 - k), table.b()[3 * k + 2] = std::uint8_t(k / 2);
    PXmlNode tree = XmlNewNode("database");
    XmlAddNode(XmlAddNode(tree, "attachments"), "scalebar", "2.5");
    int n = 0, checked = 0;
    // Relies on the element types being numbered without gaps from dtUInt1 to dtColor16.
    for (int t = dtUInt1; t <= dtColor16; ++t) {
        const TDataType type = TDataType(t);
        Owned image(Ramp(type, 13, 7));
        // Only byte images go with a palette; the others pass a null array, which also switches
        // off the palette check below.
        const TArray palette = type == dtUInt8 ? table.a : TArray();
        for (const TFileFormat& f : formats.GetFormats(image.a)) {
            if (f.IsNull()) continue;
            const TFormatId id = f.FFormatId;
            const std::string what = DataTypeToStr(type) + " as format " + std::to_string(int(id));
            // The running number keeps files apart when two formats share an extension.
            const std::string file = dir.File("f" + std::to_string(n++) + f.GetDefaultExt());
            {
                auto stream = OpenWriteStream(id, file);
                auto writer = CreateImageWriter(id, stream.get());
                ASSERT_NE(writer, nullptr) << what;
                writer->SetImage(image.a);
                writer->SetPalette(palette);
                writer->SetXmlData(tree);
                writer->WriteAll();
                // The writer was made on a raw pointer to the stream, so it goes first. The commit
                // then comes before the block ends and the file is opened again.
                writer.reset();
                stream->Commit();
            }
            if (tools) CheckWithIndependentReader(id, file, image.a, palette);

            auto stream = OpenReadStream(id, file);
            auto reader = CreateImageReader(id, stream.get());
            ASSERT_NE(reader, nullptr) << what;
            reader->Identify();
            reader->ReadData();
            Owned back(reader->Image()), backTable(reader->Palette());
            PXmlNode backTree = reader->XmlData();
            if (id == ffJpeg) {
                // Both sides are turned into RGB first, because a palette image comes back from
                // JPEG as colour without a palette.
                EXPECT_GT(Psnr(ArrayRgb(back.a, backTable.a), ArrayRgb(image.a, palette)), 25) << what;
            } else {
                EXPECT_TRUE(back.a.IdenticalTo(image.a)) << what;
                EXPECT_EQ(back.Bytes(), image.Bytes()) << what;
                if (!palette.IsNull()) {
                    EXPECT_EQ(backTable.Bytes(), table.Bytes()) << what;
                }
            }
            // the formats that keep the document's tree give it back
            if (id == ffTiff || id == ffBigTiff || id == ffXml)
                EXPECT_EQ(XmlGetText(XmlFindNode(XmlFindNode(backTree, "attachments"), "scalebar")), "2.5") << what;
            else
                EXPECT_EQ(backTree, nullptr) << what;
            // Each read hands over a tree of its own, freed on every pass. The tree given to the
            // writers is shared by all passes and freed once after the loops.
            XmlFreeNode(backTree);
            ++checked;
        }
    }
    XmlFreeNode(tree);
    // TIFF, BigTIFF and QXML for each of the 11 types; JPEG, PNG and BMP for 3
    EXPECT_EQ(checked, 3 * 11 + 3 * 3);
}

}  // namespace

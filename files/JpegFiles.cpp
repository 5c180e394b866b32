/*
 * Decodes a JPEG stream into FImage and encodes FImage back, leaving the codec work to
 * TJpegDecoder and JpegEncode. On reading, the header gives the image's type and size, then memory
 * is allocated and the rows are decoded, and last the Exif block is looked up in the same stream.
 * On writing, the pixels are turned into grey or RGB rows one at a time, as the encoder asks for
 * them.
 */
#include "files/JpegFiles.h"

#include <algorithm>
#include <cstring>

#include "core/XmlUtils.h"
#include "files/Exif.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/JpegCodec.h"
#include "files/TiffFiles.h"

// ---- reading

TReadJpeg::TReadJpeg(TStream* AStream) : TReadImage(AStream) {}

// Defined here because the header only declares TJpegDecoder, and unique_ptr needs the complete
// type to delete it.
TReadJpeg::~TReadJpeg() = default;

void TReadJpeg::ReadInfo() {
    TReadImage::ReadInfo();
    // a decoder reads its stream once; every read starts anew
    FJpeg.reset();
    FJpeg = std::make_unique<TJpegDecoder>(*Stream);
    const TJpegHeader& h = FJpeg->ReadHeader();
    FImage = TArray::CreateTemplate(h.Grey ? dtUInt8 : dtColor8, 1, h.Width, h.Height, 1, 1);
}

void TReadJpeg::ReadData() {
    ReadInfo();
    try {
        FImage.AllocData();
        FJpeg->Decode(FImage);
    } catch (...) {
        // A failed decode leaves neither a half-filled image nor a used decoder behind; the error
        // goes on to the caller.
        FImage.FreeData();
        FJpeg.reset();
        throw;
    }
    FJpeg.reset();
    ReadExif();
}

void TReadJpeg::ReadExif() {
    if (!ExifReadData()) return;
    PXmlNode exif = nullptr;
    try {
        TJpegSegmentList segments;
        ReadJpegSegments(segments, *Stream, 0);
        const std::int64_t start = FindExifSegment(*Stream, segments);
        if (start == 0) return;
        TReadTiff tiff(Stream);
        tiff.SetStart(start);
        tiff.SetRelaxed(true);
        tiff.Identify();
        tiff.ReadInfo();
        const TTiffTag* pointer = tiff.Tags().GetTag(tagExifIfd);
        if (!pointer) return;
        // Clearing the top bit keeps the signed offset from turning negative: 0x8000000000000010
        // becomes 16.
        const std::int64_t offset = static_cast<std::int64_t>(pointer->GetValue() & 0x7FFFFFFFFFFFFFFF);
        if (!tiff.SelectSpecialIfd(offset)) return;
        exif = BuildExifNode(tiff.Tags(), *Stream, start, tiff.ByteOrder(), tiff.IsBig());
        if (!exif) return;
        tiff.CopyMetaData(exif);
        PXmlNode root = XmlNewNode("database");
        XmlAppendNode(root, exif);
        // The tree holds the node from here, so the release at the end must not see it; that one
        // is for a node whose filling threw.
        exif = nullptr;
        FXmlData = root;
        RXmlData = false;
    } catch (const Exception&) {
        // damaged Exif data never fails a read
    }
    XmlFreeNode(exif);
}

// ---- writing

namespace {

bool WritableType(const TArray& image) {
    const TDataType t = image.DataType();
    return (t == dtUInt1 || t == dtUInt8 || t == dtColor8) && image.ChannelCount() == 1 && !image.IsNull();
}

}  // namespace

void TWriteJpeg::BeginWrite() {
    if (!WritableType(FImage)) throw EBitmapError(35);
}

void TWriteJpeg::WriteImage() {
    if (!WritableType(FImage)) throw EBitmapError(35);
    if (!FImage.Data()) throw EBitmapError(2);
    const TDataType type = FImage.DataType();
    // a colour table makes a grey image a colour one; black beyond the table
    const bool mapped = type != dtColor8 && FPalette.Data() && FPalette.DataType() == dtColor8 &&
                        FPalette.ChannelCount() == 1 && FPalette.PixelCount() > 0;
    const bool grey = type != dtColor8 && !mapped;
    // All 256 entries start at zero, so every byte value is a valid index: with a 16-colour table
    // 48 bytes are copied, and value 20 reads bytes 60 to 62, still black.
    std::uint8_t table[256 * 3] = {};
    if (mapped)
        std::memcpy(table, FPalette.Data(), std::size_t(std::min<std::int64_t>(FPalette.PixelCount(), 256) * 3));
    const std::int32_t width = FImage.XSize();
    auto fill = [&](std::int32_t y, std::uint8_t* row) {
        const std::uint8_t* src = FImage.Address(0, y);
        if (type == dtColor8) {
            std::memcpy(row, src, std::size_t(width) * 3);
        } else if (mapped) {
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t v = type == dtUInt1 ? (src[x] ? 1 : 0) : src[x];
                std::memcpy(row + 3 * x, table + 3 * v, 3);
            }
        } else if (type == dtUInt1) {
            for (std::int32_t x = 0; x < width; ++x) row[x] = src[x] ? 255 : 0;
        } else {
            std::memcpy(row, src, std::size_t(width));
        }
    };
    // A mapped image passes grey as false, since fill writes three bytes a pixel for it.
    JpegEncode(*Stream, width, FImage.YSize(), grey, JpegQuality(), fill);
}

void TWriteJpeg::WriteAll() {
    BeginWrite();
    WriteImage();
}

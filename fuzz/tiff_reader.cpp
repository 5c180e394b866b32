// The TIFF reader on arbitrary bytes, strict and relaxed, with and without
// alpha, Exif and metadata: reading must either succeed or raise a file
// error, never crash, hang, leak or allocate far beyond the file; what it
// gives must be whole (data of the size its description says). The JPEG
// segment scan runs over the same bytes and must never raise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ReadChecks.h"
#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/Exif.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/TiffFiles.h"

namespace {

void ReadOnce(TStream& stream, bool relaxed, bool alpha) {
    try {
        TReadTiff reader(&stream);
        reader.SetRelaxed(relaxed);
        reader.SetWantAlpha(alpha);
        reader.Identify();
        reader.ReadData();
        TArray image = reader.Image(), palette = reader.Palette(), extra = reader.Alpha();
        PXmlNode tree = reader.XmlData();
        TouchWhole(image);
        TouchWhole(palette);
        TouchWhole(extra);
        if (tree) XmlWriteToString(tree, true);
        image.FreeData();
        palette.FreeData();
        extra.FreeData();
        XmlFreeNode(tree);
    } catch (const EFileError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBufferStream stream;
    if (size) stream.WriteBuffer(data, static_cast<std::int64_t>(size));
    stream.TrimMemory(0);
    const std::uint8_t flags = size ? data[size - 1] : 0;
    SetExifReadData(flags & 1);
    SetTiffMetaData(flags & 2);
    SetExifResolveRatios(flags & 4);
    SetExifReadMakerNote(flags & 8);
    ReadOnce(stream, false, flags & 16);
    ReadOnce(stream, true, !(flags & 16));

    TJpegSegmentList list;
    ReadJpegSegments(list, stream, 0);
    FindExifSegment(stream, list);
    stream.FreeMemory();
    return 0;
}

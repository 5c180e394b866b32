// The JPEG reader with its Exif step on arbitrary bytes: reading must either
// succeed or raise a file error, never crash, hang, leak or allocate far
// beyond the data; what it gives must be whole.
#include <cstddef>
#include <cstdint>

#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/JpegFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBufferStream stream;
    if (size) stream.WriteBuffer(data, static_cast<std::int64_t>(size));
    stream.TrimMemory(0);
    const std::uint8_t flags = size ? data[size - 1] : 0;
    SetExifReadData(!(flags & 1));
    SetExifReadMakerNote(flags & 2);
    try {
        TReadJpeg reader(&stream);
        reader.Identify();
        reader.ReadData();
        TArray image = reader.Image();
        PXmlNode tree = reader.XmlData();
        if (image.Data()) {
            volatile std::uint8_t sink = image.DataAs<std::uint8_t>()[image.DataSize() - 1];
            (void)sink;
        }
        if (tree) XmlWriteToString(tree, true);
        image.FreeData();
        XmlFreeNode(tree);
    } catch (const EFileError&) {
    }
    stream.FreeMemory();
    return 0;
}

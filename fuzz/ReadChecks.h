#pragma once
// What the reader fuzz targets check: reading either succeeds or raises a file
// error, and what a reader gives is whole (data of the size its description
// says, a tree that can be written).
#include <cstdint>

#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/ImageFiles.h"

// Touches the last byte of an array's data.
inline void TouchWhole(const TArray& a) {
    if (!a.Data()) return;
    volatile std::uint8_t sink = static_cast<const std::uint8_t*>(a.Data())[a.DataSize() - 1];
    (void)sink;
}

// Identify and ReadData; takes, checks and frees image, table and tree.
inline void ReadAndCheck(TReadImage& reader) {
    try {
        reader.Identify();
        reader.ReadData();
        TArray image = reader.Image(), palette = reader.Palette();
        PXmlNode tree = reader.XmlData();
        TouchWhole(image);
        TouchWhole(palette);
        if (tree) XmlWriteToString(tree, true);
        image.FreeData();
        palette.FreeData();
        XmlFreeNode(tree);
    } catch (const EFileError&) {
    }
}

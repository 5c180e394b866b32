#pragma once
// Raw pixel data (ffExport): the image's memory exactly as it lies (pixels
// row by row, frames one after another, little-endian samples), with no
// header, colour table or metadata. Not read back.

#include "core/FormatDefs.h"
#include "files/ImageFiles.h"

class TWriteExport : public TWriteImage {
public:
    using TWriteImage::TWriteImage;

    TFormatId GetFormatId() const override { return ffExport; }
    // Rewinds the stream and writes the image's DataSize bytes; an image that
    // is null or has no memory raises EBitmapError code 2.
    void WriteImage() override;
    void WritePalette() override {}
    // WriteImage only.
    void WriteAll() override { WriteImage(); }
};

#include "files/ImageFiles.h"

#include "core/XmlUtils.h"

TReadImage::TReadImage(TStream* AStream) : TReadStream(AStream) {}

TReadImage::~TReadImage() {
    if (!RImage) FImage.FreeData();
    if (!RPalette) FPalette.FreeData();
    // a tree nobody took is the reader's own
    if (!RXmlData) XmlFreeNode(FXmlData);
}

void TReadImage::ReadInfo() {
    // data already handed over is the caller's; the next read makes new data
    if (!RImage) FImage.FreeData();
    if (!RPalette) FPalette.FreeData();
    if (!RXmlData) XmlFreeNode(FXmlData);
    FImage.SetData(nullptr);
    FPalette.SetData(nullptr);
    FXmlData = nullptr;
    RImage = RPalette = RXmlData = false;
}

TArray TReadImage::Image() {
    if (FImage.IsAllocated()) RImage = true;
    return FImage;
}

TArray TReadImage::Palette() {
    if (FPalette.IsAllocated()) RPalette = true;
    return FPalette;
}

PXmlNode TReadImage::XmlData() {
    if (FXmlData) RXmlData = true;
    return FXmlData;
}

std::int64_t TWriteImage::DataSize() const { return FImage.DataSize() + FPalette.DataSize(); }

#pragma once
// Image arrays and bitmaps: the extent of a text in a font, and an 8-bit grey
// or colour frame copied into a 24-bit bitmap (scan lines blue, green, red)
// and back, through which attachments are burnt into an image.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ArrayDefs.h"
#include "core/ControlDefs.h"
#include "platform/base/GlobalMemory.h"
#include "platform/base/Set.h"

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, std::uint8_t>;

// The width and height of Text drawn in the font (its point size and styles);
// always true.
bool GetTextExtent(const std::string& Text, std::int32_t& Width, std::int32_t& Height, const std::string& FontName,
                   std::int32_t FontSize, TFontStyles FontStyle);

// A new 24-bit bitmap (QImage::Format_BGR888) of the image's width and height
// with CopyArrayToBitmap done; null when it cannot be made. The caller owns it.
std::unique_ptr<TBitmap> ArrayToBitmap(const TArray& Image);
// For a dtUInt8 or dtColor8 image and a 24-bit bitmap: grey g gives (g, g, g),
// colour (r, g, b) is stored blue, green, red; over the rows and columns both
// have. Anything else changes nothing.
void CopyArrayToBitmap(const TArray& Image, TBitmap& Bitmap);
// Back: a dtUInt8 image receives (blue + green + red) div 3, a dtColor8 image
// red, green, blue; first frame, rows and columns both have.
void BitmapToArray(const TBitmap& Bitmap, const TArray& Image);

// The picture as the clipboard's bitmap format carries it: a device-independent
// bitmap without its file header (a 40-byte information header, then 24-bit
// rows blue, green, red, bottom row first, each padded to 4 bytes). Null for an
// empty picture.
TGlobalHandle BitmapToDibBlock(const TBitmap& Picture);

class QWidget;
// Puts a picture of the widget on the clipboard in that bitmap format; an empty
// picture or a clipboard that cannot be opened leaves the clipboard as it was.
void CopyWidgetPicture(QWidget& Widget);

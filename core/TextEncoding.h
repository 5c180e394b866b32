#pragma once
// Hex and base64 encodings of byte payloads in XML text, and the layout of
// encoded text in lines.
//
// Encoding numbers: 0 = hex ("hex"), 1 = base64 ("base64"); any other number
// means no encoding. Hex is two upper-case digits per byte, high nibble first;
// base64 is the standard alphabet with "=" padding and no line breaks.

#include <cstdint>
#include <string>
#include <string_view>

std::string TextEncodingName(std::int32_t encoding);
// "hex" -> 0, "base64" -> 1, ignoring case; anything else -1.
std::int32_t TextEncodingFromName(std::string_view name);

std::string HexEncodeToText(const void* data, std::int64_t count);
std::string Base64EncodeToText(const void* data, std::int64_t count);
// The same into `out`, which holds at least 2 × count (hex) or
// (count + 2) / 3 × 4 (base64) characters; returns the characters written.
std::int64_t HexEncodeToBuffer(const void* data, std::int64_t count, char* out);
std::int64_t Base64EncodeToBuffer(const void* data, std::int64_t count, char* out);

// Decode `text` into at most `size` bytes of `buffer`; false when there is
// nothing to decode or nowhere to put it. Characters below "0" (blanks, line
// breaks, punctuation) are skipped in hex, which takes upper- and lower-case
// digits; characters outside the alphabet are skipped in base64.
bool HexDecodeBuffer(std::string_view text, void* buffer, std::int64_t size);
bool Base64DecodeBuffer(std::string_view text, void* buffer, std::int64_t size);
// The bytes of a text: (length div 2) bytes for hex, as many as decode for base64.
std::string HexDecodeText(std::string_view text);
std::string Base64DecodeText(std::string_view text);

// Bytes per line of `lineLength` characters, full lines and the bytes left for
// a last, shorter line. Base64 refuses a line length that is not a multiple of 4
// (false, all results 0).
bool HexLineLayout(std::int64_t count, std::int32_t lineLength, std::int64_t& bytesPerLine, std::int64_t& fullLines,
                   std::int64_t& remaining);
bool Base64LineLayout(std::int64_t count, std::int32_t lineLength, std::int64_t& bytesPerLine, std::int64_t& fullLines,
                      std::int64_t& remaining);

using TTextEncoder = std::string (*)(const void* data, std::int64_t count);
using TLineLayout = bool (*)(std::int64_t count, std::int32_t lineLength, std::int64_t& bytesPerLine,
                             std::int64_t& fullLines, std::int64_t& remaining);
using TBufferDecoder = bool (*)(std::string_view text, void* buffer, std::int64_t size);
using TTextDecoder = std::string (*)(std::string_view text);

// Both null for an unknown encoding number.
void GetTextEncoder(std::int32_t encoding, TTextEncoder& encoder, TLineLayout& layout);
void GetTextDecoder(std::int32_t encoding, TBufferDecoder& bufferDecoder, TTextDecoder& textDecoder);

// Pieces of n characters (the last may be shorter) joined by CR LF.
std::string WrapText(std::string_view text, std::int64_t n);
std::string RemoveLineBreaks(std::string_view text);

#pragma once
// The program's own clipboard formats and the lists of formats in order of
// preference that decide what a paste takes.

#include <cstdint>
#include <span>

// The names the program registers, in the order it registers them.
inline constexpr const char* CFN_LINK = "LINK";
inline constexpr const char* CFN_QXML_IMAGE = "QXML Image";
inline constexpr const char* CFN_QXML_SPECTRUM = "QXML Spectrum";
inline constexpr const char* CFN_QXML_CHORDTABLE = "QXML Chord Table";
inline constexpr const char* CFN_COLORTABLE = "Qentra Color Table";
inline constexpr const char* CFN_ATTACHMENT = "Qentra Attachment";
inline constexpr const char* CFN_XML_ATTACHMENT = "Qentra XML Attachment";

// The numbers of the registered formats, registered on first use and kept for
// the life of the process.
struct TClipboardFormats {
    std::uint32_t Link;            // a caller's block, passed through unchanged
    std::uint32_t QxmlImage;       // a QXML document with the image and its colour table
    std::uint32_t QxmlSpectrum;    // never written; in the priority lists only
    std::uint32_t QxmlChordTable;  // a QXML document with a "chordtable" element
    std::uint32_t ColorTable;      // the colour table's entries, 3 bytes each (red, green, blue)
    std::uint32_t Attachment;      // registered only
    std::uint32_t XmlAttachment;   // registered only
    std::uint32_t Png;             // a PNG file, as other programs offer images; read only
};
const TClipboardFormats& ClipboardFormats();

// CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT.
std::span<const std::uint32_t> TextFormatList();
// "QXML Chord Table", CF_TIFF, "QXML Image", CF_DIB, "PNG".
std::span<const std::uint32_t> ImageFormatList();
// "QXML Spectrum", CF_TIFF, CF_DIB.
std::span<const std::uint32_t> SpectrumFormatList();
// "QXML Chord Table", "QXML Image", "QXML Spectrum", CF_TIFF, CF_DIB, CF_TEXT,
// CF_OEMTEXT, CF_UNICODETEXT.
std::span<const std::uint32_t> GenericFormatList();
// The formats of the image list that an image reader takes, in the same
// order: CF_TIFF, "QXML Image", CF_DIB, "PNG".
std::span<const std::uint32_t> ReadableImageFormatList();
// The formats of the spectrum list that a reader takes: CF_TIFF, CF_DIB.
std::span<const std::uint32_t> ReadableSpectrumFormatList();

/*
 * Supplies the numbers of the registered clipboard formats and the preference lists built from
 * them. The numbers are fetched on the first call of ClipboardFormats, and the lists call it
 * themselves, so they can be asked for in any order. The lists are static arrays, which keeps the
 * returned spans valid while the program runs.
 */
#include "documents/ClipboardDefs.h"

#include <array>

#include "platform/clipboard/SystemClipboard.h"

const TClipboardFormats& ClipboardFormats() {
    // The initialiser runs once, even with several callers. The system hands out these numbers at
    // run time, so they cannot be compile-time constants.
    static const TClipboardFormats formats = [] {
        TClipboardFormats f;
        f.Link = RegisterClipboardFormatName(CFN_LINK);
        f.QxmlImage = RegisterClipboardFormatName(CFN_QXML_IMAGE);
        f.QxmlSpectrum = RegisterClipboardFormatName(CFN_QXML_SPECTRUM);
        f.QxmlChordTable = RegisterClipboardFormatName(CFN_QXML_CHORDTABLE);
        f.ColorTable = RegisterClipboardFormatName(CFN_COLORTABLE);
        f.Attachment = RegisterClipboardFormatName(CFN_ATTACHMENT);
        f.XmlAttachment = RegisterClipboardFormatName(CFN_XML_ATTACHMENT);
        f.Png = RegisterClipboardFormatName(CFN_PNG);
        return f;
    }();
    return formats;
}

std::span<const std::uint32_t> TextFormatList() {
    static const std::array<std::uint32_t, 3> list{CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT};
    return list;
}

std::span<const std::uint32_t> ImageFormatList() {
    // Order decides: with both "QXML Image" and CF_DIB present, the former comes first.
    static const std::array<std::uint32_t, 5> list{ClipboardFormats().QxmlChordTable, CF_TIFF,
                                                   ClipboardFormats().QxmlImage, CF_DIB, ClipboardFormats().Png};
    return list;
}

std::span<const std::uint32_t> SpectrumFormatList() {
    static const std::array<std::uint32_t, 3> list{ClipboardFormats().QxmlSpectrum, CF_TIFF, CF_DIB};
    return list;
}

std::span<const std::uint32_t> GenericFormatList() {
    const TClipboardFormats& f = ClipboardFormats();
    // Text stands last, so a clipboard offering CF_DIB and CF_TEXT counts as an image first.
    static const std::array<std::uint32_t, 8> list{f.QxmlChordTable, f.QxmlImage, f.QxmlSpectrum, CF_TIFF,
                                                   CF_DIB,           CF_TEXT,     CF_OEMTEXT,     CF_UNICODETEXT};
    return list;
}

std::span<const std::uint32_t> ReadableImageFormatList() {
    // Has no chord table entry, since that format is read by its own path and not by an image
    // reader.
    static const std::array<std::uint32_t, 4> list{CF_TIFF, ClipboardFormats().QxmlImage, CF_DIB,
                                                   ClipboardFormats().Png};
    return list;
}

std::span<const std::uint32_t> ReadableSpectrumFormatList() {
    static const std::array<std::uint32_t, 2> list{CF_TIFF, CF_DIB};
    return list;
}

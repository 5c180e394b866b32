/*
 * Copies images, chord tables, colour tables and text to the system clipboard and reads them back.
 * Images and chord tables are kept as private duplicates: a copy announces formats without data,
 * and the bytes are written when the window is asked to render one of them. Colour tables, text
 * and raw blocks are placed at once. While the service holds the announced data itself, a paste
 * duplicates it directly and skips the file formats. FRendering is raised wherever the clipboard
 * is emptied although the private data must survive. RenderFinal turns announced formats into real
 * data and then lets the private copy go.
 */
#include "documents/Clipboard.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/AnsiStringUtils.h"
#include "core/ChordData.h"
#include "core/Streams.h"
#include "display/Tints.h"
#include "documents/ClipboardDefs.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "files/XmlFiles.h"
#include "files/XmlMeta.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

// Types that the bitmap form (CF_DIB) carries.
bool DibType(TDataType Type) { return Type == dtUInt1 || Type == dtUInt8 || Type == dtColor8; }

// The reader or writer of a clipboard image format; ffNull for the others.
TFormatId ImageFormatId(std::uint32_t Fmt) {
    // Decides both directions: WriteImageBlock gets its writer from this id and ReadImage its
    // reader, so a new image format has to be added here to be rendered or pasted.
    if (Fmt == CF_TIFF) return ffTiff;
    if (Fmt == CF_DIB) return ffBitmap;
    if (Fmt == ClipboardFormats().QxmlImage) return ffXml;
    if (Fmt == ClipboardFormats().Png) return ffPng;
    return ffNull;
}

// Sets the state for the life of the object and restores it, also on failure.
class TFlagScope {
public:
    // Saves the previous value instead of assuming false, so a scope inside another one leaves the
    // flag raised when it ends.
    explicit TFlagScope(bool& Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = FOld; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

// An open clipboard, closed on every path.
class TOpenClipboard {
public:
    // Opening can fail, so callers test the object before they touch the clipboard; the destructor
    // closes only what was opened here.
    TOpenClipboard(TSystemClipboard& Clip, HWND Window) : FClip(Clip), FOpen(Clip.Open(Window)) {}
    ~TOpenClipboard() {
        if (FOpen) FClip.Close();
    }
    TOpenClipboard(const TOpenClipboard&) = delete;
    TOpenClipboard& operator=(const TOpenClipboard&) = delete;
    explicit operator bool() const { return FOpen; }

private:
    TSystemClipboard& FClip;
    bool FOpen;
};

// The bytes a writer makes of Image and Colors, exactly as many as written.
TGlobalHandle WriteImageBlock(TFormatId Id, const TArray& Image, const TArray& Colors) {
    TGlobalStream stream;
    try {
        std::unique_ptr<TWriteImage> writer = CreateImageWriter(Id, &stream);
        // Only the bitmap is picky: an 8 bit image with a 128 entry table is written as CF_DIB
        // without its palette, yet as TIFF with it. A colour image never passes a table to the
        // bitmap writer.
        writer->SetImage(Image);
        // the bitmap takes only a full table (2 entries for 1 bit, 256 for 8 bits)
        const bool fits = Id != ffBitmap || (Image.DataType() == dtUInt1 ? Colors.PixelCount() == 2
                                                                          : Image.DataType() == dtUInt8 &&
                                                                                Colors.PixelCount() == 256);
        if (!Colors.IsNull() && fits) writer->SetPalette(Colors);
        writer->WriteAll();
        // a stream over memory grows in steps: cut it where the writer ended
        stream.TrimMemory(0);
        return stream.ReleaseHandle();
    } catch (...) {
        // The stream still holds its memory when a writer fails; on success ReleaseHandle has
        // passed it to the caller.
        stream.FreeMemory();
        throw;
    }
}

// The text of a colour table: "r\tg\tb" per entry, lines joined by CR LF.
RawByteString ColorTableToText(const TArray& ColorTable) {
    const std::int64_t n = ColorTable.MaxDimension();
    const auto* p = ColorTable.DataAs<const std::uint8_t>();
    RawByteString text;
    // 13 is the longest entry: "255\t255\t255" takes 11 characters and CR LF two more, so the text
    // does not grow while it is built.
    text.reserve(static_cast<std::size_t>(n) * 13);
    for (std::int64_t i = 0; i < n; ++i) {
        if (i > 0) text += "\r\n";
        text += Format("%d\t%d\t%d", {p[3 * i], p[3 * i + 1], p[3 * i + 2]});
    }
    return text;
}

}  // namespace

// ---- the clipboard's window -------------------------------------------------------

void TClipboard::TWindow::RenderFormat(std::uint32_t Fmt) {
    // a format that cannot be written stays absent: the reader gets nothing
    try {
        FService.Render(Fmt);
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
}

// Called when the clipboard's contents are dropped. The private copy is then of no use and is
// freed, unless FRendering shows that the service is emptying the clipboard itself.
void TClipboard::TWindow::DestroyClipboard() { FService.FreeInternal(); }

// ---- TClipboard -------------------------------------------------------------------

TClipboard::TClipboard(TSystemClipboard* System) : FSystem(System), FWindow(*this) { ClipboardFormats(); }

TClipboard::~TClipboard() {
    // FreeInternal does nothing while the flag is up, so it is lowered first; otherwise the
    // private data would be kept.
    FRendering = false;
    FreeInternal();
    System().ForgetOwner(HWindow());
}

// A clipboard handed to the constructor takes precedence; without one the shared system clipboard
// serves.
TSystemClipboard& TClipboard::System() const { return FSystem ? *FSystem : SystemClipboard(); }

void TClipboard::FreeInternal() {
    // Keeps data just stored by a copy, or about to be written by RenderFinal, from being freed by
    // the DestroyClipboard that emptying the clipboard can bring about.
    if (FRendering) return;
    FClipType = ictNone;
    FImage.FreeAndNull();
    FColors.FreeAndNull();
    FChords.FreeAndNull();
}

// Places each format with a null handle, which promises the data for later: Render supplies it on
// request. The link is the exception and goes in as real data. Callers store the private copy and
// raise FRendering beforehand, because Empty would otherwise cost them that copy.
void TClipboard::Announce(std::span<const std::uint32_t> Formats, TGlobalHandle Link) {
    TSystemClipboard& clip = System();
    TOpenClipboard open(clip, HWindow());
    if (!open) return;
    clip.Empty();
    for (std::uint32_t f : Formats) clip.SetData(f, nullptr);
    if (Link) clip.SetData(ClipboardFormats().Link, std::move(Link));
}

void TClipboard::CopyImage(const TArray& Image, const TArray& ColorTable, TGlobalHandle Link) {
    if (Image.IsNullOrFree()) return;  // nothing to hold: what the clipboard has stays
    // Must come before the flag is raised, since FreeInternal returns at once while it is up and
    // the old data would stay.
    FreeInternal();
    TFlagScope rendering(FRendering);
    try {
        // Rendering may happen long after this call, so it needs a duplicate that the caller's
        // later changes cannot reach.
        FImage = Image.DupCopy();
        FColors = ColorTable.IsNull() ? TArray::Null() : ColorTable.DupCopy();
        FClipType = ictImage;
    } catch (...) {
        FImage.FreeAndNull();
        FColors.FreeAndNull();
        FClipType = ictNone;
        throw;
    }
    std::vector<std::uint32_t> formats{CF_TIFF, ClipboardFormats().QxmlImage};
    // CF_DIB is promised only for types the bitmap can carry; RenderImage makes the same test
    // before writing.
    if (DibType(FImage.DataType())) formats.push_back(CF_DIB);
    Announce(formats, std::move(Link));
}

void TClipboard::CopySpectrum(const TArray&, const TArray&, TGlobalHandle Link, void*, const TStrings*) {
    FreeInternal();
    TFlagScope rendering(FRendering);
    Announce({}, std::move(Link));
}

void TClipboard::CopyChordTable(const TChordTable& Table, bool Raster, TGlobalHandle Link) {
    if (Table.IsNull()) return;
    FreeInternal();
    TFlagScope rendering(FRendering);
    try {
        FChords = Table.DupCopy();
        FClipType = ictChordTable;
    } catch (...) {
        FChords.FreeAndNull();
        FClipType = ictNone;
        throw;
    }
    std::vector<std::uint32_t> formats{ClipboardFormats().QxmlChordTable};
    // Without Raster only the chord table form is announced. With it the image forms are promised
    // too, but the image is not extracted until one of them is requested; the type of the runs is
    // enough to decide about CF_DIB.
    if (Raster) {
        formats.push_back(CF_TIFF);
        formats.push_back(ClipboardFormats().QxmlImage);
        if (DibType(FChords.RleType())) formats.push_back(CF_DIB);
    }
    Announce(formats, std::move(Link));
}

void TClipboard::CopyColorTable(const TArray& ColorTable) {
    if (ColorTable.IsNullOrFree() || !IsColorTable(ColorTable)) return;
    FreeInternal();
    TSystemClipboard& clip = System();
    TOpenClipboard open(clip, HWindow());
    if (!open) return;
    clip.Empty();
    // Three bytes per entry: a table of 256 entries makes a block of 768 bytes.
    const std::size_t bytes = static_cast<std::size_t>(ColorTable.MaxDimension()) * 3;
    TGlobalHandle entries;
    try {
        entries = std::make_unique<TGlobalMemory>(bytes);
    } catch (const std::bad_alloc&) {
        throw EAbort();
    }
    std::memcpy(entries->Data(), ColorTable.Data(), bytes);
    // The binary table and its text go in under the same opening and after a single Empty; a
    // second Empty, as in CopyData, would remove the table again.
    clip.SetData(ClipboardFormats().ColorTable, std::move(entries));
    // the table is placed even when its text cannot be made
    if (TGlobalHandle text = AnsiStrToGlobal(ColorTableToText(ColorTable))) clip.SetData(CF_TEXT, std::move(text));
}

void TClipboard::CopyText(const std::string& UText) {
    FreeInternal();
    CopyData(CF_UNICODETEXT, UnicodeTextBlock(UText));
}

void TClipboard::CopyAnsiText(const RawByteString& AText) {
    FreeInternal();
    CopyData(CF_TEXT, AnsiStrToGlobal(AText));
}

// Takes over Handle. An empty handle leaves the clipboard's contents as they are. FRendering stays
// down because no private copy has to survive the Empty below.
void TClipboard::CopyData(std::uint32_t Fmt, TGlobalHandle Handle) {
    if (!Handle) return;
    FreeInternal();
    TSystemClipboard& clip = System();
    TOpenClipboard open(clip, HWindow());
    if (!open) return;  // the block is freed
    clip.Empty();
    clip.SetData(Fmt, std::move(Handle));
}

void TClipboard::CopyData(std::uint32_t, void*) {}

// Runs Read on the block while the clipboard is open, as the block belongs to the clipboard and
// must not be used after closing. When the clipboard cannot be opened Read is not called and the
// caller's result keeps its initial value; a listed format without data raises an error instead.
template <typename TRead>
void TClipboard::ReadBlock(std::uint32_t Fmt, TRead Read) {
    TSystemClipboard& clip = System();
    TOpenClipboard open(clip, HWindow());
    if (!open) return;
    const TGlobalMemory* block = clip.GetData(Fmt);
    if (!block) throw EClipboardError(70);
    Read(*block);
}

// Leaves Image and ColorTable untouched when no listed format is present or the clipboard does not
// open, so callers set both to null first.
void TClipboard::ReadImage(std::span<const std::uint32_t> Formats, TArray& Image, TArray& ColorTable) {
    const std::int32_t fmt = GetBestFormat(Formats);
    if (fmt <= 0) return;
    ReadBlock(std::uint32_t(fmt), [&](const TGlobalMemory& block) {
        // a stream over the clipboard's bytes, which stay the clipboard's
        TGlobalStream stream;
        stream.SetMemory(const_cast<std::uint8_t*>(block.Data()), std::int64_t(block.Size()));
        // Declared after the stream it reads from, so it is destroyed before the stream.
        std::unique_ptr<TReadImage> reader = CreateImageReader(ImageFormatId(std::uint32_t(fmt)), &stream);
        if (!reader) throw EAbort();
        reader->Identify();
        reader->ReadData();
        Image = reader->Image();
        ColorTable = reader->Palette();
    });
}

TArray TClipboard::ChordImage() const {
    // Extraction gets a duplicate, which is freed on both paths; the held runs stay as they are
    // for later pastes and renders.
    TChordTable copy = FChords.DupCopy();
    TArray image;
    try {
        image = ExtractChordImage(copy, false);
    } catch (...) {
        copy.FreeAndNull();
        throw;
    }
    copy.FreeAndNull();
    return image;
}

void TClipboard::PasteImage(TArray& Image, TArray& ColorTable) {
    Image = TArray::Null();
    ColorTable = TArray::Null();
    // Data held by the service is duplicated without opening the clipboard. A chord table is
    // pasted as its extracted image, with a null colour table.
    if (Internal()) {
        try {
            if (FClipType == ictImage) {
                Image = FImage.DupCopy();
                ColorTable = FColors.IsNull() ? TArray::Null() : FColors.DupCopy();
            } else {
                Image = ChordImage();
            }
        } catch (...) {
            // If duplicating the colours fails, the image already made is freed too, so the caller
            // never receives half a result.
            Image.FreeAndNull();
            ColorTable.FreeAndNull();
            throw;
        }
        return;
    }
    ReadImage(ReadableImageFormatList(), Image, ColorTable);
}

void TClipboard::PasteSpectrum(TArray& Spectrum, TArray& Calibration) {
    Spectrum = TArray::Null();
    Calibration = TArray::Null();
    TArray palette;
    ReadImage(ReadableSpectrumFormatList(), Spectrum, palette);
    palette.FreeAndNull();
}

TChordTable TClipboard::PasteChordTable() {
    // A held image answers with a null table straight away; the clipboard is not searched in that
    // case.
    if (Internal()) return FClipType == ictChordTable ? FChords.DupCopy() : TChordTable::Null();
    TChordTable table;
    if (!HasFormat(ClipboardFormats().QxmlChordTable)) return table;
    ReadBlock(ClipboardFormats().QxmlChordTable, [&](const TGlobalMemory& block) {
        // refused: a document that does not read, a table without runs, run
        // data that does not fit the runs and frames
        if (!ReadChordTableXml(block.Data(), std::int64_t(block.Size()), table)) {
            table.FreeAndNull();
            throw EClipboardError(50);
        }
    });
    return table;
}

TArray TClipboard::PasteColorTable() {
    TArray table;
    if (!HasFormat(ClipboardFormats().ColorTable)) return table;
    ReadBlock(ClipboardFormats().ColorTable, [&](const TGlobalMemory& block) {
        // 256 entries; what the block does not hold stays zero
        table = TArray::Create(dtColor8, 1, 256);
        // A block of 48 bytes fills the first 16 entries; one longer than 768 bytes is cut there,
        // so the copy cannot run past the table.
        if (block.Size()) std::memcpy(table.Data(), block.Data(), std::min<std::size_t>(block.Size(), 256 * 3));
    });
    return table;
}

RawByteString TClipboard::PasteAnsiText() {
    RawByteString text;
    if (!HasFormat(CF_TEXT)) return text;
    ReadBlock(CF_TEXT, [&](const TGlobalMemory& block) {
        const auto* p = reinterpret_cast<const char*>(block.Data());
        // Ends at the first NUL or at the end of the block, whichever comes first, so a block
        // without a terminator is not overrun.
        text.assign(p, std::find(p, p + block.Size(), '\0'));
    });
    return text;
}

std::string TClipboard::PasteUnicodeText() {
    std::string text;
    if (!HasFormat(CF_UNICODETEXT)) return text;
    ReadBlock(CF_UNICODETEXT, [&](const TGlobalMemory& block) { text = UnicodeBlockText(block); });
    return text;
}

TGlobalHandle TClipboard::PasteData(std::uint32_t Fmt) {
    TGlobalHandle copy;
    if (!HasFormat(Fmt)) return copy;
    ReadBlock(Fmt, [&](const TGlobalMemory& block) {
        // The caller gets its own block, which stays valid after the clipboard is closed. The
        // handle is empty when the format is absent or the clipboard does not open.
        copy = std::make_unique<TGlobalMemory>(block.Size());
        if (block.Size()) std::memcpy(copy->Data(), block.Data(), block.Size());
    });
    return copy;
}

bool TClipboard::HasFormat(std::uint32_t ClipFmt) { return GetBestFormat({&ClipFmt, 1}) > 0; }

// A held chord table counts as an image even when no raster form was announced, because PasteImage
// can extract one.
bool TClipboard::HasImageFormat() { return Internal() || GetBestImageFormat() > 0; }

bool TClipboard::HasTextFormat() { return GetBestFormat(TextFormatList()) > 0; }

bool TClipboard::HasSpectrumFormat() { return GetBestSpectrumFormat() > 0; }

bool TClipboard::HasChordTableFormat() {
    if (Internal()) return FClipType == ictChordTable;
    return HasFormat(ClipboardFormats().QxmlChordTable);
}

bool TClipboard::HasFormatClass(TFormatClass FClass) {
    switch (FClass) {
    case fcImage: return HasImageFormat();
    case fcSpectrum: return HasSpectrumFormat();
    case fcModule:
    case fcText: return HasTextFormat();
    default: return false;
    }
}

// A positive result is a format; callers treat zero and below as none found.
std::int32_t TClipboard::GetBestFormat(std::span<const std::uint32_t> FList) { return System().PriorityFormat(FList); }

std::int32_t TClipboard::PriorityFormat() { return GetBestFormat(GenericFormatList()); }

std::int32_t TClipboard::GetBestImageFormat() { return GetBestFormat(ImageFormatList()); }

std::int32_t TClipboard::GetBestSpectrumFormat() { return GetBestFormat(SpectrumFormatList()); }

void TClipboard::Render(std::uint32_t Fmt) {
    if (FClipType == ictImage) RenderImage(Fmt);
    else if (FClipType == ictChordTable) RenderChordTable(Fmt);
}

// Does not open the clipboard: during a request the reader has it open, and RenderFinal opens it
// before it renders.
void TClipboard::RenderImage(std::uint32_t Fmt) {
    if (!Internal() || FImage.IsNullOrFree()) return;
    if (Fmt == CF_DIB && !DibType(FImage.DataType())) return;
    const TFormatId id = ImageFormatId(Fmt);
    if (id == ffNull) throw EAbort();
    System().SetData(Fmt, WriteImageBlock(id, FImage, FColors));
}

void TClipboard::RenderChordTable(std::uint32_t Fmt) {
    if (!Internal() || FChords.IsNull()) return;
    if (Fmt == ClipboardFormats().QxmlChordTable) {
        if (TGlobalHandle block = ChordTableToGlobalXml(FChords)) System().SetData(Fmt, std::move(block));
        return;
    }
    // The extracted image is kept in FImage, so a request for a second image format does not
    // extract it again. FClipType stays ictChordTable.
    if (FImage.IsNull()) FImage = ChordImage();
    RenderImage(Fmt);
}

void TClipboard::RenderFinal() {
    TSystemClipboard& clip = System();
    if (!Internal() || clip.Owner() != HWindow()) return;
    // Extracted before the clipboard is opened and emptied: if this fails, the contents are still
    // in place. It is also needed for choosing the format below.
    if (FClipType == ictChordTable && FImage.IsNull()) FImage = ChordImage();
    // One image form is enough to leave behind: CF_DIB when the type allows it, else CF_TIFF. A
    // chord table adds its own form.
    std::vector<std::uint32_t> formats{DibType(FImage.DataType()) ? CF_DIB : CF_TIFF};
    if (FClipType == ictChordTable) formats.push_back(ClipboardFormats().QxmlChordTable);
    {
        TOpenClipboard open(clip, HWindow());
        if (open) {
            TFlagScope rendering(FRendering);
            clip.Empty();
            // Goes through the window's RenderFormat, which swallows failures, so one format that
            // cannot be written does not stop the next.
            for (std::uint32_t f : formats) FWindow.RenderFormat(f);
        }
    }
    // Stands outside the scope of the flag, as FreeInternal would do nothing while it is raised.
    FreeInternal();
}

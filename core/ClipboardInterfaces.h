#pragma once
// The contract of the program's clipboard service. It copies images, colour
// tables, region masks (chord tables), text and raw data to the system
// clipboard (platform/clipboard), offers images and masks for delayed
// rendering, and reads them back. The application server owns the one
// instance and hands it out. Main thread only.
//
// Clipboard formats are the numbers of the system clipboard: the standard
// TIFF, bitmap (CF_DIB), 8-bit and UTF-16 text formats, and the formats the
// program registers by name. The image formats of the service are TIFF, the
// XML image format and the bitmap; the bitmap is offered only for 1-bit, 8-bit
// and 8-bit colour images. CopyImage and CopyChordTable keep a copy of the
// data and only announce formats; the system later asks for one format at a
// time (Render), and RenderFinal renders all of them before the program ends.
//
// A Link is a block placed unchanged in the link format ("LINK"); nil means
// none. Blocks given to the service are the clipboard's from then on.
//
// Reading operations raise the clipboard error (code 70) when a format is
// announced but its data cannot be fetched; an absent format is not an error.

#include <cstdint>
#include <span>
#include <string>

#include "core/ArrayDefs.h"
#include "core/ObjectDefs.h"
#include "core/FormatDefs.h"
#include "platform/base/GlobalMemory.h"
#include "platform/clipboard/SystemClipboard.h"

class TChordTable;

// The window used for clipboard operations (the main window).
using HWND = TClipboardOwner*;

class TClipboardInterface : public TObject {
public:
    // Drops the image, colour table and chord table held for delayed rendering;
    // nothing while a rendering is under way.
    virtual void FreeInternal() = 0;
    // Holds copies of Image and ColorTable, empties the clipboard and offers the
    // image formats for delayed rendering; places Link when given.
    virtual void CopyImage(const TArray& Image, const TArray& ColorTable, TGlobalHandle Link) = 0;
    // Empties the clipboard and places Link when given; the spectrum itself is not placed.
    virtual void CopySpectrum(const TArray& Spectrum, const TArray& Calibration, TGlobalHandle Link, void* Info,
                              const TStrings* Legend) = 0;
    // Holds a copy of Table, empties the clipboard and offers the chord-table
    // format for delayed rendering, and the image formats as well when Raster;
    // places Link when given.
    virtual void CopyChordTable(const TChordTable& Table, bool Raster, TGlobalHandle Link) = 0;
    // Places the colour table in the program's colour-table format and as 8-bit text.
    virtual void CopyColorTable(const TArray& ColorTable) = 0;
    // Drops held data, empties the clipboard and places the text as UTF-16 text.
    virtual void CopyText(const std::string& UText) = 0;
    // The same with 8-bit text (ANSI bytes) in the 8-bit text format.
    virtual void CopyAnsiText(const RawByteString& AText) = 0;
    // Empties the clipboard and places Handle in format Fmt; nothing for nil.
    virtual void CopyData(std::uint32_t Fmt, TGlobalHandle Handle) = 0;
    // The same for the block whose data Buffer is; nothing when Buffer is not
    // the data of a block the service can claim.
    virtual void CopyData(std::uint32_t Fmt, void* Buffer) = 0;
    // Image and ColorTable from the clipboard: copies of the held data when the
    // program placed them itself (a held chord table becomes an image), else
    // through the file reader of the best image format.
    virtual void PasteImage(TArray& Image, TArray& ColorTable) = 0;
    virtual void PasteSpectrum(TArray& Spectrum, TArray& Calibration) = 0;
    // The chord table in the chord-table format; empty when absent.
    virtual TChordTable PasteChordTable() = 0;
    // A colour array of 256 entries from the colour-table format; Null when absent.
    virtual TArray PasteColorTable() = 0;
    // The 8-bit text (ANSI bytes); empty when none.
    virtual RawByteString PasteAnsiText() = 0;
    // The UTF-16 text as UTF-8; empty when none.
    virtual std::string PasteUnicodeText() = 0;
    // A new block with a copy of the data in format Fmt, owned by the caller;
    // nil when absent or the clipboard cannot be opened.
    virtual TGlobalHandle PasteData(std::uint32_t Fmt) = 0;
    virtual bool HasFormat(std::uint32_t ClipFmt) = 0;
    // GetBestImageFormat > 0.
    virtual bool HasImageFormat() = 0;
    // One of the three text formats is on the clipboard.
    virtual bool HasTextFormat() = 0;
    virtual bool HasSpectrumFormat() = 0;
    virtual bool HasChordTableFormat() = 0;
    // Images HasImageFormat, spectra HasSpectrumFormat, modules and texts
    // HasTextFormat, every other kind false.
    virtual bool HasFormatClass(TFormatClass FClass) = 0;
    // The first of FList (formats in order of preference) on the clipboard; 0
    // when the clipboard is empty, -1 when it holds none of them.
    virtual std::int32_t GetBestFormat(std::span<const std::uint32_t> FList) = 0;
    // The best of the program's eight generic formats.
    virtual std::int32_t PriorityFormat() = 0;
    // The best of the four image formats, of the three spectrum formats.
    virtual std::int32_t GetBestImageFormat() = 0;
    virtual std::int32_t GetBestSpectrumFormat() = 0;
    // Renders the held data into format Fmt when the system asks for it.
    virtual void Render(std::uint32_t Fmt) = 0;
    // When the program still owns the clipboard and holds data, renders every
    // offered format for good.
    virtual void RenderFinal() = 0;
    virtual void RenderImage(std::uint32_t Fmt) = 0;
    virtual void RenderChordTable(std::uint32_t Fmt) = 0;
    // The window used for clipboard operations.
    virtual HWND HWindow() const = 0;
    // Whether the program holds data for delayed rendering.
    virtual bool Internal() const = 0;
};

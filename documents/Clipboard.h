#pragma once
// TClipboard: the program's clipboard service (core/ClipboardInterfaces.h)
// over the system clipboard (platform/clipboard/SystemClipboard.h).
//
// Images and chord tables are held as copies and only announced; a format's
// bytes are written when a reader asks for it (Render) and, when the program
// ends, the kept formats are rendered for good (RenderFinal). Colour tables,
// text and raw blocks are placed at once.
//
// Rendered blocks hold exactly the bytes the writer wrote. What the program
// holds decides what it pastes: while it holds data, PasteImage,
// PasteChordTable, HasImageFormat and HasChordTableFormat answer from the
// held copies, never from the system clipboard. Data from other programs is
// untrusted: every copy is bounded by its block, an image is read by the
// first format of the image list that has a reader, and a chord table whose
// document does not read, or whose run data does not fit its runs and
// frames, raises the clipboard error 50.
//
// CopyImage of a Null image and CopyChordTable of a table without chords
// change nothing. CopyData(Fmt, Buffer) does nothing on this platform: blocks travel as
// owned handles (CopyData(Fmt, Handle)), so a bare pointer names no block the
// service could claim. Main thread only.

#include <cstdint>

#include "core/ChordDefs.h"
#include "core/ClipboardInterfaces.h"

// What the service holds for delayed rendering.
enum TInternalClipType : std::uint8_t { ictNone, ictImage, ictChordTable };

class TClipboard : public TClipboardInterface {
public:
    // System: the clipboard worked over; nil takes the process clipboard in
    // force (SystemClipboard()) at each operation.
    explicit TClipboard(TSystemClipboard* System = nullptr);
    ~TClipboard() override;

    void FreeInternal() override;
    void CopyImage(const TArray& Image, const TArray& ColorTable, TGlobalHandle Link) override;
    void CopySpectrum(const TArray& Spectrum, const TArray& Calibration, TGlobalHandle Link, void* Info,
                      const TStrings* Legend) override;
    void CopyChordTable(const TChordTable& Table, bool Raster, TGlobalHandle Link) override;
    void CopyColorTable(const TArray& ColorTable) override;
    void CopyText(const std::string& UText) override;
    void CopyAnsiText(const RawByteString& AText) override;
    void CopyData(std::uint32_t Fmt, TGlobalHandle Handle) override;
    void CopyData(std::uint32_t Fmt, void* Buffer) override;
    void PasteImage(TArray& Image, TArray& ColorTable) override;
    void PasteSpectrum(TArray& Spectrum, TArray& Calibration) override;
    TChordTable PasteChordTable() override;
    TArray PasteColorTable() override;
    RawByteString PasteAnsiText() override;
    std::string PasteUnicodeText() override;
    TGlobalHandle PasteData(std::uint32_t Fmt) override;
    bool HasFormat(std::uint32_t ClipFmt) override;
    bool HasImageFormat() override;
    bool HasTextFormat() override;
    bool HasSpectrumFormat() override;
    bool HasChordTableFormat() override;
    bool HasFormatClass(TFormatClass FClass) override;
    std::int32_t GetBestFormat(std::span<const std::uint32_t> FList) override;
    std::int32_t PriorityFormat() override;
    std::int32_t GetBestImageFormat() override;
    std::int32_t GetBestSpectrumFormat() override;
    void Render(std::uint32_t Fmt) override;
    void RenderFinal() override;
    void RenderImage(std::uint32_t Fmt) override;
    void RenderChordTable(std::uint32_t Fmt) override;
    HWND HWindow() const override { return const_cast<TWindow*>(&FWindow); }
    bool Internal() const override { return FClipType != ictNone; }

    TInternalClipType ClipType() const { return FClipType; }
    bool Rendering() const { return FRendering; }

private:
    // The window that owns what the service placed: renders on request and
    // drops the held data when another owner takes the clipboard.
    class TWindow : public TClipboardOwner {
    public:
        explicit TWindow(TClipboard& Service) : FService(Service) {}
        void RenderFormat(std::uint32_t Fmt) override;
        void DestroyClipboard() override;

    private:
        TClipboard& FService;
    };

    TSystemClipboard& System() const;
    // Empties the clipboard and places Link (when given) after the formats
    // listed are announced; the held data stays when it cannot be opened.
    void Announce(std::span<const std::uint32_t> Formats, TGlobalHandle Link);
    // The system clipboard's block under Fmt, opened for HWindow; Read gets it
    // (never nil: a missing block raises the clipboard error 70). Nothing
    // happens when the clipboard does not open.
    template <typename TRead>
    void ReadBlock(std::uint32_t Fmt, TRead Read);
    // Reads the first of Formats on the clipboard with its image reader.
    void ReadImage(std::span<const std::uint32_t> Formats, TArray& Image, TArray& ColorTable);
    // The held chord table's pixels as an image (from a copy: the held runs stay).
    TArray ChordImage() const;

    TSystemClipboard* FSystem;
    TWindow FWindow;
    TInternalClipType FClipType = ictNone;
    TArray FImage;
    TArray FColors;
    TChordTable FChords;
    bool FRendering = false;
};

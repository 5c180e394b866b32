#pragma once
// The system clipboard as the program sees it: numbered formats, blocks of
// bytes placed under them, delayed rendering by the window that owns the
// contents, and an owner that is told when it loses them.
//
// TSystemClipboard is the small interface the clipboard service works over.
// TMemoryClipboard keeps everything in the process (tests, and the program
// until a desktop clipboard is installed); the desktop implementation maps the
// formats to MIME types of the window system.
//
// Rules (those of the desktop clipboards the program was designed for):
// - Formats are numbers: the standard ones below, and formats registered by
//   name (0xC000 and up; the same name, compared without regard to case,
//   always gives the same number, in every clipboard of the process).
// - Placing and emptying need the clipboard open (Open/Close); Empty makes the
//   opener's window the owner and tells the previous owner (DestroyClipboard),
//   also when that is the same window.
// - SetData with no block announces a format for delayed rendering. When some
//   reader asks for it, the owner's RenderFormat is called and places the data
//   with SetData (allowed while the reader has the clipboard open).
// - Blocks placed belong to the clipboard; GetData hands out a block that
//   stays the clipboard's and is valid until the clipboard is closed.
// Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/GlobalMemory.h"

// Standard formats.
constexpr std::uint32_t CF_TEXT = 1;         // 8-bit text, zero-terminated
constexpr std::uint32_t CF_BITMAP = 2;
constexpr std::uint32_t CF_TIFF = 6;         // a TIFF file
constexpr std::uint32_t CF_OEMTEXT = 7;      // 8-bit text, zero-terminated
constexpr std::uint32_t CF_DIB = 8;          // a bitmap without its file header
constexpr std::uint32_t CF_UNICODETEXT = 13; // UTF-16 text, zero-terminated
// Registered formats start here.
constexpr std::uint32_t CF_REGISTERED_FIRST = 0xC000;
// The registered name of images as PNG files, the form in which many programs
// of the desktop offer images.
inline constexpr const char* CFN_PNG = "PNG";
// The registered name of vector pictures as SVG documents (charts copied as
// pictures that scale).
inline constexpr const char* CFN_SVG = "SVG";

// The window that owns the clipboard's contents.
class TClipboardOwner {
public:
    virtual ~TClipboardOwner() = default;
    // A reader asks for Fmt, which this owner announced without data: place
    // it with SetData, or leave it absent.
    virtual void RenderFormat(std::uint32_t Fmt) = 0;
    // The clipboard was emptied: this owner no longer owns its contents.
    virtual void DestroyClipboard() = 0;
};

class TSystemClipboard {
public:
    virtual ~TSystemClipboard() = default;

    // The number of a format registered by name; 0 for an empty name.
    virtual std::uint32_t RegisterFormat(std::string_view Name) = 0;
    // The name a registered format was registered with; empty for others.
    virtual std::string FormatName(std::uint32_t Fmt) const = 0;

    // Opens the clipboard for window Owner (nil: for no window); false when it
    // is open already.
    virtual bool Open(TClipboardOwner* Owner) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Drops every format; the opener becomes the owner. False when not open.
    virtual bool Empty() = 0;
    // Places Data under Fmt, replacing what was there; a null Data announces
    // Fmt for delayed rendering. False when the clipboard is not open (or
    // being rendered into), or Fmt is 0.
    virtual bool SetData(std::uint32_t Fmt, TGlobalHandle Data) = 0;
    // The block under Fmt, rendered first when it was announced without data;
    // nil when absent, not rendered, or the clipboard is not open.
    virtual const TGlobalMemory* GetData(std::uint32_t Fmt) = 0;

    virtual bool IsFormatAvailable(std::uint32_t Fmt) const = 0;
    // The number of formats on the clipboard.
    virtual std::int32_t CountFormats() const = 0;
    // The first of Formats (in their order) that the clipboard offers; 0 when
    // the clipboard is empty, -1 when it offers none of them.
    virtual std::int32_t PriorityFormat(std::span<const std::uint32_t> Formats) const = 0;
    // The window that owns the contents; nil when none.
    virtual TClipboardOwner* Owner() const = 0;
    // Owner is going away: it is told nothing more, and the formats it
    // announced without rendering them are dropped. Nothing when it is not
    // the owner.
    virtual void ForgetOwner(TClipboardOwner* Owner) = 0;
};

// The process-wide table of registered format names behind RegisterFormat and
// FormatName: the number of Name (0 for an empty name), and the name a
// registered number was first registered with (empty for others).
std::uint32_t RegisterClipboardFormatName(std::string_view Name);
std::string RegisteredClipboardFormatName(std::uint32_t Fmt);

// The clipboard in force for the process: an in-memory clipboard until the
// program installs the desktop one. Set replaces it (nil restores the
// in-memory one); the caller keeps ownership of what it sets.
TSystemClipboard& SystemClipboard();
void SetSystemClipboard(TSystemClipboard* Clipboard);

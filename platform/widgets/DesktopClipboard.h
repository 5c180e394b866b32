#pragma once
// The desktop's clipboard (X11 or Wayland, through Qt's QClipboard) behind
// the small clipboard interface of platform/clipboard/SystemClipboard.h.
//
// Formats travel as MIME types:
//   CF_TIFF                          "image/tiff"
//   CF_DIB                           "image/bmp": the 14-byte file header is
//                                    added when offered and removed when read
//   the registered name "PNG"        "image/png" (read only: the program
//                                    offers no PNG)
//   the registered name "SVG"        "image/svg+xml" (charts copied as
//                                    vector pictures)
//   CF_UNICODETEXT, CF_TEXT,         "text/plain" as UTF-8; the 8-bit forms
//   CF_OEMTEXT                       are Windows-1252 (platform/text/Ansi.h)
//   a registered name                "application/x-kelvra-" and the name in
//                                    lower case, every byte other than a-z,
//                                    0-9, "-" and "." written "_" and two hex
//                                    digits: the same in every instance
//   "LINK" and every other format    stay in the process: this program reads
//                                    them back, no other program sees them
//
// While the program owns the clipboard, the desktop sees one QMimeData whose
// formats() lists the types of the formats placed and whose retrieveData()
// asks the owner window to render a delayed format only when some reader asks
// for it. Once nothing is delayed any more (after a final rendering), the
// bytes themselves are placed, so that they outlive this object. Another
// owner taking the clipboard (QClipboard::dataChanged; the program's own
// changes are not counted) tells the owner window that it lost the contents.
//
// Blocks read from another owner are kept until the clipboard is closed.
// Main thread only; needs a QGuiApplication for its whole life.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clipboard/SystemClipboard.h"

class QClipboard;

class TDesktopClipboard : public TSystemClipboard {
public:
    // Board: the clipboard to work over; nil takes the application's.
    explicit TDesktopClipboard(QClipboard* Board = nullptr);
    ~TDesktopClipboard() override;
    TDesktopClipboard(const TDesktopClipboard&) = delete;
    TDesktopClipboard& operator=(const TDesktopClipboard&) = delete;

    std::uint32_t RegisterFormat(std::string_view Name) override;
    std::string FormatName(std::uint32_t Fmt) const override;
    bool Open(TClipboardOwner* Owner) override;
    void Close() override;
    bool IsOpen() const override;
    bool Empty() override;
    bool SetData(std::uint32_t Fmt, TGlobalHandle Data) override;
    const TGlobalMemory* GetData(std::uint32_t Fmt) override;
    bool IsFormatAvailable(std::uint32_t Fmt) const override;
    std::int32_t CountFormats() const override;
    std::int32_t PriorityFormat(std::span<const std::uint32_t> Formats) const override;
    TClipboardOwner* Owner() const override;
    void ForgetOwner(TClipboardOwner* Owner) override;

    // The MIME type of a format; empty for formats kept in the process.
    static std::string MimeType(std::uint32_t Fmt);
    // The format of a MIME type (registering a program type's name); 0 for
    // types this program does not take.
    static std::uint32_t FormatOfMimeType(std::string_view Type);

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

// A desktop clipboard made the process clipboard (SetSystemClipboard) for the
// life of the object returned; needs a QGuiApplication.
class TDesktopClipboardInstall {
public:
    TDesktopClipboardInstall();
    ~TDesktopClipboardInstall();
    TDesktopClipboardInstall(const TDesktopClipboardInstall&) = delete;
    TDesktopClipboardInstall& operator=(const TDesktopClipboardInstall&) = delete;
    TDesktopClipboard& Clipboard() { return FClipboard; }

private:
    TDesktopClipboard FClipboard;
};

#pragma once
// A clipboard kept in the process, with the rules of TSystemClipboard:
// registered formats, ownership, delayed rendering. Used by tests and as the
// program's clipboard until the desktop clipboard is installed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clipboard/SystemClipboard.h"

class TMemoryClipboard : public TSystemClipboard {
public:
    std::uint32_t RegisterFormat(std::string_view Name) override;
    std::string FormatName(std::uint32_t Fmt) const override;

    bool Open(TClipboardOwner* Owner) override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    bool Empty() override;
    bool SetData(std::uint32_t Fmt, TGlobalHandle Data) override;
    const TGlobalMemory* GetData(std::uint32_t Fmt) override;

    bool IsFormatAvailable(std::uint32_t Fmt) const override;
    std::int32_t CountFormats() const override { return static_cast<std::int32_t>(FEntries.size()); }
    std::int32_t PriorityFormat(std::span<const std::uint32_t> Formats) const override;
    TClipboardOwner* Owner() const override { return FOwner; }
    void ForgetOwner(TClipboardOwner* Owner) override;

    // The formats on the clipboard in the order they were first placed.
    std::vector<std::uint32_t> Formats() const;
    // Whether Fmt is announced and not rendered yet.
    bool IsDelayed(std::uint32_t Fmt) const;

private:
    struct TEntry {
        std::uint32_t Fmt;
        TGlobalHandle Data;  // null while announced for delayed rendering
    };
    TEntry* Find(std::uint32_t Fmt);
    const TEntry* Find(std::uint32_t Fmt) const;

    std::vector<TEntry> FEntries;
    TClipboardOwner* FOwner = nullptr;
    TClipboardOwner* FOpener = nullptr;
    bool FOpen = false;
    int FRendering = 0;
};

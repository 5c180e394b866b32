/*
 * Keeps clipboard contents as a list of format and block pairs, where a null block marks a format
 * its owner has only announced. A writer calls Open, Empty and SetData in that order, and Empty
 * turns the opener into the owner. A reader's GetData calls back into that owner for a missing
 * block, and the owner answers through SetData. Format numbers come from one table shared by the
 * process, and SystemClipboard falls back to an instance of this class while nothing else is
 * installed.
 */
#include "platform/clipboard/MemoryClipboard.h"

#include <algorithm>

#include "platform/text/Ansi.h"

namespace {
// Registered names, by number - CF_REGISTERED_FIRST. Main thread only, as
// every clipboard.
std::vector<std::string>& RegisteredNames() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

std::uint32_t RegisterClipboardFormatName(std::string_view Name) {
    if (Name.empty()) return 0;
    std::vector<std::string>& names = RegisteredNames();
    // A name already in the table returns its first number; the third distinct name gets 0xC000 +
    // 2 = 0xC002. Entries are not removed, so a number stays valid for the life of the process.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameTextAscii(names[i], Name)) return CF_REGISTERED_FIRST + static_cast<std::uint32_t>(i);
    names.emplace_back(Name);
    return CF_REGISTERED_FIRST + static_cast<std::uint32_t>(names.size() - 1);
}

std::string RegisteredClipboardFormatName(std::uint32_t Fmt) {
    const std::vector<std::string>& names = RegisteredNames();
    if (Fmt < CF_REGISTERED_FIRST || Fmt - CF_REGISTERED_FIRST >= names.size()) return {};
    return names[Fmt - CF_REGISTERED_FIRST];
}

std::uint32_t TMemoryClipboard::RegisterFormat(std::string_view Name) { return RegisterClipboardFormatName(Name); }

std::string TMemoryClipboard::FormatName(std::uint32_t Fmt) const { return RegisteredClipboardFormatName(Fmt); }

bool TMemoryClipboard::Open(TClipboardOwner* Owner) {
    if (FOpen) return false;
    FOpen = true;
    FOpener = Owner;
    return true;
}

void TMemoryClipboard::Close() {
    FOpen = false;
    FOpener = nullptr;
}

bool TMemoryClipboard::Empty() {
    if (!FOpen) return false;
    TClipboardOwner* previous = FOwner;
    FEntries.clear();
    FOwner = FOpener;
    // Told last, when the entries are gone and FOwner already names the opener, so the callback
    // sees the new state.
    if (previous) previous->DestroyClipboard();
    return true;
}

TMemoryClipboard::TEntry* TMemoryClipboard::Find(std::uint32_t Fmt) {
    for (TEntry& e : FEntries)
        if (e.Fmt == Fmt) return &e;
    return nullptr;
}

const TMemoryClipboard::TEntry* TMemoryClipboard::Find(std::uint32_t Fmt) const {
    for (const TEntry& e : FEntries)
        if (e.Fmt == Fmt) return &e;
    return nullptr;
}

bool TMemoryClipboard::SetData(std::uint32_t Fmt, TGlobalHandle Data) {
    if ((!FOpen && FRendering == 0) || Fmt == 0) return false;
    if (TEntry* e = Find(Fmt))
        e->Data = std::move(Data);
    else
        FEntries.push_back({Fmt, std::move(Data)});
    return true;
}

const TGlobalMemory* TMemoryClipboard::GetData(std::uint32_t Fmt) {
    if (!FOpen) return nullptr;
    TEntry* e = Find(Fmt);
    if (!e) return nullptr;
    if (!e->Data && FOwner) {
        ++FRendering;
        try {
            FOwner->RenderFormat(Fmt);
        } catch (...) {
            // The count must drop on this path too, or SetData would go on accepting blocks with
            // the clipboard closed.
            --FRendering;
            throw;
        }
        --FRendering;
        // Looked up again because RenderFormat may add entries through SetData, and a growing
        // vector moves them, which would leave the old pointer dangling.
        e = Find(Fmt);
    }
    return e ? e->Data.get() : nullptr;
}

void TMemoryClipboard::ForgetOwner(TClipboardOwner* Owner) {
    if (!Owner || Owner != FOwner) return;
    FOwner = nullptr;
    // Announced formats go because no owner is left to render them; entries that hold a block stay
    // readable.
    std::erase_if(FEntries, [](const TEntry& e) { return !e.Data; });
}

bool TMemoryClipboard::IsFormatAvailable(std::uint32_t Fmt) const { return Find(Fmt) != nullptr; }

std::int32_t TMemoryClipboard::PriorityFormat(std::span<const std::uint32_t> Formats) const {
    if (FEntries.empty()) return 0;
    for (std::uint32_t f : Formats)
        if (Find(f)) return static_cast<std::int32_t>(f);
    return -1;
}

std::vector<std::uint32_t> TMemoryClipboard::Formats() const {
    std::vector<std::uint32_t> result;
    for (const TEntry& e : FEntries) result.push_back(e.Fmt);
    return result;
}

bool TMemoryClipboard::IsDelayed(std::uint32_t Fmt) const {
    const TEntry* e = Find(Fmt);
    return e && !e->Data;
}

namespace {
TSystemClipboard* GInstalled = nullptr;
}

TSystemClipboard& SystemClipboard() {
    static TMemoryClipboard inProcess;
    return GInstalled ? *GInstalled : inProcess;
}

void SetSystemClipboard(TSystemClipboard* Clipboard) { GInstalled = Clipboard; }

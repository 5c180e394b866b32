/*
 * Converts between UTF-8 strings and zero-terminated UTF-16 blocks, and moves those blocks through
 * the clipboard in force, which is opened without an owner window and closed again once the block
 * is placed or read.
 */
#include "platform/clipboard/ClipboardText.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/Ansi.h"

TGlobalHandle UnicodeTextBlock(std::string_view text) {
    try {
        std::u16string wide = Utf8ToUtf16(text);
        // One extra unit holds the terminator: "ab" takes (2 + 1) * 2 = 6 bytes.
        auto block = std::make_unique<TGlobalMemory>((wide.size() + 1) * sizeof(char16_t));
        std::uint8_t* p = block->Data();
        for (char16_t u : wide) {
            *p++ = static_cast<std::uint8_t>(u & 0xFF);
            *p++ = static_cast<std::uint8_t>(u >> 8);
        }
        p[0] = p[1] = 0;
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string UnicodeBlockText(const TGlobalMemory& block) {
    std::u16string wide;
    const std::uint8_t* p = block.Data();
    for (std::size_t i = 0; i + 1 < block.Size(); i += 2) {
        const char16_t u = char16_t(p[i] | (p[i + 1] << 8));
        if (!u) break;
        wide += u;
    }
    return Utf16ToUtf8(wide);
}

bool SetClipboardText(std::string_view text) {
    // Built before the clipboard is opened and emptied, so a failed allocation leaves the old
    // contents in place.
    TGlobalHandle block = UnicodeTextBlock(text);
    if (!block) return false;
    TSystemClipboard& cb = SystemClipboard();
    if (!cb.Open(nullptr)) return false;
    bool ok = cb.Empty() && cb.SetData(CF_UNICODETEXT, std::move(block));
    cb.Close();
    return ok;
}

std::string ClipboardText() {
    TSystemClipboard& cb = SystemClipboard();
    if (!cb.Open(nullptr)) return {};
    std::string text;
    // The block stays the clipboard's and is valid only until Close, so its text is copied out
    // first.
    if (const TGlobalMemory* m = cb.GetData(CF_UNICODETEXT)) text = UnicodeBlockText(*m);
    cb.Close();
    return text;
}

#include "platform/clipboard/ClipboardText.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/Ansi.h"

TGlobalHandle UnicodeTextBlock(std::string_view text) {
    try {
        std::u16string wide = Utf8ToUtf16(text);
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

bool SetClipboardText(std::string_view text) {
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
    if (const TGlobalMemory* m = cb.GetData(CF_UNICODETEXT)) {
        std::vector<char16_t> units(m->Size() / sizeof(char16_t));
        std::memcpy(units.data(), m->Data(), units.size() * sizeof(char16_t));
        std::size_t n = 0;
        while (n < units.size() && units[n]) ++n;
        text = Utf16ToUtf8(std::u16string_view(units.data(), n));
    }
    cb.Close();
    return text;
}

#include "platform/clipboard/ClipboardText.h"

#include <cstring>
#include <vector>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/Ansi.h"

bool SetClipboardText(std::string_view text) {
    TSystemClipboard& cb = SystemClipboard();
    if (!cb.Open(nullptr)) return false;
    std::u16string wide = Utf8ToUtf16(text);
    auto block = std::make_unique<TGlobalMemory>((wide.size() + 1) * sizeof(char16_t));
    std::memcpy(block->Data(), wide.data(), wide.size() * sizeof(char16_t));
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

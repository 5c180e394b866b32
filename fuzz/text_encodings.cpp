// The text conversions at the program's borders on arbitrary bytes: ANSI,
// UTF-8 and UTF-16 text from files, the clipboard and the driver, and the hex
// and base64 payloads of XML files. Nothing may crash, read or write outside
// its buffers or leak; conversions give well-formed text, and what the
// program encodes decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextEncoding.h"
#include "platform/text/Ansi.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // ANSI <-> UTF-8
    const std::string utf8 = AnsiToUtf8(bytes);
    Require(IsValidUtf8(utf8));
    Require(Utf8ToAnsi(utf8) == bytes);
    const AnsiString ansi = Utf8ToAnsi(bytes);
    Require(ansi.size() <= size);
    if (IsValidUtf8(bytes)) Require(AnsiToUtf8(ansi).size() <= 3 * ansi.size());

    // UTF-8 <-> UTF-16, and UTF-16 straight from the bytes
    const std::string back = Utf16ToUtf8(Utf8ToUtf16(bytes));
    Require(IsValidUtf8(back));
    if (IsValidUtf8(bytes)) Require(back == bytes);
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    Require(IsValidUtf8(Utf16ToUtf8(wide)));

    // hex and base64: arbitrary text into a buffer of a size the input picks,
    // and the program's own encodings back to the same bytes
    const std::int64_t room = size ? data[0] % 64 : 0;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room));
    (void)HexDecodeBuffer(bytes, buffer.data(), room);
    (void)Base64DecodeBuffer(bytes, buffer.data(), room);
    Require(HexDecodeText(bytes).size() <= size / 2);
    Require(Base64DecodeText(bytes).size() <= size);
    const std::int64_t count = static_cast<std::int64_t>(size);
    Require(HexDecodeText(HexEncodeToText(data, count)) == bytes);
    Require(Base64DecodeText(Base64EncodeToText(data, count)) == bytes);
    const std::int64_t line = size ? 1 + data[size - 1] % 80 : 76;
    Require(Base64DecodeText(WrapText(Base64EncodeToText(data, count), line)) == bytes);
    Require(RemoveLineBreaks(WrapText(HexEncodeToText(data, count), line)) == HexEncodeToText(data, count));
    return 0;
}

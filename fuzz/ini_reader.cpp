// The INI reader of the update information on arbitrary bytes, as a hostile
// server would send them: nothing may crash, hang or leak; the text it reads
// is well-formed UTF-8; reading from a stream and from the bytes agree; and a
// section written back out reads again with the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/IniFileUtils.h"
#include "platform/text/Ansi.h"
#include "support/BytesStream.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

const char* const Keys[] = {"Release", "Installer", "Download", "Info"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Require(IsValidUtf8(DecodeTextBytes(bytes)));

    TStreamIniFile fromBytes;
    fromBytes.LoadFromBytes(bytes);
    TBytesStream stream(std::vector<std::uint8_t>(data, data + size));
    const TStreamIniFile fromStream(stream);

    std::string rewritten = "[Kelvra]\n";
    for (const char* key : Keys) {
        const std::string value = fromBytes.ReadString("Kelvra", key, "");
        Require(value == fromStream.ReadString("kelvra", key, ""));
        Require(IsValidUtf8(value));
        Require(value.find_first_of("\r\n") == std::string::npos);
        rewritten += std::string(key) + "=" + value + "\n";
    }
    TStreamIniFile again;
    again.LoadFromBytes(rewritten);
    for (const char* key : Keys) {
        // a value read back loses nothing but what trimming takes
        const std::string value = fromBytes.ReadString("Kelvra", key, "");
        Require(again.ReadString("Kelvra", key, "") == value || value.empty());
    }
    return 0;
}

// The language-file reader on arbitrary bytes, as a hostile file in the
// user's language folder would hold them: nothing may crash, hang or leak; a
// file is refused with ELanguageError or read with each text that cannot be
// read left out alone; what is read has a valid
// locale and names and identifiers only, and written back out reads again the
// same. The format-directive lists of any text are made without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/LanguageFiles.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)FormatDirectives(bytes);
    // the bytes as they are, and after a valid mark and header
    const std::string withHeader =
        std::string(LanguageFileMark) + "\nLocale=de\nEnglishName=German\nNativeName=Deutsch\n---\n" + std::string(bytes);
    for (std::string_view input : {bytes, std::string_view(withHeader)}) {
        TLanguageFile file;
        try {
            file = ParseLanguageFile(input);
        } catch (const ELanguageError&) {
            continue;
        }
        Require(IsLanguageLocale(file.Locale));
        Require(!file.EnglishName.empty() && !file.NativeName.empty());
        for (const auto& [id, text] : file.Texts) {
            Require(IsResourceIdentifier(id));
            Require(IsValidUtf8(text) && !file.LeftOut.count(id));  // a text that cannot be read is left out alone
            (void)SameFormatDirectives(text, "%d %s");
        }
        const TLanguageFile back = ParseLanguageFile(LanguageFileText(file));
        Require(back.Texts == file.Texts && back.Locale == file.Locale && back.EnglishName == file.EnglishName &&
                back.NativeName == file.NativeName);
    }
    return 0;
}

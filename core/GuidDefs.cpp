/*
 * Converts GUIDs to and from their braced text. Both parsing functions go through
 * guid_detail::Parse, so text read at run time obeys the same rules as GuidConstant.
 */
#include "core/GuidDefs.h"

#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"

std::string GUIDToString(const TGUID& g) {
    return Format("{%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}",
                  {g.D1, g.D2, g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]});
}

bool TryStringToGUID(std::string_view text, TGUID& g) {
    TGUID parsed;
    // A rejected text leaves g as it was.
    if (!guid_detail::Parse(text, parsed)) return false;
    g = parsed;
    return true;
}

TGUID StringToGUID(std::string_view text) {
    TGUID g;
    if (!TryStringToGUID(text, g)) throw EConvertError(Format("'%s' is not a valid GUID value", {text}));
    return g;
}

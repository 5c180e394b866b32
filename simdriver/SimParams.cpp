/*
 * Builds a camera's parameter table and moves values between it and untyped caller buffers. The
 * typed Add functions fill in an entry and pass it to Add, which sets its kind and keeps the table
 * sorted for the binary search in Find. Reading goes through ReadAttribute, which picks the field
 * by attribute and the byte count by type. Writing takes two steps: DecodeValue checks and
 * converts without changing the entry, then Store puts the result into it. No function here is
 * told the size of the caller's buffer, so the caller must provide enough room.
 */
#include "simdriver/SimParams.h"

#include "simdriver/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simdriver {

namespace {

// TZorvikParamType values.
enum : uint16_t {
    tInt16 = 1, tInt32 = 2, tFlt64 = 4, tUns8 = 5, tUns16 = 6, tUns32 = 7, tUns64 = 8, tEnum = 9,
    tBoolean = 11, tInt8 = 12, tCharPtr = 13, tInt64 = 16, tFlt32 = 19,
};

// ATTR_* ordinals.
enum : uint16_t {
    aCurrent = 0, aCount = 1, aType = 2, aMin = 3, aMax = 4, aDefault = 5, aIncrement = 6, aAccess = 7, aAvail = 8,
};

// Excludes the zero byte, so a text takes up to 256 bytes in the caller's buffer.
constexpr size_t kMaxTextLength = 255;

void WriteInt(void* Out, int64_t Value, size_t Width)
{
    // Little-endian: the low Width bytes of the value.
    std::memcpy(Out, &Value, Width);
}

} // namespace

ValueKind KindOfType(uint16_t Type)
{
    switch (Type) {
    case tFlt64:
    case tFlt32: return ValueKind::Float;
    case tEnum: return ValueKind::Enumeration;
    case tBoolean: return ValueKind::Boolean;
    case tCharPtr: return ValueKind::Text;
    // Type numbers not listed above also count as integers, and Width gives them 8 bytes.
    default: return ValueKind::Integer;
    }
}

size_t ParamEntry::Width() const
{
    switch (Type) {
    case tInt8:
    case tUns8: return 1;
    case tInt16:
    case tUns16:
    case tBoolean: return 2;
    case tInt32:
    case tUns32:
    case tEnum:
    case tFlt32: return 4;
    case tCharPtr: return Text.size() + 1;
    default: return 8;
    }
}

bool ParamEntry::IsSigned() const
{
    return Type == tInt8 || Type == tInt16 || Type == tInt32 || Type == tInt64;
}

int64_t ParamEntry::TypeMax() const
{
    // Text can be wider than 8 bytes, hence the cap. A signed type gives one bit to the sign: 16
    // bits yield 32767 when signed and 65535 when unsigned.
    const size_t bits = std::min<size_t>(Width(), 8) * 8;
    if (bits >= 64)
        return INT64_MAX; // the table's own limit for 64-bit types
    return (int64_t(1) << (bits - (IsSigned() ? 1 : 0))) - 1;
}

bool ParamEntry::HasChoice(int64_t Value) const
{
    // Choices are unsigned and widened to 64 bits before comparing, so a negative Value matches
    // none of them.
    return std::any_of(Choices.begin(), Choices.end(), [&](const EnumChoice& c) { return int64_t(c.Value) == Value; });
}

// Replaces an entry with the same identifier in place, otherwise inserts at the sorted position.
// An insertion can move the other entries, so references and pointers from earlier Add or Find
// calls must not be kept across it.
ParamEntry& ParamTable::Add(ParamEntry Entry)
{
    Entry.Kind = KindOfType(Entry.Type);
    auto it = std::lower_bound(fEntries.begin(), fEntries.end(), Entry.Id,
                               [](const ParamEntry& e, uint32_t id) { return e.Id < id; });
    if (it != fEntries.end() && it->Id == Entry.Id) {
        *it = std::move(Entry);
        return *it;
    }
    return *fEntries.insert(it, std::move(Entry));
}

ParamEntry& ParamTable::AddInteger(uint32_t Id, uint16_t Type, uint16_t Access, int64_t Value, int64_t Min,
                                   int64_t Max, int64_t Increment)
{
    ParamEntry e;
    e.Id = Id;
    e.Type = Type;
    e.Access = Access;
    e.Current = e.Default = Value;
    e.Min = Min;
    e.Max = Max;
    e.Increment = Increment;
    return Add(std::move(e));
}

// The type is fixed to the 8-byte float; a 4-byte float entry has to be built by hand and passed
// to Add.
ParamEntry& ParamTable::AddFloat(uint32_t Id, uint16_t Access, double Value, double Min, double Max,
                                 double Increment)
{
    ParamEntry e;
    e.Id = Id;
    e.Type = tFlt64;
    e.Access = Access;
    e.FCurrent = e.FDefault = Value;
    e.FMin = Min;
    e.FMax = Max;
    e.FIncrement = Increment;
    return Add(std::move(e));
}

ParamEntry& ParamTable::AddBoolean(uint32_t Id, uint16_t Access, bool Value)
{
    ParamEntry e;
    e.Id = Id;
    e.Type = tBoolean;
    e.Access = Access;
    e.Current = e.Default = Value ? 1 : 0;
    e.Min = 0;
    e.Max = 1;
    return Add(std::move(e));
}

ParamEntry& ParamTable::AddText(uint32_t Id, uint16_t Access, const std::string& Text)
{
    ParamEntry e;
    e.Id = Id;
    e.Type = tCharPtr;
    e.Access = Access;
    // The same limit as in DecodeValue, so a text in the table stays within 255 characters whether
    // it was set here or written by the caller.
    e.Text = Text.substr(0, kMaxTextLength);
    return Add(std::move(e));
}

ParamEntry& ParamTable::AddEnum(uint32_t Id, uint16_t Access, std::vector<EnumChoice> Choices, int64_t Value)
{
    ParamEntry e;
    e.Id = Id;
    e.Type = tEnum;
    e.Access = Access;
    e.Choices = std::move(Choices);
    // A Value that is not offered falls back to the first choice in list order, not the smallest:
    // choices 3, 1, 2 with Value 7 start at 3, with limits 1 and 3. With no choices the limits
    // stay 0 and Value is kept as given.
    if (!e.Choices.empty()) {
        auto [lo, hi] = std::minmax_element(e.Choices.begin(), e.Choices.end(),
                                            [](const EnumChoice& a, const EnumChoice& b) { return a.Value < b.Value; });
        e.Min = lo->Value;
        e.Max = hi->Value;
        if (!e.HasChoice(Value))
            Value = e.Choices.front().Value;
    }
    e.Current = e.Default = Value;
    return Add(std::move(e));
}

ParamEntry* ParamTable::Find(uint32_t Id)
{
    auto it = std::lower_bound(fEntries.begin(), fEntries.end(), Id,
                               [](const ParamEntry& e, uint32_t id) { return e.Id < id; });
    return it != fEntries.end() && it->Id == Id ? &*it : nullptr;
}

const ParamEntry* ParamTable::Find(uint32_t Id) const
{
    // The other overload only searches, so casting const away changes nothing in the table.
    return const_cast<ParamTable*>(this)->Find(Id);
}

int16_t ParamTable::ReadAttribute(const ParamEntry& E, uint16_t Attr, void* Out)
{
    // Availability, access, type and count have a fixed width whatever the entry's type, so they
    // are answered here. The value attributes go on to the switch by kind, and an unknown
    // attribute is refused before anything is written.
    switch (Attr) {
    case aAvail: WriteInt(Out, 1, 2); return errNone;
    case aAccess: WriteInt(Out, E.Access, 2); return errNone;
    case aType: WriteInt(Out, E.Type, 2); return errNone;
    case aCount: {
        // Enumerations report their number of choices and texts their bytes with the zero byte, so
        // "abc" gives 4; other kinds give 1.
        uint32_t count = 1;
        if (E.Kind == ValueKind::Enumeration)
            count = uint32_t(E.Choices.size());
        else if (E.Kind == ValueKind::Text)
            count = uint32_t(E.Text.size() + 1);
        WriteInt(Out, count, 4);
        return errNone;
    }
    case aCurrent:
    case aMin:
    case aMax:
    case aDefault:
    case aIncrement: break;
    default: return errBadAttribute;
    }
    if (E.Access == 4 /* write-only */ && Attr == aCurrent)
        return errWriteOnly;
    switch (E.Kind) {
    case ValueKind::Text:
        // Limits and increment have no meaning for a text. Current and default both return the one
        // stored string.
        if (Attr != aCurrent && Attr != aDefault)
            return errBadAttribute;
        std::memcpy(Out, E.Text.c_str(), E.Text.size() + 1);
        return errNone;
    case ValueKind::Float: {
        double v = Attr == aCurrent ? E.FCurrent
                   : Attr == aMin   ? E.FMin
                   : Attr == aMax   ? E.FMax
                   : Attr == aDefault ? E.FDefault
                                      : E.FIncrement;
        // Float values are held as doubles whatever the type, so a 4-byte entry is narrowed here;
        // copying 8 bytes would overrun the caller's variable.
        if (E.Type == tFlt32) {
            float f = float(v);
            std::memcpy(Out, &f, 4);
        } else {
            std::memcpy(Out, &v, 8);
        }
        return errNone;
    }
    // Integers, enumerations and booleans share the same 64-bit fields; the width of the type
    // decides how many bytes the caller gets.
    default: {
        int64_t v = Attr == aCurrent ? E.Current
                    : Attr == aMin   ? E.Min
                    : Attr == aMax   ? E.Max
                    : Attr == aDefault ? E.Default
                                       : E.Increment;
        WriteInt(Out, v, E.Width());
        return errNone;
    }
    }
}

int16_t ParamTable::DecodeValue(const ParamEntry& E, const void* In, int64_t& Value, double& FValue,
                                std::string& TextValue)
{
    // Only read-write (2) and write-only (4) entries accept a value. On this and every later error
    // the three outputs are left untouched.
    if (E.Access != 2 && E.Access != 4)
        return errReadOnly;
    switch (E.Kind) {
    case ValueKind::Text: {
        const char* text = static_cast<const char*>(In);
        // Looks at no more than 256 bytes. A result of 256 means that no zero byte was found in
        // them, so the text is too long and is refused rather than cut.
        size_t length = strnlen(text, kMaxTextLength + 1);
        if (length > kMaxTextLength)
            return errOutOfRange;
        TextValue.assign(text, length);
        return errNone;
    }
    case ValueKind::Float: {
        double v;
        if (E.Type == tFlt32) {
            float f;
            std::memcpy(&f, In, 4);
            v = f;
        } else {
            std::memcpy(&v, In, 8);
        }
        // NaN compares false with both limits and would pass the range check without its own test.
        if (std::isnan(v) || v < E.FMin || v > E.FMax)
            return errOutOfRange;
        FValue = v;
        return errNone;
    }
    case ValueKind::Boolean: {
        uint16_t b;
        std::memcpy(&b, In, 2);
        // Any non-zero value is stored as 1.
        Value = b ? 1 : 0;
        return errNone;
    }
    case ValueKind::Enumeration: {
        uint32_t v;
        std::memcpy(&v, In, 4);
        // Checks the choices rather than the limits, since the values may have gaps: with 0, 1, 2,
        // 3 and 1792 offered, 100 lies within the limits but is refused.
        if (!E.HasChoice(v))
            return errNotInEnumeration;
        Value = v;
        return errNone;
    }
    case ValueKind::Integer: {
        size_t width = E.Width();
        // Starts at zero because a narrow type fills only the low bytes.
        uint64_t raw = 0;
        std::memcpy(&raw, In, width);
        int64_t v;
        if (width < 8 && E.IsSigned()) {
            // Moves the value's sign bit to the top and shifts back arithmetically, which copies
            // the sign downwards. For a 16-bit -2, raw is 0xFFFE and shift is 48, and the result
            // is -2 instead of 65534.
            unsigned shift = unsigned(64 - 8 * width);
            v = int64_t(raw << shift) >> shift;
        } else {
            v = int64_t(raw);
        }
        // An unsigned 64-bit value of 2^63 or more is negative when held as int64_t, so this type
        // is compared as unsigned; a signed comparison with Min 0 would refuse it.
        bool inRange = E.Type == tUns64 ? (uint64_t(v) >= uint64_t(E.Min) && uint64_t(v) <= uint64_t(E.Max))
                                        : (v >= E.Min && v <= E.Max);
        if (!inRange)
            return errOutOfRange;
        Value = v;
        return errNone;
    }
    }
    return errNotSupported;
}

// Repeats no check, so the arguments must come from a successful DecodeValue for the same entry.
// Only the output that matches the entry's kind is used, and for numeric kinds the default keeps
// its value.
void ParamTable::Store(ParamEntry& E, int64_t Value, double FValue, const std::string& TextValue)
{
    switch (E.Kind) {
    case ValueKind::Text: E.Text = TextValue; break;
    case ValueKind::Float: E.FCurrent = FValue; break;
    default: E.Current = Value; break;
    }
}

} // namespace simdriver

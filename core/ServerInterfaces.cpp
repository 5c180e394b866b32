/*
 * Reads event-bus arguments back out of their variant: the stored alternative alone decides the
 * reported kind and which reader succeeds.
 */
#include "core/ServerInterfaces.h"

#include "platform/base/Exceptions.h"

TApplicationServerInterface* TheApplicationServer = nullptr;

namespace {

// Entries follow the order of FValue's alternatives, so both must change together: index 3 holds
// std::int64_t and gives vtInt64.
constexpr TVarType KindOfIndex[] = {vtInteger, vtBoolean, vtExtended, vtInt64, vtUnicodeString, vtObject, vtPointer};

[[noreturn]] void WrongKind() { throw EConvertError("Invalid variant type conversion"); }

template <class T, class V>
const T& Get(const V& v) {
    if (const T* p = std::get_if<T>(&v)) return *p;
    WrongKind();
}

}  // namespace

TVarType TVarRec::VType() const { return KindOfIndex[FValue.index()]; }

std::int32_t TVarRec::AsInteger() const { return Get<std::int32_t>(FValue); }

// Widening goes one way: AsInteger throws for a 64-bit value, even a small one.
std::int64_t TVarRec::AsInt64() const {
    if (const std::int32_t* p = std::get_if<std::int32_t>(&FValue)) return *p;
    return Get<std::int64_t>(FValue);
}

bool TVarRec::AsBoolean() const { return Get<bool>(FValue); }
double TVarRec::AsExtended() const { return Get<double>(FValue); }
// The reference points into this argument and dies with it.
const std::string& TVarRec::AsUnicodeString() const { return Get<std::string>(FValue); }
TObject* TVarRec::AsObject() const { return Get<TObject*>(FValue); }

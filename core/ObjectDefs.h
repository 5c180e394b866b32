#pragma once
// The root object class, class references, and the plain types that the
// contracts between subsystems pass around.
//
// Objects of the program are owned by the object that created them and freed
// by it; there is no reference counting. Contract classes and every object
// that travels as an event's Sender or as a context derive from TObject.
//
// A class reference (TClass) names one class and answers whether an object is
// of that class or of a class derived from it (IsA). Families whose classes
// have class-level operations (documents, attachments) extend TClassRef with
// those operations; each class of the family offers one descriptor object.

#include <cstdint>
#include <string>
#include <vector>

// Signed and unsigned integers of pointer width.
using NativeInt = std::int64_t;
using NativeUInt = std::uint64_t;
// 8-bit text whose bytes are kept as they are (ANSI text, XML names).
using RawByteString = std::string;
// A list of text lines.
using TStrings = std::vector<std::string>;

class TClassRef;

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    // Objects have identity: they are passed by reference, never copied.
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

// A class reference. Descriptors are long-lived singletons (one per class), so
// two references name the same class when the pointers are equal.
class TClassRef {
public:
    virtual ~TClassRef() = default;
    // True when Obj is of this class or of a class derived from it; false for nil.
    virtual bool IsA(const TObject* Obj) const = 0;
};

using TClass = const TClassRef*;

// The descriptor of class T whose class-level operations are those of Base (a
// TClassRef or a family's descriptor with its class-level operations already
// implemented); it adds the IsA test of T. A family descriptor derives from
// it and overrides the class-level operations that T changes:
//
//   struct TMyAgentClass : TClassRefOf<TMyAgent, TAgentClassBase> { ... };
template <class T, class Base = TClassRef>
class TClassRefOf : public Base {
public:
    bool IsA(const TObject* Obj) const override { return dynamic_cast<const T*>(Obj) != nullptr; }
};

// The one descriptor object of a descriptor class, made on first use.
template <class Descriptor>
const Descriptor* ClassRefInstance() {
    static const Descriptor instance;
    return &instance;
}

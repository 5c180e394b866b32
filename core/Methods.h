#pragma once
// TMethod<R(Args...)>: a bound member operation — an object together with one
// of its member functions — that can be called, copied and compared. Two
// methods are equal when both the object and the member function are the
// same, so a subscriber finds its handler again to remove it. Making and
// calling a method allocates nothing.
//
//   TMethod<void(TObject*)> m(this, &TMyForm::HandleClose);
//   m(sender);

#include <cstring>
#include <type_traits>
#include <utility>

template <class Signature>
class TMethod;

template <class R, class... Args>
class TMethod<R(Args...)> {
public:
    TMethod() = default;

    template <class C>
    TMethod(C* object, R (C::*member)(Args...)) : FObject(object) {
        Store(member);
        FInvoke = &Invoke<C, R (C::*)(Args...)>;
    }
    template <class C>
    TMethod(const C* object, R (C::*member)(Args...) const) : FObject(const_cast<C*>(object)) {
        Store(member);
        FInvoke = &Invoke<const C, R (C::*)(Args...) const>;
    }

    // A method without an object is empty; calling it is a programming error.
    bool Assigned() const { return FInvoke != nullptr && FObject != nullptr; }
    explicit operator bool() const { return Assigned(); }
    void* Object() const { return FObject; }

    R operator()(Args... args) const { return FInvoke(FObject, FCode, std::forward<Args>(args)...); }

    bool operator==(const TMethod& o) const {
        return FObject == o.FObject && FInvoke == o.FInvoke && std::memcmp(FCode, o.FCode, sizeof FCode) == 0;
    }

private:
    // Room for a member-function pointer of the Itanium ABI (address or
    // virtual-table offset, and this-adjustment).
    static constexpr std::size_t CodeSize = 2 * sizeof(void*);
    using Invoker = R (*)(void*, const unsigned char*, Args...);

    template <class M>
    void Store(M member) {
        static_assert(sizeof(M) <= CodeSize && std::is_trivially_copyable_v<M>);
        std::memcpy(FCode, &member, sizeof(M));
    }
    template <class C, class M>
    static R Invoke(void* object, const unsigned char* code, Args... args) {
        M member;
        std::memcpy(&member, code, sizeof(M));
        return (static_cast<C*>(object)->*member)(std::forward<Args>(args)...);
    }

    void* FObject = nullptr;
    alignas(void*) unsigned char FCode[CodeSize] = {};
    Invoker FInvoke = nullptr;
};

/*
 * Checks the basic object helpers: class descriptors, the text form of GUIDs, callbacks bound to
 * an object, and the generic list. The small classes declared here have just enough members to
 * make a wrong class or a wrong call show in a result. Each test builds its own objects and can
 * run alone.
 */
#include "core/ObjectDefs.h"

#include <gtest/gtest.h>

#include "core/GenericLists.h"
#include "core/GuidDefs.h"
#include "core/Methods.h"
#include "platform/base/Exceptions.h"

namespace {

// TDog and TCat are siblings and TPuppy descends from TDog, which gives IsA a match, a descendant
// and a mismatch to tell apart.
struct TAnimal : TObject {};
struct TDog : TAnimal {};
struct TPuppy : TDog {};
struct TCat : TAnimal {};

TEST(ClassRef, IsAMatchesTheClassAndItsDescendants) {
    TClass animal = ClassRefInstance<TClassRefOf<TAnimal>>();
    TClass dog = ClassRefInstance<TClassRefOf<TDog>>();
    TDog d;
    TPuppy p;
    TCat c;
    EXPECT_TRUE(dog->IsA(&d));
    EXPECT_TRUE(dog->IsA(&p));
    EXPECT_FALSE(dog->IsA(&c));
    EXPECT_TRUE(animal->IsA(&c));
    EXPECT_FALSE(dog->IsA(nullptr));
    // one descriptor per class
    EXPECT_EQ(dog, ClassRefInstance<TClassRefOf<TDog>>());
    EXPECT_NE(static_cast<TClass>(dog), animal);
}

TEST(TGUID, TextFormRoundTrips) {
    // Being constexpr, the text is parsed at compile time. Mixed case is accepted, and the text
    // written back is in capitals.
    constexpr TGUID g = GuidConstant("{0A1b2C3d-4E5f-6789-ABCD-ef0123456789}");
    EXPECT_EQ(g.D1, 0x0A1B2C3Du);
    EXPECT_EQ(g.D2, 0x4E5F);
    EXPECT_EQ(g.D3, 0x6789);
    EXPECT_EQ(g.D4[0], 0xAB);
    EXPECT_EQ(g.D4[7], 0x89);
    EXPECT_EQ(GUIDToString(g), "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}");
    EXPECT_EQ(StringToGUID(GUIDToString(g)), g);
    EXPECT_TRUE(TGUID::Empty().IsEmpty());
    EXPECT_FALSE(g.IsEmpty());
    EXPECT_EQ(GUIDToString(TGUID()), "{00000000-0000-0000-0000-000000000000}");

    // Empty, one digit short, no braces, a digit in place of a hyphen, and a letter that is no hex
    // digit. The failed try must leave the output as it was.
    for (const char* bad : {"", "{0A1B2C3D-4E5F-6789-ABCD-EF012345678}", "0A1B2C3D-4E5F-6789-ABCD-EF0123456789",
                            "{0A1B2C3D-4E5F-6789-ABCDEEF0123456789}", "{0A1B2C3D-4E5F-6789-ABCD-EF012345678G}"}) {
        TGUID out = g;
        EXPECT_FALSE(TryStringToGUID(bad, out)) << bad;
        EXPECT_EQ(out, g);
        EXPECT_THROW(StringToGUID(bad), EConvertError);
    }
}

struct TCounter : TObject {
    int Sum = 0;
    // Ignores its argument, so the sum tells which member ran: 5 from AddValue and 1 from AddOne
    // make 6.
    void AddOne(int) { Sum += 1; }
    void AddValue(int v) { Sum += v; }
    int Peek(int v) const { return Sum + v; }
    virtual void Virt(int v) { Sum += 100 * v; }
};
struct TDerivedCounter : TCounter {
    void Virt(int v) override { Sum += 1000 * v; }
};

TEST(TMethod, CallsAndComparesByObjectAndMember) {
    TCounter a, b;
    TMethod<void(int)> m1(&a, &TCounter::AddValue), m2(&a, &TCounter::AddValue);
    TMethod<void(int)> other(&a, &TCounter::AddOne), onB(&b, &TCounter::AddValue);
    EXPECT_TRUE(m1 == m2);
    EXPECT_FALSE(m1 == other);
    EXPECT_FALSE(m1 == onB);
    m1(5);
    other(5);
    EXPECT_EQ(a.Sum, 6);
    EXPECT_FALSE(TMethod<void(int)>().Assigned());

    const TCounter& ca = a;
    TMethod<int(int)> peek(&ca, &TCounter::Peek);
    EXPECT_EQ(peek(1), 7);

    TDerivedCounter d;
    // Object and member are both given as TCounter, so 2000 instead of 200 proves that the
    // override ran.
    TMethod<void(int)> virt(static_cast<TCounter*>(&d), &TCounter::Virt);
    virt(2);  // virtual dispatch through the stored member
    EXPECT_EQ(d.Sum, 2000);
}

TEST(TList, KeepsOrderAndFindsTheFirstEqualEntry) {
    TList<int> l;
    EXPECT_EQ(l.Add(3), 0);
    EXPECT_EQ(l.Add(5), 1);
    EXPECT_EQ(l.Add(3), 2);
    EXPECT_EQ(l.IndexOf(3), 0);
    EXPECT_EQ(l.Remove(3), 0);  // only the first occurrence
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Items(1), 3);
    EXPECT_EQ(l.Remove(42), -1);
    l.Insert(0, 7);
    EXPECT_EQ(l.First(), 7);
    EXPECT_EQ(l.Last(), 3);
    // Three entries are left (7, 5, 3), so index 3 is the first one out of range.
    EXPECT_THROW(l.Items(3), EArgumentError);
    EXPECT_THROW(l.Delete(-1), EArgumentError);
    int sum = 0;
    for (int v : l) sum += v;
    EXPECT_EQ(sum, 15);
}

}  // namespace

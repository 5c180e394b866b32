#pragma once
// TList<T>: the ordered, growable list that list-shaped objects derive from
// (the document list, the attachment list, the tool table, the event bus).
// Entries are compared with ==; indexes are NativeInt; the list does not own
// what its entries point to.

#include <algorithm>
#include <vector>

#include "core/ObjectDefs.h"
#include "platform/base/Exceptions.h"

template <class T>
class TList : public TObject {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    NativeInt Count() const { return static_cast<NativeInt>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }

    // Appends and returns the new index; no test for duplicates.
    NativeInt Add(const T& item) {
        FItems.push_back(item);
        return Count() - 1;
    }
    // Inserts before index i (0..Count).
    void Insert(NativeInt i, const T& item) {
        CheckIndex(i, Count() + 1);
        FItems.insert(FItems.begin() + i, item);
    }
    // Index of the first entry equal to item, -1 when none.
    NativeInt IndexOf(const T& item) const {
        auto it = std::find(FItems.begin(), FItems.end(), item);
        return it == FItems.end() ? -1 : static_cast<NativeInt>(it - FItems.begin());
    }
    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    // Deletes the first entry equal to item; returns the index it had, -1 when none.
    NativeInt Remove(const T& item) {
        const NativeInt i = IndexOf(item);
        if (i >= 0) FItems.erase(FItems.begin() + i);
        return i;
    }
    void Delete(NativeInt i) {
        CheckIndex(i, Count());
        FItems.erase(FItems.begin() + i);
    }
    void Clear() { FItems.clear(); }

    // Indexed access; an index outside 0..Count-1 raises EArgumentError.
    const T& Items(NativeInt i) const {
        CheckIndex(i, Count());
        return FItems[static_cast<std::size_t>(i)];
    }
    void SetItems(NativeInt i, const T& item) {
        CheckIndex(i, Count());
        FItems[static_cast<std::size_t>(i)] = item;
    }
    const T& First() const { return Items(0); }
    const T& Last() const { return Items(Count() - 1); }

    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

private:
    static void CheckIndex(NativeInt i, NativeInt limit) {
        if (i < 0 || i >= limit) throw EArgumentError("List index out of bounds");
    }
    std::vector<T> FItems;
};

#pragma once
// How many handlers of an event list belong to one object: what a test reads
// to see that a subscriber added or removed exactly its own entries.

#include "core/ObjectDefs.h"

template <class L>
int Entries(L* List, const void* Object) {
    int n = 0;
    for (NativeInt i = 0; i < List->Count(); ++i)
        if (List->Items(i).Object() == Object) ++n;
    return n;
}

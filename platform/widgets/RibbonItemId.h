#pragma once
// A ribbon item's identifier: its object name together with the class the
// item is made of. The ribbons list their items as constants of this type, and
// the lookups take them, so a misspelt item is a compile error instead of a
// null pointer at run time, and the pointer a lookup gives has the item's own
// class. The name stays the item's object name: it is the one the stored
// ribbon layout and the customisation files know it by.

#include <QString>

template <class T>
struct TRibbonItemId {
    using Item = T;
    const char* Name;

    QString Text() const { return QString::fromLatin1(Name); }
};

#pragma once
// UTF-8 text of the layers below as a QString, for the widgets of every layer.

#include <QString>
#include <string_view>

inline QString Q(std::string_view Utf8) { return QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size())); }

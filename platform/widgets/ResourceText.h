#pragma once
// The text in force of a resource string as a QString, for the widgets of
// every layer (the language switcher replaces it; see ResourceStrings.h).

#include <QString>

#include "platform/text/ResourceStrings.h"

QString ResourceText(const TResourceString& Text);

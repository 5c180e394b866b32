/*
 * Each call asks LoadResString again and converts its UTF-8 to QString.
 */
#include "platform/widgets/ResourceText.h"

QString ResourceText(const TResourceString& Text) { return QString::fromStdString(LoadResString(Text)); }

#pragma once
// The screen tips of the ribbons' items: the command's name in bold with the
// keys that run it beside it, and below it a line of what it does.

#include <QKeySequence>
#include <QList>
#include <QString>

// A screen tip: Title in bold with the keys beside it, Text below (rich text).
QString ScreenTipText(const QString& Title, const QString& Text, const QList<QKeySequence>& Keys);

/*
 * Joins an escaped title, an optional key list and an optional text line into one rich-text
 * string, so characters such as < or & show literally.
 */
#include "platform/widgets/ScreenTips.h"

#include <QStringList>

QString ScreenTipText(const QString& Title, const QString& Text, const QList<QKeySequence>& Keys) {
    QString tip = QStringLiteral("<b>%1</b>").arg(Title.toHtmlEscaped());
    if (!Keys.isEmpty()) {
        QStringList names;
        for (const QKeySequence& k : Keys) names << k.toString(QKeySequence::NativeText);
        tip += QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", ")).toHtmlEscaped());
    }
    if (!Text.isEmpty()) tip += QStringLiteral("<br>") + Text.toHtmlEscaped();
    return tip;
}

#pragma once
// Context menus built as they open: an item that calls its handler guarded,
// and a widget's context menu filled by a popup handler before it shows.

#include <QMenu>
#include <QPoint>
#include <QWidget>

#include <functional>

#include "ui/camera/AssistControls.h"

class QAction;
class QActionGroup;
class QObject;
struct TResourceString;

// An item with Caption's text in force, checkable and checked as asked,
// calling Click (guarded) when triggered; radio items share Group.
QAction* AddMenuItem(QMenu* Menu, QObject* Context, const TResourceString& Caption, bool Checkable, bool Checked,
                     std::function<void()> Click, QActionGroup* Group = nullptr);

// Attaches Menu as the context menu of Widget: Popup (guarded) fills it as it
// opens, and it shows at the click unless left empty.
template <typename TPopup>
void AttachContextMenu(QWidget* Widget, QMenu* Menu, QObject* Context, TPopup Popup) {
    Widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Widget, &QWidget::customContextMenuRequested, Context, [Widget, Menu, Popup](const QPoint& At) {
        CallGuarded(Popup);
        if (!Menu->isEmpty()) Menu->popup(Widget->mapToGlobal(At));
    });
}

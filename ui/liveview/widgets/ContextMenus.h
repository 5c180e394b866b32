#pragma once
// Context menus built as they open: an item that calls its handler guarded,
// and a widget's context menu filled by a popup handler before it shows.

#include <QAbstractScrollArea>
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

// Attaches Menu as the context menu of Area (a chart or a grid): Popup
// (guarded) fills it as it opens, and it shows at the click unless left empty.
// A right click on the viewport reaches the scroll area itself (Qt hands the
// viewport's context-menu event on to it, at viewport coordinates), so the
// menu policy is the area's; one set on the viewport is never asked.
template <typename TPopup>
void AttachContextMenu(QAbstractScrollArea* Area, QMenu* Menu, QObject* Context, TPopup Popup) {
    Area->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Area, &QWidget::customContextMenuRequested, Context, [Area, Menu, Popup](const QPoint& At) {
        CallGuarded(Popup);
        if (!Menu->isEmpty()) Menu->popup(Area->viewport()->mapToGlobal(At));
    });
}

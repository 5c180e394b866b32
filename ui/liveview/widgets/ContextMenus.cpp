/*
 * Appends an item to a menu and ties its clicks to a handler, a tie that ends when the item or
 * Context is destroyed.
 */
#include "ui/liveview/widgets/ContextMenus.h"

#include <QActionGroup>

#include "platform/widgets/ResourceText.h"
#include "ui/liveview/widgets/DockForm.h"

QAction* AddMenuItem(QMenu* Menu, QObject* Context, const TResourceString& Caption, bool Checkable, bool Checked,
                     std::function<void()> Click, QActionGroup* Group) {
    QAction* item = Menu->addAction(ResourceText(Caption));
    item->setCheckable(Checkable);
    item->setChecked(Checked);
    if (Group) Group->addAction(item);
    // Only triggered calls Click: setChecked emits toggled instead, so setting the initial check
    // runs nothing.
    QObject::connect(item, &QAction::triggered, Context, [Click = std::move(Click)](bool) { CallGuarded(Click); });
    return item;
}

#include "documents/widgets/MainWindowHost.h"

#include <QEvent>
#include <QMdiArea>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

TMainWindowHost* TheHost = nullptr;
std::vector<QPointer<QWidget>> KeptAbove;
bool KeptBehind = false;

void MakeTransientForMainWindow(QWidget* Window) {
    QWidget* main = MainWindow();
    if (!main || main == Window || !Window->isWindow()) return;
    QWindow* own = Window->windowHandle();
    // the main window may show after this window (its native window is made now)
    if (!main->windowHandle()) main->winId();
    QWindow* parent = main->windowHandle();
    if (own && parent && own->transientParent() != parent) own->setTransientParent(parent);
}

// Sets the transient parent as the window shows: the platform reads it when
// the window is mapped, which follows the show event.
class TKeepAboveFilter final : public QObject {
public:
    static constexpr const char* Name = "KeepAboveMainWindow";
    explicit TKeepAboveFilter(QWidget* Window) : QObject(Window) { setObjectName(QString::fromLatin1(Name)); }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show && Watched == parent()) {
            auto* window = static_cast<QWidget*>(Watched);
            MakeTransientForMainWindow(window);
            if (KeptBehind) window->lower();
        }
        return false;
    }
};

}  // namespace

TMainWindowHost* MainWindowHost() { return TheHost; }
void SetMainWindowHost(TMainWindowHost* Host) { TheHost = Host; }

QWidget* MainWindow() {
    QMdiArea* area = TheHost ? TheHost->MdiArea() : nullptr;
    return area ? area->window() : nullptr;
}

void KeepAboveMainWindow(QWidget* Window) {
    // once (the filter has no meta-object of its own: found by its name)
    if (!Window ||
        Window->findChild<QObject*>(QString::fromLatin1(TKeepAboveFilter::Name), Qt::FindDirectChildrenOnly))
        return;
    Window->installEventFilter(new TKeepAboveFilter(Window));
    std::erase_if(KeptAbove, [](const QPointer<QWidget>& w) { return w.isNull(); });
    KeptAbove.emplace_back(Window);
    if (Window->isVisible()) MakeTransientForMainWindow(Window);
}

void SetKeptAboveWindowsBehind(bool Value) {
    if (Value == KeptBehind) return;
    KeptBehind = Value;
    std::erase_if(KeptAbove, [](const QPointer<QWidget>& w) { return w.isNull(); });
    QWidget* main = MainWindow();
    for (const QPointer<QWidget>& window : KeptAbove) {
        if (!window->isVisible()) continue;
        if (Value) {
            window->lower();
        } else {
            window->raise();
        }
    }
    if (Value && main) main->raise();
}

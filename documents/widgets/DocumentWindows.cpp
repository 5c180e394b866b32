#include "documents/widgets/DocumentWindows.h"

#include <algorithm>
#include <vector>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include "display/widgets/ArrayViewer.h"
#include "documents/Agents.h"
#include "documents/ScaleBar.h"
#include "documents/widgets/ChildForm.h"
#include "documents/widgets/DisplayCommands.h"
#include "documents/widgets/MainWindowHost.h"
#include "documents/widgets/ScaleInfoForm.h"
#include "files/FileCommands.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/QtText.h"

namespace {

const QString ActivationName = QStringLiteral("DocumentActivation");

// The least room a new document window needs to be seen beside the windows kept in front.
const QSize NewWindowRoom(160, 120);

// The least room when the windows in front leave less than NewWindowRoom even
// stepping aside (a low screen, tall windows with a window manager's frames):
// a new window's title bar with its buttons and a strip of its picture.
QSize LeastWindowRoom(const QWidget* Area) {
    const int title = std::max(Area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Area), 16);
    return {NewWindowRoom.width(), 3 * title};
}

class TMdiActivation : public QObject {
public:
    explicit TMdiActivation(QMdiArea* Area)
        : QObject(Area),
          FArea(Area),
          FHorzPolicy(Area->horizontalScrollBarPolicy()),
          FVertPolicy(Area->verticalScrollBarPolicy()) {
        setObjectName(ActivationName);
        connect(Area, &QMdiArea::subWindowActivated, this, &TMdiActivation::Changed);
    }

    // A maximised window fills the area and is resized with its viewport, so
    // the area's scroll bars would show or hide with that window's own size:
    // a bar that appears shrinks the viewport and the window, which can make
    // the bar needless, and its going makes it needed again, without end.
    // While a window is maximised the area has no bars; otherwise its own.
    void Watch(QMdiSubWindow* Window) {
        connect(Window, &QMdiSubWindow::windowStateChanged, this, &TMdiActivation::UpdateScrollBars);
        connect(Window, &QObject::destroyed, this, &TMdiActivation::UpdateScrollBars, Qt::QueuedConnection);
        UpdateScrollBars();
    }

    void UpdateScrollBars() {
        if (!FArea) return;
        bool maximised = false;
        for (QMdiSubWindow* sub : FArea->subWindowList())
            if (sub->isMaximized() && !sub->isHidden()) maximised = true;
        const auto horz = maximised ? Qt::ScrollBarAlwaysOff : FHorzPolicy;
        const auto vert = maximised ? Qt::ScrollBarAlwaysOff : FVertPolicy;
        if (FArea->horizontalScrollBarPolicy() != horz) FArea->setHorizontalScrollBarPolicy(horz);
        if (FArea->verticalScrollBarPolicy() != vert) FArea->setVerticalScrollBarPolicy(vert);
    }

private:
    void Changed(QMdiSubWindow* Window) {
        TChildForm* now = Window ? qobject_cast<TChildForm*>(Window->widget()) : nullptr;
        if (now == FActive) return;
        TChildForm* old = FActive;
        FActive = now;
        try {
            if (!now) {
                if (TheApplicationServer && TheApplicationServer->Agents())
                    TheApplicationServer->Agents()->SignalDeactivate(nullptr);
                return;
            }
            if (old && old->Agent()) old->Agent()->SignalDeactivate();
            if (now->Agent()) now->Agent()->SignalActivate();
        } catch (...) {
            HandleMainThreadException(std::current_exception());
        }
    }

    QPointer<TChildForm> FActive;
    QPointer<QMdiArea> FArea;
    Qt::ScrollBarPolicy FHorzPolicy, FVertPolicy;
};

TMdiActivation* ActivationOf(QMdiArea* Area) {
    return Area ? static_cast<TMdiActivation*>(Area->findChild<QObject*>(ActivationName, Qt::FindDirectChildrenOnly))
                : nullptr;
}

TArrayViewer* ViewerOfForm(TForm* Form) {
    auto* form = qobject_cast<TImageForm*>(Form);
    return form ? form->Viewer() : nullptr;
}

// The part of Free (the room the windows in front leave) where the new
// window Sub opens, from its top left corner on: the first spot, row by row,
// beside or below the document windows there, where no document window
// stands on NewWindowRoom, so that windows opened one after another stand
// side by side in a narrow room; when no such spot is left, one title bar
// further right and down (as far as the room goes) for each window already
// standing there. Free itself when no step leaves NewWindowRoom (the first
// spot is then taken again).
QRect CascadedOpening(QMdiArea* Area, QMdiSubWindow* Sub, const QRect& Free) {
    std::vector<QRect> taken;
    std::vector<int> xs = {Free.left()}, ys = {Free.top()};
    for (QMdiSubWindow* other : Area->subWindowList())
        if (other != Sub && other->isVisible() && !other->isMinimized() && !other->isMaximized()) {
            taken.push_back(other->geometry());
            xs.push_back(other->geometry().right() + 1);
            ys.push_back(other->geometry().bottom() + 1);
        }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const QSize room = NewWindowRoom.boundedTo(Free.size());
    for (int y : ys)
        for (int x : xs) {
            const QRect r(QPoint(x, y), room);
            if (Free.contains(r) &&
                std::none_of(taken.begin(), taken.end(), [&](const QRect& T) { return T.intersects(r); }))
                return QRect(r.topLeft(), Free.bottomRight());
        }
    const int step = std::max(Sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Sub), 16);
    const auto spotTaken = [&](QPoint P) {
        return std::any_of(taken.begin(), taken.end(), [&](const QRect& T) { return T.topLeft() == P; });
    };
    QPoint at = Free.topLeft();
    while (spotTaken(at)) {
        const bool right = Free.right() - (at.x() + step) + 1 >= NewWindowRoom.width();
        const bool down = Free.bottom() - (at.y() + step) + 1 >= NewWindowRoom.height();
        if (!right && !down) return Free;
        at += QPoint(right ? step : 0, down ? step : 0);
    }
    return QRect(at, Free.bottomRight());
}

// The room the windows in front leave a document window in Area (stepping
// aside for it if need be): NewWindowRoom, else at least LeastWindowRoom;
// empty when nothing in front covers the area (the whole area is free).
QRect RoomBesideWindowsInFront(TMainWindowHost* Host, QMdiArea* Area) {
    const TRect active = Host->ActiveRect();
    const QRect whole(active.Left, active.Top, active.Right - active.Left, active.Bottom - active.Top);
    QRect free = UncoveredDocumentArea(NewWindowRoom);
    if (free == whole) free = UncoveredDocumentArea(LeastWindowRoom(Area));
    return free == whole ? QRect() : free;
}

// Places a new window Sub at its own spot in Free (see CascadedOpening), as
// small as that spot needs; its first fits keep it there.
void OpenIn(QMdiArea* Area, QMdiSubWindow* Sub, QRect Free) {
    if (!Free.contains(Sub->geometry())) {
        Free = CascadedOpening(Area, Sub, Free);
        Sub->move(Free.topLeft());
        Sub->resize(Sub->size().boundedTo(Free.size()));
    }
    Sub->setProperty(OpeningAreaProperty, Free);
    QTimer::singleShot(0, Sub, [Sub] { Sub->setProperty(OpeningAreaProperty, QVariant()); });
}

}  // namespace

void KeepDocumentWindowsInSight() {
    TMainWindowHost* host = MainWindowHost();
    QMdiArea* area = host ? host->MdiArea() : nullptr;
    if (!area) return;
    const QRect free = RoomBesideWindowsInFront(host, area);
    if (free.isEmpty()) return;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isVisible() || sub->isMinimized() || sub->isMaximized()) continue;
        const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
        const QRect titleBar(sub->geometry().topLeft(), QSize(sub->width(), title));
        // a window whose title bar is in the room stays where the user left it
        // (moved, not resized: what it shows of its picture stays as it was)
        if (!free.intersects(titleBar)) sub->move(CascadedOpening(area, sub, free).topLeft());
    }
}

void WatchActivation(QMdiArea* Area) {
    if (Area && !ActivationOf(Area)) new TMdiActivation(Area);
}

TImageForm* CreateImageWindow(TAgentInterface* Agent) {
    TMainWindowHost* host = MainWindowHost();
    QMdiArea* area = host ? host->MdiArea() : nullptr;
    auto* form = new TImageForm(nullptr, Agent);
    if (!area) {
        form->show();
        return form;
    }
    WatchActivation(area);
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->setWindowIcon(form->windowIcon());
    ActivationOf(area)->Watch(sub);
    sub->show();
    // Windows kept in front (the live view) would hide a new window: it opens
    // in the part of the area they leave free, and its first fits keep it there.
    const QRect free = RoomBesideWindowsInFront(host, area);
    if (!free.isEmpty()) OpenIn(area, sub, free);
    return form;
}

void InstallDocumentWindows() {
    TAgentFormHooks& hooks = AgentFormHooks();
    hooks.SetCaption = [](TForm* Form, const std::string& Caption) {
        if (Form) Form->setWindowTitle(Q(Caption));
    };
    hooks.Repaint = [](TForm* Form) {
        if (auto* child = qobject_cast<TChildForm*>(Form)) child->InvalidateClient();
        else if (Form) Form->update();
    };
    hooks.ActiveForm = []() -> TForm* {
        TMainWindowHost* host = MainWindowHost();
        return host ? host->ActiveChild() : nullptr;
    };
    hooks.CreateImageForm = [](TAgentInterface* Agent) -> TForm* { return CreateImageWindow(Agent); };
    hooks.FormViewer = [](TForm* Form) -> TArrayViewerInterface* { return ViewerOfForm(Form); };
    hooks.FormScreenElement = [](TForm* Form) -> TComponent* { return ViewerOfForm(Form); };
    hooks.ReleaseForm = [](TForm* Form) {
        if (auto* child = qobject_cast<TChildForm*>(Form)) child->SetAgent(nullptr);
    };
    hooks.CloseWindow = [](TForm* Form) {
        if (!Form) return;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget())) sub->close();
        else Form->close();
    };
    hooks.FitWindow = [](TForm* Form, bool ToDesktop) { FitFormToImage(ViewerOfForm(Form), Form, ToDesktop); };
    hooks.DesktopRect = []() -> TRect {
        TMainWindowHost* host = MainWindowHost();
        return host ? host->ActiveRect() : TRect{};
    };
    InstallScaleInfoEditor();

    TDocumentSaveHooks& save = DocumentSaveHooks();
    save.Ask = [](TAgentInterface* Agent, bool CanCancel) { return QuerySaveChanges(Agent, CanCancel); };
    save.Save = [](TAgentInterface* Agent) { SaveAgent(Agent, {}, ffAll); };
    save.SaveAs = [](TAgentInterface* Agent) { SaveAgentAs(Agent); };
}

void UninstallDocumentWindows() {
    AgentFormHooks() = {};
    ScaleInfoEditor() = {};
    DocumentSaveHooks() = {};
}

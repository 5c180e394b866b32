#include "ui/liveview/widgets/DockForm.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QResizeEvent>
#include <QTimer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <utility>

#include "camera/driver/ZorvikInterfaces.h"
#include "core/RegistryHelper.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"

namespace {

RESOURCE_STRING(SMaximisePanel, "Maximize");
RESOURCE_STRING(SRestorePanel, "Restore");

// How much of a window must lie on one screen for the user to reach it.
constexpr int ReachableExtent = 32;
// The largest name-column width taken from a layout.
constexpr int MaxColumnWidth = 16384;

// The size of the desktop: the union of every screen.
QSize DesktopSize() {
    QRect all;
    for (QScreen* screen : QGuiApplication::screens()) all = all.united(screen->geometry());
    return all.size();
}

QRect WorkArea(const QWidget* Near) {
    QScreen* screen = Near && Near->screen() ? Near->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

std::string CameraWindowKey(const TZorvikCameraInterface* Camera, TZorvikRegistryKey Key) {
    TZorvikSystemInterface* system = Camera && Camera->ZorvikSystem() ? Camera->ZorvikSystem() : TheZorvikSystem;
    return system ? system->GetRegistryKey(Key) : std::string();
}

bool BoundsOnAnyScreen(const QRect& Bounds) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(Bounds);
        if (common.width() >= std::min(ReachableExtent, Bounds.width()) &&
            common.height() >= std::min(ReachableExtent, Bounds.height()) && !common.isEmpty())
            return true;
    }
    return false;
}

TDockForm::TDockForm(QWidget* Parent, Qt::WindowFlags Flags) : QMainWindow(Parent, Flags) {
    // the docking site fills the client area: no central widget
    setDockNestingEnabled(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
}

TDockForm::~TDockForm() = default;

// ---- Dock panels ---------------------------------------------------------------

QDockWidget* TDockForm::AddDockPanel(const QString& Name, const QString& Caption, QWidget* Content, bool Closable) {
    auto* panel = new QDockWidget(Caption, this);
    panel->setObjectName(Name);
    panel->setFeatures(Closable ? QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                      QDockWidget::DockWidgetFloatable
                                : QDockWidget::NoDockWidgetFeatures);
    if (Content) {
        // The window's least size is the sum of its panels' least sizes: a
        // panel shown must be able to share the room the window has, else the
        // window grows (and jumps to stay on the screen).
        // (its width stays what its content needs: the columns of its grids)
        Content->setMinimumHeight(PanelContentMinimumHeight);
        panel->setWidget(Content);
    }
    fPanels.push_back(panel);
    return panel;
}

void TDockForm::AddMaximiseButton(QDockWidget* Panel) {
    auto* bar = new QWidget(Panel);
    bar->setObjectName(QStringLiteral("TitleBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 1, 1, 1);
    auto* caption = new QLabel(Panel->windowTitle(), bar);
    caption->setObjectName(QStringLiteral("Caption"));
    connect(Panel, &QWidget::windowTitleChanged, caption, &QLabel::setText);
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("MaximiseButton"));
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    button->setToolTip(ResourceText(SMaximisePanel));
    row->addWidget(caption, 1);
    row->addWidget(button);
    connect(button, &QToolButton::toggled, this, [this, Panel](bool On) { SetPanelMaximised(Panel, On); });
    Panel->setTitleBarWidget(bar);
}

void TDockForm::SetPanelMaximised(QDockWidget* Panel, bool Maximised) {
    if (!Panel || !fPanels.contains(Panel)) return;
    if (Maximised == (fMaximised == Panel)) return;
    fStepping = true;
    if (Maximised) {
        if (fMaximised) SetPanelMaximised(fMaximised, false);
        fStepping = true;
        fMaximised = Panel;
        fSteppedAside.clear();
        fSizedPanels.clear();
        fPanelSizes.clear();
        for (QDockWidget* other : fPanels)
            if (!other->isFloating() && other->isVisible()) {
                fSizedPanels.push_back(other);
                fPanelSizes.push_back(other->size());
            }
        for (QDockWidget* other : fPanels)
            if (other != Panel && !other->isFloating() && PanelShown(other)) {
                fSteppedAside.push_back(other);
                other->hide();
            }
    } else {
        fMaximised = nullptr;
        for (QDockWidget* other : std::as_const(fSteppedAside)) other->show();
        fSteppedAside.clear();
        // the docking site shares the room out anew when panels come back:
        // each docked panel gets the size it had before
        QList<QDockWidget*> panels;
        QList<int> widths, heights;
        for (qsizetype i = 0; i < fSizedPanels.size(); ++i) {
            QDockWidget* panel = fSizedPanels[i];
            if (!fPanels.contains(panel) || panel->isFloating() || panel->isHidden()) continue;
            panels.push_back(panel);
            widths.push_back(fPanelSizes[i].width());
            heights.push_back(fPanelSizes[i].height());
        }
        fSizedPanels.clear();
        fPanelSizes.clear();
        if (!panels.isEmpty()) {
            resizeDocks(panels, widths, Qt::Horizontal);
            resizeDocks(panels, heights, Qt::Vertical);
        }
    }
    fStepping = false;
    if (auto* button = Panel->findChild<QToolButton*>(QStringLiteral("MaximiseButton"))) {
        const QSignalBlocker quiet(button);
        button->setChecked(Maximised);
        button->setIcon(style()->standardIcon(Maximised ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
        button->setToolTip(ResourceText(Maximised ? SRestorePanel : SMaximisePanel));
    }
}

QDockWidget* TDockForm::DockPanel(const QString& Name) const {
    for (QDockWidget* panel : fPanels)
        if (panel->objectName() == Name) return panel;
    return nullptr;
}

bool TDockForm::PanelShown(const QDockWidget* Panel) {
    // Only a closed panel is hidden explicitly: one behind another tab is not,
    // nor one of a window that has not been shown yet.
    return Panel && !(Panel->isHidden() && Panel->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// ---- Status panels ---------------------------------------------------------------

QLabel* TDockForm::AddStatusPanel(const QString& Name, const QString& Text, int Width, bool Stretch) {
    auto* label = new QLabel(Text, this);
    label->setObjectName(Name);
    label->setFrameShape(QFrame::NoFrame);
    if (Width > 0) label->setMinimumWidth(Width);
    statusBar()->addWidget(label, Stretch ? 1 : 0);
    fStatusPanels.push_back(label);
    return label;
}

bool TDockForm::StatusPanelShown(int Index) const {
    return Index >= 0 && Index < fStatusPanels.size() && !fStatusPanels[Index]->isHidden();
}

void TDockForm::SetStatusPanelShown(int Index, bool Shown) {
    if (Index >= 0 && Index < fStatusPanels.size()) fStatusPanels[Index]->setVisible(Shown);
}

void TDockForm::SetLayoutStatusBar(std::vector<TStoredStatusPanel> Panels) { fStoredStatusPanels = std::move(Panels); }

// ---- Grids -----------------------------------------------------------------------

void TDockForm::AddLayoutGrid(const std::string& Section, QTreeView* Grid) { fGrids.push_back({Section, Grid}); }

// ---- Arrangement -----------------------------------------------------------------

void TDockForm::KeepDesignedArrangement() { fDesignedArrangement = saveState(); }

void TDockForm::RestoreDesignedArrangement() {
    if (!fDesignedArrangement.isEmpty()) restoreState(fDesignedArrangement);
}

QByteArray TDockForm::DockArrangement() const { return saveState(); }

bool TDockForm::RestoreDockArrangement(const QByteArray& Record) {
    // The docking site checks the whole record before it changes anything,
    // so a damaged one leaves the panels where they are; the design is put
    // back, so that a damaged layout always shows the same arrangement.
    if (!Record.isEmpty() && restoreState(Record)) {
        BringFloatingPanelsOnScreen();
        return true;
    }
    RestoreDesignedArrangement();
    return false;
}

void TDockForm::BringFloatingPanelsOnScreen() {
    for (QDockWidget* panel : fPanels) {
        if (!panel->isFloating() || BoundsOnAnyScreen(panel->frameGeometry())) continue;
        const QRect area = WorkArea(this);
        QSize size = panel->size().boundedTo(area.size());
        panel->resize(size);
        panel->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

// ---- Placement -------------------------------------------------------------------

void TDockForm::SetPlacement(TPlacement Value) {
    fPlacement = Value;
    fCentreOnShow = Value == TPlacement::MainWindowCentre && !isVisible();
    if (Value == TPlacement::MainWindowCentre) CentreOnMainWindow();
}

QWidget* TDockForm::MainWindow() const {
    if (TMainWindowHost* host = MainWindowHost())
        if (QMdiArea* area = host->MdiArea()) return area->window();
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void TDockForm::CentreOnMainWindow() {
    QWidget* main = MainWindow();
    if (!main || main == this) {
        CentreInWorkArea();
        return;
    }
    const QRect work = WorkArea(main);
    if (CentreInDocumentArea(work)) return;
    KeepInside(work);
    const QRect outer = frameGeometry();
    move(ClearOfMainCommands(main->frameGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2)));
    KeepInside(work);
}

bool TDockForm::CentreInDocumentArea(const QRect& Work) {
    const QRect documents = DocumentAreaOnScreen() & Work;
    if (documents.width() < MinimumDocumentRoom.width() || documents.height() < MinimumDocumentRoom.height())
        return false;
    // below the commands, as large as designed where that fits
    KeepInside(documents);
    const QRect outer = frameGeometry();
    move(documents.left() + (documents.width() - outer.width()) / 2,
         documents.top() + (documents.height() - outer.height()) / 2);
    KeepInside(documents);
    return true;
}

QRect TDockForm::DocumentAreaOnScreen() const {
    QWidget* main = MainWindow();
    TMainWindowHost* host = MainWindowHost();
    QMdiArea* area = host ? host->MdiArea() : nullptr;
    if (!main || main == this || !area || area->window() != main || !main->isVisible() || !area->isVisible())
        return {};
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

void TDockForm::CentreInWorkArea() {
    const QRect area = WorkArea(nullptr);
    // the main window may be shown after this window is made: then once more
    // at the first showing
    fDocumentAreaOnShow = !isVisible();
    if (CentreInDocumentArea(area)) return;
    KeepInside(area);
    const QRect outer = frameGeometry();
    move(ClearOfMainCommands(
        QPoint(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2)));
}

void TDockForm::KeepInside(const QRect& Work) {
    if (Work.isEmpty()) return;
    // the frame is known once the window was shown under a window manager
    const QSize frame = frameGeometry().size() - size();
    const QSize room = (Work.size() - frame).expandedTo(QSize(1, 1));
    if (width() > room.width() || height() > room.height()) resize(size().boundedTo(room));
    const QRect outer = frameGeometry();
    const int x = std::clamp(outer.left(), Work.left(), std::max(Work.left(), Work.right() + 1 - outer.width()));
    const int y = std::clamp(outer.top(), Work.top(), std::max(Work.top(), Work.bottom() + 1 - outer.height()));
    if (x != outer.left() || y != outer.top()) move(x, y);
}

QPoint TDockForm::ClearOfMainCommands(QPoint At) const {
    // Not over the main window's commands above its document area: where no
    // window manager brings the main window to the front, they could not be
    // reached. The top goes down to the document area, as far as the screen
    // allows.
    QWidget* main = MainWindow();
    TMainWindowHost* host = MainWindowHost();
    QMdiArea* area = host ? host->MdiArea() : nullptr;
    if (!main || main == this || !area || area->window() != main || !main->isVisible()) return At;
    const QRect client = main->geometry();
    const QRect commands(client.left(), client.top(), client.width(), area->mapTo(main, QPoint(0, 0)).y());
    const QRect outer(At, frameGeometry().size());
    if (commands.height() <= 0 || !outer.intersects(commands)) return At;
    const QRect work = WorkArea(main);
    const int lowest = work.top() + work.height() - outer.height();
    At.setY(std::max(At.y(), std::min(commands.bottom() + 1, lowest)));
    return At;
}

void TDockForm::showEvent(QShowEvent* Event) {
    if (fCentreOnShow) {
        fCentreOnShow = false;
        fDocumentAreaOnShow = false;
        CentreOnMainWindow();
    }
    if (fDocumentAreaOnShow) {
        fDocumentAreaOnShow = false;
        CentreInDocumentArea(WorkArea(MainWindow()));
    }
    QMainWindow::showEvent(Event);
}

void TDockForm::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    const QSize old = Event->oldSize();
    if (isVisible() && old.isValid() && !fResizing) {
        // grown to the least size its shown panels need: the size it had comes
        // back when they no longer need it; any other change is the new size
        const QSize least = minimumSize();
        const bool grown = (width() > old.width() && width() == least.width()) ||
                           (height() > old.height() && height() == least.height());
        if (!grown)
            fSizeBeforeGrowth = {};
        else if (!fSizeBeforeGrowth.isValid())
            fSizeBeforeGrowth = old;
    }
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen() || fKeepOnScreenDue) return;
    // once the window manager has answered: the frame is known then
    fKeepOnScreenDue = true;
    QTimer::singleShot(0, this, [this] {
        fKeepOnScreenDue = false;
        if (!isVisible() || isMinimized() || isMaximized() || isFullScreen()) return;
        QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
        QRect work = screen ? screen->availableGeometry() : WorkArea(this);
        // one clear of the main window's commands stays so
        const QRect documents = DocumentAreaOnScreen() & work;
        if (!documents.isEmpty() && frameGeometry().top() >= documents.top() &&
            work.bottom() - documents.top() + 1 >= frameGeometry().height())
            work.setTop(documents.top());
        const bool resizing = std::exchange(fResizing, true);
        KeepInside(work);
        fResizing = resizing;
    });
}

bool TDockForm::event(QEvent* Event) {
    const bool handled = QMainWindow::event(Event);
    // the layout has taken the panels shown now: a window grown for panels
    // since hidden takes back the size it had
    if (Event->type() == QEvent::LayoutRequest && fSizeBeforeGrowth.isValid() && isVisible() && !isMaximized() &&
        !isFullScreen()) {
        const QSize back = fSizeBeforeGrowth.expandedTo(minimumSize());
        if (back == fSizeBeforeGrowth) fSizeBeforeGrowth = {};
        if (back != size()) {
            const bool resizing = std::exchange(fResizing, true);
            resize(back);
            fResizing = resizing;
        }
    }
    return handled;
}

// ---- Storing ---------------------------------------------------------------------

void TDockForm::LoadLayout(const std::string& Key, bool CreateSections) {
    {
        TRegistryHelper reg;
        if (!reg.OpenKey(Key, false)) return;
        if (CreateSections) {
            reg.CreateKey(WindowSection);
            reg.CreateKey(DockSection);
        }
    }
    LoadBounds(Key);
    {
        TRegistryHelper reg;
        if (reg.OpenKey(Key, false) && reg.OpenKey(DockSection, false)) LoadDockPanels(reg);
    }
    LoadGrids(Key, CreateSections);
    LoadStatusBar(Key, CreateSections);
    LayoutLoaded();
}

void TDockForm::LoadBounds(const std::string& Key) {
    QPoint at = pos();
    bool designed = true;
    int width = this->width(), height = this->height();
    TRegistryHelper reg;
    if (reg.OpenKey(Key, false) && reg.OpenKey(WindowSection, false)) {
        // Left, then Top: the first one missing or unreadable ends the reading
        try {
            at.setX(reg.ReadInteger("Left"));
            at.setY(reg.ReadInteger("Top"));
        } catch (const ERegistryException&) {
            designed = false;
        }
        width = reg.GetInteger("Width", width);
        height = reg.GetInteger("Height", height);
    } else {
        designed = false;
    }
    // A size of nothing keeps the current one; one beyond the desktop (and the
    // window's own) is limited to the desktop.
    const QSize limit = DesktopSize().expandedTo(size());
    if (width <= 0) width = this->width();
    if (height <= 0) height = this->height();
    width = std::min(width, limit.width());
    height = std::min(height, limit.height());
    const QRect outer = frameGeometry();
    const QSize frame(outer.width() - this->width(), outer.height() - this->height());
    if (designed && !BoundsOnAnyScreen(QRect(at, QSize(width, height) + frame))) designed = false;
    resize(width, height);
    move(at);
    // stored on a larger screen (or under another resolution): inside the
    // work area of the screen the window lies on
    if (designed) {
        const QRect stored(at, QSize(width, height) + frame);
        QScreen* screen = QGuiApplication::screenAt(stored.center());
        const QRect work = screen ? screen->availableGeometry() : WorkArea(nullptr);
        KeepInside(work);
        // where the user left it, unless that no longer fits the screen:
        // then placed as a new window, in the document area
        fDocumentAreaOnShow = !work.contains(stored) && !isVisible();
        if (!work.contains(stored)) CentreInDocumentArea(work);
    }
    SetPlacement(designed ? TPlacement::Designed : TPlacement::MainWindowCentre);
}

void TDockForm::LoadDockPanels(TRegistryHelper& Reg) {
    TRegValue value;
    if (!Reg.ReadValue(DockStateValue, value)) return;  // nothing stored: the panels stay
    QByteArray record;
    if (value.Type == TRegValueType::Binary) record = QByteArray(value.Bytes.data(), qsizetype(value.Bytes.size()));
    RestoreDockArrangement(record);
}

void TDockForm::LoadGrids(const std::string& Key, bool CreateSections) {
    for (const TLayoutGrid& grid : fGrids) {
        TRegistryHelper reg;
        if (!reg.OpenKey(Key, false) || !reg.OpenKey(grid.Section, CreateSections)) continue;
        const int current = grid.Grid->columnWidth(0);
        const int width = reg.GetInteger(ColumnWidthValue, current);
        if (width > 0 && width <= MaxColumnWidth) grid.Grid->setColumnWidth(0, width);
    }
}

void TDockForm::LoadStatusBar(const std::string& Key, bool CreateSections) {
    if (fStoredStatusPanels.empty()) return;
    TRegistryHelper reg;
    if (!reg.OpenKey(Key, false)) return;
    // a layout without the key shows each panel as its default says
    const bool section = reg.OpenKey(StatusBarSection, CreateSections);
    for (std::size_t i = 0; i < fStoredStatusPanels.size(); ++i) {
        const TStoredStatusPanel& panel = fStoredStatusPanels[i];
        SetStatusPanelShown(int(i), section ? reg.GetBool(panel.ValueName, panel.Default) : panel.Default);
    }
}

void TDockForm::SaveLayout(const std::string& Key) {
    // the arrangement the user made, not the maximised panel alone
    if (fMaximised) SetPanelMaximised(fMaximised, false);
    TRegistryHelper reg;
    const QRect outer = frameGeometry();
    if (reg.OpenKey(Key, true) && reg.OpenKey(WindowSection, true)) {
        reg.WriteInteger("Top", outer.top());
        reg.WriteInteger("Height", height());
        reg.WriteInteger("Left", outer.left());
        reg.WriteInteger("Width", width());
    }
    if (reg.OpenKey(Key, true) && reg.OpenKey(DockSection, true)) {
        const QByteArray record = DockArrangement();
        reg.WriteBinaryData(DockStateValue, record.constData(), std::int32_t(record.size()));
    }
    for (const TLayoutGrid& grid : fGrids)
        if (reg.OpenKey(Key, true) && reg.OpenKey(grid.Section, true))
            reg.WriteInteger(ColumnWidthValue, grid.Grid->columnWidth(0));
    if (!fStoredStatusPanels.empty() && reg.OpenKey(Key, true) && reg.OpenKey(StatusBarSection, true))
        for (std::size_t i = 0; i < fStoredStatusPanels.size(); ++i)
            reg.WriteBool(fStoredStatusPanels[i].ValueName, StatusPanelShown(int(i)));
}

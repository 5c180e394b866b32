#include "ui/camera/widgets/CameraWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"
#include "documents/widgets/MainWindowHost.h"
#include "ui/camera/widgets/AutoNameForm.h"
#include "ui/camera/widgets/BinningForm.h"
#include "ui/camera/widgets/DiagnosticOptionsForm.h"
#include "ui/camera/widgets/DiagnosticScanForm.h"
#include "ui/camera/widgets/ErrorListForm.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/MetadataForm.h"
#include "ui/camera/widgets/ReadoutForm.h"

namespace {
void MoveOntoScreen(QWidget* Window);
}  // namespace

void InstallCameraWindows() {
    RegisterZorvikFormFactory(TZorvikFormKind::Readout, []() -> QWidget* { return new TZorvikReadoutForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::AutoName, []() -> QWidget* { return new TZorvikAutoNameForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::Explorer, []() -> QWidget* { return new TZorvikExplorerForm(); });
    // the driver diagnostics
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticOptions,
                              []() -> QWidget* { return new TZorvikDiagnosticOptionsForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticScan,
                              []() -> QWidget* { return new TZorvikDiagnosticScanForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::ErrorList, []() -> QWidget* { return new TZorvikErrorListForm(); });
    // the camera state recorded with the active image, and the binning presets
    RegisterZorvikFormFactory(TZorvikFormKind::Metadata, []() -> QWidget* { return new TZorvikMetadataForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::Binning, []() -> QWidget* { return new TZorvikBinningForm(); });
    // a window asked for again (the diagnostic scan, the live view) comes
    // onto the screen like the explorer
    // (without taking the keyboard from the window the user works in)
    SetZorvikFormFront([](QWidget* Window) { ShowOnScreen(Window, false); });
}

void CentreOnMainWindow(QWidget* Window) {
    if (!Window) return;
    QWidget* over = nullptr;
    if (TMainWindowHost* host = MainWindowHost())
        if (QMdiArea* area = host->MdiArea()) over = area->window();
    if (!over || over == Window || !over->isVisible()) over = QApplication::activeWindow();
    if (over == Window || (over && !over->isVisible())) over = nullptr;
    QScreen* screen = over ? over->screen() : Window->screen();
    const QRect bounds = screen ? screen->availableGeometry() : QRect();
    QRect r(QPoint(), Window->frameGeometry().size());
    r.moveCenter(over ? over->frameGeometry().center() : bounds.center());
    if (bounds.isValid()) {
        r.moveLeft(std::max(bounds.left(), std::min(r.left(), bounds.right() + 1 - r.width())));
        r.moveTop(std::max(bounds.top(), std::min(r.top(), bounds.bottom() + 1 - r.height())));
    }
    Window->move(r.topLeft());
}

namespace {

// A window not wholly on a screen is centred on the main window: one open,
// or one hidden where it stood (a live view switched off and on again).
void MoveOntoScreen(QWidget* Window) {
    if (Window->isMinimized()) return;
    const QRect frame = Window->frameGeometry();
    bool seen = false;
    for (QScreen* screen : QGuiApplication::screens()) seen = seen || screen->availableGeometry().contains(frame);
    if (!seen) CentreOnMainWindow(Window);
}

}  // namespace

void ShowOnScreen(QWidget* Window, bool Activate) {
    if (!Window) return;
    if (Window->isMinimized()) Window->setWindowState(Window->windowState() & ~Qt::WindowMinimized);
    MoveOntoScreen(Window);
    Window->show();
    Window->raise();
    if (Activate) Window->activateWindow();
}

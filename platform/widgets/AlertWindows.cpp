/*
 * Builds small frameless notices and piles them in the lower right of the anchor window. Show
 * creates a notice, and Restack places it, makes it visible and starts its timer. Timeout, close
 * button and window system all end in Close, which tells the manager so that the pile is laid out
 * again. A notice without room stays hidden, its timer stopped, until a later Restack finds it a
 * place.
 */
#include "platform/widgets/AlertWindows.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"

namespace {

RESOURCE_STRING(SAlertPin, "Pin");
RESOURCE_STRING(SAlertClose, "Close");


constexpr int NoticeWidth = 340;
constexpr int PileMargin = 12;  // from the anchor's edges
constexpr int PileSpacing = 6;  // between two notices
constexpr int PileOffset = 24;  // of piles laid again over the first ones

// The notice's size at its fixed width: its wrapped text may need more
// height than the size hint says.
QSize AlertWindowsNoticeSize(QWidget* Notice) {
    // The fixed width sets minimum and maximum alike to 340, so the clamp gives that width
    // whatever the hint asks for.
    QSize size = Notice->sizeHint().expandedTo(Notice->minimumSize()).boundedTo(Notice->maximumSize());
    if (QLayout* layout = Notice->layout(); layout && layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    return size;
}

QToolButton* CaptionButton(QWidget* Parent, const QIcon& Icon, const QString& Hint) {
    auto* b = new QToolButton(Parent);
    b->setIcon(Icon);
    b->setToolTip(Hint);
    b->setAutoRaise(true);
    b->setIconSize(QSize(12, 12));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// Images, buttons and display time are read from the manager here, so changing them there later
// does not alter a notice already built. Restack, not the constructor, shows the notice.
TAlertWindow::TAlertWindow(TAlertWindowManager* Manager, QWidget* Parent, const QString& Caption, const QString& Text,
                           int ImageIndex)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      fManager(Manager),
      fCaption(Caption),
      fText(Text),
      fImageIndex(ImageIndex),
      fDisplayTime(Manager->DisplayTime()) {
    // Keeps the keyboard focus in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("AlertWindow"));
    setWindowTitle(Caption);
    setAutoFillBackground(true);
    setFixedWidth(NoticeWidth);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 8, 6, 8);
    outer->setSpacing(10);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("AlertIcon"));
    const QList<QIcon>& images = Manager->Images();
    // An index out of range or a null icon leaves an empty label of zero width.
    if (ImageIndex >= 0 && ImageIndex < images.size() && !images[ImageIndex].isNull())
        icon->setPixmap(images[ImageIndex].pixmap(32, 32));
    else
        icon->setFixedWidth(0);
    outer->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    outer->addLayout(column, 1);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    auto* caption = new QLabel(Caption, this);
    caption->setObjectName(QStringLiteral("AlertCaption"));
    caption->setTextFormat(Qt::PlainText);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    head->addWidget(caption, 1);
    fPin = CaptionButton(this, style()->standardIcon(QStyle::SP_TitleBarShadeButton), ResourceText(SAlertPin));
    fPin->setCheckable(true);
    fClose = CaptionButton(this, style()->standardIcon(QStyle::SP_TitleBarCloseButton), ResourceText(SAlertClose));
    head->addWidget(fPin, 0, Qt::AlignTop);
    head->addWidget(fClose, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* text = new QLabel(Text, this);
    text->setObjectName(QStringLiteral("AlertText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);

    const QList<TAlertWindowManager::TButton>& buttons = Manager->Buttons();
    if (!buttons.isEmpty()) {
        // Icons sit in a row; buttons that show their hint as text go one a line,
        // so that a long hint is never cut.
        const bool texts = std::any_of(buttons.begin(), buttons.end(),
                                       [](const TAlertWindowManager::TButton& b) { return b.Icon.isNull(); });
        QBoxLayout* row = texts ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
        row->setSpacing(2);
        for (int i = 0; i < buttons.size(); ++i) {
            auto* b = new QToolButton(this);
            b->setAutoRaise(true);
            b->setToolTip(buttons[i].Hint);
            if (buttons[i].Icon.isNull()) {
                b->setText(buttons[i].Hint);
            } else {
                b->setIcon(buttons[i].Icon);
                b->setIconSize(QSize(16, 16));
            }
            // The reported index is the button's place in the manager's list at construction. The
            // check matters because a closed notice exists until its deferred deletion.
            connect(b, &QToolButton::clicked, this, [this, i] {
                if (!fClosed) emit fManager->ButtonClick(this, i);
            });
            fButtons.append(b);
            row->addWidget(b, 0, Qt::AlignLeft);
        }
        if (!texts) row->addStretch(1);
        column->addLayout(row);
    }

    fTimer = new QTimer(this);
    fTimer->setSingleShot(true);
    connect(fTimer, &QTimer::timeout, this, &TAlertWindow::Close);

    // The button has already toggled itself when this runs. SetPinned comes first so that
    // listeners see the new state; its setChecked emits no click, so pinning from code reports
    // none.
    connect(fPin, &QToolButton::clicked, this, [this](bool Checked) {
        SetPinned(Checked);
        emit fManager->CaptionButtonClick(this, 0);
    });
    connect(fClose, &QToolButton::clicked, this, [this] {
        emit fManager->CaptionButtonClick(this, 1);
        Close();
    });
    adjustSize();
}

void TAlertWindow::SetPinned(bool Value) {
    if (fPinned == Value) return;
    fPinned = Value;
    fPin->setChecked(Value);
    RestartTimer();
}

// The full time starts afresh on each call: with 5000 ms, a notice hovered after 4000 ms gets
// another 5000 once the pointer leaves. A display time of 0 means no time limit.
void TAlertWindow::RestartTimer() {
    if (fClosed || fWaiting || fPinned || fHovered || fDisplayTime <= 0)
        fTimer->stop();
    else
        fTimer->start(fDisplayTime);
}

void TAlertWindow::Close() {
    if (fClosed) return;
    // Set before anything else, so that a listener or close event calling Close again returns at
    // once.
    fClosed = true;
    fTimer->stop();
    hide();
    emit Closed(this);
    if (fManager) fManager->WindowClosed(this);
    // Deferred because Close may be running inside a signal of this notice's own timer or button.
    deleteLater();
}

QAbstractButton* TAlertWindow::Button(int Index) const {
    return Index >= 0 && Index < fButtons.size() ? fButtons[Index] : nullptr;
}

QAbstractButton* TAlertWindow::PinButton() const { return fPin; }
QAbstractButton* TAlertWindow::CloseButton() const { return fClose; }

void TAlertWindow::enterEvent(QEnterEvent* Event) {
    QWidget::enterEvent(Event);
    fHovered = true;
    RestartTimer();
}

void TAlertWindow::leaveEvent(QEvent* Event) {
    QWidget::leaveEvent(Event);
    fHovered = false;
    RestartTimer();
}

void TAlertWindow::paintEvent(QPaintEvent* Event) {
    QWidget::paintEvent(Event);
    // A thin frame, since the notice has no window frame of its own.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it is
    // shrunk by one to keep them visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TAlertWindow::closeEvent(QCloseEvent* Event) {
    // Closed by the window system (or close()): the same as the close button,
    // without reporting a click.
    Event->accept();
    Close();
}

TAlertWindowManager::TAlertWindowManager(QWidget* Anchor, QObject* Parent) : QObject(Parent), fAnchor(Anchor) {}

TAlertWindowManager::~TAlertWindowManager() {
    // The list is emptied and each notice detached before deletion, so a notice cannot call back
    // into a manager being destroyed. The null check covers notices already destroyed with their
    // parent window.
    const QList<QPointer<TAlertWindow>> windows = fWindows;
    fWindows.clear();
    for (const QPointer<TAlertWindow>& w : windows) {
        if (!w) continue;
        w->fManager = nullptr;
        delete w.data();
    }
}

void TAlertWindowManager::SetImages(const QList<QIcon>& Images) { fImages = Images; }
void TAlertWindowManager::SetButtons(const QList<TButton>& Buttons) { fButtons = Buttons; }
// Negative times become 0, which RestartTimer takes as no limit.
void TAlertWindowManager::SetDisplayTime(int Milliseconds) { fDisplayTime = Milliseconds < 0 ? 0 : Milliseconds; }

// The returned notice may still be hidden, waiting for room. It deletes itself after closing, so
// the pointer must not be used beyond that.
TAlertWindow* TAlertWindowManager::Show(const QString& Caption, const QString& Text, int ImageIndex) {
    auto* w = new TAlertWindow(this, fAnchor ? fAnchor->window() : nullptr, Caption, Text, ImageIndex);
    fWindows.append(w);
    Restack();
    return w;
}

QList<TAlertWindow*> TAlertWindowManager::Windows() const {
    QList<TAlertWindow*> result;
    for (const QPointer<TAlertWindow>& w : fWindows)
        if (w && !w->IsClosed()) result.append(w.data());
    return result;
}

void TAlertWindowManager::CloseAll() {
    for (TAlertWindow* w : Windows()) w->Close();
}

void TAlertWindowManager::WindowClosed(TAlertWindow* Window) {
    fWindows.removeAll(QPointer<TAlertWindow>(Window));
    Restack();
}

void TAlertWindowManager::Restack() {
    // the anchor window's part of its screen's work area, else that work area
    QRect area;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (fAnchor) {
        QWidget* top = fAnchor->window();
        area = QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
        // A window lying across two screens counts for the one that holds its centre. With the
        // centre off every screen, the window's own screen is used.
        if (QScreen* own = QGuiApplication::screenAt(area.center())) screen = own;
        else if (top->screen()) screen = top->screen();
    }
    if (screen) area = area.isEmpty() ? screen->availableGeometry() : area & screen->availableGeometry();
    if (area.isEmpty() && screen) area = screen->availableGeometry();
    // piles from the lower right upwards; a pile that reaches the top goes on
    // in a new one to its left. A notice for which no pile has room waits,
    // hidden, until notices before it close: notices never lie over each
    // other, so every button shown can be reached
    int right = area.right() - PileMargin;
    int bottom = area.bottom() - PileMargin;
    int columnWidth = 0;
    bool full = false;
    for (TAlertWindow* w : Windows()) {
        QSize size = AlertWindowsNoticeSize(w);
        size = size.boundedTo(QSize(std::max(1, area.width() - 2 * PileMargin), std::max(1, area.height() - 2 * PileMargin)));
        // In that area five such notices fit, the last with its top at 64; a sixth would start at
        // -42, so a new column begins with right at 987 - 346 = 641. A column without notices is
        // not left for another.
        if (!full && bottom - size.height() + 1 < area.top() + PileMargin && columnWidth > 0) {
            right -= columnWidth + PileSpacing;
            bottom = area.bottom() - PileMargin;
            columnWidth = 0;
        }
        // The third column would start at 295 - 340 + 1 = -44, so the area is full after ten. The
        // first column is exempt, so a narrow area still shows a notice. Once full, later notices
        // wait even if smaller, which keeps their order.
        if (!full && right - size.width() + 1 < area.left() + PileMargin && right < area.right() - PileMargin)
            full = true;
        if (full) {
            w->fWaiting = true;
            // Time spent hidden must not use up the display time.
            w->fTimer->stop();
            w->hide();
            continue;
        }
        const int left = std::max(area.left() + PileMargin, right - size.width() + 1);
        const int top = std::max(area.top() + PileMargin, bottom - size.height() + 1);
        w->resize(size);
        w->move(left, top);
        bottom = top - 1 - PileSpacing;
        // The widest notice of a column decides where the next column starts.
        columnWidth = std::max(columnWidth, size.width());
        // Notices already visible are just moved and keep their remaining time. The waiting flag
        // is cleared first, since RestartTimer would otherwise stop the timer.
        if (w->fWaiting || !w->isVisible()) {
            w->fWaiting = false;
            w->show();
            w->RestartTimer();
            emit Shown(w);
        }
    }
}

#pragma once
// Alert notices: small non-modal windows that tell the user about something
// that happened without asking anything (a parameter that was unlinked, a
// merge or a movie that is complete). Each has a caption, a text, an icon, a
// row of buttons told apart by their index, and two caption buttons: pin
// (keeps it on screen) and close. A notice closes itself after the manager's
// display time unless it is pinned or the mouse is over it. Several notices
// stack at once at the lower right of the anchor window (or of the screen),
// the newest on top of the pile, never over each other; when one closes the
// pile closes up, and a notice that waited for room shows.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QTimer;
class QToolButton;
class TAlertWindowManager;

class TAlertWindow : public QWidget {
    Q_OBJECT
public:
    QString Caption() const { return fCaption; }
    QString Text() const { return fText; }
    int ImageIndex() const { return fImageIndex; }

    bool Pinned() const { return fPinned; }
    // A pinned notice stays until it is closed; unpinning starts its display
    // time again.
    void SetPinned(bool Value);
    bool Hovered() const { return fHovered; }

    // Hides the notice, takes it off the manager's pile and deletes it later
    // (so that a handler of one of its own buttons may close it). Closing a
    // closed notice does nothing.
    void Close();
    bool IsClosed() const { return fClosed; }
    // Waiting for room on the screen: hidden until notices shown before it
    // close (its display time starts once it shows).
    bool Waiting() const { return fWaiting; }

    // The button of index Index of the manager's row (nil outside it), and the
    // caption buttons, as the user clicks them.
    QAbstractButton* Button(int Index) const;
    int ButtonCount() const { return int(fButtons.size()); }
    QAbstractButton* PinButton() const;
    QAbstractButton* CloseButton() const;

    // The display time runs on this timer: inactive while pinned, hovered,
    // closed or when the display time is 0. Its timeout closes the notice.
    QTimer* DisplayTimer() const { return fTimer; }

signals:
    // The notice has closed (it is deleted later).
    void Closed(TAlertWindow* Window);

protected:
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    friend class TAlertWindowManager;
    TAlertWindow(TAlertWindowManager* Manager, QWidget* Parent, const QString& Caption, const QString& Text,
                 int ImageIndex);
    void RestartTimer();

    TAlertWindowManager* fManager;
    QString fCaption;
    QString fText;
    int fImageIndex;
    int fDisplayTime = 0;
    bool fPinned = false;
    bool fHovered = false;
    bool fClosed = false;
    bool fWaiting = false;
    QTimer* fTimer = nullptr;
    QToolButton* fPin = nullptr;
    QToolButton* fClose = nullptr;
    QList<QToolButton*> fButtons;
};

class TAlertWindowManager : public QObject {
    Q_OBJECT
public:
    // Anchor: the window at whose lower right the notices stack (the primary
    // screen's work area without one, or once it is gone).
    explicit TAlertWindowManager(QWidget* Anchor = nullptr, QObject* Parent = nullptr);
    // Closes and deletes the notices still on screen.
    ~TAlertWindowManager() override;

    // Image index -> icon of a notice (an index outside the list shows none).
    void SetImages(const QList<QIcon>& Images);
    const QList<QIcon>& Images() const { return fImages; }

    struct TButton {
        QIcon Icon;
        QString Hint;
    };
    // The buttons of the notices shown from now on; index = position. A
    // button without an icon shows its hint as its text.
    void SetButtons(const QList<TButton>& Buttons);
    const QList<TButton>& Buttons() const { return fButtons; }

    // How long a notice shown from now on stays, in milliseconds; 0 = until
    // it is closed. Negative values count as 0.
    void SetDisplayTime(int Milliseconds);
    int DisplayTime() const { return fDisplayTime; }
    static constexpr int DefaultDisplayTime = 6000;

    // Shows a notice on top of the pile and returns it (it belongs to the
    // manager; it is valid until it closes). When the anchor's part of the
    // screen has no room left, the notice waits hidden until others close.
    TAlertWindow* Show(const QString& Caption, const QString& Text, int ImageIndex = -1);
    // The notices shown or waiting, oldest first (the last is on top of the pile).
    QList<TAlertWindow*> Windows() const;
    void CloseAll();

signals:
    void ButtonClick(TAlertWindow* Window, int ButtonIndex);
    // Which: 0 pin (the notice's Pinned is already the new state), 1 close
    // (reported before the notice closes).
    void CaptionButtonClick(TAlertWindow* Window, int Which);
    // The notice has come on the screen (at once, or once it had room).
    void Shown(TAlertWindow* Window);

private:
    friend class TAlertWindow;
    void WindowClosed(TAlertWindow* Window);
    void Restack();

    QPointer<QWidget> fAnchor;
    QList<QIcon> fImages;
    QList<TButton> fButtons;
    int fDisplayTime = DefaultDisplayTime;
    QList<QPointer<TAlertWindow>> fWindows;
};

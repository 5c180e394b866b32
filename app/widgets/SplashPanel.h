#pragma once
// The splash panel shown while the program starts: borderless, on top,
// centred, white, 450 x 278 pixels over a picture drawn in code, with the
// copyright, rights, version and tag lines and the status text. It stays at
// least SplashMinTime milliseconds: HideWhenDue hides it at once when that
// time has passed, else a timer hides it later, so the caller never waits.
// A click or a key hides it at once.

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

class QLabel;
class QTimer;

class TSplashPanel : public QWidget {
public:
    explicit TSplashPanel(QWidget* Parent = nullptr);

    // The background picture (450 x 278).
    static QImage Background();

    // Shows and paints the panel at once and starts its clock.
    void ShowNow();
    // Hides now when the minimum time has passed, else when it has.
    void HideWhenDue();
    // Milliseconds since ShowNow (0 before).
    std::int64_t Elapsed() const;
    // The timer that hides the panel later (running while one is due).
    QTimer* HideTimer() const { return FHideTimer; }

    QLabel* CopyrightLbl = nullptr;
    QLabel* RightsLbl = nullptr;
    QLabel* VersionLbl = nullptr;
    QLabel* TagLineLbl = nullptr;
    QLabel* StatusText = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QImage FBackground;
    QElapsedTimer FStartTime;
    QTimer* FHideTimer = nullptr;
};

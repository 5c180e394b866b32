#pragma once
// The notice of an update found: where the desktop has a system tray, the
// tray icon with a balloon and the menu "TrayMenu" ("Learn More",
// "Download Update"); elsewhere an alert notice at the anchor window with the
// same two choices as buttons. The items carry their addresses: "Learn More"
// the release's page, "Download Update" the installer (the item is hidden
// without one).

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "app/UpdateInfo.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TAlertWindow;
class TAlertWindowManager;

class TUpdateNotice : public QObject {
    Q_OBJECT
public:
    // `useTray`: the tray when the desktop has one (false: always the alert).
    explicit TUpdateNotice(QWidget* anchor = nullptr, bool useTray = true, QObject* parent = nullptr);
    ~TUpdateNotice() override;

    void SetInfo(const std::string& address);
    void SetInstaller(const std::string& address);
    const std::string& Info() const { return FInfo; }
    const std::string& Installer() const { return FInstaller; }

    // Shows the notice with these texts (title, text, the icon's hint).
    void Show(const TNoticeTexts& texts);
    void Hide();
    bool Visible() const;
    const TNoticeTexts& Texts() const { return FTexts; }

    QMenu* TrayMenu() const { return FMenu.get(); }
    QAction* LearnMoreCmd() const { return FLearnMore; }
    QAction* DownloadCmd() const { return FDownload; }
    QSystemTrayIcon* TrayIcon() const { return FTray; }
    TAlertWindowManager* Alerts() const { return FAlerts; }

signals:
    void LearnMoreClicked();
    void DownloadClicked();

private:
    std::unique_ptr<QMenu> FMenu;
    QAction* FLearnMore = nullptr;
    QAction* FDownload = nullptr;
    QSystemTrayIcon* FTray = nullptr;
    TAlertWindowManager* FAlerts = nullptr;
    QPointer<TAlertWindow> FAlert;
    std::string FInfo;
    std::string FInstaller;
    TNoticeTexts FTexts;
};

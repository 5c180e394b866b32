/*
 * The constructor picks the tray or the alert manager once, so exactly one of FTray and FAlerts is
 * set and the other methods branch on FTray. Both ways end in the same two signals. Call
 * SetInstaller before Show, because an alert gets its buttons when shown, while the menu item
 * follows the address at once.
 */
#include "app/widgets/UpdateNotice.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include "platform/widgets/AlertWindows.h"
#include "platform/widgets/QtText.h"
#include "platform/widgets/ResourceText.h"

namespace {

// The alert notice's buttons, by index.
enum { AlertLearnMore = 0, AlertDownload = 1 };
}  // namespace

// The menu is built for the alert too, since its actions carry the addresses. It is held by a
// unique_ptr because a QMenu's parent must be a widget and the tray icon does not take ownership
// of it.
TUpdateNotice::TUpdateNotice(QWidget* anchor, bool useTray, QObject* parent)
    : QObject(parent), FMenu(std::make_unique<QMenu>()) {
    FMenu->setObjectName("TrayMenu");
    FLearnMore = FMenu->addAction(ResourceText(SUpdateLearnMore));
    FLearnMore->setObjectName("LearnMoreCmd");
    FDownload = FMenu->addAction(ResourceText(SUpdateDownloadUpdate));
    FDownload->setObjectName("DownloadCmd");
    FDownload->setVisible(false);
    connect(FLearnMore, &QAction::triggered, this, &TUpdateNotice::LearnMoreClicked);
    connect(FDownload, &QAction::triggered, this, &TUpdateNotice::DownloadClicked);

    const QIcon icon = QApplication::windowIcon().isNull()
                           ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)
                           : QApplication::windowIcon();
    if (useTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        FTray = new QSystemTrayIcon(icon, this);
        FTray->setObjectName("TrayIcon");
        FTray->setContextMenu(FMenu.get());
        // A click on the balloon itself counts as "Learn More".
        connect(FTray, &QSystemTrayIcon::messageClicked, this, &TUpdateNotice::LearnMoreClicked);
    } else {
        FAlerts = new TAlertWindowManager(anchor, this);
        FAlerts->setObjectName("UpdateAlerts");
        FAlerts->SetImages({icon});
        FAlerts->SetDisplayTime(0);
        // The index is the button's place in the list Show builds. The installer is checked again
        // at the click, as it may have been cleared while the alert was open.
        connect(FAlerts, &TAlertWindowManager::ButtonClick, this, [this](TAlertWindow*, int index) {
            if (index == AlertLearnMore)
                emit LearnMoreClicked();
            else if (index == AlertDownload && !FInstaller.empty())
                emit DownloadClicked();
        });
    }
}

TUpdateNotice::~TUpdateNotice() {
    if (FAlerts) FAlerts->CloseAll();
}

void TUpdateNotice::SetInfo(const std::string& address) {
    FInfo = address;
    FLearnMore->setData(Q(address));
}

void TUpdateNotice::SetInstaller(const std::string& address) {
    FInstaller = address;
    FDownload->setData(Q(address));
    // Without an installer the item would open the download window for nothing.
    FDownload->setVisible(!address.empty());
}

void TUpdateNotice::Show(const TNoticeTexts& texts) {
    FTexts = texts;
    if (FTray) {
        FTray->setToolTip(Q(texts.Hint));
        // The icon must be visible first: Qt shows no balloon for a hidden one.
        FTray->show();
        FTray->showMessage(Q(texts.Title), Q(texts.Text), QSystemTrayIcon::Information);
        return;
    }
    // The order must match AlertLearnMore (0) and AlertDownload (1); the optional button comes
    // last so that index 0 never shifts.
    QList<TAlertWindowManager::TButton> buttons{{QIcon(), ResourceText(SUpdateLearnMore)}};
    if (!FInstaller.empty()) buttons.append({QIcon(), ResourceText(SUpdateDownloadUpdate)});
    FAlerts->SetButtons(buttons);
    // A repeated Show replaces the earlier alert. FAlert is a QPointer, so one already deleted
    // reads as null here.
    if (FAlert) FAlert->Close();
    FAlert = FAlerts->Show(Q(texts.Title), Q(texts.Text), 0);
}

void TUpdateNotice::Hide() {
    if (FTray) FTray->hide();
    if (FAlert) FAlert->Close();
    FAlert = nullptr;
}

bool TUpdateNotice::Visible() const {
    if (FTray) return FTray->isVisible();
    // An alert whose object still exists but has left the manager's list counts as hidden.
    return FAlert && FAlerts->Windows().contains(FAlert.data());
}

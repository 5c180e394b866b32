#pragma once
// The About page of the backstage view and what runs behind it.
//
// TAboutPage is the page itself: the program's version and build, the camera
// driver's version, the active camera, the copyright line, and the result of
// the update check with its "Download" and "Refresh" buttons. The main window
// puts it in its backstage view.
//
// TAboutHelper fills such controls and runs the update checks: PreparePanel
// (each time the backstage view opens, and "Refresh") fills the page and starts
// a check whose answer the page shows; StartDailyCheck (the main window's
// deferred start) checks once a day and shows the update notice when it finds
// an update. The helper owns nothing but its message target: the controls and
// the notice belong to the window that hands them over.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string>

#include "app/UpdateInfo.h"
#include "platform/thread/MessageTarget.h"

class QLabel;
class QPushButton;
class TDownloadForm;
class TUpdateNotice;
class TZorvikSystemInterface;

class TAboutPage : public QWidget {
    Q_OBJECT
public:
    explicit TAboutPage(QWidget* parent = nullptr);

    QLabel* CoarseVersionText = nullptr;
    QLabel* BuildText = nullptr;
    QLabel* ZorvikText = nullptr;
    QLabel* CameraText = nullptr;
    QLabel* CopyrightText = nullptr;
    QLabel* AvailableText = nullptr;
    QLabel* UpdateStatusText = nullptr;
    QPushButton* DownloadBtn = nullptr;
    QPushButton* RefreshBtn = nullptr;
};

class TAboutHelper : public QObject {
    Q_OBJECT
public:
    explicit TAboutHelper(QObject* parent = nullptr);
    ~TAboutHelper() override;

    void SetAboutControls(QLabel* version, QLabel* build, QLabel* driver, QLabel* camera);
    void SetUpdateControls(QLabel* available, QLabel* status, QPushButton* download, QPushButton* refresh);
    void SetTrayControls(TUpdateNotice* notice);
    void SetCopyrightControls(QLabel* copyright);
    // All controls of a page at once.
    void SetPage(TAboutPage& page);

    // The buttons' and the notice's handlers.
    void AddEvents();
    void RemoveEvents();

    // Fills the page and starts a check (its answer: WM_DOWNLOADABOUT).
    void PreparePanel();
    // The daily check when it is on and due (its answer: WM_DOWNLOADTRAY);
    // answers whether a check started.
    bool StartDailyCheck();
    void wmDownloadAbout(TMessage& message);
    void wmDownloadTray(TMessage& message);
    void ShowTrayIcon(const std::string& product, const std::string& release, bool isFree);

    void DownloadClick();
    void RefreshClick();
    void TrayInfoClick();
    void TrayDownloadClick();

    // Where the completions of the checks go.
    TMessageHandle Handle() const { return FTarget.Handle(); }
    // The camera system the page reports (default: the application server's).
    void SetZorvikSystem(TZorvikSystemInterface* system) { FSystem = system; }
    // The program's full version (default: GetApplicationVersion).
    void SetApplicationVersion(const std::string& version) { FApplicationVersion = version; }
    // The last download window opened (null once it closed).
    TDownloadForm* DownloadForm() const;
    const std::string& Current() const { return FCurrent; }
    const std::string& Available() const { return FAvailable; }

private:
    void ShowVerdict(const TAboutVerdict& v);
    TZorvikSystemInterface* System() const;
    void OpenDownloadForm(const std::string& address, const std::string& current, const std::string& available,
                          const std::string& status);

    QPointer<QLabel> FVersionText;
    QPointer<QLabel> FBuildText;
    QPointer<QLabel> FZorvikText;
    QPointer<QLabel> FCameraText;
    QPointer<QLabel> FCopyrightText;
    QPointer<QLabel> FAvailableText;
    QPointer<QLabel> FStatusText;
    QPointer<QPushButton> FDownloadBtn;
    QPointer<QPushButton> FRefreshBtn;
    QPointer<TUpdateNotice> FTrayIcon;
    std::string FCurrent;
    std::string FAvailable;
    std::string FApplicationVersion;
    TZorvikSystemInterface* FSystem = nullptr;
    QPointer<TDownloadForm> FDownloadForm;
    QList<QMetaObject::Connection> FConnections;
    TMessageTarget FTarget;
};

// The button's tag and hint as the check left them (properties "Tag", "Hint").
int ButtonTag(const QPushButton& button);
std::string ButtonHint(const QPushButton& button);

/*
 * Builds the About page and runs the update checks behind it. TAboutPage only creates and arranges
 * the widgets; TAboutHelper borrows them through its setters, fills them and reacts to clicks.
 * PreparePanel or StartDailyCheck starts a transfer whose completion returns as a message to
 * FTarget, and its handler turns the answer into a verdict and shows it on the page or in the
 * notice. The controls have to be set before AddEvents, which connects only those present at that
 * moment. FCurrent and FAvailable carry the versions of the last check over to a later click in
 * the notice.
 */
#include "app/widgets/AboutPage.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ShellSettings.h"
#include "app/widgets/DownloadForm.h"
#include "app/widgets/Downloads.h"
#include "app/widgets/UpdateNotice.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "core/ServerInterfaces.h"
#include "core/ShellUtils.h"
#include "core/SystemUtils.h"
#include "platform/text/Format.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/QtText.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/widgets/CameraWindows.h"

RESOURCE_STRING(SAboutDriverLabel, "Camera driver:");
RESOURCE_STRING(SAboutCameraLabel, "Camera:");
RESOURCE_STRING(SAboutBuildLabel, "Build:");
RESOURCE_STRING(SAboutAvailableLabel, "Latest release:");
RESOURCE_STRING(SAboutUpdatesHeading, "Updates");

namespace {

// Each style replaces the whole style sheet, so bold or a colour from an earlier verdict does not
// linger.
void SetStyle(QLabel& label, TUpdateStyle style) {
    switch (style) {
        case TUpdateStyle::Plain: label.setStyleSheet(QString()); break;
        case TUpdateStyle::Bold: label.setStyleSheet("font-weight: bold;"); break;
        case TUpdateStyle::Green: label.setStyleSheet("color: #008000;"); break;
        case TUpdateStyle::Red: label.setStyleSheet("color: #C00000;"); break;
    }
}

void SetButton(QPushButton& button, int tag, const std::string& hint) {
    // The button itself carries the target of its next click as dynamic properties; ButtonTag and
    // ButtonHint read them back in DownloadClick.
    button.setProperty("Tag", tag);
    button.setProperty("Hint", Q(hint));
}

// A design text with a placeholder is formatted once; afterwards it holds no
// placeholder and stays as it is.
void FormatOnce(QLabel& label, const FormatArg& arg) {
    const std::string text = label.text().toStdString();
    // The percent sign is the only mark of an unformatted text, which lets PreparePanel run again
    // on every refresh. If formatting throws, the label keeps its design text.
    if (text.find('%') == std::string::npos) return;
    try {
        label.setText(Q(Format(text, {arg})));
    } catch (const std::exception&) {
    }
}

}  // namespace

// A button that never got the property reads as tag 0, the browser case.
int ButtonTag(const QPushButton& button) { return button.property("Tag").toInt(); }
std::string ButtonHint(const QPushButton& button) { return button.property("Hint").toString().toStdString(); }

// ---- the page

TAboutPage::TAboutPage(QWidget* parent) : QWidget(parent) {
    setObjectName("AboutPage");
    auto make = [this](const char* name, const QString& text = QString()) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    // Set with its placeholder still in it; PreparePanel fills in the version later through
    // FormatOnce.
    CoarseVersionText = make("CoarseVersionText", ResourceText(SAboutVersion));
    QFont big = CoarseVersionText->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    CoarseVersionText->setFont(big);
    BuildText = make("BuildText");
    ZorvikText = make("ZorvikText");
    CameraText = make("CameraText");
    CopyrightText = make("CopyrightText", ResourceText(SAboutCopyright));
    AvailableText = make("AvailableText");
    UpdateStatusText = make("UpdateStatusText");
    DownloadBtn = ResourceBound(new QPushButton(this), SUpdateDownload);
    DownloadBtn->setObjectName("DownloadBtn");
    DownloadBtn->setEnabled(false);
    SetButton(*DownloadBtn, 0, "");
    RefreshBtn = ResourceBound(new QPushButton(this), SUpdateRefresh);
    RefreshBtn->setObjectName("RefreshBtn");

    auto* about = new QFormLayout;
    about->addRow(ResourceBound(new QLabel(this), SAboutBuildLabel), BuildText);
    about->addRow(ResourceBound(new QLabel(this), SAboutDriverLabel), ZorvikText);
    about->addRow(ResourceBound(new QLabel(this), SAboutCameraLabel), CameraText);
    auto* heading = ResourceBound(new QLabel(this), SAboutUpdatesHeading);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* update = new QFormLayout;
    update->addRow(ResourceBound(new QLabel(this), SAboutAvailableLabel), AvailableText);
    update->addRow(QString(), UpdateStatusText);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DownloadBtn);
    buttons->addWidget(RefreshBtn);
    buttons->addStretch(1);
    // After a language change: the refresh hint, and the version and copyright
    // texts, formatted again when the page had formatted them. The other texts
    // are the helper's, set anew each time the page is prepared.
    LanguageTexts(this)->Add([this] {
        RefreshBtn->setToolTip(ResourceText(SUpdateRefreshHint));
        // Must be read before the template is put back, as the template contains a percent sign
        // again. A page that was not prepared yet keeps its placeholders for PreparePanel.
        const bool formatted = !CoarseVersionText->text().contains(QLatin1Char('%'));
        CoarseVersionText->setText(ResourceText(SAboutVersion));
        CopyrightText->setText(ResourceText(SAboutCopyright));
        if (!formatted) return;
        FormatOnce(*CoarseVersionText, GetRegistryVersionText());
        FormatOnce(*CopyrightText, QDate::currentDate().year());
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CoarseVersionText);
    layout->addLayout(about);
    layout->addSpacing(12);
    layout->addWidget(heading);
    layout->addLayout(update);
    layout->addLayout(buttons);
    layout->addStretch(1);
    layout->addWidget(CopyrightText);
}

// ---- the helper

TAboutHelper::TAboutHelper(QObject* parent)
    : QObject(parent), FApplicationVersion(GetApplicationVersion()), FTarget([this](TMessage& m) {
          // One target serves both checks, and the message number given to StartUpdateCheck
          // decides which handler gets the answer. Other messages are ignored.
          if (m.Msg == WM_DOWNLOADABOUT)
              wmDownloadAbout(m);
          else if (m.Msg == WM_DOWNLOADTRAY)
              wmDownloadTray(m);
      }) {}

// The controls are only borrowed, so the helper disconnects from them and deletes none.
TAboutHelper::~TAboutHelper() { RemoveEvents(); }

void TAboutHelper::SetAboutControls(QLabel* version, QLabel* build, QLabel* driver, QLabel* camera) {
    FVersionText = version;
    FBuildText = build;
    FZorvikText = driver;
    FCameraText = camera;
}

void TAboutHelper::SetUpdateControls(QLabel* available, QLabel* status, QPushButton* download,
                                     QPushButton* refresh) {
    // The first three belong together: a verdict is shown only when the labels and the download
    // button are all set. The refresh button may be null.
    FAvailableText = available;
    FStatusText = status;
    FDownloadBtn = download;
    FRefreshBtn = refresh;
}

void TAboutHelper::SetTrayControls(TUpdateNotice* notice) { FTrayIcon = notice; }
void TAboutHelper::SetCopyrightControls(QLabel* copyright) { FCopyrightText = copyright; }

void TAboutHelper::SetPage(TAboutPage& page) {
    // Only exchanges the pointers. Connections to the buttons of an earlier page stay until
    // AddEvents is called again, and the notice is left as it is.
    SetAboutControls(page.CoarseVersionText, page.BuildText, page.ZorvikText, page.CameraText);
    SetUpdateControls(page.AvailableText, page.UpdateStatusText, page.DownloadBtn, page.RefreshBtn);
    SetCopyrightControls(page.CopyrightText);
}

void TAboutHelper::AddEvents() {
    // Without this a second call would connect everything twice, and one click would run its
    // handler twice.
    RemoveEvents();
    if (FDownloadBtn) FConnections << connect(FDownloadBtn, &QPushButton::clicked, this, [this] { DownloadClick(); });
    if (FRefreshBtn) FConnections << connect(FRefreshBtn, &QPushButton::clicked, this, [this] { RefreshClick(); });
    if (FTrayIcon) {
        FConnections << connect(FTrayIcon, &TUpdateNotice::LearnMoreClicked, this, [this] { TrayInfoClick(); });
        FConnections << connect(FTrayIcon, &TUpdateNotice::DownloadClicked, this, [this] { TrayDownloadClick(); });
    }
}

void TAboutHelper::RemoveEvents() {
    // Disconnects just the helper's own connections; other listeners on the same buttons keep
    // theirs.
    for (const auto& c : FConnections) disconnect(c);
    FConnections.clear();
}

TZorvikSystemInterface* TAboutHelper::System() const {
    // An interface set on the helper takes precedence over the application server's. The result
    // can be null, which PreparePanel shows as not loaded and not detected.
    if (FSystem) return FSystem;
    return TheApplicationServer ? TheApplicationServer->ZorvikSystem() : nullptr;
}

void TAboutHelper::PreparePanel() {
    // Puts every control into its waiting state before a check starts. Each control is tested on
    // its own, so a helper with only some of them set still works.
    if (FVersionText) FormatOnce(*FVersionText, GetRegistryVersionText());
    if (FBuildText) FBuildText->setText(Q(FApplicationVersion));
    TZorvikSystemInterface* system = System();
    if (FZorvikText)
        FZorvikText->setText(system && system->Loaded() ? Q(system->VersionAsString()) : ResourceText(SAboutNotLoaded));
    if (FCameraText) {
        TZorvikCameraInterface* camera = system ? system->ActiveCamera() : nullptr;
        if (!camera)
            FCameraText->setText(ResourceText(SAboutNotDetected));
        else if (camera->IsOpen())
            FCameraText->setText(
                Q(Format(LoadResString(SAboutCameraFirmware), {camera->UniqueIdentity(), camera->FirmwareVersion()})));
        else
            FCameraText->setText(ResourceText(SAboutCameraClosed));
    }
    if (FCopyrightText) FormatOnce(*FCopyrightText, QDate::currentDate().year());
    if (FAvailableText) FAvailableText->setText(ResourceText(SUpdateChecking));
    if (FStatusText) {
        FStatusText->setText(ResourceText(SUpdateWaiting));
        SetStyle(*FStatusText, TUpdateStyle::Plain);
    }
    if (FDownloadBtn) {
        FDownloadBtn->setEnabled(false);
        // The old address is removed while the button is disabled; the tag stays until ShowVerdict
        // sets both anew.
        SetButton(*FDownloadBtn, ButtonTag(*FDownloadBtn), "");
    }
    // No address to ask: no request, and nothing failed.
    if (ShellSettings().InfoURL.empty()) {
        // ShowVerdict uses these three without testing them, so the test has to happen here. It
        // also enables the refresh button again.
        if (FAvailableText && FStatusText && FDownloadBtn) ShowVerdict(NoAddressVerdict());
        return;
    }
    // Stays disabled while the transfer runs, so that clicks cannot start further checks beside
    // it. ShowVerdict enables it again.
    if (FRefreshBtn) FRefreshBtn->setEnabled(false);
    // A check that could not start is reported as a completion with WParam 0 and LParam 0. It
    // takes the normal way through wmDownloadAbout, where HttpStatus 0 gives the "Unable to
    // contact" text, and the refresh button comes back to life.
    if (!StartUpdateCheck(Handle(), WM_DOWNLOADABOUT)) PostMessage(Handle(), WM_DOWNLOADABOUT, 0, 0);
}

bool TAboutHelper::StartDailyCheck() {
    // LastUpdate is not touched here but only once a notice is shown, so a check that fails or
    // finds nothing is due again at the next call.
    if (!ShellSettings().UpdateChecks || !UpdateCheckDue(Now(), ShellSettings().LastUpdate)) return false;
    return StartUpdateCheck(Handle(), WM_DOWNLOADTRAY) != nullptr;
}

void TAboutHelper::wmDownloadAbout(TMessage& message) {
    TWMDownload done = DownloadMessage(message);
    if (!FAvailableText || !FStatusText || !FDownloadBtn) return;  // the stream goes with `done`
    TUpdateInfo info;
    const bool read = ReadUpdateInfo(done, info);
    // Compares with the version the page displays, which PreparePanel took from
    // FApplicationVersion, and keeps it for a download started from the notice.
    FCurrent = FBuildText ? FBuildText->text().toStdString() : FApplicationVersion;
    ShowVerdict(AboutVerdict(read, info, FCurrent, ShellSettings().DownloadInstaller));
}

void TAboutHelper::ShowVerdict(const TAboutVerdict& v) {
    // Precondition: both labels and the download button are set. After a failure AvailableText is
    // a word such as "Unknown", so FAvailable is emptied rather than given out as a release.
    FAvailable = v.Failed ? std::string() : v.AvailableText;
    FAvailableText->setText(Q(v.AvailableText));
    FStatusText->setText(Q(v.StatusText));
    SetStyle(*FStatusText, v.StatusStyle);
    SetButton(*FDownloadBtn, v.DownloadTag, v.DownloadHint);
    FDownloadBtn->setEnabled(v.DownloadEnabled);
    if (FRefreshBtn) FRefreshBtn->setEnabled(v.RefreshEnabled);
    if (v.UpdateAvailable) {
        if (FTrayIcon) {
            // The notice gets the new addresses even when it is not popped up below, so one
            // already on screen leads to the current release.
            FTrayIcon->SetInfo(v.NoticeInfo);
            FTrayIcon->SetInstaller(v.NoticeInstaller);
        }
        // Keeps repeated refreshes from raising the notice again on a day when the daily check has
        // already shown it. LastUpdate itself is not changed on this path.
        if (UpdateCheckDue(Now(), ShellSettings().LastUpdate)) ShowTrayIcon(ShellSettings().AppName, FAvailable, v.Free);
    }
}

void TAboutHelper::wmDownloadTray(TMessage& message) {
    TWMDownload done = DownloadMessage(message);
    TUpdateInfo info;
    // Without a notice nothing is read and read is false, so Show stays false and the code after
    // the early return can use FTrayIcon untested. An unread stream is released with `done`.
    const bool read = FTrayIcon && ReadUpdateInfo(done, info);
    const TNoticeVerdict v = NoticeVerdict(read, info, FApplicationVersion);
    if (!v.Show) {
        if (FTrayIcon) FTrayIcon->Hide();
        return;
    }
    // TrayDownloadClick takes both versions from these fields, as the notice has no labels to read
    // them from.
    FCurrent = FApplicationVersion;
    FAvailable = v.Release;
    FTrayIcon->SetInfo(v.Info);
    FTrayIcon->SetInstaller(v.Installer);
    ShowTrayIcon(ShellSettings().AppName, v.Release, v.Free);
    // Stored at midnight, not at the current time: a notice shown at 45000.7 stores 45000, and the
    // next check is due from 45001.0 on rather than 45001.7.
    ShellSettings().LastUpdate = Today(Now());
}

void TAboutHelper::ShowTrayIcon(const std::string& product, const std::string& release, bool isFree) {
    if (FTrayIcon) FTrayIcon->Show(NoticeTexts(product, release, isFree));
}

void TAboutHelper::OpenDownloadForm(const std::string& address, const std::string& current,
                                    const std::string& available, const std::string& status) {
    // asked for again while its window is open (the transfer runs): that one
    // comes where the user sees it; a second transfer of the same file is
    // never started beside it
    if (FDownloadForm) {
        ShowOnScreen(FDownloadForm);
        return;
    }
    // The dialog belongs to the window that holds the download button; a helper without that
    // button opens it without an owner.
    QWidget* owner = FDownloadBtn ? FDownloadBtn->window() : nullptr;
    FDownloadForm = ShowDownloadForm(address, UpdateProductName, current, available, status, owner);
}

void TAboutHelper::DownloadClick() {
    if (!FDownloadBtn) return;
    // The hint's meaning depends on the tag: an installer address for the download dialog when it
    // is not 0, otherwise a page for the browser. The dialog gets the versions and status as the
    // page shows them, with the helper's own fields as fallback.
    const std::string hint = ButtonHint(*FDownloadBtn);
    if (ButtonTag(*FDownloadBtn) != 0)
        OpenDownloadForm(hint, FBuildText ? FBuildText->text().toStdString() : FApplicationVersion,
                         FAvailableText ? FAvailableText->text().toStdString() : FAvailable,
                         FStatusText ? FStatusText->text().toStdString() : std::string());
    else
        ShellOpenFile(hint);
}

// Repeats the whole preparation, so driver and camera are read again along with the update check.
void TAboutHelper::RefreshClick() { PreparePanel(); }

void TAboutHelper::TrayInfoClick() {
    if (FTrayIcon) ShellOpenFile(FTrayIcon->Info());
}

void TAboutHelper::TrayDownloadClick() {
    // A release without an installer address makes this click do nothing. The status is empty
    // because the notice holds no status text.
    if (FTrayIcon && !FTrayIcon->Installer().empty())
        OpenDownloadForm(FTrayIcon->Installer(), FCurrent, FAvailable, std::string());
}

// Null while no download window is open.
TDownloadForm* TAboutHelper::DownloadForm() const { return FDownloadForm.data(); }

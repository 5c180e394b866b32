/*
 * Carries one installer transfer from start to finish inside a dialog. SetCaptions and SetSource
 * must come before Execute, which starts the transfer; everything after that arrives as messages
 * through FTarget and ends in HandleMessage. FDownloading is the state the methods share: Execute
 * sets it, the completion message clears it, and while it is set both closeEvent and reject refuse
 * to close. Cancelling therefore only stops the transfer, and the window goes when the completion
 * comes in.
 */
#include "app/widgets/DownloadForm.h"

#include <unistd.h>

#include <algorithm>

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/UpdateInfo.h"
#include "core/ShellUtils.h"
#include "core/SystemUtils.h"
#include "platform/text/Format.h"
#include "platform/widgets/LanguageEvents.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/widgets/QtText.h"

RESOURCE_STRING(SDownloadCaption, "Download Update");
RESOURCE_STRING(SDownloadInfo,
                "Download an installer for the latest product release. When the download is complete, close %s and "
                "run the installer.");
RESOURCE_STRING(SDownloadDest, "The installer is saved to your Downloads folder.");
RESOURCE_STRING(SDownloadCurrent, "Current installed version:");
RESOURCE_STRING(SDownloadAvailable, "Available to download:");
RESOURCE_STRING(SDownloadCancel, "Cancel");

TDownloadForm::TDownloadForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FTarget([this](TMessage& m) { HandleMessage(m); }) {
    setObjectName("DownloadForm");
    KeepAboveMainWindow(this);
    // The form frees itself once a close is accepted, so whoever keeps the pointer needs a
    // QPointer or must not use it after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    BindResourceText(this, SDownloadCaption);

    auto make = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        return label;
    };
    ProductNameText = make("ProductNameText");
    QFont big = ProductNameText->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    ProductNameText->setFont(big);
    InfoText = make("InfoText");
    // Wrapping is what makes the layout's height depend on its width, the case FitToText measures.
    InfoText->setWordWrap(true);
    DestText = make("DestText");
    BindResourceText(DestText, SDownloadDest);
    CurrentLbl = make("CurrentLbl");
    BindResourceText(CurrentLbl, SDownloadCurrent);
    CurrentText = make("CurrentText");
    AvailableLbl = make("AvailableLbl");
    BindResourceText(AvailableLbl, SDownloadAvailable);
    AvailableText = make("AvailableText");
    StatusText = make("StatusText");
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    CancelBtn = ResourceBound(new QPushButton(this), SDownloadCancel);
    // the product's text names the product shown
    LanguageTexts(this)->Add([this] {
        // Until SetCaptions has run there is no product name, and formatting then would show a
        // sentence with a gap in it.
        if (!ProductNameText->text().isEmpty())
            InfoText->setText(Q(Format(LoadResString(SDownloadInfo), {ProductNameText->text().toStdString()})));
        // The layout is made further down in this constructor. FitToText uses it without a check,
        // so a run of this callback before then must skip the call.
        if (layout()) FitToText();
    });
    CancelBtn->setObjectName("CancelBtn");
    connect(CancelBtn, &QPushButton::clicked, this, &TDownloadForm::CancelBtnClick);

    auto* versions = new QGridLayout;
    versions->addWidget(CurrentLbl, 0, 0);
    versions->addWidget(CurrentText, 0, 1);
    versions->addWidget(AvailableLbl, 1, 0);
    versions->addWidget(AvailableText, 1, 1);
    versions->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProductNameText);
    layout->addWidget(InfoText);
    layout->addWidget(DestText);
    layout->addLayout(versions);
    layout->addWidget(StatusText);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    FitToText();
}

// Call it after each change of a wrapped text. The width is fixed and the height has a floor: a
// layout that needs 180 pixels gives 358 x 208, one that needs 260 gives 358 x 260. It requires
// the layout to exist.
void TDownloadForm::FitToText() {
    // the designed size, taller where the wrapped text needs it
    const int width = 358;
    QLayout* l = layout();
    const int height = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    resize(width, std::max(208, height));
}

TDownloadForm::~TDownloadForm() {
    // Destroyed during a transfer (the program ends): the transfer stops, its
    // completion, which no one receives any more, closes the file, and the
    // partial file goes.
    if (FThread) FThread->Terminate();
    // FDownloading is still set only when the completion was never handled here. After a handled
    // one the file is either complete and must stay, or has been removed already.
    if (FDownloading && !FFileDst.empty()) ::unlink(FFileDst.c_str());
}

void TDownloadForm::SetCaptions(const std::string& product, const std::string& current, const std::string& available,
                                const std::string& status) {
    ProductNameText->setText(Q(product));
    InfoText->setText(Q(Format(LoadResString(SDownloadInfo), {product})));
    CurrentText->setText(Q(current));
    AvailableText->setText(Q(available));
    StatusText->setText(Q(status));
    FitToText();
}

// Only stores the values; Execute reads them, so a call after the start does not change the
// running transfer.
void TDownloadForm::SetSource(const std::string& address, const std::string& folder, const std::string& fileName) {
    FFileSrc = address;
    FFolder = folder;
    FFileName = fileName;
}

void TDownloadForm::Execute() {
    if (FDownloading || FThread) return;
    show();
    // Set before the start is tried, so that the window is locked in both outcomes; the completion
    // message, real or posted below, is what unlocks it.
    FDownloading = true;
    ForceFolder(FFolder);
    // FFileDst is filled in by the call and stays empty when nothing started, which keeps the
    // later removals from touching any file.
    FThread = StartInstallerDownload(FFileSrc, FFolder, FFileName, FTarget.Handle(), WM_DOWNLOADCOMPLETE, FFileDst);
    // Nothing started: the same end as a failed transfer.
    if (!FThread) PostMessage(FTarget.Handle(), WM_DOWNLOADCOMPLETE, 0, 0);
}

// Each transfer ends in exactly one pass through the completion case, which is the only place that
// clears FDownloading.
void TDownloadForm::HandleMessage(TMessage& message) {
    switch (message.Msg) {
        case WM_DOWNLOADPROGRESS: {
            const auto bytes = static_cast<std::int64_t>(message.WParam);
            StatusText->setText(Q(GetDisplaySize(bytes)));
            const int percent = DownloadPercent(bytes, static_cast<std::int64_t>(message.LParam));
            // A negative percent means there is no value to show, and the bar keeps its last
            // position while the byte count above still moves.
            if (percent >= 0) ProgressBar->setValue(percent);
            break;
        }
        case WM_DOWNLOADSTATUS: {
            const std::string text = DownloadStatusText(message);
            if (!text.empty()) StatusText->setText(Q(text));
            break;
        }
        case WM_DOWNLOADCOMPLETE: {
            TWMDownload done = DownloadMessage(message);
            // Both are required: a success flag without a stream counts as a failure, and its file
            // is removed.
            const bool ok = done.Completed != 0 && done.Stream;
            done.Stream.reset();  // closes the file
            // Only the file this window made is removed, never another one.
            if (!ok && !FFileDst.empty()) ::unlink(FFileDst.c_str());
            FThread = nullptr;
            // Must be cleared before close(), since closeEvent ignores the request while it is set
            // and the window would stay open.
            FDownloading = false;
            close();
            break;
        }
        default:
            break;
    }
}

// While a transfer runs this only aborts it, and the completion message closes the window. With
// FDownloading set but no thread, the completion is already on its way and the click does nothing.
// Without a download the window closes directly.
void TDownloadForm::CancelBtnClick() {
    if (FDownloading && FThread)
        FThread->Terminate();
    else if (!FDownloading)
        close();
}

void TDownloadForm::closeEvent(QCloseEvent* event) {
    if (FDownloading)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape reaches a dialog through reject and not through closeEvent, so the lock has to be
// repeated here.
void TDownloadForm::reject() {
    if (!FDownloading) QDialog::reject();
}

// Captions and source are set before Execute because it shows the window and starts the transfer
// at once. The form is returned even when the transfer could not start; it then closes itself when
// the posted completion is handled.
TDownloadForm* ShowDownloadForm(const std::string& address, const std::string& product, const std::string& current,
                                const std::string& available, const std::string& status, QWidget* parent) {
    auto* form = new TDownloadForm(parent);
    form->SetCaptions(product, current, available, status);
    form->SetSource(address, GetDownloadsFolder(), InstallerFileName(address));
    form->Execute();
    return form;
}

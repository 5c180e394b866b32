#pragma once
// The "Download Update" window: downloads an installer into the user's
// Downloads folder with a progress bar and a Cancel button. Modeless, on top of
// the other windows, freed when closed. It never starts the installer: its text
// tells the user to close the program and run it. While the transfer runs the
// window cannot be closed; Cancel ends the transfer at once, removes the
// partial file and closes the window.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>

#include "app/widgets/Downloads.h"
#include "platform/thread/MessageTarget.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TDownloadForm : public QDialog {
    Q_OBJECT
public:
    explicit TDownloadForm(QWidget* parent = nullptr);
    ~TDownloadForm() override;

    void SetCaptions(const std::string& product, const std::string& current, const std::string& available,
                     const std::string& status);
    // The installer's address and the folder and name it goes to (the name
    // becomes a numbered one when a file of that name exists).
    void SetSource(const std::string& address, const std::string& folder, const std::string& fileName);
    // Shows the window and starts the transfer; nothing while one runs. A
    // transfer that cannot start ends as a failed one.
    void Execute();

    bool Downloading() const { return FDownloading; }
    // The file being written (after the start; "" before).
    const std::string& FileDst() const { return FFileDst; }
    TDownloadThread* Thread() const { return FThread.data(); }

    QLabel* ProductNameText = nullptr;
    QLabel* InfoText = nullptr;
    QLabel* DestText = nullptr;
    QLabel* CurrentLbl = nullptr;
    QLabel* CurrentText = nullptr;
    QLabel* AvailableLbl = nullptr;
    QLabel* AvailableText = nullptr;
    QLabel* StatusText = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void HandleMessage(TMessage& message);
    void FitToText();
    void CancelBtnClick();

    std::string FFileSrc;
    std::string FFolder;
    std::string FFileName;
    std::string FFileDst;
    QPointer<TDownloadThread> FThread;
    bool FDownloading = false;
    TMessageTarget FTarget;
};

// Opens the download window for the installer at `address`, into the user's
// Downloads folder under the address's file name (InstallerFileName).
TDownloadForm* ShowDownloadForm(const std::string& address, const std::string& product, const std::string& current,
                                const std::string& available, const std::string& status, QWidget* parent = nullptr);

#pragma once
// The desktop side of the camera system: the file dialog through which the
// user browses to a driver library, and the showing of the camera windows.

#include <string>

#include "camera/acquisition/ZorvikSystem.h"

class QFileDialog;

// A file-open dialog for the driver library: the request's title, label,
// folder and filters, hidden files shown, only an existing file accepted.
class TZorvikDriverFileDialog : public TZorvikDriverFileChooser {
public:
    bool Choose(const TZorvikDriverFileRequest& Request, std::string& Path) override;
    // The dialog Choose shows, set up from Request (owned by the caller).
    static QFileDialog* MakeDialog(const TZorvikDriverFileRequest& Request);
};

// Installs the driver file dialog, the window shower (a modal window runs its
// own loop; a QDialog through exec) and the gain wizard's factory for the
// whole process.
void InstallZorvikSystemWidgets();

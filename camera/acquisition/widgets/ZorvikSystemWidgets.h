#pragma once
// The desktop side of the camera system: the showing of the camera windows,
// and the installation of the driver file dialog and of the gain wizard.

#include "camera/acquisition/ZorvikSystem.h"

// Installs the driver file dialog (TZorvikDriverFileDialog, shown through the
// desktop's file-dialog presenter), the window shower (a modal window runs
// its own loop; a QDialog through exec) and the gain wizard's factory for the
// whole process.
void InstallZorvikSystemWidgets();

#pragma once
// The desktop side of the camera system: the showing of the camera windows,
// and the installation of the driver file dialog and of the gain wizard.

#include <functional>

#include "camera/acquisition/ZorvikSystem.h"

class QWidget;

// Installs the driver file dialog (TZorvikDriverFileDialog, shown through the
// desktop's file-dialog presenter), the window shower (a modal window runs
// its own loop; a QDialog through exec) and the gain wizard's factory for the
// whole process.
void InstallZorvikSystemWidgets();

// How the shower brings a window shown without modality in front, also when
// it is open already (the camera windows register one that first brings a
// window left off the screen onto it); without one, show() and raise().
void SetZorvikFormFront(std::function<void(QWidget*)> Front);

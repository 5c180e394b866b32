#pragma once
// The windows of the camera tools: InstallCameraWindows registers their
// factories with the camera forms holder for the whole process (called by the
// start-up code beside InstallZorvikSystemWidgets); they are shown with
// ShowZorvikForm.

void InstallCameraWindows();

class QWidget;

// Places a camera tool's window (not yet shown, or shown again) centred on
// the main window, or on the active window without one, or on its screen;
// it is kept on the screen of that window as far as it fits.
void CentreOnMainWindow(QWidget* Window);

// Shows a window in front, as a notice's or a command's request to open it:
// one minimised is restored, one already open but not wholly on a screen
// (left off it, or on a screen that went) is centred on the main window
// first, so that each opening brings it where the user sees it. Activate
// also gives it the keyboard.
void ShowOnScreen(QWidget* Window, bool Activate = true);

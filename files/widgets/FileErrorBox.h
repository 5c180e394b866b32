#pragma once
// The desktop form of ShowFileError: a modal error box with one OK button.

#include <string>

class QMessageBox;
class QWidget;

// The box for Text (not shown): error icon, caption "Error", one OK button,
// which is the default.
QMessageBox* CreateFileErrorBox(const std::string& Text, QWidget* Parent = nullptr);
// Makes ShowFileError show the box modally (main thread).
void InstallFileErrorBox();

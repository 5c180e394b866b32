#pragma once
// The desktop form of the camera failure dialogs: an error icon, a title and a
// text, command links with notes or plain buttons, and technical details that
// an expand button shows below.

#include <QDialog>
#include <map>

#include "camera/driver/ZorvikTaskDialog.h"

class QAbstractButton;
class QPlainTextEdit;
class QToolButton;

class TZorvikTaskDialogWidget : public QDialog {
    Q_OBJECT
public:
    explicit TZorvikTaskDialogWidget(const TZorvikTaskDialog& Spec, QWidget* Parent = nullptr);
    // The result of the button that closed the dialog; -1 while none has.
    int Result() const { return FResult; }
    QAbstractButton* Button(int Result) const;
    QToolButton* ExpandButton() const { return FExpand; }
    bool DetailsExpanded() const;
    void SetDetailsExpanded(bool Expanded);

private:
    void ButtonClicked(int Result);

    TZorvikTaskDialog FSpec;
    int FResult = -1;
    std::map<int, QAbstractButton*> FButtons;
    QToolButton* FExpand = nullptr;
    QPlainTextEdit* FDetails = nullptr;
};

// Shows each dialog modally on the main thread.
class TQtZorvikTaskDialogPresenter : public TZorvikTaskDialogPresenter {
public:
    int Execute(const TZorvikTaskDialog& Dialog) override;
};

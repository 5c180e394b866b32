#pragma once
// The desktop form of the task dialogs: a main icon, a title and a text,
// command links with hints or plain buttons, a Cancel button, and technical
// details that an expand button shows below.

#include <QDialog>
#include <map>

#include "platform/desktop/TaskDialog.h"

class QAbstractButton;
class QPlainTextEdit;
class QToolButton;

class TTaskDialogWidget : public QDialog {
    Q_OBJECT
public:
    explicit TTaskDialogWidget(const TTaskDialog& Spec, QWidget* Parent = nullptr);
    // The result of the button that closed the dialog, TaskDialogCancel when
    // it was cancelled; TaskDialogNotShown while neither has happened.
    int Result() const { return FResult; }
    // The button of a result (TaskDialogCancel: the Cancel button), or nil.
    QAbstractButton* Button(int Result) const;
    QToolButton* ExpandButton() const { return FExpand; }
    bool DetailsExpanded() const;
    void SetDetailsExpanded(bool Expanded);

    // Esc and the close box: cancel when the dialog may be cancelled, else
    // nothing while it has buttons to answer with.
    void reject() override;

private:
    void ButtonClicked(int Result);

    TTaskDialog FSpec;
    int FResult = TaskDialogNotShown;
    std::map<int, QAbstractButton*> FButtons;
    QToolButton* FExpand = nullptr;
    QPlainTextEdit* FDetails = nullptr;
};

// Shows each dialog modally on the main thread, over the active window.
class TQtTaskDialogPresenter : public TTaskDialogPresenter {
public:
    int Execute(const TTaskDialog& Dialog) override;
};

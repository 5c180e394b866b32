#pragma once
// "Zorvik Errors": the driver's error codes 0 to 50 with their messages, for
// the codes whose message the driver gives. The list is filled the first time
// the window is shown while the driver is loaded, and kept. Made once by the
// camera forms holder (TZorvikFormKind::ErrorList).

#include <QWidget>

class QStatusBar;
class QTreeWidget;

class TZorvikErrorListForm : public QWidget {
    Q_OBJECT

public:
    explicit TZorvikErrorListForm(QWidget* Parent = nullptr);

    QTreeWidget* ErrorList() const { return fErrorList; }
    QStatusBar* StatusBar() const { return fStatusBar; }
    // Fills the list when the driver is loaded and the list is empty (also
    // done by each showing).
    void FillList();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QTreeWidget* fErrorList;
    QStatusBar* fStatusBar;
};

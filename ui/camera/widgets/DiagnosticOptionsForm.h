#pragma once
// "Zorvik Diagnostic Options": the diagnostic switches as check-box rows under
// four categories, and "Disable diagnostics for next launch". The rows are
// loaded from the switches when the window is made; "Continue" (the default
// button) stores them into the switches and closes it, and is the only way
// out: the window has no close box and Escape does not close it. It opens
// centred on the main window. Made once by the camera forms holder
// (TZorvikFormKind::DiagnosticOptions), shown modally at start-up.

#include <QDialog>

#include <string>
#include <vector>

#include "camera/driver/ZorvikDiagnostics.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TZorvikDiagnosticOptionsForm : public QDialog {
    Q_OBJECT

public:
    struct TRow {
        const char* Category;
        const char* Name;     // the row's name
        const char* Caption;
        bool TZorvikDiagnosticSwitches::*Switch;
    };
    // The rows in display order.
    static const std::vector<TRow>& Rows();

    explicit TZorvikDiagnosticOptionsForm(QWidget* Parent = nullptr);

    QTreeWidget* OptionsGrid() const { return fOptionsGrid; }
    QCheckBox* DisableNextLaunch() const { return fDisableNextLaunch; }
    QPushButton* ContinueBtn() const { return fContinueBtn; }
    // The check-box item of a row by its name; nullptr for an unknown name.
    QTreeWidgetItem* Row(const std::string& Name) const;

    // Sets the controls from the switches.
    void LoadSwitches();
    // Sets the switches from the controls.
    void StoreSwitches();

    // Does nothing: "Continue" is the only way out (Escape and a close
    // request of the window system leave the dialog open).
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QTreeWidget* fOptionsGrid;
    QCheckBox* fDisableNextLaunch;
    QPushButton* fContinueBtn;
    std::vector<QTreeWidgetItem*> fItems;  // in Rows() order
};

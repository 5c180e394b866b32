#pragma once
// The "Scale Bar Settings" window: edits a calibration (pixels, calibrated
// length, unit) and the appearance of its bar, makes it the default
// appearance, or saves it under a name in the application's list of saved
// scale bars. Numbers are read and shown in the user's number format.
// InstallScaleInfoEditor makes it the dialog of the scale bar attachment's
// scale tool. Main thread only.

#include <QDialog>
#include <functional>

#include "core/AgentInterfaces.h"
#include "core/ScaleDefs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;

// The questions the window asks, replaceable by tests. ShowError shows a
// message with an OK button; AskName asks for a name with a one-line box
// (Value holds the proposal) and answers false when it is cancelled.
struct TScaleInfoPrompts {
    std::function<void(QWidget* Parent, const QString& Text)> ShowError;
    std::function<bool(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value)> AskName;
};
// The prompts in force: message and input boxes until replaced.
TScaleInfoPrompts& ScaleInfoPrompts();

class TScaleInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TScaleInfoForm(QWidget* Owner);

    // Shows Info (the numbers only when it has a pixel length); HideDefaults
    // hides the default box and "Save As...".
    void SetInfo(const TScaleInfo& Info, bool HideDefaults);
    // The controls' calibration into Info; false when a number does not parse
    // (the fields from that number on keep Info's values).
    bool ReadInfo(TScaleInfo& Info) const;

    // OK: every number must parse, else "Invalid numeric value" and the window stays.
    void accept() override;
    // "Save As...": the calibration under a name in the server's saved scale bars.
    void SaveBtnClick();

    QGroupBox* CalibrationGrp;
    QGroupBox* AppearanceGrp;
    QLabel* ImageLbl;
    QLineEdit* PixelLengthEdit;
    QLineEdit* UnitLengthEdit;
    QComboBox* UnitsBox;
    QLabel* BarUnitLbl;
    QLineEdit* BarSizeEdit;
    QComboBox* PositionBox;
    QCheckBox* ShowBarChk;
    QCheckBox* ShowTextChk;
    QCheckBox* SetAsDefaultChk;
    QPushButton* SaveBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FPresetPixels = false;
};

// Shows the window modally for Info; on OK Info takes the edited calibration
// and, without HideDefaults, the default box sets or clears the default
// appearance. Answers 1 (OK) or 2 (Cancel).
int EditScaleInfo(QWidget* Owner, TScaleInfo& Info, bool HideDefaults);
// EditScaleInfo for a document, named after it, over its window; 0 for nil.
int EditAgentScaleInfo(TAgentInterface* Agent, TScaleInfo& Info);
// Makes EditAgentScaleInfo the scale bar attachment's dialog (ScaleInfoEditor).
void InstallScaleInfoEditor();

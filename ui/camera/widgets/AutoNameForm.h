#pragma once
// "Auto Name Options": the dialog in which the user sets how captures are
// named: the name prefix, simplified naming (prefix and a counter) or advanced
// naming, whose components (year, month, day, time, index) are dragged
// between "Components" and "Order" and each formatted as its list says. A
// sample shows the name the settings give now. Each showing starts from the
// camera system's settings, stamped with the moment of showing (the format
// lists and the sample show that moment); every change writes the controls
// into the copy being edited, so "OK" stores exactly what the sample shows.
// "Cancel", Escape and the close box store nothing.
//
// Made once by the camera forms holder (TZorvikFormKind::AutoName) and reused;
// the ribbon's "Setup Auto Name Options..." shows it modally.

#include <QAbstractSpinBox>
#include <QDialog>
#include <QListWidget>

#include <cstdint>

#include "camera/driver/ZorvikInterfaces.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QValidator;
class QVBoxLayout;
class TZorvikAutoNameForm;

// Whether Text is a name prefix that may be stored: one or more characters,
// none of \ / : * ? " < > |.
bool IsValidAutoNamePrefix(const QString& Text);
// A validator that refuses those characters as they are typed (an empty
// text is intermediate).
QValidator* MakeAutoNamePrefixValidator(QObject* Parent);

// A whole-number edit of the window's index fields ("Next:", "Max. digits:").
// It shows a stored value as it is, also one outside its range, and keeps it
// until the user enters another. Only digits can be typed, as many as the
// user types; an entry is taken on Enter, on leaving the field within its
// window or on OK (Commit); one outside Minimum..Maximum is refused with a
// message (through HandleMainThreadException) while the edit shows its value
// again. The arrows step within the range (from a value outside it, to its
// nearer end).
class TAutoNameNumberEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    TAutoNameNumberEdit(std::uint32_t Minimum, std::uint32_t Maximum, QWidget* Parent);

    std::uint32_t Minimum() const { return fMinimum; }
    std::uint32_t Maximum() const { return fMaximum; }
    std::uint32_t Value() const { return fValue; }
    // Shows Value as it is (no range applies); sends nothing.
    void SetValue(std::uint32_t Value);
    // Takes the text as typed: true when it is the value now (taken or
    // unchanged), false when it was refused (the value is shown again).
    bool Commit();

    void stepBy(int Steps) override;
    QValidator::State validate(QString& Input, int& Pos) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the value (an entry taken or a step).
    void ValueChanged(std::uint32_t Value);

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ShowValue();

    bool fWindowLeft = false;

    std::uint32_t fMinimum;
    std::uint32_t fMaximum;
    std::uint32_t fValue;
};

// One of the two component lists; drags start by themselves, and the form
// decides what a drag over it and a drop on it do.
class TAutoNameList : public QListWidget {
    Q_OBJECT
public:
    TAutoNameList(TZorvikAutoNameForm* Form, QWidget* Parent);

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TZorvikAutoNameForm* fForm;
};

class TZorvikAutoNameForm : public QDialog {
    Q_OBJECT

public:
    explicit TZorvikAutoNameForm(QWidget* Parent = nullptr);

    // The settings being edited (as the last sample wrote them).
    const TAutoNameSettings& EditedSettings() const { return fAutoNameSettings; }

    // The list item of a component (-1 when the list lacks it).
    int IndexInComponents(TAutoNamePart Part) const;
    int IndexInOrder(TAutoNamePart Part) const;
    // The component of a list item.
    static TAutoNamePart ItemPart(const QListWidgetItem* Item);
    // Moves Part from Components into Order at Position (appended when
    // negative); nothing unless Part is in Components and not in Order.
    void AddToOrder(TAutoNamePart Part, int Position);
    // Moves Part from Order back to Components (appended); nothing unless
    // Part is in Order and not in Components.
    void RemoveFromOrder(TAutoNamePart Part);

    // Drag and drop between and within the lists: whether a list takes a drag
    // from Source, and a drop from Source at Point (in the list's viewport).
    bool ChooseFromListDragOver(QObject* Source) const;
    void ChooseFromListDragDrop(QObject* Source, const QPoint& Point);
    bool AssembleUsingListDragOver(QObject* Source) const;
    void AssembleUsingListDragDrop(QObject* Source, const QPoint& Point);

    QLineEdit* NamePrefixEdit() const { return fNamePrefixEdit; }
    // The edit's error icon, shown while the prefix breaks the mask.
    QAction* NamePrefixError() const { return fNamePrefixError; }
    QRadioButton* SimplifiedNamingRadio() const { return fSimplifiedNamingRadio; }
    QRadioButton* AdvancedNamingRadio() const { return fAdvancedNamingRadio; }
    QListWidget* ChooseFromList() const { return fChooseFromList; }
    QListWidget* AssembleUsingList() const { return fAssembleUsingList; }
    QGroupBox* FormatOptionsGroup() const { return fFormatOptionsGroup; }
    QComboBox* YearList() const { return fYearList; }
    QComboBox* MonthList() const { return fMonthList; }
    QComboBox* DayList() const { return fDayList; }
    QComboBox* TimeList() const { return fTimeList; }
    QCheckBox* MillisecondsCheck() const { return fMillisecondsCheck; }
    TAutoNameNumberEdit* NextIndexEdit() const { return fNextIndexEdit; }
    QCheckBox* PadZerosCheck() const { return fPadZerosCheck; }
    QLabel* PadZerosLabel() const { return fPadZerosLabel; }
    TAutoNameNumberEdit* PadZerosEdit() const { return fPadZerosEdit; }
    QLabel* SampleLabel() const { return fSampleLabel; }
    QPushButton* OKBtn() const { return fOKBtn; }
    QPushButton* CancelBtn() const { return fCancelBtn; }
    // The controls that advanced naming enables.
    QList<QWidget*> AdvancedControls() const { return fAdvancedControls; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The dialog's parts, top to bottom, and the handlers of their controls.
    void BuildTitleAndPrefix(QVBoxLayout* Top);
    void BuildNamingChoice(QVBoxLayout* Top);
    void BuildPartLists(QHBoxLayout* Middle);
    void BuildFormatOptions(QHBoxLayout* Middle);
    void BuildSampleAndButtons(QVBoxLayout* Top);
    void ConnectControls();
    void FormShow();
    void LoadSettings();
    void SaveSettings();
    void Populate();
    QString BuildName();
    void EnableAdvanced(bool Enable);
    void UpdateSampleText();
    void NamePrefixEditPropertiesChange();
    void PadZerosCheckPropertiesChange();
    void OKBtnClick();

    TAutoNameSettings fAutoNameSettings;
    bool fFormPopulating = false;

    QLineEdit* fNamePrefixEdit;
    QAction* fNamePrefixError;
    QRadioButton* fSimplifiedNamingRadio;
    QRadioButton* fAdvancedNamingRadio;
    TAutoNameList* fChooseFromList;
    TAutoNameList* fAssembleUsingList;
    QGroupBox* fFormatOptionsGroup;
    QComboBox* fYearList;
    QComboBox* fMonthList;
    QComboBox* fDayList;
    QComboBox* fTimeList;
    QCheckBox* fMillisecondsCheck;
    TAutoNameNumberEdit* fNextIndexEdit;
    QCheckBox* fPadZerosCheck;
    QLabel* fPadZerosLabel;
    TAutoNameNumberEdit* fPadZerosEdit;
    QLabel* fSampleLabel;
    QPushButton* fOKBtn;
    QPushButton* fCancelBtn;
    QList<QWidget*> fAdvancedControls;
};

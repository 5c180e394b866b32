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

#include <QDialog>
#include <QListWidget>

#include "camera/driver/ZorvikInterfaces.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QValidator;
class TZorvikAutoNameForm;

// Whether Text is a name prefix that may be stored: one or more characters,
// none of \ / : * ? " < > |.
bool IsValidAutoNamePrefix(const QString& Text);
// A validator that refuses those characters as they are typed (an empty
// text is intermediate).
QValidator* MakeAutoNamePrefixValidator(QObject* Parent);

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
    QSpinBox* NextIndexEdit() const { return fNextIndexEdit; }
    QCheckBox* PadZerosCheck() const { return fPadZerosCheck; }
    QLabel* PadZerosLabel() const { return fPadZerosLabel; }
    QSpinBox* PadZerosEdit() const { return fPadZerosEdit; }
    QLabel* SampleLabel() const { return fSampleLabel; }
    QPushButton* OKBtn() const { return fOKBtn; }
    QPushButton* CancelBtn() const { return fCancelBtn; }
    // The controls that advanced naming enables.
    QList<QWidget*> AdvancedControls() const { return fAdvancedControls; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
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
    QSpinBox* fNextIndexEdit;
    QCheckBox* fPadZerosCheck;
    QLabel* fPadZerosLabel;
    QSpinBox* fPadZerosEdit;
    QLabel* fSampleLabel;
    QPushButton* fOKBtn;
    QPushButton* fCancelBtn;
    QList<QWidget*> fAdvancedControls;
};

#pragma once
// The modal "Options" dialog: eight pages of controls over the application
// settings. Showing it loads every control from the settings in force
// (app/OptionsRules.h); "OK" checks every value first (a bad one keeps the
// dialog open, names its field in a message and changes nothing), then
// stores them, tells the server of new percentiles and writes the settings
// store; "Cancel" and Escape discard the edits. Closing either way gives the
// ribbon's home tab the visibility of the setting again, which undoes a
// preview of the "Enable the HOME tab" box.
//
// The "Language" page switches the interface language at once through the
// languages helper; the dialog, like every window, re-applies its texts on
// the language-change event, and keeps the choices made in its lists
// meanwhile. Without a ribbon helper the tab list is empty and the start-up
// tab is left as it is. Main thread only.

#include <QDialog>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

#include "app/OptionsRules.h"
#include "core/ObjectDefs.h"

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class TLanguageHelper;
class TRibbonHelper;
struct TResourceString;

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget* Parent = nullptr);
    ~TOptionsForm() override;

    // The main window's helpers (none: no ribbon; a languages helper of the
    // dialog's own).
    void SetRibbonHelper(TRibbonHelper* Value) { FRibbonHelper = Value; }
    void SetLanguageHelper(TLanguageHelper* Value) { FLanguageHelper = Value; }

    // What the controls hold, and writing it into them.
    TOptionsValues Values() const;
    void SetValues(const TOptionsValues& V);

    // The handlers, as the controls call them.
    void PrepareTexts();
    void LockBlackChkClick();
    void SymmetryChkClick();
    void LoPercentChange();
    void HiPercentChange();
    void ResetPercentilesBtnClick();
    void TiffCompatibleChkClick();
    void EnableHomeTabChkClick();
    void BrowseBtnClick();
    void SetLanguageBtnClick();
    void ResetLanguageBtnClick();
    void OkBtnClick();

    // The controls by their names.
    QTabWidget* Pages() const { return fPages; }
    QCheckBox* Check(const char* Name) const;
    QComboBox* MonoList() const { return fMonoList; }
    QComboBox* ColorList() const { return fColorList; }
    QDoubleSpinBox* LoPercentSpin() const { return fLoSpin; }
    QDoubleSpinBox* HiPercentSpin() const { return fHiSpin; }
    QComboBox* VideoContainerList() const { return fContainerList; }
    QLineEdit* BitrateEdit() const { return fBitrateEdit; }
    QComboBox* ResolutionList() const { return fResolutionList; }
    QComboBox* RibbonTabList() const { return fTabList; }
    QComboBox* LanguageBox() const { return fLanguageBox; }
    QPushButton* SetLanguageBtn() const { return fSetLanguageBtn; }
    QPushButton* ResetLanguageBtn() const { return fResetLanguageBtn; }
    QPushButton* OkBtn() const { return fOkBtn; }
    QPushButton* CancelBtn() const { return fCancelBtn; }

    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // The pages and the button row, in the order they show.
    void BuildGeneralPage();
    void BuildDisplayPage();
    void BuildMergePage();
    void BuildStoragePage();
    void BuildVideoPage();
    void BuildInterfacePage();
    void BuildSystemPage();
    void BuildLanguagePage();
    void BuildButtons(QVBoxLayout* Top);
    // Controls named for the tests and the stored texts, their captions
    // applied at every language change.
    QVBoxLayout* AddPage(const char* Name);
    QCheckBox* AddCheck(QBoxLayout* Layout, const char* Name, const TResourceString& Rs, bool Hidden = false);
    QLabel* MakeLabel(const char* Name, const TResourceString& Rs);
    QAbstractButton* NameButton(QAbstractButton* B, const char* Name, const TResourceString& Rs);
    QComboBox* MakeCombo(const char* Name);
    template <class Signal, class Sender>
    void OnChange(Signal Which, Sender* From, void (TOptionsForm::*Handler)());
    void FormShow();
    // The captions of the language in force.
    void ApplyTexts();
    void FillTabList();
    void FillLanguageBox(int Selected);
    TLanguageHelper& Languages();
    // Runs F with the change handlers of the controls held.
    template <class F>
    void Quietly(F f);

    QTabWidget* fPages;
    QLabel* fGeneralText;
    QComboBox* fMonoList;
    QComboBox* fColorList;
    QDoubleSpinBox* fLoSpin;
    QDoubleSpinBox* fHiSpin;
    QPushButton* fResetPercentilesBtn;
    QLineEdit* fFolderEdit;
    QPushButton* fBrowseBtn;
    QComboBox* fContainerList;
    QRadioButton* fQualityBtn;
    QRadioButton* fBitrateBtn;
    QSpinBox* fQualitySpin;
    QLineEdit* fBitrateEdit;
    QComboBox* fResolutionList;
    QComboBox* fTabList;
    QComboBox* fLanguageBox;
    QPushButton* fSetLanguageBtn;
    QPushButton* fResetLanguageBtn;
    QPushButton* fOkBtn;
    QPushButton* fCancelBtn;
    // the fixed captions, applied again at every language change
    std::vector<std::pair<QLabel*, const TResourceString*>> fLabelTexts;
    std::vector<std::pair<QAbstractButton*, const TResourceString*>> fButtonTexts;

    QPointer<TRibbonHelper> FRibbonHelper;
    TLanguageHelper* FLanguageHelper = nullptr;
    std::unique_ptr<TLanguageHelper> FOwnLanguages;
    TObject FSender;  // the sender of the percentile notification
    double FLoPercent = 0;
    double FHiPercent = 0;
    int FQuiet = 0;
};

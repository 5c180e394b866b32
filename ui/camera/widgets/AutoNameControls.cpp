/*
 * Keeps the drop-down's controls and the camera system's auto-name settings in step. UpdateControl
 * connects the signals and UpdateState copies the settings into the controls; the edits go the
 * other way, reading the whole settings, changing one field and storing them back. No settings are
 * cached here: System() is asked anew each time, and without a system nothing happens. The
 * connections are kept in fHooks and cut on release, before reconnecting and in the destructor.
 */
#include "ui/camera/widgets/AutoNameControls.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include "camera/acquisition/ZorvikForms.h"
#include "ui/camera/widgets/AutoNameForm.h"

namespace {

// Blocks the button's signals while its state is set, so that a refresh is not taken for a change
// made by the user.
void SetDown(QAction* Button, bool Value) {
    const QSignalBlocker block(Button);
    Button->setChecked(Value);
}

}  // namespace

TAssistAutoNameButtonDropDown::TAssistAutoNameButtonDropDown(TBarSubItem* AutoNameSubItem, TBarEdit* PrefixEdit,
                                                             TBarButton* SimpleBtn, TBarButton* AdvancedBtn,
                                                             TBarButton* ConfigureBtn)
    : fAutoNameSubItem(AutoNameSubItem),
      fPrefixEdit(PrefixEdit),
      fSimpleBtn(SimpleBtn),
      fAdvancedBtn(AdvancedBtn),
      fConfigureBtn(ConfigureBtn) {
    fSimpleBtn->setCheckable(true);
    fAdvancedBtn->setCheckable(true);
    QLineEdit* edit = fPrefixEdit->LineEdit();
    edit->setValidator(MakeAutoNamePrefixValidator(edit));
}

// The connected lambdas hold a pointer to this object while their context is a bar item, so they
// must be cut before the object goes.
TAssistAutoNameButtonDropDown::~TAssistAutoNameButtonDropDown() { Unhook(); }

void TAssistAutoNameButtonDropDown::Unhook() {
    for (const QMetaObject::Connection& c : fHooks) QObject::disconnect(c);
    fHooks.clear();
}

void TAssistAutoNameButtonDropDown::UpdateControl() {
    // Dropping the old connections first keeps a repeated call from running a handler twice per
    // click.
    Unhook();
    // The call goes through a member pointer to a virtual method, so an override in a derived
    // class is the one that runs.
    auto guarded = [this](void (TAssistAutoNameButtonDropDown::*Handler)()) {
        return [this, Handler] { CallGuarded([this, Handler] { (this->*Handler)(); }); };
    };
    if (fAutoNameSubItem)
        fHooks.push_back(QObject::connect(fAutoNameSubItem->Menu(), &QMenu::aboutToShow, fAutoNameSubItem,
                                          guarded(&TAssistAutoNameButtonDropDown::HandleSubItemClick)));
    fHooks.push_back(QObject::connect(fPrefixEdit, &TBarEdit::Committed, fPrefixEdit,
                                      guarded(&TAssistAutoNameButtonDropDown::HandlePrefixChange)));
    fHooks.push_back(QObject::connect(fSimpleBtn, &QAction::triggered, fSimpleBtn,
                                      guarded(&TAssistAutoNameButtonDropDown::HandleSimpleClick)));
    fHooks.push_back(QObject::connect(fAdvancedBtn, &QAction::triggered, fAdvancedBtn,
                                      guarded(&TAssistAutoNameButtonDropDown::HandleAdvancedClick)));
    fHooks.push_back(QObject::connect(fConfigureBtn, &QAction::triggered, fConfigureBtn,
                                      guarded(&TAssistAutoNameButtonDropDown::HandleConfigureClick)));
    UpdateState();
}

void TAssistAutoNameButtonDropDown::ReleaseControl() { Unhook(); }

void TAssistAutoNameButtonDropDown::UpdateState() {
    TZorvikSystemInterface* system = System();
    if (!system) return;
    const TAutoNameSettings settings = system->AutoNameSettings();
    fPrefixEdit->SetText(QString::fromStdString(settings.Prefix));
    SetDown(fSimpleBtn, settings.Simple);
    SetDown(fAdvancedBtn, !settings.Simple);
}

void TAssistAutoNameButtonDropDown::HandleSubItemClick() { UpdateState(); }

void TAssistAutoNameButtonDropDown::HandlePrefixChange() {
    TZorvikSystemInterface* system = System();
    if (!system) return;
    const QString text = fPrefixEdit->Text();
    TAutoNameSettings settings = system->AutoNameSettings();
    // IsValidAutoNamePrefix accepts a text of blanks, hence the separate trimmed test. "  " and
    // "a:b" both bring the stored prefix back, while " Cat" is stored with its blank.
    if (!text.trimmed().isEmpty() && IsValidAutoNamePrefix(text)) {
        settings.Prefix = text.toStdString();
        system->SetAutoNameSettings(settings);
    } else {
        fPrefixEdit->SetText(QString::fromStdString(settings.Prefix));
    }
}

void TAssistAutoNameButtonDropDown::SetSimple(bool Value) {
    TZorvikSystemInterface* system = System();
    if (!system) return;
    TAutoNameSettings settings = system->AutoNameSettings();
    settings.Simple = Value;
    system->SetAutoNameSettings(settings);
    // a click on the button that is down leaves it down
    UpdateState();
}

void TAssistAutoNameButtonDropDown::HandleSimpleClick() { SetSimple(true); }
void TAssistAutoNameButtonDropDown::HandleAdvancedClick() { SetSimple(false); }

void TAssistAutoNameButtonDropDown::HandleConfigureClick() {
    // Any link of this chain may be null, and then no window is shown.
    TZorvikSystemInterface* system = System();
    TZorvikFormsInterface* forms = system ? system->Forms() : nullptr;
    QWidget* form = forms ? forms->AutoName() : nullptr;
    if (!form) return;
    ShowZorvikForm(form, true);
    UpdateState();
}

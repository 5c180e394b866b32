/*
 * Builds a modal dialog for a scale calibration and carries its values both ways. The constructor
 * creates controls with neutral defaults, SetInfo fills them from a TScaleInfo, and ReadInfo
 * parses them back. OK goes through accept, which closes the window only when ReadInfo succeeds,
 * so EditScaleInfo can then read the same controls into the caller's record and update the shared
 * ScaleDefaults. SaveBtnClick works beside that path: it reads the controls into its own record
 * and adds it to the server's list while the window stays open. Error messages and the name
 * question go through ScaleInfoPrompts.
 */
#include "documents/widgets/ScaleInfoForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/ServerInterfaces.h"
#include "documents/ScaleBar.h"
#include "documents/ScaleBarCommands.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/LanguageEvents.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/widgets/QtText.h"

RESOURCE_STRING(SScaleInfoCaption, "Scale Bar Settings");
RESOURCE_STRING(SInvalidNumericValue, "Invalid numeric value");
RESOURCE_STRING(SSaveScaleBarPrompt, "Enter a name for the saved scale bar:");
RESOURCE_STRING(SScaleInfoCalibration, "Calibration");
RESOURCE_STRING(SScaleInfoPixelHint, "Enter the measured length in pixels");
RESOURCE_STRING(SScaleInfoUnitHint, "Enter the calibrated length in real units");
RESOURCE_STRING(SScaleInfoUnitsHint, "Select or enter the units");
RESOURCE_STRING(SScaleInfoPixelDistance, "Distance in image pixels:");
RESOURCE_STRING(SScaleInfoPixels, "pixels");
RESOURCE_STRING(SScaleInfoUnitDistance, "Distance in calibrated units:");
RESOURCE_STRING(SScaleInfoAppearance, "Appearance");
RESOURCE_STRING(SScaleInfoBarSizeHint, "Enter the required scale bar length");
RESOURCE_STRING(SScaleInfoTopLeft, "Top Left");
RESOURCE_STRING(SScaleInfoTopRight, "Top Right");
RESOURCE_STRING(SScaleInfoBottomRight, "Bottom Right");
RESOURCE_STRING(SScaleInfoBottomLeft, "Bottom Left");
RESOURCE_STRING(SScaleInfoPositionHint, "Select where to draw the scale bar");
RESOURCE_STRING(SScaleInfoShowBar, "Show scale bar");
RESOURCE_STRING(SScaleInfoShowText, "Show scale text");
RESOURCE_STRING(SScaleInfoSetAsDefault, "Set as default scale bar appearance");
RESOURCE_STRING(SScaleInfoSetAsDefaultHint, "Use current settings as the default scale bar length and appearance");
RESOURCE_STRING(SScaleInfoBarSize, "Scale bar calibrated size:");
RESOURCE_STRING(SScaleInfoPosition, "Position of scale bar symbol:");
RESOURCE_STRING(SScaleInfoOK, "OK");
RESOURCE_STRING(SScaleInfoCancel, "Cancel");
RESOURCE_STRING(SScaleInfoSaveAs, "Save As...");

namespace {

// Fixed at three decimals: 2.5 is shown with the digits 2 500, and ReadInfo later takes back what
// the text says.
QString Number(double Value) { return Q(Format("%.3f", {Value})); }

// A finite number in the user's format (a point is also accepted).
bool ParseNumber(const QLineEdit* Edit, double& Value) {
    // Parsed into a local first, so Value keeps its old content on failure; text that parses to an
    // infinity or NaN is refused as well.
    double v = 0;
    if (!TryStrToFloat(Edit->text().toUtf8().toStdString(), v) || !std::isfinite(v)) return false;
    Value = v;
    return true;
}

// Starts at "0" rather than empty, so a field the user never touches still parses.
QLineEdit* NumberEdit(QWidget* Parent) {
    auto* e = new QLineEdit(QStringLiteral("0"), Parent);
    e->setAlignment(Qt::AlignRight);
    return e;
}

}  // namespace

TScaleInfoPrompts& ScaleInfoPrompts() {
    // Built on the first call and handed out by reference, so assigning to a member replaces that
    // prompt for later calls.
    static TScaleInfoPrompts prompts{
        [](QWidget* Parent, const QString& Text) {
            QMessageBox::critical(Parent, QApplication::applicationDisplayName(), Text, QMessageBox::Ok);
        },
        [](QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value) {
            bool ok = false;
            QString text = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Normal, Value, &ok);
            // Value changes only on OK; after Cancel the caller still has its proposal.
            if (ok) Value = text;
            return ok;
        }};
    return prompts;
}

TScaleInfoForm::TScaleInfoForm(QWidget* Owner) : QDialog(Owner) {
    BindResourceText(this, SScaleInfoCaption);
    // With CustomizeWindowHint the title bar gets only the parts asked for, here the title and no
    // close button, so the visible ways out are OK and Cancel.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    KeepAboveMainWindow(this);
    setModal(true);

    CalibrationGrp = ResourceBound(new QGroupBox(this), SScaleInfoCalibration);
    ImageLbl = new QLabel(CalibrationGrp);
    PixelLengthEdit = NumberEdit(CalibrationGrp);
    UnitLengthEdit = NumberEdit(CalibrationGrp);
    UnitsBox = new QComboBox(CalibrationGrp);
    UnitsBox->setEditable(true);
    // Units differ by case ("mm" and "Mm", the micro sign and the Greek mu):
    // leaving the box must not replace the typed unit by a listed one that
    // only matches it without case.
    if (QCompleter* completer = UnitsBox->completer()) completer->setCaseSensitivity(Qt::CaseSensitive);
    UnitsBox->setMaxVisibleItems(5);
    UnitsBox->addItems({QStringLiteral("nm"), QString::fromUtf8("\xC2\xB5m"), QStringLiteral("mm"),
                        QStringLiteral("cm"), QStringLiteral("m")});
    // Filling an empty combo box selects its first item; this undoes that, so no unit is preset
    // until SetInfo or the user gives one.
    UnitsBox->setCurrentIndex(-1);
    UnitsBox->setEditText(QString());
    auto* cal = new QGridLayout(CalibrationGrp);
    cal->addWidget(ImageLbl, 0, 0, 1, 3);
    cal->addWidget(ResourceBound(new QLabel(CalibrationGrp), SScaleInfoPixelDistance), 1, 0);
    cal->addWidget(PixelLengthEdit, 1, 1);
    cal->addWidget(ResourceBound(new QLabel(CalibrationGrp), SScaleInfoPixels), 1, 2);
    cal->addWidget(ResourceBound(new QLabel(CalibrationGrp), SScaleInfoUnitDistance), 2, 0);
    cal->addWidget(UnitLengthEdit, 2, 1);
    cal->addWidget(UnitsBox, 2, 2);

    AppearanceGrp = ResourceBound(new QGroupBox(this), SScaleInfoAppearance);
    BarSizeEdit = NumberEdit(AppearanceGrp);
    BarUnitLbl = new QLabel(AppearanceGrp);
    PositionBox = new QComboBox(AppearanceGrp);
    // Four empty places whose index is the stored FBarPosition: 0 top left, 1 top right, 2 bottom
    // right, 3 bottom left. The names come from the language callback below, whose array must keep
    // this order.
    PositionBox->addItems({QString(), QString(), QString(), QString()});
    PositionBox->setCurrentIndex(2);
    ShowBarChk = ResourceBound(new QCheckBox(AppearanceGrp), SScaleInfoShowBar);
    ShowBarChk->setChecked(true);
    ShowTextChk = ResourceBound(new QCheckBox(AppearanceGrp), SScaleInfoShowText);
    ShowTextChk->setChecked(true);
    SetAsDefaultChk = ResourceBound(new QCheckBox(AppearanceGrp), SScaleInfoSetAsDefault);
    auto* app = new QGridLayout(AppearanceGrp);
    app->addWidget(ResourceBound(new QLabel(AppearanceGrp), SScaleInfoBarSize), 0, 0);
    app->addWidget(BarSizeEdit, 0, 1);
    app->addWidget(BarUnitLbl, 0, 2);
    // Keeps room for the unit label, which is empty until a unit is entered.
    app->setColumnMinimumWidth(2, 40);
    app->addWidget(ResourceBound(new QLabel(AppearanceGrp), SScaleInfoPosition), 1, 0);
    app->addWidget(PositionBox, 1, 1, 1, 2);
    app->addWidget(ShowBarChk, 2, 0);
    app->addWidget(ShowTextChk, 2, 1, 1, 2);
    app->addWidget(SetAsDefaultChk, 3, 0, 1, 3);

    OKBtn = ResourceBound(new QPushButton(this), SScaleInfoOK);
    OKBtn->setDefault(true);
    CancelBtn = ResourceBound(new QPushButton(this), SScaleInfoCancel);
    SaveBtn = ResourceBound(new QPushButton(this), SScaleInfoSaveAs);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SaveBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    // the hints and the positions' names, also after a language change
    LanguageTexts(this)->Add([this] {
        auto text = [](const TResourceString& S) { return Q(LoadResString(S)); };
        PixelLengthEdit->setToolTip(text(SScaleInfoPixelHint));
        UnitLengthEdit->setToolTip(text(SScaleInfoUnitHint));
        UnitsBox->setToolTip(text(SScaleInfoUnitsHint));
        BarSizeEdit->setToolTip(text(SScaleInfoBarSizeHint));
        PositionBox->setToolTip(text(SScaleInfoPositionHint));
        SetAsDefaultChk->setToolTip(text(SScaleInfoSetAsDefaultHint));
        const TResourceString* positions[] = {&SScaleInfoTopLeft, &SScaleInfoTopRight, &SScaleInfoBottomRight,
                                              &SScaleInfoBottomLeft};
        // Renames the items in place instead of refilling the box, so the selected position
        // survives a language change.
        for (int i = 0; i < 4; ++i) PositionBox->setItemText(i, text(*positions[i]));
    });

    auto* top = new QVBoxLayout(this);
    top->addWidget(CalibrationGrp);
    top->addWidget(AppearanceGrp);
    top->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TScaleInfoForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TScaleInfoForm::reject);
    // SaveBtnClick can throw, and an exception must not travel out of a slot into Qt's event loop,
    // so it is caught here and passed to the main thread's handler.
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        try {
            SaveBtnClick();
        } catch (...) {
            HandleMainThreadException(std::current_exception());
        }
    });
    connect(ShowBarChk, &QCheckBox::toggled, ShowTextChk, &QCheckBox::setEnabled);
    // The bar's size is in the calibration's unit, so its label follows the unit box while the
    // user types or picks.
    connect(UnitsBox, &QComboBox::currentTextChanged, BarUnitLbl, &QLabel::setText);
}

void TScaleInfoForm::SetInfo(const TScaleInfo& Info, bool HideDefaults) {
    ImageLbl->setText(Q(Info.FName));
    // Without a positive pixel length there is no calibration to show: the constructor's values
    // stay (zeros, bottom right, bar and text shown) and only the name is set.
    if (Info.FPixelLength > 0) {
        FPresetPixels = true;
        PixelLengthEdit->setText(Number(Info.FPixelLength));
        UnitLengthEdit->setText(Number(Info.FUnitLength));
        BarSizeEdit->setText(Number(Info.FBarUnits));
        UnitsBox->setEditText(Q(Info.FUnitName));
        // Set directly as well, because currentTextChanged is not sent when the box already holds
        // this text.
        BarUnitLbl->setText(Q(Info.FUnitName));
        // An index outside the list, such as -1 or 4, leaves the selection as it was.
        if (Info.FBarPosition >= 0 && Info.FBarPosition < PositionBox->count()) PositionBox->setCurrentIndex(Info.FBarPosition);
        ShowBarChk->setChecked(Info.FShowBar);
        ShowTextChk->setChecked(Info.FShowText);
        // The toggled signal comes only when the check state changes, so the dependent box is
        // brought in line here regardless.
        ShowTextChk->setEnabled(Info.FShowBar);
        SetAsDefaultChk->setChecked(Info.IsDefault());
    }
    SetAsDefaultChk->setVisible(!HideDefaults);
    SaveBtn->setVisible(!HideDefaults);
}

// Fills Info field by field in the order below, so a failure can leave it half updated: with "abc"
// as the unit length, FPixelLength is already new and the rest is old. Callers that must not see
// this pass a scratch record, as accept does. The default box is not part of the result;
// EditScaleInfo looks at it itself.
bool TScaleInfoForm::ReadInfo(TScaleInfo& Info) const {
    if (!ParseNumber(PixelLengthEdit, Info.FPixelLength)) return false;
    if (!ParseNumber(UnitLengthEdit, Info.FUnitLength)) return false;
    Info.FUnitName = UnitsBox->currentText().toUtf8().toStdString();
    if (!ParseNumber(BarSizeEdit, Info.FBarUnits)) return false;
    Info.FBarPosition = PositionBox->currentIndex();
    Info.FShowText = ShowTextChk->isChecked();
    Info.FShowBar = ShowBarChk->isChecked();
    return true;
}

void TScaleInfoForm::accept() {
    // A throwaway record: only the success of the parse matters here, and the caller's calibration
    // stays untouched until the dialog has closed with OK.
    TScaleInfo check;
    if (!ReadInfo(check)) {
        ScaleInfoPrompts().ShowError(this, Q(LoadResString(SInvalidNumericValue)));
        return;
    }
    QDialog::accept();
}

void TScaleInfoForm::SaveBtnClick() {
    TApplicationServerInterface* server = TheApplicationServer;
    TScaleBars* bars = server ? server->ScaleBars() : nullptr;
    // Without a server or a list of saved bars the button does nothing.
    if (!bars) return;
    TScaleInfo info = TScaleInfo::Null();
    if (!ReadInfo(info)) ScaleInfoPrompts().ShowError(this, Q(LoadResString(SInvalidNumericValue)));
    // A null calibration is not saved; the exception reaches the click handler, or the caller when
    // this method is called directly.
    if (info.IsNull()) throw EAnalysisError(15);
    QString name = Q(bars->DefaultNewName());
    // A cancelled name box saves nothing.
    if (!ScaleInfoPrompts().AskName(this, SaveBtn->text(), Q(LoadResString(SSaveScaleBarPrompt)), name)) return;
    name = name.trimmed();
    // A name of blanks only counts as no name and saves nothing.
    if (name.isEmpty()) return;
    // Only the local record takes the name, so the calibration being edited keeps its own.
    info.FName = name.toUtf8().toStdString();
    bars->Add(info);
    // The first bar in the list becomes the active one; later additions leave the active choice
    // alone.
    if (bars->Count() == 1) bars->SetActive(0);
}

void TScaleInfoForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // With the pixel length already filled in, the calibrated length is the next thing to type, so
    // the focus goes there.
    if (FPresetPixels) UnitLengthEdit->setFocus();
}

int EditScaleInfo(QWidget* Owner, TScaleInfo& Info, bool HideDefaults) {
    TScaleInfoForm form(Owner);
    form.SetInfo(Info, HideDefaults);
    const int result = form.exec() == QDialog::Accepted ? 1 : 2;
    // Cancel leaves before anything is written to Info or the defaults.
    if (result != 1) return result;
    // The answer can be ignored: accept has just parsed the same controls, and the window let OK
    // through only because that worked.
    form.ReadInfo(Info);
    if (!HideDefaults) {
        TScaleDefaults& d = ScaleDefaults();
        // Three cases: a ticked box stores the edited appearance as the default; an unticked one
        // switches the defaults off only if this calibration counts as the default; otherwise
        // another default in force is left as it is.
        if (form.SetAsDefaultChk->isChecked()) {
            d.UseDefaults = true;
            d.DefaultScale = Info.FBarUnits;
            d.DefaultPosition = Info.FBarPosition;
            d.DefaultShowText = Info.FShowText;
            d.DefaultUnit = Info.FUnitName;
        } else if (Info.IsDefault()) {
            d.UseDefaults = false;
        }
    }
    return result;
}

int EditAgentScaleInfo(TAgentInterface* Agent, TScaleInfo& Info) {
    if (!Agent) return 0;
    // The name goes in before the dialog opens because SetInfo shows it above the fields.
    Info.FName = Agent->ShortName();
    return EditScaleInfo(Agent->Form(), Info, false);
}

void InstallScaleInfoEditor() { ScaleInfoEditor() = EditAgentScaleInfo; }

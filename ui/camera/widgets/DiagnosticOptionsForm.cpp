/*
 * Shows a table of diagnostic switches as check boxes grouped by category. One static table drives
 * everything: the constructor makes an item per entry, and loading and storing walk items and
 * entries by the same index. Values are copied from the shared switches once the controls exist
 * and copied back when the button is clicked, so a tick changes nothing until then.
 */
#include "ui/camera/widgets/DiagnosticOptionsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "ui/camera/widgets/CameraWindows.h"

namespace {

RESOURCE_STRING(SDiagnosticOptionsCaption, "Zorvik Diagnostic Options");
RESOURCE_STRING(SDiagnosticsDisableNextLaunch, "Disable diagnostics for next launch");
RESOURCE_STRING(SDiagnosticsContinue, "Continue");

}  // namespace

using S = TZorvikDiagnosticSwitches;

const std::vector<TZorvikDiagnosticOptionsForm::TRow>& TZorvikDiagnosticOptionsForm::Rows() {
    // Entries of one category must stay adjacent, because the constructor opens a new heading
    // whenever the category differs from the entry before. The member pointer ties an entry to its
    // switch, so entries can be reordered within a category without touching the load and store
    // code.
    static const std::vector<TRow> rows = {
        {"Application Launch", "DisableAutoLoadZorvik", "Disable camera driver auto-load ", &S::DisableAutoLoadZorvik},
        {"Application Launch", "DisableAutoOpenCamera", "Disable camera auto-open", &S::DisableAutoOpenCamera},
        {"Application Launch", "DisableAutoStartLiveView", "Disable Live View auto-start", &S::DisableAutoStartLiveView},
        {"Camera", "ReportCameraStartupFailures", "Report startup failures", &S::ReportCameraStartupFailures},
        {"Camera", "EnableActualGain", "Enable actual gain parameter", &S::EnableActualGainParam},
        {"Camera", "DisableGainNameEnumeration", "Disable gain name enumeration", &S::DisableGainNameEnumeration},
        {"Camera", "IgnoreColorCapability", "Force color cameras to open as monochrome", &S::IgnoreColorCapability},
        {"Camera", "EnableNoColorCalibration", "Enable option for no color calibration", &S::EnableNoColorCalibration},
        {"Camera", "DisableBinningEnumeration", "Disable binning enumeration", &S::DisableBinningEnumeration},
        {"Device Driver", "EnableManualZorvikLoad", "Enable manual Zorvik load / unload", &S::EnableManualZorvikLoad},
        {"Device Driver", "ScanForStartupErrors", "Pre-scan driver for errors", &S::ScanDriverForErrors},
        {"Device Driver", "EnableCallTracing", "Enable call tracing", &S::EnableCallTracing},
        {"Zorvik Explorer Form", "DisplayParamType", "Display parameter type", &S::DisplayParamType},
        {"Zorvik Explorer Form", "DisplayParamNativeID", "Display Zorvik parameter ID", &S::DisplayParamNativeID},
        {"Zorvik Explorer Form", "DisplayParamID", "Display Kelvra parameter ID", &S::DisplayParamID},
        {"Zorvik Explorer Form", "DisplayPostProcessingID", "Display Post Processing ID", &S::DisplayPostProcessingID},
    };
    return rows;
}

TZorvikDiagnosticOptionsForm::TZorvikDiagnosticOptionsForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    BindResourceText(this, SDiagnosticOptionsCaption);
    setMinimumSize(350, 350);
    resize(400, 420);
    fOptionsGrid = new QTreeWidget(this);
    fOptionsGrid->setObjectName(QStringLiteral("OptionsGrid"));
    fOptionsGrid->setHeaderHidden(true);
    fOptionsGrid->setRootIsDecorated(true);
    QTreeWidgetItem* category = nullptr;
    for (const TRow& r : Rows()) {
        // Compares with the latest heading only. The first three entries share "Application
        // Launch", so they go under one heading; the fourth, "Camera", starts the next.
        if (!category || category->text(0) != QLatin1String(r.Category)) {
            category = new QTreeWidgetItem(fOptionsGrid, {QString::fromLatin1(r.Category)});
            // Enabled alone leaves a heading without selection or a check box, while its branch
            // still works.
            category->setFlags(Qt::ItemIsEnabled);
            QFont bold = category->font(0);
            bold.setBold(true);
            category->setFont(0, bold);
            category->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(category, {QString::fromLatin1(r.Caption)});
        // The name is kept apart from the shown caption so that Row() can find the item by it.
        item->setData(0, Qt::UserRole, QString::fromLatin1(r.Name));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // An item draws a check box only once it has a check state; the real value comes from
        // LoadSwitches() below.
        item->setCheckState(0, Qt::Unchecked);
        // Headings are left out, so that fItems[i] belongs to Rows()[i]. Loading and storing
        // depend on this.
        fItems.push_back(item);
    }
    fOptionsGrid->expandAll();

    fDisableNextLaunch = ResourceBound(new QCheckBox(this), SDiagnosticsDisableNextLaunch);
    fDisableNextLaunch->setObjectName(QStringLiteral("DisableNextLaunch"));
    fContinueBtn = ResourceBound(new QPushButton(this), SDiagnosticsContinue);
    fContinueBtn->setObjectName(QStringLiteral("ContinueBtn"));
    fContinueBtn->setDefault(true);
    fContinueBtn->setAutoDefault(true);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(fDisableNextLaunch);
    bottom->addStretch();
    bottom->addWidget(fContinueBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fOptionsGrid);
    layout->addLayout(bottom);

    connect(fContinueBtn, &QPushButton::clicked, this, [this] {
        // Stored before accept(), so that code waiting for the dialog to finish already sees the
        // new values.
        StoreSwitches();
        accept();
    });
    // Comes last because it writes to the check box and to the items made above.
    LoadSwitches();
}

// QDialog sends both Escape and a close event here. accept() does not pass through this method, so
// the button can still close the dialog.
void TZorvikDiagnosticOptionsForm::reject() {
    // neither Escape nor a close request ends the dialog: only "Continue" does
}

void TZorvikDiagnosticOptionsForm::showEvent(QShowEvent* Event) {
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; skipping them keeps the place the user moved the dialog to.
    if (!Event->spontaneous()) CentreOnMainWindow(this);
    QDialog::showEvent(Event);
}

// Searches the switch items only, by exact and case-sensitive name, so a category title gives
// nullptr.
QTreeWidgetItem* TZorvikDiagnosticOptionsForm::Row(const std::string& Name) const {
    for (QTreeWidgetItem* item : fItems)
        if (item->data(0, Qt::UserRole).toString().toStdString() == Name) return item;
    return nullptr;
}

void TZorvikDiagnosticOptionsForm::LoadSwitches() {
    const TZorvikDiagnosticSwitches& s = ZorvikDiagnostics();
    fDisableNextLaunch->setChecked(s.DisableNextLaunch);
    // The index and member access bind before ".*", and that before "?:", so this reads the switch
    // named by entry i and then picks the state.
    for (std::size_t i = 0; i < fItems.size(); ++i)
        fItems[i]->setCheckState(0, s.*Rows()[i].Switch ? Qt::Checked : Qt::Unchecked);
}

void TZorvikDiagnosticOptionsForm::StoreSwitches() {
    TZorvikDiagnosticSwitches& s = ZorvikDiagnostics();
    s.DisableNextLaunch = fDisableNextLaunch->isChecked();
    // Overwrites each listed switch, ticked or not, so a change made elsewhere since the last load
    // is lost.
    for (std::size_t i = 0; i < fItems.size(); ++i) s.*Rows()[i].Switch = fItems[i]->checkState(0) == Qt::Checked;
}

/*
 * Builds the live view's dock window and moves its arrangement between the screen, the registry
 * and the camera's live view object. Two tables describe the instrument and status panels, and
 * their order ties a panel's position to its number. Saving under a name writes the arrangement
 * first and then makes that name active; a reported layout change loads the key of the active
 * name, and a finished load writes the shown panels back to the live view. The menu commands need
 * an open camera, while writing back needs only a camera that has a live view.
 */
#include "ui/liveview/widgets/LiveViewDockForm.h"

#include <QActionGroup>
#include <QCompleter>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringListModel>

#include <algorithm>
#include <array>
#include <memory>

#include "core/RegistryHelper.h"
#include "platform/registry/SettingsStore.h"
#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/AssistControls.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/liveview/widgets/LayoutForm.h"
#include "ui/liveview/widgets/StatisticsGrid.h"
#include "documents/widgets/MainWindowHost.h"

namespace {

RESOURCE_STRING(SCameraFeedPanel, "Camera Feed");
RESOURCE_STRING(SExposureSettingsPanel, "Exposure Settings");
RESOURCE_STRING(SPostProcessingPanel, "Post Processing");
RESOURCE_STRING(SHistogramPanel, "Histogram");
RESOURCE_STRING(SStatisticsPanel, "Statistics");
RESOURCE_STRING(SLineProfilePanel, "Line Profile");
RESOURCE_STRING(SPixelInspectorPanel, "Pixel Inspector");
RESOURCE_STRING(SStatisticsHistoryPanel, "Statistics History");
RESOURCE_STRING(SFrameRateHistoryPanel, "Frame Rate History");
RESOURCE_STRING(SStatusCameraFrameRate, "C-FPS");
RESOURCE_STRING(SStatusDisplayFrameRate, "D-FPS");
RESOURCE_STRING(SStatusFieldOfView, "FoV");
RESOURCE_STRING(SStatusIntensity, "Scaling");
RESOURCE_STRING(SStatusROI, "ROI");
RESOURCE_STRING(SStatusPixel, "Pixel");
RESOURCE_STRING(SSelectLayout, "Select Layout");
RESOURCE_STRING(SSaveLayout, "Save Layout");
RESOURCE_STRING(SLayoutsSeparator, "Layouts");
RESOURCE_STRING(SConfigurationSeparator, "Configuration");
RESOURCE_STRING(SEditLayouts, "Edit...");
RESOURCE_STRING(SLayoutName, "Name:");

// One row describes one dock panel, and the row's position is its instrument number, so a row
// can't be moved without changing the inst constants too. Caption points to the resource rather
// than holding its text, so that the text can be read anew after a language change.
struct TPanelDesign {
    const char* Name;
    const TResourceString* Caption;
    bool Shown;  // in the "Default" layout
};
// In the order of the instrument bits.
const std::array<TPanelDesign, TLiveViewDockForm::PanelCount> PanelDesign = {{
    {"ImageDockPanel", &SCameraFeedPanel, true},
    {"ExposureSettingsDockPanel", &SExposureSettingsPanel, true},
    {"PostProcessingDockPanel", &SPostProcessingPanel, false},
    {"HistogramDockPanel", &SHistogramPanel, true},
    {"StatisticsDockPanel", &SStatisticsPanel, true},
    {"LineProfileDockPanel", &SLineProfilePanel, false},
    {"PixelInspectorDockPanel", &SPixelInspectorPanel, false},
    {"StatisticsHistoryDockPanel", &SStatisticsHistoryPanel, false},
    {"FrameRateHistoryDockPanel", &SFrameRateHistoryPanel, false},
}};

// Shown and StoredDefault are separate on purpose of use and can differ: Field of View is hidden
// in the built-in layout, yet counts as true for a stored layout that lacks its value. Text is
// only the caption a status panel starts with, until a value replaces it.
struct TStatusDesign {
    const char* Name;
    const TResourceString* Text;
    int Width;
    const char* ValueName;  // under "Status Bar"
    bool Shown;             // in the "Default" layout
    bool StoredDefault;     // when a layout lacks the value
};
// In the order of TLiveViewStatusBarOption.
const std::array<TStatusDesign, TLiveViewDockForm::StatusPanelCount> StatusDesign = {{
    {"CameraFrameRatePanel", &SStatusCameraFrameRate, 90, "Camera Frame Rate", true, true},
    {"DisplayFrameRatePanel", &SStatusDisplayFrameRate, 90, "Display Frame Rate", false, false},
    {"FieldOfViewPanel", &SStatusFieldOfView, 110, "Field of View", false, true},
    {"IntensityStatusPanel", &SStatusIntensity, 90, "Intensity Status", false, true},
    {"ROIPanel", &SStatusROI, 110, "ROI", true, true},
    {"PixelIntensityPanel", &SStatusPixel, 0, "Pixel Intensity", true, true},
}};

// A layout name is one key below the saved layouts.
bool IsKeyName(const std::string& Name) {
    // A backslash separates key levels in the registry, so a name such as A\B would address a key
    // B below A instead of one layout. An empty name would address the parent key of the saved
    // layouts itself.
    return !Name.empty() && Name.size() <= MaxKeyNameLength && Name.find('\\') == std::string::npos;
}

}  // namespace

TLiveViewDockForm::TLiveViewDockForm(QWidget* Parent) : TDockForm(Parent, Qt::Tool) {
    setObjectName(QStringLiteral("ZorvikLiveViewForm"));
    KeepAboveMainWindow(this);
    setWindowTitle(ResourceText(SLiveViewCaption));
    resize(1048, 747);
    BuildDesign();
    BuildCommands();
}

TLiveViewDockForm::~TLiveViewDockForm() = default;

// The order matters here: the panels are created, then placed, sized and hidden, then the status
// bar is set up, and KeepDesignedArrangement comes last so that it sees the finished window.
void TLiveViewDockForm::BuildDesign() {
    fCameraSettingsGrid = new TVerticalGrid();
    fCameraSettingsGrid->setObjectName(QStringLiteral("CameraSettingsGrid"));
    fPostProcessingGrid = new TVerticalGrid();
    fPostProcessingGrid->setObjectName(QStringLiteral("PostProcessingGrid"));
    fStatisticsGrid = new TVerticalGrid();
    fStatisticsGrid->setObjectName(QStringLiteral("StatisticsGrid"));
    // Panels are added in table order because InstrumentPanel uses the instrument number as an
    // index into DockPanels(). Three instruments get a property grid as content; the others start
    // with a plain widget.
    for (std::size_t i = 0; i < PanelDesign.size(); ++i) {
        const TPanelDesign& design = PanelDesign[i];
        QWidget* content = i == instSettings         ? fCameraSettingsGrid
                           : i == instPostProcessing ? fPostProcessingGrid
                           : i == instStatistics     ? fStatisticsGrid
                                                     : new QWidget();
        // the camera feed can be neither closed nor floated
        AddDockPanel(QString::fromLatin1(design.Name), ResourceText(*design.Caption), content, i != instStream);
    }
    // Two columns: the image above Line Profile and Pixel Inspector side by
    // side; beside it Exposure Settings tabbed with Post Processing, the
    // Histogram, the Statistics and Frame Rate History tabbed with Statistics
    // History.
    QDockWidget* image = InstrumentPanel(instStream);
    AddMaximiseButton(image);
    addDockWidget(Qt::LeftDockWidgetArea, image);
    // splitDockWidget divides the space of a panel that is already docked, so each first argument
    // must have been placed by an earlier line. Line Profile is put below the image before Pixel
    // Inspector can take half of its row.
    splitDockWidget(image, InstrumentPanel(instLineProfile), Qt::Vertical);
    splitDockWidget(InstrumentPanel(instLineProfile), InstrumentPanel(instPixelInspector), Qt::Horizontal);
    addDockWidget(Qt::RightDockWidgetArea, InstrumentPanel(instSettings));
    splitDockWidget(InstrumentPanel(instSettings), InstrumentPanel(instHistogram), Qt::Vertical);
    splitDockWidget(InstrumentPanel(instHistogram), InstrumentPanel(instStatistics), Qt::Vertical);
    splitDockWidget(InstrumentPanel(instStatistics), InstrumentPanel(instFrameRateHistory), Qt::Vertical);
    tabifyDockWidget(InstrumentPanel(instSettings), InstrumentPanel(instPostProcessing));
    tabifyDockWidget(InstrumentPanel(instFrameRateHistory), InstrumentPanel(instStatisticsHistory));
    // Raising picks the front tab of each pair: Exposure Settings before Post Processing, and
    // Frame Rate History before Statistics History.
    InstrumentPanel(instSettings)->raise();
    InstrumentPanel(instFrameRateHistory)->raise();
    // the column as wide as a colour camera's channel statistics need, taken from the image
    const int column = std::max(320, StatisticsChannelsWidth(fStatisticsGrid, 0.5, 99.5) + 4);
    // The two widths share 1040 pixels, a little less than the window's 1048. If the statistics
    // need 350, the column gets max(320, 354) = 354 and the image 686; if they need 300, the
    // column stays at 320 and the image gets 720.
    resizeDocks({image, InstrumentPanel(instSettings)}, {1040 - column, column}, Qt::Horizontal);
    resizeDocks({image, InstrumentPanel(instLineProfile)}, {560, 180}, Qt::Vertical);
    // The four heights add up to 740, the same sum as the 560 and 180 of the image's column.
    resizeDocks({InstrumentPanel(instSettings), InstrumentPanel(instHistogram), InstrumentPanel(instStatistics),
                 InstrumentPanel(instFrameRateHistory)},
                {220, 170, 200, 150}, Qt::Vertical);
    // the panels shown at first are those of the "Default" layout
    for (std::size_t i = 0; i < PanelDesign.size(); ++i) InstrumentPanel(int(i))->setVisible(PanelDesign[i].Shown);

    std::vector<TStoredStatusPanel> stored;
    for (const TStatusDesign& design : StatusDesign) {
        // The last argument is true for the last status panel alone. It is found by comparing
        // addresses, so the loop has to take the rows by reference; a copy would never match.
        AddStatusPanel(QString::fromLatin1(design.Name), ResourceText(*design.Text), design.Width,
                       &design == &StatusDesign.back());
        stored.push_back({design.ValueName, design.StoredDefault});
    }
    for (std::size_t i = 0; i < StatusDesign.size(); ++i) SetStatusPanelShown(int(i), StatusDesign[i].Shown);
    // The value names and defaults are handed over in the order of the status panels, so that
    // position i means the same panel in both.
    SetLayoutStatusBar(std::move(stored));
    // After a language change: the panels' captions, and a status panel's
    // caption while no value has replaced it (values follow with the next frame).
    LanguageTexts(this)->Add([this, captions = QStringList()]() mutable {
        // captions remembers, from one run to the next, the caption last given to each status
        // panel. On the first run it is empty and takes the panel's present text, so the
        // comparison holds and the caption is set. Later, a panel that still reads its old caption
        // gets the new one, while a panel showing a value differs from it and keeps its text.
        for (std::size_t i = 0; i < PanelDesign.size(); ++i)
            InstrumentPanel(int(i))->setWindowTitle(ResourceText(*PanelDesign[i].Caption));
        for (std::size_t i = 0; i < StatusDesign.size(); ++i) {
            QLabel* panel = StatusPanels()[int(i)];
            const QString caption = ResourceText(*StatusDesign[i].Text);
            if (captions.size() <= int(i)) captions.push_back(panel->text());
            if (panel->text() == captions[int(i)]) panel->setText(caption);
            captions[int(i)] = caption;
        }
    });

    AddLayoutGrid("Exposure Settings", fCameraSettingsGrid);
    AddLayoutGrid("Post Processing", fPostProcessingGrid);
    AddLayoutGrid("Statistics", fStatisticsGrid);
    KeepDesignedArrangement();
}

// Creates the two layout menus, one to select and one to save. Their contents depend on the
// camera, so they are filled in the aboutToShow handlers and not here.
void TLiveViewDockForm::BuildCommands() {
    fLayoutSelectBtn = new TBarSubItem(ResourceText(SSelectLayout), this);
    fLayoutSelectBtn->setObjectName(QStringLiteral("LayoutSelectBtn"));
    QMenu* select = fLayoutSelectBtn->Menu();
    fLayoutListStart = select->addSection(ResourceText(SLayoutsSeparator));
    // This second heading also marks where the layout items end: LayoutSelectBtnPopup inserts each
    // item before it, which keeps them between the two headings and above "Edit...".
    fLayoutListEnd = select->addSection(ResourceText(SConfigurationSeparator));
    fLayoutEditBtn = select->addAction(ResourceText(SEditLayouts));
    fLayoutEditBtn->setObjectName(QStringLiteral("LayoutEditBtn"));
    fLayoutList = new QActionGroup(this);
    // The optional policy lets a click uncheck the active item. The check mark need not be put
    // right afterwards, because the items are rebuilt with the right one each time the menu opens.
    fLayoutList->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    connect(select, &QMenu::aboutToShow, this, [this] { CallGuarded([this] { LayoutSelectBtnPopup(); }); });
    connect(fLayoutList, &QActionGroup::triggered, this,
            [this](QAction* Item) { CallGuarded([this, Item] { LayoutListClick(Item); }); });
    connect(fLayoutEditBtn, &QAction::triggered, this, [this] { CallGuarded([this] { LayoutEditClick(); }); });

    fLayoutSaveBtn = new TBarSubItem(ResourceText(SSaveLayout), this);
    fLayoutSaveBtn->setObjectName(QStringLiteral("LayoutSaveBtn"));
    fLayoutNameEdit = new TBarEdit(this);
    fLayoutNameEdit->setObjectName(QStringLiteral("LayoutNameEdit"));
    fLayoutNameEdit->setText(ResourceText(SLayoutName));
    fLayoutNameEdit->LineEdit()->setPlaceholderText(ResourceText(SLayoutName));
    fLayoutNameEdit->LineEdit()->setMaxLength(int(MaxKeyNameLength));
    // The completer reads its suggestions from this model, so LayoutSaveBtnPopup only has to
    // replace the string list to offer the current names.
    fLayoutNames = new QStringListModel(this);
    fLayoutNameCompleter = new QCompleter(fLayoutNames, this);
    fLayoutNameCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    fLayoutNameEdit->LineEdit()->setCompleter(fLayoutNameCompleter);
    auto* nameLabel = new TBarStatic(ResourceText(SLayoutName), fLayoutSaveBtn);
    fLayoutSaveBtn->AddItem(nameLabel);
    fLayoutSaveBtn->AddItem(fLayoutNameEdit);
    LanguageTexts(this)->Add([this, nameLabel] {
        fLayoutSelectBtn->setText(ResourceText(SSelectLayout));
        fLayoutListStart->setText(ResourceText(SLayoutsSeparator));
        fLayoutListEnd->setText(ResourceText(SConfigurationSeparator));
        fLayoutEditBtn->setText(ResourceText(SEditLayouts));
        fLayoutSaveBtn->setText(ResourceText(SSaveLayout));
        fLayoutNameEdit->setText(ResourceText(SLayoutName));
        fLayoutNameEdit->LineEdit()->setPlaceholderText(ResourceText(SLayoutName));
        nameLabel->SetCaption(ResourceText(SLayoutName));
    });
    connect(fLayoutSaveBtn->Menu(), &QMenu::aboutToShow, this,
            [this] { CallGuarded([this] { LayoutSaveBtnPopup(); }); });
    // a name is taken on Enter only: closing the menu keeps nothing
    connect(fLayoutNameEdit->LineEdit(), &QLineEdit::returnPressed, this, [this] {
        // The menu closes after this call, also when LayoutNameEditChange returned early and saved
        // nothing.
        CallGuarded([this] { LayoutNameEditChange(); });
        fLayoutSaveBtn->Menu()->close();
    });
}

// Returns null for a number outside the panels, so a caller with an unchecked number must test the
// result; BuildDesign passes only numbers of the table.
QDockWidget* TLiveViewDockForm::InstrumentPanel(int Instrument) const {
    return Instrument >= 0 && Instrument < DockPanels().size() ? DockPanels()[Instrument] : nullptr;
}

// Stricter than BoundLiveView: the camera must also be open. The menu commands use this one, so
// that they do nothing for a closed camera.
TZorvikLiveViewInterface* TLiveViewDockForm::OpenLiveView() const {
    TZorvikCameraInterface* camera = LayoutCamera();
    return camera && camera->IsOpen() ? camera->LiveView() : nullptr;
}

// An empty result means there is no place to store anything; the callers test for it and return.
std::string TLiveViewDockForm::LayoutKey(TZorvikRegistryKey Index) const {
    return CameraWindowKey(LayoutCamera(), Index);
}

// ---- Layouts --------------------------------------------------------------------

void TLiveViewDockForm::CreateDefaultLayout() {
    // The window is arranged before the key is looked up, so without a key it still gets the
    // designed arrangement and only the storing is left out.
    RestoreDesignedArrangement();
    for (std::size_t i = 0; i < StatusDesign.size(); ++i) SetStatusPanelShown(int(i), StatusDesign[i].Shown);
    CentreInWorkArea();
    SetPlacement(TPlacement::Designed);
    const std::string saved = LayoutKey(prkFormsLiveViewSavedLayouts);
    if (saved.empty()) return;
    // the built-in layout made anew is one change of the settings, saved
    // once, and not at all when it is what they hold already
    TSettingsBatch batch;
    {
        TRegistryHelper reg;
        // The old key is removed whole, so that values which SaveWindowLayout does not write again
        // can't survive in the new built-in layout. The inner block ends the helper's life before
        // the saving starts.
        if (reg.OpenKey(saved, false) && reg.KeyExists(DefaultLayoutName)) reg.DeleteKey(DefaultLayoutName);
    }
    SaveWindowLayout(prkFormsLiveViewSavedLayouts, DefaultLayoutName);
}

// Loads either a named layout below the saved layouts or, for another Index, that key itself; Name
// is then ignored. For saved layouts under key K and the name Wide, the path read is K\Wide.
void TLiveViewDockForm::LoadWindowLayout(TZorvikRegistryKey Index, const std::string& Name) {
    const bool savedLayout = Index == prkFormsLiveViewSavedLayouts;
    if (savedLayout && Name.empty()) return;
    // a stored active name that is no key name names no saved layout
    if (savedLayout && !IsKeyName(Name)) return;
    const std::string key = LayoutKey(Index);
    if (key.empty()) return;
    bool created = false;
    {
        TRegistryHelper reg;
        if (!reg.OpenKey(key, false)) return;
        if (savedLayout) {
            // Whether the key exists has to be asked before the next line, which opens it with
            // creation allowed; afterwards the answer would always be yes. LoadLayout is told the
            // result, so it can tell a key made just now from a stored layout.
            created = !reg.KeyExists(Name);
            if (!reg.OpenKey(Name, true)) return;
        }
    }
    LoadLayout(savedLayout ? key + "\\" + Name : key, created);
    // The built-in layout is the designed window centred, stored where the
    // screen's centre was when it was made: chosen again, it opens where a
    // new live view does, in the document area below the main commands.
    if (savedLayout && SameTextAscii(Name, DefaultLayoutName)) CentreOnMainWindow();
}

// The counterpart of LoadWindowLayout, with the same choice of key. A name that can't be a key, or
// a missing key path, makes it return without storing or reporting anything, so callers can't tell
// from it whether the layout was saved.
void TLiveViewDockForm::SaveWindowLayout(TZorvikRegistryKey Index, const std::string& Name) {
    const bool savedLayout = Index == prkFormsLiveViewSavedLayouts;
    if (savedLayout && !IsKeyName(Name)) return;
    const std::string key = LayoutKey(Index);
    if (key.empty()) return;
    SaveLayout(savedLayout ? key + "\\" + Name : key);
}

// Reacts only to the camera this window belongs to; a change reported by another camera must not
// rearrange it. The name is read from the live view at this moment and not passed in by the
// sender.
void TLiveViewDockForm::HandleLayoutChange(TZorvikCameraInterface* Sender) {
    TZorvikCameraInterface* camera = LayoutCamera();
    if (!camera || Sender != camera || !camera->LiveView()) return;
    LoadWindowLayout(prkFormsLiveViewSavedLayouts, camera->LiveView()->ActiveLayout());
}

// Brings the live view's own record in line with the panels that the loaded layout shows or hides.
// Without this the window and the live view's two option sets could disagree after a load.
void TLiveViewDockForm::LayoutLoaded() {
    if (!LayoutCamera()) return;
    StoreInstruments();
    StoreStatusBarOptions();
}

// Does not ask whether the camera is open, so the shown panels can be stored for a closed camera
// too, as long as it has a live view.
TZorvikLiveViewInterface* TLiveViewDockForm::BoundLiveView() const {
    TZorvikCameraInterface* camera = LayoutCamera();
    return camera ? camera->LiveView() : nullptr;
}

// The set is built from the positions of the shown panels, which is why the panel table must
// follow the order of the instrument bits.
void TLiveViewDockForm::StoreInstruments() {
    if (TZorvikLiveViewInterface* liveView = BoundLiveView())
        liveView->SetInstruments(ShownPanelSet<TLiveViewInstruments>());
}

// Works like StoreInstruments, with the status panels in the order of TLiveViewStatusBarOption.
void TLiveViewDockForm::StoreStatusBarOptions() {
    if (TZorvikLiveViewInterface* liveView = BoundLiveView())
        liveView->SetStatusBarOptions(ShownStatusPanelSet<TLiveViewStatusBarOptions>());
}

// ---- Ribbon commands -----------------------------------------------------------

QList<QAction*> TLiveViewDockForm::LayoutListItems() const { return fLayoutList->actions(); }

void TLiveViewDockForm::LayoutSelectBtnPopup() {
    // actions() returns its own list, so deleting while looping over it is allowed. A deleted
    // QAction leaves its group and the menu by itself. This comes before the test for a live view,
    // so without one no stale names stay in the menu.
    for (QAction* item : fLayoutList->actions()) delete item;
    TZorvikLiveViewInterface* liveView = OpenLiveView();
    if (!liveView) return;
    const std::string active = liveView->ActiveLayout();
    for (const std::string& name : liveView->Layouts()) {
        // A QAction created with a QActionGroup as parent joins that group, which is what routes
        // its click to LayoutListClick. "Default" is listed here, unlike in the save menu and the
        // edit dialog.
        auto* item = new QAction(QString::fromStdString(name), fLayoutList);
        item->setCheckable(true);
        item->setChecked(SameTextAscii(name, active));
        fLayoutSelectBtn->Menu()->insertAction(fLayoutListEnd, item);
    }
}

// The item's text is the only link back to the layout, so it must stay the bare name, without
// numbers or other decoration. A different layout is only made active here; HandleLayoutChange is
// the method that loads it.
void TLiveViewDockForm::LayoutListClick(QAction* Item) {
    TZorvikLiveViewInterface* liveView = OpenLiveView();
    if (!liveView || !Item) return;
    const std::string name = Item->text().toStdString();
    // the active layout chosen again brings back what it stored (the
    // window moved or panels closed since)
    if (SameTextAscii(name, liveView->ActiveLayout()))
        LoadWindowLayout(prkFormsLiveViewSavedLayouts, liveView->ActiveLayout());
    else
        liveView->SetActiveLayout(name);
}

// Starts each opening with an empty field, so a name typed earlier but not entered is dropped.
// "Default" is not suggested, and without an open live view the suggestions are emptied.
void TLiveViewDockForm::LayoutSaveBtnPopup() {
    fLayoutNameEdit->LineEdit()->clear();
    QStringList names;
    if (TZorvikLiveViewInterface* liveView = OpenLiveView())
        for (const std::string& name : liveView->Layouts())
            if (!SameTextAscii(name, DefaultLayoutName)) names.push_back(QString::fromStdString(name));
    fLayoutNames->setStringList(names);
}

void TLiveViewDockForm::LayoutNameEditChange() {
    TZorvikLiveViewInterface* liveView = OpenLiveView();
    if (!liveView) return;
    const std::int32_t index = liveView->SaveLayout(fLayoutNameEdit->LineEdit()->text().toStdString(), false);
    // The index counts as a refusal when it lies outside the list: with three layouts, 0 to 2 go
    // on, while -1 or 3 end here with nothing stored.
    if (index < 0 || index >= std::int32_t(liveView->Layouts().size())) return;
    // The name is read back from the list and not from the edit field, so the registry key gets
    // the spelling the live view keeps.
    const std::string name = liveView->Layouts()[std::size_t(index)];
    // Stored before it is made active: a load that follows the activation must find this
    // arrangement under the name, not a missing key or an older state.
    SaveWindowLayout(prkFormsLiveViewSavedLayouts, name);
    liveView->SetActiveLayout(name);
}

void TLiveViewDockForm::LayoutEditClick() {
    TZorvikCameraInterface* camera = LayoutCamera();
    // This also covers a null camera, for which OpenLiveView returns null.
    if (!OpenLiveView()) return;
    auto dialog = std::make_unique<TZorvikLiveViewLayoutForm>(this);
    dialog->SetCamera(camera);
    // centred on the main window
    QWidget* main = MainWindow();
    QWidget* owner = main ? main : this;
    // Half the dialog's size is taken off the owner's centre to get its top left corner. The
    // dialog is 316 by 223, so for a centre at (960, 540) it moves to (960 - 158, 540 - 111) =
    // (802, 429).
    dialog->move(owner->frameGeometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    // Blocks until the dialog closes. The result is not needed, because each deletion has already
    // been carried out, and the select menu reads the names anew when it next opens.
    dialog->exec();
}

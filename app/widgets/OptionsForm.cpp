/*
 * Shows the program's settings on tabbed pages and applies them together on OK. The constructor
 * builds the controls and gives them object names, by which Check finds the check boxes later. On
 * showing, FormShow fills the lists, loads the stored options and puts them into the controls with
 * SetValues; Values reads them back. Handlers for linked controls take a record from Values, let a
 * rule function adjust it and write it back. FQuiet keeps the handlers silent while code changes
 * the controls. The language buttons and the home tab box act at once, without waiting for OK.
 */
#include "app/widgets/OptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Languages.h"
#include "app/ShellSettings.h"
#include "app/widgets/RibbonHelper.h"
#include "core/AppSettings.h"
#include "core/SystemUtils.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/RibbonFrame.h"

namespace {

RESOURCE_STRING(SOptionsCaption, "Options");
RESOURCE_STRING(SOptionsGeneralPage, "General");
RESOURCE_STRING(SOptionsDisplayPage, "Display");
RESOURCE_STRING(SOptionsMergePage, "Color Merge");
RESOURCE_STRING(SOptionsStoragePage, "Save");
RESOURCE_STRING(SOptionsVideoPage, "Video");
RESOURCE_STRING(SOptionsInterfacePage, "Interface");
RESOURCE_STRING(SOptionsSystemPage, "System");
RESOURCE_STRING(SOptionsLanguagePage, "Language");
// Texts with "%s" need the application's name, so they go through AppText in place of a plain
// ResourceText.
RESOURCE_STRING(SOptionsGeneralText, "General options for working with %s");
RESOURCE_STRING(SOptionsPromptOnClose, "Ask me before closing unsaved images");
RESOURCE_STRING(SOptionsResize, "Always resize the window when an image changes its pixel size");
RESOURCE_STRING(SOptionsSmoothZoom, "Smooth the display when an image is zoomed");
RESOURCE_STRING(SOptionsZoomOnOpen, "Zoom images when first opened so that the full frame is visible");
RESOURCE_STRING(SOptionsMovieLoop, "Play movie loops continuously until stopped by the user");
RESOURCE_STRING(SOptionsScaleBarDefault, "Use the default scale bar length and appearance");
RESOURCE_STRING(SOptionsWheelZoom, "Zoom images using the mouse wheel ");
RESOURCE_STRING(SOptionsMonoList, "Default scan mode for monochrome images:");
RESOURCE_STRING(SOptionsColorList, "Default scan mode for color images:");
RESOURCE_STRING(SOptionsFullRange, "Use full range display mode for all images with 8-bits per sample");
RESOURCE_STRING(SOptionsBlack, "Black:");
RESOURCE_STRING(SOptionsWhite, "White:");
RESOURCE_STRING(SOptionsSymmetry, "Maintain symmetry of percentiles");
RESOURCE_STRING(SOptionsLockBlack, "Lock black level to zero intensity");
RESOURCE_STRING(SOptionsResetPercentiles, "Reset defaults");
RESOURCE_STRING(SOptionsEqualize, "Automatically equalize layer intensities when merging");
RESOURCE_STRING(SOptionsAdjustBlack, "Adjust the black level of each layer");
RESOURCE_STRING(SOptionsColorMean, "Use HSI intensity when acquiring layers with a color camera");
RESOURCE_STRING(SOptionsFolder, "Default save folder");
RESOURCE_STRING(SOptionsBrowse, "Browse...");
RESOURCE_STRING(SOptionsBrowseTitle, "Select a default root folder for your %s files");
RESOURCE_STRING(SOptionsAutoSubFolders, "Create sub-folders automatically based on name prefix");
RESOURCE_STRING(SOptionsTiffCompatible, "Use TIFF compatibility mode when saving 16-bit monochrome and color images");
RESOURCE_STRING(SOptionsTiffShift, "Adjust TIFF files for camera bit depth only");
RESOURCE_STRING(SOptionsContainer, "Default video container format:");
RESOURCE_STRING(SOptionsQuality, "Encode at specified quality:");
RESOURCE_STRING(SOptionsBitrate, "Encode at specified bitrate:");
RESOURCE_STRING(SOptionsQualityHint, "( 1 = high quality,  31 = small file )");
RESOURCE_STRING(SOptionsKbps, "kbps");
RESOURCE_STRING(SOptionsResolution, "Maximum video resolution:");
RESOURCE_STRING(SOptionsHomeTab, "Enable the HOME tab on the main application ribbon");
RESOURCE_STRING(SOptionsStartupTab, "Selected tab on startup:");
RESOURCE_STRING(SOptionsResetRibbon, "Reset the ribbon layout the next time %s starts");
RESOURCE_STRING(SOptionsMaxTimer, "Use the maximum available timer resolution (may increase system overhead)");
RESOURCE_STRING(SOptionsUpdates, "Allow %s to check online for available updates");
RESOURCE_STRING(SOptionsLanguageBox, "Selected language:");
RESOURCE_STRING(SOptionsSetLanguage, "Set Language");
RESOURCE_STRING(SOptionsResetLanguage, "Reset to English");
RESOURCE_STRING(SOptionsDisableLanguages, "Disable language switching");
RESOURCE_STRING(SOptionsOk, "OK");
RESOURCE_STRING(SOptionsCancel, "Cancel");
// The first "%s" is the field that was refused, the second the reason; OkBtnClick fills both.
RESOURCE_STRING(SOptionsBadValue, "%s\n%s");


// A text with "%s" as the application's name.
QString AppText(const TResourceString& Rs) {
    // The string is loaded at each call, so PrepareTexts only has to call this again to renew a
    // text after a language change.
    return QString::fromStdString(Format(LoadResString(Rs), {ShellSettings().AppName}));
}

// ApplyTexts pairs these with the pages by position, so the order must be that of the Build calls
// in the constructor. A new page needs its entry at the same place in both.
const TResourceString* const PageTexts[] = {&SOptionsGeneralPage, &SOptionsDisplayPage,   &SOptionsMergePage,
                                            &SOptionsStoragePage, &SOptionsVideoPage,     &SOptionsInterfacePage,
                                            &SOptionsSystemPage,  &SOptionsLanguagePage};

// Items of a combo box anew, keeping the selected position when it is still there.
void Refill(QComboBox* Box, const TStrings& Items) {
    // Read before clear, which resets the current index to -1.
    const int selected = Box->currentIndex();
    Box->clear();
    for (const std::string& item : Items) Box->addItem(QString::fromStdString(item));
    // With position 3 selected and only three new items, nothing is selected afterwards; a
    // position of -1 stays -1.
    Box->setCurrentIndex(selected < Box->count() ? selected : -1);
}

// A row of widgets, left-aligned.
void AddRow(QBoxLayout* Layout, std::initializer_list<QWidget*> Widgets) {
    // The widgets may come without a parent: adding the row to a page's layout makes the page
    // their parent, and so their owner.
    auto* h = new QHBoxLayout;
    for (QWidget* w : Widgets) h->addWidget(w);
    h->addStretch();
    Layout->addLayout(h);
}

}  // namespace

TOptionsForm::TOptionsForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("OptionsForm"));
    auto* top = new QVBoxLayout(this);
    fPages = new QTabWidget(this);
    fPages->setObjectName(QStringLiteral("PageControl"));
    top->addWidget(fPages);
    // Each Build call appends one tab, so this order is the order of the tabs.
    BuildGeneralPage();
    BuildDisplayPage();
    BuildMergePage();
    BuildStoragePage();
    BuildVideoPage();
    BuildInterfacePage();
    BuildSystemPage();
    BuildLanguagePage();
    BuildButtons(top);
    setModal(true);
    resize(499, 371);
    fPages->setCurrentIndex(0);
    // Has to follow the building, which collects the labels and buttons that get their texts here.
    // The lists stay empty until PrepareTexts runs on showing.
    ApplyTexts();
}

// ---- Building ------------------------------------------------------------------------

QVBoxLayout* TOptionsForm::AddPage(const char* Name) {
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(Name));
    auto* layout = new QVBoxLayout(w);
    layout->setAlignment(Qt::AlignTop);
    // The caption is left empty because ApplyTexts sets it by the tab's position.
    fPages->addTab(w, QString());
    return layout;
}

// The object name is the key under which Check finds the box, so it must match the names used in
// Values and SetValues. A hidden box still takes part in both, so its setting passes through the
// dialog unchanged.
QCheckBox* TOptionsForm::AddCheck(QBoxLayout* Layout, const char* Name, const TResourceString& Rs, bool Hidden) {
    auto* box = new QCheckBox;
    box->setObjectName(QLatin1String(Name));
    Layout->addWidget(box);
    // Only the address of the string is kept, so Rs must outlive the dialog; the strings at the
    // top of the file do.
    fButtonTexts.emplace_back(box, &Rs);
    if (Hidden) box->hide();
    return box;
}

// The label has no parent yet; the caller must add it to a layout.
QLabel* TOptionsForm::MakeLabel(const char* Name, const TResourceString& Rs) {
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(Name));
    fLabelTexts.emplace_back(l, &Rs);
    return l;
}

// Returns the button it was given, so that the call can stand inside the widget list of AddRow.
QAbstractButton* TOptionsForm::NameButton(QAbstractButton* B, const char* Name, const TResourceString& Rs) {
    B->setObjectName(QLatin1String(Name));
    fButtonTexts.emplace_back(B, &Rs);
    return B;
}

// The box starts empty; PrepareTexts fills it.
QComboBox* TOptionsForm::MakeCombo(const char* Name) {
    auto* c = new QComboBox;
    c->setObjectName(QLatin1String(Name));
    c->setMinimumWidth(200);
    return c;
}

// The handlers run guarded and not while the dialog fills its controls.
template <class Signal, class Sender>
void TOptionsForm::OnChange(Signal Which, Sender* From, void (TOptionsForm::*Handler)()) {
    // The lambda takes no arguments, so signals with a value or a checked flag fit the same plain
    // handlers. With this as the context object, the connection ends with the dialog.
    connect(From, Which, this, [this, Handler] {
        // Without this test a handler that calls SetValues would set off further handlers: setting
        // the black value emits valueChanged, which would run LoPercentChange again.
        if (FQuiet > 0) return;
        try {
            (this->*Handler)();
        } catch (...) {
            // The exception is dealt with here because it must not travel on through Qt's event
            // handling.
            HandleMainThreadException(std::current_exception());
        }
    });
}

void TOptionsForm::BuildGeneralPage() {
    QVBoxLayout* general = AddPage("GeneralPage");
    // Not registered in fLabelTexts, since its text holds the application's name; PrepareTexts
    // sets it.
    fGeneralText = new QLabel;
    fGeneralText->setObjectName(QStringLiteral("GeneralOptionsText"));
    general->addWidget(fGeneralText);
    AddCheck(general, "PromptOnCloseChk", SOptionsPromptOnClose);
    AddCheck(general, "ResizeChk", SOptionsResize);
    AddCheck(general, "SmoothZoomChk", SOptionsSmoothZoom);
    AddCheck(general, "ZoomOnOpenChk", SOptionsZoomOnOpen);
    AddCheck(general, "MovieLoopChk", SOptionsMovieLoop);
    AddCheck(general, "ScaleBarDefaultChk", SOptionsScaleBarDefault);
    AddCheck(general, "EnableWheelZoomChk", SOptionsWheelZoom);
}

void TOptionsForm::BuildDisplayPage() {
    QVBoxLayout* display = AddPage("DisplayPage");
    fMonoList = MakeCombo("MonoList");
    fColorList = MakeCombo("ColorList");
    display->addWidget(MakeLabel("MonoListLabel", SOptionsMonoList));
    AddRow(display, {fMonoList});
    display->addWidget(MakeLabel("ColorListLabel", SOptionsColorList));
    AddRow(display, {fColorList});
    QCheckBox* fullRange = AddCheck(display, "FullRangeChk", SOptionsFullRange);
    fLoSpin = new QDoubleSpinBox;
    fLoSpin->setObjectName(QStringLiteral("LoPercentSpin"));
    // Black ends at 99.9 and white starts at 0.1, so at either end one step of 0.1 remains for the
    // other value.
    fLoSpin->setRange(0, 99.9);
    fHiSpin = new QDoubleSpinBox;
    fHiSpin->setObjectName(QStringLiteral("HiPercentSpin"));
    fHiSpin->setRange(0.1, 100);
    for (QDoubleSpinBox* spin : {fLoSpin, fHiSpin}) {
        // The box rounds to one decimal: a value of 0.26 is shown, and read back by Values, as
        // 0.3.
        spin->setDecimals(1);
        spin->setSingleStep(0.1);
        spin->setSuffix(QStringLiteral(" %"));
    }
    AddRow(display,
           {MakeLabel("LoPercentLabel", SOptionsBlack), fLoSpin, MakeLabel("HiPercentLabel", SOptionsWhite), fHiSpin});
    QCheckBox* symmetry = AddCheck(display, "SymmetryChk", SOptionsSymmetry);
    QCheckBox* lockBlack = AddCheck(display, "LockBlackChk", SOptionsLockBlack);
    fResetPercentilesBtn = new QPushButton;
    AddRow(display, {NameButton(fResetPercentilesBtn, "ResetPercentilesBtn", SOptionsResetPercentiles)});

    // clicked comes from the user only, while valueChanged of the spin boxes also follows setValue
    // and relies on the FQuiet test.
    OnChange(&QCheckBox::clicked, lockBlack, &TOptionsForm::LockBlackChkClick);
    OnChange(&QCheckBox::clicked, symmetry, &TOptionsForm::SymmetryChkClick);
    // The full range box shares the symmetry handler, so SymmetryChanged sees the new state of
    // both boxes in the record.
    OnChange(&QCheckBox::clicked, fullRange, &TOptionsForm::SymmetryChkClick);
    OnChange(&QDoubleSpinBox::valueChanged, fLoSpin, &TOptionsForm::LoPercentChange);
    OnChange(&QDoubleSpinBox::valueChanged, fHiSpin, &TOptionsForm::HiPercentChange);
    OnChange(&QPushButton::clicked, fResetPercentilesBtn, &TOptionsForm::ResetPercentilesBtnClick);
}

void TOptionsForm::BuildMergePage() {
    QVBoxLayout* merge = AddPage("MergePage");
    AddCheck(merge, "EqualizeChk", SOptionsEqualize);
    // Created hidden, but Values and SetValues still look it up by name, so it has to exist.
    AddCheck(merge, "AdjustBlackChk", SOptionsAdjustBlack, true);
    AddCheck(merge, "ColorMeanChk", SOptionsColorMean);
}

void TOptionsForm::BuildStoragePage() {
    QVBoxLayout* storage = AddPage("StoragePage");
    storage->addWidget(MakeLabel("FolderLabel", SOptionsFolder));
    fFolderEdit = new QLineEdit;
    fFolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    fBrowseBtn = new QPushButton;
    auto* h = new QHBoxLayout;
    h->addWidget(fFolderEdit, 1);
    h->addWidget(NameButton(fBrowseBtn, "BrowseBtn", SOptionsBrowse));
    storage->addLayout(h);
    AddCheck(storage, "AutoSubFoldersChk", SOptionsAutoSubFolders);
    QCheckBox* tiffCompatible = AddCheck(storage, "TiffCompatibleChk", SOptionsTiffCompatible);
    AddCheck(storage, "TiffShiftChk", SOptionsTiffShift);

    // toggled also follows setChecked, but SetValues runs quietly and so has to set the dependent
    // box's enabled state itself.
    OnChange(&QCheckBox::toggled, tiffCompatible, &TOptionsForm::TiffCompatibleChkClick);
    OnChange(&QPushButton::clicked, fBrowseBtn, &TOptionsForm::BrowseBtnClick);
}

void TOptionsForm::BuildVideoPage() {
    QVBoxLayout* video = AddPage("VideoPage");
    fContainerList = MakeCombo("VideoContainerList");
    video->addWidget(MakeLabel("ContainerLabel", SOptionsContainer));
    AddRow(video, {fContainerList});
    // The two radio buttons exclude each other because both end up as children of the same page,
    // although they stand in different rows.
    fQualityBtn = new QRadioButton;
    fQualitySpin = new QSpinBox;
    fQualitySpin->setObjectName(QStringLiteral("VideoQualitySpin"));
    fQualitySpin->setRange(1, 31);
    if (auto* edit = fQualitySpin->findChild<QLineEdit*>()) edit->setReadOnly(true);  // the arrows only
    AddRow(video, {NameButton(fQualityBtn, "VideoQualityBtn", SOptionsQuality), fQualitySpin,
                   MakeLabel("QualityHint", SOptionsQualityHint)});
    fBitrateBtn = new QRadioButton;
    // The bitrate is free text. Values passes it on as it was typed, and a refusal comes back from
    // ApplyOptions when OK is pressed.
    fBitrateEdit = new QLineEdit;
    fBitrateEdit->setObjectName(QStringLiteral("BitrateEdit"));
    fBitrateEdit->setMaximumWidth(100);
    AddRow(video, {NameButton(fBitrateBtn, "VideoBitrateBtn", SOptionsBitrate), fBitrateEdit,
                   MakeLabel("KbpsLabel", SOptionsKbps)});
    // Made by hand and not with AddCheck because it shares a row with its list; NameButton gives
    // it the name and text that AddCheck would.
    auto* resolutionChk = new QCheckBox;
    fResolutionList = MakeCombo("ResolutionList");
    AddRow(video, {NameButton(resolutionChk, "ResolutionChk", SOptionsResolution), fResolutionList});
}

void TOptionsForm::BuildInterfacePage() {
    QVBoxLayout* interface = AddPage("InterfacePage");
    QCheckBox* homeTab = AddCheck(interface, "EnableHomeTabChk", SOptionsHomeTab);
    // Each item carries a tab index as its data, because a row number need not equal the tab's
    // index.
    fTabList = MakeCombo("RibbonTabList");
    interface->addWidget(MakeLabel("RibbonTabLabel", SOptionsStartupTab));
    AddRow(interface, {fTabList});
    AddCheck(interface, "ResetRibbonChk", SOptionsResetRibbon, true);

    OnChange(&QCheckBox::clicked, homeTab, &TOptionsForm::EnableHomeTabChkClick);
}

void TOptionsForm::BuildSystemPage() {
    QVBoxLayout* system = AddPage("SystemPage");
    AddCheck(system, "MaxTimerChk", SOptionsMaxTimer);
    // This text contains "%s", so PrepareTexts has to replace what ApplyTexts puts here.
    AddCheck(system, "UpdatesChk", SOptionsUpdates);
}

void TOptionsForm::BuildLanguagePage() {
    QVBoxLayout* language = AddPage("LanguagePage");
    fLanguageBox = MakeCombo("LanguageBox");
    language->addWidget(MakeLabel("LanguageLabel", SOptionsLanguageBox));
    AddRow(language, {fLanguageBox});
    fSetLanguageBtn = new QPushButton;
    fResetLanguageBtn = new QPushButton;
    AddRow(language, {NameButton(fSetLanguageBtn, "SetLanguageBtn", SOptionsSetLanguage),
                      NameButton(fResetLanguageBtn, "ResetLanguageBtn", SOptionsResetLanguage)});
    AddCheck(language, "DisableLanguagesChk", SOptionsDisableLanguages, true);

    // Choosing a language in the list changes nothing by itself; only these buttons call the
    // language helper.
    OnChange(&QPushButton::clicked, fSetLanguageBtn, &TOptionsForm::SetLanguageBtnClick);
    OnChange(&QPushButton::clicked, fResetLanguageBtn, &TOptionsForm::ResetLanguageBtnClick);
}

void TOptionsForm::BuildButtons(QVBoxLayout* Top) {
    auto* buttons = new QDialogButtonBox(this);
    fOkBtn = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    fCancelBtn = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    NameButton(fOkBtn, "OkBtn", SOptionsOk);
    NameButton(fCancelBtn, "CancelBtn", SOptionsCancel);
    fOkBtn->setDefault(true);
    Top->addWidget(buttons);

    // OK goes to OkBtnClick and not straight to accept, so that refused values can keep the dialog
    // open. Cancel needs no such check and goes to reject.
    OnChange(&QPushButton::clicked, fOkBtn, &TOptionsForm::OkBtnClick);
    connect(fCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TOptionsForm::~TOptionsForm() = default;

template <class F>
void TOptionsForm::Quietly(F f) {
    // A counter and not a flag, so that the end of a nested call does not wake the handlers while
    // an outer call is still running.
    ++FQuiet;
    try {
        f();
    } catch (...) {
        // The count is restored before the exception goes on; otherwise the handlers would stay
        // silent for the rest of the dialog's life.
        --FQuiet;
        throw;
    }
    --FQuiet;
}

// Gives null for a name that no check box has, and the callers use the result unchecked. Renaming
// a box therefore means changing its name everywhere in this file.
QCheckBox* TOptionsForm::Check(const char* Name) const { return findChild<QCheckBox*>(QLatin1String(Name)); }

TLanguageHelper& TOptionsForm::Languages() {
    // A helper that was assigned comes first. Otherwise the dialog makes its own on first use and
    // keeps it, so later calls reach the same object.
    if (FLanguageHelper) return *FLanguageHelper;
    if (!FOwnLanguages) FOwnLanguages = std::make_unique<TLanguageHelper>();
    return *FOwnLanguages;
}

void TOptionsForm::ApplyTexts() {
    setWindowTitle(ResourceText(SOptionsCaption));
    for (int i = 0; i < fPages->count() && i < int(std::size(PageTexts)); ++i) fPages->setTabText(i, ResourceText(*PageTexts[i]));
    // every page's tab in sight, in any language
    int tabs = 0;
    // Each tab counts as its text width plus 24 pixels, with 8 more for the whole bar: eight
    // captions of 50 pixels give 8 * 74 + 8 = 600.
    for (int i = 0; i < fPages->count(); ++i)
        tabs += fPages->tabBar()->fontMetrics().horizontalAdvance(fPages->tabText(i)) + 24;
    fPages->setMinimumWidth(tabs + 8);
    for (const auto& [l, rs] : fLabelTexts) l->setText(ResourceText(*rs));
    // This puts the raw "%s" into the texts that name the application, so PrepareTexts has to run
    // after it before the dialog is seen.
    for (const auto& [b, rs] : fButtonTexts) b->setText(ResourceText(*rs));
}

void TOptionsForm::PrepareTexts() {
    fGeneralText->setText(AppText(SOptionsGeneralText));
    Check("UpdatesChk")->setText(AppText(SOptionsUpdates));
    Check("ResetRibbonChk")->setText(AppText(SOptionsResetRibbon));
    // Refilling changes the selected items, so it runs quietly.
    Quietly([&] {
        // the choices made in the lists stay (they used to be cleared, so that
        // "OK" kept the old scan modes)
        Refill(fMonoList, ScanModeItems());
        Refill(fColorList, ScanModeItems());
        Refill(fResolutionList, ResolutionItems());
        // Filled once only; later calls leave its items and its selection alone.
        if (fContainerList->count() == 0) Refill(fContainerList, ContainerItems());
        FillTabList();
        FillLanguageBox(fLanguageBox->currentIndex());
    });
}

void TOptionsForm::FillTabList() {
    // each item holds its tab's index; the captions follow the ribbon's language
    const QVariant selected = fTabList->currentData();
    fTabList->clear();
    // Without a ribbon the loop does not run and the list stays empty.
    TRibbonFrame* ribbon = FRibbonHelper ? FRibbonHelper->Items().Ribbon : nullptr;
    for (int i = 0; ribbon && i < ribbon->TabCount(); ++i)
        if (FRibbonHelper->ValidTab(i)) fTabList->addItem(FRibbonHelper->NameOfTab(i), i);
    // findData gives -1 for a tab that is no longer listed, which leaves nothing selected.
    fTabList->setCurrentIndex(selected.isValid() ? fTabList->findData(selected) : -1);
}

void TOptionsForm::FillLanguageBox(int Selected) {
    TStrings list;
    const std::int32_t current = Languages().GetLanguageList(list);
    fLanguageBox->clear();
    for (const std::string& item : list) fLanguageBox->addItem(QString::fromStdString(item));
    // A Selected of -1, or one past the end, falls back to the index that GetLanguageList
    // returned.
    fLanguageBox->setCurrentIndex(Selected >= 0 && Selected < fLanguageBox->count() ? Selected : current);
}

TOptionsValues TOptionsForm::Values() const {
    TOptionsValues v;
    auto checked = [&](const char* Name) { return Check(Name)->isChecked(); };
    v.PromptOnClose = checked("PromptOnCloseChk");
    v.FitOnZoom = checked("ResizeChk");
    v.SmoothZoom = checked("SmoothZoomChk");
    v.ZoomOnShow = checked("ZoomOnOpenChk");
    v.ContinuousLoop = checked("MovieLoopChk");
    v.UseDefaults = checked("ScaleBarDefaultChk");
    v.WheelZoomEnabled = checked("EnableWheelZoomChk");
    v.MonoIndex = fMonoList->currentIndex();
    v.ColorIndex = fColorList->currentIndex();
    v.FullRangeBytes = checked("FullRangeChk");
    v.Black = fLoSpin->value();
    v.White = fHiSpin->value();
    v.Symmetry = checked("SymmetryChk");
    v.LockBlack = checked("LockBlackChk");
    // The enabled state travels in the record too, so a rule function can switch the black field
    // off and SetValues can show that.
    v.BlackEnabled = fLoSpin->isEnabled();
    v.MergeEqualize = checked("EqualizeChk");
    v.MergeFixBlackLevel = checked("AdjustBlackChk");
    v.MergeCollapseToMean = checked("ColorMeanChk");
    v.Folder = fFolderEdit->text().toStdString();
    v.AutoSubFolders = checked("AutoSubFoldersChk");
    v.TiffCompatibility = checked("TiffCompatibleChk");
    v.TiffShiftToScale = checked("TiffShiftChk");
    v.ContainerIndex = fContainerList->currentIndex();
    v.EncodeQuality = fQualityBtn->isChecked();
    v.Quality = fQualitySpin->value();
    v.BitrateText = fBitrateEdit->text().toStdString();
    v.ResolutionChecked = checked("ResolutionChk");
    v.ResolutionIndex = fResolutionList->currentIndex();
    v.EnableHomeTab = checked("EnableHomeTabChk");
    // Three cases: unset without a ribbon helper, -1 when no tab is selected, else the tab's index
    // from the item's data.
    if (FRibbonHelper) v.StartupTab = fTabList->currentIndex() >= 0 ? fTabList->currentData().toInt() : -1;
    v.ResetRibbon = checked("ResetRibbonChk");
    v.MaxTimerRes = checked("MaxTimerChk");
    v.UpdateChecks = checked("UpdatesChk");
    v.DisableLanguages = checked("DisableLanguagesChk");
    return v;
}

void TOptionsForm::SetValues(const TOptionsValues& v) {
    Quietly([&] {
        auto set = [&](const char* Name, bool Value) { Check(Name)->setChecked(Value); };
        set("PromptOnCloseChk", v.PromptOnClose);
        set("ResizeChk", v.FitOnZoom);
        set("SmoothZoomChk", v.SmoothZoom);
        set("ZoomOnOpenChk", v.ZoomOnShow);
        set("MovieLoopChk", v.ContinuousLoop);
        set("ScaleBarDefaultChk", v.UseDefaults);
        set("EnableWheelZoomChk", v.WheelZoomEnabled);
        fMonoList->setCurrentIndex(v.MonoIndex);
        fColorList->setCurrentIndex(v.ColorIndex);
        set("FullRangeChk", v.FullRangeBytes);
        // The limits of the spin boxes apply here as well: a value outside the range is brought to
        // its nearest end.
        fLoSpin->setValue(v.Black);
        fHiSpin->setValue(v.White);
        set("SymmetryChk", v.Symmetry);
        set("LockBlackChk", v.LockBlack);
        fLoSpin->setEnabled(v.BlackEnabled);
        set("EqualizeChk", v.MergeEqualize);
        set("AdjustBlackChk", v.MergeFixBlackLevel);
        set("ColorMeanChk", v.MergeCollapseToMean);
        fFolderEdit->setText(QString::fromStdString(v.Folder));
        set("AutoSubFoldersChk", v.AutoSubFolders);
        set("TiffCompatibleChk", v.TiffCompatibility);
        set("TiffShiftChk", v.TiffShiftToScale);
        // A shift box that is disabled keeps its check mark, and Values still reads it.
        Check("TiffShiftChk")->setEnabled(v.TiffCompatibility);
        fContainerList->setCurrentIndex(v.ContainerIndex);
        fQualityBtn->setChecked(v.EncodeQuality);
        // Both buttons are set because the checked one of an exclusive pair ignores
        // setChecked(false). When EncodeQuality is false, this call is the one that switches over.
        fBitrateBtn->setChecked(!v.EncodeQuality);
        fQualitySpin->setValue(v.Quality);
        fBitrateEdit->setText(QString::fromStdString(v.BitrateText));
        set("ResolutionChk", v.ResolutionChecked);
        fResolutionList->setCurrentIndex(v.ResolutionIndex);
        set("EnableHomeTabChk", v.EnableHomeTab);
        // An unset tab leaves the list as it is; -1 matches no item and clears the selection.
        if (v.StartupTab) fTabList->setCurrentIndex(fTabList->findData(*v.StartupTab));
        set("ResetRibbonChk", v.ResetRibbon);
        set("MaxTimerChk", v.MaxTimerRes);
        set("UpdatesChk", v.UpdateChecks);
        set("DisableLanguagesChk", v.DisableLanguages);
    });
}

void TOptionsForm::showEvent(QShowEvent* Event) {
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. Loading again then would throw away the user's edits.
    if (!Event->spontaneous()) {
        try {
            FormShow();
        } catch (...) {
            HandleMainThreadException(std::current_exception());
        }
    }
    QDialog::showEvent(Event);
}

void TOptionsForm::FormShow() {
    // Empties the box so that PrepareTexts finds no old position to keep and selects the language
    // in use.
    fLanguageBox->clear();
    // The lists need their items before SetValues, which selects by position or by tab index and
    // would find nothing in an empty list.
    PrepareTexts();
    // The percentiles as they were when the dialog opened; OkBtnClick hands them to ApplyOptions
    // together with the new values.
    FLoPercent = LoPercentF();
    FHiPercent = HiPercentF();
    TOptionsValues v = LoadOptions();
    if (FRibbonHelper) v.StartupTab = ShellSettings().StartupTab;
    SetValues(v);
    if (FRibbonHelper && !FRibbonHelper->ValidTab(ShellSettings().StartupTab)) fTabList->setCurrentIndex(-1);
    FillLanguageBox(-1);
}

void TOptionsForm::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LanguageChange) {
        try {
            // This order matters: ApplyTexts writes the raw texts and PrepareTexts then puts the
            // application's name into those that need it.
            ApplyTexts();
            PrepareTexts();
        } catch (...) {
            HandleMainThreadException(std::current_exception());
        }
    }
    QDialog::changeEvent(Event);
}

void TOptionsForm::done(int Result) {
    // undoes a preview of the home tab that was not confirmed
    if (FRibbonHelper) FRibbonHelper->SetHomeTabState(ShellSettings().EnableHomeTab);
    QDialog::done(Result);
}

void TOptionsForm::LockBlackChkClick() {
    // The linked-field handlers share this pattern: read all controls, let one function apply its
    // rule to the record, and write everything back quietly.
    TOptionsValues v = Values();
    LockBlackChanged(v);
    SetValues(v);
}

void TOptionsForm::SymmetryChkClick() {
    // Runs for the full range box as well as for the symmetry box.
    TOptionsValues v = Values();
    SymmetryChanged(v);
    SetValues(v);
}

void TOptionsForm::LoPercentChange() {
    // Runs at each step of the arrows, so the linked fields follow while the user is still
    // changing the number.
    TOptionsValues v = Values();
    BlackChanged(v);
    SetValues(v);
}

void TOptionsForm::HiPercentChange() {
    TOptionsValues v = Values();
    WhiteChanged(v);
    SetValues(v);
}

void TOptionsForm::ResetPercentilesBtnClick() {
    TOptionsValues v = Values();
    // Works on the record, so the defaults appear in the controls first and reach ApplyOptions
    // only with OK.
    ResetPercentiles(v);
    SetValues(v);
}

void TOptionsForm::TiffCompatibleChkClick() { Check("TiffShiftChk")->setEnabled(Check("TiffCompatibleChk")->isChecked()); }

void TOptionsForm::EnableHomeTabChkClick() {
    if (!FRibbonHelper) return;
    // Changes the real ribbon at once as a preview. It comes before the refill because the list
    // takes only tabs that ValidTab accepts at that moment.
    FRibbonHelper->SetHomeTabState(Check("EnableHomeTabChk")->isChecked());
    Quietly([&] { FillTabList(); });  // keeps the selected tab when it is still listed
}

void TOptionsForm::BrowseBtnClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, AppText(SOptionsBrowseTitle), QString::fromStdString(DialogStartFolder(fFolderEdit->text().toStdString())));
    // An empty result means that the user cancelled the folder dialog, so the old folder stays in
    // the field.
    if (!folder.isEmpty()) fFolderEdit->setText(folder);
}

void TOptionsForm::SetLanguageBtnClick() {
    // Takes effect at once, and Cancel does not take it back: done restores only the home tab.
    Languages().SetLanguage(fLanguageBox->currentIndex());
    PrepareTexts();
}

void TOptionsForm::ResetLanguageBtnClick() {
    Languages().ResetEnglish();
    PrepareTexts();
    // Has to follow PrepareTexts, which refills the box and keeps the position selected before the
    // reset.
    fLanguageBox->setCurrentIndex(Languages().GetNativeIndex());
}

void TOptionsForm::OkBtnClick() {
    TOptionsError error;
    // On failure ApplyOptions describes the refused value in error, and the dialog goes on as if
    // OK had not been pressed.
    if (!ApplyOptions(Values(), FLoPercent, FHiPercent, &FSender, &error)) {
        // the dialog stays open on the field, nothing has changed
        fPages->setCurrentWidget(findChild<QWidget*>(QStringLiteral("VideoPage")));
        fBitrateEdit->setFocus();
        fBitrateEdit->selectAll();
        TTaskDialog dialog;
        dialog.Caption = LoadResString(SOptionsCaption);
        dialog.Text = Format(LoadResString(SOptionsBadValue), {error.Field, error.Message});
        dialog.MainIcon = TTaskDialogIcon::Error;
        dialog.Buttons.push_back({1, LoadResString(SOptionsOk), ""});
        dialog.AllowCancellation = true;
        ExecuteTaskDialog(dialog);
        return;
    }
    // Reached only after the options were applied.
    accept();
}

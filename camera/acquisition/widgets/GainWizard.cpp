/*
 * Leads the user through a bias image and a pair of evenly lit images, computes the camera's
 * system gain from them and hands the result over. Buttons and camera events drive one state
 * machine: SetState picks the page and buttons, Acquire starts a capture, HandleImageCapture
 * stores its frame in fMeasurement, and the Evaluate methods choose the next state. Captures are
 * asynchronous, so wait flags tell which frame is expected and fPass makes queued work of an
 * earlier pass void. The second image of a pair may start only after the camera has finished the
 * first.
 */
#include "camera/acquisition/widgets/GainWizard.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "camera/acquisition/FrameSettings.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "display/widgets/GraphicsUtils.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"

namespace {

RESOURCE_STRING(SGainWizardCaption, "Compute Camera System Gain");
RESOURCE_STRING(SGainBeginTitle, "Before you begin");
RESOURCE_STRING(SGainBegin0, "Calculating the camera's system gain involves capturing several images.");
RESOURCE_STRING(SGainBegin1, "1. You'll be asked to block and then unblock the light path to the camera.");
RESOURCE_STRING(SGainBegin2, "2. You'll need an evenly illuminated target with no saturated pixels.");
RESOURCE_STRING(SGainBegin3, "3. Images will be captured using the exposure settings on the ACQUIRE tab.");
RESOURCE_STRING(SGainBiasPrepTitle, "Prepare to acquire the bias image");
RESOURCE_STRING(SGainInformation, "Information");
RESOURCE_STRING(SGainBiasPrepInfo,
                "The exposure time is automatically set to zero when capturing the bias image. If you don't also "
                "block the light path, the camera may detect some light even though the exposure time is zero.");
RESOURCE_STRING(SGainBiasPrep1, "1. Block the light path to the camera.");
RESOURCE_STRING(SGainPressNext, "2. Press Next to continue.");
RESOURCE_STRING(SGainAcquiringBias, "Acquiring bias image");
RESOURCE_STRING(SGainBiasAcquired, "Bias image acquired");
RESOURCE_STRING(SGainBiasResultHint, "Press Repeat to capture another bias image, or Next to continue.");
RESOURCE_STRING(SGainBiasProblemTitle, "There's a problem with the bias image");
RESOURCE_STRING(SGainProblemDescription, "Problem description.");
RESOURCE_STRING(SGainBiasProblem1, "1. Check the light path to the camera is completely blocked.");
RESOURCE_STRING(SGainBiasProblem2,
                "2. Press Repeat to capture another bias image, or press Next to ignore the problem.");
RESOURCE_STRING(SGainFlatsPrepTitle, "Prepare to acquire a pair of images");
RESOURCE_STRING(SGainFlatsPrep1, "1. Unblock the light path to the camera.");
RESOURCE_STRING(SGainFlatsPrep2, "2. Prepare an evenly illuminated target with no saturated pixels.");
RESOURCE_STRING(SGainFlatsPrep3, "3. Press Next to continue.");
RESOURCE_STRING(SGainFlatsPrepInfo,
                "You can use Live View to prepare the target image and ensure there are no saturated pixels. If "
                "necessary, leave this dialog open and return here when ready.");
RESOURCE_STRING(SGainAcquiringPair, "Acquiring image-pair");
RESOURCE_STRING(SGainPairAcquired, "Image-pair acquired");
RESOURCE_STRING(SGainPairResultHint, "Press Repeat to capture another image-pair, or Next to continue.");
RESOURCE_STRING(SGainPairProblemTitle, "There's a problem with the image-pair");
RESOURCE_STRING(SGainPairProblem1, "1. Check the illumination cannot change while capturing the two flat images.");
RESOURCE_STRING(SGainPairProblem2, "2. Check the target scene cannot change while capturing the flat images.");
RESOURCE_STRING(SGainPairProblem3, "3. Press Repeat to recapture the images, or press Next to ignore the problem.");
RESOURCE_STRING(SGainNoVariance,
                "The two images are identical: their difference has no variance, so the gain cannot be computed.");
RESOURCE_STRING(SGainMismatch,
                "The two images are not a pair: they differ in size or are not grey 16-bit images.");
RESOURCE_STRING(SGainFinalTitle, "You've successfully calculated the system gain");
// ApplyTexts searches this text for the literal %1.4f to show a zero before a gain is known, so a
// translation has to keep that placeholder as it is.
RESOURCE_STRING(SGainResult, "The system gain is %1.4f e / ADU");
RESOURCE_STRING(SGainDetails, "Details");
RESOURCE_STRING(SGainConverting, "When converting ADUs to electrons:");
RESOURCE_STRING(SGainUseGain, "Use the measured gain");
RESOURCE_STRING(SGainUseBias, "Use the measured bias");
RESOURCE_STRING(SGainShowImages, "Display working images when done");
RESOURCE_STRING(SGainBiasHistogram, "Bias Histogram");
RESOURCE_STRING(SGainDiffHistogram, "Difference Histogram");
RESOURCE_STRING(SGainMean, "Mean");
RESOURCE_STRING(SGainVariance, "Variance");
RESOURCE_STRING(SGainDifference, "Difference");
RESOURCE_STRING(SGainImage1, "Image 1");
RESOURCE_STRING(SGainImage2, "Image 2");
RESOURCE_STRING(SGainBiasMean, "Bias mean");
RESOURCE_STRING(SGainImage1Mean, "Image 1 mean");
RESOURCE_STRING(SGainImage2Mean, "Image 2 mean");
RESOURCE_STRING(SGainDiffVariance, "Difference variance");
RESOURCE_STRING(SGainCopy, "Copy");
RESOURCE_STRING(SGainCopyData, "Copy Data");
RESOURCE_STRING(SGainCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SGainRepeat, "&Repeat");
RESOURCE_STRING(SGainSkip, "&Skip");
RESOURCE_STRING(SGainBack, "< &Back");
RESOURCE_STRING(SGainNext, "&Next");
RESOURCE_STRING(SGainIgnore, "Ig&nore");
RESOURCE_STRING(SGainFinish, "&Finish");
RESOURCE_STRING(SGainCancel, "Cancel");

// Four decimals, as in the figures of the lists: 1.5 becomes 1.5000.
QString Fixed4(double Value) { return QString::fromStdString(Format("%1.4f", {Value})); }

// The profile the wizard captures with ("Image").
constexpr std::int32_t ImageProfile = 2;

// Gives null for a missing camera, a camera without parameters, an unknown ID and a parameter of
// another type alike, so callers need a single null check before using a feature.
template <class T>
T* FindParam(TZorvikCameraInterface* C, const TGUID& ID) {
    TZorvikParamsInterface* params = C ? C->Params() : nullptr;
    return params ? dynamic_cast<T*>(params->FindParam(ID)) : nullptr;
}

// The text is bound to its resource, so it follows a language switch without help from ApplyTexts.
QLabel* WrappedLabel(const TResourceString& Text) {
    auto* label = ResourceBound(new QLabel, Text);
    label->setWordWrap(true);
    return label;
}

// Runs a handler of a control; no exception leaves it.
template <class F>
void Guarded(F&& Handler) {
    try {
        Handler();
    } catch (...) {
        // Exceptions must not travel through Qt's event dispatch, so they are passed on here while
        // the catch block still holds them.
        HandleMainThreadException(std::current_exception());
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

TZorvikGainWizardForm::TZorvikGainWizardForm(TZorvikSystemInterface* ASystem, QWidget* Parent)
    : QDialog(Parent), fSystem(ASystem) {
    // The widgets have to exist before the camera is set, since SetCamera and the event handlers
    // end in code that changes buttons and pages.
    BuildWindow();
    if (fSystem) {
        fSystem->OnShutdown()->Add(this, &TZorvikGainWizardForm::HandleShutdown);
        fSystem->OnCameraDeleting()->Add(this, &TZorvikGainWizardForm::HandleCameraDeleting);
        fSystem->OnActiveCameraChange()->Add(this, &TZorvikGainWizardForm::HandleActiveCameraChange);
    }
    fTrackActiveCamera = true;
    // Takes the camera that is active already; later changes arrive through
    // HandleActiveCameraChange.
    SetCamera(fSystem ? fSystem->ActiveCamera() : nullptr);
}

// Profile values changed for the length of one capture. Each is optional because a camera may lack
// the parameter or not support the value; resetting fOverrides ends them together.
struct TZorvikGainWizardForm::TCaptureOverrides {
    std::optional<TProfileValueOverride<std::int64_t>> Exposure;
    std::optional<TProfileValueOverride<std::uint32_t>> Clearing, Output;
};

// The overrides go first, while the camera and the parameters they refer to can still be reached.
// After a system shutdown fSystem is null and its lists are left alone.
TZorvikGainWizardForm::~TZorvikGainWizardForm() {
    fOverrides.reset();
    Subscribe(false);
    if (fSystem) {
        fSystem->OnShutdown()->Remove(this, &TZorvikGainWizardForm::HandleShutdown);
        fSystem->OnCameraDeleting()->Remove(this, &TZorvikGainWizardForm::HandleCameraDeleting);
        fSystem->OnActiveCameraChange()->Remove(this, &TZorvikGainWizardForm::HandleActiveCameraChange);
    }
}

// Adds a titled page at the end of the stack. A null title leaves the label empty for pages whose
// heading depends on the state; ApplyLayout binds it then.
QWidget* TZorvikGainWizardForm::MakePage(const TResourceString* Title) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 8, 24, 8);
    auto* title = new QLabel;
    if (Title) BindResourceText(title, *Title);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: #1e3287;"));
    title->setWordWrap(true);
    layout->addWidget(title);
    // The count before the page is added is the index it will get, so a title and its page share
    // one index.
    fPageTitles[fPages->count()] = title;
    fPages->addWidget(page);
    return page;
}

// Builds an empty chart with a caption below it. The caller places Holder, which contains both,
// and keeps the returned view for FillChart, which finds the two axes made here again through the
// chart.
QChartView* TZorvikGainWizardForm::MakeChart(const TResourceString& FootTitle, QWidget*& Holder) {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(4, 4, 4, 0));
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    for (QValueAxis* axis : {x, y}) {
        axis->setGridLineVisible(false);
        axis->setMinorGridLineVisible(false);
        axis->setLinePen(QPen(Qt::black, 1, Qt::SolidLine));
        axis->setLabelsBrush(Qt::black);
        axis->setLabelFormat(QStringLiteral("%d"));
    }
    // The counts have no visible scale, as the shape of the histogram is what matters, but the
    // axis must exist for the series to attach to and starts at zero.
    y->setMin(0);
    y->setVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setFrameShape(QFrame::NoFrame);
    view->setMinimumHeight(150);

    Holder = new QWidget;
    auto* layout = new QVBoxLayout(Holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 1);
    auto* foot = ResourceBound(new QLabel, FootTitle);
    foot->setAlignment(Qt::AlignHCenter);
    layout->addWidget(foot);
    return view;
}

// Builds a read-only table whose first column holds the row captions; the Show methods fill the
// other columns by row index, so the order of Rows matters to them.
QTreeWidget* TZorvikGainWizardForm::MakeList(int Columns, const QStringList& Rows) {
    auto* list = new QTreeWidget;
    list->setColumnCount(Columns);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (const QString& row : Rows) list->addTopLevelItem(new QTreeWidgetItem(QStringList{row}));
    // The height is measured from a real row, so the rows are added before it. One spare row is
    // allowed for: two rows of 17 pixels give 17 * 3 + 4 = 55.
    list->setFixedHeight(list->sizeHintForRow(0) * (int(Rows.size()) + 1) + 4);
    return list;
}

// Gives a control a context menu. The menu is a child of the control and goes with it; the pair
// kept in fPopups lets PopupMenu find it again.
void TZorvikGainWizardForm::AddPopup(QWidget* Control,
                                     const QList<QPair<const TResourceString*, std::function<void()>>>& Items) {
    auto* menu = new QMenu(Control);
    for (const auto& item : Items) {
        // A copy, so that the connected handler owns its action after the Items list of the caller
        // is gone.
        std::function<void()> action = item.second;
        connect(ResourceBound(menu->addAction(QString()), *item.first), &QAction::triggered, this,
                [action] { Guarded(action); });
    }
    Control->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request comes in the control's own coordinates, while a popup is placed in screen
    // coordinates.
    connect(Control, &QWidget::customContextMenuRequested, this,
            [Control, menu](const QPoint& At) { menu->popup(Control->mapToGlobal(At)); });
    fPopups.append({Control, menu});
}

void TZorvikGainWizardForm::BuildWindow() {
    BindResourceText(this, SGainWizardCaption);
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    fTitle = ResourceBound(new QLabel, SGainWizardCaption);
    fTitle->setContentsMargins(16, 10, 16, 6);
    outer->addWidget(fTitle);
    fPages = new QStackedWidget;
    outer->addWidget(fPages, 1);
    // Each call takes the next index in the stack, and SetState and Page use TWizardPage values as
    // indexes. The order of these calls must therefore stay that of the enum.
    BuildBeginPage();
    BuildBiasPreparationPage();
    BuildBiasResultPage();
    BuildBiasProblemPage();
    BuildPairPreparationPage();
    BuildPairResultPage();
    BuildPairProblemPage();
    BuildFinalPage();
    BuildButtonBar(outer);
    AddCopyMenus();

    setFixedSize(560, 520);
    // Registered for language switches, because some texts are set once by value and do not follow
    // their resource.
    LanguageTexts(this)->Add([this] { ApplyTexts(); });
    // Comes last, since it lays out pages, lists and buttons that the calls above create.
    SetState(wsBegin);
}

// A hint with the information icon before it.
QWidget* TZorvikGainWizardForm::MakeInstruction(const TResourceString& Text) {
    auto* row = new QWidget;
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
    rl->addWidget(icon);
    rl->addWidget(WrappedLabel(Text), 1);
    return row;
}

// The page before you begin.
void TZorvikGainWizardForm::BuildBeginPage() {
    QWidget* page = MakePage(&SGainBeginTitle);
    // The cast holds because MakePage gives each page a QVBoxLayout.
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    l->addWidget(WrappedLabel(SGainBegin0));
    for (const TResourceString* s : {&SGainBegin1, &SGainBegin2, &SGainBegin3}) l->addWidget(WrappedLabel(*s));
    l->addStretch(1);
}

// The page the bias frames: preparing.
void TZorvikGainWizardForm::BuildBiasPreparationPage() {
    QWidget* page = MakePage(&SGainBiasPrepTitle);
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    auto* info = ResourceBound(new QGroupBox, SGainInformation);
    auto* il = new QVBoxLayout(info);
    il->addWidget(WrappedLabel(SGainBiasPrepInfo));
    l->addWidget(info);
    l->addWidget(WrappedLabel(SGainBiasPrep1));
    l->addWidget(WrappedLabel(SGainPressNext));
    l->addStretch(1);
}

// The page the bias frames: their histogram and figures.
void TZorvikGainWizardForm::BuildBiasResultPage() {
    // This page serves both the waiting and the result state, so it has no fixed title.
    QWidget* page = MakePage(nullptr);
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    fBiasProgress = new QProgressBar;
    fBiasProgress->setRange(0, 100);
    l->addWidget(fBiasProgress);
    // The holder is kept as a member so that the chart and its caption can be hidden together
    // while a capture runs.
    fBiasChart = MakeChart(SGainBiasHistogram, fBiasChartHolder);
    l->addWidget(fBiasChartHolder, 1);
    // These captions are plain copies of the resource texts, so ApplyTexts sets them again by row
    // after a language switch.
    fBiasList = MakeList(2, {ResourceText(SGainMean), ResourceText(SGainVariance)});
    l->addWidget(fBiasList);
    fBiasInstruction = MakeInstruction(SGainBiasResultHint);
    l->addWidget(fBiasInstruction);
}

// The page the bias frames: when they look wrong.
void TZorvikGainWizardForm::BuildBiasProblemPage() {
    QWidget* page = MakePage(&SGainBiasProblemTitle);
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    l->addWidget(WrappedLabel(SGainProblemDescription));
    // Nothing on this page is shown or hidden by state, so the holder needs no member; the page
    // owns it once it is in the layout.
    QWidget* holder = nullptr;
    fBiasProblemChart = MakeChart(SGainBiasHistogram, holder);
    l->addWidget(holder, 1);
    l->addWidget(WrappedLabel(SGainBiasProblem1));
    l->addWidget(WrappedLabel(SGainBiasProblem2));
}

// The page the image pair: preparing.
void TZorvikGainWizardForm::BuildPairPreparationPage() {
    QWidget* page = MakePage(&SGainFlatsPrepTitle);
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    for (const TResourceString* s : {&SGainFlatsPrep1, &SGainFlatsPrep2, &SGainFlatsPrep3})
        l->addWidget(WrappedLabel(*s));
    auto* info = ResourceBound(new QGroupBox, SGainInformation);
    auto* il = new QVBoxLayout(info);
    il->addWidget(WrappedLabel(SGainFlatsPrepInfo));
    l->addWidget(info);
    l->addStretch(1);
}

// The page the image pair: the difference's histogram and figures.
void TZorvikGainWizardForm::BuildPairResultPage() {
    QWidget* page = MakePage(nullptr);
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    fPairProgress = new QProgressBar;
    fPairProgress->setRange(0, 100);
    l->addWidget(fPairProgress);
    fDiffChart = MakeChart(SGainDiffHistogram, fDiffChartHolder);
    l->addWidget(fDiffChartHolder, 1);
    // Row 0 is a heading row: its first cell stays empty and the two cells beside it name the
    // columns. The figures therefore start in row 1.
    fPairList = MakeList(3, {QString(), ResourceText(SGainDifference), ResourceText(SGainImage1), ResourceText(SGainImage2)});
    fPairList->topLevelItem(0)->setText(1, ResourceText(SGainMean));
    fPairList->topLevelItem(0)->setText(2, ResourceText(SGainVariance));
    l->addWidget(fPairList);
    fPairInstruction = MakeInstruction(SGainPairResultHint);
    l->addWidget(fPairInstruction);
}

// The page the image pair: when it looks wrong.
void TZorvikGainWizardForm::BuildPairProblemPage() {
    QWidget* page = MakePage(&SGainPairProblemTitle);
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    // Kept as a member because the same page explains different problems; EvaluatePair and
    // ComputeGain bind the matching text before showing it.
    fPairProblemText = WrappedLabel(SGainProblemDescription);
    l->addWidget(fPairProblemText);
    QWidget* holder = nullptr;
    fPairProblemChart = MakeChart(SGainDiffHistogram, holder);
    l->addWidget(holder, 1);
    for (const TResourceString* s : {&SGainPairProblem1, &SGainPairProblem2, &SGainPairProblem3})
        l->addWidget(WrappedLabel(*s));
}

// The page the gain found and what to do with it.
void TZorvikGainWizardForm::BuildFinalPage() {
    QWidget* page = MakePage(&SGainFinalTitle);
    auto* l = static_cast<QVBoxLayout*>(page->layout());
    fResultLabel = new QLabel;
    QFont bold = fResultLabel->font();
    bold.setBold(true);
    fResultLabel->setFont(bold);
    l->addWidget(fResultLabel);
    fDetailsLabel = ResourceBound(new QLabel, SGainDetails);
    l->addWidget(fDetailsLabel);
    // ShowFinalResult and ApplyTexts address these rows by index, so a change of their order has
    // to be made in all three places.
    fFinalList = MakeList(2, {ResourceText(SGainBiasMean), ResourceText(SGainImage1Mean), ResourceText(SGainImage2Mean),
                              ResourceText(SGainDiffVariance)});
    l->addWidget(fFinalList);
    l->addWidget(ResourceBound(new QLabel, SGainConverting));
    fUseGain = ResourceBound(new QCheckBox, SGainUseGain);
    fUseBias = ResourceBound(new QCheckBox, SGainUseBias);
    fShowImages = ResourceBound(new QCheckBox, SGainShowImages);
    // Set once when the window is built. A new pass does not touch the boxes, so the user's
    // choices last as long as the window.
    fUseGain->setChecked(true);
    fUseBias->setChecked(true);
    for (QCheckBox* box : {fUseGain, fUseBias, fShowImages}) l->addWidget(box);
    l->addStretch(1);
}

// Back, Next, Cancel, Finish, Repeat and Skip under a line.
void TZorvikGainWizardForm::BuildButtonBar(QVBoxLayout* Outer) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Outer->addWidget(line);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 10);
    // Listed in the order of TWizardButton, as the index is cast to the button's kind below. The
    // order on screen is set separately when the buttons join the bar.
    const TResourceString* captions[] = {&SGainBack, &SGainNext, &SGainCancel, &SGainFinish, &SGainRepeat, &SGainSkip};
    for (int i = 0; i < 6; ++i) {
        fButtons[i] = ResourceBound(new QPushButton, *captions[i]);
        // Push buttons in a dialog are auto-default otherwise, and pressing Enter could then start
        // a capture or leave a page unasked.
        fButtons[i]->setAutoDefault(false);
        const auto kind = TWizardButton(i);
        connect(fButtons[i], &QPushButton::clicked, this, [this, kind] { Guarded([&] { ButtonClicked(kind); }); });
    }
    bar->addWidget(fButtons[wbRepeat]);
    bar->addWidget(fButtons[wbSkip]);
    bar->addStretch(1);
    bar->addWidget(fButtons[wbBack]);
    bar->addWidget(fButtons[wbNext]);
    bar->addWidget(fButtons[wbFinish]);
    bar->addWidget(fButtons[wbCancel]);
    Outer->addLayout(bar);

}

// The copy menus of the charts, the lists and the result.
void TZorvikGainWizardForm::AddCopyMenus() {
    // The actions read fMeasurement when the menu item is chosen, so they copy the figures of that
    // moment and not those of construction.
    AddPopup(fBiasChart, {{&SGainCopyData, [this] { CopyChartData(true); }},
                          {&SGainCopyGraphic, [this] { CopyChartGraphic(fBiasChart); }}});
    AddPopup(fDiffChart, {{&SGainCopyData, [this] { CopyChartData(false); }},
                          {&SGainCopyGraphic, [this] { CopyChartGraphic(fDiffChart); }}});
    AddPopup(fBiasList, {{&SGainCopy, [this] { SetClipboardText(fMeasurement.BiasListText()); }}});
    AddPopup(fPairList, {{&SGainCopy, [this] { SetClipboardText(fMeasurement.PairListText()); }}});
    AddPopup(fResultLabel, {{&SGainCopy, [this] { SetClipboardText(fMeasurement.GainText()); }}});
    AddPopup(fFinalList, {{&SGainCopy, [this] { SetClipboardText(fMeasurement.FinalListText()); }}});
    AddPopup(fDetailsLabel, {{&SGainCopy, [] {}}});

}

QPushButton* TZorvikGainWizardForm::Button(TWizardButton Kind) const { return fButtons[Kind]; }
QWidget* TZorvikGainWizardForm::Page(TWizardPage Kind) const { return fPages->widget(Kind); }
QWidget* TZorvikGainWizardForm::CurrentPage() const { return fPages->currentWidget(); }
QString TZorvikGainWizardForm::PageTitle() const { return fPageTitles[fPages->currentIndex()]->text(); }

// A linear search over the few controls with menus; null for a control that has none.
QMenu* TZorvikGainWizardForm::PopupMenu(QWidget* Control) const {
    for (const auto& p : fPopups)
        if (p.first == Control) return p.second;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Showing and closing

void TZorvikGainWizardForm::showEvent(QShowEvent* Event) {
    // a window restored by the desktop goes on with its pass
    if (Event->spontaneous()) {
        QDialog::showEvent(Event);
        return;
    }
    // Showing the window anew starts from the beginning: the earlier images are freed, so the
    // flags that would let a step be skipped are cleared as well.
    ResetPass();
    fCanSkipBias = fCanSkipImages = false;
    SetState(wsBegin);
    // centred on the window in front of it (the main window), else the screen
    QWidget* over = parentWidget() ? parentWidget() : QApplication::activeWindow();
    // Centring the window on itself would leave it where it is, so the screen is used instead.
    if (over == this) over = nullptr;
    const QRect area = over ? over->frameGeometry() : screen()->availableGeometry();
    // Moves the centre of the window onto the centre of the area. For an area of 1000 by 800 at
    // (100, 100) the centre is (599, 499); a window of 560 by 520 has its centre at (279, 259), so
    // its corner goes to (320, 240).
    move(area.center() - rect().center());
    QDialog::showEvent(Event);
}

// Closing drops the images, so whatever is to be handed over must be handed over before close is
// called, as Finish does.
void TZorvikGainWizardForm::closeEvent(QCloseEvent* Event) {
    ResetPass();
    QDialog::closeEvent(Event);
}

// Escape arrives here, and QDialog's close event calls it too while the window is visible. A
// second ResetPass does no harm: it finds the pass cleared and just raises fPass again.
void TZorvikGainWizardForm::reject() {
    ResetPass();
    QDialog::reject();
}

// Forgets the pass without stopping the camera. With the wait flags cleared, HandleImageCapture
// ignores a frame that still arrives, and the new pass number voids a second capture already
// queued. The state is left to the caller.
void TZorvikGainWizardForm::ResetPass() {
    ++fPass;
    fBiasCaptureWait = fImageCaptureWait = fFrameOutstanding = false;
    fOverrides.reset();
    fImageCaptureCount = 0;
    fMeasurement.FreeImages();
}

// ---------------------------------------------------------------------------
// The camera

void TZorvikGainWizardForm::Subscribe(bool Add) {
    // Adding and removing go through the same list of events, so the two cannot drift apart.
    // Removal works on fCamera, so it has to run before the member is given another camera.
    if (!fCamera) return;
    using Self = TZorvikGainWizardForm;
    const auto each = [&](TZorvikCameraEvents* List, void (Self::*Handler)(TZorvikCameraInterface*)) {
        if (Add)
            List->Add(this, Handler);
        else
            List->Remove(this, Handler);
    };
    each(fCamera->OnOpen(), &Self::HandleOpen);
    each(fCamera->OnClosing(), &Self::HandleClosing);
    each(fCamera->OnAutoExposeChange(), &Self::HandleStateChange);
    each(fCamera->OnImageChange(), &Self::HandleImageChange);
    each(fCamera->OnMovieChange(), &Self::HandleStateChange);
    // Frames come with a different handler signature, so this list cannot go through the helper
    // above.
    if (Add)
        fCamera->OnImageFrame()->Add(this, &Self::HandleImageCapture);
    else
        fCamera->OnImageFrame()->Remove(this, &Self::HandleImageCapture);
}

// Fetches the parameter pointers again, or clears them when there is no open camera. Acquire takes
// a null pointer as a setting the camera does not have.
void TZorvikGainWizardForm::LookUpParams() {
    // the parameters they change may go
    fOverrides.reset();
    const bool open = fCamera && fCamera->IsOpen();
    TZorvikCameraInterface* c = open ? fCamera : nullptr;
    fReadoutParam = FindParam<TZorvikParamReadout>(c, TZorvikParamReadout::Identity);
    fExposureTimeParam = FindParam<TZorvikParamExposureTime>(c, TZorvikParamExposureTime::Identity);
    fClearModeParam = FindParam<TZorvikParamEnum>(c, TZorvikParams::ClearingModeID);
    fColorOutputParam = FindParam<TZorvikParamColorOutput>(c, TZorvikParamColorOutput::Identity);
}

// Changes the camera and hides the window, since images of one camera say nothing about another.
// Setting the same camera again returns early and disturbs no pass.
void TZorvikGainWizardForm::SetCamera(TZorvikCameraInterface* C) {
    if (C == fCamera) return;
    // The order matters: the old camera's events are removed while fCamera still names it, and the
    // new one's are added once its parameters are known, so no handler runs with pointers of the
    // old camera.
    Subscribe(false);
    fCamera = C;
    LookUpParams();
    Subscribe(true);
    ResetPass();
    hide();
}

void TZorvikGainWizardForm::HandleShutdown(TZorvikSystemInterface*) {
    SetCamera(nullptr);
    // SetCamera returns at once when there was no camera, so the pass is reset and the window
    // hidden here as well.
    ResetPass();
    hide();
    // The system clears its shutdown list after sending it; the window follows
    // no system from here on.
    if (fSystem) {
        fSystem->OnCameraDeleting()->Remove(this, &TZorvikGainWizardForm::HandleCameraDeleting);
        fSystem->OnActiveCameraChange()->Remove(this, &TZorvikGainWizardForm::HandleActiveCameraChange);
    }
    // The destructor and HandleActiveCameraChange test this pointer, so neither uses the system
    // after its shutdown.
    fSystem = nullptr;
}

void TZorvikGainWizardForm::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    // The camera goes: nothing of it may be used afterwards.
    if (Sender == fCamera) SetCamera(nullptr);
}

void TZorvikGainWizardForm::HandleActiveCameraChange(TZorvikCameraInterface*) {
    // With tracking off the window keeps its camera whichever one becomes active.
    if (fTrackActiveCamera && fSystem) SetCamera(fSystem->ActiveCamera());
}

void TZorvikGainWizardForm::HandleOpen(TZorvikCameraInterface*) {
    // Before the camera is open the parameter pointers are null, so they are looked up now.
    LookUpParams();
    RefreshButtons();
}

void TZorvikGainWizardForm::HandleClosing(TZorvikCameraInterface*) {
    // Ends the overrides and replaces the parameter pointers before the capture is given up.
    LookUpParams();
    // A capture under way cannot finish: back to where it started.
    if (fBiasCaptureWait || fImageCaptureWait) AbandonCapture();
    RefreshButtons();
}

// Auto exposure and movies occupy the camera too, so their start and end decide whether a capture
// may be asked for.
void TZorvikGainWizardForm::HandleStateChange(TZorvikCameraInterface*) { RefreshButtons(); }

void TZorvikGainWizardForm::HandleImageChange(TZorvikCameraInterface*) {
    // The end of an image capture means one of two things below: with a frame still outstanding it
    // failed; with one image of the pair stored, the second is due.
    const bool imageOver = fCamera && !fCamera->States().Contains(csImage);
    // A capture that ended without its frame (aborted, failed).
    if (fFrameOutstanding && imageOver) AbandonCapture();
    // The first image of a pair came and the camera has finished its capture
    // (the driver let go of it): the second starts after this change's
    // handlers have run.
    if (imageOver && fImageCaptureWait && fImageCaptureCount == 1 && !fFrameOutstanding) {
        // The window may be deleted before the queued call runs, and the pointer is null then. The
        // pass number covers a window that still exists but was closed, reset or restarted
        // meanwhile.
        QPointer<TZorvikGainWizardForm> self(this);
        const std::uint64_t pass = fPass;
        // The conditions are tested again inside, because events handled between queuing and
        // running can end the wait or start another capture.
        TThread::ForceQueue(nullptr, [self, pass] {
            if (self && self->fPass == pass && self->fImageCaptureWait && self->fImageCaptureCount == 1 &&
                !self->fFrameOutstanding)
                Guarded([&] { self->StartPairCapture(true); });
        });
    }
    RefreshButtons();
}

void TZorvikGainWizardForm::HandleImageCapture(TZorvikCameraInterface*, TArray Frame, TFrameContext FrameContext,
                                               bool& Handled) {
    // Frames asked for by other parts of the program pass through this event too. Acquire gives
    // this window as the call context, and the cast compares the same base address that was passed
    // there.
    if (FrameContext.CallContext != static_cast<TObject*>(this)) return;
    if (!fBiasCaptureWait && !fImageCaptureWait) return;  // not asked for (any more): the camera frees it
    // Claims the frame, so from here on each path has to take it, even one without pixels.
    Handled = true;
    // Cleared before the camera reports the end of the capture; otherwise HandleImageChange would
    // take a successful capture for a failed one.
    fFrameOutstanding = false;
    // The changed settings are needed up to the arrival of the frame and no longer. The second
    // image of a pair sets them again in Acquire.
    fOverrides.reset();
    const bool pixels = Frame.Data() != nullptr && !Frame.IsNull();
    if (!pixels) {
        // Nothing to measure: the earlier images stay, the capture ends.
        TGainWorkingImage discard;
        // The frame was claimed above, so a local image takes it and goes at the end of this
        // block, leaving the measurement's images untouched.
        discard.Take(Frame, FrameContext.Metadata);
        AbandonCapture();
        return;
    }
    if (fBiasCaptureWait) {
        fMeasurement.Bias().Take(Frame, FrameContext.Metadata);
        fCanSkipBias = true;
        // The wait ends before the evaluation, which moves the wizard out of its waiting state.
        fBiasCaptureWait = false;
        EvaluateBias();
    } else if (fImageCaptureCount == 0) {
        fMeasurement.Image1().Take(Frame, FrameContext.Metadata);
        // Marks the pair as half done. The wait flag stays set, and both together are what
        // HandleImageChange looks for before it queues the second capture.
        fImageCaptureCount = 1;
        // The second capture starts once the camera has finished this one
        // (HandleImageChange).
    } else {
        fMeasurement.Image2().Take(Frame, FrameContext.Metadata);
        fImageCaptureCount = 2;
        // From now on the preparation page offers Skip, which returns to these results without a
        // new capture.
        fCanSkipImages = true;
        fImageCaptureWait = false;
        EvaluatePair();
    }
}

// ---------------------------------------------------------------------------
// The walk

void TZorvikGainWizardForm::ButtonClicked(TWizardButton Kind) {
    // What a button does depends on fState; a combination without a case does nothing, so a stray
    // click in a waiting state is harmless.
    switch (Kind) {
    case wbCancel: close(); return;
    case wbFinish: Finish(); return;
    case wbRepeat:
        if (fState == wsBiasResult || fState == wsBiasProblem) StartBiasCapture();
        else if (fState == wsFlatsResult || fState == wsFlatsProblem) StartPairCapture(false);
        return;
    case wbSkip:
        // Shows the earlier results again. The flag is tested here too and not left to the
        // visibility of the button.
        if (fState == wsBiasPrep && fCanSkipBias) SetState(wsBiasResult);
        else if (fState == wsFlatsPrep && fCanSkipImages) SetState(wsFlatsResult);
        return;
    case wbBack:
        switch (fState) {
        case wsBiasPrep: SetState(wsBegin); break;
        case wsBiasResult: case wsBiasProblem: SetState(wsBiasPrep); break;
        case wsFlatsPrep: SetState(wsBiasResult); break;
        case wsFlatsResult: case wsFlatsProblem: SetState(wsFlatsPrep); break;
        case wsFinalResult: SetState(wsFlatsResult); break;
        default: break;
        }
        return;
    case wbNext:
        switch (fState) {
        case wsBegin: SetState(wsBiasPrep); break;
        case wsBiasPrep: StartBiasCapture(); break;
        case wsBiasResult: case wsBiasProblem: SetState(wsFlatsPrep); break;
        case wsFlatsPrep: StartPairCapture(false); break;
        case wsFlatsResult: ComputeGain(); break;
        // Ignoring a problem leads to the result page, not past it: Next there runs ComputeGain,
        // which can still send the user back to the problem page.
        case wsFlatsProblem: SetState(wsFlatsResult); break;
        default: break;
        }
        return;
    }
}

void TZorvikGainWizardForm::SetState(TWizardState AState) {
    fState = AState;
    // Indexed by TWizardState, one entry for each state in enum order. A page appears twice in a
    // row where waiting and result share it, so a new state needs its entry at the matching place.
    static constexpr TWizardPage pages[] = {wpBegin,       wpBiasPrep,    wpBiasResult,   wpBiasResult,
                                            wpBiasProblem, wpFlatsPrep,   wpFlatsResult,  wpFlatsResult,
                                            wpFlatsProblem, wpFinalResult};
    fPages->setCurrentIndex(pages[AState]);
    // The layout comes first and sets the buttons by state; RefreshButtons then takes some away if
    // the camera is busy.
    ApplyLayout();
    RefreshButtons();
}

// Derives buttons and visible parts from fState and the skip flags alone. It also runs on camera
// events within a state, so it must give the same result when repeated.
void TZorvikGainWizardForm::ApplyLayout() {
    QPushButton* back = fButtons[wbBack];
    QPushButton* next = fButtons[wbNext];
    QPushButton* repeat = fButtons[wbRepeat];
    QPushButton* skip = fButtons[wbSkip];
    // Starts from everything enabled and withdraws from there, so nothing disabled for an earlier
    // state or a busy camera lingers.
    for (QPushButton* b : fButtons) b->setEnabled(true);
    // Undoes the Ignore caption that a problem page gave this button.
    BindResourceText(next, SGainNext);
    repeat->setVisible(false);
    skip->setVisible(false);
    // Back has nowhere to go from the first page, Next none from the last;
    // Finish hands over only a computed gain.
    back->setEnabled(fState != wsBegin);
    next->setEnabled(fState != wsFinalResult);
    fButtons[wbFinish]->setEnabled(fState == wsFinalResult);

    const bool wait = fState == wsBiasWait || fState == wsFlatsWait;
    // While waiting, even Cancel is off; the state is left when the frame comes or AbandonCapture
    // runs.
    if (wait)
        for (QPushButton* b : {back, next, fButtons[wbCancel], fButtons[wbFinish]}) b->setEnabled(false);
    switch (fState) {
    case wsBiasPrep:
        skip->setVisible(fCanSkipBias);
        skip->setEnabled(fCanSkipBias);
        break;
    case wsFlatsPrep:
        skip->setVisible(fCanSkipImages);
        skip->setEnabled(fCanSkipImages);
        break;
    case wsBiasResult:
    case wsFlatsResult:
    case wsBiasProblem:
    case wsFlatsProblem: repeat->setVisible(true); break;
    default: break;
    }
    if (fState == wsBiasProblem || fState == wsFlatsProblem) BindResourceText(next, SGainIgnore);

    // One page, two looks: while waiting the progress bar stands alone, afterwards the chart, the
    // figures and the hint replace it.
    if (fState == wsBiasWait || fState == wsBiasResult) {
        const bool result = fState == wsBiasResult;
        BindResourceText(fPageTitles[wpBiasResult], result ? SGainBiasAcquired : SGainAcquiringBias);
        fBiasProgress->setValue(0);
        fBiasProgress->setVisible(!result);
        for (QWidget* w : {fBiasChartHolder, static_cast<QWidget*>(fBiasList), fBiasInstruction}) w->setVisible(result);
    }
    if (fState == wsFlatsWait || fState == wsFlatsResult) {
        const bool result = fState == wsFlatsResult;
        BindResourceText(fPageTitles[wpFlatsResult], result ? SGainPairAcquired : SGainAcquiringPair);
        fPairProgress->setValue(0);
        fPairProgress->setVisible(!result);
        for (QWidget* w : {fDiffChartHolder, static_cast<QWidget*>(fPairList), fPairInstruction}) w->setVisible(result);
    }
}

void TZorvikGainWizardForm::ApplyTexts() {
    // the bound texts are set by the switch; the lists' captions and the result are not bound
    const std::pair<QTreeWidget*, std::vector<const TResourceString*>> lists[] = {
        {fBiasList, {&SGainMean, &SGainVariance}},
        {fPairList, {nullptr, &SGainDifference, &SGainImage1, &SGainImage2}},
        {fFinalList, {&SGainBiasMean, &SGainImage1Mean, &SGainImage2Mean, &SGainDiffVariance}}};
    // Rows are matched by position. The null entry is the heading row of the pair list, whose
    // first cell has no caption; its column names follow below.
    for (const auto& [list, rows] : lists)
        for (std::size_t i = 0; i < rows.size() && int(i) < list->topLevelItemCount(); ++i)
            if (rows[i]) list->topLevelItem(int(i))->setText(0, ResourceText(*rows[i]));
    fPairList->topLevelItem(0)->setText(1, ResourceText(SGainMean));
    fPairList->topLevelItem(0)->setText(2, ResourceText(SGainVariance));
    // A gain already shown is formatted again in the new language. Before that the placeholder is
    // replaced, giving for instance "The system gain is 0.000 e / ADU".
    if (fGainShown)
        fResultLabel->setText(QString::fromStdString(Format(LoadResString(SGainResult), {fMeasurement.SystemGain()})));
    else
        fResultLabel->setText(ResourceText(SGainResult).replace(QStringLiteral("%1.4f"), QStringLiteral("0.000")));
}

void TZorvikGainWizardForm::RefreshButtons() {
    // The camera is busy, perhaps with a live view or movie started elsewhere, so the buttons that
    // lead on or capture are off. Cancel and Finish keep their state.
    if (fCamera && fCamera->States().Contains(csAcquiring)) {
        for (TWizardButton b : {wbNext, wbBack, wbRepeat, wbSkip}) fButtons[b]->setEnabled(false);
        return;
    }
    // The waiting layout is already in place, and applying it again would set the progress bar
    // back to zero.
    if (fState == wsBiasWait || fState == wsFlatsWait) return;
    // Builds the buttons afresh from the state, which restores those disabled while the camera was
    // busy.
    ApplyLayout();
}

// Starts one capture under temporary settings. On false the wizard has already been put back to
// its preparation page by AbandonCapture, so callers need not act on the result.
bool TZorvikGainWizardForm::Acquire(bool BiasExposure) {
    // Set before the camera is asked, because its events may arrive during the call and rely on
    // this flag.
    fFrameOutstanding = true;
    // Remembered so that CanEvaluate can tell a camera that never had a readout parameter from one
    // that lost it during the capture.
    fCaptureHadReadout = fReadoutParam != nullptr;
    // Earlier overrides end before new ones are made, so two never hold the same profile value at
    // once.
    fOverrides.reset();
    fOverrides = std::make_unique<TCaptureOverrides>();
    TCaptureOverrides& o = *fOverrides;
    // The bias image alone is taken with a zero exposure; the pair keeps the exposure time of the
    // profile.
    if (BiasExposure && fExposureTimeParam) o.Exposure.emplace(fExposureTimeParam, ImageProfile, 0);
    const auto preExposure = static_cast<std::uint32_t>(TZorvikClearMode::PreExposure);
    if (fClearModeParam && fClearModeParam->Supports(preExposure))
        o.Clearing.emplace(fClearModeParam, ImageProfile, preExposure);
    // Raw output where the camera offers it, since the pair is measured on grey 16-bit images.
    if (fColorOutputParam && fColorOutputParam->Supports(coRaw)) o.Output.emplace(fColorOutputParam, ImageProfile, coRaw);
    // This window is passed as the call context, by which HandleImageCapture recognises its own
    // frames.
    fCamera->AcquireImage(ImageProfile, this);
    // A capture that did not start (the camera refused it, or was busy) sends
    // no frame.
    if (fFrameOutstanding && !fCamera->States().Contains(csImage)) {
        AbandonCapture();
        return false;
    }
    return true;
}

// Without an open, idle camera nothing is captured and the preparation page is shown, from which
// the user can try again.
void TZorvikGainWizardForm::StartBiasCapture() {
    if (!fCamera || !fCamera->IsOpen() || fCamera->IsAcquiring()) {
        SetState(wsBiasPrep);
        return;
    }
    // The waiting state and its flag are set before Acquire. If the capture does not start,
    // AbandonCapture moves back from exactly this state; setting it afterwards would leave the
    // wizard waiting for no frame.
    SetState(wsBiasWait);
    fImageCaptureWait = false;
    fBiasCaptureWait = true;
    Acquire(true);
}

// Runs twice for a pair: from a button with Second false, then queued by HandleImageChange with
// Second true. The count of stored images, not this argument, decides where a frame is put.
void TZorvikGainWizardForm::StartPairCapture(bool Second) {
    if (!fCamera || !fCamera->IsOpen() || fCamera->IsAcquiring()) {
        // The second capture can fail here with the wait still set from the first, so it is
        // cleared or the next image event would try again.
        fImageCaptureWait = false;
        SetState(wsFlatsPrep);
        return;
    }
    // A new pair starts from its first image, also after an interrupted one.
    if (!Second) fImageCaptureCount = 0;
    // The second image finds the waiting page already shown and does not lay it out again.
    if (fState != wsFlatsWait) SetState(wsFlatsWait);
    fBiasCaptureWait = false;
    fImageCaptureWait = true;
    Acquire(false);
}

void TZorvikGainWizardForm::AbandonCapture() {
    // Worked out before the flags are cleared, as it decides which preparation page to return to.
    const bool bias = fBiasCaptureWait || fState == wsBiasWait;
    // Voids a second capture that is queued but has not run yet.
    ++fPass;
    fBiasCaptureWait = fImageCaptureWait = fFrameOutstanding = false;
    fOverrides.reset();
    fImageCaptureCount = 0;
    // Outside a waiting state the page stays as it is, so a late event cannot pull the user away
    // from results.
    if (fState == wsBiasWait || fState == wsFlatsWait) SetState(bias ? wsBiasPrep : wsFlatsPrep);
}

// For example, a camera that had a readout parameter at the start and has none now fails the test,
// while one that never had it passes.
bool TZorvikGainWizardForm::CanEvaluate() const {
    // The camera closed, or lost its readout, since the capture started.
    return fCamera && fCamera->IsOpen() && (!fCaptureHadReadout || fReadoutParam);
}

void TZorvikGainWizardForm::EvaluateBias() {
    // CanEvaluate stands first because it also proves fCamera non-null for the call after it.
    // Either failure returns to the preparation page for another try.
    if (!CanEvaluate() || !fMeasurement.EvaluateBias(ReadoutBits(fCamera->Params(), ImageProfile))) {
        SetState(wsBiasPrep);
        return;
    }
    ShowBiasResult();
    SetState(wsBiasResult);
}

void TZorvikGainWizardForm::EvaluatePair() {
    if (!CanEvaluate()) {
        SetState(wsFlatsPrep);
        return;
    }
    // The bit depth comes from the readout settings of the profile the images were captured with.
    switch (fMeasurement.EvaluatePair(ReadoutBits(fCamera->Params(), ImageProfile))) {
    case TGainPairResult::Missing: SetState(wsFlatsPrep); return;
    case TGainPairResult::Mismatch:
        BindResourceText(fPairProblemText, SGainMismatch);
        // An empty chart replaces a histogram left from an earlier pair, which would not belong to
        // this message.
        FillChart(fPairProblemChart, TGainChartData());
        SetState(wsFlatsProblem);
        return;
    case TGainPairResult::NoVariance:
        // The figures are filled in even though no gain can follow, because Ignore leads to the
        // page that shows them.
        ShowPairResult();
        BindResourceText(fPairProblemText, SGainNoVariance);
        FillChart(fPairProblemChart, fMeasurement.DiffChart());
        SetState(wsFlatsProblem);
        return;
    case TGainPairResult::Ready:
        ShowPairResult();
        SetState(wsFlatsResult);
        return;
    }
}

// Moves to the final page only when the measurement yields a gain; otherwise the user lands on the
// problem page with the difference histogram and can capture again.
void TZorvikGainWizardForm::ComputeGain() {
    if (!fMeasurement.ComputeGain()) {
        BindResourceText(fPairProblemText, SGainNoVariance);
        FillChart(fPairProblemChart, fMeasurement.DiffChart());
        SetState(wsFlatsProblem);
        return;
    }
    ShowFinalResult();
    SetState(wsFinalResult);
}

void TZorvikGainWizardForm::Finish() {
    if (fState != wsFinalResult) return;
    // Null when the camera has gone; HandOver gets the pointer as it is.
    TZorvikApplicationUtilsInterface* utils = fCamera ? fCamera->ApplicationUtils() : nullptr;
    // Must come before close, which frees the working images the user may have asked to see.
    fMeasurement.HandOver(utils, fUseGain->isChecked(), fUseBias->isChecked(), fShowImages->isChecked());
    close();
}

// ---------------------------------------------------------------------------
// Results

void TZorvikGainWizardForm::ShowBiasResult() {
    fBiasList->topLevelItem(0)->setText(1, Fixed4(fMeasurement.BiasMean()));
    fBiasList->topLevelItem(1)->setText(1, Fixed4(fMeasurement.BiasVariance()));
    FillChart(fBiasChart, fMeasurement.BiasChart());
}

void TZorvikGainWizardForm::ShowPairResult() {
    // Row 0 holds the column names. The difference has a mean and a variance, the two images a
    // mean alone, so their last cells stay empty.
    fPairList->topLevelItem(1)->setText(1, Fixed4(fMeasurement.DiffMean()));
    fPairList->topLevelItem(1)->setText(2, Fixed4(fMeasurement.DiffVariance()));
    fPairList->topLevelItem(2)->setText(1, Fixed4(fMeasurement.Image1Mean()));
    fPairList->topLevelItem(3)->setText(1, Fixed4(fMeasurement.Image2Mean()));
    FillChart(fDiffChart, fMeasurement.DiffChart());
}

void TZorvikGainWizardForm::ShowFinalResult() {
    // Tells ApplyTexts to format the number again on a language switch rather than show the
    // placeholder.
    fGainShown = true;
    fResultLabel->setText(QString::fromStdString(Format(LoadResString(SGainResult), {fMeasurement.SystemGain()})));
    // In the order of the rows made in BuildFinalPage.
    const double values[] = {fMeasurement.BiasMean(), fMeasurement.Image1Mean(), fMeasurement.Image2Mean(),
                             fMeasurement.DiffVariance()};
    for (int i = 0; i < 4; ++i) fFinalList->topLevelItem(i)->setText(1, Fixed4(values[i]));
}

// Replaces the histogram in a chart and fits both axes to it. Data without counts gives an empty
// chart, not an error.
void TZorvikGainWizardForm::FillChart(QChartView* View, const TGainChartData& Data) {
    QChart* chart = View->chart();
    // Deletes the old series but leaves the axes, which are used again below.
    chart->removeAllSeries();
    auto* x = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0));
    auto* y = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    // Uses the shorter of the two lists, so neither is read past its end.
    const qsizetype n = std::min(Data.Starts.size(), Data.Counts.size());
    // Stairs: each count runs from its start to the next start.
    auto* upper = new QLineSeries;
    QList<QPointF> points;
    points.reserve(2 * n);
    double top = 0;
    for (qsizetype k = 0; k < n; ++k) {
        // Two points for each count draw a flat step. Starts 10, 12, 14 with counts 3, 5, 1 give
        // (10,3) (12,3) (12,5) (14,5) (14,1) (16,1).
        const double from = Data.Starts[k];
        // The last count has no next start and takes the width of the one before it; a single
        // count is one unit wide.
        const double width = k + 1 < n ? double(Data.Starts[k + 1]) - from
                                       : (k > 0 ? from - double(Data.Starts[k - 1]) : 1.0);
        points.append({from, double(Data.Counts[k])});
        points.append({from + width, double(Data.Counts[k])});
        top = std::max(top, double(Data.Counts[k]));
    }
    upper->replace(points);
    auto* area = new QAreaSeries(upper);
    upper->setParent(area);  // the area does not own its line; removing the area frees both
    QColor fill(Qt::red);
    fill.setAlphaF(0.25);  // 75 % transparent
    area->setBrush(fill);
    area->setPen(QPen(QColor(Qt::red).darker(), 1));
    chart->addSeries(area);
    // A series can be attached to an axis only after it has joined the chart.
    area->attachAxis(x);
    area->attachAxis(y);
    // Ticks on whole values: a step of 1, 2 or 5 times a power of ten, at most
    // six intervals, the axis widened to whole steps.
    double lo = Data.AxisMin, hi = Data.AxisMax;
    // A range without width would leave no room for a step: 100 to 100 becomes 99 to 101, with
    // ticks at 99, 100 and 101.
    if (hi <= lo) {
        lo -= 1;
        hi += 1;
    }
    // For 98 to 123 the width is 25: steps 1 and 2 give 25 and 12.5 intervals, step 5 gives 5 and
    // is taken. The axis then runs from 95 to 125 with 7 ticks. The inner break leaves the outer
    // condition false, which ends the search.
    double step = 1;
    for (double scale = 1; (hi - lo) / step > 6; scale *= 10)
        for (double f : {1.0, 2.0, 5.0}) {
            step = f * scale;
            if ((hi - lo) / step <= 6) break;
        }
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    x->setRange(lo, hi);
    // One tick more than there are intervals; rounding removes the small error of the division.
    x->setTickCount(int(std::lround((hi - lo) / step)) + 1);
    // Leaves five per cent of room above the highest count. With no counts, or just zeros, the
    // axis runs from 0 to 1, as it needs some height.
    y->setRange(0, top > 0 ? top * 1.05 : 1);
}

void TZorvikGainWizardForm::CopyChartData(bool Bias) {
    // Copies the data of the histogram itself and not the points drawn in the chart.
    TZorvikImageHistogram& h = Bias ? fMeasurement.BiasHistogram() : fMeasurement.DiffHistogram();
    h.CopyToClipboard(0);
}

void TZorvikGainWizardForm::CopyChartGraphic(QChartView* Chart) {
    CopyWidgetPicture(*Chart);
}

// ---------------------------------------------------------------------------

void RegisterGainWizard() {
    // The system is read when the form is made, not when the factory is registered. The form gets
    // no parent here, which is why showEvent falls back to the active window for its position.
    RegisterZorvikFormFactory(TZorvikFormKind::GainWizard,
                              []() -> QWidget* { return new TZorvikGainWizardForm(TheZorvikSystem); });
}

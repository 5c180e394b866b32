#include "app/widgets/RibbonHelper.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>

#include "app/ShellSettings.h"
#include "app/widgets/RibbonItems.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/DisplayUtils.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/widgets/DisplayCommands.h"
#include "platform/text/Format.h"
#include "platform/widgets/ColorGallery.h"
#include "platform/widgets/RibbonFrame.h"
#include "ui/camera/AssistControls.h"

namespace {

RESOURCE_STRING(SRibbonChannelWhite, "White");
RESOURCE_STRING(SRibbonChannelRed, "Red");
RESOURCE_STRING(SRibbonChannelGreen, "Green");
RESOURCE_STRING(SRibbonChannelBlue, "Blue");
RESOURCE_STRING(SRibbonPlayCaption, "Play Movie");
RESOURCE_STRING(SRibbonPauseCaption, "Pause Movie");

constexpr int PlayImage = 5;
constexpr int PauseImage = 4;
constexpr std::int32_t IconImage = 83;
constexpr std::int32_t IconSequence = 89;
constexpr std::int32_t IconOther = 115;

QString Res(const TResourceString& S) { return QString::fromStdString(LoadResString(S)); }

TImageAgentInterface* ImageOf(TAgentInterface* Agent) { return dynamic_cast<TImageAgentInterface*>(Agent); }

// A copy of a viewer's display mode, whose limits are freed with it.
struct TModeCopy {
    TDisplayMode Mode;
    explicit TModeCopy(const TArrayViewer& Viewer) : Mode(Viewer.Mode()) {}
    ~TModeCopy() { Mode.Free(); }
    TModeCopy(const TModeCopy&) = delete;
    TModeCopy& operator=(const TModeCopy&) = delete;
};

// Holds a lock of the helper for a scope.
template <void (TRibbonHelper::*Lock)(), void (TRibbonHelper::*Unlock)()>
struct TScopedLock {
    TRibbonHelper& Helper;
    explicit TScopedLock(TRibbonHelper& H) : Helper(H) { (Helper.*Lock)(); }
    ~TScopedLock() { (Helper.*Unlock)(); }
};
using TBCGLock = TScopedLock<&TRibbonHelper::LockBCG, &TRibbonHelper::UnlockBCG>;
using TModeLock = TScopedLock<&TRibbonHelper::LockMode, &TRibbonHelper::UnlockMode>;
using TRateLock = TScopedLock<&TRibbonHelper::LockRate, &TRibbonHelper::UnlockRate>;

void SetSlider(TBarTrackBar* Bar, int Value) {
    if (Bar) Bar->Slider()->setValue(Value);
}

bool IsFloatType(TDataType T) { return T == dtReal32 || T == dtReal64 || T == dtComplex32 || T == dtComplex64; }

// A black or white level typed by the user, as a scalar of the image's value
// type; false for text that is empty, no number, or outside the type's range.
bool ReadLevel(const QString& Text, TDataType ValueType, TScalar& Out) {
    const std::string text = Text.trimmed().toStdString();
    if (text.empty()) return false;
    if (IsFloatType(ValueType)) {
        double d = 0;
        if (!TryStrToFloat(text, d) || !std::isfinite(d)) return false;
        const bool single = ValueType == dtReal32 || ValueType == dtComplex32;
        if (single && std::fabs(d) > double(FLT_MAX)) return false;
        Out = SReal(d);
        return true;
    }
    std::int64_t i = 0;
    if (!TryStrToInt64(text, i)) return false;
    if (i < SMin(ValueType).GetAsInteger() || i > SMax(ValueType).GetAsInteger()) return false;
    Out = SInteger(i);
    return true;
}

QStringList ToQt(const TStrings& List) {
    QStringList out;
    for (const std::string& s : List) out << QString::fromStdString(s);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

TRibbonHelperItems RibbonHelperItems(const TRibbonItems& Built, const TBarImageList* Images) {
    TRibbonHelperItems i;
    i.Ribbon = Built.Ribbon();
    i.HomeTab = Built.Get<TRibbonTab>("HomeTab");
    i.Images = Images;
    i.ConvertTypeBtn = Built.Get<TBarSubItem>("ConvertTypeBtn");
    i.RenameBtn = Built.Get<TBarSubItem>("RenameBtn");
    i.BrightnessBar = Built.Get<TBarTrackBar>("BrightnessTrack");
    i.ContrastBar = Built.Get<TBarTrackBar>("ContrastTrack");
    i.GammaBar = Built.Get<TBarTrackBar>("GammaTrack");
    i.Channels = Built.Get<TBarCombo>("BCGChannelList");
    i.ResetBtn = Built.Get<QAction>("ResetBCGBtn");
    i.PlayMovieBtn = Built.Get<QAction>("PlayPauseBtn");
    i.StepRevBtn = Built.Get<QAction>("MovieStepRevBtn");
    i.StepFwdBtn = Built.Get<QAction>("MovieStepFwdBtn");
    i.StepStartBtn = Built.Get<QAction>("MovieToStartBtn");
    i.StepEndBtn = Built.Get<QAction>("MovieToEndBtn");
    i.FrameRateSpin = Built.Get<TBarSpinEdit>("FrameRateSpin");
    i.RotateLeftBtn = Built.Get<QAction>("RotateLeftBtn");
    i.RotateRightBtn = Built.Get<QAction>("RotateRightBtn");
    i.FlipHorzBtn = Built.Get<QAction>("FlipHorizBtn");
    i.FlipVertBtn = Built.Get<QAction>("FlipVertBtn");
    i.UndoBtn = Built.Get<QAction>("QuickUndoBtn");
    i.RedoBtn = Built.Get<QAction>("QuickRedoBtn");
    i.SaveBtn = Built.Get<QAction>("SaveBtn");
    i.PublishImageBtn = Built.Get<QAction>("PublishBtn");
    i.PublishImageMenu = Built.Get<QMenu>("PublishImageMenu");
    i.PublishMovieMenu = Built.Get<QMenu>("PublishMovieMenu");
    i.CutBtn = Built.Get<QAction>("CutBtn");
    i.CopyBtn = Built.Get<QAction>("CopyBtn");
    i.PasteBtn = Built.Get<QAction>("PasteBtn");
    i.PasteNewBtn = Built.Get<QAction>("PasteNewBtn");
    i.CropBtn = Built.Get<QAction>("CropBtn");
    i.ExtractBtn = Built.Get<QAction>("ExtractBtn");
    i.DeleteBtn = Built.Get<QAction>("DeleteBtn");
    i.ObjectiveBtn = Built.Get<TBarSubItem>("ObjectiveBtn");
    i.AutoScaleBarBtn = Built.Get<QAction>("AutoScaleBarBtn");
    i.SelectScaleBarBtn = Built.Get<TBarSubItem>("SelectScaleBarBtn");
    i.ManualScaleBarBtn = Built.Get<QAction>("ManualScaleBarBtn");
    i.AdjustScaleBtn = Built.Get<TBarSubItem>("AdjustScaleBtn");
    i.EditScaleBtn = Built.Get<QAction>("EditScaleBtn");
    i.ResetScaleBtn = Built.Get<QAction>("ResetScaleBtn");
    i.HistogramBtn = Built.Get<QAction>("HistogramBtn");
    i.ProfileBtn = Built.Get<QAction>("ProfileBtn");
    i.FitToWindowBtn = Built.Get<QAction>("FitToWindowBtn");
    i.FitToROIBtn = Built.Get<QAction>("FitToROIBtn");
    i.FitToImageBtn = Built.Get<QAction>("FitToImageBtn");
    i.ManualZoomBtn = Built.Get<QAction>("ManualZoomBtn");
    i.AutoZoomBtn = Built.Get<QAction>("AutoZoomBtn");
    i.CloseAllBtn = Built.Get<QAction>("CloseAllBtn");
    i.StackBtn = Built.Get<QAction>("StackBtn");
    i.TileBtn = Built.Get<QAction>("TileBtn");
    i.MinimizeAllBtn = Built.Get<QAction>("MinimizeAllBtn");
    i.SelectWindowBtn = Built.Get<TBarSubItem>("SelectWindowBtn");
    i.ScanModeBox = Built.Get<TBarCombo>("ScanModeList");
    i.ScanTypeBox = Built.Get<TBarCombo>("ScanTypeList");
    i.MinEdit = Built.Get<TBarEdit>("ModeMinEdit");
    i.MaxEdit = Built.Get<TBarEdit>("ModeMaxEdit");
    i.ExtractRedBtn = Built.Get<QAction>("ExtractRedCmd");
    i.ExtractGreenBtn = Built.Get<QAction>("ExtractGreenCmd");
    i.ExtractBlueBtn = Built.Get<QAction>("ExtractBlueCmd");
    i.ExtractWhiteBtn = Built.Get<QAction>("ExtractWhiteCmd");
    i.ExtractAllBtn = Built.Get<QAction>("ExtractAllCmd");
    i.TintBtn = Built.Get<QAction>("TintBtn");
    i.TintGallery = Built.Get<TColorGallery>("TintGallery");
    i.DeleteColorTableBtn = Built.Get<QAction>("DeleteColorTableBtn");
    return i;
}

void ClearSubItemLinks(TBarSubItem* Item) {
    if (!Item) return;
    const QList<QAction*> links = Item->Menu()->actions();
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        Item->Menu()->removeAction(links[i]);
        delete links[i];
    }
}

TAgentInterface* ActiveImageAgent() {
    if (!TheApplicationServer) return nullptr;
    TAgentListInterface* list = TheApplicationServer->Agents();
    return list ? list->ActiveImage() : nullptr;
}

TArrayViewer* ActiveImageViewer() { return AgentViewer(ActiveImageAgent()); }

// ---------------------------------------------------------------------------

TRibbonHelper::TRibbonHelper(QObject* Parent) : QObject(Parent) {}

TRibbonHelper::~TRibbonHelper() { Unbind(); }

void TRibbonHelper::Unbind() {
    for (QMetaObject::Connection& c : FConnections) disconnect(c);
    FConnections.clear();
    disconnect(FPublishConnection);
    FPublishConnection = {};
    FPending = {};
    // the sinks go from the bus they were added to, while that bus is still the server's
    if (FBus && TheApplicationServer && TheApplicationServer->Events() == FBus)
        for (const TAggregatedEventMethod& m : BusMethods()) FBus->RemoveMethod(m);
    FBus = nullptr;
}

std::array<TAggregatedEventMethod, 10> TRibbonHelper::BusMethods() {
    return {TAggregatedEventMethod(this, &TRibbonHelper::AgentActivate),
            TAggregatedEventMethod(this, &TRibbonHelper::AgentDeactivate),
            TAggregatedEventMethod(this, &TRibbonHelper::AgentFormOpen),
            TAggregatedEventMethod(this, &TRibbonHelper::ImageUpdate),
            TAggregatedEventMethod(this, &TRibbonHelper::LookUpChange),
            TAggregatedEventMethod(this, &TRibbonHelper::BalanceChange),
            TAggregatedEventMethod(this, &TRibbonHelper::MovieStateChange),
            TAggregatedEventMethod(this, &TRibbonHelper::ZoomChange),
            TAggregatedEventMethod(this, &TRibbonHelper::ModeChange),
            TAggregatedEventMethod(this, &TRibbonHelper::IntervalChange)};
}

void TRibbonHelper::Dispatch(THandler Handler, QObject* Sender) { (this->*Handler)(Sender); }

int TRibbonHelper::BoundCount() const {
    int n = 0;
    for (const QMetaObject::Connection& c : FConnections) n += c ? 1 : 0;
    return n + (FPublishConnection ? 1 : 0);
}

void TRibbonHelper::BindClick(QAction* Item, THandler Handler) {
    if (!Item) return;
    FConnections.push_back(connect(Item, &QAction::triggered, this, [this, Item, Handler] {
        CallGuarded([&] { Dispatch(Handler, Item); });
    }));
}

void TRibbonHelper::BindMenu(TBarSubItem* Item, THandler Handler) {
    if (!Item) return;
    FConnections.push_back(connect(Item->Menu(), &QMenu::aboutToShow, this, [this, Item, Handler] {
        CallGuarded([&] { Dispatch(Handler, Item); });
    }));
}

template <class Item, class Signal>
void TRibbonHelper::BindChange(Item* Control, Signal Changed, THandler Handler) {
    if (!Control) return;
    FConnections.push_back(connect(Control, Changed, this, [this, Control, Handler] {
        CallGuarded([&] { Dispatch(Handler, Control); });
    }));
}

void TRibbonHelper::BindPublish(bool Movie) {
    QAction* button = FItems.PublishImageBtn;
    if (!button) return;
    disconnect(FPublishConnection);
    button->setMenu(Movie ? FItems.PublishMovieMenu : FItems.PublishImageMenu);
    const THandler handler = Movie ? &TRibbonHelper::PublishMovieClick : &TRibbonHelper::PublishImageClick;
    FPublishConnection = connect(button, &QAction::triggered, this, [this, button, handler] {
        CallGuarded([&] { Dispatch(handler, button); });
    });
}

void TRibbonHelper::AddEvents() {
    if (!TheApplicationServer) return;
    TRibbonHelperItems& i = FItems;
    auto entry = [](QObject* Owner, int Index) -> QAction* {
        QMenu* menu = nullptr;
        if (auto* sub = qobject_cast<TBarSubItem*>(Owner)) menu = sub->Menu();
        else if (auto* action = qobject_cast<QAction*>(Owner)) menu = action->menu<QMenu*>();
        else menu = qobject_cast<QMenu*>(Owner);
        return menu ? menu->actions().value(Index) : nullptr;
    };

    BindMenu(i.ConvertTypeBtn, &TRibbonHelper::ConvertTypeMenuClick);
    BindMenu(i.RenameBtn, &TRibbonHelper::RenameClick);
    BindChange(qobject_cast<TBarEdit*>(entry(i.RenameBtn, 0)), &TBarEdit::Committed, &TRibbonHelper::RenameChange);
    BindChange(i.BrightnessBar, &TBarTrackBar::Changed, &TRibbonHelper::BrightnessChange);
    BindChange(i.ContrastBar, &TBarTrackBar::Changed, &TRibbonHelper::ContrastChange);
    BindChange(i.GammaBar, &TBarTrackBar::Changed, &TRibbonHelper::GammaChange);
    BindChange(i.Channels, &TBarCombo::Changed, &TRibbonHelper::ChannelChange);
    BindClick(i.ResetBtn, &TRibbonHelper::ResetClick);
    BindClick(i.PlayMovieBtn, &TRibbonHelper::SwitchMovie);
    for (QAction* step : {i.StepRevBtn, i.StepFwdBtn, i.StepStartBtn, i.StepEndBtn})
        BindClick(step, &TRibbonHelper::StepMovie);
    BindChange(i.FrameRateSpin, &TBarSpinEdit::Changed, &TRibbonHelper::FrameRateChange);
    BindClick(i.RotateLeftBtn, &TRibbonHelper::Rotate90Click);
    BindClick(i.RotateRightBtn, &TRibbonHelper::Rotate90Click);
    BindClick(i.FlipHorzBtn, &TRibbonHelper::FlipClick);
    BindClick(i.FlipVertBtn, &TRibbonHelper::FlipClick);
    BindClick(i.UndoBtn, &TRibbonHelper::UndoClick);
    BindClick(i.RedoBtn, &TRibbonHelper::RedoClick);

    // The drop-down variants: the button is Tag 0, the first three entries 1 to 3.
    auto variants = [&](QAction* Button, QObject* Menu, THandler Handler, bool TagButton) {
        if (Button) {
            if (TagButton) SetBarItemTag(Button, 0);
            BindClick(Button, Handler);
        }
        for (int n = 0; n < 3; ++n)
            if (QAction* item = entry(Menu, n)) {
                SetBarItemTag(item, n + 1);
                BindClick(item, Handler);
            }
    };
    variants(i.SaveBtn, i.SaveBtn, &TRibbonHelper::SaveClick, true);
    variants(nullptr, i.PublishImageMenu, &TRibbonHelper::PublishImageClick, false);
    variants(nullptr, i.PublishMovieMenu, &TRibbonHelper::PublishMovieClick, false);
    if (i.PublishImageBtn) SetBarItemTag(i.PublishImageBtn, 0);
    variants(i.CopyBtn, i.CopyBtn, &TRibbonHelper::CopyClick, false);

    BindClick(i.CutBtn, &TRibbonHelper::CutClick);
    BindClick(i.PasteBtn, &TRibbonHelper::PasteClick);
    BindClick(i.PasteNewBtn, &TRibbonHelper::PasteNewClick);
    BindClick(i.CropBtn, &TRibbonHelper::CropClick);
    BindClick(i.ExtractBtn, &TRibbonHelper::ExtractClick);
    BindClick(i.DeleteBtn, &TRibbonHelper::DeleteClick);
    BindMenu(i.ObjectiveBtn, &TRibbonHelper::ObjectiveMenuClick);
    BindChange(qobject_cast<TBarListItem*>(entry(i.ObjectiveBtn, 1)), &TBarListItem::Clicked,
               &TRibbonHelper::LensListClick);
    BindClick(entry(i.ObjectiveBtn, 3), &TRibbonHelper::ConfigureLensesClick);
    BindMenu(i.SelectScaleBarBtn, &TRibbonHelper::ScaleBarMenuClick);
    BindChange(qobject_cast<TBarListItem*>(entry(i.SelectScaleBarBtn, 1)), &TBarListItem::Clicked,
               &TRibbonHelper::ScaleBarListClick);
    BindClick(entry(i.SelectScaleBarBtn, 3), &TRibbonHelper::ConfigureScaleBarsClick);
    BindMenu(i.AdjustScaleBtn, &TRibbonHelper::AdjustScaleClick);
    BindChange(qobject_cast<TBarEdit*>(entry(i.AdjustScaleBtn, 0)), &TBarEdit::Committed,
               &TRibbonHelper::AdjustScaleChange);
    BindClick(i.AutoScaleBarBtn, &TRibbonHelper::AutoScaleBarClick);
    BindClick(i.ManualScaleBarBtn, &TRibbonHelper::ManualScaleBarClick);
    BindClick(i.EditScaleBtn, &TRibbonHelper::EditScaleClick);
    BindClick(i.ResetScaleBtn, &TRibbonHelper::ResetScaleClick);
    BindClick(i.HistogramBtn, &TRibbonHelper::HistogramClick);
    BindClick(i.ProfileBtn, &TRibbonHelper::ProfileClick);
    BindClick(i.FitToWindowBtn, &TRibbonHelper::FitToWindowClick);
    BindClick(i.FitToROIBtn, &TRibbonHelper::FitToROIClick);
    BindClick(i.FitToImageBtn, &TRibbonHelper::FitToImageClick);
    BindClick(i.ManualZoomBtn, &TRibbonHelper::ZoomManualClick);
    BindClick(i.AutoZoomBtn, &TRibbonHelper::ZoomAutoClick);
    BindClick(i.CloseAllBtn, &TRibbonHelper::CloseAllClick);
    BindClick(i.StackBtn, &TRibbonHelper::StackWindowsClick);
    BindClick(i.TileBtn, &TRibbonHelper::TileWindowsClick);
    BindClick(i.MinimizeAllBtn, &TRibbonHelper::MinimizeAllClick);
    BindMenu(i.SelectWindowBtn, &TRibbonHelper::SelectWindowMenuClick);
    BindChange(i.ScanModeBox, &TBarCombo::Changed, &TRibbonHelper::ScanModeChange);
    BindChange(i.ScanTypeBox, &TBarCombo::Changed, &TRibbonHelper::ScanTypeChange);
    BindChange(i.MinEdit, &TBarEdit::Committed, &TRibbonHelper::ModeExtremaChange);
    BindChange(i.MaxEdit, &TBarEdit::Committed, &TRibbonHelper::ModeExtremaChange);
    BindClick(i.ExtractRedBtn, &TRibbonHelper::ExtractRedBtnClick);
    BindClick(i.ExtractGreenBtn, &TRibbonHelper::ExtractGreenBtnClick);
    BindClick(i.ExtractBlueBtn, &TRibbonHelper::ExtractBlueBtnClick);
    BindClick(i.ExtractWhiteBtn, &TRibbonHelper::ExtractWhiteBtnClick);
    BindClick(i.ExtractAllBtn, &TRibbonHelper::ExtractAllBtnClick);
    BindClick(i.TintBtn, &TRibbonHelper::TintBtnClick);
    BindChange(i.TintGallery, &TColorGallery::ItemClicked, &TRibbonHelper::TintGalleryChange);
    BindClick(i.DeleteColorTableBtn, &TRibbonHelper::DeleteColorTableBtnClick);

    FBus = TheApplicationServer->Events();
    if (!FBus) return;
    const TGUID kinds[] = {EventActivate,      EventDeactivate,    EventFormOpen,   EventImageUpdate,
                           EventLookUpChange,  EventBalanceChange, EventMovieState, EventZoom,
                           EventModeChange,    EventIntervalChange};
    const auto methods = BusMethods();
    for (std::size_t k = 0; k < methods.size(); ++k) FBus->AddEvent(kinds[k], methods[k]);
}

void TRibbonHelper::RemoveEvents() {
    Unbind();
    if (TheApplicationServer) ClearSubItemLinks(FItems.ConvertTypeBtn);
}

std::int32_t TRibbonHelper::IconIndex(TAgentInterface* Agent) const {
    TImageAgentInterface* image = ImageOf(Agent);
    if (!image) return IconOther;
    return image->Image().IsSequence() ? IconSequence : IconImage;
}

// ---------------------------------------------------------------------------
// Bus handlers

void TRibbonHelper::RefreshDocument() {
    UpdateChannels();
    UpdateBCG();
    UpdatePlayButton();
    UpdateZoomButtons();
    UpdateDisplayMode();
    UpdateFrameRate();
}

void TRibbonHelper::AgentActivate(TObject* Sender, std::span<const TVarRec>) {
    CallGuarded([&] {
        RefreshDocument();
        if (TImageAgentInterface* image = dynamic_cast<TImageAgentInterface*>(Sender))
            BindPublish(image->Image().IsSequence());
    });
}

void TRibbonHelper::AgentDeactivate(TObject* Sender, std::span<const TVarRec>) {
    CallGuarded([&] {
        if (dynamic_cast<TAgentListInterface*>(Sender)) {
            ClearBCG();
            ClearDisplayMode();
            UpdatePlayButton();
            UpdateZoomButtons();
            ClearFrameRate();
        } else {
            RefreshDocument();
        }
    });
}

void TRibbonHelper::AgentFormOpen(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { RefreshDocument(); });
}

void TRibbonHelper::ImageUpdate(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] {
        UpdateChannels();
        UpdateBCG();
        UpdatePlayButton();
        UpdateDisplayMode();
    });
}

void TRibbonHelper::LookUpChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] {
        UpdateBCG();
        UpdatePlayButton();
    });
}

void TRibbonHelper::BalanceChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] {
        UpdateBCG();
        UpdatePlayButton();
    });
}

void TRibbonHelper::MovieStateChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { UpdatePlayButton(); });
}

void TRibbonHelper::ZoomChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { UpdateZoomButtons(); });
}

void TRibbonHelper::ModeChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { UpdateDisplayMode(); });
}

void TRibbonHelper::IntervalChange(TObject*, std::span<const TVarRec>) {
    CallGuarded([&] { UpdateFrameRate(); });
}

// ---------------------------------------------------------------------------
// Enhancement

void TRibbonHelper::UpdateBCG() {
    if (LockedBCG()) return;
    TArrayViewer* viewer = ActiveImageViewer();
    if (!viewer) {
        ClearBCG();
        return;
    }
    bool failed = false;
    {
        TBCGLock lock(*this);
        try {
            const TColorChannel ch = IndexToColorChannel(FItems.Channels ? FItems.Channels->ComboBox()->currentIndex() : 0);
            SetSlider(FItems.BrightnessBar, viewer->GetChannelBrightness(ch));
            SetSlider(FItems.ContrastBar, viewer->GetChannelContrast(ch));
            SetSlider(FItems.GammaBar, viewer->GetChannelGammaPercent(ch));
        } catch (...) {
            failed = true;
        }
    }
    if (failed) ClearBCG();
}

void TRibbonHelper::ClearBCG() {
    TBCGLock lock(*this);
    SetSlider(FItems.BrightnessBar, 0);
    SetSlider(FItems.ContrastBar, 0);
    SetSlider(FItems.GammaBar, 0);
}

void TRibbonHelper::UpdateChannels() {
    TBarCombo* channels = FItems.Channels;
    TImageAgentInterface* image = ImageOf(ActiveImageAgent());
    if (!channels || !image) return;
    TBCGLock lock(*this);
    QComboBox* combo = channels->ComboBox();
    const TDataType type = image->Image().DataType();
    if (type == dtColor8 || type == dtColor16) {
        if (combo->count() == 4) return;
        combo->clear();
        combo->addItems({Res(SRibbonChannelWhite), Res(SRibbonChannelRed), Res(SRibbonChannelGreen),
                         Res(SRibbonChannelBlue)});
        combo->setCurrentIndex(0);
    } else if (combo->count() > 1) {
        combo->clear();
        combo->addItem(Res(SRibbonChannelWhite));
        combo->setCurrentIndex(0);
    }
}

void TRibbonHelper::BrightnessChange(QObject* Sender) { QueueEnhancement(Sender); }
void TRibbonHelper::ContrastChange(QObject* Sender) { QueueEnhancement(Sender); }
void TRibbonHelper::GammaChange(QObject* Sender) { QueueEnhancement(Sender); }

void TRibbonHelper::QueueEnhancement(QObject* Sender) {
    if (LockedBCG()) return;
    auto* bar = qobject_cast<TBarTrackBar*>(Sender);
    TArrayViewer* viewer = ActiveImageViewer();
    if (!bar || !viewer) return;
    const TColorChannel ch =
        IndexToColorChannel(FItems.Channels ? FItems.Channels->ComboBox()->currentIndex() : 0);
    // steps meant for another viewer or channel are written first
    if (FPending.Viewer && (FPending.Viewer != viewer || FPending.Channel != ch)) WriteEnhancement();
    FPending.Viewer = viewer;
    FPending.Channel = ch;
    const std::int32_t value = bar->Slider()->value();
    if (bar == FItems.BrightnessBar) FPending.Brightness = value;
    else if (bar == FItems.ContrastBar) FPending.Contrast = value;
    else if (bar == FItems.GammaBar) FPending.Gamma = value;
    if (FWriteQueued) return;
    FWriteQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FWriteQueued = false;
            CallGuarded([&] { WriteEnhancement(); });
        },
        Qt::QueuedConnection);
}

void TRibbonHelper::WriteEnhancement() {
    TPendingEnhancement p = std::exchange(FPending, {});
    // the viewer is looked up now: a document closed or switched meanwhile gets nothing
    TArrayViewer* viewer = ActiveImageViewer();
    if (!viewer || viewer != p.Viewer.data()) return;
    if (p.Brightness) viewer->SetChannelBrightness(p.Channel, *p.Brightness);
    if (p.Contrast) viewer->SetChannelContrast(p.Channel, *p.Contrast);
    if (p.Gamma) viewer->SetChannelGammaPercent(p.Channel, *p.Gamma);
}

void TRibbonHelper::ChannelChange(QObject*) { UpdateBCG(); }

void TRibbonHelper::ResetClick(QObject*) {
    TArrayViewer* viewer = ActiveImageViewer();
    if (!viewer) {
        ClearBCG();
        return;
    }
    FPending = {};
    std::exception_ptr error;
    try {
        for (TColorChannel ch : {ccWhite, ccRed, ccGreen, ccBlue}) {
            viewer->SetChannelBrightness(ch, 0);
            viewer->SetChannelContrast(ch, 0);
            viewer->SetChannelGammaPercent(ch, 0);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (FItems.Channels) {
        TBCGLock lock(*this);
        FItems.Channels->ComboBox()->setCurrentIndex(0);
    }
    UpdateBCG();
    if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------
// Playback

void TRibbonHelper::UpdatePlayButton() {
    QAction* play = FItems.PlayMovieBtn;
    if (!play) return;
    TArrayViewer* viewer = ActiveImageViewer();
    const bool playing = viewer && viewer->MoviePlaying();
    SetBarItemImageIndex(play, playing ? PauseImage : PlayImage, FItems.Images);
    play->setText(Res(playing ? SRibbonPauseCaption : SRibbonPlayCaption));
}

void TRibbonHelper::SwitchMovie(QObject*) {
    if (TArrayViewer* viewer = ActiveImageViewer()) viewer->SetMoviePlaying(!viewer->MoviePlaying());
}

void TRibbonHelper::StepMovie(QObject* Sender) {
    auto* button = qobject_cast<QAction*>(Sender);
    TArrayViewer* viewer = ActiveImageViewer();
    if (!button || !viewer) return;
    switch (BarItemImageIndex(button)) {
        case 0: viewer->GotoFirstFrame(); break;
        case 1: viewer->GotoLastFrame(); break;
        case 2: viewer->StepMovie(1); break;
        case 3: viewer->StepMovie(-1); break;
        default: break;
    }
}

void TRibbonHelper::UpdateFrameRate() {
    TBarSpinEdit* spin = FItems.FrameRateSpin;
    TAgentInterface* agent = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(agent);
    if (!spin || !agent || !agent->Displayed() || !viewer) return;
    TRateLock lock(*this);
    spin->SetValue(ImageOf(agent)->Image().FrameCount() < 2 ? 0 : viewer->FrameRate());
}

void TRibbonHelper::ClearFrameRate() {
    if (FItems.FrameRateSpin) FItems.FrameRateSpin->SetValue(0);
}

void TRibbonHelper::FrameRateChange(QObject* Sender) {
    if (LockedRate()) return;
    auto* spin = qobject_cast<TBarSpinEdit*>(Sender);
    TArrayViewer* viewer = ActiveImageViewer();
    if (spin && viewer) viewer->SetFrameRate(spin->Value());
}

// ---------------------------------------------------------------------------
// Zoom mode

void TRibbonHelper::UpdateZoomButtons() {
    TArrayViewer* viewer = ActiveImageViewer();
    if (!viewer) return;
    QAction* down = viewer->AutoZoom() ? FItems.AutoZoomBtn : FItems.ManualZoomBtn;
    QAction* up = viewer->AutoZoom() ? FItems.ManualZoomBtn : FItems.AutoZoomBtn;
    if (down) down->setChecked(true);
    if (up && (!down || up->actionGroup() != down->actionGroup())) up->setChecked(false);
}

void TRibbonHelper::ZoomManualClick(QObject*) { SetImageAutoZoom(ActiveImageAgent(), false); }
void TRibbonHelper::ZoomAutoClick(QObject*) { SetImageAutoZoom(ActiveImageAgent(), true); }

// ---------------------------------------------------------------------------
// Display mode

void TRibbonHelper::UpdateDisplayMode() {
    if (LockedMode()) return;
    TAgentInterface* agent = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(agent);
    if (!agent || !agent->Displayed() || !viewer) return;
    TModeCopy copy(*viewer);
    const TDisplayMode& mode = copy.Mode;
    TModeLock lock(*this);
    bool fixed = mode.FScanMode == dmFixed;
    if (TBarCombo* box = FItems.ScanModeBox) {
        QComboBox* combo = box->ComboBox();
        TStrings names;
        ScanModeNames(names, ImageOf(agent)->Image().DataType());
        combo->clear();
        combo->addItems(ToQt(names));
        combo->setCurrentIndex(combo->findText(QString::fromStdString(ScanModeLongName(mode.FScanMode))));
        fixed = StrToScanMode(combo->currentText().toStdString()) == dmFixed;
    }
    if (TBarCombo* box = FItems.ScanTypeBox) {
        QComboBox* combo = box->ComboBox();
        TStrings names;
        ScanTypeNames(names);
        combo->clear();
        combo->addItems(ToQt(names));
        combo->setCurrentIndex(combo->findText(QString::fromStdString(ScanTypeLongName(mode.FScanType))));
    }
    if (TBarEdit* edit = FItems.MinEdit) {
        edit->SetText(QString::fromStdString(mode.FMin.GetAsString()));
        edit->setEnabled(fixed);
    }
    if (TBarEdit* edit = FItems.MaxEdit) {
        edit->SetText(QString::fromStdString(mode.FMax.GetAsString()));
        edit->setEnabled(fixed);
    }
}

void TRibbonHelper::ClearDisplayMode() {
    TModeLock lock(*this);
    if (FItems.ScanModeBox) FItems.ScanModeBox->ComboBox()->clear();
    if (FItems.ScanTypeBox) FItems.ScanTypeBox->ComboBox()->clear();
    for (TBarEdit* edit : {FItems.MinEdit, FItems.MaxEdit})
        if (edit) {
            edit->SetText(QStringLiteral("0"));
            edit->setEnabled(false);
        }
}

void TRibbonHelper::ScanModeChange(QObject*) {
    if (LockedMode() || !FItems.ScanModeBox) return;
    TAgentInterface* agent = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(agent);
    if (!agent || !agent->Displayed() || !viewer) return;
    TModeCopy copy(*viewer);
    copy.Mode.FScanMode = StrToScanMode(FItems.ScanModeBox->ComboBox()->currentText().toStdString());
    viewer->SetMode(copy.Mode);
}

void TRibbonHelper::ScanTypeChange(QObject*) {
    if (LockedMode() || !FItems.ScanTypeBox) return;
    TAgentInterface* agent = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(agent);
    if (!agent || !agent->Displayed() || !viewer) return;
    TModeCopy copy(*viewer);
    copy.Mode.FScanType = StrToScanType(FItems.ScanTypeBox->ComboBox()->currentText().toStdString());
    viewer->SetMode(copy.Mode);
}

void TRibbonHelper::ModeExtremaChange(QObject*) {
    if (LockedMode()) return;
    TAgentInterface* agent = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(agent);
    if (!agent || !agent->Displayed() || !viewer) return;
    const TDataType valueType = ImageOf(agent)->Image().ValueType();
    TScalar black, white;
    const bool blackRead = !FItems.MinEdit || ReadLevel(FItems.MinEdit->Text(), valueType, black);
    const bool whiteRead = !FItems.MaxEdit || ReadLevel(FItems.MaxEdit->Text(), valueType, white);
    if (!blackRead || !whiteRead) {
        // the edits show the viewer's levels again; nothing is written
        UpdateDisplayMode();
        return;
    }
    TModeCopy copy(*viewer);
    if (FItems.MinEdit) copy.Mode.SetMin(black);
    if (FItems.MaxEdit) copy.Mode.SetMax(white);
    viewer->SetMode(copy.Mode);
}

// ---------------------------------------------------------------------------
// Document commands: bound here, acting in a later step.

void TRibbonHelper::ConvertTypeMenuClick(QObject*) {}
void TRibbonHelper::ConvertTypeItemClick(QObject*) {}
void TRibbonHelper::RenameClick(QObject*) {}
void TRibbonHelper::RenameChange(QObject*) {}
void TRibbonHelper::Rotate90Click(QObject*) {}
void TRibbonHelper::FlipClick(QObject*) {}
void TRibbonHelper::UndoClick(QObject*) {}
void TRibbonHelper::RedoClick(QObject*) {}
void TRibbonHelper::SaveClick(QObject*) {}
void TRibbonHelper::PublishImageClick(QObject*) {}
void TRibbonHelper::PublishMovieClick(QObject*) {}
void TRibbonHelper::CutClick(QObject*) {}
void TRibbonHelper::CopyClick(QObject*) {}
void TRibbonHelper::PasteClick(QObject*) {}
void TRibbonHelper::PasteNewClick(QObject*) {}
void TRibbonHelper::CropClick(QObject*) {}
void TRibbonHelper::ExtractClick(QObject*) {}
void TRibbonHelper::DeleteClick(QObject*) {}
void TRibbonHelper::ColorToLuminanceClick(QObject*) {}
void TRibbonHelper::ColorToIntensityClick(QObject*) {}
void TRibbonHelper::ColorToLightnessClick(QObject*) {}
void TRibbonHelper::ObjectiveMenuClick(QObject*) {}
void TRibbonHelper::LensListClick(QObject*) {}
void TRibbonHelper::ConfigureLensesClick(QObject*) {}
void TRibbonHelper::AutoScaleBarClick(QObject*) {}
void TRibbonHelper::ManualScaleBarClick(QObject*) {}
void TRibbonHelper::ScaleBarMenuClick(QObject*) {}
void TRibbonHelper::ScaleBarListClick(QObject*) {}
void TRibbonHelper::ConfigureScaleBarsClick(QObject*) {}
void TRibbonHelper::AdjustScaleClick(QObject*) {}
void TRibbonHelper::AdjustScaleChange(QObject*) {}
void TRibbonHelper::EditScaleClick(QObject*) {}
void TRibbonHelper::ResetScaleClick(QObject*) {}
void TRibbonHelper::HistogramClick(QObject*) {}
void TRibbonHelper::ProfileClick(QObject*) {}
void TRibbonHelper::FitToWindowClick(QObject*) {}
void TRibbonHelper::FitToROIClick(QObject*) {}
void TRibbonHelper::FitToImageClick(QObject*) {}
void TRibbonHelper::CloseAllClick(QObject*) {}
void TRibbonHelper::StackWindowsClick(QObject*) {}
void TRibbonHelper::TileWindowsClick(QObject*) {}
void TRibbonHelper::MinimizeAllClick(QObject*) {}
void TRibbonHelper::SelectWindowMenuClick(QObject*) {}
void TRibbonHelper::SelectWindowItemClick(QObject*) {}
void TRibbonHelper::ExtractRedBtnClick(QObject*) {}
void TRibbonHelper::ExtractGreenBtnClick(QObject*) {}
void TRibbonHelper::ExtractBlueBtnClick(QObject*) {}
void TRibbonHelper::ExtractWhiteBtnClick(QObject*) {}
void TRibbonHelper::ExtractAllBtnClick(QObject*) {}
void TRibbonHelper::TintBtnClick(QObject*) {}
void TRibbonHelper::TintGalleryChange(QObject*) {}
void TRibbonHelper::DeleteColorTableBtnClick(QObject*) {}

// ---------------------------------------------------------------------------
// Language and tabs

void TRibbonHelper::UpdateLanguage() { UpdateChannels(); }

std::int32_t TRibbonHelper::IndexOfTab(const QString& Name) const {
    TRibbonFrame* ribbon = FItems.Ribbon;
    if (!ribbon) return -1;
    for (int i = 0; i < ribbon->TabCount(); ++i)
        if (ribbon->Tab(i)->Caption().compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TRibbonHelper::NameOfTab(std::int32_t Index) const {
    TRibbonTab* tab = FItems.Ribbon ? FItems.Ribbon->Tab(Index) : nullptr;
    return tab ? tab->Caption() : QString();
}

bool TRibbonHelper::ValidTab(std::int32_t Index) const {
    TRibbonTab* tab = FItems.Ribbon ? FItems.Ribbon->Tab(Index) : nullptr;
    return tab && tab->TabVisible() && !tab->Context();
}

void TRibbonHelper::GetRibbonTabs(QStringList& List) const {
    List.clear();
    if (!FItems.Ribbon) return;
    for (int i = 0; i < FItems.Ribbon->TabCount(); ++i)
        if (ValidTab(i)) List << FItems.Ribbon->Tab(i)->Caption();
}

void TRibbonHelper::SelectTab(std::int32_t Index) {
    if (TRibbonTab* tab = FItems.Ribbon ? FItems.Ribbon->Tab(Index) : nullptr) FItems.Ribbon->SetActiveTab(tab);
}

void TRibbonHelper::SetTabState(std::int32_t Index, bool State) {
    if (TRibbonTab* tab = FItems.Ribbon ? FItems.Ribbon->Tab(Index) : nullptr) tab->SetTabVisible(State);
}

void TRibbonHelper::SetHomeTabState(bool State) {
    if (FItems.HomeTab) FItems.HomeTab->SetTabVisible(State);
}

void TRibbonHelper::SetStartupTabs(TRibbonTab* Default) {
    SetHomeTabState(ShellSettings().EnableHomeTab);
    const std::int32_t startup = ShellSettings().StartupTab;
    if (ValidTab(startup))
        SelectTab(startup);
    else if (Default)
        Default->SetActive(true);
}

/*
 * Ties the ribbon's controls to the active document in both directions. AddEvents connects the
 * controls to handlers that look up the active agent or viewer when they run, and subscribes ten
 * handlers to the application server's event bus. Bus events lead to the Update and Clear methods,
 * which copy the viewer's state into the controls. While they fill the sliders, the channel list
 * or the display mode boxes, a BCG or mode lock is held, and the handlers of those controls return
 * early, so a refresh is not taken for user input. Slider steps are gathered in FPending and
 * written once from the event loop. RemoveEvents or the destructor ends the connections and
 * subscriptions.
 */
#include "app/widgets/RibbonHelper.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>

#include "app/ShellSettings.h"
#include "app/widgets/RibbonItems.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/TypeUtils.h"
#include "display/DisplayUtils.h"
#include "display/Tints.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/PainterCanvas.h"
#include "documents/ClipboardCommands.h"
#include "documents/ColorCommands.h"
#include "documents/ImageCommands.h"
#include "documents/ScaleBar.h"
#include "documents/ScaleBarCommands.h"
#include "documents/WindowSettings.h"
#include "documents/widgets/ChildForm.h"
#include "documents/widgets/ClipboardWindowCommands.h"
#include "documents/widgets/DisplayCommands.h"
#include "documents/widgets/MainWindowHost.h"
#include "files/FileCommands.h"
#include "platform/widgets/AlertWindows.h"
#include "platform/text/Format.h"
#include "platform/widgets/ColorGallery.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/RibbonFrame.h"
#include "ui/camera/AssistControls.h"

namespace {

RESOURCE_STRING(SRibbonChannelWhite, "White");
RESOURCE_STRING(SRibbonChannelRed, "Red");
RESOURCE_STRING(SRibbonChannelGreen, "Green");
RESOURCE_STRING(SRibbonChannelBlue, "Blue");
RESOURCE_STRING(SRibbonPlayCaption, "Play Movie");
RESOURCE_STRING(SRibbonPauseCaption, "Pause Movie");

// The image shows what a click will do, not the current state: PauseImage while a movie plays,
// PlayImage otherwise.
constexpr int PlayImage = 5;
constexpr int PauseImage = 4;
// DocumentWindowList uses the same three numbers as literals, so a change here has to be made
// there too.
constexpr std::int32_t IconImage = 83;
constexpr std::int32_t IconSequence = 89;
constexpr std::int32_t IconOther = 115;


// A null agent gives null, because dynamic_cast passes null through; callers can hand over the
// result of ActiveImageAgent untested.
TImageAgentInterface* ImageOf(TAgentInterface* Agent) { return dynamic_cast<TImageAgentInterface*>(Agent); }

// A copy of a viewer's display mode, whose limits are freed with it.
struct TModeCopy {
    TDisplayMode Mode;
    explicit TModeCopy(const TArrayViewer& Viewer) : Mode(Viewer.Mode()) {}
    ~TModeCopy() { Mode.Free(); }
    // Not copyable: each copy would call Free in its destructor, so one mode taken from the viewer
    // could be freed twice.
    TModeCopy(const TModeCopy&) = delete;
    TModeCopy& operator=(const TModeCopy&) = delete;
};

// Holds a lock of the helper for a scope.
template <void (TRibbonHelper::*Lock)(), void (TRibbonHelper::*Unlock)()>
struct TScopedLock {
    TRibbonHelper& Helper;
    // The unlock sits in the destructor so that it also runs when an exception leaves the scope; a
    // lock left behind would make the handlers ignore the user from then on.
    explicit TScopedLock(TRibbonHelper& H) : Helper(H) { (Helper.*Lock)(); }
    ~TScopedLock() { (Helper.*Unlock)(); }
};
using TBCGLock = TScopedLock<&TRibbonHelper::LockBCG, &TRibbonHelper::UnlockBCG>;
using TModeLock = TScopedLock<&TRibbonHelper::LockMode, &TRibbonHelper::UnlockMode>;
using TRateLock = TScopedLock<&TRibbonHelper::LockRate, &TRibbonHelper::UnlockRate>;

// A bar that is absent is skipped. Callers hold the BCG lock, since setValue can make the bar
// report a change, which QueueEnhancement would otherwise take for a step by the user.
void SetSlider(TBarTrackBar* Bar, int Value) {
    if (Bar) Bar->Slider()->setValue(Value);
}

// Complex types count as floating point here, so a level for them is read as one real number.
bool IsFloatType(TDataType T) { return T == dtReal32 || T == dtReal64 || T == dtComplex32 || T == dtComplex64; }

// A black or white level typed by the user, as a scalar of the image's value
// type; false for text that is empty, no number, or outside the type's range.
bool ReadLevel(const QString& Text, TDataType ValueType, TScalar& Out) {
    const std::string text = Text.trimmed().toStdString();
    // On every false return Out is left as it was, so the caller must not use it then.
    if (text.empty()) return false;
    if (IsFloatType(ValueType)) {
        double d = 0;
        // The text may parse to an infinity or a NaN, neither of which can serve as a level.
        if (!TryStrToFloat(text, d) || !std::isfinite(d)) return false;
        // A single precision type is checked against FLT_MAX while the number is still a double:
        // 1e39 is refused for dtReal32 but accepted for dtReal64.
        const bool single = ValueType == dtReal32 || ValueType == dtComplex32;
        if (single && std::fabs(d) > double(FLT_MAX)) return false;
        Out = SReal(d);
        return true;
    }
    std::int64_t i = 0;
    if (!TryStrToInt64(text, i)) return false;
    // The limits come from the type itself and are both allowed: for an unsigned 8-bit type 255
    // passes and 256 is refused, so a level never wraps round.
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
    // Looks up each control once and keeps it by role; the rest of the helper works from these
    // members only. The bind functions skip a null member, so a control that is absent just stays
    // unconnected.
    TRibbonHelperItems i;
    i.Ribbon = Built.Ribbon();
    i.HomeTab = Built.Get(RibbonItem::HomeTab);
    i.ViewTab = Built.Get(RibbonItem::ViewTab);
    i.Images = Images;
    i.ConvertTypeBtn = Built.Get(RibbonItem::ConvertTypeBtn);
    i.RenameBtn = Built.Get(RibbonItem::RenameBtn);
    i.BrightnessBar = Built.Get(RibbonItem::BrightnessTrack);
    i.ContrastBar = Built.Get(RibbonItem::ContrastTrack);
    i.GammaBar = Built.Get(RibbonItem::GammaTrack);
    i.Channels = Built.Get(RibbonItem::BCGChannelList);
    i.ResetBtn = Built.Get(RibbonItem::ResetBCGBtn);
    i.PlayMovieBtn = Built.Get(RibbonItem::PlayPauseBtn);
    i.StepRevBtn = Built.Get(RibbonItem::MovieStepRevBtn);
    i.StepFwdBtn = Built.Get(RibbonItem::MovieStepFwdBtn);
    i.StepStartBtn = Built.Get(RibbonItem::MovieToStartBtn);
    i.StepEndBtn = Built.Get(RibbonItem::MovieToEndBtn);
    i.FrameRateSpin = Built.Get(RibbonItem::FrameRateSpin);
    i.RotateLeftBtn = Built.Get(RibbonItem::RotateLeftBtn);
    i.RotateRightBtn = Built.Get(RibbonItem::RotateRightBtn);
    i.FlipHorzBtn = Built.Get(RibbonItem::FlipHorizBtn);
    i.FlipVertBtn = Built.Get(RibbonItem::FlipVertBtn);
    i.UndoBtn = Built.Get(RibbonItem::QuickUndoBtn);
    i.RedoBtn = Built.Get(RibbonItem::QuickRedoBtn);
    i.SaveBtn = Built.Get(RibbonItem::SaveBtn);
    i.PublishImageBtn = Built.Get(RibbonItem::PublishBtn);
    i.PublishImageMenu = Built.Get(RibbonItem::PublishImageMenu);
    i.PublishMovieMenu = Built.Get(RibbonItem::PublishMovieMenu);
    i.CutBtn = Built.Get(RibbonItem::CutBtn);
    i.CopyBtn = Built.Get(RibbonItem::CopyBtn);
    i.PasteBtn = Built.Get(RibbonItem::PasteBtn);
    i.PasteNewBtn = Built.Get(RibbonItem::PasteNewBtn);
    i.CropBtn = Built.Get(RibbonItem::CropBtn);
    i.ExtractBtn = Built.Get(RibbonItem::ExtractBtn);
    i.DeleteBtn = Built.Get(RibbonItem::DeleteBtn);
    i.ObjectiveBtn = Built.Get(RibbonItem::ObjectiveBtn);
    i.AutoScaleBarBtn = Built.Get(RibbonItem::AutoScaleBarBtn);
    i.SelectScaleBarBtn = Built.Get(RibbonItem::SelectScaleBarBtn);
    i.ManualScaleBarBtn = Built.Get(RibbonItem::ManualScaleBarBtn);
    i.AdjustScaleBtn = Built.Get(RibbonItem::AdjustScaleBtn);
    i.EditScaleBtn = Built.Get(RibbonItem::EditScaleBtn);
    i.ResetScaleBtn = Built.Get(RibbonItem::ResetScaleBtn);
    i.HistogramBtn = Built.Get(RibbonItem::HistogramBtn);
    i.ProfileBtn = Built.Get(RibbonItem::ProfileBtn);
    i.FitToWindowBtn = Built.Get(RibbonItem::FitToWindowBtn);
    i.FitToROIBtn = Built.Get(RibbonItem::FitToROIBtn);
    i.FitToImageBtn = Built.Get(RibbonItem::FitToImageBtn);
    i.ManualZoomBtn = Built.Get(RibbonItem::ManualZoomBtn);
    i.AutoZoomBtn = Built.Get(RibbonItem::AutoZoomBtn);
    i.CloseAllBtn = Built.Get(RibbonItem::CloseAllBtn);
    i.StackBtn = Built.Get(RibbonItem::StackBtn);
    i.TileBtn = Built.Get(RibbonItem::TileBtn);
    i.MinimizeAllBtn = Built.Get(RibbonItem::MinimizeAllBtn);
    i.SelectWindowBtn = Built.Get(RibbonItem::SelectWindowBtn);
    i.ScanModeBox = Built.Get(RibbonItem::ScanModeList);
    i.ScanTypeBox = Built.Get(RibbonItem::ScanTypeList);
    i.MinEdit = Built.Get(RibbonItem::ModeMinEdit);
    i.MaxEdit = Built.Get(RibbonItem::ModeMaxEdit);
    i.ExtractRedBtn = Built.Get(RibbonItem::ExtractRedCmd);
    i.ExtractGreenBtn = Built.Get(RibbonItem::ExtractGreenCmd);
    i.ExtractBlueBtn = Built.Get(RibbonItem::ExtractBlueCmd);
    i.ExtractWhiteBtn = Built.Get(RibbonItem::ExtractWhiteCmd);
    i.ExtractAllBtn = Built.Get(RibbonItem::ExtractAllCmd);
    i.TintBtn = Built.Get(RibbonItem::TintBtn);
    i.TintGallery = Built.Get(RibbonItem::TintGallery);
    i.DeleteColorTableBtn = Built.Get(RibbonItem::DeleteColorTableBtn);
    return i;
}

// Empties a menu that is filled anew on each opening. The entries are destroyed at once, so this
// must not be called from the triggered handler of one of them, as Qt would still be using the
// sender.
void ClearSubItemLinks(TBarSubItem* Item) {
    if (!Item) return;
    const QList<QAction*> links = Item->Menu()->actions();
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        // Taking an action out of a menu does not destroy it, so the delete is needed as well; it
        // also ends the entry's connection to the helper.
        Item->Menu()->removeAction(links[i]);
        delete links[i];
    }
}

// Gives null at the first stage that is absent: no server, no agent list or no active image.
// Handlers call this on each run instead of keeping the pointer, because the active document can
// change between two clicks.
TAgentInterface* ActiveImageAgent() {
    if (!TheApplicationServer) return nullptr;
    TAgentListInterface* list = TheApplicationServer->Agents();
    return list ? list->ActiveImage() : nullptr;
}

// AgentViewer receives null when no image is active, so the callers test its result before using
// it.
TArrayViewer* ActiveImageViewer() { return AgentViewer(ActiveImageAgent()); }

// ---------------------------------------------------------------------------

TRibbonHelper::TRibbonHelper(QObject* Parent) : QObject(Parent) {}

// Qt drops connections to a destroyed receiver by itself, but the bus is no part of Qt and would
// keep calling methods of a dead object; Unbind takes them off.
TRibbonHelper::~TRibbonHelper() { Unbind(); }

// Can be called repeatedly: the connection list is emptied, and disconnecting a connection that
// has ended or was never made does nothing. RemoveEvents and the destructor both rely on this.
void TRibbonHelper::Unbind() {
    for (QMetaObject::Connection& c : FConnections) disconnect(c);
    FConnections.clear();
    disconnect(FPublishConnection);
    FPublishConnection = {};
    // A write may still be waiting in the event loop. With the pending steps gone,
    // WriteEnhancement finds no matching viewer and returns.
    FPending = {};
    // the sinks go from the bus they were added to, while that bus is still the server's
    if (FBus && TheApplicationServer && TheApplicationServer->Events() == FBus)
        for (const TAggregatedEventMethod& m : BusMethods()) FBus->RemoveMethod(m);
    FBus = nullptr;
}

std::array<TAggregatedEventMethod, 10> TRibbonHelper::BusMethods() {
    // The order is a contract with the kinds array in AddEvents, which is paired with this one by
    // index: entry 3 here, ImageUpdate, is subscribed to entry 3 there, EventImageUpdate. A new
    // event needs an entry at the same place in both, and a larger array size. Unbind builds the
    // list again to remove the same methods.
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

// The control that caused the call is passed on, so that one handler can serve several controls
// and tell them apart by pointer, tag or image.
void TRibbonHelper::Dispatch(THandler Handler, QObject* Sender) { (this->*Handler)(Sender); }

int TRibbonHelper::BoundCount() const {
    int n = 0;
    // A connection converts to true only while it exists, so controls destroyed since binding no
    // longer count. Bus subscriptions and the entries made by AddMenuEntry are not included.
    for (const QMetaObject::Connection& c : FConnections) n += c ? 1 : 0;
    return n + (FPublishConnection ? 1 : 0);
}

void TRibbonHelper::BindClick(QAction* Item, THandler Handler) {
    if (!Item) return;
    // The lambda may hold the plain Item pointer, because the connection ends when Item is
    // destroyed. The handler runs inside CallGuarded, as an exception must not escape into Qt's
    // signal code.
    FConnections.push_back(connect(Item, &QAction::triggered, this, [this, Item, Handler] {
        CallGuarded([&] { Dispatch(Handler, Item); });
    }));
}

void TRibbonHelper::BindMenu(TBarSubItem* Item, THandler Handler) {
    if (!Item) return;
    // The signal comes before the menu appears, so the handler can fill or refresh the entries
    // just in time and nothing has to be kept current while the menu is closed.
    FConnections.push_back(connect(Item->Menu(), &QMenu::aboutToShow, this, [this, Item, Handler] {
        CallGuarded([&] { Dispatch(Handler, Item); });
    }));
}

// For signals that report a new value. The lambda takes no arguments, so whatever the signal
// carries is dropped, and the handler reads the value from the control it gets as sender.
template <class Item, class Signal>
void TRibbonHelper::BindChange(Item* Control, Signal Changed, THandler Handler) {
    if (!Control) return;
    FConnections.push_back(connect(Control, Changed, this, [this, Control, Handler] {
        CallGuarded([&] { Dispatch(Handler, Control); });
    }));
}

// One button serves still images and movies: this swaps both its menu and its click handler.
// AgentActivate calls it for each image document that becomes active.
void TRibbonHelper::BindPublish(bool Movie) {
    QAction* button = FItems.PublishImageBtn;
    if (!button) return;
    // The former handler has to go first, or a click would run both the image and the movie
    // command. That is why this connection has its own member instead of a place in FConnections.
    disconnect(FPublishConnection);
    button->setMenu(Movie ? FItems.PublishMovieMenu : FItems.PublishImageMenu);
    const THandler handler = Movie ? &TRibbonHelper::PublishMovieClick : &TRibbonHelper::PublishImageClick;
    FPublishConnection = connect(button, &QAction::triggered, this, [this, button, handler] {
        CallGuarded([&] { Dispatch(handler, button); });
    });
}

// Call it once, and RemoveEvents before calling it again: the bind functions append without
// looking for an earlier connection, so a second run would make each click act twice. Without an
// application server nothing is bound.
void TRibbonHelper::AddEvents() {
    if (!TheApplicationServer) return;
    TRibbonHelperItems& i = FItems;
    // Finds the entry at a position in the menu of a sub-item, of an action with a drop-down, or
    // in a menu itself. It gives null for a null owner, for an owner without a menu and for a
    // position past the end, and the bind functions accept that null.
    auto entry = [](QObject* Owner, int Index) -> QAction* {
        QMenu* menu = nullptr;
        if (auto* sub = qobject_cast<TBarSubItem*>(Owner)) menu = sub->Menu();
        else if (auto* action = qobject_cast<QAction*>(Owner)) menu = action->menu<QMenu*>();
        else menu = qobject_cast<QMenu*>(Owner);
        return menu ? menu->actions().value(Index) : nullptr;
    };

    BindMenu(i.ConvertTypeBtn, &TRibbonHelper::ConvertTypeMenuClick);
    BindMenu(i.RenameBtn, &TRibbonHelper::RenameClick);
    // The edit is expected as the first entry of the rename menu; RenameClick fetches it from the
    // same place.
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
        // TagButton is false when the button's tag is to be left alone. Button is null for the two
        // publish menus, whose button is connected by BindPublish instead, since its handler
        // depends on the document.
        if (Button) {
            if (TagButton) SetBarItemTag(Button, 0);
            BindClick(Button, Handler);
        }
        for (int n = 0; n < 3; ++n)
            if (QAction* item = entry(Menu, n)) {
                // Position n becomes tag n + 1, which the functions ending in OfTag turn into a
                // command. The third entry of the save menu gets tag 3, which SaveVariantOfTag
                // reads as SaveToDefault. Reordering a menu therefore changes what its entries do.
                SetBarItemTag(item, n + 1);
                BindClick(item, Handler);
            }
    };
    variants(i.SaveBtn, i.SaveBtn, &TRibbonHelper::SaveClick, true);
    variants(nullptr, i.PublishImageMenu, &TRibbonHelper::PublishImageClick, false);
    variants(nullptr, i.PublishMovieMenu, &TRibbonHelper::PublishMovieClick, false);
    // Set here because no variants call gets the publish button. Tag 0 means Desktop to the image
    // handler and SaveVideoAs to the movie handler.
    if (i.PublishImageBtn) SetBarItemTag(i.PublishImageBtn, 0);
    variants(i.CopyBtn, i.CopyBtn, &TRibbonHelper::CopyClick, false);

    BindClick(i.CutBtn, &TRibbonHelper::CutClick);
    BindClick(i.PasteBtn, &TRibbonHelper::PasteClick);
    BindClick(i.PasteNewBtn, &TRibbonHelper::PasteNewClick);
    BindClick(i.CropBtn, &TRibbonHelper::CropClick);
    BindClick(i.ExtractBtn, &TRibbonHelper::ExtractClick);
    BindClick(i.DeleteBtn, &TRibbonHelper::DeleteClick);
    // The menus of the objective and the scale bar have a fixed layout that the code relies on:
    // the list is at position 1 and the configure command at position 3. An entry inserted before
    // them breaks these bindings and the handlers that refill the lists.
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

    // Sets the groups for the state at start, as no event may have come yet.
    CallGuarded([&] { UpdateViewTab(); });

    // The bus is remembered so that Unbind can compare it with the server's current one before
    // touching it. Without a bus the controls still work, but they do not follow changes in the
    // documents.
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
    if (TheApplicationServer) {
        // The entries of these two menus have connections of their own that are not in
        // FConnections, so Unbind does not reach them; destroying the entries ends them.
        ClearSubItemLinks(FItems.ConvertTypeBtn);
        ClearSubItemLinks(FItems.SelectWindowBtn);
    }
}

std::int32_t TRibbonHelper::IconIndex(TAgentInterface* Agent) const {
    TImageAgentInterface* image = ImageOf(Agent);
    // No document and a document that is no image get the same icon.
    if (!image) return IconOther;
    return image->Image().IsSequence() ? IconSequence : IconImage;
}

// ---------------------------------------------------------------------------
// Bus handlers

void TRibbonHelper::UpdateViewTab() {
    if (!FItems.ViewTab) return;
    TAgentListInterface* list = TheApplicationServer ? TheApplicationServer->Agents() : nullptr;
    const bool image = ActiveImageAgent() != nullptr;
    // The windows group needs only some listed document, while the other groups need an active
    // image. With documents listed but no image active, windows can still be arranged and the rest
    // is disabled.
    const bool any = list && list->Count() > 0;
    // the groups, not their items: an item keeps its own state (the black and
    // white levels only for a fixed range) for when the group comes back
    for (TRibbonGroup* group : FItems.ViewTab->Groups())
        group->setEnabled(group->objectName() == QLatin1String("ViewWindowsGroup") ? any : image);
}

void TRibbonHelper::RefreshDocument() {
    UpdateViewTab();
    // Must come before UpdateBCG: it may rebuild the channel list and select entry 0, and the
    // sliders are read for whichever channel is selected.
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
        // The publish button changes only for an image document; when another kind is activated it
        // keeps its menu and handler.
        if (TImageAgentInterface* image = dynamic_cast<TImageAgentInterface*>(Sender))
            BindPublish(image->Image().IsSequence());
    });
}

void TRibbonHelper::AgentDeactivate(TObject* Sender, std::span<const TVarRec>) {
    CallGuarded([&] {
        // The sender tells the two cases apart. If it is the agent list, the controls are cleared;
        // if it is anything else, they are refreshed from whichever document is active now.
        if (dynamic_cast<TAgentListInterface*>(Sender)) {
            UpdateViewTab();
            // the closing document may still be listed now: once more when it has gone
            QTimer::singleShot(0, this, [this] { CallGuarded([&] { UpdateViewTab(); }); });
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
        // An update can change the data type and with it the number of channels, so the list is
        // brought in line before the sliders are read.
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
    // The lock also stops a loop: filling the channel list can call ChannelChange, which comes
    // back here.
    if (LockedBCG()) return;
    TArrayViewer* viewer = ActiveImageViewer();
    if (!viewer) {
        ClearBCG();
        return;
    }
    // The failure is only noted inside the block, and the sliders are set to zero after the lock
    // is released. Without this, a viewer that throws halfway would leave some sliders with new
    // values and others with old ones.
    bool failed = false;
    {
        TBCGLock lock(*this);
        try {
            // Without a channel list, index 0 is used, the place the list gives to White.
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
    // Locked so that the zeros are not queued as user steps and written to a viewer.
    TBCGLock lock(*this);
    SetSlider(FItems.BrightnessBar, 0);
    SetSlider(FItems.ContrastBar, 0);
    SetSlider(FItems.GammaBar, 0);
}

void TRibbonHelper::UpdateChannels() {
    TBarCombo* channels = FItems.Channels;
    TImageAgentInterface* image = ImageOf(ActiveImageAgent());
    if (!channels || !image) return;
    // Clearing and filling the combo can signal a change of channel. The lock keeps ChannelChange
    // from reading the viewer while the list is half built.
    TBCGLock lock(*this);
    QComboBox* combo = channels->ComboBox();
    const TDataType type = image->Image().DataType();
    if (type == dtColor8 || type == dtColor16) {
        // Four entries mean the colour channels are already listed. Leaving them alone keeps the
        // user's choice: with Green selected, an ImageUpdate of a colour image does not jump back
        // to White.
        if (combo->count() == 4) return;
        combo->clear();
        // The index in this list is what IndexToColorChannel receives, so the order of the entries
        // decides which channel the sliders edit.
        combo->addItems({ResourceText(SRibbonChannelWhite), ResourceText(SRibbonChannelRed), ResourceText(SRibbonChannelGreen),
                         ResourceText(SRibbonChannelBlue)});
        combo->setCurrentIndex(0);
    } else if (combo->count() > 1) {
        combo->clear();
        combo->addItem(ResourceText(SRibbonChannelWhite));
        combo->setCurrentIndex(0);
    }
}

// The three handlers do the same; QueueEnhancement sees from the sender which slider moved.
void TRibbonHelper::BrightnessChange(QObject* Sender) { QueueEnhancement(Sender); }
void TRibbonHelper::ContrastChange(QObject* Sender) { QueueEnhancement(Sender); }
void TRibbonHelper::GammaChange(QObject* Sender) { QueueEnhancement(Sender); }

void TRibbonHelper::QueueEnhancement(QObject* Sender) {
    // Locked means the helper itself moved the slider to show the viewer's state, so there is
    // nothing to write.
    if (LockedBCG()) return;
    auto* bar = qobject_cast<TBarTrackBar*>(Sender);
    TArrayViewer* viewer = ActiveImageViewer();
    if (!bar || !viewer) return;
    const TColorChannel ch =
        IndexToColorChannel(FItems.Channels ? FItems.Channels->ComboBox()->currentIndex() : 0);
    // steps meant for another viewer or channel are written first
    if (FPending.Viewer && (FPending.Viewer != viewer || FPending.Channel != ch)) WriteEnhancement();
    // The steps are tied to the viewer and channel valid now, not at the time of the write, so
    // that switching the channel cannot send them to the wrong one.
    FPending.Viewer = viewer;
    FPending.Channel = ch;
    const std::int32_t value = bar->Slider()->value();
    // A later value replaces the earlier one. If brightness moves through 10, 11 and 12 before the
    // event loop runs, a single write with 12 follows, which keeps dragging smooth on large
    // images.
    if (bar == FItems.BrightnessBar) FPending.Brightness = value;
    else if (bar == FItems.ContrastBar) FPending.Contrast = value;
    else if (bar == FItems.GammaBar) FPending.Gamma = value;
    // At most one write is waiting at a time. If the steps were already written early because the
    // channel changed, the waiting call simply writes what has gathered since.
    if (FWriteQueued) return;
    FWriteQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the write, so that steps arriving during it queue another one, and an
            // exception cannot leave the flag set and block all later writes.
            FWriteQueued = false;
            CallGuarded([&] { WriteEnhancement(); });
        },
        Qt::QueuedConnection);
}

void TRibbonHelper::WriteEnhancement() {
    // The pending steps are taken out before the setters run. If a setter throws, the same steps
    // are not tried again with the next write, and steps added meanwhile start from an empty
    // record.
    TPendingEnhancement p = std::exchange(FPending, {});
    // the viewer is looked up now: a document closed or switched meanwhile gets nothing
    TArrayViewer* viewer = ActiveImageViewer();
    if (!viewer || viewer != p.Viewer.data()) return;
    // Only the sliders that moved hold a value. After a drag of gamma alone, brightness and
    // contrast are not written at all.
    if (p.Brightness) viewer->SetChannelBrightness(p.Channel, *p.Brightness);
    if (p.Contrast) viewer->SetChannelContrast(p.Channel, *p.Contrast);
    if (p.Gamma) viewer->SetChannelGammaPercent(p.Channel, *p.Gamma);
}

// Shows the levels of the channel just chosen. When the helper fills the list itself the lock is
// held, and UpdateBCG returns at once.
void TRibbonHelper::ChannelChange(QObject*) { UpdateBCG(); }

void TRibbonHelper::ResetClick(QObject*) {
    TArrayViewer* viewer = ActiveImageViewer();
    if (!viewer) {
        ClearBCG();
        return;
    }
    // Steps still waiting are dropped; otherwise the queued write would follow the reset and undo
    // part of it.
    FPending = {};
    // An error is held back until the list and sliders have been brought in line with what the
    // viewer now has, since the reset may have stopped after some channels. It is then thrown on
    // to the caller.
    std::exception_ptr error;
    try {
        // All four channels are reset, not just the one selected in the list.
        for (TColorChannel ch : {ccWhite, ccRed, ccGreen, ccBlue}) {
            viewer->SetChannelBrightness(ch, 0);
            viewer->SetChannelContrast(ch, 0);
            viewer->SetChannelGammaPercent(ch, 0);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (FItems.Channels) {
        // Locked so that selecting entry 0 does not refresh the sliders by itself; the UpdateBCG
        // below does it once.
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
    // No viewer counts as not playing, so the button falls back to the play image and caption.
    const bool playing = viewer && viewer->MoviePlaying();
    SetBarItemImageIndex(play, playing ? PauseImage : PlayImage, FItems.Images);
    play->setText(ResourceText(playing ? SRibbonPauseCaption : SRibbonPlayCaption));
}

void TRibbonHelper::SwitchMovie(QObject*) {
    // The button is not changed here; it follows when a bus event such as MovieStateChange calls
    // UpdatePlayButton.
    if (TArrayViewer* viewer = ActiveImageViewer()) viewer->SetMoviePlaying(!viewer->MoviePlaying());
}

void TRibbonHelper::StepMovie(QObject* Sender) {
    auto* button = qobject_cast<QAction*>(Sender);
    TArrayViewer* viewer = ActiveImageViewer();
    if (!button || !viewer) return;
    // The four step buttons share this handler and are told apart by their image index: 0 first
    // frame, 1 last frame, 2 one frame forward, 3 one frame back. Giving a button another image
    // therefore changes what it does, and an unknown image does nothing.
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
    // Keeps FrameRateChange from writing the rate just read back to the viewer.
    TRateLock lock(*this);
    // An image with fewer than two frames has nothing to play, so the box shows 0 instead of the
    // viewer's rate.
    spin->SetValue(ImageOf(agent)->Image().FrameCount() < 2 ? 0 : viewer->PlaybackRate());
}

void TRibbonHelper::ClearFrameRate() {
    if (FItems.FrameRateSpin) FItems.FrameRateSpin->SetValue(0);
}

void TRibbonHelper::FrameRateChange(QObject* Sender) {
    // Only a value entered by the user may reach the viewer, not one that UpdateFrameRate is
    // showing.
    if (LockedRate()) return;
    auto* spin = qobject_cast<TBarSpinEdit*>(Sender);
    TArrayViewer* viewer = ActiveImageViewer();
    if (spin && viewer) viewer->SetFrameRate(spin->Value());
}

// ---------------------------------------------------------------------------
// Zoom mode

void TRibbonHelper::UpdateZoomButtons() {
    TArrayViewer* viewer = ActiveImageViewer();
    // Without a viewer both buttons keep their last state.
    if (!viewer) return;
    QAction* down = viewer->AutoZoom() ? FItems.AutoZoomBtn : FItems.ManualZoomBtn;
    QAction* up = viewer->AutoZoom() ? FItems.ManualZoomBtn : FItems.AutoZoomBtn;
    if (down) down->setChecked(true);
    // In an exclusive action group, checking one button already releases the other, and Qt does
    // not let the checked one be released directly. So the other is unchecked by hand only if the
    // groups differ or there is no button to check.
    if (up && (!down || up->actionGroup() != down->actionGroup())) up->setChecked(false);
}

void TRibbonHelper::ZoomManualClick(QObject*) { SetImageAutoZoom(ActiveImageAgent(), false); }
void TRibbonHelper::ZoomAutoClick(QObject*) { SetImageAutoZoom(ActiveImageAgent(), true); }

// ---------------------------------------------------------------------------
// Display mode

void TRibbonHelper::UpdateDisplayMode() {
    // Filling the combo boxes below can set off their change signals; the lock ends such a round
    // here and in the change handlers.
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
        // The choices depend on the image's data type, so the list is rebuilt on each refresh
        // instead of only being reselected.
        ScanModeNames(names, ImageOf(agent)->Image().DataType());
        combo->clear();
        combo->addItems(ToQt(names));
        // If the mode's name is not among the names for this data type, findText gives -1 and the
        // box shows no choice.
        combo->setCurrentIndex(combo->findText(QString::fromStdString(ScanModeLongName(mode.FScanMode))));
        // Read back from the text the box really shows, so that the level edits are enabled in
        // step with the visible choice. Without the box, the viewer's own mode decides.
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
        // Levels can be typed only for a fixed range; in the other modes the disabled edit still
        // shows the limits in use.
        edit->setEnabled(fixed);
    }
    if (TBarEdit* edit = FItems.MaxEdit) {
        edit->SetText(QString::fromStdString(mode.FMax.GetAsString()));
        edit->setEnabled(fixed);
    }
}

void TRibbonHelper::ClearDisplayMode() {
    // Clearing a combo box can report a change of selection. Without the lock, ScanModeChange
    // could write a mode made from an empty text to a viewer.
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
    // The whole mode is copied, one member replaced and the mode set again, so the scan type and
    // the levels stay as they are. The text goes back through StrToScanMode, so it must understand
    // each name that ScanModeNames puts in the list.
    copy.Mode.FScanMode = StrToScanMode(FItems.ScanModeBox->ComboBox()->currentText().toStdString());
    viewer->SetMode(copy.Mode);
}

void TRibbonHelper::ScanTypeChange(QObject*) {
    if (LockedMode() || !FItems.ScanTypeBox) return;
    TAgentInterface* agent = ActiveImageAgent();
    TArrayViewer* viewer = AgentViewer(agent);
    if (!agent || !agent->Displayed() || !viewer) return;
    TModeCopy copy(*viewer);
    // Works like ScanModeChange: only the scan type is replaced in the copy.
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
    // An edit that is absent counts as read, and its level is left unchanged below. Both texts are
    // read even if the first one fails.
    const bool blackRead = !FItems.MinEdit || ReadLevel(FItems.MinEdit->Text(), valueType, black);
    const bool whiteRead = !FItems.MaxEdit || ReadLevel(FItems.MaxEdit->Text(), valueType, white);
    // Both levels are taken or neither. With 10 typed for black and letters for white, the 10 is
    // not applied either, so the viewer never gets half of an entry.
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
// Document commands

namespace {

TAgentInterface* ActiveAgentOfServer() {
    // Gives the active document of whatever kind, unlike ActiveImageAgent. Cut, copy, paste and
    // rename use this one, because they are not limited to images.
    if (!TheApplicationServer) return nullptr;
    TAgentListInterface* list = TheApplicationServer->Agents();
    return list ? list->ActiveAgent() : nullptr;
}

// The active image document's scale bar, when it has one (none is made).
TScaleBar* ActiveScaleBar() {
    TAgentInterface* agent = ActiveImageAgent();
    TAttachmentListInterface* list = agent ? agent->Attachments() : nullptr;
    return list ? dynamic_cast<TScaleBar*>(list->GetReference(TScaleBar::ClassGuid())) : nullptr;
}

std::int64_t TagOf(QObject* Sender) {
    auto* item = qobject_cast<QAction*>(Sender);
    // Anything that is no action gives 0, which the functions ending in OfTag treat like the main
    // button.
    return item ? BarItemTag(item) : 0;
}

// The entry of a sub-item's menu at Index, as the kind asked for.
template <class T>
T* SubEntry(TBarSubItem* Item, int Index) {
    // Null for a position past the end as well as for an entry of another kind, so a changed menu
    // layout shows up as a handler that does nothing.
    return Item ? qobject_cast<T*>(Item->Menu()->actions().value(Index)) : nullptr;
}

// A number the user typed, in the user's locale (the program's number format
// or a point); only finite values above 0.
bool ReadPositive(const QString& Text, double& Value) {
    double d = 0;
    // Zero, negative numbers, infinities and NaN are refused, and Value is then left untouched.
    if (!TryStrToFloat(Text.trimmed().toStdString(), d) || !std::isfinite(d) || d <= 0) return false;
    Value = d;
    return true;
}

constexpr std::int32_t ConvertTypeImage = 45;
constexpr std::int32_t VideoAlertImage = 3;

// The placeholder takes the document's name; a translation has to keep it.
RESOURCE_STRING(SVideoAlertCaption, "Video");
RESOURCE_STRING(SVideoAlertText, "Video encoding is complete (%s)");

}  // namespace

std::vector<TDataType> ConvertTypeCandidates(TDataType Current, bool AllowDemotion) {
    std::vector<TDataType> out;
    for (TDataType candidate : {dtUInt8, dtUInt16, dtInt16, dtColor8, dtColor16}) {
        if (candidate == Current) continue;
        // A positive comparison means the current type ranks above the candidate, so converting
        // would be a demotion; such candidates are offered only when the setting allows it.
        if (!AllowDemotion && CompareDataTypes(Current, candidate) > 0) continue;
        out.push_back(candidate);
    }
    return out;
}

std::vector<TWindowListEntry> DocumentWindowList() {
    std::vector<TWindowListEntry> out;
    TMainWindowHost* host = MainWindowHost();
    QMdiArea* area = host ? host->MdiArea() : nullptr;
    if (!area) return out;
    // Creation order keeps each window at the same place in the menu; stacking order would move
    // the entries with every activation.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        auto* form = qobject_cast<TChildForm*>(sub->widget());
        TAgentInterface* agent = form ? form->Agent() : nullptr;
        // Subwindows that hold no document form, or a form without an agent, are left out.
        if (!agent) continue;
        std::int32_t icon = 115;
        if (auto* image = dynamic_cast<TImageAgentInterface*>(agent)) icon = image->Image().IsSequence() ? 89 : 83;
        // The serial number stands for the document, not a pointer, so an entry whose document has
        // closed since can be recognised when it is clicked.
        out.push_back({QString::fromStdString(agent->ShortName()), agent->Serial(), icon});
    }
    return out;
}

TSaveVariant SaveVariantOfTag(std::int64_t Tag) {
    // Tag 0, the button, and tag 1, the first entry, both mean QuickSave, as does any unknown tag.
    return Tag == 2 ? TSaveVariant::SaveAs : Tag == 3 ? TSaveVariant::SaveToDefault : TSaveVariant::QuickSave;
}
TPublishImageVariant PublishImageVariantOfTag(std::int64_t Tag) {
    return Tag == 2   ? TPublishImageVariant::SaveAs
           : Tag == 3 ? TPublishImageVariant::SaveToDefault
                      : TPublishImageVariant::Desktop;
}
TPublishMovieVariant PublishMovieVariantOfTag(std::int64_t Tag) {
    // Here the first entry differs from the button: tag 1 publishes a frame, while tag 0 and tag 2
    // both save a video.
    return Tag == 1   ? TPublishMovieVariant::Frame
           : Tag == 3 ? TPublishMovieVariant::PublishMovie
                      : TPublishMovieVariant::SaveVideoAs;
}
TCopyVariant CopyVariantOfTag(std::int64_t Tag) {
    return Tag == 2 ? TCopyVariant::Displayed : Tag == 3 ? TCopyVariant::Text : TCopyVariant::Copy;
}

TRibbonWindowHooks& RibbonWindowHooks() {
    // One set of hooks for the whole program, created on first use. Whoever owns the windows fills
    // them in; the handlers test each hook before the call, so an empty one makes the button do
    // nothing.
    static TRibbonWindowHooks hooks;
    return hooks;
}

QAction* TRibbonHelper::AddMenuEntry(TBarSubItem* Item, const QString& Caption, std::int64_t Tag,
                                     std::int32_t ImageIndex, THandler Handler) {
    // The menu owns the entry, but ClearSubItemLinks normally destroys it sooner, when the menu is
    // filled again.
    auto* entry = new QAction(Caption, Item->Menu());
    SetBarItemTag(entry, Tag);
    SetBarItemImageIndex(entry, ImageIndex, FItems.Images);
    // Kept out of FConnections on purpose: it ends with the entry, and storing it would make that
    // list grow with each opening of the menu.
    connect(entry, &QAction::triggered, this, [this, entry, Handler] {
        CallGuarded([&] { Dispatch(Handler, entry); });
    });
    Item->AddItem(entry);
    return entry;
}

// Edit, clipboard, undo

void TRibbonHelper::CutClick(QObject*) {
    if (TAgentInterface* agent = ActiveAgentOfServer()) agent->Cut();
}

void TRibbonHelper::CopyClick(QObject* Sender) {
    TAgentInterface* agent = ActiveAgentOfServer();
    if (!agent) return;
    switch (CopyVariantOfTag(TagOf(Sender))) {
        case TCopyVariant::Copy: agent->Copy(); break;
        case TCopyVariant::Displayed: CopyDisplayedImage(agent); break;
        case TCopyVariant::Text: CopyImageAsText(agent); break;
    }
}

void TRibbonHelper::PasteClick(QObject*) {
    if (TAgentInterface* agent = ActiveAgentOfServer()) agent->Paste();
}

void TRibbonHelper::PasteNewClick(QObject*) { PasteNew(); }

void TRibbonHelper::CropClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) CropImage(agent);
}

void TRibbonHelper::ExtractClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ExtractRegions(agent, false);
}

void TRibbonHelper::DeleteClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) DeleteRegions(agent);
}

void TRibbonHelper::UndoClick(QObject*) {
    if (TUndoInterface* undo = TheApplicationServer ? TheApplicationServer->Undo() : nullptr) undo->ExecuteUndo();
}

void TRibbonHelper::RedoClick(QObject*) {
    if (TUndoInterface* undo = TheApplicationServer ? TheApplicationServer->Undo() : nullptr) undo->ExecuteRedo();
}

// Save and publish

void TRibbonHelper::SaveClick(QObject* Sender) {
    TAgentInterface* agent = ActiveImageAgent();
    if (!agent) return;
    switch (SaveVariantOfTag(TagOf(Sender))) {
        case TSaveVariant::QuickSave: QuickSave(agent); break;
        case TSaveVariant::SaveAs: SaveAgentAs(agent); break;
        case TSaveVariant::SaveToDefault: SaveToDefaultFolder(agent); break;
    }
}

void TRibbonHelper::PublishImageClick(QObject* Sender) {
    TAgentInterface* agent = ActiveImageAgent();
    if (!agent) return;
    // The published image is a document of its own, and the save variants act on it, not on the
    // source. Null means nothing was published, so there is nothing to save. The Desktop variant
    // leaves the new document open without saving it.
    TAgentInterface* published = PublishImage(agent);
    if (!published) return;
    switch (PublishImageVariantOfTag(TagOf(Sender))) {
        case TPublishImageVariant::Desktop: break;
        case TPublishImageVariant::SaveAs: SaveAgentAs(published); break;
        case TPublishImageVariant::SaveToDefault: SaveToDefaultFolder(published); break;
    }
}

// True only if the chosen command reports that a movie was written; PublishMovieClick shows its
// notice on that result alone.
bool TRibbonHelper::RunPublishMovie(QObject* Sender) {
    TAgentInterface* agent = ActiveImageAgent();
    if (!agent) return false;
    switch (PublishMovieVariantOfTag(TagOf(Sender))) {
        case TPublishMovieVariant::SaveVideoAs: return SaveVideoAs(agent);
        case TPublishMovieVariant::PublishMovie: return PublishMovie(agent);
        // The sender is passed on with tag 1, which PublishImageVariantOfTag reads as Desktop, so
        // the frame becomes a new document and no save follows.
        case TPublishMovieVariant::Frame:
            // the displayed frame as a new still document: nothing is encoded
            PublishImageClick(Sender);
            return false;
    }
    return false;
}

void TRibbonHelper::PublishMovieClick(QObject* Sender) {
    TAgentInterface* agent = ActiveImageAgent();
    if (!agent) return;
    // Taken before the run, so that the notice does not have to touch the agent after a command
    // that may have taken long.
    const std::string name = agent->ItemName();
    // the notice tells of a movie written, never of a cancelled or failed one
    if (RunPublishMovie(Sender) && FItems.Alert)
        FItems.Alert->Show(ResourceText(SVideoAlertCaption),
                           QString::fromStdString(Format(LoadResString(SVideoAlertText), {name})), VideoAlertImage);
}

// Geometry and type

void TRibbonHelper::Rotate90Click(QObject* Sender) {
    TAgentInterface* agent = ActiveImageAgent();
    if (!agent) return;
    if (Sender == FItems.RotateLeftBtn)
        RotateLeft(agent);
    else if (Sender == FItems.RotateRightBtn)
        RotateRight(agent);
    else
        return;
    // A quarter turn swaps width and height, so the window no longer matches the image and is
    // fitted if the setting asks for it. Flipping keeps the size, so FlipClick has no such step.
    if (WindowSettings().FitOnZoom) FitWindow(agent);
}

void TRibbonHelper::FlipClick(QObject* Sender) {
    TAgentInterface* agent = ActiveImageAgent();
    if (!agent) return;
    if (Sender == FItems.FlipHorzBtn)
        FlipHorizontal(agent);
    else if (Sender == FItems.FlipVertBtn)
        FlipVertical(agent);
}

void TRibbonHelper::ConvertTypeMenuClick(QObject*) {
    TBarSubItem* item = FItems.ConvertTypeBtn;
    if (!item) return;
    TImageAgentInterface* image = ImageOf(ActiveImageAgent());
    const TDataType current = image ? image->Image().DataType() : dtNull;
    // The old entries must go first, or each opening would add the list once more.
    ClearSubItemLinks(item);
    // The candidates depend on the active image and on a setting, so they are worked out on each
    // opening. The type's number travels as the entry's tag and comes back in
    // ConvertTypeItemClick.
    for (TDataType t : ConvertTypeCandidates(current, ShellSettings().AllowTypeDemotion))
        AddMenuEntry(item, QString::fromStdString(DataTypeDescription(t)), static_cast<std::int64_t>(t),
                     ConvertTypeImage, &TRibbonHelper::ConvertTypeItemClick);
}

void TRibbonHelper::ConvertTypeItemClick(QObject* Sender) {
    TAgentInterface* agent = ActiveImageAgent();
    const std::int64_t tag = TagOf(Sender);
    // Makes sure the tag lies in the range above dtNull up to dtColor16 before it is cast to a
    // type. This relies on the order of the TDataType values.
    if (!agent || tag <= dtNull || tag > dtColor16) return;
    ConvertImageType(agent, static_cast<TDataType>(tag));
}

// Colour

void TRibbonHelper::ColorToLuminanceClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ColorToMono(agent, 3);
}
void TRibbonHelper::ColorToIntensityClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ColorToMono(agent, 5);
}
void TRibbonHelper::ColorToLightnessClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ColorToMono(agent, 6);
}
// The channel numbers passed from here on are not the indices of the channel list: red, green and
// blue are 0, 1 and 2 and white is -1, while the list has White at 0 and Red at 1.
void TRibbonHelper::ExtractRedBtnClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ExtractColorChannel(agent, 0);
}
void TRibbonHelper::ExtractGreenBtnClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ExtractColorChannel(agent, 1);
}
void TRibbonHelper::ExtractBlueBtnClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ExtractColorChannel(agent, 2);
}
void TRibbonHelper::ExtractWhiteBtnClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ExtractColorChannel(agent, -1);
}
void TRibbonHelper::ExtractAllBtnClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) ExtractAllColorChannels(agent);
}

void TRibbonHelper::TintBtnClick(QObject*) {
    TAgentInterface* agent = ActiveImageAgent();
    // Applies the colour already selected in the gallery, so the last tint can be repeated without
    // opening it.
    if (agent && FItems.TintGallery) TintImage(agent, QColorToColor(FItems.TintGallery->SelectedColor()));
}

void TRibbonHelper::TintGalleryChange(QObject* Sender) {
    auto* gallery = qobject_cast<TColorGallery*>(Sender);
    if (!gallery) return;
    // Open menus are closed first, so they are out of the way before the image is tinted.
    TRibbonFrame::CloseMenus();
    if (TAgentInterface* agent = ActiveImageAgent()) TintImage(agent, QColorToColor(gallery->SelectedColor()));
}

void TRibbonHelper::DeleteColorTableBtnClick(QObject*) {
    // There is no separate command for this: it is the same TintImage call with ColorNone as the
    // colour.
    if (TAgentInterface* agent = ActiveImageAgent()) TintImage(agent, ColorNone);
}

// Renaming

void TRibbonHelper::RenameClick(QObject*) {
    // Runs just before the rename menu opens, so the edit starts with the current name and icon
    // even if the document changed since the last time.
    auto* edit = SubEntry<TBarEdit>(FItems.RenameBtn, 0);
    if (!edit) return;
    if (TAgentInterface* agent = ActiveAgentOfServer()) {
        edit->SetText(QString::fromStdString(agent->ItemName()));
        SetBarItemImageIndex(edit, IconIndex(agent), FItems.Images);
    } else {
        edit->SetText(QString());
        SetBarItemImageIndex(edit, IconOther, FItems.Images);
    }
}

void TRibbonHelper::RenameChange(QObject* Sender) {
    auto* edit = qobject_cast<TBarEdit*>(Sender);
    if (!edit) return;
    TAgentInterface* agent = ActiveAgentOfServer();
    if (!agent) {
        edit->SetText(QString());
        return;
    }
    const QString text = edit->Text();
    // An empty text leaves the name as it is; the next opening of the menu shows the real name
    // again.
    if (!text.isEmpty()) agent->SetItemName(text.toStdString());
}

// Calibration

void TRibbonHelper::ObjectiveMenuClick(QObject*) {
    auto* list = SubEntry<TBarListItem>(FItems.ObjectiveBtn, 1);
    TObjectives* lenses = TheApplicationServer ? TheApplicationServer->Lenses() : nullptr;
    if (!list || !lenses) return;
    QStringList names;
    // The names are listed in the order of the lenses, so an index in the list is also an index
    // into the lenses. LensListClick passes it on unchanged, so sorting or filtering here would
    // select the wrong lens.
    for (const TObjective& lens : *lenses) names << QString::fromStdString(lens.FName);
    list->SetItems(names);
    list->SetItemIndex(lenses->Active());
}

void TRibbonHelper::LensListClick(QObject* Sender) {
    auto* list = qobject_cast<TBarListItem*>(Sender);
    TObjectives* lenses = TheApplicationServer ? TheApplicationServer->Lenses() : nullptr;
    if (list && lenses) lenses->SetActive(list->ItemIndex());
}

void TRibbonHelper::ConfigureLensesClick(QObject*) {
    if (RibbonWindowHooks().ConfigureLenses) RibbonWindowHooks().ConfigureLenses();
}

void TRibbonHelper::AutoScaleBarClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) AddAutoScaleBar(agent);
}

void TRibbonHelper::ManualScaleBarClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) AddManualScaleBar(agent);
}

void TRibbonHelper::ScaleBarMenuClick(QObject*) {
    auto* list = SubEntry<TBarListItem>(FItems.SelectScaleBarBtn, 1);
    TScaleBars* bars = TheApplicationServer ? TheApplicationServer->ScaleBars() : nullptr;
    if (!list || !bars) return;
    QStringList names;
    // As with the lenses, the order must match the container, because ScaleBarListClick hands the
    // list index straight to SetActive.
    for (const TScaleInfo& bar : *bars) names << QString::fromStdString(bar.FName);
    list->SetItems(names);
    list->SetItemIndex(bars->Active());
}

void TRibbonHelper::ScaleBarListClick(QObject* Sender) {
    auto* list = qobject_cast<TBarListItem*>(Sender);
    TScaleBars* bars = TheApplicationServer ? TheApplicationServer->ScaleBars() : nullptr;
    if (list && bars) bars->SetActive(list->ItemIndex());
}

void TRibbonHelper::ConfigureScaleBarsClick(QObject*) {
    if (RibbonWindowHooks().ConfigureScaleBars) RibbonWindowHooks().ConfigureScaleBars();
}

void TRibbonHelper::AdjustScaleClick(QObject*) {
    auto* edit = SubEntry<TBarEdit>(FItems.AdjustScaleBtn, 0);
    if (!edit) return;
    TScaleBar* bar = ActiveScaleBar();
    if (!bar) {
        edit->SetText(QString());
        return;
    }
    const TScaleInfo info = bar->Info();
    edit->SetText(QString::fromStdString(FloatToStr(info.FBarUnits)));
    // Mind the two names: SetText above fills the edit's content, while setText is the action's
    // own caption. With the unit mm the caption becomes "mm:". An empty unit name leaves the
    // caption as it was.
    if (!info.FUnitName.empty())
        edit->setText(QString::fromStdString(info.FUnitName) + QLatin1Char(':'));
}

void TRibbonHelper::AdjustScaleChange(QObject* Sender) {
    auto* edit = qobject_cast<TBarEdit*>(Sender);
    if (!edit) return;
    TScaleBar* bar = ActiveScaleBar();
    if (!bar) {
        edit->SetText(QString());
        return;
    }
    double length = 0;
    // A text that is no positive number changes nothing on the scale bar; AdjustScaleClick shows
    // the real length again when the menu next opens.
    if (ReadPositive(edit->Text(), length)) bar->SetBarLength(length);
}

void TRibbonHelper::EditScaleClick(QObject*) {
    if (TScaleBar* bar = ActiveScaleBar()) bar->Edit();
}

void TRibbonHelper::ResetScaleClick(QObject*) {
    if (TScaleBar* bar = ActiveScaleBar()) bar->Reset();
}

// Analysis windows, zoom and windows

void TRibbonHelper::HistogramClick(QObject*) {
    if (RibbonWindowHooks().ShowHistogram) RibbonWindowHooks().ShowHistogram();
}

void TRibbonHelper::ProfileClick(QObject*) {
    if (RibbonWindowHooks().ShowProfile) RibbonWindowHooks().ShowProfile();
}

void TRibbonHelper::FitToWindowClick(QObject*) {
    // The names run crosswise: the fit to window button calls FitImage, and the fit to image
    // button calls FitWindow.
    if (TAgentInterface* agent = ActiveImageAgent()) FitImage(agent);
}

void TRibbonHelper::FitToROIClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) FitRegions(agent);
}

void TRibbonHelper::FitToImageClick(QObject*) {
    if (TAgentInterface* agent = ActiveImageAgent()) FitWindow(agent);
}

void TRibbonHelper::CloseAllClick(QObject*) { QueryCloseAll(); }

void TRibbonHelper::StackWindowsClick(QObject*) {
    if (QMdiArea* area = MainWindowHost() ? MainWindowHost()->MdiArea() : nullptr) area->cascadeSubWindows();
}

void TRibbonHelper::TileWindowsClick(QObject*) {
    if (QMdiArea* area = MainWindowHost() ? MainWindowHost()->MdiArea() : nullptr) area->tileSubWindows();
}

void TRibbonHelper::MinimizeAllClick(QObject*) {
    QMdiArea* area = MainWindowHost() ? MainWindowHost()->MdiArea() : nullptr;
    if (!area) return;
    // Works on a copy of the window list, so changes that minimizing makes in the area do not
    // disturb the loop.
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    for (qsizetype i = windows.size() - 1; i >= 0; --i) windows[i]->showMinimized();
}

void TRibbonHelper::SelectWindowMenuClick(QObject*) {
    TBarSubItem* item = FItems.SelectWindowBtn;
    if (!item) return;
    ClearSubItemLinks(item);
    // The tag holds the document's serial number, which SelectWindowItemClick uses to find the
    // window again.
    for (const TWindowListEntry& e : DocumentWindowList())
        AddMenuEntry(item, e.Caption, e.Serial, e.ImageIndex, &TRibbonHelper::SelectWindowItemClick);
}

void TRibbonHelper::SelectWindowItemClick(QObject* Sender) {
    TAgentListInterface* list = TheApplicationServer ? TheApplicationServer->Agents() : nullptr;
    // The document may have closed since the menu was filled; the lookup then finds no window and
    // the click does nothing.
    TAgentInterface* agent = list ? list->FindAgentBySerial(static_cast<NativeInt>(TagOf(Sender))) : nullptr;
    QWidget* window = AgentWindow(agent);
    if (!window) return;
    QMdiArea* area = MainWindowHost() ? MainWindowHost()->MdiArea() : nullptr;
    // A subwindow of the main area is activated through the area; any other window, such as one
    // standing on its own, is handled as a normal top-level window below.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window); sub && area && sub->mdiArea() == area) {
        // Activating a minimized subwindow does not restore it, so that is done first.
        if (sub->isMinimized()) sub->showNormal();
        area->setActiveSubWindow(sub);
    } else {
        // Both calls are needed: raise only changes the stacking, and activateWindow asks for the
        // keyboard focus.
        window->raise();
        window->activateWindow();
    }
}

// ---------------------------------------------------------------------------
// Language and tabs

void TRibbonHelper::UpdateLanguage() { UpdateChannels(); }

std::int32_t TRibbonHelper::IndexOfTab(const QString& Name) const {
    TRibbonFrame* ribbon = FItems.Ribbon;
    if (!ribbon) return -1;
    // Compares with the visible caption, ignoring case. The first match wins, and -1 tells that
    // there is none.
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
    // A tab can be chosen by the user only if it exists, is shown and does not belong to a
    // context; context tabs are not offered as a start tab.
    return tab && tab->TabVisible() && !tab->Context();
}

void TRibbonHelper::GetRibbonTabs(QStringList& List) const {
    List.clear();
    if (!FItems.Ribbon) return;
    // Tabs that are not valid are left out, so a position in List is not a tab index. If tab 1 of
    // four is hidden, List[1] is the caption of tab 2; IndexOfTab turns a caption back into an
    // index.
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
    // Must come first, because ValidTab tests visibility. If the home tab is the start tab but has
    // been switched off, it is no longer valid here and Default is activated instead.
    SetHomeTabState(ShellSettings().EnableHomeTab);
    const std::int32_t startup = ShellSettings().StartupTab;
    if (ValidTab(startup))
        SelectTab(startup);
    else if (Default)
        Default->SetActive(true);
}

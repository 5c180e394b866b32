/*
 * Ties actions, colour galleries and menus to the movie-preview options of the bound camera, in
 * both directions. A user action reaches a setter of the options object through a handler, and the
 * option's change event brings the value back through UpdateState. UpdateControl refreshes
 * fEnabled by way of ReadEnabled before anything else, and the handlers use Options() without a
 * null test only behind that flag. Change listeners are added and removed on the options of the
 * camera bound at that moment, so removal has to come before the binding changes.
 */
#include "ui/camera/widgets/MoviePreviewControls.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalBlocker>

#include "camera/driver/ZorvikEvents.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "platform/widgets/ColorGallery.h"

// The low byte of a TColor is red, the next green, the third blue: 0xFF8040 gives red 0x40, green
// 0x80 and blue 0xFF. Bits above the third byte are dropped and the result is opaque.
QColor ColorFromTColor(TColor Color) {
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// Packs the channels in the same order, so red 255, green 128, blue 0 becomes 0x0080FF. The alpha
// of the QColor is lost.
TColor TColorFromColor(const QColor& Color) {
    return TColor(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

namespace {

// A null item is skipped, so the binders can pass on an item they were built without.
void SetChecked(QAction* Item, bool Value) {
    if (!Item) return;
    const QSignalBlocker block(Item);
    Item->setChecked(Value);
}

}  // namespace

// ---------------------------------------------------------------------------

TAssistMoviePreviewControl::~TAssistMoviePreviewControl() {
    // The handlers capture the binder, but the connections belong to the items, which may live
    // longer. Without this a later click would call into a destroyed binder.
    for (const QMetaObject::Connection& c : fConnections) QObject::disconnect(c);
}

// Null without a bound camera, or when the camera has no preview options; callers outside the
// fEnabled gate must test for it.
TZorvikMoviePreviewInterface* TAssistMoviePreviewControl::Options() const {
    TZorvikCameraInterface* camera = Camera();
    return camera ? camera->MoviePreview() : nullptr;
}

// The options object is part of the condition, so a true fEnabled also means that Options() was
// not null when the flag was read. UpdateControl has to run again when the camera opens or closes,
// or the flag goes stale.
void TAssistMoviePreviewControl::ReadEnabled() {
    TZorvikCameraInterface* camera = Camera();
    fEnabled = camera && camera->IsOpen() && camera->MoviePreview();
}

// ---------------------------------------------------------------------------

TAssistMoviePreviewInstruments::TAssistMoviePreviewInstruments(QAction* HistogramCheck, QAction* StatisticsCheck,
                                                               QAction* LineProfileCheck)
    : fHistogramCheck(HistogramCheck), fStatisticsCheck(StatisticsCheck), fLineProfileCheck(LineProfileCheck) {
    for (QAction* item : {fHistogramCheck, fStatisticsCheck, fLineProfileCheck}) {
        if (!item) continue;
        item->setCheckable(true);
        // triggered is sent after a checkable action has flipped, so HandleCheckChange finds the
        // new state in the items.
        fConnections.push_back(QObject::connect(item, &QAction::triggered, item, [this] {
            CallGuarded([this] { HandleCheckChange(); });
        }));
    }
}

void TAssistMoviePreviewInstruments::UpdateControl() {
    ReadEnabled();
    for (QAction* item : {fHistogramCheck, fStatisticsCheck, fLineProfileCheck})
        if (item) item->setEnabled(fEnabled);
    // UpdateState returns at once while disabled, so the check marks have to be cleared here.
    if (!fEnabled) ReleaseControl();
    UpdateState();
}

void TAssistMoviePreviewInstruments::ReleaseControl() {
    for (QAction* item : {fHistogramCheck, fStatisticsCheck, fLineProfileCheck}) SetChecked(item, false);
}

void TAssistMoviePreviewInstruments::UpdateState() {
    if (!fEnabled) return;
    const TMoviePreviewInstruments set = Options()->Instruments();
    SetChecked(fHistogramCheck, set.Contains(mpiHistogram));
    SetChecked(fStatisticsCheck, set.Contains(mpiStatistics));
    SetChecked(fLineProfileCheck, set.Contains(mpiLineProfile));
}

void TAssistMoviePreviewInstruments::AddCameraEvents() {
    TAssistMoviePreviewControl::AddCameraEvents();
    if (TZorvikMoviePreviewInterface* o = Options())
        o->OnInstrumentChange()->Add(this, &TAssistMoviePreviewInstruments::HandleInstrumentChange);
}

// Takes the steps of AddCameraEvents in reverse order. Options() is looked up anew, so the camera
// that got the listener must still be bound.
void TAssistMoviePreviewInstruments::RemoveCameraEvents() {
    if (TZorvikMoviePreviewInterface* o = Options())
        o->OnInstrumentChange()->Remove(this, &TAssistMoviePreviewInstruments::HandleInstrumentChange);
    TAssistMoviePreviewControl::RemoveCameraEvents();
}

void TAssistMoviePreviewInstruments::HandleInstrumentChange(TZorvikCameraInterface*) {
    if (fEnabled) UpdateState();
}

// Reads the whole set, changes the instruments that have an item and writes it back in one call.
// If the set holds mpiPreview and mpiHistogram and the user checks the statistics item, the set
// written holds those two and mpiStatistics.
void TAssistMoviePreviewInstruments::HandleCheckChange() {
    if (!fEnabled) return;
    TZorvikMoviePreviewInterface* o = Options();
    TMoviePreviewInstruments set = o->Instruments();  // mpiPreview stays as it is
    const auto put = [&set](QAction* Item, TMoviePreviewInstrument I) {
        // An instrument without an item keeps its stored state instead of being switched off.
        if (!Item) return;
        if (Item->isChecked()) set.Include(I);
        else set.Exclude(I);
    };
    put(fHistogramCheck, mpiHistogram);
    put(fStatisticsCheck, mpiStatistics);
    put(fLineProfileCheck, mpiLineProfile);
    o->SetInstruments(set);
}

// ---------------------------------------------------------------------------

TAssistMoviePreviewTools::TAssistMoviePreviewTools(QAction* SelectBtn, QAction* LineProfileBtn)
    : fSelectBtn(SelectBtn), fLineProfileBtn(LineProfileBtn) {
    for (QAction* button : {fSelectBtn, fLineProfileBtn}) {
        if (!button) continue;
        button->setCheckable(button == fLineProfileBtn);
        fConnections.push_back(QObject::connect(button, &QAction::triggered, button, [this, button] {
            CallGuarded([this, button] { HandleToolClick(button); });
        }));
    }
}

// Unlike the instrument items, the line-profile button keeps its last check mark when the camera
// closes: it is only greyed, since UpdateState does nothing while disabled.
void TAssistMoviePreviewTools::UpdateControl() {
    ReadEnabled();
    for (QAction* button : {fSelectBtn, fLineProfileBtn})
        if (button) button->setEnabled(fEnabled);
    UpdateState();
}

void TAssistMoviePreviewTools::UpdateState() {
    if (!fEnabled) return;
    SetChecked(fLineProfileBtn, Options()->ToolSelection() == mptsLineProfile);
}

void TAssistMoviePreviewTools::AddCameraEvents() {
    TAssistMoviePreviewControl::AddCameraEvents();
    if (TZorvikMoviePreviewInterface* o = Options())
        o->OnToolSelectionChange()->Add(this, &TAssistMoviePreviewTools::HandleToolSelectionChange);
}

void TAssistMoviePreviewTools::RemoveCameraEvents() {
    if (TZorvikMoviePreviewInterface* o = Options())
        o->OnToolSelectionChange()->Remove(this, &TAssistMoviePreviewTools::HandleToolSelectionChange);
    TAssistMoviePreviewControl::RemoveCameraEvents();
}

void TAssistMoviePreviewTools::HandleToolSelectionChange(TZorvikCameraInterface*) {
    if (fEnabled) UpdateState();
}

// Both ways out of the line-profile tool write mptsNone: the select button, and a click that
// unchecks the line-profile button. After a click on select, the other button loses its check mark
// through HandleToolSelectionChange, not here.
void TAssistMoviePreviewTools::HandleToolClick(QAction* Sender) {
    if (!fEnabled || !Sender) return;
    if (Sender == fSelectBtn) Options()->SetToolSelection(mptsNone);
    else if (Sender == fLineProfileBtn)
        Options()->SetToolSelection(fLineProfileBtn->isChecked() ? mptsLineProfile : mptsNone);
}

// ---------------------------------------------------------------------------

TAssistMoviePreviewColorOption::TAssistMoviePreviewColorOption(QAction* Button, TColorGallery* Gallery,
                                                               QMenu* GalleryMenu)
    : fButton(Button), fGallery(Gallery), fGalleryMenu(GalleryMenu) {
    // Button, gallery and menu may each be null; the binder then works with those it has.
    if (fButton) {
        fButton->setCheckable(true);
        fConnections.push_back(QObject::connect(fButton, &QAction::triggered, fButton, [this] {
            CallGuarded([this] { HandleButtonClick(); });
        }));
    }
    if (fGallery)
        fConnections.push_back(QObject::connect(fGallery, &TColorGallery::ItemClicked, fGallery, [this] {
            CallGuarded([this] { HandleGalleryItemClick(); });
        }));
    if (fGalleryMenu)
        fConnections.push_back(QObject::connect(fGalleryMenu, &QMenu::aboutToShow, fGalleryMenu, [this] {
            CallGuarded([this] { HandleGalleryPopup(); });
        }));
}

void TAssistMoviePreviewColorOption::UpdateControl() {
    ReadEnabled();
    if (fButton) fButton->setEnabled(fEnabled);
    if (fGallery) fGallery->setEnabled(fEnabled);
    UpdateState();
}

void TAssistMoviePreviewColorOption::UpdateState() {
    if (!fEnabled) return;
    SetChecked(fButton, OptionEnabled(Options()));
}

// The derived class names the change list through EnabledChangeList. Only the switch is listened
// to, not the colour, which is why HandleGalleryPopup reads the colour each time the menu opens.
void TAssistMoviePreviewColorOption::AddCameraEvents() {
    TAssistMoviePreviewControl::AddCameraEvents();
    if (TZorvikMoviePreviewInterface* o = Options())
        EnabledChangeList(o)->Add(this, &TAssistMoviePreviewColorOption::HandleEnabledChange);
}

void TAssistMoviePreviewColorOption::RemoveCameraEvents() {
    if (TZorvikMoviePreviewInterface* o = Options())
        EnabledChangeList(o)->Remove(this, &TAssistMoviePreviewColorOption::HandleEnabledChange);
    TAssistMoviePreviewControl::RemoveCameraEvents();
}

void TAssistMoviePreviewColorOption::HandleEnabledChange(TZorvikCameraInterface*) {
    if (fEnabled) UpdateState();
}

// The menu is hidden before the enabled test, so a click closes it even when no option is written.
void TAssistMoviePreviewColorOption::HandleGalleryItemClick() {
    // the drop-down closes in any case
    if (fGalleryMenu) fGalleryMenu->hide();
    // Popups can be nested, so closing one may make another active. The limit of 16 rounds ends
    // the loop if a popup refuses to close and stays active.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
    if (!fEnabled || !fGallery) return;
    TZorvikMoviePreviewInterface* o = Options();
    // The colour is written before the switch, so the option comes on already holding the chosen
    // colour. If it was on before, only the colour changes.
    SetOptionColor(o, TColorFromColor(fGallery->SelectedColor()));
    SetOptionEnabled(o, true);
}

// Selects the option's present colour just before the menu appears, so a change made elsewhere
// shows in the gallery.
void TAssistMoviePreviewColorOption::HandleGalleryPopup() {
    if (!fEnabled || !fGallery) return;
    fGallery->SetSelectedColor(ColorFromTColor(OptionColor(Options())));
}

void TAssistMoviePreviewColorOption::HandleButtonClick() {
    if (!fEnabled || !fButton) return;
    // The button has already flipped when triggered arrives, so its check state is the value
    // wanted.
    SetOptionEnabled(Options(), fButton->isChecked());
}

// ---------------------------------------------------------------------------

TZorvikCameraEvents* TAssistMoviePreviewSaturation::EnabledChangeList(TZorvikMoviePreviewInterface* O) const {
    // The saturation binder differs from the tint binder only in these five accessors; the event
    // handling and the gate are in the shared base. O is not tested here, so callers must pass a
    // non-null pointer.
    return O->OnSaturationEnabledChange();
}
bool TAssistMoviePreviewSaturation::OptionEnabled(TZorvikMoviePreviewInterface* O) const {
    return O->SaturationEnabled();
}
void TAssistMoviePreviewSaturation::SetOptionEnabled(TZorvikMoviePreviewInterface* O, bool Value) {
    O->SetSaturationEnabled(Value);
}
TColor TAssistMoviePreviewSaturation::OptionColor(TZorvikMoviePreviewInterface* O) const {
    return O->SaturationColor();
}
void TAssistMoviePreviewSaturation::SetOptionColor(TZorvikMoviePreviewInterface* O, TColor Value) {
    O->SetSaturationColor(Value);
}

// The same five accessors for the tint option. The change list must belong to the switch that
// OptionEnabled reads, or the button would not follow it.
TZorvikCameraEvents* TAssistMoviePreviewTinting::EnabledChangeList(TZorvikMoviePreviewInterface* O) const {
    return O->OnTintEnabledChange();
}
bool TAssistMoviePreviewTinting::OptionEnabled(TZorvikMoviePreviewInterface* O) const { return O->TintEnabled(); }
void TAssistMoviePreviewTinting::SetOptionEnabled(TZorvikMoviePreviewInterface* O, bool Value) {
    O->SetTintEnabled(Value);
}
TColor TAssistMoviePreviewTinting::OptionColor(TZorvikMoviePreviewInterface* O) const { return O->TintColor(); }
void TAssistMoviePreviewTinting::SetOptionColor(TZorvikMoviePreviewInterface* O, TColor Value) {
    O->SetTintColor(Value);
}

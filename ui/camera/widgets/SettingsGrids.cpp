/*
 * Binds the parameters of a camera, and those of its post-processing, to the rows of a vertical
 * grid in both directions. UpdateControl empties the grid and builds it anew. A row's tag holds
 * the address of its parameter or feature, by which events find the row and edits find the
 * parameter. An edit runs from the grid's callback through CallGuarded into HandleEdit, which
 * writes to the parameter and reports whether it was accepted; a change in the camera comes back
 * through the HandleParam handlers. Tags are plain pointers and the callbacks hold this, so rows
 * must go before the parameters do, and callbacks and subscriptions before the binder.
 */
#include "ui/camera/widgets/SettingsGrids.h"

#include <string>

#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "ui/camera/widgets/ReadoutForm.h"

namespace {

// HandleTemperatureUnitsChange looks up these two parameters by ID, because their texts depend on
// the temperature unit chosen for the system.
constexpr TGUID TemperatureID = GuidConstant("{ED583961-9257-418C-A04A-10E799EFBB0B}");
constexpr TGUID TemperatureSetpointID = GuidConstant("{3FD8E3B3-303C-45A7-98A9-4D67FF76BC7F}");

// The live view grid's parameters, in their order.
constexpr TGUID LiveViewParamIDs[] = {
    GuidConstant("{3553EC14-5789-432B-8FCF-D1CAAA3A8DBC}"),  // Exposure Time
    GuidConstant("{46004E31-9026-4D89-BF00-BD9482961EF4}"),  // EM Gain Enabled
    GuidConstant("{6688E8FA-7BDE-44E9-906B-76FD5AFCB19E}"),  // EM Gain Factor
    GuidConstant("{919F79E1-098F-402A-A55F-D7B3B8121DB5}"),  // Binning
    GuidConstant("{EC1871FC-CFE7-494E-AB9A-FDD15080A426}"),  // Readout
    GuidConstant("{2976E5C3-6839-4935-8BCD-9BCF37ECD496}"),  // Clearing Mode
    GuidConstant("{2C6DEB50-0CC4-44D4-99B9-482DD3BA8190}"),  // Color Output
    GuidConstant("{BECA24B2-462D-41DA-A6D1-ED531F8C7A96}"),  // Color Calibration
};

// Both a caption and a key: HandleEdit recognises the one editable child row by it, and
// HandleParamSourceChange finds the row to refresh with it.
constexpr const char* SourceCaption = "Source";

// Undoes the conversion to const void* made when the row was added. It is valid only for rows
// tagged with a TZorvikParamInterface pointer, as the settings grid's are; post-processing rows
// carry other types.
TZorvikParamInterface* ParamOf(const TGridRow& Row) {
    return static_cast<TZorvikParamInterface*>(const_cast<void*>(Row.Tag()));
}

// Maps an access kind to the display option that governs it. paAuto has no option and ends in the
// default, so it is not shown.
bool AccessShown(TGridDisplayOptions Options, TParamAccess Access) {
    switch (Access) {
    case paReadOnly: return Options.Contains(gdoShowReadOnly);
    case paReadWrite: return Options.Contains(gdoShowReadWrite);
    case paSelectable: return Options.Contains(gdoShowSelectable);
    case paWriteOnly: return Options.Contains(gdoShowWriteOnly);
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TAssistCameraSettingsGrid

TAssistCameraSettingsGrid::TAssistCameraSettingsGrid(TVerticalGrid* AGrid)
    : TAssistCameraSettingsGrid(AGrid, {gdoShowReadOnly, gdoShowReadWrite, gdoShowSelectable, gdoShowWriteOnly,
                                        gdoAttributes},
                                0) {
    // Runs after the delegated constructor and before AfterConstruction, which reads this flag to
    // decide whether to lay out the columns itself.
    SetTrackActiveCamera(false);
}

TAssistCameraSettingsGrid::TAssistCameraSettingsGrid(TVerticalGrid* AGrid, TGridDisplayOptions AOptions,
                                                     std::int32_t AProfile)
    : fGrid(AGrid), fDisplayOptions(AOptions) {
    // SetProfile would not do here: it also changes gdoShowReadOnly and rebuilds the rows, while
    // AOptions must stay as the caller gave them.
    StoreProfile(AProfile);
    // The result leaves the guarded call through accepted. It starts as false, so an edit whose
    // handler throws before returning is not reported as accepted.
    Rows().SetOnEdit([this](TGridRow& Row, const TGridEdit& Edit) {
        bool accepted = false;
        CallGuarded([&] { accepted = HandleEdit(Row, Edit); });
        return accepted;
    });
    Rows().SetOnButtonClick([this](TGridRow& Row) { CallGuarded([&] { HandleReadoutButtonClick(Row); }); });
}

void TAssistCameraSettingsGrid::AfterConstruction() {
    TAssistControl::AfterConstruction();
    // Done here and not in the constructor, where a virtual call would not reach the UpdateLayout
    // of a derived class. SetCamera also lays out the columns whenever it goes on to a new camera.
    if (!TrackActiveCamera()) UpdateLayout();
}

// The grid outlives this object and its callbacks captured this, so they are emptied first; a
// later edit or click would otherwise call into a destroyed object.
void TAssistCameraSettingsGrid::BeforeDestruction() {
    Rows().SetOnEdit({});
    Rows().SetOnButtonClick({});
    TAssistControl::BeforeDestruction();
}

void TAssistCameraSettingsGrid::UpdateLayout() {
    // Integer division drops the odd pixel: a width of 301 gives two columns of 150.
    const int half = fGrid->width() / 2;
    fGrid->SetColumnWidths(half, half);
}

void TAssistCameraSettingsGrid::UpdateControl() {
    // The bracket lives until the function returns, so it spans the clearing and the refilling,
    // and the early return too.
    TGridUpdateBracket update(Rows());
    // Clearing comes before the camera is tested, so that a missing or closed camera leaves an
    // empty grid and no row pointing at its parameters.
    Rows().Clear();
    TZorvikCameraInterface* camera = Camera();
    if (!camera || !camera->IsOpen()) return;
    AddParams();
}

// Camera() must not be null here; UpdateControl has tested it before the call. Parameters that are
// not to be seen get a row as well, which AddParam hides.
void TAssistCameraSettingsGrid::AddParams() {
    if (TZorvikParamsInterface* params = Camera()->Params())
        for (const auto& param : params->Items()) AddParam(param, {});
}

void TAssistCameraSettingsGrid::SetCamera(TZorvikCameraInterface* Value) {
    // The camera already shown is skipped to spare a rebuild. Null is let through even when there
    // is no camera now, so clearing takes the full path.
    if (Value && Value == Camera()) return;
    UpdateLayout();
    TAssistControl::SetCamera(Value);
}

void TAssistCameraSettingsGrid::SetProfile(std::int32_t Value) {
    if (Value == Profile()) return;
    // Profile and display option must both be set before UpdateControl, as AddParam reads them
    // while building. Going from profile 0 to 2, for example, rebuilds the read-only parameters as
    // hidden rows.
    StoreProfile(Value);
    if (Value == 0)
        fDisplayOptions.Include(gdoShowReadOnly);
    else
        fDisplayOptions.Exclude(gdoShowReadOnly);
    UpdateControl();
}

TGridRow* TAssistCameraSettingsGrid::FindRow(const TZorvikParamInterface* Param) const {
    // The attribute and diagnostic rows carry the same tag as their parameter row, so the
    // parameter row has to be added before its children for this lookup to yield it.
    return Rows().FindRow(Param);
}

void TAssistCameraSettingsGrid::AddParam(TZorvikParamInterface* Param, TGridControlOptions GridControlOptions) {
    if (!Param) return;
    // One parameter gets one row. An existing row is only made visible again: its value, its
    // children and the display options are not looked at anew.
    if (TGridRow* existing = FindRow(Param)) {
        Rows().SetVisible(existing, true);
        return;
    }
    const std::int32_t profile = Profile();
    const TParamAccess access = Param->Access();
    TGridRows& rows = Rows();
    TGridRow* row = nullptr;
    // Access picks the editor before the type does: a read-only parameter is a plain label
    // whatever its type, and paAuto leaves row null, so nothing is added.
    if (access == paReadOnly) {
        row = rows.AddRow(nullptr, TGridEditorKind::Label, Param->Name(), Param);
        rows.SetText(row, Param->GetAsString(profile));
    } else if (access != paAuto) {
        // Depends on the profile as well as the parameter. HandleParamSourceChange works it out
        // again when the source changes.
        const bool readOnly = !Param->GetSettable(profile);
        switch (Param->Type()) {
        case ptBoolean: {
            row = rows.AddRow(nullptr, TGridEditorKind::CheckBox, Param->Name(), Param);
            if (auto* b = dynamic_cast<TZorvikParamBoolean*>(Param)) rows.SetChecked(row, b->GetValue(profile));
            break;
        }
        case ptEnum: {
            row = rows.AddRow(nullptr, TGridEditorKind::DropDown, Param->Name(), Param);
            std::vector<TGridItem> items;
            if (auto* e = dynamic_cast<TZorvikParamEnum*>(Param)) {
                const auto& names = e->EnumNames();
                const auto& values = e->EnumValues();
                // Stops at the end of the shorter list: three names with two values give two
                // items. The enum value travels in the item, and HandleEdit reads it back from
                // there.
                for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
                    items.push_back({names[i], std::int64_t(values[i]), nullptr});
            }
            rows.SetItems(row, std::move(items));
            rows.SetText(row, Param->GetAsString(profile));
            break;
        }
        case ptInteger:
        case ptFloat:
        case ptString: {
            auto* integer = Param->Type() == ptInteger ? dynamic_cast<TZorvikParamInteger*>(Param) : nullptr;
            // The track bar needs both the option and an integer parameter; a float or string
            // ignores the option and gets a text editor.
            if (integer && GridControlOptions.Contains(gcoTrackBar)) {
                row = rows.AddRow(nullptr, TGridEditorKind::TrackBar, Param->Name(), Param);
                // The last argument of SetRange is a twentieth of the number of values, but at
                // least 1. A range of 0 to 255 has 256 values and gives 12; a range of 1 to 10
                // gives 10 / 20 = 0 and so 1.
                const std::int64_t span = integer->MaxValue() - integer->MinValue() + 1;
                rows.SetRange(row, integer->MinValue(), integer->MaxValue(), span / 20 > 0 ? span / 20 : 1);
            } else {
                row = rows.AddRow(nullptr, TGridEditorKind::Text, Param->Name(), Param);
            }
            rows.SetText(row, Param->GetAsString(profile));
            break;
        }
        case ptReadout:
            row = rows.AddRow(nullptr, TGridEditorKind::ButtonText, Param->Name(), Param);
            rows.SetText(row, Param->GetAsString(profile));
            break;
        case ptColorCal: {
            row = rows.AddRow(nullptr, TGridEditorKind::DropDown, Param->Name(), Param);
            std::vector<TGridItem> items;
            // A calibration is identified by its address in Object, not by Value, which is 0 for
            // all of them. The address is only compared later, in HandleEdit, against the
            // calibrations held at that time.
            if (auto* c = dynamic_cast<TZorvikParamColorCalibration*>(Param))
                for (const auto& cal : c->Calibrations()) items.push_back({cal->Name(), 0, cal.get()});
            rows.SetItems(row, std::move(items));
            rows.SetText(row, Param->GetAsString(profile));
            break;
        }
        }
        // A readout is never typed into, whatever GetSettable says: its row shows the text, and
        // the button opens the window that edits it. The row is null for a type without a case
        // above.
        if (row) rows.SetReadOnly(row, readOnly || Param->Type() == ptReadout);
    }
    if (!row) return;
    if (fDisplayOptions.Contains(gdoAttributes)) AddAttributeRows(row, Param);
    AddDiagnosticRows(row, Param);
    // Both the parameter and the display options must agree. A row that fails is hidden and not
    // left out, so FindRow still finds it and CopyToProfile still copies its parameter.
    rows.SetVisible(row, Param->GetVisible(profile) && AccessShown(fDisplayOptions, access));
}

// These rows carry Param as their tag like the parameter row itself; HandleEdit tells them apart
// by their having a parent. Their captions are also search keys for the handlers that refresh
// them, so a caption changed here must change there too.
void TAssistCameraSettingsGrid::AddAttributeRows(TGridRow* Row, TZorvikParamInterface* Param) {
    TGridRows& rows = Rows();
    const std::int32_t profile = Profile();
    const bool readOnly = Param->Access() == paReadOnly;
    TGridRow* access = rows.AddRow(Row, TGridEditorKind::Label, "Access", Param);
    rows.SetText(access, Param->GetAttributeAsString(patAccess, profile));
    // Profile 0 offers no choice of source. Profile 1 is the live view itself and cannot link to
    // itself, so it gets three choices, while profile 2 gets four.
    if (!readOnly && profile != 0) {
        TGridRow* source = rows.AddRow(Row, TGridEditorKind::DropDown, SourceCaption, Param);
        std::vector<TGridItem> items{{"Set by user", psUser, nullptr}};
        if (profile > 1) items.push_back({"Linked to Live View", psLink, nullptr});
        items.push_back({"Factory default", psDefault, nullptr});
        items.push_back({"Not changed", psNoChange, nullptr});
        // HandleSourceChange reads the TParamSource out of the chosen item, so the order of the
        // items carries no meaning and the missing link entry shifts nothing.
        rows.SetItems(source, std::move(items));
        rows.SetText(source, Param->GetAttributeAsString(patSource, profile));
    }
    if (!readOnly) {
        TGridRow* def = rows.AddRow(Row, TGridEditorKind::Label, "Default", Param);
        rows.SetText(def, Param->DefaultAsString());
    }
    // Limits are listed for numeric parameters only; HandleTemperatureUnitsChange therefore has to
    // cope with their absence.
    if (!readOnly && (Param->Type() == ptInteger || Param->Type() == ptFloat)) {
        TGridRow* minimum = rows.AddRow(Row, TGridEditorKind::Label, "Minimum", Param);
        rows.SetText(minimum, Param->GetAttributeAsString(patMinimum, profile));
        TGridRow* maximum = rows.AddRow(Row, TGridEditorKind::Label, "Maximum", Param);
        rows.SetText(maximum, Param->GetAttributeAsString(patMaximum, profile));
    }
}

void TAssistCameraSettingsGrid::AddDiagnosticRows(TGridRow* Row, TZorvikParamInterface* Param) {
    TGridRows& rows = Rows();
    const std::int32_t profile = Profile();
    // The switches are read while a row is built, so a switch changed later shows only in rows
    // built after that. A native ID of 0 gets no row even when its switch is on.
    const TZorvikDiagnosticSwitches& switches = ZorvikDiagnostics();
    if (switches.DisplayParamType)
        rows.SetText(rows.AddRow(Row, TGridEditorKind::Label, "Type", Param),
                     Param->GetAttributeAsString(patType, profile));
    if (switches.DisplayParamID)
        rows.SetText(rows.AddRow(Row, TGridEditorKind::Label, "ID", Param),
                     Param->GetAttributeAsString(patID, profile));
    if (switches.DisplayParamNativeID && Param->NativeID() != 0)
        rows.SetText(rows.AddRow(Row, TGridEditorKind::Label, "Zorvik ID", Param),
                     Param->GetAttributeAsString(patNativeID, profile));
}

void TAssistCameraSettingsGrid::RemoveParam(TZorvikParamInterface* Param) {
    // The row is hidden, not deleted, so that AddParam can bring it back in its old place;
    // CopyToProfile does not test visibility and goes on copying the parameter.
    if (TGridRow* row = FindRow(Param)) Rows().SetVisible(row, false);
}

bool TAssistCameraSettingsGrid::Displayed(TZorvikParamInterface* Param) const {
    const TGridRow* row = FindRow(Param);
    return row && row->Visible();
}

void TAssistCameraSettingsGrid::CopyToProfile(std::int32_t ToProfile) {
    // Copying onto the shown profile would change nothing. Since the target differs from it,
    // HandleParamChange ignores change events raised for the target while the rows are being
    // walked.
    if (!Camera() || ToProfile == Profile()) return;
    // the rows under a parameter row carry the same parameter: copy each once
    const TZorvikParamInterface* last = nullptr;
    for (TGridRow* row : Rows().AllRows()) {
        TZorvikParamInterface* param = ParamOf(*row);
        // Comparing with the last parameter alone is enough because the rows of one parameter
        // follow each other directly.
        if (!param || param == last) continue;
        last = param;
        param->CopyValue(Profile(), ToProfile);
    }
}

void TAssistCameraSettingsGrid::AddSystemEvents() {
    TAssistControl::AddSystemEvents();
    if (TZorvikSystemInterface* system = System())
        system->OnTemperatureUnitsOptionChange()->Add(this, &TAssistCameraSettingsGrid::HandleTemperatureUnitsChange);
}

// Mirrors AddSystemEvents in reverse: this class unsubscribes first, then the base class.
void TAssistCameraSettingsGrid::RemoveSystemEvents() {
    if (TZorvikSystemInterface* system = System())
        system->OnTemperatureUnitsOptionChange()->Remove(this,
                                                          &TAssistCameraSettingsGrid::HandleTemperatureUnitsChange);
    TAssistControl::RemoveSystemEvents();
}

void TAssistCameraSettingsGrid::AddCameraEvents() {
    TAssistControl::AddCameraEvents();
    TZorvikCameraInterface* camera = Camera();
    TZorvikParamsInterface* params = camera ? camera->Params() : nullptr;
    // Without parameters only the base class's events are subscribed. Each Add below needs its
    // matching Remove in RemoveCameraEvents, or the camera would keep a handler of a destroyed
    // grid.
    if (!params) return;
    params->OnParamAdd()->Add(this, &TAssistCameraSettingsGrid::HandleParamAdd);
    params->OnParamDelete()->Add(this, &TAssistCameraSettingsGrid::HandleParamDelete);
    params->OnParamChange()->Add(this, &TAssistCameraSettingsGrid::HandleParamChange);
    params->OnParamSourceChange()->Add(this, &TAssistCameraSettingsGrid::HandleParamSourceChange);
    params->OnParamAttributeChange()->Add(this, &TAssistCameraSettingsGrid::HandleParamAttributeChange);
    params->OnParamUnitsChange()->Add(this, &TAssistCameraSettingsGrid::HandleParamUnitsChange);
}

void TAssistCameraSettingsGrid::RemoveCameraEvents() {
    TZorvikCameraInterface* camera = Camera();
    // The parameters are fetched again through Camera(), so this has to run while Camera() still
    // returns the camera that was subscribed.
    if (TZorvikParamsInterface* params = camera ? camera->Params() : nullptr) {
        params->OnParamAdd()->Remove(this, &TAssistCameraSettingsGrid::HandleParamAdd);
        params->OnParamDelete()->Remove(this, &TAssistCameraSettingsGrid::HandleParamDelete);
        params->OnParamChange()->Remove(this, &TAssistCameraSettingsGrid::HandleParamChange);
        params->OnParamSourceChange()->Remove(this, &TAssistCameraSettingsGrid::HandleParamSourceChange);
        params->OnParamAttributeChange()->Remove(this, &TAssistCameraSettingsGrid::HandleParamAttributeChange);
        params->OnParamUnitsChange()->Remove(this, &TAssistCameraSettingsGrid::HandleParamUnitsChange);
    }
    TAssistControl::RemoveCameraEvents();
}

void TAssistCameraSettingsGrid::HandleParamAdd(TZorvikParamInterface* Sender) { AddParam(Sender, {}); }

void TAssistCameraSettingsGrid::ShowValue(TGridRow* Row, TZorvikParamInterface* Param) {
    if (Param->Type() == ptBoolean) {
        if (auto* b = dynamic_cast<TZorvikParamBoolean*>(Param)) Rows().SetChecked(Row, b->GetValue(Profile()));
    } else {
        Rows().SetText(Row, Param->GetAsString(Profile()));
    }
}

void TAssistCameraSettingsGrid::HandleParamChange(TZorvikParamInterface* Sender, std::int32_t iProfile) {
    // The event comes for any profile, but the rows show just one. With profile 1 shown, a change
    // in profile 2 must leave the rows and a running edit alone.
    if (iProfile != Profile()) return;
    TGridRow* row = FindRow(Sender);
    if (!row) return;
    // An edit still open in this row is given up before the new value is written; edits in other
    // rows go on.
    Rows().CancelEdit(row);
    ShowValue(row, Sender);
}

void TAssistCameraSettingsGrid::HandleParamSourceChange(TZorvikParamInterface* Sender, std::int32_t iProfile,
                                                        TParamSource, TParamSource) {
    if (iProfile != Profile()) return;
    TGridRow* row = FindRow(Sender);
    if (!row) return;
    // Only a value set by the user can take the focus; one that is linked, left at its default or
    // not changed cannot.
    Rows().SetFocusable(row, Sender->GetSource(Profile()) == psUser);
    // whether the value may be set follows the source
    if (row->Kind() != TGridEditorKind::Label && Sender->Type() != ptReadout)
        Rows().SetReadOnly(row, !Sender->GetSettable(Profile()));
    // the source row shows the new source
    if (TGridRow* source = row->Child(SourceCaption))
        Rows().SetText(source, Sender->GetAttributeAsString(patSource, Profile()));
}

void TAssistCameraSettingsGrid::HandleTemperatureUnitsChange(TZorvikSystemInterface*) {
    TZorvikCameraInterface* camera = Camera();
    TZorvikParamsInterface* params = camera ? camera->Params() : nullptr;
    if (!params) return;
    for (const TGUID& id : {TemperatureID, TemperatureSetpointID}) {
        TZorvikParamInterface* param = params->FindParam(id);
        TGridRow* row = param ? FindRow(param) : nullptr;
        // The camera may lack the parameter, or the grid may have no row for it; the other one is
        // still refreshed.
        if (!row) continue;
        Rows().CancelEdit(row);
        Rows().SetText(row, param->GetAsString(Profile()));
        // Limits and default are formatted in the unit too. Child gives nothing where
        // AddAttributeRows made no such row, as for a read-only parameter or a grid without
        // gdoAttributes.
        if (TGridRow* r = row->Child("Minimum")) Rows().SetText(r, param->GetAttributeAsString(patMinimum, Profile()));
        if (TGridRow* r = row->Child("Maximum")) Rows().SetText(r, param->GetAttributeAsString(patMaximum, Profile()));
        if (TGridRow* r = row->Child("Default")) Rows().SetText(r, param->GetAttributeAsString(patDefault, Profile()));
    }
}

bool TAssistCameraSettingsGrid::HandleEdit(TGridRow& Row, const TGridEdit& Edit) {
    TZorvikParamInterface* param = ParamOf(Row);
    if (!param || !Camera()) return false;
    // Child rows share the parameter's tag, so without this test an edit of the source would be
    // taken for an edit of the value. Children other than the source row are refused.
    if (Row.Parent()) return Row.Caption() == SourceCaption && HandleSourceChange(Row, Edit);
    const std::int32_t profile = Profile();
    switch (param->Type()) {
    case ptBoolean:
        if (auto* b = dynamic_cast<TZorvikParamBoolean*>(param)) {
            b->SetValue(profile, Edit.Checked);
            return true;
        }
        return false;
    case ptEnum:
        if (auto* e = dynamic_cast<TZorvikParamEnum*>(param)) {
            // The index only selects the item; what is written is the enum value stored in it by
            // AddParam, which need not equal its position in the list.
            e->SetValue(profile, std::uint32_t(Row.Items()[std::size_t(Edit.ItemIndex)].Value));
            return true;
        }
        return false;
    case ptColorCal:
        if (auto* c = dynamic_cast<TZorvikParamColorCalibration*>(param)) {
            // only a calibration the parameter still holds (the list may have changed since the row was built)
            const void* chosen = Row.Items()[std::size_t(Edit.ItemIndex)].Object;
            for (const auto& cal : c->Calibrations())
                if (cal.get() == chosen) {
                    c->SetValue(profile, cal.get());
                    return true;
                }
            return false;
        }
        return false;
    case ptInteger:
    case ptFloat:
    case ptString:
        return HandleTextChange(Row, Edit);
    default:
        return false;
    }
}

// The text goes to the parameter as typed, and the row is then filled from the parameter, so a
// refused entry is replaced by the value still in force.
bool TAssistCameraSettingsGrid::HandleTextChange(TGridRow& Row, const TGridEdit& Edit) {
    TZorvikParamInterface* param = ParamOf(Row);
    bool parsed = false;
    try {
        parsed = param->TryParseInput(Profile(), Edit.Text);
    } catch (...) {
        // the row shows what the parameter holds, then the failure is shown
        Rows().SetText(&Row, param->GetAsString(Profile()));
        // Passed on so that the CallGuarded around HandleEdit gets the exception; the edit then
        // counts as not accepted.
        throw;
    }
    // either way the row shows the value as the parameter formats it
    Rows().SetText(&Row, param->GetAsString(Profile()));
    return parsed;
}

bool TAssistCameraSettingsGrid::HandleSourceChange(TGridRow& Row, const TGridEdit& Edit) {
    TZorvikParamInterface* param = ParamOf(Row);
    // The cast is sound because AddAttributeRows put only TParamSource values into these items.
    param->SetSource(Profile(), TParamSource(Row.Items()[std::size_t(Edit.ItemIndex)].Value));
    // Only the source row is written here. The read-only state and focus of the parameter row are
    // left to HandleParamSourceChange.
    Rows().SetText(&Row, param->GetAttributeAsString(patSource, Profile()));
    return true;
}

// The clicked row is not needed, since AddParam makes button rows for the readout type alone.
void TAssistCameraSettingsGrid::HandleReadoutButtonClick(TGridRow&) {
    TZorvikCameraInterface* camera = Camera();
    // the readout window edits the grid's camera, which need not be the active one
    if (camera && camera->IsOpen()) ShowReadoutForm(Profile(), camera);
}

// ---------------------------------------------------------------------------
// TAssistCameraSettingsLiveViewGrid

TAssistCameraSettingsLiveViewGrid::TAssistCameraSettingsLiveViewGrid(TVerticalGrid* AGrid)
    : TAssistCameraSettingsGrid(AGrid, {gdoShowReadWrite, gdoShowSelectable, gdoShowWriteOnly}, 1) {}

void TAssistCameraSettingsLiveViewGrid::UpdateLayout() {
    const int width = Grid()->width();
    // Multiplying before dividing keeps the precision: 305 gives 122 and 183, whereas 305 / 10 * 4
    // would give 120.
    Grid()->SetColumnWidths(width * 4 / 10, width * 6 / 10);
}

void TAssistCameraSettingsLiveViewGrid::AddParams() {
    TZorvikParamsInterface* params = Camera()->Params();
    if (!params) return;
    // The order of the array is the order of the rows. For an ID the camera does not know,
    // AddParam is handed null and skips it, so the grid just has fewer rows.
    for (const TGUID& id : LiveViewParamIDs) AddParam(params->FindParam(id), {});
}

// ---------------------------------------------------------------------------
// TAssistPostProcessingGrid

TAssistPostProcessingGrid::TAssistPostProcessingGrid(TVerticalGrid* AGrid) : fGrid(AGrid) {
    fGrid->Rows().SetOnEdit([this](TGridRow& Row, const TGridEdit& Edit) {
        bool accepted = false;
        CallGuarded([&] { accepted = HandleEdit(Row, Edit); });
        return accepted;
    });
}

void TAssistPostProcessingGrid::AfterConstruction() {
    TAssistControl::AfterConstruction();
    if (!TrackActiveCamera()) UpdateLayout();
}

void TAssistPostProcessingGrid::BeforeDestruction() {
    // The callback captured this and the grid lives on, so it is taken away before the base class
    // is torn down.
    fGrid->Rows().SetOnEdit({});
    TAssistControl::BeforeDestruction();
}

void TAssistPostProcessingGrid::UpdateLayout() {
    const int half = fGrid->width() / 2;
    fGrid->SetColumnWidths(half, half);
}

void TAssistPostProcessingGrid::SetCamera(TZorvikCameraInterface* Value) {
    // As in the settings grid, the same camera is no reason to rebuild, but null is passed on
    // every time.
    if (Value && Value == Camera()) return;
    UpdateLayout();
    TAssistControl::SetCamera(Value);
}

// Compares bare addresses, so Item must be the very interface pointer AddFeature used as the tag;
// a pointer to another base of the same object could differ.
TGridRow* TAssistPostProcessingGrid::FindRow(const void* Item) const { return fGrid->Rows().FindRow(Item); }

void TAssistPostProcessingGrid::UpdateControl() {
    TGridRows& rows = fGrid->Rows();
    TGridUpdateBracket update(rows);
    rows.Clear();
    TZorvikCameraInterface* camera = Camera();
    // A camera without post-processing is treated like a closed one: the rows are already cleared
    // and the grid stays empty.
    if (!camera || !camera->IsOpen() || !camera->PostProcessing()) return;
    for (const auto& feature : camera->PostProcessing()->Features()) AddFeature(feature);
}

void TAssistPostProcessingGrid::AddFeature(TZorvikPostProcessingFeatureInterface* Feature) {
    if (!Feature) return;
    TGridRows& rows = fGrid->Rows();
    const bool ids = ZorvikDiagnostics().DisplayPostProcessingID;
    // Tagged with the feature, not with a parameter. HandleEdit counts on such rows being labels.
    TGridRow* featureRow = rows.AddRow(nullptr, TGridEditorKind::Label, Feature->Name(), Feature);
    rows.SetExpanded(featureRow, true);
    if (ids) rows.SetText(rows.AddRow(featureRow, TGridEditorKind::Label, "Feature ID", Feature),
                          std::to_string(Feature->NativeID()));
    for (const auto& item : Feature->Params()) {
        TZorvikPostProcessingParamInterface* param = item;
        TGridRow* row = nullptr;
        if (param->Access() == paReadOnly) {
            row = rows.AddRow(nullptr, TGridEditorKind::Label, param->Name(), param);
        } else if (param->IsBoolean()) {
            row = rows.AddRow(featureRow, TGridEditorKind::CheckBox, param->Name(), param);
        } else {
            // The editor kind chosen here decides later how ShowValue writes the row and how
            // HandleEdit reads it. The limits are read once, at this point; HandleParamChange
            // refreshes the value alone.
            row = rows.AddRow(featureRow, TGridEditorKind::Text, param->Name(), param);
            rows.SetText(rows.AddRow(row, TGridEditorKind::Label, "Minimum", param), std::to_string(param->MinValue()));
            rows.SetText(rows.AddRow(row, TGridEditorKind::Label, "Maximum", param), std::to_string(param->MaxValue()));
        }
        ShowValue(row, param);
        if (ids) {
            rows.SetText(rows.AddRow(row, TGridEditorKind::Label, "Param ID", param), std::to_string(param->NativeID()));
            rows.SetExpanded(row, true);
        }
    }
}

void TAssistPostProcessingGrid::ShowValue(TGridRow* Row, TZorvikPostProcessingParamInterface* Param) {
    // Goes by the row's kind and not by IsBoolean, because a read-only Boolean has a label row and
    // is shown as text.
    if (Row->Kind() == TGridEditorKind::CheckBox)
        fGrid->Rows().SetChecked(Row, Param->Value() != 0);
    else
        fGrid->Rows().SetText(Row, Param->AsString());
}

void TAssistPostProcessingGrid::AddCameraEvents() {
    TAssistControl::AddCameraEvents();
    TZorvikCameraInterface* camera = Camera();
    // The object is remembered so that RemoveCameraEvents unsubscribes from the same one, without
    // asking the camera again.
    fPostProcessing = camera ? camera->PostProcessing() : nullptr;
    if (fPostProcessing) fPostProcessing->OnParamChange()->Add(this, &TAssistPostProcessingGrid::HandleParamChange);
}

void TAssistPostProcessingGrid::RemoveCameraEvents() {
    if (fPostProcessing) fPostProcessing->OnParamChange()->Remove(this, &TAssistPostProcessingGrid::HandleParamChange);
    // Forgetting the object makes a second call skip the unsubscribing and leaves no pointer
    // behind once the camera is gone.
    fPostProcessing = nullptr;
    TAssistControl::RemoveCameraEvents();
}

void TAssistPostProcessingGrid::HandleParamChange(TZorvikPostProcessingParamInterface* Sender) {
    TGridRow* row = FindRow(Sender);
    if (!row) return;
    fGrid->Rows().CancelEdit(row);
    ShowValue(row, Sender);
}

bool TAssistPostProcessingGrid::HandleEdit(TGridRow& Row, const TGridEdit& Edit) {
    // Labels must be refused before the cast below: a feature's row is a label whose tag is a
    // feature, and reading it as a parameter would be undefined behaviour. This also refuses the
    // limit and ID rows.
    if (!Camera() || Row.Kind() == TGridEditorKind::Label) return false;
    auto* param = static_cast<TZorvikPostProcessingParamInterface*>(const_cast<void*>(Row.Tag()));
    if (Row.Kind() == TGridEditorKind::CheckBox) {
        // The parameter holds a number, so the box is written as 1 or 0; ShowValue reads any value
        // other than 0 as checked.
        param->SetValue(Edit.Checked ? 1 : 0);
        return true;
    }
    const bool parsed = param->TryParseInput(Edit.Text);
    // Written for accepted and refused input alike, so the row ends up with the parameter's own
    // formatting of its current value.
    fGrid->Rows().SetText(&Row, param->AsString());
    return parsed;
}

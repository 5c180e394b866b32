#pragma once
// Binders that show camera settings in a vertical grid (TVerticalGrid) and
// write the user's edits back:
// - TAssistCameraSettingsGrid: one row per parameter of a camera for one
//   profile, with attribute ("Access", "Source", "Default", "Minimum",
//   "Maximum") and diagnostic ("Type", "ID", "Zorvik ID") rows under it;
// - TAssistCameraSettingsLiveViewGrid: a fixed list of eight parameters of
//   the live-view profile;
// - TAssistPostProcessingGrid: the camera's post-processing features with
//   their parameters.
// Each is made with MakeAssist, never owns its grid (the grid must outlive
// it) and keeps no row after its camera's closing: the rows go before the
// camera frees its parameters. An edit acts on the parameter of the row that
// was edited. A value change cancels only the edit of its own row.

#include <cstdint>

#include "camera/driver/ZorvikInterfaces.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/AssistControls.h"

enum TGridDisplayOption : std::uint8_t {
    gdoShowReadOnly, gdoShowReadWrite, gdoShowSelectable, gdoShowWriteOnly, gdoAttributes
};
using TGridDisplayOptions = TSet<TGridDisplayOption, std::uint8_t>;

enum TGridControlOption : std::uint8_t { gcoTrackBar };
using TGridControlOptions = TSet<TGridControlOption, std::uint8_t>;

class TAssistCameraSettingsGrid : public TAssistControl {
public:
    // The explorer's grid: every kind of parameter with attribute rows,
    // profile 0, bound to no camera until it is given one.
    explicit TAssistCameraSettingsGrid(TVerticalGrid* AGrid);
    // Tracks the active camera.
    TAssistCameraSettingsGrid(TVerticalGrid* AGrid, TGridDisplayOptions AOptions, std::int32_t AProfile);

    TVerticalGrid* Grid() const { return fGrid; }

    // Shows the rows of Param (a hidden row again, without adding one);
    // nothing for none, paAuto or a type without an editor.
    void AddParam(TZorvikParamInterface* Param, TGridControlOptions GridControlOptions = {});
    // Hides the parameter's row with the rows under it.
    void RemoveParam(TZorvikParamInterface* Param);
    bool Displayed(TZorvikParamInterface* Param) const;
    // Copies every parameter with a row from Profile to ToProfile.
    void CopyToProfile(std::int32_t ToProfile);
    // Lays the columns out again and rebuilds the rows for Value.
    void SetCamera(TZorvikCameraInterface* Value) override;
    // Read-only parameters are shown for profile 0 only; the rows are rebuilt.
    void SetProfile(std::int32_t Value) override;

    // The parameter row of Param, or nullptr.
    TGridRow* FindRow(const TZorvikParamInterface* Param) const;

protected:
    void AfterConstruction() override;
    // Also hands the grid's edits to nobody any more.
    void BeforeDestruction() override;
    virtual void UpdateLayout();
    void UpdateControl() override;
    // Adds the rows of the grid's parameters, in order.
    virtual void AddParams();
    void ReleaseControl() override {}
    void UpdateState() override {}
    void AddSystemEvents() override;
    void RemoveSystemEvents() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;

    virtual void HandleTemperatureUnitsChange(TZorvikSystemInterface* Sender);
    virtual void HandleParamAdd(TZorvikParamInterface* Sender);
    virtual void HandleParamDelete(TZorvikParamInterface* Sender) {}
    virtual void HandleParamChange(TZorvikParamInterface* Sender, std::int32_t iProfile);
    virtual void HandleParamSourceChange(TZorvikParamInterface* Sender, std::int32_t iProfile, TParamSource OldSource,
                                         TParamSource NewSource);
    virtual void HandleParamAttributeChange(TZorvikParamInterface* Sender) {}
    virtual void HandleParamUnitsChange(TZorvikParamInterface* Sender) {}

    // The user's edit of a row; false when refused.
    virtual bool HandleEdit(TGridRow& Row, const TGridEdit& Edit);
    virtual void HandleReadoutButtonClick(TGridRow& Row);

    TGridRows& Rows() const { return fGrid->Rows(); }

private:
    void AddAttributeRows(TGridRow* Row, TZorvikParamInterface* Param);
    void AddDiagnosticRows(TGridRow* Row, TZorvikParamInterface* Param);
    bool HandleSourceChange(TGridRow& Row, const TGridEdit& Edit);
    bool HandleTextChange(TGridRow& Row, const TGridEdit& Edit);
    void ShowValue(TGridRow* Row, TZorvikParamInterface* Param);

    TVerticalGrid* fGrid;
    TGridDisplayOptions fDisplayOptions;
};

// The live view window's exposure settings: profile 1, no read-only
// parameters, no attribute rows; caption and value in widths 4:6.
class TAssistCameraSettingsLiveViewGrid : public TAssistCameraSettingsGrid {
public:
    explicit TAssistCameraSettingsLiveViewGrid(TVerticalGrid* AGrid);

protected:
    void UpdateLayout() override;
    void AddParams() override;
};

// The post-processing features of the active camera: a label row per feature
// (expanded), its parameters under it (read-only ones at the top level), each
// value as the parameter formats it.
class TAssistPostProcessingGrid : public TAssistControl {
public:
    explicit TAssistPostProcessingGrid(TVerticalGrid* AGrid);

    TVerticalGrid* Grid() const { return fGrid; }
    void SetCamera(TZorvikCameraInterface* Value) override;
    // the first row of a feature or a post-processing parameter, or nullptr
    TGridRow* FindRow(const void* Item) const;

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    virtual void UpdateLayout();
    void UpdateControl() override;
    void ReleaseControl() override {}
    void UpdateState() override {}
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void AddFeature(TZorvikPostProcessingFeatureInterface* Feature);
    virtual void HandleParamChange(TZorvikPostProcessingParamInterface* Sender);
    virtual bool HandleEdit(TGridRow& Row, const TGridEdit& Edit);

private:
    void ShowValue(TGridRow* Row, TZorvikPostProcessingParamInterface* Param);

    TVerticalGrid* fGrid;
    // the post-processing whose events are subscribed
    TZorvikPostProcessingInterface* fPostProcessing = nullptr;
};

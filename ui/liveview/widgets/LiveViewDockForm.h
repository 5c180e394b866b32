#pragma once
// The docking frame of the live-view window and its named layouts: the nine
// dock panels in their designed arrangement, the six status panels, the three
// property grids, the built-in "Default" layout, loading and saving layouts
// under the camera system's keys, and the "Select Layout" and "Save Layout"
// commands with the "Edit Layouts" dialog.
//
// The live-view window derives from it, fills the panels, binds the camera and
// answers LayoutCamera; it subscribes HandleLayoutChange to its camera's
// OnLayoutChange. The frame builds the design at construction and keeps it;
// the window calls CreateDefaultLayout and then LoadWindowLayout with
// prkFormsLiveViewLastLayout when it is made, and SaveWindowLayout with
// prkFormsLiveViewLastLayout when it goes.
//
// Layout keys: prkFormsLiveViewLastLayout, or a sub-key of
// prkFormsLiveViewSavedLayouts named by the layout; the sections are those of
// TDockForm with "Exposure Settings", "Post Processing" and "Statistics" for
// the three grids and the six status panels under "Status Bar".

#include <QPointer>

#include <string>

#include "camera/driver/ZorvikInterfaces.h"
#include "camera/driver/ZorvikRegistry.h"
#include "ui/liveview/widgets/DockForm.h"

class QAction;
class QActionGroup;
class QCompleter;
class QMenu;
class QStringListModel;
class TBarEdit;
class TBarSubItem;
class TVerticalGrid;

class TLiveViewDockForm : public TDockForm {
    Q_OBJECT

public:
    // The panels, indexed by their instrument bit (TLiveViewInstrument).
    static constexpr int PanelCount = 9;
    // The status panels, indexed by TLiveViewStatusBarOption.
    static constexpr int StatusPanelCount = 6;

    explicit TLiveViewDockForm(QWidget* Parent = nullptr);
    ~TLiveViewDockForm() override;

    // The panel of an instrument bit (TLiveViewInstrument); nil out of range.
    QDockWidget* InstrumentPanel(int Instrument) const;
    TVerticalGrid* CameraSettingsGrid() const { return fCameraSettingsGrid; }
    TVerticalGrid* PostProcessingGrid() const { return fPostProcessingGrid; }
    TVerticalGrid* StatisticsGrid() const { return fStatisticsGrid; }

    // The bound camera; nil when none. The live-view window answers it.
    virtual TZorvikCameraInterface* LayoutCamera() const { return nullptr; }

    // ---- Layouts ----------------------------------------------------------------
    // Builds the "Default" layout from the design and stores it, replacing what
    // was stored under that name.
    void CreateDefaultLayout();
    // Applies a stored layout: Index prkFormsLiveViewLastLayout (Name unused) or
    // prkFormsLiveViewSavedLayouts (the saved layout Name).
    void LoadWindowLayout(TZorvikRegistryKey Index, const std::string& Name);
    // Stores the current layout the same way.
    void SaveWindowLayout(TZorvikRegistryKey Index, const std::string& Name);
    // The handler of the camera's OnLayoutChange: loads its active layout.
    void HandleLayoutChange(TZorvikCameraInterface* Sender);

    // The live view's Instruments and StatusBarOptions from the shown panels.
    void StoreInstruments();
    void StoreStatusBarOptions();

    // ---- Ribbon commands -------------------------------------------------------
    // "Select Layout": a sub-item whose menu lists the layouts between the
    // separators "Layouts" and "Configuration", then "Edit...".
    TBarSubItem* LayoutSelectBtn() const { return fLayoutSelectBtn; }
    // "Save Layout": a sub-item whose menu holds the "Name:" edit.
    TBarSubItem* LayoutSaveBtn() const { return fLayoutSaveBtn; }
    TBarEdit* LayoutNameEdit() const { return fLayoutNameEdit; }
    QAction* LayoutEditBtn() const { return fLayoutEditBtn; }
    QCompleter* LayoutNameCompleter() const { return fLayoutNameCompleter; }
    // The layout entries of the "Select Layout" menu, in list order.
    QList<QAction*> LayoutListItems() const;

    void LayoutSelectBtnPopup();
    void LayoutListClick(QAction* Item);
    void LayoutSaveBtnPopup();
    void LayoutNameEditChange();
    void LayoutEditClick();

    // The built-in layout's name.
    static constexpr const char* DefaultLayoutName = "Default";

protected:
    void LayoutLoaded() override;

private:
    // The live view of the bound camera, or of the bound camera while it is
    // open; nil otherwise.
    TZorvikLiveViewInterface* BoundLiveView() const;
    TZorvikLiveViewInterface* OpenLiveView() const;
    // The absolute path of a key; empty when no camera system builds it.
    std::string LayoutKey(TZorvikRegistryKey Index) const;
    void BuildDesign();
    void BuildCommands();

    TVerticalGrid* fCameraSettingsGrid = nullptr;
    TVerticalGrid* fPostProcessingGrid = nullptr;
    TVerticalGrid* fStatisticsGrid = nullptr;
    TBarSubItem* fLayoutSelectBtn = nullptr;
    TBarSubItem* fLayoutSaveBtn = nullptr;
    TBarEdit* fLayoutNameEdit = nullptr;
    QAction* fLayoutListStart = nullptr;  // the "Layouts" separator
    QAction* fLayoutListEnd = nullptr;    // the "Configuration" separator
    QAction* fLayoutEditBtn = nullptr;
    QActionGroup* fLayoutList = nullptr;
    QCompleter* fLayoutNameCompleter = nullptr;
    QStringListModel* fLayoutNames = nullptr;
};

#pragma once
// The identifiers of the live view window's ribbon items, for
// TZorvikLiveViewForm::Item: a misspelt item does not compile, and the
// lookup gives the item's own class. The names are the items' object names,
// which the window's stored layouts and the icon table know them by.

#include "platform/widgets/BarItems.h"
#include "platform/widgets/RibbonItemId.h"

namespace LiveViewItem {

// the LIVE tab
inline constexpr TRibbonItemId<TBarButton> SnapFrameBtn{"SnapFrameBtn"};
inline constexpr TRibbonItemId<TBarButton> SnapPublishBtn{"SnapPublishBtn"};
inline constexpr TRibbonItemId<TBarButton> AcquireMovieBtn{"AcquireMovieBtn"};
inline constexpr TRibbonItemId<TBarButton> AutoExposeBtn{"AutoExposeBtn"};
inline constexpr TRibbonItemId<TBarButton> BalanceTool2{"BalanceTool2"};
inline constexpr TRibbonItemId<TBarButton> ViewFullFrameBtn{"ViewFullFrameBtn"};
inline constexpr TRibbonItemId<TBarButton> ViewROIBtn{"ViewROIBtn"};
inline constexpr TRibbonItemId<TBarButton> ViewStreamBtn{"ViewStreamBtn"};
inline constexpr TRibbonItemId<TBarButton> ScaleAutomaticBtn{"ScaleAutomaticBtn"};
inline constexpr TRibbonItemId<TBarButton> ScaleManualBtn{"ScaleManualBtn"};
inline constexpr TRibbonItemId<TBarButton> ScaleFullFrameBtn{"ScaleFullFrameBtn"};
inline constexpr TRibbonItemId<TBarButton> ScaleROIBtn{"ScaleROIBtn"};
inline constexpr TRibbonItemId<TBarButton> ScaleStreamBtn{"ScaleStreamBtn"};
inline constexpr TRibbonItemId<TBarButton> SaturationBtn{"SaturationBtn"};
inline constexpr TRibbonItemId<TBarButton> TintBtn{"TintBtn"};
inline constexpr TRibbonItemId<TBarButton> ReticleBtn{"ReticleBtn"};
// the TOOLS tab
inline constexpr TRibbonItemId<TBarButton> SnapMergeRedBtn{"SnapMergeRedBtn"};
inline constexpr TRibbonItemId<TBarButton> SnapMergeGreenBtn{"SnapMergeGreenBtn"};
inline constexpr TRibbonItemId<TBarButton> SnapMergeBlueBtn{"SnapMergeBlueBtn"};
inline constexpr TRibbonItemId<TBarButton> SnapMergeWhiteBtn{"SnapMergeWhiteBtn"};
inline constexpr TRibbonItemId<TBarButton> SnapMergeFinishBtn{"SnapMergeFinishBtn"};
// the LAYOUT tab (the instrument checks and the status bar's buttons are
// reached by their instrument and option: InstrumentCheck, StatusBarButton)
inline constexpr TRibbonItemId<TBarSubItem> StatusBarBtn{"StatusBarBtn"};
// the tool buttons in the tab row
inline constexpr TRibbonItemId<TBarButton> SelectTool{"SelectTool"};
inline constexpr TRibbonItemId<TBarButton> RegionTool{"RegionTool"};
inline constexpr TRibbonItemId<TBarButton> ZoomTool{"ZoomTool"};
inline constexpr TRibbonItemId<TBarButton> LineTool{"LineTool"};
inline constexpr TRibbonItemId<TBarButton> BalanceTool{"BalanceTool"};

}  // namespace LiveViewItem

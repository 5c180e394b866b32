#pragma once
// "Zorvik Explorer": a tool window kept on top in which the user browses the
// camera system as a tree and edits what the ribbon does not show. On the
// left the system tree with its pop-up menu, on the right a stack of pages of
// which the selected node chooses one (by mouse or keyboard), below a status
// bar. The window holds no camera logic: the tree, the lists, the grids and
// the menu are driven by their binders; the two option pages read and write
// the camera system's options directly, each change at once, and are loaded
// when their node is selected (loading writes nothing).
//
// In-place renaming in the tree: camera nodes (the editor shows the display
// name, the node keeps showing the long name) and profile nodes above
// profile 1; the text is trimmed, and a blank text stores nothing.
//
// Made once by the camera forms holder (TZorvikFormKind::Explorer) and kept for
// the program's life; it must go before the camera system (or after its
// shutdown).

#include <QWidget>

#include <cstdint>
#include <memory>

#include "camera/driver/ZorvikInterfaces.h"
#include "ui/camera/AssistControls.h"
#include "ui/camera/widgets/ControlBinding.h"
#include "ui/camera/widgets/TreeViews.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TAssistCameraList;
class TAssistCameraSettingsGrid;
class TAssistExplorerCameraDisplayName;
class TAssistExplorerCameraIdentity;
class TAssistPostProcessingGrid;
class TListViewProfiles;
class TPopupMenuTreeViewCameras;
class TVerticalGrid;

// The pages of the window, in the order of the stack.
enum class TExplorerPage {
    System,
    CameraList,
    Camera,
    ProfileList,
    ParamList,
    Options,
    OptionsLiveLinks,
    OptionsAcquisition,
    PostProcessingList,
};
constexpr int ExplorerPageCount = static_cast<int>(TExplorerPage::PostProcessingList) + 1;

// What selecting a node binds before its page is shown.
enum class TExplorerBinding {
    None,
    Camera,            // the identity list and the display-name edit, to the node's camera
    CurrentSettings,   // the parameter grid, to the node's camera and profile; the settings title
    Profile,           // the parameter grid, to the node's camera and profile; the profile's title
    PostProcessing,    // the post-processing grid, to the node's camera
    ProfileList,       // the profile list, to the node's camera
    LiveLinkOptions,   // the live-links page is loaded
    AcquisitionOptions,  // the acquisition page is loaded
};

struct TExplorerNodeAction {
    bool Shows = false;  // false: selecting the node changes nothing
    TExplorerPage Page = TExplorerPage::System;
    TExplorerBinding Binding = TExplorerBinding::None;
};

// What selecting a node of a kind does.
TExplorerNodeAction ExplorerNodeAction(TTreeNodeSystemKind Kind);
// Whether a node may be renamed in place.
bool ExplorerNodeEditable(TTreeNodeSystemKind Kind, std::int32_t Profile);

class TZorvikExplorerForm : public QWidget {
    Q_OBJECT

public:
    explicit TZorvikExplorerForm(QWidget* Parent = nullptr);
    ~TZorvikExplorerForm() override;

    // With an active camera: the parameter grid on that camera and profile,
    // its profile node selected (the title names the profile when it has a
    // node); nothing for a profile the camera lacks. Then the window is shown.
    void ShowProfile(std::int32_t AProfile);
    // The live-links page, loaded, with its node selected; then the window.
    void ShowLiveLinksPage();

    // What a selected node shows; nothing for none or a node of no page.
    void SelectNode(QTreeWidgetItem* Item);
    void LoadLiveLinkOptions();
    void LoadAcquisitionOptions();

    // In-place renaming: whether Item may be edited, with the editor's text.
    bool SystemTreeEditing(QTreeWidgetItem* Item, QString& Text) const;
    // The edited text of Item, trimmed; stored when not blank.
    void SystemTreeEdited(QTreeWidgetItem* Item, const QString& Text);

    TExplorerPage CurrentPage() const;
    QWidget* Page(TExplorerPage Page) const;
    QTreeWidget* SystemTree() const { return fSystemTree; }
    QMenu* TreeViewMenu() const { return fTreeViewMenu; }
    QStackedWidget* DetailPages() const { return fDetailPages; }
    QStatusBar* StatusBar() const { return fStatusBar; }

    QTreeWidget* CameraList() const { return fCameraList; }
    QLineEdit* CameraTitleEdit() const { return fCameraTitleEdit; }
    QTreeWidget* CameraIdentityList() const { return fCameraIdentityList; }
    QTreeWidget* ProfileList() const { return fProfileList; }
    QLabel* ParamListTitle() const { return fParamListTitle; }
    TVerticalGrid* ParamGrid() const { return fParamGrid; }
    TVerticalGrid* PostProcessingGrid() const { return fPostProcessingGrid; }
    TAssistCameraSettingsGrid* AssistParamGrid() const { return fAssistParamGrid.get(); }
    TAssistPostProcessingGrid* AssistPostProcessing() const { return fAssistPostProcessing.get(); }
    TAssistExplorerCameraIdentity* AssistCameraIdentity() const { return fAssistCameraIdentity.get(); }
    TAssistExplorerCameraDisplayName* AssistCameraDisplayName() const { return fAssistCameraDisplayName.get(); }
    TListViewProfiles* AssistListViewProfiles() const { return fAssistListViewProfiles.get(); }

    QRadioButton* LiveLinkTwoWayRadio() const { return fLiveLinkTwoWayRadio; }
    QRadioButton* LiveLinkUnlinkOnWriteRadio() const { return fLiveLinkUnlinkOnWriteRadio; }
    QRadioButton* LiveLinkDisableRadio() const { return fLiveLinkDisableRadio; }
    QCheckBox* LiveLinkNotifyCheck() const { return fLiveLinkNotifyCheck; }
    QCheckBox* GammaMonoCheck() const { return fGammaMonoCheck; }
    QSpinBox* GammaMonoEdit() const { return fGammaMonoEdit; }
    QLabel* GammaMonoLabel() const { return fGammaMonoLabel; }
    QCheckBox* GammaColorCheck() const { return fGammaColorCheck; }
    QSpinBox* GammaColorEdit() const { return fGammaColorEdit; }
    QLabel* GammaColorLabel() const { return fGammaColorLabel; }
    QSpinBox* AutoExposeTargetEdit() const { return fAutoExposeTargetEdit; }
    QSpinBox* AutoExposeLowLightEdit() const { return fAutoExposeLowLightEdit; }
    QRadioButton* MovieTimeLapseSkipFramesRadio() const { return fMovieTimeLapseSkipFramesRadio; }
    QRadioButton* MovieTimeLapseStopMovieRadio() const { return fMovieTimeLapseStopMovieRadio; }
    QCheckBox* MovieTimeLapseNotifyCheck() const { return fMovieTimeLapseNotifyCheck; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    class TTree;
    class TTreeDelegate;

    void BuildPages();
    void BuildLiveLinksPage(QWidget* Page);
    void BuildAcquisitionPage(QWidget* Page);
    void ShowPage(TExplorerPage Page);
    void ShowWindow();
    void BindParamGrid(TZorvikCameraInterface* Camera, std::int32_t Profile);
    void SetProfileTitle(TZorvikCameraInterface* Camera, std::int32_t Profile);
    // the node's camera while the system still has it, else nullptr
    static TZorvikCameraInterface* LiveCamera(const TTreeNodeSystem* Node);
    void SystemTreeContextMenu(const QPoint& Pos);

    void LiveLinkRadioClick(QAbstractButton* Radio, TLiveLinkAction Value);
    void UpdateLiveLinkNotify();
    void GammaCheckClick(TGammaOption Member, bool Checked);
    void TimeLapseRadioClick(TTriggerIntegrity Value);

    TImageList fImageList;
    QSplitter* fSplitter;
    QTreeWidget* fSystemTree;
    QMenu* fTreeViewMenu;
    QStackedWidget* fDetailPages;
    QStatusBar* fStatusBar;
    QWidget* fPages[ExplorerPageCount] = {};

    QTreeWidget* fCameraList;
    QMenu* fCameraListMenu;
    QLineEdit* fCameraTitleEdit;
    QTreeWidget* fCameraIdentityList;
    QTreeWidget* fProfileList;
    QLabel* fParamListTitle;
    TVerticalGrid* fParamGrid;
    TVerticalGrid* fPostProcessingGrid;

    QRadioButton* fLiveLinkTwoWayRadio;
    QRadioButton* fLiveLinkUnlinkOnWriteRadio;
    QRadioButton* fLiveLinkDisableRadio;
    QButtonGroup* fLiveLinkGroup;
    QCheckBox* fLiveLinkNotifyCheck;
    QCheckBox* fGammaMonoCheck;
    QSpinBox* fGammaMonoEdit;
    QLabel* fGammaMonoLabel;
    QCheckBox* fGammaColorCheck;
    QSpinBox* fGammaColorEdit;
    QLabel* fGammaColorLabel;
    QSpinBox* fAutoExposeTargetEdit;
    QSpinBox* fAutoExposeLowLightEdit;
    QRadioButton* fMovieTimeLapseSkipFramesRadio;
    QRadioButton* fMovieTimeLapseStopMovieRadio;
    QButtonGroup* fTimeLapseGroup;
    QCheckBox* fMovieTimeLapseNotifyCheck;

    std::unique_ptr<TTreeViewSystem> fAssistTreeView;
    TAssistPtr<TAssistExplorerCameraIdentity> fAssistCameraIdentity;
    TAssistPtr<TAssistCameraList> fAssistCameraList;
    TAssistPtr<TAssistExplorerCameraDisplayName> fAssistCameraDisplayName;
    std::unique_ptr<TListViewProfiles> fAssistListViewProfiles;
    TAssistPtr<TAssistCameraSettingsGrid> fAssistParamGrid;
    TAssistPtr<TAssistPostProcessingGrid> fAssistPostProcessing;
    std::unique_ptr<TPopupMenuTreeViewCameras> fPopupMenuTreeViewCameras;
};

// The explorer of the camera system's forms holder, or nullptr when its
// factory is not registered.
TZorvikExplorerForm* ZorvikExplorerForm();

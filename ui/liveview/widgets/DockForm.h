#pragma once
// The base of the camera windows whose arrangement the user changes (the live
// view and the movie preview): a QMainWindow whose client area is a docking
// site of named dock panels (QDockWidget, tab groups through tabifyDockWidget),
// a status bar of named text panels, and the property grids whose name-column
// width belongs to the window's layout.
//
// A layout is kept below one settings key:
//   "Window"       DWORD "Top", "Height", "Left", "Width" (written in that order)
//   "Dock Panels"  BINARY "State": the docking site's own record (saveState)
//   <grid section> DWORD "Column Width" for each grid added with AddLayoutGrid
//   "Status Bar"   DWORD Booleans, one per stored status panel, in panel order
//                  (only for a window that names them with SetLayoutStatusBar)
// "Left" and "Top" are the window's frame position, "Width" and "Height" its
// inner size, so that a saved window comes back where and as large as it was.
//
// Loading a layout never leaves the window off the screens: bounds missing
// from the key, unreadable, or on no screen centre the window on the main
// window; a damaged dock record gives the designed arrangement; floating
// panels that lie on no screen are brought onto the window's screen.
// Main thread only.

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <string>
#include <vector>

#include "camera/driver/ZorvikRegistry.h"

class QDockWidget;
class QLabel;
class QTreeView;
class TRegistryHelper;
class TZorvikCameraInterface;
struct TResourceString;

class TDockForm : public QMainWindow {
    Q_OBJECT

public:
    // How the window is placed: at its own bounds, or centred on the main
    // window (at once, and once more when it is first shown).
    enum class TPlacement { Designed, MainWindowCentre };

    // A status panel stored with the layout: its value name under "Status Bar"
    // and whether it is shown when the value is missing.
    struct TStoredStatusPanel {
        std::string ValueName;
        bool Default = true;
    };

    explicit TDockForm(QWidget* Parent = nullptr, Qt::WindowFlags Flags = {});
    ~TDockForm() override;

    // ---- Dock panels --------------------------------------------------------
    // Adds a panel named Name (its object name, which the stored arrangement
    // uses) holding Content. A closable panel has the close button and can be
    // floated and moved; otherwise it stays where the design put it.
    QDockWidget* AddDockPanel(const QString& Name, const QString& Caption, QWidget* Content, bool Closable = true);
    // Gives Panel a title bar with a maximise button (object name
    // "MaximiseButton"): maximised, the panel fills the docking site (the
    // other shown panels step aside), and the button brings them back.
    void AddMaximiseButton(QDockWidget* Panel);
    void SetPanelMaximised(QDockWidget* Panel, bool Maximised);
    // While the panels step aside for a maximised one or come back: their
    // visibility changes are not the user's closing or showing them.
    bool PanelsStepping() const { return fStepping; }
    // The panels in the order they were added.
    const QList<QDockWidget*>& DockPanels() const { return fPanels; }
    // The panel of that name; nil when there is none.
    QDockWidget* DockPanel(const QString& Name) const;
    // Whether a panel is shown: not closed or hidden. A panel behind another
    // tab of its tab group counts as shown.
    static bool PanelShown(const QDockWidget* Panel);
    // The set (a TSet over the panels' enumeration) with member i for each
    // shown panel i.
    template <class TPanelSet>
    TPanelSet ShownPanelSet() const {
        TPanelSet shown;
        for (int i = 0; i < fPanels.size(); ++i)
            if (PanelShown(fPanels[i])) shown.Include(static_cast<typename TPanelSet::Element>(i));
        return shown;
    }

    // ---- Status panels ------------------------------------------------------
    // Adds a text panel to the status bar (Width 0: as wide as its text;
    // Stretch: takes the room left over).
    QLabel* AddStatusPanel(const QString& Name, const QString& Text, int Width, bool Stretch = false);
    const QList<QLabel*>& StatusPanels() const { return fStatusPanels; }
    // Whether status panel Index is shown (false for an index out of range).
    bool StatusPanelShown(int Index) const;
    void SetStatusPanelShown(int Index, bool Shown);
    // The set with member i for each shown status panel i.
    template <class TPanelSet>
    TPanelSet ShownStatusPanelSet() const {
        TPanelSet shown;
        for (int i = 0; i < fStatusPanels.size(); ++i)
            if (StatusPanelShown(i)) shown.Include(static_cast<typename TPanelSet::Element>(i));
        return shown;
    }
    // Names the status panels that the layout stores, from panel 0 on.
    void SetLayoutStatusBar(std::vector<TStoredStatusPanel> Panels);

    // ---- Grids --------------------------------------------------------------
    // Stores the name-column width of Grid under the sub-key Section.
    void AddLayoutGrid(const std::string& Section, QTreeView* Grid);

    // ---- The arrangement of the panels ----------------------------------------
    // Takes the current arrangement as the designed one, which a damaged
    // stored arrangement gives back.
    void KeepDesignedArrangement();
    void RestoreDesignedArrangement();
    // The docking site's record of the arrangement, and its restoration: false
    // (and the designed arrangement) when Record is damaged.
    QByteArray DockArrangement() const;
    bool RestoreDockArrangement(const QByteArray& Record);

    // ---- Placement ------------------------------------------------------------
    TPlacement Placement() const { return fPlacement; }
    void SetPlacement(TPlacement Value);
    // The window the camera windows are centred on: the main window of the
    // program, else this window's parent window; nil when there is neither.
    QWidget* MainWindow() const;
    // Centres the window in the main window's document area, its size limited
    // to that area, when the area has MinimumDocumentRoom; else centres it on
    // the main window, clear of its commands (in the work area when there is
    // no main window).
    void CentreOnMainWindow();
    // The main window's document area in screen coordinates; null when the
    // main window or its area is not shown.
    QRect DocumentAreaOnScreen() const;
    static constexpr QSize MinimumDocumentRoom{640, 480};
    // The least height of a panel's content: every panel of the designed
    // arrangement shown at once fits the window's designed size in the
    // document area of a main window of 1280 x 800.
    static constexpr int PanelContentMinimumHeight = 24;
    // Centres the window in the work area of the primary screen (its size
    // limited to the work area); in the main window's document area where
    // that has MinimumDocumentRoom.
    void CentreInWorkArea();
    // Centres the window in the part of the main window's document area inside
    // Work, its size limited to that part; false (nothing changed) when that
    // part is smaller than MinimumDocumentRoom.
    bool CentreInDocumentArea(const QRect& Work);
    // Limits the window's size so that its frame fits in Work and moves it
    // inside Work; a null Work changes nothing.
    void KeepInside(const QRect& Work);
    // At, moved down where the window would cover the commands above the
    // main window's document area (as far as the screen allows).
    QPoint ClearOfMainCommands(QPoint At) const;

    // ---- Storing --------------------------------------------------------------
    // Applies the layout stored below the absolute key Key; nothing when the key
    // is missing. With CreateSections the section keys are made when missing.
    // Ends with LayoutLoaded.
    void LoadLayout(const std::string& Key, bool CreateSections = false);
    // Stores the layout below Key, creating the keys; values not written stay.
    void SaveLayout(const std::string& Key);

    // Section and value names of the layout keys.
    static constexpr const char* WindowSection = "Window";
    static constexpr const char* DockSection = "Dock Panels";
    static constexpr const char* StatusBarSection = "Status Bar";
    static constexpr const char* ColumnWidthValue = "Column Width";
    static constexpr const char* DockStateValue = "State";

protected:
    // Called at the end of LoadLayout: the window takes the shown panels into
    // its camera's options.
    virtual void LayoutLoaded() {}
    void showEvent(QShowEvent* Event) override;
    // A shown window that grows (a panel or a status line shown, a longer
    // caption) stays inside the work area of its screen: it moves up or left,
    // and is made smaller where it is larger than the work area; one below the
    // main window's commands stays below them where the work area has room.
    // A window grown to the least size its panels need takes back its size
    // when they no longer need it.
    void resizeEvent(QResizeEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    struct TLayoutGrid {
        std::string Section;
        QTreeView* Grid;
    };

    void LoadBounds(const std::string& Key);
    void LoadDockPanels(TRegistryHelper& Reg);
    void LoadGrids(const std::string& Key, bool CreateSections);
    void LoadStatusBar(const std::string& Key, bool CreateSections);
    // Moves floating panels that lie on no screen onto the window.
    void BringFloatingPanelsOnScreen();

    QList<QDockWidget*> fPanels;
    QList<QLabel*> fStatusPanels;
    std::vector<TStoredStatusPanel> fStoredStatusPanels;
    std::vector<TLayoutGrid> fGrids;
    QByteArray fDesignedArrangement;
    TPlacement fPlacement = TPlacement::Designed;
    bool fCentreOnShow = false;
    bool fDocumentAreaOnShow = false;
    bool fKeepOnScreenDue = false;
    // the size before panels shown made the window grow; invalid when none did
    QSize fSizeBeforeGrowth;
    bool fResizing = false;  // a resize of the window's own, not the user's
    QDockWidget* fMaximised = nullptr;
    QList<QDockWidget*> fSteppedAside;
    // the sizes of the docked panels before the maximising, given back after it
    QList<QDockWidget*> fSizedPanels;
    QList<QSize> fPanelSizes;
    bool fStepping = false;
};

// Whether Bounds (in the desktop's coordinates) lie enough on one of the
// screens for the user to reach the window.
bool BoundsOnAnyScreen(const QRect& Bounds);

// The absolute path of a camera window's settings key: from the camera's
// system, else from the camera-system singleton; empty without either.
std::string CameraWindowKey(const TZorvikCameraInterface* Camera, TZorvikRegistryKey Key);


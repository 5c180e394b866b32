#pragma once
// The main window's status bar and the helper that keeps it up to date.
//
// TStatusPanelBar is a status bar of text panels side by side; a panel may
// show an image of the bar's image list before its text, and a double click
// on a panel is reported. TZoomTrackBar is the zoom slider beside the panels
// (1 to 1600 %).
//
// TStatusHelper shows in panel 0 the active document's description (with
// image 1 for a single frame, 2 for a sequence), in panel 1 the pixel under
// the cursor, in panel 2 the frame shown, in panel 3 the server's latest
// status message and in panel 4 the zoom; the zoom track bar zooms the
// active image and a double click on panel 4 shows it at 100 %. It follows
// the server's status event and the event bus; every handler runs guarded.
// Main thread only.

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSlider>
#include <QStatusBar>
#include <span>
#include <string>
#include <vector>

#include "core/ServerInterfaces.h"
#include "platform/widgets/BarItems.h"

class TArrayViewer;

class TStatusPanelBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusPanelBar(int PanelCount = 5, QWidget* Parent = nullptr);

    int PanelCount() const { return int(fPanels.size()); }
    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString& Text);
    // The image index a panel shows (-1: none).
    int PanelImageIndex(int Index) const;
    void SetPanelImageIndex(int Index, int Image);
    // The images the indexes name; by default 1 is a single image and 2 an
    // image sequence.
    void SetImages(const TBarImageList& Images);
    const TBarImageList& Images() const { return fImages; }

signals:
    void PanelDoubleClicked(int Index);

private:
    struct TPanel {
        QLabel* Icon;
        QLabel* Text;
        int Image = -1;
    };
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    QList<TPanel> fPanels;
    TBarImageList fImages;
};

// The zoom slider of the status bar: its position is the zoom in percent.
class TZoomTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TZoomTrackBar(QWidget* Parent = nullptr);
};

class TStatusHelper : public QObject {
    Q_OBJECT
public:
    explicit TStatusHelper(QObject* Parent = nullptr);
    ~TStatusHelper() override;

    TStatusPanelBar* StatusBar() const { return FStatusBar; }
    void SetStatusBar(TStatusPanelBar* Value) { FStatusBar = Value; }
    void SetZoomBar(QSlider* Value) { FZoomBar = Value; }

    // Subscribes to the server's status event and its bus, and binds the
    // zoom track bar and (with more than four panels) panel 4's double click;
    // nothing without the server.
    virtual void AddEvents();
    virtual void RemoveEvents();

    virtual void HandleStatus(TObject* Sender, const std::string& Msg);
    virtual void HandleAgentRefresh(TObject* Sender, std::span<const TVarRec> Params);
    virtual void HandleAgentDeactivate(TObject* Sender, std::span<const TVarRec> Params);
    virtual void HandleAgentNameChange(TObject* Sender, std::span<const TVarRec> Params);
    virtual void HandleImageUpdate(TObject* Sender, std::span<const TVarRec> Params);
    // Sender a viewer; Params x, y, z, t.
    virtual void HandleCursor(TObject* Sender, std::span<const TVarRec> Params);
    virtual void HandleZoom(TObject* Sender, std::span<const TVarRec> Params);
    virtual void HandleFrameChange(TObject* Sender, std::span<const TVarRec> Params);

    virtual void ShowAgentInfo(TAgentInterface* Agent);
    virtual void ShowFrame(TArrayViewer* Viewer);
    virtual void ShowZoom(TArrayViewer* Viewer);

    // The track bar moved by the user: the active image's zoom.
    virtual void ZoomChange();
    // Panel 4 double-clicked: the active image at 100 %.
    virtual void PercentDblClick();
    virtual void WriteMessage(const std::string& Msg);
    virtual void RefreshPanels();
    virtual void ClearPanels();

private:
    void SetText(int Index, const std::string& Text);

    TStatusPanelBar* FStatusBar = nullptr;
    QSlider* FZoomBar = nullptr;
    TApplicationServerInterface* FServer = nullptr;  // what the handlers were added to
    std::vector<QMetaObject::Connection> FConnections;
};

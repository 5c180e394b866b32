#pragma once
// TToolsHelper ties the ribbon's image-tool buttons to the tool of image
// documents, both ways: a click makes a button's tool the active tool of
// image documents; a change of that tool from anywhere presses the buttons
// of the new tool. The main and the alternative set hold one button per
// tool (cursor, scroll, zoom, line profile, scale bar, marker line, region);
// the two stand-alone toggles activate the scale-bar and the marker tool
// while down and no tool when released. Handlers run guarded. Main thread
// only.

#include <QAction>
#include <QMetaObject>
#include <QObject>
#include <vector>

#include "core/GuidDefs.h"
#include "core/ServerInterfaces.h"

class TToolsHelper : public QObject {
    Q_OBJECT
public:
    // The buttons; any may be nil.
    struct TButtons {
        QAction *BarCursor = nullptr, *BarMove = nullptr, *BarZoom = nullptr, *BarProfile = nullptr,
                *BarScale = nullptr, *BarMarker = nullptr, *BarROI = nullptr;
        QAction *AltCursor = nullptr, *AltMove = nullptr, *AltZoom = nullptr, *AltProfile = nullptr,
                *AltScale = nullptr, *AltMarker = nullptr, *AltROI = nullptr;
        QAction *SpScale = nullptr, *SpMarker = nullptr;
    };

    explicit TToolsHelper(QObject* Parent = nullptr);
    ~TToolsHelper() override;

    TButtons& Buttons() { return FButtons; }

    // Nothing without the application server.
    virtual void AddEvents();
    virtual void RemoveEvents();
    virtual void HandleToolChange(TAgentToolsInterface* Sender, TGUID ClassId, TGUID ToolId);
    virtual void ImageToolClick(QObject* Sender);
    virtual void SpecialToolClick(QObject* Sender);

private:
    struct TRow {
        QAction* TButtons::*Bar;
        QAction* TButtons::*Alt;
        TGUID Tool;
    };
    static const TRow Rows[7];

    TButtons FButtons;
    TAgentToolsInterface* FTools = nullptr;  // what the handler was added to
    std::vector<QMetaObject::Connection> FConnections;
};

class TRibbonItems;
// The buttons of the main window's table (app/widgets/RibbonItems.h): the
// main set and the two stand-alone toggles; no alternative set.
TToolsHelper::TButtons ToolButtons(const TRibbonItems& Built);

#pragma once
// The docking frame of the movie-preview window: the Preview, Histogram,
// Statistics and Line Profile panels in their designed arrangement, the
// statistics grid, the three status panels, and the window's one layout,
// kept under prkFormsMoviePreviewLastLayout ("Window", "Dock Panels" and the
// statistics grid's "Statistics").
//
// The movie-preview window derives from it, fills the panels, binds the
// camera and answers LayoutCamera; it calls LoadWindowLayout when it is made
// (before it binds a camera) and SaveWindowLayout when it goes.

#include "camera/driver/ZorvikInterfaces.h"
#include "ui/liveview/widgets/DockForm.h"

class TVerticalGrid;

class TMoviePreviewDockForm : public TDockForm {
    Q_OBJECT

public:
    // The panels, indexed by their instrument bit (TMoviePreviewInstrument).
    static constexpr int PanelCount = 4;

    explicit TMoviePreviewDockForm(QWidget* Parent = nullptr);

    QDockWidget* InstrumentPanel(int Instrument) const;
    TVerticalGrid* StatisticsGrid() const { return fStatisticsGrid; }

    // The bound camera; nil when none. The movie-preview window answers it.
    virtual TZorvikCameraInterface* LayoutCamera() const { return nullptr; }

    void LoadWindowLayout();
    void SaveWindowLayout();
    // The movie preview's Instruments from the shown panels.
    void StoreInstruments();

protected:
    void LayoutLoaded() override;

private:
    std::string LayoutKey() const;

    TVerticalGrid* fStatisticsGrid;
};

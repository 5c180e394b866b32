#pragma once
// The decisions of the movie-preview window that need no window: its label
// and status texts, what becomes of the shown image when a preview frame
// arrives, the line profile's axis, the statistics line "Copy Data" puts on
// the clipboard, and the window's rules (TMoviePreviewRules: the binding to
// the camera system and what the window shows). No Qt.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/Histogram.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/ControlDefs.h"
#include "core/TypeDefs.h"
#include "ui/liveview/InstrumentRules.h"

// "%1.5d" of the frames collected: "00042".
std::string MovieFrameText(std::int64_t FramesCollected);
// "hh:nn:ss + %1.1f ms": the movie's start time and the frame's time stamp
// (nanoseconds) in milliseconds.
std::string MovieTimeText(TDateTime StartTime, std::int64_t FrameTime);
// "hh:nn:ss" of a time pip or a start time.
std::string MovieClockText(TDateTime Time);
// "Waiting", "Acquiring", "Processing", "Complete"; empty for a value
// outside the enumeration (the panel then keeps its text).
std::string MovieStatusText(TMovieStatus Status);

// What the shown image does with a preview frame: becomes Null (the frame
// holds no pixels), takes the frame's bytes (same type, channels and sizes),
// or takes the frame itself.
enum class TPreviewImageUpdate { Clear, Copy, Take };
TPreviewImageUpdate PreviewImageUpdate(const TArray& Shown, const TArray& Frame);

// The line profile's left axis from the movie preview's options.
inline TChartAxisRule MoviePreviewLineProfileAxis(TMoviePreviewLineProfileOptions Options, std::int32_t ReadoutBits) {
    return LineProfileAxis(Options.Contains(mplpoLogarithmic), Options.Contains(mplpoFullRange),
                           Options.Contains(mplpoAutoMinimum), Options.Contains(mplpoAutoMaximum), ReadoutBits);
}
// The options after choosing an "Automatic Options" item.
TMoviePreviewLineProfileOptions ChooseMoviePreviewProfileAuto(TMoviePreviewLineProfileOptions Options,
                                                              TProfileAutoChoice Choice);

// The statistics line of one preview: the start time, the frame number, the
// frame time in milliseconds, then minimum, maximum, mean and standard
// deviation over all channels (Colour: each followed by its red, green and
// blue value); with Header, the column names first. Every line ends in CR LF.
std::string MoviePreviewStatisticsText(const TZorvikMultiChannelHistogram& Histogram, bool Colour,
                                       TDateTime StartTime, std::int64_t FramesCollected, std::int64_t FrameTime,
                                       bool Header);

// The window's caption: "Movie Preview", or "Movie Preview (%s)" with the
// active camera's name when the system has more than one camera.
std::string MoviePreviewCaption(bool CameraBound, std::size_t CameraCount, const std::string& ActiveCameraName);

// ---- The window's rules ---------------------------------------------------------------------

class TAttachmentInterface;
class TAttachmentList;
class TLineProfile;
class TZorvikParamReadout;

// What the movie-preview rules need of the window.
class TMoviePreviewSurface {
public:
    virtual void ShowCaption(const std::string& Text) = 0;
    // The window shown (in front of the main window) or hidden.
    virtual void ShowWindow(bool Visible) = 0;
    // Shows the panel of each instrument in Instruments and hides the others
    // (the movie preview's Instruments do not follow that change).
    virtual void ShowInstruments(TMoviePreviewInstruments Instruments) = 0;
    // The movie preview's Instruments from the shown panels.
    virtual void StoreShownPanels() = 0;
    // The black strip's frame number and time.
    virtual void ShowFrameLabels(const std::string& Frame, const std::string& Time) = 0;
    // A status panel's text: 0 the movie's clock, 1 its status, 2 the pixel
    // under the cursor (empty: cleared).
    virtual void ShowStatusText(int Panel, const std::string& Text) = 0;
    // The preview image after a frame; NewArray: the view takes Image (Null:
    // none) before the array it showed is freed, otherwise it repaints.
    virtual void ShowPreviewImage(const TArray& Image, bool NewArray) = 0;
    virtual void ShowViewGamma(std::int32_t Percent) = 0;
    virtual void ShowSaturation(bool Enabled, TColor Color) = 0;
    // The view's tool: the line tool or none; Focus: the view takes the focus.
    virtual void ShowLineTool(bool Chosen, bool Focus) = 0;
    // The instruments of a frame. A histogram without channels and no curve
    // (no frame, a movie not yet begun) empty their panels.
    virtual void ShowHistogram(const TZorvikMultiChannelHistogram& Histogram) = 0;
    virtual void ShowStatistics(const TZorvikMultiChannelHistogram& Histogram, bool Channels) = 0;
    virtual void ShowLineProfile(const std::vector<TChartPoints>& Curves) = 0;
    // The instruments' options.
    virtual void ShowHistogramAxes(bool XLogarithmic, bool YLogarithmic) = 0;
    // Row k shown exactly when bit k of Rows is set; the channel lines when Channels.
    virtual void ShowStatisticsRows(std::uint32_t Rows, bool Channels) = 0;
    virtual void ShowStatisticsPercentiles(double PercentLo, double PercentHi) = 0;
    virtual void ShowLineProfileAxis(const TChartAxisRule& Axis) = 0;

protected:
    ~TMoviePreviewSurface() = default;
};

// The rules of the movie-preview window that need no window: the camera it
// follows (the system's active one) and every subscription that takes, when
// the window shows, the labels and status texts of a movie, the preview frame
// taken out of the camera's record and kept, its histogram, statistics and
// line profile, and the options the window's panels, menus and line tool
// write. The rules own the view's attachment list with the line tool; the
// window hands the list to its image view. Main thread only.
class TMoviePreviewRules : public TObject {
public:
    // The parameter profile of movies.
    static constexpr std::int32_t MovieProfile = 3;

    // ViewerObject is the image view as the attachments' owner. Takes the
    // camera-system singleton; Start subscribes and binds.
    TMoviePreviewRules(TMoviePreviewSurface& Surface, TObject* ViewerObject);
    ~TMoviePreviewRules() override;
    TMoviePreviewRules(const TMoviePreviewRules&) = delete;
    TMoviePreviewRules& operator=(const TMoviePreviewRules&) = delete;

    // Subscribes to the system's and the server's lists and binds the
    // system's active camera.
    void Start();
    // Every subscription removed (the window is going).
    void Stop();

    TZorvikCameraInterface* Camera() const { return fCamera; }
    void SetCamera(TZorvikCameraInterface* ACamera);
    // The bound camera's movie-preview options while the camera is open; nil otherwise.
    TZorvikMoviePreviewInterface* OpenOptions() const;
    // The bit depth of the movie profile's readout speed; 0 without one.
    std::int32_t ReadoutBits() const;

    // What the window shows.
    const TArray& Image() const { return fImage; }
    const TZorvikMultiChannelHistogram& Histogram() const { return fHistogram; }
    TAttachmentList* Attachments() const { return fAttachments.get(); }
    TLineProfile* LineProfileTool() const { return fLineProfileTool; }
    bool Dragging() const { return fDragging; }

    void UpdateCaption();
    // The texts the rules put into the window, again (after a language change).
    void RefreshTexts();
    // The three instruments' options shown.
    void UpdateHistogramAxes();
    void UpdateStatisticsRows();
    void UpdateLineProfileAxes();

    // ---- The window's input ------------------------------------------------------------------
    // The window was closed by the user: the preview option goes off.
    void WindowClosed();
    // An instrument's panel was shown or hidden by the user.
    void PanelShownChange(TMoviePreviewInstrument Instrument, bool Shown);
    // The image view lost the focus: no tool.
    void ViewerExit();
    // The cursor over (x, y) of the image view.
    void ViewerCursor(std::int32_t x, std::int32_t y);
    // The menus' choices (camera open).
    void SetHistogramOptions(TMoviePreviewHistogramOptions Options);
    void SetLineProfileOptions(TMoviePreviewLineProfileOptions Options);
    void SetStatisticsOptions(TMoviePreviewStatisticsOptions Options);
    // "Copy Data" of the statistics: empty without a shown frame.
    std::string StatisticsText(bool Header) const;

    // ---- Handlers (public for the event lists) --------------------------------------------
    void HandleSystemShutdown(TZorvikSystemInterface* Sender);
    void HandleCameraDeleting(TZorvikCameraInterface* Sender);
    void HandleActiveCameraChange(TZorvikCameraInterface* Sender);
    void HandleCameraOpenClose(TZorvikCameraInterface* Sender);
    void HandleEnabledChange(TZorvikCameraInterface* Sender);
    void HandleInstrumentChange(TZorvikCameraInterface* Sender);
    void HandleHistogramOptionChange(TZorvikCameraInterface* Sender) { UpdateHistogramAxes(); }
    void HandleStatisticsOptionChange(TZorvikCameraInterface* Sender) { UpdateStatisticsRows(); }
    void HandleLineProfileOptionChange(TZorvikCameraInterface* Sender) { UpdateLineProfileAxes(); }
    void HandleSaturationChange(TZorvikCameraInterface* Sender);
    void HandleToolSelectionChange(TZorvikCameraInterface* Sender);
    void HandleNoChange(TZorvikCameraInterface* Sender) {}
    void HandleMovieStateChange(TZorvikCameraInterface* Sender);
    void HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status);
    void HandleMovieFrame(TZorvikCameraInterface* Sender, TMovieExchangeData& Data);
    void HandleMovieTimePip(TZorvikCameraInterface* Sender, TDateTime TimePip);
    void HandlePercentiles(TObject* Sender, double PercentLo, double PercentHi);
    void HandleLineProfileShapeUpdate(TAttachmentInterface* Sender, TPoint P1, TPoint P2, TShiftState Keys);
    void HandleToolDragBegin(TAttachmentInterface* Sender);
    void HandleToolDragEnd(TAttachmentInterface* Sender);

private:
    void SubscribeSystemEvents(bool Add);
    void SubscribeCameraEvents();
    void UnsubscribeCameraEvents();
    void FindParams();
    void RefreshInstruments();
    void UpdateImage(TArray Frame);
    void UpdateHistogram();
    void UpdateLineProfile();
    // The histogram, statistics and line profile emptied: no frame to show.
    void ClearInstruments();
    // Forgets the line and closes its panel.
    void ClearLineProfile();

    TMoviePreviewSurface& fSurface;
    TZorvikSystemInterface* fSystem = nullptr;
    bool fStarted = false;
    bool fTrackActiveCamera = true;
    TZorvikCameraInterface* fCamera = nullptr;
    TZorvikParamReadout* fReadoutParam = nullptr;
    std::int32_t fProfile = MovieProfile;
    TMovieExchangeData fMovieExchangeData;  // its frame is always Null: the frame is fImage
    TArray fImage;
    TZorvikMultiChannelHistogram fHistogram;
    // the movie status the status panel shows (-1: none yet)
    int fMovieStatus = -1;
    bool fPercentilesSubscribed = false;
    std::unique_ptr<TAttachmentList> fAttachments;
    TLineProfile* fLineProfileTool = nullptr;
    TPoint fLineProfileP1, fLineProfileP2;
    TLineToolDrag fLineDrag;
    bool fDragging = false;
};

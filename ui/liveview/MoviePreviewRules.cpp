/*
 * Drives a movie preview window through an abstract surface: it formats the texts, keeps the
 * displayed frame and derives the histogram, statistics and line profile from it. Start binds to
 * the active camera, whose events then arrive in the Handle methods. A frame passes through
 * HandleMovieFrame into UpdateImage, and the instruments are computed from the stored fImage, so
 * the image has to be updated first. User choices go the other way, into the camera's option
 * object, and the handlers subscribed to it bring the window in line. Camera and system are
 * borrowed pointers, so their handlers have to be removed while those pointers are still set.
 */
#include "ui/liveview/MoviePreviewRules.h"

#include <cstring>

#include "camera/acquisition/CaptureDocument.h"
#include "camera/acquisition/Histogram.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParams.h"
#include "core/ServerInterfaces.h"
#include "display/LineProfiles.h"
#include "documents/Attachments.h"
#include "documents/ProfileAttachments.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "ui/liveview/LiveFrameRules.h"
#include "ui/liveview/MoviePreviewTexts.h"
#include "ui/liveview/StatisticsRows.h"

namespace {
RESOURCE_STRING(SMoviePreviewFormCaption, "Movie Preview");
RESOURCE_STRING(SMoviePreviewFormCameraCaption, "Movie Preview (%s)");
RESOURCE_STRING(SMpStatusWaiting, "Waiting");
RESOURCE_STRING(SMpStatusAcquiring, "Acquiring");
RESOURCE_STRING(SMpStatusProcessing, "Processing");
RESOURCE_STRING(SMpStatusComplete, "Complete");
RESOURCE_STRING(SMpStatusPreparing, "Preparing");
RESOURCE_STRING(SMpStatusEnding, "Ending");
}  // namespace

// The precision pads with zeros to five digits: 42 gives "00042", while 123456 keeps all its
// digits.
std::string MovieFrameText(std::int64_t FramesCollected) { return Format("%1.5d", {FramesCollected}); }

// FrameTime is in nanoseconds, since dividing by 1000000 gives the milliseconds shown: 12345678
// becomes "12.3 ms" after the start's clock time.
std::string MovieTimeText(TDateTime StartTime, std::int64_t FrameTime) {
    return Format("%s + %1.1f ms", {MovieClockText(StartTime), double(FrameTime) / 1000000.0});
}

// In this format "nn" stands for minutes, because "mm" can mean the month.
std::string MovieClockText(TDateTime Time) { return FormatDateTime("hh:nn:ss", Time); }

std::string MovieStatusText(TMovieStatus Status) {
    switch (Status) {
    case msWaiting: return LoadResString(SMpStatusWaiting);
    case msAcquiring: return LoadResString(SMpStatusAcquiring);
    case msProcessing: return LoadResString(SMpStatusProcessing);
    case msComplete: return LoadResString(SMpStatusComplete);
    case msPreparing: return LoadResString(SMpStatusPreparing);
    case msEnding: return LoadResString(SMpStatusEnding);
    }
    // A value outside the cases gives an empty text, which HandleMovieStatus and RefreshTexts take
    // as "leave the shown status alone". A new status therefore needs its own case to become
    // visible.
    return {};
}

// Decides how UpdateImage handles a frame. An empty frame clears whatever is shown; Copy is chosen
// only when the bytes fit the shown image exactly, which is what permits a plain memcpy there.
TPreviewImageUpdate PreviewImageUpdate(const TArray& Shown, const TArray& Frame) {
    if (Frame.IsNullOrFree()) return TPreviewImageUpdate::Clear;
    // type, channels and every size: a frame with more channels never goes into a smaller image
    if (!Shown.IsNullOrFree() && Shown.SameMetaTypeAs(Frame) && Shown.SameSizeAs(Frame) &&
        Shown.DataSize() == Frame.DataSize())
        return TPreviewImageUpdate::Copy;
    // Also reached when nothing is shown yet, as there is then no image to copy into.
    return TPreviewImageUpdate::Take;
}

// Both flags are cleared first, so the result depends on Choice alone and not on what was set
// before. MaximumOnly leaves just the maximum automatic, MinimumOnly just the minimum, and any
// other choice sets both. The remaining options pass through unchanged.
TMoviePreviewLineProfileOptions ChooseMoviePreviewProfileAuto(TMoviePreviewLineProfileOptions Options,
                                                              TProfileAutoChoice Choice) {
    Options.Exclude(mplpoAutoMinimum);
    Options.Exclude(mplpoAutoMaximum);
    if (Choice != TProfileAutoChoice::MaximumOnly) Options.Include(mplpoAutoMinimum);
    if (Choice != TProfileAutoChoice::MinimumOnly) Options.Include(mplpoAutoMaximum);
    return Options;
}

std::string MoviePreviewStatisticsText(const TZorvikMultiChannelHistogram& H, bool Colour, TDateTime StartTime,
                                       std::int64_t FramesCollected, std::int64_t FrameTime, bool Header) {
    // A colour frame whose histogram has fewer than three channels falls back to the short
    // columns, so channel 2 is not asked for when it does not exist.
    const bool colour = Colour && H.GetChannelCount() >= 3;
    std::string out;
    if (Header)
        out = colour ? "Start\tFrame\tTime (ms)\tMin\tMin (R)\tMin (G)\tMin (B)\tMax\tMax (R)\tMax (G)\tMax (B)"
                       "\tMean\tMean (R)\tMean (G)\tMean (B)\tSD\tSD (R)\tSD (G)\tSD (B)\r\n"
                     : "Start\tFrame\tTime (ms)\tMin\tMax\tMean\tSD\r\n";
    // The values must follow the order of the header's columns. Time has three decimals here:
    // 1234567 gives "1.235".
    out += Format("%s\t%1.5d\t%1.3f",
                  {MovieClockText(StartTime), FramesCollected, double(FrameTime) / 1000000.0});
    // Channel -1 is the value under the plain heading and 0 to 2 are R, G and B. With last at -1
    // the loops run once per statistic, giving 3 + 4 = 7 columns; with 2 they run four times,
    // giving 3 + 16 = 19.
    const int last = colour ? 2 : -1;
    // Minimum and maximum are written as whole numbers, while mean and standard deviation get four
    // decimals.
    for (TStatisticsRow row : {srMinimum, srMaximum})
        for (int c = -1; c <= last; ++c)
            out += Format("\t%d", {std::int64_t(StatisticsValue(H, row, c))});
    for (TStatisticsRow row : {srMean, srStandardDeviation})
        for (int c = -1; c <= last; ++c) out += Format("\t%1.4f", {StatisticsValue(H, row, c)});
    out += "\r\n";
    return out;
}

// The camera's name appears only where it tells cameras apart: with one camera, none bound or an
// empty name, the plain caption is used.
std::string MoviePreviewCaption(bool CameraBound, std::size_t CameraCount, const std::string& ActiveCameraName) {
    if (!CameraBound || CameraCount == 1 || ActiveCameraName.empty()) return LoadResString(SMoviePreviewFormCaption);
    return Format(LoadResString(SMoviePreviewFormCameraCaption), {ActiveCameraName});
}

// ---- The window's rules ---------------------------------------------------------------------

TMoviePreviewRules::TMoviePreviewRules(TMoviePreviewSurface& Surface, TObject* ViewerObject) : fSurface(Surface) {
    // This may be null, so each later use of fSystem tests it first.
    fSystem = TheZorvikSystem;
    fAttachments = std::make_unique<TAttachmentList>(ViewerObject);
    // The attachment list becomes the owner through SetOwner, so this raw pointer is not deleted
    // separately in the destructor.
    fLineProfileTool = new TLineProfile(true);
    fLineProfileTool->SetOwner(fAttachments.get());  // listed, and shown on the view
    fLineProfileTool->OnShapeUpdate()->Add(this, &TMoviePreviewRules::HandleLineProfileShapeUpdate);
    fAttachments->OnDragBegin()->Add(this, &TMoviePreviewRules::HandleToolDragBegin);
    fAttachments->OnDragEnd()->Add(this, &TMoviePreviewRules::HandleToolDragEnd);
}

TMoviePreviewRules::~TMoviePreviewRules() {
    // Stopping first keeps camera and system events from arriving while the members below are
    // taken down.
    Stop();
    // The tool and the list must still exist for these removals, so they come before the list is
    // reset.
    fLineProfileTool->OnShapeUpdate()->Remove(this, &TMoviePreviewRules::HandleLineProfileShapeUpdate);
    fAttachments->OnDragBegin()->Remove(this, &TMoviePreviewRules::HandleToolDragBegin);
    fAttachments->OnDragEnd()->Remove(this, &TMoviePreviewRules::HandleToolDragEnd);
    fImage.FreeAndNull();
    // the list frees its members
    fAttachments.reset();
}

void TMoviePreviewRules::Start() {
    // A second Start without a Stop does nothing; otherwise the handlers would be added twice.
    if (fStarted) return;
    fStarted = true;
    if (TheApplicationServer) {
        TheApplicationServer->OnPercentiles()->Add(this, &TMoviePreviewRules::HandlePercentiles);
        // Remembers that the handler was really added, since the server may be absent now and
        // present by the time Stop runs.
        fPercentilesSubscribed = true;
    }
    SubscribeSystemEvents(true);
    fTrackActiveCamera = true;
    // Has to be set before SetCamera, whose refresh reads the readout bits for this profile.
    fProfile = MovieProfile;
    SetCamera(fSystem ? fSystem->ActiveCamera() : nullptr);
}

void TMoviePreviewRules::Stop() {
    if (!fStarted) return;
    fStarted = false;
    // The server is tested again because it may have gone since Start.
    if (fPercentilesSubscribed && TheApplicationServer)
        TheApplicationServer->OnPercentiles()->Remove(this, &TMoviePreviewRules::HandlePercentiles);
    fPercentilesSubscribed = false;
    UnsubscribeCameraEvents();
    SubscribeSystemEvents(false);
}

// Both branches must name the same events. After a system shutdown fSystem is null, so the call
// made by a later Stop has nothing to remove.
void TMoviePreviewRules::SubscribeSystemEvents(bool Add) {
    if (!fSystem) return;
    using R = TMoviePreviewRules;
    if (Add) {
        fSystem->OnShutdown()->Add(this, &R::HandleSystemShutdown);
        fSystem->OnCameraDeleting()->Add(this, &R::HandleCameraDeleting);
        fSystem->OnActiveCameraChange()->Add(this, &R::HandleActiveCameraChange);
    } else {
        fSystem->OnActiveCameraChange()->Remove(this, &R::HandleActiveCameraChange);
        fSystem->OnCameraDeleting()->Remove(this, &R::HandleCameraDeleting);
        fSystem->OnShutdown()->Remove(this, &R::HandleSystemShutdown);
    }
}

// ---- Binding -----------------------------------------------------------------------------------

TZorvikMoviePreviewInterface* TMoviePreviewRules::OpenOptions() const {
    // Null means no camera or one that is not open, and callers then do nothing. Handlers that
    // must also work with a camera that is not open ask fCamera->MoviePreview() directly.
    return fCamera && fCamera->IsOpen() ? fCamera->MoviePreview() : nullptr;
}

void TMoviePreviewRules::SetCamera(TZorvikCameraInterface* ACamera) {
    if (ACamera && ACamera == fCamera) return;
    // Works on fCamera, so it must run before the new camera is stored, or the old one would keep
    // calling this object.
    UnsubscribeCameraEvents();
    fCamera = ACamera;
    // The refresh that follows needs the readout parameter for the line profile's axis.
    FindParams();
    RefreshInstruments();
    // Subscribed last, so option changes made while the panels are being stored do not come back
    // through the new camera's handlers.
    SubscribeCameraEvents();
}

void TMoviePreviewRules::FindParams() {
    // Cleared before the tests, so a closed or missing camera leaves no pointer to an earlier
    // camera's parameter.
    fReadoutParam = nullptr;
    if (!fCamera || !fCamera->IsOpen() || !fCamera->Params()) return;
    // A missing parameter or one of another type gives null, which ReadoutBits turns into 0.
    fReadoutParam = dynamic_cast<TZorvikParamReadout*>(fCamera->Params()->FindParam(TZorvikParams::ReadoutID));
}

// Follows parameter, converter and speed, any of which may be missing. The result 0 means "not
// known" and is not a real depth; UpdateHistogram replaces it by 16.
std::int32_t TMoviePreviewRules::ReadoutBits() const {
    TZorvikADCInterface* adc = fReadoutParam ? fReadoutParam->GetValue(fProfile) : nullptr;
    TZorvikSpeedInterface* speed = adc ? adc->Speed() : nullptr;
    return speed ? speed->Bits() : 0;
}

// Each handler added here needs its counterpart in UnsubscribeCameraEvents, or a camera let go
// would still call this object.
void TMoviePreviewRules::SubscribeCameraEvents() {
    TZorvikCameraInterface* c = fCamera;
    if (!c) return;
    using R = TMoviePreviewRules;
    c->OnOpen()->Add(this, &R::HandleCameraOpenClose);
    c->OnClosing()->Add(this, &R::HandleCameraOpenClose);
    c->OnMovieChange()->Add(this, &R::HandleMovieStateChange);
    c->OnMovieStatus()->Add(this, &R::HandleMovieStatus);
    c->OnMoviePreview()->Add(this, &R::HandleMovieFrame);
    c->OnMovieTimePip()->Add(this, &R::HandleMovieTimePip);
    // The option events exist only with a preview object; the camera's own events are subscribed
    // either way.
    if (TZorvikMoviePreviewInterface* mp = c->MoviePreview()) {
        mp->OnEnabledChange()->Add(this, &R::HandleEnabledChange);
        mp->OnInstrumentChange()->Add(this, &R::HandleInstrumentChange);
        mp->OnHistogramOptionChange()->Add(this, &R::HandleHistogramOptionChange);
        mp->OnStatisticsOptionChange()->Add(this, &R::HandleStatisticsOptionChange);
        mp->OnLineProfileOptionChange()->Add(this, &R::HandleLineProfileOptionChange);
        mp->OnSaturationEnabledChange()->Add(this, &R::HandleSaturationChange);
        mp->OnSaturationColorChange()->Add(this, &R::HandleSaturationChange);
        mp->OnSaturationThresholdChange()->Add(this, &R::HandleNoChange);
        mp->OnTintEnabledChange()->Add(this, &R::HandleNoChange);
        mp->OnTintColorChange()->Add(this, &R::HandleNoChange);
        mp->OnToolSelectionChange()->Add(this, &R::HandleToolSelectionChange);
    }
}

void TMoviePreviewRules::UnsubscribeCameraEvents() {
    // Callers set fCamera to null or to another camera only after this call, because the handlers
    // can be found only through it.
    TZorvikCameraInterface* c = fCamera;
    if (!c) return;
    using R = TMoviePreviewRules;
    if (TZorvikMoviePreviewInterface* mp = c->MoviePreview()) {
        mp->OnToolSelectionChange()->Remove(this, &R::HandleToolSelectionChange);
        mp->OnTintColorChange()->Remove(this, &R::HandleNoChange);
        mp->OnTintEnabledChange()->Remove(this, &R::HandleNoChange);
        mp->OnSaturationThresholdChange()->Remove(this, &R::HandleNoChange);
        mp->OnSaturationColorChange()->Remove(this, &R::HandleSaturationChange);
        mp->OnSaturationEnabledChange()->Remove(this, &R::HandleSaturationChange);
        mp->OnLineProfileOptionChange()->Remove(this, &R::HandleLineProfileOptionChange);
        mp->OnStatisticsOptionChange()->Remove(this, &R::HandleStatisticsOptionChange);
        mp->OnHistogramOptionChange()->Remove(this, &R::HandleHistogramOptionChange);
        mp->OnInstrumentChange()->Remove(this, &R::HandleInstrumentChange);
        mp->OnEnabledChange()->Remove(this, &R::HandleEnabledChange);
    }
    c->OnMovieTimePip()->Remove(this, &R::HandleMovieTimePip);
    c->OnMoviePreview()->Remove(this, &R::HandleMovieFrame);
    c->OnMovieStatus()->Remove(this, &R::HandleMovieStatus);
    c->OnMovieChange()->Remove(this, &R::HandleMovieStateChange);
    c->OnClosing()->Remove(this, &R::HandleCameraOpenClose);
    c->OnOpen()->Remove(this, &R::HandleCameraOpenClose);
}

void TMoviePreviewRules::RefreshInstruments() {
    // Without an open camera the caption, axes and rows stay as they were.
    if (!OpenOptions()) return;
    UpdateCaption();
    // after binding, the restored panels decide the instruments
    fSurface.StoreShownPanels();
    UpdateHistogramAxes();
    UpdateStatisticsRows();
    UpdateLineProfileAxes();
}

void TMoviePreviewRules::UpdateCaption() {
    std::string name;
    // The name comes from the system's active camera, while fCamera only decides whether a name
    // may appear at all.
    if (fSystem && fSystem->ActiveCamera()) name = fSystem->ActiveCamera()->DisplayName();
    fSurface.ShowCaption(MoviePreviewCaption(fCamera != nullptr, fSystem ? fSystem->Cameras().size() : 0, name));
}

void TMoviePreviewRules::RefreshTexts() {
    UpdateCaption();
    // A negative value means that no status has been received, so the status field is left alone.
    // Otherwise the text is loaded again from the stored status.
    if (fMovieStatus >= 0) {
        const std::string text = MovieStatusText(TMovieStatus(fMovieStatus));
        if (!text.empty()) fSurface.ShowStatusText(1, text);
    }
}

void TMoviePreviewRules::HandleSystemShutdown(TZorvikSystemInterface*) {
    // The order matters: camera handlers go while fCamera is set, system handlers while fSystem is
    // set, and each pointer is cleared after its use.
    UnsubscribeCameraEvents();
    fCamera = nullptr;
    fReadoutParam = nullptr;
    SubscribeSystemEvents(false);
    fSystem = nullptr;
}

void TMoviePreviewRules::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    // The event is raised by the system for its cameras, so the deletion of one that is not bound
    // is ignored.
    if (Sender != fCamera) return;
    UnsubscribeCameraEvents();
    fCamera = nullptr;
    fReadoutParam = nullptr;
}

void TMoviePreviewRules::HandleActiveCameraChange(TZorvikCameraInterface* Sender) {
    if (fTrackActiveCamera) SetCamera(Sender);
    // Needed even after SetCamera, which returns early for the same camera and skips the caption
    // when the camera is not open.
    UpdateCaption();
}

void TMoviePreviewRules::HandleCameraOpenClose(TZorvikCameraInterface*) {
    // Serves both opening and closing: the parameter is looked up again because it is kept only
    // for an open camera.
    FindParams();
    RefreshInstruments();
}

// ---- Showing and hiding ------------------------------------------------------------------------

void TMoviePreviewRules::HandleEnabledChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    // Enabling the preview outside a movie shows nothing yet; HandleMovieStateChange opens the
    // window when a movie starts.
    const bool visible = mp && mp->Enabled() && fCamera->States().Contains(csMovie);
    if (visible) UpdateCaption();
    fSurface.ShowWindow(visible);
}

void TMoviePreviewRules::WindowClosed() {
    // Turning the option off keeps the next movie from opening the window again.
    if (TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr) mp->SetEnabled(false);
}

// Carries the option to the panels; PanelShownChange carries a panel's change back to the option.
void TMoviePreviewRules::HandleInstrumentChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    if (!mp) return;
    fSurface.ShowInstruments(mp->Instruments());
}

void TMoviePreviewRules::PanelShownChange(TMoviePreviewInstrument Instrument, bool Shown) {
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    TMoviePreviewInstruments set = mp->Instruments();
    // The option is written only when it differs, so a panel change that merely follows the option
    // does not set it again.
    if (set.Contains(Instrument) != Shown) {
        if (Shown)
            set.Include(Instrument);
        else
            set.Exclude(Instrument);
        mp->SetInstruments(set);
    }
    // Tested apart from the set above, so the tool is let go even if the instrument had already
    // been taken out.
    if (Instrument == mpiLineProfile && !Shown && mp->ToolSelection() == mptsLineProfile)
        mp->SetToolSelection(mptsNone);
}

void TMoviePreviewRules::HandleSaturationChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    fSurface.ShowSaturation(mp->SaturationEnabled(), mp->SaturationColor());
}

void TMoviePreviewRules::HandleToolSelectionChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    if (!mp) return;
    fSurface.ShowLineTool(mp->ToolSelection() == mptsLineProfile, true);
}

void TMoviePreviewRules::ViewerExit() {
    // The surface drops the tool first and without conditions; the option can be changed only
    // while the camera is open.
    fSurface.ShowLineTool(false, false);
    if (TZorvikMoviePreviewInterface* mp = OpenOptions()) mp->SetToolSelection(mptsNone);
}

// ---- The movie ---------------------------------------------------------------------------------

void TMoviePreviewRules::HandleMovieStateChange(TZorvikCameraInterface* Sender) {
    if (!fCamera || Sender != fCamera) return;
    if (fCamera->States().Contains(csMovie)) {
        // The texts are reset even with the preview disabled, so a window enabled in mid-movie
        // does not show the last movie's values.
        fSurface.ShowFrameLabels(LoadResString(SMpFrameZero), LoadResString(SMpTimeZero));
        fSurface.ShowStatusText(0, LoadResString(SMpClockZero));
        // Stored as well as shown, so that RefreshTexts can produce the same status again.
        fMovieStatus = msWaiting;
        fSurface.ShowStatusText(1, MovieStatusText(msWaiting));
        // nothing of the last movie's frames stays drawn before this one's first
        ClearInstruments();
        TZorvikMoviePreviewInterface* mp = fCamera->MoviePreview();
        if (mp && mp->Enabled()) {
            UpdateCaption();
            fSurface.ShowWindow(true);
        }
    } else {
        // Only the window is hidden. The Enabled option is untouched, so the next movie can open
        // it again.
        fSurface.ShowWindow(false);
    }
}

void TMoviePreviewRules::HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status) {
    if (!fCamera || Sender != fCamera) return;
    const std::string text = MovieStatusText(Status);
    // A status without a text changes neither the display nor the remembered value.
    if (text.empty()) return;
    fMovieStatus = Status;
    fSurface.ShowStatusText(1, text);
}

// Status field 0 holds the clock, 1 the movie's status and 2 the pixel under the cursor.
void TMoviePreviewRules::HandleMovieTimePip(TZorvikCameraInterface* Sender, TDateTime TimePip) {
    if (!fCamera || Sender != fCamera) return;
    fSurface.ShowStatusText(0, MovieClockText(TimePip));
}

void TMoviePreviewRules::HandleMovieFrame(TZorvikCameraInterface* Sender, TMovieExchangeData& Data) {
    if (!fCamera || Sender != fCamera) return;
    // a movie being prepared has no frame yet: the image stays as it is
    if (Data.PreparedPercent >= 0) return;
    TZorvikMoviePreviewInterface* mp = fCamera->MoviePreview();
    // Leaving before the frame is taken keeps it in Data, where the camera still frees it.
    if (!mp || !mp->Enabled()) return;
    // the frame is the window's from here; the camera frees only what its record still holds
    TArray frame = Data.PreviewFrame;
    Data.PreviewFrame = TArray::Null();
    // Start time, frame number and frame time are kept beyond this call because StatisticsText
    // reads them when asked.
    fMovieExchangeData = Data;
    fMovieExchangeData.PreviewFrame = TArray::Null();
    UpdateImage(frame);
    fSurface.ShowFrameLabels(
        MovieFrameText(fMovieExchangeData.FramesCollected),
        MovieTimeText(fMovieExchangeData.MovieSettings.FrameSettings.StartTime, fMovieExchangeData.FrameTime));
    if (fImage.IsNullOrFree()) {
        ClearInstruments();
        return;
    }
    // Must precede the statistics, which are read from the same fHistogram.
    UpdateHistogram();
    fSurface.ShowStatistics(fHistogram, fImage.IsColor() && StatisticsHaveChannels(fHistogram));
    UpdateLineProfile();
}

void TMoviePreviewRules::UpdateImage(TArray Frame) {
    // While a line is drawn the picture under it stays (the view keeps
    // painting, so that the line shows): the new frame goes.
    if (fDragging && Frame.IsAllocated() && fImage.IsAllocated()) {
        Frame.FreeAndNull();
        return;
    }
    // Frame belongs to this method: Clear and Copy free it, and Take keeps it as fImage.
    switch (PreviewImageUpdate(fImage, Frame)) {
        case TPreviewImageUpdate::Clear:
            Frame.FreeAndNull();
            // The view lets go of the image before it is freed. The flag is true where the image
            // itself changes and false where only its pixels do.
            fSurface.ShowPreviewImage(TArray::Null(), true);
            fImage.FreeAndNull();
            break;
        case TPreviewImageUpdate::Copy:
            std::memcpy(fImage.Data(), Frame.Data(), std::size_t(Frame.DataSize()));
            Frame.FreeAndNull();
            fSurface.ShowPreviewImage(fImage, false);
            break;
        case TPreviewImageUpdate::Take: {
            // the view gets the new image before the old one goes
            TArray old = fImage;
            fImage = Frame;
            fSurface.ShowPreviewImage(fImage, true);
            old.FreeAndNull();
            break;
        }
    }
    if (fImage.IsNullOrFree() || !fSystem) return;
    // Colour and mono images can have different gammas, so it is sent after each update; 0 stands
    // for no value.
    fSurface.ShowViewGamma(DisplayGammaPercent(fImage.IsColor(), *fSystem).value_or(0));
}

// ---- Instruments -------------------------------------------------------------------------------

void TMoviePreviewRules::UpdateHistogram() {
    // With an unknown readout depth, 16 bits are assumed; a 12-bit readout gives 12. The histogram
    // is set up anew for each frame, so a changed depth or sampling option takes effect with the
    // next one.
    const std::int32_t bits = ReadoutBits() > 0 ? ReadoutBits() : 16;
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    const bool logSampling = mp && mp->HistogramOptions().Contains(mphoXLogarithmic);
    fHistogram.CreateHistogram(bits, 10, logSampling);
    fHistogram.fFitSamples = true;  // a balanced colour frame can exceed the readout's bits
    fHistogram.ComputeHistograms(fImage, TRect{});
    fSurface.ShowHistogram(fHistogram);
}

void TMoviePreviewRules::ClearInstruments() {
    // An empty histogram blanks both its own panel and the statistics. The line's end points are
    // kept, so its curve returns with the next frame.
    fHistogram = TZorvikMultiChannelHistogram{};
    fSurface.ShowHistogram(fHistogram);
    fSurface.ShowStatistics(fHistogram, false);
    fSurface.ShowLineProfile({});
}

void TMoviePreviewRules::UpdateLineProfile() {
    // Equal end points are this class's mark for "no line".
    if (fLineProfileP1 == fLineProfileP2 || fImage.IsNullOrFree()) {
        fSurface.ShowLineProfile({});  // no line or no frame: no curve
        return;
    }
    // A line kept through a change of the frame's size (a movie at another
    // binning or region) gives the profile of its part on the frame; one
    // wholly off the frame goes with its panel, as in the live view.
    TPoint p1 = fLineProfileP1, p2 = fLineProfileP2;
    // Works on copies, so the stored line keeps its full length. A line from x 100 to 900 on a
    // frame 512 wide is sampled up to x 511, and is whole again on a wider frame.
    if (!LinePartOnImage(p1, p2, fImage.XSize(), fImage.YSize())) {
        ClearLineProfile();
        return;
    }
    std::vector<std::vector<std::int32_t>> samples;
    // Colour gives three sample rows and mono one; the mode passed with the curves has to match.
    if (fImage.IsColor()) {
        samples.resize(3);
        GetColorLineProfile(fImage, p1, p2, 0, 0, samples[0], samples[1], samples[2]);
    } else {
        samples.push_back(GetLineProfile(fImage, p1, p2, 0, 0));
    }
    // a line that gives no curve (off the image) clears the panel
    fSurface.ShowLineProfile(LineProfileCurves(samples, fImage.IsColor() ? sdColor : sdMono));
}

void TMoviePreviewRules::ClearLineProfile() {
    // Equal end points make later frames show no curve, whether or not the options below can be
    // changed.
    fLineProfileP1 = fLineProfileP2 = TPoint{};
    fLineProfileTool->Reset();
    fSurface.ShowLineProfile({});
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    if (mp->Instruments().Contains(mpiLineProfile)) {
        TMoviePreviewInstruments set = mp->Instruments();
        set.Exclude(mpiLineProfile);
        mp->SetInstruments(set);
    }
    // as when the user closes the panel: the tool is let go with it
    if (mp->ToolSelection() == mptsLineProfile) mp->SetToolSelection(mptsNone);
}

void TMoviePreviewRules::UpdateHistogramAxes() {
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    const TMoviePreviewHistogramOptions options = mp->HistogramOptions();
    fSurface.ShowHistogramAxes(options.Contains(mphoXLogarithmic), options.Contains(mphoYLogarithmic));
}

void TMoviePreviewRules::UpdateStatisticsRows() {
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    // The mask passes only the six lowest option bits, so 0x45 would become 0x05. The image is
    // tested before its colour is asked for, as there may be none yet.
    fSurface.ShowStatisticsRows(mp->StatisticsOptions().Bits() & 0x3Fu, !fImage.IsNullOrFree() && fImage.IsColor());
}

void TMoviePreviewRules::UpdateLineProfileAxes() {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    if (!mp) return;
    // ReadoutBits can be 0 here, when the readout is not known.
    fSurface.ShowLineProfileAxis(MoviePreviewLineProfileAxis(mp->LineProfileOptions(), ReadoutBits()));
}

void TMoviePreviewRules::HandlePercentiles(TObject*, double PercentLo, double PercentHi) {
    fSurface.ShowStatisticsPercentiles(PercentLo, PercentHi);
}

// This and the two setters below only write the option; the window is not touched here. Without an
// open camera the choice is dropped.
void TMoviePreviewRules::SetHistogramOptions(TMoviePreviewHistogramOptions Options) {
    if (TZorvikMoviePreviewInterface* mp = OpenOptions()) mp->SetHistogramOptions(Options);
}

void TMoviePreviewRules::SetLineProfileOptions(TMoviePreviewLineProfileOptions Options) {
    if (TZorvikMoviePreviewInterface* mp = OpenOptions()) mp->SetLineProfileOptions(Options);
}

void TMoviePreviewRules::SetStatisticsOptions(TMoviePreviewStatisticsOptions Options) {
    if (TZorvikMoviePreviewInterface* mp = OpenOptions()) mp->SetStatisticsOptions(Options);
}

std::string TMoviePreviewRules::StatisticsText(bool Header) const {
    // The stored frame data and histogram describe a picture only while there is one, so no image
    // gives an empty text.
    if (fImage.IsNullOrFree()) return {};
    return MoviePreviewStatisticsText(fHistogram, fImage.IsColor(), fMovieExchangeData.MovieSettings.FrameSettings.StartTime,
                                      fMovieExchangeData.FramesCollected, fMovieExchangeData.FrameTime, Header);
}

// ---- The line tool and the cursor ----------------------------------------------------------

void TMoviePreviewRules::HandleLineProfileShapeUpdate(TAttachmentInterface*, TPoint P1, TPoint P2, TShiftState) {
    // a line of no length is only a drag's, whose end decides (TLineToolDrag)
    if (P1 == P2 && !fLineDrag.Active()) return;
    // Only stores the line. The curve is drawn when the drag ends or the next frame arrives, and
    // frames arriving in a drag thus make it follow the line on the held picture.
    fLineProfileP1 = P1;
    fLineProfileP2 = P2;
}

void TMoviePreviewRules::HandleToolDragBegin(TAttachmentInterface* Sender) {
    if (Sender != static_cast<TAttachmentInterface*>(fLineProfileTool) || !OpenOptions() || fDragging) return;
    // From here UpdateImage holds the picture, until HandleToolDragEnd clears the flag.
    fDragging = true;
    fLineDrag.Begin(fLineProfileP1, fLineProfileP2);
}

void TMoviePreviewRules::HandleToolDragEnd(TAttachmentInterface* Sender) {
    // An end whose begin was refused, for instance without an open camera, is ignored too.
    if (Sender != static_cast<TAttachmentInterface*>(fLineProfileTool) || !fDragging) return;
    // Cleared before anything else, so the next frame replaces the picture again.
    fDragging = false;
    // the drag's line came with the tool's last shape update
    if (fLineDrag.End(fLineProfileP1, fLineProfileP2)) fLineProfileTool->Execute(fLineProfileP1, fLineProfileP2, {});
    UpdateLineProfile();
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    // UpdateLineProfile may have cleared a line lying off the frame. The end points are then
    // equal, and the panel is not opened for it.
    if (!mp || fLineProfileP1 == fLineProfileP2) return;
    TMoviePreviewInstruments set = mp->Instruments();
    // A finished line opens its panel, even if the user had closed it before.
    set.Include(mpiLineProfile);
    mp->SetInstruments(set);
}

void TMoviePreviewRules::ViewerCursor(std::int32_t x, std::int32_t y) {
    // The position is tested against the image before the pixel is read. As fImage is also the
    // picture held during a drag, the value matches what is on view.
    if (!OpenOptions() || fImage.IsNullOrFree() || !fImage.Contains(TPoint{x, y})) {
        fSurface.ShowStatusText(2, {});
        return;
    }
    const TScalar pixel = fImage.GetPixel(x, y);
    fSurface.ShowStatusText(2, pixel.IsNull() ? std::string() : PixelText(x, y, pixel.ToString(0)));
}

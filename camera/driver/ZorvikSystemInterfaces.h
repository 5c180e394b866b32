#pragma once
// Contracts of the camera system, of one camera, of the holder of the camera
// windows, of a camera's link to the documents and of the driver diagnostics
// scan. Every other subsystem reaches the camera stack through these classes.
//
// Common rules of the camera contracts:
// - A contract has no fields; every operation is pure virtual. Each contract
//   has one implementing class (with its descendants); callers hold objects
//   only under the contract type.
// - The object that created an object owns it; a holder of a contract pointer
//   never frees it.
// - A property is a getter with the property's name, followed by its setter
//   Set<Name> when it has one. An event property is a getter only: it returns
//   an event list that the implementer creates on the first request and owns;
//   callers only add and remove handlers on it.
// - Everything is called on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfacesFwd.h"

// ---------------------------------------------------------------------------
// The camera system; implemented by TZorvikSystem. An option's setter stores
// the value and, when it differs from the stored one, sends the change list
// named in its comment.
class TZorvikSystemInterface : public TObject {
public:
    // whether Startup loads the driver library (OnAutoLoadChange)
    virtual bool AutoLoad() const = 0;
    virtual void SetAutoLoad(bool AValue) = 0;
    // the stored option to open the cameras at start-up (OnAutoOpenCameraChange)
    virtual bool AutoOpenCamera() const = 0;
    virtual void SetAutoOpenCamera(bool AValue) = 0;
    // whether Startup starts live view on the active camera (OnAutoStartLiveViewChange)
    virtual bool AutoStartLiveView() const = 0;
    virtual void SetAutoStartLiveView(bool AValue) = 0;
    // version of the loaded driver: major in the high byte, minor in bits 4 to 7,
    // build in bits 0 to 3
    virtual std::int32_t Version() const = 0;
    // the version as "%d.%d.%d"; empty while no driver is loaded
    virtual std::string VersionAsString() const = 0;
    // file name of the driver library; the setter trims blanks (OnDriverNameChange)
    virtual std::string DriverName() const = 0;
    virtual void SetDriverName(const std::string& AValue) = 0;
    // true while the driver library is loaded and initialised
    virtual bool Loaded() const = 0;
    // registry path of one of the camera system's keys
    virtual std::string GetRegistryKey(TZorvikRegistryKey Key) const = 0;
    // one camera per camera the driver reported, in driver order; owned by the system
    virtual const TZorvikCameraList& Cameras() const = 0;
    // the camera that the camera windows and controls follow, or nullptr
    // (OnActiveCameraChange)
    virtual TZorvikCameraInterface* ActiveCamera() const = 0;
    virtual void SetActiveCamera(TZorvikCameraInterface* AValue) = 0;
    // the holder of the camera windows
    virtual TZorvikFormsInterface* Forms() const = 0;
    // settings of the automatic naming of captures; the setter sends nothing
    virtual TAutoNameSettings AutoNameSettings() const = 0;
    virtual void SetAutoNameSettings(const TAutoNameSettings& AValue) = 0;
    // prefix of the documents created from captures; the setter sends nothing
    virtual std::string AutoNamePrefix() const = 0;
    virtual void SetAutoNamePrefix(const std::string& AValue) = 0;
    // which statistics live view shows (OnLiveViewOptionChange)
    virtual TLiveViewStatisticsOptions LiveViewStatisticOptions() const = 0;
    virtual void SetLiveViewStatisticOptions(TLiveViewStatisticsOptions AValue) = 0;
    // what an edit does to linked parameter profiles (OnLiveViewOptionChange)
    virtual TLiveLinkAction LiveLinkAction() const = 0;
    virtual void SetLiveLinkAction(TLiveLinkAction AValue) = 0;
    // whether the user is told when a link is removed automatically (OnLiveViewOptionChange)
    virtual bool LiveLinkNotifyAutoUnlink() const = 0;
    virtual void SetLiveLinkNotifyAutoUnlink(bool AValue) = 0;
    // target level of automatic exposure (OnAutoExposeOptionChange)
    virtual std::int32_t AutoExposeTarget() const = 0;
    virtual void SetAutoExposeTarget(std::int32_t AValue) = 0;
    // low-light threshold of automatic exposure; the setter clamps
    // (OnAutoExposeOptionChange)
    virtual std::int32_t AutoExposeLowLightThreshold() const = 0;
    virtual void SetAutoExposeLowLightThreshold(std::int32_t AValue) = 0;
    // to which captures gamma is applied (OnGammaOptionChange)
    virtual TGammaOptions GammaOptions() const = 0;
    virtual void SetGammaOptions(TGammaOptions AValue) = 0;
    // gamma of monochrome captures (OnGammaOptionChange)
    virtual std::int32_t GammaMono() const = 0;
    virtual void SetGammaMono(std::int32_t AValue) = 0;
    // gamma of colour captures (OnGammaOptionChange)
    virtual std::int32_t GammaColor() const = 0;
    virtual void SetGammaColor(std::int32_t AValue) = 0;
    // whether live-view histograms follow the application-wide percentiles
    // (OnPercentileOptionChange)
    virtual bool TrackGlobalPercentiles() const = 0;
    virtual void SetTrackGlobalPercentiles(bool AValue) = 0;
    // low and high percentile thresholds (OnPercentileOptionChange)
    virtual double PercentileLoThreshold() const = 0;
    virtual void SetPercentileLoThreshold(double AValue) = 0;
    virtual double PercentileHiThreshold() const = 0;
    virtual void SetPercentileHiThreshold(double AValue) = 0;
    // units of exposure times, movie durations and time-lapse intervals
    // (OnTimeUnitsOptionChange)
    virtual TZorvikTimeUnits ExposureTimeUnits() const = 0;
    virtual void SetExposureTimeUnits(TZorvikTimeUnits AValue) = 0;
    virtual TZorvikTimeUnits MovieDurationTimeUnits() const = 0;
    virtual void SetMovieDurationTimeUnits(TZorvikTimeUnits AValue) = 0;
    virtual TZorvikTimeUnits IntervalTimeUnits() const = 0;
    virtual void SetIntervalTimeUnits(TZorvikTimeUnits AValue) = 0;
    // unit of temperatures (OnTemperatureUnitsOptionChange)
    virtual TZorvikTemperatureUnit TemperatureUnits() const = 0;
    virtual void SetTemperatureUnits(TZorvikTemperatureUnit AValue) = 0;
    // what a time-lapse capture does when a frame is late (OnTimeLapseIntegrityChange)
    virtual TTriggerIntegrity TimeLapseIntegrity() const = 0;
    virtual void SetTimeLapseIntegrity(TTriggerIntegrity AValue) = 0;
    // whether the user is told when that happens (OnTimeLapseIntegrityChange)
    virtual bool TimeLapseNotifyCollision() const = 0;
    virtual void SetTimeLapseNotifyCollision(bool AValue) = 0;

    // sent at the end of Startup when automatic loading is on
    virtual TZorvikSystemEvents* OnStarted() = 0;
    // sent by Shutdown with removal disabled, then cleared
    virtual TZorvikSystemEvents* OnShutdown() = 0;
    virtual TZorvikSystemEvents* OnAutoLoadChange() = 0;
    virtual TZorvikSystemEvents* OnAutoOpenCameraChange() = 0;
    virtual TZorvikSystemEvents* OnAutoStartLiveViewChange() = 0;
    // after the driver library has been loaded
    virtual TZorvikSystemEvents* OnLoad() = 0;
    // before the driver library is unloaded
    virtual TZorvikSystemEvents* OnUnloading() = 0;
    // after the driver library has been unloaded
    virtual TZorvikSystemEvents* OnUnload() = 0;
    virtual TZorvikSystemEvents* OnDriverNameChange() = 0;
    // the single handler (not a list) that Load calls with the library name
    // before loading it
    virtual TZorvikDriverLoadingEvent OnDriverLoading() const = 0;
    virtual void SetOnDriverLoading(TZorvikDriverLoadingEvent AValue) = 0;
    // camera lists; the camera is the Sender
    virtual TZorvikCameraEvents* OnCameraAdd() = 0;
    virtual TZorvikCameraEvents* OnCameraDeleting() = 0;
    virtual TZorvikCameraEvents* OnCameraOpen() = 0;       // relayed from every camera's OnOpen
    virtual TZorvikCameraEvents* OnCameraClosing() = 0;    // relayed from every camera's OnClosing
    virtual TZorvikCameraEvents* OnCameraClose() = 0;      // relayed from every camera's OnClose
    virtual TZorvikCameraEvents* OnCameraDisplayNameChange() = 0;  // relayed
    virtual TZorvikCameraEvents* OnActiveCameraChange() = 0;
    virtual TZorvikSystemEvents* OnLiveViewOptionChange() = 0;
    virtual TZorvikSystemEvents* OnAutoExposeOptionChange() = 0;
    virtual TZorvikSystemEvents* OnGammaOptionChange() = 0;
    virtual TZorvikSystemEvents* OnTimeUnitsOptionChange() = 0;
    virtual TZorvikSystemEvents* OnTemperatureUnitsOptionChange() = 0;
    virtual TZorvikSystemEvents* OnTimeLapseIntegrityChange() = 0;
    virtual TZorvikSystemEvents* OnPercentileOptionChange() = 0;

    // reads the options; with automatic loading on, loads the driver, opens the
    // cameras, chooses the active camera, starts live view and sends OnStarted
    virtual void Startup() = 0;
    // unloads the driver (closing and deleting the cameras), sends OnShutdown,
    // then writes the options
    virtual void Shutdown() = 0;
    // loads and initialises the driver library and creates the camera objects
    virtual void Load(bool Quiet) = 0;
    // begins closing the cameras and returns at once; once every camera has
    // closed, deletes them and releases the driver library (OnUnloading,
    // OnUnload). Loaded stays true and Unloading is true meanwhile; a Load
    // asked for then loads again afterwards, an Unload then forgets that Load.
    virtual void Unload() = 0;
    // an Unload under way
    virtual bool Unloading() const = 0;
    // the program ends while an Unload still waits for a driver that has not
    // let go of a camera: the cameras and the driver library are left as they
    // are (nothing the driver could still write into is freed) and forgotten
    // without notifications; nothing loads or unloads afterwards
    virtual void Abandon() = 0;
    // the next automatic name for a capture; advances the naming counters
    virtual std::string GetAutoName() = 0;
};

// ---------------------------------------------------------------------------
// One camera; implemented by TZorvikCamera. The operations that start or stop
// acquisition return at once; their results arrive through the event lists.
class TZorvikCameraInterface : public TObject {
public:
    // the camera system that owns the camera
    virtual TZorvikSystemInterface* ZorvikSystem() const = 0;
    // whether this is the system's active camera; setting true makes it the
    // active one, setting false does nothing
    virtual bool ActiveCamera() const = 0;
    virtual void SetActiveCamera(bool AValue) = 0;
    // the camera name that the driver reports
    virtual std::string FactoryName() const = 0;
    // the name the user gives the camera; the setter trims blanks, ignores an
    // empty or unchanged name, else stores it and sends OnDisplayNameChange
    virtual std::string DisplayName() const = 0;
    virtual void SetDisplayName(const std::string& AValue) = 0;
    // display name and factory name as "%s (%s)"
    virtual std::string LongName() const = 0;
    // default value, as text, of the "Camera Head Serial Number" parameter;
    // empty when the camera has none
    virtual std::string UniqueIdentity() const = 0;
    virtual std::string FirmwareVersion() const = 0;
    // the driver's handle of the open camera
    virtual std::int16_t Handle() const = 0;
    virtual TZorvikLiveViewInterface* LiveView() const = 0;
    virtual TZorvikMoviePreviewInterface* MoviePreview() const = 0;
    virtual TZorvikApplicationUtilsInterface* ApplicationUtils() const = 0;
    // whether movie frames are offered for preview during movie capture
    // (OnMoviePreviewChange)
    virtual bool PreviewMovieEnabled() const = 0;
    virtual void SetPreviewMovieEnabled(bool AValue) = 0;
    // the set of the camera's current states
    virtual TCameraStates States() const = 0;
    virtual bool IsOpen() const = 0;       // csOpen in States
    virtual bool IsAcquiring() const = 0;  // csAcquiring in States
    virtual bool IsLive() const = 0;       // csLive in States
    virtual bool IsBusy() const = 0;       // csAcquiring or csLive in States
    // the open camera stopped answering (its driver told of its removal) and
    // has not come back yet
    virtual bool Removed() const { return false; }
    // a still capture was ended (Abort, a frame that never came) and waits
    // for the driver to let go; OnImageChange tells when this changes
    virtual bool ImageEnding() const { return false; }
    virtual TZorvikParamsInterface* Params() const = 0;
    virtual TZorvikPostProcessingInterface* PostProcessing() const = 0;

    virtual TZorvikCameraEvents* OnDisplayNameChange() = 0;
    virtual TZorvikCameraEvents* OnOpen() = 0;
    virtual TZorvikCameraEvents* OnClosing() = 0;
    virtual TZorvikCameraEvents* OnClose() = 0;
    // automatic exposure starts or ends
    virtual TZorvikCameraEvents* OnAutoExposeChange() = 0;
    // a still capture starts or ends
    virtual TZorvikCameraEvents* OnImageChange() = 0;
    // a finished still capture with its capture context
    virtual TZorvikCameraImageCaptureEvents* OnImageCapture() = 0;
    // a captured still frame with its frame context
    virtual TZorvikCameraFrameEvents* OnImageFrame() = 0;
    // a movie capture starts or ends
    virtual TZorvikCameraEvents* OnMovieChange() = 0;
    // a finished movie capture with its capture context
    virtual TZorvikCameraMovieCaptureEvents* OnMovieCapture() = 0;
    virtual TZorvikCameraEvents* OnMoviePreviewChange() = 0;
    // the movie capture's status as it moves on
    virtual TZorvikCameraMovieStatusEvents* OnMovieStatus() = 0;
    // hands the movie exchange record to the preview during movie capture
    virtual TZorvikCameraMoviePreviewEvents* OnMoviePreview() = 0;
    // a time pip of a time-lapse movie
    virtual TZorvikCameraTimePipEvents* OnMovieTimePip() = 0;
    // the finished movie with its frame context
    virtual TZorvikCameraFrameEvents* OnMovie() = 0;

    // opens the camera and initialises its parameters, post-processing and options
    virtual void Open() = 0;
    // stops live view and any capture, stores the options and closes the camera;
    // returns once the camera is closed (the program's end, a camera that goes)
    virtual void Close() = 0;
    // Close, but returns at once (a close the user asks for): the camera is
    // closing (csClosing) until the driver let go of it, then closed (OnClose)
    virtual void BeginClose() { Close(); }
    // aborts what the camera is doing; RestartLiveView says whether live view
    // starts again
    virtual void Abort(bool RestartLiveView) = 0;
    virtual void AbortImageCapture() = 0;
    virtual void AbortMovieCapture() = 0;
    // starts a still capture of one frame with profile AProfile; AContext
    // travels with the result
    virtual void AcquireImage(std::int32_t AProfile, TObject* AContext) = 0;
    // the same through the driver's end-of-frame callback with frame information
    virtual void AcquireImage2(std::int32_t AProfile, TObject* AContext) = 0;
    // AcquireImage with the exposure time of the profile saved before and
    // written back afterwards, also when the capture raises
    virtual void AcquireBiasImage(std::int32_t AProfile, TObject* AContext) = 0;
    // starts a movie or time-lapse capture with profile AProfile
    virtual void AcquireMovie(std::int32_t AProfile, TObject* AContext) = 0;
    // ends a running movie capture normally
    virtual void StopMovieCapture() = 0;
    // computes the colour balance again from the pixels of ColorPatch on the
    // next live-view frame; DisplayBalance travels with the request
    virtual void BalanceColorOnPatch(const TChordTable& ColorPatch, bool DisplayBalance) = 0;
    // runs automatic exposure for profile AProfile
    virtual void AutoExpose(std::int32_t AProfile) = 0;
};

// ---------------------------------------------------------------------------
// Hands out the camera windows; implemented by TZorvikForms, which creates each
// window on the first request and returns the same window afterwards.
class TZorvikFormsInterface : public TObject {
public:
    virtual QWidget* LiveView() = 0;
    virtual QWidget* MoviePreview() = 0;
    virtual QWidget* Explorer() = 0;
    virtual QWidget* Readout() = 0;
    virtual QWidget* Binning() = 0;
    virtual QWidget* Metadata() = 0;
    virtual QWidget* AutoName() = 0;
    virtual QWidget* DiagnosticOptions() = 0;
    virtual QWidget* DiagnosticScan() = 0;
    virtual QWidget* ErrorList() = 0;
    virtual QWidget* GainWizard() = 0;
};

// ---------------------------------------------------------------------------
// A camera's link to the documents; implemented by TZorvikApplicationUtils.
class TZorvikApplicationUtilsInterface : public TObject {
public:
    // conversion gain used by ConvertToElectrons
    virtual double ADUGain() const = 0;
    virtual void SetADUGain(double AValue) = 0;
    // bias level in counts used by ConvertToElectrons
    virtual double ADUBias() const = 0;
    virtual void SetADUBias(double AValue) = 0;
    // whether the factory bias is used instead of ADUBias
    virtual bool UseFactoryBias() const = 0;
    virtual void SetUseFactoryBias(bool AValue) = 0;
    // handler-shaped: creates an image document from a captured still and its
    // capture context; sets Handled when it took the image
    virtual void CreateImageAgent(TArray Image, const TImageCaptureContext& Context, bool& Handled) = 0;
    // handler-shaped: creates an image document from a finished movie and its
    // capture context (named and shown like a still, never saved); sets
    // Handled when it took the movie
    virtual void CreateImageAgent(TArray Movie, const TMovieCaptureContext& Context, bool& Handled) = 0;
    // creates an image document from an image, a metadata snapshot and a short name
    virtual void CreateImageAgent(TArray Image, TZorvikMetadataInterface* Metadata,
                                  const std::string& ShortName) = 0;
    // captures a still image with profile iProfile into a new document
    virtual void CaptureImage(std::int32_t iProfile) = 0;
    // when the camera is open, starts a movie capture with this object as context
    virtual void CaptureMovie(std::int32_t iProfile) = 0;
    // converts the active image document from counts to electrons
    virtual void ConvertToElectrons() = 0;
};

// ---------------------------------------------------------------------------
// The three levels of the driver diagnostics scan: system, camera, driver
// parameter.
class TZorvikDiagnosticSystemInterface : public TObject {
public:
    // the camera system that is scanned
    virtual TZorvikSystemInterface* System() const = 0;
    // asks the driver what the system offers and keeps the results
    virtual void Scan() = 0;
    // writes the kept results into the diagnostics report
    virtual void WriteResults() = 0;
};

class TZorvikDiagnosticCameraInterface : public TObject {
public:
    virtual TZorvikDiagnosticSystemInterface* DiagnosticSystem() const = 0;
    // the driver's handle of the scanned camera
    virtual std::int16_t Handle() const = 0;
    virtual void Scan() = 0;
    virtual void WriteResults() = 0;
};

class TZorvikDiagnosticParamInterface : public TObject {
public:
    virtual TZorvikDiagnosticCameraInterface* DiagnosticCamera() const = 0;
    virtual void Scan() = 0;
    virtual void WriteResults() = 0;
};

// The one camera system of the program: nullptr until the accessor of the
// document side creates it on the first request, the same object afterwards.
// Camera windows and controls read it directly.
extern TZorvikSystemInterface* TheZorvikSystem;

#pragma once
// The camera's bridge to the documents: turns a capture into an image document
// (automatic name, display settings from live view, a tint for grey images,
// the camera state as an attachment, a save to the default folder when the
// capture's data destination asks for it; a failed save is shown with the
// document's name, which stays unsaved), starts captures for other parts of
// the program, and converts the active image from converter units into
// electrons with a gain and a bias. Every camera owns one. Main thread only.

#include <cstdint>
#include <string>

#include "camera/acquisition/CaptureDocument.h"
#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/ZorvikInterfaces.h"

class TAgentInterface;

class TZorvikApplicationUtils : public TZorvikApplicationUtilsInterface {
public:
    // Subscribes to the camera's still and movie captures and finished movies.
    explicit TZorvikApplicationUtils(TZorvikCameraInterface* ACamera);
    ~TZorvikApplicationUtils() override;
    TZorvikApplicationUtils(const TZorvikApplicationUtils&) = delete;
    TZorvikApplicationUtils& operator=(const TZorvikApplicationUtils&) = delete;

    double ADUGain() const override { return fADUGain; }
    void SetADUGain(double AValue) override { fADUGain = AValue; }
    // With UseFactoryBias on and the camera open: the converter offset of the
    // camera's current readout, which is also remembered; otherwise the value
    // last set or read.
    double ADUBias() const override;
    void SetADUBias(double AValue) override { fADUBias = AValue; }
    bool UseFactoryBias() const override { return fUseFactoryBias; }
    void SetUseFactoryBias(bool AValue) override { fUseFactoryBias = AValue; }

    // A document from a still capture (of this object or a capture button);
    // saved into the default folder when the data destination of the
    // capture's profile asks for it. Handled becomes true as the document takes
    // the image, and from then on the document owns the image and Context's
    // metadata whatever fails later (a failure then frees the metadata).
    void CreateImageAgent(TArray Image, const TImageCaptureContext& Context, bool& Handled) override;
    // The same for a finished movie, which is never saved.
    void CreateImageAgent(TArray Movie, const TMovieCaptureContext& Context, bool& Handled) override;
    // A document from another camera tool: named ShortName, histogram display,
    // the metadata (taken over) under "Settings"; nothing is saved.
    void CreateImageAgent(TArray Image, TZorvikMetadataInterface* Metadata, const std::string& ShortName) override;
    void CaptureImage(std::int32_t iProfile) override;
    void CaptureMovie(std::int32_t iProfile) override;
    // Converts the active image document's 16-bit samples in place:
    // (sample - ADUBias) * ADUGain, kept within 0..65535 and truncated.
    void ConvertToElectrons() override;

private:
    void ImageCaptured(TZorvikCameraInterface* Camera, const TArray& Image, const TImageCaptureContext& Context,
                       bool& Handled);
    void MovieCaptured(TZorvikCameraInterface* Camera, const TArray& Movie, const TMovieCaptureContext& Context,
                       bool& Handled);
    void MovieFinished(TZorvikCameraInterface* Camera, TArray Movie, TFrameContext Context, bool& Handled);
    // The document of a capture: named by the next automatic name, shown with
    // the live view's display and tint, with its window, modified, holding the
    // metadata; nullptr (Handled unchanged) when none is made. A movie's
    // FrameInterval (ns between its recorded frames, 0 when not known) and,
    // of a time-lapse series, AskedInterval (ns, else 0) give its playback
    // interval (MoviePlaybackInterval).
    TAgentInterface* CaptureDocument(TArray Image, TZorvikMetadataInterface* Metadata, bool& Handled,
                                     std::int64_t FrameInterval = 0, std::int64_t AskedInterval = 0);
    // The look of a capture's document: the active camera's live-view range
    // when that live view uses its limits (else histogram scaling), and this
    // camera's live-view tint.
    TCaptureDocumentLook LiveViewLook() const;

    TZorvikCameraInterface* fCamera;
    mutable double fADUBias = 0;
    double fADUGain = 1;
    bool fUseFactoryBias = true;
};

// The playback interval (ms) a movie's document keeps in its display settings:
// the movie plays and is published at the rate it was taken at. A time-lapse
// series is judged on the interval asked for (AskedInterval, ns); any other
// movie on the mean time between its recorded frames (FrameInterval, ns),
// rounded to the millisecond. 0, the viewer's default rate, when the time is
// not known or longer than a second (a slow series plays faster than it was
// taken).
std::int32_t MoviePlaybackInterval(std::int64_t FrameInterval, std::int64_t AskedInterval = 0);

// (Sample - Bias) * Gain of every 16-bit unsigned sample, clamped to 0..65535
// and truncated; other element types are left as they are.
void ConvertSamplesToElectrons(TArray& Image, double Bias, double Gain);

#pragma once
// The values of the movie progress group: the status word, the number of
// frames and the elapsed time of the movie being recorded. Each binder follows
// the active camera and writes only its value item; the caption items ("Status:",
// "Frames:", "Elapsed:") belong to the window. A value keeps its text while it
// is disabled, and every binder keeps the last value it received between movies.
// A still capture shows in the status word too: "Acquiring", then "Ending"
// while the driver has yet to let go of a capture that was ended.

#include <QString>

#include <cstdint>

#include "camera/driver/ZorvikDefinitions.h"
#include "core/TypeDefs.h"
#include "ui/camera/AssistControls.h"

class TBarStatic;

// The frame count as shown for the movie method: "n" (elapsed time, unlimited,
// a circular movie that has not wrapped), "n of m" (frame count) and "m (n)"
// (a circular movie that keeps m frames after n have passed); followed by
// ", k missed" when the camera took k frames that the movie lost (overrun).
QString MovieFramesCaption(const TMovieOptions& Options, std::int64_t FramesCollected, std::int64_t FramesMissed = 0);
// A time as "hh:nn:ss" with the total hours (two digits at least), so that a
// movie of more than a day keeps counting; a negative time reads as zero.
QString MovieElapsedCaption(TDateTime Elapsed);
// "Waiting", "Acquiring", "Processing", "Complete", "Preparing".
QString MovieStatusCaption(TMovieStatus Status);
// A movie whose memory is being made ready: "Preparing 45 %".
QString MoviePreparingCaption(std::int32_t Percent);

// What the three share: the two items and the camera's movie change.
class TAssistMovieStatusControl : public TAssistControl {
protected:
    TAssistMovieStatusControl(TBarStatic* ACaption, TBarStatic* AValue) : fCaption(ACaption), fValue(AValue) {}

    void UpdateControl() override { UpdateState(); }
    void ReleaseControl() override {}
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleMovieChange(TZorvikCameraInterface* Sender);
    // A still capture starts or ends: the values are disabled while it runs.
    virtual void HandleImageChange(TZorvikCameraInterface* Sender);
    // The bound camera is open and has the state (or, with Without, lacks it).
    bool CameraOpenWith(TCameraState State, bool Without) const;
    // Sets the value's enabled state; when enabled (or the camera closes:
    // the end of its movie), its text.
    void Show(bool Enabled, const QString& Text);

    TBarStatic* fCaption;
    TBarStatic* fValue;
};

// The number of frames, from the camera's movie previews; "0" as a movie starts.
class TAssistMovieStatusFrameCount : public TAssistMovieStatusControl {
public:
    TAssistMovieStatusFrameCount(TBarStatic* ACaption, TBarStatic* AValue)
        : TAssistMovieStatusControl(ACaption, AValue) {}
    std::int64_t FramesCollected() const { return fFramesCollected; }

protected:

    void UpdateState() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    void HandleMovieChange(TZorvikCameraInterface* Sender) override;
    virtual void HandleMoviePreview(TZorvikCameraInterface* Sender, TMovieExchangeData& Data);

private:
    TMovieSettings fMovieSettings;
    std::int64_t fFramesCollected = 0;
    std::int64_t fFramesMissed = 0;
};

// The elapsed time, from the camera's time pips while the movie records: it
// stops when the recording does (Processing and Complete take no pips).
class TAssistMovieStatusElapsedTime : public TAssistMovieStatusControl {
public:
    TAssistMovieStatusElapsedTime(TBarStatic* ACaption, TBarStatic* AValue)
        : TAssistMovieStatusControl(ACaption, AValue) {}

protected:
    void UpdateState() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleMovieTimePip(TZorvikCameraInterface* Sender, TDateTime TimePip);
    virtual void HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status);

private:
    TDateTime fTimePip = 0;
    bool fRecording = true;
};

// The status word, from the camera's movie status; enabled only while a movie
// runs. While the movie is prepared, the share ready from its previews.
class TAssistMovieStatusNotify : public TAssistMovieStatusControl {
public:
    TAssistMovieStatusNotify(TBarStatic* ACaption, TBarStatic* AValue)
        : TAssistMovieStatusControl(ACaption, AValue) {}

protected:
    void UpdateState() override;
    void AddCameraEvents() override;
    void RemoveCameraEvents() override;
    virtual void HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status);
    virtual void HandleMoviePreview(TZorvikCameraInterface* Sender, TMovieExchangeData& Data);

private:
    TMovieStatus fStatus = msWaiting;
    std::int32_t fPreparedPercent = -1;
};

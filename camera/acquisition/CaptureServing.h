#pragma once
// The one path from a capture a button asked for to its document. The MOVIE
// tab's capture buttons and the live view window's (Acquire Image, Acquire
// Movie, the snaps) each keep one of these, start their captures with its
// Context, and hand what comes back to it: stills
// and movies go through the camera's application utilities, snaps of live
// frames through the capture-document builder (CaptureDocument.h), so a
// capture looks the same whichever button took it. A movie keeps the mean
// time between its recorded frames: it plays and is published at the rate it
// was recorded at.
//
// Saving a snap into a chosen folder and publishing it need windows and stay
// with the window that asked. Main thread only.

#include <cstdint>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/ZorvikInterfaces.h"
#include "core/ArrayDefs.h"
#include "core/ObjectDefs.h"

class TAgentInterface;

class TCaptureServing {
public:
    // Serves the captures asked for with AContext as their call context (the
    // asking button or window, which outlives this).
    explicit TCaptureServing(TObject* AContext) : fContext(AContext) {}
    TCaptureServing(const TCaptureServing&) = delete;
    TCaptureServing& operator=(const TCaptureServing&) = delete;

    // The call context of the captures served here.
    TObject* Context() const { return fContext; }

    // A frame of a still capture (OnImageFrame): when it is one of this
    // context's, a document through Sender's application utilities, saved
    // into the default folder when Profile's data destination says so.
    // Handled as the camera's event lists define it.
    void ServeImage(TZorvikCameraInterface* Sender, TArray Frame, const TFrameContext& FrameContext,
                    std::int32_t Profile, bool& Handled);
    // A finished movie (OnMovie): when it is one of this context's, a
    // document that plays at the rate the movie was recorded at.
    void ServeMovie(TZorvikCameraInterface* Sender, TArray Movie, const TFrameContext& FrameContext, bool& Handled);
    // A snap of a live frame: a copy of Frame becomes a document named by
    // the camera system's next automatic name, shown from Low to High with the
    // tint of Camera's live view, the camera's state under Profile attached;
    // hidden unless Show (to be saved and freed). nullptr when none is made:
    // a snap that fails is dropped and live view goes on.
    TAgentInterface* ServeSnap(TZorvikCameraInterface* Camera, const TArray& Frame, std::int64_t Low,
                               std::int64_t High, std::int32_t Profile, bool Show);

private:
    TObject* fContext;
};

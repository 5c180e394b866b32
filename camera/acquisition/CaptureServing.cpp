/*
 * Turns captured pixels into documents by two routes. ServeImage and ServeMovie accept an event
 * only if it carries this object's context and is still unclaimed, then pack its settings and
 * metadata for the sender's application utilities. ServeSnap needs no event: it duplicates the
 * frame, builds a document and finishes it, undoing its work at whichever stage fails.
 */
#include "camera/acquisition/CaptureServing.h"

#include "camera/acquisition/CaptureDocument.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "camera/driver/ZorvikLiveViewInterfaces.h"
#include "camera/params/ZorvikMetadata.h"
#include "core/ServerInterfaces.h"

void TCaptureServing::ServeImage(TZorvikCameraInterface* Sender, TArray Frame, const TFrameContext& FrameContext,
                                 std::int32_t Profile, bool& Handled) {
    if (FrameContext.CallContext != fContext || Handled || !Frame.IsAllocated() || !Sender) return;
    TZorvikApplicationUtilsInterface* utils = Sender->ApplicationUtils();
    if (!utils) return;
    TImageCaptureContext context;
    context.FrameSettings.Profile = Profile;  // the data destination is the asking button's
    context.CallContext = fContext;
    context.Metadata = FrameContext.Metadata;
    // Handled is passed on by reference and not set here, so CreateImageAgent decides whether the
    // frame counts as claimed.
    utils->CreateImageAgent(Frame, context, Handled);
}

void TCaptureServing::ServeMovie(TZorvikCameraInterface* Sender, TArray Movie, const TFrameContext& FrameContext,
                                 bool& Handled) {
    if (FrameContext.CallContext != fContext || Handled || !Movie.IsAllocated() || !Sender) return;
    TZorvikApplicationUtilsInterface* utils = Sender->ApplicationUtils();
    if (!utils) return;
    TMovieCaptureContext context;
    context.MovieSettings = FrameContext.MovieCaptureState.MovieSettings;
    context.CallContext = fContext;
    context.Metadata = FrameContext.Metadata;
    context.FrameInterval = FrameContext.FrameInterval;
    context.AskedInterval = FrameContext.AskedInterval;
    utils->CreateImageAgent(Movie, context, Handled);
}

TAgentInterface* TCaptureServing::ServeSnap(TZorvikCameraInterface* Camera, const TArray& Frame, std::int64_t Low,
                                            std::int64_t High, std::int32_t Profile, bool Show) {
    TZorvikSystemInterface* system = Camera ? Camera->ZorvikSystem() : nullptr;
    // A null Camera leaves system null, so this test also covers the Camera dereferences further
    // down.
    if (!TheApplicationServer || !system || Frame.IsNullOrFree()) return nullptr;
    TArray copy;
    TAgentInterface* agent = nullptr;
    try {
        copy = Frame.DupCopy();
        agent = NewCaptureDocument(copy, Show);
    } catch (...) {
        // Until an agent exists the copy is this function's to free, here and in the null check
        // below.
        copy.FreeAndNull();
        return nullptr;
    }
    if (!agent) {
        copy.FreeAndNull();
        return nullptr;
    }
    try {
        TCaptureDocumentLook look;
        look.FixedRange = true;
        look.Low = Low;
        look.High = High;
        look.TintFrom = Camera->LiveView();
        look.Show = Show;
        // A closed camera yields no metadata object; the document is then finished with nullptr.
        FinishCaptureDocument(agent, system, look, Camera->IsOpen() ? new TZorvikMetadata(Camera, Profile) : nullptr);
        return agent;
    } catch (...) {
        // From this stage on, failure is undone by deleting the agent, without freeing copy
        // separately.
        delete agent;
        return nullptr;
    }
}

#pragma once
// The event lists of the camera contracts: one list class per event type of
// the camera system, cameras, parameters and post-processing features. The
// generic list and its Send rules are in core/EventClasses.h.

#include <cstdint>

#include "camera/driver/ZorvikDefinitions.h"
#include "core/ArrayDefs.h"
#include "core/EventClasses.h"
#include "core/Methods.h"
#include "core/TypeDefs.h"

// ---- Senders and values that travel with camera events ---------------------------
// Declared here only; their owners define them.

// Camera contracts
class TZorvikSystemInterface;
class TZorvikCameraInterface;
class TZorvikParamsInterface;
class TZorvikParamInterface;
class TZorvikPostProcessingFeatureInterface;
class TZorvikPostProcessingParamInterface;
// Records of camera events
struct TFrameContext;
struct TImageCaptureContext;
struct TMovieCaptureContext;
struct TLiveViewPayload;
struct TMovieExchangeData;
// ---- Camera event lists -----------------------------------------------------------

using TZorvikSystemEvent = TMethod<void(TZorvikSystemInterface* Sender)>;
class TZorvikSystemEvents : public TCustomEvents<TZorvikSystemEvent> {};

using TZorvikCameraEvent = TMethod<void(TZorvikCameraInterface* Sender)>;
class TZorvikCameraEvents : public TCustomEvents<TZorvikCameraEvent> {};

// Frame and FrameContext by value; Handled shared.
using TZorvikCameraFrameEvent =
    TMethod<void(TZorvikCameraInterface* Sender, TArray Frame, TFrameContext FrameContext, bool& Handled)>;
class TZorvikCameraFrameEvents : public TCustomEvents<TZorvikCameraFrameEvent> {};

using TZorvikCameraImageCaptureEvent = TMethod<void(TZorvikCameraInterface* Sender, const TArray& Image,
                                                    const TImageCaptureContext& Context, bool& Handled)>;
class TZorvikCameraImageCaptureEvents : public TCustomEvents<TZorvikCameraImageCaptureEvent> {};

using TZorvikCameraMovieCaptureEvent = TMethod<void(TZorvikCameraInterface* Sender, const TArray& Movie,
                                                    const TMovieCaptureContext& Context, bool& Handled)>;
class TZorvikCameraMovieCaptureEvents : public TCustomEvents<TZorvikCameraMovieCaptureEvent> {};

using TZorvikCameraTimePipEvent = TMethod<void(TZorvikCameraInterface* Sender, TDateTime TimePip)>;
class TZorvikCameraTimePipEvents : public TCustomEvents<TZorvikCameraTimePipEvent> {};

using TZorvikCameraMovieStatusEvent = TMethod<void(TZorvikCameraInterface* Sender, TMovieStatus Status)>;
class TZorvikCameraMovieStatusEvents : public TCustomEvents<TZorvikCameraMovieStatusEvent> {};

// MovieExchangeData shared.
using TZorvikCameraMoviePreviewEvent =
    TMethod<void(TZorvikCameraInterface* Sender, TMovieExchangeData& MovieExchangeData)>;
class TZorvikCameraMoviePreviewEvents : public TCustomEvents<TZorvikCameraMoviePreviewEvent> {};

using TZorvikLiveViewPayloadEvent =
    TMethod<void(TZorvikCameraInterface* Sender, const TLiveViewPayload& Payload, bool& Handled)>;
class TZorvikLiveViewPayloadEvents : public TCustomEvents<TZorvikLiveViewPayloadEvent> {};

// Asked before a live-view frame is measured: a handler that will read the
// frame's histograms sets Histograms (the others leave it).
using TZorvikLiveViewDemandEvent = TMethod<void(TZorvikCameraInterface* Sender, bool& Histograms)>;
class TZorvikLiveViewDemandEvents : public TCustomEvents<TZorvikLiveViewDemandEvent> {};

using TZorvikParamsProfileEvent = TMethod<void(TZorvikParamsInterface* Sender, std::int32_t iProfile)>;
class TZorvikParamsProfileEvents : public TCustomEvents<TZorvikParamsProfileEvent> {};

using TZorvikParamEvent = TMethod<void(TZorvikParamInterface* Sender)>;
class TZorvikParamEvents : public TCustomEvents<TZorvikParamEvent> {};

using TZorvikParamProfileEvent = TMethod<void(TZorvikParamInterface* Sender, std::int32_t iProfile)>;
class TZorvikParamProfileEvents : public TCustomEvents<TZorvikParamProfileEvent> {};

using TZorvikParamSourceEvent = TMethod<void(TZorvikParamInterface* Sender, std::int32_t iProfile,
                                             TParamSource OldSource, TParamSource NewSource)>;
class TZorvikParamSourceEvents : public TCustomEvents<TZorvikParamSourceEvent> {};

using TZorvikPostProcessingFeatureEvent = TMethod<void(TZorvikPostProcessingFeatureInterface* Sender)>;
class TZorvikPostProcessingFeatureEvents : public TCustomEvents<TZorvikPostProcessingFeatureEvent> {};

using TZorvikPostProcessingParamEvent = TMethod<void(TZorvikPostProcessingParamInterface* Sender)>;
class TZorvikPostProcessingParamEvents : public TCustomEvents<TZorvikPostProcessingParamEvent> {};


#pragma once
// Declarations shared by the camera contracts: the contract classes, the event
// lists they expose, the list types they return, and the value types of the
// camera layers that they pass through.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/driver/ZorvikDefinitions.h"
#include "camera/driver/ZorvikEvents.h"
#include "camera/driver/ZorvikRegistry.h"
#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"
#include "core/ControlDefs.h"
#include "core/GuidDefs.h"
#include "core/Methods.h"
#include "core/ObjectDefs.h"

// The camera contracts.
class TZorvikSystemInterface;
class TZorvikCameraInterface;
class TZorvikFormsInterface;
class TZorvikApplicationUtilsInterface;
class TZorvikDiagnosticSystemInterface;
class TZorvikDiagnosticCameraInterface;
class TZorvikDiagnosticParamInterface;
class TZorvikParamsInterface;
class TZorvikParamInterface;
class TZorvikMetadataInterface;
class TZorvikMetadataParamInterface;
class TZorvikColorCalibrationInterface;
class TZorvikADCInterface;
class TZorvikADCTableInterface;
class TZorvikSpeedInterface;
class TZorvikSpeedTableInterface;
class TZorvikPortInterface;
class TZorvikPortTableInterface;
class TZorvikLiveViewInterface;
class TZorvikMoviePreviewInterface;
class TZorvikHistogramInterface;
class TZorvikPostProcessingInterface;
class TZorvikPostProcessingFeatureInterface;
class TZorvikPostProcessingParamInterface;

// The records that travel with camera events (CaptureRecords.h).
struct TFrameContext;
struct TImageCaptureContext;
struct TMovieCaptureContext;
struct TLiveViewPayload;

// Other value types that the contracts only pass through.
struct TXmlNode;

// Lists that a contract returns. A plain list holds references to objects that
// the returning object owns; the list itself belongs to that object too.
using TZorvikCameraList = std::vector<TZorvikCameraInterface*>;
using TZorvikParamList = std::vector<TZorvikParamInterface*>;
using TZorvikPostProcessingFeatureList = std::vector<TZorvikPostProcessingFeatureInterface*>;
using TZorvikPostProcessingParamList = std::vector<TZorvikPostProcessingParamInterface*>;
// An owning list frees its objects with itself.
template <class T>
using TZorvikOwningList = std::vector<std::unique_ptr<T>>;
// Metadata entries: owned by the snapshot that holds them, or by the caller of
// FetchMetadata until it hands them on.
using TZorvikMetadataParamList = TZorvikOwningList<TZorvikMetadataParamInterface>;

// Bin starts or counts of a histogram, one per bin.
using TZorvikHistogramValues = std::vector<std::int32_t>;

// The single handler (not a list) that the camera system calls with the name
// of the driver library before it loads it.
using TZorvikDriverLoadingEvent = TMethod<void(TZorvikSystemInterface* Sender, const std::string& LibName)>;

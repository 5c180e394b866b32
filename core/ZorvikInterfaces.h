#pragma once
// The camera contracts in one include: the contract classes of the camera
// system, the cameras, their parameters, readout tables, metadata, live view,
// movie preview, histograms and post-processing, the event lists they expose
// and the records that travel with camera events.

#include "camera/acquisition/CaptureRecords.h"
#include "core/ZorvikLiveViewInterfaces.h"
#include "core/ZorvikParamInterfaces.h"
#include "core/ZorvikPostProcessingInterfaces.h"
#include "core/ZorvikSystemInterfaces.h"

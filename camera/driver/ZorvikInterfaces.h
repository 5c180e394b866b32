#pragma once
// The camera contracts in one include: the contract classes of the camera
// system, the cameras, their parameters, readout tables, metadata, live view,
// movie preview, histograms and post-processing, and the event lists they
// expose. The records that travel with camera events are only declared here;
// they are defined with the capture paths (camera/acquisition/CaptureRecords.h).

#include "camera/driver/ZorvikLiveViewInterfaces.h"
#include "camera/driver/ZorvikParamInterfaces.h"
#include "camera/driver/ZorvikPostProcessingInterfaces.h"
#include "camera/driver/ZorvikSystemInterfaces.h"

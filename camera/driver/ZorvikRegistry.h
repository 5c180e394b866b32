#pragma once
// The settings keys of the camera layer. Every key lies below the camera root
// "\Software\Brantwell\Kelvra\2.0\Devices\Zorvik"; the camera system's
// GetRegistryKey turns a member into the key's full path.

#include <cstdint>

enum TZorvikRegistryKey : std::uint8_t {
    prkZorvik,                       // the camera root itself
    prkAcquisition,                  // "Acquisition"
    prkAutoExposure,                 // "Auto Exposure"
    prkAutoNaming,                   // "Auto Naming"
    prkCameras,                      // "Cameras"
    prkCamera,                       // "Cameras\Camera"
    prkCameraParams,                 // "Cameras\Camera\Parameters"
    prkCameraPostProcessing,         // "Cameras\Camera\Post Processing"
    prkCameraLiveView,               // "Cameras\Camera\Live View"
    prkDiagnostics,                  // "Diagnostics"
    prkFormsLiveView,                // "Forms\Live View"
    prkFormsLiveViewLastLayout,      // "Forms\Live View\Last Layout"
    prkFormsLiveViewSavedLayouts,    // "Forms\Live View\Saved Layouts"
    prkFormsMoviePreview,            // "Forms\Movie Preview"
    prkFormsMoviePreviewLastLayout,  // "Forms\Movie Preview\Last Layout"
    prkFormsZorvikExplorer,          // "Forms\Zorvik Explorer"
    prkLiveLinks,                    // "Live Links"
    prkMovies,                       // "Movies"
    prkStartup,                      // "Startup"
    prkSystem,                       // "System"
};
constexpr int ZorvikRegistryKeyCount = prkSystem + 1;

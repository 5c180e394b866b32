#pragma once
// The process-wide diagnostic switches of the camera stack. They start false;
// the camera system reads and writes the stored ones with its settings, and
// the diagnostic options window sets any of them for the running program.
// Used on the main thread only.

struct TZorvikDiagnosticSwitches {
    bool Enabled = false;            // diagnostics on: the switches below are read and stored
    bool DisableNextLaunch = false;  // never stored: clears Enabled at the next start
    // stored beside "Enabled", in this order
    bool DisableAutoLoadZorvik = false;
    bool DisableAutoOpenCamera = false;
    bool DisableAutoStartLiveView = false;
    bool ReportCameraStartupFailures = false;  // a parameter that fails to initialise shows its failure
    bool EnableActualGainParam = false;        // the actual-gain parameter is probed and read
    bool IgnoreColorCapability = false;        // the colour-mode parameter is not probed
    bool EnableNoColorCalibration = false;     // "No Calibration" is offered
    bool EnableManualZorvikLoad = false;
    bool ScanDriverForErrors = false;
    bool EnableCallTracing = false;
    bool DisplayParamType = false;
    bool DisplayParamID = false;
    bool DisplayParamNativeID = false;
    bool DisplayPostProcessingID = false;
    // never stored
    bool DisableBinningEnumeration = false;   // binning from the fixed list only
    bool DisableGainNameEnumeration = false;  // gain names are not read from the driver
};

// The switches in force.
TZorvikDiagnosticSwitches& ZorvikDiagnostics();

#include "ui/camera/widgets/CameraWindows.h"

#include "camera/acquisition/ZorvikForms.h"
#include "ui/camera/widgets/AutoNameForm.h"
#include "ui/camera/widgets/BinningForm.h"
#include "ui/camera/widgets/DiagnosticOptionsForm.h"
#include "ui/camera/widgets/DiagnosticScanForm.h"
#include "ui/camera/widgets/ErrorListForm.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/MetadataForm.h"
#include "ui/camera/widgets/ReadoutForm.h"

void InstallCameraWindows() {
    RegisterZorvikFormFactory(TZorvikFormKind::Readout, []() -> QWidget* { return new TZorvikReadoutForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::AutoName, []() -> QWidget* { return new TZorvikAutoNameForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::Explorer, []() -> QWidget* { return new TZorvikExplorerForm(); });
    // the driver diagnostics
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticOptions,
                              []() -> QWidget* { return new TZorvikDiagnosticOptionsForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::DiagnosticScan,
                              []() -> QWidget* { return new TZorvikDiagnosticScanForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::ErrorList, []() -> QWidget* { return new TZorvikErrorListForm(); });
    // the camera state recorded with the active image, and the binning presets
    RegisterZorvikFormFactory(TZorvikFormKind::Metadata, []() -> QWidget* { return new TZorvikMetadataForm(); });
    RegisterZorvikFormFactory(TZorvikFormKind::Binning, []() -> QWidget* { return new TZorvikBinningForm(); });
}

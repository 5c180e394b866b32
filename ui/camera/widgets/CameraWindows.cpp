#include "ui/camera/widgets/CameraWindows.h"

#include "camera/acquisition/ZorvikForms.h"
#include "ui/camera/widgets/ReadoutForm.h"

void InstallCameraWindows() {
    RegisterZorvikFormFactory(TZorvikFormKind::Readout, []() -> QWidget* { return new TZorvikReadoutForm(); });
}

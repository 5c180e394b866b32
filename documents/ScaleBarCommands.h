#pragma once
// Calibrating image documents: the errors of the analysis commands and the two
// commands that put a calibrated scale bar on an image document, from the
// active objective lens and the camera's pixel size (automatic) or from the
// active saved scale bar (manual). The document window's menu and the ribbon
// call them; their errors reach the exception box. Main thread only.

#include <cstdint>
#include <string>

#include "core/AgentInterfaces.h"
#include "platform/base/Exceptions.h"

class TScaleBar;

// A failure of an analysis command; the message is the text of its code.
class EAnalysisError : public Exception {
public:
    explicit EAnalysisError(std::int32_t ACode);
    std::int32_t Code() const { return FCode; }

private:
    std::int32_t FCode;
};

// The message of an analysis error code ("Analysis failure" for unknown codes).
std::string AnalysisErrorText(std::int32_t Code);

// The scale bar attachment of an image document, made (not local) when it has
// none; nil for other documents or when none can be made.
TScaleBar* AgentScaleBar(TAgentInterface* Agent);

// The automatic scale bar of an image document (nothing for other documents):
// one image pixel spans the camera's pixel size × binning ÷ the active lens's
// total magnification micrometres; the bar takes the default appearance when
// defaults are in use and a default length is set, else 20 % (AutoBarRatio)
// of the image width, rounded. Errors 11 (no lenses), 12 (none active), 13 (no
// positive magnification), 14 (no camera state with a pixel size). A scale
// bar made on the way stays on the document.
void AddAutoScaleBar(TAgentInterface* Agent);
// The active saved scale bar on an image document: errors 16 (nothing saved)
// and 17 (none active).
void AddManualScaleBar(TAgentInterface* Agent);

#include "documents/AttachmentSettings.h"

TReticleSettings& ReticleSettings() {
    static TReticleSettings settings;
    return settings;
}

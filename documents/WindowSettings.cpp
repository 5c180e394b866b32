/*
 * Builds the window settings on first use and hands out one shared object.
 */
#include "documents/WindowSettings.h"

TWindowSettings& WindowSettings() {
    static TWindowSettings settings;
    return settings;
}

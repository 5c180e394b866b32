/*
 * Holds the single settings object that callers share, built on first use.
 */
#include "app/ShellSettings.h"

TShellSettings& ShellSettings() {
    static TShellSettings settings;
    return settings;
}

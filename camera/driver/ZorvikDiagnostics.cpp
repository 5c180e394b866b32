/*
 * Holds the single switch set, created on first call and shared by reference.
 */
#include "camera/driver/ZorvikDiagnostics.h"

TZorvikDiagnosticSwitches& ZorvikDiagnostics() {
    static TZorvikDiagnosticSwitches switches;
    return switches;
}

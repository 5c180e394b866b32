/*
 * Defines the one global camera system pointer, null until something assigns it.
 */
#include "camera/driver/ZorvikInterfaces.h"

TZorvikSystemInterface* TheZorvikSystem = nullptr;

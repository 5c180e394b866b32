/*
 * Defines the global camera system pointer, which starts out nil.
 */
#include "core/ZorvikInterfaces.h"

TZorvikSystemInterface* TheZorvikSystem = nullptr;

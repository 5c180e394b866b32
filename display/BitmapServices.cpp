/*
 * Keeps one program-wide pointer to the bitmap services, without owning them.
 */
#include "display/BitmapServices.h"

namespace {
const TBitmapServices* GServices = nullptr;
}

const TBitmapServices* BitmapServices() { return GServices; }
void SetBitmapServices(const TBitmapServices* Services) { GServices = Services; }

#pragma once
// The one settable clock, TZorvikClock, lives in platform/thread/ZorvikClock.h
// (the display reads it too); this header stays for the camera code that
// includes it from here.

#include "platform/thread/ZorvikClock.h"

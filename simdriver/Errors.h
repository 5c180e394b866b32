// Error codes of the simulated driver and their texts.
#pragma once

#include <cstdint>

namespace simdriver {

enum ErrorCode : int16_t {
    errNone = 0,
    errNotInitialised = 101,
    errAlreadyInitialised = 102,
    errBadCameraIndex = 103,
    errUnknownCamera = 104,
    errCameraOpen = 105,
    errBadHandle = 106,
    errNullPointer = 107,
    errParamUnavailable = 108,
    errBadAttribute = 109,
    errReadOnly = 110,
    errOutOfRange = 111,
    errNotInEnumeration = 112,
    errBadEnumIndex = 113,
    errBadRegion = 114,
    errBadExposureMode = 115,
    errBadExposureTime = 116,
    errBusy = 117,
    errNotSetUp = 118,
    errBufferTooSmall = 119,
    errNoFrame = 120,
    errNotRegistered = 121,
    errBadEvent = 122,
    errBadMode = 123,
    errCameraRemoved = 124,
    errValueRefused = 125,
    errOutOfMemory = 126,
    errFromCallback = 127,
    errWriteOnly = 128,
    errNotSupported = 129,
};

// The text of a code, or null for a code without text.
const char* ErrorText(int16_t Code);

} // namespace simdriver

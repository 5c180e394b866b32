// Error codes of the simulated driver and their texts.
#pragma once

#include <cstdint>

namespace simdriver {

enum ErrorCode : int16_t {
    errNone = 0,
    errNotInitialised = 1,
    errAlreadyInitialised = 2,
    errBadCameraIndex = 3,
    errUnknownCamera = 4,
    errCameraOpen = 5,
    errBadHandle = 6,
    errNullPointer = 7,
    errParamUnavailable = 8,
    errBadAttribute = 9,
    errReadOnly = 10,
    errOutOfRange = 11,
    errNotInEnumeration = 12,
    errBadEnumIndex = 13,
    errBadRegion = 14,
    errBadExposureMode = 15,
    errBadExposureTime = 16,
    errBusy = 17,
    errNotSetUp = 18,
    errBufferTooSmall = 19,
    errNoFrame = 20,
    errNotRegistered = 21,
    errBadEvent = 22,
    errBadMode = 23,
    errCameraRemoved = 24,
    errValueRefused = 25,
    errOutOfMemory = 26,
    errFromCallback = 27,
    errWriteOnly = 28,
    errNotSupported = 29,
};

// The text of a code, or null for a code without text.
const char* ErrorText(int16_t Code);

} // namespace simdriver

/*
 * Turns an error code into a fixed English text with a single switch, keeping no state and
 * allocating nothing. The result points to a string literal, so it stays valid while the library
 * is loaded and must not be freed or written to. qv_error_message copies this text into the
 * caller's buffer.
 */
#include "simdriver/Errors.h"

namespace simdriver {

// The parameter is a plain int16_t, not an ErrorCode, so a number that no enumerator has, such as
// 30 or -1, can be passed and ends in the default branch.
const char* ErrorText(int16_t Code)
{
    switch (Code) {
    case errNone: return "No error";
    case errNotInitialised: return "The camera library is not initialised";
    case errAlreadyInitialised: return "The camera library is already initialised";
    case errBadCameraIndex: return "No camera has this index";
    case errUnknownCamera: return "No camera has this name";
    case errCameraOpen: return "The camera is already open";
    case errBadHandle: return "The camera handle is not valid";
    case errNullPointer: return "A required pointer argument is null";
    case errParamUnavailable: return "The camera does not offer this parameter";
    case errBadAttribute: return "The parameter has no such attribute";
    case errReadOnly: return "The parameter is read-only";
    case errOutOfRange: return "The value is outside the parameter's range";
    case errNotInEnumeration: return "The value is not one of the parameter's choices";
    case errBadEnumIndex: return "No choice of the parameter has this index";
    case errBadRegion: return "The region does not lie on the sensor or its binning is not valid";
    case errBadExposureMode: return "The camera does not support this exposure mode";
    case errBadExposureTime: return "The exposure time is beyond the camera's limit";
    case errBusy: return "An acquisition is in progress";
    case errNotSetUp: return "No acquisition has been set up";
    case errBufferTooSmall: return "The buffer cannot hold one frame";
    case errNoFrame: return "No frame is available";
    case errNotRegistered: return "No callback is registered for this event";
    case errBadEvent: return "The callback event is not valid";
    case errBadMode: return "The mode is not valid";
    case errCameraRemoved: return "The camera does not respond:\tcheck its cable and power supply";
    case errValueRefused: return "The camera refused the value";
    case errOutOfMemory: return "The library ran out of memory";
    case errFromCallback: return "This function cannot be called from a callback";
    case errWriteOnly: return "The parameter is write-only";
    case errNotSupported: return "The camera does not support this request";
    // Null means that the code has no text; qv_error_message answers it with errNotSupported. An
    // enumerator added without a case here also ends up as null.
    default: return nullptr;
    }
}

} // namespace simdriver

#pragma once
// The one driver library of the process and the forty function variables
// through which the program calls it (qv_cam_open, qv_get_param, ...).
//
// LoadZorvikLibrary loads the library file at an absolute path and binds every
// export by name, in TZorvikFunction order. Until a library is bound, and again
// after it is unloaded, each variable holds a stand-in that fails (returns 0),
// so a stray call can never jump into an unloaded library.

#include <string>

#include "camera/driver/ZorvikAPI.h"

#define ZORVIK_FUNCTION_VARIABLE_(name, ret, args) extern Tqv_##name qv_##name;
ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_VARIABLE_)
#undef ZORVIK_FUNCTION_VARIABLE_

// Loads and binds the library at `path`. Raises EZorvikSearchFail when there is
// no file at the path (or the path is not absolute), EZorvikLoadFail when the
// file is not a whole 64-bit shared library (one cut short included, checked
// before the system loader maps it) or the system cannot load it,
// EZorvikLinkFail naming the first missing export; after any failure no
// library is loaded. A library already loaded is unloaded first, with the call
// trace; a trace installed while no library was loaded stays installed and
// traces the new library.
void LoadZorvikLibrary(const std::string& path);
// The binding step of LoadZorvikLibrary.
void BindZorvikFunctions();
// Frees the library if one is loaded (taking out the call trace first, should
// it still be installed); harmless otherwise.
void UnloadZorvikLibrary();
bool IsZorvikLibraryLoaded();

// Puts the failing stand-ins back into every variable.
void ResetZorvikFunctions();

#include "camera/driver/ZorvikLibrary.h"

#include <dlfcn.h>
#include <fenv.h>
#include <sys/stat.h>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikTrace.h"

// Each variable starts with a stand-in of its own signature that fails.
#define ZORVIK_FUNCTION_STUB_(name, ret, args) \
    static ret Stub_##name args { return ret{}; }
ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_STUB_)
#undef ZORVIK_FUNCTION_STUB_

#define ZORVIK_FUNCTION_DEFINE_(name, ret, args) Tqv_##name qv_##name = Stub_##name;
ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_DEFINE_)
#undef ZORVIK_FUNCTION_DEFINE_

namespace {

void* TheLibrary = nullptr;

#define ZORVIK_FUNCTION_ADDRESS_(name, ret, args) reinterpret_cast<void**>(&qv_##name),
void** const kVariables[ZORVIK_FUNCTION_COUNT] = {ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_ADDRESS_)};
#undef ZORVIK_FUNCTION_ADDRESS_

#define ZORVIK_FUNCTION_STUB_ADDRESS_(name, ret, args) reinterpret_cast<void*>(&Stub_##name),
void* const kStubs[ZORVIK_FUNCTION_COUNT] = {ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_STUB_ADDRESS_)};
#undef ZORVIK_FUNCTION_STUB_ADDRESS_

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // stat follows links
}

}  // namespace

void** ZorvikFunctionVariable(TZorvikFunction f) { return kVariables[static_cast<int>(f)]; }

void ResetZorvikFunctions() {
    for (int i = 0; i < ZORVIK_FUNCTION_COUNT; ++i) *kVariables[i] = kStubs[i];
}

void LoadZorvikLibrary(const std::string& path) {
    UnloadZorvikLibrary();  // one library at a time: never leak the handle of the previous one
    // Only an absolute path is opened: a bare name would make the loader search
    // the library path for whatever file carries that name.
    if (path.empty() || path[0] != '/' || !IsExistingFile(path)) throw EZorvikSearchFail(path);
    fenv_t fpu;
    fegetenv(&fpu);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    fesetenv(&fpu);  // a library's initialisers must not change our floating-point state
    if (!handle) throw EZorvikLoadFail(path);
    TheLibrary = handle;
    try {
        BindZorvikFunctions();
    } catch (...) {
        UnloadZorvikLibrary();
        throw;
    }
}

void BindZorvikFunctions() {
    for (int i = 0; i < ZORVIK_FUNCTION_COUNT; ++i) {
        auto f = static_cast<TZorvikFunction>(i);
        void* address = TheLibrary ? dlsym(TheLibrary, ZorvikFunctionName(f)) : nullptr;
        if (!address) {
            *kVariables[i] = kStubs[i];
            throw EZorvikLinkFail(f);
        }
        *kVariables[i] = address;
    }
}

void UnloadZorvikLibrary() {
    if (!IsZorvikLibraryLoaded()) return;
    // The trace must not keep addresses inside a library that is going away.
    RemoveZorvikTrace();
    ResetZorvikFunctions();
    dlclose(TheLibrary);
    TheLibrary = nullptr;
}

bool IsZorvikLibraryLoaded() { return TheLibrary != nullptr; }

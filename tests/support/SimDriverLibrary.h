// Loads the simulated camera driver library by absolute path, as the program does,
// and binds its forty driver functions and its control functions by name. A test
// executable passes the library's path (a compile definition set in its
// tests/<exe>.cmake).
#pragma once

#include <dlfcn.h>

#include <string>

#include "camera/driver/ZorvikAPI.h"
#include "simdriver/SimControl.h"

class SimDriverLibrary {
public:
    explicit SimDriverLibrary(const std::string& Path)
    {
        fHandle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!fHandle) {
            const char* error = dlerror();
            fError = error ? error : "dlopen failed";
            return;
        }
#define SIMDRIVER_BIND_(name, ret, args) name = reinterpret_cast<Tqv_##name>(dlsym(fHandle, "qv_" #name));
        ZORVIK_FUNCTIONS(SIMDRIVER_BIND_)
#undef SIMDRIVER_BIND_
#define SIMDRIVER_BIND_SIM_(name, ret, args) sim_##name = reinterpret_cast<Tqvsim_##name>(dlsym(fHandle, "qvsim_" #name));
        QVSIM_FUNCTIONS(SIMDRIVER_BIND_SIM_)
#undef SIMDRIVER_BIND_SIM_
    }

    ~SimDriverLibrary()
    {
        if (fHandle)
            dlclose(fHandle);
    }

    SimDriverLibrary(const SimDriverLibrary&) = delete;
    SimDriverLibrary& operator=(const SimDriverLibrary&) = delete;

    bool Loaded() const { return fHandle != nullptr; }
    const std::string& Error() const { return fError; }
    void* Handle() const { return fHandle; }

    // Applies configuration statements; returns the error text, empty on success.
    std::string Configure(const std::string& Text)
    {
        char error[256] = {};
        return sim_configure(Text.c_str(), error, sizeof error) ? std::string() : std::string(error);
    }

    // The driver functions, named by their export without "qv_" (cam_open, get_param, ...).
#define SIMDRIVER_FIELD_(name, ret, args) Tqv_##name name = nullptr;
    ZORVIK_FUNCTIONS(SIMDRIVER_FIELD_)
#undef SIMDRIVER_FIELD_
    // The control functions, as sim_configure, sim_fail, ...
#define SIMDRIVER_SIM_FIELD_(name, ret, args) Tqvsim_##name sim_##name = nullptr;
    QVSIM_FUNCTIONS(SIMDRIVER_SIM_FIELD_)
#undef SIMDRIVER_SIM_FIELD_

private:
    void* fHandle = nullptr;
    std::string fError;
};

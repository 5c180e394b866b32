/*
 * Carries the library-wide calls: making and ending the cameras, handing out handles, and keeping
 * one pending error per thread. Init makes the cameras from the stored configuration; Open then
 * ties a handle to a camera found by name, and Find turns the handle back into the camera until
 * Close or Uninit drops it. The driver mutex guards the configuration, the camera list and the
 * handle table. Shutting cameras down, closing them and running control actions on them happen
 * after it is released, on shared pointers taken while it was held.
 */
#include "simdriver/SimDriver.h"

#include "simdriver/Errors.h"

#include <cstring>
#include <thread>
#include <unordered_map>

namespace simdriver {

namespace {

// The pending error of each thread that has one. Kept in a table rather than in
// thread-local storage: the library is unloaded and loaded again at run time, and
// the dynamic thread-local storage of an unloaded library is left behind in every
// thread that used it.
std::mutex gErrorMutex;
std::unordered_map<std::thread::id, int16_t> gErrors;

} // namespace

// Code 0 removes the thread's entry instead of storing it, so the table holds only threads with an
// error pending.
void SetLastError(int16_t Code)
{
    std::lock_guard lock(gErrorMutex);
    if (Code == 0)
        gErrors.erase(std::this_thread::get_id());
    else
        gErrors[std::this_thread::get_id()] = Code;
}

int16_t TakeLastError()
{
    std::lock_guard lock(gErrorMutex);
    auto it = gErrors.find(std::this_thread::get_id());
    if (it == gErrors.end())
        return 0;
    int16_t code = it->second;
    gErrors.erase(it);
    return code;
}

Driver& Driver::Instance()
{
    // Made by the first call and destroyed when the library unloads or the process exits, which is
    // when the destructor ends the camera threads.
    static Driver instance;
    return instance;
}

Driver::Driver() : fConfig(DefaultSystemConfig()) {}

Driver::~Driver()
{
    // Unloading the library (or leaving the process) without uninitialising: the
    // cameras' threads must end before the code they run goes away.
    for (const std::shared_ptr<Camera>& camera : TakeCameras())
        camera->Shutdown();
}

// Empties the driver's state under the lock and hands the cameras to the caller, who shuts them
// down without holding it. A call that needs fMutex meanwhile can proceed and finds the driver
// uninitialised.
std::vector<std::shared_ptr<Camera>> Driver::TakeCameras()
{
    std::lock_guard lock(fMutex);
    fInitialised = false;
    fHandles.clear();
    return std::exchange(fCameras, {});
}

int16_t Driver::Init()
{
    std::lock_guard lock(fMutex);
    if (fInitialised)
        return errAlreadyInitialised;
    try {
        // Filled as a local list, so running out of memory halfway leaves the driver uninitialised
        // and its members untouched.
        std::vector<std::shared_ptr<Camera>> cameras;
        uint64_t seed = fConfig.Seed;
        // The seed is raised before each use, so the cameras get different ones: with Seed 1 and
        // three cameras they are 2, 3 and 4.
        for (const CameraConfig& c : fConfig.Cameras)
            cameras.push_back(std::make_shared<Camera>(c, fConfig.TimeScale, ++seed, fFaults));
        fCameras = std::move(cameras);
    } catch (const std::bad_alloc&) {
        return errOutOfMemory;
    }
    fHandles.clear();
    fNextHandle = 0;
    fInitialised = true;
    return errNone;
}

int16_t Driver::Uninit()
{
    // A callback runs on a camera's thread, which ending the cameras would wait for.
    if (OnAnyEngineThread())
        return errFromCallback;
    {
        // The lock must end with this block, because TakeCameras locks the same non-recursive
        // mutex.
        std::lock_guard lock(fMutex);
        if (!fInitialised)
            return errNotInitialised;
    }
    for (const std::shared_ptr<Camera>& camera : TakeCameras())
        camera->Shutdown();
    return errNone;
}

int16_t Driver::Version(uint16_t* Version)
{
    if (!Version)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    *Version = fConfig.Version;
    return errNone;
}

int16_t Driver::CameraCount(int16_t* Count)
{
    if (!Count)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!fInitialised)
        return errNotInitialised;
    *Count = int16_t(fCameras.size());
    return errNone;
}

int16_t Driver::CameraName(int16_t Index, char* Name)
{
    if (!Name)
        return errNullPointer;
    std::lock_guard lock(fMutex);
    if (!fInitialised)
        return errNotInitialised;
    if (Index < 0 || size_t(Index) >= fCameras.size())
        return errBadCameraIndex;
    const std::string& name = fCameras[size_t(Index)]->Name();
    // Cuts a long name so that its zero byte still fits; the caller's buffer must hold
    // ZORVIK_CAM_NAME_LEN bytes.
    size_t n = std::min<size_t>(name.size(), ZORVIK_CAM_NAME_LEN - 1);
    std::memcpy(Name, name.data(), n);
    Name[n] = '\0';
    return errNone;
}

int16_t Driver::Open(const char* Name, int16_t* Handle, uint16_t Mode)
{
    if (!Name || !Handle)
        return errNullPointer;
    if (Mode != 0)
        return errBadMode;
    std::lock_guard lock(fMutex);
    if (!fInitialised)
        return errNotInitialised;
    std::shared_ptr<Camera> camera;
    for (const std::shared_ptr<Camera>& c : fCameras)
        if (c->Name() == Name)
            camera = c;
    if (!camera)
        return errUnknownCamera;
    // Handles count up, so that a handle used after its camera closed is refused.
    int16_t handle = fNextHandle;
    // Once the count has wrapped, numbers may still be open and are skipped. After 32767 comes 0,
    // so a handle is never negative.
    while (fHandles.count(handle))
        handle = int16_t(handle == 32767 ? 0 : handle + 1);
    // The handle is entered and the counter moved only after the camera accepts, so a refused open
    // leaves the table as it was.
    if (int16_t error = camera->Open(handle))
        return error;
    fHandles[handle] = camera;
    fNextHandle = int16_t(handle == 32767 ? 0 : handle + 1);
    *Handle = handle;
    return errNone;
}

int16_t Driver::Close(int16_t Handle)
{
    int16_t error;
    std::shared_ptr<Camera> camera = Find(Handle, error);
    if (!camera)
        return error;
    // The camera closes without fMutex held but with its handle still in the table, so Open cannot
    // give out the same number meanwhile. The handle is dropped even when the camera reports an
    // error, which is passed on.
    error = camera->Close(Handle);
    std::lock_guard lock(fMutex);
    fHandles.erase(Handle);
    return error;
}

std::shared_ptr<Camera> Driver::Find(int16_t Handle, int16_t& Error)
{
    std::lock_guard lock(fMutex);
    if (!fInitialised) {
        Error = errNotInitialised;
        return nullptr;
    }
    auto it = fHandles.find(Handle);
    if (it == fHandles.end()) {
        Error = errBadHandle;
        return nullptr;
    }
    // The shared pointer keeps the camera object alive for the caller even if another thread
    // closes the handle or uninitialises the driver.
    return it->second;
}

bool Driver::Configure(const std::string& Text, std::string& Error)
{
    std::lock_guard lock(fMutex);
    return ApplyConfigText(fConfig, Text, Error);
}

// Existing cameras and open handles stay; the default configuration counts from the next Init.
void Driver::Reset()
{
    {
        std::lock_guard lock(fMutex);
        fConfig = DefaultSystemConfig();
    }
    fFaults.Clear();
}

bool Driver::ForCamera(const char* Name, void (*Action)(Camera&, void*), void* Arg)
{
    // Matches are collected first so that Action runs without fMutex and may call back into the
    // driver without deadlocking on it. Before Init the list is empty, so even a null Name gives
    // false.
    std::vector<std::shared_ptr<Camera>> matched;
    {
        std::lock_guard lock(fMutex);
        for (const std::shared_ptr<Camera>& c : fCameras)
            if (!Name || c->Name() == Name)
                matched.push_back(c);
    }
    for (const std::shared_ptr<Camera>& c : matched)
        Action(*c, Arg);
    return !matched.empty();
}

} // namespace simdriver

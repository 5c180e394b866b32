// Fixture of the parameter tests: the simulated driver is loaded as the program
// loads it (LoadZorvikLibrary binds the program's driver functions), configured
// through its control functions, initialised, and one of its cameras opened.
// The camera object is the camera double of tests/support, carrying the
// driver's handle, with the camera system double as its system; a test may
// plug in a real parameter collection as the camera's Params.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikTaskDialog.h"
#include "camera/params/ZorvikParams.h"
#include "platform/text/Format.h"
#include "support/FakeZorvikSystem.h"
#include "support/SimDriverLibrary.h"
#include "support/TempFolder.h"
#include "platform/registry/SettingsStore.h"

#ifndef SIMDRIVER_LIBRARY
#error "SIMDRIVER_LIBRARY must name the simulated driver library"
#endif

// The camera double with the handle of a camera opened on the driver, whose
// Params may be replaced by the collection under test.
class TSimCamera : public TFakeZorvikCamera {
public:
    using TFakeZorvikCamera::TFakeZorvikCamera;
    TZorvikParamsInterface* Params() const override {
        return FCollection ? FCollection : TFakeZorvikCamera::Params();
    }
    void SetCollection(TZorvikParamsInterface* AValue) { FCollection = AValue; }

private:
    TZorvikParamsInterface* FCollection = nullptr;
};

class SimCameraTest : public ::testing::Test {
protected:
    // The camera opened by Start, by its position in the driver's list.
    static constexpr const char* MonoCamera = "SimCam-2048M";
    static constexpr const char* ColorCamera = "SimCam-1392C";
    static constexpr const char* FastCamera = "SimCam-512F";

    void SetUp() override {
        SetFormatSettings({'.', ','});
        // a settings store of the test's own
        settings = std::make_unique<TTempFolder>();
        setenv("XDG_CONFIG_HOME", settings->Path().c_str(), 1);
        ReopenCurrentUserStore();
        LoadZorvikLibrary(SIMDRIVER_LIBRARY);
        sim = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(sim->Loaded()) << sim->Error();
        sim->sim_reset();
        system = std::make_unique<TFakeZorvikSystem>();
    }

    void TearDown() override {
        params.reset();
        ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
        SetTaskDialogPresenter(nullptr);
        camera.reset();
        if (handle >= 0) qv_cam_close(handle);
        qv_zorvik_uninit();
        qv_error_code();
        sim->sim_reset();
        sim.reset();
        UnloadZorvikLibrary();
        SetFormatSettings({'.', ','});
        unsetenv("XDG_CONFIG_HOME");
        settings.reset();
    }

    // Configures the driver (no simulated delays), initialises it and opens
    // the named camera.
    void Start(const std::string& Name = MonoCamera, const std::string& Config = "") {
        ASSERT_EQ(sim->Configure("time_scale = 0\n" + Config), "");
        ASSERT_TRUE(qv_zorvik_init()) << qv_error_code();
        ASSERT_TRUE(qv_cam_open(Name.c_str(), &handle, TZorvikCameraMode::Exclusive)) << qv_error_code();
        camera = std::make_unique<TSimCamera>(system.get(), Name, handle);
        camera->SetStates({csOpen});
    }

    // Starts the camera and makes its parameter collection, which becomes the
    // camera's Params.
    void Open(const std::string& Name = MonoCamera, const std::string& Config = "") {
        Start(Name, Config);
        params = std::make_unique<TZorvikParams>(camera.get());
        camera->SetCollection(params.get());
        params->Initialise();
    }

    // The driver's current value of an integer parameter.
    std::int64_t DriverValue(std::uint32_t ID) {
        std::int64_t value = 0;
        EXPECT_TRUE(qv_get_param(handle, ID, TZorvikParamAttribute::Current, &value));
        return value;
    }

    std::unique_ptr<TTempFolder> settings;
    std::unique_ptr<SimDriverLibrary> sim;
    std::unique_ptr<TFakeZorvikSystem> system;
    std::unique_ptr<TSimCamera> camera;
    std::unique_ptr<TZorvikParams> params;
    std::int16_t handle = -1;
};

// A small driver double for what the simulated driver cannot report: while it
// lives, qv_get_param gives the chosen raw 64-bit values for chosen attributes
// of chosen parameters (into a buffer of 8 bytes) and passes every other call
// on to the driver.
class TReportedValues {
public:
    TReportedValues() {
        Passed() = qv_get_param;
        qv_get_param = &Get;
    }
    ~TReportedValues() {
        qv_get_param = Passed();
        Table().clear();
    }
    TReportedValues(const TReportedValues&) = delete;
    TReportedValues& operator=(const TReportedValues&) = delete;
    void Report(std::uint32_t ID, TZorvikParamAttribute Attribute, std::uint64_t Raw) { Table()[{ID, Attribute}] = Raw; }

private:
    using TKey = std::pair<std::uint32_t, TZorvikParamAttribute>;
    static std::map<TKey, std::uint64_t>& Table() {
        static std::map<TKey, std::uint64_t> table;
        return table;
    }
    static Tqv_get_param& Passed() {
        static Tqv_get_param passed = nullptr;
        return passed;
    }
    static qv_bool Get(std::int16_t hCam, std::uint32_t ID, TZorvikParamAttribute Attribute, void* Value) {
        auto found = Table().find({ID, Attribute});
        if (found == Table().end()) return Passed()(hCam, ID, Attribute, Value);
        std::memcpy(Value, &found->second, 8);
        return 1;
    }
};

// Records what a parameter sends, in order: "change 0", "source 2 0>1", "units",
// "attribute".
class TEventLog {
public:
    explicit TEventLog(TZorvikParamInterface* AParam) : FParam(AParam) {
        AParam->OnChange()->Add(TZorvikParamProfileEvent(this, &TEventLog::Changed));
        AParam->OnSourceChange()->Add(TZorvikParamSourceEvent(this, &TEventLog::SourceChanged));
        AParam->OnUnitsChange()->Add(TZorvikParamEvent(this, &TEventLog::UnitsChanged));
        AParam->OnAttributeChange()->Add(TZorvikParamEvent(this, &TEventLog::AttributeChanged));
    }
    ~TEventLog() {
        FParam->OnChange()->Remove(TZorvikParamProfileEvent(this, &TEventLog::Changed));
        FParam->OnSourceChange()->Remove(TZorvikParamSourceEvent(this, &TEventLog::SourceChanged));
        FParam->OnUnitsChange()->Remove(TZorvikParamEvent(this, &TEventLog::UnitsChanged));
        FParam->OnAttributeChange()->Remove(TZorvikParamEvent(this, &TEventLog::AttributeChanged));
    }
    std::vector<std::string> Take() { return std::exchange(FEntries, {}); }

private:
    void Changed(TZorvikParamInterface*, std::int32_t iProfile) { FEntries.push_back("change " + std::to_string(iProfile)); }
    void SourceChanged(TZorvikParamInterface*, std::int32_t iProfile, TParamSource OldSource, TParamSource NewSource) {
        FEntries.push_back("source " + std::to_string(iProfile) + " " + std::to_string(int(OldSource)) + ">" +
                           std::to_string(int(NewSource)));
    }
    void UnitsChanged(TZorvikParamInterface*) { FEntries.push_back("units"); }
    void AttributeChanged(TZorvikParamInterface*) { FEntries.push_back("attribute"); }

    TZorvikParamInterface* FParam;
    std::vector<std::string> FEntries;
};

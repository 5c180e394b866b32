// Fixture of the simulated driver's tests: each test loads the library afresh by
// its absolute path (SIMDRIVER_LIBRARY), drives it through the forty functions and
// the control functions, and unloads it again.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/SimDriverLibrary.h"

#ifndef SIMDRIVER_LIBRARY
#error "SIMDRIVER_LIBRARY must name the simulated driver library"
#endif

using Attr = TZorvikParamAttribute;
using Event = TZorvikCallbackEvent;

// Polls Condition until it holds or Seconds pass; returns whether it holds.
template <typename Pred>
bool WaitUntil(Pred Condition, double Seconds = 10.0)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline TCCDRegion FullRegion(uint16_t Width, uint16_t Height, uint16_t Bin = 1)
{
    return TCCDRegion{0, uint16_t(Width - 1), Bin, 0, uint16_t(Height - 1), Bin};
}

class SimDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = std::make_unique<SimDriverLibrary>(SIMDRIVER_LIBRARY);
        ASSERT_TRUE(lib->Loaded()) << lib->Error();
    }

    void TearDown() override
    {
        if (lib && lib->Loaded()) {
            lib->zorvik_uninit();
            lib->error_code();
        }
        lib.reset();
    }

    // Configures the library and initialises it.
    void Start(const std::string& Config = "")
    {
        ASSERT_EQ(lib->Configure(Config), "");
        ASSERT_TRUE(lib->zorvik_init()) << lib->error_code();
    }

    int16_t Open(const std::string& Name)
    {
        int16_t h = -1;
        EXPECT_TRUE(lib->cam_open(Name.c_str(), &h, TZorvikCameraMode::Exclusive)) << lib->error_code();
        return h;
    }

    // Reads an attribute into a value of type T (zero-extended from the driver's width).
    template <typename T>
    T Get(int16_t H, uint32_t Id, Attr A = Attr::Current)
    {
        T value{};
        EXPECT_TRUE(lib->get_param(H, Id, A, &value)) << "id 0x" << std::hex << Id << " error " << std::dec
                                                      << lib->error_code();
        return value;
    }

    std::string GetText(int16_t H, uint32_t Id)
    {
        uint32_t count = Get<uint32_t>(H, Id, Attr::Count);
        std::vector<char> buffer(count + 1, '\x7f');
        EXPECT_TRUE(lib->get_param(H, Id, Attr::Current, buffer.data()));
        EXPECT_EQ(buffer[count - 1], '\0');
        return std::string(buffer.data());
    }

    template <typename T>
    bool Set(int16_t H, uint32_t Id, T Value)
    {
        return lib->set_param(H, Id, &Value) != 0;
    }

    std::string Message(int16_t Code)
    {
        char text[ZORVIK_ERROR_MSG_LEN] = {};
        return lib->error_message(Code, text) ? std::string(text) : std::string("<none>");
    }

    std::unique_ptr<SimDriverLibrary> lib;
};

/*
 * Checks that debug lines reach the installed sink in order, and no longer once it is removed.
 */
#include "platform/base/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DebugOutput, LinesGoToTheInstalledSink) {
    std::vector<std::string> lines;
    SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
    OutputDebugString("first");
    OutputDebugString("second");
    // The sink refers to the local vector and must not outlive it.
    SetDebugOutputSink(nullptr);
    OutputDebugString("to standard error");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "second");
}

}  // namespace

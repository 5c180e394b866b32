/*
 * Routes each diagnostic line to an installed sink or, without one, to standard error; one mutex
 * covers both the choice and the write.
 */
#include "platform/base/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

struct Output {
    std::mutex Lock;
    std::function<void(std::string_view)> Sink;
};

Output& TheOutput() {
    static Output output;
    return output;
}

}  // namespace

void OutputDebugString(std::string_view line) {
    Output& o = TheOutput();
    std::lock_guard<std::mutex> guard(o.Lock);
    if (o.Sink) {
        // Runs with the lock held, so a sink must not call either function here.
        o.Sink(line);
        return;
    }
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
    Output& o = TheOutput();
    std::lock_guard<std::mutex> guard(o.Lock);
    o.Sink = std::move(sink);
}

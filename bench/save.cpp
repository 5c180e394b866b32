// Saving a 293 MB stack (35 frames of 2048 × 2048 dtUInt16, a captured
// movie's size) through the save command into a TIFF file, as the program
// does, each save beside a copy of the same bytes (memcpy; see
// Interleaved.h). Measured besides the time per save: how long the main thread was held without
// letting the program's events run (the desktop's ProcessPaints), from the
// command's start to its end: the longest such stretch ("held_ms") and the
// first one ("first_events_ms", from the start to the first events).
//   /1: the compatibility stretch on (the scan for the extrema over every
//       pixel), /0: off; second argument: SaveProgressDelay in ms (500: the
//       program's default).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MemcpyReference.h"
#include "core/ImageDocumentInterfaces.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "files/FileCommands.h"
#include "files/FormatUtils.h"
#include "platform/desktop/BusyState.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int32_t Side = 2048;
constexpr std::int32_t Frames = 35;

std::string Folder() {
    static std::string folder = [] {
        std::string templ = "/tmp/kelvra-bench-save-XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        return templ;
    }();
    return folder;
}

// When the events ran: every ProcessPaints of the save.
class TEventClock : public TBusyService {
public:
    TEventClock() : FPrevious(BusyService()) { SetBusyService(this); }
    ~TEventClock() override { SetBusyService(FPrevious); }
    void PushCursor(TBusyCursorKind) override {}
    void PopCursor() override {}
    void BlockInput() override {}
    void UnblockInput() override {}
    void ProcessPaints() override { Times.push_back(TClock::now()); }
    std::vector<TClock::time_point> Times;

private:
    TBusyService* FPrevious;
};

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_SaveStack(benchmark::State& state) {
    const bool compatibility = state.range(0) != 0;
    const std::int32_t previousDelay = SaveProgressDelay();
    SetSaveProgressDelay(static_cast<std::int32_t>(state.range(1)));
    SetTiffCompatibility(compatibility);
    SetTiffShiftToScale(false);
    auto server = std::make_unique<TApplicationServer>();
    TheApplicationServer = server.get();
    TAgentInterface* agent = server->CreateImageAgent();
    auto* image = dynamic_cast<TImageAgentInterface*>(agent);
    TArray pixels = TArray::Create(dtUInt16, 1, Side, Side, Frames);
    auto* p = pixels.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < pixels.PixelCount(); ++i) p[i] = std::uint16_t(100 + ((i * 2654435761u) >> 22));
    image->SetImage(pixels);
    const std::string file = Folder() + "/stack.tif";
    // the file of an earlier run is not this document's: its first save would ask before replacing it
    std::filesystem::remove(file);
    double held = 0, first = 0;
    std::int64_t events = 0;
    TMemcpyReference reference(pixels.DataSize());
    Interleaved(
        state,
        [&] {
            TEventClock clock;
            const TClock::time_point start = TClock::now();
            agent->SetModified(true);
            SaveAgent(agent, file, ffTiff);
            const TClock::time_point end = TClock::now();
            TClock::time_point last = start;
            double longest = 0;
            for (const TClock::time_point& t : clock.Times) {
                longest = std::max(longest, Ms(t - last));
                last = t;
            }
            longest = std::max(longest, Ms(end - last));
            held = std::max(held, longest);
            first = std::max(first, Ms((clock.Times.empty() ? end : clock.Times.front()) - start));
            events += static_cast<std::int64_t>(clock.Times.size());
        },
        reference);
    state.counters["held_ms"] = held;
    state.counters["first_events_ms"] = first;
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * pixels.DataSize());
    server.reset();
    TheApplicationServer = nullptr;
    std::filesystem::remove(file);
    SetTiffCompatibility(false);
    SetSaveProgressDelay(previousDelay);
}

}  // namespace

BENCHMARK(BM_SaveStack)->Args({1, 500})->Args({0, 500})->Args({1, 0})->Iterations(RoundsOf(2))->Apply(Repeated);

BENCHMARK_MAIN();

// Faults injected into the simulated driver through its control exports. The
// state lives as long as the library and survives uninitialisation, so that a
// failure of qv_zorvik_init itself can be arranged before it is called.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simdriver {

class FaultState {
public:
    static constexpr int kFunctionCount = 40;

    void Clear();

    // Failure of calls of one of the forty functions (TZorvikFunction ordinal).
    void AddCallFailure(int Function, uint32_t First, int32_t Count, int16_t Code);
    // Counts one call of Function; true when it is to fail, with its code.
    bool CallFails(int Function, int16_t& Code);

    void AddRefusal(const char* Camera, uint32_t Id, int64_t Value, int16_t Code);
    bool Refused(const std::string& Camera, uint32_t Id, int64_t Value, int16_t& Code);

    void SetSequenceStatus(const char* Camera, uint16_t Status, int32_t Count);
    // True when the sequence ending now is to end with Status instead of its frame.
    bool SequenceFails(const std::string& Camera, uint16_t& Status);

    void SetFrameDropping(const char* Camera, uint32_t Every, int32_t Count);
    // Counts one continuous frame of the camera; true when it is to be dropped.
    bool DropFrame(const std::string& Camera);

private:
    struct CallRule {
        int Function;
        uint32_t Skip;
        int32_t Remaining; // -1: no limit
        int16_t Code;
    };
    struct Refusal {
        std::string Camera; // empty: every camera
        uint32_t Id;
        int64_t Value;
        int16_t Code;
    };
    struct SequenceRule {
        std::string Camera;
        uint16_t Status;
        int32_t Remaining;
    };
    struct DropRule {
        std::string Camera;
        uint32_t Every;
        int32_t Remaining;
        uint64_t Seen = 0;
    };

    std::mutex fMutex;
    std::vector<CallRule> fCalls;
    std::vector<Refusal> fRefusals;
    std::vector<SequenceRule> fSequences;
    std::vector<DropRule> fDrops;
};

} // namespace simdriver

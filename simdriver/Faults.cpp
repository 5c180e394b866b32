/*
 * Keeps the rules by which the simulated driver misbehaves: failing calls, refused values, failing
 * sequences and dropped frames. The setters add or replace rules, and the driver's queries look
 * for a match and use up the rule's count. One mutex guards the four lists, since even a query
 * changes counters. A count of -1 never runs out.
 */
#include "simdriver/Faults.h"

#include <algorithm>

namespace simdriver {

namespace {

bool Applies(const std::string& RuleCamera, const std::string& Camera)
{
    return RuleCamera.empty() || RuleCamera == Camera;
}

} // namespace

void FaultState::Clear()
{
    std::lock_guard lock(fMutex);
    fCalls.clear();
    fRefusals.clear();
    fSequences.clear();
    fDrops.clear();
}

void FaultState::AddCallFailure(int Function, uint32_t First, int32_t Count, int16_t Code)
{
    std::lock_guard lock(fMutex);
    if (Count == 0)
        return;
    // First counts from 1, with 0 treated as 1. First 3 and Count 2 store Skip 2 and Remaining 2,
    // so calls 3 and 4 fail.
    fCalls.push_back({Function, First > 0 ? First - 1 : 0, Count < 0 ? -1 : Count, Code});
}

bool FaultState::CallFails(int Function, int16_t& Code)
{
    std::lock_guard lock(fMutex);
    bool fails = false;
    for (CallRule& rule : fCalls) {
        if (rule.Function != Function)
            continue;
        // Every rule of the function counts the call, also when an earlier one fails it.
        if (rule.Skip > 0) {
            --rule.Skip;
        } else if (rule.Remaining != 0) {
            if (!fails)
                Code = rule.Code;
            fails = true;
            if (rule.Remaining > 0)
                --rule.Remaining;
        }
    }
    // Removes spent rules after the loop, as erasing inside it would invalidate the iteration.
    std::erase_if(fCalls, [](const CallRule& r) { return r.Remaining == 0; });
    return fails;
}

void FaultState::AddRefusal(const char* Camera, uint32_t Id, int64_t Value, int16_t Code)
{
    std::lock_guard lock(fMutex);
    fRefusals.push_back({Camera ? Camera : "", Id, Value, Code});
}

bool FaultState::Refused(const std::string& Camera, uint32_t Id, int64_t Value, int16_t& Code)
{
    std::lock_guard lock(fMutex);
    // The first match in order of adding decides the code. Refusals are not used up.
    for (const Refusal& r : fRefusals)
        if (r.Id == Id && r.Value == Value && Applies(r.Camera, Camera)) {
            Code = r.Code;
            return true;
        }
    return false;
}

void FaultState::SetSequenceStatus(const char* Camera, uint16_t Status, int32_t Count)
{
    std::lock_guard lock(fMutex);
    std::string camera = Camera ? Camera : "";
    // A new rule replaces the one with exactly this name, so Count 0 just removes it. A rule for
    // all cameras stays beside it.
    std::erase_if(fSequences, [&](const SequenceRule& r) { return r.Camera == camera; });
    if (Count != 0)
        fSequences.push_back({camera, Status, Count < 0 ? -1 : Count});
}

bool FaultState::SequenceFails(const std::string& Camera, uint16_t& Status)
{
    std::lock_guard lock(fMutex);
    // Only the first live match is used up, so an older rule goes first.
    for (SequenceRule& r : fSequences)
        if (Applies(r.Camera, Camera) && r.Remaining != 0) {
            Status = r.Status;
            if (r.Remaining > 0)
                --r.Remaining;
            return true;
        }
    return false;
}

void FaultState::SetFrameDropping(const char* Camera, uint32_t Every, int32_t Count)
{
    std::lock_guard lock(fMutex);
    std::string camera = Camera ? Camera : "";
    std::erase_if(fDrops, [&](const DropRule& r) { return r.Camera == camera; });
    if (Every > 0 && Count != 0)
        fDrops.push_back({camera, Every, Count < 0 ? -1 : Count});
}

bool FaultState::DropFrame(const std::string& Camera)
{
    std::lock_guard lock(fMutex);
    bool drop = false;
    // Each matching live rule counts the frame, even when another already drops it. With Every 3
    // and Count 2, frames 3 and 6 are dropped.
    for (DropRule& r : fDrops)
        if (Applies(r.Camera, Camera) && r.Remaining != 0 && ++r.Seen % r.Every == 0) {
            drop = true;
            if (r.Remaining > 0)
                --r.Remaining;
        }
    return drop;
}

} // namespace simdriver

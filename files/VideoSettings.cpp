/*
 * Keeps the process-wide defaults of the movie writer, which several threads may read and change.
 * The texts share one mutex and pass through Get and Put, which select the field by a member
 * pointer; the numbers are separate atomics. Each call is complete in itself, so two calls in a
 * row give no common snapshot. TWriteVideo copies frame rate, codec and quality when constructed,
 * but reads the option patterns when it builds its texts.
 */
#include "files/VideoSettings.h"

#include <atomic>
#include <mutex>

namespace VideoSettings {

namespace {

struct TTexts {
    std::mutex Lock;
    std::string LibAVPath;
    std::string LibAVFolder = "LibAV64";
    std::string Input = DefFFMpegInput;
    std::string OutputVBR = DefFFMpegOutputVBR;
    std::string OutputCBR = DefFFMpegOutputCBR;
    std::string Codec = "mpeg4";
    std::string Container = ".mp4";
};

TTexts& Texts() {
    // Built at the first call, which the language makes thread-safe, so initializers of other
    // static objects can use the settings too.
    static TTexts texts;
    return texts;
}

std::string Get(std::string TTexts::*Field) {
    std::lock_guard lock(Texts().Lock);
    // The copy is made while the lock is held; a reference would be read after its release.
    return Texts().*Field;
}

void Put(std::string TTexts::*Field, std::string Value) {
    std::lock_guard lock(Texts().Lock);
    // Value is already the function's own string, so the caller's copying happens outside the
    // lock.
    Texts().*Field = std::move(Value);
}

// Relaxed order is enough: each number stands alone and announces no other data.
std::atomic<std::int32_t> GThreadMode{0};
std::atomic<std::int32_t> GFrameRate{15};
std::atomic<std::int32_t> GBitrate{4096};
std::atomic<std::int32_t> GQuality{2};

}  // namespace

std::string LibAVPath() { return Get(&TTexts::LibAVPath); }
void SetLibAVPath(std::string Value) { Put(&TTexts::LibAVPath, std::move(Value)); }
std::string LibAVFolder() { return Get(&TTexts::LibAVFolder); }
void SetLibAVFolder(std::string Value) { Put(&TTexts::LibAVFolder, std::move(Value)); }
std::string FFMpegInput() { return Get(&TTexts::Input); }
void SetFFMpegInput(std::string Value) { Put(&TTexts::Input, std::move(Value)); }
std::string FFMpegOutputVBR() { return Get(&TTexts::OutputVBR); }
void SetFFMpegOutputVBR(std::string Value) { Put(&TTexts::OutputVBR, std::move(Value)); }
std::string FFMpegOutputCBR() { return Get(&TTexts::OutputCBR); }
void SetFFMpegOutputCBR(std::string Value) { Put(&TTexts::OutputCBR, std::move(Value)); }
std::string DefaultCodec() { return Get(&TTexts::Codec); }
void SetDefaultCodec(std::string Value) { Put(&TTexts::Codec, std::move(Value)); }
std::string DefaultContainer() { return Get(&TTexts::Container); }
void SetDefaultContainer(std::string Value) { Put(&TTexts::Container, std::move(Value)); }

std::int32_t FFMpegThreadMode() { return GThreadMode.load(std::memory_order_relaxed); }
void SetFFMpegThreadMode(std::int32_t Value) { GThreadMode.store(Value, std::memory_order_relaxed); }
std::int32_t DefaultFrameRate() { return GFrameRate.load(std::memory_order_relaxed); }
void SetDefaultFrameRate(std::int32_t Value) { GFrameRate.store(Value, std::memory_order_relaxed); }
std::int32_t DefaultBitrate() { return GBitrate.load(std::memory_order_relaxed); }
void SetDefaultBitrate(std::int32_t Value) { GBitrate.store(Value, std::memory_order_relaxed); }
std::int32_t DefaultQuality() { return GQuality.load(std::memory_order_relaxed); }
void SetDefaultQuality(std::int32_t Value) { GQuality.store(Value, std::memory_order_relaxed); }

}  // namespace VideoSettings

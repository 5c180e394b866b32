// The physical image model of the simulated cameras.
//
// A scene gives every sensor pixel a photon flux in electrons per second (for a
// colour sensor already filtered through the colour mosaic). For one exposure the
// model turns the scene into the mean and the noise of every binned pixel:
//   mean  = offset + electrons / gain                       (ADU)
//   sigma = sqrt(electrons / gain^2 + (read noise / gain)^2) (ADU)
// so that the variance of a pixel is (mean - offset) / gain + read noise^2 in ADU.
// Rendering a frame adds standard-normal samples from a fixed table, read in
// contiguous windows from a random position per row, and clips to the
// converter's range. The scene moves sideways with time; the shift wraps around
// the sensor, and the scene is built periodic in that direction so that no seam
// shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace simdriver {

// A small, fast generator (xorshift64*), good enough for noise positions.
class Rng {
public:
    explicit Rng(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
    void Seed(uint64_t seed) { fState = seed ? seed : 0x9E3779B97F4A7C15ull; }
    uint64_t Next()
    {
        fState ^= fState >> 12;
        fState ^= fState << 25;
        fState ^= fState >> 27;
        return fState * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    double NextDouble() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    uint64_t fState;
};

// Standard-normal samples with exactly zero mean and unit variance over the table.
class NoiseTable {
public:
    // Span: number of distinct start positions; Pad: the longest window read.
    NoiseTable(uint64_t Seed, size_t Span, size_t Pad);
    size_t Span() const { return fSpan; }
    size_t Pad() const { return fPad; }
    const float* Window(size_t Offset) const { return fSamples.data() + (Offset % fSpan); }

private:
    size_t fSpan;
    size_t fPad;
    std::vector<float> fSamples;
};

// A block of floats taken straight from the system with transparent huge pages
// advised: the maps below are large, and first touching them page by page can cost
// more than computing them.
class FloatBlock {
public:
    FloatBlock() = default;
    ~FloatBlock();
    FloatBlock(const FloatBlock&) = delete;
    FloatBlock& operator=(const FloatBlock&) = delete;
    // Makes room for Count values; what the block held is lost.
    void Resize(size_t Count);
    float* data() { return fData; }
    const float* data() const { return fData; }
    size_t size() const { return fCount; }
    float& operator[](size_t I) { return fData[I]; }
    float operator[](size_t I) const { return fData[I]; }
    float* begin() { return fData; }
    float* end() { return fData + fCount; }

private:
    float* fData = nullptr;
    size_t fCount = 0;
    size_t fBytes = 0; // mapped
};

enum class SceneKind : uint8_t {
    Pattern, // a structured scene of soft blobs and small spots on a modulated background
    Flat,    // an evenly lit field
};

struct SceneSpec {
    SceneKind Kind = SceneKind::Pattern;
    double PeakFlux = 300000.0;    // electrons per second of the brightest parts (Flat: the level)
    double Rgb[3] = {1.0, 1.0, 1.0}; // relative flux of red, green and blue (Flat scene; colour weights)
    uint64_t Seed = 1;

    bool operator==(const SceneSpec& Other) const;
};

// Colour mosaic of a sensor, by the driver's colour-mode values: 0 none, 1 reserved
// (treated as none), 2 RGGB, 3 GRBG, 4 GBRG, 5 BGGR.
int MosaicChannel(uint16_t ColorMode, uint32_t X, uint32_t Y); // 0 red, 1 green, 2 blue, -1 monochrome

// Flux of every sensor pixel, row by row.
class SceneMap {
public:
    void Build(uint32_t Width, uint32_t Height, uint16_t ColorMode, const SceneSpec& Spec);
    bool Matches(uint32_t Width, uint32_t Height, uint16_t ColorMode, const SceneSpec& Spec) const;
    uint32_t Width() const { return fWidth; }
    uint32_t Height() const { return fHeight; }
    const float* Row(uint32_t Y) const { return fFlux.data() + size_t(Y) * fWidth; }

private:
    uint32_t fWidth = 0;
    uint32_t fHeight = 0;
    uint16_t fColorMode = 0;
    SceneSpec fSpec;
    bool fBuilt = false;
    FloatBlock fFlux;
};

// The settings of one exposure that the pixel statistics depend on.
struct ExposureSpec {
    double ExposureSeconds = 0.0;
    double Gain = 1.0;         // electrons per ADU (effective, after any multiplication)
    double Offset = 0.0;       // ADU
    double ReadNoise = 0.0;    // electrons
    double FullWell = 1e9;     // electrons per sensor pixel
    uint32_t MaxValue = 65535; // largest ADU the converter gives
    uint16_t BinX = 1;
    uint16_t BinY = 1;
    uint16_t PhaseX = 0; // first sensor column of the binned grid
    uint16_t PhaseY = 0;

    bool operator==(const ExposureSpec& Other) const = default;
};

// The mean of every binned pixel for one exposure, over the whole sensor; the
// noise follows from the mean when a frame is rendered.
class FrameModel {
public:
    void Build(const SceneMap& Scene, const ExposureSpec& Spec);
    bool Matches(const ExposureSpec& Spec) const { return fBuilt && Spec == fSpec; }
    uint32_t Width() const { return fWidth; }
    uint32_t Height() const { return fHeight; }
    const ExposureSpec& Spec() const { return fSpec; }

    // Renders the window of W x H binned pixels whose top-left corner is (X0, Y0) of
    // the binned grid, with the scene shifted left by ShiftX binned pixels (wrapping),
    // into Out (W x H 16-bit values, row after row).
    void Render(uint16_t* Out, uint32_t X0, uint32_t Y0, uint32_t W, uint32_t H, uint32_t ShiftX,
                const NoiseTable& Noise, Rng& Random) const;

    // Expected mean of a binned pixel without noise; above MaxValue when it saturates.
    float Mean(uint32_t X, uint32_t Y) const { return fMean[size_t(Y) * fWidth + X]; }

private:
    ExposureSpec fSpec;
    bool fBuilt = false;
    uint32_t fWidth = 0;
    uint32_t fHeight = 0;
    FloatBlock fMean;
};

// The constants of the noise of one exposure: variance = (mean - Offset) * InvGain + ReadVariance.
struct NoiseSpec {
    float Offset;
    float InvGain;
    float ReadVariance;
    float MaxValue;
};

// The innermost loop: Out[i] = clip(round(Mean[i] + sigma(Mean[i]) * Z[i]), 0, MaxValue).
void RenderRun(uint16_t* Out, const float* Mean, const float* Z, size_t N, const NoiseSpec& Noise);

// The scene of a sensor, built once per process for each sensor and scene.
std::shared_ptr<const SceneMap> SharedScene(uint32_t Width, uint32_t Height, uint16_t ColorMode,
                                            const SceneSpec& Spec);

} // namespace simdriver

#include "simdriver/ImageModel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

#include <sys/mman.h>

namespace simdriver {

FloatBlock::~FloatBlock()
{
    if (fData)
        munmap(fData, fBytes);
}

void FloatBlock::Resize(size_t Count)
{
    if (Count * sizeof(float) <= fBytes) {
        fCount = Count;
        return;
    }
    if (fData)
        munmap(fData, fBytes);
    fData = nullptr;
    fCount = fBytes = 0;
    if (Count == 0)
        return;
    constexpr size_t kHugePage = size_t(2) << 20;
    size_t bytes = (Count * sizeof(float) + kHugePage - 1) / kHugePage * kHugePage;
    // Huge pages need aligned addresses: map a page more and give back the slack.
    void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    if (aligned + bytes < start + bytes + kHugePage)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + kHugePage - aligned);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    fData = reinterpret_cast<float*>(aligned);
    fBytes = bytes;
    fCount = Count;
}

NoiseTable::NoiseTable(uint64_t Seed, size_t Span, size_t Pad)
    : fSpan(std::max<size_t>(Span, 1)), fPad(Pad), fSamples(fSpan + Pad)
{
    Rng random(Seed);
    // Box-Muller pairs over the distinct part of the table.
    for (size_t i = 0; i < fSpan; i += 2) {
        double u1 = random.NextDouble();
        double u2 = random.NextDouble();
        if (u1 < 1e-300)
            u1 = 1e-300;
        double r = std::sqrt(-2.0 * std::log(u1));
        fSamples[i] = float(r * std::cos(2.0 * std::numbers::pi * u2));
        if (i + 1 < fSpan)
            fSamples[i + 1] = float(r * std::sin(2.0 * std::numbers::pi * u2));
    }
    // Exactly zero mean and unit variance, so that measured noise is the model's noise.
    double sum = 0.0;
    for (size_t i = 0; i < fSpan; ++i)
        sum += fSamples[i];
    double mean = sum / double(fSpan);
    double squares = 0.0;
    for (size_t i = 0; i < fSpan; ++i) {
        double d = fSamples[i] - mean;
        squares += d * d;
    }
    double scale = squares > 0.0 ? 1.0 / std::sqrt(squares / double(fSpan)) : 1.0;
    for (size_t i = 0; i < fSpan; ++i)
        fSamples[i] = float((fSamples[i] - mean) * scale);
    // The padding repeats the start, so that every window is contiguous.
    for (size_t i = 0; i < Pad; ++i)
        fSamples[fSpan + i] = fSamples[i % fSpan];
}

bool SceneSpec::operator==(const SceneSpec& Other) const
{
    return Kind == Other.Kind && PeakFlux == Other.PeakFlux && Rgb[0] == Other.Rgb[0] && Rgb[1] == Other.Rgb[1] &&
           Rgb[2] == Other.Rgb[2] && Seed == Other.Seed;
}

int MosaicChannel(uint16_t ColorMode, uint32_t X, uint32_t Y)
{
    // Channel of each 2 x 2 cell position (row-major: top-left, top-right, bottom-left, bottom-right).
    static constexpr int kCells[4][4] = {
        {0, 1, 1, 2}, // RGGB
        {1, 0, 2, 1}, // GRBG
        {1, 2, 0, 1}, // GBRG
        {2, 1, 1, 0}, // BGGR
    };
    if (ColorMode < 2 || ColorMode > 5)
        return -1;
    return kCells[ColorMode - 2][(Y & 1) * 2 + (X & 1)];
}

namespace {

struct Blob {
    double X, Y, Sigma, Amplitude;
    double Weight[4]; // red, green, blue, monochrome
};

// Adds a Gaussian blob. The profile is separable, so one exponential per row and
// column serves the whole box.
void AddBlob(FloatBlock& Flux, uint32_t Width, uint32_t Height, uint16_t ColorMode, const Blob& B)
{
    int radius = int(std::ceil(3.5 * B.Sigma));
    int cx = int(std::floor(B.X));
    int cy = int(std::floor(B.Y));
    double inv = 1.0 / (2.0 * B.Sigma * B.Sigma);
    std::vector<float> gx(size_t(2 * radius + 1));
    for (int dx = -radius; dx <= radius; ++dx) {
        double ex = double(cx + dx) + 0.5 - B.X;
        gx[size_t(dx + radius)] = float(std::exp(-ex * ex * inv));
    }
    for (int dy = -radius; dy <= radius; ++dy) {
        int y = cy + dy;
        if (y < 0 || y >= int(Height))
            continue;
        double ey = double(y) + 0.5 - B.Y;
        double gy = B.Amplitude * std::exp(-ey * ey * inv);
        // The filter weight of even and of odd columns on this row.
        int even = MosaicChannel(ColorMode, 0, uint32_t(y)), odd = MosaicChannel(ColorMode, 1, uint32_t(y));
        float weight[2] = {float(gy * B.Weight[even < 0 ? 3 : even]), float(gy * B.Weight[odd < 0 ? 3 : odd])};
        float* row = Flux.data() + size_t(y) * Width;
        // Sideways the scene wraps around, so that it can move without a seam.
        int x = ((cx - radius) % int(Width) + int(Width)) % int(Width);
        for (int dx = -radius; dx <= radius; ++dx) {
            row[x] += gx[size_t(dx + radius)] * weight[x & 1];
            if (++x == int(Width))
                x = 0;
        }
    }
}

} // namespace

bool SceneMap::Matches(uint32_t Width, uint32_t Height, uint16_t ColorMode, const SceneSpec& Spec) const
{
    return fBuilt && Width == fWidth && Height == fHeight && ColorMode == fColorMode && Spec == fSpec;
}

void SceneMap::Build(uint32_t Width, uint32_t Height, uint16_t ColorMode, const SceneSpec& Spec)
{
    if (Matches(Width, Height, ColorMode, Spec))
        return;
    fWidth = Width;
    fHeight = Height;
    fColorMode = ColorMode;
    fSpec = Spec;
    fBuilt = true;
    size_t count = size_t(Width) * Height;
    fFlux.Resize(count);
    std::fill(fFlux.begin(), fFlux.end(), 0.0f);
    if (count == 0)
        return;

    // Filter weights of a colour: red, green, blue and, for a sensor without
    // mosaic, their mean.
    auto weights = [&](const double Colour[3], double Out[4]) {
        for (int c = 0; c < 3; ++c)
            Out[c] = Colour[c] * Spec.Rgb[c];
        Out[3] = (Out[0] + Out[1] + Out[2]) / 3.0;
    };
    static constexpr double kWhite[3] = {1.0, 1.0, 1.0};
    double white[4];
    weights(kWhite, white);
    auto rowWeights = [&](uint32_t Y, double Scale, float Out[2]) {
        int even = MosaicChannel(ColorMode, 0, Y), odd = MosaicChannel(ColorMode, 1, Y);
        Out[0] = float(Scale * white[even < 0 ? 3 : even]);
        Out[1] = float(Scale * white[odd < 0 ? 3 : odd]);
    };

    if (Spec.Kind == SceneKind::Flat) {
        for (uint32_t y = 0; y < Height; ++y) {
            float w[2];
            rowWeights(y, Spec.PeakFlux, w);
            float* row = fFlux.data() + size_t(y) * Width;
            for (uint32_t x = 0; x < Width; ++x)
                row[x] = w[x & 1];
        }
        return;
    }

    const double peak = Spec.PeakFlux;
    // Background: a soft modulation with a whole number of periods across the width.
    std::vector<float> column(Width);
    for (uint32_t x = 0; x < Width; ++x)
        column[x] = float(1.0 + 0.35 * std::sin(2.0 * std::numbers::pi * 3.0 * (double(x) + 0.5) / double(Width)));
    for (uint32_t y = 0; y < Height; ++y) {
        float w[2];
        rowWeights(y, 0.06 * peak * (0.75 + 0.5 * (double(y) + 0.5) / double(Height)), w);
        float* row = fFlux.data() + size_t(y) * Width;
        for (uint32_t x = 0; x < Width; ++x)
            row[x] = column[x] * w[x & 1];
    }

    static constexpr double kPalette[][3] = {
        {1.0, 1.0, 1.0}, {1.0, 0.25, 0.2}, {0.25, 1.0, 0.25}, {0.2, 0.35, 1.0},
        {1.0, 0.9, 0.2}, {0.2, 0.9, 1.0}, {1.0, 0.3, 0.9},
    };
    constexpr int kPaletteSize = int(sizeof(kPalette) / sizeof(kPalette[0]));
    Rng random(Spec.Seed * 0x9E3779B97F4A7C15ull + 17);
    const double size = double(std::min(Width, Height));

    // Soft cells of several sizes and colours.
    for (int k = 0; k < 24; ++k) {
        Blob b;
        b.X = random.NextDouble() * Width;
        b.Y = random.NextDouble() * Height;
        b.Sigma = std::max(1.5, size * (0.01 + 0.04 * random.NextDouble()));
        b.Amplitude = peak * (0.3 + 0.55 * random.NextDouble());
        weights(kPalette[k % kPaletteSize], b.Weight);
        AddBlob(fFlux, Width, Height, ColorMode, b);
    }
    // Small sharp spots, for focusing.
    int spots = std::max(8, int(double(count) / 20000.0));
    for (int k = 0; k < spots; ++k) {
        Blob b;
        b.X = random.NextDouble() * Width;
        b.Y = random.NextDouble() * Height;
        b.Sigma = 1.2;
        b.Amplitude = peak * (0.4 + 0.5 * random.NextDouble());
        weights(kPalette[k % kPaletteSize], b.Weight);
        AddBlob(fFlux, Width, Height, ColorMode, b);
    }
    const float limit = float(peak);
    for (float& f : fFlux)
        f = std::min(f, limit);
}

namespace {

// A few scenes are kept for the life of the library, so that cameras made again at
// the next initialisation find theirs ready. At namespace scope, so that they are
// made when the library loads and destroyed only after the driver state, whose
// destruction ends the threads that use them.
std::mutex gSceneMutex;
std::vector<std::shared_ptr<const SceneMap>> gScenes;

} // namespace

std::shared_ptr<const SceneMap> SharedScene(uint32_t Width, uint32_t Height, uint16_t ColorMode,
                                            const SceneSpec& Spec)
{
    std::lock_guard lock(gSceneMutex);
    std::vector<std::shared_ptr<const SceneMap>>& cache = gScenes;
    for (const std::shared_ptr<const SceneMap>& scene : cache)
        if (scene->Matches(Width, Height, ColorMode, Spec))
            return scene;
    auto scene = std::make_shared<SceneMap>();
    scene->Build(Width, Height, ColorMode, Spec);
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    cache.push_back(scene);
    return scene;
}

void FrameModel::Build(const SceneMap& Scene, const ExposureSpec& Spec)
{
    if (Matches(Spec))
        return;
    fSpec = Spec;
    fBuilt = false; // until it is whole: a model that could not get its memory is made again
    const uint32_t bx = std::max<uint16_t>(Spec.BinX, 1);
    const uint32_t by = std::max<uint16_t>(Spec.BinY, 1);
    const uint32_t px = std::min<uint32_t>(Spec.PhaseX, Scene.Width());
    const uint32_t py = std::min<uint32_t>(Spec.PhaseY, Scene.Height());
    fWidth = (Scene.Width() - px) / bx;
    fHeight = (Scene.Height() - py) / by;
    fMean.Resize(size_t(fWidth) * fHeight);

    const float t = float(std::max(0.0, Spec.ExposureSeconds));
    const float fullWell = float(Spec.FullWell);
    const float invGain = float(1.0 / (Spec.Gain > 0.0 ? Spec.Gain : 1.0));
    const float offset = float(Spec.Offset);
    const float maxValue = float(Spec.MaxValue);
    // A saturated pixel lies so far above the converter's range that its noise
    // never brings it back into it.
    const float saturated = 4.0f * maxValue + 1024.0f;
    std::vector<float> electrons(fWidth);
    for (uint32_t y = 0; y < fHeight; ++y) {
        std::fill(electrons.begin(), electrons.end(), 0.0f);
        for (uint32_t j = 0; j < by; ++j) {
            const float* row = Scene.Row(py + y * by + j) + px;
            if (bx == 1) {
                for (uint32_t x = 0; x < fWidth; ++x)
                    electrons[x] += std::min(row[x] * t, fullWell);
            } else {
                for (uint32_t x = 0; x < fWidth; ++x) {
                    const float* cell = row + size_t(x) * bx;
                    float e = 0.0f;
                    for (uint32_t i = 0; i < bx; ++i)
                        e += std::min(cell[i] * t, fullWell);
                    electrons[x] += e;
                }
            }
        }
        float* mean = fMean.data() + size_t(y) * fWidth;
        for (uint32_t x = 0; x < fWidth; ++x) {
            float m = offset + electrons[x] * invGain;
            mean[x] = m >= maxValue ? saturated : m;
        }
    }
    fBuilt = true;
}

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define SIMDRIVER_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define SIMDRIVER_WIDE_VECTORS
#endif

SIMDRIVER_WIDE_VECTORS
void RenderRun(uint16_t* __restrict Out, const float* __restrict Mean, const float* __restrict Z, size_t N,
               const NoiseSpec& Noise)
{
    const float offset = Noise.Offset, invGain = Noise.InvGain, readVariance = Noise.ReadVariance;
    const float maxValue = Noise.MaxValue;
    for (size_t i = 0; i < N; ++i) {
        float m = Mean[i];
        float variance = (m - offset) * invGain + readVariance;
        variance = variance > 0.0f ? variance : 0.0f;
        float v = m + std::sqrt(variance) * Z[i] + 0.5f;
        v = v < 0.0f ? 0.0f : v;
        v = v > maxValue ? maxValue : v;
        Out[i] = uint16_t(int32_t(v));
    }
}

void FrameModel::Render(uint16_t* Out, uint32_t X0, uint32_t Y0, uint32_t W, uint32_t H, uint32_t ShiftX,
                        const NoiseTable& Noise, Rng& Random) const
{
    if (!fBuilt || fWidth == 0 || W == 0)
        return;
    const double gain = fSpec.Gain > 0.0 ? fSpec.Gain : 1.0;
    const NoiseSpec noise{float(fSpec.Offset), float(1.0 / gain),
                          float((fSpec.ReadNoise / gain) * (fSpec.ReadNoise / gain)), float(fSpec.MaxValue)};
    for (uint32_t r = 0; r < H; ++r) {
        const float* mean = fMean.data() + size_t(Y0 + r) * fWidth;
        const float* z = Noise.Window(size_t(Random.Next() >> 16));
        uint16_t* out = Out + size_t(r) * W;
        uint32_t x = uint32_t((uint64_t(X0) + ShiftX) % fWidth);
        uint32_t first = std::min(W, fWidth - x);
        RenderRun(out, mean + x, z, first, noise);
        // The rest of the row wraps to the start of the grid.
        if (first < W)
            RenderRun(out + first, mean, z + first, W - first, noise);
    }
}

} // namespace simdriver

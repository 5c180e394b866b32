#include "simdriver/ImageModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace simdriver {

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

void AddBlob(std::vector<float>& Flux, std::vector<uint8_t>& Channel, uint32_t Width, uint32_t Height, const Blob& B)
{
    int radius = int(std::ceil(4.0 * B.Sigma));
    int cx = int(std::floor(B.X));
    int cy = int(std::floor(B.Y));
    double inv = 1.0 / (2.0 * B.Sigma * B.Sigma);
    for (int dy = -radius; dy <= radius; ++dy) {
        int y = cy + dy;
        if (y < 0 || y >= int(Height))
            continue;
        double ey = double(y) + 0.5 - B.Y;
        for (int dx = -radius; dx <= radius; ++dx) {
            // Sideways the scene wraps around, so that it can move without a seam.
            int x = ((cx + dx) % int(Width) + int(Width)) % int(Width);
            double ex = double(cx + dx) + 0.5 - B.X;
            double g = std::exp(-(ex * ex + ey * ey) * inv);
            size_t i = size_t(y) * Width + size_t(x);
            Flux[i] += float(B.Amplitude * g * B.Weight[Channel[i]]);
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
    fFlux.assign(count, 0.0f);
    if (count == 0)
        return;

    // Which filter lies on each pixel: 0..2 colour, 3 none.
    std::vector<uint8_t> channel(count);
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x) {
            int c = MosaicChannel(ColorMode, x, y);
            channel[size_t(y) * Width + x] = uint8_t(c < 0 ? 3 : c);
        }
    auto weights = [&](const double Colour[3], double Out[4]) {
        for (int c = 0; c < 3; ++c)
            Out[c] = Colour[c] * Spec.Rgb[c];
        Out[3] = (Out[0] + Out[1] + Out[2]) / 3.0;
    };

    if (Spec.Kind == SceneKind::Flat) {
        static constexpr double kWhite[3] = {1.0, 1.0, 1.0};
        double w[4];
        weights(kWhite, w);
        for (size_t i = 0; i < count; ++i)
            fFlux[i] = float(Spec.PeakFlux * w[channel[i]]);
        return;
    }

    const double peak = Spec.PeakFlux;
    // Background: a soft modulation with a whole number of periods across the width.
    {
        static constexpr double kWhite[3] = {1.0, 1.0, 1.0};
        double w[4];
        weights(kWhite, w);
        std::vector<double> column(Width);
        for (uint32_t x = 0; x < Width; ++x)
            column[x] = 1.0 + 0.35 * std::sin(2.0 * std::numbers::pi * 3.0 * (double(x) + 0.5) / double(Width));
        for (uint32_t y = 0; y < Height; ++y) {
            double row = 0.06 * peak * (0.75 + 0.5 * (double(y) + 0.5) / double(Height));
            for (uint32_t x = 0; x < Width; ++x) {
                size_t i = size_t(y) * Width + x;
                fFlux[i] = float(row * column[x] * w[channel[i]]);
            }
        }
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
        AddBlob(fFlux, channel, Width, Height, b);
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
        AddBlob(fFlux, channel, Width, Height, b);
    }
    const float limit = float(peak);
    for (float& f : fFlux)
        f = std::min(f, limit);
}

void FrameModel::Build(const SceneMap& Scene, const ExposureSpec& Spec)
{
    if (Matches(Spec))
        return;
    fSpec = Spec;
    fBuilt = true;
    const uint32_t bx = std::max<uint16_t>(Spec.BinX, 1);
    const uint32_t by = std::max<uint16_t>(Spec.BinY, 1);
    const uint32_t px = std::min<uint32_t>(Spec.PhaseX, Scene.Width());
    const uint32_t py = std::min<uint32_t>(Spec.PhaseY, Scene.Height());
    fWidth = (Scene.Width() - px) / bx;
    fHeight = (Scene.Height() - py) / by;
    size_t count = size_t(fWidth) * fHeight;
    fMean.assign(count, 0.0f);
    fSigma.assign(count, 0.0f);

    const double t = std::max(0.0, Spec.ExposureSeconds);
    const double gain = Spec.Gain > 0.0 ? Spec.Gain : 1.0;
    const double readVar = (Spec.ReadNoise / gain) * (Spec.ReadNoise / gain);
    const double maxValue = double(Spec.MaxValue);
    std::vector<double> electrons(fWidth);
    for (uint32_t y = 0; y < fHeight; ++y) {
        std::fill(electrons.begin(), electrons.end(), 0.0);
        for (uint32_t j = 0; j < by; ++j) {
            const float* row = Scene.Row(py + y * by + j) + px;
            for (uint32_t x = 0; x < fWidth; ++x) {
                const float* cell = row + size_t(x) * bx;
                double e = 0.0;
                for (uint32_t i = 0; i < bx; ++i)
                    e += std::min(double(cell[i]) * t, Spec.FullWell);
                electrons[x] += e;
            }
        }
        float* mean = fMean.data() + size_t(y) * fWidth;
        float* sigma = fSigma.data() + size_t(y) * fWidth;
        for (uint32_t x = 0; x < fWidth; ++x) {
            double m = Spec.Offset + electrons[x] / gain;
            if (m >= maxValue) {
                mean[x] = float(maxValue);
                sigma[x] = 0.0f;
            } else {
                mean[x] = float(m);
                sigma[x] = float(std::sqrt(electrons[x] / (gain * gain) + readVar));
            }
        }
    }
}

void RenderRun(uint16_t* __restrict Out, const float* __restrict Mean, const float* __restrict Sigma,
               const float* __restrict Z, size_t N, float MaxValue)
{
    for (size_t i = 0; i < N; ++i) {
        float v = Mean[i] + Sigma[i] * Z[i] + 0.5f;
        v = v < 0.0f ? 0.0f : v;
        v = v > MaxValue ? MaxValue : v;
        Out[i] = uint16_t(int32_t(v));
    }
}

void FrameModel::Render(uint16_t* Out, uint32_t X0, uint32_t Y0, uint32_t W, uint32_t H, uint32_t ShiftX,
                        const NoiseTable& Noise, Rng& Random) const
{
    if (!fBuilt || fWidth == 0 || W == 0)
        return;
    const float maxValue = float(fSpec.MaxValue);
    for (uint32_t r = 0; r < H; ++r) {
        const size_t base = size_t(Y0 + r) * fWidth;
        const float* mean = fMean.data() + base;
        const float* sigma = fSigma.data() + base;
        const float* z = Noise.Window(size_t(Random.Next() >> 16));
        uint16_t* out = Out + size_t(r) * W;
        uint32_t x = uint32_t((uint64_t(X0) + ShiftX) % fWidth);
        uint32_t first = std::min(W, fWidth - x);
        RenderRun(out, mean + x, sigma + x, z, first, maxValue);
        // The rest of the row wraps to the start of the grid.
        for (uint32_t done = first; done < W;) {
            uint32_t n = std::min(W - done, fWidth);
            RenderRun(out + done, mean, sigma, z + done, n, maxValue);
            done += n;
        }
    }
}

} // namespace simdriver

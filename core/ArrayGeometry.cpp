#include "core/ArrayGeometry.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

namespace {

// A pixel of N bytes that moves as one value.
template <int N>
struct TPixel {
    std::uint8_t b[N];
};

// Exchanges len bytes of a and b (which do not overlap) without a buffer.
void SwapBytes(std::uint8_t* a, std::uint8_t* b, std::int64_t len) {
    std::int64_t i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::memcpy(a + i, &y, 8);
        std::memcpy(b + i, &x, 8);
    }
    for (; i < len; ++i) std::swap(a[i], b[i]);
}

// 16 bytes of pixels of `Size` bytes in reverse pixel order.
template <int Size>
__m128i ReversePixels(__m128i v) {
    if constexpr (Size == 8) return _mm_shuffle_epi32(v, 0x4E);
    if constexpr (Size == 4) return _mm_shuffle_epi32(v, 0x1B);
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, 0x4E), 0x1B), 0x1B);
    if constexpr (Size == 1) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return v;
}

// Reverses the order of n pixels in place. Pixels of 1, 2, 4 and 8 bytes go 16
// bytes at a time from both ends, each 16 bytes reversed in a register.
template <typename P>
void ReverseInPlace(P* row, std::int64_t n) {
    std::int64_t i = 0, j = n - 1;
    if constexpr (std::is_integral_v<P>) {
        constexpr std::int64_t lanes = 16 / sizeof(P);
        for (; j - i + 1 >= 2 * lanes; i += lanes, j -= lanes) {
            auto* front = reinterpret_cast<__m128i*>(row + i);
            auto* back = reinterpret_cast<__m128i*>(row + j - lanes + 1);
            const __m128i a = ReversePixels<sizeof(P)>(_mm_loadu_si128(front));
            const __m128i b = ReversePixels<sizeof(P)>(_mm_loadu_si128(back));
            _mm_storeu_si128(front, b);
            _mm_storeu_si128(back, a);
        }
    }
    for (; i < j; ++i, --j) std::swap(row[i], row[j]);
}

// Transposes eight rows of eight 16-bit pixels: r[k] := column k.
inline void Transpose8x8(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Calls op.template Run<P>() with P the one-value type of `pixelSize` bytes,
// or op.Bytes() for pixel sizes without one.
template <typename Op>
void WithPixelType(std::int32_t pixelSize, Op& op) {
    switch (pixelSize) {
    case 1: op.template Run<std::uint8_t>(); break;
    case 2: op.template Run<std::uint16_t>(); break;
    case 3: op.template Run<TPixel<3>>(); break;
    case 4: op.template Run<std::uint32_t>(); break;
    case 6: op.template Run<TPixel<6>>(); break;
    case 8: op.template Run<std::uint64_t>(); break;
    case 12: op.template Run<TPixel<12>>(); break;
    case 16: op.template Run<TPixel<16>>(); break;
    default: op.Bytes(); break;
    }
}

bool Usable(const TArray& a) { return a.IsValid() && a.IsAllocated(); }

bool Overlap(const TArray& a, const TArray& b) {
    const auto* pa = static_cast<const std::uint8_t*>(a.Data());
    const auto* pb = static_cast<const std::uint8_t*>(b.Data());
    return pa < pb + b.DataSize() && pb < pa + a.DataSize();
}

// The two arrays of a flip: the same shape; either the same memory or none shared.
bool FlipFits(const TArray& src, const TArray& dst) {
    if (!Usable(src) || !Usable(dst) || !src.IdenticalTo(dst)) return false;
    return src.SameDataAs(dst) || !Overlap(src, dst);
}

// Reverses the pixel order of every row.
struct TReverseRows {
    std::uint8_t* s;
    std::uint8_t* d;
    std::int64_t rows, xs;
    std::int32_t ps;

    template <typename P>
    void Run() {
        for (std::int64_t r = 0; r < rows; ++r) {
            P* drow = reinterpret_cast<P*>(d + r * xs * ps);
            if (s == d) {
                ReverseInPlace(drow, xs);
            } else {
                const P* srow = reinterpret_cast<const P*>(s + r * xs * ps);
                for (std::int64_t i = 0; i < xs; ++i) drow[i] = srow[xs - 1 - i];
            }
        }
    }
    void Bytes() {
        for (std::int64_t r = 0; r < rows; ++r) {
            std::uint8_t* drow = d + r * xs * ps;
            const std::uint8_t* srow = s + r * xs * ps;
            for (std::int64_t i = 0, j = xs - 1; i <= j; ++i, --j) {
                if (s == d) {
                    if (i != j) SwapBytes(drow + i * ps, drow + j * ps, ps);
                } else {
                    std::memcpy(drow + i * ps, srow + j * ps, std::size_t(ps));
                    std::memcpy(drow + j * ps, srow + i * ps, std::size_t(ps));
                }
            }
        }
    }
};

// Pixels of one source frame (xs × ys) into a target frame of ys × xs: the
// pixel at (x, y) goes to row x (xs - 1 - x with FlipRowsOut) and column y
// (ys - 1 - y with FlipColsOut). The source is taken in square tiles: the rows
// of a tile are copied into a small buffer, and the buffer's columns are
// written as runs of target rows. Reading the tile's column straight from the
// image would touch rows a power of two apart, which share cache sets and
// evict each other before the next column is read.
template <bool FlipRowsOut, bool FlipColsOut>
struct TTransposeFrames {
    static constexpr std::int64_t SuperTile = 256;  // pixels a side, a multiple of every tile

    const std::uint8_t* s;
    std::uint8_t* d;
    std::int64_t xs, ys;
    const TArray* src;
    const TArray* dst;
    std::int32_t ps;

    template <std::int64_t tile, std::int64_t pixelBytes, typename Move>
    void Frames(std::uint8_t* buffer, Move move) {
        const std::int64_t srcFrameBytes = xs * ys * pixelBytes;
        for (std::int32_t t = 0; t < src->TSize(); ++t)
            for (std::int32_t z = 0; z < src->ZSize(); ++z) {
                const std::uint8_t* sf = s + (std::int64_t(t) * src->ZSize() + z) * srcFrameBytes;
                std::uint8_t* df = d + (std::int64_t(t) * dst->ZSize() + z) * srcFrameBytes;
                // Super tiles keep the pages of the source rows and target rows
                // that one of them touches within the translation cache.
                for (std::int64_t sy = 0; sy < ys; sy += SuperTile)
                for (std::int64_t sx = 0; sx < xs; sx += SuperTile)
                for (std::int64_t y0 = sy; y0 < std::min(ys, sy + SuperTile); y0 += tile) {
                    const std::int64_t h = std::min(ys - y0, tile);
                    for (std::int64_t x0 = sx; x0 < std::min(xs, sx + SuperTile); x0 += tile) {
                        const std::int64_t w = std::min(xs - x0, tile);
                        // a whole tile's rows are copies of a fixed size, which the compiler inlines
                        for (std::int64_t j = 0; j < h; ++j) {
                            std::uint8_t* to = buffer + j * tile * pixelBytes;
                            const std::uint8_t* from = sf + ((y0 + j) * xs + x0) * pixelBytes;
                            if (w == tile) std::memcpy(to, from, std::size_t(tile * pixelBytes));
                            else std::memcpy(to, from, std::size_t(w * pixelBytes));
                        }
                        if (pixelBytes == 2 && w == tile && h == tile && tile % 8 == 0) {
                            FullTile16(buffer, tile, df, x0, y0);
                            continue;
                        }
                        for (std::int64_t i = 0; i < w; ++i) {
                            const std::int64_t x = x0 + i;
                            const std::int64_t row = FlipRowsOut ? xs - 1 - x : x;
                            // the target row's run for this tile, in the order of y
                            std::uint8_t* run = df + row * ys * pixelBytes;
                            for (std::int64_t j = 0; j < h; ++j) {
                                const std::int64_t col = FlipColsOut ? ys - 1 - (y0 + j) : y0 + j;
                                move(run, col, buffer, j * tile + i);
                            }
                        }
                    }
                }
            }
    }

    // A whole tile of 16-bit pixels from the buffer, eight by eight through
    // registers; the eight target rows of a band are written in full before
    // the next band starts.
    void FullTile16(const std::uint8_t* buffer, std::int64_t tile, std::uint8_t* df, std::int64_t x0,
                    std::int64_t y0) const {
        const auto* b = reinterpret_cast<const std::uint16_t*>(buffer);
        auto* out = reinterpret_cast<std::uint16_t*>(df);
        for (std::int64_t i = 0; i < tile; i += 8)
            for (std::int64_t j = 0; j < tile; j += 8) {
                __m128i r[8];
                for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + (j + k) * tile + i));
                Transpose8x8(r);
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t x = x0 + i + k;
                    const std::int64_t row = FlipRowsOut ? xs - 1 - x : x;
                    const std::int64_t col = FlipColsOut ? ys - 1 - (y0 + j + 7) : y0 + j;
                    const __m128i v = FlipColsOut ? ReversePixels<2>(r[k]) : r[k];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + row * ys + col), v);
                }
            }
    }

    template <typename P>
    void Run() {
        // tiles of 32 KiB at most
        constexpr std::int64_t tile = sizeof(P) <= 2 ? 128 : sizeof(P) <= 8 ? 64 : 32;
        alignas(64) std::uint8_t buffer[tile * tile * sizeof(P)];
        Frames<tile, sizeof(P)>(buffer, [](std::uint8_t* run, std::int64_t di, const std::uint8_t* buf, std::int64_t si) {
            reinterpret_cast<P*>(run)[di] = reinterpret_cast<const P*>(buf)[si];
        });
    }
    void Bytes() {
        // one pixel at a time: a pixel of this size may be large, so no tile buffer
        const std::int64_t n = ps;
        const std::int64_t srcFrameBytes = xs * ys * n;
        for (std::int32_t t = 0; t < src->TSize(); ++t)
            for (std::int32_t z = 0; z < src->ZSize(); ++z) {
                const std::uint8_t* sf = s + (std::int64_t(t) * src->ZSize() + z) * srcFrameBytes;
                std::uint8_t* df = d + (std::int64_t(t) * dst->ZSize() + z) * srcFrameBytes;
                for (std::int64_t y = 0; y < ys; ++y)
                    for (std::int64_t x = 0; x < xs; ++x) {
                        const std::int64_t row = FlipRowsOut ? xs - 1 - x : x;
                        const std::int64_t col = FlipColsOut ? ys - 1 - y : y;
                        std::memcpy(df + (row * ys + col) * n, sf + (y * xs + x) * n, std::size_t(n));
                    }
            }
    }
};

template <bool FlipRowsOut, bool FlipColsOut>
void TransposeInto(const TArray& Src, const TArray& Dst) {
    if (!Usable(Src) || !Usable(Dst) || !Src.SameMetaTypeAs(Dst)) return;
    if (Src.XSize() != Dst.YSize() || Src.YSize() != Dst.XSize()) return;
    if (Dst.ZSize() < Src.ZSize() || Dst.TSize() < Src.TSize()) return;
    if (Overlap(Src, Dst)) return;
    TTransposeFrames<FlipRowsOut, FlipColsOut> op{static_cast<const std::uint8_t*>(Src.Data()),
                                                  static_cast<std::uint8_t*>(Dst.Data()),
                                                  Src.XSize(),
                                                  Src.YSize(),
                                                  &Src,
                                                  &Dst,
                                                  Src.PixelSize()};
    WithPixelType(Src.PixelSize(), op);
}

}  // namespace

void FlipColumns(const TArray& Src, const TArray& Dst) {
    if (!FlipFits(Src, Dst) || Src.XSize() < 2) return;
    TReverseRows op{static_cast<std::uint8_t*>(Src.Data()), static_cast<std::uint8_t*>(Dst.Data()), Src.RowCount(),
                    Src.XSize(), Src.PixelSize()};
    WithPixelType(Src.PixelSize(), op);
}

void FlipRows(const TArray& Src, const TArray& Dst) {
    if (!FlipFits(Src, Dst) || Src.YSize() < 2) return;
    const std::int64_t rowBytes = Src.RowSize();
    const std::int64_t ys = Src.YSize();
    auto* s = static_cast<std::uint8_t*>(Src.Data());
    auto* d = static_cast<std::uint8_t*>(Dst.Data());
    for (std::int64_t f = 0; f < Src.FrameCount(); ++f) {
        std::uint8_t* sf = s + f * Src.FrameSize();
        std::uint8_t* df = d + f * Src.FrameSize();
        for (std::int64_t k = 0, j = ys - 1; k <= j; ++k, --j) {
            if (s == d) {
                if (k != j) SwapBytes(df + k * rowBytes, df + j * rowBytes, rowBytes);
            } else {
                std::memcpy(df + k * rowBytes, sf + j * rowBytes, std::size_t(rowBytes));
                std::memcpy(df + j * rowBytes, sf + k * rowBytes, std::size_t(rowBytes));
            }
        }
    }
}

void TransposeArray(const TArray& Src, const TArray& Dst) { TransposeInto<false, false>(Src, Dst); }

void RotateArrayLeft(const TArray& Src, const TArray& Dst) { TransposeInto<true, false>(Src, Dst); }

void RotateArrayRight(const TArray& Src, const TArray& Dst) { TransposeInto<false, true>(Src, Dst); }

#include "files/Lzw.h"

#include <cstring>

namespace {

constexpr std::uint32_t ClearCode = 256;
constexpr std::uint32_t EndCode = 257;
constexpr std::uint32_t FirstCode = 258;
constexpr std::uint32_t TableSize = 4096;

// Reads codes most significant bit first from a byte buffer: one unaligned
// 64-bit load per code where eight bytes are left, byte by byte at the end.
class TCodeReader {
public:
    TCodeReader(const std::uint8_t* p, std::int64_t bits) : FData(p), FBits(bits), FBytes((bits + 7) >> 3) {}
    // false when fewer than `width` bits are left
    bool Read(std::uint32_t width, std::uint32_t& code) {
        if (FPos + width > FBits) return false;
        const std::int64_t byte = FPos >> 3;
        std::uint64_t w;
        if (byte + 8 <= FBytes) {
            std::memcpy(&w, FData + byte, 8);
            w = __builtin_bswap64(w);
        } else {
            w = 0;
            for (std::int64_t i = 0; i < 8; ++i) w = (w << 8) | (byte + i < FBytes ? FData[byte + i] : 0);
        }
        code = static_cast<std::uint32_t>((w << (FPos & 7)) >> (64 - width));
        FPos += width;
        return true;
    }

private:
    const std::uint8_t* FData;
    std::int64_t FBits;
    std::int64_t FBytes;
    std::int64_t FPos = 0;
};

// Copies a string of the output to its end. The source ends before the
// destination begins; with room behind the destination, whole words are moved
// (what they carry beyond the string is written over later).
inline void CopyString(std::uint8_t* out, std::int64_t dst, std::int64_t src, std::int64_t n, std::int64_t size) {
    if (n <= 32 && dst + 32 <= size) {
        std::uint8_t* d = out + dst;
        const std::uint8_t* s = out + src;
        for (std::int64_t i = 0; i < n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            std::memcpy(d + i, &w, 8);
        }
    } else {
        std::memcpy(out + dst, out + src, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::int64_t LzwDecode(const void* Input, std::int64_t InputBits, void* Output, std::int64_t OutputSize) {
    if (!Input || !Output || InputBits <= 0 || OutputSize <= 0) return 0;
    // Every string of the table is a run of the output already written: the
    // string of the previous code followed by the first byte of the next one.
    // So an entry is its start and length in the output.
    struct TEntry {
        std::int64_t Start;
        std::int64_t Length;
    };
    TEntry table[TableSize];
    auto* out = static_cast<std::uint8_t*>(Output);
    TCodeReader reader(static_cast<const std::uint8_t*>(Input), InputBits);
    std::int64_t op = 0;
    std::uint32_t width = 9;
    std::uint32_t next = FirstCode;
    bool havePrevious = false;
    std::int64_t prevStart = 0, prevLength = 0;

    std::uint32_t code;
    while (reader.Read(width, code) && code != EndCode) {
        if (code == ClearCode) {
            width = 9;
            next = FirstCode;
            havePrevious = false;
            continue;
        }
        std::int64_t length;
        const std::int64_t start = op;
        if (code < 256) {
            length = 1;
            if (op >= OutputSize) break;
            out[op] = static_cast<std::uint8_t>(code);
        } else if (code < next) {
            const TEntry& e = table[code];
            length = e.Length;
            if (length > OutputSize - op) {
                std::memcpy(out + op, out + e.Start, static_cast<std::size_t>(OutputSize - op));
                op = OutputSize;
                break;
            }
            CopyString(out, op, e.Start, length, OutputSize);
        } else if (code == next && havePrevious) {
            // the string of the previous code and its own first byte
            length = prevLength + 1;
            if (length > OutputSize - op) {
                const std::int64_t n = OutputSize - op;
                std::memcpy(out + op, out + prevStart, static_cast<std::size_t>(n < prevLength ? n : prevLength));
                if (n > prevLength) out[op + prevLength] = out[prevStart];
                op = OutputSize;
                break;
            }
            CopyString(out, op, prevStart, prevLength, OutputSize);
            out[op + prevLength] = out[prevStart];
        } else {
            break;  // a code that names no string
        }
        op += length;
        if (havePrevious && next < TableSize) {
            table[next] = {prevStart, prevLength + 1};
            ++next;
            if (next == 511) width = 10;
            else if (next == 1023) width = 11;
            else if (next == 2047) width = 12;
        }
        havePrevious = true;
        prevStart = start;
        prevLength = length;
    }
    return op;
}

namespace {

template <typename T>
void UndoRows(std::uint8_t* data, std::int64_t rows, std::int64_t rowBytes, std::int64_t samplesPerRow,
              std::int64_t stride) {
    for (std::int64_t y = 0; y < rows; ++y) {
        auto* row = data + y * rowBytes;
        for (std::int64_t i = stride; i < samplesPerRow; ++i) {
            T v, before;
            std::memcpy(&v, row + i * sizeof(T), sizeof(T));
            std::memcpy(&before, row + (i - stride) * sizeof(T), sizeof(T));
            v = static_cast<T>(v + before);
            std::memcpy(row + i * sizeof(T), &v, sizeof(T));
        }
    }
}

}  // namespace

void UndoPredictor(const TArray& Array, std::int32_t Predictor) {
    if (Predictor != 2 || !Array.Data()) return;
    const TDataType t = Array.DataType();
    const std::int64_t stride = Array.SamplesPerPixel();
    const std::int64_t samples = std::int64_t(Array.XSize()) * stride;
    auto* data = static_cast<std::uint8_t*>(Array.Data());
    switch (t) {
        case dtUInt8:
        case dtColor8: UndoRows<std::uint8_t>(data, Array.YSize(), Array.RowSize(), samples, stride); break;
        case dtUInt16:
        case dtInt16:
        case dtColor16: UndoRows<std::uint16_t>(data, Array.YSize(), Array.RowSize(), samples, stride); break;
        case dtInt32: UndoRows<std::uint32_t>(data, Array.YSize(), Array.RowSize(), samples, stride); break;
        default: break;
    }
}

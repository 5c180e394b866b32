#pragma once
// ImageMagick as the independent reader of image files in tests: the pixels
// it decodes from a file as raw 8-bit RGB, what it identifies, and files it
// makes from raw RGB data. Tests skip when it is not installed.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/ArrayDefs.h"
#include "core/Streams.h"
#include "support/ExternalTools.h"

inline bool HaveImageMagick() { return HaveTool("identify") && HaveTool("compare") && HaveTool("convert"); }

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The first frame of a file as ImageMagick decodes it: 3 bytes a pixel, red
// first, rows top first; empty when it cannot.
inline std::vector<std::uint8_t> MagickRgb(const std::string& file) {
    const std::string out = file + ".rgb";
    if (RunTool("convert -quiet " + ShellWord(file + "[0]") + " -depth 8 " + ShellWord("rgb:" + out)).Status != 0) return {};
    return ReadFileBytes(out);
}

// identify's answer for Format (for example "%w %h %[colorspace]").
inline std::string MagickIdentify(const std::string& file, const std::string& format) {
    return RunTool("identify -quiet -format " + ShellWord(format) + " " + ShellWord(file)).Output;
}

// Writes Rgb (Width × Height pixels, red first) as a raw file and has
// ImageMagick convert it with Options into Target (for example "BMP3:x.bmp").
inline bool MagickFromRgb(const std::vector<std::uint8_t>& Rgb, std::int32_t Width, std::int32_t Height,
                          const std::string& Options, const std::string& Target) {
    const std::string raw = Target.substr(Target.find(':') + 1) + ".src.rgb";
    WriteFileBytes(raw, Rgb);
    return RunTool("convert -size " + std::to_string(Width) + "x" + std::to_string(Height) + " -depth 8 " + ShellWord("rgb:" + raw) +
                   " " + Options + " " + ShellWord(Target))
               .Status == 0;
}

// The pixels of an 8-bit image as RGB (grey values repeated; dtUInt1 as 0 and
// 255; a dtUInt8 image with a table through the table, black beyond it).
inline std::vector<std::uint8_t> ArrayRgb(const TArray& image, const TArray& table = TArray()) {
    std::vector<std::uint8_t> rgb(std::size_t(image.PixelsPerFrame()) * 3);
    const auto* p = image.DataAs<const std::uint8_t>();
    const auto* t = table.DataAs<const std::uint8_t>();
    for (std::int64_t i = 0; i < image.PixelsPerFrame(); ++i) {
        if (image.DataType() == dtColor8) {
            for (int c = 0; c < 3; ++c) rgb[std::size_t(3 * i + c)] = p[3 * i + c];
        } else if (t) {
            for (int c = 0; c < 3; ++c) rgb[std::size_t(3 * i + c)] = p[i] < table.XSize() ? t[3 * p[i] + c] : 0;
        } else {
            const std::uint8_t v = image.DataType() == dtUInt1 ? (p[i] ? 255 : 0) : p[i];
            for (int c = 0; c < 3; ++c) rgb[std::size_t(3 * i + c)] = v;
        }
    }
    return rgb;
}

// Peak signal-to-noise ratio of two equally long byte runs, in dB (1000 when equal).
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    if (sum == 0) return 1000;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// What a writer of class W writes of Image and Palette into memory (the
// clipboard's form where the format has one).
template <class W>
std::vector<std::uint8_t> WrittenBytes(const TArray& image, const TArray& palette = TArray()) {
    TBufferStream s;
    W w(&s);
    w.SetImage(image);
    w.SetPalette(palette);
    w.WriteAll();
    s.TrimMemory(0);  // a memory stream's size grows in steps
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    std::vector<std::uint8_t> bytes(p, p + s.Size());
    s.FreeMemory();
    return bytes;
}

#pragma once
// The settings of the section "Video" that the movie writer and the movie
// commands consult. The application shell reads them from the settings store
// at start-up (under the value names below, each with its default) and writes
// them back at shutdown. Reading and writing is safe from any thread.
//
// The option patterns are texts the user may edit: the movie writer fills
// them with the program's own formatter, so a pattern whose placeholders do
// not fit refuses the movie instead of formatting undefined memory.
// FFmpeg's libraries are linked with the program, so LibAVPath and
// LibAVFolder are kept for the settings file only: no folder named there is
// ever loaded from.

#include <cstdint>
#include <string>

inline constexpr const char* SettingsVideoSection = "Video";
inline constexpr const char* SettingLibAVPath = "LibAVPath";
inline constexpr const char* SettingLibAVFolder = "LibAVFolder";
inline constexpr const char* SettingFFMpegInput = "FFMpegInput";
inline constexpr const char* SettingFFMpegOutputVBR = "FFMpegOutputVBR";
inline constexpr const char* SettingFFMpegOutputCBR = "FFMpegOutputCBR";
inline constexpr const char* SettingFFMpegThreadMode = "FFMpegThreadMode";
inline constexpr const char* SettingDefaultCodec = "DefaultCodec";
inline constexpr const char* SettingDefaultContainer = "DefaultContainer";
inline constexpr const char* SettingDefaultFrameRate = "DefaultFrameRate";
inline constexpr const char* SettingDefaultBitrate = "DefaultBitrate";
inline constexpr const char* SettingDefaultQuality = "DefaultQuality";

// The viewer keeps a frame rate of the same name in its own section; these are
// the movie's values.
namespace VideoSettings {

inline constexpr const char* DefFFMpegInput = "-f frameinput -input_type bmp -pix_fmt bgr24 -r %d -s %dx%d";
inline constexpr const char* DefFFMpegOutputVBR = "-c %s -q:v %d -s %dx%d";
inline constexpr const char* DefFFMpegOutputCBR = "-c %s -b:v %dk -s %dx%d";

// Folder of the libraries (default empty) and its sub-folder name (default
// "LibAV64"); without effect.
std::string LibAVPath();
void SetLibAVPath(std::string Value);
std::string LibAVFolder();
void SetLibAVFolder(std::string Value);
// Input pattern: frame rate, width, height.
std::string FFMpegInput();
void SetFFMpegInput(std::string Value);
// Output pattern of the quality mode: codec, quality, width, height.
std::string FFMpegOutputVBR();
void SetFFMpegOutputVBR(std::string Value);
// Output pattern of the bit-rate mode: codec, bit rate in kbit/s, width, height.
std::string FFMpegOutputCBR();
void SetFFMpegOutputCBR(std::string Value);
// Threads the encoder may use (default 0: as many as it finds useful).
std::int32_t FFMpegThreadMode();
void SetFFMpegThreadMode(std::int32_t Value);
// Initial codec of a writer (default "mpeg4").
std::string DefaultCodec();
void SetDefaultCodec(std::string Value);
// Extension a movie name gets (default ".mp4").
std::string DefaultContainer();
void SetDefaultContainer(std::string Value);
// Initial frames per second of a writer (default 15).
std::int32_t DefaultFrameRate();
void SetDefaultFrameRate(std::int32_t Value);
// Bit rate in kbit/s when a writer has none (default 4096).
std::int32_t DefaultBitrate();
void SetDefaultBitrate(std::int32_t Value);
// Initial quality of a writer (default 2).
std::int32_t DefaultQuality();
void SetDefaultQuality(std::int32_t Value);

}  // namespace VideoSettings

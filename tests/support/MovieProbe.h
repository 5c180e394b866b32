#pragma once
// Reading movies back with the ffprobe and ffmpeg commands, an independent
// check of what the movie writer made.

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/ExternalTools.h"

struct TMovieInfo {
    std::string Container;  // ffprobe's format name, e.g. "mov,mp4,m4a,3gp,3g2,mj2" or "avi"
    std::string Codec;      // e.g. "mpeg4", "h264"
    std::string PixFmt;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int64_t Frames = -1;  // frames decoded
    std::string FrameRate;     // the stream's frame rate as ffprobe gives it, e.g. "48/1"
};

namespace movieprobe {
inline std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}
}  // namespace movieprobe

inline TMovieInfo ProbeMovie(const std::string& file) {
    std::string out = movieprobe::Run(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,nb_read_frames,r_frame_rate:format=format_name -of default=noprint_wrappers=1 " +
        ShellWord(file) + " 2>/dev/null");
    TMovieInfo info;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") info.Codec = value;
        else if (key == "pix_fmt") info.PixFmt = value;
        else if (key == "width") info.Width = std::stoi(value);
        else if (key == "height") info.Height = std::stoi(value);
        else if (key == "nb_read_frames" && value != "N/A") info.Frames = std::stoll(value);
        else if (key == "format_name") info.Container = value;
        else if (key == "r_frame_rate") info.FrameRate = value;
    }
    return info;
}

// Every frame of the movie decoded to 8-bit grey, frames one after the other.
inline std::vector<std::uint8_t> DecodeMovieGray(const std::string& file) {
    std::string out = movieprobe::Run("ffmpeg -v error -i " + ShellWord(file) +
                                      " -f rawvideo -pix_fmt gray - 2>/dev/null");
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

#pragma once
// What the seed writers share: numbered seed files in the folder given on the
// command line, and the bytes a writer put into a memory stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Streams.h"

// The folder (set from argv[1]) and the extension of the seeds.
inline std::string SeedFolder;
inline std::string SeedExtension = ".bin";

inline void Save(const std::vector<std::uint8_t>& bytes) {
    static int count = 0;
    const std::string name = SeedFolder + "/seed" + std::to_string(count++) + SeedExtension;
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The bytes up to the stream's position; the stream's memory is freed.
inline std::vector<std::uint8_t> TakeBytes(TBufferStream& s) {
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    std::vector<std::uint8_t> bytes(p, p + s.Position());
    s.FreeMemory();
    return bytes;
}

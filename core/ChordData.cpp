#include "core/ChordData.h"

#include <cstring>

void GetChordData(TChordTable& Table, const TArray& Image) {
    if (Table.IsNull() || Image.IsNullOrFree()) return;
    Table.ClipToRect(Image.Rect());
    if (Table.IsNull()) return;
    Table.IndexChords(false);
    const bool scanned = Table.Scanned();
    const std::int32_t zs = scanned ? Image.ZSize() : 1, ts = scanned ? Image.TSize() : 1;
    Table.AllocRleBuffer(Image.DataType(), Image.ChannelCount(), zs, ts, true);
    Table.SetOrigSize({Image.XSize(), Image.YSize()});
    auto* data = static_cast<std::uint8_t*>(Table.RleData());
    if (!data) return;
    const std::int64_t pixelSize = Image.PixelSize();
    const std::int64_t block = Table.PixelCount() * pixelSize;
    for (std::int32_t t = 0; t < ts; ++t)
        for (std::int32_t z = 0; z < zs; ++z) {
            std::uint8_t* frame = data + (std::int64_t(t) * zs + z) * block;
            for (std::int64_t i = 0; i < Table.ChordCount(); ++i) {
                const TChord& c = Table.Chord(i);
                const std::int32_t cz = scanned ? z : c.z, ct = scanned ? t : c.t;
                if (cz < 0 || cz >= Image.ZSize() || ct < 0 || ct >= Image.TSize()) continue;
                std::memcpy(frame + c.Index * pixelSize, Image.Address(c.x1, c.y, cz, ct), c.Length() * pixelSize);
            }
        }
}

#include "display/Tints.h"

TArray TintPalette(TColor Color) {
    const auto c = static_cast<std::uint32_t>(Color);
    return TintPaletteRGB(color8{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                 static_cast<std::uint8_t>((c >> 16) & 0xFF)});
}

TArray TintPaletteRGB(color8 Color) {
    TArray table = TArray::Create(dtColor8, 1, 256);
    auto* entries = table.DataAs<color8>();
    for (int i = 0; i < 256; ++i)
        entries[i] = color8{static_cast<std::uint8_t>(Color.r * i / 255), static_cast<std::uint8_t>(Color.g * i / 255),
                            static_cast<std::uint8_t>(Color.b * i / 255)};
    return table;
}

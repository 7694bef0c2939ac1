#include "gif/GIFPalettes.h"

#include <vector>

// The documented static colours of a palette display: black, the eight dark
// primaries and mixtures, silver, money green and sky blue, then cream,
// light grey, medium grey and the eight bright primaries ending in white.
const TPaletteEntry kSystemColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

namespace {

HPALETTE GrayPalette(const std::vector<std::uint8_t>& levels) {
    std::vector<TPaletteEntry> entries;
    for (std::uint8_t v : levels) entries.push_back({v, v, v, PC_NOCOLLAPSE});
    return CreatePalette(entries.data(), int(entries.size()));
}

}  // namespace

HPALETTE GrayPalette256() {
    std::vector<std::uint8_t> levels(256);
    for (int i = 0; i < 256; ++i) levels[std::size_t(i)] = std::uint8_t(i);
    return GrayPalette(levels);
}

HPALETTE GrayPalette4() { return GrayPalette({0, 128, 192, 255}); }

HPALETTE BlackWhitePalette() { return GrayPalette({0, 255}); }

HPALETTE StockDefaultPalette() { return CreatePalette(kSystemColors, 20); }

// There is no screen palette to ask for here (the displays are true colour),
// so this is a fixed table of our own, laid out like a system palette:
//   0-9      the first ten static colours
//   10-225   the 6 x 6 x 6 cube of the levels 0, 51, ..., 255, red outermost
//   226-245  twenty greys between the cube's greys: 51k + 10, 20, 31, 41
//            for k = 0..4
//   246-255  the last ten static colours
// Flags 0 on every entry.
HPALETTE ScreenHalftonePalette() {
    std::vector<TPaletteEntry> entries(kSystemColors, kSystemColors + 10);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back({std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b), 0});
    static const int kSteps[4] = {10, 20, 31, 41};
    for (int k = 0; k < 5; ++k)
        for (int step : kSteps) {
            auto v = std::uint8_t(51 * k + step);
            entries.push_back({v, v, v, 0});
        }
    entries.insert(entries.end(), kSystemColors + 10, kSystemColors + 20);
    return CreatePalette(entries.data(), int(entries.size()));
}

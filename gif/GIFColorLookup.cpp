#include "gif/GIFColorLookup.h"

#include <algorithm>
#include <cstdlib>

TColorLookup::TColorLookup(HPALETTE) {}

// ---- TFastColorLookup

TFastColorLookup::TFastColorLookup(HPALETTE palette) : TColorLookup(palette) {
    const int available = GetPaletteEntries(palette, 0, 0, nullptr);
    FColors = available > 0 ? GetPaletteEntries(palette, 0, std::min(available, 256), FPalette) : 0;
    std::fill(std::begin(FInverseLookup), std::end(FInverseLookup), std::int16_t(-1));
    // Each entry claims its own cell; of two entries in one cell the lower
    // index keeps it.
    for (int i = 0; i < FColors; ++i) {
        std::int16_t& cell = FInverseLookup[Key(FPalette[i].peRed, FPalette[i].peGreen, FPalette[i].peBlue)];
        if (cell < 0) cell = std::int16_t(i);
    }
}

// Least sum of absolute channel differences; on a tie the lower index stays.
// No entries give 0.
int TFastColorLookup::Search(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
    int best = 0;
    int bestDistance = 196608;
    for (int i = 0; i < FColors; ++i) {
        const TPaletteEntry& e = FPalette[i];
        const int distance = std::abs(int(e.peRed) - red) + std::abs(int(e.peGreen) - green) +
                             std::abs(int(e.peBlue) - blue);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;  // nothing can be strictly smaller
        }
    }
    return best;
}

std::uint8_t TFastColorLookup::NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    std::int16_t& cell = FInverseLookup[Key(red, green, blue)];
    if (cell < 0) cell = std::int16_t(Search(red, green, blue));
    const int index = cell;
    if (index < FColors) {
        red = FPalette[index].peRed;
        green = FPalette[index].peGreen;
        blue = FPalette[index].peBlue;
    }
    return std::uint8_t(index);
}

// ---- TNetscapeColorLookup

TNetscapeColorLookup::TNetscapeColorLookup(HPALETTE palette) : TColorLookup(palette) { FColors = 216; }

// Per channel the level (value + 3) / 51: 0-47 give 0, 48-98 give 1, ...,
// 252-255 give 5. The boundaries are not the midpoints between the levels;
// files made this way have always looked like this, so they stay.
std::uint8_t TNetscapeColorLookup::NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    const int r = (red + 3) / 51;
    const int g = (green + 3) / 51;
    const int b = (blue + 3) / 51;
    red = std::uint8_t(r * 51);
    green = std::uint8_t(g * 51);
    blue = std::uint8_t(b * 51);
    return std::uint8_t(36 * r + 6 * g + b);
}

// ---- TGrayScaleLookup

TGrayScaleLookup::TGrayScaleLookup(HPALETTE palette) : TColorLookup(palette) { FColors = 256; }

std::uint8_t TGrayScaleLookup::NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    const auto grey = std::uint8_t((29 * blue + 150 * green + 77 * red) >> 8);
    red = green = blue = grey;
    return grey;
}

// ---- TMonochromeLookup

TMonochromeLookup::TMonochromeLookup(HPALETTE palette) : TColorLookup(palette) { FColors = 2; }

std::uint8_t TMonochromeLookup::NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    const int s = 29 * blue + 150 * green + 77 * red;
    const bool white = s > 32512;
    red = green = blue = white ? 255 : 0;
    return white ? 1 : 0;
}

// Fixed palettes of the colour reduction. Every function returns a new
// palette handle that the caller owns and frees with DeleteObject.
// WebPalette (the 6 x 6 x 6 cube of the browsers) is declared in GIFTypes.h.
#pragma once

#include "gif/GIFTypes.h"

// Flag of palette entries that must not be merged with the system's own
// colours when the palette is realised.
constexpr std::uint8_t PC_NOCOLLAPSE = 4;

// 256 greys: entry i is (i, i, i). Flags PC_NOCOLLAPSE.
HPALETTE GrayPalette256();
// The four greys 0, 128, 192, 255. Flags PC_NOCOLLAPSE.
HPALETTE GrayPalette4();
// Black, then white. Flags PC_NOCOLLAPSE.
HPALETTE BlackWhitePalette();
// A 256-colour palette for drawing on the screen; see the .cpp for its layout.
HPALETTE ScreenHalftonePalette();
// The 20 static colours a palette-based display always holds: entries 0-9
// the dark half, 10-19 the light half. Flags 0.
HPALETTE StockDefaultPalette();

// The 20 static colours as a table (red, green, blue, flags 0).
extern const TPaletteEntry kSystemColors[20];

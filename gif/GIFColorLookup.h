// Colour lookups: the palette index nearest to a colour. Each lookup writes
// the colour of the entry it chose back into the three channel arguments,
// which the ditherers use to compute the error they spread.
#pragma once

#include <cstdint>

#include "gif/GIFTypes.h"

class TColorLookup : public TObject {
public:
    // The palette is only read here; the lookup keeps what it needs.
    explicit TColorLookup(HPALETTE palette);
    virtual std::uint8_t NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) = 0;
    // How many palette entries the lookup chooses from.
    int Colors() const { return FColors; }

protected:
    int FColors = 0;
};

// Any palette of up to 256 entries. Each colour's 5-5-5 cell remembers the
// answer found for the first colour of that cell that was looked up, so
// repeated and similar colours cost one table read; the price is that all
// colours of a cell share that first answer.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(HPALETTE palette);
    std::uint8_t NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) override;

    // The cell of a colour: blue, green and red each cut to 5 bits.
    static int Key(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return (blue >> 3) * 1024 + (green >> 3) * 32 + (red >> 3);
    }

private:
    int Search(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;

    TPaletteEntry FPalette[256];
    std::int16_t FInverseLookup[32768];  // -1: not looked up yet
};

// The 216 colours of WebPalette, found by arithmetic.
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(HPALETTE palette);
    std::uint8_t NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) override;
};

// The 256 greys of GrayPalette256, by weighted luminance.
class TGrayScaleLookup : public TColorLookup {
public:
    explicit TGrayScaleLookup(HPALETTE palette);
    std::uint8_t NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) override;
};

// Black or white by weighted luminance.
class TMonochromeLookup : public TColorLookup {
public:
    explicit TMonochromeLookup(HPALETTE palette);
    std::uint8_t NearestIndex(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) override;
};

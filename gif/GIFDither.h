// Ditherers: turn a picture, fed pixel by pixel in serpentine order (the
// first row from left to right, the next from right to left, ...), into
// palette indices through a colour lookup. TDitherEngine itself maps each
// pixel to its nearest colour; the others spread each pixel's error over the
// pixels not yet visited with one of the published kernels.
//
// All arithmetic is in whole numbers. The error that reaches a pixel is
// divided once, with the bias of half the divisor added first and the
// quotient truncated toward zero (as C++ division does), so a small negative
// error rounds toward 0 just as a small positive one does.
//
// Error rows carry guard entries on both sides (as many as the kernel
// reaches) so spreading needs no tests at the picture's edges; what lands in
// a guard is never read back into a pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFColorLookup.h"

class TDitherEngine : public TObject {
public:
    // The lookup is borrowed and must outlive the ditherer.
    TDitherEngine(int width, TColorLookup* lookup);
    // The palette index for this pixel; the out arguments receive the colour
    // of the chosen entry. Advances the column by the direction.
    virtual std::uint8_t DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                                     std::uint8_t& outGreen, std::uint8_t& outBlue);
    // After each row: reverses the direction; the column goes to 0 for a
    // left-to-right row, to width - 1 for a right-to-left one.
    virtual void EndRow();

    int Direction() const { return FDirection; }
    int Column() const { return FColumn; }
    int Width() const { return FWidth; }

protected:
    void StepColumn() { FColumn += FDirection; }
    // value + (error + bias) / divisor, truncated toward zero, then clamped to
    // 0..255.
    static std::uint8_t Adjust(int value, int error, int bias, int divisor);

    int FDirection = 1;
    int FColumn = 0;
    TColorLookup* FLookup;  // borrowed
    int FWidth;
};

// 7/16 to the next pixel, 3/16, 5/16, 1/16 to the pixels below-behind, below
// and below-ahead. One error row per channel (width + 2 entries, entry c + 1
// for column c) serves both rows: entries ahead of the position still hold
// this row's errors, entries behind it already the next row's.
class TFloydSteinbergDitherer : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int width, TColorLookup* lookup);
    std::uint8_t DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override;
    void EndRow() override;

private:
    struct TChannel {
        std::vector<std::int32_t> Errors;
        int Position = 0;        // entry behind the pixel being visited
        int Carried = 0;         // error for the next pixel of this row
        int Below = 0;           // error for the entry below this pixel
        int BelowPrevious = 0;   // error for the entry below the previous pixel
    };
    std::uint8_t AdjustChannel(TChannel& c, std::uint8_t value) const;
    void SpreadChannel(TChannel& c, int error) const;
    void StartRow();

    TChannel FChannels[3];  // red, green, blue
};

// Kernels reaching two pixels ahead, behind, and two rows down. Three error
// rows per channel (this row, the next, the one after), width + 4 entries
// each, entry c + 2 for column c; the rows rotate at the end of each row.
class T5by3Ditherer : public TDitherEngine {
public:
    T5by3Ditherer(int width, TColorLookup* lookup);
    std::uint8_t DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override;
    void EndRow() override;

protected:
    // Adds weight x error around the pixel's entry of each row; positions
    // +1 and +2 are FDirection and FDirection2 entries away. Nothing for an
    // error of 0.
    virtual void Spread(std::int32_t* current, std::int32_t* next, int error, std::int32_t* afterNext) = 0;

    int FDirection2 = 2;
    int FDivisor = 1;

private:
    struct TChannel {
        std::vector<std::int32_t> Rows[3];  // this row, next row, row after next
        int Positions[3] = {2, 2, 2};
    };
    TChannel FChannels[3];  // red, green, blue
};

class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int width, TColorLookup* lookup);

protected:
    void Spread(std::int32_t* current, std::int32_t* next, int error, std::int32_t* afterNext) override;
};

class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int width, TColorLookup* lookup);

protected:
    void Spread(std::int32_t* current, std::int32_t* next, int error, std::int32_t* afterNext) override;
};

class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int width, TColorLookup* lookup);

protected:
    void Spread(std::int32_t* current, std::int32_t* next, int error, std::int32_t* afterNext) override;
};

// Reaches three pixels to each side and three rows down: four error rows per
// channel, width + 6 entries each, entry c + 3 for column c.
class TSteveArcheDitherer : public TDitherEngine {
public:
    TSteveArcheDitherer(int width, TColorLookup* lookup);
    std::uint8_t DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override;
    void EndRow() override;

protected:
    void Spread(std::int32_t* current, std::int32_t* next, std::int32_t* afterNext, std::int32_t* third,
                int error);

private:
    struct TChannel {
        std::vector<std::int32_t> Rows[4];  // this row and the three below
        int Positions[4] = {3, 3, 3, 3};
    };
    TChannel FChannels[3];
    int FDirection2 = 2;
    int FDirection3 = 3;
};

// Two pixels to each side, one row down: two error rows per channel,
// width + 4 entries each, entry c + 2 for column c.
class TBurkesDitherer : public TDitherEngine {
public:
    TBurkesDitherer(int width, TColorLookup* lookup);
    std::uint8_t DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override;
    void EndRow() override;

protected:
    void Spread(std::int32_t* current, std::int32_t* next, int error);

private:
    struct TChannel {
        std::vector<std::int32_t> Rows[2];  // this row, next row
        int Positions[2] = {2, 2};
    };
    TChannel FChannels[3];
    int FDirection2 = 2;
};

// The ditherer of a dither mode over a lookup; GIFException
// (sInvalidReduction) for an unknown mode.
std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode ditherMode, int width, TColorLookup* lookup);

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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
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

    // The error rows of one channel for the kernels that reach rows below:
    // Rows[0] is this row; every row is entered at the same position, the
    // pixel's column plus the guard width.
    template <int N>
    struct TErrorRows {
        std::vector<std::int32_t> Rows[N];
        int Position = 0;
        std::int32_t* At(int row) { return Rows[row].data() + Position; }
    };
    // One pixel with such rows: each channel adjusted by its entry of this
    // row, the nearest colour, then spread(channel, error) for each channel
    // and the position moved on.
    template <int N, class SpreadFn>
    std::uint8_t DitherWithRows(TErrorRows<N> (&channels)[3], std::uint8_t red, std::uint8_t green,
                                std::uint8_t blue, int bias, int divisor, std::uint8_t& outRed, std::uint8_t& outGreen,
                                std::uint8_t& outBlue, SpreadFn spread) {
        const std::uint8_t in[3] = {red, green, blue};
        std::uint8_t adjusted[3];
        for (int i = 0; i < 3; ++i) adjusted[i] = Adjust(in[i], *channels[i].At(0), bias, divisor);
        const std::uint8_t index =
            TDitherEngine::DitherPixel(adjusted[0], adjusted[1], adjusted[2], outRed, outGreen, outBlue);
        const int errors[3] = {adjusted[0] - outRed, adjusted[1] - outGreen, adjusted[2] - outBlue};
        for (int i = 0; i < 3; ++i) {
            spread(channels[i], errors[i]);
            channels[i].Position += FDirection;
        }
        return index;
    }
    // The end of a row with such rows: this row cleared and moved to the
    // end, the direction reversed, each channel entered at the new row's
    // first pixel.
    template <int N>
    void EndRowWithRows(TErrorRows<N> (&channels)[3], int guards) {
        for (TErrorRows<N>& c : channels) {
            std::fill(c.Rows[0].begin(), c.Rows[0].end(), 0);
            for (int k = 0; k + 1 < N; ++k) std::swap(c.Rows[k], c.Rows[k + 1]);
        }
        TDitherEngine::EndRow();
        for (TErrorRows<N>& c : channels) c.Position = FDirection > 0 ? guards : FWidth + guards - 1;
    }
    static std::vector<std::int32_t> ErrorRow(int width, int guards) {
        return std::vector<std::int32_t>(std::size_t(width) + 2 * std::size_t(guards), 0);
    }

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
    TErrorRows<3> FChannels[3];  // red, green, blue: this row, next row, row after next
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
    TErrorRows<4> FChannels[3];  // this row and the three below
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
    TErrorRows<2> FChannels[3];  // this row, next row
    int FDirection2 = 2;
};

// The ditherer of a dither mode over a lookup; GIFException
// (sInvalidReduction) for an unknown mode.
std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode ditherMode, int width, TColorLookup* lookup);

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
#include <iterator>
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
    // Passes over the pixel at the column, as a pixel that takes no error
    // and gives none (a see-through pixel): the column and every error
    // position move on together, so the pixels after it meet their own
    // errors.
    virtual void SkipPixel() { StepColumn(); }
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
    static std::uint8_t Adjust(int value, int error, int bias, int divisor) {
        return std::uint8_t(std::clamp(value + (error + bias) / divisor, 0, 255));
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
    void SkipPixel() override;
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

// A kernel over Rows error rows per channel (this row and the ones below),
// reaching Reach pixels to each side: width + 2 Reach entries per row, entry
// c + Reach for column c; the rows rotate at the end of each row. Kernel
// holds the Divisor and the Weights by row and by column -Reach .. Reach in
// the direction of travel (row 0's up to the pixel itself are 0), as
// constants, so that the spreading compiles to the kernel's own additions.
template <class Kernel>
class TKernelDitherer : public TDitherEngine {
    static constexpr int Rows = int(std::size(Kernel::Weights));
    static constexpr int Reach = int(std::size(Kernel::Weights[0])) / 2;

public:
    TKernelDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
        for (TChannel& c : FChannels) {
            for (auto& row : c.Errors) row = ErrorRow(width, Reach);
            c.Position = Reach;
        }
    }
    // Each channel adjusted by its entry of this row, the nearest colour,
    // then each channel's error spread and its position moved on.
    std::uint8_t DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override {
        const std::uint8_t in[3] = {red, green, blue};
        std::uint8_t adjusted[3];
        for (int i = 0; i < 3; ++i)
            adjusted[i] = Adjust(in[i], *FChannels[i].At(0), Kernel::Divisor / 2, Kernel::Divisor);
        const std::uint8_t index =
            TDitherEngine::DitherPixel(adjusted[0], adjusted[1], adjusted[2], outRed, outGreen, outBlue);
        const int errors[3] = {adjusted[0] - outRed, adjusted[1] - outGreen, adjusted[2] - outBlue};
        for (int i = 0; i < 3; ++i) {
            if (errors[i] != 0)
                SpreadRows(FChannels[i], errors[i], FDirection, std::make_integer_sequence<int, Rows>());
            FChannels[i].Position += FDirection;
        }
        return index;
    }
    void SkipPixel() override {
        for (TChannel& c : FChannels) c.Position += FDirection;
        StepColumn();
    }
    // This row cleared and moved to the end, the direction reversed, each
    // channel entered at the new row's first pixel.
    void EndRow() override {
        for (TChannel& c : FChannels) {
            std::fill(c.Errors[0].begin(), c.Errors[0].end(), 0);
            for (int k = 0; k + 1 < Rows; ++k) std::swap(c.Errors[k], c.Errors[k + 1]);
        }
        TDitherEngine::EndRow();
        for (TChannel& c : FChannels) c.Position = FDirection > 0 ? Reach : FWidth + Reach - 1;
    }

private:
    // The error rows of one channel: Errors[0] is this row; every row is
    // entered at the same position, the pixel's column plus Reach.
    struct TChannel {
        std::vector<std::int32_t> Errors[Rows];
        int Position = 0;
        std::int32_t* At(int row) { return Errors[row].data() + Position; }
    };

    // Adds weight x error around the pixel's entry of each row. Every tap is
    // expanded at compile time and those of weight 0 vanish.
    template <int... R>
    static void SpreadRows(TChannel& c, int error, int d, std::integer_sequence<int, R...>) {
        // Every row's place first: the additions could otherwise change it.
        std::int32_t* const rows[Rows] = {c.At(R)...};
        (SpreadRow<R>(rows[R], error, d, std::make_integer_sequence<int, 2 * Reach + 1>()), ...);
    }
    template <int R, int... K>
    static void SpreadRow(std::int32_t* row, int error, int d, std::integer_sequence<int, K...>) {
        ((Kernel::Weights[R][K] != 0 ? void(row[(K - Reach) * d] += Kernel::Weights[R][K] * error) : void()), ...);
    }

    TChannel FChannels[3];  // red, green, blue
};

// Stucki, /42:          X  8  4
//              2  4  8  4  2
//              1  2  4  2  1
struct TStuckiKernel {
    static constexpr int Divisor = 42;
    static constexpr int Weights[3][5] = {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}};
};
class TStuckiDitherer : public TKernelDitherer<TStuckiKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Sierra, /32:          X  5  3
//              2  4  5  4  2
//                 2  3  2
struct TSierraKernel {
    static constexpr int Divisor = 32;
    static constexpr int Weights[3][5] = {{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}};
};
class TSierraDitherer : public TKernelDitherer<TSierraKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Jarvis, Judice and Ninke, /48:   X  7  5
//                         3  5  7  5  3
//                         1  3  5  3  1
struct TJaJuNiKernel {
    static constexpr int Divisor = 48;
    static constexpr int Weights[3][5] = {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}};
};
class TJaJuNiDitherer : public TKernelDitherer<TJaJuNiKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Stevenson and Arce, /200:          X     32
//                          12    26    30    16
//                             12    26    12
//                           5    12    12     5
struct TSteveArcheKernel {
    static constexpr int Divisor = 200;
    static constexpr int Weights[4][7] = {
        {0, 0, 0, 0, 0, 32, 0}, {12, 0, 26, 0, 30, 0, 16}, {0, 12, 0, 26, 0, 12, 0}, {5, 0, 12, 0, 12, 0, 5}};
};
class TSteveArcheDitherer : public TKernelDitherer<TSteveArcheKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Burkes, /32:          X  8  4
//              2  4  8  4  2
struct TBurkesKernel {
    static constexpr int Divisor = 32;
    static constexpr int Weights[2][5] = {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}};
};
class TBurkesDitherer : public TKernelDitherer<TBurkesKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// The ditherer of a dither mode over a lookup; GIFException
// (sInvalidReduction) for an unknown mode.
std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode ditherMode, int width, TColorLookup* lookup);

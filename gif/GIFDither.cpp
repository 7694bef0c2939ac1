#include "gif/GIFDither.h"

#include <algorithm>

// ---- TDitherEngine

TDitherEngine::TDitherEngine(int width, TColorLookup* lookup) : FLookup(lookup), FWidth(width) {
    if (width < 0) RaiseGIFError(sBadDimension);
}

std::uint8_t TDitherEngine::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                        std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
    outRed = red;
    outGreen = green;
    outBlue = blue;
    const std::uint8_t index = FLookup->NearestIndex(outRed, outGreen, outBlue);
    StepColumn();
    return index;
}

void TDitherEngine::EndRow() {
    FDirection = -FDirection;
    FColumn = FDirection > 0 ? 0 : FWidth - 1;
}

std::uint8_t TDitherEngine::Adjust(int value, int error, int bias, int divisor) {
    return std::uint8_t(std::clamp(value + (error + bias) / divisor, 0, 255));
}

// ---- TFloydSteinbergDitherer

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    for (TChannel& c : FChannels) c.Errors = ErrorRow(width, 1);
    StartRow();
}

// Position: entry 0 for a left-to-right row, entry width + 1 for a
// right-to-left one, so that position + direction is the first pixel's.
void TFloydSteinbergDitherer::StartRow() {
    for (TChannel& c : FChannels) c.Position = FDirection > 0 ? 0 : FWidth + 1;
}

std::uint8_t TFloydSteinbergDitherer::AdjustChannel(TChannel& c, std::uint8_t value) const {
    return Adjust(value, c.Errors[std::size_t(c.Position + FDirection)] + c.Carried, 8, 16);
}

// The entry behind the pixel is final now: 3/16 of this pixel's error, 5/16
// of the previous pixel's, 1/16 of the one before that.
void TFloydSteinbergDitherer::SpreadChannel(TChannel& c, int error) const {
    c.Errors[std::size_t(c.Position)] = c.BelowPrevious + 3 * error;
    c.BelowPrevious = c.Below + 5 * error;
    c.Below = error;
    c.Carried = 7 * error;
    c.Position += FDirection;
}

std::uint8_t TFloydSteinbergDitherer::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                  std::uint8_t& outRed, std::uint8_t& outGreen,
                                                  std::uint8_t& outBlue) {
    const std::uint8_t r = AdjustChannel(FChannels[0], red);
    const std::uint8_t g = AdjustChannel(FChannels[1], green);
    const std::uint8_t b = AdjustChannel(FChannels[2], blue);
    const std::uint8_t index = TDitherEngine::DitherPixel(r, g, b, outRed, outGreen, outBlue);
    SpreadChannel(FChannels[0], r - outRed);
    SpreadChannel(FChannels[1], g - outGreen);
    SpreadChannel(FChannels[2], b - outBlue);
    return index;
}

void TFloydSteinbergDitherer::EndRow() {
    for (TChannel& c : FChannels) {
        c.Errors[std::size_t(c.Position)] = c.BelowPrevious;
        c.Carried = c.Below = c.BelowPrevious = 0;
    }
    TDitherEngine::EndRow();
    StartRow();
}

// ---- T5by3Ditherer

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    for (TErrorRows<3>& c : FChannels) {
        for (auto& row : c.Rows) row = ErrorRow(width, 2);
        c.Position = 2;
    }
}

std::uint8_t T5by3Ditherer::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                        std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
    return DitherWithRows(FChannels, red, green, blue, FDivisor >> 1, FDivisor, outRed, outGreen, outBlue,
                          [this](TErrorRows<3>& c, int error) { Spread(c.At(0), c.At(1), error, c.At(2)); });
}

void T5by3Ditherer::EndRow() {
    EndRowWithRows(FChannels, 2);
    FDirection2 = 2 * FDirection;
}

// Stucki, /42:          X  8  4
//              2  4  8  4  2
//              1  2  4  2  1
TStuckiDitherer::TStuckiDitherer(int width, TColorLookup* lookup) : T5by3Ditherer(width, lookup) { FDivisor = 42; }

void TStuckiDitherer::Spread(std::int32_t* current, std::int32_t* next, int error, std::int32_t* afterNext) {
    if (error == 0) return;
    const int d = FDirection, d2 = FDirection2;
    current[d] += 8 * error;
    current[d2] += 4 * error;
    next[-d2] += 2 * error;
    next[-d] += 4 * error;
    next[0] += 8 * error;
    next[d] += 4 * error;
    next[d2] += 2 * error;
    afterNext[-d2] += error;
    afterNext[-d] += 2 * error;
    afterNext[0] += 4 * error;
    afterNext[d] += 2 * error;
    afterNext[d2] += error;
}

// Sierra, /32:          X  5  3
//              2  4  5  4  2
//                 2  3  2
TSierraDitherer::TSierraDitherer(int width, TColorLookup* lookup) : T5by3Ditherer(width, lookup) { FDivisor = 32; }

void TSierraDitherer::Spread(std::int32_t* current, std::int32_t* next, int error, std::int32_t* afterNext) {
    if (error == 0) return;
    const int d = FDirection, d2 = FDirection2;
    current[d] += 5 * error;
    current[d2] += 3 * error;
    next[-d2] += 2 * error;
    next[-d] += 4 * error;
    next[0] += 5 * error;
    next[d] += 4 * error;
    next[d2] += 2 * error;
    afterNext[-d] += 2 * error;
    afterNext[0] += 3 * error;
    afterNext[d] += 2 * error;
}

// Jarvis, Judice and Ninke, /48:   X  7  5
//                         3  5  7  5  3
//                         1  3  5  3  1
TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup* lookup) : T5by3Ditherer(width, lookup) { FDivisor = 48; }

void TJaJuNiDitherer::Spread(std::int32_t* current, std::int32_t* next, int error, std::int32_t* afterNext) {
    if (error == 0) return;
    const int d = FDirection, d2 = FDirection2;
    current[d] += 7 * error;
    current[d2] += 5 * error;
    next[-d2] += 3 * error;
    next[-d] += 5 * error;
    next[0] += 7 * error;
    next[d] += 5 * error;
    next[d2] += 3 * error;
    afterNext[-d2] += error;
    afterNext[-d] += 3 * error;
    afterNext[0] += 5 * error;
    afterNext[d] += 3 * error;
    afterNext[d2] += error;
}

// ---- TSteveArcheDitherer
//
// Stevenson and Arce, /200:          X     32
//                          12    26    30    16
//                             12    26    12
//                           5    12    12     5

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    for (TErrorRows<4>& c : FChannels) {
        for (auto& row : c.Rows) row = ErrorRow(width, 3);
        c.Position = 3;
    }
}

std::uint8_t TSteveArcheDitherer::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                              std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
    return DitherWithRows(FChannels, red, green, blue, 100, 200, outRed, outGreen, outBlue,
                          [this](TErrorRows<4>& c, int error) { Spread(c.At(0), c.At(1), c.At(2), c.At(3), error); });
}

void TSteveArcheDitherer::Spread(std::int32_t* current, std::int32_t* next, std::int32_t* afterNext,
                                 std::int32_t* third, int error) {
    if (error == 0) return;
    const int d = FDirection, d2 = FDirection2, d3 = FDirection3;
    current[d2] += 32 * error;
    next[-d3] += 12 * error;
    next[-d] += 26 * error;
    next[d] += 30 * error;
    next[d3] += 16 * error;
    afterNext[-d2] += 12 * error;
    afterNext[0] += 26 * error;
    afterNext[d2] += 12 * error;
    third[-d3] += 5 * error;
    third[-d] += 12 * error;
    third[d] += 12 * error;
    third[d3] += 5 * error;
}

void TSteveArcheDitherer::EndRow() {
    EndRowWithRows(FChannels, 3);
    FDirection2 = 2 * FDirection;
    FDirection3 = 3 * FDirection;
}

// ---- TBurkesDitherer
//
// Burkes, /32:          X  8  4
//              2  4  8  4  2

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    for (TErrorRows<2>& c : FChannels) {
        for (auto& row : c.Rows) row = ErrorRow(width, 2);
        c.Position = 2;
    }
}

std::uint8_t TBurkesDitherer::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                          std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
    return DitherWithRows(FChannels, red, green, blue, 16, 32, outRed, outGreen, outBlue,
                          [this](TErrorRows<2>& c, int error) { Spread(c.At(0), c.At(1), error); });
}

void TBurkesDitherer::Spread(std::int32_t* current, std::int32_t* next, int error) {
    if (error == 0) return;
    const int d = FDirection, d2 = FDirection2;
    current[d] += 8 * error;
    current[d2] += 4 * error;
    next[-d2] += 2 * error;
    next[-d] += 4 * error;
    next[0] += 8 * error;
    next[d] += 4 * error;
    next[d2] += 2 * error;
}

void TBurkesDitherer::EndRow() {
    EndRowWithRows(FChannels, 2);
    FDirection2 = 2 * FDirection;
}

#include "gif/GIFDither.h"

#include <algorithm>

namespace {

// A zeroed error row: the picture's columns and the guards on both sides.
std::vector<std::int32_t> ErrorRow(int width, int guards) {
    return std::vector<std::int32_t>(std::size_t(width) + 2 * std::size_t(guards), 0);
}

}  // namespace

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
    for (TChannel& c : FChannels)
        for (auto& row : c.Rows) row = ErrorRow(width, 2);
}

std::uint8_t T5by3Ditherer::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                        std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const int bias = FDivisor >> 1;
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t adjusted[3];
    for (int i = 0; i < 3; ++i) {
        const TChannel& c = FChannels[i];
        adjusted[i] = Adjust(in[i], c.Rows[0][std::size_t(c.Positions[0])], bias, FDivisor);
    }
    const std::uint8_t index =
        TDitherEngine::DitherPixel(adjusted[0], adjusted[1], adjusted[2], outRed, outGreen, outBlue);
    const int errors[3] = {adjusted[0] - outRed, adjusted[1] - outGreen, adjusted[2] - outBlue};
    for (int i = 0; i < 3; ++i) {
        TChannel& c = FChannels[i];
        Spread(c.Rows[0].data() + c.Positions[0], c.Rows[1].data() + c.Positions[1], errors[i],
               c.Rows[2].data() + c.Positions[2]);
        for (int& p : c.Positions) p += FDirection;
    }
    return index;
}

void T5by3Ditherer::EndRow() {
    for (TChannel& c : FChannels) {
        std::fill(c.Rows[0].begin(), c.Rows[0].end(), 0);
        std::swap(c.Rows[0], c.Rows[1]);  // next row becomes this row
        std::swap(c.Rows[1], c.Rows[2]);  // row after next becomes next, the cleared row the last
    }
    TDitherEngine::EndRow();
    FDirection2 = 2 * FDirection;
    for (TChannel& c : FChannels)
        for (int& p : c.Positions) p = FDirection > 0 ? 2 : FWidth + 1;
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
    for (TChannel& c : FChannels)
        for (auto& row : c.Rows) row = ErrorRow(width, 3);
}

std::uint8_t TSteveArcheDitherer::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                              std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t adjusted[3];
    for (int i = 0; i < 3; ++i) {
        const TChannel& c = FChannels[i];
        adjusted[i] = Adjust(in[i], c.Rows[0][std::size_t(c.Positions[0])], 100, 200);
    }
    const std::uint8_t index =
        TDitherEngine::DitherPixel(adjusted[0], adjusted[1], adjusted[2], outRed, outGreen, outBlue);
    const int errors[3] = {adjusted[0] - outRed, adjusted[1] - outGreen, adjusted[2] - outBlue};
    for (int i = 0; i < 3; ++i) {
        TChannel& c = FChannels[i];
        Spread(c.Rows[0].data() + c.Positions[0], c.Rows[1].data() + c.Positions[1],
               c.Rows[2].data() + c.Positions[2], c.Rows[3].data() + c.Positions[3], errors[i]);
        for (int& p : c.Positions) p += FDirection;
    }
    return index;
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
    for (TChannel& c : FChannels) {
        std::fill(c.Rows[0].begin(), c.Rows[0].end(), 0);
        std::rotate(std::begin(c.Rows), std::begin(c.Rows) + 1, std::end(c.Rows));  // cleared row goes last
    }
    TDitherEngine::EndRow();
    FDirection2 = 2 * FDirection;
    FDirection3 = 3 * FDirection;
    for (TChannel& c : FChannels)
        for (int& p : c.Positions) p = FDirection > 0 ? 3 : FWidth + 2;
}

// ---- TBurkesDitherer
//
// Burkes, /32:          X  8  4
//              2  4  8  4  2

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup* lookup) : TDitherEngine(width, lookup) {
    for (TChannel& c : FChannels)
        for (auto& row : c.Rows) row = ErrorRow(width, 2);
}

std::uint8_t TBurkesDitherer::DitherPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                          std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t adjusted[3];
    for (int i = 0; i < 3; ++i) {
        const TChannel& c = FChannels[i];
        adjusted[i] = Adjust(in[i], c.Rows[0][std::size_t(c.Positions[0])], 16, 32);
    }
    const std::uint8_t index =
        TDitherEngine::DitherPixel(adjusted[0], adjusted[1], adjusted[2], outRed, outGreen, outBlue);
    const int errors[3] = {adjusted[0] - outRed, adjusted[1] - outGreen, adjusted[2] - outBlue};
    for (int i = 0; i < 3; ++i) {
        TChannel& c = FChannels[i];
        Spread(c.Rows[0].data() + c.Positions[0], c.Rows[1].data() + c.Positions[1], errors[i]);
        for (int& p : c.Positions) p += FDirection;
    }
    return index;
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
    for (TChannel& c : FChannels) {
        std::fill(c.Rows[0].begin(), c.Rows[0].end(), 0);
        std::swap(c.Rows[0], c.Rows[1]);
    }
    TDitherEngine::EndRow();
    FDirection2 = 2 * FDirection;
    for (TChannel& c : FChannels)
        for (int& p : c.Positions) p = FDirection > 0 ? 2 : FWidth + 1;
}

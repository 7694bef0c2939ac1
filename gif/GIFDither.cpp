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

// The pending errors move on as after a pixel whose error is 0; what was
// carried to this pixel goes no further.
void TFloydSteinbergDitherer::SkipPixel() {
    for (TChannel& c : FChannels) SpreadChannel(c, 0);
    StepColumn();
}

void TFloydSteinbergDitherer::EndRow() {
    for (TChannel& c : FChannels) {
        c.Errors[std::size_t(c.Position)] = c.BelowPrevious;
        c.Carried = c.Below = c.BelowPrevious = 0;
    }
    TDitherEngine::EndRow();
    StartRow();
}

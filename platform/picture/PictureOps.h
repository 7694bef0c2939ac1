// The picture operations of the picture slots and the adjust dialog: crop,
// resample and the colour and filter edits, over 24-bit bitmaps (blue,
// green, red; row 0 on top). Pure functions: a bitmap in, a bitmap out or
// changed in place; no files, no widgets. A bitmap of another depth is
// converted to 24 bits first.
//
// Channel values are bytes; "clamp" limits to 0..255. Where a filter reaches
// past the picture's border it reads the nearest border pixel (the edge is
// repeated), so a picture of one colour stays that colour under blur,
// sharpen, emboss and high pass, and becomes black under edges.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/Bitmap.h"

namespace ImageProc {

// Edit codes of an edit list (the same numbers as the engine's edit codes).
constexpr std::int32_t kCodeNegative = 1;
constexpr std::int32_t kCodeGrey = 2;
constexpr std::int32_t kCodeBlur = 3;
constexpr std::int32_t kCodeSharpen = 4;
constexpr std::int32_t kCodeEdges = 5;
constexpr std::int32_t kCodeEmboss = 6;
constexpr std::int32_t kCodeHighPass = 7;
constexpr std::int32_t kCodeBrightness = 8;
constexpr std::int32_t kCodeContrast = 9;
constexpr std::int32_t kCodeRed = 10;
constexpr std::int32_t kCodeGreen = 11;
constexpr std::int32_t kCodeBlue = 12;

// Places among the nine edit values.
constexpr int kValueRed = 0;
constexpr int kValueGreen = 1;
constexpr int kValueBlue = 2;
constexpr int kValueBrightness = 3;
constexpr int kValueContrast = 4;
constexpr int kValueCropLeft = 5;
constexpr int kValueCropTop = 6;
constexpr int kValueCropRight = 7;
constexpr int kValueCropBottom = 8;

// The adjust dialog's ranges. Values outside are clamped into them before
// use (an offset beyond +-255 saturates every channel anyway, so clamping it
// changes no result; contrast beyond +-100 is refused by the dialog).
constexpr std::int32_t kContrastMin = -100;
constexpr std::int32_t kContrastMax = 100;
constexpr std::int32_t kIntensityMin = -255;
constexpr std::int32_t kIntensityMax = 255;

// The fixed settings the edit list uses.
constexpr double kBlurRadius = 2.0;
constexpr int kSharpenIntensity = 3;
constexpr int kSharpenNeighbourhood = 4;
constexpr int kPresetEdges = 2;
constexpr int kPresetEmboss = 3;
constexpr int kPresetHighPass = 4;

// ---- crop

// Pixels cut from each side of the unedited picture.
struct TCropMargins {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const TCropMargins& o) const {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
    bool operator!=(const TCropMargins& o) const { return !(*this == o); }
};

// The crop values 5 to 8 of an edit list.
TCropMargins CropMarginsOf(const std::array<std::int32_t, 9>& values);

// Valid margins leave at least one pixel: 0 <= left, top, right, bottom;
// left + right < width; top + bottom < height. No margins are valid for an
// empty picture except all zeros.
bool CropMarginsValid(int width, int height, const TCropMargins& margins);

// The nearest valid margins: negative margins become 0, then left is cut to
// width - 1, right to width - 1 - left, top to height - 1 and bottom to
// height - 1 - top. Valid margins come back unchanged; for an empty picture
// all four are 0.
TCropMargins ClampCropMargins(int width, int height, TCropMargins margins);

// The area inside the margins: columns left .. width - right - 1 and rows
// top .. height - bottom - 1, a (width - left - right) x (height - top -
// bottom) picture. Throws EInvalidGraphicOperation when the margins are not
// valid (CropMarginsValid); margins of 0 return a copy.
TBitmap Crop(const TBitmap& picture, const TCropMargins& margins);

// ---- resample

// A width x height copy, nearest pixel (no filter): target pixel x takes
// source column ((2x + 1) * source width) / (2 * width), rows alike. Throws
// EInvalidGraphicOperation for a size below 1 or a source without pixels.
TBitmap Resample(const TBitmap& picture, int width, int height);

// ---- edits, in place

// Per channel, with m the channel's mean over the picture (sum / count,
// integer division): v := clamp(m + ((v - m) * f) / 65536), division toward
// zero, in 64-bit arithmetic, where f = trunc((n / 10 + 1) * 65536) for
// n >= 0 and f = trunc((1 - sqrt(-n) / 10) * 65536) for n < 0; n is clamped
// to kContrastMin..kContrastMax first. 0 changes nothing.
void Contrast(TBitmap& picture, std::int32_t amount);
// R := clamp(R + red), G := clamp(G + green), B := clamp(B + blue).
void IntensityRGBall(TBitmap& picture, std::int32_t red, std::int32_t green, std::int32_t blue);
// v := 255 - v.
void Negative(TBitmap& picture);
// g := (21 R + 71 G + 8 B) / 100 (integer division); R, G, B := g.
void ConvertToGray(TBitmap& picture);
// Gaussian blur with standard deviation radius, reaching ceil(3 * radius)
// pixels to each side; the weights are fixed-point (sum 4096), applied along
// the rows and then along the columns, and rounded to nearest. A radius of 0
// or less changes nothing; radii beyond 64 are taken as 64.
void Blur(TBitmap& picture, double radius);
// v := clamp(trunc(v + (intensity / 10) * (v - mean))), mean being the
// average over the square of side 2 * (neighbourhood / 2) + 1 around the
// pixel (the pixel included; 5 x 5 for neighbourhood 4), neighbourhoods
// beyond 64 taken as 64. The value is the formula's exact one (computed as a
// fraction of integers), truncated toward zero.
void Sharpen(TBitmap& picture, int intensity, int neighbourhood);
// A 3 x 3 kernel, rows top to bottom, applied as a correlation:
// out(x, y) = clamp((sum over dy, dx of k[dy + 1][dx + 1] * in(x + dx, y + dy)) / divisor)
// (division toward zero). Throws EInvalidGraphicOperation for divisor 0.
void ApplyKernel3x3(TBitmap& picture, const std::array<int, 9>& kernel, int divisor);
// Presets: 2 edges (1 1 1 / 1 -8 1 / 1 1 1), 3 emboss (-1 0 1 / -1 1 1 /
// -1 0 1), 4 high pass (0 -1 0 / -1 5 -1 / 0 -1 0), each with divisor 1.
// Throws EInvalidGraphicOperation for any other preset.
void ApplyFilterPreset(TBitmap& picture, int preset);

// ---- edit lists

// True when code is in the list (any order; the lists are kept ascending).
bool HasEditCode(const std::vector<std::int32_t>& codes, std::int32_t code);

// Applies the enabled edits of an edit list in this fixed order; an edit
// whose code is absent is skipped:
//   9 contrast (value 4), 8 brightness (value 3 on all channels),
//   10/11/12 red, green, blue offsets (values 0, 1, 2; once when any of the
//   three is enabled), 1 negative, 2 grey, 3 blur (radius 2), 4 sharpen
//   (intensity 3, neighbourhood 4), 5 edges, 6 emboss, 7 high pass.
// The crop values 5 to 8 are not used here.
void ApplyEffects(TBitmap& picture, const std::vector<std::int32_t>& codes,
                  const std::array<std::int32_t, 9>& values);

// What a picture slot shows for an unedited picture and an edit list: the
// crop of values 5 to 8, clamped with ClampCropMargins so that the result
// always has at least one pixel, then ApplyEffects. The margins actually
// used are stored in *applied when it is given. The unedited picture is not
// changed; an empty picture gives an empty result.
TBitmap ApplyCropAndAdjust(const TBitmap& unedited, const std::vector<std::int32_t>& codes,
                           const std::array<std::int32_t, 9>& values, TCropMargins* applied = nullptr);

}  // namespace ImageProc

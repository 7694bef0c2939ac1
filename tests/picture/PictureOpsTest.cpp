// The pure picture operations: exact pixel values of every edit, the order
// of an edit list, crop margins and resampling.

#include <gtest/gtest.h>

#include <climits>

#include "platform/core/Exceptions.h"
#include "platform/picture/PictureOps.h"
#include "tests/picture/PictureTestSupport.h"

using namespace ImageProc;
using namespace picture_test;

namespace {

using Values = std::array<std::int32_t, 9>;

// Builds the nine edit values with every slot zero except the listed ones. In the cases below,
// slots 0 to 2 are the red, green and blue offsets, 3 is brightness, 4 is contrast, and 5 to 8 are
// the crop margins left, top, right and bottom.
Values WithValues(std::initializer_list<std::pair<int, std::int32_t>> set) {
    Values v{};
    for (auto& [i, value] : set) v[std::size_t(i)] = value;
    return v;
}

// ---- single pixels through an edit list

struct PixelCase {
    const char* Name;
    // Edit codes passed to ApplyEffects. As the cases below use them, 1 is negative, 2 is grey, 8
    // is brightness, 9 is contrast, and 10, 11 and 12 each apply all three colour offsets.
    std::vector<std::int32_t> Codes;
    Values Params;
    // The single pixel before the edits; Out is the exact colour expected after them.
    Rgb In;
    Rgb Out;
};

// Lets gtest print the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.Name; }

class EditListPixel : public ::testing::TestWithParam<PixelCase> {};

// A 1 x 1 picture isolates the per-pixel arithmetic and the run order of the edits from any
// neighbourhood effect.
TEST_P(EditListPixel, GivesTheExactColour) {
    const PixelCase& c = GetParam();
    TBitmap b = Filled(1, 1, c.In);
    ApplyEffects(b, c.Codes, c.Params);
    EXPECT_EQ(At(b, 0, 0), c.Out) << c.Name;
}

// The grey cases fit weights of 0.21, 0.71 and 0.08 with truncation: 100, 150, 200 gives 21 +
// 106.5 + 16 = 143.5, so 143. Edits run in a fixed order whatever the list says. Brightness comes
// before negative and before the offsets, and grey comes after negative and after the offsets. For
// example, red turned negative gives 0, 255, 255, whose grey is 201 for both list orders.
// Brightness and offsets add, then clamp to 0..255.
INSTANTIATE_TEST_SUITE_P(
    Picture, EditListPixel,
    ::testing::Values(
        PixelCase{"grey of red", {2}, {}, {255, 0, 0}, {53, 53, 53}},
        PixelCase{"grey of green", {2}, {}, {0, 255, 0}, {181, 181, 181}},
        PixelCase{"grey of blue", {2}, {}, {0, 0, 255}, {20, 20, 20}},
        PixelCase{"grey of white", {2}, {}, {255, 255, 255}, {255, 255, 255}},
        PixelCase{"grey, integer division", {2}, {}, {100, 150, 200}, {143, 143, 143}},
        PixelCase{"negative", {1}, {}, {10, 20, 30}, {245, 235, 225}},
        PixelCase{"negative then grey", {1, 2}, {}, {255, 0, 0}, {201, 201, 201}},
        PixelCase{"list order does not matter", {2, 1}, {}, {255, 0, 0}, {201, 201, 201}},
        PixelCase{"brightness", {8}, WithValues({{3, 100}}), {200, 10, 0}, {255, 110, 100}},
        PixelCase{"brightness beyond the range", {8}, WithValues({{3, -300}}), {200, 10, 0}, {0, 0, 0}},
        PixelCase{"brightness INT_MAX", {8}, WithValues({{3, INT_MAX}}), {0, 0, 0}, {255, 255, 255}},
        PixelCase{"rgb offsets", {10}, WithValues({{0, 10}, {1, -20}, {2, 300}}), {250, 10, 128}, {255, 0, 255}},
        PixelCase{"green code enables all three", {11}, WithValues({{0, 5}, {1, 6}, {2, 7}}), {0, 0, 0}, {5, 6, 7}},
        PixelCase{"rgb offsets INT_MIN", {12}, WithValues({{0, INT_MIN}, {1, INT_MIN}, {2, INT_MIN}}),
                  {255, 255, 255}, {0, 0, 0}},
        PixelCase{"values without codes do nothing", {}, WithValues({{0, 50}, {3, 50}, {4, 50}}), {1, 2, 3},
                  {1, 2, 3}},
        PixelCase{"brightness before negative", {1, 8}, WithValues({{3, 50}}), {100, 100, 100}, {105, 105, 105}},
        PixelCase{"rgb before grey", {2, 10}, WithValues({{0, 255}}), {0, 0, 0}, {53, 53, 53}},
        PixelCase{"brightness before rgb offsets", {8, 10}, WithValues({{3, 255}, {0, -100}}), {0, 0, 0},
                  {155, 255, 255}}),
    [](const auto& info) { return TestName(info.param.Name); });

// ---- contrast over two pixels

struct ContrastCase {
    // Out-of-range amounts are clamped: 1000 and INT_MAX give the results of 100, and INT_MIN
    // gives that of -100.
    std::int32_t Amount;
    int Dark;  // result for 0 (mean 50)
    int Light;  // result for 100
};

void PrintTo(const ContrastCase& c, std::ostream* os) { *os << "contrast " << c.Amount; }

class ContrastTable : public ::testing::TestWithParam<ContrastCase> {};

// Each channel's mean here is the midpoint of its two pixels: red 50, green 30 and blue 8. With a
// factor f in units of 1/65536, a value becomes mean + (value - mean) * f / 65536, truncated
// toward zero and clamped to 0..255. Amount 10 gives f = 2, so red 0 becomes 50 - 100, clamped to
// 0, and red 100 becomes 150.
TEST_P(ContrastTable, MovesAwayFromTheMeanWithTruncation) {
    const ContrastCase& c = GetParam();
    TBitmap b = MakeBitmap({{{0, 30, 7}, {100, 30, 9}}});
    Contrast(b, c.Amount);
    EXPECT_EQ(At(b, 0, 0)[0], c.Dark);
    EXPECT_EQ(At(b, 1, 0)[0], c.Light);
    EXPECT_EQ(At(b, 0, 0)[1], 30);  // each channel has its own mean
    EXPECT_EQ(At(b, 1, 0)[1], 30);
}

// The factor comments below are f in units of 1/65536; the INT_MAX and INT_MIN rows show that
// extreme amounts clamp without overflow.
INSTANTIATE_TEST_SUITE_P(Picture, ContrastTable,
                         ::testing::Values(ContrastCase{0, 0, 100},        // f = 65536: unchanged
                                           ContrastCase{1, 0, 104},        // f = 72089: 54.99 truncates to 54
                                           ContrastCase{10, 0, 150},       // f = 131072
                                           ContrastCase{-50, 36, 64},      // f = 19195: -14.6 truncates toward zero
                                           ContrastCase{-100, 50, 50},     // f = 0
                                           ContrastCase{100, 0, 255},      // f = 720896
                                           ContrastCase{1000, 0, 255},     // clamped to 100
                                           ContrastCase{INT_MAX, 0, 255},  // no overflow
                                           ContrastCase{INT_MIN, 50, 50}),
                         [](const auto& info) { return TestName("n" + std::to_string(info.param.Amount)); });

// Blue 7 and 9 lie 1 from their own mean of 8; the factor 2 doubles that distance to 2.
TEST(ContrastEdit, BlueChannelUsesItsOwnMean) {
    TBitmap b = MakeBitmap({{{0, 30, 7}, {100, 30, 9}}});
    Contrast(b, 10);  // blue mean 8: 8 - 2 and 8 + 2
    EXPECT_EQ(At(b, 0, 0)[2], 6);
    EXPECT_EQ(At(b, 1, 0)[2], 10);
}

TEST(EditList, ContrastComesBeforeBrightness) {
    // Contrast -50 about the mean 125 gives 89 and 161, then +10. The other
    // order would clip 250 + 10 first and give 97 and 168.
    TBitmap b = MakeBitmap({{{0, 0, 0}, {250, 250, 250}}});
    // Code 8 reads its brightness from slot 3 and code 9 its contrast from slot 4; the order of
    // codes in the list does not set the run order.
    ApplyEffects(b, {8, 9}, WithValues({{3, 10}, {4, -50}}));
    EXPECT_EQ(At(b, 0, 0), (Rgb{99, 99, 99}));
    EXPECT_EQ(At(b, 1, 0), (Rgb{171, 171, 171}));
}

// ---- 3 x 3 kernels on one bright pixel

using Grid = std::vector<std::vector<int>>;

// A grey 3 x 3 picture with one different centre. Every output pixel sees the centre through
// exactly one kernel cell, even at the borders, where repeated edge pixels never land on the
// centre.
TBitmap Spot(int background, int centre) {
    TBitmap b = Filled(3, 3, {background, background, background});
    b.SetPixel(1, 1, RGBColor(std::uint8_t(centre), std::uint8_t(centre), std::uint8_t(centre)));
    return b;
}

struct KernelCase {
    const char* Name;
    int Preset;
    int Background;
    int Centre;
    Grid Out;
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.Name; }

class KernelTable : public ::testing::TestWithParam<KernelCase> {};

// The spot is grey, so all three channels must give the same grid.
TEST_P(KernelTable, GivesTheExactGrid) {
    const KernelCase& c = GetParam();
    TBitmap b = Spot(c.Background, c.Centre);
    ApplyFilterPreset(b, c.Preset);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Channel(b, ch), c.Out) << c.Name << " channel " << ch;
}

// Results clamp to 0..255. In the emboss grid, pixels to the right of the spot read it through the
// kernel's left column, and 50 - 100 is clamped to 0.
INSTANTIATE_TEST_SUITE_P(
    Picture, KernelTable,
    ::testing::Values(
        KernelCase{"edges", kPresetEdges, 20, 40, {{20, 20, 20}, {20, 0, 20}, {20, 20, 20}}},
        KernelCase{"edges, white spot", kPresetEdges, 0, 255, {{255, 255, 255}, {255, 0, 255}, {255, 255, 255}}},
        // Correlation: the pixel left of the spot reads it through the
        // kernel's right column (+1). A convolution would mirror this grid.
        KernelCase{"emboss", kPresetEmboss, 50, 150, {{150, 50, 0}, {150, 150, 0}, {150, 50, 0}}},
        KernelCase{"emboss, white spot", kPresetEmboss, 0, 255, {{255, 0, 0}, {255, 255, 0}, {255, 0, 0}}},
        KernelCase{"high pass", kPresetHighPass, 20, 40, {{20, 0, 20}, {0, 120, 0}, {20, 0, 20}}}),
    [](const auto& info) { return TestName(info.param.Name); });

TEST(FilterKernel, BorderPixelsRepeatTheEdge) {
    // A spot in the top row of a 3 x 2 picture. Above row 0 the edge row is
    // repeated, so (0, 0) reads the spot through the kernel's right column
    // twice: 50 + 100 * (1 + 1); (2, 0) through the left column twice.
    TBitmap b = MakeBitmap({{{50, 50, 50}, {150, 150, 150}, {50, 50, 50}}, {{50, 50, 50}, {50, 50, 50}, {50, 50, 50}}});
    ApplyFilterPreset(b, kPresetEmboss);
    EXPECT_EQ(Channel(b, 0), (Grid{{250, 150, 0}, {150, 50, 0}}));
}

// Preset 1 is none of the named presets. A divisor of 0 is refused up front instead of being
// divided by.
TEST(FilterKernel, UnknownPresetAndZeroDivisorAreRefused) {
    TBitmap b = Spot(0, 255);
    EXPECT_THROW(ApplyFilterPreset(b, 1), EInvalidGraphicOperation);
    EXPECT_THROW(ApplyKernel3x3(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0), EInvalidGraphicOperation);
}

TEST(FilterKernel, DivisorDividesTowardZero) {
    TBitmap b = Spot(0, 7);
    // The identity kernel with divisor 2 turns the centre's 7 into 3.5, which is kept as 3.
    ApplyKernel3x3(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 2);
    EXPECT_EQ(At(b, 1, 1)[0], 3);
}

// ---- blur and sharpen

TEST(BlurEdit, KeepsAFlatPictureAndSpreadsASpotSymmetrically) {
    // A flat picture must come back unchanged, so the blur adds no drift; ASSERT stops at the
    // first wrong pixel instead of reporting all 35.
    TBitmap flat = Filled(7, 5, {37, 200, 90});
    Blur(flat, kBlurRadius);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(At(flat, x, y), (Rgb{37, 200, 90}));

    // One white pixel in the middle of a 15 x 15 black picture. The light must spread equally
    // along both axes, fall off with distance and not reach 7 pixels away.
    TBitmap spot = Filled(15, 15, {0, 0, 0});
    spot.SetPixel(7, 7, clWhite);
    Blur(spot, kBlurRadius);
    int total = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) total += At(spot, x, y)[0];
    EXPECT_NEAR(total, 255, 30);  // most light stays; faint tails round to 0
    int centre = At(spot, 7, 7)[0];
    EXPECT_GT(centre, 0);
    EXPECT_LT(centre, 40);
    // At each distance, right must equal left and horizontal must equal vertical, and values must
    // never rise when moving outward from the centre.
    for (int d = 1; d <= 6; ++d) {
        EXPECT_EQ(At(spot, 7 + d, 7), At(spot, 7 - d, 7));
        EXPECT_EQ(At(spot, 7 + d, 7), At(spot, 7, 7 + d));
        EXPECT_LE(At(spot, 7 + d, 7)[0], At(spot, 7 + d - 1, 7)[0]);
    }
    EXPECT_GT(At(spot, 9, 7)[0], 0);
    EXPECT_EQ(At(spot, 0, 7)[0], 0);  // beyond the reach of 6 pixels
}

TEST(SharpenEdit, AddsThreeTenthsOfTheDifferenceFromTheFiveByFiveMean) {
    // One row: the 5 x 5 mean is the mean of the 5 pixels around, the edge
    // repeated. 100 + 0.3 * (100 - 60) = 112; 100 + 0.3 * (100 - 80) = 106.
    TBitmap step = MakeBitmap({{{0, 0, 0}, {0, 0, 0}, {100, 100, 100}, {100, 100, 100}, {100, 100, 100}}});
    // The leading zeros stay 0 after clamping: pixel 1 has the window mean (0 + 0 + 0 + 100 + 100)
    // / 5 = 40, giving 0 + 0.3 * (0 - 40) = -12.
    Sharpen(step, kSharpenIntensity, kSharpenNeighbourhood);
    EXPECT_EQ(Channel(step, 1), (Grid{{0, 0, 112, 106, 100}}));
    // 15 + 0.3 * (15 - 9) = 16.8 truncates to 16.
    TBitmap corner = MakeBitmap({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {15, 15, 15}}});
    // Pixel 4's window is columns 2 to 6, with the last column repeated: (0 + 0 + 15 + 15 + 15) /
    // 5 = 9.
    Sharpen(corner, kSharpenIntensity, kSharpenNeighbourhood);
    EXPECT_EQ(Channel(corner, 2), (Grid{{0, 0, 0, 0, 16}}));
}

TEST(EditDepth, OtherDepthsAreConvertedFirst) {
    // The test relies on pixel 1 of the paletted picture showing the palette's only entry, 10, 20,
    // 30. After Negative, the picture is 24-bit with that colour inverted.
    TBitmap indexed(2, 1, pf8bit);
    indexed.SetPaletteEntries({{10, 20, 30, 0}});
    Negative(indexed);
    EXPECT_EQ(indexed.PixelFormat(), pf24bit);
    EXPECT_EQ(At(indexed, 1, 0), (Rgb{245, 235, 225}));
}

// ---- crop

TEST(PictureCrop, KeepsTheColumnsAndRowsInsideTheMargins) {
    // Margins are left, top, right and bottom: 640 - 10 - 30 = 600 columns and 480 - 20 - 40 = 420
    // rows, and out (x, y) is src (x + 10, y + 20).
    TBitmap src = Pattern(640, 480);
    TBitmap out = Crop(src, {10, 20, 30, 40});
    ASSERT_EQ(out.Width(), 600);
    ASSERT_EQ(out.Height(), 420);
    EXPECT_EQ(At(out, 0, 0), At(src, 10, 20));
    EXPECT_EQ(At(out, 599, 0), At(src, 609, 20));
    EXPECT_EQ(At(out, 0, 419), At(src, 10, 439));
    EXPECT_EQ(At(out, 599, 419), At(src, 609, 439));
    EXPECT_EQ(At(out, 123, 77), At(src, 133, 97));
    // Zero margins give exactly the source's pixel bytes.
    TBitmap whole = Crop(src, {});
    EXPECT_EQ(whole.Bits(), src.Bits());
}

struct MarginCase {
    int W, H;
    // The margins asked for; Valid is whether they are accepted as given, and Clamped is what
    // ClampCropMargins must turn them into.
    TCropMargins In;
    bool Valid;
    TCropMargins Clamped;
};

void PrintTo(const MarginCase& c, std::ostream* os) {
    *os << c.W << "x" << c.H << " margins " << c.In.Left << "," << c.In.Top << "," << c.In.Right << "," << c.In.Bottom;
}

class CropMarginTable : public ::testing::TestWithParam<MarginCase> {};

// Whatever goes in, the clamped margins must pass validation, so on a non-empty picture at least
// one column and one row are always left.
TEST_P(CropMarginTable, ValidatesAndClamps) {
    const MarginCase& c = GetParam();
    EXPECT_EQ(CropMarginsValid(c.W, c.H, c.In), c.Valid);
    TCropMargins m = ClampCropMargins(c.W, c.H, c.In);
    EXPECT_EQ(m, c.Clamped);
    EXPECT_TRUE(CropMarginsValid(c.W, c.H, m));
}

// Clamping keeps left and top as far as they fit, then cuts right and bottom to what remains. On
// 10 x 10, left 5 with right 5 becomes 5 and 4; all INT_MAX become 9, 9, 0, 0; bottom INT_MAX
// after top 3 becomes 6. Negative margins become 0. On 0 x 0, only zero margins are valid.
INSTANTIATE_TEST_SUITE_P(
    Picture, CropMarginTable,
    ::testing::Values(MarginCase{10, 10, {0, 0, 0, 0}, true, {0, 0, 0, 0}},
                      MarginCase{10, 10, {4, 3, 5, 6}, true, {4, 3, 5, 6}},  // 1 x 1 left
                      MarginCase{10, 10, {-1, 0, 0, -5}, false, {0, 0, 0, 0}},
                      MarginCase{10, 10, {5, 0, 5, 0}, false, {5, 0, 4, 0}},  // width 0 otherwise
                      MarginCase{10, 10, {12, 0, 0, 0}, false, {9, 0, 0, 0}},
                      MarginCase{10, 10, {0, 3, 0, INT_MAX}, false, {0, 3, 0, 6}},
                      MarginCase{10, 10, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, false, {9, 9, 0, 0}},
                      MarginCase{10, 10, {INT_MIN, 2, 3, 4}, false, {0, 2, 3, 4}},
                      MarginCase{0, 0, {1, 0, 0, 0}, false, {0, 0, 0, 0}},
                      MarginCase{0, 0, {0, 0, 0, 0}, true, {0, 0, 0, 0}}));

// Crop itself does not clamp: margins that leave no column, or negative ones, throw.
TEST(PictureCrop, InvalidMarginsAreRefused) {
    TBitmap src = Pattern(10, 10);
    EXPECT_THROW(Crop(src, {5, 0, 5, 0}), EInvalidGraphicOperation);
    EXPECT_THROW(Crop(src, {-1, 0, 0, 0}), EInvalidGraphicOperation);
}

TEST(CropAndAdjust, CropsFirstThenAppliesTheEdits) {
    // Contrast -100 turns every channel into its mean; over the cropped
    // picture (100, 200) that is 150, over the whole one it would be 100.
    TBitmap src = MakeBitmap({{{0, 0, 0}, {100, 100, 100}, {200, 200, 200}}});
    // Slots 5 to 8 crop one column off the left before code 9 runs contrast from slot 4.
    TBitmap out = ApplyCropAndAdjust(src, {9}, WithValues({{4, -100}, {5, 1}}));
    ASSERT_EQ(out.Width(), 2);
    EXPECT_EQ(At(out, 0, 0), (Rgb{150, 150, 150}));
    EXPECT_EQ(At(src, 0, 0), (Rgb{0, 0, 0}));  // the unedited picture is untouched
}

TEST(CropAndAdjust, ClampsBadMarginsAndReportsThem) {
    TBitmap src = Pattern(20, 10);
    TCropMargins used;
    // On 20 x 10, left 15 is kept, top -3 becomes 0, right 15 drops to 4 and bottom 40 drops to 9,
    // leaving the single pixel at (15, 0). The margins actually used are written back through the
    // last argument.
    TBitmap out = ApplyCropAndAdjust(src, {}, WithValues({{5, 15}, {6, -3}, {7, 15}, {8, 40}}), &used);
    EXPECT_EQ(used, (TCropMargins{15, 0, 4, 9}));
    EXPECT_EQ(out.Width(), 1);
    EXPECT_EQ(out.Height(), 1);
    EXPECT_EQ(At(out, 0, 0), At(src, 15, 0));
    // An empty picture gives an empty result, whatever edits and margins are asked for.
    EXPECT_TRUE(ApplyCropAndAdjust(TBitmap(), {1}, WithValues({{5, 3}})).Empty());
}

// ---- resample

TEST(PictureResample, TakesTheNearestPixelCentre) {
    // Output x reads source column (2x + 1) * srcWidth / (2 * dstWidth), the column under the
    // output pixel's centre. Going from 4 to 2 gives columns 1 and 3, that is values 2 and 4.
    // Going from 4 to 8 gives columns 0, 0, 1, 1, 2, 2, 3, 3.
    TBitmap src = MakeBitmap({{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}});
    EXPECT_EQ(Channel(Resample(src, 2, 1), 0), (Grid{{2, 4}}));
    EXPECT_EQ(Channel(Resample(src, 8, 2), 0), (Grid{{1, 1, 2, 2, 3, 3, 4, 4}, {1, 1, 2, 2, 3, 3, 4, 4}}));
    TBitmap big = Pattern(800, 600);
    TBitmap small = Resample(big, 388, 291);
    EXPECT_EQ(small.Width(), 388);
    EXPECT_EQ(small.Height(), 291);
    // The last pixel comes from column 775 * 800 / 776 = 798 and row 581 * 600 / 582 = 598.
    EXPECT_EQ(At(small, 387, 290), At(big, (2 * 387 + 1) * 800 / 776, (2 * 290 + 1) * 600 / 582));
    // A zero target size and an empty source both throw.
    EXPECT_THROW(Resample(src, 0, 1), EInvalidGraphicOperation);
    EXPECT_THROW(Resample(TBitmap(), 1, 1), EInvalidGraphicOperation);
}

}  // namespace

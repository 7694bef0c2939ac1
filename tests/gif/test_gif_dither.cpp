// Ditherers against a plain two-dimensional reference written here: a full
// error plane per channel, the same kernels, rounding and serpentine order,
// errors beyond the picture dropped. Random small pictures, several lookups,
// identical indices expected.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "GIFTestSupport.h"

namespace {

// One cell of an error-diffusion kernel: where a share of a pixel's error goes and how many parts
// of Divisor it gets.
struct Tap {
    int Dx;  // counted in the row's direction: +1 is the next pixel visited
    int Dy;
    int Weight;
};

// In every kernel the tap weights add up to Divisor, for example Floyd-Steinberg 7+3+5+1 = 16.
// Bias is half the Divisor. The nearest kernel has no taps, Divisor 1 and Bias 0, so it spreads
// nothing.
struct Kernel {
    TDitherMode Mode;
    const char* Name;
    int Divisor;
    int Bias;
    std::vector<Tap> Taps;
};

// A function-local static, built on first call and shared by every test in the file.
const std::vector<Kernel>& Kernels() {
    static const std::vector<Kernel> kernels = {
        {dmNearest, "nearest", 1, 0, {}},
        {dmFloydSteinberg, "Floyd-Steinberg", 16, 8, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
        {dmStucki, "Stucki", 42, 21,
         {{1, 0, 8}, {2, 0, 4},
          {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
          {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}},
        {dmSierra, "Sierra", 32, 16,
         {{1, 0, 5}, {2, 0, 3},
          {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
          {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
        {dmJaJuNI, "Jarvis-Judice-Ninke", 48, 24,
         {{1, 0, 7}, {2, 0, 5},
          {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
          {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}},
        {dmSteveArche, "Stevenson-Arce", 200, 100,
         {{2, 0, 32},
          {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
          {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
          {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}},
        {dmBurkes, "Burkes", 32, 16,
         {{1, 0, 8}, {2, 0, 4},
          {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
    };
    return kernels;
}


struct Picture {
    int Width;
    int Height;
    std::vector<std::uint8_t> Rgb;  // red, green, blue a pixel, rows from the top
    const std::uint8_t* At(int x, int y) const {
        return &Rgb[3 * (std::size_t(y) * std::size_t(Width) + std::size_t(x))];
    }
};

// Random channels, a third of them at or next to 0 and 255 so that clamping
// is met often.
Picture RandomPicture(int width, int height, std::uint32_t seed, bool grey) {
    std::mt19937 rng(seed);
    Picture p{width, height, std::vector<std::uint8_t>(3 * std::size_t(width) * std::size_t(height))};
    static const std::uint8_t kEdges[] = {0, 1, 254, 255};
    auto value = [&] { return rng() % 3 == 0 ? kEdges[rng() % 4] : std::uint8_t(rng()); };
    for (std::size_t i = 0; i < p.Rgb.size(); i += 3) {
        if (grey) {
            p.Rgb[i] = p.Rgb[i + 1] = p.Rgb[i + 2] = value();
        } else {
            p.Rgb[i] = value();
            p.Rgb[i + 1] = value();
            p.Rgb[i + 2] = value();
        }
    }
    return p;
}

// The indices the ditherer gives, fed the way ReduceColors feeds it.
std::vector<int> RunDitherer(TDitherEngine& ditherer, const Picture& p) {
    std::vector<int> out(std::size_t(p.Width) * std::size_t(p.Height), -1);
    for (int y = 0; y < p.Height; ++y) {
        for (int x = ditherer.Column(); x >= 0 && x < p.Width; x = ditherer.Column()) {
            const std::uint8_t* c = p.At(x, y);
            std::uint8_t r, g, b;
            const std::size_t at = std::size_t(y) * std::size_t(p.Width) + std::size_t(x);
            out[at] = ditherer.DitherPixel(c[0], c[1], c[2], r, g, b);
        }
        ditherer.EndRow();
    }
    return out;
}

std::vector<int> Reference(const Kernel& k, TColorLookup& lookup, const Picture& p) {
    const std::size_t n = std::size_t(p.Width) * std::size_t(p.Height);
    std::vector<long> error[3] = {std::vector<long>(n, 0), std::vector<long>(n, 0), std::vector<long>(n, 0)};
    std::vector<int> out(n, -1);
    for (int y = 0; y < p.Height; ++y) {
        // Even rows run left to right and odd rows right to left, starting with row 0.
        const int dir = y % 2 == 0 ? 1 : -1;
        for (int i = 0; i < p.Width; ++i) {
            const int x = dir > 0 ? i : p.Width - 1 - i;
            const std::size_t at = std::size_t(y) * std::size_t(p.Width) + std::size_t(x);
            int adjusted[3];
            std::uint8_t chosen[3];
            for (int c = 0; c < 3; ++c) {
                long v = p.At(x, y)[c] + (error[c][at] + k.Bias) / k.Divisor;  // truncates toward zero
                adjusted[c] = int(v < 0 ? 0 : v > 255 ? 255 : v);
                chosen[c] = std::uint8_t(adjusted[c]);
            }
            out[at] = lookup.NearestIndex(chosen[0], chosen[1], chosen[2]);
            for (int c = 0; c < 3; ++c) {
                const int e = adjusted[c] - chosen[c];
                for (const Tap& t : k.Taps) {
                    // Dx is multiplied by the direction, so on a right-to-left row a tap of +1
                    // reaches the pixel to the left.
                    const int xx = x + t.Dx * dir, yy = y + t.Dy;
                    // Taps past either side or below the last row are dropped. Dy is never
                    // negative, so no row above is checked.
                    if (xx < 0 || xx >= p.Width || yy >= p.Height) continue;
                    error[c][std::size_t(yy) * std::size_t(p.Width) + std::size_t(xx)] += long(t.Weight) * e;
                }
            }
        }
    }
    return out;
}

// Entries come from the same seed as the picture, so a failing run can be repeated from its traced
// seed.
HPALETTE RandomPalette(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(count));
    for (auto& e : entries) e = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), 0};
    return CreatePalette(entries.data(), count);
}

enum class LookupKind { Netscape, Fast, Monochrome, GreyScale };

// Builds one of the four lookups over the given palette. The final nullptr is reached only for a
// value outside the enum.
std::unique_ptr<TColorLookup> MakeLookup(LookupKind kind, HPALETTE palette) {
    switch (kind) {
        case LookupKind::Netscape: return std::make_unique<TNetscapeColorLookup>(palette);
        case LookupKind::Fast: return std::make_unique<TFastColorLookup>(palette);
        case LookupKind::Monochrome: return std::make_unique<TMonochromeLookup>(palette);
        case LookupKind::GreyScale: return std::make_unique<TGrayScaleLookup>(palette);
    }
    return nullptr;
}

}  // namespace

// 7 kernels × 3 lookups × 6 sizes × 3 rounds give 378 runs, each with a seed of its own. Widths 1
// and 2 are narrower than any kernel's reach of 2 or 3 columns, so many taps fall outside the
// picture.
TEST(GIFDither, EveryDithererMatchesThePlainReference) {
    struct Size {
        int Width, Height;
    } sizes[] = {{1, 6}, {2, 5}, {3, 3}, {7, 5}, {13, 9}, {24, 17}};
    const LookupKind lookups[] = {LookupKind::Netscape, LookupKind::Fast, LookupKind::Monochrome};
    std::uint32_t seed = 1;
    for (const Kernel& k : Kernels())
        for (LookupKind kind : lookups)
            for (const Size& s : sizes)
                for (int round = 0; round < 3; ++round, ++seed) {
                    SCOPED_TRACE(std::string(k.Name) + " lookup " + std::to_string(int(kind)) + " " +
                                 std::to_string(s.Width) + "x" + std::to_string(s.Height) + " seed " +
                                 std::to_string(seed));
                    const Picture p = RandomPicture(s.Width, s.Height, seed, false);
                    HPALETTE palette = RandomPalette(16, seed);
                    // Each side gets a lookup of its own: the fast lookup's
                    // cells fill in the order colours are asked for.
                    auto mine = MakeLookup(kind, palette);
                    auto theirs = MakeLookup(kind, palette);
                    DeleteObject(palette);
                    // Only the ditherer's side uses mine, and theirs goes only to the reference.
                    auto ditherer = CreateDitherer(k.Mode, s.Width, mine.get());
                    ASSERT_EQ(RunDitherer(*ditherer, p), Reference(k, *theirs, p));
                }
}

// Grey pixels through the grey lookup come back as themselves: no error to
// spread, so every kernel gives the plain nearest indices (the pixels).
TEST(GIFDither, NoErrorNoDifference) {
    // The expected index of each pixel is its grey level itself, taken from the red channel.
    const Picture p = RandomPicture(11, 7, 99, true);
    TGrayScaleLookup lookup(nullptr);
    std::vector<int> expected;
    for (std::size_t i = 0; i < p.Rgb.size(); i += 3) expected.push_back(p.Rgb[i]);
    for (const Kernel& k : Kernels()) {
        auto ditherer = CreateDitherer(k.Mode, p.Width, &lookup);
        EXPECT_EQ(RunDitherer(*ditherer, p), expected) << k.Name;
    }
}

// The column and direction: rows alternate, the column restarts at the
// row's first pixel, a width of 1 stays at column 0.
TEST(GIFDither, SerpentineColumns) {
    // With width 1, one pixel moves the column to 1 on a forward row and to -1 on a backward row.
    // Both leave the range and end RunDitherer's row loop.
    TMonochromeLookup lookup(nullptr);
    for (int width : {1, 4}) {
        for (const Kernel& k : Kernels()) {
            auto d = CreateDitherer(k.Mode, width, &lookup);
            EXPECT_EQ(d->Direction(), 1);
            EXPECT_EQ(d->Column(), 0);
            std::uint8_t r, g, b;
            d->DitherPixel(10, 10, 10, r, g, b);
            EXPECT_EQ(d->Column(), 1);
            d->EndRow();
            EXPECT_EQ(d->Direction(), -1) << k.Name;
            EXPECT_EQ(d->Column(), width - 1) << k.Name;
            d->DitherPixel(10, 10, 10, r, g, b);
            EXPECT_EQ(d->Column(), width - 2);
            d->EndRow();
            EXPECT_EQ(d->Direction(), 1);
            EXPECT_EQ(d->Column(), 0);
        }
    }
}

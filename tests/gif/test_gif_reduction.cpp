// Colour reduction: the fixed palettes, the colour lookups, the octree
// quantizer and ReduceColors with every method and ditherer.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "GIFTestSupport.h"

namespace {

// Asks for the entry count first with a null buffer, treats a negative count as none, then fills a
// vector of exactly that size, so an empty palette yields an empty vector without a second call.
std::vector<TPaletteEntry> Entries(HPALETTE palette) {
    std::vector<TPaletteEntry> e(std::size_t(std::max(GetPaletteEntries(palette, 0, 0, nullptr), 0)));
    if (!e.empty()) GetPaletteEntries(palette, 0, int(e.size()), e.data());
    return e;
}

// Takes the palette and frees it.
std::vector<TPaletteEntry> Consume(HPALETTE palette) {
    // The entries are read before DeleteObject, since the handle is no longer usable once it is
    // freed.
    std::vector<TPaletteEntry> e = Entries(palette);
    DeleteObject(palette);
    return e;
}

// Flags default to 0, which the web, stock and quantized palettes expect; the grey and
// black-and-white palettes below carry a flag of 4 in every entry.
TPaletteEntry Entry(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t flags = 0) { return {r, g, b, flags}; }

// Four flat quarters; no two colours share a 5-5-5 cell, and red differs
// from blue in each, so an exchange of the two would show.
const TColor kFour[4] = {RGBColor(200, 30, 90), RGBColor(20, 160, 240), RGBColor(250, 250, 10),
                         RGBColor(60, 60, 60)};

// Picks a quarter by halving each axis: index (y * 2 / height) * 2 + (x * 2 / width). In a 20 x 14
// picture, pixel (15, 3) gives 0 * 2 + 1, so kFour[1]; pixel (5, 10) gives 1 * 2 + 0, so kFour[2].
TBitmap FourColours(int width, int height) {
    TBitmap b(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.SetPixel(x, y, kFour[(y * 2 / height) * 2 + (x * 2 / width)]);
    return b;
}

// A ramp of `colors` distinct colours, one a column.
TBitmap Gradient(int colors, int height) {
    // Red rises and blue falls across the columns while green steps by 7 and wraps at 256, so
    // every column differs. Column 150 of 300 is (127, 26, 128). `colors` must be at least 2, or
    // the division is by zero.
    TBitmap b(colors, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < colors; ++x)
            b.SetPixel(x, y, RGBColor(std::uint8_t(x * 255 / (colors - 1)), std::uint8_t((x * 7) & 0xFF),
                                      std::uint8_t(255 - x * 255 / (colors - 1))));
    return b;
}

}  // namespace

TEST(GIFReduction, FixedPalettes) {
    auto web = Consume(WebPalette());
    ASSERT_EQ(web.size(), 216u);
    EXPECT_EQ(web[0], Entry(0, 0, 0));
    EXPECT_EQ(web[36], Entry(51, 0, 0));
    // A web index is 36 * red level + 6 * green level + blue level, each level a multiple of 51:
    // index 94 is levels 2, 3, 4, which are 102, 153, 204.
    EXPECT_EQ(web[36 * 2 + 6 * 3 + 4], Entry(102, 153, 204));
    EXPECT_EQ(web[215], Entry(255, 255, 255));

    auto grey = Consume(GrayPalette256());
    ASSERT_EQ(grey.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const auto v = std::uint8_t(i);
        ASSERT_EQ(grey[std::size_t(i)], Entry(v, v, v, 4));
    }
    EXPECT_EQ(Consume(GrayPalette4()),
              (std::vector<TPaletteEntry>{Entry(0, 0, 0, 4), Entry(128, 128, 128, 4), Entry(192, 192, 192, 4),
                                          Entry(255, 255, 255, 4)}));
    EXPECT_EQ(Consume(BlackWhitePalette()), (std::vector<TPaletteEntry>{Entry(0, 0, 0, 4), Entry(255, 255, 255, 4)}));

    auto stock = Consume(StockDefaultPalette());
    ASSERT_EQ(stock.size(), 20u);
    EXPECT_EQ(stock[0], Entry(0, 0, 0));
    EXPECT_EQ(stock[19], Entry(255, 255, 255));

    // Our own screen palette: the static colours at both ends, the cube and
    // greys between them.
    auto screen = Consume(ScreenHalftonePalette());
    ASSERT_EQ(screen.size(), 256u);
    // The first ten and the last ten entries of the 256 are the stock palette's first and last
    // ten.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(screen[std::size_t(i)], stock[std::size_t(i)]);
        EXPECT_EQ(screen[std::size_t(246 + i)], stock[std::size_t(10 + i)]);
    }
    // The 216-colour cube starts at entry 10 with black and ends at entry 225 with white, and the
    // greys start at 226.
    EXPECT_EQ(screen[10], Entry(0, 0, 0));
    EXPECT_EQ(screen[225], Entry(255, 255, 255));
    EXPECT_EQ(screen[226], Entry(10, 10, 10));
}

TEST(GIFReduction, ArithmeticLookups) {
    struct Case {
        const char* Name;
        TColorLookup* Lookup;
        TColor In;
        int Index;
        TColor Out;
    };
    // These lookups compute their answer from the colour alone, so they are built with no palette.
    TNetscapeColorLookup web(nullptr);
    TGrayScaleLookup grey(nullptr);
    TMonochromeLookup mono(nullptr);
    // The web cases pin the level boundaries at 48 and 99, and show that 252 already reaches level
    // 5; the index then follows 36 * r + 6 * g + b, e.g. levels (0, 1, 2) give 8 and (5, 0, 0)
    // give 180.
    const Case cases[] = {
        {"web 47 is level 0", &web, RGBColor(47, 47, 47), 0, RGBColor(0, 0, 0)},
        {"web 48 is level 1", &web, RGBColor(48, 0, 0), 36, RGBColor(51, 0, 0)},
        {"web 98 is level 1, 99 level 2", &web, RGBColor(0, 98, 99), 6 + 2, RGBColor(0, 51, 102)},
        {"web white", &web, RGBColor(255, 255, 255), 215, RGBColor(255, 255, 255)},
        {"web 252 is level 5", &web, RGBColor(252, 0, 0), 180, RGBColor(255, 0, 0)},
        {"grey white", &grey, RGBColor(255, 255, 255), 255, RGBColor(255, 255, 255)},
        {"grey red", &grey, RGBColor(255, 0, 0), 76, RGBColor(76, 76, 76)},
        {"grey blue", &grey, RGBColor(0, 0, 255), 28, RGBColor(28, 28, 28)},
        {"mono 127 is black (s = 32512)", &mono, RGBColor(127, 127, 127), 0, RGBColor(0, 0, 0)},
        {"mono 128 is white", &mono, RGBColor(128, 128, 128), 1, RGBColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        std::uint8_t r = GetRValue(c.In), g = GetGValue(c.In), b = GetBValue(c.In);
        // NearestIndex overwrites r, g and b with the colour of the chosen entry; the next check
        // reads that colour back.
        EXPECT_EQ(c.Lookup->NearestIndex(r, g, b), c.Index) << c.Name;
        EXPECT_EQ(RGBColor(r, g, b), c.Out) << c.Name;
    }
    EXPECT_EQ(web.Colors(), 216);
    EXPECT_EQ(grey.Colors(), 256);
    EXPECT_EQ(mono.Colors(), 2);
}

TEST(GIFReduction, FastLookupCellsRememberTheFirstAnswer) {
    // Entries 1 and 2 share the 5-5-5 cell of (64..71, 64..71, 64..71).
    TPaletteEntry entries[4] = {Entry(0, 0, 0), Entry(64, 64, 64), Entry(70, 70, 70), Entry(200, 100, 0)};
    // The palette is deleted as soon as the lookup exists, and the lookup is queried afterwards,
    // so it must keep the entries it read when it was built.
    HPALETTE palette = CreatePalette(entries, 4);
    auto lookup = std::make_unique<TFastColorLookup>(palette);
    DeleteObject(palette);
    EXPECT_EQ(lookup->Colors(), 4);
    auto ask = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, TColor* out = nullptr) {
        int index = lookup->NearestIndex(r, g, b);
        if (out) *out = RGBColor(r, g, b);
        return index;
    };
    TColor out = 0;
    // Even an exact match for entry 2 gets entry 1, because entry 1 owns the cell.
    EXPECT_EQ(ask(70, 70, 70, &out), 1) << "the cell belongs to the lower index";
    EXPECT_EQ(out, RGBColor(64, 64, 64));
    // A colour near entry 3: searched (least sum of differences), then its
    // whole cell answers the same, even for a colour nearer entry 0.
    EXPECT_EQ(ask(190, 100, 10), 3);
    // The repeat is answered from the cell the first query filled, and it must give the same
    // index.
    EXPECT_EQ(ask(190, 100, 10), 3);
    // A tie goes to the lower index: (32, 32, 32) is 96 from black and 96
    // from (64, 64, 64).
    EXPECT_EQ(ask(32, 32, 32), 0);
    // (39, 39, 39) is 117 from black and only 75 from entry 1, yet 39 shifted right by 3 is 4, as
    // for 32, so the cell answer 0 stands.
    EXPECT_EQ(ask(39, 39, 39), 0) << "same cell as (32, 32, 32), though nearer entry 1";
}

TEST(GIFReduction, ExactColoursSurviveEveryDitherer) {
    // Every dither mode is run; with exact palette colours no pixel carries an error, so no
    // ditherer may move any pixel off its colour.
    const TDitherMode modes[] = {dmNearest, dmFloydSteinberg, dmStucki, dmSierra, dmJaJuNI, dmSteveArche, dmBurkes};
    for (TDitherMode mode : modes) {
        TBitmap source = FourColours(20, 14);
        auto reduced = ReduceColors(source, rmQuantize, mode, nullptr, 8);
        ASSERT_EQ(reduced->PixelFormat(), pf8bit);
        std::vector<TPaletteEntry> palette = reduced->PaletteEntries();
        ASSERT_EQ(palette.size(), 256u) << "an 8-bit colour table";
        std::set<TColor> defined;
        // Only the first four entries are compared, and as a set, because their order comes from
        // the tree rather than from kFour.
        for (int i = 0; i < 4; ++i)
            defined.insert(RGBColor(palette[std::size_t(i)].peRed, palette[std::size_t(i)].peGreen,
                                    palette[std::size_t(i)].peBlue));
        EXPECT_EQ(defined, std::set<TColor>(std::begin(kFour), std::end(kFour))) << mode;
        for (std::size_t i = 4; i < 256; ++i) ASSERT_EQ(palette[i], Entry(0, 0, 0)) << "entries after the leaves are 0";
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(reduced->Pixel(x, y), source.Pixel(x, y)) << mode << " " << x << "," << y;
    }
}

TEST(GIFReduction, OctreePaletteHoldsExactlyItsLeaves) {
    TBitmap source = FourColours(8, 8);
    TDIBReader reader(source, pf24bit);
    // With 256 colours allowed and four in the picture, no merge happens, so the palette holds one
    // entry per leaf and no padding entries.
    auto palette = Consume(BuildOctreePalette(reader, 256, 8, false));
    ASSERT_EQ(palette.size(), 4u);
    // Tree order: the child index is bit 7 of red, green, blue (4, 2, 1).
    EXPECT_EQ(palette[0], Entry(60, 60, 60));    // child 0 (0 0 0)
    EXPECT_EQ(palette[1], Entry(20, 160, 240));  // child 3 (0 1 1)
    EXPECT_EQ(palette[2], Entry(200, 30, 90));   // child 4 (1 0 0)
    EXPECT_EQ(palette[3], Entry(250, 250, 10));  // child 6 (1 1 0)
}

// With room for three colours, the fourth pixel makes a fourth leaf under
// the level-7 node of the third; of the two level-7 nodes with two leaves,
// the newer one (the white pair's) is folded, so both dark colours stay.
TEST(GIFReduction, MergeFoldsTheNewestNodeOfTheDeepestLevel) {
    TBitmap source(4, 1, pf24bit);
    const TColor pixels[4] = {RGBColor(0, 0, 0), RGBColor(0, 0, 1), RGBColor(255, 255, 255), RGBColor(255, 255, 254)};
    for (int x = 0; x < 4; ++x) source.SetPixel(x, 0, pixels[x]);
    TDIBReader reader(source, pf24bit);
    // The limit of three forces one fold once the fourth leaf appears.
    EXPECT_EQ(Consume(BuildOctreePalette(reader, 3, 8, false)),
              (std::vector<TPaletteEntry>{Entry(0, 0, 0), Entry(0, 0, 1), Entry(255, 255, 254)}))
        << "the white pair averages to 254.5, rounded toward zero";
}

TEST(GIFReduction, GradientOfThreeHundredColoursIsStable) {
    std::vector<TPaletteEntry> first;
    std::vector<std::uint8_t> firstPixels;
    for (int run = 0; run < 3; ++run) {
        // 300 distinct colours exceed the 256 allowed, so the octree must merge, yet it should
        // still keep at least 200 entries.
        TBitmap source = Gradient(300, 4);
        TDIBReader reader(source, pf24bit);
        auto palette = Consume(BuildOctreePalette(reader, 256, 8, false));
        EXPECT_LE(palette.size(), 256u);
        EXPECT_GE(palette.size(), 200u);
        // The same source is reduced in each run; the second and third runs must match the first
        // exactly, both in palette and in pixel indices.
        auto reduced = ReduceColors(source, rmQuantize, dmFloydSteinberg, nullptr, 8);
        if (run == 0) {
            first = palette;
            firstPixels = reduced->Bits();
            // Entries the octree did not define are zeros.
            std::vector<TPaletteEntry> table = reduced->PaletteEntries();
            for (std::size_t i = palette.size(); i < table.size(); ++i) ASSERT_EQ(table[i], Entry(0, 0, 0));
            for (std::size_t i = 0; i < palette.size(); ++i) ASSERT_EQ(table[i], palette[i]);
            std::set<std::uint8_t> used(reduced->Bits().begin(), reduced->Bits().end());  // rows of 300: no padding
            // The set is ordered, so rbegin is the highest index any pixel uses.
            EXPECT_LT(*used.rbegin(), palette.size()) << "no pixel uses an undefined entry";
        } else {
            EXPECT_EQ(palette, first);
            EXPECT_EQ(reduced->Bits(), firstPixels);
        }
    }
}

TEST(GIFReduction, SystemColoursFrameTheQuantizedOnes) {
    TBitmap source = FourColours(10, 10);
    // rmQuantizeWindows reserves the first and last ten slots of the table for the system colours.
    auto reduced = ReduceColors(source, rmQuantizeWindows, dmFloydSteinberg, nullptr, 8);
    std::vector<TPaletteEntry> table = reduced->PaletteEntries();
    ASSERT_EQ(table.size(), 256u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(table[std::size_t(i)], kSystemColors[i]);
        EXPECT_EQ(table[std::size_t(246 + i)], kSystemColors[10 + i]);
    }
    // The four quantized colours take entries 10 to 13, and everything after them up to 245 stays
    // zero.
    for (int i = 14; i < 246; ++i) ASSERT_EQ(table[std::size_t(i)], Entry(0, 0, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const int index = reduced->ScanLine(y)[x];
            // Every pixel must use a quantized entry, never one of the system colours, even where
            // a system colour might be near.
            EXPECT_TRUE(index >= 10 && index < 14) << index;
            ASSERT_EQ(reduced->Pixel(x, y), source.Pixel(x, y));
        }
    // A full picture: exactly 236 quantized colours in 10-245.
    TBitmap many = Gradient(300, 2);
    TDIBReader reader(many, pf24bit);
    // With true the table is always 256 entries long; with 300 colours most of the 236 middle
    // slots must be filled.
    auto full = Consume(BuildOctreePalette(reader, 256, 8, true));
    ASSERT_EQ(full.size(), 256u);
    int nonBlack = 0;
    for (int i = 10; i < 246; ++i) nonBlack += !(full[std::size_t(i)] == Entry(0, 0, 0));
    EXPECT_GT(nonBlack, 200);
}

// 8.7 million white pixels in one leaf: a 32-bit sum (2.2e9) would wrap.
TEST(GIFReduction, LargeLeafSumsDoNotWrap) {
    TBitmap white(3000, 2900, pf24bit);
    // Each row is 3 * 3000 = 9000 bytes, a multiple of 4, so filling exactly that span sets every
    // pixel to white.
    for (int y = 0; y < white.Height(); ++y) std::fill(white.ScanLine(y), white.ScanLine(y) + 3 * 3000, 0xFF);
    TDIBReader reader(white, pf24bit);
    // 3000 * 2900 = 8,700,000 pixels, times 255, gives 2,218,500,000, which is above the largest
    // signed 32-bit value of 2,147,483,647; a correct sum averages back to 255.
    EXPECT_EQ(Consume(BuildOctreePalette(reader, 256, 8, false)), (std::vector<TPaletteEntry>{Entry(255, 255, 255)}));
}

TEST(GIFReduction, ManyBitmapsShareOnePalette) {
    try {
        // A null list must throw, and with the sInvalidBitmapList message rather than any other.
        CreateOptimizedPaletteFromManyBitmaps(nullptr, 256, 8, false);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sInvalidBitmapList);
    }
    std::vector<TBitmap*> none;
    // An empty list is refused as well; only the exception type is checked.
    EXPECT_THROW(CreateOptimizedPaletteFromManyBitmaps(&none, 256, 8, false), GIFException);
    TBitmap a(2, 1, pf24bit), b(2, 1, pf8bit);
    a.SetPixel(0, 0, RGBColor(255, 0, 0));
    a.SetPixel(1, 0, RGBColor(0, 0, 255));
    // The 8-bit bitmap takes its colours from a two-entry table, so its green and white come
    // through the palette, not from stored RGB.
    b.SetPaletteEntries({Entry(0, 255, 0), Entry(255, 255, 255)});
    b.ScanLine(0)[0] = 0;
    b.ScanLine(0)[1] = 1;
    std::vector<TBitmap*> list = {&a, &b};
    auto palette = Consume(CreateOptimizedPaletteFromManyBitmaps(&list, 256, 8, false));
    // The four colours from both bitmaps land in tree order: blue (child 1), green (2), red (4),
    // white (7).
    EXPECT_EQ(palette, (std::vector<TPaletteEntry>{Entry(0, 0, 255), Entry(0, 255, 0), Entry(255, 0, 0),
                                                   Entry(255, 255, 255)}));
    EXPECT_EQ(b.PixelFormat(), pf24bit) << "each bitmap is read as 24 bits, in place";
}

TEST(GIFReduction, EveryMethodKeepsColoursItsPaletteHolds) {
    struct Case {
        TColorReduction Method;
        TColor Colors[2];
    } cases[] = {
        {rmWindows20, {RGBColor(128, 0, 0), RGBColor(0, 255, 255)}},
        {rmWindows256, {RGBColor(51, 102, 153), RGBColor(192, 220, 192)}},
        {rmWindowsGray, {RGBColor(128, 128, 128), RGBColor(192, 192, 192)}},
        {rmMonochrome, {clBlack, clWhite}},
        {rmGrayScale, {RGBColor(17, 17, 17), RGBColor(201, 201, 201)}},
        {rmNetscape, {RGBColor(0, 51, 255), RGBColor(204, 153, 102)}},
        {rmQuantize, {RGBColor(1, 2, 3), RGBColor(250, 128, 7)}},
        // (1, 2, 3) would share black's cell, and black is entry 0 here
        {rmQuantizeWindows, {RGBColor(12, 40, 200), RGBColor(250, 128, 7)}},
    };
    for (const Case& c : cases) {
        TBitmap source(6, 3, pf24bit);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) source.SetPixel(x, y, c.Colors[(x + y) % 2]);
        // Starting from 32 bits checks that ReduceColors converts the source to 24 bits in place
        // before reading it.
        source.SetPixelFormat(pf32bit);
        auto reduced = ReduceColors(source, c.Method, dmFloydSteinberg, nullptr, 8);
        EXPECT_EQ(source.PixelFormat(), pf24bit) << "the source is read as 24 bits, in place";
        ASSERT_EQ(reduced->PixelFormat(), pf8bit);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(reduced->Pixel(x, y), c.Colors[(x + y) % 2]) << c.Method;
    }
    // rmPalette uses the palette given.
    TPaletteEntry two[2] = {Entry(9, 8, 7), Entry(200, 201, 202)};
    HPALETTE palette = CreatePalette(two, 2);
    TBitmap source(3, 1, pf24bit);
    source.SetPixel(0, 0, RGBColor(10, 10, 10));
    source.SetPixel(1, 0, RGBColor(190, 200, 210));
    source.SetPixel(2, 0, RGBColor(9, 8, 7));
    // (10, 10, 10) is nearest (9, 8, 7), and (190, 200, 210) is nearest (200, 201, 202); the exact
    // (9, 8, 7) maps to entry 0.
    auto reduced = ReduceColors(source, rmPalette, dmNearest, palette, 8);
    // The reduced bitmap is read after the palette is deleted, so it must hold its own copy of the
    // table.
    DeleteObject(palette);
    EXPECT_EQ(reduced->Pixel(0, 0), RGBColor(9, 8, 7));
    EXPECT_EQ(reduced->Pixel(1, 0), RGBColor(200, 201, 202));
    EXPECT_EQ(reduced->ScanLine(0)[1], 1);
}

TEST(GIFReduction, NoneGivesATrueColourCopy) {
    TBitmap source = FourColours(4, 4);
    source.SetPixelFormat(pf8bit);
    // rmNone accepts a ditherer value outside the seven modes and 0 bits, both of which the other
    // methods refuse below.
    auto copy = ReduceColors(source, rmNone, TDitherMode(7), nullptr, 0);
    EXPECT_EQ(copy->PixelFormat(), pf24bit);
    EXPECT_EQ(source.PixelFormat(), pf8bit) << "the source is left as it was";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(copy->Pixel(x, y), source.Pixel(x, y));
}

TEST(GIFReduction, RefusalsLeaveTheSourceAlone) {
    struct Case {
        const char* Name;
        TColorReduction Method;
        TDitherMode Dither;
        int Bits;
        bool Empty;
        const char* Error;
    } cases[] = {
        {"unknown method", TColorReduction(12), dmNearest, 8, false, sInvalidReduction},
        {"unknown ditherer", rmNetscape, TDitherMode(7), 8, false, sInvalidReduction},
        {"no palette for rmPalette", rmPalette, dmNearest, 8, false, sInvalidReduction},
        {"0 bits", rmQuantize, dmNearest, 0, false, sInvalidBitSize},
        {"9 bits", rmQuantize, dmNearest, 9, false, sInvalidBitSize},
        {"empty picture", rmNetscape, dmNearest, 8, true, sBadDimension},
    };
    for (const Case& c : cases) {
        // The refusals come before any conversion, so the 8-bit source stays 8-bit; a successful
        // call would have turned it into 24 bits in place.
        TBitmap source = c.Empty ? TBitmap(0, 5, pf8bit) : FourColours(4, 4);
        if (!c.Empty) source.SetPixelFormat(pf8bit);
        try {
            // Every case passes a null palette, which is what makes the rmPalette case fail; the
            // bit counts 0 and 9 fall outside the accepted range.
            ReduceColors(source, c.Method, c.Dither, nullptr, c.Bits);
            ADD_FAILURE() << c.Name;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), c.Error) << c.Name;
        }
        EXPECT_EQ(source.PixelFormat(), pf8bit) << c.Name;
    }
}

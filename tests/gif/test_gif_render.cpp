// A frame shown: its bitmap cache (the frame's own indices, or the web
// palette when the image dithers) with the transparency mask built in the
// same pass, drawn on a canvas at its place, tiled and see-through; the
// canvas under it; the rounding every place and percentage goes through;
// and the one rule for when a frame is transparent.
#include <gtest/gtest.h>

#include <random>

#include "GIFTestSupport.h"

using namespace giftest;

namespace {

const std::vector<TColor> kFour = {RGBColor(200, 30, 90), RGBColor(20, 160, 240), RGBColor(250, 250, 10),
                                   RGBColor(60, 60, 60)};

// The bitmap's bytes, row by row, width bytes a row.
Bytes RowBytes(const TBitmap& bitmap, int bytesPerRow) {
    Bytes out;
    for (int y = 0; y < bitmap.Height(); ++y) out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bytesPerRow);
    return out;
}

// The colours a canvas shows over a rectangle, row by row.
std::vector<TColor> Shown(const TCanvas& canvas, const TRect& r) {
    std::vector<TColor> out;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) out.push_back(canvas.Pixel(x, y));
    return out;
}

TCanvas& Filled(TCanvas& canvas, TColor color) {
    canvas.BrushColor = color;
    canvas.FillRect(canvas.ClipRect());
    return canvas;
}

void Dithering(TGIFImage& image) { image.SetDrawOptions({goDither}); }

}  // namespace

TEST(GIFRender, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        std::int64_t A, B, C;
        int Expected;
    } cases[] = {
        {1, 1, 2, 1},          {-1, 1, 2, -1},       {3, 1, 2, 2},         {5, 1, -2, -3},
        {32, 100, 70, 46},     {64, 100, 70, 91},    {10, 200, 100, 20},   {7, 0, 3, 0},
        {1, 1, 0, -1},         {1 << 30, 8, 1, -1},  {-(1LL << 40), 1, 1 << 10, -(1 << 30)},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Expected) << c.A << " " << c.B << " " << c.C;
}

TEST(GIFRender, CanvasStretchesWithThePixelUnderEachCentre) {
    // A 4 x 1 source of four colours onto spans of several widths.
    TBitmap source(4, 1, pf8bit);
    source.SetPaletteEntries({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {9, 9, 9, 0}});
    std::copy_n(Hex("00 01 02 03").begin(), 4, source.ScanLine(0));
    const TColor c[4] = {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255), RGBColor(9, 9, 9)};
    const TColor bg = RGBColor(1, 2, 3);
    struct Case {
        TRect Dest;
        std::vector<TColor> Row;  // canvas row 0, 8 pixels
    } cases[] = {
        {TRect(0, 0, 4, 1), {c[0], c[1], c[2], c[3], bg, bg, bg, bg}},
        {TRect(0, 0, 8, 1), {c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]}},
        {TRect(0, 0, 2, 1), {c[1], c[3], bg, bg, bg, bg, bg, bg}},
        {TRect(0, 0, 6, 1), {c[0], c[1], c[1], c[2], c[3], c[3], bg, bg}},
        {TRect(-2, 0, 2, 1), {c[2], c[3], bg, bg, bg, bg, bg, bg}},  // clipped on the left
        {TRect(6, 0, 10, 1), {bg, bg, bg, bg, bg, bg, c[0], c[1]}},  // and on the right
        {TRect(3, 0, 3, 1), {bg, bg, bg, bg, bg, bg, bg, bg}},       // no area
    };
    for (const Case& k : cases) {
        TCanvas canvas(8, 1);
        Filled(canvas, bg).StretchDraw(k.Dest, source);
        EXPECT_EQ(Shown(canvas, canvas.ClipRect()), k.Row) << k.Dest.Left << ".." << k.Dest.Right;
        EXPECT_EQ(canvas.Bitmap().ScanLine(0)[3], 255) << "drawn pixels are opaque";
    }
    // Other depths read through their palette or as they are.
    for (TPixelFormat format : {pf1bit, pf4bit, pf24bit, pf32bit}) {
        TBitmap other(2, 1, format);
        if (format == pf1bit || format == pf4bit) other.SetPaletteEntries({{10, 20, 30, 0}, {200, 100, 50, 0}});
        other.SetPixel(0, 0, RGBColor(10, 20, 30));
        other.SetPixel(1, 0, RGBColor(200, 100, 50));
        TCanvas canvas(2, 1);
        canvas.Draw(0, 0, other);
        EXPECT_EQ(Shown(canvas, canvas.ClipRect()), (std::vector<TColor>{RGBColor(10, 20, 30), RGBColor(200, 100, 50)}))
            << format;
    }
}

TEST(GIFRender, CanvasCopiesFillsAndTellsWhetherItLives) {
    TCanvasHandle handle;
    {
        TCanvas canvas(4, 2);
        handle = canvas.Handle();
        EXPECT_TRUE(handle.Alive());
        int changes = 0;
        canvas.OnChange = [&](TObject* sender) {
            EXPECT_EQ(sender, &canvas);
            ++changes;
        };
        canvas.BrushColor = RGBColor(7, 8, 9);
        canvas.FillRect(TRect(1, 0, 9, 1));
        canvas.SetPixel(0, 1, RGBColor(100, 0, 0));
        // Overlapping copy from itself reads the picture before the copy.
        canvas.CopyRect(TRect(1, 1, 4, 2), canvas, TRect(0, 1, 3, 2));
        EXPECT_EQ(changes, 3);
        const TColor bg = RGBColor(7, 8, 9), red = RGBColor(100, 0, 0);
        EXPECT_EQ(Shown(canvas, canvas.ClipRect()),
                  (std::vector<TColor>{clBlack, bg, bg, bg, red, red, clBlack, clBlack}));
        canvas.SetSize(5, 2);
        EXPECT_EQ(canvas.Pixel(4, 0), clBlack);
        EXPECT_EQ(canvas.Pixel(1, 0), bg);
        EXPECT_EQ(canvas.Bitmap().ScanLine(0)[4 * 4 + 3], 255);
    }
    EXPECT_FALSE(handle.Alive());
}

// A 20 x 1 frame whose first eight pixels are see-through.
TEST(GIFRender, MaskIsBuiltWithTheBitmap) {
    struct Case {
        const char* Name;
        bool Dither;
        int Transparent;
        Bytes MaskRow;  // empty: no mask
    } cases[] = {
        {"own indices", false, 1, Hex("FF 00 00 00")},
        {"dithered", true, 1, Hex("FF 00 00 00")},
        {"no see-through pixel", false, 3, {}},
        {"no transparency", false, -1, {}},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        if (c.Dither) Dithering(image);
        Bytes pixels(20, 2);
        std::fill_n(pixels.begin(), 8, 1);
        TGIFSubImage* frame = IndexedFrame(image, kFour, pixels, 20, 1);
        if (c.Transparent >= 0) AddGraphicControl(frame, c.Transparent);
        TBitmap* bitmap = frame->GetBitmap();
        ASSERT_NE(bitmap, nullptr) << c.Name;
        EXPECT_EQ(bitmap->PixelFormat(), pf8bit) << c.Name;
        EXPECT_EQ(frame->HasMask(), !c.MaskRow.empty()) << c.Name;
        if (c.MaskRow.empty()) continue;
        const TBitmap* mask = frame->TransparencyMask();
        EXPECT_EQ(mask->PixelFormat(), pf1bit) << c.Name;
        EXPECT_EQ(mask->BytesPerLine(), 4) << c.Name;
        EXPECT_EQ(RowBytes(*mask, 4), c.MaskRow) << c.Name;
    }
}

TEST(GIFRender, UnditheredBitmapHoldsTheFramesIndicesAndColours) {
    TGIFImage image;
    const Bytes pixels = Hex("00 01 02 03 03 02 01 00 02 02 00 01");
    TGIFSubImage* frame = IndexedFrame(image, kFour, pixels, 4, 3);
    TBitmap* bitmap = frame->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(RowBytes(*bitmap, 4), pixels);
    for (int i = 0; i < 4; ++i) {
        const TPaletteEntry e = bitmap->PaletteEntries()[std::size_t(i)];
        EXPECT_EQ(RGBColor(e.peRed, e.peGreen, e.peBlue), kFour[std::size_t(i)]);
    }
    EXPECT_EQ(frame->GetBitmap(), bitmap) << "kept as the cache";
    TBitmap copy;
    frame->AssignTo(&copy);
    EXPECT_EQ(copy.Bits(), bitmap->Bits());
    frame->SetHasBitmap(false);
    EXPECT_FALSE(frame->HasBitmap());
    frame->SetHasBitmap(true);
    ASSERT_TRUE(frame->HasBitmap());
    EXPECT_EQ(RowBytes(*frame->Bitmap(), 4), pixels);
    frame->NewBitmap();
    EXPECT_TRUE(frame->Bitmap()->Empty());
    // A bitmap given to the frame becomes its pixels and table.
    copy.ScanLine(0)[0] = 3;
    frame->SetBitmap(&copy);
    EXPECT_EQ(Pixels(*frame), Hex("03 01 02 03 03 02 01 00 02 02 00 01"));
    EXPECT_EQ(frame->ColorMap()->GetColor(3), kFour[3]);
}

// Colours of the web palette come out as their own web indices.
TEST(GIFRender, DitheredBitmapUsesTheWebPalette) {
    TGIFImage image;
    Dithering(image);
    const std::vector<TColor> web = {RGBColor(0, 0, 0), RGBColor(51, 102, 153), RGBColor(255, 255, 255),
                                     RGBColor(204, 0, 51)};
    TGIFSubImage* frame = IndexedFrame(image, web, Hex("00 01 02 03 03 02 01 00"), 4, 2);
    TBitmap* bitmap = frame->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    const std::uint8_t b = 0, m = 36 * 1 + 6 * 2 + 3, w = 215, r = 36 * 4 + 1;
    EXPECT_EQ(RowBytes(*bitmap, 4), (Bytes{b, m, w, r, r, w, m, b}));
    EXPECT_EQ(bitmap->PaletteEntries().size(), 256u);
    EXPECT_EQ(bitmap->PaletteEntries()[m], (TPaletteEntry{51, 102, 153, 0}));
}

// A see-through pixel passes the ditherer as a pixel without error: with
// see-through first and last columns, the columns between dither exactly as
// a frame of those columns alone. Moving only the column would put every
// later error of the row one pixel off.
TEST(GIFRender, SeeThroughPixelsKeepTheDithererInStep) {
    const int width = 23, height = 9;
    std::vector<TColor> table;
    for (int i = 0; i < 64; ++i) table.push_back(RGBColor(std::uint8_t(i * 4), std::uint8_t(130 - i), std::uint8_t(i * 3 + 20)));
    std::mt19937 rng(5);
    Bytes inner(std::size_t(width - 2) * height);
    for (auto& v : inner) v = std::uint8_t(rng() % 63);
    Bytes framed(std::size_t(width) * height, 63);
    for (int y = 0; y < height; ++y)
        std::copy_n(inner.begin() + long(y) * (width - 2), width - 2, framed.begin() + long(y) * width + 1);

    TGIFImage alone;
    Dithering(alone);
    TBitmap* expected = IndexedFrame(alone, table, inner, width - 2, height)->GetBitmap();
    TGIFImage edged;
    Dithering(edged);
    TGIFSubImage* frame = IndexedFrame(edged, table, framed, width, height);
    AddGraphicControl(frame, 63);
    TBitmap* got = frame->GetBitmap();
    ASSERT_TRUE(expected && got);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(Bytes(got->ScanLine(y) + 1, got->ScanLine(y) + width - 1),
                  Bytes(expected->ScanLine(y), expected->ScanLine(y) + width - 2))
            << "row " << y;
    ASSERT_TRUE(frame->HasMask());
}

TEST(GIFRender, RenderingReportsItsProgressAndMayBeCancelled) {
    TGIFImage image;
    Bytes pixels(std::size_t(3) * 70, 0);
    pixels[5] = 2;
    TGIFSubImage* frame = IndexedFrame(image, kFour, pixels, 3, 70);
    AddGraphicControl(frame, 2);
    std::vector<std::pair<gifbase::TProgressStage, int>> seen;
    bool cancel = true;
    image.OnProgress = [&](TObject* sender, gifbase::TProgressStage stage, int percent, bool, const TRect&,
                           const std::string& text) {
        EXPECT_EQ(sender, frame);
        EXPECT_EQ(text, sProgressRendering);
        seen.emplace_back(stage, percent);
        if (cancel && stage == gifbase::psRunning && percent > 0) throw gifbase::EAbort();
    };
    EXPECT_EQ(frame->GetBitmap(), nullptr) << "a cancel is swallowed";
    EXPECT_FALSE(frame->HasBitmap());
    using P = std::vector<std::pair<gifbase::TProgressStage, int>>;
    EXPECT_EQ(seen, (P{{gifbase::psStarting, 0}, {gifbase::psRunning, 0}, {gifbase::psRunning, 46}, {gifbase::psEnding, 0}}));
    seen.clear();
    cancel = false;
    ASSERT_NE(frame->GetBitmap(), nullptr);
    EXPECT_EQ(seen, (P{{gifbase::psStarting, 0},
                       {gifbase::psRunning, 0},
                       {gifbase::psRunning, 46},
                       {gifbase::psRunning, 91},
                       {gifbase::psEnding, 100}}));
    EXPECT_NE(frame->TransparencyMask(), nullptr) << "the cancelled pass left the mask due";

    // An empty frame renders nothing and says nothing.
    seen.clear();
    auto* empty = new TGIFSubImage(&image);
    image.Add(empty);
    EXPECT_EQ(empty->GetBitmap(), nullptr);
    EXPECT_TRUE(seen.empty());
}

TEST(GIFRender, ScaleRectPlacesTheFrameInTheScreensRectangle) {
    struct Case {
        TRect Frame;
        int ScreenWidth, ScreenHeight;
        TRect Into, Expected;
    } cases[] = {
        {TRect(10, 10, 30, 30), 100, 50, TRect(0, 0, 200, 100), TRect(20, 20, 60, 60)},
        {TRect(0, 0, 100, 50), 100, 50, TRect(5, 7, 105, 57), TRect(5, 7, 105, 57)},
        {TRect(1, 1, 2, 2), 3, 3, TRect(0, 0, 4, 4), TRect(1, 1, 3, 3)},  // 4/3 and 8/3 rounded
        {TRect(1, 1, 2, 2), 0, 3, TRect(4, 5, 40, 50), TRect(4, 5, 4, 5)},  // no screen width
    };
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFSubImage* frame = IndexedFrame(image, kFour, Bytes(std::size_t(c.Frame.Width() * c.Frame.Height())),
                                           c.Frame.Width(), c.Frame.Height(), c.Frame.Left, c.Frame.Top);
        image.Header()->Descriptor().ScreenWidth = std::uint16_t(c.ScreenWidth);
        image.Header()->Descriptor().ScreenHeight = std::uint16_t(c.ScreenHeight);
        EXPECT_EQ(frame->ScaleRect(c.Into), c.Expected) << c.Frame.Left << "," << c.Frame.Top;
    }
}

// A 100 x 50 frame filling a 100 x 50 screen, tiled into (0, 0, 250, 100):
// six tiles, at x 0, 100, 200 and y 0, 50.
TEST(GIFRender, TilesRepeatEveryScreenWidthAndHeight) {
    TGIFImage image;
    Bytes pixels(100 * 50, 0);
    pixels[0] = 1;
    TGIFSubImage* frame = IndexedFrame(image, kFour, pixels, 100, 50);
    TCanvas canvas(260, 110);
    Filled(canvas, clWhite);
    int draws = 0;
    canvas.OnChange = [&](TObject*) { ++draws; };
    frame->Draw(canvas, TRect(0, 0, 250, 100), false, true);
    EXPECT_EQ(draws, 6);
    for (int x : {0, 100, 200})
        for (int y : {0, 50}) EXPECT_EQ(canvas.Pixel(x, y), kFour[1]) << x << "," << y;
    EXPECT_EQ(canvas.Pixel(1, 0), kFour[0]);
    EXPECT_EQ(canvas.Pixel(255, 0), kFour[0]) << "the last column of tiles runs past the rectangle";
    EXPECT_EQ(canvas.Pixel(0, 105), clWhite);
}

// A file's screen may be 0 x 0 or smaller than its frames. One of no width
// or height draws nothing, and a tiled draw ends.
TEST(GIFRender, ScreenWithoutSizeDrawsNothing) {
    for (bool tile : {false, true})
        for (bool noWidth : {false, true}) {
            TGIFImage image;
            TGIFSubImage* frame = IndexedFrame(image, kFour, Hex("01 01 01 01"), 2, 2);
            TLogicalScreenDescriptor& screen = image.Header()->Descriptor();
            (noWidth ? screen.ScreenWidth : screen.ScreenHeight) = 0;
            TCanvas canvas(8, 8);
            Filled(canvas, clWhite);
            frame->Draw(canvas, canvas.ClipRect(), true, tile);
            EXPECT_EQ(Shown(canvas, canvas.ClipRect()), std::vector<TColor>(64, clWhite)) << tile << noWidth;
        }
}

// See-through pixels leave the canvas as it was, stretched or not,
// whatever colour the transparent entry has; without the transparent flag
// the frame is drawn whole.
TEST(GIFRender, TransparentDrawsLeaveTheCanvasUnderSeeThroughPixels) {
    for (TColor transparentColour : {clBlack, clWhite, RGBColor(1, 2, 3)}) {
        for (bool dither : {false, true}) {
            TGIFImage image;
            if (dither) Dithering(image);
            std::vector<TColor> table = {clWhite, transparentColour};
            TGIFSubImage* frame = IndexedFrame(image, table, Hex("00 01 01 00"), 2, 2);
            AddGraphicControl(frame, 1);
            const TColor bg = RGBColor(0, 51, 102);
            TCanvas canvas(4, 4);
            Filled(canvas, bg);
            frame->Draw(canvas, canvas.ClipRect(), true, false);
            const TColor w = clWhite;
            EXPECT_EQ(Shown(canvas, canvas.ClipRect()),
                      (std::vector<TColor>{w, w, bg, bg, w, w, bg, bg, bg, bg, w, w, bg, bg, w, w}))
                << dither;
            Filled(canvas, bg);
            frame->Draw(canvas, canvas.ClipRect(), false, false);
            EXPECT_NE(canvas.Pixel(3, 0), bg) << "drawn opaque";
        }
    }
}

// Only the first graphic control extension says whether a frame is
// transparent: a second one that says so changes nothing.
TEST(GIFRender, ASecondGraphicControlDoesNotMakeTheFrameTransparent) {
    // 4 x 1 frame, pixels 0 0 1 0; the first extension opaque, the second
    // transparent with index 0.
    Bytes file = Hex("47 49 46 38 39 61 04 00 01 00 80 00 00  00 00 00 FF FF FF"
                     " 21 F9 04 00 00 00 00 00  21 F9 04 01 00 00 00 00"
                     " 2C 00 00 00 00 04 00 01 00 00");
    const Bytes data = EncodeFrame(gcLZW, 1, 2, Hex("00 00 01 00"), 4, 1);
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(0x3B);
    TGIFImage image;
    LoadFromBytes(image, file);
    TGIFSubImage* frame = image.Images()->GetImage(0);
    EXPECT_FALSE(frame->HasTransparency());
    EXPECT_FALSE(frame->HasMask());
    frame->Crop();
    EXPECT_EQ(frame->GetBoundsRect(), TRect(0, 0, 4, 1));
    TCanvas canvas(4, 1);
    Filled(canvas, RGBColor(9, 9, 9));
    frame->Draw(canvas, canvas.ClipRect(), true, false);
    EXPECT_EQ(Shown(canvas, canvas.ClipRect()), (std::vector<TColor>{clBlack, clBlack, clWhite, clBlack}));
    // A repeat of it merges whole: its 0 pixels are opaque black.
    TGIFSubImage* next = IndexedFrame(image, {}, Hex("00 00 01 00"), 4, 1);
    next->Merge(frame);
    EXPECT_EQ(Pixels(*next), Hex("02 02 02 02"));
}

// Changing the see-through flag or index drops the bitmap and the mask.
TEST(GIFRender, ChangingTheSeeThroughColourDropsBitmapAndMask) {
    TGIFImage image;
    TGIFSubImage* frame = IndexedFrame(image, kFour, Hex("00 01 02 01"), 4, 1);
    TGIFGraphicControlExtension* gce = AddGraphicControl(frame, 1);
    ASSERT_TRUE(frame->HasMask());
    EXPECT_EQ(RowBytes(*frame->TransparencyMask(), 1), Hex("50"));
    gce->SetTransparentColorIndex(2);
    EXPECT_FALSE(frame->HasBitmap());
    ASSERT_TRUE(frame->HasMask());
    EXPECT_EQ(RowBytes(*frame->TransparencyMask(), 1), Hex("20"));
    gce->SetTransparent(false);
    EXPECT_FALSE(frame->HasBitmap());
    EXPECT_FALSE(frame->HasMask());
    gce->SetTransparent(true);
    ASSERT_TRUE(frame->HasMask());
    EXPECT_EQ(RowBytes(*frame->TransparencyMask(), 1), Hex("20"));
    delete gce;
    EXPECT_FALSE(frame->HasMask());
}

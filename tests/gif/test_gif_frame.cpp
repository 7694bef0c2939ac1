// A GIF frame made from pictures: the row importers, the export's path
// (a true-colour bitmap reduced as it is added), the warnings of a growing
// screen, bounds, masks, the frame's stream form, and a whole photo-like
// frame written as a GIF and read back by ImageMagick and PIL.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "GIFTestSupport.h"
#include "PhotoLikeFrame.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace giftest;

namespace {

// Copies a colour table in index order, so whole tables can be compared.
std::vector<TColor> Table(TGIFColorMap& map) {
    std::vector<TColor> colors;
    for (int i = 0; i < map.Count(); ++i) colors.push_back(map.GetColor(i));
    return colors;
}

TBitmap Photo(int width, int height) { return photolike::MakePhotoLikeFrame(width, height); }

}  // namespace

TEST(GIFFrame, RowImporters) {
    const TColor a = RGBColor(10, 20, 30), b = RGBColor(200, 100, 50), c = RGBColor(5, 250, 128);
    struct Case {
        const char* Name;
        TPixelFormat Format;
        Bytes Row;
        int Width;
        Bytes Expected;
    } cases[] = {
        {"1 bit, most significant bit first", pf1bit, Hex("A0 80"), 10, Hex("01 00 01 00 00 00 00 00 01 00")},
        {"4 bits, high nibble first", pf4bit, Hex("12 34"), 3, Hex("01 02 03")},
        {"8 bits as they are", pf8bit, Hex("07 FF 00 80"), 4, Hex("07 FF 00 80")},
    };
    for (const Case& k : cases) {
        // A one-row bitmap of the case's width and format.
        TBitmap bitmap(k.Width, 1, k.Format);
        // A full palette for the format, 2, 16 or 256 entries, with entry i set to (i, 3i, 9).
        std::vector<TPaletteEntry> palette(std::size_t(1) << BitsPerPixel(k.Format));
        for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = {std::uint8_t(i), std::uint8_t(i * 3), 9, 0};
        bitmap.SetPaletteEntries(palette);
        // The packed row bytes go straight into the scan line.
        std::copy(k.Row.begin(), k.Row.end(), bitmap.ScanLine(0));
        TGIFImage image;
        image.Add(&bitmap);
        TGIFSubImage* frame = image.Images()->GetImage(0);
        // For 1 bit, A0 80 is 1010 0000 1000 0000, whose first ten bits are the expected indices;
        // for 4 bits, 12 34 gives 1, 2, 3 for three pixels, and the last nibble is unused.
        EXPECT_EQ(Pixels(*frame), k.Expected) << k.Name;
        // The whole palette becomes the local table whether used or not, with entry 1 being (1, 3,
        // 9).
        ASSERT_EQ(frame->ColorMap()->Count(), int(palette.size())) << k.Name;
        EXPECT_EQ(frame->ColorMap()->GetColor(1), RGBColor(1, 3, 9)) << k.Name;
        // The import leaves the source bitmap's format unchanged.
        EXPECT_EQ(bitmap.PixelFormat(), k.Format);
    }
    // 24 bits kept as they are: colours in the order met, red and blue in
    // their places.
    TBitmap bitmap(5, 1, pf24bit);
    const TColor row[5] = {a, b, a, c, b};
    for (int x = 0; x < 5; ++x) bitmap.SetPixel(x, 0, row[x]);
    TGIFImage image;
    // rmNone keeps the exact colours, one table entry per distinct colour.
    image.ColorReduction = rmNone;
    image.Add(&bitmap);
    TGIFSubImage* frame = image.Images()->GetImage(0);
    // a, b, a, c, b numbered in order of first appearance gives 0 1 0 2 1.
    EXPECT_EQ(Pixels(*frame), Hex("00 01 00 02 01"));
    EXPECT_EQ(Table(*frame->ColorMap()), (std::vector<TColor>{a, b, c}));
}

// A frame that holds a drawing palette (asked for before, or taken from a
// global table) drops it when the import changes the local table; the
// bitmap being read must outlive that.
TEST(GIFFrame, ImportingOverACachedPaletteKeepsTheSourceAlive) {
    struct Case {
        const char* Name;
        TPixelFormat Format;
    } cases[] = {{"8 bits", pf8bit}, {"4 bits", pf4bit}, {"24 bits reduced to 8", pf24bit}};
    for (const Case& k : cases) {
        // A photo-like picture converted to the case's format before the import.
        TBitmap source = Photo(40, 9);
        source.SetPixelFormat(k.Format);
        TGIFImage image;
        image.ColorReduction = rmQuantize;
        image.DitherMode = dmNearest;
        // A 2 x 1 indexed frame whose palette is requested before the import, so the frame already
        // holds one when Assign replaces its table.
        TGIFSubImage* frame = IndexedFrame(image, {clBlack, clWhite}, Hex("00 01"), 2, 1);
        ASSERT_NE(frame->GetPalette(), nullptr) << k.Name;
        frame->Assign(&source);
        ASSERT_EQ(frame->Width(), 40) << k.Name;
        ASSERT_NE(frame->Bitmap(), nullptr) << k.Name << ": the imported bitmap is kept as the frame's picture";
        // Every pixel names the bitmap's colour through the frame's table.
        const TBitmap& kept = *frame->Bitmap();
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(frame->ColorMap()->GetColor(frame->GetPixel(x, y)), kept.Pixel(x, y))
                    << k.Name << " at " << x << "," << y;
    }
}

// The export's path: a 24-bit picture reduced with the octree and
// Floyd-Steinberg to 8 bits as it becomes a frame.
TEST(GIFFrame, TrueColourBitmapIsReducedAsItIsAdded) {
    TGIFImage image;
    image.ColorReduction = rmQuantize;
    image.DitherMode = dmFloydSteinberg;
    WarningLog log;
    log.Attach(image);
    // Records the stage and percent of every conversion progress call.
    std::vector<std::pair<gifbase::TProgressStage, int>> progress;
    image.OnProgress = [&](TObject*, gifbase::TProgressStage stage, int percent, bool, const TRect&,
                           const std::string& text) {
        EXPECT_EQ(text, sProgressConverting);
        progress.emplace_back(stage, percent);
    };
    TBitmap source = Photo(40, 30);
    // A copy taken before Add, for comparing the reduced colours with the source.
    const TBitmap original = source;
    // Add returns the new frame's index, 0 for the first.
    ASSERT_EQ(image.Add(&source), 0);
    TGIFSubImage* frame = image.Images()->GetImage(0);
    EXPECT_EQ(frame->GetBoundsRect(), TRect(0, 0, 40, 30));
    // 40 x 30 = 1200 index bytes.
    EXPECT_EQ(frame->DataSize(), 1200);
    // The empty screen takes the first frame's size without a warning.
    EXPECT_EQ(image.GetWidth(), 40);
    EXPECT_EQ(image.GetHeight(), 30);
    EXPECT_TRUE(log.Messages.empty());
    ASSERT_TRUE(frame->HasBitmap());
    TBitmap& reduced = *frame->Bitmap();
    EXPECT_EQ(reduced.PixelFormat(), pf8bit);
    EXPECT_EQ(frame->ColorMap()->Count(), 256);
    // Every pixel's colour through the frame's table is the reduced
    // picture's, and stays near the source's.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const TColor c = frame->ColorMap()->GetColor(frame->GetPixel(x, y));
            ASSERT_EQ(c, reduced.Pixel(x, y));
            const TColor s = original.Pixel(x, y);
            // The sum of the three channel differences from the source stays within 120 at every
            // pixel, which leaves room for the dithering error.
            EXPECT_LE(std::abs(int(GetRValue(c)) - GetRValue(s)) + std::abs(int(GetGValue(c)) - GetGValue(s)) +
                          std::abs(int(GetBValue(c)) - GetBValue(s)),
                      120);
        }
    // Starting at 0, a running call at 0, and an end at 100; the calls in between are not pinned.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), std::make_pair(gifbase::psStarting, 0));
    EXPECT_EQ(progress[1], std::make_pair(gifbase::psRunning, 0));
    EXPECT_EQ(progress.back(), std::make_pair(gifbase::psEnding, 100));
}

TEST(GIFFrame, ExactColoursComeBackThroughTheFrame) {
    const TColor four[4] = {RGBColor(200, 30, 90), RGBColor(20, 160, 240), RGBColor(250, 250, 10),
                            RGBColor(60, 60, 60)};
    for (TDitherMode mode : {dmNearest, dmFloydSteinberg}) {
        // Four flat blocks of 8 x 6 pixels: (y / 6) * 2 + x / 8 picks colour 0 at top left, 1 at
        // top right, 2 at bottom left and 3 at bottom right.
        TBitmap source(16, 12, pf24bit);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) source.SetPixel(x, y, four[(y / 6) * 2 + x / 8]);
        TGIFImage image;
        image.ColorReduction = rmQuantize;
        image.DitherMode = mode;
        image.Add(&source);
        TGIFSubImage* frame = image.Images()->GetImage(0);
        std::set<TColor> used;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const TColor c = frame->ColorMap()->GetColor(frame->GetPixel(x, y));
                // With only four colours, neither mode may change any pixel.
                ASSERT_EQ(c, source.Pixel(x, y)) << mode;
                used.insert(c);
            }
        // The four colours appear, and no others.
        EXPECT_EQ(used.size(), 4u);
    }
}

// Assign sets the width, then the height, each growing the screen on its
// own; a screen that had a size is reported as too small.
TEST(GIFFrame, WarningsOfAGrowingScreenInOrder) {
    struct Case {
        int Width, Height;
        std::vector<std::string> Warnings;
    } cases[] = {
        {40, 30, {}},
        {30, 20, {}},
        {50, 30, {sBadWidth, sScreenSizeExceeded}},
        {40, 35, {sBadHeight, sScreenSizeExceeded}},
        {50, 35, {sBadWidth, sScreenSizeExceeded, sBadHeight, sScreenSizeExceeded}},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        image.ColorReduction = rmNetscape;
        WarningLog log;
        log.Attach(image);
        TBitmap first = Photo(40, 30);
        image.Add(&first);
        EXPECT_TRUE(log.Messages.empty()) << "the first frame sets an empty screen";
        TBitmap second = Photo(c.Width, c.Height);
        image.Add(&second);
        // Width is handled before height, and each dimension that grows gives its own pair of
        // warnings.
        EXPECT_EQ(log.Messages, c.Warnings) << c.Width << "x" << c.Height;
        // The screen ends up as large as the larger frame in each direction.
        EXPECT_EQ(image.GetWidth(), std::max(40, c.Width));
        EXPECT_EQ(image.GetHeight(), std::max(30, c.Height));
    }
}

TEST(GIFFrame, BoundsRectangleRoundTrip) {
    TGIFImage image;
    // 70 pixels for 10 x 7, cycling through indices 0 to 2.
    Bytes pixels(70);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i % 3);
    TGIFSubImage* frame = IndexedFrame(image, {clBlack, clWhite, RGBColor(1, 2, 3)}, pixels, 10, 7);
    // Moves the frame to 3,4 and keeps its 10 x 7 size.
    frame->DoSetBounds(3, 4, 10, 7);
    // Right and bottom are left + width and top + height: 3 + 10 = 13 and 4 + 7 = 11.
    EXPECT_EQ(frame->GetBoundsRect(), TRect(3, 4, 13, 11));
    // The client rectangle has the same size but sits at the origin.
    EXPECT_EQ(frame->GetClientRect(), TRect(0, 0, 10, 7));
    frame->SetBoundsRect(frame->GetBoundsRect());
    EXPECT_EQ(frame->GetBoundsRect(), TRect(3, 4, 13, 11));
    EXPECT_EQ(Pixels(*frame), pixels) << "same size: the pixels stay";
    // Right and bottom are one past the last column and row.
    frame->SetBoundsRect(TRect(0, 0, 9, 9));
    EXPECT_EQ(frame->Width(), 9);
    EXPECT_EQ(frame->Height(), 9);
    // 9 x 9 = 81 pixel bytes.
    EXPECT_EQ(frame->DataSize(), 81);
}

TEST(GIFFrame, BoundsTheFieldsCannotHoldAreRefused) {
    // 65000 + 600 = 65600 and 65535 + 1 = 65536 both pass 65535, and 20000 x 20000 fits each
    // 16-bit field but is over the pixel limit.
    struct Case {
        const char* Name;
        int Left, Top, Width, Height;
    } cases[] = {
        {"width above 65535", 0, 0, 70000, 1},
        {"height above 65535", 0, 0, 1, 65536},
        {"negative left", -1, 0, 1, 1},
        {"negative width", 0, 0, -5, 1},
        {"right edge past the 16-bit screen", 65000, 0, 600, 1},
        {"bottom edge past the 16-bit screen", 0, 65535, 1, 1},
        {"more pixels than a frame may hold", 0, 0, 20000, 20000},
    };
    // Each refused call must throw the dimension message and leave the bounds, the pixels and the
    // screen width as they were.
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFSubImage* frame = IndexedFrame(image, {clBlack, clWhite}, Hex("01 00 01 00 01 00"), 3, 2);
        try {
            frame->DoSetBounds(c.Left, c.Top, c.Width, c.Height);
            ADD_FAILURE() << c.Name;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), sBadDimension) << c.Name;
        }
        EXPECT_EQ(frame->GetBoundsRect(), TRect(0, 0, 3, 2)) << c.Name;
        EXPECT_EQ(Pixels(*frame), Hex("01 00 01 00 01 00")) << c.Name;
        EXPECT_EQ(image.GetWidth(), 3) << c.Name;
    }
    TGIFImage image;
    TGIFSubImage* frame = IndexedFrame(image, {clBlack}, Hex("00"), 1, 1);
    // Right 4 before left 5 would give a width of -1.
    EXPECT_THROW(frame->SetBoundsRect(TRect(5, 5, 4, 6)), GIFException) << "right before left";
    // The largest width at left 0 is accepted, and the screen grows to it.
    frame->DoSetBounds(0, 0, 65535, 1);
    EXPECT_EQ(image.GetWidth(), 65535);
}

TEST(GIFFrame, ChangingTheSizeDropsPixelsAndBitmap) {
    TGIFImage image;
    image.ColorReduction = rmNetscape;
    TBitmap source = Photo(30, 20);
    image.Add(&source);
    TGIFSubImage* frame = image.Images()->GetImage(0);
    ASSERT_TRUE(frame->HasBitmap());
    // Index 3 sets the width, giving 25 wide by the kept height of 20.
    frame->SetBounds(3, 25);
    EXPECT_FALSE(frame->HasBitmap());
    EXPECT_EQ(frame->DataSize(), 25 * 20);
    // Every new pixel is 0 and the imported bitmap is gone.
    EXPECT_EQ(Pixels(*frame), Bytes(25 * 20, 0));
}

TEST(GIFFrame, MasksMakeTransparentPixels) {
    const std::vector<TColor> three = {RGBColor(9, 9, 200), RGBColor(200, 9, 9), RGBColor(9, 200, 9)};
    // Index 0 used most, then 1, then 2: Optimize keeps the order.
    const Bytes pixels = Hex("00 00 00 01  01 02 00 00");
    // Builds a 4 x 2 one-bit mask from one byte per row, with the high bit as the leftmost pixel.
    auto monochrome = [](const Bytes& bits) {
        TBitmap mask(4, 2, pf1bit);  // no palette: the bits themselves
        mask.ScanLine(0)[0] = bits[0];
        mask.ScanLine(1)[0] = bits[1];
        return mask;
    };
    // Mask 90 30 sets pixels 0 and 3 of the first row (1001) and pixels 2 and 3 of the second
    // (0011); those pixels become index 3, the black entry added for transparency.
    struct Case {
        const char* Name;
        std::vector<TColor> Table;
        TBitmap Mask;
        Bytes Expected;  // empty: no transparency added
    } cases[] = {
        {"monochrome mask", three, monochrome(Hex("90 30")), Hex("03 00 00 03  01 02 03 03")},
        {"no bit set", three, monochrome(Hex("00 00")), {}},
        {"true-colour mask smaller than the frame", three, TBitmap(2, 1, pf24bit), {}},
    };
    // A true-colour mask: what is not black is masked.
    cases[2].Mask.SetPixel(1, 0, clWhite);
    // This replaces the empty Expected of the initializer: only pixel 1 of the first row is white,
    // so only it becomes 3, and the rest of the frame lies outside the 2 x 1 mask and stays.
    cases[2].Expected = Hex("00 03 00 01  01 02 00 00");
    for (Case& c : cases) {
        TGIFImage image;
        TGIFSubImage* frame = IndexedFrame(image, c.Table, pixels, 4, 2);
        const TPixelFormat maskFormat = c.Mask.PixelFormat();
        const int count = frame->ColorMap()->Count();
        frame->ApplyMaskBitmap(c.Mask);
        EXPECT_EQ(c.Mask.PixelFormat(), maskFormat) << c.Name << ": the caller's mask is not converted";
        // Where nothing is masked, there must be no new table entry, no graphic control and no
        // transparency.
        if (c.Expected.empty()) {
            EXPECT_EQ(frame->ColorMap()->Count(), count) << c.Name;
            EXPECT_EQ(frame->Extensions()->GetCount(), 0) << c.Name;
            EXPECT_FALSE(frame->HasTransparency()) << c.Name;
            continue;
        }
        EXPECT_EQ(Pixels(*frame), c.Expected) << c.Name;
        ASSERT_EQ(frame->ColorMap()->Count(), 4) << c.Name;
        EXPECT_EQ(frame->ColorMap()->GetColor(3), clBlack);
        ASSERT_EQ(frame->Extensions()->GetCount(), 1);
        TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
        ASSERT_NE(gce, nullptr);
        EXPECT_TRUE(gce->GetTransparent());
        // The graphic control marks the added entry, 3, as transparent.
        EXPECT_EQ(gce->GetTransparentColorIndex(), 3);
        EXPECT_TRUE(frame->HasTransparency());
    }
    TGIFImage image;
    TGIFSubImage* frame = IndexedFrame(image, three, pixels, 4, 2);
    // A null mask handle changes nothing.
    frame->ApplyMaskHandle(nullptr);
    EXPECT_EQ(frame->ColorMap()->Count(), 3);
    // Every one of 256 entries in use: no room for the transparent colour.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[std::size_t(i)] = std::uint8_t(i);
    // A 16 x 16 frame that uses every one of the 256 entries, leaving none free for transparency.
    TGIFSubImage* full = IndexedFrame(image, std::vector<TColor>(256, clWhite), all, 16, 16);
    TBitmap everything(16, 16, pf24bit);
    // Each row is 16 pixels of 3 bytes, 48 bytes, all FF, so the mask is white everywhere.
    for (int y = 0; y < 16; ++y) std::fill(everything.ScanLine(y), everything.ScanLine(y) + 48, 0xFF);
    full->ApplyMaskBitmap(everything);
    // The table cannot grow past 256, so nothing is added.
    EXPECT_EQ(full->ColorMap()->Count(), 256);
    EXPECT_EQ(full->Extensions()->GetCount(), 0);
    TGIFSubImage* empty = new TGIFSubImage(&image);
    image.Add(empty);
    empty->ApplyMaskBitmap(monochrome(Hex("FF FF")));
    EXPECT_EQ(empty->ColorMap()->Count(), 0) << "an empty table gets no entry";
}

TEST(GIFFrame, StreamFormOfAFrame) {
    TGIFImage image;
    TGIFSubImage* frame = IndexedFrame(image, {clBlack, clWhite, clWhite}, Hex("00 01 02 00"), 2, 2);
    frame->SetInterlaced(true);
    frame->Prepare();
    // Three colours round up to a table of 4, size bits 1 (2 to the power 1 + 1); 80 flags the
    // local table and 40 the interlace.
    EXPECT_EQ(frame->Descriptor().PackedFields, 0x80 | 0x40 | 1) << "table of 4, interlaced kept";
    frame->ColorMap()->Clear();
    frame->Prepare();
    // With the table cleared, only the interlace bit is left.
    EXPECT_EQ(frame->Descriptor().PackedFields, 0x40);

    // An empty frame writes only its extensions.
    auto* empty = new TGIFSubImage(&image);
    image.Add(empty);
    auto* gce = new TGIFGraphicControlExtension(empty);
    empty->Extensions()->Add(gce);
    TMemoryStream out;
    // An empty frame has no descriptor or pixels to write.
    empty->SaveToStream(out);
    EXPECT_EQ(ToHex(out.Bytes()), "21 F9 04 00 00 00 00 00");

    // Read from the trailer: only the extensions, the stream stays there.
    TMemoryStream in(Hex("21 FE 02 68 69 00 3B"));
    TGIFSubImage reader(&image);
    // Reads the comment block, then stops at the trailer byte without consuming it.
    reader.LoadFromStream(in);
    EXPECT_EQ(reader.Extensions()->GetCount(), 1);
    EXPECT_TRUE(reader.GetEmpty());
    // Six bytes: 21 FE, size 02, the two text bytes and the terminator, leaving the trailer at
    // position 6.
    EXPECT_EQ(in.Position(), 6);
}

TEST(GIFFrame, OnlyPicturesAreImported) {
    TGIFImage image;
    TGIFSubImage* frame = IndexedFrame(image, {clBlack, clWhite}, Hex("01 00"), 2, 1);
    TObject notAPicture;
    // A plain TObject is not a picture, so Assign raises a conversion error.
    EXPECT_THROW(frame->Assign(&notAPicture), EConvertError);
    EXPECT_EQ(Pixels(*frame), Hex("01 00")) << "a refused source changes nothing";
    // Assigning null empties the frame.
    frame->Assign(nullptr);
    EXPECT_TRUE(frame->GetEmpty());

    // A 32-bit picture is reduced from a copy: the caller's keeps its format.
    TBitmap deep = Photo(8, 6);
    deep.SetPixelFormat(pf32bit);
    image.ColorReduction = rmNetscape;
    frame->Assign(&deep);
    EXPECT_EQ(deep.PixelFormat(), pf32bit);
    EXPECT_EQ(frame->Width(), 8);
    // The frame's kept bitmap is the 8-bit reduction.
    EXPECT_EQ(frame->Bitmap()->PixelFormat(), pf8bit);
}

// The whole export path on a full-size frame: ImageMagick and PIL decode
// every pixel to the frame's own colour.
TEST(GIFFrame, PhotoFrameReadsBackInOtherDecoders) {
    const char* python = "/usr/bin/python3";
    const char* convert = "/usr/bin/convert";
    // The test needs both external decoders and is skipped, not failed, when either one is absent.
    if (!ToolExists(python) || !ToolExists(convert)) GTEST_SKIP() << "python3-pil or imagemagick missing";
    constexpr int kWidth = 720, kHeight = 576;
    TGIFImage image;
    image.Compression = gcRLE;
    image.ColorReduction = rmQuantize;
    image.DitherMode = dmFloydSteinberg;
    TBitmap source = Photo(kWidth, kHeight);
    image.Add(&source);
    TGIFSubImage* frame = image.Images()->GetImage(0);
    ASSERT_EQ(frame->GetBoundsRect(), TRect(0, 0, kWidth, kHeight));

    // The expected output of both decoders: each pixel's colour through the frame's table as red,
    // green and blue bytes in row order, 720 x 576 x 3 bytes in all.
    std::string expected;
    expected.reserve(std::size_t(kWidth) * kHeight * 3);
    std::set<int> used;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int index = frame->GetPixel(x, y);
            used.insert(index);
            const TColor c = frame->ColorMap()->GetColor(index);
            expected += char(GetRValue(c));
            expected += char(GetGValue(c));
            expected += char(GetBValue(c));
        }
    EXPECT_GT(used.size(), 200u) << "a photograph uses most of the palette";

    TempDir dir;
    const std::string path = dir.File("photo.gif");
    WriteFile(path, SaveToBytes(image));
    // convert writes the decoded pixels as raw 8-bit RGB to standard output.
    ToolResult magick = RunTool({convert, path, "-depth", "8", "rgb:-"});
    ASSERT_EQ(magick.Status, 0);
    // Compared as one string that holds every pixel.
    EXPECT_TRUE(magick.Out == expected) << "ImageMagick reads other colours";
    // PIL writes the size (two 16-bit numbers), then the pixels.
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "sys.stdout.buffer.write(im.size[0].to_bytes(2, 'little') + im.size[1].to_bytes(2, 'little'))\n"
        "sys.stdout.buffer.write(im.convert('RGB').tobytes())\n";
    ToolResult pil = RunTool({python, "-c", script, path});
    ASSERT_EQ(pil.Status, 0);
    // Four size bytes come ahead of the pixel data.
    ASSERT_EQ(pil.Out.size(), expected.size() + 4);
    // Width and height are read from two little-endian 16-bit numbers.
    EXPECT_EQ(std::uint8_t(pil.Out[0]) | (std::uint8_t(pil.Out[1]) << 8), kWidth);
    EXPECT_EQ(std::uint8_t(pil.Out[2]) | (std::uint8_t(pil.Out[3]) << 8), kHeight);
    // The pixel bytes after the four size bytes must match.
    EXPECT_TRUE(pil.Out.compare(4, std::string::npos, expected) == 0) << "PIL reads other colours";
}

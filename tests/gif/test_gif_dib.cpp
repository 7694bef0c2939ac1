// Row access to bitmaps: the DIB writer's header, colour table and row
// order, its refusals, the reader's conversion, and the DIB copy functions.
#include <gtest/gtest.h>

#include "GIFTestSupport.h"

using namespace giftest;

namespace {

// Joins the four bytes from pos upward, lowest first, into one value. Fields are read at the
// offsets a 40-byte BITMAPINFOHEADER gives them. Nothing checks that pos + 3 lies inside b.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t pos) {
    return std::uint32_t(b[pos]) | (std::uint32_t(b[pos + 1]) << 8) | (std::uint32_t(b[pos + 2]) << 16) |
           (std::uint32_t(b[pos + 3]) << 24);
}

}  // namespace

// Palette entry 0 is pure red and entry 1 pure blue, since the header shows entry 0 as blue 0,
// green 0, red 255. So index 1 means blue and index 0 means red.
TEST(GIFDIB, EightBitWriterWithATwoColourPalette) {
    TPaletteEntry entries[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    HPALETTE palette = CreatePalette(entries, 2);
    TBitmap bitmap;
    {
        // Arguments are height 3 and width 5, as the header's width field (offset 4) is 5 and its
        // height field (offset 8) is 3.
        TDIBWriter writer(bitmap, palette, 3, 5, pf8bit);
        auto* top = static_cast<std::uint8_t*>(writer.RowAddress(0));
        auto* bottom = static_cast<std::uint8_t*>(writer.RowAddress(2));
        EXPECT_GT(top, bottom) << "bottom-up: the top row is the last of the block";
        std::fill(top, top + 5, 1);
        const auto& header = writer.Header();
        // 40 bytes of header plus 256 four-byte colour entries give 1064, even though the palette
        // holds only 2.
        ASSERT_EQ(writer.HeaderSize(), 1064);
        EXPECT_EQ(U32At(header, 0), 40u);
        EXPECT_EQ(U32At(header, 4), 5u);
        EXPECT_EQ(U32At(header, 8), 3u);
        EXPECT_EQ(U32At(header, 32), 256u);  // colours used
        EXPECT_EQ(U32At(header, 36), 2u);    // colours important
        // Entry 1 (blue) lands at offset 44 as blue 255, green 0, red 0.
        EXPECT_EQ(header[40], 0);            // entry 0: blue, green, red, 0
        EXPECT_EQ(header[42], 255);
        EXPECT_EQ(header[44], 255);
        // Entries 2 to 255 are padding and must be all zero.
        for (std::size_t i = 48; i < header.size(); ++i) ASSERT_EQ(header[i], 0) << i;
        // A 5-byte row is padded to 8 so each row starts on a 4-byte boundary, and 3 rows give 24.
        EXPECT_EQ(writer.PixelSize(), 8 * 3);
    }
    // The bitmap is checked only after the writer's block has closed. The test reads the bitmap
    // there as already holding the rows.
    DeleteObject(palette);
    ASSERT_EQ(bitmap.Width(), 5);
    ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
    // The top row was filled with index 1, so it is blue. Row 2 was never written and keeps index
    // 0, so it is red.
    EXPECT_EQ(bitmap.Pixel(0, 0), RGBColor(0, 0, 255));
    EXPECT_EQ(bitmap.Pixel(0, 2), RGBColor(255, 0, 0));
}

TEST(GIFDIB, RowSizesAndRefusals) {
    struct {
        int width;
        TPixelFormat format;
        std::int64_t bytes;
    } sizes[] = {{1, pf8bit, 4}, {3, pf24bit, 12}, {4, pf8bit, 4}, {5, pf24bit, 16}};
    for (auto s : sizes) {
        TBitmap bitmap;
        TDIBWriter writer(bitmap, nullptr, 1, s.width, s.format);
        writer.RowAddress(0);
        EXPECT_EQ(writer.PixelSize(), s.bytes) << s.width;
        // With height 1 only row 0 exists, so rows 1 and -1 are both out of range.
        EXPECT_THROW(writer.RowAddress(1), EInvalidGraphicOperation);
        EXPECT_THROW(writer.RowAddress(-1), EInvalidGraphicOperation);
    }
    struct {
        const char* name;
        int width, height;
        TPixelFormat format;
        const char* error;
    } refused[] = {
        {"4 bits", 2, 2, pf4bit, sInvalidPixelFormat}, {"32 bits", 2, 2, pf32bit, sInvalidPixelFormat},
        {"width 0", 0, 2, pf8bit, sBadDimension},     {"height 0", 2, 0, pf8bit, sBadDimension},
        {"negative", -2, 2, pf24bit, sBadDimension},  {"too wide", 70000, 1, pf24bit, sBadDimension},
    };
    for (auto r : refused) {
        TBitmap bitmap;
        try {
            TDIBWriter writer(bitmap, nullptr, r.height, r.width, r.format);
            ADD_FAILURE() << r.name;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), r.error) << r.name;
        }
    }
    // A writer whose rows were never asked for leaves the bitmap alone.
    TBitmap untouched(7, 7, pf24bit);
    { TDIBWriter writer(untouched, nullptr, 2, 2, pf8bit); }
    EXPECT_EQ(untouched.Width(), 7);
}

TEST(GIFDIB, PaletteOfMoreThan256EntriesIsClamped) {
    std::vector<TPaletteEntry> entries(300, TPaletteEntry{1, 2, 3, 0});
    HPALETTE palette = CreatePalette(entries.data(), 300);
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, palette, 1, 1, pf8bit);
        writer.RowAddress(0);
        // 300 palette entries are cut to 256 colours important. The header stays at the 8-bit size
        // of 1064.
        EXPECT_EQ(U32At(writer.Header(), 36), 256u);
        EXPECT_EQ(writer.HeaderSize(), 1064);
    }
    DeleteObject(palette);
    EXPECT_EQ(bitmap.PaletteEntries().size(), 256u);
}

TEST(GIFDIB, ReaderConvertsInPlace) {
    TBitmap bitmap(4, 2, pf8bit);
    bitmap.SetPaletteEntries({{0, 0, 0, 0}, {10, 20, 30, 0}});
    bitmap.ScanLine(1)[3] = 1;
    // Building the reader converts the bitmap itself from 8 to 24 bits.
    TDIBReader reader(bitmap, pf24bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    auto* row = static_cast<std::uint8_t*>(reader.RowAddress(1));
    // Pixel 3 of row 1 starts at byte 3×3 = 9. Entry 1's red 10, green 20, blue 30 appear in
    // reverse order.
    EXPECT_EQ(row[9], 30);  // blue, green, red
    EXPECT_EQ(row[10], 20);
    EXPECT_EQ(row[11], 10);
}

TEST(GIFDIB, DIBSizesAndCopies) {
    TBitmap bitmap(3, 2, pf24bit);
    bitmap.SetPixel(0, 0, RGBColor(255, 255, 255));
    struct {
        TPixelFormat format;
        int header;
        std::int64_t image;
    } cases[] = {{pf8bit, 1064, 8}, {pf4bit, 104, 8}, {pf1bit, 48, 8}, {pf24bit, 40, 24}};
    for (auto c : cases) {
        int header = 0;
        std::int64_t image = 0;
        InternalGetDIBSizes(bitmap, header, image, c.format);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(image, c.image);
        std::vector<std::uint8_t> info(static_cast<std::size_t>(header)), bits(static_cast<std::size_t>(image));
        EXPECT_TRUE(InternalGetDIB(bitmap, nullptr, info.data(), bits.data(), c.format));
        // Offset 20 holds the image size field, which must match the computed size.
        EXPECT_EQ(U32At(info, 20), std::uint32_t(c.image));
    }
    // 24 bits, bottom-up: the white top-left pixel is in the second row.
    std::vector<std::uint8_t> info(40), bits(24);
    InternalGetDIB(bitmap, nullptr, info.data(), bits.data(), pf24bit);
    // The 12-byte padded rows are stored bottom row first, so the top row begins at byte 12. Byte
    // 0 is the bottom-left pixel, which was never set.
    EXPECT_EQ(bits[12], 255);
    EXPECT_EQ(bits[0], 0);
    TBitmap empty;
    int h = 0;
    std::int64_t i = 0;
    // An empty bitmap and a 32-bit format are both refused.
    EXPECT_THROW(InternalGetDIBSizes(empty, h, i, pf8bit), GIFException);
    EXPECT_THROW(InternalGetDIBSizes(bitmap, h, i, pf32bit), GIFException);
}

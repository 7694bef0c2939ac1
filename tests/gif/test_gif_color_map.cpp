// Colour tables: growth, look-ups, range checks, imports and exports, and
// sorting by usage with the remap of pixels and indexes.
#include <gtest/gtest.h>

#include "GIFTestSupport.h"

using namespace giftest;

namespace {

// A frame of the given pixels whose local table holds the given colours.
TGIFSubImage* AddFrame(TGIFImage& image, const std::vector<TColor>& colors, const Bytes& pixels) {
    // The frame is one row as wide as the pixel count, and its table is filled before the pixels,
    // so each pixel value is an index into the colours given.
    auto* frame = new TGIFSubImage(&image);
    image.Add(frame);
    for (TColor c : colors) frame->ColorMap()->Add(c);
    frame->DoSetBounds(0, 0, int(pixels.size()), 1);
    std::copy(pixels.begin(), pixels.end(), frame->Data());
    return frame;
}

// Four colours that differ only in red, so any reordering of a table shows in the comparisons.
const TColor A = RGBColor(10, 0, 0), B = RGBColor(20, 0, 0), C = RGBColor(30, 0, 0), D = RGBColor(40, 0, 0);

}  // namespace

// Capacity goes 16, 32, then up in steps of 32 to 256, each value recorded once when it changes; a
// 257th colour throws sTooManyColors and leaves the count at 256.
TEST(GIFColorMap, CapacityGrowsInSteps) {
    TGIFImage image;
    TGIFColorMap* map = image.GetColorMap();
    std::vector<int> capacities;
    for (int i = 0; i < 256; ++i) {
        map->Add(RGBColor(std::uint8_t(i), 1, 2));
        if (capacities.empty() || capacities.back() != map->Capacity()) capacities.push_back(map->Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{16, 32, 64, 96, 128, 160, 192, 224, 256}));
    try {
        map->Add(clWhite);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sTooManyColors);
    }
    EXPECT_EQ(map->Count(), 256);
}

// After the two SetColor calls the table is A, B, D, D, B, D, with D at 2, 3 and 5: unsorted
// look-up gives 5, sorted gives 2, and AddUnique returns that same 2 for a colour already held.
TEST(GIFColorMap, IndexOfDependsOnTheSortFlag) {
    TGIFImage image;
    TGIFColorMap* map = image.GetColorMap();
    for (TColor c : {A, B, C, D, B, C}) map->Add(c);
    map->SetColor(2, D);
    map->SetColor(5, D);
    EXPECT_EQ(map->IndexOf(D), 5);  // unsorted: highest index
    map->SetOptimized(true);
    EXPECT_EQ(map->IndexOf(D), 2);  // sorted: most used first
    EXPECT_EQ(map->IndexOf(clWhite), -1);
    EXPECT_EQ(map->AddUnique(D), 2);
}

TEST(GIFColorMap, RangeChecks) {
    TGIFImage image;
    WarningLog log;
    log.Attach(image);
    TGIFColorMap* map = image.GetColorMap();
    // The empty table throws for any index.
    try {
        map->GetColor(0);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), sEmptyColorMap);
    }
    for (TColor c : {A, B, C, D}) map->Add(c);
    // Clears what the empty-table case logged, so only the out-of-range read below is counted.
    log.Messages.clear();
    // An index past a filled table is not an error here: index 300 gives entry 0 and one
    // sBadColorIndex warning, while Delete and SetColor throw for -1 and for 4, the count.
    EXPECT_EQ(map->GetColor(300), A);
    EXPECT_EQ(log.Messages, std::vector<std::string>{sBadColorIndex});
    for (int bad : {-1, 4}) {
        EXPECT_THROW(map->Delete(bad), GIFException);
        EXPECT_THROW(map->SetColor(bad, A), GIFException);
    }
    // Deleting B shifts C down to index 1.
    map->Delete(1);
    EXPECT_EQ(map->Count(), 3);
    EXPECT_EQ(map->GetColor(1), C);
}

TEST(GIFColorMap, ColourConversions) {
    // A system colour constant keeps its low three bytes.
    TGIFColor c = TGIFColorMap::Color2RGB(0x80FF1020u);
    // Of 0x80FF1020 the top byte is dropped and the lowest byte is red, so red 0x20, green 0x10,
    // blue 0xFF, and RGB2Color builds 0xFF1020 back.
    EXPECT_EQ(c.Red, 0x20);
    EXPECT_EQ(c.Green, 0x10);
    EXPECT_EQ(c.Blue, 0xFF);
    EXPECT_EQ(TGIFColorMap::RGB2Color(c), 0xFF1020u);

    TGIFImage image;
    TGIFColorMap* map = image.GetColorMap();
    const std::uint8_t table[] = {10, 20, 30, 0};
    // Each table entry is four bytes, blue, green, red and a spare byte: {10, 20, 30, 0} gives
    // RGB(30, 20, 10).
    map->ImportColorTable(table, 1);
    EXPECT_EQ(map->GetColor(0), RGBColor(30, 20, 10));

    TPaletteEntry entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    HPALETTE palette = CreatePalette(entries, 3);
    map->ImportPalette(palette);
    // The palette is deleted before the checks, so they read only what ImportPalette stored.
    DeleteObject(palette);
    EXPECT_EQ(map->Count(), 3);
    HPALETTE exported = map->ExportPalette();
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(GetPaletteEntries(exported, 0, 0, nullptr), 3);
    // The exported entry ends in 4 where the imported one held 0.
    EXPECT_EQ(exported->Entries[2], (TPaletteEntry{7, 8, 9, 4}));
    DeleteObject(exported);
    // Importing null empties the table, and an empty table exports null.
    map->ImportPalette(nullptr);
    EXPECT_EQ(map->Count(), 0);
    EXPECT_EQ(map->ExportPalette(), nullptr);

    // A palette of more than 256 entries gives its first 256.
    std::vector<TPaletteEntry> many(300);
    // 300 entries in, a count of 256 out.
    HPALETTE big = CreatePalette(many.data(), 300);
    map->ImportPalette(big);
    DeleteObject(big);
    EXPECT_EQ(map->Count(), 256);
}

// Case one counts A 0, B 5, C 9, D 0 uses: C then B, the unused A and D dropped, pixels 2 to 0 and
// 1 to 1. Case two counts 3, 2, 1, 0, already in order, so the table and pixels stay as they are
// and the unused D is kept.
TEST(GIFColorMap, SortByUsage) {
    struct Case {
        const char* name;
        std::vector<TColor> colors;
        Bytes pixels;
        std::vector<TColor> sortedColors;
        Bytes sortedPixels;
    } cases[] = {
        {"usages 0 5 9 0", {A, B, C, D}, Bytes{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 2, 2}, {C, B},
         Bytes{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0}},
        {"already in order keeps unused entries", {A, B, C, D}, Bytes{0, 0, 0, 1, 1, 2}, {A, B, C, D},
         Bytes{0, 0, 0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFSubImage* frame = AddFrame(image, c.colors, c.pixels);
        // Optimize returns true and sets the sorted flag in both cases, even when nothing moves.
        EXPECT_TRUE(frame->ColorMap()->Optimize()) << c.name;
        EXPECT_TRUE(frame->ColorMap()->Optimized()) << c.name;
        std::vector<TColor> colors;
        for (int i = 0; i < frame->ColorMap()->Count(); ++i) colors.push_back(frame->ColorMap()->GetColor(i));
        EXPECT_EQ(colors, c.sortedColors) << c.name;
        EXPECT_EQ(Bytes(frame->Data(), frame->Data() + frame->DataSize()), c.sortedPixels) << c.name;
    }
}

TEST(GIFColorMap, SortKeepsReferencedIndexesValid) {
    // The global table: pixels use only C; the background names D and a
    // pixel value beyond the table (from a damaged file) keeps its value.
    TGIFImage image;
    for (TColor c : {A, B, C, D}) image.GetColorMap()->Add(c);
    image.SetBackgroundColorIndex(3);
    auto* frame = new TGIFSubImage(&image);
    image.Add(frame);
    frame->DoSetBounds(0, 0, 4, 1);
    const Bytes pixels = {2, 2, 2, 9};
    std::copy(pixels.begin(), pixels.end(), frame->Data());
    // Only C is used, so it goes to 0 and pixels 2 become 0; pixel 9 names no entry and is left as
    // it is.
    ASSERT_TRUE(image.GetColorMap()->Optimize());
    EXPECT_EQ(frame->GetPixel(0, 0), 0);
    EXPECT_EQ(frame->GetPixel(3, 0), 9);
    int bg = image.GetBackgroundColorIndex();
    ASSERT_LT(bg, image.GetColorMap()->Count());
    EXPECT_EQ(image.GetColorMap()->GetColor(bg), D);
    EXPECT_EQ(image.GetColorMap()->GetColor(0), C);

    // A frame's transparent index follows its colour even when no pixel
    // uses it.
    TGIFImage second;
    // Pixels use B and C only; D is named just by the see-through index, which must still point at
    // D after the sort.
    TGIFSubImage* f = AddFrame(second, {A, B, C, D}, Bytes{1, 1, 2});
    auto* gce = new TGIFGraphicControlExtension(f);
    f->Extensions()->Add(gce);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(3);
    ASSERT_TRUE(f->ColorMap()->Optimize());
    ASSERT_LT(gce->GetTransparentColorIndex(), f->ColorMap()->Count());
    EXPECT_EQ(f->ColorMap()->GetColor(gce->GetTransparentColorIndex()), D);
}

// With no frames there is no usage to count, so Optimize returns false and the table stays
// unsorted.
TEST(GIFColorMap, GlobalOptimizeWithoutFramesDoesNothing) {
    TGIFImage image;
    for (TColor c : {A, B}) image.GetColorMap()->Add(c);
    EXPECT_FALSE(image.GetColorMap()->Optimize());
    EXPECT_FALSE(image.GetColorMap()->Optimized());
}

// GetPalette reflects each Add: the frame's palette goes from 2 to 3 entries and the image's from
// 1 to 2.
TEST(GIFColorMap, ChangesDropCachedPalettes) {
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, {A, B}, Bytes{0, 1});
    HPALETTE before = frame->GetPalette();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Entries.size(), 2u);
    frame->ColorMap()->Add(C);
    HPALETTE after = frame->GetPalette();
    EXPECT_EQ(after->Entries.size(), 3u);

    image.GetColorMap()->Add(D);
    HPALETTE global = image.GetPalette();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->Entries.size(), 1u);
    image.GetColorMap()->Add(A);
    EXPECT_EQ(image.GetPalette()->Entries.size(), 2u);
}

// Assign copies the colours and the sorted flag, and capacity is 16, the first step, for three
// colours; a source that is not a colour table throws EConvertError.
TEST(GIFColorMap, AssignCopiesTheTable) {
    TGIFImage image;
    for (TColor c : {A, B, C}) image.GetColorMap()->Add(c);
    image.GetColorMap()->SetOptimized(true);
    TGIFImage other;
    other.GetColorMap()->Assign(image.GetColorMap());
    EXPECT_EQ(other.GetColorMap()->Count(), 3);
    EXPECT_EQ(other.GetColorMap()->Capacity(), 16);
    EXPECT_TRUE(other.GetColorMap()->Optimized());
    EXPECT_EQ(other.GetColorMap()->GetColor(2), C);
    TMemoryStream notATable;
    EXPECT_THROW(other.GetColorMap()->Assign(&notATable), EConvertError);
}

TEST(GIFColorMap, SortLeavesASeeThroughIndexPastTheTable) {
    // A damaged file: the see-through index names no entry. It stays as it
    // is (not 0, which would hide the most used colour), and does not stop
    // the unused background entry from being kept.
    for (bool global : {false, true}) {
        SCOPED_TRACE(global ? "global table" : "local table");
        TGIFImage image;
        // Warnings are swallowed by an empty handler.
        image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
        auto* frame = new TGIFSubImage(&image);
        image.Add(frame);
        frame->DoSetBounds(0, 0, 5, 1);
        // B is used twice, C once, and 6, past the table, twice: after the sort B is 0, C is 1 and
        // 6 is unchanged.
        const Bytes pixels = {1, 1, 2, 6, 6};
        std::copy(pixels.begin(), pixels.end(), frame->Data());
        auto* gce = new TGIFGraphicControlExtension(frame);
        frame->Extensions()->Add(gce);
        gce->SetTransparent(true);
        gce->SetTransparentColorIndex(6);  // no table yet: taken as it is
        // The cast gives both branches of the conditional one type.
        TGIFColorMap* map = global ? static_cast<TGIFColorMap*>(image.GetColorMap()) : frame->ColorMap();
        for (TColor c : {A, B, C, D}) map->Add(c);
        image.SetBackgroundColorIndex(3);
        ASSERT_TRUE(map->Optimize());
        EXPECT_EQ(gce->GetTransparentColorIndex(), 6);
        EXPECT_EQ(Pixels(*frame), (Bytes{0, 0, 1, 6, 6}));
        // For the global table the background index keeps D and moves with it; with a local table
        // D is dropped, leaving two entries.
        if (global) {
            ASSERT_LT(image.GetBackgroundColorIndex(), map->Count());
            EXPECT_EQ(map->GetColor(image.GetBackgroundColorIndex()), D);
        } else {
            EXPECT_EQ(map->Count(), 2);
        }
    }
}

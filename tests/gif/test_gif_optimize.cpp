// The frame operations of the optimiser (Crop, Merge), the colour-map
// optimiser and the animation optimiser: their cases, the faults they must
// not have, and, over many random animations, the one promise they make:
// what a viewer shows stays as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "GIFTestSupport.h"
#include "gif/GIFOptimizer.h"

using namespace giftest;

namespace {

const TColor kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0), kBlue = RGBColor(0, 0, 255);

TGIFOptimizeOptions AllOptions() { return {ooCrop, ooMerge, ooCleanup, ooColorMap, ooReduceColors}; }

void OptimizeAll(TGIFImage& image) { image.Optimize(AllOptions(), rmNone, dmNearest, 8); }

std::vector<TColor> Colors(TGIFColorMap& map) {
    std::vector<TColor> colors;
    for (int i = 0; i < map.Count(); ++i) colors.push_back(map.GetColor(i));
    return colors;
}

// A global table of the given colours.
void GlobalTable(TGIFImage& image, const std::vector<TColor>& colors) {
    for (TColor c : colors) image.GetColorMap()->Add(c);
}

int Disposal(TGIFSubImage* frame) { return frame->FirstGraphicControl()->GetDisposal(); }

// A random little animation: a still background, then frames at random
// places (some reaching past the screen) that mostly repeat what was drawn
// last with a few pixels changed; every disposal and the undefined 4-7,
// see-through pixels and see-through colours no pixel uses, local tables
// that hold the global colours in another order and once more, duplicated
// colours, delays, a loop block and comments.
void RandomAnimation(TGIFImage& image, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % std::uint32_t(n)); };
    const int width = 4 + pick(10), height = 3 + pick(8);
    std::vector<TColor> palette;
    for (int i = 0, n = 3 + pick(10); i < n; ++i)
        palette.push_back(RGBColor(std::uint8_t(pick(3) * 120), std::uint8_t(pick(2) * 255), std::uint8_t(pick(2) * 200)));
    GlobalTable(image, palette);
    std::vector<TColor> last(std::size_t(width) * height, palette[0]);
    const int frames = 2 + pick(7);
    for (int f = 0; f < frames; ++f) {
        TRect r(0, 0, width, height);
        if (f > 0) {
            r.Left = pick(width);
            r.Top = pick(height);
            r.Right = r.Left + 1 + pick(width);
            r.Bottom = r.Top + 1 + pick(height);
        }
        std::vector<TColor> table;
        if (pick(3) == 0) {
            table = palette;
            std::shuffle(table.begin(), table.end(), rng);
            table.push_back(palette[std::size_t(pick(int(palette.size())))]);
        }
        const std::vector<TColor>& colors = table.empty() ? palette : table;
        const int transparent = pick(3) == 0 ? -1 : pick(int(colors.size()));
        Bytes pixels;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const int choice = pick(10);
                int index = pick(int(colors.size()));
                if (choice < 6 && x < width && y < height) {
                    const TColor shown = last[std::size_t(y) * width + x];
                    index = int(std::find(colors.begin(), colors.end(), shown) - colors.begin());
                } else if (choice < 8 && transparent >= 0) {
                    index = transparent;
                }
                pixels.push_back(std::uint8_t(index));
            }
        TGIFSubImage* frame = IndexedFrame(image, table, pixels, r.Width(), r.Height(), r.Left, r.Top);
        if (f == 0 && pick(2) == 0) {
            auto* loop = new TGIFAppExtNSLoop(frame);
            frame->Extensions()->Add(loop);
        }
        if (pick(4) == 0) {
            auto* comment = new TGIFCommentExtension(frame);
            comment->Text().push_back("frame " + std::to_string(f));
            frame->Extensions()->Add(comment);
        }
        if (pick(6) > 0) {
            static const int disposals[] = {dmNone, dmNoDisposal, dmBackground, dmPrevious, dmBackground, dmPrevious, 5};
            AddGraphicControl(frame, transparent, disposals[pick(7)], pick(4) * 5);
        }
        for (int y = r.Top; y < std::min(r.Bottom, height); ++y)
            for (int x = r.Left; x < std::min(r.Right, width); ++x) {
                const int index = pixels[std::size_t((y - r.Top) * r.Width() + (x - r.Left))];
                if (index != transparent) last[std::size_t(y) * width + x] = colors[std::size_t(index)];
            }
    }
    // Frames may reach past the screen the file announces.
    image.Header()->Descriptor().ScreenWidth = std::uint16_t(width);
    image.Header()->Descriptor().ScreenHeight = std::uint16_t(height);
}

// One still picture has no timing.
std::string ShownDifference(Timeline a, Timeline b) {
    if (a.size() == 1 && b.size() == 1) a[0].Delay = b[0].Delay = 0;
    return TimelineDifference(a, b);
}

void ExpectSameTimelineAfterReload(TGIFImage& image, const Timeline& expected, const std::string& what) {
    TGIFImage again;
    LoadFromBytes(again, SaveToBytes(image));
    EXPECT_EQ(ShownDifference(ComposedTimeline(again), expected), "") << what << ", written and read back";
}

}  // namespace

TEST(GIFOptimize, CropKeepsTheBoxOfOpaquePixels) {
    struct Case {
        const char* Name;
        int Left, Top;
        std::vector<std::pair<int, int>> Opaque;  // in a 10 x 10 frame
        TRect Expected;                           // empty: cleared
    } cases[] = {
        {"two pixels", 0, 0, {{3, 4}, {6, 5}}, TRect(3, 4, 7, 6)},
        {"at an offset", 5, 7, {{3, 4}, {6, 5}}, TRect(8, 11, 12, 13)},
        {"corners", 0, 0, {{0, 0}, {9, 9}}, TRect(0, 0, 10, 10)},
        {"one pixel", 2, 2, {{9, 0}}, TRect(11, 2, 12, 3)},
        {"see-through only", 0, 0, {}, TRect()},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        Bytes pixels(100, 3);
        for (auto [x, y] : c.Opaque) pixels[std::size_t(y * 10 + x)] = std::uint8_t(x == 3 ? 1 : 2);
        TGIFSubImage* frame = IndexedFrame(image, {kRed, kGreen, kBlue, clBlack}, pixels, 10, 10, c.Left, c.Top);
        AddGraphicControl(frame, 3, dmNone, 7);
        frame->Crop();
        if (c.Expected == TRect()) {
            EXPECT_TRUE(frame->GetEmpty()) << c.Name;
            EXPECT_EQ(frame->Extensions()->GetCount(), 0) << c.Name;
            continue;
        }
        ASSERT_EQ(frame->GetBoundsRect(), c.Expected) << c.Name;
        for (auto [x, y] : c.Opaque)
            EXPECT_EQ(frame->GetPixel(x + c.Left - c.Expected.Left, y + c.Top - c.Expected.Top), x == 3 ? 1 : 2)
                << c.Name;
    }
    // An opaque frame stays whole.
    TGIFImage image;
    TGIFSubImage* frame = IndexedFrame(image, {kRed, kGreen}, Hex("00 01 00 00"), 4, 1);
    frame->Crop();
    EXPECT_EQ(frame->GetBoundsRect(), TRect(0, 0, 4, 1));
}

TEST(GIFOptimize, MergeMakesRepeatedPixelsSeeThrough) {
    struct Case {
        const char* Name;
        int PreviousDisposal;
        int GlobalColours;  // the global table's size (the first three are red, green, blue)
        Bytes Expected;     // this frame's pixels afterwards
        int Transparent;    // its see-through index afterwards (-1: none)
    } cases[] = {
        {"repeats become a new black entry", dmNone, 3, Hex("03 03 02 03"), 3},
        {"after dmNoDisposal too", dmNoDisposal, 3, Hex("03 03 02 03"), 3},
        {"after dmBackground nothing", dmBackground, 3, Hex("00 01 02 00"), -1},
        {"after dmPrevious nothing", dmPrevious, 3, Hex("00 01 02 00"), -1},
        {"a full table takes no see-through colour", dmNone, 256, Hex("00 01 02 00"), -1},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        std::vector<TColor> global = {kRed, kGreen, kBlue};
        for (int i = 3; i < c.GlobalColours; ++i) global.push_back(RGBColor(std::uint8_t(i), 7, 7));
        GlobalTable(image, global);
        TGIFSubImage* previous = IndexedFrame(image, {}, Hex("00 01 01 00"), 4, 1);
        AddGraphicControl(previous, -1, c.PreviousDisposal);
        TGIFSubImage* frame = IndexedFrame(image, {}, Hex("00 01 02 00"), 4, 1);
        frame->Merge(previous);
        EXPECT_EQ(Pixels(*frame), c.Expected) << c.Name;
        EXPECT_EQ(frame->TransparentIndex(), c.Transparent) << c.Name;
        if (c.Transparent >= 0) {
            EXPECT_EQ(image.GetColorMap()->GetColor(c.Transparent), clBlack) << c.Name;
        }
    }
}

// Colours match by value across tables; see-through pixels on either side
// never match; only the overlap is compared; values past a table name no
// colour.
TEST(GIFOptimize, MergeComparesColoursWhereTheFramesOverlap) {
    TGIFImage image;
    // Previous: 4 x 2 at (0, 0), local table, see-through index 2.
    TGIFSubImage* previous = IndexedFrame(image, {kRed, kGreen, clBlack}, Hex("00 01 02 01  00 00 00 07"), 4, 2);
    AddGraphicControl(previous, 2);
    // This frame: 3 x 2 at (1, 0), its own table in another order, see-
    // through index 0 (blue).
    TGIFSubImage* frame = IndexedFrame(image, {kBlue, kGreen, kRed, clWhite}, Hex("01 02 01  02 00 07"), 3, 2, 1, 0);
    AddGraphicControl(frame, 0);
    frame->Merge(previous);
    // (1,0) green=green; (2,0) red against see-through; (3,0) green=green;
    // (1,1) red=red; (2,1) see-through stays; (3,1) 7 past its table.
    EXPECT_EQ(Pixels(*frame), Hex("00 02 00  00 00 07"));
    EXPECT_EQ(frame->ColorMap()->Count(), 4) << "its own see-through index is used";
}

// A frame drawn with the global table borrows the see-through index of
// another such frame only when none of its own pixels uses that index.
TEST(GIFOptimize, MergeBorrowsASeeThroughIndexItsPixelsDoNotUse) {
    for (bool uses : {false, true}) {
        TGIFImage image;
        GlobalTable(image, {kRed, kGreen, kBlue, clWhite});
        TGIFSubImage* other = IndexedFrame(image, {}, Hex("03"), 1, 1, 5, 5);
        AddGraphicControl(other, 3);
        TGIFSubImage* previous = IndexedFrame(image, {}, Hex("00 01"), 2, 1);
        TGIFSubImage* frame = IndexedFrame(image, {}, uses ? Hex("00 03") : Hex("00 02"), 2, 1);
        frame->Merge(previous);
        const int t = uses ? 4 : 3;
        EXPECT_EQ(frame->TransparentIndex(), t) << uses;
        EXPECT_EQ(frame->GetPixel(0, 0), t) << uses;
        EXPECT_EQ(frame->GetPixel(1, 0), uses ? 3 : 2) << "an opaque pixel keeps its colour";
        EXPECT_EQ(image.GetColorMap()->Count(), uses ? 5 : 4) << uses;
    }
}

TEST(GIFOptimize, ColourMapOptimiserMakesOneTableOfTheUsedColours) {
    TGIFImage image;
    GlobalTable(image, {kRed, kGreen, kBlue, clWhite});
    image.SetBackgroundColorIndex(2);  // blue, which no frame uses
    TGIFSubImage* a = IndexedFrame(image, {clWhite, kRed, RGBColor(1, 2, 3)}, Hex("00 01 01 01"), 4, 1);
    TGIFSubImage* b = IndexedFrame(image, {RGBColor(9, 9, 9), kRed}, Hex("01 01 00 01"), 4, 1);
    TGIFSubImage* c = IndexedFrame(image, {}, Hex("00 01 03 03"), 4, 1);
    AddGraphicControl(c, 3);
    TGIFSubImage* d = IndexedFrame(image, {}, Hex("01 01 01 01"), 4, 1);
    TGIFGraphicControlExtension* unused = AddGraphicControl(d, 0, dmBackground, 40);
    const Timeline before = ComposedTimeline(image);
    image.OptimizeColorMap();
    // Red 7 times (in three tables), green 5, white 1, grey 1; (1, 2, 3)
    // and blue unused; black for the see-through pixels.
    EXPECT_EQ(Colors(*image.GetColorMap()),
              (std::vector<TColor>{kRed, kGreen, clWhite, RGBColor(9, 9, 9), clBlack}));
    EXPECT_TRUE(image.GetColorMap()->Optimized());
    for (TGIFSubImage* frame : {a, b, c, d}) EXPECT_EQ(frame->ColorMap()->Count(), 0);
    EXPECT_EQ(Pixels(*a), Hex("02 00 00 00"));
    EXPECT_EQ(Pixels(*b), Hex("00 00 03 00"));
    EXPECT_EQ(Pixels(*c), Hex("00 01 04 04"));
    EXPECT_EQ(c->TransparentIndex(), 4);
    // A see-through colour no pixel uses goes; delay and disposal stay.
    EXPECT_FALSE(d->HasTransparency());
    EXPECT_EQ(unused->GetDelay(), 40);
    EXPECT_EQ(unused->GetDisposal(), dmBackground);
    // The background follows its colour; blue is gone, and red's signed
    // channel sum from it, 255 + 0 - 255, is the first nearest.
    EXPECT_EQ(image.GetBackgroundColorIndex(), 0);
    image.SetBackgroundColorIndex(3);
    image.OptimizeColorMap();
    EXPECT_EQ(image.GetBackgroundColorIndex(), 3) << "grey stays grey";
    EXPECT_EQ(ShownDifference(ComposedTimeline(image), before), "");
}

// Past 256 colours the most used stay; only the dropped colours change, each
// to the kept colour of nearest signed channel sum; every pixel names an
// entry of the table.
TEST(GIFOptimize, ColourMapOptimiserDropsTheLeastUsedPast256) {
    for (bool transparency : {false, true}) {
        TGIFImage image;
        // Three frames of 100 colours each, local tables; colour k used k + 1
        // times in all (so the most used are the highest k).
        std::vector<TColor> all;
        for (int k = 0; k < 300; ++k) all.push_back(RGBColor(std::uint8_t(k % 256), std::uint8_t(k / 2), std::uint8_t(k / 3)));
        for (int f = 0; f < 3; ++f) {
            std::vector<TColor> table(all.begin() + f * 100, all.begin() + f * 100 + 100);
            Bytes pixels;
            for (int i = 0; i < 100; ++i) pixels.insert(pixels.end(), std::size_t(f * 100 + i + 1), std::uint8_t(i));
            if (transparency && f == 0) {
                table.push_back(RGBColor(1, 1, 1));
                pixels.push_back(100);
            }
            TGIFSubImage* frame = IndexedFrame(image, table, pixels, int(pixels.size()), 1);
            if (transparency && f == 0) AddGraphicControl(frame, 100);
        }
        image.OptimizeColorMap();
        const int kept = transparency ? 255 : 256;
        const std::vector<TColor> table = Colors(*image.GetColorMap());
        ASSERT_EQ(table.size(), 256u);
        for (int i = 0; i < kept; ++i) EXPECT_EQ(table[std::size_t(i)], all[std::size_t(299 - i)]) << i;
        if (transparency) {
            EXPECT_EQ(table[255], clBlack);
        }
        for (int f = 0; f < 3; ++f) {
            TGIFSubImage* frame = image.Images()->GetImage(f);
            int at = 0;
            for (int i = 0; i < 100; ++i) {
                const TColor original = all[std::size_t(f * 100 + i)];
                const int k = f * 100 + i;
                TColor expected = original;
                if (k < 300 - kept) {
                    // The first kept colour of least |dr + dg + db|.
                    int best = 765, bestIndex = 0;
                    for (int j = 0; j < kept; ++j) {
                        const TColor c = table[std::size_t(j)];
                        const int d = std::abs(int(GetRValue(c)) - GetRValue(original) + int(GetGValue(c)) -
                                               GetGValue(original) + int(GetBValue(c)) - GetBValue(original));
                        if (d < best) best = d, bestIndex = j;
                    }
                    expected = table[std::size_t(bestIndex)];
                }
                for (int n = 0; n <= k; ++n, ++at) {
                    const int index = frame->GetPixel(at, 0);
                    ASSERT_LT(index, int(table.size()));
                    ASSERT_EQ(table[std::size_t(index)], expected) << "colour " << k;
                }
            }
            if (transparency && f == 0) {
                EXPECT_EQ(frame->GetPixel(at, 0), 255);
            }
        }
    }
}

// Counts saturate, and counting goes on: the colours used after a count is
// full are still counted (and so kept).
TEST(GIFOptimize, HistogramCountsSaturateAndGoOn) {
    TGIFImage image;
    TGIFSubImage* frame = IndexedFrame(image, {kRed, kGreen, kBlue}, Hex("00 00 01 05"), 4, 1);
    WarningLog log;
    log.Attach(image);
    THistogram histogram(frame->ColorMap());
    histogram.List()[0]->Count = 2147483646;
    EXPECT_FALSE(histogram.CountFrame(frame));
    EXPECT_EQ(histogram.List()[0]->Count, 2147483647);
    EXPECT_EQ(histogram.List()[1]->Count, 1);
    EXPECT_EQ(Pixels(*frame), Hex("00 00 01 00")) << "a value past the table becomes 0";
    EXPECT_EQ(log.Messages, std::vector<std::string>{sInvalidColor});
    EXPECT_EQ(histogram.Prune(), 2);
}

TEST(GIFOptimize, OptimizeReportsItsProgress) {
    TGIFImage empty;
    int reports = 0;
    empty.OnProgress = [&](TObject*, gifbase::TProgressStage, int, bool, const TRect&, const std::string&) { ++reports; };
    empty.Optimize(AllOptions(), rmNone, dmNearest, 8);
    EXPECT_EQ(reports, 0) << "an empty image: nothing";

    TGIFImage image;
    GlobalTable(image, {kRed, kGreen});
    for (int i = 0; i < 3; ++i) AddGraphicControl(IndexedFrame(image, {}, Hex("00 01"), 2, 1, i, 0), -1, dmNone, 5);
    std::vector<std::pair<gifbase::TProgressStage, int>> seen;
    image.OnProgress = [&](TObject* sender, gifbase::TProgressStage stage, int percent, bool redraw, const TRect& r,
                           const std::string& text) {
        EXPECT_EQ(sender, &image);
        EXPECT_FALSE(redraw);
        EXPECT_EQ(r, TRect());
        EXPECT_EQ(text, sProgressOptimizing);
        seen.emplace_back(stage, percent);
    };
    image.Optimize({ooMerge}, rmNone, dmNearest, 8);
    // 18 in all; the merge step reports after 2 x 3 + 1 and + 2.
    using P = std::vector<std::pair<gifbase::TProgressStage, int>>;
    EXPECT_EQ(seen, (P{{gifbase::psStarting, 0}, {gifbase::psRunning, 39}, {gifbase::psRunning, 44}, {gifbase::psEnding, 100}}));
}

// A frame is merged with the frame a viewer shows under it, past frames
// that are restored away.
TEST(GIFOptimize, MergeLooksPastFramesRestoredAway) {
    TGIFImage image;
    GlobalTable(image, {kRed, kGreen, kBlue});
    AddGraphicControl(IndexedFrame(image, {}, Hex("00 01 02 00"), 4, 1), -1, dmNone, 10);
    AddGraphicControl(IndexedFrame(image, {}, Hex("02 02"), 2, 1, 1, 0), -1, dmPrevious, 10);
    AddGraphicControl(IndexedFrame(image, {}, Hex("01 01"), 2, 1, 2, 0), -1, dmPrevious, 10);
    TGIFSubImage* last = IndexedFrame(image, {}, Hex("00 01 02 01"), 4, 1);
    AddGraphicControl(last, -1, dmNone, 10);
    const Timeline before = ComposedTimeline(image);
    image.Optimize({ooMerge}, rmNone, dmNearest, 8);
    EXPECT_EQ(Pixels(*last), Hex("03 03 03 01"));
    EXPECT_EQ(ShownDifference(ComposedTimeline(image), before), "");
}

// rmPalette without ooCleanup is refused before anything changes.
TEST(GIFOptimize, PaletteReductionWithoutCleanupIsRefusedUntouched) {
    TGIFImage image;
    GlobalTable(image, {kRed, kGreen, kBlue});
    AddGraphicControl(IndexedFrame(image, {}, Hex("00 01"), 2, 1), -1, dmNone, 10);
    AddGraphicControl(IndexedFrame(image, {}, Hex("00 01"), 2, 1), -1, dmNone, 10);
    const Bytes before = SaveToBytes(image);
    std::vector<int> ends;
    image.OnProgress = [&](TObject*, gifbase::TProgressStage stage, int percent, bool, const TRect&,
                           const std::string&) {
        if (stage == gifbase::psEnding) ends.push_back(percent);
    };
    try {
        image.Optimize(AllOptions().Exclude(ooCleanup), rmPalette, dmNearest, 8);
        ADD_FAILURE() << "no error";
    } catch (const GIFException& e) {
        EXPECT_EQ(std::string(e.what()), sInvalidReduction);
    }
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(SaveToBytes(image), before);
    image.Optimize(AllOptions(), rmPalette, dmNearest, 8);  // with ooCleanup: accepted
    EXPECT_EQ(image.Images()->GetCount(), 1) << "the repeat went";
}

// A frame with nothing opaque goes, its delay to the frame before, only
// when that frame stays on the screen and the frame carries nothing else.
TEST(GIFOptimize, CropRemovesAnEmptiedFrameOnlyWhereItsDelayCanGo) {
    struct Case {
        const char* Name;
        int BeforeDisposal;  // -1: the frame before has no graphic control
        int BeforeDelay;
        bool Comment;        // the emptied frame carries a comment
        int FramesAfter;
        int DelayAfter;      // of the frame before
    } cases[] = {
        {"after dmNone", dmNone, 10, false, 1, 30},
        {"after dmNoDisposal", dmNoDisposal, 10, false, 1, 30},
        {"capped at 65,535", dmNone, 65530, false, 1, 65535},
        {"after dmBackground it stays", dmBackground, 10, false, 2, 10},
        {"after dmPrevious it stays", dmPrevious, 10, false, 2, 10},
        {"without a graphic control before it stays", -1, 0, false, 2, 0},
        {"with a comment it stays", dmNone, 10, true, 2, 10},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        GlobalTable(image, {kRed, kGreen, kBlue});
        TGIFSubImage* before = IndexedFrame(image, {}, Hex("00 01 02 00"), 2, 2);
        if (c.BeforeDisposal >= 0) AddGraphicControl(before, -1, c.BeforeDisposal, c.BeforeDelay);
        TGIFSubImage* frame = IndexedFrame(image, {}, Hex("02 02 02 02"), 2, 2);
        AddGraphicControl(frame, 2, dmNone, 20);
        if (c.Comment) {
            auto* comment = new TGIFCommentExtension(frame);
            comment->Text().push_back("kept");
            frame->Extensions()->Add(comment);
        }
        image.Optimize({ooCrop}, rmNone, dmNearest, 8);
        ASSERT_EQ(image.Images()->GetCount(), c.FramesAfter) << c.Name;
        if (c.FramesAfter == 2) {
            EXPECT_EQ(image.Images()->GetImage(1)->GetBoundsRect(), TRect(0, 0, 2, 2)) << c.Name;
        }
        if (c.BeforeDisposal >= 0) {
            EXPECT_EQ(before->FirstGraphicControl()->GetDelay(), c.DelayAfter) << c.Name;
        }
    }
}

// A frame cleared to the background is not cropped: its whole rectangle is
// what gets cleared.
TEST(GIFOptimize, CropLeavesFramesClearedToTheBackground) {
    for (int disposal : {dmNone, dmBackground, dmPrevious}) {
        TGIFImage image;
        GlobalTable(image, {kRed, kGreen});
        TGIFSubImage* frame = IndexedFrame(image, {}, Hex("01 01 01  01 00 01"), 3, 2);
        AddGraphicControl(frame, 1, disposal);
        image.Optimize({ooCrop}, rmNone, dmNearest, 8);
        EXPECT_EQ(frame->GetBoundsRect(), disposal == dmBackground ? TRect(0, 0, 3, 2) : TRect(1, 1, 2, 2)) << disposal;
    }
}

// A frame cleared or restored away becomes dmNone when the next frame,
// opaque, covers it, unless the next frame is restored away itself: its
// restore shows this frame disposed of.
TEST(GIFOptimize, CleanupKeepsADisposalTheNextRestoreShows) {
    struct Case {
        int Disposal, NextDisposal;
        TRect Next;
        bool NextTransparent;
        int Expected;
    } cases[] = {
        {dmBackground, dmNone, TRect(0, 0, 2, 2), false, dmNone},
        {dmPrevious, dmBackground, TRect(0, 0, 3, 2), false, dmNone},
        {dmBackground, dmPrevious, TRect(0, 0, 2, 2), false, dmBackground},
        {dmPrevious, dmPrevious, TRect(0, 0, 2, 2), false, dmPrevious},
        {dmBackground, dmNone, TRect(0, 0, 2, 1), false, dmBackground},  // not covered
        {dmBackground, dmNone, TRect(0, 0, 2, 2), true, dmBackground},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        GlobalTable(image, {kRed, kGreen, kBlue});
        image.SetWidth(3);
        image.SetHeight(2);
        TGIFSubImage* frame = IndexedFrame(image, {}, Hex("00 01 01 00"), 2, 2);
        AddGraphicControl(frame, -1, c.Disposal, 10);
        TGIFSubImage* next = IndexedFrame(image, {}, Bytes(std::size_t(c.Next.Width() * c.Next.Height()), 2),
                                          c.Next.Width(), c.Next.Height());
        AddGraphicControl(next, c.NextTransparent ? 2 : -1, c.NextDisposal, 10);
        // A frame after them shows what the next frame's disposal left.
        AddGraphicControl(IndexedFrame(image, {}, Hex("01"), 1, 1, 2, 1), -1, dmNone, 10);
        const Timeline before = ComposedTimeline(image);
        image.Optimize({ooCleanup}, rmNone, dmNearest, 8);
        EXPECT_EQ(Disposal(frame), c.Expected) << c.Disposal << " " << c.NextDisposal;
        EXPECT_EQ(ShownDifference(ComposedTimeline(image), before), "");
    }
}

TEST(GIFOptimize, CleanupDropsWhatShowsNothing) {
    for (int frames : {1, 2}) {
        TGIFImage image;
        GlobalTable(image, {kRed, kGreen});
        for (int i = 0; i < frames; ++i) {
            TGIFSubImage* frame = IndexedFrame(image, {}, Hex("00 01"), 2, 1);
            frame->Extensions()->Add(new TGIFAppExtNSLoop(frame));
            auto* comment = new TGIFCommentExtension(frame);
            comment->Text().push_back("note");
            frame->Extensions()->Add(comment);
            AddGraphicControl(frame, -1, dmNone, 50);
        }
        // Only extensions: freed once they are gone.
        auto* trailing = new TGIFSubImage(&image);
        image.Add(trailing);
        trailing->Extensions()->Add(new TGIFCommentExtension(trailing));
        image.Optimize({ooCleanup}, rmNone, dmNearest, 8);
        ASSERT_EQ(image.Images()->GetCount(), frames);
        TGIFSubImage* first = image.Images()->GetImage(0);
        if (frames == 1) {
            EXPECT_EQ(first->Extensions()->GetCount(), 0) << "one frame: no loop, no timing";
        } else {
            ASSERT_EQ(first->Extensions()->GetCount(), 2);
            EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(first->Extensions()->GetExtension(0)), nullptr);
            EXPECT_EQ(first->FirstGraphicControl()->GetDelay(), 50);
            EXPECT_EQ(image.Images()->GetImage(1)->Extensions()->GetCount(), 1) << "the loop block of frame 1 goes";
        }
    }
    // A graphic control that changes nothing goes; one that says something stays.
    struct Case {
        int Delay, Transparent, Disposal;
        bool UserInput, Kept;
    } cases[] = {
        {0, -1, dmNone, false, false},      {0, -1, dmNoDisposal, false, false}, {5, -1, dmNone, false, true},
        {0, 0, dmNone, false, true},        {0, -1, dmNone, true, true},         {0, -1, dmBackground, false, true},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        GlobalTable(image, {kRed, kGreen});
        IndexedFrame(image, {}, Hex("01 01"), 2, 1);
        TGIFSubImage* frame = IndexedFrame(image, {}, Hex("00 01"), 2, 1);
        AddGraphicControl(frame, c.Transparent, c.Disposal, c.Delay)->SetUserInput(c.UserInput);
        image.Optimize({ooCleanup}, rmNone, dmNearest, 8);
        EXPECT_EQ(frame->FirstGraphicControl() != nullptr, c.Kept) << c.Delay << c.Transparent << c.Disposal;
    }
}

// The optimisers hold the painter list while their steps fire Changed (and
// warn); a handler may stop painters, taking the lock again, without a
// deadlock.
TEST(GIFOptimize, OptimisersHoldThePainterLockThroughChanges) {
    TGIFImage image;
    GlobalTable(image, {kRed, kGreen, kBlue});
    IndexedFrame(image, {}, Hex("00 01 02 00"), 4, 1);
    IndexedFrame(image, {kGreen, kBlue}, Hex("01 01 01 00"), 4, 1);
    IndexedFrame(image, {}, Hex("00 01 02 07"), 4, 1);
    for (int i = 0; i < 3; ++i) ASSERT_NE(image.Images()->GetImage(i)->GetBitmap(), nullptr);
    int calls = 0;
    auto probe = [&] {
        ++calls;
        std::atomic<bool> free{true};
        std::thread other([&] {
            free = image.Painters().Lock.try_lock();
            if (free) image.Painters().Lock.unlock();
        });
        other.join();
        EXPECT_FALSE(free) << "the lock is held";
        image.PaintStop();
    };
    image.OnChange = [&](TObject*) { probe(); };
    OptimizeAll(image);
    EXPECT_GT(calls, 0) << "the local table's new order changed the frame's palette";
    calls = 0;
    image.OnWarning = [&](TObject*, TGIFSeverity, const std::string&) { probe(); };
    image.OptimizeColorMap();
    EXPECT_GT(calls, 0) << "the value past the table was reported";
}

// What a viewer shows stays: Optimize with every option, the colour-map
// optimiser, both in turn, and each written and read back.
TEST(GIFOptimize, RandomAnimationsShowTheSameAfterOptimising) {
    for (std::uint32_t seed = 1; seed <= 250; ++seed) {
        const std::string name = "seed " + std::to_string(seed);
        TGIFImage original;
        RandomAnimation(original, seed);
        const Timeline expected = ComposedTimeline(original);
        const Bytes file = SaveToBytes(original);
        for (int way = 0; way < 3; ++way) {
            TGIFImage image;
            LoadFromBytes(image, file);
            ASSERT_EQ(TimelineDifference(ComposedTimeline(image), expected), "") << name;
            if (way != 1) OptimizeAll(image);
            if (way != 0) image.OptimizeColorMap();
            const std::string what = name + (way == 0 ? ", Optimize" : way == 1 ? ", OptimizeColorMap" : ", both");
            ASSERT_EQ(ShownDifference(ComposedTimeline(image), expected), "") << what;
            ExpectSameTimelineAfterReload(image, expected, what);
        }
    }
}

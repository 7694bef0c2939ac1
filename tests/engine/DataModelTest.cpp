// The morph data model: clamping, interpolation, angles, output sizes and the
// range's initial morph.
#include <gtest/gtest.h>

#include "engine/Mpoint.h"

// Default-constructed values: points at the origin, empty code lists, zeroed parameters, and a
// triangle whose vertices read -1 until they are set.
TEST(DataModel, ValuesStartAtZero) {
    MPoint p;
    EXPECT_EQ(p.X, 0.0f);
    EXPECT_EQ(p.Y, 0.0f);
    MLine line;
    EXPECT_TRUE(line.Points.empty());
    EXPECT_TRUE(line.Codes.empty());
    for (int v : line.Params) EXPECT_EQ(v, 0);
    MAdjust a;
    EXPECT_TRUE(a.Codes.empty());
    for (int v : a.Params) EXPECT_EQ(v, 0);
    CTriangle t;
    EXPECT_EQ(t.GetVertex(0), -1);
    EXPECT_EQ(t.GetVertex(2), -1);
}

// The constructor limits each coordinate to 0..1, so 1.5 becomes 1 and -0.2 becomes 0.
TEST(DataModel, DoublePointClampsThroughItsConstructor) {
    CDoublePoint c(1.5, -0.2);
    EXPECT_EQ(c.X, 1.0);
    EXPECT_EQ(c.Y, 0.0);
}

// The weight is limited to 0..1 before mixing: 1.2 gives P2 (0.6, 0.8), -1 gives P1 (0.2, 0.4),
// and 0.5 gives the midpoint (0.4, 0.6).
TEST(DataModel, InterpolateClampsTheWeight) {
    CPointPair pair;
    pair.P1 = CDoublePoint(0.2, 0.4);
    pair.P2 = CDoublePoint(0.6, 0.8);
    const struct {
        double T, X, Y;
    } cases[] = {{1.2, 0.6, 0.8}, {-1, 0.2, 0.4}, {0.5, 0.4, 0.6}, {0, 0.2, 0.4}};
    for (auto c : cases) {
        CDoublePoint p = pair.Interpolate(c.T);
        EXPECT_NEAR(p.X, c.X, 1e-15) << c.T;
        EXPECT_NEAR(p.Y, c.Y, 1e-15) << c.T;
    }
}

// The angle keeps its sign and loses whole turns: 370.5 gives 10.5, -370 gives -10 and 720 gives
// 0.
TEST(DataModel, SetAngleTruncatesTowardZero) {
    const struct {
        double In, Out;
    } cases[] = {{720, 0}, {359, 359}, {-10, -10}, {370.5, 10.5}, {-370, -10}};
    for (auto c : cases) {
        CImage slot(c.In);
        EXPECT_EQ(slot.GetAngle(), c.Out) << c.In;
    }
}

namespace {
// Sets both slot sizes directly, so the size modes can be checked without loading any picture.
void SetSlotSizes(CRange& r, int w0, int h0, int w1, int h1) {
    r.Slots[0].Width = w0;
    r.Slots[0].Height = h0;
    r.Slots[1].Width = w1;
    r.Slots[1].Height = h1;
}
}  // namespace

// Mode 0 reads slot 0's size and mode 1 reads slot 1's; mode 2 gives 480x360 from 641x481 here;
// modes 3 to 6 give fixed sizes.
TEST(DataModel, OutputSizeModes) {
    CRange r;
    r.Init();
    SetSlotSizes(r, 641, 481, 320, 240);
    const struct {
        int Mode, W, H;
    } fixed[] = {{0, 641, 481}, {1, 320, 240}, {2, 480, 360}, {3, 352, 240}, {4, 352, 288}, {5, 720, 480}, {6, 720, 576}};
    for (auto c : fixed) {
        r.SetSizeMode(c.Mode);
        EXPECT_EQ(r.GetWidth(), c.W) << c.Mode;
        EXPECT_EQ(r.GetHeight(), c.H) << c.Mode;
    }
    // Mode 2 keeps the size it computed; modes 0 and 1 follow the pictures.
    r.SetSizeMode(2);
    // After the slots change, mode 2 still reports 480 until it is set again, which computes anew
    // from the 100-wide pictures.
    SetSlotSizes(r, 100, 100, 100, 100);
    EXPECT_EQ(r.GetWidth(), 480);
    r.SetSizeMode(2);
    EXPECT_EQ(r.GetWidth(), 100);
    r.SetSizeMode(0);
    r.Slots[0].Width = 77;
    EXPECT_EQ(r.GetWidth(), 77);
    // Unknown modes change nothing.
    r.SetSizeMode(8);
    r.SetSizeMode(-1);
    EXPECT_EQ(r.SizeMode, 0);
    // A custom size switches to mode 7, and the given size replaces the pictures' size.
    r.SetCustomSize(123, 45);
    EXPECT_EQ(r.SizeMode, 7);
    EXPECT_EQ(r.GetWidth(), 123);
    EXPECT_EQ(r.GetHeight(), 45);
}

// With the order swapped, Source and Target exchange, slot 1 then holds angle 0 and slot 0 holds
// 359, and the size is read from slot 1.
TEST(DataModel, SwappedOrderReadsTheOtherSlot) {
    CRange r;
    r.Init();
    SetSlotSizes(r, 640, 480, 320, 240);
    r.SetForward(false);
    EXPECT_EQ(r.Source, 1);
    EXPECT_EQ(r.Target, 0);
    EXPECT_EQ(r.Slots[1].GetAngle(), 0);
    EXPECT_EQ(r.Slots[0].GetAngle(), 359);
    EXPECT_EQ(r.GetWidth(), 320);
    r.SetForward(true);
    EXPECT_EQ(r.GetWidth(), 640);
}

// Create marks the cylinder loaded and puts the four pairs at the unit square's corners, both
// points of a pair alike, with triangles 0-1-2 and 0-3-2.
TEST(DataModel, InitGivesTheUnitSquareSplitOnItsDiagonal) {
    CCylinder c;
    EXPECT_EQ(c.Loaded, 0);
    c.Create();
    EXPECT_EQ(c.Loaded, 1);
    EXPECT_EQ(c.GetPointCount(), 4);
    EXPECT_EQ(c.GetTriangleCount(), 2);
    const double expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.GetPair(i).P1.X, expected[i][0]);
        EXPECT_EQ(c.GetPair(i).P1.Y, expected[i][1]);
        EXPECT_EQ(c.GetPair(i).P2.X, expected[i][0]);
    }
    const int tris[2][3] = {{0, 1, 2}, {0, 3, 2}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c.GetTriangleVertex(i, k), tris[i][k]);
    // Copies share the range and never free it.
    {
        CCylinder copy = c;
        copy.SetShowMesh(true);
    }
    // The mesh flag set through the copy, now destroyed, shows in the original, and its points are
    // still there.
    EXPECT_TRUE(c.Range->ShowMesh);
    EXPECT_EQ(c.GetPointCount(), 4);
}

// After Init the range runs from 0 up to, but not including, 359; Fraction is 1 at the start, so
// 179.5 lies halfway.
TEST(DataModel, RangePositionsAndWeights) {
    CRange r;
    r.Init();
    EXPECT_TRUE(r.InRange(0));
    EXPECT_TRUE(r.InRange(358.9));
    EXPECT_FALSE(r.InRange(359));
    EXPECT_FALSE(r.InRange(360));
    EXPECT_DOUBLE_EQ(1 - r.Fraction(179.5), 0.5);
    EXPECT_DOUBLE_EQ(1 - r.Fraction(0), 0.0);
    // Slots the other way round wrap over 360.
    r.Slots[0].SetAngle(300);
    r.Slots[1].SetAngle(20);
    EXPECT_TRUE(r.InRange(310));
    EXPECT_TRUE(r.InRange(10));
    EXPECT_FALSE(r.InRange(100));
    // From 300 over 360 to 20 the span is 80 degrees; 340 lies 40 degrees in, giving 0.5.
    EXPECT_DOUBLE_EQ(r.Fraction(300), 1.0);
    EXPECT_DOUBLE_EQ(r.Fraction(340), 0.5);
}

// Release drops the picture, its size and the adjustments, but keeps the file name and the angle.
TEST(DataModel, ReleaseKeepsPathAndAngle) {
    CImage slot(359);
    slot.FileName = "/pictures/a.png";
    slot.Width = 10;
    slot.Height = 20;
    slot.Adjust.Codes = {1, 2};
    slot.Adjust.Params[5] = 3;
    slot.LoadedBitmap = std::make_unique<TBitmap>(4, 4);
    slot.Release();
    EXPECT_EQ(slot.FileName, "/pictures/a.png");
    EXPECT_EQ(slot.GetAngle(), 359);
    EXPECT_EQ(slot.GetWidth(), 0);
    EXPECT_EQ(slot.GetHeight(), 0);
    EXPECT_FALSE(slot.HasPicture());
    EXPECT_TRUE(slot.Adjust.Codes.empty());
    EXPECT_EQ(slot.Adjust.Params[5], 0);
}

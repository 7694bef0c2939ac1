// The renderer, read back from off-screen frames: blending of the two passes,
// warps, the end of the range, the mesh, and the swapped slot order.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/FrameRender.h"
#include "engine/SlotTexture.h"
#include "platform/qt/GLContext.h"
#include "tests/engine/MorphFill.h"

namespace {

TBitmap Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    TBitmap bmp(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp.SetPixel(x, y, RGBColor(r, g, b));
    return bmp;
}

// A picture with detail everywhere, so that any misplaced sample shows.
TBitmap Pattern(int w, int h, int seed) {
    TBitmap bmp(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3] = std::uint8_t((x * 3 + seed * 50) & 255);
            row[x * 3 + 1] = std::uint8_t((y * 5 + seed * 90) & 255);
            row[x * 3 + 2] = std::uint8_t(((x / 8 + y / 8) % 2) * 120 + seed * 60);
        }
    }
    return bmp;
}

struct Morph {
    CRange Range;
    Morph(const TBitmap& a, const TBitmap& b) {
        Range.Init();
        SharedContextScope scope;
        EXPECT_TRUE(scope.Valid());
        UploadSlotTexture(Range.Slots[0], a, TextureFilter::Nearest, false);
        UploadSlotTexture(Range.Slots[1], b, TextureFilter::Nearest, false);
    }
    // Anchor points of picture 1 triangulated, with their partners moved.
    void SetPoints(int w, int h) {
        std::vector<MPoint> p1 = {MPoint(0, 0), MPoint(0, h), MPoint(w, h), MPoint(w, 0)};
        std::vector<MPoint> p2 = p1;
        const int moves[][4] = {{20, 15, 28, 12}, {45, 30, 40, 36}, {10, 40, 16, 44}, {50, 10, 47, 18}};
        for (const auto& m : moves) {
            p1.emplace_back(m[0], m[1]);
            p2.emplace_back(m[2], m[3]);
        }
        FillMorph(Range, p1, p2, w, h);
    }
    TBitmap Render(double position, int w, int h) {
        TBitmap out;
        EXPECT_TRUE(RenderRangeOffscreen(Range, position, w, h, out));
        return out;
    }
};

void ExpectColour(const TBitmap& bmp, int x, int y, int r, int g, int b, int tolerance, const char* what) {
    const TColor c = bmp.Pixel(x, y);
    EXPECT_NEAR(GetRValue(c), r, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(GetGValue(c), g, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(GetBValue(c), b, tolerance) << what << " at " << x << "," << y;
}

int MaxDifference(const TBitmap& a, const TBitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const std::uint8_t *ra = a.ScanLine(y), *rb = b.ScanLine(y);
        for (int x = 0; x < a.Width() * 3; ++x) worst = std::max(worst, std::abs(int(ra[x]) - int(rb[x])));
    }
    return worst;
}

}  // namespace

TEST(Renderer, MorphBlendsTheTwoPictures) {
    Morph m(Solid(16, 16, 255, 0, 0), Solid(16, 16, 0, 0, 255));
    const TBitmap frame = m.Render(176, 32, 24);
    ASSERT_EQ(frame.Width(), 32);
    for (int y : {0, 12, 23})
        for (int x : {0, 16, 31}) ExpectColour(frame, x, y, 130, 0, 125, 1, "position 176");
    ExpectColour(m.Render(0, 8, 8), 4, 4, 255, 0, 0, 0, "position 0");
}

TEST(Renderer, OnScreenBlendingGivesTheSameMix) {
    // On screen the first pass is opaque and the second blends over it.
    Morph m(Solid(16, 16, 255, 0, 0), Solid(16, 16, 0, 0, 255));
    OffscreenFrame f;
    ASSERT_TRUE(f.Begin(8, 8));
    glClearColor(0.4f, 0.4f, 0.4f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    SetUnitSquareProjection();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m.Range.OffScreen = false;
    EXPECT_TRUE(m.Range.Draw(176));
    TBitmap out;
    f.ReadPixels(out);
    f.End();
    ExpectColour(out, 4, 4, 130, 0, 125, 1, "on screen");
}

// A folded mesh: two triangles that overlap. Drawn on screen (the source
// pass opaque, the target pass blended over it), the frame equals the frame
// the triangles make drawn one by one, each with its own begin and end, both
// passes of a triangle before the next; drawing all source passes first
// would blend the target twice where they overlap.
TEST(Renderer, FoldedMeshDrawsAsTriangleByTriangle) {
    Morph m(Pattern(64, 48, 1), Pattern(64, 48, 2));
    const double corners[6][2] = {{0.1, 0.1}, {0.9, 0.15}, {0.5, 0.9}, {0.05, 0.55}, {0.95, 0.5}, {0.45, 0.02}};
    m.Range.PointCount = 6;
    m.Range.TriangleCount = 2;
    m.Range.ResizeArrays(6, 2);
    for (int i = 0; i < 6; ++i) {
        m.Range.Pairs[std::size_t(i)].P1 = CDoublePoint(corners[i][0], corners[i][1]);
        m.Range.Pairs[std::size_t(i)].P2 = CDoublePoint(corners[i][0] * 0.9 + 0.05, corners[i][1] * 0.95);
    }
    m.Range.Triangles = {0, 1, 2, 3, 4, 5};
    const double position = 150;
    const double t = 1.0 - m.Range.Fraction(position);

    auto onScreen = [&](const std::function<void()>& draw) {
        OffscreenFrame f;
        EXPECT_TRUE(f.Begin(64, 48));
        glClearColor(0.4f, 0.4f, 0.4f, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SetUnitSquareProjection();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        draw();
        TBitmap out;
        f.ReadPixels(out);
        f.End();
        return out;
    };
    m.Range.OffScreen = false;
    const TBitmap drawn = onScreen([&] { EXPECT_TRUE(m.Range.Draw(position)); });
    const TBitmap oneByOne = onScreen([&] {
        for (int i = 0; i < 2; ++i) {
            for (int pass = 0; pass < 2; ++pass) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, m.Range.Slots[std::size_t(pass)].GetTexture());
                glBegin(GL_TRIANGLES);
                glColor4d(1, 1, 1, pass == 0 ? 1.0 : t);
                for (int k = 0; k < 3; ++k) {
                    const CPointPair& p = m.Range.Pairs[std::size_t(3 * i + k)];
                    const CDoublePoint tex = pass == 0 ? p.P1 : p.P2, v = p.Interpolate(t);
                    glTexCoord2d(tex.X, tex.Y);
                    glVertex2d(v.X, v.Y);
                }
                glEnd();
            }
        }
    });
    EXPECT_LE(MaxDifference(drawn, oneByOne), 1);
}

TEST(Renderer, WarpsDrawOnePictureOpaque) {
    Morph m(Solid(16, 16, 255, 0, 0), Solid(16, 16, 0, 0, 255));
    m.Range.SetMorphType(1);
    ExpectColour(m.Render(179.5, 8, 8), 4, 4, 255, 0, 0, 0, "warp of the source");
    m.Range.SetMorphType(2);
    ExpectColour(m.Render(179.5, 8, 8), 4, 4, 0, 0, 255, 0, "warp of the target");
}

TEST(Renderer, EndOfTheRangeDrawsNothing) {
    Morph m(Solid(16, 16, 255, 255, 255), Solid(16, 16, 255, 255, 255));
    for (double p : {359.0, 359.5, 360.0}) {
        TBitmap out;
        OffscreenFrame f;
        ASSERT_TRUE(f.Begin(8, 8));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SetUnitSquareProjection();
        m.Range.OffScreen = true;
        EXPECT_FALSE(m.Range.Draw(p)) << p;
        f.ReadPixels(out);
        f.End();
        ExpectColour(out, 4, 4, 0, 0, 0, 0, "past the end");
    }
}

TEST(Renderer, MeshNeverShowsOffScreen) {
    Morph m(Solid(16, 16, 255, 0, 0), Solid(16, 16, 255, 0, 0));
    m.SetPoints(60, 50);
    m.Range.ShowMesh = true;
    const TBitmap frame = m.Render(100, 60, 50);
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) ASSERT_EQ(GetGValue(frame.Pixel(x, y)), 0) << x << "," << y;
}

// A slot without a texture draws plain white with its pass's alpha, the
// other slot its picture: for each morph type and each slot textured (none,
// slot 0 red, slot 1 blue), the frame is the passes' mix of the Part's table
// at t = 176 / 359.
TEST(Renderer, SlotWithoutTextureDrawsWhite) {
    const double t = 176.0 / 359.0;
    for (int type : {0, 1, 2}) {
        for (int textured : {-1, 0, 1}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", textured slot " + std::to_string(textured));
            CRange r;
            r.Init();
            r.SetMorphType(type);
            {
                SharedContextScope scope;
                ASSERT_TRUE(scope.Valid());
                if (textured == 0) UploadSlotTexture(r.Slots[0], Solid(8, 8, 255, 0, 0), TextureFilter::Nearest, false);
                if (textured == 1) UploadSlotTexture(r.Slots[1], Solid(8, 8, 0, 0, 255), TextureFilter::Nearest, false);
            }
            const double source[3] = {255, textured == 0 ? 0.0 : 255, textured == 0 ? 0.0 : 255};
            const double target[3] = {textured == 1 ? 0.0 : 255, textured == 1 ? 0.0 : 255, 255};
            double want[3];
            for (int c = 0; c < 3; ++c)
                want[c] = type == 1 ? source[c] : type == 2 ? target[c] : (1 - t) * source[c] + t * target[c];
            TBitmap out;
            ASSERT_TRUE(RenderRangeOffscreen(r, 176, 8, 8, out));
            ExpectColour(out, 4, 4, int(std::lround(want[0])), int(std::lround(want[1])), int(std::lround(want[2])), 2,
                         "mix");
        }
    }
}

// Swapping the slots plays the same morph backwards: each pass samples its own
// picture at its own anchor positions.
TEST(Renderer, SwappedOrderIsTheMorphBackwards) {
    const int w = 60, h = 50;
    Morph m(Pattern(w, h, 1), Pattern(w, h, 2));
    m.SetPoints(w, h);
    for (int type : {0, 1, 2}) {
        m.Range.SetMorphType(type);
        for (double p : {1.0, 40.0, 179.5, 300.0, 358.0}) {
            m.Range.SetForward(true);
            // The warp of picture 1 played backwards is picture 1 warped the other way.
            if (type != 0) m.Range.SetMorphType(3 - type);
            const TBitmap normal = m.Render(359 - p, w, h);
            m.Range.SetMorphType(type);
            m.Range.SetForward(false);
            const TBitmap swapped = m.Render(p, w, h);
            EXPECT_LE(MaxDifference(normal, swapped), 1) << "type " << type << " position " << p;
        }
    }
    m.Range.SetForward(true);
}

TEST(Renderer, PositionZeroIsPictureOneUndistorted) {
    const int w = 60, h = 50;
    const TBitmap a = Pattern(w, h, 1);
    Morph m(a, Pattern(w, h, 2));
    m.SetPoints(w, h);
    EXPECT_EQ(MaxDifference(m.Render(0, w, h), a), 0);
}

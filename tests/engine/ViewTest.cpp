// The morph view driven as a user drives it: pictures imported, zoom presets
// and the wheel, the mouse adding, carrying, dropping and deleting points,
// blinking markers read back from the view, crops, and saved frames checked
// with independent tools.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/tmorphview/MorphView.h"
#include "platform/core/Numbers.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "tests/engine/MorphFill.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/RunTool.h"

namespace {

// A picture whose every pixel tells where it is: red = x, green = y (mod 256),
// blue 100.
TBitmap Gradient(int w, int h) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3] = 100;
            row[x * 3 + 1] = std::uint8_t(y);
            row[x * 3 + 2] = std::uint8_t(x);
        }
    }
    return b;
}

TBitmap Solid(int w, int h, TColor c) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, c);
    return b;
}


class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRoot(std::string(MORPH_SOURCE_DIR) + "/resources/data/");
        view = std::make_unique<TMorphView>();
        view->resize(406, 268);
        view->ZoomList = {-1, -2, -3, 25, 50, 70, 90, 100, 150, 250, 300, 350, 400, 450, 500,
                          600, 700, 800, -4};
        view->EnableMouseEvent = true;
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->InitFile();
    }
    void TearDown() override {
        view.reset();
        SetDataRoot("");
    }
    std::string SavePicture(const TBitmap& b, const char* name) {
        const std::string path = dir.filePath(name).toStdString();
        b.SaveToFile(path);
        return path;
    }
    QImage Shot() { return view->grabFramebuffer(); }
    // The view pixel (x, y), y counted from the bottom as GL counts it.
    QColor GlPixel(const QImage& shot, int x, int y) { return QColor(shot.pixel(x, shot.height() - 1 - y)); }
    void Click(Qt::MouseButton button, int x, int y) { QTest::mouseClick(view.get(), button, {}, QPoint(x, y)); }
    // Moves go to the view itself: window-level moves right after a click
    // can be dropped by the test server.
    void Move(int x, int y) {
        const QPoint p(x, y);
        if (!view->MouseInside) {
            QEnterEvent enter(QPointF(p), QPointF(view->mapTo(view->window(), p)), QPointF(view->mapToGlobal(p)));
            QApplication::sendEvent(view.get(), &enter);
        }
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
    }

    FakeDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<TMorphView> view;
};

}  // namespace

TEST_F(ViewTest, BestFitDrawsThePictureCentredAtTheRightScale) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(640, 480, RGBColor(255, 0, 0)), "red.bmp"), 0));
    view->SetView(0);
    EXPECT_EQ(view->Zoom, double(268.0f / 640.0f));
    EXPECT_FLOAT_EQ(view->ZoomPercent, 41.875f);
    const QImage shot = Shot();
    // Drawn 267 x 200 from (69, 33), counted from the bottom-left corner.
    EXPECT_EQ(GlPixel(shot, 69, 33), QColor(255, 0, 0));
    EXPECT_EQ(GlPixel(shot, 69 + 266, 33 + 199), QColor(255, 0, 0));
    EXPECT_NE(GlPixel(shot, 68, 100), QColor(255, 0, 0));
    EXPECT_NE(GlPixel(shot, 69 + 267, 100), QColor(255, 0, 0));
    EXPECT_NE(GlPixel(shot, 150, 32), QColor(255, 0, 0));
    EXPECT_NE(GlPixel(shot, 150, 33 + 200), QColor(255, 0, 0));
    EXPECT_FALSE(view->NeedScrollX);
    EXPECT_FALSE(view->NeedScrollY);
    // A portrait picture gets the same factor.
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(480, 640, RGBColor(0, 0, 255)), "blue.bmp"), 0));
    view->SetView(0);
    EXPECT_EQ(view->Zoom, double(268.0f / 640.0f));
}

// A picture less than a pixel high at best fit covers no pixel: the view
// shows its background, not the picture stretched over it.
TEST_F(ViewTest, APictureBelowAPixelAtItsZoomCoversNothing) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(2000, 3, RGBColor(255, 0, 0)), "thin.bmp"), 0));
    view->SetView(0);
    ASSERT_LT(3 * view->Zoom, 1.0);
    const QImage shot = Shot();
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7) ASSERT_NE(shot.pixelColor(x, y), QColor(255, 0, 0)) << x << "," << y;
    view->SetView(10);  // 300 %: nine rows of it
    EXPECT_EQ(GlPixel(Shot(), Shot().width() / 2, Shot().height() / 2), QColor(255, 0, 0));
}

TEST_F(ViewTest, ZoomPresetsAndTheEndMark) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(800, 200, RGBColor(0, 255, 0)), "green.bmp"), 0));
    const struct {
        int Index;
        double Zoom;
    } cases[] = {{1, double(406.0f / 800.0f)}, {2, double(268.0f / 200.0f)}, {5, 0.699999988079071}, {14, 5.0}};
    for (auto c : cases) {
        view->SetView(c.Index);
        EXPECT_EQ(view->Zoom, c.Zoom) << c.Index;
    }
    EXPECT_EQ(view->Zoom, 5.0);
    view->SetView(18);  // the end mark changes nothing
    EXPECT_EQ(view->Zoom, 5.0);
}

TEST_F(ViewTest, WheelStepsCrossTheirBoundaries) {
    auto steps = [&](double from, bool in, int n) {
        view->Zoom = from;
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            view->SetViewSmall2(0, in);
            out.push_back(view->Zoom);
        }
        return out;
    };
    const std::vector<double> in = steps(1.0, true, 20);
    const std::vector<double> expectIn = {1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.5,
                                          3.0, 3.5, 4.0, 4.5, 6.0, 7.0, 8.0, 8.0, 8.0, 8.0};
    ASSERT_EQ(in.size(), expectIn.size());
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(in[i], expectIn[i], 1e-9) << i;
    EXPECT_NEAR(steps(5.0, true, 1)[0], 6.5, 1e-12);
    EXPECT_NEAR(steps(4.5, true, 1)[0], 5.0, 1e-12);
    const std::vector<double> out = steps(2.5, false, 2);
    EXPECT_NEAR(out[0], 2.0, 1e-12);
    EXPECT_NEAR(out[1], 1.9, 1e-12);
    EXPECT_EQ(steps(0.3, false, 3).back(), 0.25);
}

TEST_F(ViewTest, ScrollingShowsTheEdgesOfALargePicture) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(600, 200), "wide.bmp"), 0));
    view->Zoom = 1.0;
    view->ScrollX = 0;
    view->Paint();
    QImage shot = Shot();
    EXPECT_TRUE(view->NeedScrollX);
    EXPECT_EQ(GlPixel(shot, 0, 134).red(), 0);  // the picture's left column
    view->ScrollX = 100;
    view->Paint();
    shot = Shot();
    EXPECT_EQ(GlPixel(shot, 405, 134).red(), (599) & 255);  // its right column
}

// Where the zoomed picture would pass the GL's largest viewport, it is still
// drawn at its true scale.
TEST_F(ViewTest, HugeZoomKeepsTheScale) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(3000, 200), "long.bmp"), 0));
    view->Zoom = 8.0;  // 24,000 view pixels wide
    view->ScrollX = 50;
    view->ScrollY = 50;
    view->Paint();
    const QImage shot = Shot();
    // The view's left edge stands at picture x = GetLeft / zoom.
    const double left = view->GetLeft() / 8.0;
    for (int vx : {0, 100, 400}) {
        const int px = int(std::floor(left + (vx + 0.5) / 8.0));
        EXPECT_EQ(GlPixel(shot, vx, 134).red(), px & 255) << vx;
    }
}

TEST_F(ViewTest, NoPictureDoesNoArithmeticOnZero) {
    view->SetView(0);  // best fit of nothing
    EXPECT_TRUE(std::isfinite(view->Zoom));
    EXPECT_GT(view->Zoom, 0);
    view->Paint();
    Shot();
    EXPECT_EQ(view->VisibleX, 100);
    EXPECT_TRUE(std::isfinite(view->GetLeft()));
    view->SetViewSmall2(0, true);
    EXPECT_FALSE(view->checkEdge(10, 10));  // nothing to press on
}

TEST_F(ViewTest, PickBoxHalfSides) {
    const struct {
        double Zoom;
        float Half;
    } cases[] = {{1.0, 2.75f}, {8.0, 1.0f}, {0.25, 8.75f}};
    for (auto c : cases) {
        view->Zoom = c.Zoom;
        const MPoint a(10.0f, 10.0f);
        EXPECT_TRUE(view->PickPoint(a, MPoint(10.0f + c.Half, 10.0f - c.Half))) << c.Zoom;
        EXPECT_FALSE(view->PickPoint(a, MPoint(10.0f + c.Half + 0.01f, 10.0f))) << c.Zoom;
        EXPECT_FALSE(view->PickPoint(a, MPoint(10.0f, 10.0f - c.Half - 0.01f))) << c.Zoom;
    }
    view->Zoom = 1.0;
    EXPECT_TRUE(view->PickPoint(MPoint(10, 10), MPoint(7.25f, 12.75f)));
}

namespace {
// A picture view at zoom 1 whose picture starts at the view's top-left corner.
void FitTopLeft(TMorphView& v) {
    v.Zoom = 1.0;
    v.Paint();
}
}  // namespace

TEST_F(ViewTest, PressesAddPickCarryDropAndDelete) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(400, 260), "p.bmp"), 0));
    FitTopLeft(*view);
    view->Mode = kModeAddPoint;
    const double l = view->GetLeft(), t = view->GetTop();
    std::vector<PressOutcome> seen;
    view->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { seen.push_back(view->LastPress); };

    Click(Qt::LeftButton, 100, 75);  // an empty spot: added at the exact position
    ASSERT_EQ(view->Line.Points.size(), 5u);
    EXPECT_EQ(seen.back().Action, PressAction::Added);
    EXPECT_EQ(seen.back().Index, 4);
    EXPECT_FLOAT_EQ(view->Line.Points[4].X, float(100 + float(l)));
    EXPECT_FLOAT_EQ(view->Line.Points[4].Y, float(75 + float(t)));

    Click(Qt::LeftButton, 101, 76);  // on the point: picked up
    EXPECT_EQ(seen.back().Action, PressAction::PickedUp);
    EXPECT_EQ(view->MovePoint, 1);
    Move(150, 120);  // carried with no button held
    EXPECT_FLOAT_EQ(view->Line.Points[4].X, float(150 + float(l)));
    Click(Qt::RightButton, 150, 120);  // ignored while carrying
    EXPECT_EQ(seen.back().Action, PressAction::None);
    EXPECT_EQ(view->Line.Points.size(), 5u);
    Click(Qt::LeftButton, 160, 130);  // put down
    EXPECT_EQ(seen.back().Action, PressAction::PutDown);
    EXPECT_EQ(view->MovePoint, -1);
    EXPECT_FLOAT_EQ(view->Line.Points[4].X, float(160 + float(l)));

    Click(Qt::RightButton, 160, 130);  // deleted
    EXPECT_EQ(seen.back().Action, PressAction::Deleted);
    EXPECT_EQ(seen.back().Index, 4);
    EXPECT_EQ(view->SelectPoint, 4);
    EXPECT_EQ(view->Line.Points.size(), 4u);

    Click(Qt::RightButton, 50, 50);  // an empty right click does nothing
    EXPECT_EQ(seen.back().Action, PressAction::None);

    // The delete tool deletes with the left button and reports the right one.
    Click(Qt::LeftButton, 60, 60);
    view->Mode = kModeDeletePoint;
    TMouseButton reported = mbLeft;
    view->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) {
        reported = b;
        seen.push_back(view->LastPress);
    };
    Click(Qt::LeftButton, 60, 60);
    EXPECT_EQ(seen.back().Action, PressAction::Deleted);
    EXPECT_EQ(reported, mbRight);
}

TEST_F(ViewTest, PressesOffThePictureDoNothing) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(100, 80), "small.bmp"), 0));
    FitTopLeft(*view);  // centred: the picture spans view x 153..253
    view->Mode = kModeAddPoint;
    Click(Qt::LeftButton, 10, 10);
    EXPECT_EQ(view->LastPress.Action, PressAction::None);
    EXPECT_EQ(view->Line.Points.size(), 4u);
    // A point near the edge, then a right press beside the picture: nothing.
    Click(Qt::LeftButton, 154, 100);
    ASSERT_EQ(view->Line.Points.size(), 5u);
    Click(Qt::RightButton, 150, 100);
    EXPECT_EQ(view->LastPress.Action, PressAction::None);
    EXPECT_EQ(view->Line.Points.size(), 5u);
    // A corner is never found: a left press on it adds a point there.
    const int cornerX = int(std::ceil(-view->GetLeft())), cornerY = int(std::ceil(-view->GetTop()));
    Click(Qt::LeftButton, cornerX, cornerY);
    EXPECT_EQ(view->LastPress.Action, PressAction::Added);
}

TEST_F(ViewTest, CarriedPointEndsWhenThePointsChange) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(300, 200), "c.bmp"), 0));
    FitTopLeft(*view);
    view->Mode = kModeAddPoint;
    Click(Qt::LeftButton, 120, 100);
    Click(Qt::LeftButton, 120, 100);
    ASSERT_EQ(view->MovePoint, 1);
    view->DelPoint(4);
    EXPECT_EQ(view->MovePoint, -1);
    Move(130, 110);  // nothing to carry, nothing breaks
    Click(Qt::LeftButton, 140, 120);
    Click(Qt::LeftButton, 140, 120);
    ASSERT_EQ(view->MovePoint, 1);
    view->InitClose();
    EXPECT_EQ(view->MovePoint, -1);
    ASSERT_EQ(view->Line.Points.size(), 4u);
    EXPECT_EQ(view->Line.Points[2], MPoint(140, 104));
}

TEST_F(ViewTest, PartnerPointsLandOnWholePixels) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(800, 600), "big.bmp"), 0));
    view->SimeDown(mbLeft, 0.25, 0.75);
    ASSERT_EQ(view->Line.Points.size(), 5u);
    EXPECT_EQ(view->Line.Points[4], MPoint(200, 150));
    view->SimeDown(mbLeft, 1.0, 0.0);
    EXPECT_EQ(view->Line.Points[5], MPoint(800, 600));
    view->SimeDown(mbLeft, 1.00001, 0.5);  // rounding at the edge counts as the edge
    EXPECT_EQ(view->Line.Points[6], MPoint(800, 300));
    view->SimeDown(mbLeft, 1.2, 0.5);  // off the picture: nothing
    view->SimeDown(mbLeft, 0.5, -0.1);
    EXPECT_EQ(view->Line.Points.size(), 7u);
}

TEST_F(ViewTest, PanningStartsWhereThePressWas) {
    view->Mode = kModePan;
    QTest::mousePress(view.get(), Qt::RightButton, {}, QPoint(40, 30));
    EXPECT_EQ(view->Mode, kModePanning);
    EXPECT_EQ(view->PanX, 40);
    EXPECT_EQ(view->PanY, 30);
    QTest::mouseRelease(view.get(), Qt::RightButton, {}, QPoint(40, 30));
    EXPECT_EQ(view->Mode, kModePanning);  // only the left release ends it
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(view->Mode, kModePan);
}

TEST_F(ViewTest, SelectedMarkerBlinks) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(400, 260, RGBColor(0, 0, 0)), "black.bmp"), 0));
    FitTopLeft(*view);
    view->Line.Points.emplace_back(200, 130);
    view->RefreshTriangleList();
    ASSERT_NE(view->SelectedMarker, 0u);
    view->SelectPoint = 4;
    const int sx = int(200 - view->GetLeft()), sy = int(130 - view->GetTop());
    auto bright = [&](const QImage& shot) {
        int best = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) best = std::max(best, QColor(shot.pixel(sx + dx, sy + dy)).green());
        return best;
    };
    view->BlinkTimer->start();
    view->BlinkTag = 0;
    view->Paint();
    EXPECT_LT(bright(Shot()), 40);  // the blink's dark phase
    view->OnTimer1(nullptr);
    EXPECT_EQ(view->BlinkTag, 1);
    EXPECT_GT(bright(Shot()), 150);  // the green marker
    view->OnTimer1(nullptr);
    view->MovePoint = 1;  // a carried point does not blink
    EXPECT_GT(bright(Shot()), 150);
    view->MovePoint = -1;
    view->BlinkTimer->stop();
    EXPECT_GT(bright(Shot()), 150);
    // The four corners never get a marker.
    view->SelectPoint = -1;
    EXPECT_LT(QColor(Shot().pixel(int(-view->GetLeft()) + 1, int(-view->GetTop()) + 1)).green(), 40);
}

// A blink tick puts on the screen only the marker's square, drawn as the
// whole view would draw it in that phase; the rest of the screen stays.
TEST_F(ViewTest, BlinkShowsOnlyTheMarkersSquareOnScreen) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(400, 260), "gradient.bmp"), 0));
    FitTopLeft(*view);
    view->Line.Points.emplace_back(200, 130);
    view->RefreshTriangleList();
    view->SelectPoint = 4;
    // The view's own window may be exposed after its top-level one: until
    // then a paint only waits for the expose.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->Surface()));
    // The blink runs, but its ticks are the test's own: reading the screen
    // lets events through, and a slow machine would see the timer's too.
    view->BlinkTimer->setInterval(3600 * 1000);
    view->BlinkTimer->start();
    view->BlinkTag = 0;
    view->Paint();
    auto onScreen = [&] {
        QApplication::sync();
        return QGuiApplication::primaryScreen()->grabWindow(view->Surface()->winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
    };
    const QImage before = onScreen();
    view->OnTimer1(nullptr);  // the marker shows
    const QImage after = onScreen();
    const QImage whole = Shot();  // the whole view drawn in this phase
    ASSERT_EQ(after.size(), whole.size());
    const TPoint c = view->MarkerCorner(4);
    const QRect square(c.X, view->height() - c.Y - TMorphView::kMarkerSide, TMorphView::kMarkerSide,
                       TMorphView::kMarkerSide);
    int changed = 0, outside = 0, unlike = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) != whole.pixel(x, y)) ++unlike;
            if (after.pixel(x, y) == before.pixel(x, y)) continue;
            ++changed;
            if (!square.contains(x, y)) ++outside;
        }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(unlike, 0);
}

// A blink tick draws the view only when the blink shows: the selected
// marker in sight. A selected point out of the window, no selected point, a
// corner and a carried point leave the screen as it is.
TEST_F(ViewTest, BlinkTicksRepaintOnlyWhenTheMarkerShows) {
    struct CountingView : TMorphView {
        int Painted = 0;
        void paintGL() override {
            ++Painted;
            TMorphView::paintGL();
        }
    };
    view.reset();
    auto* counting = new CountingView;
    view.reset(counting);
    view->resize(406, 268);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->InitFile();
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(400, 260, RGBColor(0, 0, 0)), "black.bmp"), 0));
    FitTopLeft(*view);
    view->Line.Points.emplace_back(200, 130);
    view->RefreshTriangleList();
    view->Line.Points.emplace_back(1000, 130);  // beyond the window's right edge
    view->BlinkTimer->start();
    const struct {
        const char* Name;
        int Select;
        int Move;
        bool Shows;
    } cases[] = {
        {"marker in sight", 4, -1, true},
        {"marker out of the window", 5, -1, false},
        {"no selected point", -1, -1, false},
        {"a corner", 2, -1, false},
        {"point carried", 4, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        view->SelectPoint = c.Select;
        view->MovePoint = c.Move;
        QTest::qWait(20);
        counting->Painted = 0;
        view->OnTimer1(nullptr);
        QTest::qWait(20);
        view->OnTimer1(nullptr);
        QTest::qWait(20);
        if (c.Shows) EXPECT_GE(counting->Painted, 1);
        else EXPECT_EQ(counting->Painted, 0);
    }
    view->MovePoint = -1;
    view->BlinkTimer->stop();
}

TEST_F(ViewTest, ImportScalesThePointsAndAFailedImportChangesNothing) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(400, 300), "a.bmp"), 0));
    view->Line.Points.emplace_back(100, 50);
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(800, 600), "b.bmp"), 0));
    EXPECT_EQ(view->Line.Points[2], MPoint(800, 600));
    EXPECT_EQ(view->Line.Points[4], MPoint(200, 100));
    const MLine before = view->Line;
    const std::string broken = dir.filePath("broken.png").toStdString();
    std::FILE* f = std::fopen(broken.c_str(), "wb");
    std::fputs("\x89PNG\r\n\x1a\n not really", f);
    std::fclose(f);
    EXPECT_FALSE(view->InitFile1(broken, 0));
    EXPECT_EQ(view->Line, before);
    EXPECT_EQ(view->Cylinder.GetWidth(), 800);
    EXPECT_EQ(view->SlotFile0, dir.filePath("b.bmp").toStdString());
    // Points edited in the default frame are scaled when the first picture comes.
    TMorphView other;
    other.resize(100, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.InitFile();
    other.Line.Points.emplace_back(70, 52);  // the middle of the 140 x 104 frame
    ASSERT_TRUE(other.InitFile1(dir.filePath("a.bmp").toStdString(), 0));
    EXPECT_EQ(other.Line.Points[4], MPoint(200, 150));
}

TEST_F(ViewTest, CropMovesKeepsAndErasesPoints) {
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(640, 480), "crop.bmp"), 0));
    MLine partner;
    partner.Points = view->Line.Points;
    // In the 600 x 420 crop from (10, 20): (10, 20) and (610, 440) stay.
    const MPoint points[] = {MPoint(10, 20), MPoint(9, 200), MPoint(610, 440), MPoint(611, 100), MPoint(300, 300)};
    for (const MPoint& p : points) {
        view->Line.Points.push_back(p);
        partner.Points.push_back(MPoint(p.X + 1, p.Y + 1));
    }
    MAdjust a;
    a.Params[kParamCropLeft] = 10;
    a.Params[kParamCropTop] = 20;
    a.Params[kParamCropRight] = 30;
    a.Params[kParamCropBottom] = 40;
    view->SetCrop(0, a, partner);
    EXPECT_EQ(view->Cylinder.GetWidth(), 600);
    EXPECT_EQ(view->Cylinder.GetHeight(), 420);
    EXPECT_EQ(view->Line.Points[2], MPoint(600, 420));
    ASSERT_EQ(view->Line.Points.size(), 7u);
    EXPECT_EQ(view->Line.Points[4], MPoint(0, 0));
    EXPECT_EQ(view->Line.Points[5], MPoint(600, 420));
    EXPECT_EQ(view->Line.Points[6], MPoint(290, 280));
    ASSERT_EQ(partner.Points.size(), 7u);
    EXPECT_EQ(partner.Points[5], MPoint(611, 441));
    EXPECT_EQ(view->Line.Params[kParamCropLeft], 10);
    // The same crop again moves nothing; another moves by the difference.
    view->SetCrop(0, a, partner);
    EXPECT_EQ(view->Line.Points[6], MPoint(290, 280));
    a.Params[kParamCropLeft] = 0;
    view->SetCrop(0, a, partner);
    EXPECT_EQ(view->Line.Points[6], MPoint(300, 280));
    // Margins that leave no picture are clamped, never a size of 0.
    a.Params[kParamCropLeft] = 700;
    view->SetCrop(0, a, true);
    EXPECT_GE(view->Cylinder.GetWidth(), 1);
    EXPECT_GE(view->Cylinder.GetHeight(), 1);
}

// Where the anchor points fold the mesh (a point whose partner lies across
// its neighbours), triangles overlap during the morph. The saved frame is
// what the view shows at the same size, for the morph and both warps: a
// later triangle covers an earlier one, nothing is added twice.
TEST_F(ViewTest, AFrameOfAFoldedMeshIsSavedAsTheViewShowsIt) {
    const int w = 160, h = 120;
    TBitmap second = Gradient(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 10 + y / 10) % 2) second.SetPixel(x, y, RGBColor(230, 200, 40));
    ASSERT_TRUE(view->InitFile1(SavePicture(Gradient(w, h), "one.bmp"), 0));
    ASSERT_TRUE(view->InitFile1(SavePicture(second, "two.bmp"), 1));
    ASSERT_EQ(view->PictureWidth(), w);
    std::vector<MPoint> p1 = {MPoint(0, 0), MPoint(0, h), MPoint(w, h), MPoint(w, 0), MPoint(30, 40),
                              MPoint(80, 60), MPoint(120, 30), MPoint(50, 95), MPoint(125, 90)};
    std::vector<MPoint> p2 = p1;
    p2[4] = MPoint(135, 100);  // across all its neighbours
    p2[6] = MPoint(40, 80);
    FillMorph(*view->Cylinder.Range, p1, p2, w, h);
    view->SetView(7);  // 100 %: the picture drawn pixel for pixel, in the middle
    ASSERT_EQ(view->Zoom, 1.0);

    for (int type : {kMorphPictures, kWarpPicture1, kWarpPicture2}) {
        view->Cylinder.Range->SetMorphType(type);
        for (double position : {60.0, 179.5, 280.0, 358.0}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", position " + std::to_string(position));
            view->Position = position;
            TBitmap saved = TBitmap::Unfilled(w, h, pf24bit);
            ASSERT_TRUE(view->SaveBitmap(saved));
            ASSERT_EQ(saved.Width(), w);
            view->Paint();
            const QImage shot = Shot();
            const int left = TruncToInt(-view->OriginX), bottom = TruncToInt(-view->OriginY);
            int worst = 0, far = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The bitmap's rows run from the top, the GL's from the bottom.
                    const TColor s = saved.Pixel(x, y);
                    const QColor v = GlPixel(shot, left + x, bottom + h - 1 - y);
                    const int d = std::max({std::abs(GetRValue(s) - v.red()), std::abs(GetGValue(s) - v.green()),
                                            std::abs(GetBValue(s) - v.blue())});
                    worst = std::max(worst, d);
                    if (d > 2) ++far;
                }
            EXPECT_EQ(far, 0) << far << " of " << w * h << " pixels off by more than two levels; the worst by "
                              << worst;
        }
    }
}

// Frames saved at the output size in every format, read by independent tools.
TEST_F(ViewTest, SavedFramesDecodeInIndependentTools) {
    const TBitmap picture = Gradient(160, 120);
    ASSERT_TRUE(view->InitFile1(SavePicture(picture, "one.bmp"), 0));
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(160, 120, RGBColor(0, 0, 255)), "two.bmp"), 1));
    view->Cylinder.Range->SetCustomSize(97, 61);
    view->Position = 100;
    for (const char* ext : {".bmp", ".jpg", ".JPEG", ".png", ".tif", ".tiff"}) {
        const std::string path = dir.filePath(QString("frame") + ext).toStdString();
        std::string error;
        ASSERT_TRUE(view->SaveFile(path, &error)) << ext << ": " << error;
        EXPECT_EQ(RunTool({"/usr/bin/identify", "-format", "%w %h", path + "[0]"}).Out, "97 61") << ext;
    }
    EXPECT_EQ(RunTool({"/usr/bin/identify", "-format", "%Q", dir.filePath("frame.jpg").toStdString()}).Out, "90");
    // The GIF's tiles, flattened by ImageMagick, are the BMP frame pixel for pixel.
    const std::string gif = dir.filePath("frame.gif").toStdString(), bmp = dir.filePath("frame.bmp").toStdString();
    ASSERT_TRUE(view->SaveFile(gif));
    EXPECT_EQ(RunTool({"/usr/bin/identify", "-format", "%W %H", gif + "[0]"}).Out, "97 61");
    const std::string flat = dir.filePath("flat.png").toStdString();
    RunTool({"/usr/bin/convert", gif, "-layers", "flatten", flat});
    // compare prints the metric on standard error.
    EXPECT_EQ(RunTool({"/usr/bin/compare", "-metric", "AE", bmp, flat, "null:"}).Err, "0");
    EXPECT_NE(RunTool({"tiffinfo", dir.filePath("frame.tif").toStdString()}).Out.find("Image Width: 97"),
              std::string::npos);
    // An unknown extension or an unwritable place is reported.
    std::string error;
    EXPECT_FALSE(view->SaveFile(dir.filePath("frame.xyz").toStdString(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(view->SaveFile("/nonexistent-folder/frame.png", &error));
    // An output size beyond the GL limits is refused.
    view->Cylinder.Range->SetCustomSize(100000, 10);
    EXPECT_FALSE(view->SaveFile(dir.filePath("huge.png").toStdString(), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ViewTest, FrameAtPositionZeroIsPictureOne) {
    const TBitmap picture = Gradient(160, 120);
    ASSERT_TRUE(view->InitFile1(SavePicture(picture, "one.bmp"), 0));
    ASSERT_TRUE(view->InitFile1(SavePicture(Solid(160, 120, RGBColor(0, 0, 255)), "two.bmp"), 1));
    view->Position = 0;
    const std::string path = dir.filePath("zero.bmp").toStdString();
    ASSERT_TRUE(view->SaveFile(path));
    TBitmap saved;
    saved.LoadFromFile(path);
    ASSERT_EQ(saved.Width(), 160);
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160 * 3; ++x)
            worst = std::max(worst, std::abs(int(saved.ScanLine(y)[x]) - int(picture.ScanLine(y)[x])));
    EXPECT_LE(worst, 1);
    // At the end of the range the frame is black; the mesh never shows.
    view->ShowMesh(true);
    view->Position = 359;
    ASSERT_TRUE(view->SaveFile(path));
    saved.LoadFromFile(path);
    EXPECT_EQ(saved.Pixel(80, 60), clBlack);
}

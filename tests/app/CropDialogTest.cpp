// The crop dialog opened with the crop buttons of the main window: the view
// fitted into its square, dragging the handles and the rectangle, what the
// view draws, OK applied to both views of the picture, and Cancel.
#include <QGuiApplication>
#include <QTest>
#include <array>

#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Margins = std::array<int, 4>;  // left, top, right, bottom

class CropTest : public AppTest {
protected:
    // Opens picture k's crop dialog with its button and runs f in it.
    void InCrop(int k, std::function<void()> f) {
        DuringModal(Crop, std::move(f));
        QTest::mouseClick(k == 0 ? Form->Button14 : Form->Button17, Qt::LeftButton);
        Settle();
    }
    QRect Rectangle() const { return QRect(Crop->CropLeft, Crop->CropTop, Crop->CropWidth, Crop->CropHeight); }
    // The rectangle in dialog coordinates, and the margins both as shown and
    // as they would be handed back.
    void ExpectCrop(const QRect& rectangle, const Margins& m) const {
        EXPECT_EQ(Rectangle(), rectangle);
        const TLabel* labels[4] = {Crop->Label1, Crop->Label2, Crop->Label3, Crop->Label4};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(labels[i]->Caption(), IntToStr(m[std::size_t(i)])) << "margin " << i;
            EXPECT_EQ(Crop->Adjust.Params[std::size_t(kParamCropLeft + i)], m[std::size_t(i)]) << "margin " << i;
        }
    }
    // A picture of one colour.
    std::string Plain(const std::string& name, int w, int h, QRgb colour) {
        TBitmap b(w, h, pf24bit);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = b.ScanLine(y) + 3 * x;
                p[0] = std::uint8_t(qBlue(colour));
                p[1] = std::uint8_t(qGreen(colour));
                p[2] = std::uint8_t(qRed(colour));
            }
        const std::string path = Dir.path().toStdString() + "/" + name;
        b.SaveToFile(path);
        return path;
    }
};

void ExpectColour(const QImage& shot, QPoint p, int r, int g, int b, int tolerance) {
    const QColor c = shot.pixelColor(p);
    EXPECT_NEAR(c.red(), r, tolerance) << p.x() << ", " << p.y();
    EXPECT_NEAR(c.green(), g, tolerance) << p.x() << ", " << p.y();
    EXPECT_NEAR(c.blue(), b, tolerance) << p.x() << ", " << p.y();
}

}  // namespace

// Pictures below 388 x 388 are shown at 1:1, larger ones with the longer
// side 388; a side that would be below a handle's 20 pixels is 20.
TEST_F(CropTest, ViewFitsThePictureIntoItsSquare) {
    MakeForm();
    struct Case {
        int W, H;
        QRect View;
    };
    const Case cases[] = {
        {300, 200, {60, 110, 300, 200}},  {387, 387, {16, 16, 387, 387}},  {388, 100, {16, 160, 388, 100}},
        {1000, 500, {16, 113, 388, 194}}, {10000, 5, {16, 200, 388, 20}},  {3, 2000, {200, 16, 20, 388}},
        {300, 3, {60, 200, 300, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IntToStr(c.W) + " x " + IntToStr(c.H));
        Import(0, Picture("p.bmp", c.W, c.H));
        InCrop(0, [&] {
            EXPECT_EQ(Crop->Image1->geometry(), c.View);
            EXPECT_EQ(Crop->Label5->Caption(), IntToStr(c.W));
            EXPECT_EQ(Crop->Label6->Caption(), IntToStr(c.H));
            ExpectCrop(c.View, {0, 0, 0, 0});
            // Every handle can be taken and moved where the view has room.
            Drag(Crop->Image1, CropHandle(7), CropHandle(7) - QPoint(30, 30));
            Drag(Crop->Image1, CropHandle(0), CropHandle(0) + QPoint(5, 5));
            QTest::mouseClick(Crop->Button1, Qt::LeftButton);
        });
        const MAdjust& used = Form->MorphView2->Cylinder.Range->Slots[0].Adjust;
        EXPECT_EQ(Form->MorphView2->Cylinder.GetWidth(),
                  c.W - used.Params[kParamCropLeft] - used.Params[kParamCropRight]);
        EXPECT_GE(Form->MorphView2->Cylinder.GetHeight(), 1);
    }
}

// 300 x 200 at 1:1 in a view at (60, 110): margins are view pixels.
TEST_F(CropTest, HandlesMoveTheirEdgesAndTheRectangleStaysOnTheView) {
    MakeForm();
    Import(0, Picture("p.bmp", 300, 200));
    InCrop(0, [&] {
        QWidget* v = Crop->Image1;
        Drag(v, CropHandle(4), CropHandle(4) - QPoint(50, 0));
        ExpectCrop({60, 110, 250, 200}, {0, 0, 50, 0});
        Drag(v, CropHandle(3), CropHandle(3) + QPoint(225, 0));
        ExpectCrop({285, 110, 25, 200}, {225, 0, 50, 0});
        // A step that would leave less than 20 pixels is refused whole.
        Drag(v, CropHandle(3), CropHandle(3) + QPoint(10, 0));
        ExpectCrop({285, 110, 25, 200}, {225, 0, 50, 0});
        // A corner step off the view is refused in that direction only.
        Drag(v, CropHandle(0), CropHandle(0) + QPoint(-300, 30));
        ExpectCrop({285, 140, 25, 170}, {225, 30, 50, 0});
        Drag(v, CropHandle(6), CropHandle(6) + QPoint(0, 5));
        ExpectCrop({285, 140, 25, 170}, {225, 30, 50, 0});
        // The rectangle, taken between the handles, stops at the view's
        // corner with its size.
        const QPoint inside(285 - 60 + 12, 140 - 110 + 40);
        Drag(v, inside, inside - QPoint(1000, 1000));
        ExpectCrop({60, 110, 25, 170}, {0, 0, 275, 30});
        Drag(v, QPoint(12, 40), QPoint(12 + 1000, 40 + 1000));
        ExpectCrop({335, 140, 25, 170}, {275, 30, 0, 0});
        // A press outside the rectangle holds nothing.
        Drag(v, QPoint(100, 100), QPoint(150, 150));
        EXPECT_EQ(Crop->Selected, TCropForm::kHoldNothing);
        ExpectCrop({335, 140, 25, 170}, {275, 30, 0, 0});
    });
}

// Stored margins show as the rectangle and the captions on opening; moving
// the rectangle a few pixels moves all four margins with it (300 x 200 at
// 1:1, so a margin is a view pixel).
TEST_F(CropTest, StoredMarginsOpenAsTheRectangleAndMoveWithIt) {
    MakeForm();
    Import(0, Picture("p.bmp", 300, 200));
    const struct {
        Margins Stored;
        QPoint Step;
        Margins Moved;
    } cases[] = {
        {{10, 30, 0, 0}, {-3, -2}, {7, 28, 3, 2}},
        {{0, 0, 20, 45}, {3, 2}, {3, 2, 17, 43}},
        {{5, 7, 9, 11}, {3, 4}, {8, 11, 6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(IntToStr(c.Stored[0]) + "," + IntToStr(c.Stored[1]) + "," + IntToStr(c.Stored[2]) + "," +
                     IntToStr(c.Stored[3]));
        for (int i = 0; i < 4; ++i) Form->MorphView2->Line.Params[std::size_t(kParamCropLeft + i)] = c.Stored[std::size_t(i)];
        const auto& [l, t, r, b] = c.Stored;
        InCrop(0, [&] {
            ExpectCrop({60 + l, 110 + t, 300 - l - r, 200 - t - b}, c.Stored);
            const QPoint centre = Rectangle().center() - Crop->Image1->pos();
            Drag(Crop->Image1, centre, centre + c.Step);
            const auto& [ml, mt, mr, mb] = c.Moved;
            ExpectCrop({60 + ml, 110 + mt, 300 - ml - mr, 200 - mt - mb}, c.Moved);
        });
    }
}

// Opening the dialog, clicking and moving nothing, and OK keep the margins:
// an edge that does not move keeps its margin, one on the view's border
// has 0.
TEST_F(CropTest, OpenClickOkKeepsTheMargins) {
    MakeForm();
    Import(0, Picture("p.bmp", 1000, 500));
    InCrop(0, [&] {
        Drag(Crop->Image1, CropHandle(3), CropHandle(3) + QPoint(39, 0));
        ExpectCrop({16 + 39, 113, 388 - 39, 194}, {100, 0, 0, 0});
        QTest::mouseClick(Crop->Button1, Qt::LeftButton);
    });
    for (int use = 0; use < 5; ++use) {
        InCrop(0, [&] {
            ExpectCrop({16 + 38, 113, 388 - 38, 194}, {100, 0, 0, 0});
            const QPoint inside(100, 100);
            Drag(Crop->Image1, inside, inside);
            Drag(Crop->Image1, CropHandle(4), CropHandle(4) - QPoint(10, 0));
            Drag(Crop->Image1, CropHandle(4), CropHandle(4) + QPoint(10, 0));
            ExpectCrop({16 + 38, 113, 388 - 38, 194}, {100, 0, 0, 0});
            QTest::mouseClick(Crop->Button1, Qt::LeftButton);
        });
        EXPECT_EQ(Form->MorphView2->Line.Params[kParamCropLeft], 100) << use;
        EXPECT_EQ(Form->MorphView2->Cylinder.GetWidth(), 900) << use;
    }
}

// The picture inside the rectangle, the rest at 0.6 of its brightness, and
// a handle picture in each corner; a handle picture that cannot be read is
// a white square.
TEST_F(CropTest, ViewDrawsTheCropBrightTheRestDarkAndTheHandles) {
    MakeForm();
    Import(0, Plain("plain.bmp", 300, 200, qRgb(200, 120, 40)));
    InCrop(0, [&] {
        Drag(Crop->Image1, CropHandle(4), CropHandle(4) - QPoint(100, 0));
        const QImage shot = Crop->Image1->grabFramebuffer();
        ASSERT_EQ(shot.size(), QSize(300, 200) * Crop->Image1->devicePixelRatio());
        ExpectColour(shot, {100, 100}, 200, 120, 40, 2);
        ExpectColour(shot, {250, 100}, 120, 72, 24, 3);
        for (QPoint corner : {QPoint(10, 10), QPoint(190, 10), QPoint(10, 190), QPoint(190, 190)})
            ExpectColour(shot, corner, 255, 255, 255, 3);
        ExpectColour(shot, {1, 1}, 200, 120, 40, 3);  // the handle picture's clear border
    });
    SetDataRoot(Dir.path().toStdString() + "/");
    InCrop(0, [&] {
        const QImage shot = Crop->Image1->grabFramebuffer();
        ExpectColour(shot, {1, 1}, 255, 255, 255, 3);
        ExpectColour(shot, {298, 198}, 255, 255, 255, 3);
        ExpectColour(shot, {150, 100}, 200, 120, 40, 2);
    });
}

// However long and thin the picture, the view shows its colour with the
// handles on it.
TEST_F(CropTest, ExtremeAspectsShowThePictureWithItsHandles) {
    MakeForm();
    const struct {
        int W, H;
        QPoint Between;  // a view pixel on no handle
    } cases[] = {{2000, 3, {100, 10}}, {3, 2000, {10, 100}}, {2000, 11, {100, 10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(IntToStr(c.W) + " x " + IntToStr(c.H));
        Import(0, Plain("thin.bmp", c.W, c.H, qRgb(200, 120, 40)));
        InCrop(0, [&] {
            const QRect view = Crop->Image1->geometry();
            for (const CCropHandle& h : Crop->Handles)
                EXPECT_TRUE(view.contains(QRect(h.X, h.Y, h.Width, h.Height))) << "handle " << h.Index;
            const QImage shot = Crop->Image1->grabFramebuffer();
            ExpectColour(shot, c.Between, 200, 120, 40, 3);
            ExpectColour(shot, {10, 10}, 255, 255, 255, 3);  // the first handle's picture
        });
    }
}

// OK crops the picture's view and its slot in the result, drops the pairs
// whose point falls outside, refreshes the output sizes, and is one undo
// step.
TEST_F(CropTest, OkCropsBothViewsOfThePictureInOneUndoStep) {
    MakeForm();
    ImportSmallPair();
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    Click(a, ViewPos(a, 100, 100));
    Click(a, ViewPos(a, 280, 150));
    ASSERT_EQ(Points(b), 6);
    const std::size_t records = Form->UndoList.size();
    InCrop(0, [&] {
        Drag(Crop->Image1, CropHandle(4), CropHandle(4) - QPoint(50, 0));
        QTest::mouseClick(Crop->Button1, Qt::LeftButton);
    });
    EXPECT_EQ(a->Cylinder.GetWidth(), 250);
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->Slots[0].GetWidth(), 250);
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->Slots[0].Adjust.Params[kParamCropRight], 50);
    EXPECT_EQ(a->Line.Params[kParamCropRight], 50);
    EXPECT_EQ(Points(a), 5);
    EXPECT_EQ(Points(b), 5);
    // Both pictures' meshes and the result's pairs follow the points left.
    for (TMorphView* v : {a, b}) {
        ASSERT_EQ(v->Cylinder.GetPointCount(), 5);
        for (int i = 0; i < 5; ++i) {
            const MPoint& p = v->Line.Points[std::size_t(i)];
            EXPECT_DOUBLE_EQ(v->Cylinder.GetPair(i).P1.X, double(p.X) / v->Cylinder.GetWidth()) << i;
            EXPECT_DOUBLE_EQ(v->Cylinder.GetPair(i).P1.Y, 1 - double(p.Y) / v->Cylinder.GetHeight()) << i;
        }
    }
    ASSERT_EQ(Form->MorphView1->Cylinder.GetPointCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Form->MorphView1->Cylinder.GetPair(i).P1.X, a->Cylinder.GetPair(i).P1.X) << i;
        EXPECT_EQ(Form->MorphView1->Cylinder.GetPair(i).P2.X, b->Cylinder.GetPair(i).P1.X) << i;
        EXPECT_EQ(Form->MorphView1->Cylinder.GetPair(i).P2.Y, b->Cylinder.GetPair(i).P1.Y) << i;
    }
    EXPECT_EQ(Form->ComboBox4->Item(0), "250x200 样本图片1    ");
    EXPECT_EQ(Form->ComboBox4->Item(2), "275x200 平均值 ");
    EXPECT_EQ(Form->ms[0]->Caption(), "250x200 样本图片1    ");
    EXPECT_EQ(Form->UndoList.size(), records + 1);

    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Points(a), 6);
    EXPECT_EQ(Points(b), 6);
    EXPECT_EQ(a->Cylinder.GetWidth(), 300);
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->Slots[0].GetWidth(), 300);
    // The sizes shown follow the pictures back, and forward again.
    EXPECT_EQ(Form->ComboBox4->Item(0), "300x200 样本图片1    ");
    EXPECT_EQ(Form->ms[2]->Caption(), "300x200 平均值 ");
    EXPECT_EQ(Form->MorphView1->Cylinder.GetWidth(), 300);
    QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Form->ComboBox4->Item(0), "250x200 样本图片1    ");
    EXPECT_EQ(Form->ms[0]->Caption(), "250x200 样本图片1    ");
}

// Margins of an old project beyond the picture are fitted to it before the
// dialog shows them.
TEST_F(CropTest, MarginsBeyondThePictureAreFittedFirst) {
    MakeForm();
    Import(1, Picture("two.bmp", 300, 200, 1));
    Form->MorphView3->Line.Params[kParamCropLeft] = 5000;
    Form->MorphView3->Line.Params[kParamCropBottom] = -7;
    InCrop(1, [&] {
        ExpectCrop({60 + 299, 110, 1, 200}, {299, 0, 0, 0});
        QTest::mouseClick(Crop->Button1, Qt::LeftButton);
    });
    EXPECT_EQ(Form->MorphView3->Cylinder.GetWidth(), 1);
    EXPECT_EQ(Form->MorphView3->Line.Params[kParamCropLeft], 299);
    EXPECT_EQ(Form->MorphView3->Line.Params[kParamCropBottom], 0);
}

// The view's hover cursors and the width caption's cursor are those
// widgets' own; nothing sets a cursor for the whole application.
TEST_F(CropTest, HoverCursorsBelongToTheView) {
    MakeForm();
    Import(0, Picture("p.bmp", 300, 200));
    const QCursor* before = QGuiApplication::overrideCursor();
    InCrop(0, [&] {
        Drag(Crop->Image1, CropHandle(7), CropHandle(7) - QPoint(100, 50));  // room outside
        const std::pair<QPoint, Qt::CursorShape> spots[] = {
            {CropHandle(0), Qt::SizeFDiagCursor}, {CropHandle(1), Qt::SizeVerCursor},  {CropHandle(2), Qt::SizeBDiagCursor},
            {CropHandle(3), Qt::SizeHorCursor},   {CropHandle(4), Qt::SizeHorCursor},  {CropHandle(5), Qt::SizeBDiagCursor},
            {CropHandle(6), Qt::SizeVerCursor},   {CropHandle(7), Qt::SizeFDiagCursor}, {QPoint(60, 40), Qt::SizeAllCursor},
            {QPoint(250, 180), Qt::ArrowCursor},
        };
        for (const auto& [p, shape] : spots) {
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(Crop->Image1->mapToGlobal(p)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Crop->Image1, &move);
            EXPECT_EQ(Crop->Image1->cursor().shape(), shape) << p.x() << ", " << p.y();
            EXPECT_EQ(QGuiApplication::overrideCursor(), before);
        }
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(Crop->Label7->mapToGlobal(QPoint(2, 2))));
        QApplication::sendEvent(Crop->Label7, &enter);
        EXPECT_EQ(Crop->Label7->cursor().shape(), Qt::SizeVerCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), before);
    });
}

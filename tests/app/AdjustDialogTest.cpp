// The adjust dialog opened with the adjust buttons of the main window: the
// preview's size and place, the preview against the views' own edits, the
// controls loaded from and handed back as a picture's edits.
#include <QTest>

#include "platform/core/SysUtils.h"
#include "platform/picture/PictureOps.h"
#include "tests/app/AppTestSupport.h"

namespace {

class AdjustTest : public AppTest {
protected:
    // Opens picture k's adjust dialog with its button and runs f in it.
    void InAdjust(int k, std::function<void()> f) {
        DuringModal(Adjust, std::move(f));
        QTest::mouseClick(k == 0 ? Form->Button22 : Form->Button19, Qt::LeftButton);
        Settle();
    }
    void Tick(int code) {
        QTest::mouseClick(Adjust->findChild<TCheckBox*>(QString("CheckBox%1").arg(code)), Qt::LeftButton,
                          Qt::NoModifier, QPoint(6, 12));
    }
    // As the user's drag of the handle sets it.
    void Slide(TTrackBar* bar, int value) { bar->setValue(value); }
    const MAdjust& Shown(const TMorphView* v, int slot = 0) const {
        return v->Cylinder.Range->Slots[std::size_t(slot)].Adjust;
    }
};

MAdjust Edits(std::vector<std::int32_t> codes, std::array<std::int32_t, 9> values) {
    MAdjust a;
    a.Codes = std::move(codes);
    a.Params = values;
    return a;
}

}  // namespace

// The preview stands centred in the 388 x 388 area at its own size or
// reduced; a side that would be below one pixel is one pixel.
TEST_F(AdjustTest, PreviewStandsCentredInTheArea) {
    MakeForm();
    struct Case {
        int W, H;
        QPoint At;
        QSize Size;
    };
    const Case cases[] = {{800, 600, {16, 64}, {388, 291}},  {200, 100, {110, 160}, {200, 100}},
                          {300, 500, {94, 16}, {232, 388}},  {388, 388, {16, 16}, {388, 388}},
                          {10000, 5, {16, 209}, {388, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(IntToStr(c.W) + " x " + IntToStr(c.H));
        Import(0, Picture("p.bmp", c.W, c.H));
        InAdjust(0, [&] {
            EXPECT_EQ(Adjust->ScrollBox1->pos(), c.At);
            EXPECT_EQ(Adjust->Image1->size(), c.Size);
            EXPECT_EQ(Adjust->Image1->grab().size(), c.Size * Adjust->Image1->devicePixelRatio());
            Tick(kEditBlur);
            QTest::mouseClick(Adjust->Button1, Qt::LeftButton);
        });
        EXPECT_EQ(Shown(Form->MorphView2).Codes, std::vector<std::int32_t>{kEditBlur});
    }
}

// What the preview shows is the views' edit list, built from the controls,
// on the reduced copy, pixel for pixel.
TEST_F(AdjustTest, PreviewIsTheEditListOnTheReducedCopy) {
    MakeForm();
    Import(0, Picture("p.bmp", 800, 600));
    struct Case {
        const char* Name;
        std::function<void()> Act;
        MAdjust Expect;
    };
    const Case cases[] = {
        {"grey", [&] { Tick(kEditGrey); }, Edits({2}, {})},
        {"contrast bar", [&] { Slide(Adjust->TrackBar2, 40); }, Edits({9}, {0, 0, 0, 0, 40})},
        {"brightness and two colours",
         [&] {
             Slide(Adjust->TrackBar1, -80);
             Slide(Adjust->TrackBar3, 100);
             Slide(Adjust->TrackBar5, -30);
         },
         Edits({8, 10, 12}, {100, 0, -30, -80, 0})},
        {"brightness moved, then unticked",
         [&] {
             Slide(Adjust->TrackBar1, 90);
             Tick(kEditBrightness);
         },
         Edits({}, {})},
        {"all twelve",
         [&] {
             for (int code = 1; code <= 7; ++code) Tick(code);
             Slide(Adjust->TrackBar1, 60);
             Slide(Adjust->TrackBar2, -50);
             Slide(Adjust->TrackBar3, 30);
             Slide(Adjust->TrackBar4, -20);
             Slide(Adjust->TrackBar5, 10);
         },
         Edits({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {30, -20, 10, 60, -50})},
    };
    const TBitmap& picture = *Form->MorphView2->Cylinder.Range->Slots[0].LoadedBitmap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        InAdjust(0, [&] {
            c.Act();
            const MAdjust got = Adjust->Settings();
            EXPECT_EQ(got.Codes, c.Expect.Codes);
            EXPECT_EQ(got.Params, c.Expect.Params);
            TBitmap expect = ImageProc::Resample(picture, 388, 291);
            ImageProc::ApplyEffects(expect, c.Expect.Codes, c.Expect.Params);
            const QImage shown = Adjust->Image1->grab().toImage().convertToFormat(QImage::Format_RGB888);
            ASSERT_EQ(shown.size(), QSize(388, 291));
            int differ = 0;
            for (int y = 0; y < 291; ++y) {
                const std::uint8_t* e = expect.ScanLine(y);
                const uchar* s = shown.constScanLine(y);
                for (int x = 0; x < 388; ++x)
                    if (s[3 * x] != e[3 * x + 2] || s[3 * x + 1] != e[3 * x + 1] || s[3 * x + 2] != e[3 * x]) ++differ;
            }
            EXPECT_EQ(differ, 0);
        });
    }
}

// OK hands the edits to the picture's view and its slot in the result, with
// the crop passing through, as one undo step; the next use opens on them,
// and OK without a change is still a step.
TEST_F(AdjustTest, OkHandsTheEditsToBothViewsOfThePicture) {
    MakeForm();
    ImportPair();
    MAdjust cropped;
    cropped.Params[kParamCropLeft] = 10;
    Form->ApplyCrop(1, cropped);
    const std::size_t records = Form->UndoList.size();
    TMorphView* b = Form->MorphView3;

    InAdjust(1, [&] {
        Slide(Adjust->TrackBar2, 40);
        EXPECT_TRUE(Adjust->CheckBox9->Checked());
        Tick(kEditGrey);
        QTest::mouseClick(Adjust->Button1, Qt::LeftButton);
    });
    const MAdjust expect = Edits({2, 9}, {0, 0, 0, 0, 40, 10, 0, 0, 0});
    EXPECT_EQ(b->Line.Adjust(), expect);
    EXPECT_EQ(Shown(b), expect);
    EXPECT_EQ(Shown(Form->MorphView1, 1), expect);
    EXPECT_EQ(Form->UndoList.size(), records + 1);

    InAdjust(1, [&] {
        for (int code = 1; code <= 12; ++code)
            EXPECT_EQ(Adjust->findChild<TCheckBox*>(QString("CheckBox%1").arg(code))->Checked(),
                      code == kEditGrey || code == kEditContrast)
                << code;
        EXPECT_EQ(Adjust->TrackBar2->Position(), 40);
        for (TTrackBar* bar : {Adjust->TrackBar1, Adjust->TrackBar3, Adjust->TrackBar4, Adjust->TrackBar5})
            EXPECT_EQ(bar->Position(), 0);
        QTest::mouseClick(Adjust->Button1, Qt::LeftButton);
    });
    EXPECT_EQ(Shown(b), expect);
    EXPECT_EQ(Form->UndoList.size(), records + 2);

    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Shown(b), cropped);
    EXPECT_EQ(Shown(Form->MorphView1, 1), cropped);
}

// An old project's value beyond a bar's range shows at the bar's end; Cancel
// keeps the value.
TEST_F(AdjustTest, ValuesBeyondTheRangeShowClampedAndCancelKeepsThem) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    a->Line.Codes = {kEditBrightness, kEditContrast};
    a->Line.Params[kParamBrightness] = 300;
    a->Line.Params[kParamContrast] = -250;
    InAdjust(0, [&] {
        EXPECT_TRUE(Adjust->CheckBox8->Checked());
        EXPECT_EQ(Adjust->TrackBar1->Position(), 255);
        EXPECT_EQ(Adjust->TrackBar2->Position(), -100);
        QTest::mouseClick(Adjust->Button2, Qt::LeftButton);
    });
    EXPECT_EQ(a->Line.Params[kParamBrightness], 300);
    EXPECT_EQ(a->Line.Params[kParamContrast], -250);
}

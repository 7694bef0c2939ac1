// The crop and adjust buttons of both pictures: a missing picture is
// refused, a carried point is put down first, and a dialog left without OK
// changes nothing.
#include <QTest>

#include "tests/app/AppTestSupport.h"

namespace {

// Counts a dialog's showings and closes it at once; it goes with the dialog.
class ShowCounter : public QObject {
public:
    // Parenting the counter to the dialog means it is deleted with the dialog, so the test never
    // deletes it itself.
    explicit ShowCounter(QDialog* dialog) : QObject(dialog), Dialog(dialog) { dialog->installEventFilter(this); }
    int Shown = 0;

protected:
    // Returning false lets every event, Show included, go on to the dialog, so the dialog still
    // shows and runs its own loop.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            ++Shown;
            // The reject is queued rather than called here because the dialog is not yet fully
            // shown. It then runs inside the dialog's modal loop and ends it, so a click that
            // wrongly opened a dialog cannot hang the test.
            QTimer::singleShot(0, Dialog, [d = Dialog] { d->reject(); });
        }
        return false;
    }

private:
    QDialog* Dialog;
};

// Everything OK would change.
struct State {
    MLine Line1, Line2;
    MAdjust Slot1, Slot2, Result1, Result2;
    unsigned Textures[4];
    std::size_t Undo, Redo;
    // Equality is only true when every snapshot field matches, so a single changed crop, edit,
    // texture or list length fails the comparison.
    bool operator==(const State& o) const {
        return Line1 == o.Line1 && Line2 == o.Line2 && Slot1 == o.Slot1 && Slot2 == o.Slot2 &&
               Result1 == o.Result1 && Result2 == o.Result2 && std::equal(Textures, Textures + 4, o.Textures) &&
               Undo == o.Undo && Redo == o.Redo;
    }
};

// The snapshot takes both pictures' lines, slot 0 of each picture view, and slots 0 and 1 of the
// result view. It also records the four textures and the sizes of the undo and redo lists.
State StateOf(const TForm1& f) {
    const auto& s1 = f.MorphView2->Cylinder.Range->Slots;
    const auto& s2 = f.MorphView3->Cylinder.Range->Slots;
    const auto& r = f.MorphView1->Cylinder.Range->Slots;
    return {f.MorphView2->Line,
            f.MorphView3->Line,
            s1[0].Adjust,
            s2[0].Adjust,
            r[0].Adjust,
            r[1].Adjust,
            {s1[0].Texture, s2[0].Texture, r[0].Texture, r[1].Texture},
            f.UndoList.size(),
            f.RedoList.size()};
}

}  // namespace

TEST_F(AppTest, CropAndAdjustRefuseAPictureNotYetImported) {
    struct Case {
        int Imported;
        // Pointers to members let one loop click a different pair of buttons in each case.
        std::vector<TButton* TForm1::*> Buttons;
        const char* Text;
    };
    const Case cases[] = {
        {0, {&TForm1::Button17, &TForm1::Button19}, "请输入图片 2         "},
        {1, {&TForm1::Button14, &TForm1::Button22}, "请输入图片 1         "},
    };
    for (const Case& c : cases) {
        MakeForm();
        Import(c.Imported, Picture("p.bmp", 300, 200));
        // Each counter goes with its dialog, so no delete is needed when the form is reset.
        auto* crops = new ShowCounter(Crop);
        auto* adjusts = new ShowCounter(Adjust);
        for (TButton* TForm1::*button : c.Buttons) {
            TButton* b = (*Form).*button;
            ASSERT_TRUE(b->isEnabled());
            Dialogs.Clear();
            QTest::mouseClick(b, Qt::LeftButton);
            Settle();
            EXPECT_EQ(Dialogs.Texts(), std::vector<std::string>{c.Text}) << b->objectName().toStdString();
        }
        EXPECT_EQ(crops->Shown, 0);
        EXPECT_EQ(adjusts->Shown, 0);
        // All three are reset so that the next case's MakeForm builds a fresh window with nothing
        // imported.
        Custom.reset();
        Form.reset();
        Splash.reset();
    }
}

// The dialog's result may erase points in both views: no point is carried
// while either dialog is open.
TEST_F(AppTest, ACarriedPointIsPutDownBeforeEitherDialogOpens) {
    MakeForm();
    ImportSmallPair();
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    // The first click adds a pair at this spot, and the second picks the new point up, so
    // MovePoint is 1.
    Click(a, ViewPos(a, 250, 100));
    Click(a, ViewPos(a, 250, 100));
    ASSERT_EQ(a->MovePoint, 1);
    // The check is armed before the button click because the dialog's modal loop blocks the click
    // until the dialog closes.
    DuringModal(Adjust, [&] {
        EXPECT_EQ(a->MovePoint, -1);
        EXPECT_FALSE(a->BlinkTimer->isActive());
    });
    QTest::mouseClick(Form->Button22, Qt::LeftButton);
    Settle();

    Click(a, ViewPos(a, 250, 100));
    ASSERT_EQ(a->MovePoint, 1);
    DuringModal(Crop, [&] {
        EXPECT_EQ(a->MovePoint, -1);
        EXPECT_EQ(b->MovePoint, -1);
        // The added pair lies in the strip cut away on the right, so OK removes it from both
        // pictures.
        Drag(Crop->Image1, CropHandle(4), CropHandle(4) - QPoint(100, 0));
        QTest::mouseClick(Crop->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(Form->Button14, Qt::LeftButton);
    Settle();
    // Only the four corner points remain in each view.
    EXPECT_EQ(Points(a), 4);
    EXPECT_EQ(Points(b), 4);
    EXPECT_EQ(a->MovePoint, -1);
    // The next click adds a pair.
    Click(a, ViewPos(a, 100, 100));
    EXPECT_EQ(Points(a), 5);
    EXPECT_EQ(Points(b), 5);
}

// Cancel, Esc and the window's close leave points, edits, textures and the
// undo list as they were, after any change in either dialog.
TEST_F(AppTest, LeavingEitherDialogWithoutOkChangesNothing) {
    MakeForm();
    ImportPair();
    // Adding a pair first gives the snapshot a point beyond the corners for a crop to remove.
    Click(Form->MorphView2, ViewPos(Form->MorphView2, 100, 75));
    struct Way {
        const char* Name;
        std::function<void(QDialog*, TButton*)> Leave;
    };
    const Way ways[] = {
        {"cancel", [](QDialog*, TButton* cancel) { QTest::mouseClick(cancel, Qt::LeftButton); }},
        {"escape", [](QDialog* d, TButton*) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close", [](QDialog* d, TButton*) { d->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        const State before = StateOf(*Form);
        DuringModal(Crop, [&] {
            Drag(Crop->Image1, CropHandle(4), CropHandle(4) - QPoint(150, 0));
            // Asserting that the dialog's copy changed makes the later equality check prove that
            // leaving the dialog discarded a real edit.
            ASSERT_NE(Crop->Adjust.Params[kParamCropRight], 0);
            way.Leave(Crop, Crop->Button2);
            EXPECT_FALSE(Crop->isVisible());
        });
        QTest::mouseClick(Form->Button14, Qt::LeftButton);
        Settle();
        EXPECT_TRUE(StateOf(*Form) == before);

        DuringModal(Adjust, [&] {
            QTest::mouseClick(Adjust->CheckBox1, Qt::LeftButton, Qt::NoModifier, QPoint(6, 12));
            Adjust->TrackBar2->setValue(30);
            // Two edit codes show that both the check box and the slider changed the dialog's
            // settings before it is left.
            ASSERT_EQ(Adjust->Settings().Codes, (std::vector<std::int32_t>{kEditNegative, kEditContrast}));
            way.Leave(Adjust, Adjust->Button2);
            EXPECT_FALSE(Adjust->isVisible());
        });
        QTest::mouseClick(Form->Button19, Qt::LeftButton);
        Settle();
        // The form's state after the adjust dialog must still equal the snapshot taken before the
        // crop dialog was opened.
        EXPECT_TRUE(StateOf(*Form) == before);
    }
}

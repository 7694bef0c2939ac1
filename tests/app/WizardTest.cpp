// The new-project wizard driven as a user drives it, shown modally over the
// real main window, with the fake Dialogs answering the file dialogs.
#include <QFile>
#include <QStackedWidget>
#include <QTest>
#include <fstream>

#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Drives the wizard Wiz the way a user does. Every helper that clicks, types or picks ends with
// Settle, so the checks that follow see the window after its queued events have run.
class WizardTest : public AppTest {
protected:
    // Shows the wizard as the main window does and runs f inside it; a
    // wizard that f leaves open is closed afterwards.
    void Run(std::function<void()> f) {
        // f is handed over before ShowModal, because ShowModal does not return while the wizard is
        // up; f can only run from inside that modal loop.
        DuringModal(Wiz, std::move(f));
        Wiz->ShowModal();
        Settle();
    }
    void Press(QAbstractButton* b) {
        // Clicks at a fixed point near the top-left rather than the centre. The same point is used
        // below for the adjust dialog's check box.
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, 12));
        Settle();
    }
    // spSkinButton8 is the forward button. On page 6 its caption turns to "完成  " and pressing it
    // ends the wizard. On page 1, with a project option chosen, it opens a file dialog instead of
    // moving on.
    void Next() { Press(Wiz->spSkinButton8); }
    // Presses the button, the open dialog answering with path (cancelled
    // when it is empty).
    void Choose(QAbstractButton* b, const std::string& path) {
        // The answer must be queued before the press, since the dialog is asked for during the
        // click. An empty path makes the first field false, so the dialog counts as cancelled.
        Dialogs.FileAnswers.push_back({!path.empty(), path, 1});
        Press(b);
    }
    int Count(const std::string& kind) const {
        // Tallies the logged dialogs of one kind, such as "open" or "beep"; each comparison adds 0
        // or 1.
        int n = 0;
        for (const auto& s : Dialogs.Log) n += s.Kind == kind;
        return n;
    }
    int MorphType() const { return Form->MorphView1->Cylinder.Range->MorphType; }
    // The settings file lives under the test's own temporary Dir.
    std::string Ini() const { return Dir.path().toStdString() + "/config/vedozid/config.ini"; }
    // The "none" default tells a missing key apart from a written "0" or "1".
    std::string ShowWizardSetting() const { return TIniFile(Ini()).ReadString("Options", "ShowWizard", "none"); }
    void TypeFrames(const std::string& text) {
        // Selecting all first makes the typed text replace the old count instead of adding to it.
        Wiz->Edit1->Editor()->selectAll();
        QTest::keyClicks(Wiz->Edit1->Editor(), QString::fromStdString(text));
        Settle();
    }
    // The user picks an entry of page 5's size list.
    void PickSize(int entry) {
        // Sends the activated signal a user's pick would send; Qt combo boxes do not emit it for
        // an index set from code.
        emit Wiz->spSkinComboBox1->activated(entry);
        Settle();
    }
};

}  // namespace

// New project, morph, two pictures, both edited, a video size and 30 frames:
// the main window holds all of it when the wizard ends. Page 5 shows the
// sizes as the crops left them.
TEST_F(WizardTest, MorphWalkThroughLeavesTheProjectInTheMainWindow) {
    MakeForm();
    // Two pictures of different sizes, so the size list on page 5 can tell them apart.
    const std::string a = Picture("one.bmp", 400, 300, 0), b = Picture("two.bmp", 800, 600, 1);
    Run([&] {
        EXPECT_EQ(Wiz->Page(), 1);
        Next();
        EXPECT_EQ(Wiz->Page(), 2);
        Next();
        ASSERT_EQ(Wiz->Page(), 3);
        EXPECT_EQ(Wiz->spSkinStdLabel1->Caption(), "来源图片:    ");
        EXPECT_TRUE(Wiz->spSkinEdit2->isVisible());
        // Button 9 fills picture 1 and button 10 fills picture 2, each through one answered open
        // dialog.
        Choose(Wiz->spSkinButton9, a);
        Choose(Wiz->spSkinButton10, b);
        EXPECT_EQ(Wiz->spSkinEdit1->Text(), a);
        EXPECT_EQ(Wiz->spSkinEdit2->Text(), b);
        Next();
        ASSERT_EQ(Wiz->Page(), 4);
        // The crop dialog's handler is registered before spSkinButton11 opens it. Dragging handle
        // 4 left by 100 pixels crops picture 1 from the right.
        DuringModal(Crop, [&] {
            Drag(Crop->Image1, CropHandle(4), CropHandle(4) - QPoint(100, 0));
            QTest::mouseClick(Crop->Button1, Qt::LeftButton);
        });
        Press(Wiz->spSkinButton11);
        // spSkinButton12 opens the adjust dialog for picture 1; ticking CheckBox1 leads to the
        // kEditNegative code checked below.
        DuringModal(Adjust, [&] {
            QTest::mouseClick(Adjust->CheckBox1, Qt::LeftButton, Qt::NoModifier, QPoint(6, 12));
            QTest::mouseClick(Adjust->Button1, Qt::LeftButton);
        });
        Press(Wiz->spSkinButton12);
        Next();
        ASSERT_EQ(Wiz->Page(), 5);
        // The listed width is 400 minus the crop-right amount. For example, a crop of 80 would
        // make entry 0 read "320x300 样本图片1    ".
        const int cropped = 400 - Form->MorphView2->Line.Params[kParamCropRight];
        ASSERT_LT(cropped, 400);
        EXPECT_EQ(Wiz->spSkinComboBox1->Item(0), std::to_string(cropped) + "x300 样本图片1    ");
        // Entry 4 is the VCD PAL size, which later shows up as SizeMode 4 and the checked ms[4].
        PickSize(4);
        EXPECT_EQ(Wiz->spSkinComboBox1->Text(), "352x288 VCD PAL");
        TypeFrames("30");

        // Back to crop picture 2: page 5 then lists its new size and keeps
        // the chosen entry.
        Press(Wiz->spSkinButton7);
        // spSkinButton7 is Back; going back to page 4 lets picture 2 be cropped through
        // spSkinButton13.
        ASSERT_EQ(Wiz->Page(), 4);
        DuringModal(Crop, [&] {
            Drag(Crop->Image1, CropHandle(4), CropHandle(4) - QPoint(100, 0));
            QTest::mouseClick(Crop->Button1, Qt::LeftButton);
        });
        Press(Wiz->spSkinButton13);
        Next();
        ASSERT_EQ(Wiz->Page(), 5);
        // After the second crop, entry 1 follows the main window's list instead of the original
        // 800x600, while the picked index 4 stays.
        EXPECT_EQ(Wiz->spSkinComboBox1->Item(1), Form->ComboBox4->Item(1));
        EXPECT_NE(Wiz->spSkinComboBox1->Item(1), "800x600 样本图片2    ");
        EXPECT_EQ(Wiz->spSkinComboBox1->ItemIndex(), 4);

        Next();
        ASSERT_EQ(Wiz->Page(), 6);
        EXPECT_EQ(Wiz->spSkinButton8->Caption(), "完成  ");
        Next();
        EXPECT_FALSE(Wiz->isVisible());
    });
    EXPECT_EQ(Form->ImageFile1, a);
    EXPECT_EQ(Form->ImageFile2, b);
    EXPECT_EQ(MorphType(), 0);
    EXPECT_TRUE(Form->Morphing2->Checked());
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, 4);
    EXPECT_TRUE(Form->ms[4]->Checked());
    EXPECT_EQ(Form->TrackBar1->Max(), 30);
    EXPECT_EQ(Form->Edit1->Text(), "30");
    // Two imports, crop 1, adjust 1, crop 2, each one snapshot.
    ASSERT_EQ(Form->UndoList.size(), 5u);
    // Index 0 and 1 are the imports, 2 is crop 1, 3 is adjust 1 and 4 is crop 2.
    const auto& undo = Form->UndoList;
    EXPECT_GT(undo[2].Line1.Params[kParamCropRight], 0);
    EXPECT_TRUE(undo[2].Line1.Codes.empty());
    EXPECT_EQ(undo[3].Line1.Codes, std::vector<std::int32_t>{kEditNegative});
    EXPECT_EQ(undo[3].Line2.Params[kParamCropRight], 0);
    EXPECT_GT(undo[4].Line2.Params[kParamCropRight], 0);
    // No message box was shown during the whole walk.
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// Page 2's warp is carried out before any picture exists; picture 1 then
// becomes picture 2 as well, so page 3 asks for one picture.
TEST_F(WizardTest, WarpImportsTheOnePictureTwice) {
    MakeForm();
    const std::string a = Picture("one.bmp", 300, 200);
    Run([&] {
        Next();
        // Choosing warp on page 2 takes effect at once: the checks below run before any picture
        // exists.
        Press(Wiz->spSkinCheckRadioBox2);
        Next();
        ASSERT_EQ(Wiz->Page(), 3);
        EXPECT_EQ(Wiz->spSkinStdLabel1->Caption(), "来源图片1:    ");
        EXPECT_FALSE(Wiz->spSkinStdLabel2->isVisible());
        EXPECT_FALSE(Wiz->spSkinEdit2->isVisible());
        EXPECT_FALSE(Wiz->spSkinButton10->isVisible());
        EXPECT_TRUE(Form->WarpingImage11->Checked());
        EXPECT_FALSE(Form->Morphing2->Checked());
        EXPECT_EQ(MorphType(), 1);

        Choose(Wiz->spSkinButton9, a);
        // One open dialog fills both pictures.
        EXPECT_EQ(Count("open"), 1);
        EXPECT_EQ(Wiz->spSkinEdit1->Text(), a);
        EXPECT_EQ(Wiz->spSkinEdit2->Text(), a);
        EXPECT_EQ(Form->ImageFile1, a);
        EXPECT_EQ(Form->ImageFile2, a);
        EXPECT_TRUE(Form->MorphView3->Cylinder.Range->Slots[0].HasPicture());
        EXPECT_TRUE(Form->MorphView1->Cylinder.Range->Slots[1].HasPicture());
        EXPECT_TRUE(Form->WarpingImage11->Checked());
        EXPECT_EQ(MorphType(), 1);
        Next();
        EXPECT_EQ(Wiz->Page(), 4);
    });
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// Page 3 lets the user on only with every picture the type needs in place.
TEST_F(WizardTest, PicturesPageGoesOnOnlyWithThePicturesInPlace) {
    MakeForm();
    const std::string good = Picture("one.bmp", 300, 200);
    const std::string bad = Dir.filePath("bad.jpg").toStdString();
    // A text file with a picture's extension, so that reading it as a picture fails.
    std::ofstream(bad) << "not a picture";
    const struct {
        const char* Name;
        bool Warp;
        std::vector<std::pair<int, std::string>> Chosen;  // (picture button 1 or 2, file)
        std::string Edit1, Edit2;
        // A value of 3 means Next was refused and the wizard stayed on the pictures page.
        int PageAfterNext;
    } cases[] = {
        {"morph, picture 1 only", false, {{1, good}}, good, "", 3},
        {"morph, unreadable picture", false, {{1, bad}}, "", "", 3},
        {"morph, picture 2 only", false, {{2, good}}, "", good, 3},
        {"morph, unreadable picture 2", false, {{2, bad}}, "", "", 3},
        {"morph, picture 1 and an unreadable picture 2", false, {{1, good}, {2, bad}}, good, "", 3},
        {"morph, both pictures", false, {{1, good}, {2, good}}, good, good, 4},
        {"warp, unreadable picture", true, {{1, bad}}, "", "", 3},
        {"warp, one picture", true, {{1, good}}, good, good, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Run([&] {
            Next();
            if (c.Warp) Press(Wiz->spSkinCheckRadioBox2);
            Next();
            // Cleared here so that the expected messages and the beep count cover only what
            // happens on page 3.
            Dialogs.Clear();
            std::vector<std::string> expected;
            for (const auto& [button, picture] : c.Chosen) {
                Choose(button == 1 ? Wiz->spSkinButton9 : Wiz->spSkinButton10, picture);
                // Each unreadable pick shows one message and leaves its edit empty, as the cases
                // expect.
                if (picture == bad) expected.push_back("无法读取图片: " + bad);
            }
            EXPECT_EQ(Wiz->spSkinEdit1->Text(), c.Edit1);
            EXPECT_EQ(Wiz->spSkinEdit2->Text(), c.Edit2);
            EXPECT_EQ(Dialogs.Texts(), expected);
            Next();
            EXPECT_EQ(Wiz->Page(), c.PageAfterNext);
            // A refused Next beeps exactly once; a page change never beeps.
            EXPECT_EQ(Count("beep"), c.PageAfterNext == 3 ? 1 : 0);
        });
    }
    // Typed text cannot stand for a picture.
    EXPECT_TRUE(Wiz->spSkinEdit1->ReadOnly());
    EXPECT_TRUE(Wiz->spSkinEdit2->ReadOnly());
}

// Page 1 opens an existing or a sample project and ends the wizard, or stays
// when nothing was opened.
TEST_F(WizardTest, ProjectPageOpensAProjectOrStays) {
    MakeForm();
    // Builds a project that can be opened, then a damaged file, then closes the project so that
    // ProjectFile starts empty.
    ImportSmallPair();
    const std::string good = Dir.filePath("good.mph").toStdString();
    ASSERT_TRUE(Form->SaveProjectFile(good));
    const std::string bad = Dir.filePath("bad.mph").toStdString();
    std::ofstream(bad) << "damaged";
    Form->CloseProject1Click(nullptr);
    const std::string samples = DataRoot() + "Samples";
    const struct {
        const char* Name;
        bool Sample;
        std::string Answer;
        bool Opened;
    } cases[] = {
        {"existing, cancelled", false, "", false},
        {"existing, damaged", false, bad, false},
        {"sample, cancelled", true, "", false},
        {"sample, accepted", true, good, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Run([&] {
            // Radio 7 picks a sample project and radio 6 an existing one.
            Press(c.Sample ? Wiz->spSkinCheckRadioBox7 : Wiz->spSkinCheckRadioBox6);
            Dialogs.Clear();
            Choose(Wiz->spSkinButton8, c.Answer);
            ASSERT_EQ(Count("open"), 1);
            // Log[0] is the open request, because the log was cleared just before.
            const FileDialogRequest& asked = Dialogs.Log[0].Request;
            EXPECT_EQ(asked.Filter, "*.mph|*.mph");
            // Only the sample choice starts the dialog in the Samples folder; an existing project
            // starts with no folder.
            EXPECT_EQ(asked.InitialDir, c.Sample ? samples : "");
            EXPECT_EQ(asked.FileName, "");
            EXPECT_EQ(Wiz->isVisible(), !c.Opened);
            if (!c.Opened) {
                EXPECT_EQ(Wiz->Page(), 1);
            }
            const std::vector<std::string> texts = Dialogs.Texts();
            if (c.Answer == bad) {
                ASSERT_EQ(texts.size(), 1u);
                // rfind with position 0 checks only that the message begins with this prefix; the
                // rest of the text may vary.
                EXPECT_EQ(texts[0].rfind("无法打开项目 " + bad, 0), 0u) << texts[0];
            } else {
                EXPECT_TRUE(texts.empty());
            }
        });
        // A sample answer may point outside the Samples folder; the accepted file is opened all
        // the same.
        EXPECT_EQ(Form->ProjectFile, c.Opened ? good : "");
    }
    // The last case opened good, whose pictures fill ImageFile1.
    EXPECT_FALSE(Form->ImageFile1.empty());
}

// Back does nothing on page 1, step buttons open up as their pages are
// reached, and a second showing starts on page 1 while the frame count and
// the size list stay as the first left them.
TEST_F(WizardTest, StepsOpenAsReachedAndEachShowingStartsOnPageOne) {
    MakeForm();
    const std::string a = Picture("one.bmp", 300, 200, 0), b = Picture("two.bmp", 200, 100, 1);
    // One '1' or '0' per step button, in order. For example, "111000" means steps 1 to 3 can be
    // pressed.
    auto enabledSteps = [this] {
        std::string on;
        for (QAbstractButton* s : {Wiz->spSkinButton1, Wiz->spSkinButton2, Wiz->spSkinButton3, Wiz->spSkinButton4,
                                   Wiz->spSkinButton5, Wiz->spSkinButton6})
            on += s->isEnabled() ? '1' : '0';
        return on;
    };
    Run([&] {
        EXPECT_EQ(enabledSteps(), "100000");
        EXPECT_TRUE(Wiz->spSkinButton1->Down());
        EXPECT_FALSE(Wiz->spSkinButton7->isEnabled());
        EXPECT_EQ(Wiz->spSkinButton8->Caption(), "向后");
        // Calls the handler directly, because Qt does not deliver mouse clicks to a disabled
        // button.
        Wiz->spSkinButton7Click(Wiz->spSkinButton7);
        EXPECT_EQ(Wiz->Page(), 1);

        Next();
        Next();
        EXPECT_EQ(enabledSteps(), "111000");
        EXPECT_TRUE(Wiz->spSkinButton3->Down());
        Press(Wiz->spSkinButton1);
        EXPECT_EQ(Wiz->Page(), 1);
        EXPECT_FALSE(Wiz->spSkinButton7->isEnabled());
        // Step 4 is still disabled, so the press leaves the page as it was.
        Press(Wiz->spSkinButton4);  // not reached yet
        EXPECT_EQ(Wiz->Page(), 1);
        Press(Wiz->spSkinButton3);
        EXPECT_EQ(Wiz->Page(), 3);
        Press(Wiz->spSkinButton7);
        EXPECT_EQ(Wiz->Page(), 2);
        EXPECT_TRUE(Wiz->spSkinButton2->Down());
        Next();

        Choose(Wiz->spSkinButton9, a);
        Choose(Wiz->spSkinButton10, b);
        Next();
        Next();
        ASSERT_EQ(Wiz->Page(), 5);
        EXPECT_EQ(enabledSteps(), "111110");
        PickSize(3);
        TypeFrames("30");
        Next();
        EXPECT_EQ(enabledSteps(), "111111");
        // spSkinButton15 is the close button; it ends the wizard on page 6 without Finish.
        Press(Wiz->spSkinButton15);
        EXPECT_FALSE(Wiz->isVisible());
    });
    // Read between the two showings, to check that the second one keeps the same list.
    const int sizes = Wiz->spSkinComboBox1->Count();
    Run([&] {
        EXPECT_EQ(Wiz->Page(), 1);
        EXPECT_EQ(enabledSteps(), "100000");
        EXPECT_TRUE(Wiz->spSkinButton1->Down());
        // The option boxes are back as on a first showing, while the frame count and the size
        // choice carry over.
        EXPECT_TRUE(Wiz->spSkinCheckRadioBox8->Checked());
        EXPECT_TRUE(Wiz->spSkinCheckRadioBox1->Checked());
        EXPECT_EQ(Wiz->spSkinEdit1->Text(), "");
        EXPECT_EQ(Wiz->spSkinEdit2->Text(), "");
        EXPECT_EQ(Wiz->Edit1->Text(), "30");
        EXPECT_EQ(Wiz->spSkinComboBox1->Count(), sizes);
        EXPECT_EQ(Wiz->spSkinComboBox1->ItemIndex(), 3);
    });
    EXPECT_EQ(sizes, 8);
}

// Esc and the close button end the wizard; what it did stays done.
TEST_F(WizardTest, LeavingTheWizardUndoesNothing) {
    MakeForm();
    const std::string a = Picture("one.bmp", 300, 200);
    const struct {
        const char* Name;
        std::function<void(TWizard*)> Leave;
    } ways[] = {
        {"escape", [](TWizard* w) { QTest::keyClick(w->spSkinButton8, Qt::Key_Escape); }},
        {"close", [](TWizard* w) { QTest::mouseClick(w->spSkinButton15, Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        // With nothing changed in the first round, this answer stays queued unused; it is used up
        // in a later round instead.
        Dialogs.Answers.push_back(MsgResult::No);  // the first round's work is not saved
        Form->CloseProject1Click(nullptr);
        Run([&] {
            Next();
            Press(Wiz->spSkinCheckRadioBox2);
            Next();
            Choose(Wiz->spSkinButton9, a);
            // Escape is sent to a wizard button, and the wizard closes from it.
            way.Leave(Wiz);
            EXPECT_FALSE(Wiz->isVisible());
        });
        EXPECT_EQ(Form->ImageFile1, a);
        EXPECT_EQ(Form->ImageFile2, a);
        EXPECT_TRUE(Form->WarpingImage11->Checked());
        EXPECT_EQ(MorphType(), 1);
        // The one picture was imported twice, which gives two snapshots, as the two imports did in
        // the first test.
        EXPECT_EQ(Form->UndoList.size(), 2u);
    }
}

// The show-next-time box shows the setting at creation and writes it back as
// "1" or "0", then on every change.
TEST_F(WizardTest, ShowNextTimeBoxKeepsTheSetting) {
    CloseWizardAtOnce = true;  // "1" opens it at start
    const struct {
        const char* Ini;
        bool Checked;
        const char* Written;
    } cases[] = {
        {"", false, "0"},
        {"[Options]\nShowWizard=1\nExportLoop=1\n", true, "1"},
        {"[Options]\nShowWizard=true\nExportLoop=1\n", false, "0"},
        {"[Options]\nShowWizard=01\nExportLoop=1\n", false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ini);
        // Removing the file first makes each case start from its own settings text only.
        QFile::remove(QString::fromStdString(Ini()));
        MakeForm(c.Ini);
        EXPECT_EQ(Wiz->spSkinCheckRadioBox5->Checked(), c.Checked);
        EXPECT_EQ(ShowWizardSetting(), c.Written);
        // The other settings stay.
        if (*c.Ini) {
            EXPECT_EQ(TIniFile(Ini()).ReadString("Options", "ExportLoop", "none"), "1");
        }
        // Torn down in the same order Remake uses before the next form is built.
        Custom.reset();
        Form.reset();
        Splash.reset();
    }
    CloseWizardAtOnce = false;
    MakeForm();
    Run([&] {
        // The last case left the setting at "0", so this press ticks the box and writes "1" at
        // once.
        Press(Wiz->spSkinCheckRadioBox5);
        EXPECT_TRUE(Wiz->spSkinCheckRadioBox5->Checked());
        EXPECT_EQ(ShowWizardSetting(), "1");
        Press(Wiz->spSkinCheckRadioBox5);
        EXPECT_EQ(ShowWizardSetting(), "0");
    });
}

// The main window's keys, commands and links driven as a user drives them:
// the key table, F4 and F8 against their menu entries, typing into a zoom
// list, the zoom and scroll mirroring, the help and the maker's links
// through a stand-in desktop handler, and the hidden test buttons.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "export/Mail.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RunTool.h"

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CommandsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        const char* path = std::getenv("PATH");
        OldPath = path ? path : "";
        const char* browser = std::getenv("BROWSER");
        if (browser) OldBrowser = browser, HadBrowser = true;
        unsetenv("BROWSER");
    }
    void TearDown() override {
        setenv("PATH", OldPath.c_str(), 1);
        if (HadBrowser) setenv("BROWSER", OldBrowser.c_str(), 1);
        AppTest::TearDown();
    }
    // A folder of our own first on PATH; with logOpens, an xdg-open in it
    // that writes each argument on a line of its own into OpenLog and ends
    // with exitCode (xdg-open's 3 and 4: nothing on the desktop opens it).
    void StandInDesktop(bool logOpens, int exitCode = 0) {
        const std::string bin = Dir.filePath("bin").toStdString();
        QDir().mkpath(QString::fromStdString(bin));
        OpenLog = Dir.filePath("open.txt").toStdString();
        if (logOpens) {
            const std::string stub = bin + "/xdg-open";
            std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + OpenLog + "'; done\nexit " + std::to_string(exitCode) + "\n";
            QFile::setPermissions(QString::fromStdString(stub),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            setenv("PATH", (bin + ":" + OldPath).c_str(), 1);
        } else {
            setenv("PATH", bin.c_str(), 1);
        }
    }
    // The lines the stand-in has logged, once there are n of them.
    std::vector<std::string> Opened(std::size_t n) {
        std::vector<std::string> lines;
        for (int i = 0; i < 500; ++i) {
            lines.clear();
            std::istringstream in(FileText(OpenLog));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= n) break;
            QTest::qWait(10);
        }
        return lines;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Form.get(), Qt::Key(key), mods);
        Settle();
    }
    void Wheel(TMorphView* v, int direction) {
        MoveTo(v, QPoint(v->width() / 2, v->height() / 2));
        const QPointF at(v->width() / 2, v->height() / 2);
        QWheelEvent wheel(at, v->mapToGlobal(at), QPoint(), QPoint(0, direction * 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(v, &wheel);
        Settle();
    }

    std::string OldPath, OldBrowser, OpenLog;
    bool HadBrowser = false;
};

}  // namespace

// ---------------------------------------------------------------- keys

TEST_F(CommandsTest, KeysRunTheirCommands) {
    CloseWizardAtOnce = true;
    StandInDesktop(true);
    MakeForm();
    ImportPair();

    // W alone chooses the zoom-out tool; Ctrl+A the add-point tool (the
    // tool keys ignore Ctrl).
    Key(Qt::Key_W);
    EXPECT_TRUE(Form->Zoom2->Down());
    for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) EXPECT_EQ(v->Mode, kModeZoomOut);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(Form->Hot1->Down());
    EXPECT_EQ(Form->MorphView2->Mode, kModeAddPoint);

    // Ctrl+W closes (the work not saved) and shows the wizard; the tool
    // stays.
    Key(Qt::Key_W);
    Dialogs.Answers.push_back(MsgResult::No);
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(WizardShowings, 1);
    EXPECT_TRUE(Form->ImageFile1.empty());
    EXPECT_TRUE(Form->Zoom2->Down());
    EXPECT_EQ(Form->MorphView1->Mode, kModeZoomOut);

    // Ctrl+N closes without the wizard.
    ImportPair();
    Dialogs.Answers.push_back(MsgResult::No);
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(Form->ImageFile2.empty());
    EXPECT_EQ(WizardShowings, 1);
    EXPECT_FALSE(Form->SaveProject1->Enabled());

    // F1: the help's first page, with the desktop's handler.
    Key(Qt::Key_F1);
    const std::vector<std::string> opened = Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + DataRoot() + "Help/index.html");
    EXPECT_EQ(Dialogs.Texts(), std::vector<std::string>(2, "当前工程已修改，是否保存？"));
}

// Each tool key puts its own button down, and no other, and gives all
// three views its tool.
TEST_F(CommandsTest, ToolKeysPressTheirButtonAndSetEveryView) {
    MakeForm();
    ImportPair();
    const struct {
        int Key;
        TSpeedButton* Button;
        int Mode;
    } keys[] = {
        {Qt::Key_H, Form->Move, kModePan},         {Qt::Key_Q, Form->Zoom1, kModeZoomIn},
        {Qt::Key_W, Form->Zoom2, kModeZoomOut},    {Qt::Key_A, Form->Hot1, kModeAddPoint},
        {Qt::Key_E, Form->Hot2, kModeDeletePoint}, {Qt::Key_A, Form->Hot1, kModeAddPoint},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.Key).toString().toStdString());
        Key(k.Key);
        for (TSpeedButton* b : {Form->Move, Form->Zoom1, Form->Zoom2, Form->Hot1, Form->Hot2})
            EXPECT_EQ(b->Down(), b == k.Button) << b->objectName().toStdString();
        for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) EXPECT_EQ(v->Mode, k.Mode);
    }
}

// F4 with a drop-down list focused toggles the mesh once, as the menu
// entry, and the list stays closed.
TEST_F(CommandsTest, F4ActsOnceWhereverTheFocusIs) {
    MakeForm();
    ImportPair();
    for (TComboBox* list : {Form->ComboBox4, Form->ComboBox1}) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->setFocus();
        Settle();
        const bool before = Form->MorphView1->MeshShown;
        QTest::keyClick(list, Qt::Key_F4);
        Settle();
        EXPECT_NE(Form->MorphView1->MeshShown, before);
        EXPECT_FALSE(list->view()->isVisible()) << "the list opened as well";
    }
}

// F4 and F8 act as clicks on their menu entries: whatever the order of
// keys, menu clicks and layouts, the mark, the panels' order, the morph's
// source and each view's mesh agree.
TEST_F(CommandsTest, F4AndF8AgreeWithTheirMenuEntries) {
    MakeForm();
    ImportPair();
    enum Step { F8, Swap, Resize, F4, Mesh };
    const struct {
        const char* Name;
        std::vector<Step> Steps;
        bool Swapped, MeshOn;
    } cases[] = {
        {"F8", {F8}, true, false},
        {"F8 F8", {F8, F8}, false, false},
        {"menu", {Swap}, true, false},
        {"menu then F8", {Swap, F8}, false, false},
        {"F8 then resize", {F8, Resize}, true, false},
        {"F4", {F4}, false, true},
        {"F4 then menu", {F4, Mesh}, false, false},
        {"menu then F4 then menu", {Mesh, F4, Mesh}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (Step s : c.Steps) {
            switch (s) {
                case F8: Key(Qt::Key_F8); break;
                case Swap: Form->SwapImage1->Action()->trigger(); break;
                case F4: Key(Qt::Key_F4); break;
                case Mesh: Form->Show1->Action()->trigger(); break;
                case Resize:
                    Form->resize(900, 700);
                    Settle();
                    Form->resize(1024, 768);
                    Settle();
                    break;
            }
        }
        EXPECT_EQ(Form->SwapImage1->Checked(), c.Swapped);
        EXPECT_EQ(Form->Panel22->x() > Form->Panel33->x(), c.Swapped);
        EXPECT_EQ(Form->MorphView1->Cylinder.Range->Source, c.Swapped ? 1 : 0);
        EXPECT_EQ(Form->Show1->Checked(), c.MeshOn);
        for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) EXPECT_EQ(v->MeshShown, c.MeshOn);
        // Back to the start for the next case.
        if (Form->SwapImage1->Checked()) Form->SwapImage1->Action()->trigger();
        if (Form->Show1->Checked()) Form->Show1->Action()->trigger();
    }
    // With no pictures the keys still act (their entries are disabled).
    Dialogs.Answers.push_back(MsgResult::No);
    Form->CloseProject1Click(nullptr);
    ASSERT_FALSE(Form->SwapImage1->Enabled());
    Key(Qt::Key_F8);
    EXPECT_TRUE(Form->SwapImage1->Checked());
    EXPECT_GT(Form->Panel22->x(), Form->Panel33->x());
}

// ---------------------------------------------------------------- zoom lists

TEST_F(CommandsTest, TypingIntoAZoomListKeepsItsZero) {
    MakeForm();
    ImportPair();
    QLineEdit* text = Form->ComboBox1->lineEdit();
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "250");
    Settle();
    for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) EXPECT_NEAR(v->Zoom, 2.5, 1e-9);
    for (TComboBox* l : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3}) {
        EXPECT_EQ(l->ItemIndex(), 9);
        EXPECT_EQ(l->Text(), "250%");
    }
    // "0" anywhere else, the frame-count field too, selects best fit.
    for (QWidget* target : {static_cast<QWidget*>(Form->TrackBar1), static_cast<QWidget*>(Form->Edit1)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        Form->ComboBox1->SetItemIndex(9);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_0);
        Settle();
        for (TComboBox* l : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3}) EXPECT_EQ(l->ItemIndex(), 0);
    }
}

// The mirroring between the views by the two boxes.
TEST_F(CommandsTest, ZoomAndScrollMirrorAsTheBoxesSay) {
    MakeForm();
    ImportPair();
    Form->ComboBox1->SetItemIndex(8);  // 150 %: every view scrolls
    Settle();
    auto boxes = [&](bool leftRight, bool topBottom) {
        Form->LeftRight->SetChecked(leftRight);
        Form->TopBottom->SetChecked(topBottom);
    };

    // Only left-right: picture 2's bar moves picture 1's, not the result.
    boxes(true, false);
    const int resultX = Form->MorphView1->ScrollX;
    Form->ScrollBar3->SetPosition(70);
    EXPECT_EQ(Form->ScrollBar1->Position(), 70);
    EXPECT_EQ(Form->MorphView2->ScrollX, 70);
    EXPECT_EQ(Form->MorphView3->ScrollX, 70);
    EXPECT_EQ(Form->MorphView1->ScrollX, resultX);

    // Only top-bottom: the result's vertical bar scrolls both pictures.
    boxes(false, true);
    Form->ScrollBar6->SetPosition(30);
    EXPECT_EQ(Form->ScrollBar2->Position(), 30);
    EXPECT_EQ(Form->ScrollBar4->Position(), 30);
    EXPECT_EQ(Form->MorphView2->ScrollY, 30);
    EXPECT_EQ(Form->MorphView3->ScrollY, 30);

    // Typed into a list: the first entry beginning with the text; no match
    // keeps the entry and applies it again.
    boxes(true, true);
    QLineEdit* text = Form->ComboBox2->lineEdit();
    text->setFocus();
    const struct {
        const char* Typed;
        int Entry;
        double Zoom;
    } typed[] = {{"2", 3, 0.25}, {"250", 9, 2.5}, {"x", 9, 2.5}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.Typed);
        text->selectAll();
        QTest::keyClicks(text, t.Typed);
        Settle();
        for (TComboBox* l : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3}) EXPECT_EQ(l->ItemIndex(), t.Entry);
        for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) EXPECT_NEAR(v->Zoom, t.Zoom, 1e-9);
    }

    // A wheel over the result at 100 % with top-bottom: all three views one
    // step, each list showing the percentage, its entry unchanged.
    boxes(false, true);
    Form->ComboBox3->SetItemIndex(7);
    Settle();
    Wheel(Form->MorphView1, -1);
    for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) EXPECT_NEAR(v->Zoom, 1.1, 1e-9);
    for (TComboBox* l : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3}) {
        EXPECT_EQ(l->Text(), "110%");
        EXPECT_EQ(l->ItemIndex(), 7);
    }

    // Over a picture with both boxes off: that view only.
    boxes(false, false);
    Wheel(Form->MorphView3, -1);
    EXPECT_NEAR(Form->MorphView3->Zoom, 1.2, 1e-9);
    EXPECT_NEAR(Form->MorphView2->Zoom, 1.1, 1e-9);
    EXPECT_NEAR(Form->MorphView1->Zoom, 1.1, 1e-9);
    EXPECT_EQ(Form->ComboBox2->Text(), "120%");
    EXPECT_EQ(Form->ComboBox1->Text(), "110%");
}

// ---------------------------------------------------------------- help and links

TEST_F(CommandsTest, HelpProductsAndMailGoToTheDesktop) {
    StandInDesktop(true);
    MakeForm();
    Form->Help2->Action()->trigger();
    Form->RivuredProducts1->Action()->trigger();
    QTest::mouseClick(Form->spSkinButton5, Qt::LeftButton);
    Form->SubmitMyQuestion1->Action()->trigger();
    const std::vector<std::string> expected = {"file://" + DataRoot() + "Help/index.html",
                                               "file://" + DataRoot() + "Web/ourproducts.htm", kProductWebAddress,
                                               "mailto:support@vedozid.example.org?subject=I%20have%20some%20Questions"};
    // The handler runs detached: the order of its lines is not promised.
    std::vector<std::string> opened = Opened(expected.size());
    std::sort(opened.begin(), opened.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(opened, sorted);
    EXPECT_TRUE(Dialogs.Texts().empty());

    // A page missing from the data root is named, nothing is opened.
    std::remove(OpenLog.c_str());
    const std::string empty = Dir.filePath("empty").toStdString() + "/";
    QDir().mkpath(QString::fromStdString(empty));
    SetDataRoot(empty);
    Form->Help2->Action()->trigger();
    Form->RivuredProducts1->Action()->trigger();
    ASSERT_EQ(Dialogs.Texts().size(), 2u);
    EXPECT_EQ(Dialogs.Texts()[0], "无法打开 \"" + empty + "Help/index.html\"");
    EXPECT_EQ(Dialogs.Texts()[1], "无法打开 \"" + empty + "Web/ourproducts.htm\"");
    QTest::qWait(200);
    EXPECT_FALSE(FileExists(OpenLog));
}

// No handler for links on this desktop: the link is named.
TEST_F(CommandsTest, ALinkNoHandlerTakesIsNamed) {
    StandInDesktop(false);
    MakeForm();
    QTest::mouseClick(Form->spSkinButton5, Qt::LeftButton);
    Form->SubmitMyQuestion1->Action()->trigger();
    Form->Help2->Action()->trigger();
    ASSERT_EQ(Dialogs.Texts().size(), 3u);
    EXPECT_EQ(Dialogs.Texts()[0], std::string("无法打开 \"") + kProductWebAddress + "\"");
    EXPECT_EQ(Dialogs.Texts()[1], "无法打开 \"mailto:support@vedozid.example.org?subject=I%20have%20some%20Questions\"");
    EXPECT_EQ(Dialogs.Texts()[2], "无法打开 \"" + DataRoot() + "Help/index.html\"");
}

// A handler that starts but finds nothing to open with is named too, once
// it has said so.
TEST_F(CommandsTest, AHandlerThatCannotOpenIsNamed) {
    StandInDesktop(true, 3);
    MakeForm();
    Form->SubmitMyQuestion1->Action()->trigger();
    Form->Help2->Action()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs.Texts().size(), std::size_t(2), 5000);
    std::vector<std::string> texts = Dialogs.Texts();
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], "无法打开 \"" + DataRoot() + "Help/index.html\"");
    EXPECT_EQ(texts[1], "无法打开 \"mailto:support@vedozid.example.org?subject=I%20have%20some%20Questions\"");
}

// ---------------------------------------------------------------- hidden test buttons

TEST_F(CommandsTest, HiddenButtonsWriteAGifInTheRunsTemporaryFolder) {
    MakeForm();
    EXPECT_FALSE(Form->Button3->isVisible());
    EXPECT_FALSE(Form->Button7->isVisible());
    const std::string folder = RunTempDir();
    const struct {
        TButton* Button;
        const char* Output;
        std::vector<std::string> Inputs;
        const char* Frames;
    } cases[] = {{Form->Button3, "zzzzzzzz.gif", {"1.BMP", "2.BMP"}, "4 images"},
                 {Form->Button7, "tempppppppp.gif", {"1.gif", "2.gif"}, "2 images"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Output);
        const std::string out = folder + c.Output;
        // Without its pictures: a message naming the first, and no file.
        c.Button->OnClick(c.Button);
        ASSERT_EQ(Dialogs.Texts().size(), 1u);
        EXPECT_EQ(Dialogs.Texts()[0].rfind("无法读取图片: \"" + folder + c.Inputs[0] + "\"", 0), 0u)
            << Dialogs.Texts()[0];
        EXPECT_FALSE(FileExists(out));
        Dialogs.Clear();

        for (std::size_t i = 0; i < c.Inputs.size(); ++i) {
            const std::string bmp = Picture("in" + std::to_string(i) + ".bmp", 60, 40, int(i));
            ASSERT_EQ(RunTool({"/usr/bin/convert", bmp, folder + c.Inputs[i]}).Status, 0);
        }
        c.Button->OnClick(c.Button);
        EXPECT_TRUE(Dialogs.Texts().empty());
        const std::string info = RunTool({"gifsicle", "--info", out}).Out;
        EXPECT_NE(info.find(c.Frames), std::string::npos) << info;
        EXPECT_NE(info.find("logical screen 60x40"), std::string::npos) << info;
    }
}

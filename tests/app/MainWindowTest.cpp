// The main window driven as a user drives it: start-up, layout, settings,
// import, point editing across the pictures, undo and redo, playback and
// the custom output size.
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "engine/SlotTexture.h"
#include "platform/core/IniFile.h"
#include "platform/core/SysUtils.h"
#include "platform/qt/GLContext.h"
#include "platform/qt/QtDialogs.h"
#include "export/ExportUnit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RunTool.h"

namespace {

struct Geometry {
    const char* name;
    int x, y, w, h;
};

QRect Rect(const Geometry& g) { return QRect(g.x, g.y, g.w, g.h); }

// Runs f once the dialog shows (inside its own event loop). The timer that
// waits for it is returned: a caller whose dialog may not show deletes it.
QTimer* WhenShown(QWidget* dialog, std::function<void()> f) {
    auto* t = new QTimer;
    QObject::connect(t, &QTimer::timeout, t, [t, dialog, f] {
        if (dialog->isVisible()) {
            t->stop();
            t->deleteLater();
            f();
        }
    });
    t->start(5);
    return t;
}

// Chooses the custom output size w x h with the size menu's last item, the
// dialog's aspect box off; true when OK took it, false when the dialog
// stayed open (it is then cancelled) or did not show at all (the list
// already stood on its custom entry, so choosing it changed nothing).
bool ChooseCustomSize(TForm1& form, TCustomSize& dialog, int w, int h) {
    bool shown = false, stayed = false;
    QTimer* waiting = WhenShown(&dialog, [&] {
        shown = true;
        dialog.spSkinCheckRadioBox1->SetChecked(false);
        dialog.Edit1->SetText(IntToStr(w));
        dialog.Edit2->SetText(IntToStr(h));
        QTest::mouseClick(dialog.spSkinButton1, Qt::LeftButton);
        stayed = dialog.isVisible();
        if (stayed) QTest::mouseClick(dialog.spSkinButton2, Qt::LeftButton);
    });
    form.ms[kSizeCustom]->Action()->trigger();
    if (!shown) delete waiting;  // it must not fire later into this call's locals
    return shown && !stayed;
}

}  // namespace

// ---------------------------------------------------------------- layout and start-up

TEST_F(AppTest, LayoutFollowsTheWindowSize) {
    MakeForm();
    struct Case {
        int W, H;
        std::vector<Geometry> expect;
    };
    const Case cases[] = {
        {1024, 768,
         {{"Panel11", 271, 30, 482, 344},
          {"Panel66", 114, 73, 137, 257},
          {"Panel55", 773, 57, 137, 289},
          {"Panel22", 16, 389, 452, 324},
          {"Panel00", 473, 394, 73, 319},
          {"Panel33", 551, 389, 452, 324}}},
        {800, 600, {{"Panel11", 215, 30, 370, 260}, {"Panel55", 605, 16, 137, 289}}},
    };
    for (const Case& c : cases) {
        Form->resize(c.W, c.H);
        Settle();
        ASSERT_EQ(Form->frameGeometry().size(), QSize(c.W, c.H)) << "no window frame under the test server";
        for (const Geometry& g : c.expect) {
            QWidget* w = Form->findChild<QWidget*>(g.name);
            ASSERT_NE(w, nullptr) << g.name;
            EXPECT_EQ(w->geometry(), Rect(g)) << g.name << " at " << c.W << " x " << c.H;
        }
        // Everything fits the client area.
        for (QWidget* w : {static_cast<QWidget*>(Form->Panel22), static_cast<QWidget*>(Form->Panel33)})
            EXPECT_LE(w->geometry().bottom(), Form->Client->height()) << c.W;
    }
}

TEST_F(AppTest, StartsWithNoPicturesAndPictureControlsOff) {
    MakeForm();
    EXPECT_FALSE(Flash->isVisible());
    EXPECT_EQ(Form->windowTitle().toStdString(), "Vedozid");

    // Zoom lists: 18 presets in each, the views' tables behind them 0.
    const char* const zoomTexts[] = {"最适合  ", "宽度适合    ", "高度适合     ", "25%", "50%", "70%",
                                     "90%",      "100%",         "150%",          "250%", "300%", "350%",
                                     "400%",     "450%",         "500%",          "600%", "700%", "800%"};
    for (TComboBox* list : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3}) {
        ASSERT_EQ(list->Count(), 18);
        for (int i = 0; i < 18; ++i) EXPECT_EQ(list->Item(i), zoomTexts[i]);
        EXPECT_EQ(list->ItemIndex(), 0);
    }
    for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) {
        EXPECT_EQ(v->ZoomList[0], -1);
        EXPECT_EQ(v->ZoomList[17], 800);
        EXPECT_EQ(v->ZoomList[18], 0);
        EXPECT_EQ(v->Mode, kModeAddPoint);
        EXPECT_FALSE(v->isEnabled());
    }

    const char* const sizes[] = {"0x0 样本图片1    ", "0x0 样本图片2    ", "0x0 平均值 ", "352x240 VCD NTSC",
                                 "352x288 VCD PAL",    "720x480 DVD NTSC",   "720x576 DVD PAL", "自定义大小... "};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Form->ComboBox4->Item(i), sizes[i]) << i;
        EXPECT_EQ(Form->ms[i]->Caption(), sizes[i]) << i;
    }
    EXPECT_EQ(Form->ComboBox4->ItemIndex(), 0);
    EXPECT_TRUE(Form->ms[0]->Checked());
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, 0);

    EXPECT_TRUE(Form->Hot1->Down());
    EXPECT_TRUE(Form->Button1->isEnabled());
    EXPECT_TRUE(Form->Button2->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{Form->Button14, Form->Button22, Form->Button17, Form->Button19,
                                                      Form->ComboBox1, Form->ComboBox2, Form->Button6, Form->TrackBar1,
                                                      Form->Edit1, Form->Button12, Form->ComboBox4, Form->Hot1})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (TMenuItem* m : {Form->Undo1, Form->Redo1, Form->SaveProject1, Form->N3, Form->ExportSingleFrame1,
                         Form->ExportMovie1, Form->CloseProject1, Form->Show1, Form->Play2, Form->Size1})
        EXPECT_FALSE(m->Enabled()) << m->Name();
    for (TMenuItem* m : {Form->NewProject1, Form->NewProject2, Form->OpenProject1, Form->OpenExamples1,
                         Form->ImportImage11, Form->ImportImage21, Form->ExitProgram1, Form->Help2, Form->About1})
        EXPECT_TRUE(m->Enabled()) << m->Name();

    EXPECT_EQ(Form->TrackBar1->Min(), 1);
    EXPECT_EQ(Form->TrackBar1->Max(), 50);
    EXPECT_EQ(Form->TrackBar1->Position(), 1);
    EXPECT_EQ(Form->Edit1->Text(), "50");
    EXPECT_FALSE(Form->Timer1->Enabled());
    EXPECT_FALSE(Form->Timer2->Enabled());
    EXPECT_FALSE(Form->Exportloopmovie1->Checked());
    EXPECT_TRUE(Form->Morphing2->Checked());
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// "按下任意键继续...": any key closes the splash at start-up, and the about
// box, which is the same form.
TEST_F(AppTest, AnyKeyClosesTheSplash) {
    MakeForm("", Qt::Key_Space);
    EXPECT_FALSE(SplashKeyIgnored);
    EXPECT_FALSE(Flash->isVisible());
    EXPECT_TRUE(Form->isVisible());
    for (int key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Escape, Qt::Key_F5}) {
        bool ignored = false;
        WhenShown(Flash, [key, &ignored] {
            QTest::keyClick(Flash, Qt::Key(key));
            if (Flash->isVisible()) {
                ignored = true;
                QTest::mouseClick(Flash->spSkinStdLabel1, Qt::LeftButton);
            }
        });
        Form->About1Click(nullptr);
        EXPECT_FALSE(ignored) << key;
        EXPECT_FALSE(Flash->isVisible());
    }
}

TEST_F(AppTest, MenusCarryTheirCaptions) {
    MakeForm();
    const std::pair<TMenuItem*, const char*> items[] = {
        {Form->NewProject1, "新建工程向导...    Ctrl + W"}, {Form->NewProject2, "新建工程              Ctrl + N"},
        {Form->OpenProject1, "打开工程             Ctrl + O"}, {Form->SaveProject1, "保存工程             Ctrl + S"},
        {Form->Undo1, "撤销           Ctrl + Z"},           {Form->Redo1, "重做           Ctrl + Y"},
        {Form->SwapImage1, "交换图片        F8"},            {Form->Show1, "显示三角形        F4"},
        {Form->Play2, "播放/停止        Ctrl + P"},          {Form->FirstFrame1, "第一帧      Home"},
        {Form->LastFrame1, "最后一帧       End"},            {Form->PreviousFrame1, "上一帧   ["},
        {Form->NextFrame1, "下一帧       ]"},                {Form->Help2, "帮助                       F1"},
        {Form->Morphing2, "变形 图片1 为 图片2"},            {Form->Exportloopmovie1, "输出循环动画"},
    };
    for (const auto& [item, caption] : items) EXPECT_EQ(item->Caption(), caption) << item->Name();
    EXPECT_EQ(Form->SampleItems.size(), 10u);
    EXPECT_EQ(Form->Panel55->title().toStdString(), "输出格式");
    EXPECT_EQ(Form->Button6->Caption(), "播放 / 停止");
}

// The loop mark takes ExportLoop as the private-profile integer reader does
// (leading digits, else 0) and the wizard opens for ShowWizard "1" exactly;
// no setting ever brings up a message.
TEST_F(AppTest, SettingsFileDecidesLoopMarkAndWizard) {
    struct Case {
        const char* ini;
        bool loop, wizard;
    };
    const Case cases[] = {
        {"", false, false},
        {"[Options]\nShowWizard=1\nExportLoop=0\n", false, true},
        {"[Options]\nShowWizard = 1 \nExportLoop = 1\n", true, true},
        {"[Options]\nShowWizard=\" 1\"\nExportLoop= 1\n", true, false},
        {"\xEF\xBB\xBF[Options]\r\nShowWizard=1\r\nExportLoop=1\r\n", true, true},
        {"[Options]\nShowWizard=1x\nExportLoop=1\n", true, false},
        {"[Options]\nShowWizard=01\nExportLoop=2\n", true, false},
        {"[Options]\nShowWizard=true\nExportLoop=-1\n", true, false},
        {"[Options]\nShowWizard=1\nExportLoop=\" 1\"\n", true, true},
        {"[Options]\nExportLoop=1x\n", true, false},
        {"[Options]\nExportLoop=\" 7\"\n", true, false},
        {"[Options]\nExportLoop=\"-1\"\n", true, false},
        {"[Options]\nShowWizard=1\nExportLoop=abc\n", false, true},
        {"[Options]\nShowWizard=1\nExportLoop=\n", false, true},
    };
    CloseWizardAtOnce = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Dialogs.Clear();
        MakeForm(c.ini);
        QTest::qWait(30);
        EXPECT_EQ(Form->Exportloopmovie1->Checked(), c.loop);
        EXPECT_EQ(WizardShowings, c.wizard ? 1 : 0);
        EXPECT_FALSE(Form->Timer2->Enabled());
        EXPECT_TRUE(Dialogs.Texts().empty());
        Custom.reset();
        Form.reset();
        Splash.reset();
    }
}

TEST_F(AppTest, WizardTimerOpensTheWizardOnceAfterStart) {
    CloseWizardAtOnce = true;
    MakeForm("[Options]\nShowWizard=1\n");
    QTest::qWait(100);
    EXPECT_EQ(WizardShowings, 1);
    EXPECT_TRUE(WizardOverMain);
    EXPECT_FALSE(Form->Timer2->Enabled());
    EXPECT_FALSE(Wiz->isVisible());
}

// ---------------------------------------------------------------- import

TEST_F(AppTest, ImportingBothPicturesEnablesTheWindow) {
    MakeForm();
    const std::string first = Picture("Face One.BMP", 640, 480, 0);
    Import(0, first);
    EXPECT_EQ(Form->ImageFile1, first);  // the case is kept for opening
    EXPECT_EQ(Dialogs.Log.at(0).Kind, "open");
    EXPECT_EQ(Dialogs.Log.at(0).Request.Filter, kPictureFilter);
    EXPECT_EQ(Form->ComboBox4->Item(0), "640x480 样本图片1    ");
    EXPECT_EQ(Form->ComboBox4->Item(1), "0x0 样本图片2    ");
    EXPECT_EQ(Form->ComboBox4->Item(2), "320x240 平均值 ");
    EXPECT_EQ(Form->TrackBar1->Position(), 25);
    EXPECT_EQ(Form->spSkinStdLabel1->Caption(), "25 / ");
    EXPECT_DOUBLE_EQ(Form->MorphView1->Position, 176.0);
    EXPECT_EQ(Form->UndoList.size(), 1u);
    EXPECT_TRUE(Form->MorphView2->isEnabled());
    EXPECT_TRUE(Form->Button14->isEnabled());
    EXPECT_TRUE(Form->Undo1->Enabled());
    EXPECT_TRUE(Form->Redo1->Enabled());
    EXPECT_TRUE(Form->Play2->Enabled());

    Form->Edit1->SetText("7");
    Import(1, Picture("two.png.bmp", 800, 600, 1));
    EXPECT_EQ(Form->TrackBar1->Position(), 3);
    EXPECT_EQ(Form->ComboBox4->Item(2), "720x540 平均值 ");
    EXPECT_EQ(Form->ms[2]->Caption(), "720x540 平均值 ");
    EXPECT_EQ(Form->UndoList.size(), 2u);
    EXPECT_EQ(Form->MorphView1->Cylinder.GetWidth(), 640);
    EXPECT_EQ(Form->MorphView3->Cylinder.GetWidth(), 800);
    EXPECT_TRUE(Dialogs.Texts().empty());

    // A cancelled dialog imports nothing.
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    EXPECT_EQ(Form->UndoList.size(), 2u);
}

TEST_F(AppTest, AFailedImportChangesNothing) {
    MakeForm();
    const std::string bad = Dir.path().toStdString() + "/broken.jpg";
    {
        std::ofstream f(bad);
        f << "not a picture at all";
    }
    Import(0, bad);
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_NE(Dialogs.Texts()[0].find(bad), std::string::npos);
    EXPECT_TRUE(Form->ImageFile1.empty());
    EXPECT_TRUE(Form->UndoList.empty());
    EXPECT_FALSE(Form->MorphView2->isEnabled());
    EXPECT_FALSE(Form->Undo1->Enabled());
    EXPECT_EQ(Form->TrackBar1->Position(), 1);
    EXPECT_EQ(Form->ComboBox4->Item(0), "0x0 样本图片1    ");

    // With a picture imported: a missing file, and a picture wider than the
    // GL takes as a texture. Neither the picture view nor the result view
    // changes.
    Import(0, Picture("good.bmp", 100, 80));
    ASSERT_LT(MaxTextureSide(), 16400);
    const std::string wide = Picture("wide.bmp", 16400, 2);
    for (const std::string& path : {Dir.path().toStdString() + "/GOOD.bmp", wide}) {
        Dialogs.Clear();
        Import(0, path);
        ASSERT_EQ(Dialogs.Texts().size(), 1u) << path;
        EXPECT_EQ(Dialogs.Texts()[0], "无法读取图片: " + path);
        EXPECT_EQ(Form->ImageFile1, Dir.path().toStdString() + "/good.bmp");
        EXPECT_EQ(Form->UndoList.size(), 1u);
        EXPECT_EQ(Form->MorphView2->Cylinder.GetWidth(), 100);
        EXPECT_EQ(Form->MorphView2->SlotFile0, Form->ImageFile1);
        EXPECT_EQ(Form->MorphView1->Cylinder.Range->Slots[0].GetWidth(), 100);
        EXPECT_EQ(Form->MorphView1->SlotFile0, Form->ImageFile1);
    }
}

// The picture is read once for both of its views: a file that changes
// after the picture view has taken it (here from the zoom list's change
// handler, which the import runs in between) cannot leave the result view
// without it.
TEST_F(AppTest, ImportLoadsBothViewsFromOneReading) {
    MakeForm();
    const std::string path = Picture("changing.bmp", 120, 90);
    const TNotifyEvent original = Form->ComboBox1->OnChange;
    bool spoilt = false;
    Form->ComboBox1->OnChange = [&](TObject* s) {
        if (!spoilt) {
            std::ofstream(path, std::ios::trunc) << "no longer a picture";
            spoilt = true;
        }
        original(s);
    };
    Import(0, path);
    EXPECT_TRUE(spoilt);
    EXPECT_TRUE(Dialogs.Texts().empty());
    EXPECT_EQ(Form->ImageFile1, path);
    EXPECT_EQ(Form->MorphView2->Cylinder.GetWidth(), 120);
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->Slots[0].GetWidth(), 120);
    EXPECT_EQ(Form->MorphView1->SlotFile0, path);
    EXPECT_EQ(Form->UndoList.size(), 1u);
}

// ---------------------------------------------------------------- point editing

TEST_F(AppTest, EditingIsRefusedWhileThePartnerPictureIsMissing) {
    MakeForm();
    Import(0, Picture("one.bmp", 400, 300));
    TMorphView* v = Form->MorphView2;
    const QPoint p = ViewPos(v, 200, 150);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        Dialogs.Clear();
        Click(v, p, b);
        ASSERT_EQ(Dialogs.Texts().size(), 1u);
        EXPECT_EQ(Dialogs.Texts()[0], "请输入图片 2         ");
    }
    Dialogs.Clear();
    QTest::mouseDClick(v, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_GE(Dialogs.Texts().size(), 1u);
    EXPECT_EQ(Points(v), 4);
    EXPECT_EQ(Form->UndoList.size(), 1u);

    // The zoom tool is never refused.
    Dialogs.Clear();
    Form->Zoom1->click();
    const double before = v->Zoom;
    Click(v, p);
    EXPECT_TRUE(Dialogs.Texts().empty());
    EXPECT_GT(v->Zoom, before);

    // Picture 2 alone: its view refuses with the other text.
    Custom.reset();
    Form.reset();
    Splash.reset();
    MakeForm();
    Import(1, Picture("two.bmp", 300, 200));
    Dialogs.Clear();
    Click(Form->MorphView3, ViewPos(Form->MorphView3, 150, 100));
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_EQ(Dialogs.Texts()[0], "请输入图片 1         ");
    EXPECT_EQ(Points(Form->MorphView3), 4);
}

TEST_F(AppTest, AddedPointGetsItsPartnerAtTheSameRelativePlace) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    ASSERT_DOUBLE_EQ(a->Zoom, 1.0);
    const std::size_t records = Form->UndoList.size();
    Click(a, ViewPos(a, 100, 75));
    ASSERT_EQ(Points(a), 5);
    ASSERT_EQ(Points(b), 5);
    EXPECT_NEAR(a->Line.Points[4].X, 100, 0.5);
    EXPECT_NEAR(a->Line.Points[4].Y, 75, 0.5);
    EXPECT_NEAR(b->Line.Points[4].X, 200, 1.0);
    EXPECT_NEAR(b->Line.Points[4].Y, 150, 1.0);
    EXPECT_EQ(b->Line.Points[4].X, std::trunc(b->Line.Points[4].X));  // whole pixels
    EXPECT_EQ(Form->UndoList.size(), records + 1);
    EXPECT_EQ(Form->MorphView1->Cylinder.GetPointCount(), 5);

    // A point on the picture's very corner still gets its partner.
    Click(a, ViewPos(a, 400, 300));
    EXPECT_EQ(Points(a), 6);
    EXPECT_EQ(Points(b), 6);
    EXPECT_EQ(b->Line.Points[5], MPoint(800, 600));
}

TEST_F(AppTest, CarryDropAndDeleteKeepThePairs) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    Click(a, ViewPos(a, 100, 75));
    Click(b, ViewPos(b, 600, 450));
    ASSERT_EQ(Points(a), 6);
    const MPoint partner = b->Line.Points[4];
    std::size_t records = Form->UndoList.size();

    // Pick up point 4 of picture 1: no record.
    Click(a, ViewPos(a, 100, 75));
    EXPECT_EQ(a->MovePoint, 1);
    EXPECT_EQ(a->SelectPoint, 4);
    EXPECT_EQ(Form->UndoList.size(), records);
    // Carry it and put it down: one record, the partner stays.
    MoveTo(a, ViewPos(a, 150, 120));
    EXPECT_EQ(b->SelectPoint, 4);  // the partner is shown as selected
    Click(a, ViewPos(a, 150, 120));
    EXPECT_EQ(a->MovePoint, -1);
    EXPECT_NEAR(a->Line.Points[4].X, 150, 0.5);
    EXPECT_NEAR(a->Line.Points[4].Y, 120, 0.5);
    EXPECT_EQ(b->Line.Points[4], partner);
    EXPECT_EQ(Form->UndoList.size(), ++records);

    // A right click on an empty spot changes nothing and records nothing.
    Click(b, ViewPos(b, 50, 500), Qt::RightButton);
    EXPECT_EQ(Points(a), 6);
    EXPECT_EQ(Form->UndoList.size(), records);

    // A right click on point 5 of picture 2 deletes it in both.
    const MPoint keep = a->Line.Points[4];
    Click(b, ViewPos(b, 600, 450), Qt::RightButton);
    EXPECT_EQ(Points(a), 5);
    EXPECT_EQ(Points(b), 5);
    EXPECT_EQ(a->Line.Points[4], keep);
    EXPECT_EQ(Form->UndoList.size(), ++records);

    // The delete tool deletes with the left button too.
    Form->Hot2->click();
    Click(a, ViewPos(a, 150, 120));
    EXPECT_EQ(Points(a), 4);
    EXPECT_EQ(Points(b), 4);
    EXPECT_EQ(Form->UndoList.size(), ++records);
}

TEST_F(AppTest, HoverShowsThePartnerAndBlinksBoth) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    Click(a, ViewPos(a, 100, 75));
    MoveTo(a, ViewPos(a, 300, 200));
    MoveTo(a, ViewPos(a, 100, 75));
    EXPECT_EQ(a->SelectPoint, 4);
    EXPECT_EQ(b->SelectPoint, 4);
    EXPECT_TRUE(a->BlinkTimer->isActive());
    EXPECT_TRUE(b->BlinkTimer->isActive());
    MoveTo(a, ViewPos(a, 300, 200));
    EXPECT_EQ(a->SelectPoint, -1);
    EXPECT_EQ(b->SelectPoint, -1);
    EXPECT_FALSE(a->BlinkTimer->isActive());
    EXPECT_FALSE(b->BlinkTimer->isActive());
}

// A right press off the picture, after the mouse rested on a point, used to
// delete the partner alone (the hover result was taken for a deletion).
TEST_F(AppTest, APressOffThePictureNeverDeletesInOnePictureOnly) {
    MakeForm();
    Import(0, Picture("one.bmp", 200, 150));
    Import(1, Picture("two.bmp", 200, 150, 1));
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    Form->ComboBox1->SetItemIndex(7);  // 100 %: the picture is smaller than the view
    Settle();
    Click(a, ViewPos(a, 100, 75));
    ASSERT_EQ(Points(b), 5);
    MoveTo(a, ViewPos(a, 100, 75));
    ASSERT_EQ(a->SelectPoint, 4);
    const QPoint off = ViewPos(a, -10, 75);
    ASSERT_GE(off.x(), 0);
    QTest::mouseClick(a, Qt::RightButton, Qt::NoModifier, off);
    Settle();
    EXPECT_EQ(Points(a), 5);
    EXPECT_EQ(Points(b), 5);
    Form->Hot2->click();
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, off);
    Settle();
    EXPECT_EQ(Points(a), 5);
    EXPECT_EQ(Points(b), 5);
}

TEST_F(AppTest, ACarriedPointEndsOnUndoRedoAndImport) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    Click(a, ViewPos(a, 100, 75));
    Click(a, ViewPos(a, 200, 150));
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"undo", [&] { QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier); }},
        {"redo", [&] { QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier); }},
        {"import", [&] { Import(1, Picture("three.bmp", 640, 480, 1)); }},
    };
    int spot = 0;
    for (const Step& s : steps) {
        Click(a, ViewPos(a, 100, 75));
        ASSERT_EQ(a->MovePoint, 1) << s.name;
        s.run();
        EXPECT_EQ(a->MovePoint, -1) << s.name;
        EXPECT_EQ(Points(a), Points(Form->MorphView3)) << s.name;
        // The next left click adds a pair rather than putting a stale point down.
        const int before = Points(a);
        Click(a, ViewPos(a, 300, 30 + 40 * spot++));
        EXPECT_EQ(Points(a), before + 1) << s.name;
        EXPECT_EQ(Points(Form->MorphView3), before + 1) << s.name;
        QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
        Settle();
    }
}

// ---------------------------------------------------------------- undo and redo

TEST_F(AppTest, UndoAndRedoStepThroughWholeRecords) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    Form->UndoList.clear();  // start the table from A
    Click(a, ViewPos(a, 50, 50));    // A
    Click(a, ViewPos(a, 150, 50));   // B
    Click(a, ViewPos(a, 250, 50));   // C
    ASSERT_EQ(Form->UndoList.size(), 3u);
    const MorphVector A = Form->UndoList[0], B = Form->UndoList[1];

    Form->Undo1->Click();
    EXPECT_EQ(a->Line, B.Line1);
    EXPECT_EQ(b->Line, B.Line2);
    EXPECT_EQ(Form->RedoList.size(), 1u);
    Form->Undo1->Click();
    EXPECT_EQ(a->Line, A.Line1);
    EXPECT_EQ(Points(b), 5);
    EXPECT_EQ(Form->RedoList.size(), 2u);
    EXPECT_EQ(Form->MorphView1->Cylinder.GetPointCount(), 5);
    Form->Redo1->Click();
    EXPECT_EQ(a->Line, B.Line1);
    EXPECT_EQ(Form->UndoList.size(), 2u);
    Click(a, ViewPos(a, 350, 50));  // D
    EXPECT_EQ(Form->UndoList.size(), 3u);
    EXPECT_TRUE(Form->RedoList.empty());
    EXPECT_TRUE(Form->Redo1->Enabled());
    const MLine D = a->Line;
    Form->Redo1->Click();
    EXPECT_EQ(a->Line, D);

    // Undo until the list is empty: only the corners stay, Undo1 goes off.
    for (int i = 0; i < 3; ++i) QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Form->UndoList.empty());
    EXPECT_EQ(Points(a), 4);
    EXPECT_EQ(Points(b), 4);
    EXPECT_FALSE(Form->Undo1->Enabled());
    EXPECT_TRUE(Form->Redo1->Enabled());
    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);  // nothing left: nothing happens
    EXPECT_EQ(Form->RedoList.size(), 3u);
    QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(a->Line, A.Line1);
    EXPECT_TRUE(Form->Undo1->Enabled());
    // The morph type, frame count and zoom are not part of a record.
    EXPECT_TRUE(Form->Morphing2->Checked());
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 7);
}

// A record taken before a re-import can hold a crop larger than the picture
// imported since: restoring it fits the crop to the picture in the slot.
TEST_F(AppTest, UndoAcrossAReimportFitsTheCropToThePicture) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    MAdjust crop;
    crop.Params[kParamCropLeft] = 300;
    crop.Params[kParamCropTop] = 200;
    crop.Params[kParamCropRight] = 50;
    crop.Params[kParamCropBottom] = 40;
    a->SetCrop(0, crop, Form->MorphView3->Line);
    Form->MorphView1->SetCrop(0, crop);
    Form->PushUndoSnapshot();
    ASSERT_EQ(a->Cylinder.GetWidth(), 50);
    Import(0, Picture("small.bmp", 120, 90));
    ASSERT_EQ(a->Cylinder.GetWidth(), 120);
    Form->Undo1->Click();
    const CImage& slot = a->Cylinder.Range->Slots[0];
    for (int k = kParamCropLeft; k <= kParamCropBottom; ++k) EXPECT_EQ(a->Line.Params[k], slot.Adjust.Params[k]) << k;
    EXPECT_LE(a->Line.Params[kParamCropLeft] + a->Line.Params[kParamCropRight], 119);
    EXPECT_LE(a->Line.Params[kParamCropTop] + a->Line.Params[kParamCropBottom], 89);
    EXPECT_GT(a->Cylinder.GetWidth(), 0);
    EXPECT_EQ(Points(a), Points(Form->MorphView3));
    Form->Redo1->Click();
    EXPECT_EQ(a->Cylinder.GetWidth(), 120);
}

// ---------------------------------------------------------------- playback

TEST_F(AppTest, PlaybackRunsBackAndForth) {
    MakeForm();
    ImportPair();
    Form->Edit1->SetText("4");
    EXPECT_EQ(Form->TrackBar1->Max(), 4);
    QTest::keyClick(Form.get(), Qt::Key_Home);
    ASSERT_EQ(Form->TrackBar1->Position(), 1);
    std::vector<int> frames;
    for (int i = 0; i < 8; ++i) {
        Form->Timer1Timer(Form->Timer1);
        frames.push_back(Form->TrackBar1->Position());
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 3, 2, 1, 2, 3}));
    EXPECT_EQ(Form->spSkinStdLabel1->Caption(), "3 / ");
    EXPECT_DOUBLE_EQ(Form->MorphView1->Position, 216.0);  // 3 x 360 / 5

    // The play button runs the 40 ms timer; the next press stops it.
    QTest::mouseClick(Form->Button6, Qt::LeftButton);
    EXPECT_TRUE(Form->Timer1->Enabled());
    QTest::qWait(200);
    QTest::keyClick(Form.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(Form->Timer1->Enabled());

    // Frame keys stop at the ends.
    QTest::keyClick(Form.get(), Qt::Key_End);
    EXPECT_EQ(Form->TrackBar1->Position(), 4);
    QTest::keyClick(Form.get(), Qt::Key_BracketRight);
    EXPECT_EQ(Form->TrackBar1->Position(), 4);
    QTest::keyClick(Form.get(), Qt::Key_BracketLeft);
    EXPECT_EQ(Form->TrackBar1->Position(), 3);
}

TEST_F(AppTest, FrameCountChangesMoveTheResultView) {
    MakeForm();
    ImportPair();
    struct Case {
        const char* text;
        int max, value;
        double position;
    };
    // The slider stands at 25 of 50 after the import.
    const Case cases[] = {
        {"50", 50, 25, 176},
        {"10", 10, 10, 327},  // 10 x 360 / 11
        {"1", 10, 10, 327},   // counts of 1 and less are not taken
        {"0", 10, 10, 327},
        {"-5", 10, 10, 327},
        {"2", 2, 2, 240},
        {"100", 100, 2, 7},   // the value stays: the position still follows the count
        {"2000000000", 2000000000, 2, 0},
    };
    for (const Case& c : cases) {
        Form->Edit1->SetText(c.text);
        EXPECT_EQ(Form->TrackBar1->Max(), c.max) << c.text;
        EXPECT_EQ(Form->TrackBar1->Position(), c.value) << c.text;
        EXPECT_DOUBLE_EQ(Form->MorphView1->Position, c.position) << c.text;
    }
    // The last frame never reaches the target's own place.
    for (int count : {2, 50, 358, 359, 360, 1000, 2147483647}) {
        EXPECT_LT(TForm1::FramePosition(count, count), 359.0) << count;
        EXPECT_GE(TForm1::FramePosition(1, count), 0.0);
    }
    // While the field holds no number (emptied, a lone minus sign, a letter
    // refused as it is typed) the slider keeps its count, without a word.
    Dialogs.Clear();
    Form->Edit1->Editor()->setFocus();
    Form->Edit1->Editor()->selectAll();
    QTest::keyClick(Form->Edit1->Editor(), Qt::Key_Backspace);
    QTest::keyClicks(Form->Edit1->Editor(), "-x");
    EXPECT_EQ(Form->Edit1->Text(), "-");
    // "=" zooms the views in (the form's key) and types nothing.
    const double zoom = Form->MorphView2->Zoom;
    QTest::keyClick(Form->Edit1->Editor(), Qt::Key_Equal);
    EXPECT_EQ(Form->Edit1->Text(), "-");
    EXPECT_GT(Form->MorphView2->Zoom, zoom);
    EXPECT_TRUE(Dialogs.Texts().empty());
    EXPECT_EQ(Form->TrackBar1->Max(), 2000000000);
}

// ---------------------------------------------------------------- output size and morph type

TEST_F(AppTest, SizeMenuAndListAgree) {
    MakeForm();
    ImportPair();
    Form->ms[4]->Action()->trigger();
    EXPECT_EQ(Form->ComboBox4->ItemIndex(), 4);
    EXPECT_TRUE(Form->ms[4]->Checked());
    EXPECT_FALSE(Form->ms[0]->Checked());
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, 4);
    EXPECT_EQ(Form->MorphView1->Cylinder.GetWidth(), 352);
    Form->ms[2]->Action()->trigger();
    EXPECT_EQ(Form->MorphView1->Cylinder.GetWidth(), 600);
    EXPECT_EQ(Form->MorphView1->Cylinder.GetHeight(), 450);

    Form->WarpingImage21->Action()->trigger();
    EXPECT_TRUE(Form->WarpingImage21->Checked());
    EXPECT_FALSE(Form->Morphing2->Checked());
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->MorphType, 2);
    Form->Morphing2->Action()->trigger();
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->MorphType, 0);
    EXPECT_FALSE(Form->WarpingImage21->Checked());
}

TEST_F(AppTest, CustomSizeDialogKeepsTheAspectAndSetsTheSize) {
    MakeForm();
    Import(0, Picture("one.bmp", 640, 480));
    Import(1, Picture("two.bmp", 320, 200, 1));
    WhenShown(Custom.get(), [&] {
        EXPECT_EQ(Custom->windowTitle().toStdString(), "自设大小");
        EXPECT_EQ(Custom->Edit1->Text(), "640");
        EXPECT_EQ(Custom->Edit2->Text(), "480");
        EXPECT_TRUE(Custom->spSkinCheckRadioBox1->Checked());
        Custom->Edit1->Editor()->clear();
        QTest::keyClicks(Custom->Edit1->Editor(), "320");
        EXPECT_EQ(Custom->Edit2->Text(), "240");
        Custom->Edit2->Editor()->clear();
        QTest::keyClicks(Custom->Edit2->Editor(), "100");
        EXPECT_EQ(Custom->Edit1->Text(), "133");
        // 0 beeps and keeps the dialog open.
        Custom->spSkinCheckRadioBox1->SetChecked(false);
        Custom->Edit1->SetText("500");
        Custom->Edit2->SetText("0");
        QTest::mouseClick(Custom->spSkinButton1, Qt::LeftButton);
        EXPECT_TRUE(Custom->isVisible());
        EXPECT_EQ(Dialogs.Log.back().Kind, "beep");
        Custom->Edit2->SetText("300");
        QTest::mouseClick(Custom->spSkinButton1, Qt::LeftButton);
    });
    Form->ms[7]->Action()->trigger();
    EXPECT_FALSE(Custom->isVisible());
    EXPECT_EQ(Form->ComboBox4->Item(7), "500x300 自定义大小... ");
    EXPECT_EQ(Form->ms[7]->Caption(), "500x300 自定义大小... ");
    EXPECT_TRUE(Form->ms[7]->Checked());
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, 7);
    EXPECT_EQ(Form->MorphView1->Cylinder.GetWidth(), 500);

    Form->ms[0]->Action()->trigger();
    EXPECT_EQ(Form->ComboBox4->Item(7), "自定义大小... ");
    EXPECT_EQ(Form->MorphView1->Cylinder.GetWidth(), 640);
}

TEST_F(AppTest, CustomSizeCancelShowsTheSizeInForce) {
    MakeForm();
    ImportPair();
    // The list opened on entry 3 and then set to custom: Cancel goes back to 3.
    Form->ComboBox4->SetItemIndex(3);
    Form->ComboBox4DropDown(nullptr);
    WhenShown(Custom.get(), [&] { QTest::mouseClick(Custom->spSkinButton2, Qt::LeftButton); });
    Form->ComboBox4->SetItemIndex(7);
    EXPECT_EQ(Form->ComboBox4->ItemIndex(), 3);
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, 3);
    // From the menu with the list never opened on it: the entry in force
    // again, not the entry remembered by an old drop-down (0).
    Form->ComboBox4->Tag = 0;
    WhenShown(Custom.get(), [&] { QTest::keyClick(Custom.get(), Qt::Key_Escape); });
    Form->ms[7]->Action()->trigger();
    EXPECT_EQ(Form->ComboBox4->ItemIndex(), 3);
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, 3);
}

TEST_F(AppTest, CustomSizeRefusesSizesBeyondTheRendererAndNeedsABaseToCouple) {
    MakeForm();
    // No pictures: the base size is 0, so the edits are independent.
    WhenShown(Custom.get(), [&] {
        EXPECT_EQ(Custom->BaseWidth, 0);
        Custom->Edit1->Editor()->clear();
        QTest::keyClicks(Custom->Edit1->Editor(), "640");
        EXPECT_EQ(Custom->Edit2->Text(), "0");
        Custom->Edit2->SetText("2000000");
        QTest::mouseClick(Custom->spSkinButton1, Qt::LeftButton);
        EXPECT_TRUE(Custom->isVisible());
        ASSERT_FALSE(Dialogs.Texts().empty());
        EXPECT_NE(Dialogs.Texts().back().find(IntToStr(OffscreenFrame::MaxSide())), std::string::npos);
        Custom->Edit2->SetText("-5");
        QTest::mouseClick(Custom->spSkinButton1, Qt::LeftButton);
        EXPECT_TRUE(Custom->isVisible());
        QTest::mouseClick(Custom->spSkinButton2, Qt::LeftButton);
    });
    Form->msClick(7);
    EXPECT_EQ(Form->ComboBox4->ItemIndex(), 0);
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, 0);
}

// ---------------------------------------------------------------- no picture

// Without pictures every size is 0: best fit, the bars and the zoom keys
// must not divide by it nor turn an infinite or undefined zoom into a
// whole number.
TEST_F(AppTest, ZoomKeysAndBestFitWithoutPictures) {
    MakeForm();
    for (int key : {Qt::Key_0, Qt::Key_Minus, Qt::Key_Equal, Qt::Key_Q, Qt::Key_W, Qt::Key_H, Qt::Key_A})
        QTest::keyClick(Form.get(), Qt::Key(key));
    EXPECT_EQ(Form->MorphView1->Mode, kModeAddPoint);
    EXPECT_TRUE(Form->Hot1->Down());
    Form->ComboBox3->SetItemIndex(1);
    Form->ComboBox3->SetItemIndex(2);
    Form->ComboBox3->SetItemIndex(0);
    for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) {
        EXPECT_TRUE(std::isfinite(v->Zoom));
        EXPECT_GT(v->Zoom, 0);
    }
    for (TScrollBar* b : {Form->ScrollBar1, Form->ScrollBar2, Form->ScrollBar5})
        EXPECT_LE(b->Position(), 100);
    EXPECT_TRUE(Dialogs.Texts().empty());
}

TEST_F(AppTest, ZoomListsMirrorAndKeysZoomAllViews) {
    MakeForm();
    ImportPair();
    Form->ComboBox1->SetItemIndex(4);  // 50 %
    for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3})
        EXPECT_NEAR(v->Zoom, 0.5, 1e-6);
    for (TComboBox* l : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3}) EXPECT_EQ(l->Text(), "50%");
    Form->ComboBox1->SetItemIndex(7);  // 100 %
    QTest::keyClick(Form.get(), Qt::Key_Equal);
    for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3}) EXPECT_NEAR(v->Zoom, 1.1, 1e-9);
    for (TComboBox* l : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3}) EXPECT_EQ(l->Text(), "110%");
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 7);
}

// ---------------------------------------------------------------- what the views show

// Picture 1 is warm (red to the right), picture 2 cool (blue): the result
// at the middle frame is a blend of both, different from either picture.
TEST_F(AppTest, ResultViewShowsTheMorphOfBothPictures) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    for (auto [x, y] : {std::pair{100, 75}, {300, 75}, {200, 220}}) Click(a, ViewPos(a, x, y));
    ASSERT_EQ(Points(Form->MorphView3), 7);
    Form->ComboBox3->SetItemIndex(0);
    Settle();
    auto centre = [](TMorphView* v) {
        const QImage shot = v->grabFramebuffer();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    const QColor one = centre(Form->MorphView2), two = centre(Form->MorphView3), mid = centre(Form->MorphView1);
    EXPECT_GT(one.red(), one.blue());
    EXPECT_GT(two.blue(), two.red());
    EXPECT_GT(mid.blue(), one.blue() + 20);
    EXPECT_LT(mid.blue(), two.blue() - 20);
    EXPECT_GT(mid.red(), two.red() + 10);
    EXPECT_LT(mid.red(), one.red() - 10);
    // At the first frame the result is close to picture 1.
    QTest::keyClick(Form.get(), Qt::Key_Home);
    const QColor first = centre(Form->MorphView1);
    EXPECT_LT(first.blue(), mid.blue());
    // The result fits its view: no scroll bars are shown.
    EXPECT_FALSE(Form->ScrollBar5->isVisible());
    EXPECT_FALSE(Form->ScrollBar6->isVisible());
    if (const char* dir = std::getenv("MORPH_SCREENSHOT_DIR")) {
        QTest::keyClick(Form.get(), Qt::Key_End);
        QTest::keyClick(Form.get(), Qt::Key_BracketLeft);
        for (int i = 0; i < 20; ++i) QTest::keyClick(Form.get(), Qt::Key_BracketLeft);
        // The views draw in windows of their own, which a widget grab
        // leaves out: they are painted in where they are.
        QImage shot = Form->grab().toImage();
        QPainter painter(&shot);
        for (TMorphView* v : {Form->MorphView1, Form->MorphView2, Form->MorphView3})
            painter.drawImage(v->mapTo(Form.get(), QPoint(0, 0)), v->grabFramebuffer());
        painter.end();
        shot.save(QString::fromUtf8(dir) + "/main-window.png");
    }
}

// After a close every view shows exactly what it showed at start-up (no
// picture, nothing of the old mesh, shown or not, whatever output size was
// in force), and the frame counter reads as at start-up.
TEST_F(AppTest, ClosingShowsEveryViewAsAtStartUp) {
    MakeForm();
    TMorphView* const views[3] = {Form->MorphView1, Form->MorphView2, Form->MorphView3};
    auto shots = [&] {
        std::vector<QImage> s;
        for (TMorphView* v : views) s.push_back(v->grabFramebuffer());
        return s;
    };
    auto counter = [&] { return Form->spSkinStdLabel1->Caption() + "|" + Form->Edit1->Text(); };
    const std::vector<QImage> atStart = shots();
    const std::string counterAtStart = counter();
    EXPECT_EQ(counterAtStart, "25/|50");
    for (bool mesh : {false, true}) {
        for (int entry = kSizePicture1; entry <= kSizeCustom; ++entry) {
            SCOPED_TRACE(std::string(mesh ? "mesh shown" : "mesh hidden") + ", size entry " + std::to_string(entry));
            ImportPair();
            Click(Form->MorphView2, ViewPos(Form->MorphView2, 120, 90));
            if (mesh) Form->Show1->Click();
            if (entry == kSizeCustom)
                ASSERT_TRUE(ChooseCustomSize(*Form, *Custom, 500, 300));
            else
                Form->ms[entry]->Action()->trigger();
            ASSERT_EQ(Form->MorphView1->Cylinder.Range->SizeMode, entry);
            Form->Edit1->SetText("40");
            Form->TrackBar1->SetPosition(20);
            Settle();
            const std::vector<QImage> open = shots();
            Dialogs.Answers.push_back(MsgResult::No);
            Form->CloseProject1Click(nullptr);
            Settle();
            const std::vector<QImage> closed = shots();
            for (int i = 0; i < 3; ++i) {
                const QPoint c(closed[i].width() / 2, closed[i].height() / 2);
                EXPECT_NE(open[i].pixel(c), atStart[i].pixel(c)) << "view " << i + 1 << " showed no picture";
                EXPECT_TRUE(closed[i] == atStart[i]) << "view " << i + 1;
            }
            EXPECT_EQ(counter(), counterAtStart);
            EXPECT_EQ(Form->TrackBar1->Max(), 50);
            EXPECT_EQ(Form->TrackBar1->Position(), 1);
            if (mesh) Form->Show1->Click();
        }
    }
}

// A frame saved through the save dialog into a folder that cannot be
// written: a message naming the file, and nothing written. (Root may write
// into a folder without write permission: there the frame is written, and
// nothing is said.)
TEST_F(AppTest, SavingAFrameIntoAFolderThatCannotBeWrittenSaysSo) {
    MakeForm();
    ImportPair();
    const std::string readOnly = Dir.filePath("read-only").toStdString();
    QDir().mkpath(QString::fromStdString(readOnly));
    QFile::setPermissions(QString::fromStdString(readOnly), QFile::ReadOwner | QFile::ExeOwner);
    QtDialogs real;
    SetAppDialogs(&real);
    const struct {
        std::string Folder;
        bool Writable;
    } cases[] = {{readOnly, geteuid() == 0}, {"/proc", false}};
    for (const auto& [folder, writable] : cases) {
        SCOPED_TRACE(folder);
        const std::string target = folder + "/frame.png";
        std::string seen;
        // Answers the real save dialog by typing the name, then reads the
        // message, if one comes.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(target));
                QTest::keyClick(name, Qt::Key_Return);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen = box->text().toStdString();
                box->accept();
            }
        });
        answer.start(20);
        QTest::mouseClick(Form->Button5, Qt::LeftButton);
        answer.stop();
        if (writable) {
            EXPECT_TRUE(FileExists(target));
            EXPECT_EQ(seen, "");
        } else {
            EXPECT_FALSE(FileExists(target));
            EXPECT_EQ(seen, "无法保存画面: 无法创建文件 \"" + target + "\"");
        }
    }
    SetAppDialogs(&Dialogs);
    QFile::setPermissions(QString::fromStdString(readOnly), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(AppTest, ExportLoopMarkIsWrittenToTheSettings) {
    MakeForm();
    const std::string ini = Dir.path().toStdString() + "/config/vedozid/config.ini";
    Import(0, Picture("one.bmp", 40, 30));  // the movie menu needs a picture
    Form->Exportloopmovie1->Action()->trigger();
    EXPECT_TRUE(Form->Exportloopmovie1->Checked());
    EXPECT_EQ(TIniFile(ini).ReadString("Options", "ExportLoop", ""), "1");
    Form->Exportloopmovie1->Action()->trigger();
    EXPECT_EQ(TIniFile(ini).ReadString("Options", "ExportLoop", ""), "0");
    EXPECT_TRUE(Dialogs.Texts().empty());
}

TEST_F(AppTest, PanningCarriesOverToTheMirroredViews) {
    MakeForm();
    ImportPair();
    TMorphView* a = Form->MorphView2;
    QTest::keyClick(Form.get(), Qt::Key_H);
    ASSERT_TRUE(Form->Move->Down());
    ASSERT_EQ(Form->ScrollBar1->Position(), 50);
    const QPoint start(100, 100);
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, start);
    ASSERT_EQ(a->Mode, kModePanning);
    MoveTo(a, start + QPoint(30, 0));
    EXPECT_EQ(Form->ScrollBar1->Position(), 80);
    EXPECT_EQ(a->ScrollX, 80);
    EXPECT_EQ(Form->ScrollBar3->Position(), 80);  // right: picture 2 follows
    EXPECT_EQ(Form->MorphView3->ScrollX, 80);
    EXPECT_EQ(Form->ScrollBar5->Position(), 80);  // top: the result follows
    MoveTo(a, start + QPoint(60, 0));
    EXPECT_EQ(Form->ScrollBar1->Position(), 100);
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 0));
    EXPECT_EQ(a->Mode, kModePan);

    // Without the mirror boxes only the panned view moves.
    Form->LeftRight->SetChecked(false);
    Form->TopBottom->SetChecked(false);
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, start);
    MoveTo(a, start + QPoint(-40, -10));
    EXPECT_EQ(Form->ScrollBar1->Position(), 60);
    EXPECT_EQ(Form->ScrollBar2->Position(), 40);
    EXPECT_EQ(Form->ScrollBar3->Position(), 100);
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, start + QPoint(-40, -10));
}

// ---------------------------------------------------------------- the result follows the output size

// With a fitting zoom in the result's list (best fit, fit width, fit
// height), every way of changing the output size (the list's entries, the
// size menu's items, the custom size) fits the result again exactly as
// choosing that zoom afresh does, bars and mirrored lists included; a
// percentage stays.
TEST_F(AppTest, ResultFitsAgainWhenTheOutputSizeChanges) {
    MakeForm();
    ImportPair();  // 400 x 300 and 800 x 600
    auto bars = [&] {
        std::vector<int> b;
        for (TScrollBar* s : {Form->ScrollBar5, Form->ScrollBar6})
            b.insert(b.end(), {s->isVisible() ? 1 : 0, s->Position(), s->Max(), s->PageSize()});
        return b;
    };
    const struct {
        int Entry;  // of the zoom lists: 0 best fit, 1 fit width, 2 fit height, 7 100 %
        const char* Name;
    } zooms[] = {{0, "best fit"}, {1, "fit width"}, {2, "fit height"}, {7, "100%"}};
    struct Change {
        std::string Name;
        std::function<void()> Run;
    };
    std::vector<Change> changes;
    for (int e = kSizePicture1; e < kSizeCustom; ++e) {
        changes.push_back({"list entry " + std::to_string(e), [this, e] { Form->ComboBox4->SetItemIndex(e); }});
        changes.push_back({"menu item ms" + std::to_string(e + 1), [this, e] { Form->ms[e]->Action()->trigger(); }});
    }
    changes.push_back({"custom size 500 x 300", [this] { ASSERT_TRUE(ChooseCustomSize(*Form, *Custom, 500, 300)); }});
    for (const auto& zoom : zooms) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(zoom.Name) + ", " + change.Name);
            // From an output size far from the new one: a tall custom size,
            // or for the custom size a video size.
            if (&change == &changes.back()) {
                Form->ComboBox4->SetItemIndex(kSizeVcdNtsc);
            } else {
                Form->ComboBox4->SetItemIndex(kSizePicture1);  // off the custom entry, so that it opens
                ASSERT_TRUE(ChooseCustomSize(*Form, *Custom, 90, 1000));
            }
            Form->ComboBox3->SetItemIndex(zoom.Entry);
            Form->ComboBox3Change(Form->ComboBox3);
            Settle();
            const double zoomBefore = Form->MorphView1->Zoom;
            change.Run();
            Settle();
            const double zoomAfter = Form->MorphView1->Zoom;
            const std::vector<int> barsAfter = bars();
            EXPECT_EQ(Form->ComboBox3->ItemIndex(), zoom.Entry);
            EXPECT_EQ(Form->ComboBox1->ItemIndex(), zoom.Entry) << "the mirrored list";
            if (zoom.Entry == 7) {
                EXPECT_DOUBLE_EQ(zoomAfter, 1.0);
                continue;
            }
            Form->ComboBox3Change(Form->ComboBox3);  // the zoom chosen afresh
            Settle();
            EXPECT_NE(Form->MorphView1->Zoom, zoomBefore) << "the new size must fit at another zoom";
            EXPECT_DOUBLE_EQ(zoomAfter, Form->MorphView1->Zoom);
            EXPECT_EQ(barsAfter, bars());
        }
    }
}

// The largest custom sizes the dialog takes (the widest frame the bytes
// allow, and the tallest: one pixel wide, the largest side high) render and
// save a frame; one pixel more, either way, is refused with the limit named.
TEST_F(AppTest, TheLargestCustomSizeTakenMakesAFrame) {
    MakeForm();
    ImportSmallPair();
    const int side = OffscreenFrame::MaxSide();
    ASSERT_GT(side, 0);
    const int rows = int(TBitmap::kMaxPixelBytes / BytesPerRow(side, 24));
    ASSERT_LT(rows, side) << "the frame bytes bind below the side";
    auto choose = [&](int w, int h) {
        Form->ComboBox4->SetItemIndex(kSizePicture1);  // off the custom entry, so that it opens
        Settle();
        Dialogs.Clear();
        const bool taken = ChooseCustomSize(*Form, *Custom, w, h);
        Settle();
        return taken;
    };
    for (const QSize refused : {QSize(side, rows + 1), QSize(side + 1, 1), QSize(1, side + 1)}) {
        SCOPED_TRACE(IntToStr(refused.width()) + " x " + IntToStr(refused.height()));
        EXPECT_FALSE(choose(refused.width(), refused.height()));
        EXPECT_EQ(Dialogs.Texts(), std::vector<std::string>{"输出大小超出限制: 宽和高最多 " + IntToStr(side) +
                                                          ", 每帧最多 512 MB (24 位)"});
    }
    for (const QSize taken : {QSize(side, rows), QSize(1, side)}) {
        SCOPED_TRACE(IntToStr(taken.width()) + " x " + IntToStr(taken.height()));
        ASSERT_TRUE(choose(taken.width(), taken.height()));
        EXPECT_TRUE(Dialogs.Texts().empty());
        EXPECT_EQ(Form->MorphView1->Cylinder.GetWidth(), taken.width());
        EXPECT_EQ(Form->MorphView1->Cylinder.GetHeight(), taken.height());
        const std::string frame = Dir.filePath("largest.bmp").toStdString();
        Dialogs.FileAnswers.push_back({true, frame, 1});
        QTest::mouseClick(Form->Button5, Qt::LeftButton);
        Settle();
        EXPECT_TRUE(Dialogs.Texts().empty());
        // PIL reads the size (ImageMagick's own limits stop below this size).
        const ToolResult pil = RunTool(
            {"/usr/bin/python3", "-c", "import sys; from PIL import Image; print(*Image.open(sys.argv[1]).size)", frame});
        EXPECT_EQ(pil.Out, IntToStr(taken.width()) + " " + IntToStr(taken.height()) + "\n");
        std::remove(frame.c_str());
    }
}

// An output size no frame can be made at is said by every export before
// it asks for a file: 0 x 0 (picture 2 alone, picture 1's size), a side
// beyond the largest frame, a frame of more bytes than one may hold. With
// the average size of the same picture the export asks for its file.
TEST_F(AppTest, AnExportOfNoSizeSaysWhyBeforeItBegins) {
    MakeForm();
    TExport exportForm(Form.get());
    Export = &exportForm;
    struct ExportGone {
        ~ExportGone() { Export = nullptr; }
    } gone;
    Import(1, Picture("two.bmp", 300, 200, 1));
    ASSERT_EQ(Form->ComboBox4->Item(0), "0x0 样本图片1    ");
    const int side = OffscreenFrame::MaxSide();
    ASSERT_GT(side, 0);
    const int rows = int(TBitmap::kMaxPixelBytes / BytesPerRow(side, 24));
    const std::string noSize = "无法输出: 输出大小为 0 x 0。请输入图片 1, 或另选一种输出大小。";
    const std::string beyond = "输出大小超出限制: 宽和高最多 " + IntToStr(side) + ", 每帧最多 512 MB (24 位)";
    // The custom-size dialog refuses the sizes beyond the limit, and no
    // picture this GL can show is that large: they are put in force as the
    // dialog would put them.
    const struct {
        int Width, Height;  // 0: picture 1's size, which is none
        const std::string& Message;
    } cases[] = {
        {0, 0, noSize}, {side + 1, 4, beyond}, {4, side + 1, beyond}, {side, rows + 1, beyond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(IntToStr(c.Width) + " x " + IntToStr(c.Height));
        if (c.Width > 0) Form->ApplyCustomSize(c.Width, c.Height);
        ASSERT_EQ(Form->MorphView1->Cylinder.GetWidth(), c.Width);
        ASSERT_EQ(Form->MorphView1->Cylinder.GetHeight(), c.Height);
        for (TButton* b : {Form->Button12, Form->Button11, Form->Button10, Form->spSkinButton1, Form->spSkinButton4}) {
            SCOPED_TRACE(b->objectName().toStdString());
            Dialogs.Clear();
            ASSERT_TRUE(b->isEnabled());
            QTest::mouseClick(b, Qt::LeftButton);
            Settle();
            ASSERT_EQ(Dialogs.Log.size(), 1u);
            EXPECT_EQ(Dialogs.Log[0].Kind, "message");
            EXPECT_EQ(Dialogs.Log[0].Text, c.Message);
        }
    }
    Form->ComboBox4->SetItemIndex(kSizeAverage);
    Dialogs.Clear();
    QTest::mouseClick(Form->Button12, Qt::LeftButton);  // asks for the file (the answer: cancel)
    Settle();
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(Dialogs.Log[0].Kind, "save");
}

// Project files through the real window: save, decode the bytes with an
// independent reader, open again; damaged and hostile files refused with the
// open project untouched; close.
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "engine/SlotTexture.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Paths.h"
#include "platform/core/Stream.h"
#include "platform/core/SysUtils.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RunTool.h"

namespace {


// An independent reader of the layout, in Python's struct module: prints the
// fields and whether the length formula holds.
const char* kDecoder = R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
o = 0
def i32():
    global o; v = struct.unpack_from('<i', b, o)[0]; o += 4; return v
n = i32()
pairs = [struct.unpack_from('<4f', b, 4 + 16 * k) for k in range(n)]
o = 4 + 16 * n
l1 = i32(); p1 = b[o:o + l1]; o += l1
l2 = i32(); p2 = b[o:o + l2]; o += l2
c1 = i32(); c2 = i32()
codes1 = [i32() for _ in range(c1)]; codes2 = [i32() for _ in range(c2)]
v1 = [i32() for _ in range(9)]; v2 = [i32() for _ in range(9)]
mt = i32(); fc = i32()
print('N', n)
for p in pairs: print('pair', ' '.join('%g' % x for x in p))
print('path1', p1.decode('utf-8')); print('path2', p2.decode('utf-8'))
print('codes1', codes1); print('codes2', codes2)
print('values1', v1); print('values2', v2)
print('type', mt); print('frames', fc)
print('length', len(b) == 100 + 16 * n + l1 + l2 + 4 * (c1 + c2), o == len(b))
)PY";

class ProjectTest : public AppTest {
protected:
    std::string Decode(const std::string& path) {
        const std::string script = Dir.filePath("decode.py").toStdString();
        std::ofstream(script) << kDecoder;
        const ToolResult r = RunTool({"/usr/bin/python3", script, path});
        return r.Out + r.Err;  // a failing decoder's complaint shows in the comparison
    }
    // A crop and colour edits on a picture view, as the dialogs hand them
    // back, and the undo snapshot after them.
    void Edit(TMorphView* view, TMorphView* partner, const MAdjust& a) {
        view->SetCrop(0, a, partner->Line);
        view->SetAdjust(0, a);
        Form->PushUndoSnapshot();
    }
    // A project with points, edits, a crop, a morph type and a frame count.
    void MakeWork() {
        ImportPair();
        Click(Form->MorphView2, ViewPos(Form->MorphView2, 100, 75));
        Click(Form->MorphView2, ViewPos(Form->MorphView2, 250.5, 180.25));
        ASSERT_EQ(Points(Form->MorphView2), 6);
        MAdjust a;
        a.Codes = {kEditGrey, kEditContrast};
        a.Params[kParamContrast] = 20;
        a.Params[kParamCropLeft] = 10;
        a.Params[kParamCropTop] = 5;
        Edit(Form->MorphView2, Form->MorphView3, a);
        Form->WarpingImage21->Click();
        Form->Edit1->SetText("30");
    }
    std::string Save(const std::string& name) {
        const std::string path = Dir.filePath(QString::fromStdString(name)).toStdString();
        Dialogs.FileAnswers.push_back({true, path, 1});
        Form->N3Click(nullptr);
        return path;
    }
    // Opens through the menu; work changed before is not saved.
    void Open(const std::string& path) {
        if (Form->Modified) Dialogs.Answers.push_back(MsgResult::No);
        Dialogs.FileAnswers.push_back({true, path, 1});
        Form->OpenProject1Click(nullptr);
        Settle();
    }
};

}  // namespace

TEST_F(ProjectTest, SaveDecodeAndOpenAgain) {
    MakeForm();
    MakeWork();
    const MLine line1 = Form->MorphView2->Line, line2 = Form->MorphView3->Line;
    const std::string path = Save("work.mph");
    EXPECT_EQ(Form->ProjectFile, path);

    const std::string fields = Decode(path);
    EXPECT_NE(fields.find("N 6\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("path1 " + Form->ImageFile1 + "\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("codes1 [2, 9]\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("codes2 []\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("values1 [0, 0, 0, 0, 20, 10, 5, 0, 0]\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("type 2\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("frames 30\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("length True True"), std::string::npos) << fields;
    // Points stored exactly as held.
    char pair[128];
    std::snprintf(pair, sizeof pair, "pair %g %g %g %g\n", double(line1.Points[5].X), double(line1.Points[5].Y),
                  double(line2.Points[5].X), double(line2.Points[5].Y));
    EXPECT_NE(fields.find(pair), std::string::npos) << fields;

    // Other work, then the project again.
    Form->CloseProject1Click(nullptr);
    ImportPair();
    Open(path);
    EXPECT_EQ(Form->ProjectFile, path);
    ASSERT_EQ(Points(Form->MorphView2), 6);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Form->MorphView2->Line.Points[i].X, std::trunc(line1.Points[i].X)) << i;
        EXPECT_EQ(Form->MorphView3->Line.Points[i].Y, std::trunc(line2.Points[i].Y)) << i;
    }
    EXPECT_EQ(Form->MorphView2->Line.Codes, (std::vector<std::int32_t>{2, 9}));
    EXPECT_EQ(Form->MorphView2->Line.Params[kParamCropLeft], 10);
    EXPECT_EQ(Form->MorphView2->Cylinder.GetWidth(), 390);  // the crop applied again
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->MorphType, 2);
    EXPECT_TRUE(Form->WarpingImage21->Checked());
    EXPECT_EQ(Form->TrackBar1->Max(), 30);
    EXPECT_EQ(Form->TrackBar1->Position(), 15);
    EXPECT_EQ(Form->UndoList.size(), 1u);
    EXPECT_TRUE(Form->RedoList.empty());
    EXPECT_TRUE(Form->SaveProject1->Enabled());
    // The result view carries no edits of its own from earlier work.
    EXPECT_TRUE(Form->MorphView1->Line.Codes.empty());
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->Slots[0].Adjust.Codes, (std::vector<std::int32_t>{2, 9}));
    EXPECT_TRUE(Form->MorphView1->Cylinder.Range->Slots[1].Adjust.Codes.empty());
}

TEST_F(ProjectTest, DamagedFilesLeaveTheOpenProjectAsItWas) {
    MakeForm();
    MakeWork();
    const std::string good = Save("good.mph");
    const std::vector<std::uint8_t> bytes = ReadWholeFile(good);
    const MLine before = Form->MorphView2->Line;
    const std::size_t undo = Form->UndoList.size();

    auto expectRefusedPath = [&](const std::string& path, const std::string& what) {
        Dialogs.Clear();
        Open(path);
        ASSERT_EQ(Dialogs.Texts().size(), 1u) << what;
        EXPECT_EQ(Dialogs.Texts()[0].rfind("无法打开项目 ", 0), 0u) << what;
        EXPECT_EQ(Form->ProjectFile, good) << what;
        EXPECT_EQ(Form->MorphView2->Line, before) << what;
        EXPECT_EQ(Form->UndoList.size(), undo) << what;
    };
    auto expectRefused = [&](const std::vector<std::uint8_t>& content, const std::string& what) {
        const std::string path = Dir.filePath("bad.mph").toStdString();
        WriteWholeFile(path, content.data(), content.size());
        expectRefusedPath(path, what);
    };
    for (std::size_t len : {std::size_t(0), std::size_t(3), std::size_t(50), bytes.size() - 1})
        expectRefused(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(len)), "truncated");
    auto patched = [&](std::size_t at, std::int32_t v) {
        std::vector<std::uint8_t> b = bytes;
        PutLE32(b.data() + at, std::uint32_t(v));
        return b;
    };
    expectRefused(patched(0, 0), "N = 0");
    expectRefused(patched(0, 0x7FFFFFFF), "huge N");
    expectRefused(patched(4 + 16 * 6, -3), "negative length");
    expectRefused(patched(bytes.size() - 8, 7), "morph type 7");
    expectRefused(patched(bytes.size() - 4, 0), "frame count 0");
    // A crop larger than its picture.
    const std::size_t values1 = bytes.size() - 80;
    expectRefused(patched(values1 + 5 * 4, 5000), "crop larger than the picture");
    std::vector<std::uint8_t> nan = bytes;
    const std::uint8_t quietNan[4] = {0, 0, 0xC0, 0x7F};
    std::copy(quietNan, quietNan + 4, nan.begin() + 4 + 16 * 5);
    expectRefused(nan, "NaN coordinate");
    // Zero bytes after names that lead to a real picture and a real project:
    // the part before them must not be opened under the whole name.
    const std::size_t l1At = 4 + 16 * 6;
    ASSERT_EQ(std::size_t(bytes[l1At]), Form->ImageFile1.size());
    std::vector<std::uint8_t> zero = patched(l1At, std::int32_t(Form->ImageFile1.size() + 2));
    zero.insert(zero.begin() + std::ptrdiff_t(l1At + 4 + Form->ImageFile1.size()), {0, 'x'});
    expectRefused(zero, "stored path with a zero byte");
    expectRefusedPath(good + std::string(1, '\0') + "x", "project path with a zero byte");
    EXPECT_EQ(Dialogs.Texts()[0], "无法打开项目 " + good + "\\0x:\n项目文件名含有空字符");
    // A file that is not there.
    Dialogs.Clear();
    Open(Dir.filePath("missing.mph").toStdString());
    EXPECT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_EQ(Form->ProjectFile, good);
}

TEST_F(ProjectTest, MissingPictureIsReportedAndStaysMissing) {
    MakeForm();
    MakeWork();
    const std::string path = Save("p.mph");
    const std::string picture2 = Form->ImageFile2;
    std::rename(picture2.c_str(), (picture2 + ".gone").c_str());
    Form->CloseProject1Click(nullptr);
    Dialogs.Clear();
    Open(path);
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_NE(Dialogs.Texts()[0].find(picture2), std::string::npos);
    EXPECT_EQ(Form->ProjectFile, path);
    EXPECT_FALSE(Form->ImageFile1.empty());
    EXPECT_TRUE(Form->ImageFile2.empty());
    EXPECT_EQ(Form->MorphView3->Cylinder.GetWidth(), 0);
    // Point editing in picture 1 is refused until picture 2 is back.
    Dialogs.Clear();
    Click(Form->MorphView2, ViewPos(Form->MorphView2, 50, 50));
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_EQ(Dialogs.Texts()[0], "请输入图片 2         ");
}

TEST_F(ProjectTest, SaveRulesAndClose) {
    MakeForm();
    // Nothing to save without both pictures and a name.
    Import(0, Picture("only.bmp", 200, 100));
    Form->SaveProject1Click(nullptr);
    EXPECT_TRUE(Dialogs.FileAnswers.empty());
    EXPECT_EQ(std::count_if(Dialogs.Log.begin(), Dialogs.Log.end(), [](const auto& s) { return s.Kind == "save"; }), 0);
    // Save as still writes, with an empty second path.
    const std::string path = Save("one.mph");
    EXPECT_TRUE(FileExists(path));
    // Points that do not pair up are not saved, and the file stays as it was.
    const std::vector<std::uint8_t> before = ReadWholeFile(path);
    Form->MorphView2->Line.Points.emplace_back(10, 10);
    Dialogs.Clear();
    Form->SaveProject1Click(nullptr);
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_EQ(ReadWholeFile(path), before);
    // Close.
    Form->CloseProject1Click(nullptr);
    EXPECT_TRUE(Form->ProjectFile.empty());
    EXPECT_TRUE(Form->ImageFile1.empty());
    EXPECT_TRUE(Form->UndoList.empty());
    EXPECT_EQ(Form->ComboBox4->Item(0), "0x0 样本图片1    ");
    EXPECT_EQ(Form->ComboBox4->Item(2), "0x0 平均值 ");
    EXPECT_TRUE(Form->Morphing2->Checked());
    EXPECT_FALSE(Form->SaveProject1->Enabled());
    EXPECT_EQ(Points(Form->MorphView2), 4);
}

TEST_F(ProjectTest, SamplePicturesAreStoredRelativeToTheProgram) {
    MakeForm();
    const std::string root = Dir.filePath("root/").toStdString();
    QDir().mkpath(QString::fromStdString(root + "Samples"));
    SetDataRoot(root);
    const std::string sample = root + "Samples/face.bmp";
    WriteTestPicture(sample, 300, 200, 3);
    Import(0, sample);
    Import(1, Picture("other.bmp", 300, 200, 1));
    const std::string path = Save("s.mph");
    EXPECT_NE(Decode(path).find("path1 \\Samples\\face.bmp\n"), std::string::npos);
    // The program in another folder: the sample is found there.
    const std::string moved = Dir.filePath("moved/").toStdString();
    QDir().mkpath(QString::fromStdString(moved + "Samples"));
    std::rename(sample.c_str(), (moved + "Samples/face.bmp").c_str());
    SetDataRoot(moved);
    Open(path);
    EXPECT_EQ(Form->ImageFile1, moved + "Samples/face.bmp");
    EXPECT_EQ(Form->MorphView2->Cylinder.GetWidth(), 300);
    SetDataRoot("");
}

// The frame counts a project file can be opened with are the only ones
// saved: any other is refused with the range, by save and by save as, and
// nothing is written.
TEST_F(ProjectTest, FrameCountsOutsideTheRangeAreNotSaved) {
    MakeForm();
    MakeWork();
    const std::string path = Save("p.mph");
    const std::vector<std::uint8_t> before = ReadWholeFile(path);
    const std::string other = Dir.filePath("other.mph").toStdString();
    for (const char* count : {"1", "0", "-3", "65536", "70000"}) {
        SCOPED_TRACE(count);
        QLineEdit* field = Form->Edit1->Editor();
        field->selectAll();
        QTest::keyClicks(field, count);
        ASSERT_EQ(Form->Edit1->Text(), count);
        Dialogs.Clear();
        QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
        Save("other.mph");
        ASSERT_EQ(Dialogs.Texts().size(), 2u);
        for (const std::string& text : Dialogs.Texts())
            EXPECT_NE(text.find("帧数必须在 2 到 65535 之间"), std::string::npos) << text;
        EXPECT_EQ(ReadWholeFile(path), before);
        EXPECT_FALSE(FileExists(other));
        EXPECT_EQ(Form->ProjectFile, path);
    }
    // The ends of the range are saved.
    for (const char* count : {"2", "65535"}) {
        QLineEdit* field = Form->Edit1->Editor();
        field->selectAll();
        QTest::keyClicks(field, count);
        Dialogs.Clear();
        QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(Dialogs.Texts().empty()) << count;
        EXPECT_NE(Decode(path).find(std::string("frames ") + count + "\n"), std::string::npos) << count;
    }
}

// A project opened with picture 2 renamed away, then saved, keeps picture
// 2's stored path, edit codes, values, crop and points exactly as read,
// until another picture is imported into its place.
TEST_F(ProjectTest, AMissingPictureIsSavedBackAsTheFileHeldIt) {
    MakeForm();
    MakeWork();
    MAdjust a;
    a.Codes = {kEditNegative, kEditRed};
    a.Params[kParamRed] = 30;
    a.Params[kParamCropTop] = 12;
    a.Params[kParamCropRight] = 40;
    Edit(Form->MorphView3, Form->MorphView2, a);
    const std::string path = Save("p.mph");
    // Opened and saved once, so that every point is a whole pixel, as in
    // any project that was opened.
    Open(path);
    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    const std::string before = Decode(path);
    ASSERT_NE(before.find("codes2 [1, 10]\n"), std::string::npos) << before;
    ASSERT_NE(before.find("values2 [30, 0, 0, 0, 0, 0, 12, 40, 0]\n"), std::string::npos) << before;

    const std::string picture2 = Form->ImageFile2;
    std::rename(picture2.c_str(), (picture2 + ".gone").c_str());
    Dialogs.Clear();
    Open(path);
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_NE(Dialogs.Texts()[0].find(picture2), std::string::npos);
    EXPECT_TRUE(Form->ImageFile2.empty());
    // Saved twice, with an undo and a redo between: each time as read.
    for (int round = 0; round < 2; ++round) {
        QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(Decode(path), before) << round;
        QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier);
    }

    // Another picture in its place is saved as that picture, without the
    // missing one's edits.
    const std::string three = Picture("three.bmp", 500, 400, 1);
    Import(1, three);
    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    const std::string after = Decode(path);
    EXPECT_NE(after.find("path2 " + three + "\n"), std::string::npos) << after;
    EXPECT_NE(after.find("codes2 []\n"), std::string::npos) << after;
    EXPECT_NE(after.find("values2 [0, 0, 0, 0, 0, 0, 0, 0, 0]\n"), std::string::npos) << after;
}

// Closing forgets a missing picture, picture 1's as picture 2's: new work
// with the other picture alone saves no path for it.
TEST_F(ProjectTest, AClosedProjectsMissingPictureIsNotSavedWithNewWork) {
    MakeForm();
    for (int missing : {0, 1}) {
        SCOPED_TRACE("picture " + std::to_string(missing + 1) + " missing");
        const int other = 1 - missing;
        MakeWork();
        const std::string path = Save("p.mph");
        const std::string picture = missing == 0 ? Form->ImageFile1 : Form->ImageFile2;
        std::rename(picture.c_str(), (picture + ".gone").c_str());
        Open(path);
        ASSERT_TRUE((missing == 0 ? Form->ImageFile1 : Form->ImageFile2).empty());
        if (Form->Modified) Dialogs.Answers.push_back(MsgResult::No);
        Form->CloseProject1Click(nullptr);
        Import(other, Picture("new.bmp", 200, 100));
        const std::string saved = Decode(Save("new.mph"));
        const std::string kept = other == 0 ? Form->ImageFile1 : Form->ImageFile2;
        EXPECT_NE(saved.find("path" + std::to_string(missing + 1) + " \n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("path" + std::to_string(other + 1) + " " + kept + "\n"), std::string::npos) << saved;
        Form->CloseProject1Click(nullptr);
    }
}

// A picture that can be read but not shown (wider than the GL's largest
// texture) is reported and stays missing like an unreadable one; the
// picture of the project open before does not stay on screen.
TEST_F(ProjectTest, APictureTooLargeToShowIsReportedAndKeptMissing) {
    MakeForm();
    MakeWork();
    const std::string path = Save("p.mph");
    const std::string before = Decode(path);
    const std::string picture2 = Form->ImageFile2;
    ASSERT_LT(MaxTextureSide(), 16400);
    WriteTestPicture(picture2, 16400, 2, 1);
    Dialogs.Clear();
    Open(path);  // over the open project, without closing it first
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_EQ(Dialogs.Texts()[0], "项目中的图片无法读取:\n" + picture2 + ": 图片太大，无法显示");
    EXPECT_EQ(Form->ProjectFile, path);
    EXPECT_FALSE(Form->ImageFile1.empty());
    EXPECT_TRUE(Form->ImageFile2.empty());
    EXPECT_FALSE(Form->MorphView3->Cylinder.Range->Slots[0].HasPicture());
    EXPECT_EQ(Form->MorphView3->Cylinder.Range->Slots[0].GetTexture(), 0u);
    EXPECT_FALSE(Form->MorphView1->Cylinder.Range->Slots[1].HasPicture());
    EXPECT_EQ(Form->MorphView1->Cylinder.Range->Slots[1].GetTexture(), 0u);
    EXPECT_EQ(Form->ComboBox4->Item(1), "0x0 样本图片2    ");
    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Decode(path), before);
}

// The wizard goes on only when a project was opened.
TEST_F(ProjectTest, OpenProjectDialogAnswersWhetherAProjectWasOpened) {
    MakeForm();
    MakeWork();
    const std::string good = Save("good.mph");
    const std::string bad = Dir.filePath("bad.mph").toStdString();
    const std::vector<std::uint8_t> bytes = ReadWholeFile(good);
    WriteWholeFile(bad, bytes.data(), 20);
    const struct {
        const char* Name;
        FileDialogResult Answer;
        bool Opened;
    } cases[] = {{"cancelled", {false, "", 1}, false},
                 {"refused", {true, bad, 1}, false},
                 {"missing", {true, Dir.filePath("none.mph").toStdString(), 1}, false},
                 {"opened", {true, good, 1}, true}};
    for (const auto& c : cases) {
        Dialogs.FileAnswers.push_back(c.Answer);
        EXPECT_EQ(Form->OpenProjectDialog(), c.Opened) << c.Name;
    }
}

// Each sample item of the File menu opens its project from the data root
// without a message: both pictures, the pairs beyond the corners, its morph
// type and its path; each file reads with the independent reader. New
// project afterwards makes the result morph again, also after a warp.
TEST_F(ProjectTest, EachSampleItemOpensItsProject) {
    // The menu as the user sees it: each caption with the file it opens.
    const struct {
        const char* Name;
        const char* Caption;
        const char* File;
        bool Warp;
    } samples[] = {
        {"GriltoCat1", "女孩变猫", "Girl2Cat.mph", false},
        {"BoytoCushaw1", "男孩变南瓜", "Boy2Cushaw.mph", false},
        {"ZiduvotoMonkey1", "zu变猴子", "Ziduvo2Monkey.mph", false},
        {"Ruvudova1", "viru", "Ruvudova.mph", false},
        {"BoytoDizeruv1", "男孩变沃瑞", "Boy2Dizeruv.mph", false},
        {"CattoTiger1", "猫变老虎", "Cat2Tiger.mph", false},
        {"GriltoBoy1", "女孩变男孩", "Girl2Boy.mph", false},
        {"CushawWarp", "南瓜扭曲", "CushawWarp.mph", true},
        {"GrilWarp1", "女人扭曲", "GirlWarp.mph", true},
        {"ZiduvoWarp1", "zu扭曲", "ZiduvoWarp.mph", true},
    };
    SetDataRoot(MORPH_DATA_ROOT);
    MakeForm();
    ASSERT_EQ(Form->SampleItems.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto& s = samples[i];
        SCOPED_TRACE(s.File);
        TMenuItem* item = Form->SampleItems[i];
        EXPECT_EQ(item->Name(), s.Name);
        EXPECT_EQ(item->Caption(), s.Caption);
        const std::vector<TMenuItem*>& under = (s.Warp ? Form->Warping1 : Form->Morphing1)->Items();
        EXPECT_NE(std::find(under.begin(), under.end(), item), under.end());
        item->Action()->trigger();
        Settle();
        const std::string path = DataRoot() + "Samples/" + s.File;
        EXPECT_TRUE(Dialogs.Texts().empty());
        EXPECT_EQ(Form->ProjectFile, path);
        EXPECT_FALSE(Form->ImageFile1.empty());
        EXPECT_FALSE(Form->ImageFile2.empty());
        EXPECT_GT(Points(Form->MorphView2), 4);
        EXPECT_EQ(Points(Form->MorphView3), Points(Form->MorphView2));
        const int type = Form->MorphView1->Cylinder.Range->MorphType;
        EXPECT_EQ(type != 0, s.Warp);
        EXPECT_TRUE((type == 0 ? Form->Morphing2 : type == 1 ? Form->WarpingImage11 : Form->WarpingImage21)->Checked());
        const std::string decoded = Decode(path);
        EXPECT_NE(decoded.find("N " + std::to_string(Points(Form->MorphView2)) + "\n"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("type " + std::to_string(type) + "\n"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("length True True"), std::string::npos) << decoded;

        QTest::keyClick(Form.get(), Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(Form->MorphView1->Cylinder.Range->MorphType, 0);
        EXPECT_TRUE(Form->Morphing2->Checked());
        EXPECT_TRUE(Form->ProjectFile.empty());
    }
}

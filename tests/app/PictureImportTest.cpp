// Importing pictures through the window: a frame the program saved as a GIF
// comes back as the same frame saved as BMP, a damaged picture is shown
// as far as it could be read, with one message saying so, and one too large
// to read is refused with a message saying that.
#include <QTest>

#include <fstream>
#include <iterator>

#include "platform/picture/PictureReader.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ClaimingGifs.h"

namespace {

const TBitmap& SlotPicture(const TMorphView* view) { return *view->Cylinder.Range->Slots[0].LoadedBitmap; }

std::string SaveFrame(TForm1& form, FakeDialogs& dialogs, const std::string& path) {
    dialogs.FileAnswers.push_back({true, path, 1});
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    return path;
}

std::vector<std::string> Messages(const FakeDialogs& dialogs) {
    std::vector<std::string> texts;
    for (const FakeDialogs::Shown& s : dialogs.Log)
        if (s.Kind == "message") texts.push_back(s.Text);
    return texts;
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(AppTest, AFrameSavedAsGifImportsAsTheSameFrameSavedAsBmp) {
    MakeForm();
    ImportPair();
    Form->TrackBar1->SetPosition(Form->TrackBar1->Max() / 3);
    Settle();
    const std::string dir = Dir.path().toStdString();
    const std::string gif = SaveFrame(*Form, Dialogs, dir + "/frame.gif");
    const std::string bmp = SaveFrame(*Form, Dialogs, dir + "/frame.bmp");
    Settle();
    Import(0, gif);
    EXPECT_TRUE(Messages(Dialogs).empty()) << "a whole GIF imports without a word";
    ASSERT_EQ(Form->ImageFile1, gif);
    const TBitmap& imported = SlotPicture(Form->MorphView2);
    const TBitmap saved = ReadPictureFile(bmp);
    ASSERT_EQ(imported.Width(), saved.Width());
    ASSERT_EQ(imported.Height(), saved.Height());
    EXPECT_TRUE(imported.Bits() == saved.Bits());
}

TEST_F(AppTest, ADamagedPictureIsShownWithOneMessage) {
    MakeForm();
    const std::string dir = Dir.path().toStdString();
    const std::string whole = dir + "/whole.gif", cut = dir + "/cut.gif";
    Import(0, Picture("one.bmp", 120, 90, 0));
    SaveFrame(*Form, Dialogs, whole);
    Settle();
    std::vector<std::uint8_t> bytes = Bytes(whole);
    bytes.resize(bytes.size() - 6);  // into the last tile's image data
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    Import(1, cut);
    ASSERT_EQ(Form->ImageFile2, cut) << "the picture is imported";
    ASSERT_EQ(Messages(Dialogs).size(), 1u);
    const std::string text = Messages(Dialogs).back();
    EXPECT_EQ(text.rfind("图片已损坏，只显示了能读出的部分: " + cut + "\n", 0), 0u) << text;
    // The top rows were whole and are shown as saved.
    const TBitmap& picture = SlotPicture(Form->MorphView3);
    const TBitmap saved = ReadPictureFile(whole);
    ASSERT_EQ(picture.Width(), saved.Width());
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < picture.Width(); ++x) ASSERT_EQ(picture.Pixel(x, y), saved.Pixel(x, y)) << x << "," << y;
}

// A project whose picture has since been damaged opens with that picture
// shown as far as it goes and one note naming it.
TEST_F(AppTest, AProjectWithADamagedPictureOpensWithOneNote) {
    MakeForm();
    const std::string dir = Dir.path().toStdString();
    const std::string gif = dir + "/picture.gif", project = dir + "/work.mph";
    Import(0, Picture("one.bmp", 120, 90, 0));
    SaveFrame(*Form, Dialogs, gif);
    Settle();
    Import(0, gif);
    Import(1, Picture("two.bmp", 120, 90, 1));
    Dialogs.FileAnswers.push_back({true, project, 1});
    Form->N3Click(nullptr);
    std::vector<std::uint8_t> bytes = Bytes(gif);
    bytes.resize(bytes.size() - 6);
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    ASSERT_TRUE(Messages(Dialogs).empty());
    ASSERT_TRUE(Form->OpenProject(project));
    EXPECT_EQ(Form->ImageFile1, gif);
    ASSERT_EQ(Messages(Dialogs).size(), 1u);
    EXPECT_EQ(Messages(Dialogs)[0].rfind("项目中的图片已损坏，只显示了能读出的部分:\n" + gif + "\nGIF: ", 0), 0u)
        << Messages(Dialogs)[0];
}

// A GIF whose frames claim more than the reader takes is refused with one
// message saying it is too large, and the work in the window stays as it was.
TEST_F(AppTest, AGifTooLargeToReadIsRefusedAndTheWorkStays) {
    MakeForm();
    ImportPair();
    const std::string first = Form->ImageFile1;
    const int width = SlotPicture(Form->MorphView2).Width();
    const int points = Points(Form->MorphView2);
    const std::string gif = Dir.path().toStdString() + "/claims.gif";
    const claiming_gif::Bytes file = claiming_gif::Frames(4096, 4096, 10000, 0, 0, claiming_gif::Data::None);
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    Import(0, gif);
    EXPECT_EQ(Messages(Dialogs), std::vector<std::string>{"图片太大，无法读取: " + gif});
    EXPECT_EQ(Form->ImageFile1, first);
    EXPECT_EQ(SlotPicture(Form->MorphView2).Width(), width);
    EXPECT_EQ(Points(Form->MorphView2), points);
}

// With one picture missing (the other imported alone, or missing when its
// project is opened) the result shows the other picture in place, mixed
// with the white an empty slot draws: a saved frame is (1 - t) picture 1 +
// t white with picture 2 missing, and (1 - t) white + t picture 2 with
// picture 1 missing, pixel for pixel, corners included. The output size is
// that of the picture there.
TEST_F(AppTest, AMissingPictureLeavesTheOtherInPlace) {
    MakeForm();
    const std::string dir = Dir.path().toStdString();
    for (int missing : {1, 0}) {
        for (bool fromProject : {false, true}) {
            SCOPED_TRACE("picture " + std::to_string(missing + 1) + " missing" +
                         (fromProject ? " from its project" : ", the other imported alone"));
            const int there = 1 - missing;
            if (Form->Modified) Dialogs.Answers.push_back(MsgResult::No);
            Form->CloseProject1Click(nullptr);
            const std::string paths[2] = {Picture("one.bmp", 120, 90, 0), Picture("two.bmp", 120, 90, 1)};
            if (fromProject) {
                Import(0, paths[0]);
                Import(1, paths[1]);
                const std::string project = dir + "/work.mph";
                Dialogs.FileAnswers.push_back({true, project, 1});
                Form->N3Click(nullptr);
                ASSERT_TRUE(std::remove(paths[missing].c_str()) == 0);
                ASSERT_TRUE(Form->OpenProject(project));
                ASSERT_TRUE((missing == 0 ? Form->ImageFile1 : Form->ImageFile2).empty());
            } else {
                Import(there, paths[there]);
            }
            Form->ComboBox4->SetItemIndex(there == 0 ? kSizePicture1 : kSizePicture2);
            Settle();
            const TBitmap picture = ReadPictureFile(paths[there]);
            const double t = Form->MorphView1->Position / 359.0;
            ASSERT_GT(t, 0.3);
            ASSERT_LT(t, 0.7);
            auto mixed = [&](int c) { return there == 0 ? (1 - t) * c + t * 255 : (1 - t) * 255 + t * c; };
            const TBitmap frame = ReadPictureFile(SaveFrame(*Form, Dialogs, dir + "/frame.bmp"));
            ASSERT_EQ(frame.Width(), 120);
            ASSERT_EQ(frame.Height(), 90);
            for (int y : {0, 45, 89})
                for (int x : {0, 60, 119}) {
                    const TColor p = picture.Pixel(x, y), f = frame.Pixel(x, y);
                    EXPECT_NEAR(GetRValue(f), mixed(GetRValue(p)), 2) << x << "," << y;
                    EXPECT_NEAR(GetGValue(f), mixed(GetGValue(p)), 2) << x << "," << y;
                    EXPECT_NEAR(GetBValue(f), mixed(GetBValue(p)), 2) << x << "," << y;
                }
        }
    }
}

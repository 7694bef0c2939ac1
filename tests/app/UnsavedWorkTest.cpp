// Work is never thrown away without a question: every command that replaces
// or closes the open project (new, with and without the wizard, by key and
// by menu; open; a sample; close; quit) asks first when the work changed,
// saves it when told to, and changes nothing when the user cancels. Every
// kind of change counts: points, the morph type, the frame count, the
// output size, and an undo or a redo after the save.
#include <QTest>

#include <fstream>
#include <functional>
#include <iterator>

#include "app/ProjectFile.h"
#include "platform/core/Paths.h"
#include "tests/app/AppTestSupport.h"

namespace {

const char* const kQuestion = "当前工程已修改，是否保存？";

enum class Work { Unchanged, Changed };
enum class Answer {
    None,             // nothing asked (unchanged work)
    YesNamed,         // 是, the project has a name: saved there
    YesUnnamedThenCancel,  // 是, no name yet: the save dialog is cancelled
    No,               // 否
    Cancel,           // 取消
};

class UnsavedWorkTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetDataRoot(MORPH_DATA_ROOT);  // with the sample projects
        CloseWizardAtOnce = true;
    }
    void Remake() {
        Custom.reset();
        Form.reset();
        Splash.reset();
        MakeForm();
    }
    void Key(int key, Qt::KeyboardModifiers mods) {
        QTest::keyClick(Form.get(), Qt::Key(key), mods);
        Settle();
    }
    std::vector<std::uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The number of point pairs a project file holds (its first field).
    int SavedPairs(const std::string& path) {
        const std::vector<std::uint8_t> bytes = Bytes(path);
        return int(DecodeProject(bytes.data(), bytes.size()).Line1.Points.size());
    }
    // Two pictures with one point pair, saved as path.
    void SaveWork(const std::string& path) {
        ImportPair();
        Click(Form->MorphView2, ViewPos(Form->MorphView2, 120, 90));
        Dialogs.FileAnswers.push_back({true, path, 1});
        Form->N3Click(nullptr);
        ASSERT_FALSE(Form->Modified);
    }
};

struct Command {
    const char* Name;
    std::function<void()> Run;
    bool Opens;  // an open dialog follows the question (its answer: the other project)
};

}  // namespace

TEST_F(UnsavedWorkTest, EveryCommandThatDropsTheWorkAsksFirst) {
    MakeForm();
    const std::string named = Dir.filePath("named.mph").toStdString();
    const std::string other = Dir.filePath("other.mph").toStdString();
    SaveWork(named);
    Form->CloseProject1Click(nullptr);  // saved: nothing to ask
    SaveWork(other);
    const std::vector<std::uint8_t> namedAsSaved = Bytes(named);

    const Command commands[] = {
        {"Ctrl+N", [this] { Key(Qt::Key_N, Qt::ControlModifier); }, false},
        {"Ctrl+W", [this] { Key(Qt::Key_W, Qt::ControlModifier); }, false},
        {"新建工程", [this] { Form->NewProject2->Action()->trigger(); }, false},
        {"新建工程向导", [this] { Form->NewProject1->Action()->trigger(); }, false},
        {"Ctrl+O", [this] { Key(Qt::Key_O, Qt::ControlModifier); }, true},
        {"女孩变猫", [this] { Form->SampleItems[0]->Action()->trigger(); }, false},
        {"关闭工程", [this] { Form->CloseProject1->Action()->trigger(); }, false},
        {"quit", [this] { Form->close(); }, false},
    };
    const struct {
        Work State;
        Answer Reply;
    } cases[] = {
        {Work::Unchanged, Answer::None},   {Work::Changed, Answer::YesNamed},
        {Work::Changed, Answer::YesUnnamedThenCancel}, {Work::Changed, Answer::No},
        {Work::Changed, Answer::Cancel},
    };
    for (const Command& command : commands) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(command.Name) + ", answer " + std::to_string(int(c.Reply)));
            std::ofstream(named, std::ios::binary)
                .write(reinterpret_cast<const char*>(namedAsSaved.data()), std::streamsize(namedAsSaved.size()));
            Remake();
            // The work: the named project as opened, with one more point
            // when changed; or, for the unnamed case, imported pictures.
            if (c.Reply == Answer::YesUnnamedThenCancel) {
                ImportPair();
                Click(Form->MorphView2, ViewPos(Form->MorphView2, 150, 100));
            } else {
                ASSERT_TRUE(Form->OpenProject(named));
                if (c.State == Work::Changed) Click(Form->MorphView2, ViewPos(Form->MorphView2, 200, 150));
            }
            ASSERT_EQ(Form->Modified, c.State == Work::Changed);
            const std::string file = Form->ProjectFile, picture = Form->ImageFile1;
            const int points = Points(Form->MorphView2);
            const std::size_t undo = Form->UndoList.size();
            const std::vector<std::uint8_t> namedBefore = Bytes(named);
            Dialogs.Clear();
            switch (c.Reply) {
                case Answer::None: break;
                case Answer::YesNamed: Dialogs.Answers.push_back(MsgResult::Yes); break;
                case Answer::YesUnnamedThenCancel:
                    Dialogs.Answers.push_back(MsgResult::Yes);
                    Dialogs.FileAnswers.push_back({false, "", 1});
                    break;
                case Answer::No: Dialogs.Answers.push_back(MsgResult::No); break;
                case Answer::Cancel: Dialogs.Answers.push_back(MsgResult::Cancel); break;
            }
            const bool goesOn = c.Reply == Answer::None || c.Reply == Answer::YesNamed || c.Reply == Answer::No;
            if (command.Opens && goesOn) Dialogs.FileAnswers.push_back({true, other, 1});

            command.Run();
            Settle();

            // What was asked (and every answer taken).
            EXPECT_TRUE(Dialogs.Answers.empty());
            EXPECT_TRUE(Dialogs.FileAnswers.empty());
            std::vector<FakeDialogs::Shown> boxes;
            for (const FakeDialogs::Shown& s : Dialogs.Log)
                if (s.Kind == "box") boxes.push_back(s);
            if (c.State == Work::Unchanged) {
                EXPECT_TRUE(boxes.empty());
            } else {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].Text, kQuestion);
                EXPECT_EQ(boxes[0].Caption, "Vedozid");
                EXPECT_EQ(boxes[0].Buttons, MsgButtons::YesNoCancel);
            }
            // What was saved: only 是 writes, into the project's own file.
            EXPECT_EQ(SavedPairs(named), c.Reply == Answer::YesNamed ? points : 5);
            if (c.Reply != Answer::YesNamed) {
                EXPECT_TRUE(Bytes(named) == namedBefore);
            }
            if (c.Reply == Answer::YesUnnamedThenCancel) {
                ASSERT_FALSE(Dialogs.Log.empty());
                EXPECT_EQ(Dialogs.Log.back().Kind, "save");
            }
            // What the window holds afterwards.
            if (!goesOn) {
                EXPECT_TRUE(Form->isVisible());
                EXPECT_EQ(Form->ProjectFile, file);
                EXPECT_EQ(Form->ImageFile1, picture);
                EXPECT_EQ(Points(Form->MorphView2), points);
                EXPECT_EQ(Form->UndoList.size(), undo);
                EXPECT_TRUE(Form->Modified);
                EXPECT_TRUE(Form->Undo1->Enabled());
            } else if (std::string(command.Name) == "quit") {
                EXPECT_FALSE(Form->isVisible());
            } else if (command.Opens) {
                EXPECT_EQ(Form->ProjectFile, other);
                EXPECT_FALSE(Form->Modified);
            } else if (std::string(command.Name) == "女孩变猫") {
                EXPECT_NE(Form->ProjectFile.find("Samples/Girl2Cat.mph"), std::string::npos) << Form->ProjectFile;
                EXPECT_FALSE(Form->Modified);
            } else {
                EXPECT_TRUE(Form->ProjectFile.empty());
                EXPECT_TRUE(Form->ImageFile1.empty());
                EXPECT_EQ(Points(Form->MorphView2), 4);
                EXPECT_TRUE(Form->UndoList.empty());
                EXPECT_FALSE(Form->Modified);
            }
        }
    }
}

// Saved work changed in any way that a save would write or that the window
// shows (the morph type, the frame count, the output size by list, menu or
// custom size, an undo or a redo since the save) is changed work: a new
// project asks first, and 取消 keeps the work as it is.
TEST_F(UnsavedWorkTest, EveryKindOfChangeMakesTheWorkAskBeforeItGoes) {
    MakeForm();
    const std::string path = Dir.filePath("work.mph").toStdString();
    const struct {
        const char* Name;
        bool UndoneBeforeSave;  // the save follows an undo, so that a redo is there
        std::function<void()> Change;
    } changes[] = {
        {"morph type from its menu", false, [this] { Form->WarpingImage11->Action()->trigger(); }},
        {"frame count typed", false,
         [this] {
             Form->Edit1->Editor()->setFocus();
             Form->Edit1->Editor()->selectAll();
             QTest::keyClicks(Form->Edit1->Editor(), "30");
             ASSERT_EQ(Form->TrackBar1->Max(), 30);
         }},
        {"output size from the list", false, [this] { Form->ComboBox4->SetItemIndex(kSizeAverage); }},
        {"output size from the menu", false, [this] { Form->ms[kSizeVcdPal]->Action()->trigger(); }},
        {"custom output size", false,
         [this] {
             DuringModal(Custom.get(), [this] {
                 Custom->spSkinCheckRadioBox1->SetChecked(false);
                 Custom->Edit1->SetText("500");
                 Custom->Edit2->SetText("300");
                 QTest::mouseClick(Custom->spSkinButton1, Qt::LeftButton);
             });
             Form->ms[kSizeCustom]->Action()->trigger();
             ASSERT_EQ(Form->MorphView1->Cylinder.GetWidth(), 500);
         }},
        {"undo", false, [this] { Key(Qt::Key_Z, Qt::ControlModifier); }},
        {"redo", true, [this] { Key(Qt::Key_Y, Qt::ControlModifier); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.Name);
        Dialogs.Answers.clear();
        Remake();
        SaveWork(path);
        if (c.UndoneBeforeSave) {
            Key(Qt::Key_Z, Qt::ControlModifier);
            Form->SaveProject1Click(nullptr);
            ASSERT_FALSE(Form->Modified);
        }
        c.Change();
        Settle();
        const int points = Points(Form->MorphView2), type = Form->MorphView1->Cylinder.Range->MorphType;
        const int size = Form->ComboBox4->ItemIndex(), frames = Form->TrackBar1->Max();
        Dialogs.Clear();
        Dialogs.Answers.push_back(MsgResult::Cancel);
        Key(Qt::Key_N, Qt::ControlModifier);

        EXPECT_TRUE(Dialogs.Answers.empty()) << "nothing was asked";
        EXPECT_EQ(Dialogs.Texts(), std::vector<std::string>{kQuestion});
        EXPECT_TRUE(Form->Modified);
        EXPECT_EQ(Form->ProjectFile, path);
        EXPECT_FALSE(Form->ImageFile1.empty());
        EXPECT_EQ(Points(Form->MorphView2), points);
        EXPECT_EQ(Form->MorphView1->Cylinder.Range->MorphType, type);
        EXPECT_EQ(Form->ComboBox4->ItemIndex(), size);
        EXPECT_EQ(Form->TrackBar1->Max(), frames);
    }
}

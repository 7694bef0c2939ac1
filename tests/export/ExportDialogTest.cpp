// The export through the real main window and export dialog: two generated
// pictures of odd sizes, six frames, the fake Dialogs service answering the
// save dialog and the questions. The written files are read back with
// ffprobe / ffmpeg, yaswfp's parser with PIL, and ImageMagick.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "app/AppTestSupport.h"
#include "engine/tmorphview/MorphView.h"
#include "export/ExportTexts.h"
#include "export/ExportUnit.h"
#include "export/Mail.h"
#include "gif/GIFImage.h"
#include "media/MediaTestSupport.h"
#include "platform/core/Numbers.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "tests/export/FlashPageText.h"
#include "tests/support/RunTool.h"

using mediatest::FileSizeLimit;
using mediatest::kPython;
using mediatest::ReadFileBytes;
using mediatest::WriteFileBytes;

namespace {

constexpr int kWidth = 203, kHeight = 151, kFrames = 6;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every frame of a movie or picture as ffmpeg decodes it: bgr24, top-down.
std::string DecodeBgr(const std::string& path) {
    const ToolResult r =
        RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Out;
}

// The parser's view of a SWF movie (see tests/media/swf_summary.py).
std::vector<std::string> SwfSummary(const std::string& movie) {
    const ToolResult r = RunTool({kPython, MORPH_SOURCE_DIR "/tests/media/swf_summary.py", movie});
    EXPECT_EQ(r.Status, 0) << r.Err;
    return Lines(r.Out);
}

// The folders the Flash export makes for its frame pictures.
QStringList FrameFolders() {
    return QDir(QString::fromStdString(RunTempDir())).entryList({"frames-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

// A program on PATH that writes each argument on a line of its own into a
// log file.
void WriteStub(const std::string& path, const std::string& log) {
    WriteFileBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n");
    QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

class ExportDialogTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeForm();
        ExportForm = std::make_unique<TExport>(Form.get());
        Export = ExportForm.get();
        Import(0, Picture("one.bmp", kWidth, kHeight, 0));
        Import(1, Picture("two.bmp", 199, 149, 1));
        // A point pair moved apart, so the frames are a real morph.
        Click(Form->MorphView2, ViewPos(Form->MorphView2, 100, 70));
        Form->Edit1->SetValue(kFrames);
        Settle();
        Out = Dir.path().toStdString() + "/out/";
        QDir().mkpath(QString::fromStdString(Out));
        ASSERT_EQ(Form->MorphView1->Cylinder.GetWidth(), kWidth);
        ASSERT_EQ(Form->MorphView1->Cylinder.GetHeight(), kHeight);
        ASSERT_EQ(Form->TrackBar1->Max(), kFrames);
    }
    void TearDown() override {
        ExportForm.reset();
        Export = nullptr;
        AppTest::TearDown();
    }

    struct Script {
        // Runs once while the dialog is shown and the driver has not started.
        std::function<void()> WhenArmed;
        // Runs once the export has ended with the dialog still open; the
        // dialog is closed afterwards.
        std::function<void()> WhenEnded;
    };

    // Runs an export command of the main window, a button or a menu item,
    // with path answered to its save dialog, and returns when the export
    // dialog has closed (forced after two minutes).
    void RunExport(TButton* button, const std::string& path, const Script& script = {}) {
        RunExport([button] { QTest::mouseClick(button, Qt::LeftButton); }, path, script);
    }
    void RunExport(TMenuItem* item, const std::string& path, const Script& script = {}) {
        RunExport([item] { item->Action()->trigger(); }, path, script);
    }
    void RunExport(const std::function<void()>& command, const std::string& path, const Script& script) {
        FileDialogResult r;
        r.Accepted = true;
        r.FileName = path;
        Dialogs.FileAnswers.push_back(r);
        QTimer poll;
        poll.setInterval(2);
        QElapsedTimer clock;
        clock.start();
        bool armedDone = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!Export->isVisible()) return;
            const TExport::TState s = Export->State();
            if (s == TExport::TState::Armed && script.WhenArmed && !armedDone) {
                armedDone = true;
                script.WhenArmed();
            } else if (s == TExport::TState::Done || s == TExport::TState::Failed) {
                poll.stop();
                if (script.WhenEnded) script.WhenEnded();
                if (Export->isVisible()) QTest::mouseClick(Export->spSkinButton4, Qt::LeftButton);
            } else if (clock.elapsed() > 120000) {
                ADD_FAILURE() << "the export did not end";
                poll.stop();
                Export->spSkinButton4->click();
            }
        });
        poll.start();
        command();
        poll.stop();
        Settle();
    }

    // Runs action from the event loop right after frame k was shown, that
    // is while the driver processes events after writing it.
    void AtFrame(int k, std::function<void()> action) {
        TNotifyEvent original = Form->TrackBar1->OnChange;
        auto fired = std::make_shared<bool>(false);
        Form->TrackBar1->OnChange = [this, original, k, action, fired](TObject* s) {
            original(s);
            if (*fired || Form->TrackBar1->Position() != k || Export->State() != TExport::TState::Running) return;
            *fired = true;
            QTimer::singleShot(0, Export, action);
        };
    }

    // Saves frame n alone through the main window's single-frame command.
    std::string SaveSingleFrame(int n) {
        Form->TrackBar1->SetPosition(n);
        const std::string path = Dir.path().toStdString() + "/single" + std::to_string(n) + ".bmp";
        FileDialogResult r;
        r.Accepted = true;
        r.FileName = path;
        Dialogs.FileAnswers.push_back(r);
        QTest::mouseClick(Form->Button5, Qt::LeftButton);
        Settle();
        return path;
    }

    std::vector<std::string> OutNames() const {
        std::vector<std::string> names;
        for (const QString& n : QDir(QString::fromStdString(Out)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            names.push_back(n.toStdString());
        return names;
    }

    void ExpectEndedInState(TExport::TState state) {
        EXPECT_EQ(int(Export->State()), int(state));
        EXPECT_FALSE(Export->isVisible());
        EXPECT_FALSE(Export->Timer2->Enabled());
        EXPECT_FALSE(Export->Timer3->Enabled());
        EXPECT_TRUE(FrameFolders().isEmpty()) << FrameFolders().join(",").toStdString();
    }

    std::unique_ptr<TExport> ExportForm;
    std::string Out;
};

// Every frame of the AVI equals the single-frame save of that frame, also
// when the slider stands at frame 1 already while the view shows another
// position, and while the playback timer moves the slider during the export.
TEST_F(ExportDialogTest, AviHoldsEveryFrameAsItsSingleFrameSave) {
    std::string singles;
    for (int n = 1; n <= kFrames; ++n) singles += DecodeBgr(SaveSingleFrame(n));
    ASSERT_EQ(singles.size(), std::size_t(kWidth * kHeight * 3 * kFrames));

    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "during playback" : "slider at frame 1, view elsewhere");
        const std::string movie = Out + (playing ? "play.avi" : "movie.avi");
        Form->TrackBar1->SetPosition(1);
        Form->MorphView1->Position = 250;
        if (playing) Form->Button6->Click();
        RunExport(Form->Button10, movie, {nullptr, [&] {
                                              EXPECT_EQ(Export->spSkinStdLabel4->Caption(), "6 / 6");
                                              EXPECT_EQ(Export->spSkinStdLabel7->Caption(),
                                                        FileSizeText(FileSize(movie)));
                                              EXPECT_TRUE(Export->spSkinStdLabel7->isVisible());
                                              EXPECT_TRUE(Export->spSkinButton1->isEnabled());
                                              EXPECT_EQ(Export->spSkinButton4->Caption(), "关闭 ");
                                          }});
        if (playing) Form->Button6->Click();
        EXPECT_EQ(int(Export->State()), int(TExport::TState::Done));
        const ToolResult probe =
            RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                     "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0", movie});
        EXPECT_EQ(probe.Out, "rawvideo,203,151,bgr24,25/1,6\n") << probe.Err;
        EXPECT_TRUE(DecodeBgr(movie) == singles);
    }
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"movie.avi", "play.avi"}));
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// Points whose partners lie across their neighbours fold the mesh, so that
// triangles overlap in the later frames. A frame of the AVI, as ffmpeg
// decodes it, is what the result view shows of that frame at 100 %: the
// later triangle covers the earlier, nothing is added twice.
TEST_F(ExportDialogTest, AFoldedMeshIsExportedAsTheResultViewShowsIt) {
    TMorphView* a = Form->MorphView2;
    TMorphView* b = Form->MorphView3;
    for (auto [x, y] : {std::pair{40, 40}, {160, 40}, {60, 120}, {150, 115}}) Click(a, ViewPos(a, x, y));
    ASSERT_EQ(Points(b), 9);
    // The partner of (40, 40) carried down to the right, past all the others.
    const MPoint from = b->Line.Points[5];
    Click(b, ViewPos(b, from.X, from.Y));
    ASSERT_EQ(b->MovePoint, 1);
    MoveTo(b, ViewPos(b, 180, 135));
    Click(b, ViewPos(b, 180, 135));
    ASSERT_EQ(b->MovePoint, -1);
    ASSERT_NEAR(b->Line.Points[5].X, 180, 1);

    const std::string movie = Out + "folded.avi";
    RunExport(Form->Button10, movie);
    ASSERT_EQ(int(Export->State()), int(TExport::TState::Done));
    const std::string frames = DecodeBgr(movie);
    const std::size_t frameBytes = std::size_t(kWidth) * kHeight * 3;
    ASSERT_EQ(frames.size(), frameBytes * kFrames);

    Form->ComboBox3->SetItemIndex(7);  // 100 %
    Form->ComboBox3Change(Form->ComboBox3);
    TMorphView* view = Form->MorphView1;
    ASSERT_EQ(view->Zoom, 1.0);
    for (int n : {4, 5}) {
        SCOPED_TRACE("frame " + std::to_string(n));
        Form->TrackBar1->SetPosition(n);
        Settle();
        const QImage shot = view->grabFramebuffer();
        // Picture pixel (x, y) from the top lies at view pixel (left + x,
        // top + y) from the top; only what the view shows is compared.
        const int left = TruncToInt(-view->OriginX);
        const int top = shot.height() - (TruncToInt(-view->OriginY) + kHeight);
        int compared = 0, far = 0, worst = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (left + x < 0 || left + x >= shot.width() || top + y < 0 || top + y >= shot.height()) continue;
                const QColor v = shot.pixelColor(left + x, top + y);
                const auto* f = reinterpret_cast<const std::uint8_t*>(frames.data()) + frameBytes * std::size_t(n - 1) +
                                (std::size_t(y) * kWidth + std::size_t(x)) * 3;
                const int d =
                    std::max({std::abs(f[2] - v.red()), std::abs(f[1] - v.green()), std::abs(f[0] - v.blue())});
                worst = std::max(worst, d);
                far += d > 2;
                ++compared;
            }
        }
        EXPECT_GT(compared, kWidth * kHeight / 2);
        EXPECT_EQ(far, 0) << far << " of " << compared << " pixels off by more than two levels; the worst by " << worst;
    }
}

// Saves go through a private temporary file, which is made readable by its
// owner only; what is saved gets the permissions any new file gets: 0666
// less the umask. A frame, a movie and a project, each over an older file
// too.
TEST_F(ExportDialogTest, SavedFilesGetTheUsualPermissions) {
    const mode_t old = umask(0);
    for (mode_t mask : {mode_t(022), mode_t(002)}) {
        umask(mask);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(mask) + (round ? " over the older files" : ""));
            const std::string frame = SaveSingleFrame(2);
            const std::string movie = Out + "movie.avi";
            RunExport(Form->Button10, movie);
            const std::string project = Out + "work.mph";
            Dialogs.FileAnswers.push_back({true, project, 1});
            Form->N3Click(nullptr);
            for (const std::string& path : {frame, movie, project}) {
                struct stat st {};
                ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
                EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << path;
            }
        }
    }
    umask(old);
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// The Flash movie: 12 frames per second, one decodable full-frame picture per
// frame, a stop action on the last frame unless the loop option is on; its
// frame pictures are gone afterwards.
TEST_F(ExportDialogTest, FlashMovieHasEveryFrameAndStopsUnlessLooping) {
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "stopping");
        Form->Exportloopmovie1->SetChecked(loop);
        Export->spSkinCheckRadioBox1->SetChecked(true);  // closes itself at the end
        const std::string movie = Out + (loop ? "loop.swf" : "stop.swf");
        // The menu entry and the button run the same command.
        if (loop) RunExport(Form->ExportSwf1, movie);
        else RunExport(Form->Button11, movie);
        ExpectEndedInState(TExport::TState::Done);
        const std::vector<std::string> s = SwfSummary(movie);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s[0].rfind("header version=6 length_ok=1 size=0,4060,0,3020 rate=12 frames=6 ", 0), 0u) << s[0];
        std::vector<std::string> frames, bitmaps;
        for (const std::string& line : s) {
            if (line.rfind("frame ", 0) == 0) frames.push_back(line);
            if (line.rfind("bitmap ", 0) == 0) bitmaps.push_back(line.substr(line.find("decoded=")));
            EXPECT_EQ(line.rfind("problem", 0), std::string::npos) << line;
        }
        EXPECT_EQ(bitmaps, std::vector<std::string>(kFrames, "decoded=203x151"));
        ASSERT_EQ(frames.size(), std::size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            const bool stops = !loop && i == kFrames - 1;
            EXPECT_EQ(frames[i].substr(frames[i].find("actions=")), stops ? "actions=ActionStop" : "actions=")
                << frames[i];
        }
    }
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"loop.swf", "stop.swf"}));
}

// The animated GIF keeps the even frames only, each with a delay of one
// hundredth of a second, no disposal and no transparency, and carries no
// loop extension; each frame is the single-frame save of its frame, colour
// reduced to 256 colours with Floyd-Steinberg dithering.
TEST_F(ExportDialogTest, GifHoldsTheEvenFramesWithTheirDelays) {
    Form->Edit1->SetValue(7);
    std::vector<std::string> singles;
    for (int n : {2, 4, 6}) singles.push_back(SaveSingleFrame(n));
    const std::string gif = Out + "anim.gif";
    RunExport(Form->Button12, gif, {nullptr, [&] {
                                        EXPECT_EQ(Export->spSkinStdLabel4->Caption(), "7 / 7");
                                        EXPECT_EQ(Export->spSkinStdLabel7->Caption(), FileSizeText(FileSize(gif)));
                                    }});
    EXPECT_EQ(int(Export->State()), int(TExport::TState::Done));

    const ToolResult info = RunTool({"gifsicle", "--info", gif});
    EXPECT_NE(info.Out.find("3 images"), std::string::npos) << info.Out;
    EXPECT_EQ(info.Out.find("loop"), std::string::npos) << info.Out;
    EXPECT_EQ(info.Out.find("transparent"), std::string::npos) << info.Out;
    const ToolResult magick = RunTool({"/usr/bin/identify", "-format", "%w %h %T %D|", gif});
    EXPECT_EQ(magick.Out, "203 151 1 Undefined|203 151 1 Undefined|203 151 1 Undefined|") << magick.Err;
    // Each kept frame against its own single-frame save (PIL, mean difference
    // per channel after the reduction to 256 colours).
    for (int k = 0; k < 3; ++k) {
        const std::string script =
            "import sys\nfrom PIL import Image\n"
            "g = Image.open(sys.argv[1]); g.seek(int(sys.argv[3])); a = g.convert('RGB')\n"
            "b = Image.open(sys.argv[2]).convert('RGB')\n"
            "d = [abs(x - y) for p, q in zip(a.getdata(), b.getdata()) for x, y in zip(p, q)]\n"
            "print(sum(d) / len(d))\n";
        const ToolResult r = RunTool({kPython, "-c", script, gif, singles[std::size_t(k)], std::to_string(k)});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_LT(std::stod(r.Out), 6.0) << "frame " << 2 * (k + 1);
    }
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// The page: the eight lines with CR LF, the movie's URL-encoded name on
// lines 4 and 6, the movie beside it; a page named like its own movie is
// refused and leaves the file alone.
TEST_F(ExportDialogTest, HtmlPageEmbedsItsMovieBesideIt) {
    Export->spSkinCheckRadioBox1->SetChecked(true);
    RunExport(Form->ExportHtml1, Out + "my page.html");
    ExpectEndedInState(TExport::TState::Done);
    const std::string expected = ExpectedFlashPage("my%20page.swf");
    EXPECT_EQ(ReadFileBytes(Out + "my page.html"), expected);
    const std::vector<std::string> s = SwfSummary(Out + "my page.swf");
    ASSERT_FALSE(s.empty());
    EXPECT_NE(s[0].find(" frames=6 "), std::string::npos) << s[0];

    WriteFileBytes(Out + "clip.swf", "old movie");
    RunExport(Form->spSkinButton1, Out + "clip.swf");
    EXPECT_EQ(int(Export->State()), int(TExport::TState::Failed));
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_EQ(Dialogs.Texts()[0].rfind("网页不能与它的 Flash 影片同名", 0), 0u) << Dialogs.Texts()[0];
    EXPECT_EQ(ReadFileBytes(Out + "clip.swf"), "old movie");
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"clip.swf", "my page.html", "my page.swf"}));
    EXPECT_TRUE(FrameFolders().isEmpty());
}

// The page and its movie replace the files standing there together, or
// neither does: when the page cannot be put in place (a folder stands at its
// name) the movie that stood there before is kept as it was, a new one is
// taken away again, and no temporary file is left.
TEST_F(ExportDialogTest, PageAndMovieAreReplacedTogetherOrNotAtAll) {
    const std::string page = Out + "page.html", movie = Out + "page.swf";
    for (const bool oldMovie : {false, true}) {
        SCOPED_TRACE(oldMovie ? "old movie" : "no old movie");
        Dialogs.Clear();
        if (oldMovie) WriteFileBytes(movie, "old movie");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(page)));
        RunExport(Form->spSkinButton1, page);
        ExpectEndedInState(TExport::TState::Failed);
        ASSERT_EQ(Dialogs.Texts().size(), 1u);
        EXPECT_EQ(Dialogs.Texts()[0].rfind("无法写入文件 \"" + page + "\"", 0), 0u) << Dialogs.Texts()[0];
        if (oldMovie) {
            EXPECT_EQ(ReadFileBytes(movie), "old movie");
        }
        EXPECT_EQ(OutNames(), oldMovie ? (std::vector<std::string>{"page.html", "page.swf"})
                                       : std::vector<std::string>{"page.html"});
        ASSERT_TRUE(QDir().rmdir(QString::fromStdString(page)));
    }

    WriteFileBytes(page, "old page");
    WriteFileBytes(movie, "old movie");
    Dialogs.Clear();
    RunExport(Form->spSkinButton1, page);
    ExpectEndedInState(TExport::TState::Done);
    EXPECT_TRUE(Dialogs.Texts().empty());
    EXPECT_EQ(ReadFileBytes(page), ExpectedFlashPage("page.swf"));
    const std::vector<std::string> s = SwfSummary(movie);
    ASSERT_FALSE(s.empty());
    EXPECT_NE(s[0].find(" frames=6 "), std::string::npos) << s[0];
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"page.html", "page.swf"}));
}

// Numbered pictures at the output size; pictures standing there already are
// replaced only when the user agrees.
TEST_F(ExportDialogTest, PictureSequenceWritesEveryNumberedPicture) {
    WriteFileBytes(Out + "seq2.png", "old");
    Dialogs.Answers.push_back(MsgResult::No);
    RunExport(Form->spSkinButton4, Out + "seq.png");
    ExpectEndedInState(TExport::TState::Cancelled);
    ASSERT_EQ(Dialogs.Texts().size(), 1u);
    EXPECT_NE(Dialogs.Texts()[0].find("seq2.png"), std::string::npos);
    EXPECT_EQ(OutNames(), std::vector<std::string>{"seq2.png"});
    EXPECT_EQ(ReadFileBytes(Out + "seq2.png"), "old");

    Dialogs.Answers.push_back(MsgResult::Yes);
    RunExport(Form->spSkinButton4, Out + "seq.png", {nullptr, [&] {
                                                         EXPECT_TRUE(Export->spSkinStdLabel6->isVisible());
                                                         EXPECT_EQ(Export->spSkinStdLabel7->Caption(), "");
                                                     }});
    EXPECT_EQ(int(Export->State()), int(TExport::TState::Done));
    EXPECT_EQ(Dialogs.Texts().size(), 2u);
    for (int n = 1; n <= kFrames; ++n) {
        const std::string path = Out + "seq" + std::to_string(n) + ".png";
        const ToolResult id = RunTool({"/usr/bin/identify", "-format", "%m %w %h", path});
        EXPECT_EQ(id.Out, "PNG 203 151") << path << id.Err;
    }
    EXPECT_EQ(OutNames().size(), std::size_t(kFrames));
}

// Frames encoded and written on worker threads make the same files, byte for
// byte, as frames written one after the other as they render.
TEST_F(ExportDialogTest, WorkerThreadsWriteTheSameFilesAsOneThread) {
    Export->spSkinCheckRadioBox1->SetChecked(true);
    const struct {
        const char* Name;
        TButton* Command;
        const char* Extension;
    } cases[] = {
        {"AVI", Form->Button10, ".avi"},
        {"PNG sequence", Form->spSkinButton4, ".png"},
        {"GIF", Form->Button12, ".gif"},
        {"Flash movie", Form->Button11, ".swf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> files[2];
        for (const int threads : {0, 3}) {
            Export->FrameThreads = threads;
            const std::string name = Out + c.Name + std::to_string(threads) + c.Extension;
            RunExport(c.Command, name);
            ExpectEndedInState(TExport::TState::Done);
            std::vector<std::string>& bytes = files[threads ? 1 : 0];
            if (std::string(c.Extension) == ".png") {
                for (int n = 1; n <= kFrames; ++n) bytes.push_back(ReadFileBytes(TExport::SequenceName(name, n)));
            } else {
                bytes.push_back(ReadFileBytes(name));
            }
            ASSERT_FALSE(bytes.front().empty());
            if (std::string(c.Extension) == ".gif") {
                // The frames are coded one by one as they come: the file is
                // still what the codec's save of the whole image writes.
                TGIFImage image;
                image.LoadFromFile(name);
                image.Compression = gcRLE;
                TMemoryStream whole;
                image.SaveToStream(whole);
                EXPECT_TRUE(std::string(whole.Bytes().begin(), whole.Bytes().end()) == bytes.front());
            }
        }
        EXPECT_TRUE(files[0] == files[1]);
    }
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// A cancel at any moment, by the button, Escape or the close box, stops both
// timers, closes the dialog, writes nothing and keeps the files that stood at
// the chosen names.
TEST_F(ExportDialogTest, CancelKeepsOldFilesAndLeavesNoTemporaryFile) {
    const std::function<void()> button = [this] { QTest::mouseClick(Export->spSkinButton4, Qt::LeftButton); };
    const std::function<void()> escape = [this] { QTest::keyClick(Export, Qt::Key_Escape); };
    const std::function<void()> closeBox = [this] { Export->close(); };
    const struct {
        const char* Name;
        TButton* Command;
        std::string File;
        int Frame;  // 0: before the driver starts
        std::function<void()> Cancel;
    } cases[] = {
        {"AVI before the first frame", Form->Button10, "keep.avi", 0, button},
        {"AVI at frame 3", Form->Button10, "keep.avi", 3, button},
        {"AVI at the last frame by Escape", Form->Button10, "keep.avi", kFrames, escape},
        {"page before the first frame by Escape", Form->spSkinButton1, "page.html", 0, escape},
        {"page at frame 2 by the close box", Form->spSkinButton1, "page.html", 2, closeBox},
        {"movie at the last frame", Form->Button11, "page.swf", kFrames, button},
        {"sequence at frame 3", Form->spSkinButton4, "seq.jpg", 3, button},
        {"GIF at frame 4", Form->Button12, "keep.gif", 4, button},
    };
    WriteFileBytes(Out + "keep.avi", "old avi");
    WriteFileBytes(Out + "page.html", "old page");
    WriteFileBytes(Out + "page.swf", "old movie");
    WriteFileBytes(Out + "keep.gif", "old gif");
    const std::vector<std::string> before = OutNames();
    const TNotifyEvent sliderChange = Form->TrackBar1->OnChange;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Form->TrackBar1->OnChange = sliderChange;
        Script script;
        if (c.Frame == 0) script.WhenArmed = c.Cancel;
        else AtFrame(c.Frame, c.Cancel);
        RunExport(c.Command, Out + c.File, script);
        ExpectEndedInState(TExport::TState::Cancelled);
        EXPECT_EQ(OutNames(), before);
        EXPECT_EQ(Export->TrackBar1->Position(), std::max(1, c.Frame));
    }
    Form->TrackBar1->OnChange = sliderChange;
    EXPECT_EQ(ReadFileBytes(Out + "keep.avi"), "old avi");
    EXPECT_EQ(ReadFileBytes(Out + "page.html"), "old page");
    EXPECT_EQ(ReadFileBytes(Out + "page.swf"), "old movie");
    EXPECT_EQ(ReadFileBytes(Out + "keep.gif"), "old gif");
    EXPECT_TRUE(Dialogs.Texts().empty());
}

// A file that cannot be made, a full disk or a frame that does not fit stops
// the export with a message: nothing is reported as written, the old file
// stays, no temporary file is left.
TEST_F(ExportDialogTest, FailuresStopTheExportWithAMessage) {
    WriteFileBytes(Out + "keep.avi", "old avi");
    WriteFileBytes(Out + "keep.swf", "old movie");
    WriteFileBytes(Out + "keep.gif", "old gif");
    const struct {
        const char* Name;
        TButton* Command;
        std::string File;
        std::uint64_t DiskBytes;  // 0: no limit
        bool ResizeAtFrame3;
        int Frames;
        const char* Message;  // beginning of the message
    } cases[] = {
        {"AVI in a missing folder", Form->Button10, "missing/x.avi", 0, false, kFrames, "无法创建文件"},
        {"AVI on a full disk", Form->Button10, "keep.avi", 200000, false, kFrames, "无法写入 AVI 文件"},
        {"AVI frame of another size", Form->Button10, "keep.avi", 0, true, kFrames, "AVI 视频帧的大小与第一帧不同"},
        {"movie on a full disk", Form->Button11, "keep.swf", 30000, false, kFrames, "无法写入文件"},
        {"movie of more frames than it holds", Form->Button11, "keep.swf", 0, false, 40000,
         "Flash 影片最多只能有 32767 帧"},
        {"sequence on a full disk", Form->spSkinButton4, "seq.bmp", 50000, false, kFrames, "无法保存图片"},
        {"GIF on a full disk", Form->Button12, "keep.gif", 20000, false, kFrames, "无法写入文件"},
    };
    const std::vector<std::string> before = OutNames();
    const TNotifyEvent sliderChange = Form->TrackBar1->OnChange;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Clear();
        Form->TrackBar1->OnChange = sliderChange;
        if (c.ResizeAtFrame3) {
            Form->TrackBar1->OnChange = [this, sliderChange](TObject* s) {
                sliderChange(s);
                if (Form->TrackBar1->Position() == 3) Form->MorphView1->Cylinder.Range->SetCustomSize(99, 77);
            };
        }
        Form->Edit1->SetValue(c.Frames);
        std::unique_ptr<FileSizeLimit> disk;
        if (c.DiskBytes) disk = std::make_unique<FileSizeLimit>(c.DiskBytes);
        RunExport(c.Command, Out + c.File, {nullptr, [this] {
                                                EXPECT_FALSE(Export->spSkinButton1->isEnabled());
                                                EXPECT_FALSE(Export->spSkinButton5->isEnabled());
                                                EXPECT_FALSE(Export->spSkinStdLabel7->isVisible());
                                                EXPECT_FALSE(Export->Timer3->Enabled());
                                                EXPECT_EQ(Export->spSkinButton4->Caption(), "关闭 ");
                                            }});
        disk.reset();
        if (c.ResizeAtFrame3) Form->MorphView1->Cylinder.Range->SetSizeMode(0);
        EXPECT_EQ(int(Export->State()), int(TExport::TState::Failed));
        ASSERT_EQ(Dialogs.Texts().size(), 1u);
        EXPECT_EQ(Dialogs.Texts()[0].rfind(c.Message, 0), 0u) << Dialogs.Texts()[0];
        EXPECT_EQ(OutNames(), before);
        EXPECT_TRUE(FrameFolders().isEmpty());
    }
    Form->TrackBar1->OnChange = sliderChange;
    EXPECT_EQ(ReadFileBytes(Out + "keep.avi"), "old avi");
    EXPECT_EQ(ReadFileBytes(Out + "keep.swf"), "old movie");
    EXPECT_EQ(ReadFileBytes(Out + "keep.gif"), "old gif");
}

// The result buttons after a page export: e-mail attaches the page, then the
// movie; open and open folder go to the desktop's handler; delete removes
// both and disables the buttons. A picture sequence is not mailed and is
// deleted picture by picture.
TEST_F(ExportDialogTest, ResultButtonsMailOpenAndDelete) {
    const std::string bin = Dir.path().toStdString() + "/bin";
    QDir().mkpath(QString::fromStdString(bin));
    const std::string mailLog = Dir.path().toStdString() + "/mail.txt", openLog = Dir.path().toStdString() + "/open.txt";
    WriteStub(bin + "/xdg-email", mailLog);
    WriteStub(bin + "/xdg-open", openLog);
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    const std::string page = Out + "page.html", movie = Out + "page.swf";
    RunExport(Form->spSkinButton1, page, {nullptr, [&] {
                                              QTest::mouseClick(Export->spSkinButton5, Qt::LeftButton);
                                              QTest::mouseClick(Export->spSkinButton1, Qt::LeftButton);
                                              QTest::mouseClick(Export->spSkinButton2, Qt::LeftButton);
                                              QTest::mouseClick(Export->spSkinButton3, Qt::LeftButton);
                                              EXPECT_FALSE(Export->spSkinStdLabel6->isVisible());
                                              EXPECT_FALSE(Export->spSkinStdLabel7->isVisible());
                                              for (TButton* b : {Export->spSkinButton1, Export->spSkinButton2,
                                                                 Export->spSkinButton3, Export->spSkinButton5})
                                                  EXPECT_FALSE(b->isEnabled());
                                              EXPECT_EQ(Export->spSkinButton4->Caption(), "关闭 ");
                                          }});
    EXPECT_EQ(ReadFileBytes(mailLog), std::string("--subject\n") + kProductWebAddress + "\n--attach\n" + page +
                                          "\n--attach\n" + movie + "\n");
    // The desktop's handler is started without waiting for it.
    for (int i = 0; i < 500 && Lines(ReadFileBytes(openLog)).size() < 2; ++i) QTest::qWait(10);
    const std::vector<std::string> opened = Lines(ReadFileBytes(openLog));
    // Two handlers of their own run side by side: their lines come in
    // either order.
    ASSERT_EQ(opened.size(), 2u);
    const std::string folder = Out.substr(0, Out.size() - 1);
    const bool pageFirst = opened[0].find(page) != std::string::npos;
    EXPECT_NE(opened[pageFirst ? 0 : 1].find(page), std::string::npos) << opened[0] << "\n" << opened[1];
    EXPECT_NE(opened[pageFirst ? 1 : 0].find(folder), std::string::npos) << opened[0] << "\n" << opened[1];
    EXPECT_EQ(opened[pageFirst ? 1 : 0].find(page), std::string::npos) << "the folder line names the page";
    EXPECT_TRUE(OutNames().empty());

    std::remove(mailLog.c_str());
    RunExport(Form->spSkinButton4, Out + "seq.jpg", {nullptr, [&] {
                                                         EXPECT_EQ(OutNames().size(), std::size_t(kFrames));
                                                         QTest::mouseClick(Export->spSkinButton5, Qt::LeftButton);
                                                         QTest::mouseClick(Export->spSkinButton3, Qt::LeftButton);
                                                     }});
    EXPECT_FALSE(FileExists(mailLog));
    EXPECT_TRUE(OutNames().empty());
    EXPECT_TRUE(Dialogs.Texts().empty());
    setenv("PATH", oldPath.c_str(), 1);
}

// The animation painter: its timing with a clock that only pretends to
// wait, its loops, the frames it shows against ImageMagick's coalesced
// frames, and how it ends when its image, canvas or caller goes away, in
// the caller's thread and on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "GIFTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "gif/GIFPainter.h"
#include "platform/core/MainThread.h"

using namespace giftest;

namespace {

// Time moves only when the painter waits, by exactly the wait.
class FakeClock : public TGIFPainterClock {
public:
    // The time lives in one atomic value, so a painter on its own thread and the test's events on
    // the main thread read and move the same clock.
    std::int64_t Now() override { return FNow; }
    // A negative request counts as zero, so time never runs backwards when a frame is already
    // late.
    void Sleep(int milliseconds) override { FNow += std::max(milliseconds, 0); }
    // A wake already signalled is taken at once, without spending time; otherwise a bounded wait
    // always times out, having moved time by the whole wait.
    bool Wait(TGIFWakeEvent& event, int milliseconds) override {
        if (event.Take()) return true;
        // A negative wait means no limit: time stays put and the call truly blocks on the event.
        // The speed-zero test depends on this, since only a real wake can end it.
        if (milliseconds < 0) return event.WaitFor(-1);
        FNow += milliseconds;
        return false;
    }
    // Lets the test's own events spend time, as the overshoot of the timing cases does.
    void Advance(int milliseconds) { FNow += milliseconds; }

private:
    std::atomic<std::int64_t> FNow{1000};
};

// Handles the painters' calls until done() or a generous bound (a hang
// fails instead of stalling the run).
template <class Pred>
bool PumpUntil(Pred done) {
    // The bound is real time, not FakeClock time, because FakeClock moves only when a painter
    // waits.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Calls queued by painters on their own threads run here. When nothing was handled, a 1 ms
        // sleep keeps the loop from spinning.
        if (!CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool AllPaintersEnded() {
    // Pumping is needed even after the last frame, because a painter on its own thread may end
    // only through a call it queues to this thread.
    return PumpUntil([] { return TGIFPainter::LiveCount() == 0; });
}

// frames frames of 2 x 2 pixels, frame i all colour index i, each with a
// graphic control extension (delay given, -1: none).
void MakeAnimation(TGIFImage& image, int frames, int delay = 10, int disposal = dmNone) {
    std::vector<TColor> table;
    // The table holds at least two colours even for one frame. Red is 40 times the index, so three
    // frames get reds 0, 40 and 80, and frame 0 is RGB(0, 100, 200).
    for (int i = 0; i < std::max(frames, 2); ++i) table.push_back(RGBColor(std::uint8_t(40 * i), 100, 200));
    for (int i = 0; i < frames; ++i) {
        // Four pixels, all of index i.
        TGIFSubImage* frame = IndexedFrame(image, table, Bytes(4, std::uint8_t(i)), 2, 2);
        // A delay of -1 leaves the frame without a graphic control extension, as the "no
        // extension" timing case needs.
        if (delay >= 0) AddGraphicControl(frame, -1, disposal, delay);
    }
}

void AddLoop(TGIFSubImage* frame, int loops) {
    auto* loop = new TGIFAppExtNSLoop(frame);
    // The loop count is kept in 16 bits. The loop cases give 0 to mean once in the caller's thread
    // but endless on the painter's own thread.
    loop->Loops = std::uint16_t(loops);
    frame->Extensions()->Add(loop);
}

TGIFDrawOptions Options(bool async, std::initializer_list<TGIFDrawOption> more) {
    TGIFDrawOptions options(more);
    // goAsync puts the painter on its own thread, so the same case list can run both ways.
    if (async) options.Include(goAsync);
    return options;
}

// Runs a painter to its end, in the caller's thread or on its own.
void PaintToEnd(TGIFImage& image, TCanvas& canvas, TGIFDrawOptions options) {
    image.Paint(canvas, canvas.ClipRect(), options);
    // In the caller's thread the painter has already ended when Paint returns; with goAsync this
    // waits for it while handling its calls.
    ASSERT_TRUE(AllPaintersEnded());
}

}  // namespace

// ---- timing

struct TimingCase {
    const char* Name;
    bool Async;
    int Delay;  // of the first frame; -1: no graphic control extension
    // Percent of normal speed; the expected wait scales inversely with it, so 200 halves it and 50
    // doubles it.
    int Speed;
    int Overshoot;  // ms the first frame's painting takes
    // Milliseconds from the first frame being done, after overshoot, to the second frame's
    // painting.
    int Wait;       // before the second frame
};

TEST(GIFPainter, WaitsForEachFrameItsDelay) {
    // At speed 100, delay 10 expects 120 ms. Delays 0 and none expect the same as 10, and delays 1
    // and 2 both expect 36. Delay 2000 expects 24000 on the painter's own thread but 12000 in the
    // caller's. With 50 ms overshoot the expected wait is 95 ms.
    const TimingCase cases[] = {
        {"delay 10, speed 100", false, 10, 100, 0, 120},
        {"speed 200", false, 10, 200, 0, 60},
        {"speed 50", false, 10, 50, 0, 240},
        {"own thread, speed 100", true, 10, 100, 0, 120},
        {"delay 0", false, 0, 100, 0, 120},
        {"no extension", false, -1, 100, 0, 120},
        {"delay 1", false, 1, 100, 0, 36},
        {"delay 2", true, 2, 100, 0, 36},
        {"delay 2000, caller's thread", false, 2000, 100, 0, 12000},
        {"delay 2000, own thread", true, 2000, 100, 0, 24000},
        {"50 ms overshoot", false, 10, 100, 50, 95},
        {"50 ms overshoot, own thread", true, 10, 100, 50, 95},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeClock clock;
        TGIFImage image;
        MakeAnimation(image, 2, c.Delay);
        // Set before painting, so even a 2000 delay passes at once in real time.
        image.PainterClock = &clock;
        image.SetAnimationSpeed(c.Speed);
        std::vector<std::int64_t> painted, shown;
        // Stamps the time each frame begins painting.
        image.OnPaintFrame = [&](TObject*) { painted.push_back(clock.Now()); };
        // Adds the overshoot before stamping, so the difference checked below is the painter's
        // wait alone.
        image.OnAfterPaintFrame = [&](TObject*) {
            clock.Advance(c.Overshoot);
            shown.push_back(clock.Now());
        };
        TCanvas canvas(2, 2);
        PaintToEnd(image, canvas, Options(c.Async, {goAnimate}));
        ASSERT_EQ(painted.size(), 2u);
        EXPECT_EQ(painted[1] - shown[0], c.Wait);
    }
}

TEST(GIFPainter, AtSpeedZeroTheDrawPainterWaitsUntilANewSpeedWakesIt) {
    FakeClock clock;
    TGIFImage image;
    MakeAnimation(image, 3);
    image.PainterClock = &clock;
    // Speed zero makes the painter wait without limit after a frame, which FakeClock turns into a
    // real block.
    image.SetAnimationSpeed(0);
    image.SetDrawOptions({goAsync, goAnimate});
    int frames = 0;
    image.OnAfterPaintFrame = [&](TObject*) { ++frames; };
    TCanvas canvas(2, 2);
    image.Draw(canvas, canvas.ClipRect());
    // With goAsync, Draw leaves its painter reachable through DrawPainter until it is stopped.
    ASSERT_NE(image.DrawPainter(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frames == 1; }));
    // Waiting without limit: the image's new speed reaches its draw painter.
    image.SetAnimationSpeed(100);
    ASSERT_TRUE(PumpUntil([&] { return frames >= 2; }));
    // Expected to end the painter at once and clear DrawPainter, with no pumping in between.
    image.PaintStop();
    EXPECT_EQ(TGIFPainter::LiveCount(), 0);
    EXPECT_EQ(image.DrawPainter(), nullptr);
}

// ---- loops

struct LoopCase {
    const char* Name;
    bool Async;
    TGIFDrawOptions Options;
    int Frames;
    int LoopFrame;  // frame holding the loop block, -1: none
    // Passes in all, counted from the loop block: "3 loops" gives three passes over frames 0 to 2.
    int Loops;
    const char* Shown;  // frames painted, in order; "..." endless
};

TEST(GIFPainter, PlaysItsLoops) {
    const TGIFDrawOptions loop{goAnimate, goLoop};
    // A repeat begins at the frame holding the block: 2 loops with the block on frame 2 of 4 gives
    // "0 1 2 3 2 3". "0 loops" plays once in the caller's thread but without end on the painter's
    // own thread.
    const LoopCase cases[] = {
        {"no loop block", false, loop, 3, -1, 0, "0 1 2"},
        {"3 loops", false, loop, 3, 0, 3, "0 1 2 0 1 2 0 1 2"},
        {"3 loops, own thread", true, loop, 3, 0, 3, "0 1 2 0 1 2 0 1 2"},
        {"0 loops", false, loop, 3, 0, 0, "0 1 2"},
        {"0 loops, own thread", true, loop, 3, 0, 0, "..."},
        {"continuously", false, {goAnimate, goLoop, goLoopContinously}, 3, -1, 0, "..."},
        {"loop block on the third frame", false, loop, 4, 2, 2, "0 1 2 3 2 3"},
        {"without goAnimate", false, {goLoop}, 3, 0, 3, "0"},
        {"without goLoop", false, {goAnimate}, 3, 0, 3, "0 1 2"},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeClock clock;
        TGIFImage image;
        MakeAnimation(image, c.Frames);
        // GetImage takes the frame's index among the image's frames.
        if (c.LoopFrame >= 0) AddLoop(image.Images()->GetImage(c.LoopFrame), c.Loops);
        image.PainterClock = &clock;
        std::string shown;
        int count = 0;
        image.OnAfterPaintFrame = [&](TObject* sender) {
            // The sender is the painter, whose active image is the frame just painted.
            shown += (shown.empty() ? "" : " ") + std::to_string(static_cast<TGIFPainter*>(sender)->GetActiveImage());
            // Endless: stopped from its own event after 20 frames.
            if (++count == 20) {
                shown = "...";
                // After this stop no frame follows, so the string stays "...".
                image.PaintStop();
            }
        };
        TGIFDrawOptions options = c.Options;
        if (c.Async) options.Include(goAsync);
        TCanvas canvas(2, 2);
        PaintToEnd(image, canvas, options);
        EXPECT_EQ(shown, c.Shown);
    }
}

TEST(GIFPainter, AnEventChoosesTheNextFrame) {
    FakeClock clock;
    TGIFImage image;
    MakeAnimation(image, 3);
    image.PainterClock = &clock;
    std::string shown;
    bool once = true;
    image.OnAfterPaintFrame = [&](TObject* sender) {
        auto* painter = static_cast<TGIFPainter*>(sender);
        shown += std::to_string(painter->GetActiveImage());
        if (painter->GetActiveImage() == 1 && once) {
            once = false;
            // Sets the next frame to be painted: after frame 1 the painter goes back to 0, giving
            // "0 1 0 1 2".
            painter->SetActiveImage(0);
        }
        // Seven is past the three frames. Because it is ignored, the choice of 0 made just above
        // survives, and other frames move on as usual.
        painter->SetActiveImage(7);  // not a frame: ignored
    };
    TCanvas canvas(2, 2);
    PaintToEnd(image, canvas, {goAnimate});
    EXPECT_EQ(shown, "01012");
}

TEST(GIFPainter, OneFrameOrNoAreaPaintsInTheCallersThread) {
    TGIFImage image;
    MakeAnimation(image, 1);
    TCanvas canvas(2, 2);
    canvas.BrushColor = clWhite;
    canvas.FillRect(canvas.ClipRect());
    // Even with goAsync, one frame is painted at once and no painter is returned.
    EXPECT_EQ(image.Paint(canvas, canvas.ClipRect(), {goAsync, goAnimate}), nullptr);
    // RGB(0, 100, 200) is frame 0's colour, as MakeAnimation builds it.
    EXPECT_EQ(canvas.Pixel(0, 0), RGBColor(0, 100, 200)) << "painted before Paint returned";
    TGIFImage two;
    MakeAnimation(two, 2);
    // The slot starts non-null, not a painter, so the check below shows that InternalPaint writes
    // nullptr into it.
    TGIFPainter* slot = reinterpret_cast<TGIFPainter*>(&two);
    // The rectangle is zero pixels wide, so there is no area to paint into.
    EXPECT_EQ(two.InternalPaint(&slot, canvas, TRect(1, 0, 1, 2), {goAsync, goAnimate}), nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(TGIFPainter::LiveCount(), 0);
}

// ---- what is shown

namespace {

const char* kConvert = "/usr/bin/convert";
const char* kGifsicle = "/usr/bin/gifsicle";
// Must equal the background given to ImageMagick below, so see-through pixels compare equal. In
// hex it is 0A C8 1E.
const TColor kCanvasColor = RGBColor(10, 200, 30);

void Run(const std::vector<std::string>& argv) {
    ToolResult r = RunTool(argv);
    // On failure the message names the tool and its first argument.
    ASSERT_EQ(r.Status, 0) << argv[0] << " " << argv[1];
}

// ImageMagick's coalesced frames flattened on the canvas colour, red, green
// and blue bytes a pixel.
std::vector<Bytes> MagickFrames(const std::string& path, int& width, int& height) {
    ToolResult info = RunTool({kConvert, path, "-coalesce", "-format", "%w %h\n", "info:"});
    // The alpha is removed by flattening on the canvas colour, so the frames compare with a canvas
    // painted with goTransparent over that colour.
    ToolResult raw = RunTool({kConvert, path, "-coalesce", "-background", "rgb(10,200,30)", "-alpha", "remove",
                             "-alpha", "off", "-depth", "8", "rgb:-"});
    std::vector<Bytes> frames;
    if (info.Status != 0 || raw.Status != 0) return frames;
    std::istringstream lines(info.Out);
    std::size_t at = 0;
    // One line per coalesced frame, all of the screen's size, so width and height end as the
    // screen's. A 48 x 32 frame takes 4608 bytes of the raw output.
    while (lines >> width >> height) {
        const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
        // Raw output shorter than the lines announce yields no frames, which fails the size check
        // of the test.
        if (at + size > raw.Out.size()) return {};
        frames.emplace_back(raw.Out.begin() + long(at), raw.Out.begin() + long(at + size));
        at += size;
    }
    return frames;
}

Bytes CanvasRGB(const TCanvas& canvas) {
    Bytes out;
    // Row by row, three bytes a pixel, in the order of ImageMagick's rgb output.
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const TColor c = canvas.Pixel(x, y);
            out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return out;
}

// Sets the disposal of the n-th graphic control extension of a GIF file.
void PatchDisposal(const std::string& path, int n, int disposal) {
    Bytes bytes = ReadFile(path);
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        // Matches the extension introducer 0x21 0xF9 with block size 4. n is counted down only on
        // a match, so n = 3 patches the fourth extension.
        if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && bytes[i + 2] == 4 && n-- == 0) {
            // Disposal is kept in bits 2 to 4 of the packed byte: disposal 7 sets all of 0x1C, and
            // the other bits are kept.
            bytes[i + 3] = std::uint8_t((bytes[i + 3] & ~0x1C) | (disposal << 2));
            break;
        }
    }
    WriteFile(path, bytes);
}

struct Fixture {
    std::string Path;
    // Checked against HasBuffers of the last frame painted.
    bool Buffers;  // some frame clears or restores its place
};

std::vector<Fixture> MakeFixtures(const TempDir& dir) {
    const std::string bg = dir.File("bg.gif"), a = dir.File("a.gif"), b = dir.File("b.gif"), c = dir.File("c.gif");
    Run({kConvert, "-size", "48x32", "gradient:navy-orange", "-colors", "40", bg});
    Run({kConvert, "-size", "10x10", "xc:none", "-fill", "yellow", "-draw", "circle 5,5 5,1", a});
    Run({kConvert, "-size", "10x10", "xc:red", "-fill", "blue", "-draw", "rectangle 2,2 7,7", b});
    Run({kConvert, "-size", "12x10", "xc:cyan", c});
    std::vector<Fixture> files;
    // ImageMagick: every disposal, a see-through sprite with its own table,
    // a frame reaching past the screen, interlaced.
    files.push_back({dir.File("im.gif"), true});
    // The first frame's page gives the 48 x 32 screen, though the frame itself is only a 10 x 10
    // sprite.
    Run({kConvert, "-delay", "8", "-dispose", "None", "(", a, "-set", "page", "48x32+20+3", ")", "-dispose",
         "Previous", "(", a, "-set", "page", "+3+4", ")", "-dispose", "Background", "(", b, "-set", "page", "+20+10",
         ")", "-dispose", "None", "(", c, "-set", "page", "+40+26", ")", "(", a, "-set", "page", "+30+20", ")",
         "-loop", "0", "-interlace", "GIF", files.back().Path});
    // The same with disposals 4 to 7, which ImageMagick keeps like none.
    files.push_back({dir.File("im-4-7.gif"), true});
    Run({"/bin/cp", files[0].Path, files.back().Path});
    // Patches the first and fourth graphic control extensions of the copy.
    PatchDisposal(files.back().Path, 0, 4);
    PatchDisposal(files.back().Path, 3, 7);
    // gifsicle: a background first, sprites with every disposal.
    files.push_back({dir.File("gifsicle.gif"), true});
    Run({kGifsicle, "--loopcount=2", "--interlace", "--disposal=none", "--delay=5", bg, "--disposal=previous",
         "--position", "10,5", a, "--disposal=background", "--position", "30,20", b, "--disposal=none", "--position",
         "36,22", c, "--disposal=previous", "--position", "38,2", a, "-o", files.back().Path});
    // Only "none": drawn straight, without buffers.
    files.push_back({dir.File("none.gif"), false});
    Run({kGifsicle, "--disposal=none", "--delay=5", bg, "--position", "10,5", a, "--position", "30,20", b,
         "--position", "36,22", c, "-o", files.back().Path});
    return files;
}

}  // namespace

TEST(GIFPainter, ShowsEachFrameAsImageMagickCoalescesIt) {
    if (!ToolExists(kConvert) || !ToolExists(kGifsicle)) GTEST_SKIP() << "ImageMagick or gifsicle missing";
    TempDir dir;
    for (const Fixture& fixture : MakeFixtures(dir)) {
        SCOPED_TRACE(fixture.Path);
        int width = 0, height = 0;
        const std::vector<Bytes> expected = MagickFrames(fixture.Path, width, height);
        ASSERT_GT(expected.size(), 1u);
        TGIFImage image;
        image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
        image.LoadFromFile(fixture.Path);
        // The codec must report the same screen size as ImageMagick's coalesced frames, or the
        // comparison below would compare different shapes.
        ASSERT_EQ(image.GetWidth(), width);
        ASSERT_EQ(image.GetHeight(), height);
        FakeClock clock;
        image.PainterClock = &clock;
        TCanvas canvas(width, height);
        canvas.BrushColor = kCanvasColor;
        canvas.FillRect(canvas.ClipRect());
        std::vector<Bytes> shown;
        bool buffers = false;
        image.OnAfterPaintFrame = [&](TObject* sender) {
            // Overwritten on each frame, so the value checked is the one after the last frame.
            buffers = static_cast<TGIFPainter*>(sender)->HasBuffers();
            shown.push_back(CanvasRGB(canvas));
        };
        // goTransparent leaves see-through pixels showing the canvas colour, as ImageMagick's
        // flattening does.
        image.Paint(canvas, canvas.ClipRect(), {goTransparent, goAnimate});
        EXPECT_EQ(buffers, fixture.Buffers);
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            std::size_t at = 0;
            while (at < shown[i].size() && at < expected[i].size() && shown[i][at] == expected[i][at]) ++at;
            EXPECT_TRUE(shown[i] == expected[i]) << "frame " << i << " differs at pixel " << at / 3 << ": "
                                                 << ToHex(Bytes(shown[i].begin() + long(at / 3 * 3),
                                                                shown[i].begin() + long(at / 3 * 3 + 3)))
                                                 << " shown, ImageMagick "
                                                 << ToHex(Bytes(expected[i].begin() + long(at / 3 * 3),
                                                                expected[i].begin() + long(at / 3 * 3 + 3)));
        }
    }
}

TEST(GIFPainter, DisposalsFourToSevenKeepTheFrameAndABackgroundFrameIsCleared) {
    TGIFImage image;
    FakeClock clock;
    image.PainterClock = &clock;
    const std::vector<TColor> table = {clBlack, clWhite};
    // A 2 x 1 screen: frame 0 paints the left pixel white (disposal 5),
    // frame 1 the right one (disposal 2), frame 2 nothing but its place.
    AddGraphicControl(IndexedFrame(image, table, Hex("01 01"), 2, 1), -1, dmNone);
    // Set through the extension itself, since 5 is none of the named disposals.
    image.Images()->GetImage(0)->FirstGraphicControl()->SetDisposal(5);
    AddGraphicControl(IndexedFrame(image, table, Hex("01"), 1, 1, 0, 0), 0, dmBackground);
    AddGraphicControl(IndexedFrame(image, table, Hex("00"), 1, 1, 1, 0), 0, dmNone);
    TCanvas canvas(2, 1);
    canvas.BrushColor = kCanvasColor;
    canvas.FillRect(canvas.ClipRect());
    std::vector<Bytes> shown;
    image.OnAfterPaintFrame = [&](TObject*) { shown.push_back(CanvasRGB(canvas)); };
    image.Paint(canvas, canvas.ClipRect(), {goTransparent, goAnimate});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], Hex("FF FF FF FF FF FF"));
    // The background disposal clears the left pixel to the canvas colour 0A C8 1E, while the right
    // pixel keeps its white.
    EXPECT_EQ(shown[2], Hex("0A C8 1E FF FF FF")) << "the background frame's place shows the canvas again";
}

// ---- ending

TEST(GIFPainter, EventsRunOnTheMainThreadWhileTheImageChanges) {
    FakeClock clock;
    TGIFImage image;
    MakeAnimation(image, 4, 10, dmBackground);
    AddLoop(image.Images()->GetImage(0), 3);
    image.PainterClock = &clock;
    const std::thread::id main = std::this_thread::get_id();
    int events = 0, elsewhere = 0;
    auto note = [&](TObject*) {
        ++events;
        if (std::this_thread::get_id() != main) ++elsewhere;
    };
    // One handler for every other event, so each kind of event is counted and its thread checked.
    image.OnPaintStart = image.OnPaintFrame = image.OnPaintLoop = image.OnPaintEnd = note;
    // Frames go and come between the painter's steps.
    image.OnAfterPaintFrame = [&](TObject*) {
        note(nullptr);
        // The last frame is dropped while more than two remain, and the image is packed. The
        // painter must cope with frames vanishing between its steps.
        if (image.Images()->GetCount() > 2) image.Images()->Delete(image.Images()->GetCount() - 1);
        image.Pack();
    };
    TCanvas canvas(2, 2);
    PaintToEnd(image, canvas, {goAsync, goAnimate, goLoop});
    EXPECT_GT(events, 5);
    // Even with goAsync, every event is expected to run on the thread that pumps.
    EXPECT_EQ(elsewhere, 0);
}

struct EndingCase {
    const char* Name;
    // The unique_ptr is passed by reference, so the "image freed" case can destroy the image from
    // inside its own event.
    std::function<void(std::unique_ptr<TGIFImage>&)> Act;
};

TEST(GIFPainter, AnEventThatStopsOrFreesItsPainterDoesNotWaitForIt) {
    const EndingCase cases[] = {
        {"PaintStop", [](std::unique_ptr<TGIFImage>& image) { image->PaintStop(); }},
        {"StopDraw", [](std::unique_ptr<TGIFImage>& image) { image->StopDraw(); }},
        {"Clear", [](std::unique_ptr<TGIFImage>& image) { image->Clear(); }},
        {"FreeBitmap", [](std::unique_ptr<TGIFImage>& image) { image->FreeBitmap(); }},
        {"the image freed", [](std::unique_ptr<TGIFImage>& image) { image.reset(); }},
    };
    for (bool async : {false, true}) {
        for (const EndingCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (async ? " (own thread)" : ""));
            FakeClock clock;
            auto image = std::make_unique<TGIFImage>();
            MakeAnimation(*image, 3);
            image->PainterClock = &clock;
            // Looping without end, so only the act can end the painter.
            image->SetDrawOptions(Options(async, {goAnimate, goLoop, goLoopContinously}));
            int frames = 0;
            image->OnAfterPaintFrame = [&](TObject*) {
                if (++frames == 2) c.Act(image);
            };
            // Drawn through the image's own bitmap, the draw painter's
            // canvas; in the caller's thread all within Draw.
            TCanvas canvas(2, 2);
            image->Draw(canvas, canvas.ClipRect());
            // In the caller's thread Draw has already returned here; on the painter's own thread
            // the pump waits for it to end.
            ASSERT_TRUE(AllPaintersEnded());
            EXPECT_EQ(frames, 2) << "a stopped painter paints nothing more";
        }
    }
}

TEST(GIFPainter, AnErrorInAnEventIsRaisedWhereThePainterEnds) {
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "own thread" : "caller's thread");
        FakeClock clock;
        TGIFImage image;
        MakeAnimation(image, 3);
        image.PainterClock = &clock;
        // Thrown on the first frame, in either thread.
        image.OnPaintFrame = [](TObject*) { throw EConvertError("handler failed"); };
        TCanvas canvas(2, 2);
        std::string raised;
        try {
            image.Paint(canvas, canvas.ClipRect(), Options(async, {goAnimate}));
            // On the painter's own thread the error is expected to surface while the painter's
            // calls are handled here.
            PumpUntil([] { return TGIFPainter::LiveCount() == 0; });
        } catch (const EConvertError& e) {
            raised = e.what();
            EXPECT_EQ(TGIFPainter::LiveCount(), 0) << "freed before the error is raised";
        }
        EXPECT_EQ(raised, "handler failed");
    }
}

TEST(GIFPainter, APassThatPaintsNothingEndsThePainter) {
    for (bool async : {false, true}) {
        TGIFImage image;
        // Frames with no pixel data: a pass paints nothing, so even goLoopContinously must end.
        image.Add(new TGIFSubImage(&image));
        image.Add(new TGIFSubImage(&image));
        TCanvas canvas(2, 2);
        PaintToEnd(image, canvas, Options(async, {goAnimate, goLoop, goLoopContinously}));
        // Tiled with a screen of no size: the tiles would never move on.
        image.SetDrawOptions({goAnimate, goTile});
        image.Draw(canvas, canvas.ClipRect());
        // Draw must return with no painter left running.
        EXPECT_EQ(TGIFPainter::LiveCount(), 0);
    }
}

TEST(GIFPainter, ACanvasThatGoesStopsItsPainters) {
    FakeClock clock;
    TGIFImage image;
    MakeAnimation(image, 3);
    image.PainterClock = &clock;
    auto canvas = std::make_unique<TCanvas>(2, 2);
    int frames = 0;
    image.OnAfterPaintFrame = [&](TObject*) {
        // The canvas is destroyed from the painter's own event on the main thread; the painter is
        // expected to stop instead of painting onto it.
        if (++frames == 2) canvas.reset();
    };
    PaintToEnd(image, *canvas, {goAsync, goAnimate, goLoop, goLoopContinously});
    EXPECT_EQ(frames, 2);
}

TEST(GIFPainter, PausingHoldsOnlyPaintersOnTheirOwnThreads) {
    FakeClock clock;
    TGIFImage image;
    MakeAnimation(image, 3);
    image.PainterClock = &clock;
    int frames = 0;
    image.OnAfterPaintFrame = [&](TObject*) {
        ++frames;
        // Pausing from the event: the caller's thread ignores it, while a painter on its own
        // thread is held after this frame.
        image.PaintPause();
    };
    TCanvas canvas(2, 2);
    PaintToEnd(image, canvas, {goAnimate});
    EXPECT_EQ(frames, 3) << "the caller's thread goes on";
    frames = 0;
    TGIFPainter* painter = image.Paint(canvas, canvas.ClipRect(), {goAsync, goAnimate});
    ASSERT_TRUE(PumpUntil([&] { return frames == 1; }));
    // Held after its first frame until PaintResume.
    EXPECT_TRUE(painter->Suspended());
    image.PaintResume();
    ASSERT_TRUE(PumpUntil([&] { return frames == 2; }));
    // Stopping a painter on its own thread from the main thread leaves no painter alive, with no
    // pumping in between.
    image.PaintStop();
    EXPECT_EQ(TGIFPainter::LiveCount(), 0);
}

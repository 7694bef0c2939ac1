// Making a finished animation smaller, beside gifsicle on the same file in
// the same run, and rendering one frame. Two animations of 50 frames of
// 720 x 576, each frame with its own colour table as the export writes them:
//
//   still   a photo-like picture reduced once to 256 colours, with a shaded
//           ball moving across it (the rest of every frame repeats)
//   morph   a photo-like picture fading into another, mirrored one, each
//           frame reduced on its own with Floyd-Steinberg (every pixel
//           changes)
//
//   BM_OptimizeColorMap   TGIFImage::OptimizeColorMap (one global table)
//   BM_OptimizeAndSave    Optimize(ooCrop, ooMerge, ooCleanup, ooColorMap)
//                         and writing the result to memory
//   BM_Gifsicle           /usr/bin/gifsicle -O3 in.gif -o out.gif, the whole
//                         command (process start, reading and writing the
//                         files included)
//   BM_RenderFrame        the first frame's bitmap made from its pixels and
//                         drawn on a canvas of its size, dithered to the web
//                         palette or not
//   BM_DrawFrame          drawing the frame's cached bitmap only
//
// Counters: "bytes" the written file (ours after the timed step; for
// OptimizeColorMap written outside the timing), "gifsicle_bytes" gifsicle's
// output, "ratio" our time over gifsicle's (its mean over three runs in this
// process), and for Optimize "ratio_with_read", which adds reading the
// unoptimised file from memory to our side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Canvas.h"
#include "tests/gif/PhotoLikeFrame.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 50;
const char* kGifsicle = "/usr/bin/gifsicle";

enum TAnimation { aStill = 0, aMorph = 1 };
const char* Name(int animation) { return animation == aStill ? "still" : "morph"; }

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

Bytes Save(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
    return Bytes(p, p + stream.Size());
}

void Load(TGIFImage& image, const Bytes& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    stream.SetPosition(0);
    image.LoadFromStream(stream);
}

// Delay 4/100 s on every frame, looping for ever.
void AddTiming(TGIFImage& image) {
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        if (i == 0) frame->Extensions()->Add(new TGIFAppExtNSLoop(frame));
        auto* gce = new TGIFGraphicControlExtension(frame);
        frame->Extensions()->Add(gce);
        gce->SetDelay(4);
    }
}

// A shaded ball of radius 48 at (cx, cy), in the colours of the palette of
// an 8-bit bitmap nearest to a red ramp.
void DrawBall(TBitmap& bitmap, int cx, int cy, const std::vector<std::uint8_t>& ramp) {
    const int r = 48;
    for (int y = std::max(0, cy - r); y < std::min(kHeight, cy + r); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = std::max(0, cx - r); x < std::min(kWidth, cx + r); ++x) {
            const double dx = double(x - cx) / r, dy = double(y - cy) / r, d2 = dx * dx + dy * dy;
            if (d2 >= 1) continue;
            const double light = std::max(0.0, -0.5 * dx - 0.6 * dy + 0.62 * std::sqrt(1 - d2));
            row[x] = ramp[std::size_t(std::min(ramp.size() - 1, std::size_t(light * double(ramp.size()))))];
        }
    }
}

Bytes MakeStill() {
    TBitmap background = photolike::MakePhotoLikeFrame(kWidth, kHeight);
    std::unique_ptr<TBitmap> reduced = ReduceColors(background, rmQuantize, dmFloydSteinberg, nullptr, 8);
    const std::vector<TPaletteEntry> palette = reduced->PaletteEntries();
    std::vector<std::uint8_t> ramp;
    for (int level = 0; level < 16; ++level) {
        const int red = 60 + level * 12, green = 20 + level * 6, blue = 15 + level * 4;
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const int d = std::abs(palette[i].peRed - red) + std::abs(palette[i].peGreen - green) +
                          std::abs(palette[i].peBlue - blue);
            if (d < bestDistance) bestDistance = d, best = int(i);
        }
        ramp.push_back(std::uint8_t(best));
    }
    TGIFImage image;
    for (int f = 0; f < kFrames; ++f) {
        TBitmap frame(*reduced);
        DrawBall(frame, 60 + f * 12, kHeight / 2 + int(120 * std::sin(f * 0.25)), ramp);
        image.Add(&frame);
    }
    AddTiming(image);
    return Save(image);
}

Bytes MakeMorph() {
    const TBitmap from = photolike::MakePhotoLikeFrame(kWidth, kHeight, 7);
    const TBitmap to = photolike::MakePhotoLikeFrame(kWidth, kHeight, 21);
    TGIFImage image;
    image.ColorReduction = rmQuantize;
    image.DitherMode = dmFloydSteinberg;
    for (int f = 0; f < kFrames; ++f) {
        const int t = f * 256 / (kFrames - 1);
        TBitmap frame(kWidth, kHeight, pf24bit);
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* a = const_cast<TBitmap&>(from).ScanLine(y);
            const std::uint8_t* b = const_cast<TBitmap&>(to).ScanLine(y);
            std::uint8_t* out = frame.ScanLine(y);
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = std::uint8_t((a[3 * x + c] * (256 - t) + b[3 * (kWidth - 1 - x) + c] * t) >> 8);
        }
        image.Add(&frame);
    }
    AddTiming(image);
    return Save(image);
}

const Bytes& Animation(int animation) {
    static const Bytes still = MakeStill();
    static const Bytes morph = MakeMorph();
    return animation == aStill ? still : morph;
}

// ---- gifsicle through files in a private folder

const TempDir& Work() {
    static const TempDir folder;
    return folder;
}

bool Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // gifsicle's warnings (local tables kept past 256 colours) go nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string InputFile(int animation) {
    const std::string path = Work().Path() + "/" + Name(animation) + ".gif";
    if (!std::filesystem::exists(path)) {
        const Bytes& bytes = Animation(animation);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return path;
}

struct Peer {
    double Seconds = 0;  // 0: gifsicle is missing or failed
    double Bytes = 0;
};

// gifsicle -O3 on the animation: one run, timed.
Peer RunGifsicle(int animation) {
    if (access(kGifsicle, X_OK) != 0 || Work().Path().empty()) return {};
    const std::string in = InputFile(animation), out = Work().Path() + "/" + Name(animation) + "_o3.gif";
    const Clock::time_point start = Clock::now();
    if (!Run({kGifsicle, "-O3", in, "-o", out})) return {};
    Peer peer;
    peer.Seconds = Seconds(start);
    peer.Bytes = double(std::filesystem::file_size(out));
    return peer;
}

// The mean of three runs, measured once per animation in this process.
const Peer& Gifsicle(int animation) {
    static std::map<int, Peer> measured;
    auto found = measured.find(animation);
    if (found != measured.end()) return found->second;
    Peer mean;
    for (int i = 0; i < 3; ++i) {
        const Peer one = RunGifsicle(animation);
        if (one.Seconds == 0) return measured[animation] = Peer();
        mean.Seconds += one.Seconds / 3;
        mean.Bytes = one.Bytes;
    }
    return measured[animation] = mean;
}

void SetPeerCounters(benchmark::State& state, int animation, double ourSeconds, const char* ratioName = "ratio") {
    const Peer& peer = Gifsicle(animation);
    if (peer.Seconds == 0) return;
    state.counters["gifsicle_bytes"] = peer.Bytes;
    state.counters[ratioName] = ourSeconds / peer.Seconds;
}

// ---- benchmarks

void BM_OptimizeColorMap(benchmark::State& state) {
    const int animation = int(state.range(0));
    const Bytes& input = Animation(animation);
    double seconds = 0;
    Bytes output;
    for (auto _ : state) {
        state.PauseTiming();
        TGIFImage image;
        Load(image, input);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        image.OptimizeColorMap();
        seconds += Seconds(start);
        state.PauseTiming();
        output = Save(image);
        state.ResumeTiming();
    }
    state.SetLabel(Name(animation));
    state.counters["input_bytes"] = double(input.size());
    state.counters["bytes"] = double(output.size());
    SetPeerCounters(state, animation, seconds / double(state.iterations()));
}

void BM_OptimizeAndSave(benchmark::State& state) {
    const int animation = int(state.range(0));
    const Bytes& input = Animation(animation);
    double seconds = 0, readSeconds = 0;
    Bytes output;
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point read = Clock::now();
        TGIFImage image;
        Load(image, input);
        readSeconds += Seconds(read);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        image.Optimize({ooCrop, ooMerge, ooCleanup, ooColorMap}, rmNone, dmNearest, 8);
        output = Save(image);
        seconds += Seconds(start);
    }
    state.SetLabel(Name(animation));
    state.counters["input_bytes"] = double(input.size());
    state.counters["bytes"] = double(output.size());
    const double n = double(state.iterations());
    SetPeerCounters(state, animation, seconds / n);
    SetPeerCounters(state, animation, (seconds + readSeconds) / n, "ratio_with_read");
}

void BM_Gifsicle(benchmark::State& state) {
    const int animation = int(state.range(0));
    Peer last;
    for (auto _ : state) {
        last = RunGifsicle(animation);
        if (last.Seconds == 0) break;
    }
    if (last.Seconds == 0) {
        state.SkipWithError("gifsicle is missing or failed");
        return;
    }
    state.SetLabel(Name(animation));
    state.counters["bytes"] = last.Bytes;
}

TGIFSubImage* FirstFrame(TGIFImage& image, bool dither) {
    Load(image, Animation(aStill));
    image.SetDrawOptions(dither ? TGIFDrawOptions{goDither} : TGIFDrawOptions{});
    return image.Images()->GetImage(0);
}

void BM_RenderFrame(benchmark::State& state) {
    TGIFImage image;
    TGIFSubImage* frame = FirstFrame(image, state.range(0) != 0);
    TCanvas canvas(kWidth, kHeight);
    for (auto _ : state) {
        frame->FreeBitmap();
        frame->Draw(canvas, canvas.ClipRect(), true, false);
        benchmark::DoNotOptimize(canvas.Bitmap().ScanLine(0));
    }
    state.SetLabel(state.range(0) ? "dithered" : "plain");
}

void BM_DrawFrame(benchmark::State& state) {
    TGIFImage image;
    TGIFSubImage* frame = FirstFrame(image, state.range(0) != 0);
    TCanvas canvas(kWidth, kHeight);
    frame->GetBitmap();
    for (auto _ : state) {
        frame->Draw(canvas, canvas.ClipRect(), true, false);
        benchmark::DoNotOptimize(canvas.Bitmap().ScanLine(0));
    }
    state.SetLabel(state.range(0) ? "dithered" : "plain");
}

}  // namespace

BENCHMARK(BM_OptimizeColorMap)->Arg(aStill)->Arg(aMorph)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OptimizeAndSave)->Arg(aStill)->Arg(aMorph)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Gifsicle)->Arg(aStill)->Arg(aMorph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

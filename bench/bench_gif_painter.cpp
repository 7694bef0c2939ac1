// Reading and playing a 50-frame 720 x 576 animation as the export writes
// them (every frame a whole reduced picture), the painter's clock never
// waiting, in frames a second; beside ImageMagick's coalescing of the same
// file in the same run. The target is 28 frames a second, the rate of the
// shortest delay (3 x 12 ms). ratio = our time / ImageMagick's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "gif/GIFPainter.h"
#include "tests/gif/NoWaitClock.h"
#include "tests/gif/PhotoLikeFrame.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 50;
const char* kConvert = "/usr/bin/convert";

// The animation, written once to a temporary file.
const std::string& AnimationFile() {
    static const TempDir dir;
    static std::string path;
    if (!path.empty()) return path;
    path = dir.File("animation.gif");
    TGIFImage image;
    image.ColorReduction = rmQuantize;
    image.DitherMode = dmNearest;
    for (int i = 0; i < kFrames; ++i) {
        TBitmap frame = photolike::MakePhotoLikeFrame(kWidth, kHeight, std::uint32_t(i));
        auto* sub = image.Images()->GetImage(image.Add(&frame));
        auto* gce = new TGIFGraphicControlExtension(sub);
        sub->Extensions()->Add(gce);
        gce->SetDelay(3);
    }
    image.SaveToFile(path);
    return path;
}

bool RunQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double gMagickSeconds = 0;  // one coalescing of the file, measured first

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

static void BM_MagickCoalesce(benchmark::State& state) {
    const std::string& path = AnimationFile();
    if (access(kConvert, X_OK) != 0) {
        state.SkipWithError("ImageMagick missing");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunQuietly({kConvert, path, "-coalesce", "rgba:-"})) {
            state.SkipWithError("convert failed");
            return;
        }
        total += Seconds(start);
    }
    gMagickSeconds = total / double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MagickCoalesce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Arg 0: frames drawn straight on the canvas; 1: composed in buffers.
static void BM_OurReadAndPlay(benchmark::State& state) {
    const std::string& path = AnimationFile();
    TCanvas canvas(kWidth, kHeight);
    TGIFDrawOptions options{goAnimate};
    if (state.range(0) == 1) options.Include(goClearOnLoop);
    double total = 0;
    int painted = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TGIFImage image;
        image.LoadFromFile(path);
        NoWaitClock clock;
        image.PainterClock = &clock;
        image.OnAfterPaintFrame = [&](TObject*) { ++painted; };
        image.Paint(canvas, canvas.ClipRect(), options);
        total += Seconds(start);
    }
    if (painted != kFrames * int(state.iterations())) state.SkipWithError("not every frame was painted");
    state.counters["frames/s"] = benchmark::Counter(double(painted), benchmark::Counter::kIsRate);
    if (gMagickSeconds > 0) state.counters["ratio"] = total / double(state.iterations()) / gMagickSeconds;
}
BENCHMARK(BM_OurReadAndPlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();

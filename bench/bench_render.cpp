// One off-screen 720 x 576 frame of a morph with 200 anchor points, with the
// read-back of its pixels (what each exported frame costs). Needs a display
// (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>

#include "bench/BenchSupport.h"
#include "engine/FrameRender.h"
#include "engine/SlotTexture.h"
#include "platform/qt/GLContext.h"

namespace {

TBitmap Noise(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w * 3; ++x) row[x] = std::uint8_t(rng());
    }
    return b;
}

void BM_OffscreenFrame(benchmark::State& state) {
    const int w = 720, h = 576, anchors = 200;
    CRange range;
    range.Init();
    {
        SharedContextScope scope;
        UploadSlotTexture(range.Slots[0], Noise(w, h, 1), TextureFilter::Linear, false);
        UploadSlotTexture(range.Slots[1], Noise(w, h, 2), TextureFilter::Linear, false);
    }
    FillRandomMorph(range, w, h, anchors, 8, 5);

    OffscreenFrame frame;
    TBitmap out;
    double position = 0;
    for (auto _ : state) {
        position = position >= 358 ? 0 : position + 7.3;
        if (!RenderRangeOffscreen(range, position, w, h, out, &frame)) state.SkipWithError("no frame");
        benchmark::DoNotOptimize(out.ScanLine(0));
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(range.TriangleCount);
}
BENCHMARK(BM_OffscreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

MORPH_BENCHMARK_QT_MAIN({})

// One off-screen 720 x 576 frame of a morph with 200 anchor points, with the
// read-back of its pixels (what each exported frame costs). Needs a display
// (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>

#include "engine/FrameRender.h"
#include "engine/SlotTexture.h"
#include "engine/Triangulation.h"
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
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> x(1, w - 1), y(1, h - 1), d(-8, 8);
    std::vector<MPoint> p1 = {MPoint(0, 0), MPoint(0, h), MPoint(w, h), MPoint(w, 0)};
    std::vector<MPoint> p2 = p1;
    for (int i = 0; i < anchors; ++i) {
        const int px = x(rng), py = y(rng);
        p1.emplace_back(px, py);
        p2.emplace_back(px + d(rng), py + d(rng));
    }
    CTriangulation t;
    t.Build(p1, w, h);
    const auto tris = t.Triangles();
    range.PointCount = int(p1.size());
    range.TriangleCount = int(tris.size());
    range.ResizeArrays(range.PointCount, range.TriangleCount);
    for (std::size_t i = 0; i < p1.size(); ++i) {
        range.Pairs[i].P1 = CDoublePoint(p1[i].X / w, 1 - p1[i].Y / h);
        range.Pairs[i].P2 = CDoublePoint(p2[i].X / w, 1 - p2[i].Y / h);
    }
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) range.Triangles[3 * i + std::size_t(k)] = tris[i].V[k];

    OffscreenFrame frame;
    TBitmap out;
    double position = 0;
    for (auto _ : state) {
        position = position >= 358 ? 0 : position + 7.3;
        if (!RenderRangeOffscreen(range, position, w, h, out, &frame)) state.SkipWithError("no frame");
        benchmark::DoNotOptimize(out.ScanLine(0));
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(tris.size());
}
BENCHMARK(BM_OffscreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    PrepareOpenGLApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

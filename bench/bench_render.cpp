// One off-screen 720 x 576 frame of a morph with 200 anchor points, with the
// read-back of its pixels (what each exported frame costs). Beside it, in the
// same run, a bare GL loop draws the same triangles into the same frame (each
// pass one begin and end with all its triangles, one texture bind a pass)
// and reads it back; the counter ratio is the renderer's time over the bare
// loop's. Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>

#include <GL/gl.h>

#include "bench/BenchSupport.h"
#include "bench/PeerTiming.h"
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

// The same triangles at the same position, drawn with no state change
// between them: each pass's texture bound once, its triangles in one begin
// and end.
void BareLoop(CRange& range, double position, int w, int h, TBitmap& out, OffscreenFrame& frame) {
    if (!frame.Begin(w, h)) return;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    SetUnitSquareProjection();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    const double t = 1.0 - range.Fraction(position);
    for (int pass = 0; pass < 2; ++pass) {
        glBindTexture(GL_TEXTURE_2D, range.Slots[std::size_t(pass)].GetTexture());
        glBegin(GL_TRIANGLES);
        glColor4d(1, 1, 1, pass == 0 ? 1.0 : t);
        for (int i = 0; i < range.TriangleCount * 3; ++i) {
            const CPointPair& p = range.Pairs[std::size_t(range.Triangles[std::size_t(i)])];
            const CDoublePoint tex = pass == 0 ? p.P1 : p.P2, v = p.Interpolate(t);
            glTexCoord2d(tex.X, tex.Y);
            glVertex2d(v.X, v.Y);
        }
        glEnd();
    }
    frame.ReadPixels(out);
    frame.End();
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
    PeerTiming timing;
    for (auto _ : state) {
        position = position >= 358 ? 0 : position + 7.3;
        timing.Ours([&] {
            if (!RenderRangeOffscreen(range, position, w, h, out, &frame)) state.SkipWithError("no frame");
        });
        benchmark::DoNotOptimize(out.ScanLine(0));
        timing.PeerJob([&] { BareLoop(range, position, w, h, out, frame); });
        benchmark::DoNotOptimize(out.ScanLine(0));
    }
    timing.Report(state);
    if (timing.OursMean() > 0) state.counters["fps"] = 1.0 / timing.OursMean();
    state.counters["triangles"] = double(range.TriangleCount);
}
BENCHMARK(BM_OffscreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

MORPH_BENCHMARK_QT_MAIN({})

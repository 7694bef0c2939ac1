// Whole retriangulation of random anchor points, as every edit of a picture's
// points does it.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/Triangulation.h"

namespace {

// Returns count + 4 points: the four corners of the w x h area first, then count points from a
// fixed seed (1234) strictly inside it (x in 1..w-1, y in 1..h-1), so every run and both
// benchmarks triangulate the same set; repeated points are possible.
std::vector<MPoint> RandomPoints(int count, int w, int h) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> x(1, w - 1), y(1, h - 1);
    std::vector<MPoint> points = {MPoint(0, 0), MPoint(0, h), MPoint(w, h), MPoint(w, 0)};
    for (int i = 0; i < count; ++i) points.emplace_back(x(rng), y(rng));
    return points;
}

void BM_Retriangulate(benchmark::State& state) {
    const int count = int(state.range(0));
    const int w = 4000, h = 3000;
    const std::vector<MPoint> points = RandomPoints(count, w, h);
    CTriangulation t;
    for (auto _ : state) {
        // One CTriangulation object is rebuilt on each iteration instead of being constructed
        // anew.
        t.Build(points, w, h);
        benchmark::DoNotOptimize(t.TriangleCount());
    }
    // Reported once, from the last iteration's build.
    state.counters["triangles"] = t.TriangleCount();
}
BENCHMARK(BM_Retriangulate)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same with every triangle tested at every insertion, for comparison.
void BM_RetriangulateFullScan(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::vector<MPoint> points = RandomPoints(count, 4000, 3000);
    CTriangulation t;
    t.SetScanAll(true);
    for (auto _ : state) {
        t.Build(points, 4000, 3000);
        benchmark::DoNotOptimize(t.TriangleCount());
    }
}
// Stops at 5000 points, while BM_Retriangulate also runs 20000.
BENCHMARK(BM_RetriangulateFullScan)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

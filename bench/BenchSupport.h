// Pieces the display benchmarks share: a morph of random anchor points moved
// a little between the pictures, and a main() that starts Qt with the
// program's GL set-up.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>
#include <vector>

#include "engine/Triangulation.h"
#include "platform/qt/GLContext.h"

// Fills the range's pairs and triangles: the picture corners and count
// random anchor points of a w x h picture, each moved by up to +-spread
// pixels in the second picture, triangulated as picture 1's view would.
inline void FillRandomMorph(CRange& range, int w, int h, int count, int spread, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> x(1, w - 1), y(1, h - 1), d(-spread, spread);
    std::vector<MPoint> p1 = {MPoint(0, 0), MPoint(0, h), MPoint(w, h), MPoint(w, 0)};
    std::vector<MPoint> p2 = p1;
    for (int i = 0; i < count; ++i) {
        const int px = x(rng), py = y(rng);
        p1.emplace_back(px, py);
        p2.emplace_back(px + d(rng), py + d(rng));
    }
    CTriangulation t;
    t.Build(p1, w, h);
    const std::vector<CTriangle> tris = t.Triangles();
    range.PointCount = int(p1.size());
    range.TriangleCount = int(tris.size());
    range.ResizeArrays(range.PointCount, range.TriangleCount);
    for (std::size_t i = 0; i < p1.size(); ++i) {
        range.Pairs[i].P1 = CDoublePoint(p1[i].X / w, 1 - p1[i].Y / h);
        range.Pairs[i].P2 = CDoublePoint(p2[i].X / w, 1 - p2[i].Y / h);
    }
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) range.Triangles[3 * i + std::size_t(k)] = tris[i].V[k];
}

// main() of a benchmark that needs Qt and GL; setUp runs once the
// application exists (it may be empty).
#define MORPH_BENCHMARK_QT_MAIN(setUp)                  \
    int main(int argc, char** argv) {                   \
        PrepareOpenGLApplication();                     \
        QApplication app(argc, argv);                   \
        setUp;                                          \
        benchmark::Initialize(&argc, argv);             \
        benchmark::RunSpecifiedBenchmarks();            \
        benchmark::Shutdown();                          \
        return 0;                                       \
    }

// Pieces the display benchmarks share: a photo-like picture, a morph of
// random anchor points moved a little between the pictures, and a main()
// that starts Qt with the program's GL set-up.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>
#include <vector>

#include "platform/core/Bitmap.h"
#include "platform/qt/GLContext.h"
#include "tests/engine/MorphFill.h"

// A photo-like picture: smooth gradients with some noise.
inline TBitmap PhotoLike(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() % 24);
            row[x * 3] = std::uint8_t((x * 255 / w + n) & 255);
            row[x * 3 + 1] = std::uint8_t((y * 255 / h + n + int(seed) * 40) & 255);
            row[x * 3 + 2] = std::uint8_t(((x + y) * 128 / (w + h) + 60 + n) & 255);
        }
    }
    return b;
}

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
    FillMorph(range, p1, p2, w, h);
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

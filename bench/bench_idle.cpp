// The program idling with two pictures and their anchor points on screen and
// the pointer away from the window: a window with the two picture views
// (720 x 576 pictures at their fitting zoom, 100 anchor points each), the
// event loop left running for 10 seconds, and the CPU time the process took
// meanwhile (user and system, every thread, the software GL's included) read
// from /proc/self/stat. The counter cpu_percent is that time over the 10
// seconds, in percent of one core.
//   BM_IdleQuiet              no marker blinks
//   BM_IdleBlinkingOutOfSight the blink timers run (the pointer left the
//                             window from a point) but the selected points
//                             lie outside what the views show
//   BM_IdleBlinking           the blink timers run and both selected markers
//                             are in sight: each view shows a change every
//                             250 ms
// Needs a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "engine/tmorphview/MorphView.h"
#include "platform/picture/PictureWriter.h"

namespace {

QTemporaryDir* gDir = nullptr;

// The process's CPU time so far, in seconds.
double ProcessCpuSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses; utime and stime are the
    // 14th and 15th fields of the line, the 12th and 13th after it.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i == 12 || i == 13) ticks += std::stol(field);
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

struct PictureViews {
    QWidget Window;
    TMorphView* Views[2] = {};

    PictureViews() {
        auto* layout = new QHBoxLayout(&Window);
        for (int k = 0; k < 2; ++k) {
            Views[k] = new TMorphView(&Window);
            layout->addWidget(Views[k]);
        }
        Window.resize(1200, 560);
        Window.show();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> x(1, 719), y(1, 575);
        for (int k = 0; k < 2; ++k) {
            const std::string path = gDir->filePath(QString("p%1.png").arg(k)).toStdString();
            SavePictureFile(PhotoLike(720, 576, unsigned(k + 1)), path);
            TMorphView& v = *Views[k];
            v.InitFile();
            v.InitFile1(path, 0);
            v.SetView(0);  // the zoom that fits the window
            for (int i = 0; i < 100; ++i) v.Line.Points.emplace_back(x(rng), y(rng));
            v.Paint();
        }
    }
};

PictureViews& Views() {
    static PictureViews* views = new PictureViews;
    return *views;
}

// selected: the point made selected in both views (-1 for none); blinking:
// whether the blink timers run.
void Idle(benchmark::State& state, int selected, bool blinking) {
    PictureViews& views = Views();
    for (TMorphView* v : views.Views) {
        v->SelectPoint = selected;
        if (blinking) v->BlinkTimer->start();
        else v->BlinkTimer->stop();
        v->Paint();
    }
    for (auto _ : state) {
        const double cpu = ProcessCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_percent"] = (ProcessCpuSeconds() - cpu) * 100.0 / (double(clock.elapsed()) / 1000.0);
    }
    for (TMorphView* v : views.Views) v->BlinkTimer->stop();
}

void BM_IdleQuiet(benchmark::State& state) { Idle(state, -1, false); }
void BM_IdleBlinkingOutOfSight(benchmark::State& state) {
    // A point beyond the views: zoomed to fit, every point of the picture is
    // in sight, so this one lies outside the picture.
    for (TMorphView* v : Views().Views) v->Line.Points.emplace_back(5000, 5000);
    const int last = int(Views().Views[0]->Line.Points.size()) - 1;
    Idle(state, last, true);
    for (TMorphView* v : Views().Views) v->Line.Points.pop_back();
}
void BM_IdleBlinking(benchmark::State& state) { Idle(state, 10, true); }
BENCHMARK(BM_IdleQuiet)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleBlinkingOutOfSight)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleBlinking)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

MORPH_BENCHMARK_QT_MAIN(static QTemporaryDir dir; gDir = &dir)

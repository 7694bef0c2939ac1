// Whole exports through the export driver: 50 frames of a 720 x 576 morph
// with 100 anchor points, each frame shown through the frame slider (which
// repaints the on-screen view, as in the program), rendered off screen, read
// back and written. Each benchmark reports the time of one whole export and
// the peak memory it reached (the process's peak resident size, reset before
// the benchmark, and its growth over the resident size at that moment).
//   BM_RenderFrames   the frames alone: slider, repaint, off-screen render
//                     and read-back (what every mode pays)
//   BM_ExportAvi      the AVI export
//   BM_ExportPngSequence   the picture sequence as PNG files
//   BM_ExportGif      the animated GIF (25 kept frames, each colour-reduced
//                     and dithered, run-length coded, written at the end)
// Needs a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/tmorphview/MorphView.h"
#include "export/ExportUnit.h"
#include "platform/core/Bitmap.h"
#include "platform/core/SysUtils.h"
#include "platform/picture/PictureWriter.h"
#include "platform/qt/GLContext.h"

namespace {

constexpr int kWidth = 720, kHeight = 576, kAnchors = 100, kFrames = 50;

QTemporaryDir* gDir = nullptr;

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return 0;
}

// Resets the process's peak resident size to its current size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The main window's part in an export: the result view with its morph and
// the frame slider whose change handler moves the view and repaints it.
struct Morph {
    QWidget Window;
    TMorphView* View = nullptr;
    TTrackBar* Slider = nullptr;

    Morph() {
        auto* layout = new QHBoxLayout(&Window);
        View = new TMorphView(&Window);
        Slider = new TTrackBar(&Window);
        layout->addWidget(View, 1);
        layout->addWidget(Slider);
        Window.resize(900, 620);
        Window.show();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        View->InitFile();
        const std::string a = gDir->filePath("a.png").toStdString(), b = gDir->filePath("b.png").toStdString();
        SavePictureFile(PhotoLike(kWidth, kHeight, 1), a);
        SavePictureFile(PhotoLike(kWidth, kHeight, 2), b);
        View->InitFile1(a, 0);
        View->InitFile1(b, 1);
        CRange& range = *View->Cylinder.Range;
        range.SetSizeMode(6);  // 720 x 576
        // 100 anchor points moved a little between the pictures.
        FillRandomMorph(range, kWidth, kHeight, kAnchors, 12, 5);
        Slider->SetMax(kFrames);
        Slider->OnChange = [this](TObject*) {
            View->Position = double(std::int64_t(Slider->Position()) * 360 / (Slider->Max() + 1));
            View->Paint();
        };
    }

    ExportSource Source() const {
        ExportSource s;
        s.FrameSlider = Slider;
        s.View = View;
        return s;
    }
};

Morph& TheMorph() {
    static Morph* morph = new Morph;
    return *morph;
}

TExport& Dialog() {
    static TExport* dialog = nullptr;
    if (!dialog) {
        dialog = new TExport;
        dialog->spSkinCheckRadioBox1->SetChecked(true);
    }
    return *dialog;
}

void ReportMemory(benchmark::State& state, long baseKb) {
    const long peak = StatusKb("VmHWM");
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["growth_MB"] = double(peak - baseKb) / 1024.0;
}

// The 50 frames as the driver renders them: the slider moved, the result
// view rendered off screen at the output size.
void BM_RenderFrames(benchmark::State& state) {
    Morph& m = TheMorph();
    ResetPeak();
    const long base = StatusKb("VmRSS");
    for (auto _ : state) {
        for (int n = 1; n <= kFrames; ++n) {
            m.Slider->SetPosition(n);
            TBitmap frame(kWidth, kHeight, pf24bit);
            if (!m.View->SaveBitmap(frame)) state.SkipWithError("no frame");
            QCoreApplication::processEvents();
        }
        m.Slider->SetPosition(kFrames / 2);
    }
    ReportMemory(state, base);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ExportOnce(benchmark::State& state, int mode, const std::string& file) {
    TExport& d = Dialog();
    d.Arm(mode, file, TheMorph().Source());
    d.Timer2Timer(&d);
    if (d.State() != TExport::TState::Done) state.SkipWithError("the export did not end as done");
}

void BM_ExportAvi(benchmark::State& state) {
    TheMorph();
    const std::string file = gDir->filePath("movie.avi").toStdString();
    ResetPeak();
    const long base = StatusKb("VmRSS");
    for (auto _ : state) ExportOnce(state, kExportAvi, file);
    ReportMemory(state, base);
    state.counters["MB_written"] = double(FileSize(file)) / 1048576.0;
}
BENCHMARK(BM_ExportAvi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportPngSequence(benchmark::State& state) {
    TheMorph();
    const std::string file = gDir->filePath("frame.png").toStdString();
    ResetPeak();
    const long base = StatusKb("VmRSS");
    std::int64_t bytes = 0;
    for (auto _ : state) {
        ExportOnce(state, kExportSequence, file);
        state.PauseTiming();
        // The sequence asks before replacing pictures: start each export on
        // an empty folder.
        bytes = 0;
        for (int n = 1; n <= kFrames; ++n) {
            const std::string path = TExport::SequenceName(file, n);
            bytes += FileSize(path);
            DeleteFile(path);
        }
        state.ResumeTiming();
    }
    ReportMemory(state, base);
    state.counters["MB_written"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_ExportPngSequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportGif(benchmark::State& state) {
    TheMorph();
    const std::string file = gDir->filePath("anim.gif").toStdString();
    ResetPeak();
    const long base = StatusKb("VmRSS");
    for (auto _ : state) ExportOnce(state, kExportGif, file);
    ReportMemory(state, base);
    state.counters["MB_written"] = double(FileSize(file)) / 1048576.0;
    state.counters["kept_frames/s"] =
        benchmark::Counter(double(state.iterations()) * (kFrames / 2), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

MORPH_BENCHMARK_QT_MAIN(static QTemporaryDir dir; gDir = &dir)

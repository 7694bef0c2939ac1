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
// Beside each export the same job is timed with ffmpeg from the same frames
// (rendered once, kept as raw bgr24 video): an uncompressed AVI, a numbered
// PNG sequence, and a GIF of the 25 kept frames each with a palette of its
// own (palettegen / paletteuse per frame); the counter ratio is ours over
// ffmpeg's time.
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
#include "bench/PeerTiming.h"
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

// The export's 50 frames as raw bgr24 video, rows top-down, made once.
const std::string& RawFrames() {
    static std::string path;
    if (!path.empty()) return path;
    Morph& m = TheMorph();
    path = gDir->filePath("frames.bgr").toStdString();
    std::ofstream out(path, std::ios::binary);
    for (int n = 1; n <= kFrames; ++n) {
        m.Slider->SetPosition(n);
        TBitmap frame(kWidth, kHeight, pf24bit);
        if (!m.View->SaveBitmap(frame)) std::abort();
        for (int y = 0; y < kHeight; ++y) out.write(reinterpret_cast<const char*>(frame.ScanLine(y)), kWidth * 3);
    }
    return path;
}

// ffmpeg reading the raw frames, with the output options given.
std::string Ffmpeg(const std::string& options) {
    return "ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(kWidth) + "x" +
           std::to_string(kHeight) + " -r 25 -i '" + RawFrames() + "' " + options;
}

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
    const std::string peer = Ffmpeg("-c:v rawvideo '" + gDir->filePath("peer.avi").toStdString() + "'");
    PeerTiming timing;
    for (auto _ : state) {
        timing.Ours([&] { ExportOnce(state, kExportAvi, file); });
        if (!timing.Peer(peer)) state.SkipWithError("ffmpeg failed");
    }
    timing.Report(state);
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
    const std::string peer = Ffmpeg("'" + gDir->filePath("peer%d.png").toStdString() + "'");
    PeerTiming timing;
    for (auto _ : state) {
        timing.Ours([&] { ExportOnce(state, kExportSequence, file); });
        if (!timing.Peer(peer)) state.SkipWithError("ffmpeg failed");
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
    timing.Report(state);
    ReportMemory(state, base);
    state.counters["MB_written"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_ExportPngSequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportGif(benchmark::State& state) {
    TheMorph();
    const std::string file = gDir->filePath("anim.gif").toStdString();
    ResetPeak();
    const long base = StatusKb("VmRSS");
    const std::string peer =
        Ffmpeg("-vf \"select='not(mod(n+1\\,2))',split[a][b];[a]palettegen=stats_mode=single[p];"
               "[b][p]paletteuse=new=1:dither=floyd_steinberg\" '" +
               gDir->filePath("peer.gif").toStdString() + "'");
    PeerTiming timing;
    for (auto _ : state) {
        timing.Ours([&] { ExportOnce(state, kExportGif, file); });
        if (!timing.Peer(peer)) state.SkipWithError("ffmpeg failed");
    }
    timing.Report(state);
    ReportMemory(state, base);
    state.counters["MB_written"] = double(FileSize(file)) / 1048576.0;
    if (timing.OursMean() > 0) state.counters["kept_frames/s"] = (kFrames / 2) / timing.OursMean();
}
BENCHMARK(BM_ExportGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

MORPH_BENCHMARK_QT_MAIN(static QTemporaryDir dir; gDir = &dir)

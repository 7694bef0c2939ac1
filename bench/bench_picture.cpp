// Speed of the picture files: loading a 4000 x 3000 JPEG (the largest
// photos users import), saving one 720 x 576 frame in each format, and
// cropping and applying every edit of the adjust dialog to the big picture
// (what a picture slot does after each edit).
//
// For comparison, ImageMagick decoding the same JPEG (a process of its own,
// so its start-up is included):
//   /usr/bin/convert big.jpg null:
// BM_LoadJpegBesideDjpeg times our load and djpeg's decoding of the same file
// (to a PPM thrown away) in turn, and reports the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/PeerTiming.h"
#include "platform/core/Bitmap.h"
#include "platform/picture/PictureOps.h"
#include "platform/picture/PictureReader.h"
#include "platform/picture/PictureWriter.h"

namespace {

// A private folder holding the big JPEG, made once with ImageMagick (a
// blurred plasma: smooth areas and detail, like a photo), removed at exit.
struct Scratch {
    std::string Dir;
    std::string BigJpeg;
    Scratch() {
        char pattern[] = "/tmp/bench-picture-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Dir = pattern;
        BigJpeg = Dir + "/big.jpg";
        std::string make = "/usr/bin/convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -quality 90 '" +
                           BigJpeg + "'";
        if (std::system(make.c_str()) != 0) std::abort();
    }
    ~Scratch() {
        std::remove(BigJpeg.c_str());
        rmdir(Dir.c_str());
    }
};

const Scratch& Files() {
    static const Scratch scratch;
    return scratch;
}

const TBitmap& BigPicture() {
    static const TBitmap picture = ReadPictureFile(Files().BigJpeg);
    return picture;
}

// A 720 x 576 frame with the big picture's content.
const TBitmap& Frame() {
    static const TBitmap frame = ImageProc::Resample(BigPicture(), 720, 576);
    return frame;
}

void BM_LoadJpeg4000x3000(benchmark::State& state) {
    const std::string& path = Files().BigJpeg;
    for (auto _ : state) {
        TBitmap picture = ReadPictureFile(path);
        benchmark::DoNotOptimize(picture.Bits().data());
    }
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_LoadJpeg4000x3000)->Unit(benchmark::kMillisecond);

void BM_LoadJpegBesideDjpeg(benchmark::State& state) {
    const std::string& path = Files().BigJpeg;
    const std::string djpeg = "djpeg -outfile /dev/null '" + path + "'";
    PeerTiming timing;
    for (auto _ : state) {
        timing.Ours([&] {
            TBitmap picture = ReadPictureFile(path);
            benchmark::DoNotOptimize(picture.Bits().data());
        });
        if (!timing.Peer(djpeg)) state.SkipWithError("djpeg failed");
    }
    timing.Report(state);
}
BENCHMARK(BM_LoadJpegBesideDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickDecodeJpeg4000x3000(benchmark::State& state) {
    std::string command = "/usr/bin/convert '" + Files().BigJpeg + "' null:";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}
BENCHMARK(BM_ImageMagickDecodeJpeg4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveFrame(benchmark::State& state, const char* name) {
    const TBitmap& frame = Frame();
    std::string path = Files().Dir + "/" + name;
    for (auto _ : state) SavePictureFile(frame, path);
    std::remove(path.c_str());
}

void BM_Save720x576_Bmp(benchmark::State& state) { SaveFrame(state, "frame.bmp"); }
void BM_Save720x576_Jpeg(benchmark::State& state) { SaveFrame(state, "frame.jpg"); }
void BM_Save720x576_Png(benchmark::State& state) { SaveFrame(state, "frame.png"); }
void BM_Save720x576_Tiff(benchmark::State& state) { SaveFrame(state, "frame.tif"); }
BENCHMARK(BM_Save720x576_Bmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save720x576_Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save720x576_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save720x576_Tiff)->Unit(benchmark::kMillisecond);

void BM_CropAndAllEdits4000x3000(benchmark::State& state) {
    const TBitmap& picture = BigPicture();
    std::vector<std::int32_t> codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::array<std::int32_t, 9> values = {10, -10, 20, 15, 30, 8, 8, 8, 8};
    for (auto _ : state) {
        TBitmap out = ImageProc::ApplyCropAndAdjust(picture, codes, values);
        benchmark::DoNotOptimize(out.Bits().data());
    }
}
BENCHMARK(BM_CropAndAllEdits4000x3000)->Unit(benchmark::kMillisecond);

// The adjust dialog's preview, rebuilt on every move of a control: the copy
// of the picture reduced to the largest preview (388 x 388) with every edit.
// A dragged bar keeps up while this stays well below 30 ms.
void BM_AdjustPreview388(benchmark::State& state) {
    TBitmap source = ImageProc::Resample(BigPicture(), 388, 388);
    std::vector<std::int32_t> codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::array<std::int32_t, 9> values = {10, -10, 20, 15, 30, 0, 0, 0, 0};
    for (auto _ : state) {
        TBitmap preview = source;
        ImageProc::ApplyEffects(preview, codes, values);
        benchmark::DoNotOptimize(preview.Bits().data());
    }
}
BENCHMARK(BM_AdjustPreview388)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Loading a large JPEG into a picture slot (decode and texture), saving one
// 720 x 576 frame in each format, and re-texturing a large picture after a
// crop or colour edits. Needs a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "bench/BenchSupport.h"
#include "engine/tmorphview/MorphView.h"
#include "platform/picture/PictureWriter.h"
#include "platform/qt/GLContext.h"

namespace {

QTemporaryDir* gDir = nullptr;

std::string LargeJpeg() {
    static std::string path;
    if (path.empty()) {
        path = gDir->filePath("large.jpg").toStdString();
        SavePictureFile(PhotoLike(4000, 3000, 3), path);
    }
    return path;
}

void BM_LoadLargeJpegIntoSlot(benchmark::State& state) {
    const std::string path = LargeJpeg();
    CImage slot;
    for (auto _ : state) {
        if (!slot.LoadFile(path)) state.SkipWithError("cannot load");
    }
    SharedContextScope scope;
    slot.Release();
}
BENCHMARK(BM_LoadLargeJpegIntoSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveFrame(benchmark::State& state, const char* ext) {
    static TMorphView* view = nullptr;
    if (!view) {
        view = new TMorphView;
        view->InitFile();
        const std::string a = gDir->filePath("a.png").toStdString(), b = gDir->filePath("b.png").toStdString();
        SavePictureFile(PhotoLike(720, 576, 3), a);
        SavePictureFile(PhotoLike(720, 576, 3), b);
        view->InitFile1(a, 0);
        view->InitFile1(b, 1);
        view->Cylinder.Range->SetSizeMode(6);
        view->Position = 120;
    }
    const std::string out = gDir->filePath(QString("frame") + ext).toStdString();
    for (auto _ : state) {
        std::string error;
        if (!view->SaveFile(out, &error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK_CAPTURE(BM_SaveFrame, bmp, ".bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFrame, jpg, ".jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFrame, png, ".png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFrame, tif, ".tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFrame, gif, ".gif")->Unit(benchmark::kMillisecond)->UseRealTime();

// OK in the crop or adjust dialog on a 4000 x 3000 picture: the picture's
// view and its slot in the result are both re-textured from the unedited
// picture with the new edits.
void BM_RetextureBothViews4000x3000(benchmark::State& state, MAdjust edits) {
    const TBitmap picture = PhotoLike(4000, 3000, 5);
    CImage view, result;
    if (!view.LoadPicture(picture, "view") || !result.LoadPicture(picture, "result")) {
        state.SkipWithError("cannot load");
        return;
    }
    for (auto _ : state) {
        view.ApplyCropAndAdjust(edits);
        result.ApplyCropAndAdjust(edits);
    }
    SharedContextScope scope;
    view.Release();
    result.Release();
}
MAdjust CropEdits() {
    MAdjust a;
    a.Params = {0, 0, 0, 0, 0, 400, 300, 400, 300};
    return a;
}
MAdjust AllTwelveEdits() {
    MAdjust a;
    a.Codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    a.Params = {10, -10, 20, 15, 30, 0, 0, 0, 0};
    return a;
}
BENCHMARK_CAPTURE(BM_RetextureBothViews4000x3000, crop, CropEdits())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RetextureBothViews4000x3000, all_edits, AllTwelveEdits())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

MORPH_BENCHMARK_QT_MAIN(static QTemporaryDir dir; gDir = &dir)

// Speed of the movie writers: 50 frames of 720 x 576 into an uncompressed
// AVI (the writer alone, into a plain file, and through AviFile::Open, whose
// release flushes the file to disk and renames it), and 50 JPEG frames into a
// SWF movie.
//
// For comparison, ffmpeg writing the same raw frames:
//   ffmpeg -f rawvideo -pix_fmt bgr24 -s 720x576 -r 25 -i - -c:v rawvideo out.avi
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/Bitmap.h"
#include "platform/core/Stream.h"
#include "platform/media/AviFile.h"
#include "platform/media/SwfMovie.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 50;

// A few distinct frames, cycled: the writer's cost does not depend on content.
const std::vector<TBitmap>& Frames() {
    static const std::vector<TBitmap> frames = [] {
        std::vector<TBitmap> v;
        for (int f = 0; f < 4; ++f) {
            TBitmap b(kWidth, kHeight, pf24bit);
            for (int y = 0; y < kHeight; ++y) {
                std::uint8_t* row = b.ScanLine(y);
                for (int x = 0; x < kWidth * 3; ++x) row[x] = std::uint8_t(x + y * 3 + f * 50);
            }
            v.push_back(std::move(b));
        }
        return v;
    }();
    return frames;
}

// A private folder for the files, removed at exit (each benchmark removes
// its own files).
struct Scratch {
    std::string Dir;
    Scratch() {
        char pattern[] = "/tmp/bench-media-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Dir = pattern;
    }
    ~Scratch() { rmdir(Dir.c_str()); }
};

std::string ScratchDir() {
    static const Scratch scratch;
    return scratch.Dir;
}

void WriteMovie(AviFile& file, benchmark::State& state) {
    AviStream* video = nullptr;
    if (file.CreateStream(AviStreamInfo{40, 1000}, video) != AVIERR_OK ||
        video->SetFormat(AviVideoFormat{kWidth, kHeight}) != AVIERR_OK) {
        state.SkipWithError("cannot set up the stream");
        return;
    }
    for (int i = 0; i < kFrames; ++i) {
        if (video->Write(video->Length(), Frames()[std::size_t(i) % Frames().size()]) != AVIERR_OK) {
            state.SkipWithError("frame refused");
            return;
        }
    }
    if (file.Release() != AVIERR_OK) state.SkipWithError("release failed");
}

void SetCounters(benchmark::State& state) {
    const std::int64_t frameBytes = BytesPerRow(kWidth, 24) * kHeight;
    state.SetBytesProcessed(state.iterations() * kFrames * frameBytes);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}

// A stream that keeps nothing: the writer's own work (rows flipped into the
// chunk buffer, headers, index) without any file system.
class NullStream : public TStream {
public:
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        benchmark::DoNotOptimize(buffer);
        Pos += count;
        End = std::max(End, Pos);
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        Pos = (origin == soBeginning ? 0 : origin == soCurrent ? Pos : End) + offset;
        return Pos;
    }

private:
    std::int64_t Pos = 0;
    std::int64_t End = 0;
};

void BM_Avi50FramesWriterOnly(benchmark::State& state) {
    Frames();
    for (auto _ : state) {
        AviFile file(std::make_unique<NullStream>());
        WriteMovie(file, state);
    }
    SetCounters(state);
}
BENCHMARK(BM_Avi50FramesWriterOnly)->Unit(benchmark::kMillisecond);

// A plain file, not flushed to disk: what ffmpeg does.
void BM_Avi50FramesIntoFile(benchmark::State& state) {
    Frames();
    const std::string path = ScratchDir() + "/plain.avi";
    for (auto _ : state) {
        AviFile file(std::make_unique<TFileStream>(path, fmCreate));
        WriteMovie(file, state);
    }
    std::remove(path.c_str());
    SetCounters(state);
}
BENCHMARK(BM_Avi50FramesIntoFile)->Unit(benchmark::kMillisecond);

// The export's way: temporary file, flushed to disk and renamed on release.
void BM_Avi50FramesOpenAndRelease(benchmark::State& state) {
    Frames();
    const std::string path = ScratchDir() + "/movie.avi";
    for (auto _ : state) {
        std::unique_ptr<AviFile> file;
        if (AviFile::Open(path, file) != AVIERR_OK) {
            state.SkipWithError("cannot open");
            break;
        }
        WriteMovie(*file, state);
    }
    std::remove(path.c_str());
    SetCounters(state);
}
BENCHMARK(BM_Avi50FramesOpenAndRelease)->Unit(benchmark::kMillisecond);

// 50 frames of a 100 KB JPEG (the writer reads the frame header only, so a
// frame header followed by filler stands in for the picture).
void BM_Swf50JpegFrames(benchmark::State& state) {
    const std::string jpeg = ScratchDir() + "/frame.jpg";
    {
        std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, kHeight >> 8, kHeight & 0xFF,
                                           kWidth >> 8, kWidth & 0xFF, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
        bytes.resize(100 * 1024, 0x55);
        bytes.push_back(0xFF);
        bytes.push_back(0xD9);
        WriteWholeFile(jpeg, bytes.data(), bytes.size());
    }
    const std::string path = ScratchDir() + "/movie.swf";
    for (auto _ : state) {
        SwfMovie movie;
        movie.SetSize(kWidth * 20, kHeight * 20);
        movie.SetFrameRate(12);
        SwfPicture picture;
        for (int n = 0; n < kFrames; ++n) {
            movie.GotoFrame(n);
            picture.MakePicture(0, 0, kWidth * 20, kHeight * 20, kWidth, kHeight, jpeg);
            movie.AddObject(picture);
        }
        SwfAction stop;
        stop.MakeActionStop();
        movie.AddAction(stop);
        movie.WriteMovie(path);
    }
    std::remove(path.c_str());
    std::remove(jpeg.c_str());
}
BENCHMARK(BM_Swf50JpegFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

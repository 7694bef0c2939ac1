// Colour reduction of a 720 x 576 photo-like frame to 256 colours with
// Floyd-Steinberg dithering, as the GIF export does for every frame, beside
// ImageMagick on the same frame in the same run.
//
//   BM_ReduceColors     ReduceColors(rmQuantize, dmFloydSteinberg, 8 bits):
//                       octree, lookup and ditherer, one thread
//   BM_AddFrame         TGIFImage::Add of the 24-bit frame: the reduction
//                       plus the import into the frame (the export's step)
//   BM_ImageMagick      /usr/bin/convert frame.ppm -dither FloydSteinberg
//                       -colors 256 out.ppm, the whole command (process
//                       start, reading and writing the files included)
//
// Quality, as counters of the benchmarks: PSNR of the result against the
// source over all three channels ("psnr"), and again after a Gaussian blur
// of sigma 1.5 on both sides ("psnr_blur"), which lets the dither pattern
// average out as the eye does, so it measures how well the colours are kept
// rather than how noisy the dither looks. ImageMagick's -dither is a setting
// that must come before -colors; the order "-colors 256 -dither
// FloydSteinberg" quantizes with the default (Riemersma) dither, and its
// PSNRs are given as the counters "psnr_riemersma" and
// "psnr_blur_riemersma" of BM_ImageMagick. BM_ReduceColors also gives the
// mean difference from the source per channel ("bias_r", "bias_g",
// "bias_b"), and BM_QualityBreakdown swaps palette and ditherer between the
// two sides to show where a difference in quality comes from.
//
// On a busy machine compare with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "tests/gif/PhotoLikeFrame.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
const char* kConvert = "/usr/bin/convert";

const TBitmap& Source() {
    static const TBitmap source = photolike::MakePhotoLikeFrame(kWidth, kHeight);
    return source;
}

// Red, green, blue a pixel, rows from the top, as doubles.
using Plane = std::vector<double>;

Plane ToPlane(const TBitmap& bitmap) {
    Plane p;
    p.reserve(std::size_t(bitmap.Width()) * bitmap.Height() * 3);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            p.push_back(GetRValue(c));
            p.push_back(GetGValue(c));
            p.push_back(GetBValue(c));
        }
    return p;
}

// Separable Gaussian of sigma 1.5 over 11 taps, edges repeated.
Plane Blur(const Plane& in, int width, int height) {
    const double sigma = 1.5;
    const int radius = 5;
    double kernel[2 * radius + 1];
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& k : kernel) k /= sum;
    auto at = [&](const Plane& p, int x, int y, int c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return p[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)];
    };
    Plane across(in.size()), out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int i = -radius; i <= radius; ++i) v += kernel[i + radius] * at(in, x + i, y, c);
                across[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] = v;
            }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int i = -radius; i <= radius; ++i) v += kernel[i + radius] * at(across, x, y + i, c);
                out[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] = v;
            }
    return out;
}

double Psnr(const Plane& a, const Plane& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = squares / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Quality {
    double Plain = 0;
    double Blurred = 0;
};

Quality Measure(const TBitmap& result) {
    static const Plane source = ToPlane(Source());
    static const Plane sourceBlurred = Blur(source, kWidth, kHeight);
    const Plane p = ToPlane(result);
    return {Psnr(source, p), Psnr(sourceBlurred, Blur(p, kWidth, kHeight))};
}

// ---- ImageMagick through files in a private folder

const TempDir& Work() {
    static const TempDir folder;
    return folder;
}

// Binary PPM: "P6", width, height, 255, then red, green, blue a pixel.
void WritePpm(const TBitmap& bitmap, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << bitmap.Width() << ' ' << bitmap.Height() << "\n255\n";
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            const char rgb[3] = {char(GetRValue(c)), char(GetGValue(c)), char(GetBValue(c))};
            out.write(rgb, 3);
        }
}

// Reads what WritePpm and ImageMagick write (no comments); an empty bitmap
// when the file is not such a PPM of the frame's size.
TBitmap ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || width != kWidth || height != kHeight || max != 255) return TBitmap();
    TBitmap bitmap(width, height, pf24bit);
    std::vector<char> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        if (!in.read(row.data(), std::streamsize(row.size()))) return TBitmap();
        std::uint8_t* dst = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = std::uint8_t(row[3 * std::size_t(x) + 2]);
            dst[3 * x + 1] = std::uint8_t(row[3 * std::size_t(x) + 1]);
            dst[3 * x + 2] = std::uint8_t(row[3 * std::size_t(x)]);
        }
    }
    return bitmap;
}

// Runs a program without a shell and waits; true on exit status 0.
bool Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string InputPpm() {
    static const std::string path = [] {
        std::string p = Work().Path() + "/frame.ppm";
        WritePpm(Source(), p);
        return p;
    }();
    return path;
}

void SetQuality(benchmark::State& state, const Quality& q, const std::string& suffix = "") {
    state.counters["psnr" + suffix] = q.Plain;
    state.counters["psnr_blur" + suffix] = q.Blurred;
}

// ImageMagick's result, made once.
const TBitmap& ImageMagickResult() {
    static const TBitmap result = [] {
        const std::string out = Work().Path() + "/im_once.ppm";
        if (access(kConvert, X_OK) != 0 || Work().Path().empty() ||
            !Run({kConvert, InputPpm(), "-dither", "FloydSteinberg", "-colors", "256", out}))
            return TBitmap();
        return ReadPpm(out);
    }();
    return result;
}

// The distinct colours of a picture as a palette.
HPALETTE PaletteOf(const TBitmap& bitmap) {
    std::vector<TPaletteEntry> entries;
    std::vector<bool> seen(1 << 24);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            if (seen[c]) continue;
            seen[c] = true;
            entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
        }
    return CreatePalette(entries.data(), int(entries.size()));
}

// Our Floyd-Steinberg ditherer and lookup over any palette.
TBitmap DitherWith(HPALETTE palette) {
    TBitmap source = Source();
    TDIBReader reader(source, pf24bit);
    TFastColorLookup lookup(palette);
    TFloydSteinbergDitherer ditherer(kWidth, &lookup);
    TBitmap result;
    TDIBWriter writer(result, palette, kHeight, kWidth, pf8bit);
    for (int y = 0; y < kHeight; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(reader.RowAddress(y));
        auto* dst = static_cast<std::uint8_t*>(writer.RowAddress(y));
        for (int x = ditherer.Column(); x >= 0 && x < kWidth; x = ditherer.Column()) {
            std::uint8_t r, g, b;
            dst[x] = ditherer.DitherPixel(src[3 * x + 2], src[3 * x + 1], src[3 * x], r, g, b);
        }
        ditherer.EndRow();
    }
    writer.StoreIntoBitmap();
    return result;
}

// Textbook Floyd-Steinberg for comparison only: errors kept as doubles,
// each pixel to the palette entry of least squared distance.
TBitmap FloatDitherWith(HPALETTE palette) {
    std::vector<TPaletteEntry> entries(std::size_t(GetPaletteEntries(palette, 0, 0, nullptr)));
    GetPaletteEntries(palette, 0, int(entries.size()), entries.data());
    TBitmap result(kWidth, kHeight, pf24bit);
    std::vector<double> current(std::size_t(kWidth + 2) * 3, 0), next(current.size(), 0);
    for (int y = 0; y < kHeight; ++y) {
        const int dir = y % 2 == 0 ? 1 : -1;
        std::fill(next.begin(), next.end(), 0);
        for (int i = 0; i < kWidth; ++i) {
            const int x = dir > 0 ? i : kWidth - 1 - i;
            const TColor c = Source().Pixel(x, y);
            double v[3] = {double(GetRValue(c)), double(GetGValue(c)), double(GetBValue(c))};
            for (int k = 0; k < 3; ++k)
                v[k] = std::clamp(v[k] + current[std::size_t(x + 1) * 3 + std::size_t(k)], 0.0, 255.0);
            std::size_t best = 0;
            double bestDistance = 1e30;
            for (std::size_t e = 0; e < entries.size(); ++e) {
                const double dr = entries[e].peRed - v[0];
                const double dg = entries[e].peGreen - v[1];
                const double db = entries[e].peBlue - v[2];
                const double d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = e;
                }
            }
            const double chosen[3] = {double(entries[best].peRed), double(entries[best].peGreen),
                                      double(entries[best].peBlue)};
            result.SetPixel(x, y, RGBColor(entries[best].peRed, entries[best].peGreen, entries[best].peBlue));
            for (int k = 0; k < 3; ++k) {
                const double e = v[k] - chosen[k];
                current[std::size_t(x + dir + 1) * 3 + std::size_t(k)] += e * 7 / 16;
                next[std::size_t(x - dir + 1) * 3 + std::size_t(k)] += e * 3 / 16;
                next[std::size_t(x + 1) * 3 + std::size_t(k)] += e * 5 / 16;
                next[std::size_t(x + dir + 1) * 3 + std::size_t(k)] += e / 16;
            }
        }
        std::swap(current, next);
    }
    return result;
}

// ---- benchmarks

void BM_ReduceColors(benchmark::State& state) {
    TBitmap source = Source();
    std::unique_ptr<TBitmap> result;
    for (auto _ : state) {
        result = ReduceColors(source, rmQuantize, dmFloydSteinberg, nullptr, 8);
        benchmark::DoNotOptimize(result.get());
    }
    SetQuality(state, Measure(*result));
    // The mean difference from the source per channel: whole-number error
    // division that truncates toward zero brightens every pixel whose
    // carried error is negative.
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const TColor a = Source().Pixel(x, y), b = result->Pixel(x, y);
            sum[0] += int(GetRValue(b)) - GetRValue(a);
            sum[1] += int(GetGValue(b)) - GetGValue(a);
            sum[2] += int(GetBValue(b)) - GetBValue(a);
        }
    state.counters["bias_r"] = sum[0] / (kWidth * kHeight);
    state.counters["bias_g"] = sum[1] / (kWidth * kHeight);
    state.counters["bias_b"] = sum[2] / (kWidth * kHeight);
}

// Where the quality difference to ImageMagick comes from, by swapping one
// part at a time: our ditherer on ImageMagick's palette ("ours_im_palette"),
// textbook floating-point Floyd-Steinberg with an exact nearest colour on
// our octree palette ("float_octree") and on ImageMagick's palette
// ("float_im_palette"); each a blurred PSNR. Timing means nothing here.
void BM_QualityBreakdown(benchmark::State& state) {
    const TBitmap& magick = ImageMagickResult();
    if (magick.Empty()) {
        state.SkipWithError("ImageMagick's /usr/bin/convert is missing or failed");
        return;
    }
    TBitmap source = Source();
    TDIBReader reader(source, pf24bit);
    HPALETTE octree = BuildOctreePalette(reader, 256, 8, false);
    HPALETTE theirs = PaletteOf(magick);
    for (auto _ : state) {
        state.counters["ours_im_palette"] = Measure(DitherWith(theirs)).Blurred;
        state.counters["float_octree"] = Measure(FloatDitherWith(octree)).Blurred;
        state.counters["float_im_palette"] = Measure(FloatDitherWith(theirs)).Blurred;
    }
    DeleteObject(octree);
    DeleteObject(theirs);
}

void BM_AddFrame(benchmark::State& state) {
    TBitmap source = Source();
    for (auto _ : state) {
        TGIFImage image;
        image.Compression = gcRLE;
        image.ColorReduction = rmQuantize;
        image.DitherMode = dmFloydSteinberg;
        benchmark::DoNotOptimize(image.Add(&source));
    }
}

void BM_ImageMagick(benchmark::State& state) {
    if (access(kConvert, X_OK) != 0 || Work().Path().empty()) {
        state.SkipWithError("ImageMagick's /usr/bin/convert is missing");
        return;
    }
    const std::string in = InputPpm();
    const std::string out = Work().Path() + "/out.ppm";
    bool ok = true;
    for (auto _ : state) ok = Run({kConvert, in, "-dither", "FloydSteinberg", "-colors", "256", out}) && ok;
    TBitmap result = ReadPpm(out);
    if (!ok || result.Empty()) {
        state.SkipWithError("convert failed");
        return;
    }
    SetQuality(state, Measure(result));
    const std::string literal = Work().Path() + "/out_literal.ppm";
    if (Run({kConvert, in, "-colors", "256", "-dither", "FloydSteinberg", literal})) {
        TBitmap other = ReadPpm(literal);
        if (!other.Empty()) SetQuality(state, Measure(other), "_riemersma");
    }
}

}  // namespace

BENCHMARK(BM_ReduceColors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QualityBreakdown)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();

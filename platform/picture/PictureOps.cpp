#include "platform/picture/PictureOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Exceptions.h"

namespace ImageProc {

namespace {

const char* kBadCrop = "剪切边距无效";
const char* kBadSize = "图片尺寸无效";

inline std::uint8_t ClampByte(std::int64_t v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

std::int32_t ClampValue(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::min(std::max(v, lo), hi); }

void Make24(TBitmap& picture) {
    if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
}

const TBitmap& As24(const TBitmap& picture, TBitmap& copy) {
    if (picture.PixelFormat() == pf24bit) return picture;
    copy = picture;
    copy.SetPixelFormat(pf24bit);
    return copy;
}

// One lookup table per channel, index 0 blue, 1 green, 2 red (the byte order
// of a pixel).
using ChannelTables = std::array<std::array<std::uint8_t, 256>, 3>;

void ApplyTables(TBitmap& picture, const ChannelTables& t) {
    int w = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint8_t* p = picture.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = t[0][p[0]];
            p[1] = t[1][p[1]];
            p[2] = t[2][p[2]];
        }
    }
}

// Copies a row of w pixels (3 bytes each) into dst with its first and last
// pixel repeated reach times before and after: (w + 2 * reach) * 3 bytes.
void PadRow(const std::uint8_t* src, int w, int reach, std::uint8_t* dst) {
    for (int i = 0; i < reach; ++i) std::memcpy(dst + std::size_t(i) * 3, src, 3);
    std::memcpy(dst + std::size_t(reach) * 3, src, std::size_t(w) * 3);
    std::uint8_t* tail = dst + std::size_t(reach + w) * 3;
    for (int i = 0; i < reach; ++i) std::memcpy(tail + std::size_t(i) * 3, src + std::size_t(w - 1) * 3, 3);
}

inline int ClampIndex(int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

}  // namespace

// ---- crop

TCropMargins CropMarginsOf(const std::array<std::int32_t, 9>& values) {
    return {values[kValueCropLeft], values[kValueCropTop], values[kValueCropRight], values[kValueCropBottom]};
}

bool CropMarginsValid(int width, int height, const TCropMargins& m) {
    if (m.Left < 0 || m.Top < 0 || m.Right < 0 || m.Bottom < 0) return false;
    if (width <= 0 || height <= 0) return m.Left == 0 && m.Top == 0 && m.Right == 0 && m.Bottom == 0;
    return std::int64_t(m.Left) + m.Right < width && std::int64_t(m.Top) + m.Bottom < height;
}

TCropMargins ClampCropMargins(int width, int height, TCropMargins m) {
    if (width <= 0 || height <= 0) return {};
    m.Left = ClampValue(m.Left, 0, width - 1);
    m.Right = ClampValue(m.Right, 0, width - 1 - m.Left);
    m.Top = ClampValue(m.Top, 0, height - 1);
    m.Bottom = ClampValue(m.Bottom, 0, height - 1 - m.Top);
    return m;
}

TBitmap Crop(const TBitmap& picture, const TCropMargins& m) {
    if (!CropMarginsValid(picture.Width(), picture.Height(), m)) throw EInvalidGraphicOperation(kBadCrop);
    TBitmap copy;
    const TBitmap& src = As24(picture, copy);
    TBitmap out;  // one named result on every path, so it is returned without a copy
    int w = src.Width() - m.Left - m.Right;
    int h = src.Height() - m.Top - m.Bottom;
    if (src.Empty()) return out;
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.ScanLine(y), src.ScanLine(y + m.Top) + std::size_t(m.Left) * 3, std::size_t(w) * 3);
    return out;
}

// ---- resample

TBitmap Resample(const TBitmap& picture, int width, int height) {
    if (width < 1 || height < 1 || picture.Empty()) throw EInvalidGraphicOperation(kBadSize);
    TBitmap copy;
    const TBitmap& src = As24(picture, copy);
    TBitmap out(width, height, pf24bit);
    std::int64_t sw = src.Width(), sh = src.Height();
    std::vector<int> column(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) column[std::size_t(x)] = int((2 * std::int64_t(x) + 1) * sw / (2 * std::int64_t(width)));
    for (int y = 0; y < height; ++y) {
        int sy = int((2 * std::int64_t(y) + 1) * sh / (2 * std::int64_t(height)));
        const std::uint8_t* s = src.ScanLine(sy);
        std::uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < width; ++x, d += 3) std::memcpy(d, s + std::size_t(column[std::size_t(x)]) * 3, 3);
    }
    return out;
}

// ---- colour edits

void Contrast(TBitmap& picture, std::int32_t amount) {
    Make24(picture);
    if (picture.Empty()) return;
    std::int32_t n = ClampValue(amount, kContrastMin, kContrastMax);
    std::int64_t f = n >= 0 ? std::int64_t(std::trunc((double(n) / 10 + 1) * 65536))
                            : std::int64_t(std::trunc((1 - std::sqrt(double(-n)) / 10) * 65536));
    std::array<std::int64_t, 3> sum{};
    int w = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* p = picture.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    std::int64_t count = std::int64_t(w) * picture.Height();
    ChannelTables t;
    for (int c = 0; c < 3; ++c) {
        std::int64_t m = sum[std::size_t(c)] / count;
        for (int v = 0; v < 256; ++v) t[std::size_t(c)][std::size_t(v)] = ClampByte(m + ((v - m) * f) / 65536);
    }
    ApplyTables(picture, t);
}

void IntensityRGBall(TBitmap& picture, std::int32_t red, std::int32_t green, std::int32_t blue) {
    Make24(picture);
    std::array<std::int32_t, 3> add = {ClampValue(blue, kIntensityMin, kIntensityMax),
                                       ClampValue(green, kIntensityMin, kIntensityMax),
                                       ClampValue(red, kIntensityMin, kIntensityMax)};
    ChannelTables t;
    for (std::size_t c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) t[c][std::size_t(v)] = ClampByte(v + add[c]);
    ApplyTables(picture, t);
}

void Negative(TBitmap& picture) {
    Make24(picture);
    ChannelTables t;
    for (auto& table : t)
        for (int v = 0; v < 256; ++v) table[std::size_t(v)] = std::uint8_t(255 - v);
    ApplyTables(picture, t);
}

void ConvertToGray(TBitmap& picture) {
    Make24(picture);
    int w = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint8_t* p = picture.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            auto g = std::uint8_t((21 * p[2] + 71 * p[1] + 8 * p[0]) / 100);
            p[0] = p[1] = p[2] = g;
        }
    }
}

// ---- filters
//
// The filters work on the interleaved rows (blue, green, red) directly. Each
// source row is first copied with its edge pixels repeated `reach` times on
// both sides, so the inner loops need no bounds checks; rows above and below
// the picture are the edge rows again. The loops run over a whole row per
// kernel tap so that the compiler can vectorise them.

void Blur(TBitmap& picture, double radius) {
    Make24(picture);
    if (!(radius > 0) || picture.Empty()) return;
    double sigma = std::min(radius, 64.0);
    int reach = int(std::ceil(3 * sigma));
    int taps = 2 * reach + 1;
    // Fixed-point weights summing to exactly 4096; the centre takes the
    // rounding remainder so a flat picture stays exactly flat.
    std::vector<double> g(std::size_t(taps), 0.0);
    double total = 0;
    for (int i = -reach; i <= reach; ++i) total += g[std::size_t(i + reach)] = std::exp(-double(i) * i / (2 * sigma * sigma));
    std::vector<std::uint32_t> weight(static_cast<std::size_t>(taps));
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < weight.size(); ++i) sum += weight[i] = std::uint32_t(std::lround(g[i] / total * 4096));
    weight[std::size_t(reach)] += 4096 - sum;

    const int W = picture.Width(), H = picture.Height();
    const std::size_t n = std::size_t(W) * 3;
    // Rows blurred along x, with 8 fraction bits (at most 4096 * 255 >> 4,
    // which fits 16 bits). Only the rows the current output row needs are
    // kept, in a ring indexed by source row.
    std::vector<std::uint16_t> ring(std::size_t(taps) * n);
    std::vector<std::uint8_t> padded(std::size_t(W + 2 * reach) * 3);
    std::vector<std::uint32_t> acc(n);
    int ready = -1;  // the last source row blurred along x
    auto blurRow = [&](int row) {
        PadRow(picture.ScanLine(row), W, reach, padded.data());
        std::fill(acc.begin(), acc.end(), 0u);
        for (int k = 0; k < taps; ++k) {
            const std::uint8_t* src = padded.data() + std::size_t(k) * 3;
            std::uint32_t w = weight[std::size_t(k)];
            for (std::size_t i = 0; i < n; ++i) acc[i] += w * src[i];
        }
        std::uint16_t* out = &ring[std::size_t(row % taps) * n];
        for (std::size_t i = 0; i < n; ++i) out[i] = std::uint16_t((acc[i] + 8) >> 4);
    };
    for (int y = 0; y < H; ++y) {
        // Rows above y are already written, but their x-blurred copies are
        // in the ring; rows below y are still the source.
        while (ready < std::min(H - 1, y + reach)) blurRow(++ready);
        std::fill(acc.begin(), acc.end(), 0u);
        for (int k = -reach; k <= reach; ++k) {
            const std::uint16_t* src = &ring[std::size_t(ClampIndex(y + k, H) % taps) * n];
            std::uint32_t w = weight[std::size_t(k + reach)];
            for (std::size_t i = 0; i < n; ++i) acc[i] += w * src[i];
        }
        std::uint8_t* dst = picture.ScanLine(y);
        for (std::size_t i = 0; i < n; ++i) dst[i] = std::uint8_t((acc[i] + (1u << 19)) >> 20);
    }
}

void Sharpen(TBitmap& picture, int intensity, int neighbourhood) {
    Make24(picture);
    if (picture.Empty()) return;
    int reach = std::max(0, std::min(neighbourhood, 64) / 2);
    int taps = 2 * reach + 1;
    // The result is computed as the exact fraction
    //   (10 * area * v + intensity * (area * v - sum)) / (10 * area)
    // truncated toward zero. Its numerator and denominator are integers below
    // 2^53, so double holds them exactly; a quotient that is an integer comes
    // out exact, and any other lies at least 1 / (10 * area) from an integer,
    // far more than the division's rounding, so truncating the double
    // quotient truncates the exact one. (Plain floating point, with 0.3 not
    // exactly representable, could land just below an exact integer.)
    const double area = double(taps) * taps;
    const double scaleV = area * (10.0 + intensity);
    const double scaleSum = double(intensity);
    const double denominator = 10.0 * area;
    const int W = picture.Width(), H = picture.Height();
    const std::size_t n = std::size_t(W) * 3;
    // Per source row: the row itself and its sums over `taps` pixels along x
    // (at most 65 * 255, 16 bits), in rings indexed by source row.
    std::vector<std::uint8_t> original(std::size_t(taps) * n);
    std::vector<std::uint16_t> rowSum(std::size_t(taps) * n);
    std::vector<std::uint8_t> padded(std::size_t(W + 2 * reach) * 3);
    std::vector<std::uint32_t> acc(n);
    int ready = -1;
    auto sumRow = [&](int row) {
        const std::uint8_t* src = picture.ScanLine(row);
        std::memcpy(&original[std::size_t(row % taps) * n], src, n);
        PadRow(src, W, reach, padded.data());
        std::fill(acc.begin(), acc.end(), 0u);
        for (int k = 0; k < taps; ++k) {
            const std::uint8_t* p = padded.data() + std::size_t(k) * 3;
            for (std::size_t i = 0; i < n; ++i) acc[i] += p[i];
        }
        std::uint16_t* out = &rowSum[std::size_t(row % taps) * n];
        for (std::size_t i = 0; i < n; ++i) out[i] = std::uint16_t(acc[i]);
    };
    for (int y = 0; y < H; ++y) {
        while (ready < std::min(H - 1, y + reach)) sumRow(++ready);
        std::fill(acc.begin(), acc.end(), 0u);
        for (int k = -reach; k <= reach; ++k) {
            const std::uint16_t* src = &rowSum[std::size_t(ClampIndex(y + k, H) % taps) * n];
            for (std::size_t i = 0; i < n; ++i) acc[i] += src[i];
        }
        const std::uint8_t* v = &original[std::size_t(y % taps) * n];
        std::uint8_t* dst = picture.ScanLine(y);
        for (std::size_t i = 0; i < n; ++i) {
            // v + (intensity / 10) * (v - sum / area), as one fraction of
            // integers: exact in double (all terms are below 2^53), and the
            // quotient truncates exactly (see above).
            double numerator = scaleV * v[i] - scaleSum * double(acc[i]);
            dst[i] = ClampByte(std::int64_t(numerator / denominator));
        }
    }
}

void ApplyKernel3x3(TBitmap& picture, const std::array<int, 9>& kernel, int divisor) {
    if (divisor == 0) throw EInvalidGraphicOperation("滤镜除数为 0");
    Make24(picture);
    if (picture.Empty()) return;
    const int W = picture.Width(), H = picture.Height();
    const std::size_t n = std::size_t(W) * 3, stride = n + 6;
    // The padded source rows y - 1, y and y + 1 (by source row modulo 3):
    // row y - 1 is already overwritten when row y is computed.
    std::vector<std::uint8_t> rows(3 * stride);
    std::vector<std::int32_t> acc(n);
    int ready = -1;
    for (int y = 0; y < H; ++y) {
        while (ready < std::min(H - 1, y + 1)) {
            ++ready;
            PadRow(picture.ScanLine(ready), W, 1, &rows[std::size_t(ready % 3) * stride]);
        }
        std::fill(acc.begin(), acc.end(), 0);
        for (int j = 0; j < 3; ++j) {
            const std::uint8_t* src = &rows[std::size_t(ClampIndex(y + j - 1, H) % 3) * stride];
            for (int i = 0; i < 3; ++i) {
                std::int32_t k = kernel[std::size_t(j * 3 + i)];
                if (k == 0) continue;
                const std::uint8_t* p = src + i * 3;
                for (std::size_t x = 0; x < n; ++x) acc[x] += k * std::int32_t(p[x]);
            }
        }
        std::uint8_t* dst = picture.ScanLine(y);
        if (divisor == 1) {
            for (std::size_t x = 0; x < n; ++x) dst[x] = std::uint8_t(std::min(255, std::max(0, acc[x])));
        } else {
            for (std::size_t x = 0; x < n; ++x) dst[x] = ClampByte(acc[x] / divisor);
        }
    }
}

void ApplyFilterPreset(TBitmap& picture, int preset) {
    static const std::array<int, 9> kEdges = {1, 1, 1, 1, -8, 1, 1, 1, 1};
    static const std::array<int, 9> kEmboss = {-1, 0, 1, -1, 1, 1, -1, 0, 1};
    static const std::array<int, 9> kHighPass = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    switch (preset) {
        case kPresetEdges: ApplyKernel3x3(picture, kEdges, 1); break;
        case kPresetEmboss: ApplyKernel3x3(picture, kEmboss, 1); break;
        case kPresetHighPass: ApplyKernel3x3(picture, kHighPass, 1); break;
        default: throw EInvalidGraphicOperation("未知的滤镜预设 " + std::to_string(preset));
    }
}

// ---- edit lists

bool HasEditCode(const std::vector<std::int32_t>& codes, std::int32_t code) {
    // Lists read from project files are not trusted to be sorted, so this is
    // a plain search rather than a binary one.
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void ApplyEffects(TBitmap& picture, const std::vector<std::int32_t>& codes,
                  const std::array<std::int32_t, 9>& values) {
    Make24(picture);
    auto has = [&](std::int32_t code) { return HasEditCode(codes, code); };
    if (has(kCodeContrast)) Contrast(picture, values[kValueContrast]);
    if (has(kCodeBrightness)) {
        std::int32_t b = values[kValueBrightness];
        IntensityRGBall(picture, b, b, b);
    }
    if (has(kCodeRed) || has(kCodeGreen) || has(kCodeBlue))
        IntensityRGBall(picture, values[kValueRed], values[kValueGreen], values[kValueBlue]);
    if (has(kCodeNegative)) Negative(picture);
    if (has(kCodeGrey)) ConvertToGray(picture);
    if (has(kCodeBlur)) Blur(picture, kBlurRadius);
    if (has(kCodeSharpen)) Sharpen(picture, kSharpenIntensity, kSharpenNeighbourhood);
    if (has(kCodeEdges)) ApplyFilterPreset(picture, kPresetEdges);
    if (has(kCodeEmboss)) ApplyFilterPreset(picture, kPresetEmboss);
    if (has(kCodeHighPass)) ApplyFilterPreset(picture, kPresetHighPass);
}

TBitmap ApplyCropAndAdjust(const TBitmap& unedited, const std::vector<std::int32_t>& codes,
                           const std::array<std::int32_t, 9>& values, TCropMargins* applied) {
    TCropMargins m = ClampCropMargins(unedited.Width(), unedited.Height(), CropMarginsOf(values));
    if (applied) *applied = m;
    TBitmap out = Crop(unedited, m);
    if (!out.Empty()) ApplyEffects(out, codes, values);
    return out;
}

}  // namespace ImageProc

// The GIF code-stream coders on a 720 x 576 frame, beside giflib's encoder
// and decoder on the same indices in the same run.
//
// Frames:
//   noise  every pixel an independent random index 0..255, as a noisy
//          picture dithered to a 256-colour palette gives: the worst case
//          for LZW, the table fills and clears again and again
//   flat   8 x 6 flat areas of one colour each: long runs, the best case
//
// Encoders write the image data (code-size byte, sub-blocks, terminator)
// into memory; giflib writes a whole one-frame GIF through its output
// callback. Decoders read the same LZW data: ours the image data, giflib
// the GIF our encoder wrote.
//
// On a busy machine compare with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// so that load spikes hit both sides alike.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/LittleEndian.h"

#ifdef MORPH_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;

// A fixed seed makes every run encode the same frame. Taking the top 8 bits of each 32-bit draw
// with >> 24 gives an index from 0 to 255.
std::vector<std::uint8_t> NoiseFrame() {
    std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight);
    std::mt19937 rng(20240607);
    for (auto& v : p) v = std::uint8_t(rng() >> 24);
    return p;
}

// The frame is split into 8 columns (720 / 90) and 6 rows (576 / 96). Each block's index is 37 *
// column + 11 * row, cut to a byte. For example, column 7, row 5 gives 259 + 55 = 314, which
// becomes 58.
std::vector<std::uint8_t> FlatFrame() {
    std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) p[std::size_t(y) * kWidth + x] = std::uint8_t(37 * (x / 90) + 11 * (y / 96));
    return p;
}

// Both frames are built once, on the first call, and shared by every benchmark. Argument 0 picks
// noise; any other value picks flat.
const std::vector<std::uint8_t>& Frame(int which) {
    static const std::vector<std::uint8_t> noise = NoiseFrame();
    static const std::vector<std::uint8_t> flat = FlatFrame();
    return which == 0 ? noise : flat;
}

const char* FrameName(int which) { return which == 0 ? "noise" : "flat"; }

// Encodes with the same arguments as the timed loop in OurEncode. The decoder benchmarks read
// exactly what the measured encoder writes.
template <typename Encoder>
std::vector<std::uint8_t> EncodeWith(const std::vector<std::uint8_t>& pixels) {
    TMemoryStream stream;
    stream.Bytes().reserve(pixels.size() * 2);
    Encoder encoder;
    encoder.Encode(stream, 8, 256, pixels.data(), false, kHeight, kWidth);
    return stream.Bytes();
}

template <typename Encoder>
void OurEncode(benchmark::State& state) {
    const auto& pixels = Frame(int(state.range(0)));
    std::size_t size = 0;
    // The stream and the encoder are made anew in each iteration, so their set-up is timed with
    // the encoding. The label reports the size left by the last iteration.
    for (auto _ : state) {
        TMemoryStream stream;
        stream.Bytes().reserve(pixels.size() * 2);
        Encoder encoder;
        encoder.Encode(stream, 8, 256, pixels.data(), false, kHeight, kWidth);
        size = std::size_t(stream.Size());
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetLabel(std::string(FrameName(int(state.range(0)))) + ", " + std::to_string(size) + " bytes");
    // The byte count is the input pixels, one byte each. The rate is therefore pixels per second,
    // whatever the encoded size.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}

void BM_OurLZWEncode(benchmark::State& state) { OurEncode<TLZWEncoder>(state); }
void BM_OurRLEEncode(benchmark::State& state) { OurEncode<TRLEEncoder>(state); }

void BM_OurLZWDecode(benchmark::State& state) {
    const auto& pixels = Frame(int(state.range(0)));
    // Encoding happens once, outside the timing. Each iteration opens a fresh stream over the same
    // bytes, so decoding always starts at the code-size byte.
    const std::vector<std::uint8_t> data = EncodeWith<TLZWEncoder>(pixels);
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state) {
        TMemoryStream stream(data);
        TGIFDecoder decoder(stream, nullptr);
        decoder.Decode(out.data(), kWidth, kHeight, false);
        benchmark::DoNotOptimize(out.data());
    }
    // Only the last iteration's output is compared with the frame it was encoded from.
    if (out != pixels) state.SkipWithError("decoded pixels differ");
    state.SetLabel(FrameName(int(state.range(0))));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}

BENCHMARK(BM_OurLZWEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurRLEEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurLZWDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef MORPH_HAVE_GIFLIB

struct MemoryOut {
    std::vector<std::uint8_t> Bytes;
};

// Each chunk giflib hands over is appended. Returning the full length reports every byte as
// written.
int WriteToMemory(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<MemoryOut*>(gif->UserData);
    out->Bytes.insert(out->Bytes.end(), data, data + length);
    return length;
}

struct MemoryIn {
    const std::vector<std::uint8_t>* Bytes;
    std::size_t Pos = 0;
};

// The request is clamped to the bytes left. Once the buffer is used up, each read returns 0.
int ReadFromMemory(GifFileType* gif, GifByteType* data, int length) {
    auto* in = static_cast<MemoryIn*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(std::size_t(length), in->Bytes->size() - in->Pos);
    std::memcpy(data, in->Bytes->data() + in->Pos, n);
    in->Pos += n;
    return int(n);
}

// Entry i is the grey (i, i, i). giflib needs a colour table to write a screen descriptor; the
// indices are what is compared.
ColorMapObject* GreyMap() {
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    return GifMakeMapObject(256, colors);
}

// giflib's side builds a whole one-frame GIF, from header to trailer, one row at a time. The map
// is freed only after the file is closed.
std::vector<std::uint8_t> GiflibEncode(const std::vector<std::uint8_t>& pixels) {
    MemoryOut out;
    out.Bytes.reserve(pixels.size() * 2);
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
    ColorMapObject* map = GreyMap();
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    for (int y = 0; y < kHeight; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data() + std::size_t(y) * kWidth), kWidth);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out.Bytes;
}

// A one-frame GIF around our LZW image data, so both decoders read the
// same codes.
std::vector<std::uint8_t> WrapInGIF(const std::vector<std::uint8_t>& imageData) {
    // Puts, in order: the signature, screen size, packed byte and two more bytes, and 256 grey
    // triples. Then come the image separator, origin (0, 0), the same size and a zero flags byte.
    // Last are our image data unchanged and the trailer byte.
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    AppendLE16(g, kWidth);
    AppendLE16(g, kHeight);
    g.insert(g.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i) g.insert(g.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0});
    AppendLE16(g, kWidth);
    AppendLE16(g, kHeight);
    g.push_back(0);
    g.insert(g.end(), imageData.begin(), imageData.end());
    g.push_back(0x3B);
    return g;
}

void BM_GiflibEncode(benchmark::State& state) {
    const auto& pixels = Frame(int(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = GiflibEncode(pixels);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel(std::string(FrameName(int(state.range(0)))) + ", " + std::to_string(size) + " bytes");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}

void BM_GiflibDecode(benchmark::State& state) {
    const auto& pixels = Frame(int(state.range(0)));
    // giflib decodes the codes our LZW encoder wrote, wrapped as a GIF. Any difference in output
    // then comes from the decoder alone.
    const std::vector<std::uint8_t> gifBytes = WrapInGIF(EncodeWith<TLZWEncoder>(pixels));
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state) {
        MemoryIn in{&gifBytes};
        int error = 0;
        GifFileType* gif = DGifOpen(&in, ReadFromMemory, &error);
        GifRecordType type;
        // The wrapped file holds a single record before the trailer, so one record-type read and
        // one image descriptor lead straight to the rows.
        DGifGetRecordType(gif, &type);
        DGifGetImageDesc(gif);
        for (int y = 0; y < kHeight; ++y) DGifGetLine(gif, out.data() + std::size_t(y) * kWidth, kWidth);
        DGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != pixels) state.SkipWithError("giflib decoded other pixels");
    state.SetLabel(FrameName(int(state.range(0))));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}

BENCHMARK(BM_GiflibEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

// These coders need neither Qt nor a display, so the plain benchmark main is enough.
BENCHMARK_MAIN();

// Fuzzes the GIF reader: any input must load or fail with the codec's own
// error, never crash, hang or allocate without bound. What loads is written
// again with both encoders and read back, which drives the writers over
// whatever pixel values and tables the input left. The first frame, when
// small, is also drawn as a true-colour picture and added to a new image
// with a colour reduction and ditherer chosen by a hash of the input. On a
// small screen every frame is composed in turn, as the picture reader does.
// Every small frame is rendered (dithered or not, by the hash) and drawn
// on a small canvas, in its place and tiled, see-through. Last the image is
// optimised with options chosen by the hash, written and read back; when
// every pixel names a colour of its table and the colours fit one table,
// what the frames show must not change.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gif/GIFCompose.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "tests/gif/NoWaitClock.h"

namespace {

// Every GIF starts alike; a hash of the whole input picks the settings.
std::uint32_t Hash(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

void ReduceFirstFrame(TGIFImage& image, const std::uint8_t* data, std::size_t size) {
    if (image.Images()->GetCount() == 0) return;
    TGIFSubImage* frame = image.Images()->GetImage(0);
    if (frame->GetEmpty() || std::int64_t(frame->Width()) * frame->Height() > 4096) return;
    TGIFColorMap* map = frame->ActiveColorMap();
    TBitmap picture(frame->Width(), frame->Height(), pf24bit);
    for (int y = 0; y < frame->Height(); ++y) {
        std::uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < frame->Width(); ++x) {
            const int index = frame->GetPixel(x, y);
            const TGIFColor c = index < map->Count() ? (*map)[index] : TGIFColor();
            row[3 * x] = c.Blue;
            row[3 * x + 1] = c.Green;
            row[3 * x + 2] = c.Red;
        }
    }
    TGIFImage reduced;
    reduced.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
    const std::uint32_t h = Hash(data, size);
    reduced.ColorReduction = TColorReduction(h % 10);
    reduced.DitherMode = TDitherMode((h / 10) % 7);
    reduced.SetReductionBits(3 + int((h / 70) % 6));
    try {
        reduced.Add(&picture);
        TMemoryStream out;
        reduced.SaveToStream(out);
    } catch (const Exception&) {
        // rmNone with more than 256 colours, rmPalette without a palette.
    }
}

void ComposeFrames(TGIFImage& image) {
    const TRect screen = GIFCanvasRect(image);
    if (std::int64_t(screen.Width()) * screen.Height() > 65536) return;
    TBitmap canvas(screen.Width(), screen.Height(), pf32bit);
    TGIFComposeState state;
    for (int i = 0; i < image.Images()->GetCount(); ++i) ComposeFrame(image, i, canvas, state);
}

void DrawFrames(TGIFImage& image, std::uint32_t h) {
    image.SetDrawOptions(h & 1 ? TGIFDrawOptions{goDither} : TGIFDrawOptions{});
    TCanvas canvas(32, 24);
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        if (std::int64_t(frame->Width()) * frame->Height() > 65536) continue;
        try {
            frame->Draw(canvas, canvas.ClipRect(), true, false);
            frame->Draw(canvas, canvas.ClipRect(), true, true);
        } catch (const GIFException& e) {
            // A frame without any colour table has no palette; nothing else
            // may stop a draw.
            if (std::string(e.what()) != sNoColorTable) __builtin_trap();
        }
    }
}

// A frame composition of the image, frame after frame, on its screen.
std::vector<std::vector<std::uint8_t>> Composed(TGIFImage& image) {
    std::vector<std::vector<std::uint8_t>> shown;
    TBitmap canvas(image.GetWidth(), image.GetHeight(), pf32bit);
    TGIFComposeState state;
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        if (image.Images()->GetImage(i)->GetEmpty()) continue;
        ComposeFrame(image, i, canvas, state);
        std::vector<std::uint8_t> picture = canvas.Bits();
        for (std::size_t k = 0; k + 3 < picture.size(); k += 4)
            if (picture[k + 3] == 0) picture[k] = picture[k + 1] = picture[k + 2] = 0;
        if (shown.empty() || shown.back() != picture) shown.push_back(std::move(picture));
    }
    return shown;
}

// Whether every pixel names an entry of its frame's table; a see-through
// pixel may name none when seeThrough is set.
bool AllPixelsInTables(TGIFImage& image, bool seeThrough = true) {
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        const int count = frame->ActiveColorMap()->Count();
        const int transparent = seeThrough ? frame->TransparentIndex() : -1;
        for (std::int64_t k = 0; k < frame->DataSize(); ++k)
            if (frame->Data()[k] >= count && frame->Data()[k] != transparent) return false;
    }
    return true;
}

// Whether the colours the frames show fit one table: 256, or 255 beside
// the see-through colour. Past that the colour-map steps replace the least
// used colours with near ones, as they are meant to.
bool ColoursFitOneTable(TGIFImage& image) {
    std::set<TColor> used;
    bool seeThrough = false;
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        TGIFColorMap* map = frame->ActiveColorMap();
        const int transparent = frame->TransparentIndex();
        seeThrough = seeThrough || transparent >= 0;
        bool seen[256] = {};
        for (std::int64_t k = 0; k < frame->DataSize(); ++k) seen[frame->Data()[k]] = true;
        for (int c = 0; c < map->Count(); ++c)
            if (seen[c] && c != transparent) used.insert(map->GetColor(c));
    }
    return used.size() <= (seeThrough ? 255u : 256u);
}

std::int64_t TotalPixels(TGIFImage& image) {
    std::int64_t total = 0;
    for (int i = 0; i < image.Images()->GetCount(); ++i) total += image.Images()->GetImage(i)->DataSize();
    return total;
}

bool WritesAndReadsBack(TGIFImage& image) {
    try {
        TMemoryStream out;
        image.SaveToStream(out);
        out.SetPosition(0);
        TGIFImage again;
        again.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
        again.LoadFromStream(out);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void OptimizeImage(TGIFImage& image, std::uint32_t h) {
    if (TotalPixels(image) > (1 << 20)) return;  // the writer and reader above had their turn
    // An image may not come back whole for reasons of its own, such as an
    // application block written as it was read that reads back as a loop
    // block it is not; then the optimised one need not either.
    const bool readsBack = WritesAndReadsBack(image);
    // Pixels past their table are set to 0 by the colour-map steps (with a
    // warning), and colours past one table are replaced by near ones, which
    // changes what they show: such an image is optimised, but its pictures
    // are not compared.
    const TGIFOptimizeOptions options = TGIFOptimizeOptions::FromBits(std::uint8_t((h >> 2) & 31));
    const bool colourSteps = (h & 2) || options.Contains(ooColorMap);
    const bool check = std::int64_t(image.GetWidth()) * image.GetHeight() <= 65536 && AllPixelsInTables(image) &&
                       (!colourSteps || ColoursFitOneTable(image));
    const auto before = check ? Composed(image) : std::vector<std::vector<std::uint8_t>>();
    const TColorReduction reduction = TColorReduction((h >> 7) % 10);
    try {
        if (h & 2) image.OptimizeColorMap();
        image.Optimize(options, reduction, dmNearest, 8);
    } catch (const GIFException&) {
        // Only rmPalette without ooCleanup is refused.
        if (options.Contains(ooReduceColors) && !options.Contains(ooCleanup) && reduction == rmPalette) return;
        __builtin_trap();
    }
    if (check && Composed(image) != before) __builtin_trap();
    // Else only an image left without frames, or with pixels past their
    // table (the see-through index included), cannot be written.
    if (!WritesAndReadsBack(image) && readsBack && image.Images()->GetCount() > 0 && AllPixelsInTables(image, false))
        __builtin_trap();
}

// Every frame painted once on a small canvas through the buffers the
// disposals ask for; a loop block is followed for a bounded number of frames.
void PaintFrames(TGIFImage& image) {
    if (image.GetEmpty() || std::int64_t(image.GetWidth()) * image.GetHeight() > 65536) return;
    NoWaitClock clock;
    image.PainterClock = &clock;
    const int limit = 2 * image.Images()->GetCount() + 2;
    int painted = 0;
    image.OnAfterPaintFrame = [&](TObject*) {
        if (++painted >= limit) image.PaintStop();
    };
    TCanvas canvas(32, 32);
    try {
        image.Paint(canvas, canvas.ClipRect(), {goTransparent, goAnimate, goLoop, goClearOnLoop});
    } catch (const Exception&) {
        // A frame the renderer refuses.
    }
    image.OnAfterPaintFrame = nullptr;
    image.PainterClock = nullptr;
}

// What a still picture reads (as the picture import does) is the start of
// the whole read: when both succeed they end the still picture alike.
void ReadStill(TGIFImage& whole, bool wholeRead, const std::uint8_t* data, std::size_t size) {
    TGIFImage still;
    still.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
    try {
        TMemoryStream in(std::vector<std::uint8_t>(data, data + size));
        still.LoadStillFromStream(in);
    } catch (const Exception&) {
        return;
    }
    if (wholeRead && GIFFirstShownFrame(still) != GIFFirstShownFrame(whole)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TGIFImage image;
    image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
    bool read = false;
    try {
        TMemoryStream in(std::vector<std::uint8_t>(data, data + size));
        image.LoadFromStream(in);
        read = true;
    } catch (const Exception&) {
        // GIFException and the stream errors are the expected outcome of
        // damaged input; the frames read so far stay and are written below.
    }
    ReadStill(image, read, data, size);
    // Writing costs time in proportion to the pixels: a few bytes can claim
    // a frame of sixteen million, which says nothing new to the writer.
    const bool small = TotalPixels(image) <= (1 << 22);
    for (TGIFCompression compression : {gcLZW, gcRLE}) {
        if (!small) continue;
        image.Compression = compression;
        try {
            TMemoryStream out;
            image.SaveToStream(out);
            out.SetPosition(0);
            TGIFImage again;
            again.LoadFromStream(out);
        } catch (const Exception&) {
            // Pixel values beyond a frame's table (sInvalidColor) or an image
            // without frames (sBadVersion).
        }
    }
    ComposeFrames(image);
    ReduceFirstFrame(image, data, size);
    const std::uint32_t h = Hash(data, size);
    DrawFrames(image, h);
    PaintFrames(image);
    OptimizeImage(image, h);
    return 0;
}

// Fuzzes the GIF reader: any input must load or fail with the codec's own
// error, never crash, hang or allocate without bound. What loads is written
// again with both encoders and read back, which drives the writers over
// whatever pixel values and tables the input left. The first frame, when
// small, is also drawn as a true-colour picture and added to a new image
// with a colour reduction and ditherer chosen by a hash of the input. On a
// small screen every frame is composed in turn, as the picture reader does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/GIFCompose.h"
#include "gif/GIFImage.h"

namespace {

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
    // Every GIF starts alike; a hash of the whole input picks the settings.
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TGIFImage image;
    image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
    try {
        TMemoryStream in(std::vector<std::uint8_t>(data, data + size));
        image.LoadFromStream(in);
    } catch (const Exception&) {
        // GIFException and the stream errors are the expected outcome of
        // damaged input; the frames read so far stay and are written below.
    }
    for (TGIFCompression compression : {gcLZW, gcRLE}) {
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
    return 0;
}

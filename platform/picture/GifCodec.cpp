// GIF reading and writing: the one place where the picture files call the
// project's GIF codec (gif/).
//
// Reading shows what a viewer shows first: the frames up to the first one
// that is held on screen for a while, composed on the logical screen (see
// GIFCompose.h), as a 24-bit picture; what stays transparent is white, as
// transparency is put over white for every format. Writing cuts
// the frame into tiles of 17 x 15 pixels (the last column and row of tiles
// smaller), each tile an image of its own with a local colour table holding
// exactly its colours (at most 255), so the file keeps every pixel's colour.

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_map>

#include "gif/GIFCompose.h"
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSubImage.h"
#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"
#include "platform/picture/PictureFormat.h"

namespace picture_codec {

namespace {

constexpr int kTileWidth = 17;
constexpr int kTileHeight = 15;

}  // namespace

void DecodeGif(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings) {
    try {
        TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        TGIFImage image;
        // Damage the decoder got past: data cut short, codes that name
        // nothing. Each message once.
        TPictureWarnings damage;
        image.OnWarning = [&damage](TObject*, TGIFSeverity, const std::string& message) {
            if (message != sOutOfData && message != sDecodeTooFewBits && message != sInvalidData) return;
            const std::string line = "GIF: " + message;
            if (std::find(damage.begin(), damage.end(), line) == damage.end()) damage.push_back(line);
        };
        image.LoadStillFromStream(stream);
        const int last = GIFFirstShownFrame(image);
        if (last < 0) throw EPictureError("GIF 图片不含图像");
        const TRect screen = GIFCanvasRect(image);
        CheckPictureSize(screen.Width(), screen.Height(), "GIF");
        TBitmap canvas(screen.Width(), screen.Height(), pf32bit);
        TGIFComposeState state;
        for (int i = 0; i <= last; ++i) ComposeFrame(image, i, canvas, state);
        // What no frame covers is white, as transparency is for every format.
        TBitmap picture(screen.Width(), screen.Height(), pf24bit);
        for (int y = 0; y < picture.Height(); ++y) {
            const std::uint8_t* src = canvas.ScanLine(y);
            std::uint8_t* dst = picture.ScanLine(y);
            for (int x = 0; x < picture.Width(); ++x, src += 4, dst += 3) {
                if (src[3] == 0) {
                    dst[0] = dst[1] = dst[2] = 255;
                } else {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                }
            }
        }
        out = std::move(picture);
        warnings.insert(warnings.end(), damage.begin(), damage.end());
    } catch (const EGIFTooLarge& e) {
        throw EPictureTooLarge(e.what());
    } catch (...) {
        RethrowAsPictureError("GIF 图片无效");
    }
}

void EncodeGif(const TBitmap& frame, TStream& out) {
    if (frame.Empty()) throw EPictureError("GIF 图片是空的");
    if (frame.Width() > 65535 || frame.Height() > 65535) throw EPictureError("GIF 图片太大");
    TBitmap rgb;
    const TBitmap* source = &frame;
    if (frame.PixelFormat() != pf24bit) {
        rgb = frame;
        rgb.SetPixelFormat(pf24bit);
        source = &rgb;
    }
    try {
        TGIFImage image;
        image.SetWidth(source->Width());
        image.SetHeight(source->Height());
        std::unordered_map<TColor, int> index;
        for (int top = 0; top < source->Height(); top += kTileHeight) {
            const int th = std::min(kTileHeight, source->Height() - top);
            for (int left = 0; left < source->Width(); left += kTileWidth) {
                const int tw = std::min(kTileWidth, source->Width() - left);
                auto tile = std::make_unique<TGIFSubImage>(&image);
                tile->DoSetBounds(left, top, tw, th);
                tile->NeedImage();
                index.clear();
                std::uint8_t* pixels = tile->Data();
                for (int y = 0; y < th; ++y) {
                    const std::uint8_t* row = source->ScanLine(top + y) + left * 3;
                    for (int x = 0; x < tw; ++x) {
                        const TColor c = RGBColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                        auto it = index.find(c);
                        if (it == index.end()) it = index.emplace(c, tile->ColorMap()->Add(c)).first;
                        pixels[y * tw + x] = std::uint8_t(it->second);
                    }
                }
                image.Add(tile.get());
                tile.release();
            }
        }
        image.SaveToStream(out);
    } catch (...) {
        RethrowAsPictureError("GIF 图片无法写入");
    }
}

}  // namespace picture_codec

// GIF reading and writing: the one place where the picture files call the
// project's GIF codec (gif/).
//
// Reading takes the first frame of the file, drawn on its logical screen, as
// a 24-bit picture; transparent pixels and the screen around the frame are
// white, as transparency is put over white for every format. Writing cuts
// the frame into tiles of 17 x 15 pixels (the last column and row of tiles
// smaller), each tile an image of its own with a local colour table holding
// exactly its colours (at most 255), so the file keeps every pixel's colour.

#include <exception>
#include <memory>
#include <unordered_map>

#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"
#include "platform/picture/PictureFormat.h"

namespace picture_codec {

namespace {

constexpr int kTileWidth = 17;
constexpr int kTileHeight = 15;

void PutColor(std::uint8_t* p, TColor c) {
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

}  // namespace

void DecodeGif(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings&) {
    try {
        TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        TGIFImage image;
        image.LoadFromStream(stream);
        if (image.Images()->GetCount() == 0) throw EPictureError("GIF 图片不含图像");
        TGIFSubImage* frame = image.Images()->GetImage(0);
        const int w = std::max(image.GetWidth(), frame->Left() + frame->Width());
        const int h = std::max(image.GetHeight(), frame->Top() + frame->Height());
        CheckPictureSize(w, h, "GIF");
        TBitmap picture(w, h, pf24bit);
        for (int y = 0; y < h; ++y) std::fill(picture.ScanLine(y), picture.ScanLine(y) + w * 3, std::uint8_t(255));
        TGIFColorMap* colors = frame->ActiveColorMap();
        TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
        const int transparent = (gce && gce->GetTransparent()) ? gce->GetTransparentColorIndex() : -1;
        const std::uint8_t* pixels = frame->Data();
        const int count = colors ? colors->Count() : 0;
        for (int y = 0; y < frame->Height() && pixels; ++y) {
            std::uint8_t* row = picture.ScanLine(frame->Top() + y);
            for (int x = 0; x < frame->Width(); ++x) {
                const int index = pixels[std::size_t(y) * std::size_t(frame->Width()) + std::size_t(x)];
                if (index == transparent) continue;
                // An index beyond the table shows as black.
                const TColor c = index < count ? colors->GetColor(index) : clBlack;
                PutColor(row + (frame->Left() + x) * 3, c);
            }
        }
        out = std::move(picture);
    } catch (const EPictureError&) {
        throw;
    } catch (const std::exception& e) {
        throw EPictureError(std::string("GIF 图片无效: ") + e.what());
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
    } catch (const EPictureError&) {
        throw;
    } catch (const std::exception& e) {
        throw EPictureError(std::string("GIF 图片无法写入: ") + e.what());
    }
}

}  // namespace picture_codec

// GIF reading and writing: the one place where the picture files call the
// project's GIF codec (gif/).
//
// Reading takes the first frame of the file, drawn on its logical screen, as
// a 24-bit picture. Writing cuts the frame into tiles of 17 x 15 pixels (the
// last column and row of tiles smaller), each tile an image of its own with
// a local colour table holding exactly its colours.
//
// Until the codec is plugged in here both report the format as unsupported.

#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"
#include "platform/picture/PictureFormat.h"

namespace picture_codec {

void DecodeGif(const std::uint8_t*, std::size_t, TBitmap&) {
    throw EPictureUnsupported("GIF 图片读取尚不支持");
}

void EncodeGif(const TBitmap&, TStream&) { throw EPictureUnsupported("GIF 图片写入尚不支持"); }

}  // namespace picture_codec

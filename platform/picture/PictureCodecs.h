// The per-format decoders and encoders behind PictureReader.h and
// PictureWriter.h. Each decoder takes the whole file's bytes and fills a new,
// empty 24-bit bitmap (blue, green, red; rows top-down) or throws
// EPictureError, leaving the bitmap to be thrown away. A decoder that could
// show a damaged file only in part (data cut short, invalid codes) fills the
// bitmap as far as it could read and adds a line to warnings. Each encoder takes a
// 24-bit bitmap and appends the file's bytes to a stream. The decoders fill
// the caller's bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Bitmap.h"
#include "platform/picture/PictureReader.h"

class TStream;

namespace picture_codec {

// For the no-exception forms: call inside a catch block; puts the caught
// error's words into *error and its kind into *failure (each when given)
// without throwing. The words are the program's own: an allocation failure
// is "内存不足", and an exception of a library gives `otherwise`.
void CaptureError(std::string* error, const char* otherwise, TPictureFailure* failure = nullptr) noexcept;

// Call inside a catch block of a reader or writer: picture errors and
// allocation failures pass on as they are; the program's other exceptions
// become an EPictureError of the prefix and their own words; anything else
// (a library's English words) an EPictureError of the prefix alone.
[[noreturn]] void RethrowAsPictureError(const std::string& prefix);

void DecodeJpeg(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings);
void DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings);
void DecodeTiff(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings);
void DecodeBmp(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings);
// The place where the project's GIF decoder (first frame) plugs in.
void DecodeGif(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings);

// A PNG as 8-bit RGBA, rows top-down. hasAlpha tells whether the file had an
// alpha channel or a transparency chunk; without one every alpha byte is
// fillAlpha.
struct RgbaImage {
    int Width = 0;
    int Height = 0;
    bool HasAlpha = false;
    std::vector<std::uint8_t> Pixels;  // Width * Height * 4
};
RgbaImage DecodePngRgba(const std::uint8_t* data, std::size_t size, std::uint8_t fillAlpha);

void EncodeBmp(const TBitmap& frame, TStream& out);
void EncodeJpeg(const TBitmap& frame, TStream& out, int quality);
void EncodePng(const TBitmap& frame, TStream& out);
void EncodeTiff(const TBitmap& frame, TStream& out);
// The place where the project's GIF writer (tiles with local colour tables)
// plugs in.
void EncodeGif(const TBitmap& frame, TStream& out);

// Unassociated alpha over a white background, rounded:
// (c * a + 255 * (255 - a) + 127) / 255.
inline std::uint8_t OverWhite(std::uint8_t c, std::uint8_t a) {
    return std::uint8_t((unsigned(c) * a + 255u * (255u - a) + 127u) / 255u);
}

}  // namespace picture_codec

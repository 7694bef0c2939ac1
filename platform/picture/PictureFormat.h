// Picture file formats: telling them apart by their first bytes or by the
// file name, the errors the picture readers and writers raise, and the size
// limits every reader checks before it allocates anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"

enum class TPictureFormat { Unknown, Bmp, Gif, Jpeg, Png, Tiff };

// A picture that cannot be read or written: damaged or truncated content,
// sizes beyond the limits, a failing encoder. The message says what and,
// where a library gave one, its own words.
class EPictureError : public EInvalidGraphic {
public:
    explicit EPictureError(const std::string& message) : EInvalidGraphic(message) {}
};

// A picture too large to read: a declared size beyond the limits below, a
// file larger than kMaxPictureFileBytes, or an animation whose frames
// together hold more than its reader takes.
class EPictureTooLarge : public EPictureError {
public:
    explicit EPictureTooLarge(const std::string& message) : EPictureError(message) {}
};

// A format that is recognised but has no reader or writer here (GIF until
// the project's GIF codec is plugged in), or a file name whose extension
// names no picture format.
class EPictureUnsupported : public EPictureError {
public:
    explicit EPictureUnsupported(const std::string& message) : EPictureError(message) {}
};

// Limits a declared picture size must keep before any pixel is allocated:
// each side at most TBitmap::kMaxDimension (65,535) and the picture as
// 24-bit rows at most TBitmap::kMaxPixelBytes. Files larger than
// kMaxPictureFileBytes are not read at all.
constexpr std::int64_t kMaxPictureFileBytes = std::int64_t(1) << 30;

// True when a width x height picture of bytesPerPixel bytes per pixel, rows
// padded to 4 bytes, stays within the limits above (computed in 64 bits).
bool PictureSizeAllowed(std::int64_t width, std::int64_t height, int bytesPerPixel = 3);
// Throws EPictureError naming the format when the size is 0, and
// EPictureTooLarge when it is too large.
void CheckPictureSize(std::int64_t width, std::int64_t height, const char* formatName, int bytesPerPixel = 3);

// The format whose signature starts the bytes:
//   JPEG  FF D8 FF
//   PNG   89 50 4E 47 0D 0A 1A 0A
//   GIF   "GIF87a" or "GIF89a"
//   TIFF  "II" 2A 00, "MM" 00 2A (classic) or "II" 2B 00, "MM" 00 2B (BigTIFF)
//   BMP   "BM" followed by a 14-byte file header and an info header size of
//         12, 40, 52, 56, 64, 108 or 124
// Unknown when none matches.
TPictureFormat DetectPictureFormat(const std::uint8_t* data, std::size_t size);

// The format named by a file name's extension, compared without regard to
// case: .bmp .dib, .gif, .jpg .jpeg .jpe .jfif, .png, .tif .tiff. Unknown for
// any other extension or none.
TPictureFormat PictureFormatFromName(const std::string& fileName);

// "BMP", "GIF", "JPEG", "PNG", "TIFF" or "unknown".
const char* PictureFormatName(TPictureFormat format);

// BMP reading and writing over the platform bitmap's own BMP reader and
// writer (TBitmap::LoadFromStream / SaveToStream, which describe the layout
// in full).
//
// Before that reader runs, the size is checked from the headers:
//   offset  0  "BM"
//   offset 14  u32 info header size: 12 (core header) or 40 and more
//   core:  offset 18 u16 width, offset 20 u16 height
//   other: offset 18 i32 width, offset 22 i32 height (negative: top-down)
// so that a picture which would pass the 8-bit limits but not the 24-bit
// ones (the result is always 24 bits) is refused before any pixel is
// allocated.
//
// The 24-bit result: palette pictures are expanded through their palette,
// 16-bit and bit-field pictures come as 24 bits already, and 32-bit pictures
// with an alpha mask are put over white. Many writers fill that alpha with
// zeros although the picture is opaque; when every alpha byte is 0 the
// picture is taken as opaque.

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"
#include "platform/picture/PictureFormat.h"

namespace picture_codec {

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

void CheckDeclaredSize(const std::uint8_t* data, std::size_t size) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') throw EPictureError("BMP 图片无效");
    std::uint32_t header = U32(data + 14);
    std::int64_t width, height;
    if (header == 12) {
        width = U16(data + 18);
        height = U16(data + 20);
    } else {
        width = std::int32_t(U32(data + 18));
        height = std::int32_t(U32(data + 22));
        if (height < 0) height = -height;  // fits: it came from 32 bits
    }
    CheckPictureSize(width, height, "BMP");
}

}  // namespace

void DecodeBmp(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings&) {
    if (!data) size = 0;
    CheckDeclaredSize(data, size);
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    try {
        out.LoadFromStream(stream);
    } catch (const EStreamError&) {
        throw EPictureError("BMP 图片被截断");
    } catch (...) {
        RethrowAsPictureError("BMP 图片无法读取");
    }
    if (out.PixelFormat() == pf32bit) {
        bool anyAlpha = false;
        for (int y = 0; y < out.Height() && !anyAlpha; ++y) {
            const std::uint8_t* p = out.ScanLine(y);
            for (int x = 0; x < out.Width(); ++x)
                if (p[x * 4 + 3]) {
                    anyAlpha = true;
                    break;
                }
        }
        if (anyAlpha) {
            for (int y = 0; y < out.Height(); ++y) {
                std::uint8_t* p = out.ScanLine(y);
                for (int x = 0; x < out.Width(); ++x, p += 4) {
                    p[0] = OverWhite(p[0], p[3]);
                    p[1] = OverWhite(p[1], p[3]);
                    p[2] = OverWhite(p[2], p[3]);
                }
            }
        }
    }
    if (out.PixelFormat() != pf24bit) out.SetPixelFormat(pf24bit);
}

void EncodeBmp(const TBitmap& frame, TStream& out) { frame.SaveToStream(out); }

}  // namespace picture_codec

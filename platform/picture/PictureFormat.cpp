/*
 * Checks declared picture sizes against the bitmap limits, recognises formats by their first bytes
 * or by a file name's extension, names them, and turns exceptions caught in the picture readers
 * and writers into the program's error kinds and words. CaptureError and RethrowAsPictureError
 * both rethrow the exception being handled, so they work only when called inside a catch block.
 */
#include "platform/picture/PictureFormat.h"

#include <cstring>

#include "platform/core/SysUtils.h"
#include "platform/picture/PictureCodecs.h"

bool PictureSizeAllowed(std::int64_t width, std::int64_t height, int bytesPerPixel) {
    if (width <= 0 || height <= 0) return false;
    if (width > TBitmap::kMaxDimension || height > TBitmap::kMaxDimension) return false;
    // Both sides are below 2^16 here, so the product cannot overflow.
    std::int64_t stride = (width * bytesPerPixel + 3) / 4 * 4;
    return stride * height <= TBitmap::kMaxPixelBytes;
}

void CheckPictureSize(std::int64_t width, std::int64_t height, const char* formatName, int bytesPerPixel) {
    if (width <= 0 || height <= 0)
        throw EPictureError(std::string(formatName) + " 图片尺寸无效");
    // Sizes of 0 or less were refused just above, so a refusal here can only mean the limits,
    // hence EPictureTooLarge.
    if (!PictureSizeAllowed(width, height, bytesPerPixel))
        throw EPictureTooLarge(std::string(formatName) + " 图片尺寸过大 (" + std::to_string(width) + " x " +
                            std::to_string(height) + ")");
}

TPictureFormat DetectPictureFormat(const std::uint8_t* data, std::size_t size) {
    if (!data) return TPictureFormat::Unknown;
    // The length is checked before memcmp, so a short buffer never reads past size.
    auto starts = [&](const char* sig, std::size_t n) { return size >= n && std::memcmp(data, sig, n) == 0; };
    if (starts("\xFF\xD8\xFF", 3)) return TPictureFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return TPictureFormat::Png;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return TPictureFormat::Gif;
    if (starts("II\x2A\x00", 4) || starts("MM\x00\x2A", 4) || starts("II\x2B\x00", 4) || starts("MM\x00\x2B", 4))
        return TPictureFormat::Tiff;
    // Bytes 14 to 17 hold a little-endian 32-bit header size, so at least 18 bytes must be
    // present.
    if (starts("BM", 2) && size >= 18) {
        // "BM" alone is two common letters; the info header size after the
        // 14-byte file header makes it a bitmap.
        std::uint32_t header = std::uint32_t(data[14]) | (std::uint32_t(data[15]) << 8) |
                               (std::uint32_t(data[16]) << 16) | (std::uint32_t(data[17]) << 24);
        switch (header) {
            case 12: case 40: case 52: case 56: case 64: case 108: case 124: return TPictureFormat::Bmp;
            default: break;
        }
    }
    return TPictureFormat::Unknown;
}

TPictureFormat PictureFormatFromName(const std::string& fileName) {
    // Lower-casing first lets ".JPG" and ".Tiff" match the lower-case names below.
    std::string ext = LowerCase(ExtractFileExt(fileName));
    if (ext == ".bmp" || ext == ".dib") return TPictureFormat::Bmp;
    if (ext == ".gif") return TPictureFormat::Gif;
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif") return TPictureFormat::Jpeg;
    if (ext == ".png") return TPictureFormat::Png;
    if (ext == ".tif" || ext == ".tiff") return TPictureFormat::Tiff;
    return TPictureFormat::Unknown;
}

const char* PictureFormatName(TPictureFormat format) {
    switch (format) {
        case TPictureFormat::Bmp: return "BMP";
        case TPictureFormat::Gif: return "GIF";
        case TPictureFormat::Jpeg: return "JPEG";
        case TPictureFormat::Png: return "PNG";
        case TPictureFormat::Tiff: return "TIFF";
        default: return "unknown";
    }
}

namespace picture_codec {

void CaptureError(std::string* error, const char* otherwise, TPictureFailure* failure) noexcept {
    // Stays Unreadable for every handler that does not set it, including EPictureError kinds other
    // than EPictureTooLarge.
    TPictureFailure kind = TPictureFailure::Unreadable;
    try {
        // The outer try catches an allocation failure while copying the message; kind is already
        // set by then.
        try {
            throw;
        } catch (const EPictureTooLarge& e) {
            kind = TPictureFailure::TooLarge;
            if (error) *error = e.what();
        } catch (const EOutOfMemory& e) {
            kind = TPictureFailure::OutOfMemory;
            if (error) *error = e.what();
        } catch (const std::bad_alloc&) {
            kind = TPictureFailure::OutOfMemory;
            if (error) *error = "内存不足";
        } catch (const std::exception& e) {
            if (error) *error = ShownText(e, otherwise);
        } catch (...) {
            if (error) *error = otherwise;
        }
    } catch (...) {
        // No memory left even for the message: the kind alone tells.
    }
    // Written even when the message could not be stored.
    if (failure) *failure = kind;
}

[[noreturn]] void RethrowAsPictureError(const std::string& prefix) {
    try {
        throw;
    } catch (const EPictureError&) {
        // Covers its subclasses EPictureTooLarge and EPictureUnsupported, which keep their own
        // type and words.
        throw;
    } catch (const EOutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const Exception& e) {
        // The program's own words are kept after the prefix and a colon.
        throw EPictureError(prefix + ": " + e.what());
    } catch (...) {
        throw EPictureError(prefix);
    }
}

}  // namespace picture_codec

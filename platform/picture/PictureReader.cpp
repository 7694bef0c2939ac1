/*
 * Reads picture bytes from memory or from a file, chooses a format by content and then by file
 * name, and hands the bytes to the matching codec, which fills one 24-bit bitmap and a list of
 * warnings. The file functions first load the whole file into a byte vector through
 * ReadPictureBytes, which caps its size, and then decode from memory. TryReadPictureFile wraps the
 * throwing path and reports through optional output pointers. The PNG RGBA reader decodes on its
 * own path and reverses the row order.
 */
#include "platform/picture/PictureReader.h"

#include <cstring>
#include <new>

#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"

TBitmap ReadPicture(const std::uint8_t* data, std::size_t size, const std::string& nameHint,
                    TPictureWarnings* warnings) {
    // A null pointer is treated as empty input, so neither detection nor a decoder is given a null
    // pointer with a nonzero size.
    if (!data) size = 0;
    TPictureFormat format = DetectPictureFormat(data, size);
    if (format == TPictureFormat::Unknown) format = PictureFormatFromName(nameHint);
    TBitmap picture;  // the one result, returned without a copy
    // Warnings are gathered locally and handed over only after the decoder returns, so a throwing
    // decoder leaves *warnings as it was.
    TPictureWarnings found;
    switch (format) {
        case TPictureFormat::Jpeg: picture_codec::DecodeJpeg(data, size, picture, found); break;
        case TPictureFormat::Png: picture_codec::DecodePng(data, size, picture, found); break;
        case TPictureFormat::Tiff: picture_codec::DecodeTiff(data, size, picture, found); break;
        case TPictureFormat::Bmp: picture_codec::DecodeBmp(data, size, picture, found); break;
        case TPictureFormat::Gif: picture_codec::DecodeGif(data, size, picture, found); break;
        default: throw EPictureUnsupported("无法识别的图片格式");
    }
    if (warnings) *warnings = std::move(found);
    return picture;
}

TBitmap ReadPicture(const std::vector<std::uint8_t>& bytes, const std::string& nameHint,
                    TPictureWarnings* warnings) {
    return ReadPicture(bytes.data(), bytes.size(), nameHint, warnings);
}

std::vector<std::uint8_t> ReadPictureBytes(const std::string& path) {
    TFileStream file(path, fmOpenRead);
    std::int64_t size = file.Size();
    // A negative or oversized length is refused before the buffer is allocated.
    if (size < 0 || size > kMaxPictureFileBytes) throw EPictureTooLarge("图片文件过大 \"" + path + "\"");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.ReadBuffer(bytes.data(), size);
    return bytes;
}

TBitmap ReadPictureFile(const std::string& path, TPictureWarnings* warnings) {
    return ReadPicture(ReadPictureBytes(path), path, warnings);
}

bool TryReadPictureFile(const std::string& path, TBitmap* picture, std::string* error, TPictureWarnings* warnings,
                        TPictureFailure* failure) noexcept {
    try {
        TPictureWarnings found;
        // Results go into locals first and are moved out only on success, so any exception leaves
        // *picture and *warnings untouched.
        TBitmap read = ReadPictureFile(path, &found);
        if (picture) *picture = std::move(read);
        if (warnings) *warnings = std::move(found);
        return true;
    } catch (...) {
        picture_codec::CaptureError(error, "图片无法读取", failure);
    }
    return false;
}

TRgbaPixels ReadPngRgba(const std::uint8_t* data, std::size_t size) {
    picture_codec::RgbaImage image = picture_codec::DecodePngRgba(data, size, 0);
    TRgbaPixels out;
    out.Width = image.Width;
    out.Height = image.Height;
    out.Bytes.resize(image.Pixels.size());
    // Rows are packed at Width * 4 bytes. Decoded row y is copied to row Height - 1 - y, so with
    // Height 3 the top row lands at offset 2 * stride and the output starts with the bottom row.
    std::size_t stride = std::size_t(image.Width) * 4;
    for (int y = 0; y < image.Height; ++y)
        std::memcpy(out.Bytes.data() + std::size_t(image.Height - 1 - y) * stride,
                    image.Pixels.data() + std::size_t(y) * stride, stride);
    return out;
}

TRgbaPixels ReadPngRgbaFile(const std::string& path) {
    std::vector<std::uint8_t> bytes = ReadPictureBytes(path);
    return ReadPngRgba(bytes.data(), bytes.size());
}

#include "platform/picture/PictureReader.h"

#include <cstring>
#include <new>

#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"

TBitmap ReadPicture(const std::uint8_t* data, std::size_t size, const std::string& nameHint) {
    if (!data) size = 0;
    TPictureFormat format = DetectPictureFormat(data, size);
    if (format == TPictureFormat::Unknown) format = PictureFormatFromName(nameHint);
    TBitmap picture;  // the one result, returned without a copy
    switch (format) {
        case TPictureFormat::Jpeg: picture_codec::DecodeJpeg(data, size, picture); break;
        case TPictureFormat::Png: picture_codec::DecodePng(data, size, picture); break;
        case TPictureFormat::Tiff: picture_codec::DecodeTiff(data, size, picture); break;
        case TPictureFormat::Bmp: picture_codec::DecodeBmp(data, size, picture); break;
        case TPictureFormat::Gif: picture_codec::DecodeGif(data, size, picture); break;
        default: throw EPictureUnsupported("无法识别的图片格式");
    }
    return picture;
}

TBitmap ReadPicture(const std::vector<std::uint8_t>& bytes, const std::string& nameHint) {
    return ReadPicture(bytes.data(), bytes.size(), nameHint);
}

std::vector<std::uint8_t> ReadPictureBytes(const std::string& path) {
    TFileStream file(path, fmOpenRead);
    std::int64_t size = file.Size();
    if (size < 0 || size > kMaxPictureFileBytes) throw EReadError("图片文件过大 \"" + path + "\"");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.ReadBuffer(bytes.data(), size);
    return bytes;
}

TBitmap ReadPictureFile(const std::string& path) { return ReadPicture(ReadPictureBytes(path), path); }

bool TryReadPictureFile(const std::string& path, TBitmap* picture, std::string* error) noexcept {
    try {
        TBitmap read = ReadPictureFile(path);
        if (picture) *picture = std::move(read);
        return true;
    } catch (...) {
        picture_codec::CaptureError(error);
    }
    return false;
}

TRgbaPixels ReadPngRgba(const std::uint8_t* data, std::size_t size) {
    picture_codec::RgbaImage image = picture_codec::DecodePngRgba(data, size, 0);
    TRgbaPixels out;
    out.Width = image.Width;
    out.Height = image.Height;
    out.Bytes.resize(image.Pixels.size());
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

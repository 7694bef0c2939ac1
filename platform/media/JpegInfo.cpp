#include "platform/media/JpegInfo.h"

#include <sys/stat.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

// JPEG markers as this reader walks them. Every marker is 0xFF followed by a
// code; any number of extra 0xFF fill bytes may stand before the code. Numbers
// inside segments are big-endian.
//
//   FF D8                start of image, first two bytes of the file
//   FF D0..D7, FF 01     no length, nothing follows (restart, TEM)
//   FF xx len(2) ...     a segment: len counts itself, so it is at least 2
//   FF C0..CF            frame header (SOF), except C4 (Huffman tables),
//                        C8 (reserved) and CC (arithmetic conditioning):
//                          len(2) precision(1) height(2) width(2) components(1)
//   FF DA, FF D9         scan data or end of image: a frame header must come
//                        before them
//
// Quirks: a height of 0 means the height follows after the first scan (DNL
// marker); such files are refused here, as the movie needs the size up front.

namespace {

[[noreturn]] void Bad(const char* why) { throw EInvalidGraphic(std::string("JPEG 文件无效：") + why); }

unsigned BigEndian16(const std::uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }

bool IsFrameHeader(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

}  // namespace

JpegSize ReadJpegSize(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) Bad("文件开头不是 JPEG 标记");
    std::size_t pos = 2;
    for (;;) {
        if (pos >= size) Bad("文件不完整，缺少帧头");
        if (data[pos] != 0xFF) Bad("标记错误");
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos >= size) Bad("文件不完整，缺少帧头");
        const std::uint8_t code = data[pos++];
        if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) continue;
        if (code == 0xDA || code == 0xD9) Bad("图像数据前没有帧头");
        if (code == 0x00 || code == 0xD8) Bad("标记错误");
        if (size - pos < 2) Bad("文件不完整，缺少帧头");
        const std::size_t length = BigEndian16(data + pos);
        if (length < 2) Bad("段长度错误");
        if (size - pos < length) Bad("文件不完整，段被截断");
        if (IsFrameHeader(code)) {
            if (length < 8) Bad("帧头太短");
            JpegSize s;
            s.Height = int(BigEndian16(data + pos + 3));
            s.Width = int(BigEndian16(data + pos + 5));
            if (s.Width == 0 || s.Height == 0) Bad("帧头中的宽度或高度为 0");
            return s;
        }
        pos += length;
    }
}

std::vector<std::uint8_t> ReadJpegFile(const std::string& path, JpegSize& size) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EFOpenError("无法打开文件 \"" + path + "\"");
    TFileStream file(path, fmOpenRead);
    const std::int64_t bytes = file.Size();
    if (bytes <= 0) throw EInvalidGraphic("JPEG 文件 \"" + path + "\" 是空的");
    if (bytes > kMaxJpegFileBytes) throw EInvalidGraphic("JPEG 文件 \"" + path + "\" 太大");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    file.ReadBuffer(data.data(), bytes);
    try {
        size = ReadJpegSize(data.data(), data.size());
    } catch (const EInvalidGraphic& e) {
        throw EInvalidGraphic(std::string(e.what()) + " (\"" + path + "\")");
    }
    return data;
}

/*
 * Turns a ProjectRecord into the bytes of the layout described in ProjectFile.h and back, and
 * converts picture paths between their stored and openable forms. Writer appends little-endian
 * int32 values, float bit patterns and raw path bytes. Reader walks a byte buffer with a position
 * and throws EProjectError when a read would pass the end. Before reading a list, DecodeProject
 * checks each count against the bytes left plus the fixed tail still due, so a corrupt count fails
 * before any large read. It then checks each value's range and refuses any bytes left over.
 */
#include "app/ProjectFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/LittleEndian.h"
#include "platform/core/SysUtils.h"

namespace {

// ---- writing

class Writer {
public:
    void I32(std::int32_t v) { AppendLE32(Bytes, std::uint32_t(v)); }
    // The float's bit pattern goes out as an int32, so Reader::F32's memcpy gets back exactly the
    // same bits.
    void F32(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        I32(std::int32_t(u));
    }
    void Text(const std::string& s) { Bytes.insert(Bytes.end(), s.begin(), s.end()); }
    std::vector<std::uint8_t> Bytes;
};

// ---- reading

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    std::size_t Left() const { return Size - Pos; }
    // Bytes are taken low byte first: 01 00 00 00 reads as 1, and FF FF FF FF as -1.
    std::int32_t I32(const char* what) {
        Need(4, what);
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u |= std::uint32_t(Data[Pos + std::size_t(k)]) << (8 * k);
        Pos += 4;
        return std::int32_t(u);
    }
    float F32(const char* what) {
        const std::int32_t i = I32(what);
        float f;
        std::memcpy(&f, &i, 4);
        return f;
    }
    std::string Text(std::size_t n, const char* what) {
        Need(n, what);
        std::string s(reinterpret_cast<const char*>(Data + Pos), n);
        Pos += n;
        return s;
    }
    // Comparing n with Left(), rather than adding n to Pos, cannot overflow for any n.
    void Need(std::size_t n, const char* what) {
        if (n > Left()) throw EProjectError(std::string("项目文件不完整: ") + what);
    }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Pos = 0;
};

// A count from the file that must fit what is left, each item taking
// itemBytes, plus the fixed tail that must still follow.
std::int32_t Count(Reader& r, const char* what, std::size_t itemBytes, std::size_t tail) {
    // The product is taken in 64 bits, so even 2^31-1 items of 16 bytes cannot wrap. For example,
    // with 2 pairs and a tail of 96, 32 + 96 = 128 bytes must be left.
    const std::int32_t n = r.I32(what);
    if (n < 0) throw EProjectError(std::string("项目文件中的数值无效: ") + what);
    if (std::uint64_t(n) * itemBytes + tail > r.Left()) throw EProjectError(std::string("项目文件不完整: ") + what);
    return n;
}

// Each code is range-checked before it is kept. The sort and dedupe turn {3, 1, 3} into {1, 3}.
std::vector<std::int32_t> ReadCodes(Reader& r, std::int32_t count) {
    std::vector<std::int32_t> codes;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t c = r.I32("编辑代码");
        if (c < kEditNegative || c > kEditBlue) throw EProjectError("项目文件中的编辑代码无效: " + std::to_string(c));
        codes.push_back(c);
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// A path is opened by the part before its first zero byte, so one holding
// such a byte would name another file than the one stored.
std::string ReadPath(Reader& r, std::size_t tail) {
    const std::int32_t length = Count(r, "图片路径长度", 1, tail);
    // Count has already shown the bytes exist, and the cap applies on top of that.
    if (length > kMaxProjectPath) throw EProjectError("项目文件中的图片路径太长");
    std::string path = r.Text(std::size_t(length), "图片路径");
    if (path.find('\0') != std::string::npos) throw EProjectError("项目文件中的图片路径含有空字符");
    return path;
}

// Only the crop values are limited, to 0..kMaxDimension. The colour, brightness and contrast
// values take any int32.
void ReadValues(Reader& r, MLine& line) {
    for (std::size_t k = 0; k < 9; ++k) line.Params[k] = r.I32("编辑数值");
    for (int k = kParamCropLeft; k <= kParamCropBottom; ++k)
        if (line.Params[std::size_t(k)] < 0 || line.Params[std::size_t(k)] > TBitmap::kMaxDimension)
            throw EProjectError("项目文件中的裁剪数值无效");
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The size check keeps a lone "/" as it is, so a root of "/" is not emptied.
std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
}

}  // namespace

// Every check runs before anything is written, so a refused record yields no bytes. Codes are
// written in their held order; only the reader sorts.
std::vector<std::uint8_t> EncodeProject(const ProjectRecord& p) {
    if (p.Line1.Points.size() != p.Line2.Points.size())
        throw EProjectError("两张图片的锚点数目不同，无法保存项目");
    if (p.Path1.size() > std::size_t(kMaxProjectPath) || p.Path2.size() > std::size_t(kMaxProjectPath))
        throw EProjectError("图片路径太长，无法保存项目");
    if (p.Path1.find('\0') != std::string::npos || p.Path2.find('\0') != std::string::npos)
        throw EProjectError("图片路径含有空字符，无法保存项目");
    // What the reader takes back, and nothing else.
    if (p.FrameCount < kMinFrameCount || p.FrameCount > kMaxFrameCount)
        throw EProjectError(FrameCountRangeText());
    Writer w;
    w.I32(std::int32_t(p.Line1.Points.size()));
    for (std::size_t i = 0; i < p.Line1.Points.size(); ++i) {
        w.F32(p.Line1.Points[i].X);
        w.F32(p.Line1.Points[i].Y);
        w.F32(p.Line2.Points[i].X);
        w.F32(p.Line2.Points[i].Y);
    }
    w.I32(std::int32_t(p.Path1.size()));
    w.Text(p.Path1);
    w.I32(std::int32_t(p.Path2.size()));
    w.Text(p.Path2);
    w.I32(std::int32_t(p.Line1.Codes.size()));
    w.I32(std::int32_t(p.Line2.Codes.size()));
    for (std::int32_t c : p.Line1.Codes) w.I32(c);
    for (std::int32_t c : p.Line2.Codes) w.I32(c);
    for (std::int32_t v : p.Line1.Params) w.I32(v);
    for (std::int32_t v : p.Line2.Params) w.I32(v);
    w.I32(p.MorphType);
    w.I32(p.FrameCount);
    return std::move(w.Bytes);
}

ProjectRecord DecodeProject(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    ProjectRecord p;
    // After the pairs at least: two lengths, two code counts, 18 values,
    // morph type and frame count.
    const std::size_t fixedTail = 4 + 4 + 8 + 72 + 8;
    const std::int32_t n = Count(r, "锚点数目", 16, fixedTail);
    if (n < 4) throw EProjectError("项目文件缺少图片的四个角点");
    for (std::int32_t i = 0; i < n; ++i) {
        const float x1 = r.F32("锚点"), y1 = r.F32("锚点"), x2 = r.F32("锚点"), y2 = r.F32("锚点");
        // The 1e7 bound keeps the truncated coordinates well inside int.
        for (float v : {x1, y1, x2, y2})
            if (!std::isfinite(v) || std::fabs(v) > 1e7f) throw EProjectError("项目文件中的锚点坐标无效");
        p.Line1.Points.emplace_back(int(std::trunc(x1)), int(std::trunc(y1)));
        p.Line2.Points.emplace_back(int(std::trunc(x2)), int(std::trunc(y2)));
    }
    // Each path's tail drops the length fields already read: 92 after L1 and 88 after L2.
    p.Path1 = ReadPath(r, fixedTail - 4);
    p.Path2 = ReadPath(r, fixedTail - 8);
    const std::int32_t c1 = Count(r, "编辑代码数目", 4, fixedTail - 12);
    // C2's tail adds 4 C1 for the codes of picture 1 that come first. c1 has already been checked,
    // so 4 C1 cannot wrap.
    const std::int32_t c2 = Count(r, "编辑代码数目", 4, fixedTail - 16 + 4 * std::size_t(c1));
    p.Line1.Codes = ReadCodes(r, c1);
    p.Line2.Codes = ReadCodes(r, c2);
    ReadValues(r, p.Line1);
    ReadValues(r, p.Line2);
    p.MorphType = r.I32("变形类型");
    if (p.MorphType < kMorphPictures || p.MorphType > kWarpPicture2) throw EProjectError("项目文件中的变形类型无效: " + std::to_string(p.MorphType));
    p.FrameCount = r.I32("帧数");
    if (p.FrameCount < kMinFrameCount || p.FrameCount > kMaxFrameCount)
        throw EProjectError("项目文件中的帧数无效: " + std::to_string(p.FrameCount));
    // Trailing bytes are refused as well as missing ones.
    if (r.Left() != 0) throw EProjectError("项目文件的长度与内容不符");
    return p;
}

std::string FrameCountRangeText() {
    return "帧数必须在 " + std::to_string(kMinFrameCount) + " 到 " + std::to_string(kMaxFrameCount) + " 之间";
}

std::string StoredPicturePath(const std::string& path, const std::string& dataRoot) {
    const std::string samples = WithoutTrailingSlash(dataRoot) + "/Samples";
    // With dataRoot "/opt/app/" and path "/opt/app/Samples/a.jpg", the result is "\Samples\a.jpg".
    // Only the file's direct folder is compared, without regard to case.
    if (!path.empty() && SameText(Folder(path), samples)) return "\\Samples\\" + FileNameOf(path);
    return path;
}

// With root "/opt/app", the stored path "\Samples\a.jpg" resolves to "/opt/app/Samples/a.jpg". A
// path starting with '/' is kept if that file exists. It is put under the root only when the root
// copy exists instead.
std::string ResolvedPicturePath(const std::string& stored, const std::string& dataRoot) {
    std::string path = stored;
    for (char& c : path)
        if (c == '\\') c = '/';
    const std::string underRoot = WithoutTrailingSlash(dataRoot) + path;
    if (!stored.empty() && stored[0] == '\\') return underRoot;
    // A Linux path given from the data root ("/Samples/a.jpg") when no such
    // absolute file exists.
    if (!path.empty() && path[0] == '/' && !FileExists(path) && FileExists(underRoot)) return underRoot;
    return path;
}

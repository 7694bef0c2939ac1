// TIFF reading and writing through libtiff, over memory buffers.
//
// libtiff reports errors and warnings through handlers. Each file is opened
// with handlers of its own that keep the first error message and drop
// warnings, and the process-wide handlers are switched off once, so libtiff
// never prints to stderr. libtiff's calls return failure codes (no longjmp).
//
// Layout read (byte order from the header: "II" little-endian, "MM"
// big-endian): header (byte order, 42 or 43 for BigTIFF, offset of the first
// directory), then directories of tags; the first directory is the picture
// read (later pages are ignored). libtiff's RGBA reader turns every
// photometric kind it knows (grey, palette, RGB, CMYK, YCbCr, JPEG-, LZW-,
// Deflate-, PackBits-compressed, strips or tiles, 1 to 16 bits) into 8-bit
// RGBA with associated alpha, oriented top-left here. The declared size is
// bounded before the RGBA raster (4 bytes per pixel) is allocated.
//
// Written: a little-endian classic TIFF with one directory: ImageWidth,
// ImageLength, BitsPerSample 8,8,8, Compression 7 (JPEG, quality 90),
// Photometric 6 (YCbCr, converted from RGB by libtiff's JPEG codec),
// YCbCrSubsampling 1,1 (full-resolution colour, as in our JPEG files),
// SamplesPerPixel 3, RowsPerStrip (libtiff's default for JPEG, a multiple
// of 8), XResolution and YResolution 96/1,
// ResolutionUnit 2 (inch), PlanarConfiguration 1 (contiguous), and the
// tables and reference black/white the JPEG codec adds.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"
#include "platform/picture/PictureFormat.h"

namespace picture_codec {

namespace {

constexpr int kTiffJpegQuality = 90;
// Largest single buffer libtiff may allocate for a strip or tile.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(256) << 20;

// ---- memory file

struct MemoryFile {
    const std::uint8_t* Data = nullptr;     // reading
    std::vector<std::uint8_t>* Out = nullptr;  // writing
    std::uint64_t Size = 0;
    std::uint64_t Pos = 0;
    bool Failed = false;  // libtiff reported an error (its English words are not kept)
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size <= 0 || f->Pos >= f->Size) return 0;
    std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), f->Size - f->Pos);
    const std::uint8_t* src = f->Out ? f->Out->data() : f->Data;
    std::memcpy(buf, src + f->Pos, std::size_t(n));
    f->Pos += n;
    return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (!f->Out || size < 0) return -1;
    std::uint64_t end = f->Pos + std::uint64_t(size);
    if (end > std::uint64_t(TBitmap::kMaxPixelBytes) * 2) return -1;
    try {
        if (end > f->Out->size()) f->Out->resize(std::size_t(end));
    } catch (...) {
        return -1;
    }
    std::memcpy(f->Out->data() + f->Pos, buf, std::size_t(size));
    f->Pos = end;
    if (end > f->Size) f->Size = end;
    return size;
}

toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    // Offsets are unsigned; a move backwards arrives wrapped around and the
    // unsigned sum wraps back.
    std::uint64_t target = offset;
    if (whence == SEEK_CUR) target += f->Pos;
    if (whence == SEEK_END) target += f->Size;
    // A position past the end is allowed: reading there gives 0 bytes,
    // writing there fills the gap with zeros.
    if (target > (std::uint64_t(1) << 40)) return toff_t(-1);
    f->Pos = target;
    return f->Pos;
}

int MemClose(thandle_t) { return 0; }

toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->Size; }

int MemMap(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->Out || !f->Data) return 0;
    *base = const_cast<std::uint8_t*>(f->Data);
    *size = f->Size;
    return 1;
}

void MemUnmap(thandle_t, void*, toff_t) {}

// ---- handlers

int KeepError(TIFF*, void* user, const char*, const char*, va_list) {
    if (auto* f = static_cast<MemoryFile*>(user)) f->Failed = true;
    return 1;  // handled: the process-wide handler is not called
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void SilenceProcessHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// The open file and its options, closed and freed on every path.
class TiffHandle {
public:
    TiffHandle(MemoryFile& file, const char* mode) {
        SilenceProcessHandlers();
        Options = TIFFOpenOptionsAlloc();
        if (!Options) return;
        TIFFOpenOptionsSetErrorHandlerExtR(Options, KeepError, &file);
        TIFFOpenOptionsSetWarningHandlerExtR(Options, DropWarning, &file);
        TIFFOpenOptionsSetMaxSingleMemAlloc(Options, kMaxTiffAllocation);
        Tif = TIFFClientOpenExt("picture.tif", mode, &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                MemUnmap, Options);
    }
    ~TiffHandle() {
        if (Tif) TIFFClose(Tif);
        if (Options) TIFFOpenOptionsFree(Options);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    TIFF* Get() const { return Tif; }
    // Closes now (writing: flushes the last directory); false on failure.
    bool Close() {
        bool ok = true;
        if (Tif) {
            ok = TIFFFlush(Tif) != 0;
            TIFFClose(Tif);
            Tif = nullptr;
        }
        return ok;
    }

private:
    TIFFOpenOptions* Options = nullptr;
    TIFF* Tif = nullptr;
};

[[noreturn]] void Fail(const char* what) { throw EPictureError(std::string("TIFF 图片") + what); }

}  // namespace

void DecodeTiff(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings&) {
    MemoryFile file;
    file.Data = data;
    file.Size = data ? size : 0;
    TiffHandle tiff(file, "r");
    TIFF* tif = tiff.Get();
    if (!tif) Fail("无法读取");
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        Fail("无法读取");
    CheckPictureSize(width, height, "TIFF", 4);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        Fail("无法读取");
    // Associated alpha over white: c + (255 - a).
    out.SetSize(int(width), int(height));
    const std::uint32_t* p = raster.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* d = out.ScanLine(int(y));
        for (std::uint32_t x = 0; x < width; ++x, ++p, d += 3) {
            unsigned back = 255u - TIFFGetA(*p);
            d[0] = std::uint8_t(std::min(255u, TIFFGetB(*p) + back));
            d[1] = std::uint8_t(std::min(255u, TIFFGetG(*p) + back));
            d[2] = std::uint8_t(std::min(255u, TIFFGetR(*p) + back));
        }
    }
}

void EncodeTiff(const TBitmap& frame, TStream& out) {
    std::vector<std::uint8_t> bytes;
    MemoryFile file;
    file.Out = &bytes;
    {
        TiffHandle tiff(file, "wl");
        TIFF* tif = tiff.Get();
        if (!tif) Fail("无法写入");
        auto w = std::uint32_t(frame.Width()), h = std::uint32_t(frame.Height());
        bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
                  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
                  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG) &&
                  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR) &&
                  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1) &&
                  TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kTiffJpegQuality) &&
                  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) &&
                  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) &&
                  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 96.0) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, 96.0) &&
                  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (!ok) Fail("无法写入");
        std::vector<std::uint8_t> row(std::size_t(w) * 3);
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = frame.ScanLine(int(y));
            for (std::uint32_t x = 0; x < w; ++x) {
                row[x * 3] = s[x * 3 + 2];
                row[x * 3 + 1] = s[x * 3 + 1];
                row[x * 3 + 2] = s[x * 3];
            }
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) Fail("无法写入");
        }
        if (!tiff.Close()) Fail("无法写入");
    }
    if (file.Failed) Fail("无法写入");
    out.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

}  // namespace picture_codec

// PNG reading and writing through libpng.
//
// libpng reports fatal errors through our error callback, which copies the
// message and longjmps to the setjmp in RunDecode / RunEncode. Those
// functions keep no object with a destructor in their own frame; the C++
// state lives in a state object one frame up, which also destroys the libpng
// structures whatever happened. Our read and write callbacks catch their own
// exceptions before they call png_error.
//
// File layout read (big-endian, as PNG is): the 8-byte signature, then
// chunks of u32 length, 4-byte type, data, u32 CRC: IHDR (u32 width,
// u32 height, bit depth, colour type, compression, filter, interlace),
// optional PLTE / tRNS / pHYs / ..., IDAT (zlib stream, may be split over
// many chunks), IEND. Everything beyond IHDR is parsed by libpng; we only
// bound the declared size before the pixels are allocated.
//
// Damage. Once every row has been read (png_read_image returned), what
// follows is not picture data: a file that then ends before its IEND chunk
// (IEND missing, cut, or a trailing chunk cut) is shown with the warning
// "PNG 图片缺少结束块"; any other failure there (IEND's CRC wrong, a bad
// critical chunk after the image data) is shown with "PNG 图片结尾损坏". A
// file that fails before its last row (cut inside IDAT, a zlib stream too
// short, an IDAT CRC error) is refused. libpng's warnings while the rows and
// the chunks after them are read (too much image data, extra compressed
// data, a CRC error in a trailing ancillary chunk) come with a shown picture
// as the one line "PNG 图片数据损坏"; libpng's own words are English and stay
// inside. Its warnings about the chunks before the image data (an
// ICC profile it dislikes, say) concern nothing we use and are dropped.
// ReadPngRgba's callers get no warnings.
//
// Every picture is read as 8-bit RGBA: palettes and grey expanded, 16-bit
// channels scaled (v * 255 / 65535, rounded), Adam7 interlacing undone,
// tRNS turned into alpha. Gamma is not applied.
//
// Written: signature, IHDR (8-bit RGB, not interlaced), pHYs (3780 x 3780
// pixels per metre = 96 dots per inch), IDAT (zlib level 3), IEND.

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"
#include "platform/picture/PictureFormat.h"

namespace picture_codec {

namespace {

constexpr png_uint_32 kPixelsPerMetre96Dpi = 3780;
// zlib level 3 with libpng's adaptive row filters: on photo-like frames about
// twice as fast as the default level 6 for files some 15% larger.
constexpr int kCompressionLevel = 3;

void IgnoreWarning(png_structp, png_const_charp) {}

// ---- reading

enum class ReadFailure { None, Library, TooLarge, OutOfMemory };

struct ReadState {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Pos = 0;
    std::uint8_t FillAlpha = 255;
    ReadFailure Failure = ReadFailure::None;
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    bool HasAlpha = false;
    std::vector<std::uint8_t> Pixels;
    std::vector<png_bytep> Rows;
    bool KeepWarnings = false;     // from the image data on
    bool RowsRead = false;         // png_read_image returned
    bool RanOut = false;           // the file ended where libpng wanted more
    bool EndFailed = false;        // png_read_end failed after all rows
    TPictureWarnings* Warnings = nullptr;  // none for the RGBA callers
    ReadState() = default;
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    ~ReadState() {
        if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
    }
};

// libpng's own words (English) are not kept: the user gets ours.
[[noreturn]] void ReadError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Keeps a warning once; called from libpng, so it lets no exception out.
void ReadWarning(png_structp png, png_const_charp text) {
    auto* s = static_cast<ReadState*>(png_get_error_ptr(png));
    if (!s->KeepWarnings || !s->Warnings) return;
    try {
        // libpng's own words are English: the user gets ours, once.
        std::string line = "PNG 图片数据损坏";
        for (const std::string& w : *s->Warnings)
            if (w == line) return;
        s->Warnings->push_back(std::move(line));
    } catch (...) {
    }
}

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    if (count > s->Size - s->Pos) {
        s->RanOut = true;
        png_error(png, "unexpected end of file");
    }
    std::memcpy(out, s->Data + s->Pos, count);
    s->Pos += count;
}

bool AllocatePixels(ReadState* s) noexcept {
    try {
        std::size_t stride = std::size_t(s->Width) * 4;
        s->Pixels.assign(stride * s->Height, 0);
        s->Rows.resize(s->Height);
        for (png_uint_32 y = 0; y < s->Height; ++y) s->Rows[y] = s->Pixels.data() + stride * y;
        return true;
    } catch (...) {
        return false;
    }
}

// No object with a destructor may live in this frame (see the top).
bool RunDecode(ReadState* s) {
    s->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, ReadError, ReadWarning);
    if (!s->Png) {
        s->Failure = ReadFailure::OutOfMemory;
        return false;
    }
    s->Info = png_create_info_struct(s->Png);
    if (!s->Info) {
        s->Failure = ReadFailure::OutOfMemory;
        return false;
    }
    if (setjmp(png_jmpbuf(s->Png))) {
        if (s->RowsRead) {  // only what follows the image data is wrong
            s->EndFailed = true;
            return true;
        }
        s->Failure = ReadFailure::Library;
        return false;
    }
    png_set_read_fn(s->Png, s, ReadBytes);
    png_set_user_limits(s->Png, TBitmap::kMaxDimension, TBitmap::kMaxDimension);
    png_read_info(s->Png, s->Info);
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s->Png, s->Info, &s->Width, &s->Height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!PictureSizeAllowed(s->Width, s->Height, 4)) {
        s->Failure = ReadFailure::TooLarge;
        return false;
    }
    bool tRNS = png_get_valid(s->Png, s->Info, PNG_INFO_tRNS) != 0;
    s->HasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || tRNS;
    png_set_expand(s->Png);
    png_set_scale_16(s->Png);
    png_set_gray_to_rgb(s->Png);
    if (!s->HasAlpha) png_set_add_alpha(s->Png, s->FillAlpha, PNG_FILLER_AFTER);
    png_set_interlace_handling(s->Png);
    png_read_update_info(s->Png, s->Info);
    if (png_get_rowbytes(s->Png, s->Info) != png_size_t(s->Width) * 4) png_error(s->Png, "unexpected row layout");
    if (!AllocatePixels(s)) {
        s->Failure = ReadFailure::OutOfMemory;
        return false;
    }
    s->KeepWarnings = true;
    png_read_image(s->Png, s->Rows.data());
    s->RowsRead = true;
    png_read_end(s->Png, nullptr);  // on to IEND; a failure here is a warning
    return true;
}

// ---- writing

struct WriteState {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TStream* Out = nullptr;
    std::string StreamFailure;
    WriteState() = default;
    WriteState(const WriteState&) = delete;
    WriteState& operator=(const WriteState&) = delete;
    ~WriteState() {
        if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    }
};

[[noreturn]] void WriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void WriteBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        s->Out->WriteBuffer(data, std::int64_t(count));
    } catch (const std::exception& e) {
        // Keep the stream's own message; png_error is called outside the
        // handler so no exception object is alive during the longjmp.
        try {
            s->StreamFailure = ShownText(e, "PNG 图片无法写入");
        } catch (...) {
        }
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (failed) png_error(png, "write failed");
}

void FlushBytes(png_structp) {}

// No object with a destructor may live in this frame (see the top).
bool RunEncode(WriteState* s, const TBitmap* frame) {
    s->Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, WriteError, IgnoreWarning);
    if (!s->Png) return false;
    s->Info = png_create_info_struct(s->Png);
    if (!s->Info) return false;
    if (setjmp(png_jmpbuf(s->Png))) return false;
    png_set_write_fn(s->Png, s, WriteBytes, FlushBytes);
    png_set_compression_level(s->Png, kCompressionLevel);
    png_set_IHDR(s->Png, s->Info, png_uint_32(frame->Width()), png_uint_32(frame->Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(s->Png, s->Info, kPixelsPerMetre96Dpi, kPixelsPerMetre96Dpi, PNG_RESOLUTION_METER);
    png_write_info(s->Png, s->Info);
    png_set_bgr(s->Png);  // our rows are blue, green, red
    for (int y = 0; y < frame->Height(); ++y) png_write_row(s->Png, const_cast<png_bytep>(frame->ScanLine(y)));
    png_write_end(s->Png, s->Info);
    return true;
}

void ThrowReadFailure(const ReadState& s) {
    switch (s.Failure) {
        case ReadFailure::TooLarge:
            CheckPictureSize(s.Width, s.Height, "PNG", 4);
            throw EPictureTooLarge("PNG 图片尺寸过大");
        case ReadFailure::OutOfMemory: throw EOutOfMemory("PNG 图片内存不足");
        default: throw EPictureError("PNG 图片无法读取");
    }
}

// The image, and (when warnings is given) what was wrong with a file shown
// all the same (see the top).
RgbaImage DecodeRgba(const std::uint8_t* data, std::size_t size, std::uint8_t fillAlpha,
                     TPictureWarnings* warnings) {
    ReadState s;
    s.Data = data;
    s.Size = data ? size : 0;
    s.FillAlpha = fillAlpha;
    s.Warnings = warnings;
    if (!RunDecode(&s)) ThrowReadFailure(s);
    if (s.EndFailed && warnings) {
        if (s.RanOut) warnings->push_back("PNG 图片缺少结束块");
        else warnings->push_back("PNG 图片结尾损坏");
    }
    RgbaImage image;
    image.Width = int(s.Width);
    image.Height = int(s.Height);
    image.HasAlpha = s.HasAlpha;
    image.Pixels = std::move(s.Pixels);
    return image;
}

}  // namespace

RgbaImage DecodePngRgba(const std::uint8_t* data, std::size_t size, std::uint8_t fillAlpha) {
    return DecodeRgba(data, size, fillAlpha, nullptr);
}

void DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings) {
    RgbaImage rgba = DecodeRgba(data, size, 255, &warnings);
    out = TBitmap::Unfilled(rgba.Width, rgba.Height, pf24bit);
    const std::uint8_t* p = rgba.Pixels.data();
    for (int y = 0; y < rgba.Height; ++y) {
        std::uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < rgba.Width; ++x, p += 4, d += 3) {
            std::uint8_t a = p[3];
            d[0] = OverWhite(p[2], a);
            d[1] = OverWhite(p[1], a);
            d[2] = OverWhite(p[0], a);
        }
    }
}

void EncodePng(const TBitmap& frame, TStream& out) {
    WriteState s;
    s.Out = &out;
    if (!RunEncode(&s, &frame)) {
        if (!s.StreamFailure.empty()) throw EWriteError(s.StreamFailure);
        throw EPictureError("PNG 图片无法写入");
    }
}

}  // namespace picture_codec

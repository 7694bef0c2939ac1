#include "platform/media/AviFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/core/Bitmap.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Stream.h"

// RIFF AVI 1.0 as written here. Every number is little-endian; a chunk is a
// four-character code, a 32-bit size of the data that follows (not counting
// the 8 bytes of code and size), then the data, padded to an even length (all
// our chunks are even already: headers are, and frame rows are padded to 4).
//
//   offset size  field
//   0      4     "RIFF"
//   4      4     file size - 8
//   8      4     "AVI "
//   12     4     "LIST"
//   16     4     192 with the video stream, 68 without
//   20     4     "hdrl"
//   24     8     "avih", 56
//   32     56    main header: microseconds per frame, max bytes per second,
//                padding granularity 0, flags 0x10 (has idx1), total frames,
//                initial frames 0, stream count (1, or 0 when no stream got a
//                format), suggested buffer size (one frame), width, height,
//                4 reserved zeros
//   -- only with the video stream:
//   88     12    "LIST", 116, "strl"
//   100    8     "strh", 56
//   108    56    stream header: "vids", handler "DIB " (uncompressed), flags 0,
//                priority 0 and language 0 (16 bits each), initial frames 0,
//                scale, rate (rate / scale frames per second), start 0,
//                length in frames, suggested buffer size (one frame),
//                quality 0xFFFFFFFF (default), sample size 0, frame rectangle
//                as four 16-bit signed values 0, 0, width, height
//   164    8     "strf", 40
//   172    40    BITMAPINFOHEADER: 40, width, height (positive: rows run
//                bottom-up), planes 1, bit count 24, compression 0 (RGB),
//                image size, 0, 0, colours used 0, colours important 0
//   -- always:
//   212    12    "LIST", 4 + frames x (8 + image size), "movi"
//   224    ...   per frame: "00db" (stream 0, uncompressed DIB), image size,
//                rows bottom-up, blue-green-red, each padded to 4 bytes
//   ...    8     "idx1", 16 x frames
//   ...          per frame: "00db", flags 0x10 (key frame), offset of the
//                chunk counted from the "movi" code (so the first is 4), image
//                size
// Without a stream the "movi" list starts at 88 and is empty.
//
// Quirks readers rely on: the index offsets are relative to the "movi" code,
// not to the file (readers accept both, and test the first entry to tell);
// the stream header's rectangle is 16-bit, hence kMaxDimension; a positive
// height means bottom-up rows.
//
// The headers are written when the first frame arrives (the format is known
// then) or at Release(), and written again at Release() with the final
// counts and sizes.
//
// Size limit: every size and index offset of AVI 1.0 is 32 bits. Plenty of
// readers take the RIFF size as signed (2 GiB), and the extended AVI format
// that goes beyond keeps its first RIFF chunk within 1 GiB so that AVI 1.0
// readers still play it. The writer keeps the whole file within 1 GiB, the
// limit every reader handles: about 860 frames of 720 x 576.

namespace {

constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::int64_t kMainHeaderBytes = 56;
constexpr std::int64_t kStreamHeaderBytes = 56;
constexpr std::int64_t kBitmapInfoBytes = 40;
// RIFF header + hdrl list header + avih chunk.
constexpr std::int64_t kHeaderBytesNoStream = 12 + 12 + 8 + kMainHeaderBytes;
// ... + strl list header + strh chunk + strf chunk.
constexpr std::int64_t kHeaderBytesVideo = kHeaderBytesNoStream + 12 + 8 + kStreamHeaderBytes + 8 + kBitmapInfoBytes;
constexpr std::int64_t kMoviListHeaderBytes = 12;
constexpr std::int64_t kChunkHeaderBytes = 8;
constexpr std::int64_t kIndexEntryBytes = 16;

// Little-endian field writer into a byte vector.
class Fields {
public:
    void Code(const char* fourcc) { Bytes.insert(Bytes.end(), fourcc, fourcc + 4); }
    void U16(std::uint16_t v) { AppendLE16(Bytes, v); }
    void U32(std::uint32_t v) { AppendLE32(Bytes, v); }
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void I16(std::int16_t v) { U16(std::uint16_t(v)); }
    std::vector<std::uint8_t> Bytes;
};

std::uint32_t ClampU32(std::int64_t v) {
    return v < 0 ? 0 : v > std::int64_t(UINT32_MAX) ? UINT32_MAX : std::uint32_t(v);
}

}  // namespace

std::string AviErrorMessage(AviResult result) {
    switch (result) {
    case AVIERR_OK: return "";
    case AVIERR_UNSUPPORTED: return "AVI 文件不能超过 1 GB，也只能有一个视频流";
    case AVIERR_BADFORMAT: return "AVI 视频帧的格式不对（须为 24 位）";
    case AVIERR_MEMORY: return "内存不足，无法写入 AVI 文件";
    case AVIERR_BADPARAM: return "AVI 参数错误";
    case AVIERR_BADSIZE: return "AVI 视频帧的大小与第一帧不同";
    case AVIERR_BADHANDLE: return "AVI 文件已关闭";
    case AVIERR_FILEWRITE: return "无法写入 AVI 文件（磁盘已满或写入出错）";
    case AVIERR_FILEOPEN: return "无法创建 AVI 文件";
    case AVIERR_ERROR: return "AVI 文件写入已出错";
    default: return "AVI 错误";
    }
}

// ---- stream

AviResult AviStream::SetFormat(const AviVideoFormat& format) {
    if (File.Closed()) return AVIERR_BADHANDLE;
    if (File.Failed()) return AVIERR_FILEWRITE;
    if (format.BitCount != 24 || format.Width < 1 || format.Height < 1 || format.Width > AviFile::kMaxDimension ||
        format.Height > AviFile::kMaxDimension)
        return AVIERR_BADFORMAT;
    if (FormatSet) {
        bool same = format.Width == FFormat.Width && format.Height == FFormat.Height;
        if (same) return AVIERR_OK;
        if (Frames > 0) return AVIERR_BADFORMAT;
    }
    FFormat = format;
    FFrameBytes = BytesPerRow(format.Width, 24) * format.Height;
    FormatSet = true;
    return AVIERR_OK;
}

AviResult AviStream::Write(std::uint32_t position, const TBitmap& frame) {
    if (File.Closed()) return AVIERR_BADHANDLE;
    if (File.Failed()) return AVIERR_FILEWRITE;
    if (!FormatSet) return AVIERR_BADFORMAT;
    if (position != Frames) return AVIERR_BADPARAM;
    if (frame.PixelFormat() != pf24bit) return AVIERR_BADFORMAT;
    if (frame.Width() != FFormat.Width || frame.Height() != FFormat.Height) return AVIERR_BADSIZE;
    return File.WriteFrame(*this, frame);
}

// ---- file

AviResult AviFile::Open(const std::string& path, std::unique_ptr<AviFile>& file) {
    file.reset();
    try {
        auto out = std::make_unique<TAtomicFileStream>(path);
        file = std::make_unique<AviFile>(std::move(out));
        file->FTarget = path;
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    } catch (const std::exception&) {
        return AVIERR_FILEOPEN;
    }
}

AviFile::AviFile(std::unique_ptr<TStream> out, std::int64_t maxFileSize)
    : Out(std::move(out)), MaxFileSize(std::clamp<std::int64_t>(maxFileSize, 0, kMaxFileSize)) {}

AviFile::~AviFile() = default;

AviResult AviFile::CreateStream(const AviStreamInfo& info, AviStream*& stream) {
    stream = nullptr;
    if (FClosed) return AVIERR_BADHANDLE;
    if (FFailed) return AVIERR_FILEWRITE;
    if (Video) return AVIERR_UNSUPPORTED;
    if (info.Scale == 0 || info.Rate == 0) return AVIERR_BADPARAM;
    Video.reset(new AviStream(*this, info));
    stream = Video.get();
    return AVIERR_OK;
}

std::int64_t AviFile::FileSizeWith(std::uint32_t frames) const {
    bool video = Video && Video->FormatSet;
    std::int64_t header = video ? kHeaderBytesVideo : kHeaderBytesNoStream;
    std::int64_t chunk = video ? kChunkHeaderBytes + Video->FFrameBytes : 0;
    return header + kMoviListHeaderBytes + std::int64_t(frames) * (chunk + kIndexEntryBytes) + kChunkHeaderBytes;
}

void AviFile::WriteHeaders() {
    const bool video = Video && Video->FormatSet;
    const std::uint32_t frames = video ? Video->Frames : 0;
    const std::int64_t frameBytes = video ? Video->FFrameBytes : 0;
    const std::int64_t fileSize = FileSizeWith(frames);
    const std::int64_t hdrlBytes = (video ? kHeaderBytesVideo : kHeaderBytesNoStream) - 20;
    const std::int64_t moviBytes = 4 + std::int64_t(frames) * (kChunkHeaderBytes + frameBytes);

    Fields f;
    f.Code("RIFF");
    f.U32(ClampU32(fileSize - 8));
    f.Code("AVI ");
    f.Code("LIST");
    f.U32(ClampU32(hdrlBytes));
    f.Code("hdrl");

    std::uint32_t scale = video ? Video->Info.Scale : 1;
    std::uint32_t rate = video ? Video->Info.Rate : 1;
    f.Code("avih");
    f.U32(kMainHeaderBytes);
    f.U32(video ? ClampU32((std::int64_t(scale) * 1000000 + rate / 2) / rate) : 0);  // microseconds per frame
    // Max bytes per second, only a hint for players; in double so that no
    // rate can overflow it.
    f.U32(video ? ClampU32(std::int64_t(std::min(double(frameBytes + kChunkHeaderBytes) * rate / scale, 4e9))) : 0);
    f.U32(0);                                                                          // padding granularity
    f.U32(kAvifHasIndex);
    f.U32(frames);
    f.U32(0);  // initial frames
    f.U32(video ? 1 : 0);
    f.U32(ClampU32(frameBytes));
    f.I32(video ? Video->FFormat.Width : 0);
    f.I32(video ? Video->FFormat.Height : 0);
    for (int i = 0; i < 4; ++i) f.U32(0);

    if (video) {
        const AviVideoFormat& fmt = Video->FFormat;
        f.Code("LIST");
        f.U32(4 + 8 + kStreamHeaderBytes + 8 + kBitmapInfoBytes);
        f.Code("strl");
        f.Code("strh");
        f.U32(kStreamHeaderBytes);
        f.Code("vids");
        f.Code("DIB ");
        f.U32(0);  // flags
        f.U16(0);  // priority
        f.U16(0);  // language
        f.U32(0);  // initial frames
        f.U32(scale);
        f.U32(rate);
        f.U32(0);  // start
        f.U32(frames);
        f.U32(ClampU32(frameBytes));
        f.U32(0xFFFFFFFFu);  // quality: default
        f.U32(0);            // sample size: one frame per chunk
        f.I16(0);
        f.I16(0);
        f.I16(std::int16_t(fmt.Width));
        f.I16(std::int16_t(fmt.Height));

        f.Code("strf");
        f.U32(kBitmapInfoBytes);
        f.U32(kBitmapInfoBytes);
        f.I32(fmt.Width);
        f.I32(fmt.Height);
        f.U16(1);   // planes
        f.U16(24);  // bits per pixel
        f.U32(0);   // uncompressed RGB
        f.U32(ClampU32(frameBytes));
        f.I32(0);  // pixels per metre, x and y
        f.I32(0);
        f.U32(0);  // colours used
        f.U32(0);  // colours important
    }

    f.Code("LIST");
    f.U32(ClampU32(moviBytes));
    f.Code("movi");

    Out->SetPosition(0);
    Out->WriteBuffer(f.Bytes.data(), std::int64_t(f.Bytes.size()));
}

AviResult AviFile::WriteFrame(AviStream& stream, const TBitmap& frame) {
    if (FileSizeWith(stream.Frames + 1) > MaxFileSize) return AVIERR_UNSUPPORTED;
    try {
        if (!HeadersWritten) {
            WriteHeaders();
            HeadersWritten = true;
        }
        const int width = stream.FFormat.Width;
        const int height = stream.FFormat.Height;
        const std::size_t stride = std::size_t(BytesPerRow(width, 24));
        const std::size_t used = std::size_t(width) * 3;
        const std::size_t chunk = std::size_t(kChunkHeaderBytes + stream.FFrameBytes);
        if (Buffer.size() != chunk) Buffer.assign(chunk, 0);  // padding bytes stay zero
        std::memcpy(Buffer.data(), "00db", 4);
        PutLE32(Buffer.data() + 4, std::uint32_t(stream.FFrameBytes));
        std::uint8_t* row = Buffer.data() + kChunkHeaderBytes;
        for (int y = height - 1; y >= 0; --y, row += stride) std::memcpy(row, frame.ScanLine(y), used);
        Out->WriteBuffer(Buffer.data(), std::int64_t(chunk));
        ++stream.Frames;
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        FFailed = true;
        return AVIERR_MEMORY;
    } catch (const std::exception&) {
        FFailed = true;
        return AVIERR_FILEWRITE;
    }
}

AviResult AviFile::Release() {
    if (FClosed) return AVIERR_BADHANDLE;
    FClosed = true;
    Buffer = {};
    if (FFailed) {
        Out.reset();  // an uncommitted temporary file removes itself
        return AVIERR_FILEWRITE;
    }
    try {
        const bool video = Video && Video->FormatSet;
        const std::uint32_t frames = video ? Video->Frames : 0;
        const std::int64_t chunk = video ? kChunkHeaderBytes + Video->FFrameBytes : 0;
        const std::int64_t moviCode = (video ? kHeaderBytesVideo : kHeaderBytesNoStream) + 8;

        // The index goes after the last frame.
        Out->SetPosition(moviCode + 4 + std::int64_t(frames) * chunk);
        Fields index;
        index.Code("idx1");
        index.U32(ClampU32(std::int64_t(frames) * kIndexEntryBytes));
        constexpr std::uint32_t kBatch = 4096;
        for (std::uint32_t i = 0; i < frames; ++i) {
            index.Code("00db");
            index.U32(kAviifKeyFrame);
            index.U32(ClampU32(4 + std::int64_t(i) * chunk));
            index.U32(ClampU32(chunk - kChunkHeaderBytes));
            if ((i + 1) % kBatch == 0) {
                Out->WriteBuffer(index.Bytes.data(), std::int64_t(index.Bytes.size()));
                index.Bytes.clear();
            }
        }
        Out->WriteBuffer(index.Bytes.data(), std::int64_t(index.Bytes.size()));

        WriteHeaders();
        HeadersWritten = true;
        if (auto* atomic = dynamic_cast<TAtomicFileStream*>(Out.get())) atomic->Commit();
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        FFailed = true;
        Out.reset();
        return AVIERR_MEMORY;
    } catch (const std::exception&) {
        FFailed = true;
        Out.reset();
        return AVIERR_FILEWRITE;
    }
}

void AviFile::Discard() {
    FClosed = true;
    Buffer = {};
    Out.reset();
}

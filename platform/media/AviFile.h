// Uncompressed AVI movies: one 24-bit video stream written as RIFF AVI 1.0.
//
// The API follows the shape of a movie-file library: open a file, create a
// stream in it, give the stream its format, write frames, release the file.
// Every call answers with an AviResult; nothing throws. The layout written is
// described above the writer in AviFile.cpp.
//
//   std::unique_ptr<AviFile> file;
//   if (AviFile::Open(path, file) != AVIERR_OK) ...;
//   AviStream* video = nullptr;
//   file->CreateStream(AviStreamInfo{40, 1000}, video);   // 25 frames per second
//   video->SetFormat(AviVideoFormat{width, height});
//   for (...) video->Write(video->Length(), frame);         // 24-bit TBitmap
//   file->Release();          // complete; renamed over the target only now
//
// The file is written under a temporary name beside the target and renamed
// over it by a successful Release(). A file destroyed or discarded without
// one, or whose writing failed, leaves no temporary file and leaves whatever
// stood at the target untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TStream;

// Result codes. The values follow the numbering of the Windows movie-file
// library's error codes (an interface-facility error, 0x80044000 plus a small
// number), so callers that hand a code on keep its meaning.
using AviResult = std::uint32_t;
constexpr AviResult AVIERR_OK = 0;
// A second stream, or a frame that would take the file past kMaxFileSize.
constexpr AviResult AVIERR_UNSUPPORTED = 0x80044065;
// A format that is not 24 bits per pixel or whose width or height is out of
// range, a format changed after frames were written, a frame that is not 24
// bits per pixel, or a frame written before the stream has a format.
constexpr AviResult AVIERR_BADFORMAT = 0x80044066;
constexpr AviResult AVIERR_MEMORY = 0x80044067;
// A rate or scale of 0, or a frame written at another position than Length().
constexpr AviResult AVIERR_BADPARAM = 0x8004406A;
// A frame whose width or height differs from the stream's format.
constexpr AviResult AVIERR_BADSIZE = 0x8004406B;
// A call on a file that was already released or discarded.
constexpr AviResult AVIERR_BADHANDLE = 0x8004406C;
// A write, seek, flush or the final rename failed (full disk, I/O error).
constexpr AviResult AVIERR_FILEWRITE = 0x8004406E;
// The target's temporary file could not be created.
constexpr AviResult AVIERR_FILEOPEN = 0x8004406F;
// Not produced by this writer; for callers that refuse every call after a
// failure.
constexpr AviResult AVIERR_ERROR = 0x800440C7;

// A short text for a result code, in the program's language.
std::string AviErrorMessage(AviResult result);

// What the stream header needs: the frame rate as Rate / Scale frames per
// second (Scale 40, Rate 1000 is 25 frames per second: 40 ms per frame).
struct AviStreamInfo {
    std::uint32_t Scale = 1;
    std::uint32_t Rate = 25;
};

// The stream's frame format. Only BitCount 24 is written; rows are stored
// bottom-up, each padded to a multiple of 4 bytes.
struct AviVideoFormat {
    std::int32_t Width = 0;   // 1 to kMaxDimension
    std::int32_t Height = 0;  // 1 to kMaxDimension
    std::uint16_t BitCount = 24;
};

class AviFile;

// The video stream of an AviFile; it belongs to the file and lives as long as
// the file does.
class AviStream {
public:
    // Sets the format once, before the first frame. Setting the same format
    // again is accepted; another one after frames were written is not.
    AviResult SetFormat(const AviVideoFormat& format);
    // Appends one frame at position (which must equal Length()) as a key
    // frame. The frame must be a 24-bit bitmap of the format's width and
    // height; its byte count is computed here from the format. A frame that
    // would take the file past the size limit is refused with
    // AVIERR_UNSUPPORTED; refused frames leave the stream as it was.
    AviResult Write(std::uint32_t position, const TBitmap& frame);
    // The number of frames written, which is also the next position.
    std::uint32_t Length() const { return Frames; }
    bool HasFormat() const { return FormatSet; }
    const AviVideoFormat& Format() const { return FFormat; }
    // The bytes of one frame's pixels: the padded row times the height.
    std::int64_t FrameBytes() const { return FFrameBytes; }

private:
    friend class AviFile;
    AviStream(AviFile& file, const AviStreamInfo& info) : File(file), Info(info) {}
    AviFile& File;
    AviStreamInfo Info;
    AviVideoFormat FFormat;
    bool FormatSet = false;
    std::int64_t FFrameBytes = 0;
    std::uint32_t Frames = 0;
};

class AviFile {
public:
    // The largest file written: 1 GiB (see AviFile.cpp for why).
    static constexpr std::int64_t kMaxFileSize = std::int64_t(1) << 30;
    // The largest width or height: the stream header's frame rectangle holds
    // 16-bit signed values.
    static constexpr std::int32_t kMaxDimension = 32767;

    // Starts writing path (its temporary file). AVIERR_OK and the file in
    // file, or AVIERR_FILEOPEN and file empty.
    static AviResult Open(const std::string& path, std::unique_ptr<AviFile>& file);

    // Writes into any seekable stream (tests, memory). Release() then leaves
    // the stream complete; a TAtomicFileStream is committed by it.
    explicit AviFile(std::unique_ptr<TStream> out, std::int64_t maxFileSize = kMaxFileSize);
    ~AviFile();
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    // Creates the one video stream. The stream stays owned by the file.
    // AVIERR_UNSUPPORTED for a second stream, AVIERR_BADPARAM for a rate or
    // scale of 0.
    AviResult CreateStream(const AviStreamInfo& info, AviStream*& stream);

    // Completes the file: writes the index, fills in the header sizes and
    // counts, and renames the temporary file over the target. After a failed
    // write it writes nothing more, removes the temporary file and answers
    // AVIERR_FILEWRITE. Any call after Release() or Discard(), a second
    // Release() included, answers AVIERR_BADHANDLE.
    AviResult Release();
    // Gives the file up: the temporary file is removed and the target stays
    // as it was. Destroying the file without Release() does the same.
    void Discard();

    // True once a write failed.
    bool Failed() const { return FFailed; }
    // True once Release() or Discard() was called.
    bool Closed() const { return FClosed; }
    // The path the file is written to in the end ("" for a plain stream).
    const std::string& Target() const { return FTarget; }

private:
    friend class AviStream;
    AviResult WriteFrame(AviStream& stream, const TBitmap& frame);
    void WriteHeaders();  // throws on a failed write
    std::int64_t FileSizeWith(std::uint32_t frames) const;

    std::unique_ptr<TStream> Out;
    std::unique_ptr<AviStream> Video;
    std::string FTarget;
    std::int64_t MaxFileSize;
    bool HeadersWritten = false;
    bool FFailed = false;
    bool FClosed = false;
    std::vector<std::uint8_t> Buffer;  // one frame chunk, reused
};

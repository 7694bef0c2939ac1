// Helpers of the movie writer tests: streams that fail on purpose, a file size
// limit that makes the disk look full, and test pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Bitmap.h"
#include "platform/core/Stream.h"

namespace mediatest {

// A memory stream whose writes fail once FailAfter bytes have been written
// (a partial write gives what still fits, as a full disk does).
class FailingStream : public TMemoryStream {
public:
    explicit FailingStream(std::int64_t failAfter) : FailAfter(failAfter) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Written = 0;
    std::int64_t FailAfter;
};

// While alive, files this process writes cannot grow past the given size:
// writes fail with EFBIG as on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();

private:
    std::uint64_t OldSoft = 0;
    void* OldHandler = nullptr;
};

// A 24-bit bitmap whose every byte depends on (x, y, seed).
TBitmap PatternBitmap(int width, int height, int seed);
// The bitmap's pixels top-down, blue-green-red, rows without padding: what
// ffmpeg gives for rawvideo bgr24.
std::string PackedBgr(const TBitmap& bitmap);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The system Python with PIL and yaswfp (a pyenv python may stand first on
// PATH).
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace mediatest

/*
 * Support code for the movie writer tests. It provides a memory stream that takes bytes only up to
 * a set total, and a scoped process file size limit under which oversize writes return errors
 * instead of raising a signal. It also builds repeatable 24-bit test pictures, packs their pixel
 * rows, and reads or writes whole files.
 */
#include "media/MediaTestSupport.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>

namespace mediatest {

std::int64_t FailingStream::Write(const void* buffer, std::int64_t count) {
    // Room is clamped at zero, so once Written reaches FailAfter each later write passes zero
    // bytes. For example, FailAfter 5, Written 3 and count 10 store 2 bytes and return 2, a short
    // count.
    std::int64_t room = std::max<std::int64_t>(0, FailAfter - Written);
    std::int64_t n = TMemoryStream::Write(buffer, std::min(count, room));
    Written += n;
    return n;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    // SIGXFSZ is ignored before the limit is lowered, so going past the limit makes the write fail
    // instead of ending the test process.
    OldHandler = reinterpret_cast<void*>(std::signal(SIGXFSZ, SIG_IGN));
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    OldSoft = limit.rlim_cur;
    // Only the soft limit moves and the hard limit is kept, so a size above the hard limit makes
    // setrlimit fail and the constructor throw.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = OldSoft;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The limit is restored before the old SIGXFSZ handler, so no write can pass the lowered limit
    // while the signal is handled again.
    std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(OldHandler));
}

TBitmap PatternBitmap(int width, int height, int seed) {
    TBitmap bitmap(width, height, pf24bit);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width * 3; ++x) row[x] = std::uint8_t(x * 7 + y * 13 + seed * 31 + (x * y) % 11);
    }
    return bitmap;
}

std::string PackedBgr(const TBitmap& bitmap) {
    std::string bytes;
    for (int y = 0; y < bitmap.Height(); ++y)
        bytes.append(reinterpret_cast<const char*>(bitmap.ScanLine(y)), std::size_t(bitmap.Width()) * 3);
    return bytes;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace mediatest

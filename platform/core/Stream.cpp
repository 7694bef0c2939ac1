/*
 * Builds exact-count reading and writing, copying and little-endian integers on top of each
 * stream's own Read, Write and Seek, which may return short counts. TMemoryStream holds its bytes
 * in a vector with a position, and TFileStream wraps a stdio handle. TAtomicFileStream writes to a
 * temporary file beside the target and renames it over the target on Commit, deleting it if it is
 * never committed. WriteWholeFile goes through that atomic stream.
 */
#include "platform/core/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/LittleEndian.h"

namespace {
const char* kReadError = "流读取错误";
const char* kWriteError = "流写入错误";
}  // namespace

// Finds the size by seeking to the end and back, so it returns the end offset and leaves the
// position unchanged.
std::int64_t TStream::Size() {
    std::int64_t pos = Seek(0, soCurrent);
    std::int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("流不支持改变大小"); }

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A zero count never calls Read; a negative count or a short read raises EReadError.
    if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError(kReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError(kWriteError);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A count of 0 means the whole source from its start: a 100000-byte source is copied as 65536
    // bytes and then 34464.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<std::uint8_t> chunk(std::size_t(std::min<std::int64_t>(count, 1 << 16)));
    std::int64_t left = count;
    while (left > 0) {
        std::int64_t n = std::min<std::int64_t>(left, std::int64_t(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::uint8_t TStream::ReadByte() {
    std::uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

std::uint16_t TStream::ReadU16() {
    std::uint8_t b[2];
    ReadBuffer(b, 2);
    // Bytes 0x34, 0x12 give 0x1234.
    return std::uint16_t(b[0] | (b[1] << 8));
}

std::uint32_t TStream::ReadU32() {
    std::uint8_t b[4];
    ReadBuffer(b, 4);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

void TStream::WriteByte(std::uint8_t v) { WriteBuffer(&v, 1); }

void TStream::WriteU16(std::uint16_t v) {
    std::uint8_t b[2];
    PutLE16(b, v);
    WriteBuffer(b, 2);
}

void TStream::WriteU32(std::uint32_t v) {
    std::uint8_t b[4];
    PutLE32(b, v);
    WriteBuffer(b, 4);
}

// ---- memory stream

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // Pos may lie past the end after Seek; reading there gives 0 bytes.
    if (count <= 0 || Pos >= Size()) return 0;
    std::int64_t n = std::min(count, Size() - Pos);
    std::memcpy(buffer, Data.data() + Pos, std::size_t(n));
    Pos += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // Writing past the end grows the vector and zero-fills the gap: with 4 bytes and Pos 10,
    // writing 2 bytes makes the size 12, with bytes 4 to 9 zero.
    if (Pos + count > Size()) Data.resize(std::size_t(Pos + count));
    std::memcpy(Data.data() + Pos, buffer, std::size_t(count));
    Pos += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? Pos : Size();
    std::int64_t target = base + offset;
    // Only the start is clamped; a position past the end is allowed.
    if (target < 0) target = 0;
    Pos = target;
    return Pos;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) size = 0;
    Data.resize(std::size_t(size));
    if (Pos > size) Pos = size;
}

void TMemoryStream::Clear() {
    Data.clear();
    Pos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    Data = ReadWholeFile(path);
    Pos = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const { WriteWholeFile(path, Data.data(), Data.size()); }

// ---- file stream

TFileStream::TFileStream(const std::string& path, TFileMode mode) {
    // fmCreate creates or truncates the file; any mode other than fmOpenRead and fmCreate opens an
    // existing file for reading and writing.
    const char* m = mode == fmOpenRead ? "rb" : mode == fmCreate ? "wb" : "r+b";
    OpenHandle(path, m);
}

void TFileStream::OpenHandle(const std::string& path, const char* mode) {
    Path = path;
    Handle = std::fopen(path.c_str(), mode);
    if (!Handle) {
        if (mode[0] == 'w') throw EFCreateError("无法创建文件 \"" + path + "\"");
        throw EFOpenError("无法打开文件 \"" + path + "\"");
    }
}

bool TFileStream::CloseHandle() {
    if (!Handle) return true;
    // Both flush and close are attempted even if the flush fails; the handle is cleared, so a
    // second call returns true.
    bool ok = std::fflush(Handle) == 0;
    ok = (std::fclose(Handle) == 0) && ok;
    Handle = nullptr;
    return ok;
}

TFileStream::~TFileStream() { CloseHandle(); }

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    return std::int64_t(std::fread(buffer, 1, std::size_t(count), Handle));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    return std::int64_t(std::fwrite(buffer, 1, std::size_t(count), Handle));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // A failed seek raises EReadError whatever the stream is used for.
    if (fseeko(Handle, off_t(offset), whence) != 0) throw EReadError("文件定位错误");
    return std::int64_t(ftello(Handle));
}

std::int64_t TFileStream::Size() {
    off_t pos = ftello(Handle);
    fseeko(Handle, 0, SEEK_END);
    off_t end = ftello(Handle);
    fseeko(Handle, pos, SEEK_SET);
    return std::int64_t(end);
}

// ---- atomic file stream

TAtomicFileStream::TAtomicFileStream(const std::string& target) : TargetPath(target) {
    // The temporary file sits in the target's folder, so the final rename stays within one file
    // system.
    std::string pattern = target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw EFCreateError("无法创建文件 \"" + target + "\"");
    // Keep the permissions an ordinary new file would get.
    mode_t mask = umask(0);
    umask(mask);
    // The mask was read by setting it to 0 and restoring it; with umask 022 this gives 0644 rather
    // than mkstemp's 0600.
    fchmod(fd, 0666 & ~mask);
    Path = name.data();
    Handle = fdopen(fd, "w+b");
    if (!Handle) {
        close(fd);
        unlink(Path.c_str());
        throw EFCreateError("无法创建文件 \"" + target + "\"");
    }
}

TAtomicFileStream::~TAtomicFileStream() {
    // Without Commit the temporary file is closed and deleted, leaving the target as it was.
    if (!Committed) {
        CloseHandle();
        unlink(Path.c_str());
    }
}

void TAtomicFileStream::Sync() {
    if (Synced || Committed) return;
    // Flush, fsync and close must all succeed before the file may replace the target.
    bool ok = Handle && std::fflush(Handle) == 0 && fsync(fileno(Handle)) == 0;
    ok = CloseHandle() && ok;
    if (!ok) {
        unlink(Path.c_str());
        Committed = true;  // nothing left to remove
        throw EWriteError("无法写入文件 \"" + TargetPath + "\"");
    }
    Synced = true;
}

void TAtomicFileStream::Commit() {
    if (Committed) return;
    Sync();
    if (std::rename(Path.c_str(), TargetPath.c_str()) != 0) {
        unlink(Path.c_str());
        Committed = true;  // nothing left to remove
        throw EWriteError("无法写入文件 \"" + TargetPath + "\"");
    }
    Committed = true;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    TFileStream f(path, fmOpenRead);
    std::int64_t size = f.Size();
    if (size < 0) throw EReadError(kReadError);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    f.ReadBuffer(bytes.data(), size);
    return bytes;
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    // If writing throws, the stream's destructor deletes the temporary file and the old file stays
    // as it was.
    TAtomicFileStream f(path);
    f.WriteBuffer(data, std::int64_t(size));
    f.Commit();
}

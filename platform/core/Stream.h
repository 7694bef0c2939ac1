// Byte streams: the abstract stream, a memory stream, a file stream and a
// file stream that replaces its target only when it is committed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/Types.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t size);

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }
    std::int64_t Remaining() { return Size() - Position(); }

    // Exactly count bytes or EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from source (all of it from its start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);

    std::uint8_t ReadByte();
    std::uint16_t ReadU16();  // little-endian
    std::uint32_t ReadU32();  // little-endian
    void WriteByte(std::uint8_t v);
    void WriteU16(std::uint16_t v);  // little-endian
    void WriteU32(std::uint32_t v);  // little-endian
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : Data(std::move(bytes)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return std::int64_t(Data.size()); }
    void SetSize(std::int64_t size) override;

    void Clear();
    std::uint8_t* Memory() { return Data.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return Data; }
    std::vector<std::uint8_t>& Bytes() { return Data; }
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;  // through a committed temporary file

private:
    std::vector<std::uint8_t> Data;
    std::int64_t Pos = 0;
};

enum TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    const std::string& FileName() const { return Path; }

protected:
    TFileStream() = default;
    void OpenHandle(const std::string& path, const char* mode);
    // Flushes and closes; false when the data could not be written.
    bool CloseHandle();
    std::FILE* Handle = nullptr;
    std::string Path;
};

// Writes into a temporary file beside the target. Commit() flushes it to disk
// and renames it over the target; a stream destroyed without a successful
// Commit() removes the temporary file and leaves the target as it was.
class TAtomicFileStream : public TFileStream {
public:
    explicit TAtomicFileStream(const std::string& target);
    ~TAtomicFileStream() override;
    // Flushes the temporary file to disk and closes it; Commit then only
    // renames. Throws EWriteError.
    void Sync();
    void Commit();  // throws EWriteError when flushing or renaming fails
    const std::string& Target() const { return TargetPath; }

private:
    std::string TargetPath;
    bool Synced = false;
    bool Committed = false;
};

// Reads a whole file; throws EFOpenError or EReadError.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// Writes a whole file through a temporary file; throws on failure.
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);

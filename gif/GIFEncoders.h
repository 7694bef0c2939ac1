// The code-stream writers: the data sub-block writer, the bit packer shared
// by both encoders, the run-length encoder (codes any LZW decoder reads,
// sending runs of one colour through the decoder's own table growth) and the
// classic LZW encoder.
//
// Table-based image data as written:
//   1 byte           LZW minimum code size (bits per pixel, at least 2)
//   sub-blocks       a length byte N (1..255) and N bytes of codes, packed
//                    least significant bit first, widths growing 3..12 bits
//   1 byte           0, the block terminator
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFTypes.h"

// A block adaptor over a target stream. Reading, seeking and writing through
// the bare adaptor raise Exception with sInvalidStream.
class TGIFStream : public TStream {
public:
    using TProgressHandler = std::function<void(TObject* Sender, int Percent)>;

    explicit TGIFStream(TStream& target);
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void NotifyProgress(TObject* sender, int percent);

    TProgressHandler OnProgress;

protected:
    TStream& FStream;
    std::uint8_t FBuffer[256];  // byte 0 is the length byte of the block
    int FBufferCount = 1;
};

// Gathers bytes into data sub-blocks of up to 255 bytes. A block goes to the
// target in one write as soon as its 255th byte arrives; FlushBlock writes a
// partly filled one. A writer destroyed with a pending block writes it,
// swallowing a failure when an exception is already on its way.
class TGIFWriter : public TGIFStream {
public:
    explicit TGIFWriter(TStream& target);
    ~TGIFWriter() override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void PutByte(std::uint8_t value) {
        FOutputDirty = true;
        FBuffer[FBufferCount++] = value;
        if (FBufferCount == 256) FlushBlock();
    }
    void FlushBlock();

private:
    bool FOutputDirty = false;
};

class TGIFEncoder : public TObject {
public:
    TGIFEncoder() = default;
    TGIFEncoder(const TGIFEncoder&) = delete;
    TGIFEncoder& operator=(const TGIFEncoder&) = delete;

    // Writes the code-size byte, the codes in sub-blocks and the terminator.
    // A pixel value at or above colorCount raises sInvalidColor; the stream
    // then holds the code-size byte and the complete bytes packed so far.
    void Encode(TStream& stream, int bitsPerPixel, int colorCount, const std::uint8_t* data, bool interlaced,
                int height, int width);

    static std::int16_t CodeLimit(int bits) { return std::int16_t((1 << bits) - 1); }

protected:
    virtual void EmitCode(int code);
    virtual void EmitClear();
    virtual void EncodePixels() = 0;

    // Moves to the next pixel in row or interlace order; false at the end.
    // The caller advances FPixel by one before each call.
    bool NextPixel() {
        if (--FPixelsLeft > 0) return true;
        return FInterlace && NextRow();
    }
    // After a span of contiguous pixels: the next one (the next interlaced
    // row), or false at the end of the walk.
    bool NextSpan(const std::uint8_t*& pixel, std::int64_t& left);
    int ReadPixel() const {
        int v = *FPixel;
        if (v >= FColorCount) RaiseGIFError(sInvalidColor);
        return v;
    }

    std::int32_t FColorCount = 0;
    std::uint8_t FBitsPerPixel = 0;
    TStream* FStream = nullptr;
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    bool FInterlace = false;
    const std::uint8_t* FData = nullptr;
    TGIFWriter* FWriter = nullptr;
    std::uint32_t FBucket = 0;
    std::int32_t FBitsUsed = 0;
    bool FClearFlag = false;
    std::int32_t FCurrentBits = 0;
    std::int32_t FInitialBits = 0;
    std::int16_t FMaxCode = 0;
    std::int16_t FClearCode = 0;
    std::int16_t FEOFCode = 0;
    std::int16_t FFirstCode = 0;
    const std::uint8_t* FPixel = nullptr;
    std::int64_t FPixelsLeft = 0;  // 64 bits: a 65535 x 65535 frame has more than 2^31
    std::int32_t FRow = 0;
    std::int32_t FPass = 0;

private:
    bool NextRow();
};

// Run-length encoder: after a clear code, the pixel value P followed by the
// codes first free + 0, + 1, ... make the decoder output runs of P of 1, 2,
// 3 ... pixels, and every code stores the next longer run in its table.
class TRLEEncoder : public TGIFEncoder {
protected:
    void EmitClear() override;
    void EncodePixels() override;

private:
    void EmitCountedCode(int code);
    void FlushRun(std::int64_t count);
    void FlushRunAfterClear(std::int64_t count);
    void FlushRunByClearOrRepeat(std::int64_t count);
    void FlushRunWithTable(std::int64_t count);
    void OpenClearLimit() { FClearThreshold = FCodeBudget; }
    void RestoreClearLimit();

    std::int32_t FCodeBudget = 0;
    std::int32_t FInitialBump = 0;
    std::int32_t FNormalClear = 0;
    std::int32_t FRunPixel = -1;
    std::int64_t FTableRunLength = 0;
    std::int32_t FTablePixel = 0;
    std::int32_t FCodesSinceClear = 0;
    std::int32_t FClearThreshold = 0;
    std::int32_t FBumpThreshold = 0;

public:
    // The number of codes a run of count pixels takes after a clear when at
    // most n codes fit between two clears.
    static std::int64_t RunCodeCount(std::int64_t count, std::int64_t n);
};

std::int64_t IntegerSquareRoot(std::int64_t x);

// The LZW dictionary: (prefix code, pixel) -> code, exactly. Keys (prefix x
// 256 + pixel, below 2^20) and codes share one 32-bit slot, key x 4096 +
// code; a free slot holds all ones. Between two resets at most 4089 entries
// are stored in 32768 slots, so seven slots in eight stay free and every
// linear probe ends at the key or at a free slot after a step or two: a
// look-up can never run on without end, whatever the pixels are. The codes
// come out as with any exact dictionary. Reset frees only the slots stored
// since the last reset; the table is 128 KB, allocated once per frame.
//
// In front of the slots, each prefix remembers the last pixel it was looked
// up or stored with and the code that pair has: in flat areas the next
// look-up is nearly always that same pair, answered by one read.
class THashTable : public TObject {
public:
    static constexpr int kSlots = 32768;

    THashTable();
    void Reset();
    void Store(int key, int code) {
        std::uint32_t h = Slot(key);
        while (FSlots[h] != kFree) h = (h + 1) & (kSlots - 1);
        FSlots[h] = (std::uint32_t(key) << 12) | std::uint32_t(code);
        FUsed.push_back(std::uint16_t(h));
        Remember(key, code);
    }
    // The code stored for key = prefix x 256 + pixel, or -1.
    int Find(int key) {
        const int prefix = key >> 8;
        if (FLastPixel[prefix] == (key & 0xFF)) return FLastCode[prefix];
        std::uint32_t h = Slot(key);
        for (;;) {
            const std::uint32_t slot = FSlots[h];
            if (slot == kFree) return -1;
            if ((slot >> 12) == std::uint32_t(key)) {
                Remember(key, int(slot & 0xFFF));
                return int(slot & 0xFFF);
            }
            h = (h + 1) & (kSlots - 1);
        }
    }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    static std::uint32_t Slot(int key) { return (std::uint32_t(key) * 0x9E3779B1u) >> 17; }
    void Remember(int key, int code) {
        FLastPixel[key >> 8] = std::int16_t(key & 0xFF);
        FLastCode[key >> 8] = std::uint16_t(code);
    }
    std::vector<std::uint32_t> FSlots;
    std::vector<std::uint16_t> FUsed;  // slots stored since the last reset
    std::int16_t FLastPixel[4096];     // -1: nothing remembered
    std::uint16_t FLastCode[4096];
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void EmitCode(int code) override;
    void EmitClear() override;
    void EncodePixels() override;

private:
    std::int16_t FPrefix = 0;
    std::int16_t FFreeEntry = 0;
    THashTable* FHashTable = nullptr;
};

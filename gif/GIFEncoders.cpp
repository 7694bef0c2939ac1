/*
 * Writes GIF image data: the LZW minimum code size byte, the codes packed into length-prefixed
 * sub-blocks, and a 0 terminator. TGIFEncoder::Encode sets up the code values and a local
 * TGIFWriter, then calls the subclass's EncodePixels, which walks the pixels through NextPixel,
 * NextSpan and NextRow and sends codes through EmitCode. EmitCode packs codes into bytes and hands
 * them to the writer, which cuts them into sub-blocks of at most 255 bytes. TRLEEncoder emits
 * literal pixels and run-length codes while tracking the decoder's code width. TLZWEncoder does
 * dictionary LZW through THashTable.
 */
#include "gif/GIFEncoders.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <exception>

// ---- TGIFStream

TGIFStream::TGIFStream(TStream& target) : FStream(target) { FBuffer[0] = 0; }

// Read, Write and Seek on a plain TGIFStream all raise sInvalidStream; TGIFWriter replaces only
// Write.
std::int64_t TGIFStream::Read(void*, std::int64_t) { throw Exception(sInvalidStream); }

std::int64_t TGIFStream::Write(const void*, std::int64_t) { throw Exception(sInvalidStream); }

std::int64_t TGIFStream::Seek(std::int64_t, TSeekOrigin) { throw Exception(sInvalidStream); }

void TGIFStream::NotifyProgress(TObject* sender, int percent) {
    if (OnProgress) OnProgress(sender, percent);
}

// ---- TGIFWriter

TGIFWriter::TGIFWriter(TStream& target) : TGIFStream(target) {}

TGIFWriter::~TGIFWriter() {
    if (!FOutputDirty) return;
    try {
        FlushBlock();
    } catch (...) {
        // Only reached while another error unwinds (Encode flushes itself on
        // the normal path); that error is the one the caller must see.
    }
}

// Marks output pending so that the destructor flushes it if Encode is left by an exception.
std::int64_t TGIFWriter::Write(const void* buffer, std::int64_t count) {
    FOutputDirty = true;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        // Byte 0 of FBuffer holds the length, so a sub-block carries at most 255 data bytes;
        // writing 300 bytes into an empty buffer flushes one 255-byte block and leaves 45 bytes
        // pending.
        int n = int(std::min<std::int64_t>(left, 256 - FBufferCount));
        std::memcpy(FBuffer + FBufferCount, p, std::size_t(n));
        FBufferCount += n;
        p += n;
        left -= n;
        if (FBufferCount == 256) FlushBlock();
    }
    return count;
}

// An empty block is never written, because a 0 length byte would read as the terminator; the count
// goes back to 1 to keep byte 0 for the next length.
void TGIFWriter::FlushBlock() {
    if (FBufferCount > 1) {
        FBuffer[0] = std::uint8_t(FBufferCount - 1);
        FStream.WriteBuffer(FBuffer, FBufferCount);
    }
    FBufferCount = 1;
    FOutputDirty = false;
}

// ---- TGIFEncoder

void TGIFEncoder::Encode(TStream& stream, int bitsPerPixel, int colorCount, const std::uint8_t* data,
                         bool interlaced, int height, int width) {
    FStream = &stream;
    // 1-bit images are coded as 2-bit ones: clear code 4, end code 5, first codes 3 bits wide.
    FBitsPerPixel = std::uint8_t(bitsPerPixel <= 1 ? 2 : bitsPerPixel);
    FColorCount = colorCount;
    FData = data;
    FInterlace = interlaced;
    FHeight = height;
    FWidth = width;

    FInitialBits = FBitsPerPixel + 1;
    WriteStreamByte(stream, FBitsPerPixel);
    FCurrentBits = FInitialBits;
    FMaxCode = CodeLimit(FInitialBits);
    FClearCode = std::int16_t(1 << FBitsPerPixel);
    FEOFCode = std::int16_t(FClearCode + 1);
    FFirstCode = std::int16_t(FClearCode + 2);
    FBucket = 0;
    FBitsUsed = 0;
    // When interlaced, only the current row is counted, and NextRow refills the count row by row;
    // otherwise the whole frame is one span.
    FPixelsLeft = interlaced ? std::int64_t(width) : std::int64_t(width) * height;
    FRow = 0;
    FPass = 0;

    TGIFWriter writer(stream);
    FWriter = &writer;
    try {
        if (data && height > 0 && width > 0) EncodePixels();
        EmitCode(FEOFCode);
        writer.FlushBlock();
    } catch (...) {
        FWriter = nullptr;
        throw;  // the writer's destructor writes the pending block
    }
    FWriter = nullptr;
    // The block terminator; it follows the last sub-block, which FlushBlock has already written.
    WriteStreamByte(stream, 0);
}

// Codes leave through one 32-bit bucket, least significant bit first, a
// byte at a time. The end code also pushes out the last partial byte, its
// unused high bits zero.
void TGIFEncoder::EmitCode(int code) {
    // Only the FBitsUsed unsent low bits are kept. Example: 3 bits pending plus a 9-bit code makes
    // 12 bits, so one byte goes out and 4 bits stay.
    if (FBitsUsed > 0)
        FBucket = (FBucket & ((1u << FBitsUsed) - 1)) | (std::uint32_t(code) << FBitsUsed);
    else
        FBucket = std::uint32_t(code);
    FBitsUsed += FCurrentBits;
    while (FBitsUsed >= 8) {
        FWriter->PutByte(std::uint8_t(FBucket & 0xFF));
        FBucket >>= 8;
        FBitsUsed -= 8;
    }
    if (code == FEOFCode && FBitsUsed > 0) {
        FWriter->PutByte(std::uint8_t(FBucket & ((1u << FBitsUsed) - 1)));
        FBucket = 0;
        FBitsUsed = 0;
    }
}

void TGIFEncoder::EmitClear() {
    FClearFlag = true;
    EmitCode(FClearCode);
}

bool TGIFEncoder::NextSpan(const std::uint8_t*& pixel, std::int64_t& left) {
    // NextPixel reads FPixelsLeft to decide whether another span follows; when it returns true,
    // FPixel and FPixelsLeft describe that span.
    FPixelsLeft = 1;
    if (!NextPixel()) return false;
    pixel = FPixel;
    left = FPixelsLeft;
    return true;
}

// Interlaced rows come in four passes: 0, 8, 16 ...; 4, 12 ...; 2, 6 ...;
// 1, 3, 5 ...; a pass without rows is skipped.
bool TGIFEncoder::NextRow() {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    FPixelsLeft = FWidth;
    // Example with height 3: row 0, then 8 and the start 4 are both past the end, so pass 2 gives
    // row 2; 6 is past the end, pass 3 gives row 1; 3 is past the end and the fifth pass returns
    // false.
    FRow += kStep[FPass];
    while (FRow >= FHeight) {
        if (++FPass > 3) return false;
        FRow = kStart[FPass];
    }
    FPixel = FData + std::int64_t(FRow) * FWidth;
    return true;
}

// ---- TRLEEncoder

std::int64_t IntegerSquareRoot(std::int64_t x) {
    if (x < 2) return x;
    // The loop doubles r for each base-4 digit of x, so the Newton steps below start at or above
    // the root. Example x = 10: r = 4, then (2 + 4) / 2 = 3, then 3 again, and 3 is returned.
    std::int64_t r = 1;
    std::int64_t v = x;
    do {
        v /= 4;
        r *= 2;
    } while (v != 0);
    for (;;) {
        std::int64_t a = (x / r + r) / 2;
        // Accepting r + 1 as well stops the iteration when it swings between two neighbours.
        if (a == r || a == r + 1) return r;
        r = a;
    }
}

// The number of codes needed for count pixels when each code's run is one pixel longer than the
// last, lengths 1..n, starting again after n. The remainder takes the smallest k with k(k + 1) / 2
// >= count; for count 10 that is k = 4 (1 + 2 + 3 + 4).
std::int64_t TRLEEncoder::RunCodeCount(std::int64_t count, std::int64_t n) {
    std::int64_t per = n * (n + 1) / 2;
    std::int64_t cost = 0;
    while (per <= count) {
        cost += n;
        count -= per;
    }
    if (count > 0) {
        std::int64_t k = IntegerSquareRoot(count);
        while (k * (k + 1) >= 2 * count) --k;
        while (k * (k + 1) < 2 * count) ++k;
        cost += k;
    }
    return cost;
}

// The clear code goes out at the current width before the width drops back, because the decoder
// reads it at the width it has reached.
void TRLEEncoder::EmitClear() {
    FBumpThreshold = FInitialBump;
    FClearThreshold = FNormalClear;
    FCodesSinceClear = 0;
    FTableRunLength = 0;
    TGIFEncoder::EmitClear();
    FCurrentBits = FInitialBits;
}

// The code width grows exactly when the decoder's does: after clear code - 1
// codes, then after each further 2^(width before growing) codes.
void TRLEEncoder::EmitCountedCode(int code) {
    FClearFlag = false;
    TGIFEncoder::EmitCode(code);
    ++FCodesSinceClear;
    // Example for 2-bit pixels: clear code 4, start width 3; the width grows to 4 after 3 codes
    // and to 5 after 3 + 8 = 11 codes.
    if (FCodesSinceClear == FBumpThreshold) {
        ++FCurrentBits;
        FBumpThreshold += 1 << (FCurrentBits - 1);
    }
    if (FCodesSinceClear == FClearThreshold) EmitClear();
}

// EmitCountedCode clears only when the count equals the threshold, so a count that already went
// past it while the limit was changed through OpenClearLimit needs a clear here.
void TRLEEncoder::RestoreClearLimit() {
    FClearThreshold = FNormalClear;
    if (FCodesSinceClear >= FClearThreshold) EmitClear();
}

// A single pixel is always a literal; longer runs go through the three paths below.
void TRLEEncoder::FlushRun(std::int64_t count) {
    if (count == 1)
        EmitCountedCode(FRunPixel);
    else if (FClearFlag)
        FlushRunAfterClear(count);
    else if (FTableRunLength >= 2 && FTablePixel == FRunPixel)
        FlushRunWithTable(count);
    else
        FlushRunByClearOrRepeat(count);
}

void TRLEEncoder::FlushRunAfterClear(std::int64_t count) {
    OpenClearLimit();
    FTablePixel = FRunPixel;
    std::int64_t n = 1;
    while (count > 0) {
        if (n == 1) {
            FTableRunLength = 1;
            EmitCountedCode(FRunPixel);
            count -= 1;
        } else if (n <= count) {
            FTableRunLength = n;
            // Code FFirstCode + n - 2 stands for a run of n pixels of FTablePixel, built by the
            // codes sent since the clear. With count 7, runs 1, 2 and 3 cover 6 pixels and the
            // last pixel goes as a literal: 4 codes, as RunCodeCount gives.
            EmitCountedCode(int(FFirstCode + n - 2));
            count -= n;
        } else if (count == 1) {
            ++FTableRunLength;
            EmitCountedCode(FRunPixel);
            break;
        } else {
            ++FTableRunLength;
            EmitCountedCode(int(FFirstCode + count - 2));
            break;
        }
        // A count of 0 here means EmitCountedCode has just cleared, so the run lengths start again
        // at 1.
        n = FCodesSinceClear == 0 ? 1 : n + 1;
    }
    RestoreClearLimit();
}

void TRLEEncoder::FlushRunByClearOrRepeat(std::int64_t count) {
    // Example: a run of 10 costs a clear plus 4 codes, 5 in all, and beats 10 literals; a run of 3
    // costs 1 + 2 = 3, which is not fewer, so 3 literals are sent.
    std::int64_t cost = 1 + RunCodeCount(count, FCodeBudget);
    if (count > cost) {
        EmitClear();
        FlushRunAfterClear(count);
    } else {
        for (std::int64_t i = 0; i < count; ++i) EmitCountedCode(FRunPixel);
    }
}

void TRLEEncoder::FlushRunWithTable(std::int64_t count) {
    std::int64_t repeats = count / FTableRunLength;
    std::int64_t leftover = count % FTableRunLength;
    std::int64_t extra = leftover > 0 ? 1 : 0;
    // When the repeats would fill the table, only as many are sent as codes remain, and the rest
    // is priced as a clear plus a fresh sequence of run codes.
    if (FCodesSinceClear + repeats + extra > FCodeBudget) {
        repeats = FCodeBudget - FCodesSinceClear;
        leftover = count - repeats * FTableRunLength;
        extra = 1 + RunCodeCount(leftover, FCodeBudget);
    }
    if (1 + RunCodeCount(count, FCodeBudget) < repeats + extra) {
        EmitClear();
        FlushRunAfterClear(count);
        return;
    }
    OpenClearLimit();
    const int tableCode = int(FFirstCode + FTableRunLength - 2);
    for (std::int64_t i = 0; i < repeats; ++i) EmitCountedCode(tableCode);
    if (leftover > 0) {
        // A clear met during the repeats has dropped the table's runs, so the leftover has to
        // rebuild them.
        if (FClearFlag)
            FlushRunAfterClear(leftover);
        else if (leftover == 1)
            EmitCountedCode(FRunPixel);
        else
            EmitCountedCode(int(FFirstCode + leftover - 2));
    }
    RestoreClearLimit();
}

void TRLEEncoder::EncodePixels() {
    FInitialBump = FClearCode - 1;
    // FCodeBudget is the number of codes that still fit below code 4095 after the first free one.
    FNormalClear = (FBitsPerPixel == 2 || FBitsPerPixel == 3) ? 9 : FClearCode - 2;
    FCodeBudget = 4095 - FFirstCode;
    EmitClear();
    FPixel = FData;
    // -1 matches no pixel, so the first pixel always starts a new run.
    FRunPixel = -1;
    std::int64_t runLength = 0;
    for (;;) {
        int v = ReadPixel();
        if (runLength > 0 && v != FRunPixel) {
            FlushRun(runLength);
            runLength = 0;
        }
        if (v == FRunPixel) {
            ++runLength;
        } else {
            FRunPixel = v;
            runLength = 1;
        }
        ++FPixel;
        if (!NextPixel()) break;
    }
    FlushRun(runLength);
}

// ---- THashTable

THashTable::THashTable() : FSlots(kSlots, kFree) {
    FUsed.reserve(4096);
    // Each entry of FLastPixel starts at -1; Reset sets it back after each clear.
    std::fill(std::begin(FLastPixel), std::end(FLastPixel), std::int16_t(-1));
    std::fill(std::begin(FLastCode), std::end(FLastCode), std::uint16_t(0));
}

void THashTable::Reset() {
    // Only the slots listed in FUsed are freed, not all kSlots of them.
    for (std::uint16_t slot : FUsed) FSlots[slot] = kFree;
    FUsed.clear();
    std::fill(std::begin(FLastPixel), std::end(FLastPixel), std::int16_t(-1));
}

// ---- TLZWEncoder

void TLZWEncoder::EmitCode(int code) {
    TGIFEncoder::EmitCode(code);
    // After a clear the width and limit return to the initial ones; otherwise the width grows once
    // FFreeEntry passes FMaxCode, and at 12 bits the limit of 4096 lets it grow no further.
    if (FFreeEntry > FMaxCode || FClearFlag) {
        if (FClearFlag) {
            FCurrentBits = FInitialBits;
            FMaxCode = CodeLimit(FInitialBits);
            FClearFlag = false;
        } else {
            ++FCurrentBits;
            FMaxCode = FCurrentBits == 12 ? 4096 : CodeLimit(FCurrentBits);
        }
    }
}

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    FHashTable->Reset();
    FFreeEntry = std::int16_t(FClearCode + 2);
}

// The walk runs over spans of contiguous pixels (the whole frame, or one
// row at a time when interlaced) with the pixel pointer in a register;
// NextSpan moves to the next row exactly as NextPixel would.
void TLZWEncoder::EncodePixels() {
    std::unique_ptr<THashTable> table(new THashTable);
    FHashTable = table.get();
    try {
        EmitClear();
        FPixel = FData;
        const std::uint8_t* p = FData;
        std::int64_t left = FPixelsLeft;
        const int colors = FColorCount;
        int prefix = ReadPixel();
        ++p;
        --left;
        for (;;) {
            while (left > 0) {
                const int c = *p++;
                --left;
                if (c >= colors) {
                    // FPixel is left at the rejected pixel before the error is raised.
                    FPixel = p - 1;
                    RaiseGIFError(sInvalidColor);
                }
                // The prefix is a code below 4096 and c a byte, so every prefix and pixel pair
                // gets its own key.
                const int key = (prefix << 8) | c;
                const int code = FHashTable->Find(key);
                if (code >= 0) {
                    prefix = code;
                    continue;
                }
                FPrefix = std::int16_t(prefix);
                TLZWEncoder::EmitCode(prefix);
                prefix = c;
                // Below 4095 the new string gets the next free code; at 4095 the table is cleared
                // instead of growing.
                if (FFreeEntry < 4095) {
                    FHashTable->Store(key, FFreeEntry);
                    ++FFreeEntry;
                } else {
                    EmitClear();
                }
            }
            if (!NextSpan(p, left)) break;
        }
        FPrefix = std::int16_t(prefix);
        // The string still pending at the end of the pixels is sent before Encode writes the end
        // code.
        TLZWEncoder::EmitCode(prefix);
    } catch (...) {
        FHashTable = nullptr;
        throw;
    }
    FHashTable = nullptr;
}

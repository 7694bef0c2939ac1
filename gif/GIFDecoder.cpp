#include "gif/GIFDecoder.h"

#include <algorithm>
#include <cstring>

TGIFDecoder::TGIFDecoder(TStream& stream, TWarningHandler warning) : FStream(stream), FWarning(std::move(warning)) {}

void TGIFDecoder::Decode(std::uint8_t* pixels, int width, int height, bool interlaced) {
    std::uint8_t codeSize = 0;
    if (!TryReadStreamByte(FStream, codeSize)) {
        Warn(sOutOfData);
        return;
    }
    // Code sizes above 11 would make a clear code of 4096 or more, beyond
    // the 4096-entry tables; 0 leaves no room for a single pixel value.
    if (codeSize < 1 || codeSize > 11) RaiseGIFError(sInvalidData);
    FCodeSize = codeSize;
    FCodeWidth = codeSize + 1;
    FClearCode = 1 << codeSize;
    FEndCode = FClearCode + 1;
    FWidthLimit = 2 * FClearCode;
    FNextFree = FClearCode + 2;

    bool complete = true;
    if (pixels && width > 0 && height > 0) {
        if (!interlaced) {
            complete = Fill(pixels, std::int64_t(width) * height);
        } else {
            // Rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3, 5 ...
            int row = 0, step = 8, pass = 0;
            for (int i = 0; i < height; ++i) {
                if (!Fill(pixels + std::int64_t(row) * width, width)) {
                    complete = false;
                    break;
                }
                row += step;
                while (row >= height) {
                    if (pass > 0) step /= 2;
                    ++pass;
                    row = step / 2;
                }
            }
        }
    }
    // Data that end (or reach an end code) before the last pixel leave the
    // rest at the fill value: damage, said when nothing has said it yet.
    if (!complete && !FWarned) Warn(sOutOfData);
    // One more request: it meets the end code of well-formed data, which
    // skips whatever sub-blocks are left.
    ReadPixelValue();
    // Codes left over after the last pixel belong to this image too; step
    // over them so that the next block is read from its first byte.
    SkipRemainingBlocks();
}

// The common case stays in this loop: a pixel value or a known entry whose
// whole string fits the output. Clear and end codes, damaged codes and the
// string that runs past the end of the output go through DecodeCode and the
// pixel stack, as DecodeString does.
bool TGIFDecoder::Fill(std::uint8_t* out, std::int64_t count) {
    std::int64_t x = 0;
    while (x < count) {
        if (FStackTop > 0) {
            std::int64_t n = std::min<std::int64_t>(FStackTop, count - x);
            for (std::int64_t k = 0; k < n; ++k) out[x++] = FPixelStack[--FStackTop];
            continue;
        }
        int code;
        if (!FFirstRequest && FCurrentBit + FCodeWidth <= FEndBit) {
            const int pos = FCurrentBit >> 3;
            const std::uint32_t v = std::uint32_t(FBuffer[pos]) | (std::uint32_t(FBuffer[pos + 1]) << 8) |
                                    (std::uint32_t(FBuffer[pos + 2]) << 16);
            code = int((v >> (FCurrentBit & 7)) & ((1u << FCodeWidth) - 1));
            FCurrentBit += FCodeWidth;
        } else {
            code = ReadCode(FCodeWidth);
        }
        const bool known = code >= 0 && (code < FClearCode || (code >= FClearCode + 2 && code <= FNextFree));
        if (known && !FStopped) {
            const bool defining = code == FNextFree;
            const std::int64_t length = defining ? FLength[FOldCode] + 1 : FLength[code];
            if (length <= count - x) {
                std::uint8_t* p = out + x + length - 1;
                int c = code;
                if (defining) {
                    *p-- = std::uint8_t(FFirstCode);
                    c = FOldCode;
                }
                while (c >= FClearCode) {
                    *p-- = FSuffix[c];
                    c = FPrefix[c];
                }
                FFirstCode = FSuffix[c];
                *p = std::uint8_t(FFirstCode);
                x += length;
                AddEntry();
                FOldCode = code;
                continue;
            }
        }
        int v = DecodeCode(code);
        if (v < 0) return false;
        out[x++] = std::uint8_t(v);
    }
    return true;
}

void TGIFDecoder::Warn(const char* message) {
    FWarned = true;
    if (FWarning) FWarning(gsWarning, message);
}

void TGIFDecoder::AddEntry() {
    if (FNextFree > kTableSize - 1) return;
    FPrefix[FNextFree] = std::uint16_t(FOldCode);
    FSuffix[FNextFree] = std::uint8_t(FFirstCode);
    FLength[FNextFree] = std::uint16_t(FLength[FOldCode] + 1);
    ++FNextFree;
    if (FNextFree >= FWidthLimit && FWidthLimit <= kTableSize - 1) {
        FWidthLimit *= 2;
        ++FCodeWidth;
    }
}

bool TGIFDecoder::Refill() {
    std::uint8_t size = 0;
    if (!TryReadStreamByte(FStream, size)) return false;
    FBuffer[0] = FBuffer[FLastByte - 2];
    FBuffer[1] = FBuffer[FLastByte - 1];
    if (size == 0) {
        FDone = true;
        FTerminatorRead = true;
    } else {
        std::int64_t left = FStream.Size() - FStream.Position();
        if (size > left) {
            Warn(sOutOfData);
            size = std::uint8_t(std::max<std::int64_t>(left, 0));
        }
        if (size > 0) ReadExact(FStream, FBuffer + 2, size);
    }
    FLastByte = size + 2;
    FCurrentBit = FCurrentBit - FEndBit + 16;
    FEndBit = (size + 2) * 8;
    FBuffer[FLastByte] = 0;
    FBuffer[FLastByte + 1] = 0;
    return true;
}

// A code that ends exactly on the last bit of the data is still returned:
// encoders that leave out the end code put their last pixel code there.
int TGIFDecoder::ReadCode(int width) {
    if (FFirstRequest) {
        FFirstRequest = false;
        return FClearCode;
    }
    while (FCurrentBit + width > FEndBit) {
        if (FDone) {
            if (FCurrentBit >= FEndBit && !FWarnedTooFewBits) {
                FWarnedTooFewBits = true;  // once per frame is enough
                Warn(sDecodeTooFewBits);
            }
            return -1;
        }
        if (!Refill()) return -1;
    }
    const int pos = FCurrentBit >> 3;
    std::uint32_t v = std::uint32_t(FBuffer[pos]) | (std::uint32_t(FBuffer[pos + 1]) << 8) |
                      (std::uint32_t(FBuffer[pos + 2]) << 16);
    v = (v >> (FCurrentBit & 7)) & ((1u << width) - 1);
    FCurrentBit += width;
    return int(v);
}

void TGIFDecoder::ResetTable() {
    for (int i = 0; i < FClearCode; ++i) {
        FPrefix[i] = 0;
        FSuffix[i] = std::uint8_t(i);
        FLength[i] = 1;
    }
    std::memset(FLength + FClearCode, 0, sizeof(FLength[0]) * std::size_t(kTableSize - FClearCode));
    std::memset(FPrefix + FClearCode, 0, sizeof(FPrefix[0]) * std::size_t(kTableSize - FClearCode));
    std::memset(FSuffix + FClearCode, 0, std::size_t(kTableSize - FClearCode));
    FCodeWidth = FCodeSize + 1;
    FWidthLimit = 2 * FClearCode;
    FNextFree = FClearCode + 2;
    FStackTop = 0;
}

void TGIFDecoder::SkipRemainingBlocks() {
    if (FTerminatorRead) return;
    std::uint8_t size = 0;
    while (TryReadStreamByte(FStream, size)) {
        if (size == 0) {
            FTerminatorRead = true;
            break;
        }
        FStream.Seek(size, soCurrent);
    }
    FDone = true;
}

int TGIFDecoder::Stop() {
    if (!FStopped) {
        FStopped = true;
        Warn(sInvalidData);
        SkipRemainingBlocks();
    }
    return -3;
}

int TGIFDecoder::DecodeCode(int code) {
    if (FStopped) return -3;
    if (code < 0) return code;

    if (code == FClearCode) {
        ResetTable();
        do {
            code = ReadCode(FCodeWidth);
        } while (code == FClearCode);
        if (code < 0) return code;
        if (code == FEndCode) {
            SkipRemainingBlocks();
            return -2;
        }
        // Right after a clear only a pixel value makes sense: the table holds
        // nothing else yet.
        if (code > FClearCode) return Stop();
        FFirstCode = code;
        FOldCode = code;
        return code;
    }

    if (code == FEndCode) {
        SkipRemainingBlocks();
        return -2;
    }

    const int incoming = code;
    // A code beyond the next free entry names nothing the decoder has seen.
    if (code > FNextFree) return Stop();
    if (code == FNextFree) {
        // The string being defined: the previous string plus its own first pixel.
        FPixelStack[FStackTop++] = std::uint8_t(FFirstCode);
        code = FOldCode;
    }
    // Every entry's prefix is an older entry, so a chain ends within the
    // table's size; the cap keeps that true whatever the data say.
    while (code >= FClearCode) {
        if (FStackTop >= kStackSize - 1 || FPrefix[code] == code) RaiseGIFError(sDecodeCircular);
        FPixelStack[FStackTop++] = FSuffix[code];
        code = FPrefix[code];
    }
    FFirstCode = FSuffix[code];
    FPixelStack[FStackTop++] = std::uint8_t(FFirstCode);
    AddEntry();
    FOldCode = incoming;
    return FPixelStack[--FStackTop];
}

std::int64_t TGIFDecoder::MeasureImageData(TStream& stream) {
    std::int64_t start = stream.Position();
    std::int64_t total = 0;
    std::uint8_t size = 0;
    if (TryReadStreamByte(stream, size)) {  // the code size
        while (TryReadStreamByte(stream, size) && size != 0) {
            total += size;
            stream.Seek(size, soCurrent);
        }
    }
    std::int64_t end = std::min(stream.Position(), stream.Size());
    stream.SetPosition(start);
    return std::min(total, std::max<std::int64_t>(end - start, 0));
}

std::int64_t TGIFDecoder::MaxPixelsFor(std::int64_t dataBytes) {
    // 8 bits a byte, 4096 pixels per 12 bits at best, plus the first code.
    return dataBytes * 8 * 4096 / 12 + 4096;
}

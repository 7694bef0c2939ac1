// The LZW decoder for GIF table-based image data:
//   1 byte           LZW minimum code size (1..11 accepted)
//   sub-blocks       a length byte N (1..255), then N bytes of codes
//   1 byte           0, the block terminator
// It is tolerant: running out of data or meeting a code that names nothing
// is a warning (at least one whenever pixels are left undecoded), and the
// pixels not decoded keep their fill value. Hostile data cannot make it loop, write
// outside its tables, or read bytes that are not part of the data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gif/GIFTypes.h"

class TGIFDecoder {
public:
    using TWarningHandler = std::function<void(TGIFSeverity, const std::string&)>;

    TGIFDecoder(TStream& stream, TWarningHandler warning);

    // Decodes width x height pixels into pixels (one byte each, rows top to
    // bottom), in row order or in the four interlace passes. The caller has
    // filled pixels with the value that undecoded pixels keep. Afterwards the
    // stream stands after the terminator of the image data whenever the data
    // are well formed.
    void Decode(std::uint8_t* pixels, int width, int height, bool interlaced);

    // The next code of the given width, or -1 when the data are used up.
    int ReadCode(int width);
    // The next pixel value; -2 after the end code; -1 when the codes ran out;
    // -3 after a code the decoder's table cannot hold. The rest of the
    // code's string waits on the pixel stack.
    int DecodeString() { return DecodeCode(ReadCode(FCodeWidth)); }
    int ReadPixelValue() { return FStackTop > 0 ? FPixelStack[--FStackTop] : DecodeString(); }

    // The number of code bytes the image data starting at the stream's
    // position holds (the sum of its sub-block sizes); the stream is left
    // where it was. Used to bound the pixels a frame may claim.
    static std::int64_t MeasureImageData(TStream& stream);
    // The most pixels that dataBytes bytes of codes can produce: every code
    // of w bits yields at most 2^w pixels, at most 4096 for 12 bits.
    static std::int64_t MaxPixelsFor(std::int64_t dataBytes);

private:
    // Decodes count pixels into out; false when decoding stopped early.
    bool Fill(std::uint8_t* out, std::int64_t count);
    // DecodeString after the code has been read.
    int DecodeCode(int code);
    void AddEntry();
    void ResetTable();
    int Stop();  // invalid code: warn, skip the rest of the data, return -3
    void SkipRemainingBlocks();
    bool Refill();
    void Warn(const char* message);

    static constexpr int kTableSize = 4096;
    static constexpr int kStackSize = 8192;

    TStream& FStream;
    TWarningHandler FWarning;

    // Bytes 0 and 1 hold the last two bytes of the previous sub-block, the
    // current sub-block follows from byte 2. Two spare zero bytes let a code
    // be read as three bytes at once; their bits are always masked away.
    std::uint8_t FBuffer[258 + 2] = {};
    std::int32_t FCurrentBit = 0;
    std::int32_t FEndBit = 0;
    std::int32_t FLastByte = 2;
    bool FDone = false;
    bool FTerminatorRead = false;
    bool FFirstRequest = true;
    bool FStopped = false;
    bool FWarnedTooFewBits = false;
    bool FWarned = false;

    std::uint16_t FPrefix[kTableSize] = {};
    std::uint8_t FSuffix[kTableSize] = {};
    // The number of pixels of each entry's string, so that a string that
    // fits the output is written there directly, last pixel first.
    std::uint16_t FLength[kTableSize] = {};
    std::uint8_t FPixelStack[kStackSize] = {};
    std::int32_t FStackTop = 0;

    std::int32_t FCodeSize = 0;
    std::int32_t FCodeWidth = 0;
    std::int32_t FClearCode = 0;
    std::int32_t FEndCode = 0;
    std::int32_t FNextFree = 0;
    std::int32_t FWidthLimit = 0;
    std::int32_t FFirstCode = 0;
    std::int32_t FOldCode = 0;
};

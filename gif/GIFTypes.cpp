/*
 * Holds the codec's writable defaults and switches, plus the small helpers that the GIF reader and
 * writer share. The helpers cover single-byte and exact-length reads over TStream, the encoding of
 * data sub-block strings, row-size and bit-count arithmetic, a 216-colour cube palette, and
 * rounding multiply-divide. WriteSubBlockStrings and ReadSubBlockStrings form a pair: a string
 * comes back split at 255-byte boundaries. Errors leave as GIFException through RaiseGIFError, or
 * as EOutOfResources when a platform call returned 0.
 */
#include "gif/GIFTypes.h"

#include <algorithm>
#include <cstring>

#include "platform/core/SysUtils.h"

// ---- typed constants

TGIFVersionTable GIFVersions = {{{{'8', '7', 'a'}}, {{'8', '9', 'a'}}}};

// Items holds only the two known versions, so gv87a maps to slot 0 and gv89a to slot 1. gvUnknown,
// or any other value, raises sBadVersion instead of indexing outside the array.
TGIFVersionRec& TGIFVersionTable::operator[](TGIFVersion v) {
    if (v != gv87a && v != gv89a) RaiseGIFError(sBadVersion);
    return Items[v - gv87a];
}

int GIFDelayExp = 12;
int GIFDefaultDelay = 10;
int GIFMinimumDelay = 3;
int GIFMaximumDelay = 1000;
TGIFDrawOptions GIFImageDefaultDrawOptions = {goAsync, goTransparent, goAnimate, goLoop, goDither, goAutoDither};
TColorReduction GIFImageDefaultColorReduction = rmNetscape;
int GIFImageDefaultColorReductionBits = 8;
TDitherMode GIFImageDefaultDitherMode = dmNearest;
TGIFCompression GIFImageDefaultCompression = gcLZW;
gifbase::TThreadPriority GIFImageDefaultThreadPriority = gifbase::tpNormal;
int GIFImageDefaultAnimationSpeed = 100;

bool DoAutoDither = false;
bool PaletteDevice = false;
bool GIFImageRenderOnLoad = false;
bool GIFImageOptimizeOnStream = false;
unsigned CF_GIF = 0;

// ---- routines

HPALETTE WebPalette() {
    TPaletteEntry entries[216];
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Entries are ordered red-major, and each channel steps by 51 so that 0..5 spans
                // 0..255. For example, r=5, g=0, b=1 lands in entry 181 as (255, 0, 51).
                TPaletteEntry& e = entries[36 * r + 6 * g + b];
                e.peRed = std::uint8_t(51 * r);
                e.peGreen = std::uint8_t(51 * g);
                e.peBlue = std::uint8_t(51 * b);
                e.peFlags = 0;
            }
    return CreatePalette(entries, 216);
}

std::int64_t CheckGDIResult(std::int64_t value) {
    if (value != 0) return value;
    int code = GetLastError();
    std::string text;
    if (code != 0) {
        const char* s = std::strerror(code);
        // The platform message is clipped to 256 characters. An error code of 0, or an empty
        // message, falls back to sOutOfResourcesText.
        if (s) text.assign(s, std::min<std::size_t>(std::strlen(s), 256));
    }
    if (text.empty()) text = sOutOfResourcesText;
    throw gifbase::EOutOfResources(text);
}

void RaiseGIFError(const std::string& message) { throw GIFException(message); }

EGIFTooLarge::EGIFTooLarge() : GIFException(sImageTooLarge) {}

std::int64_t AlignedRowBytes(std::int64_t width, int bitsPerPixel, int alignment) {
    // An alignment of 0 or less is treated as 8 bits, which means plain byte rounding.
    if (alignment <= 0) alignment = 8;
    std::int64_t bits = width * bitsPerPixel + alignment - 1;
    // Example: width 10 at 4 bits with 32-bit alignment gives 40 + 31 = 71 bits, rounded down to
    // 64 bits, which is 8 bytes.
    return bits / alignment * alignment / 8;
}

int ColorCountToBits(int count) {
    // For count 5, the loop tries 2 < 5 and 4 < 5, then stops at 8 >= 5 and returns 3. A count of
    // 1 gives 1, not 0.
    if (count <= 0) return 0;
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

void WriteStreamByte(TStream& stream, std::uint8_t value) { stream.WriteBuffer(&value, 1); }

bool TryReadStreamByte(TStream& stream, std::uint8_t& value) { return stream.Read(&value, 1) == 1; }

std::uint8_t ReadStreamByte(TStream& stream) {
    std::uint8_t value = 0;
    // A 0 byte read from the stream and the end of the stream both return 0. Callers that must
    // tell them apart use TryReadStreamByte.
    if (!TryReadStreamByte(stream, value)) return 0;
    return value;
}

void ReadExact(TStream& stream, void* buffer, std::int64_t count) {
    if (count <= 0) return;
    if (stream.Read(buffer, count) != count) RaiseGIFError(sOutOfData);
}

// Data sub-blocks: a length byte N (1..255), then N bytes; a 0 byte ends
// the sequence. A long string is cut into several sub-blocks, so it reads
// back as several strings; an empty string writes nothing.
void WriteSubBlockStrings(TStream& stream, const TGIFStrings& strings) {
    for (const std::string& s : strings) {
        std::size_t pos = 0;
        while (pos < s.size()) {
            // A 600-byte string goes out as sub-blocks of 255, 255 and 90 bytes.
            std::size_t n = std::min<std::size_t>(255, s.size() - pos);
            WriteStreamByte(stream, std::uint8_t(n));
            stream.WriteBuffer(s.data() + pos, std::int64_t(n));
            pos += n;
        }
    }
    // The terminator is always written, so an empty list produces the single byte 0.
    WriteStreamByte(stream, 0);
}

// Every byte of a sub-block is kept, 0 bytes included: comments written by
// other programs may carry them, and a text cut at the first 0 would lose
// the rest of the block.
void ReadSubBlockStrings(TStream& stream, TGIFStrings& strings) {
    strings.clear();
    std::uint8_t size = 0;
    // Reading stops at a 0 length byte or at the end of the stream. A length byte followed by too
    // few bytes raises sOutOfData through ReadExact.
    while (TryReadStreamByte(stream, size) && size != 0) {
        std::string s(size, '\0');
        ReadExact(stream, &s[0], size);
        strings.push_back(std::move(s));
    }
}

bool ContainsByte(const std::uint8_t* buffer, std::uint8_t value, std::int64_t count) {
    if (!buffer || count <= 0) return false;
    return std::memchr(buffer, value, std::size_t(count)) != nullptr;
}

int MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c == 0) return -1;
    // The 128-bit product holds a x b exactly for any two 64-bit inputs, so only the final
    // quotient can fall outside int.
    __extension__ typedef __int128 Wide;  // a x b of two 64-bit values
    const Wide product = Wide(a) * b;
    Wide quotient = product / c;
    const Wide remainder = product % c;
    const Wide twice = remainder < 0 ? -2 * remainder : 2 * remainder;
    // Example 7 x 3 / 2: product 21, quotient 10, remainder 1, twice 2 >= 2, and the signs agree,
    // so the result is 11. For -7 the quotient is -10 and the signs differ, so the result is -11.
    if (twice >= (c < 0 ? -Wide(c) : Wide(c))) quotient += (product < 0) == (c < 0) ? 1 : -1;
    if (quotient < INT32_MIN || quotient > INT32_MAX) return -1;
    return int(quotient);
}

// Enumerations, sets, small records, typed constants, unit-wide switches, the
// exception class and the shared little routines of the GIF codec.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gif/GIFBase.h"
#include "gif/GIFMessages.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Types.h"

// ---- enumerations (the first member is 0, each next one the next value)

enum TGIFVersion { gvUnknown, gv87a, gv89a };
enum TGIFSeverity { gsInfo, gsWarning, gsError };
enum TDisposalMethod { dmNone, dmNoDisposal, dmBackground, dmPrevious };
enum TGIFCompression { gcLZW, gcRLE };
enum TColorReduction {
    rmNone,
    rmWindows20,
    rmWindows256,
    rmWindowsGray,
    rmMonochrome,
    rmGrayScale,
    rmNetscape,
    rmQuantize,
    rmQuantizeWindows,
    rmPalette
};
enum TDitherMode { dmNearest, dmFloydSteinberg, dmStucki, dmSierra, dmJaJuNI, dmSteveArche, dmBurkes };
enum TGIFOptimizeOption { ooCrop, ooMerge, ooCleanup, ooColorMap, ooReduceColors };
enum TGIFDrawOption {
    goAsync,
    goTransparent,
    goAnimate,
    goLoop,
    goLoopContinously,
    goValidateCanvas,
    goDirectDraw,
    goClearOnLoop,
    goTile,
    goDither,
    goAutoDither
};

// A set of enumeration members kept as bits: member n is bit n.
template <typename E, typename Bits>
class TGIFSet {
public:
    constexpr TGIFSet() = default;
    constexpr TGIFSet(std::initializer_list<E> members) {
        for (E m : members) FBits = Bits(FBits | Bit(m));
    }
    static constexpr TGIFSet FromBits(Bits bits) {
        TGIFSet s;
        s.FBits = bits;
        return s;
    }
    constexpr Bits ToBits() const { return FBits; }
    constexpr bool Contains(E member) const { return (FBits & Bit(member)) != 0; }
    TGIFSet& Include(E member) {
        FBits = Bits(FBits | Bit(member));
        return *this;
    }
    TGIFSet& Exclude(E member) {
        FBits = Bits(FBits & ~Bit(member));
        return *this;
    }
    constexpr bool operator==(const TGIFSet& o) const { return FBits == o.FBits; }
    constexpr bool operator!=(const TGIFSet& o) const { return FBits != o.FBits; }

private:
    static constexpr Bits Bit(E member) { return Bits(Bits(1) << unsigned(member)); }
    Bits FBits = 0;
};

using TGIFDrawOptions = TGIFSet<TGIFDrawOption, std::uint16_t>;
using TGIFOptimizeOptions = TGIFSet<TGIFOptimizeOption, std::uint8_t>;

// A warning: sender, severity, message. It never interrupts the operation.
using TGIFWarning = std::function<void(TObject* Sender, TGIFSeverity Severity, const std::string& Message)>;

// ---- records

// One colour-table entry in the order of a GIF colour table.
struct TGIFColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    bool operator==(const TGIFColor& o) const { return Red == o.Red && Green == o.Green && Blue == o.Blue; }
    bool operator!=(const TGIFColor& o) const { return !(*this == o); }
};

// The three characters written after "GIF".
using TGIFVersionRec = std::array<char, 3>;

// One histogram cell: how many pixels use a colour, and the colour's index.
struct TUsageCount {
    std::int32_t Count = 0;
    std::int32_t Index = 0;
};

// Strings of comment and text extensions. A string may hold 0 bytes.
using TGIFStrings = std::vector<std::string>;

// ---- typed constants (writable at run time; new images read the defaults)

struct TGIFVersionTable {
    TGIFVersionRec Items[2];
    // Indexed gv87a..gv89a; gvUnknown has no text.
    TGIFVersionRec& operator[](TGIFVersion v);
};

extern TGIFVersionTable GIFVersions;
extern int GIFDelayExp;
extern int GIFDefaultDelay;
extern int GIFMinimumDelay;
extern int GIFMaximumDelay;
extern TGIFDrawOptions GIFImageDefaultDrawOptions;
extern TColorReduction GIFImageDefaultColorReduction;
extern int GIFImageDefaultColorReductionBits;
extern TDitherMode GIFImageDefaultDitherMode;
extern TGIFCompression GIFImageDefaultCompression;
extern gifbase::TThreadPriority GIFImageDefaultThreadPriority;
extern int GIFImageDefaultAnimationSpeed;

// ---- unit-wide switches

extern bool DoAutoDither;
extern bool PaletteDevice;
extern bool GIFImageRenderOnLoad;
extern bool GIFImageOptimizeOnStream;
extern unsigned CF_GIF;

// The colour value painters treat as "no colour chosen".
constexpr TColor clNone = 0x1FFFFFFF;

// The largest frame, in pixels, that is ever allocated (16384 x 16384).
// Larger frames are refused before anything is allocated.
constexpr std::int64_t kMaxFramePixels = std::int64_t(1) << 28;

// What one image read from a stream may hold in all its frames together, in
// bytes: each frame counts its pixels (a byte each, a 0 x 0 frame read as the
// logical screen included) and kLoadFrameCost for itself and its colour
// table, each extension its block's bytes and kLoadExtensionCost. A stream
// that needs more is refused before the frame or extension that would go
// past the budget is allocated. 1 GiB holds 1920 x 1080 animations of 500
// frames, or a million small ones.
constexpr std::int64_t kMaxLoadBytes = std::int64_t(1) << 30;
constexpr std::int64_t kLoadFrameCost = 2048;
constexpr std::int64_t kLoadExtensionCost = 256;

// ---- the exceptions of the codec

class GIFException : public EInvalidGraphic {
public:
    explicit GIFException(const std::string& message) : EInvalidGraphic(message) {}
};

// A stream whose frames would hold more than kMaxLoadBytes.
class EGIFTooLarge : public GIFException {
public:
    EGIFTooLarge();
};

// ---- shared routines

HPALETTE WebPalette();
// Returns a non-zero value unchanged; 0 raises the out-of-resources error
// with the text of the platform's last error.
std::int64_t CheckGDIResult(std::int64_t value);
[[noreturn]] void RaiseGIFError(const std::string& message);
// (width x bits + alignment - 1) rounded down to a multiple of alignment, in
// bytes; computed in 64 bits.
std::int64_t AlignedRowBytes(std::int64_t width, int bitsPerPixel, int alignment);
// 0 for 0 colours, else the smallest b >= 1 with 2^b >= count.
int ColorCountToBits(int count);
void WriteStreamByte(TStream& stream, std::uint8_t value);
// One byte; 0 at the end of the stream, which ends every sub-block loop.
std::uint8_t ReadStreamByte(TStream& stream);
// One byte, or false at the end of the stream.
bool TryReadStreamByte(TStream& stream, std::uint8_t& value);
// Exactly count bytes, else GIFException sOutOfData.
void ReadExact(TStream& stream, void* buffer, std::int64_t count);
void WriteSubBlockStrings(TStream& stream, const TGIFStrings& strings);
void ReadSubBlockStrings(TStream& stream, TGIFStrings& strings);
bool ContainsByte(const std::uint8_t* buffer, std::uint8_t value, std::int64_t count);
// a x b / c, computed without overflow and rounded to the nearest whole
// number, halves away from zero (MulDiv(1, 1, 2) is 1, MulDiv(-1, 1, 2) is
// -1). Like the platform call it stands for, a divisor of 0 or a result
// outside 32 bits gives -1.
int MulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

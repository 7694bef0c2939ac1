// Device-independent bitmaps with 1, 4, 8, 24 or 32 bits per pixel and an
// optional palette, and the palette handles the codecs pass around.
//
// Pixel rows are stored top-down, each padded to a multiple of 4 bytes, in the
// byte order of a Windows DIB: 24-bit pixels are blue, green, red; 32-bit
// pixels blue, green, red, alpha; 1- and 4-bit pixels start at the high bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TStream;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
    bool operator==(const TPaletteEntry& o) const {
        return peRed == o.peRed && peGreen == o.peGreen && peBlue == o.peBlue && peFlags == o.peFlags;
    }
};

// A palette object. Handles are owned by whoever created them (CreatePalette,
// CopyPalette, TBitmap::ReleasePalette) and freed with DeleteObject.
class TPaletteObject {
public:
    std::vector<TPaletteEntry> Entries;
};
using HPALETTE = TPaletteObject*;

// Palettes hold 1 to 65,536 entries; any other count gives a null handle.
HPALETTE CreatePalette(const TPaletteEntry* entries, int count);
HPALETTE CopyPalette(HPALETTE palette);
// With entries null: the palette's entry count. Otherwise copies up to count
// entries from start and returns how many were copied.
int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* entries);
int SetPaletteEntries(HPALETTE palette, int start, int count, const TPaletteEntry* entries);
bool DeleteObject(HPALETTE palette);

int BitsPerPixel(TPixelFormat format);  // 0 for formats without storage
// Bytes of one row padded to 4 bytes, computed without overflow.
std::int64_t BytesPerRow(std::int64_t width, int bitsPerPixel);

// A bitmap's pixel bytes: one block, zeroed when made unless the maker is
// about to write every byte itself (a decoder, a read-back of a frame). A
// large block asks for huge pages, so that its first filling does not fault
// page by page. Reads like a byte vector and converts to one.
class TPixelBytes {
public:
    using value_type = std::uint8_t;
    using iterator = std::uint8_t*;
    using const_iterator = const std::uint8_t*;

    TPixelBytes() = default;
    TPixelBytes(std::size_t size, bool zeroed);
    TPixelBytes(const TPixelBytes& other);
    TPixelBytes& operator=(const TPixelBytes& other);
    TPixelBytes(TPixelBytes&& other) noexcept;
    TPixelBytes& operator=(TPixelBytes&& other) noexcept;
    ~TPixelBytes() = default;

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    std::uint8_t* data() { return FBytes.get(); }
    const std::uint8_t* data() const { return FBytes.get(); }
    iterator begin() { return data(); }
    iterator end() { return data() + FSize; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + FSize; }
    std::uint8_t& operator[](std::size_t i) { return FBytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return FBytes[i]; }
    operator std::vector<std::uint8_t>() const { return std::vector<std::uint8_t>(begin(), end()); }
    bool operator==(const TPixelBytes& other) const;
    bool operator!=(const TPixelBytes& other) const { return !(*this == other); }

private:
    struct FreeBytes {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t[], FreeBytes> FBytes;
    std::size_t FSize = 0;
};

// Pixel bytes compare with a byte vector by their contents.
bool operator==(const TPixelBytes& a, const std::vector<std::uint8_t>& b);
inline bool operator==(const std::vector<std::uint8_t>& a, const TPixelBytes& b) { return b == a; }
inline bool operator!=(const TPixelBytes& a, const std::vector<std::uint8_t>& b) { return !(a == b); }
inline bool operator!=(const std::vector<std::uint8_t>& a, const TPixelBytes& b) { return !(b == a); }

class TBitmap : public TObject {
public:
    // The largest width or height, and the largest pixel block, a bitmap takes.
    static constexpr int kMaxDimension = 65535;
    static constexpr std::int64_t kMaxPixelBytes = std::int64_t(512) << 20;

    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format = pf24bit);
    // A bitmap whose pixels are left as the allocation gives them (only the
    // row padding is zeroed), for a maker that writes every pixel at once.
    static TBitmap Unfilled(int width, int height, TPixelFormat format = pf24bit);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;
    ~TBitmap() override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TPixelFormat PixelFormat() const { return FFormat; }
    int BitCount() const { return BitsPerPixel(FFormat); }
    int BytesPerLine() const { return FStride; }

    // Resizing keeps the pixels that stay inside; new pixels are zero.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, FHeight); }
    void SetHeight(int height) { SetSize(FWidth, height); }
    // Converts the pixels in place (see Bitmap.cpp for the colour mapping).
    void SetPixelFormat(TPixelFormat format);

    // Row 0 is the top row. Throws EInvalidGraphicOperation out of range.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;

    // The palette stays owned by the bitmap; SetPalette copies the entries.
    HPALETTE Palette() const { return FPalette; }
    void SetPalette(HPALETTE palette);
    HPALETTE ReleasePalette();  // the caller owns the returned handle
    std::vector<TPaletteEntry> PaletteEntries() const;
    void SetPaletteEntries(const std::vector<TPaletteEntry>& entries);

    // Colour of one pixel, through the palette for indexed formats.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    void Assign(const TBitmap& source) { *this = source; }

    // BMP file reading and writing (see Bitmap.cpp for what is accepted).
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    const TPixelBytes& Bits() const { return FData; }

private:
    void Allocate(int width, int height, TPixelFormat format, bool zeroed = true);
    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FFormat = pf24bit;
    int FStride = 0;
    TPixelBytes FData;
    HPALETTE FPalette = nullptr;
};

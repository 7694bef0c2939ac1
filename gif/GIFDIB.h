// Row access to bitmaps in a known pixel layout: a reader over an existing
// bitmap converted to the format asked for, and a writer that builds a new
// device-independent bitmap in memory and loads it into a bitmap at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/GIFTypes.h"

class TDIB : public TObject {
public:
    TDIB(TBitmap& bitmap, TPixelFormat pixelFormat) : FBitmap(bitmap), FPixelFormat(pixelFormat) {}
    virtual void* RowAddress(int row) = 0;
    TBitmap& Bitmap() { return FBitmap; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }

protected:
    TBitmap& FBitmap;  // borrowed
    TPixelFormat FPixelFormat;
};

// Converts the bitmap in place to the format (it keeps that format) and
// hands out its rows, row 0 at the top.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat);
    void* RowAddress(int row) override;
};

// Builds an 8- or 24-bit bottom-up DIB:
//   BITMAPINFOHEADER (40 bytes): size 40, width, height (positive), planes 1,
//     bits 8 or 24, compression 0, image size 0, x and y resolution 0,
//     colours used (256 for 8 bits), colours important (the palette's count)
//   colour table (8 bits only): 256 entries of blue, green, red, 0; the
//     palette's colours first (at most 256), zeros after them
//   pixel rows, bottom row first, each padded to a multiple of 4 bytes
// The blocks are made on the first RowAddress; StoreIntoBitmap loads the DIB
// into the bitmap (through a BMP image in memory). The destructor stores a
// DIB that was not stored yet; call StoreIntoBitmap first to see its errors.
class TDIBWriter : public TDIB {
public:
    TDIBWriter(TBitmap& bitmap, HPALETTE palette, int height, int width, TPixelFormat pixelFormat);
    ~TDIBWriter() override;
    TDIBWriter(const TDIBWriter&) = delete;
    TDIBWriter& operator=(const TDIBWriter&) = delete;

    void* RowAddress(int row) override;
    void StoreIntoBitmap();
    void ReleaseDIB();

    int HeaderSize() const { return FInfoSize; }
    std::int64_t PixelSize() const { return FBitsSize; }
    const std::vector<std::uint8_t>& Header() const { return FBitmapInfo; }

private:
    void EnsureDIB();
    void BuildDIB();
    std::int64_t BytesPerRow() const;

    std::vector<std::uint8_t> FBitmapInfo;  // header and colour table
    std::vector<std::uint8_t> FBits;        // pixel rows
    bool FBuilt = false;
    bool FStored = false;
    int FInfoSize = 0;
    std::int64_t FBitsSize = 0;
    HPALETTE FPalette;  // borrowed; may be nullptr
    int FHeight;
    int FWidth;
};

// Converts palette entries (red, green, blue, flags) in place into DIB
// colour entries (blue, green, red, 0).
void PaletteEntriesToRGBQuads(std::uint8_t* entries, int count);

// Fills a 40-byte BITMAPINFOHEADER for the bitmap in the given format:
// size 40, width, height (positive: bottom-up), planes 1, bits, compression
// 0, image size = padded row bytes x height; the rest 0.
void FillBitmapInfoHeader(const TBitmap& bitmap, std::uint8_t* header, TPixelFormat pixelFormat);
// Sizes of a DIB copy of the bitmap: the header with its colour table (40 +
// 4 x 2^bits for 8 bits or fewer, else 40) and the pixel rows.
void InternalGetDIBSizes(const TBitmap& bitmap, int& infoHeaderSize, std::int64_t& imageSize,
                         TPixelFormat pixelFormat);
// Copies the bitmap as a DIB of that format into the two blocks, which must
// have the sizes InternalGetDIBSizes gives. With a palette, the colours are
// mapped to it; otherwise the bitmap's own colours are used. True when rows
// were copied.
bool InternalGetDIB(const TBitmap& bitmap, HPALETTE palette, std::uint8_t* bitmapInfo, std::uint8_t* bits,
                    TPixelFormat pixelFormat);

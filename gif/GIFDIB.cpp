/*
 * Builds and reads device-independent bitmaps in memory. TDIBWriter waits until the first
 * RowAddress, then allocates a header block and a bottom-up pixel block. The header block holds
 * the info header and, for 8 bits, a 256-entry colour table taken from the palette.
 * StoreIntoBitmap puts a BMP file header in front of both blocks and loads them into the borrowed
 * bitmap; the destructor does this if it has not happened yet. TDIBReader only converts the bitmap
 * and returns its scan lines. InternalGetDIBSizes gives the block sizes for a DIB copy of a
 * bitmap, and InternalGetDIB fills those blocks.
 */
#include "gif/GIFDIB.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "platform/core/LittleEndian.h"

namespace {

constexpr int kInfoHeaderSize = 40;
constexpr int kFileHeaderSize = 14;

// Only these four formats have a bit count here; any other format raises sInvalidPixelFormat.
int FormatBits(TPixelFormat format) {
    switch (format) {
        case pf1bit: return 1;
        case pf4bit: return 4;
        case pf8bit: return 8;
        case pf24bit: return 24;
        default: RaiseGIFError(sInvalidPixelFormat);
    }
}

// BITMAPINFOHEADER, 40 bytes, little-endian:
//   0 size, 4 width, 8 height, 12 planes (u16), 14 bits (u16),
//   16 compression, 20 image size, 24 x and 28 y pixels per metre,
//   32 colours used, 36 colours important
void WriteInfoHeader(std::uint8_t* h, int width, int height, int bits, std::uint32_t imageSize,
                     std::uint32_t colorsUsed, std::uint32_t colorsImportant) {
    // Zeroing first leaves compression, resolution and every field not written below at 0.
    std::memset(h, 0, kInfoHeaderSize);
    PutLE32(h, kInfoHeaderSize);
    PutLE32(h + 4, std::uint32_t(width));
    PutLE32(h + 8, std::uint32_t(height));
    PutLE16(h + 12, 1);
    PutLE16(h + 14, std::uint16_t(bits));
    PutLE32(h + 20, imageSize);
    PutLE32(h + 32, colorsUsed);
    PutLE32(h + 36, colorsImportant);
}

}  // namespace

void PaletteEntriesToRGBQuads(std::uint8_t* entries, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint8_t* e = entries + 4 * i;
        // Swapping bytes 0 and 2 turns red, green, blue, flags into blue, green, red; the flags
        // byte is then cleared.
        std::swap(e[0], e[2]);
        e[3] = 0;
    }
}

// ---- TDIBReader

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat) {
    // The conversion happens once, here, so every RowAddress returns a row that is already in
    // pixelFormat.
    FBitmap.SetPixelFormat(pixelFormat);
}

void* TDIBReader::RowAddress(int row) { return FBitmap.ScanLine(row); }

// ---- TDIBWriter

TDIBWriter::TDIBWriter(TBitmap& bitmap, HPALETTE palette, int height, int width, TPixelFormat pixelFormat)
    : TDIB(bitmap, pixelFormat), FPalette(palette), FHeight(height), FWidth(width) {
    // Only 8 and 24 bits are built, and BytesPerRow treats every format other than pf8bit as 24
    // bits.
    if (pixelFormat != pf8bit && pixelFormat != pf24bit) RaiseGIFError(sInvalidPixelFormat);
    // A bitmap of no or negative size has no rows to hand out.
    if (width <= 0 || height <= 0 || width > TBitmap::kMaxDimension || height > TBitmap::kMaxDimension)
        RaiseGIFError(sBadDimension);
}

TDIBWriter::~TDIBWriter() {
    try {
        StoreIntoBitmap();
    } catch (...) {
        // A destructor cannot pass the error on; the bitmap stays as it was.
    }
    // The blocks are freed whether or not the store succeeded.
    ReleaseDIB();
}

std::int64_t TDIBWriter::BytesPerRow() const {
    int bits = FPixelFormat == pf8bit ? 8 : 24;
    // Rows are padded to whole 32-bit words. Width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
    // bytes; width 3 at 8 bits gives 4.
    return (std::int64_t(FWidth) * bits + 31) / 32 * 4;
}

void TDIBWriter::EnsureDIB() {
    if (!FBuilt) BuildDIB();
}

void TDIBWriter::BuildDIB() {
    // Earlier blocks are dropped first, so a rebuild starts from new zero-filled vectors.
    ReleaseDIB();
    try {
        const bool indexed = FPixelFormat == pf8bit;
        // For 8 bits this is 40 + 1024 = 1064 bytes. Table slots beyond the palette's count stay
        // zero.
        FInfoSize = indexed ? kInfoHeaderSize + 256 * 4 : kInfoHeaderSize;
        FBitmapInfo.assign(std::size_t(FInfoSize), 0);

        int count = 0;
        if (indexed && FPalette) {
            // Only 256 entries fit the colour table of an 8-bit DIB; a longer
            // palette gives its first 256.
            count = std::min(GetPaletteEntries(FPalette, 0, 0, nullptr), 256);
            if (count > 0) {
                std::vector<TPaletteEntry> entries(static_cast<std::size_t>(count));
                // The second call may copy fewer entries than were asked for, so count becomes the
                // number actually returned.
                count = GetPaletteEntries(FPalette, 0, count, entries.data());
                std::uint8_t* table = FBitmapInfo.data() + kInfoHeaderSize;
                for (int i = 0; i < count; ++i) {
                    // Entries are first laid out in palette order, then converted in place to
                    // blue, green, red, 0.
                    table[4 * i] = entries[std::size_t(i)].peRed;
                    table[4 * i + 1] = entries[std::size_t(i)].peGreen;
                    table[4 * i + 2] = entries[std::size_t(i)].peBlue;
                    table[4 * i + 3] = entries[std::size_t(i)].peFlags;
                }
                PaletteEntriesToRGBQuads(table, count);
            }
            // A negative count is clamped to 0 before it is written as colours important.
            count = std::max(count, 0);
        }
        // The image size is written as 0. Colours used is 256 for 8 bits even when the palette has
        // fewer entries.
        WriteInfoHeader(FBitmapInfo.data(), FWidth, FHeight, indexed ? 8 : 24, 0, indexed ? 256 : 0,
                        std::uint32_t(count));

        // The size is computed in 64 bits and checked against kMaxPixelBytes before allocating. A
        // large width times height therefore raises EOutOfMemory instead of wrapping around.
        std::int64_t size = BytesPerRow() * FHeight;
        if (size > TBitmap::kMaxPixelBytes) throw EOutOfMemory(sOutOfMemDIB);
        try {
            FBits.assign(std::size_t(size), 0);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(sOutOfMemDIB);
        }
        FBitsSize = size;
        FBuilt = true;
    } catch (...) {
        ReleaseDIB();
        throw;
    }
}

void* TDIBWriter::RowAddress(int row) {
    EnsureDIB();
    if (!FBuilt) RaiseGIFError(sNoDIB);
    // row counts from the top. With height 5, row 0 is block row 4 and row 4 is block row 0.
    if (row < 0 || row >= FHeight) throw EInvalidGraphicOperation(sScanLineOutOfRange);
    // Bottom-up: row 0 (the top) is the last row of the block.
    return FBits.data() + BytesPerRow() * (FHeight - row - 1);
}

// A BMP image in memory:
//   file header (14 bytes): "BM", u32 total size, u16 0, u16 0,
//     u32 offset of the pixels (14 + header block size)
//   the header block (info header and colour table), the pixel block
void TDIBWriter::StoreIntoBitmap() {
    // There is nothing to store before the first RowAddress, and a second store would only reload
    // the same bytes.
    if (!FBuilt || FStored) return;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(kFileHeaderSize + FInfoSize + FBitsSize));
    std::uint8_t fileHeader[kFileHeaderSize];
    // 0x4D42 written little-endian gives the bytes 'B' then 'M'.
    PutLE16(fileHeader, 0x4D42);
    PutLE32(fileHeader + 2, std::uint32_t(kFileHeaderSize + FInfoSize + FBitsSize));
    PutLE16(fileHeader + 6, 0);
    PutLE16(fileHeader + 8, 0);
    // The pixels start after both headers: 14 + 1064 = 1078 for 8 bits, and 14 + 40 = 54 for 24
    // bits.
    PutLE32(fileHeader + 10, std::uint32_t(kFileHeaderSize + FInfoSize));
    bytes.insert(bytes.end(), fileHeader, fileHeader + kFileHeaderSize);
    bytes.insert(bytes.end(), FBitmapInfo.begin(), FBitmapInfo.end());
    bytes.insert(bytes.end(), FBits.begin(), FBits.end());
    TMemoryStream stream(std::move(bytes));
    // The loaded image replaces the bitmap's contents, and FStored keeps the destructor from
    // loading it again.
    FBitmap.LoadFromStream(stream);
    FStored = true;
}

void TDIBWriter::ReleaseDIB() {
    FBitmapInfo.clear();
    // shrink_to_fit returns the memory as well, not only the element count.
    FBitmapInfo.shrink_to_fit();
    FBits.clear();
    FBits.shrink_to_fit();
    FBuilt = false;
    FStored = false;
    FInfoSize = 0;
    FBitsSize = 0;
}

// ---- bitmap as a DIB

void FillBitmapInfoHeader(const TBitmap& bitmap, std::uint8_t* header, TPixelFormat pixelFormat) {
    // An empty bitmap has no dimensions to describe, so it raises sInvalidBitmapText.
    if (bitmap.Empty()) RaiseGIFError(sInvalidBitmapText);
    int bits = FormatBits(pixelFormat);
    // This is the same padded-row rule as TDIBWriter::BytesPerRow, multiplied by the height.
    std::int64_t imageSize = (std::int64_t(bitmap.Width()) * bits + 31) / 32 * 4 * bitmap.Height();
    WriteInfoHeader(header, bitmap.Width(), bitmap.Height(), bits, std::uint32_t(imageSize), 0, 0);
}

void InternalGetDIBSizes(const TBitmap& bitmap, int& infoHeaderSize, std::int64_t& imageSize,
                         TPixelFormat pixelFormat) {
    std::uint8_t header[kInfoHeaderSize];
    FillBitmapInfoHeader(bitmap, header, pixelFormat);
    int bits = FormatBits(pixelFormat);
    // The colour table holds 2^bits entries for 8 bits or fewer; 4 bits gives 40 + 64 = 104 bytes.
    infoHeaderSize = bits <= 8 ? kInfoHeaderSize + 4 * (1 << bits) : kInfoHeaderSize;
    // Reads back the little-endian image size that FillBitmapInfoHeader has just written at offset
    // 20.
    imageSize = std::int64_t(header[20]) | (std::int64_t(header[21]) << 8) | (std::int64_t(header[22]) << 16) |
                (std::int64_t(header[23]) << 24);
}

bool InternalGetDIB(const TBitmap& bitmap, HPALETTE palette, std::uint8_t* bitmapInfo, std::uint8_t* bits,
                    TPixelFormat pixelFormat) {
    FillBitmapInfoHeader(bitmap, bitmapInfo, pixelFormat);
    const int bpp = FormatBits(pixelFormat);
    // Working on a copy leaves the caller's bitmap in its own format and palette.
    TBitmap copy(bitmap);
    if (bpp <= 8 && palette) {
        // Map the colours to the palette given: through 24 bits, then to the
        // nearest entry of the palette.
        std::vector<TPaletteEntry> entries(std::size_t(std::max(GetPaletteEntries(palette, 0, 0, nullptr), 0)));
        if (!entries.empty()) GetPaletteEntries(palette, 0, int(entries.size()), entries.data());
        // Entries beyond 2^bpp are dropped so that the palette fits the target's colour table.
        entries.resize(std::min<std::size_t>(entries.size(), std::size_t(1) << bpp));
        copy.SetPixelFormat(pf24bit);
        copy.SetPaletteEntries(entries);
    }
    copy.SetPixelFormat(pixelFormat);
    if (bpp <= 8) {
        std::vector<TPaletteEntry> entries = copy.PaletteEntries();
        std::uint8_t* table = bitmapInfo + kInfoHeaderSize;
        // The whole table is zeroed first, so slots past the bitmap's own entries stay black with
        // a zero fourth byte.
        std::memset(table, 0, std::size_t(4) << bpp);
        std::size_t n = std::min<std::size_t>(entries.size(), std::size_t(1) << bpp);
        for (std::size_t i = 0; i < n; ++i) {
            table[4 * i] = entries[i].peBlue;
            table[4 * i + 1] = entries[i].peGreen;
            table[4 * i + 2] = entries[i].peRed;
        }
    }
    // stride is the padded row size of the DIB. rowBytes copies no more than the bitmap's own line
    // holds, and the memset below clears the padding.
    std::int64_t stride = (std::int64_t(copy.Width()) * bpp + 31) / 32 * 4;
    std::size_t rowBytes = std::size_t(std::min<std::int64_t>(stride, copy.BytesPerLine()));
    int rows = 0;
    for (int y = 0; y < copy.Height(); ++y) {
        // The rows go in bottom-up: bitmap row y lands at block row Height - 1 - y.
        std::uint8_t* dst = bits + stride * (copy.Height() - 1 - y);
        std::memset(dst, 0, std::size_t(stride));
        std::memcpy(dst, copy.ScanLine(y), rowBytes);
        ++rows;
    }
    // The result is false only for a bitmap with no rows.
    return rows != 0;
}

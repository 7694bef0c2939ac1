/*
 * Implements an in-memory bitmap that holds a width, a height, a pixel format, a stride padded to
 * 4 bytes, its pixel bytes in a TPixelBytes buffer, and a palette handle it owns. Palette handles
 * are heap TPaletteObject vectors made by CreatePalette and CopyPalette and freed by DeleteObject.
 * TBitmap copies its palette on copy and frees it in the destructor. Allocate checks dimensions
 * and size limits and throws before any field changes. SetSize and SetPixelFormat first copy the
 * old bitmap, then reallocate, then carry the pixels over. LoadFromStream parses a BMP into a
 * separate TBitmap and moves it in only at the end, so a throw leaves the bitmap as it was.
 * SaveToStream always writes an uncompressed bottom-up BMP with a 40-byte header.
 */
#include "platform/core/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/core/Exceptions.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Stream.h"

namespace {

const char* kInvalidBitmap = "位图图像无效";
// kScanLineRange is also raised for an out-of-range x in Pixel and SetPixel, not only for rows.
const char* kScanLineRange = "扫描行索引越界";
const char* kBitmapTooLarge = "位图尺寸过大";

// ---- palettes

std::vector<TPaletteEntry> DefaultPalette(int bits) {
    std::vector<TPaletteEntry> p;
    if (bits == 1) {
        p = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (bits == 4) {
        static const std::uint8_t c[16][3] = {
            {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
            {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
            {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (auto& e : c) p.push_back({e[0], e[1], e[2], 0});
    } else {
        // Any depth other than 1 and 4, 8 included, gets the 216-entry colour cube followed by 40
        // greys.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51), 0});
        for (int i = 0; i < 40; ++i) {
            // The greys run from 8 to 242 in steps of 6, which brings the palette to exactly 256
            // entries.
            auto v = std::uint8_t(8 + i * 6);
            p.push_back({v, v, v, 0});
        }
    }
    return p;
}

// Nearest palette entry by squared RGB distance, remembered per colour.
class NearestColor {
public:
    // Pal is a reference, so the palette vector must outlive this object. Both callers build it
    // from a local vector that stays in scope.
    explicit NearestColor(const std::vector<TPaletteEntry>& palette) : Pal(palette) {}
    int operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint32_t key = RGBColor(r, g, b);
        auto it = Cache.find(key);
        // The cache key is the packed RGB value, so each distinct colour scans the palette only
        // once per NearestColor object.
        if (it != Cache.end()) return it->second;
        int best = 0;
        // A distance of -1 means no candidate yet. The strict < keeps the lowest index on ties,
        // and an empty palette yields index 0.
        long bestDist = -1;
        for (std::size_t i = 0; i < Pal.size(); ++i) {
            long dr = long(Pal[i].peRed) - r, dg = long(Pal[i].peGreen) - g, db = long(Pal[i].peBlue) - b;
            long d = dr * dr + dg * dg + db * db;
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = int(i);
            }
        }
        Cache.emplace(key, best);
        return best;
    }

private:
    const std::vector<TPaletteEntry>& Pal;
    std::unordered_map<std::uint32_t, int> Cache;
};

int GetIndex(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
        // 1-bit pixels are packed most significant bit first. For example, x=5 reads bit 2 of byte
        // 0. 4-bit pixels put the even x in the high nibble, so x=3 reads the low nibble of byte
        // 1.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default: return row[x];
    }
}

// Only the pixel's own bits change; its neighbours in the same byte are kept. The index is masked
// to the width of the depth.
void PutIndex(std::uint8_t* row, int x, int bits, int index) {
    switch (bits) {
        case 1: {
            std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
            if (index & 1) row[x >> 3] |= mask; else row[x >> 3] &= std::uint8_t(~mask);
            break;
        }
        case 4:
            if (x & 1) row[x >> 1] = std::uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
            else row[x >> 1] = std::uint8_t((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
            break;
        default: row[x] = std::uint8_t(index); break;
    }
}

// ---- little-endian readers over a byte block

std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// One channel described by a bit mask, scaled to 0..255.
struct MaskChannel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;
    // Shift is the position of the lowest set bit, and Bits is the length of the run of ones
    // starting there. For example, 0x7C00 gives Shift 10 and Bits 5.
    explicit MaskChannel(std::uint32_t mask) : Mask(mask) {
        if (!mask) return;
        while (!((mask >> Shift) & 1)) ++Shift;
        while (Shift + Bits < 32 && ((mask >> (Shift + Bits)) & 1)) ++Bits;
    }
    std::uint8_t Get(std::uint32_t v) const {
        // A zero mask reads as channel value 0.
        if (!Bits) return 0;
        std::uint32_t x = (v & Mask) >> Shift;
        std::uint32_t max = Bits >= 32 ? 0xFFFFFFFFu : ((1u << Bits) - 1);
        // The value is scaled with rounding to 0..255. For a 5-bit channel holding 16, (16 x 255 +
        // 15) / 31 = 132.
        return std::uint8_t((std::uint64_t(x) * 255 + max / 2) / max);
    }
};

}  // namespace

// ---- palette handles

HPALETTE CreatePalette(const TPaletteEntry* entries, int count) {
    // Counts outside 1..65536 return null. A null entries pointer gives a palette of all-zero
    // entries.
    if (count < 1 || count > 65536) return nullptr;
    auto* p = new TPaletteObject;
    p->Entries.assign(std::size_t(count), TPaletteEntry{});
    if (entries) std::copy(entries, entries + count, p->Entries.begin());
    return p;
}

HPALETTE CopyPalette(HPALETTE palette) {
    // An empty palette copies to null rather than to an empty handle.
    if (!palette || palette->Entries.empty()) return nullptr;
    return CreatePalette(palette->Entries.data(), int(palette->Entries.size()));
}

int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* entries) {
    if (!palette) return 0;
    int size = int(palette->Entries.size());
    // A null buffer makes this call a size query that returns the entry count.
    if (!entries) return size;
    if (start < 0 || start >= size || count <= 0) return 0;
    // The count is clamped to the entries left. For example, size 16, start 10 and count 10 copy 6
    // entries.
    int n = std::min(count, size - start);
    std::copy(palette->Entries.begin() + start, palette->Entries.begin() + start + n, entries);
    return n;
}

int SetPaletteEntries(HPALETTE palette, int start, int count, const TPaletteEntry* entries) {
    if (!palette || !entries) return 0;
    int size = int(palette->Entries.size());
    if (start < 0 || start >= size || count <= 0) return 0;
    // The same clamp applies here, so writes never extend the palette.
    int n = std::min(count, size - start);
    std::copy(entries, entries + n, palette->Entries.begin() + start);
    return n;
}

bool DeleteObject(HPALETTE palette) {
    // Null returns false, so TBitmap can call this on a palette it may not have.
    if (!palette) return false;
    delete palette;
    return true;
}

int BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case pf1bit: return 1;
        case pf4bit: return 4;
        case pf8bit: return 8;
        case pf24bit: return 24;
        case pf32bit: return 32;
        // Any other format gives 0. Allocate turns that into 24 bits, and SetPixelFormat rejects
        // it.
        default: return 0;
    }
}

std::int64_t BytesPerRow(std::int64_t width, int bitsPerPixel) {
    // Rows are padded to 32 bits. For example, width 3 at 24 bits gives (72 + 31) / 32 x 4 = 12
    // bytes.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// ---- pixel bytes

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::uint8_t* AllocatePixelBytes(std::size_t size) {
    // Size 0 allocates nothing, so data() is null for an empty buffer.
    if (size == 0) return nullptr;
    void* p = nullptr;
    // Requests of at least two 2 MiB pages are aligned to 2 MiB and rounded up; for example, 5 MiB
    // becomes 6 MiB. Both branches allocate memory that std::free can release, which FreeBytes
    // relies on.
    if (size >= 2 * kHugePage) {
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&p, kHugePage, rounded) != 0) throw std::bad_alloc();
        // The return value of madvise is ignored, so a refused hint leaves an ordinary allocation.
        madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it, small pages
    } else {
        p = std::malloc(size);
        if (!p) throw std::bad_alloc();
    }
    return static_cast<std::uint8_t*>(p);
}

}  // namespace

void TPixelBytes::FreeBytes::operator()(std::uint8_t* p) const { std::free(p); }

// With zeroed false, the contents start undefined until written.
TPixelBytes::TPixelBytes(std::size_t size, bool zeroed) : FBytes(AllocatePixelBytes(size)), FSize(size) {
    if (zeroed && size) std::memset(FBytes.get(), 0, size);
}

// No zeroing is needed because the memcpy overwrites the whole new buffer.
TPixelBytes::TPixelBytes(const TPixelBytes& other) : TPixelBytes(other.FSize, false) {
    if (FSize) std::memcpy(FBytes.get(), other.FBytes.get(), FSize);
}

TPixelBytes& TPixelBytes::operator=(const TPixelBytes& other) {
    // The copy is built first and then moved in, so a failed allocation leaves this object
    // unchanged.
    if (this != &other) *this = TPixelBytes(other);
    return *this;
}

TPixelBytes::TPixelBytes(TPixelBytes&& other) noexcept : FBytes(std::move(other.FBytes)), FSize(other.FSize) {
    // The moved-from buffer reports size 0 along with its null pointer.
    other.FSize = 0;
}

TPixelBytes& TPixelBytes::operator=(TPixelBytes&& other) noexcept {
    if (this == &other) return *this;
    FBytes = std::move(other.FBytes);
    FSize = other.FSize;
    other.FSize = 0;
    return *this;
}

bool TPixelBytes::operator==(const TPixelBytes& other) const {
    // Equality compares size and contents, and does not compare buffer identity.
    return FSize == other.FSize && (FSize == 0 || std::memcmp(FBytes.get(), other.FBytes.get(), FSize) == 0);
}

bool operator==(const TPixelBytes& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// ---- bitmap

TBitmap::TBitmap(int width, int height, TPixelFormat format) { Allocate(width, height, format); }

// Only the row padding is zeroed, so that the bitmap's bytes (and the files
// written from it) depend on the pixels alone.
TBitmap TBitmap::Unfilled(int width, int height, TPixelFormat format) {
    TBitmap b;
    b.Allocate(width, height, format, false);
    // Example: width 5 at 4 bits uses (20 + 7) / 8 = 3 bytes of a 4-byte stride, so 1 byte per row
    // is zeroed.
    const std::size_t used = std::size_t((std::int64_t(b.FWidth) * b.BitCount() + 7) / 8);
    const std::size_t stride = std::size_t(b.FStride);
    if (used < stride)
        for (int y = 0; y < b.FHeight; ++y) std::memset(b.FData.data() + std::size_t(y) * stride + used, 0, stride - used);
    return b;
}

TBitmap::TBitmap(const TBitmap& other)
    : FWidth(other.FWidth), FHeight(other.FHeight), FFormat(other.FFormat), FStride(other.FStride),
      FData(other.FData), FPalette(CopyPalette(other.FPalette)) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this == &other) return *this;
    // The new palette is copied before any field changes. The old handle is freed only after the
    // other fields have been assigned.
    HPALETTE copy = CopyPalette(other.FPalette);
    FData = other.FData;
    FWidth = other.FWidth;
    FHeight = other.FHeight;
    FFormat = other.FFormat;
    FStride = other.FStride;
    DeleteObject(FPalette);
    FPalette = copy;
    return *this;
}

TBitmap::TBitmap(TBitmap&& other) noexcept
    : FWidth(other.FWidth), FHeight(other.FHeight), FFormat(other.FFormat), FStride(other.FStride),
      FData(std::move(other.FData)), FPalette(other.FPalette) {
    // The source is left as an empty bitmap with no palette, so its destructor frees nothing.
    other.FPalette = nullptr;
    other.FWidth = other.FHeight = other.FStride = 0;
    other.FData = TPixelBytes();
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
    if (this == &other) return *this;
    // The bitmap's own palette is freed before it takes over the other's handle, which avoids a
    // leak.
    DeleteObject(FPalette);
    FWidth = other.FWidth;
    FHeight = other.FHeight;
    FFormat = other.FFormat;
    FStride = other.FStride;
    FData = std::move(other.FData);
    FPalette = other.FPalette;
    other.FPalette = nullptr;
    other.FWidth = other.FHeight = other.FStride = 0;
    other.FData = TPixelBytes();
    return *this;
}

TBitmap::~TBitmap() { DeleteObject(FPalette); }

void TBitmap::Allocate(int width, int height, TPixelFormat format, bool zeroed) {
    int bits = BitsPerPixel(format);
    // Unknown formats fall back to 24 bits instead of failing.
    if (bits == 0) {
        format = pf24bit;
        bits = 24;
    }
    // A width or height of 0 passes and gives a bitmap with no pixel bytes.
    if (width < 0 || height < 0) throw EInvalidGraphic(kInvalidBitmap);
    if (width > kMaxDimension || height > kMaxDimension) throw EInvalidGraphic(kBitmapTooLarge);
    std::int64_t stride = BytesPerRow(width, bits);
    // The product is computed in 64 bits from the padded stride, so the check sees the real byte
    // count before anything is allocated.
    if (stride * height > kMaxPixelBytes) throw EOutOfMemory(kBitmapTooLarge);
    FWidth = width;
    FHeight = height;
    FFormat = format;
    FStride = int(stride);
    FData = TPixelBytes(std::size_t(stride * height), zeroed);
}

void TBitmap::SetSize(int width, int height) {
    if (width == FWidth && height == FHeight) return;
    // The full copy keeps the old pixels and palette alive while Allocate replaces FData. The
    // palette itself is not touched by Allocate.
    TBitmap old(*this);
    Allocate(width, height, FFormat);
    int rows = std::min(FHeight, old.FHeight);
    // Only the overlapping top-left part is copied. The shorter stride bounds each row, so a
    // narrower bitmap drops the right-hand pixels.
    std::size_t bytes = std::size_t(std::min(FStride, old.FStride));
    for (int y = 0; y < rows; ++y) std::memcpy(ScanLine(y), old.ScanLine(y), bytes);
}

std::uint8_t* TBitmap::ScanLine(int row) {
    // Row 0 is the first row in memory. SaveToStream writes it last, because BMP rows run
    // bottom-up.
    if (row < 0 || row >= FHeight) throw EInvalidGraphicOperation(kScanLineRange);
    return FData.data() + std::size_t(row) * std::size_t(FStride);
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= FHeight) throw EInvalidGraphicOperation(kScanLineRange);
    return FData.data() + std::size_t(row) * std::size_t(FStride);
}

void TBitmap::SetPalette(HPALETTE palette) {
    // The handle passed in is copied, so the caller keeps and must free its own handle.
    HPALETTE copy = CopyPalette(palette);
    DeleteObject(FPalette);
    FPalette = copy;
}

HPALETTE TBitmap::ReleasePalette() {
    // Ownership passes to the caller, who must call DeleteObject on the returned handle.
    HPALETTE p = FPalette;
    FPalette = nullptr;
    return p;
}

std::vector<TPaletteEntry> TBitmap::PaletteEntries() const {
    return FPalette ? FPalette->Entries : std::vector<TPaletteEntry>{};
}

void TBitmap::SetPaletteEntries(const std::vector<TPaletteEntry>& entries) {
    DeleteObject(FPalette);
    // An empty vector removes the palette rather than creating a zero-entry one.
    FPalette = entries.empty() ? nullptr : CreatePalette(entries.data(), int(entries.size()));
}

TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || x >= FWidth) throw EInvalidGraphicOperation(kScanLineRange);
    // The y coordinate is range-checked inside ScanLine.
    const std::uint8_t* row = ScanLine(y);
    int bits = BitCount();
    if (bits >= 24) {
        const std::uint8_t* p = row + x * (bits / 8);
        // True-colour pixels are stored blue, green, red, with alpha fourth at 32 bits.
        return RGBColor(p[2], p[1], p[0]);
    }
    int index = GetIndex(row, x, bits);
    // With no palette, or an index past its end, the pixel reads as clBlack.
    if (!FPalette || index >= int(FPalette->Entries.size())) return clBlack;
    const TPaletteEntry& e = FPalette->Entries[std::size_t(index)];
    return RGBColor(e.peRed, e.peGreen, e.peBlue);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || x >= FWidth) throw EInvalidGraphicOperation(kScanLineRange);
    std::uint8_t* row = ScanLine(y);
    int bits = BitCount();
    if (bits >= 24) {
        std::uint8_t* p = row + x * (bits / 8);
        p[0] = GetBValue(color);
        p[1] = GetGValue(color);
        p[2] = GetRValue(color);
        // At 32 bits, every set pixel becomes fully opaque.
        if (bits == 32) p[3] = 0xFF;
        return;
    }
    // Without a palette, the default palette for the depth chooses the index but is not attached,
    // so Pixel will then read clBlack. A new NearestColor is built on each call, so no cache
    // survives between calls.
    std::vector<TPaletteEntry> pal = FPalette ? FPalette->Entries : DefaultPalette(bits);
    NearestColor nearest(pal);
    PutIndex(row, x, bits, nearest(GetRValue(color), GetGValue(color), GetBValue(color)));
}

// Indexed to true colour expands through the palette; true colour to indexed
// maps every pixel to the nearest colour of the bitmap's palette when it fits
// the new depth, else of a fixed palette for that depth (black and white,
// the 16 VGA colours, or a 6 x 6 x 6 cube with 40 greys).
void TBitmap::SetPixelFormat(TPixelFormat format) {
    int newBits = BitsPerPixel(format);
    // An unsupported format throws even when it equals the current one.
    if (newBits == 0) throw EInvalidGraphic("像素格式不支持");
    if (format == FFormat) return;
    TBitmap old(*this);
    int oldBits = old.BitCount();
    std::vector<TPaletteEntry> oldPal = old.PaletteEntries();
    Allocate(FWidth, FHeight, format);
    if (newBits >= 24) {
        // True colour needs no palette, so the old palette is freed.
        DeleteObject(FPalette);
        FPalette = nullptr;
        for (int y = 0; y < FHeight; ++y) {
            const std::uint8_t* src = old.ScanLine(y);
            std::uint8_t* dst = ScanLine(y);
            for (int x = 0; x < FWidth; ++x) {
                // Alpha is taken from the source only when the source is 32-bit; otherwise it is
                // 255.
                std::uint8_t b, g, r, a = 0xFF;
                if (oldBits >= 24) {
                    const std::uint8_t* p = src + x * (oldBits / 8);
                    b = p[0];
                    g = p[1];
                    r = p[2];
                    if (oldBits == 32) a = p[3];
                } else {
                    int i = GetIndex(src, x, oldBits);
                    // An index past the old palette reads as the all-zero entry, which is black.
                    TPaletteEntry e = i < int(oldPal.size()) ? oldPal[std::size_t(i)] : TPaletteEntry{};
                    r = e.peRed;
                    g = e.peGreen;
                    b = e.peBlue;
                }
                std::uint8_t* q = dst + x * (newBits / 8);
                q[0] = b;
                q[1] = g;
                q[2] = r;
                if (newBits == 32) q[3] = a;
            }
        }
        return;
    }
    std::vector<TPaletteEntry> pal =
        (!oldPal.empty() && oldPal.size() <= (std::size_t(1) << newBits)) ? oldPal : DefaultPalette(newBits);
    SetPaletteEntries(pal);
    NearestColor nearest(pal);
    for (int y = 0; y < FHeight; ++y) {
        const std::uint8_t* src = old.ScanLine(y);
        std::uint8_t* dst = ScanLine(y);
        for (int x = 0; x < FWidth; ++x) {
            int index;
            if (oldBits >= 24) {
                const std::uint8_t* p = src + x * (oldBits / 8);
                index = nearest(p[2], p[1], p[0]);
            } else {
                int i = GetIndex(src, x, oldBits);
                // Equal sizes here mean the old palette was kept, so in-range indices carry over
                // unchanged. Other indices are remapped through their old colour.
                if (pal.size() == oldPal.size() && i < int(pal.size())) {
                    index = i;
                } else {
                    TPaletteEntry e = i < int(oldPal.size()) ? oldPal[std::size_t(i)] : TPaletteEntry{};
                    index = nearest(e.peRed, e.peGreen, e.peBlue);
                }
            }
            PutIndex(dst, x, newBits, index);
        }
    }
}

// ---- BMP files
//
// Layout read and written (little-endian):
//   file header, 14 bytes: "BM", u32 file size, u16 0, u16 0, u32 offset of the pixels
//   info header: u32 size (12 for the old core header, 40, 52, 56, 108 or 124),
//     core: u16 width, u16 height, u16 planes, u16 bits
//     others: i32 width, i32 height (negative: rows top-down), u16 planes,
//     u16 bits, u32 compression (0 none, 1 RLE8, 2 RLE4, 3 bit fields,
//     6 bit fields with alpha), u32 image size, i32 x and y pixels per metre,
//     u32 colours used, u32 colours important, then from 52 bytes on the
//     red, green, blue (and from 56 alpha) masks
//   bit-field masks (12 bytes) after a 40-byte header with compression 3
//   colour table: 4 bytes per entry (3 in core files), blue, green, red, 0
//   pixel rows, bottom-up unless the height is negative, padded to 4 bytes.
// Real files get the image size and the colour count wrong, and some put the
// pixels at an offset of 0; the reader trusts only what it can check.
// 16-bit and bit-field pictures are read as 24 bits, 32-bit ones keep their
// alpha only when a mask names it.

void TBitmap::LoadFromStream(TStream& stream) {
    // All file offsets count from this position, so a BMP embedded inside a larger stream loads as
    // well.
    std::int64_t start = stream.Position();
    std::int64_t available = stream.Size() - start;
    // 26 bytes is the file header plus the smallest (core) info header.
    if (available < 14 + 12) throw EInvalidGraphic(kInvalidBitmap);
    // Read the headers and the colour table area first; the pixels follow.
    std::uint8_t fh[14];
    stream.ReadBuffer(fh, 14);
    if (fh[0] != 'B' || fh[1] != 'M') throw EInvalidGraphic(kInvalidBitmap);
    std::uint32_t offBits = U32(fh + 10);
    std::uint8_t sizeBytes[4];
    stream.ReadBuffer(sizeBytes, 4);
    std::uint32_t headerSize = U32(sizeBytes);
    bool core = headerSize == 12;
    if (!core && (headerSize < 40 || headerSize > 124)) throw EInvalidGraphic(kInvalidBitmap);
    // The whole info header must lie inside the stream before it is read.
    if (std::int64_t(14) + headerSize > available) throw EInvalidGraphic(kInvalidBitmap);
    std::vector<std::uint8_t> ih(headerSize);
    std::memcpy(ih.data(), sizeBytes, 4);
    stream.ReadBuffer(ih.data() + 4, headerSize - 4);

    std::int64_t width, height;
    int bits;
    std::uint32_t compression = 0, colorsUsed = 0;
    if (core) {
        width = U16(&ih[4]);
        height = U16(&ih[6]);
        bits = U16(&ih[10]);
    } else {
        // The values are read as signed, because a negative height marks a top-down picture.
        width = std::int32_t(U32(&ih[4]));
        height = std::int32_t(U32(&ih[8]));
        bits = U16(&ih[14]);
        compression = U32(&ih[16]);
        colorsUsed = U32(&ih[32]);
    }
    bool topDown = height < 0;
    // The negation happens in 64 bits, so even the most negative 32-bit height cannot overflow.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        throw EInvalidGraphic(kInvalidBitmap);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw EInvalidGraphic(kInvalidBitmap);
    bool rle = compression == 1 || compression == 2;
    // RLE8 needs 8 bits and RLE4 needs 4 bits. Bit fields need 16 or 32 bits. Codes 4 and 5, and
    // anything above 6, are refused.
    if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
        ((compression == 3 || compression == 6) && bits != 16 && bits != 32) || compression > 6 ||
        compression == 4 || compression == 5)
        throw EInvalidGraphic(kInvalidBitmap);
    // Run-length pictures are only accepted bottom-up.
    if (rle && topDown) throw EInvalidGraphic(kInvalidBitmap);

    // Channel masks.
    std::uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    std::int64_t afterHeader = 14 + headerSize;
    if (compression == 3 || compression == 6) {
        // Headers of 52 bytes or more carry the masks inline. A 40-byte header is followed by 12
        // mask bytes, or 16 with alpha.
        if (headerSize >= 52) {
            rMask = U32(&ih[40]);
            gMask = U32(&ih[44]);
            bMask = U32(&ih[48]);
            if (headerSize >= 56) aMask = U32(&ih[52]);
        } else {
            int n = compression == 6 ? 16 : 12;
            if (afterHeader + n > available) throw EInvalidGraphic(kInvalidBitmap);
            std::uint8_t m[16];
            stream.ReadBuffer(m, n);
            rMask = U32(m);
            gMask = U32(m + 4);
            bMask = U32(m + 8);
            if (n == 16) aMask = U32(m + 12);
            afterHeader += n;
        }
    } else if (bits == 16) {
        // Without masks, 16-bit pixels default to 5-5-5. 32-bit pixels get no alpha mask, so they
        // load as 24 bits.
        rMask = 0x7C00;
        gMask = 0x03E0;
        bMask = 0x001F;
    } else if (bits == 32) {
        rMask = 0x00FF0000;
        gMask = 0x0000FF00;
        bMask = 0x000000FF;
    }

    // Colour table.
    std::vector<TPaletteEntry> pal;
    if (bits <= 8) {
        // A colour count of 0 means a full table. Larger counts are clamped; for example, 300 at 8
        // bits becomes 256.
        std::int64_t count = colorsUsed == 0 ? (std::int64_t(1) << bits) : std::int64_t(colorsUsed);
        count = std::min<std::int64_t>(count, std::int64_t(1) << bits);
        int entrySize = core ? 3 : 4;
        std::int64_t tableEnd = afterHeader + count * entrySize;
        if (offBits >= afterHeader && std::int64_t(offBits) < tableEnd)
            count = (std::int64_t(offBits) - afterHeader) / entrySize;
        if (afterHeader + count * entrySize > available) throw EInvalidGraphic(kInvalidBitmap);
        std::vector<std::uint8_t> table(std::size_t(count * entrySize));
        stream.ReadBuffer(table.data(), std::int64_t(table.size()));
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t* e = &table[std::size_t(i * entrySize)];
            pal.push_back({e[2], e[1], e[0], 0});
        }
        afterHeader += count * entrySize;
        // A file with no colour entries gets the fixed palette for its depth.
        if (pal.empty()) pal = DefaultPalette(bits);
    }

    // The pixel offset is trusted only if it lies between the end of the table and the end of the
    // stream. Otherwise the pixels are taken to start right after the table, which covers an
    // offset of 0.
    std::int64_t pixelStart = (offBits >= afterHeader && offBits < available) ? std::int64_t(offBits) : afterHeader;
    std::int64_t srcStride = BytesPerRow(width, bits);
    std::int64_t pixelBytes = available - pixelStart;
    // Uncompressed pixels need every full row to be present. RLE data reads whatever remains,
    // capped at kMaxPixelBytes.
    if (!rle && srcStride * height > pixelBytes) throw EInvalidGraphic(kInvalidBitmap);
    if (rle) pixelBytes = std::min<std::int64_t>(pixelBytes, kMaxPixelBytes);
    else pixelBytes = srcStride * height;
    std::vector<std::uint8_t> src(static_cast<std::size_t>(pixelBytes));
    // Reading the table moved the stream, so this seek returns to the pixels relative to start.
    stream.SetPosition(start + pixelStart);
    stream.ReadBuffer(src.data(), pixelBytes);

    TPixelFormat format = bits == 1 ? pf1bit : bits == 4 ? pf4bit : bits == 8 ? pf8bit
                          : (bits == 32 && aMask) ? pf32bit : pf24bit;
    TBitmap result(int(width), int(height), format);
    if (bits <= 8) result.SetPaletteEntries(pal);

    auto destRow = [&](std::int64_t fileRow) {
        // File row 0 is the bottom row unless the file is top-down.
        return result.ScanLine(int(topDown ? fileRow : height - 1 - fileRow));
    };
    if (rle) {
        // Run-length pixels: runs, end of line (0 0), end of picture (0 1),
        // delta (0 2 dx dy) and absolute runs (0 n ...), padded to 16 bits.
        std::int64_t x = 0, row = 0, i = 0, n = std::int64_t(src.size());
        auto put = [&](int index) {
            // Pixels outside the bitmap are dropped, but x still advances, so later runs stay
            // aligned.
            if (x < width && row < height) PutIndex(destRow(row), int(x), bits, index);
            ++x;
        };
        while (i + 1 < n && row < height) {
            // Each RLE record is read as a pair of bytes: a count, then a value or an escape code.
            int count = src[std::size_t(i)], value = src[std::size_t(i + 1)];
            i += 2;
            if (count > 0) {
                for (int k = 0; k < count && x < width; ++k)
                    put(bits == 8 ? value : ((k & 1) ? (value & 0x0F) : (value >> 4)));
            } else if (value == 0) {
                x = 0;
                ++row;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                // A delta with its two bytes missing ends decoding, as does a truncated absolute
                // run.
                if (i + 1 >= n) break;
                x += src[std::size_t(i)];
                row += src[std::size_t(i + 1)];
                i += 2;
            } else {
                std::int64_t bytes = bits == 8 ? value : (value + 1) / 2;
                if (i + bytes > n) break;
                for (int k = 0; k < value; ++k) {
                    int index = bits == 8 ? src[std::size_t(i + k)]
                                          : ((k & 1) ? (src[std::size_t(i + k / 2)] & 0x0F) : (src[std::size_t(i + k / 2)] >> 4));
                    if (x < width) put(index); else ++x;
                }
                // Absolute runs are padded to 16 bits. For example, RLE4 with 5 pixels takes 3
                // bytes plus 1 pad byte.
                i += bytes + (bytes & 1);
            }
        }
    } else if (bits <= 8 || bits == 24) {
        // File rows and bitmap rows share the same 4-byte padding, so each row is copied whole,
        // padding included.
        std::size_t rowBytes = std::size_t(BytesPerRow(width, bits));
        for (std::int64_t r = 0; r < height; ++r)
            std::memcpy(destRow(r), &src[std::size_t(r * srcStride)], rowBytes);
        if (bits <= 8) {
            // Indices beyond a short colour table stay as they are; Pixel()
            // reads them as black.
        }
    } else {
        MaskChannel rc(rMask), gc(gMask), bc(bMask), ac(aMask);
        // 16-bit and mask pictures are rebuilt as 24 bits, or as 32 bits when an alpha mask
        // exists, in blue, green, red order.
        int outBytes = format == pf32bit ? 4 : 3;
        for (std::int64_t r = 0; r < height; ++r) {
            const std::uint8_t* s = &src[std::size_t(r * srcStride)];
            std::uint8_t* d = destRow(r);
            for (std::int64_t x = 0; x < width; ++x) {
                std::uint32_t v = bits == 16 ? U16(s + x * 2) : U32(s + x * 4);
                std::uint8_t* q = d + x * outBytes;
                q[0] = bc.Get(v);
                q[1] = gc.Get(v);
                q[2] = rc.Get(v);
                if (outBytes == 4) q[3] = ac.Get(v);
            }
        }
    }
    *this = std::move(result);
}

void TBitmap::SaveToStream(TStream& stream) const {
    // An empty bitmap cannot be written and throws.
    if (Empty()) throw EInvalidGraphic(kInvalidBitmap);
    int bits = BitCount();
    std::vector<TPaletteEntry> pal;
    if (bits <= 8) {
        pal = PaletteEntries();
        if (pal.empty()) pal = DefaultPalette(bits);
        // Indexed bitmaps always get a colour table, the default one if they have no palette, cut
        // to at most 2^bits entries.
        pal.resize(std::min<std::size_t>(pal.size(), std::size_t(1) << bits));
    }
    std::uint32_t tableBytes = std::uint32_t(pal.size() * 4);
    // The pixels follow a 54-byte header plus the table. An 8-bit picture with 256 entries puts
    // them at 1078.
    std::uint32_t offBits = 14 + 40 + tableBytes;
    std::uint32_t imageBytes = std::uint32_t(FStride) * std::uint32_t(FHeight);
    std::vector<std::uint8_t> head;
    auto u16 = [&](std::uint16_t v) { AppendLE16(head, v); };
    auto u32 = [&](std::uint32_t v) { AppendLE32(head, v); };
    head.push_back('B');
    head.push_back('M');
    u32(offBits + imageBytes);
    u16(0);
    u16(0);
    u32(offBits);
    u32(40);
    u32(std::uint32_t(FWidth));
    // The height is written positive, so readers expect rows bottom-up, which matches the loop
    // below.
    u32(std::uint32_t(FHeight));
    u16(1);
    u16(std::uint32_t(bits));
    u32(0);
    u32(imageBytes);
    // 3780 pixels per metre is the value written for both axes.
    u32(3780);  // 96 dots per inch
    u32(3780);
    // The colours-used field is the exact table length, so readers need not assume 2^bits entries.
    u32(std::uint32_t(pal.size()));
    u32(0);
    for (const auto& e : pal) {
        head.push_back(e.peBlue);
        head.push_back(e.peGreen);
        head.push_back(e.peRed);
        head.push_back(0);
    }
    stream.WriteBuffer(head.data(), std::int64_t(head.size()));
    // The rows are written with their padding, last row first.
    for (int y = FHeight - 1; y >= 0; --y) stream.WriteBuffer(ScanLine(y), FStride);
}

void TBitmap::LoadFromFile(const std::string& path) {
    TFileStream f(path, fmOpenRead);
    LoadFromStream(f);
}

void TBitmap::SaveToFile(const std::string& path) const {
    TAtomicFileStream f(path);
    SaveToStream(f);
    // Commit is reached only when SaveToStream returns, so a throw while writing skips it.
    f.Commit();
}

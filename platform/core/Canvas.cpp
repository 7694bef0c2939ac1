/*
 * Implements nearest-pixel stretching onto 32-bit bitmaps and the canvas operations built on it.
 * Each drawing method either fills rows of FBitmap directly or hands rectangles to StretchBlit32,
 * and then calls Changed, which fires OnChange. FBitmap is created as pf32bit and every pixel path
 * here writes four-byte blue, green, red, alpha cells with alpha 255. FToken lives exactly as long
 * as the canvas, so handles that hold it weakly report when the canvas is gone.
 */
#include "platform/core/Canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

const char* kNot32Bit = "画布须为 32 位位图";

struct TBGRA {
    std::uint8_t B, G, R, A;
};

TBGRA FromColor(TColor color) { return {GetBValue(color), GetGValue(color), GetRValue(color), 255}; }

// Every index's colour as the canvas stores it; past the palette, black.
std::vector<TBGRA> IndexColors(const TBitmap& source) {
    // The table has one entry per possible index (2, 16 or 256), so any index read from the pixels
    // is in range. Indices past the palette keep opaque black.
    std::vector<TBGRA> colors(std::size_t(1) << source.BitCount(), TBGRA{0, 0, 0, 255});
    const std::vector<TPaletteEntry> palette = source.PaletteEntries();
    for (std::size_t i = 0; i < colors.size() && i < palette.size(); ++i)
        colors[i] = {palette[i].peBlue, palette[i].peGreen, palette[i].peRed, 255};
    return colors;
}

int IndexAt(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
        // Pixels start at the high bit: x = 10 is byte 1, shifted by 7 - 2 = 5.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        // An even x takes the high nibble and an odd x the low one.
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default: return row[x];
    }
}

// The source coordinate under the centre of destination pixel d of a span
// of destSize pixels stretched from sourceSize pixels.
int SourceAt(int d, int destSize, int sourceStart, int sourceSize) {
    // A 2-pixel span stretched to 4 gives d = 0..3 → (1,3,5,7)·2/8 → 0,0,1,1. The arithmetic is
    // 64-bit so that (2d+1)·sourceSize cannot overflow.
    return sourceStart + int((2 * std::int64_t(d) + 1) * sourceSize / (2 * std::int64_t(destSize)));
}

void Require32Bit(const TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf32bit) throw EInvalidGraphicOperation(kNot32Bit);
}

}  // namespace

void StretchBlit32(TBitmap& dest, const TRect& destRect, const TBitmap& source, const TRect& sourceRect,
                   const TBitmap* mask, TPoint maskOrigin) {
    Require32Bit(dest);
    const int dw = destRect.Width(), dh = destRect.Height();
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    // Degenerate rectangles are rejected before clipping, so a negative width never reaches
    // SourceAt.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || source.Empty()) return;
    const int x0 = std::max(destRect.Left, 0), x1 = std::min(destRect.Right, dest.Width());
    const int y0 = std::max(destRect.Top, 0), y1 = std::min(destRect.Bottom, dest.Height());
    if (x0 >= x1 || y0 >= y1) return;

    // The mask is copied so that converting it to 1 bit never changes the caller's bitmap.
    TBitmap maskBits;
    if (mask && !mask->Empty()) {
        maskBits = *mask;
        if (maskBits.PixelFormat() != pf1bit) maskBits.SetPixelFormat(pf1bit);
    }
    const bool masked = !maskBits.Empty();

    // Source column of each visible destination column; -1 outside the source.
    std::vector<int> columns(std::size_t(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        const int sx = SourceAt(x - destRect.Left, dw, sourceRect.Left, sw);
        // sourceRect may reach past the source bitmap; those columns are marked -1 and leave the
        // destination untouched.
        columns[std::size_t(x - x0)] = sx >= 0 && sx < source.Width() ? sx : -1;
    }
    const int bits = source.BitCount();
    // The palette is resolved once, not once per pixel.
    const std::vector<TBGRA> colors = bits <= 8 ? IndexColors(source) : std::vector<TBGRA>();
    for (int y = y0; y < y1; ++y) {
        const int sy = SourceAt(y - destRect.Top, dh, sourceRect.Top, sh);
        if (sy < 0 || sy >= source.Height()) continue;
        const std::uint8_t* src = source.ScanLine(sy);
        // The mask row follows the source row's offset within sourceRect, so the mask stretches
        // together with the source.
        const int my = maskOrigin.Y + (sy - sourceRect.Top);
        const std::uint8_t* maskRow = masked && my >= 0 && my < maskBits.Height() ? maskBits.ScanLine(my) : nullptr;
        // This cast is valid only because Require32Bit confirmed four bytes per destination pixel.
        auto* dst = reinterpret_cast<TBGRA*>(dest.ScanLine(y)) + x0;
        for (int x = x0; x < x1; ++x, ++dst) {
            const int sx = columns[std::size_t(x - x0)];
            if (sx < 0) continue;
            if (maskRow) {
                const int mx = maskOrigin.X + (sx - sourceRect.Left);
                if (mx >= 0 && mx < maskBits.Width() && IndexAt(maskRow, mx, 1)) continue;
            }
            if (bits <= 8) {
                *dst = colors[std::size_t(IndexAt(src, sx, bits))];
            } else {
                // For 24- and 32-bit sources, the first three bytes are blue, green, red. Source
                // alpha is dropped and the result is forced opaque.
                const std::uint8_t* p = src + std::size_t(sx) * std::size_t(bits / 8);
                *dst = {p[0], p[1], p[2], 255};
            }
        }
    }
}

// ---- TCanvas

TCanvas::TCanvas() : FBitmap(0, 0, pf32bit), FToken(std::make_shared<int>(0)) {}

// The delegated constructor has already made a 0×0 pf32bit bitmap and the token, so SetSize only
// fills in pixels.
TCanvas::TCanvas(int width, int height) : TCanvas() { SetSize(width, height); }

TCanvas::~TCanvas() = default;

void TCanvas::SetSize(int width, int height) {
    // The old size decides which pixels are new. TBitmap::SetSize zeroes them, which would give
    // alpha 0.
    const int oldWidth = Width(), oldHeight = Height();
    FBitmap.SetSize(width, height);
    const TBGRA black{0, 0, 0, 255};
    for (int y = 0; y < Height(); ++y) {
        auto* row = reinterpret_cast<TBGRA*>(FBitmap.ScanLine(y));
        // Resizing 2×2 to 3×3 fills rows 0–1 from x = 2 and row 2 from x = 0.
        const int from = y < oldHeight ? std::min(oldWidth, Width()) : 0;
        std::fill(row + from, row + Width(), black);
    }
}

TColor TCanvas::Pixel(int x, int y) const { return FBitmap.Pixel(x, y); }

void TCanvas::SetPixel(int x, int y, TColor color) {
    FBitmap.SetPixel(x, y, color);
    Changed();
}

void TCanvas::FillRect(const TRect& rect) {
    const int x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, Width());
    const int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, Height());
    const TBGRA color = FromColor(BrushColor);
    // The x0 < x1 test stops std::fill from running on a reversed range when the rectangle lies
    // wholly outside.
    for (int y = y0; y < y1 && x0 < x1; ++y) {
        auto* row = reinterpret_cast<TBGRA*>(FBitmap.ScanLine(y));
        std::fill(row + x0, row + x1, color);
    }
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
    // Copying within one canvas reads from a snapshot, so overlapping rectangles never read pixels
    // this call has already written.
    if (&source == this) {
        const TBitmap copy(FBitmap);
        StretchBlit32(FBitmap, dest, copy, sourceRect);
    } else {
        StretchBlit32(FBitmap, dest, source.FBitmap, sourceRect);
    }
    Changed();
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    // Draws at the bitmap's own size, i.e. a one-to-one StretchDraw.
    StretchDraw(TRect(x, y, x + bitmap.Width(), y + bitmap.Height()), bitmap);
}

void TCanvas::StretchDraw(const TRect& rect, const TBitmap& bitmap) {
    StretchBlit32(FBitmap, rect, bitmap, TRect(0, 0, bitmap.Width(), bitmap.Height()));
    Changed();
}

void TCanvas::MaskedStretchDraw(const TRect& rect, const TBitmap& source, const TRect& sourceRect,
                                const TBitmap& mask, TPoint maskOrigin) {
    StretchBlit32(FBitmap, rect, source, sourceRect, &mask, maskOrigin);
    Changed();
}

// Both arguments are ignored.
HPALETTE TCanvas::SelectPalette(HPALETTE, bool) { return nullptr; }

void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

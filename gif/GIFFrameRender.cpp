// A frame turned into something that can be shown (the bitmap cache and
// its transparency mask), drawn on a canvas, and the two frame operations
// of the optimiser: Crop and Merge.
#include <algorithm>
#include <cstring>

#include "gif/GIFImage.h"

namespace {

// The transparency mask while it is built: one bit a pixel, the most
// significant bit of a byte the leftmost pixel, rows top to bottom, each
// padded to 16 bits; a set bit is a see-through pixel.
class TMaskBuffer {
public:
    // Each row's stride is the width rounded up to 16 bits, in bytes: width 20 gives (20+15)/16*2
    // = 4 bytes. A 0 by 0 buffer holds nothing and is used when no mask is due.
    TMaskBuffer(int width, int height)
        : FWidth(width), FHeight(height), FStride((std::size_t(width) + 15) / 16 * 2),
          FBits(FStride * std::size_t(height), 0) {}
    void Set(int x, int y) {
        // Pixel x lands in byte x/8 under bit 0x80 >> (x%8); x = 10 goes to byte 1, bit 0x20.
        FBits[std::size_t(y) * FStride + std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
        FAny = true;
    }
    bool Any() const { return FAny; }
    // A monochrome bitmap of the mask (black 0, white 1).
    std::unique_ptr<TBitmap> MakeBitmap() const {
        std::unique_ptr<TBitmap> mask(new TBitmap(FWidth, FHeight, pf1bit));
        mask->SetPaletteEntries({{0, 0, 0, 0}, {255, 255, 255, 0}});
        // Copies no more than the shorter of the two row lengths, so a difference in row padding
        // cannot overrun either buffer.
        const std::size_t bytes = std::min<std::size_t>(FStride, std::size_t(mask->BytesPerLine()));
        for (int y = 0; y < FHeight; ++y) std::memcpy(mask->ScanLine(y), &FBits[std::size_t(y) * FStride], bytes);
        return mask;
    }

private:
    int FWidth;
    int FHeight;
    std::size_t FStride;
    std::vector<std::uint8_t> FBits;
    bool FAny = false;
};

// The 256 colours a frame's pixel values stand for; past the table, black.
void ColorsOf(TGIFColorMap* map, TGIFColor (&colors)[256]) {
    const int count = map ? map->Count() : 0;
    // With no map, count is 0 and all 256 entries are black.
    for (int i = 0; i < 256; ++i) colors[i] = i < count ? map->Data()[i] : TGIFColor();
}

bool Intersect(const TRect& a, const TRect& b, TRect& result) {
    result = TRect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom));
    // Rectangles that only touch or do not overlap give an empty result and false.
    return result.Left < result.Right && result.Top < result.Bottom;
}

}  // namespace

// ---- the bitmap cache

void TGIFSubImage::RenderProgress(gifbase::TProgressStage stage, int percent, bool redraw) {
    if (FImage) FImage->Progress(this, stage, percent, redraw, TRect(), sProgressRendering);
}

void TGIFSubImage::EndRendering(bool completed) {
    if (!FImage) return;
    // Asks for a redraw only when the palette was modified during rendering.
    RenderProgress(gifbase::psEnding, completed ? 100 : 0, FImage->PaletteModified);
    if (FImage->PaletteModified) FImage->Changed(this);
}

TBitmap* TGIFSubImage::GetBitmap() {
    // The cached bitmap is returned when present. An empty frame with no cache answers nullptr
    // without rendering.
    if (FBitmap || GetEmpty()) return FBitmap.get();
    RenderProgress(gifbase::psStarting, 0, false);
    try {
        FBitmap = FImage && FImage->GetDoDither() ? DoGetDitherBitmap() : DoGetBitmap();
    } catch (const gifbase::EAbort&) {
        EndRendering(false);
        return nullptr;
    } catch (...) {
        EndRendering(false);
        throw;
    }
    EndRendering(true);
    return FBitmap.get();
}

void TGIFSubImage::SetBitmap(TBitmap* value) {
    FreeBitmap();
    // A null value only drops the cache.
    if (value) Assign(value);
}

void TGIFSubImage::NewBitmap() {
    FreeBitmap();
    FBitmap.reset(new TBitmap);
}

void TGIFSubImage::SetHasBitmap(bool value) {
    if (value)
        GetBitmap();
    else
        FreeBitmap();
}

bool TGIFSubImage::HasMask() {
    // The mask is made only as a side effect of rendering, so a stale mask on a transparent frame
    // forces a fresh render.
    if (FMaskStale && HasTransparency()) {
        FreeBitmap();
        GetBitmap();
    }
    return FTransparencyMask != nullptr;
}

void TGIFSubImage::AssignTo(TObject* dest) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        TBitmap* rendered = GetBitmap();
        // When rendering gave nothing, the destination is reset to an empty bitmap.
        if (rendered)
            bitmap->Assign(*rendered);
        else
            *bitmap = TBitmap();
        return;
    }
    TGIFItem::AssignTo(dest);
}

// Rows are copied whole into an 8-bit bitmap with the frame's palette; the
// see-through pixels go into the mask in the same pass, when the mask is
// due. A frame whose rendering fails keeps its mask due.
std::unique_ptr<TBitmap> TGIFSubImage::DoGetBitmap() {
    std::unique_ptr<TBitmap> result(new TBitmap);
    // An empty frame gets a blank bitmap of its size with its palette, and no mask work is done.
    if (GetEmpty()) {
        *result = TBitmap(Width(), Height(), pf8bit);
        result->SetPalette(GetPalette());
        return result;
    }
    // A mask is built only when it is due, the frame is transparent and no mask exists yet. The
    // due flag is cleared now and restored below if rendering throws.
    const bool masking = FMaskStale && HasTransparency() && !FTransparencyMask;
    FMaskStale = false;
    try {
        TDIBWriter writer(*result, GetPalette(), Height(), Width(), pf8bit);
        const int transparent = TransparentIndex();
        TMaskBuffer mask(masking ? Width() : 0, masking ? Height() : 0);
        const std::size_t width = std::size_t(Width());
        for (int y = 0; y < Height(); ++y) {
            // Progress is reported every 32 rows: row 64 of 200 reports MulDiv(64, 100, 200) = 32.
            if (y % 32 == 0) RenderProgress(gifbase::psRunning, MulDiv(y, 100, Height()), false);
            const std::uint8_t* src = FData.get() + std::size_t(y) * width;
            std::memcpy(writer.RowAddress(y), src, width);
            if (!masking) continue;
            for (std::size_t x = 0; x < width; ++x)
                if (src[x] == transparent) mask.Set(int(x), y);
        }
        writer.StoreIntoBitmap();
        // A mask is stored only if at least one pixel matched. Otherwise FTransparencyMask stays
        // null and HasMask answers false.
        if (mask.Any()) FTransparencyMask = mask.MakeBitmap();
    } catch (...) {
        FMaskStale = FMaskStale || masking;
        throw;
    }
    return result;
}

// Floyd-Steinberg onto the web palette, row by row in serpentine order. A
// see-through pixel keeps the fill index (the web colour nearest to the
// transparent entry) and is passed over by the ditherer as a pixel without
// error of its own.
std::unique_ptr<TBitmap> TGIFSubImage::DoGetDitherBitmap() {
    std::unique_ptr<TBitmap> result(new TBitmap);
    if (GetEmpty()) {
        *result = TBitmap(Width(), Height(), pf8bit);
        result->SetPalette(GetPalette());
        return result;
    }
    const bool masking = FMaskStale && HasTransparency() && !FTransparencyMask;
    FMaskStale = false;
    try {
        HPALETTE palette = GetPalette();
        TNetscapeColorLookup lookup(palette);
        TFloydSteinbergDitherer ditherer(Width(), &lookup);
        TDIBWriter writer(*result, palette, Height(), Width(), pf8bit);
        TGIFColor colors[256];
        ColorsOf(ActiveColorMap(), colors);
        // -1 matches no byte value, so without masking every pixel is dithered.
        const int transparent = masking ? TransparentIndex() : -1;
        std::uint8_t fill = 0;
        if (masking) {
            // The transparent index reads from the 256-entry copy, so an index past the table
            // gives black.
            TGIFColor c = colors[transparent];
            fill = lookup.NearestIndex(c.Red, c.Green, c.Blue);
        }
        TMaskBuffer mask(masking ? Width() : 0, masking ? Height() : 0);
        const int width = Width();
        for (int y = 0; y < Height(); ++y) {
            if (y % 32 == 0) RenderProgress(gifbase::psRunning, MulDiv(y, 100, Height()), false);
            const std::uint8_t* src = FData.get() + std::size_t(y) * std::size_t(width);
            auto* dst = static_cast<std::uint8_t*>(writer.RowAddress(y));
            // The row is pre-filled so that pixels the ditherer skips hold the fill index.
            if (masking) std::memset(dst, fill, std::size_t(width));
            // Each column comes from ditherer.Column(), which moves on after every DitherPixel or
            // SkipPixel. The row ends once it leaves 0..width-1.
            for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
                if (src[x] == transparent) {
                    mask.Set(x, y);
                    ditherer.SkipPixel();
                    continue;
                }
                const TGIFColor& c = colors[src[x]];
                std::uint8_t r, g, b;
                // Only the chosen index is used; the r, g and b outputs are discarded.
                dst[x] = ditherer.DitherPixel(c.Red, c.Green, c.Blue, r, g, b);
            }
            ditherer.EndRow();
        }
        writer.StoreIntoBitmap();
        if (mask.Any()) FTransparencyMask = mask.MakeBitmap();
    } catch (...) {
        FMaskStale = FMaskStale || masking;
        throw;
    }
    return result;
}

// ---- drawing

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    // Tiling draws at unscaled frame positions; otherwise the frame's screen box is scaled into
    // rect.
    if (tile)
        StretchDraw(canvas, rect, transparent, true);
    else
        StretchDraw(canvas, ScaleRect(rect), transparent, false);
}

TRect TGIFSubImage::ScaleRect(const TRect& rect) const {
    const int screenWidth = FImage ? FImage->GetWidth() : 0;
    const int screenHeight = FImage ? FImage->GetHeight() : 0;
    // Without a logical screen the frame scales to a zero-size rectangle at rect's corner.
    if (screenWidth <= 0 || screenHeight <= 0) return TRect(rect.Left, rect.Top, rect.Left, rect.Top);
    const int w = rect.Width(), h = rect.Height();
    // With a screen 100 wide, frame Left 25 and Width 50, and rect 200 wide, the result spans
    // rect.Left+50 to rect.Left+150.
    return TRect(rect.Left + MulDiv(Left(), w, screenWidth), rect.Top + MulDiv(Top(), h, screenHeight),
                 rect.Left + MulDiv(Left() + Width(), w, screenWidth),
                 rect.Top + MulDiv(Top() + Height(), h, screenHeight));
}

void TGIFSubImage::StretchDraw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    const int screenWidth = FImage ? FImage->GetWidth() : 0;
    const int screenHeight = FImage ? FImage->GetHeight() : 0;
    // Tiles repeat every screen width and height; without a screen the
    // walk would never move on.
    if (tile && (screenWidth <= 0 || screenHeight <= 0)) return;
    // HasMask is called before GetBitmap because it may discard and re-render the bitmap.
    const bool masked = transparent && HasTransparency() && HasMask();
    TBitmap* bitmap = GetBitmap();
    if (!bitmap) return;
    const TBitmap* mask = masked ? FTransparencyMask.get() : nullptr;
    auto drawInto = [&](const TRect& r) {
        if (mask)
            MaskedStretchBlit(canvas, r.Left, r.Top, r.Width(), r.Height(), *bitmap, 0, 0, Width(), Height(), *mask, 0,
                              0);
        else
            canvas.StretchDraw(r, *bitmap);
    };
    if (!tile) {
        drawInto(rect);
    } else {
        // The loop runs in 64-bit so that stepping by the screen size near the int limit cannot
        // overflow and loop for ever.
        for (std::int64_t left = std::int64_t(rect.Left) + Left(); left < rect.Right; left += screenWidth)
            for (std::int64_t top = std::int64_t(rect.Top) + Top(); top < rect.Bottom; top += screenHeight)
                drawInto(TRect(int(left), int(top), int(left) + Width(), int(top) + Height()));
    }
    // Only the masked path, which writes through the canvas's bitmap, notifies the canvas.
    if (mask) canvas.Changed();
}

bool TGIFSubImage::MaskedStretchBlit(TCanvas& dest, int x, int y, int width, int height, const TBitmap& source,
                                     int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                                     const TBitmap& mask, int maskX, int maskY) {
    StretchBlit32(dest.Bitmap(), TRect(x, y, x + width, y + height), source,
                  TRect(sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight), &mask, TPoint(maskX, maskY));
    // Always answers true.
    return true;
}

// ---- crop and merge

void TGIFSubImage::Crop() {
    // Cropping trims see-through borders, so it needs a transparent index and pixels.
    if (!HasTransparency() || GetEmpty()) return;
    const std::uint8_t t = std::uint8_t(TransparentIndex());
    const int width = Width(), height = Height();
    const std::uint8_t* data = FData.get();
    auto columnClear = [&](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y)
            if (data[std::size_t(y) * std::size_t(width) + std::size_t(x)] != t) return false;
        return true;
    };
    auto rowClear = [&](int y, int left, int right) {
        const std::uint8_t* row = data + std::size_t(y) * std::size_t(width);
        for (int x = left; x <= right; ++x)
            if (row[x] != t) return false;
        return true;
    };
    // Columns are trimmed first over the full height, then rows within the kept columns. A frame
    // with transparent columns 0-2 keeps left = 3.
    int left = 0, right = width - 1, top = 0, bottom = height - 1;
    while (left <= right && columnClear(left, top, bottom)) ++left;
    while (right >= left && columnClear(right, top, bottom)) --right;
    if (left <= right) {
        while (top <= bottom && rowClear(top, left, right)) ++top;
        while (bottom >= top && rowClear(bottom, left, right)) --bottom;
    }
    // A frame that is transparent throughout is cleared instead of cropped.
    if (left > right || top > bottom) {
        Clear();
        return;
    }
    // When no border was trimmed, the pixels and caches are left untouched.
    if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1) return;
    const int boxWidth = right - left + 1, boxHeight = bottom - top + 1;
    TGIFPixelBlock box = AllocGIFPixels(std::int64_t(boxWidth) * boxHeight, false);
    for (int y = 0; y < boxHeight; ++y)
        std::memcpy(box.get() + std::size_t(y) * std::size_t(boxWidth),
                    data + std::size_t(top + y) * std::size_t(width) + std::size_t(left), std::size_t(boxWidth));
    FData = std::move(box);
    FDataSize = std::int64_t(boxWidth) * boxHeight;
    // The origin moves by the trimmed amount so kept pixels stay in the same screen place: Left 10
    // with 3 columns cut becomes 13.
    FImageDescriptor.Left = std::uint16_t(FImageDescriptor.Left + left);
    FImageDescriptor.Top = std::uint16_t(FImageDescriptor.Top + top);
    FImageDescriptor.Width = std::uint16_t(boxWidth);
    FImageDescriptor.Height = std::uint16_t(boxHeight);
    FreeBitmap();
    FreeMask();
}

bool TGIFSubImage::CanAddTransparency() const {
    // There must be room for one more entry, so a table of 256 cannot take a see-through colour.
    if (FLocalPalette->Count() > 0) return FLocalPalette->Count() < 256;
    if (FImage && FImage->GetColorMap()->Count() > 0) return FImage->GetColorMap()->Count() < 256;
    return false;
}

// A new black entry of the frame's table. A frame drawn with the global
// table may instead share the see-through index of the first other such
// frame, as long as none of its own pixels uses that index.
int TGIFSubImage::FindTransparentIndex() {
    // Add's result is taken as the new see-through index.
    if (FLocalPalette->Count() > 0) return FLocalPalette->Add(clBlack);
    TGIFGlobalColorMap* global = FImage->GetColorMap();
    for (int i = 0; i < FImage->Images()->GetCount(); ++i) {
        TGIFSubImage* other = FImage->Images()->GetImage(i);
        if (other == this || !other->HasTransparency() || other->ColorMap()->Count() > 0) continue;
        const int t = other->TransparentIndex();
        // Only the first other transparent global-table frame is considered; break ends the search
        // when its index is out of the table or already used by this frame.
        if (t < global->Count() && !ContainsByte(FData.get(), std::uint8_t(t), FDataSize)) return t;
        break;
    }
    return global->Add(clBlack);
}

void TGIFSubImage::Merge(TGIFSubImage* previous) {
    if (GetEmpty() || !previous || previous->GetEmpty()) return;
    // With background or previous disposal, the previous frame's pixels do not stay under this
    // one, so matching them would be wrong.
    if (const TGIFGraphicControlExtension* gce = previous->FirstGraphicControl())
        if (gce->GetDisposal() == dmBackground || gce->GetDisposal() == dmPrevious) return;
    TRect common;
    if (!Intersect(GetBoundsRect(), previous->GetBoundsRect(), common)) return;
    int t = TransparentIndex();
    const bool hadTransparency = t >= 0;
    // Without an existing transparent index and no room to add one, the frame is left as it is.
    if (!hadTransparency && !CanAddTransparency()) return;
    const int previousT = previous->TransparentIndex();

    // Pixel values past a table name no colour and never match.
    TGIFColor mine[256], theirs[256];
    ColorsOf(ActiveColorMap(), mine);
    ColorsOf(previous->ActiveColorMap(), theirs);
    const int mineCount = ActiveColorMap()->Count();
    const int theirsCount = previous->ActiveColorMap()->Count();
    const int span = common.Width();
    for (int y = common.Top; y < common.Bottom; ++y) {
        std::uint8_t* row =
            FData.get() + std::size_t(y - Top()) * std::size_t(Width()) + std::size_t(common.Left - Left());
        const std::uint8_t* previousRow = previous->FData.get() +
                                          std::size_t(y - previous->Top()) * std::size_t(previous->Width()) +
                                          std::size_t(common.Left - previous->Left());
        for (int x = 0; x < span; ++x) {
            const int p = row[x], q = previousRow[x];
            // Pixels already see-through are left alone, as are pixels over a see-through pixel,
            // since what shows there is not the previous frame's colour.
            if (p == t || q == previousT) continue;
            // A pixel equal in colour to the one already shown under it is made see-through.
            if (p >= mineCount || q >= theirsCount || mine[p] != theirs[q]) continue;
            // The index is allocated on the first match only, so a frame with no match gains no
            // table entry.
            if (t < 0) t = FindTransparentIndex();
            row[x] = std::uint8_t(t);
        }
    }
    // A control block is added or updated only when this merge introduced transparency.
    if (!hadTransparency && t >= 0) {
        TGIFGraphicControlExtension* gce = FGCE;
        if (!gce) {
            std::unique_ptr<TGIFGraphicControlExtension> fresh(new TGIFGraphicControlExtension(this));
            FExtensions->Add(fresh.get());
            gce = fresh.release();
        }
        gce->SetTransparentColorIndex(t);
        gce->SetTransparent(true);
    }
    // The pixels changed, so the cached bitmap and mask are dropped.
    FreeBitmap();
    FreeMask();
}

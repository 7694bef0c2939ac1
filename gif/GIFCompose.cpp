/*
 * Composes GIF frames onto a 32-bit canvas, one call per frame, with a TGIFComposeState kept per
 * canvas. Each ComposeFrame call first undoes the frame drawn before, as the state records: it
 * clears that area, restores a saved copy, or leaves it. It then draws the new frame's
 * non-transparent pixels through a 256-entry colour lookup taken from the frame's active table.
 * Frames must be composed in order, because each call depends on what the previous one stored in
 * the state.
 */
#include "gif/GIFCompose.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFSubImage.h"

namespace {

// Intersects r with the canvas (0, 0, width, height). For example, (-2, 3, 10, 8) on a 6x6 canvas
// becomes (0, 3, 6, 6), and a rectangle with nothing left inside becomes the default empty one.
TRect Clip(const TRect& r, int width, int height) {
    TRect c(std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width), std::min(r.Bottom, height));
    if (c.Right <= c.Left || c.Bottom <= c.Top) return TRect();
    return c;
}

bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

int DisposalOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* gce = frame.FirstGraphicControl();
    return gce ? gce->GetDisposal() : dmNone;
}

// Copies the rectangle r of canvas into (or, back from) a bitmap of r's size.
void SaveArea(const TBitmap& canvas, const TRect& r, TBitmap& saved) {
    // Rows are copied at 4 bytes per pixel, so r must already be clipped to the canvas.
    saved = TBitmap(r.Width(), r.Height(), pf32bit);
    for (int y = r.Top; y < r.Bottom; ++y)
        std::memcpy(saved.ScanLine(y - r.Top), canvas.ScanLine(y) + std::size_t(r.Left) * 4, std::size_t(r.Width()) * 4);
}

void RestoreArea(TBitmap& canvas, const TRect& r, const TBitmap& saved) {
    // A saved copy of another size is ignored, so nothing is copied outside r. This includes the
    // empty bitmap left when nothing was saved.
    if (saved.Width() != r.Width() || saved.Height() != r.Height()) return;
    for (int y = r.Top; y < r.Bottom; ++y)
        std::memcpy(canvas.ScanLine(y) + std::size_t(r.Left) * 4, saved.ScanLine(y - r.Top), std::size_t(r.Width()) * 4);
}

void ClearArea(TBitmap& canvas, const TRect& r) {
    for (int y = r.Top; y < r.Bottom; ++y)
        std::memset(canvas.ScanLine(y) + std::size_t(r.Left) * 4, 0, std::size_t(r.Width()) * 4);
}

}  // namespace

TRect GIFCanvasRect(TGIFImage& image) {
    int width = image.GetWidth();
    int height = image.GetHeight();
    // Only the first frame with pixels can enlarge the screen. The break stops at it, so later
    // frames that reach further are clipped when composed.
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        if (frame->GetEmpty()) continue;
        width = std::max(width, frame->Left() + frame->Width());
        height = std::max(height, frame->Top() + frame->Height());
        break;
    }
    return TRect(0, 0, width, height);
}

bool GIFEndsStill(TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* gce = frame.FirstGraphicControl();
    return !frame.GetEmpty() && gce && gce->GetDelay() > 0;
}

int GIFFirstShownFrame(TGIFImage& image) {
    // last ends as the last non-empty frame up to and including the first frame that ends a still.
    int last = -1;
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        if (frame->GetEmpty()) continue;
        last = i;
        if (GIFEndsStill(*frame)) break;
    }
    return last;
}

void ComposeFrame(TGIFImage& image, int index, TBitmap& canvas, TGIFComposeState& state) {
    if (index < 0 || index >= image.Images()->GetCount()) return;
    const int width = canvas.Width();
    const int height = canvas.Height();

    // The frame before goes as it asked.
    const TRect before = Clip(state.Place, width, height);
    if (!IsEmpty(before)) {
        if (state.Disposal == dmBackground)
            ClearArea(canvas, before);
        else if (state.Disposal == dmPrevious)
            RestoreArea(canvas, before, state.Saved);
    }
    // The state is cleared before the new frame is examined. A frame that draws nothing therefore
    // leaves nothing for the next call to dispose of a second time.
    state.Disposal = dmNone;
    state.Place = TRect();
    state.Saved = TBitmap();

    TGIFSubImage* frame = image.Images()->GetImage(index);
    if (frame->GetEmpty() || !frame->Data()) return;
    const TRect place = Clip(frame->GetBoundsRect(), width, height);
    state.Disposal = DisposalOf(*frame);
    state.Place = place;
    if (IsEmpty(place)) return;
    // The area is saved before drawing, so the next call restores what lay under this frame, not
    // the frame itself.
    if (state.Disposal == dmPrevious) SaveArea(canvas, place, state.Saved);

    // Each index's colour as the canvas stores it; an index beyond the table
    // shows as black, the transparent one not at all.
    std::uint8_t colors[256][4];
    TGIFColorMap* map = frame->ActiveColorMap();
    const int count = map ? map->Count() : 0;
    for (int i = 0; i < 256; ++i) {
        const TColor c = i < count ? map->GetColor(i) : clBlack;
        colors[i][0] = GetBValue(c);
        colors[i][1] = GetGValue(c);
        colors[i][2] = GetRValue(c);
        colors[i][3] = 255;
    }
    const int transparent = frame->TransparentIndex();
    const std::uint8_t* pixels = frame->Data();
    const std::size_t stride = std::size_t(frame->Width());
    for (int y = place.Top; y < place.Bottom; ++y) {
        // place may be clipped, so reading starts place.Left - Left columns into the frame's row.
        // A frame at Left -5 clipped to 0 starts at its sixth pixel.
        const std::uint8_t* src = pixels + std::size_t(y - frame->Top()) * stride + std::size_t(place.Left - frame->Left());
        std::uint8_t* dst = canvas.ScanLine(y) + std::size_t(place.Left) * 4;
        for (int x = 0; x < place.Width(); ++x, dst += 4) {
            const int i = src[x];
            // Transparent pixels keep the canvas value, including alpha 0 where nothing has been
            // drawn yet.
            if (i == transparent) continue;
            std::memcpy(dst, colors[i], 4);
        }
    }
}

// A drawing surface over a 32-bit bitmap: rows of blue, green, red and
// alpha bytes, top row first, which a Qt window shows as
// QImage::Format_RGB32 without converting. Everything drawn here is opaque
// (alpha 255). No Qt: the GIF codec and the picture code draw on it.
//
// Stretching takes, for every destination pixel, the source pixel under its
// centre (no filtering); every operation is clipped to the bitmap.
#pragma once

#include <memory>

#include "platform/core/Bitmap.h"
#include "platform/core/Types.h"

// Says whether the canvas it was taken from still exists. A handle may be
// kept, copied and asked from any thread after the canvas has gone.
class TCanvasHandle {
public:
    TCanvasHandle() = default;
    bool Alive() const { return !FToken.expired(); }

private:
    friend class TCanvas;
    explicit TCanvasHandle(const std::shared_ptr<int>& token) : FToken(token) {}
    std::weak_ptr<int> FToken;
};

// Stretches sourceRect of source onto destRect of dest (pf32bit) with the
// nearest source pixel, clipped to dest. Indexed sources (1, 4, 8 bits) are
// read through their palette (an index past it reads black), true-colour
// ones as they are. With a mask (read as 1 bit a pixel), a set bit leaves
// the destination pixel as it was; the mask is read at maskOrigin plus the
// pixel's offset within sourceRect, and pixels outside the mask are drawn.
// Rectangles without area draw nothing. No change notification: this is
// the pixel work under the canvas's own operations.
void StretchBlit32(TBitmap& dest, const TRect& destRect, const TBitmap& source, const TRect& sourceRect,
                   const TBitmap* mask = nullptr, TPoint maskOrigin = TPoint());

class TCanvas : public TObject {
public:
    TCanvas();
    TCanvas(int width, int height);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // New pixels are opaque black; pixels that stay inside keep their colour.
    void SetSize(int width, int height);
    int Width() const { return FBitmap.Width(); }
    int Height() const { return FBitmap.Height(); }
    TRect ClipRect() const { return TRect(0, 0, Width(), Height()); }
    TBitmap& Bitmap() { return FBitmap; }
    const TBitmap& Bitmap() const { return FBitmap; }

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Each drawing operation ends with Changed.
    void FillRect(const TRect& rect);  // with BrushColor
    // sourceRect of source stretched onto dest; the source may be this canvas.
    void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
    void Draw(int x, int y, const TBitmap& bitmap);
    void StretchDraw(const TRect& rect, const TBitmap& bitmap);
    void MaskedStretchDraw(const TRect& rect, const TBitmap& source, const TRect& sourceRect, const TBitmap& mask,
                           TPoint maskOrigin);

    // Palettes are a matter of 8-bit screens; on this canvas selecting one
    // changes nothing and the previous one is always none.
    HPALETTE SelectPalette(HPALETTE palette, bool forceBackground);
    void RealizePalette() {}

    void Changed();
    TCanvasHandle Handle() const { return TCanvasHandle(FToken); }

    TColor BrushColor = clWhite;  // the low 24 bits are the colour
    TNotifyEvent OnChange;

private:
    TBitmap FBitmap;
    std::shared_ptr<int> FToken;
};

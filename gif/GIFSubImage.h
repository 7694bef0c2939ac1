// One frame of a GIF image: its image descriptor, pixel data (one colour
// index a byte), local colour table, the extensions written in front of it
// and the caches used to draw it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gif/GIFColorMap.h"
#include "gif/GIFDIB.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFItem.h"
#include "platform/core/Canvas.h"

// Image descriptor, 10 bytes as in the file (little-endian):
//   0 separator 0x2C; 1 left, 3 top, 5 width, 7 height (u16 each);
//   9 packed: bit 7 local table, bit 6 interlaced, bit 5 sorted,
//     bits 4-3 reserved, bits 2-0 table size (bits per pixel - 1)
struct TImageDescriptor {
    std::uint8_t Separator = 0x2C;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t PackedFields = 0;
};

// A frame's pixel block. Zeroed blocks come from calloc, which for a large
// block hands out fresh zero pages without touching them: a frame that
// its data never fill costs no memory for what stays 0.
struct TGIFFreePixels {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using TGIFPixelBlock = std::unique_ptr<std::uint8_t[], TGIFFreePixels>;
// size bytes (above 0), zeroed or not; std::bad_alloc when there is no room.
TGIFPixelBlock AllocGIFPixels(std::int64_t size, bool zeroed);

class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    ~TGIFSubImage() override;

    void Assign(TObject* source) override;
    TGIFVersion GetVersion() override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    void Clear();
    bool GetEmpty() const;
    std::uint16_t GetBounds(int index) const;
    void SetBounds(int index, std::uint16_t value);
    // Every value 0..65535, the frame's right and bottom edges within the
    // 16-bit logical screen, and at most kMaxFramePixels pixels; otherwise
    // sBadDimension and nothing changes.
    void DoSetBounds(int left, int top, int width, int height);
    // (left, top, left + width, top + height): right and bottom one past the
    // last column and row, as every TRect. SetBoundsRect takes the same form,
    // so passing GetBoundsRect back keeps the frame as it is.
    TRect GetBoundsRect() const;
    void SetBoundsRect(const TRect& r);
    TRect GetClientRect() const;
    bool GetInterlaced() const { return (FImageDescriptor.PackedFields & 0x40) != 0; }
    void SetInterlaced(bool value);
    int GetColorResolution() const { return FLocalPalette->GetBitsPerPixel() - 1; }
    int GetBitsPerPixel() const { return FLocalPalette->GetBitsPerPixel(); }
    std::uint8_t GetPixel(int x, int y);
    std::uint8_t* GetScanline(int y);
    void NewImage();
    void FreeImage();
    void NeedImage();
    HPALETTE GetPalette();
    void SetPalette(HPALETTE value);
    void FreeBitmap();
    void FreeMask();
    // Computes the table bits of the packed byte before writing.
    void Prepare();
    // The frame's image data: the code-size byte, the codes, the terminator.
    void Compress(TStream& stream);
    void Decompress(TStream& stream);
    // The local table when it has entries, else the image's global table
    // when that has entries, else the (empty) local table.
    TGIFColorMap* ActiveColorMap() const;

    int Left() const { return FImageDescriptor.Left; }
    int Top() const { return FImageDescriptor.Top; }
    int Width() const { return FImageDescriptor.Width; }
    int Height() const { return FImageDescriptor.Height; }
    const TImageDescriptor& Descriptor() const { return FImageDescriptor; }
    std::uint8_t* Data() { return FData.get(); }
    const std::uint8_t* Data() const { return FData.get(); }
    std::int64_t DataSize() const { return FDataSize; }
    TGIFLocalColorMap* ColorMap() const { return FLocalPalette.get(); }
    TGIFExtensionList* Extensions() const { return FExtensions.get(); }
    // The colour index drawn as see-through: the one named by the frame's
    // first graphic control extension when that marks the frame
    // transparent, else -1. A frame is transparent exactly then.
    int TransparentIndex() const {
        return FGCE && FGCE->GetTransparent() ? int(FGCE->GetTransparentColorIndex()) : -1;
    }
    bool HasTransparency() const { return TransparentIndex() >= 0; }
    TGIFGraphicControlExtension* FirstGraphicControl() const { return FGCE; }
    void SetFirstGraphicControl(TGIFGraphicControlExtension* gce) { FGCE = gce; }
    // The bitmap cache as it is, without rendering it.
    TBitmap* Bitmap() const { return FBitmap.get(); }
    bool HasBitmap() const { return FBitmap != nullptr; }
    bool GetHasBitmap() const { return FBitmap != nullptr; }
    // True renders the bitmap cache (GetBitmap), false frees it.
    void SetHasBitmap(bool value);

    // ---- rendering and drawing (GIFFrameRender.cpp)

    // The bitmap cache, rendered on first use: 8 bits a pixel, the frame's
    // own indices with its palette, or, while the image dithers, indices of
    // the web palette dithered from the frame's colours. Builds the
    // transparency mask in the same pass. Nothing (and no progress) for an
    // empty frame; nothing when a progress handler aborts (EAbort).
    TBitmap* GetBitmap();
    // Frees the cache; a bitmap given is imported as the frame's picture.
    void SetBitmap(TBitmap* value);
    // Frees the cache and puts an empty bitmap in its place.
    void NewBitmap();
    // Renders again when the mask is due; then whether the frame has one.
    bool HasMask();
    // One bit a pixel, a set bit see-through; none when no pixel is.
    TBitmap* TransparencyMask() const { return FTransparencyMask.get(); }
    std::unique_ptr<TBitmap> DoGetBitmap();
    std::unique_ptr<TBitmap> DoGetDitherBitmap();
    // rect stands for the whole logical screen: the frame is drawn at its
    // place within it (ScaleRect), or, tiled, unstretched from rect's
    // top-left plus the frame's offset, once every screen width and height.
    // Transparent draws leave the canvas under see-through pixels. A screen
    // of no width or height draws nothing.
    void Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
    // The same, with rect the frame's own place when not tiled.
    void StretchDraw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
    // The frame's place within rect standing for the logical screen, by
    // MulDiv; an empty rectangle at rect's top-left for a screen of no
    // width or height.
    TRect ScaleRect(const TRect& rect) const;
    // The source's (x, y, width, height) stretched onto the destination's,
    // leaving destination pixels under set mask bits; the mask is read at
    // (maskX, maskY) plus the offset within the source. Always true.
    bool MaskedStretchBlit(TCanvas& dest, int x, int y, int width, int height, const TBitmap& source, int sourceX,
                           int sourceY, int sourceWidth, int sourceHeight, const TBitmap& mask, int maskX, int maskY);
    // Shrinks a transparent frame to the box of its opaque pixels (clears
    // it when there is none).
    void Crop();
    // Makes this frame see-through where it repeats what previous shows.
    void Merge(TGIFSubImage* previous);
    // A TBitmap receives the rendered bitmap.
    void AssignTo(TObject* dest) override;

    // Makes the pixels that the mask marks (any non-zero value once the
    // mask is read as 8 bits) transparent: black is added to the local
    // table as the transparent colour and a transparent graphic control
    // extension is appended. Nothing happens when the table is empty or
    // full after Optimize. The mask is read from a converted copy, so the
    // caller's bitmap keeps its format; pixels outside the mask stay as they
    // are.
    void ApplyMaskBitmap(const TBitmap& mask);
    // The same for a mask that may be absent (nullptr: nothing happens).
    void ApplyMaskHandle(const TBitmap* mask);

private:
    void AssignFrame(TGIFSubImage* source);
    void RenderProgress(gifbase::TProgressStage stage, int percent, bool redraw);
    void EndRendering(bool completed);
    bool CanAddTransparency() const;
    int FindTransparentIndex();
    void AssignBitmap(TBitmap& source);
    // Another picture, drawn on a 24-bit bitmap of its size (GIFGraphic.cpp).
    void AssignGraphic(gifbase::TGraphic& source);
    // Each walks the rows from the top, reporting progress every 32 rows,
    // and writes width indices a row into the pixel data.
    void Import1BitRows(TDIBReader& reader);
    void Import4BitRows(TDIBReader& reader);
    void Import8BitRows(TDIBReader& reader);
    void ImportTrueColorRows(TDIBReader& reader);
    void ProgressRow(int row);
    // Calls row(source row, frame row) for each row, with the progress.
    template <class RowFn>
    void EachRow(TDIBReader& reader, RowFn row);

    std::unique_ptr<TBitmap> FBitmap;            // rendered picture cache
    std::unique_ptr<TBitmap> FTransparencyMask;  // 1 bit a pixel, set = transparent
    bool FMaskStale = true;
    HPALETTE FPalette = nullptr;  // owned cache for drawing
    TGIFPixelBlock FData;
    std::int64_t FDataSize = 0;
    std::unique_ptr<TGIFLocalColorMap> FLocalPalette;
    TImageDescriptor FImageDescriptor;
    std::unique_ptr<TGIFExtensionList> FExtensions;
    TGIFGraphicControlExtension* FGCE = nullptr;  // lives in FExtensions
};

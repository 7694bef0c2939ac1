// The GIF codec's face: an in-memory model of a GIF87a / GIF89a file (the
// header with the logical screen and the global colour table, the frames
// with their extensions, the trailer) and TGIFImage, the picture that loads,
// saves and holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gif/GIFBase.h"
#include "gif/GIFColorLookup.h"
#include "gif/GIFColorMap.h"
#include "gif/GIFDIB.h"
#include "gif/GIFDither.h"
#include "gif/GIFDecoder.h"
#include "gif/GIFEncoders.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFItem.h"
#include "gif/GIFMessages.h"
#include "gif/GIFPalettes.h"
#include "gif/GIFQuantizer.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFTypes.h"

class TGIFPainter;
class TGIFPainterClock;

// Logical screen descriptor, 7 bytes (little-endian):
//   0 screen width (u16), 2 screen height (u16),
//   4 packed: bit 7 global table, bits 4-6 colour resolution, bit 3 sorted,
//     bits 0-2 table size (bits - 1),
//   5 background colour index, 6 pixel aspect ratio
struct TLogicalScreenDescriptor {
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t PackedFields = 0;
    std::uint8_t BackgroundColorIndex = 0;
    std::uint8_t AspectRatio = 0;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    ~TGIFHeader() override;

    void Assign(TObject* source) override;
    TGIFVersion GetVersion() override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    void Clear();
    void Prepare();
    TColor GetBackgroundColor();
    void SetBackgroundColor(TColor color);
    std::uint8_t GetBackgroundColorIndex() const { return FLogicalScreenDescriptor.BackgroundColorIndex; }
    void SetBackgroundColorIndex(int index);
    // Stores the index as it is, without the range check (used by remaps).
    void SetBackgroundColorIndexRaw(std::uint8_t index) { FLogicalScreenDescriptor.BackgroundColorIndex = index; }
    int GetBitsPerPixel() const { return FColorMap->GetBitsPerPixel(); }
    int GetColorResolution() const { return FColorMap->GetBitsPerPixel() - 1; }

    TGIFGlobalColorMap* ColorMap() const { return FColorMap.get(); }
    TLogicalScreenDescriptor& Descriptor() { return FLogicalScreenDescriptor; }
    const TLogicalScreenDescriptor& Descriptor() const { return FLogicalScreenDescriptor; }

private:
    TLogicalScreenDescriptor FLogicalScreenDescriptor;
    std::unique_ptr<TGIFGlobalColorMap> FColorMap;
};

class TGIFTrailer : public TGIFItem {
public:
    explicit TGIFTrailer(TGIFImage* image) : TGIFItem(image) {}
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
};

class TGIFImageList : public TGIFList {
public:
    explicit TGIFImageList(TGIFImage* image) : TGIFList(image) {}
    TGIFSubImage* GetImage(int index) const { return static_cast<TGIFSubImage*>(GetItem(index)); }
    void SetImage(int index, TGIFSubImage* subImage) { SetItem(index, subImage); }
    void SaveToStream(TStream& stream) override;
    // parent: the owning TGIFImage.
    void LoadFromStream(TStream& stream, TObject* parent) override;
    // Reads frames as LoadFromStream does; with stillOnly it stops after the
    // first frame a still picture ends with (GIFEndsStill). True when it
    // stopped there.
    bool LoadFrames(TStream& stream, TGIFImage* image, bool stillOnly);
};

// The list of painters drawing an image, guarded by its own lock. The lock
// may be taken again by the thread that holds it: the optimisers hold it
// while their steps fire change notifications, which may stop painters.
struct TGIFPainterList {
    std::recursive_mutex Lock;
    std::vector<TGIFPainter*> Items;  // not owned
};

class TGIFImage : public gifbase::TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    // ---- graphic
    bool Equals(gifbase::TGraphic* graphic) override;
    bool GetEmpty() override;
    int GetWidth() override;
    int GetHeight() override;
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    void LoadFromStream(TStream& stream) override;
    // Reads only what a still picture of the stream shows: the header and the
    // frames up to and including the first held on screen (GIFEndsStill);
    // the frames after it are not read.
    void LoadStillFromStream(TStream& stream);
    void SaveToStream(TStream& stream) override;
    // While a stream is read, the frames and extensions read so far take
    // their share of kMaxLoadBytes here; bytes more than is left raise
    // EGIFTooLarge before they are allocated. Outside a read: nothing.
    void ChargeLoad(std::int64_t bytes);
    virtual HPALETTE GetPalette();
    virtual void SetPalette(HPALETTE value);
    virtual void Warning(TObject* sender, TGIFSeverity severity, const std::string& message);

    // ---- the image as a graphic (GIFGraphic.cpp)

    // Another TGIFImage is copied frame by frame; any other picture becomes
    // the one frame; null empties the image.
    void Assign(TObject* source) override;
    // A TBitmap receives GetBitmap.
    void AssignTo(TObject* dest) override;
    // The first frame drawn opaque on a bitmap of the logical screen (32
    // bits), cached until the image changes; null for an empty image. The
    // cache is a canvas whose drawing counts as a change of the image.
    TBitmap* GetBitmap();
    // The cache as it is, created empty (nothing drawn) when there is none.
    TBitmap* NewBitmap();
    // Writes the image for the picture framework's persistence, optimised
    // first when GIFImageOptimizeOnStream is set.
    void WriteData(TStream& stream);
    // format CF_GIF (GIF bytes) or CF_BITMAP (BMP bytes); data null reads the
    // clipboard's data for the format.
    void LoadFromClipboardFormat(unsigned format, const std::vector<std::uint8_t>* data, HPALETTE palette);
    // Gives the first frame as CF_BITMAP data (and a palette the caller
    // owns, or none) and puts the whole image on the clipboard as CF_GIF.
    void SaveToClipboardFormat(unsigned& format, std::vector<std::uint8_t>& data, HPALETTE& palette);

    // ---- drawing and animation (GIFPainter.cpp)

    void Draw(TCanvas& canvas, const TRect& rect) override;
    TGIFPainter* Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
    TGIFPainter* InternalPaint(TGIFPainter** slot, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
    void StopDraw();
    void PaintStart();
    void PaintPause();
    void PaintResume();
    void PaintRestart();
    TGIFPainter* DrawPainter() const { return FDrawPainter; }
    // Where painters take their time and wait; null: the system's clock.
    // Not owned; must outlive the painters.
    TGIFPainterClock* PainterClock = nullptr;

    // ---- container
    void Clear();
    void NewImage() { Clear(); }
    // A bitmap (or another graphic) becomes a new frame; a TGIFSubImage of
    // this image is appended as it is. Returns the frame's index.
    int Add(TObject* source);
    TGIFVersion GetVersion();
    int GetColorResolution();
    int GetBitsPerPixel();
    std::uint8_t GetBackgroundColorIndex() const { return FHeader->GetBackgroundColorIndex(); }
    void SetBackgroundColorIndex(int index) { FHeader->SetBackgroundColorIndex(index); }
    TColor GetBackgroundColor() { return FHeader->GetBackgroundColor(); }
    void SetBackgroundColor(TColor color) { FHeader->SetBackgroundColor(color); }
    std::uint8_t GetAspectRatio() const { return FHeader->Descriptor().AspectRatio; }
    void SetAspectRatio(std::uint8_t value) { FHeader->Descriptor().AspectRatio = value; }
    TGIFGlobalColorMap* GetColorMap() const { return FHeader->ColorMap(); }
    bool GetIsTransparent();
    bool GetDoDither() const;
    // Stops the draw painter, then frees the bitmap cache.
    void FreeBitmap();
    void Pack();
    // Stops every painter and waits for those on their own threads to end
    // (not when called from a painter's own call: they end afterwards);
    // then frees the bitmap cache.
    void PaintStop();
    // One global table of the colours the frames use, most used first
    // (GIFOptimizer.cpp).
    void OptimizeColorMap();
    // Makes the image smaller without changing what it shows; ooReduceColors
    // reduces nothing, and with rmPalette it needs ooCleanup as well.
    void Optimize(TGIFOptimizeOptions options, TColorReduction colorReduction, TDitherMode ditherMode,
                  int reductionBits);

    TGIFDrawOptions GetDrawOptions() const { return FDrawOptions; }
    void SetDrawOptions(TGIFDrawOptions value);
    int GetAnimationSpeed() const { return FAnimationSpeed; }
    void SetAnimationSpeed(int value);
    int GetReductionBits() const { return FColorReductionBits; }
    void SetReductionBits(int value);

    TGIFImageList* Images() const { return FImages.get(); }
    TGIFHeader* Header() const { return FHeader.get(); }
    TBitmap* BitmapCache() const;
    TGIFPainterList& Painters() { return FPainters; }

    // Written directly, without checks.
    TColorReduction ColorReduction = GIFImageDefaultColorReduction;
    TDitherMode DitherMode = GIFImageDefaultDitherMode;
    TGIFCompression Compression = GIFImageDefaultCompression;
    TGIFWarning OnWarning;
    gifbase::TThreadPriority ThreadPriority = GIFImageDefaultThreadPriority;
    TColor DrawBackgroundColor = clNone;
    TNotifyEvent OnPaintStart;
    TNotifyEvent OnPaintFrame;
    TNotifyEvent OnAfterPaintFrame;
    TNotifyEvent OnPaintLoop;
    TNotifyEvent OnPaintEnd;

private:
    friend class TGIFPainter;
    // Stops the draw painter and, unless called from one of its own calls,
    // waits until it has gone.
    void StopDrawPainter();
    // Every painter forgets this image and is dropped from the list; each
    // ends by itself.
    void DropAsyncPainters();
    // Draws bitmap stretched into rect, or tiled with goTile.
    void DrawTiled(TCanvas& canvas, const TRect& rect, const TBitmap& bitmap);
    std::unique_ptr<TCanvas> MakeBitmapCache();
    void Load(TStream& stream, bool stillOnly);
    std::int64_t FLoadCharged = -1;  // bytes charged by the read in progress; -1: none

    // Lives as long as the image: Draw, which hands control to events that
    // may free the image, checks it before it touches the image again.
    std::shared_ptr<char> FLife = std::make_shared<char>(0);
    bool FDrawing = false;       // set while painting
    bool FPaletteGuard = false;  // set while GetPalette runs
    std::unique_ptr<TGIFImageList> FImages;
    std::unique_ptr<TGIFHeader> FHeader;
    HPALETTE FGlobalPalette = nullptr;  // owned
    TGIFPainterList FPainters;
    TGIFDrawOptions FDrawOptions;
    int FColorReductionBits;
    std::unique_ptr<TCanvas> FBitmap;  // first frame flattened, owned
    TGIFPainter* FDrawPainter = nullptr;
    int FAnimationSpeed;
};

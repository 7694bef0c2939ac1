// TGIFImage as a picture among others: assignment both ways, the flattened
// first frame, persistence and the clipboard.
//
// Clipboard formats:
//   CF_GIF     the whole image, as the bytes of a GIF file
//   CF_BITMAP  the first frame drawn opaque on the logical screen, as the
//              bytes of a BMP file
#include <cstring>

#include "gif/GIFImage.h"
#include "platform/core/Clipboard.h"
#include "platform/core/Stream.h"

namespace {

constexpr const char* kUnsupportedClipboardFormat = "未支持的剪贴板格式";

}  // namespace

// ---- assignment

void TGIFImage::Assign(TObject* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    if (auto* gif = dynamic_cast<TGIFImage*>(source)) {
        Clear();
        // The copy reports to the source's handlers; afterwards this image
        // has none, whatever happens.
        OnProgress = gif->OnProgress;
        OnWarning = gif->OnWarning;
        struct Detach {
            TGIFImage& Image;
            ~Detach() {
                Image.OnProgress = nullptr;
                Image.OnWarning = nullptr;
            }
        } detach{*this};
        bool completed = false;
        try {
            Progress(this, gifbase::psStarting, 0, false, TRect(), sProgressCopying);
            FHeader->Assign(gif->FHeader.get());
            ThreadPriority = gif->ThreadPriority;
            DrawBackgroundColor = gif->DrawBackgroundColor;
            FDrawOptions = gif->FDrawOptions;
            ColorReduction = gif->ColorReduction;
            DitherMode = gif->DitherMode;
            const int count = gif->FImages->GetCount();
            for (int i = 0; i < count; ++i) {
                std::unique_ptr<TGIFSubImage> frame(new TGIFSubImage(this));
                frame->Assign(gif->FImages->GetImage(i));
                Add(frame.get());
                frame.release();
                Progress(this, gifbase::psRunning, (i + 1) * 100 / count, false, TRect(), sProgressCopying);
            }
            completed = true;
        } catch (...) {
            Progress(this, gifbase::psEnding, 0, false, TRect(), sProgressCopying);
            throw;
        }
        if (completed) Progress(this, gifbase::psEnding, 100, false, TRect(), sProgressCopying);
        return;
    }
    Clear();
    std::unique_ptr<TGIFSubImage> frame(new TGIFSubImage(this));
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        // Perhaps the source knows how to become a GIF image.
        frame.reset();
        gifbase::TGraphic::Assign(source);
        return;
    }
    Add(frame.get());
    frame.release();
}

void TGIFImage::AssignTo(TObject* dest) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        TBitmap* flattened = GetBitmap();
        *bitmap = flattened ? *flattened : TBitmap();
        return;
    }
    gifbase::TGraphic::AssignTo(dest);
}

void TGIFSubImage::AssignGraphic(gifbase::TGraphic& source) {
    Clear();
    if (source.GetEmpty()) return;
    TCanvas canvas(source.GetWidth(), source.GetHeight());
    source.Draw(canvas, canvas.ClipRect());
    TBitmap bitmap(canvas.Bitmap());
    bitmap.SetPixelFormat(pf24bit);
    AssignBitmap(bitmap);
}

// ---- the flattened first frame

std::unique_ptr<TCanvas> TGIFImage::MakeBitmapCache() {
    auto cache = std::make_unique<TCanvas>(GetWidth(), GetHeight());
    // Frames without any colour table draw black; their cache has no palette.
    try {
        cache->Bitmap().SetPalette(GetPalette());
    } catch (const GIFException&) {
    }
    return cache;
}

TBitmap* TGIFImage::GetBitmap() {
    if (GetEmpty()) return nullptr;
    if (FBitmap) return &FBitmap->Bitmap();
    std::unique_ptr<TCanvas> cache = MakeBitmapCache();
    FImages->GetImage(0)->Draw(*cache, cache->ClipRect(), false, false);
    // Wired only now, so the one change is told once the cache is in place.
    cache->OnChange = [this](TObject*) { Changed(this); };
    FBitmap = std::move(cache);
    FBitmap->Changed();
    return FBitmap ? &FBitmap->Bitmap() : nullptr;
}

TBitmap* TGIFImage::NewBitmap() {
    if (!FBitmap) {
        FBitmap = MakeBitmapCache();
        FBitmap->OnChange = [this](TObject*) { Changed(this); };
    }
    return &FBitmap->Bitmap();
}

// ---- persistence

void TGIFImage::WriteData(TStream& stream) {
    if (GIFImageOptimizeOnStream)
        Optimize({ooCrop, ooMerge, ooCleanup, ooColorMap, ooReduceColors}, rmNone, dmNearest, 8);
    SaveToStream(stream);
}

// ---- clipboard

void TGIFImage::LoadFromClipboardFormat(unsigned format, const std::vector<std::uint8_t>* data, HPALETTE palette) {
    std::optional<TClipboardData> held;
    if (!data) {
        held = AppClipboard().GetData(format);
        if (held) data = &*held;
    }
    if (data && format == CF_GIF) {
        TMemoryStream stream(*data);
        LoadFromStream(stream);
    } else if (data && format == CF_BITMAP) {
        TMemoryStream stream(*data);
        TBitmap bitmap;
        bitmap.LoadFromStream(stream);
        if (palette && bitmap.BitCount() <= 8) bitmap.SetPalette(palette);
        Assign(&bitmap);
    } else {
        RaiseGIFError(kUnsupportedClipboardFormat);
    }
}

void TGIFImage::SaveToClipboardFormat(unsigned& format, std::vector<std::uint8_t>& data, HPALETTE& palette) {
    if (GetEmpty()) return;
    TBitmap* bitmap = GetBitmap();
    if (!bitmap) return;
    TMemoryStream bitmapStream;
    bitmap->SaveToStream(bitmapStream);
    format = CF_BITMAP;
    data = bitmapStream.Bytes();
    palette = bitmap->Palette() ? CopyPalette(bitmap->Palette()) : nullptr;

    TMemoryStream stream;
    SaveToStream(stream);
    std::unique_ptr<TClipboardData> block = AppClipboard().AllocBlock(std::size_t(stream.Size()));
    if (!block) return;  // no memory: nothing goes under CF_GIF, and no error
    if (!stream.Bytes().empty()) std::memcpy(block->data(), stream.Bytes().data(), stream.Bytes().size());
    if (!AppClipboard().SetData(CF_GIF, std::move(*block))) RaiseGIFError(sFailedPaste);
}

#include "gif/GIFSubImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gif/GIFImage.h"
#include "gif/GIFQuantizer.h"
#include "platform/core/LittleEndian.h"

namespace {

// A frame of up to this many pixels is decoded however little data it has.
constexpr std::int64_t kMaxUnfilledFramePixels = std::int64_t(16) << 20;

constexpr std::uint8_t kImageSeparator = 0x2C;  // ','

}  // namespace

TGIFPixelBlock AllocGIFPixels(std::int64_t size, bool zeroed) {
    void* p = zeroed ? std::calloc(std::size_t(size), 1) : std::malloc(std::size_t(size));
    if (!p) throw std::bad_alloc();
    return TGIFPixelBlock(static_cast<std::uint8_t*>(p));
}

TGIFSubImage::TGIFSubImage(TGIFImage* image)
    : TGIFItem(image), FLocalPalette(new TGIFLocalColorMap(this)), FExtensions(new TGIFExtensionList(image)) {}

TGIFSubImage::~TGIFSubImage() {
    if (FImage && FImage->Images()) FImage->Images()->Remove(this);
    Clear();
    FExtensions.reset();
    FLocalPalette.reset();
    DeleteObject(FPalette);
    FPalette = nullptr;
}

// Height, then width, become 0; left and top stay. A frame of no size needs
// no room on the logical screen, so clearing never grows the screen (nor
// fails because another frame lies outside it: Clear runs in the
// destructor, which must not throw).
void TGIFSubImage::Clear() {
    FExtensions->Clear();
    FLocalPalette->Clear();
    FreeImage();
    FImageDescriptor.Height = 0;
    FImageDescriptor.Width = 0;
    FGCE = nullptr;
    FreeBitmap();
    FreeMask();
}

bool TGIFSubImage::GetEmpty() const { return !FData || FDataSize == 0 || Height() == 0 || Width() == 0; }

std::uint16_t TGIFSubImage::GetBounds(int index) const {
    switch (index) {
        case 1: return FImageDescriptor.Left;
        case 2: return FImageDescriptor.Top;
        case 3: return FImageDescriptor.Width;
        case 4: return FImageDescriptor.Height;
        default: return 0;
    }
}

void TGIFSubImage::SetBounds(int index, std::uint16_t value) {
    switch (index) {
        case 1: DoSetBounds(value, Top(), Width(), Height()); break;
        case 2: DoSetBounds(Left(), value, Width(), Height()); break;
        case 3: DoSetBounds(Left(), Top(), value, Height()); break;
        case 4: DoSetBounds(Left(), Top(), Width(), value); break;
        default: break;
    }
}

void TGIFSubImage::DoSetBounds(int left, int top, int width, int height) {
    // The descriptor and the logical screen hold 16-bit values; a larger one
    // is refused rather than cut to its low 16 bits.
    constexpr std::int64_t kMax16 = 65535;
    if (left < 0 || top < 0 || width < 0 || height < 0 || std::int64_t(left) + width > kMax16 ||
        std::int64_t(top) + height > kMax16 || std::int64_t(width) * height > kMaxFramePixels)
        RaiseGIFError(sBadDimension);
    const bool sizeChanged = width != Width() || height != Height();
    FImageDescriptor.Left = std::uint16_t(left);
    FImageDescriptor.Top = std::uint16_t(top);
    FImageDescriptor.Width = std::uint16_t(width);
    FImageDescriptor.Height = std::uint16_t(height);
    if (sizeChanged) {
        FreeBitmap();
        FreeMask();
        FreeImage();
        NewImage();
    }
    if (!FImage) return;
    // The frame grows the logical screen; a screen that already had a size
    // is reported as too small.
    bool warned = false;
    if (FImage->GetWidth() < Left() + Width()) {
        if (FImage->GetWidth() > 0) {
            warned = true;
            Warning(gsWarning, sBadWidth);
        }
        FImage->SetWidth(Left() + Width());
    }
    if (FImage->GetHeight() < Top() + Height()) {
        if (FImage->GetHeight() > 0) {
            warned = true;
            Warning(gsWarning, sBadHeight);
        }
        FImage->SetHeight(Top() + Height());
    }
    if (warned) Warning(gsWarning, sScreenSizeExceeded);
}

TRect TGIFSubImage::GetBoundsRect() const { return TRect(Left(), Top(), Left() + Width(), Top() + Height()); }

void TGIFSubImage::SetBoundsRect(const TRect& r) { DoSetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

TRect TGIFSubImage::GetClientRect() const { return TRect(0, 0, Width(), Height()); }

void TGIFSubImage::SetInterlaced(bool value) {
    if (value)
        FImageDescriptor.PackedFields |= 0x40;
    else
        FImageDescriptor.PackedFields &= std::uint8_t(~0x40);
}

TGIFVersion TGIFSubImage::GetVersion() {
    TGIFVersion version = FLocalPalette->Optimized() ? gv89a : TGIFItem::GetVersion();
    for (int i = 0; version < gv89a && i < FExtensions->GetCount(); ++i)
        version = std::max(version, FExtensions->GetExtension(i)->GetVersion());
    return version;
}

std::uint8_t* TGIFSubImage::GetScanline(int y) {
    if (y < 0 || y > Height() - 1) RaiseGIFError(sBadPixelCoordinates);
    NeedImage();
    return FData.get() + std::int64_t(y) * Width();
}

std::uint8_t TGIFSubImage::GetPixel(int x, int y) {
    if (x < 0 || x > Width() - 1) RaiseGIFError(sBadPixelCoordinates);
    return GetScanline(y)[x];
}

void TGIFSubImage::NewImage() {
    FreeImage();
    const std::int64_t size = std::int64_t(Width()) * Height();
    if (size == 0) return;
    if (size > kMaxFramePixels) RaiseGIFError(sBadDimension);
    FData = AllocGIFPixels(size, true);
    FDataSize = size;
}

void TGIFSubImage::FreeImage() {
    FData.reset();
    FDataSize = 0;
}

void TGIFSubImage::NeedImage() {
    if (!FData) NewImage();
    if (FDataSize == 0) RaiseGIFError(sEmptyImage);
}

HPALETTE TGIFSubImage::GetPalette() {
    if (FBitmap && FBitmap->Palette()) return FBitmap->Palette();
    if (FPalette) return FPalette;
    if (FImage && FImage->GetDoDither()) {
        FPalette = WebPalette();
        return FPalette;
    }
    if (FLocalPalette->Count() > 0) {
        FPalette = FLocalPalette->ExportPalette();
        return FPalette;
    }
    return FImage ? FImage->GetPalette() : nullptr;
}

void TGIFSubImage::SetPalette(HPALETTE value) {
    if (value == FPalette) return;
    DeleteObject(FPalette);
    FPalette = value;
    if (FBitmap && FBitmap->Palette() != value) {
        FBitmap.reset();
        if (FImage) {
            FImage->PaletteModified = true;
            FImage->Changed(this);
        }
    }
}

void TGIFSubImage::FreeBitmap() { FBitmap.reset(); }

void TGIFSubImage::FreeMask() {
    FTransparencyMask.reset();
    FMaskStale = true;
}

TGIFColorMap* TGIFSubImage::ActiveColorMap() const {
    if (FLocalPalette->Count() > 0) return FLocalPalette.get();
    if (FImage && FImage->GetColorMap()->Count() > 0) return FImage->GetColorMap();
    return FLocalPalette.get();
}

void TGIFSubImage::Prepare() {
    std::uint8_t packed = FImageDescriptor.PackedFields & 0x58;  // interlaced and reserved bits stay
    if (FLocalPalette->Count() > 0) {
        packed |= 0x80;
        if (FLocalPalette->Optimized()) packed |= 0x20;
        packed |= std::uint8_t(GetColorResolution() & 7);
    }
    FImageDescriptor.PackedFields = packed;
}

// Extensions, then (unless the frame has no pixels) ',', left, top, width,
// height (u16 each), packed, the local table and the image data.
void TGIFSubImage::SaveToStream(TStream& stream) {
    FExtensions->SaveToStream(stream);
    if (GetEmpty()) return;
    Prepare();
    const TImageDescriptor& d = FImageDescriptor;
    std::uint8_t b[10] = {kImageSeparator};
    PutLE16(b + 1, d.Left);
    PutLE16(b + 3, d.Top);
    PutLE16(b + 5, d.Width);
    PutLE16(b + 7, d.Height);
    b[9] = d.PackedFields;
    stream.WriteBuffer(b, 10);
    FLocalPalette->SaveToStream(stream);
    Compress(stream);
}

// The extensions in front of the frame, then the image when an image
// separator follows. A frame may claim up to 65535 x 65535 pixels; it is
// refused before any allocation when that is more than kMaxFramePixels, or
// more than kMaxUnfilledFramePixels and more than its image data could ever
// produce, or more than is left of the image's read budget (ChargeLoad).
void TGIFSubImage::LoadFromStream(TStream& stream) {
    Clear();
    FExtensions->LoadFromStream(stream, this);
    std::uint8_t b = 0;
    if (!TryReadStreamByte(stream, b)) return;
    stream.Seek(-1, soCurrent);
    // The trailer, a 0 byte or anything else that is not an image: the frame
    // holds only its extensions, and the frame list looks at the byte.
    if (b != kImageSeparator) return;

    std::uint8_t d[10];
    ReadExact(stream, d, 10);
    FImageDescriptor.Separator = d[0];
    FImageDescriptor.Left = std::uint16_t(d[1] | (d[2] << 8));
    FImageDescriptor.Top = std::uint16_t(d[3] | (d[4] << 8));
    FImageDescriptor.Width = std::uint16_t(d[5] | (d[6] << 8));
    FImageDescriptor.Height = std::uint16_t(d[7] | (d[8] << 8));
    FImageDescriptor.PackedFields = d[9];
    if (Width() == 0 || Height() == 0) {
        FImageDescriptor.Width = std::uint16_t(FImage ? FImage->GetWidth() : 0);
        FImageDescriptor.Height = std::uint16_t(FImage ? FImage->GetHeight() : 0);
        Warning(gsWarning, sScreenSizeExceeded);
    }
    if (FImageDescriptor.PackedFields & 0x80) {
        int count = 2 << (FImageDescriptor.PackedFields & 7);
        if (count < 2 || count > 256) RaiseGIFError(sImageBadColorSize);
        FLocalPalette->LoadFromStream(stream, count);
    }
    const std::int64_t pixels = std::int64_t(Width()) * Height();
    if (pixels > kMaxFramePixels) RaiseGIFError(sBadDimension);
    // Data cut short decode as far as they go (the decoder warns); only a
    // large claim that the data could never fill is refused unallocated.
    if (pixels > kMaxUnfilledFramePixels &&
        pixels > TGIFDecoder::MaxPixelsFor(TGIFDecoder::MeasureImageData(stream)))
        RaiseGIFError(sInvalidData);
    if (FImage) FImage->ChargeLoad(pixels);
    Decompress(stream);
}

void TGIFSubImage::Compress(TStream& stream) {
    int colorCount;
    int bits;
    if (FLocalPalette->Count() > 0) {
        colorCount = FLocalPalette->Count();
        bits = FLocalPalette->GetBitsPerPixel();
    } else {
        bits = FImage ? FImage->GetBitsPerPixel() : 8;
        colorCount = 1 << bits;
    }
    std::unique_ptr<TGIFEncoder> encoder;
    if (FImage && FImage->Compression == gcRLE)
        encoder.reset(new TRLEEncoder);
    else
        encoder.reset(new TLZWEncoder);
    encoder->Encode(stream, bits, colorCount, FData.get(), GetInterlaced(), Height(), Width());
}

void TGIFSubImage::Decompress(TStream& stream) {
    NewImage();
    const int transparent = TransparentIndex();
    const std::uint8_t fill = transparent >= 0 ? std::uint8_t(transparent) : 0;
    if (FData && fill != 0) std::memset(FData.get(), fill, std::size_t(FDataSize));
    std::unique_ptr<TGIFDecoder> decoder(
        new TGIFDecoder(stream, [this](TGIFSeverity severity, const std::string& message) {
            Warning(severity, message);
        }));
    decoder->Decode(FData.get(), Width(), Height(), GetInterlaced());
}

// ---- import

void TGIFSubImage::Assign(TObject* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    if (auto* frame = dynamic_cast<TGIFSubImage*>(source)) {
        AssignFrame(frame);
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        AssignBitmap(*bitmap);
    } else if (auto* graphic = dynamic_cast<gifbase::TGraphic*>(source)) {
        AssignGraphic(*graphic);
    } else {
        TGIFItem::Assign(source);
    }
}

void TGIFSubImage::AssignFrame(TGIFSubImage* source) {
    Clear();
    if (source->GetEmpty()) return;
    FImageDescriptor = source->FImageDescriptor;
    NewImage();
    if (FData && source->FData) std::memcpy(FData.get(), source->FData.get(), std::size_t(FDataSize));
    FLocalPalette->Assign(source->FLocalPalette.get());
    if (source->FExtensions->GetCount() > 0) {
        // Copies through the stream form, so the copies are new objects of
        // this frame and the first graphic control is remembered again.
        TMemoryStream buffer;
        source->FExtensions->SaveToStream(buffer);
        buffer.SetPosition(0);
        FExtensions->LoadFromStream(buffer, this);
    }
    if (source->FBitmap) FBitmap.reset(new TBitmap(*source->FBitmap));
}

// Bitmaps of 1, 4 and 8 bits keep their own colours. Any other depth is
// reduced to 8 bits by the owning image's colour reduction first (rmNone
// keeps 24 bits, and then more than 256 colours end in sTooManyColors).
void TGIFSubImage::AssignBitmap(TBitmap& source) {
    Clear();
    if (source.Empty()) return;
    // Width, then height, each a bounds change of its own at (0, 0), so each
    // grows the logical screen (and warns) on its own. Passed as they are:
    // a size the 16-bit fields cannot hold is refused, not cut.
    DoSetBounds(0, 0, source.Width(), Height());
    DoSetBounds(0, 0, source.Width(), source.Height());
    // The bitmap being read stays here until the rows are in: importing the
    // colours changes the local table, which drops the frame's palette and
    // bitmap caches. It becomes the frame's bitmap afterwards.
    std::unique_ptr<TBitmap> bitmap;
    int bits = source.BitCount();
    if (bits == 1 || bits == 4 || bits == 8) {
        bitmap.reset(new TBitmap(source));
    } else {
        // The reduction converts what it reads to 24 bits in place; a bitmap
        // of another depth is reduced from a copy, so the caller's picture
        // keeps its format.
        TBitmap copy;
        TBitmap* from = &source;
        if (source.PixelFormat() != pf24bit) {
            copy = source;
            from = &copy;
        }
        const TColorReduction reduction = FImage ? FImage->ColorReduction : GIFImageDefaultColorReduction;
        const TDitherMode dither = FImage ? FImage->DitherMode : GIFImageDefaultDitherMode;
        const int reductionBits = FImage ? FImage->GetReductionBits() : GIFImageDefaultColorReductionBits;
        bitmap = ReduceColors(*from, reduction, dither, nullptr, reductionBits);
        bits = bitmap->BitCount();
    }
    NewImage();
    if (FImage) FImage->Progress(this, gifbase::psStarting, 0, false, TRect(), sProgressConverting);
    try {
        if (bits != 1 && bits != 4 && bits != 8) bits = 24;
        const TPixelFormat format = bits == 1 ? pf1bit : bits == 4 ? pf4bit : bits == 8 ? pf8bit : pf24bit;
        TDIBReader reader(*bitmap, format);
        switch (bits) {
            case 1: Import1BitRows(reader); break;
            case 4: Import4BitRows(reader); break;
            case 8: Import8BitRows(reader); break;
            default: ImportTrueColorRows(reader); break;
        }
        // A bitmap here has no transparency of its own (no transparent
        // colour, no mask); masks arrive through ApplyMaskBitmap.
    } catch (...) {
        if (FImage) FImage->Progress(this, gifbase::psEnding, 0, FImage->PaletteModified, TRect(), sProgressConverting);
        throw;
    }
    FBitmap = std::move(bitmap);
    if (FImage) FImage->Progress(this, gifbase::psEnding, 100, FImage->PaletteModified, TRect(), sProgressConverting);
}

void TGIFSubImage::ProgressRow(int row) {
    if (FImage && row % 32 == 0)
        FImage->Progress(this, gifbase::psRunning, MulDiv(row, 100, Height()), false, TRect(), sProgressConverting);
}

template <class RowFn>
void TGIFSubImage::EachRow(TDIBReader& reader, RowFn row) {
    const int width = Width();
    for (int y = 0; y < Height(); ++y) {
        ProgressRow(y);
        row(static_cast<const std::uint8_t*>(reader.RowAddress(y)), FData.get() + std::int64_t(y) * width);
    }
}

// Eight pixels a byte, the most significant bit first; the bit is the index.
void TGIFSubImage::Import1BitRows(TDIBReader& reader) {
    FLocalPalette->ImportPalette(reader.Bitmap().Palette());
    const int width = Width();
    EachRow(reader, [width](const std::uint8_t* src, std::uint8_t* dst) {
        for (int x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    });
}

// Two pixels a byte, the high nibble first.
void TGIFSubImage::Import4BitRows(TDIBReader& reader) {
    FLocalPalette->ImportPalette(reader.Bitmap().Palette());
    const int width = Width();
    EachRow(reader, [width](const std::uint8_t* src, std::uint8_t* dst) {
        for (int x = 0; x < width; ++x) dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
    });
}

// The bytes are the indices; the table is the bitmap's colour table.
void TGIFSubImage::Import8BitRows(TDIBReader& reader) {
    FLocalPalette->ImportDIBColors(reader.Bitmap());
    const std::size_t width = std::size_t(Width());
    EachRow(reader, [width](const std::uint8_t* src, std::uint8_t* dst) { std::memcpy(dst, src, width); });
}

// Each distinct colour becomes a table entry in the order met. A cache of
// the last 8 colours met saves the table search for runs and repeats: the
// search starts at the slot last hit or filled and walks backwards. Colours
// go into the table as stored (blue first), so red and blue are exchanged
// once at the end.
void TGIFSubImage::ImportTrueColorRows(TDIBReader& reader) {
    struct CacheEntry {
        std::uint32_t Color = 0;
        int Index = 0;
        bool Used = false;
    } cache[8];
    int current = 0;
    const int width = Width();
    EachRow(reader, [&](const std::uint8_t* src, std::uint8_t* dst) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = src + 3 * x;
            const std::uint32_t color = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
            int i = current;
            int found = -1;
            do {
                if (!cache[i].Used) break;
                if (cache[i].Color == color) {
                    found = i;
                    break;
                }
                i = (i + 7) % 8;
            } while (i != current);
            if (found >= 0) {
                dst[x] = std::uint8_t(cache[found].Index);
                current = found;
            } else {
                const int index = FLocalPalette->AddUnique(color);
                dst[x] = std::uint8_t(index);
                current = (current + 1) % 8;
                cache[current] = {color, index, true};
            }
        }
    });
    if (FLocalPalette->Count() > 0) {
        std::vector<TGIFColor> colors(FLocalPalette->Data(), FLocalPalette->Data() + FLocalPalette->Count());
        for (TGIFColor& c : colors) std::swap(c.Red, c.Blue);
        FLocalPalette->ImportColorMap(colors.data(), int(colors.size()));
    }
}

// ---- masks

void TGIFSubImage::ApplyMaskBitmap(const TBitmap& mask) {
    FLocalPalette->Optimize();
    const int count = FLocalPalette->Count();
    if (count == 0 || count >= 256) return;
    const int transparent = FLocalPalette->Add(clBlack);
    bool changed = false;
    if (!mask.Empty()) {
        TBitmap copy(mask);
        // A monochrome mask without colours still means its bits: bit 1 is
        // a masked pixel.
        if (copy.BitCount() == 1 && !copy.Palette()) copy.SetPaletteEntries({{0, 0, 0, 0}, {255, 255, 255, 0}});
        TDIBReader reader(copy, pf8bit);
        const int rows = std::min(Height(), copy.Height());
        const int columns = std::min(Width(), copy.Width());
        for (int y = 0; y < rows; ++y) {
            const auto* src = static_cast<const std::uint8_t*>(reader.RowAddress(y));
            std::uint8_t* dst = GetScanline(y);
            for (int x = 0; x < columns; ++x)
                if (src[x] != 0) {
                    dst[x] = std::uint8_t(transparent);
                    changed = true;
                }
        }
    }
    if (!changed) {
        FLocalPalette->Delete(transparent);
        return;
    }
    std::unique_ptr<TGIFGraphicControlExtension> gce(new TGIFGraphicControlExtension(this));
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(transparent);
    FExtensions->Add(gce.get());
    gce.release();
}

void TGIFSubImage::ApplyMaskHandle(const TBitmap* mask) {
    if (mask) ApplyMaskBitmap(*mask);
}

/*
 * Holds the container side of the in-memory GIF model: a start-up object for the clipboard format
 * and an idle thread, the base item and block list, the header with its logical screen and global
 * colour table, and TGIFImage's bookkeeping. TGIFImage owns a list of frames and one header, and
 * reads its size from the header's descriptor. Setters that change what the image shows free the
 * flattened first-frame cache through FreeBitmap, which stops the draw painter first, and then
 * call Changed. The image owns FGlobalPalette, and SetPalette deletes the old handle whenever it
 * replaces it.
 */
#include "gif/GIFImage.h"

#include "gif/GIFPainter.h"
#include "platform/core/Clipboard.h"

#include <algorithm>

// ---- unit start and end

namespace {

// The idle thread the codec keeps from start to end; it is never resumed.
class TDummyThread : public gifbase::TThread {
protected:
    void Execute() override {}
};

// Built with the unit's statics at program start and destroyed at exit. The constructor sets the
// globals CF_GIF, PaletteDevice and DoAutoDither. The destructor frees the extension registries
// before it deletes the idle thread.
struct TGIFUnit {
    TDummyThread* DummyThread = nullptr;
    TGIFUnit() {
        // GIF pictures travel on the clipboard as "image/gif"; the screens
        // this runs on have more than 8 bits per pixel, so no palette device
        // and no automatic dithering.
        CF_GIF = RegisterClipboardFormat("image/gif");
        PaletteDevice = false;
        // With DoAutoDither false, GetDoDither dithers only when goDither is set and goAutoDither
        // is not.
        DoAutoDither = PaletteDevice;
        DummyThread = new TDummyThread;
    }
    ~TGIFUnit() {
        FreeExtensionRegistries();
        delete DummyThread;
    }
};

TGIFUnit GIFUnit;

}  // namespace

// ---- TGIFItem

TGIFItem::TGIFItem(TGIFImage* image) : FImage(image) {}

// The base version is GIF87a; TGIFHeader overrides it and reports GIF89a when the file needs it.
TGIFVersion TGIFItem::GetVersion() { return gv87a; }

// Warnings go to the owning image's OnWarning; an item with no image drops them.
void TGIFItem::Warning(TGIFSeverity severity, const std::string& message) {
    if (FImage) FImage->Warning(this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& fileName) {
    // Commit runs only when SaveToStream returns; an exception skips it.
    TAtomicFileStream stream(fileName);
    SaveToStream(stream);
    stream.Commit();
}

void TGIFItem::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

// ---- TGIFList

TGIFList::TGIFList(TGIFImage* image) : FImage(image) {}

TGIFList::~TGIFList() { Clear(); }

// Valid indexes are 0 to count-1. Anything else throws EListError naming the index.
void TGIFList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount())
        throw gifbase::EListError("列表索引越界 (" + std::to_string(index) + ")");
}

TGIFItem* TGIFList::GetItem(int index) const {
    CheckIndex(index);
    return FItems[std::size_t(index)];
}

void TGIFList::SetItem(int index, TGIFItem* item) {
    CheckIndex(index);
    FItems[std::size_t(index)] = item;
}

// There is no duplicate check; the return value is the new last index.
int TGIFList::Add(TGIFItem* item) {
    FItems.push_back(item);
    return GetCount() - 1;
}

void TGIFList::Insert(int index, TGIFItem* item) {
    // index == count is allowed and appends. Any index outside 0..count is passed to CheckIndex,
    // which throws for it. With 3 items, Insert(3) appends and Insert(4) throws.
    if (index < 0 || index > GetCount()) CheckIndex(index);
    FItems.insert(FItems.begin() + index, item);
}

void TGIFList::Delete(int index) {
    CheckIndex(index);
    TGIFItem* item = FItems[std::size_t(index)];
    FItems.erase(FItems.begin() + index);
    delete item;  // its own Remove then finds nothing
}

// The blocks leave the list before they are freed, in order, so a block's
// own Remove finds an empty list: clearing costs one step a block, not a
// search of all the others.
void TGIFList::Clear() {
    std::vector<TGIFItem*> items;
    items.swap(FItems);
    for (TGIFItem* item : items) delete item;
}

void TGIFList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[std::size_t(index1)], FItems[std::size_t(index2)]);
}

// Equal indexes return before any check, so Move(5, 5) on an empty list does not throw. newIndex
// counts positions after the removal: [A,B,C] with Move(0, 2) gives [B,C,A].
void TGIFList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    TGIFItem* item = FItems[std::size_t(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, item);
}

// Throws on an empty list.
TGIFItem* TGIFList::First() const { return GetItem(0); }

// On an empty list this asks for index -1, which throws.
TGIFItem* TGIFList::Last() const { return GetItem(GetCount() - 1); }

int TGIFList::IndexOf(const TGIFItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// Only unlinks the item and never deletes it. Returns its former index, or -1 when it is absent.
int TGIFList::Remove(const TGIFItem* item) {
    int index = IndexOf(item);
    if (index >= 0) FItems.erase(FItems.begin() + index);
    return index;
}

void TGIFList::Warning(TGIFSeverity severity, const std::string& message) {
    if (FImage) FImage->Warning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    // Writes the blocks in list order with nothing between them.
    for (TGIFItem* item : FItems) item->SaveToStream(stream);
}

// ---- TGIFHeader

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), FColorMap(new TGIFGlobalColorMap(this)) { Clear(); }

TGIFHeader::~TGIFHeader() { FColorMap.reset(); }

void TGIFHeader::Clear() {
    FColorMap->Clear();
    FLogicalScreenDescriptor = TLogicalScreenDescriptor();
}

// Self-assignment is ignored. A header source copies both the table and the descriptor. A colour
// map source first clears the descriptor, so width and height become 0, and then takes the map.
void TGIFHeader::Assign(TObject* source) {
    if (auto* header = dynamic_cast<TGIFHeader*>(source)) {
        if (header == this) return;
        FColorMap->Assign(header->FColorMap.get());
        FLogicalScreenDescriptor = header->FLogicalScreenDescriptor;
    } else if (auto* map = dynamic_cast<TGIFColorMap*>(source)) {
        Clear();
        FColorMap->Assign(map);
    } else {
        TGIFItem::Assign(source);
    }
}

TGIFVersion TGIFHeader::GetVersion() {
    // GIF89a is reported when the global map is Optimized or the aspect ratio is nonzero;
    // otherwise GIF87a.
    return (FColorMap->Optimized() || FLogicalScreenDescriptor.AspectRatio != 0) ? gv89a : gv87a;
}

TColor TGIFHeader::GetBackgroundColor() { return FColorMap->GetColor(FLogicalScreenDescriptor.BackgroundColorIndex); }

void TGIFHeader::SetBackgroundColor(TColor color) { SetBackgroundColorIndex(FColorMap->AddUnique(color)); }

void TGIFHeader::SetBackgroundColorIndex(int index) {
    // The check runs only when the table has entries; out of range, it warns and stores 0. With an
    // empty table any index is kept, cut to 8 bits: 300 is stored as 44 and -1 as 255.
    if (FColorMap->Count() > 0 && (index < 0 || index >= FColorMap->Count())) {
        Warning(gsWarning, sBadColorIndex);
        index = 0;
    }
    FLogicalScreenDescriptor.BackgroundColorIndex = std::uint8_t(index);
}

// ---- TGIFImage

TGIFImage::TGIFImage()
    : FImages(new TGIFImageList(this)),
      FHeader(new TGIFHeader(this)),
      FDrawOptions(GIFImageDefaultDrawOptions),
      FColorReductionBits(GIFImageDefaultColorReductionBits),
      FAnimationSpeed(GIFImageDefaultAnimationSpeed) {
    // Starts empty: no frames, no colour table, a 0×0 screen.
    NewImage();
}

TGIFImage::~TGIFImage() {
    PaintStop();
    // A painter still running (stopped from its own call, which it ends
    // first) forgets this image and ends by itself.
    DropAsyncPainters();
    // Clear must run while FImages and FHeader still exist, since it uses both.
    Clear();
    FImages.reset();
    FHeader.reset();
    DeleteObject(FGlobalPalette);
    FGlobalPalette = nullptr;
}


void TGIFImage::Clear() {
    // Painters stop and the cache is freed before the frames are deleted. SetPalette(nullptr) then
    // deletes the owned global palette.
    PaintStop();
    FreeBitmap();
    FImages->Clear();
    FHeader->ColorMap()->Clear();
    FHeader->Descriptor().ScreenWidth = 0;
    FHeader->Descriptor().ScreenHeight = 0;
    FHeader->Prepare();
    SetPalette(nullptr);
}

int TGIFImage::Add(TObject* source) {
    TGIFSubImage* frame = dynamic_cast<TGIFSubImage*>(source);
    if (frame) {
        // A frame belongs to the image it was made for: its extensions and
        // tables refer to that image. One from another image is refused, one
        // that is already here is not added a second time.
        if (frame->Image() != this) RaiseGIFError(sUnsupportedClass);
        int existing = FImages->IndexOf(frame);
        if (existing >= 0) return existing;
    } else if (dynamic_cast<TBitmap*>(source) || dynamic_cast<gifbase::TGraphic*>(source)) {
        std::unique_ptr<TGIFSubImage> fresh(new TGIFSubImage(this));
        fresh->Assign(source);
        frame = fresh.release();
    } else {
        RaiseGIFError(sUnsupportedClass);
    }
    // Only a newly added frame reaches this point, and it always frees the first-frame cache and
    // calls Changed. A frame already in the list returned its index earlier, with no notification.
    int index = FImages->Add(frame);
    FreeBitmap();
    Changed(this);
    return index;
}

TGIFVersion TGIFImage::GetVersion() {
    // Returns the highest frame version, and stops early at gv89a since nothing is higher. An
    // image with no frames returns gvUnknown.
    TGIFVersion version = gvUnknown;
    for (int i = 0; i < FImages->GetCount(); ++i) {
        version = std::max(version, FImages->GetImage(i)->GetVersion());
        if (version == gv89a) break;
    }
    return version;
}

int TGIFImage::GetColorResolution() {
    // Takes the largest value among the header and every frame.
    int result = FHeader->GetColorResolution();
    for (int i = 0; i < FImages->GetCount(); ++i)
        result = std::max(result, FImages->GetImage(i)->GetColorResolution());
    return result;
}

int TGIFImage::GetBitsPerPixel() {
    int result = FHeader->GetBitsPerPixel();
    for (int i = 0; i < FImages->GetCount(); ++i) result = std::max(result, FImages->GetImage(i)->GetBitsPerPixel());
    return result;
}

bool TGIFImage::GetIsTransparent() {
    // The image counts as transparent when any frame has a transparent index.
    for (int i = 0; i < FImages->GetCount(); ++i) {
        if (FImages->GetImage(i)->TransparentIndex() >= 0) return true;
    }
    return false;
}

bool TGIFImage::GetDoDither() const {
    return FDrawOptions.Contains(goDither) && (!FDrawOptions.Contains(goAutoDither) || DoAutoDither);
}

void TGIFImage::SetDrawOptions(TGIFDrawOptions value) {
    if (value == FDrawOptions) return;
    // Drawing stops before the options change. Pack then drops the cached bitmaps and palettes,
    // which were built under the old dither setting.
    StopDraw();
    FDrawOptions = value;
    Pack();
    Changed(this);
}

void TGIFImage::SetAnimationSpeed(int value) {
    // The value is kept within 0..1000, so 1500 becomes 1000. A running draw painter gets the new
    // speed under the painters' lock.
    value = std::clamp(value, 0, 1000);
    if (value == FAnimationSpeed) return;
    FAnimationSpeed = value;
    std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
    if (FDrawPainter) FDrawPainter->SetAnimationSpeed(value);
}

void TGIFImage::SetReductionBits(int value) {
    // Only 3 to 8 bits are accepted; any other value raises an error and leaves the setting
    // unchanged.
    if (value < 3 || value > 8) RaiseGIFError(sInvalidBitSize);
    FColorReductionBits = value;
}

void TGIFImage::Warning(TObject* sender, TGIFSeverity severity, const std::string& message) {
    if (OnWarning) OnWarning(sender, severity, message);
}

// ---- the graphic side used by the container

bool TGIFImage::Equals(gifbase::TGraphic* graphic) { return graphic == this; }

bool TGIFImage::GetEmpty() { return FImages->GetCount() == 0; }

int TGIFImage::GetWidth() { return FHeader->Descriptor().ScreenWidth; }

int TGIFImage::GetHeight() { return FHeader->Descriptor().ScreenHeight; }

void TGIFImage::SetWidth(int value) {
    // The field holds 16 bits: a value it cannot hold is refused, not cut.
    if (value < 0 || value > 65535) RaiseGIFError(sBadDimension);
    // A frame may not extend past the new screen edge. A frame at Left 10 with Width 50 needs a
    // width of at least 60, or sBadWidth is raised.
    for (int i = 0; i < FImages->GetCount(); ++i) {
        TGIFSubImage* frame = FImages->GetImage(i);
        if (frame->Left() + frame->Width() > value) RaiseGIFError(sBadWidth);
    }
    if (value != GetWidth()) {
        FHeader->Descriptor().ScreenWidth = std::uint16_t(value);
        FreeBitmap();
        Changed(this);
    }
}

void TGIFImage::SetHeight(int value) {
    // The field holds 16 bits: a value it cannot hold is refused, not cut.
    if (value < 0 || value > 65535) RaiseGIFError(sBadDimension);
    // Same rule for the bottom edge: Top + Height must not exceed the new height.
    for (int i = 0; i < FImages->GetCount(); ++i) {
        TGIFSubImage* frame = FImages->GetImage(i);
        if (frame->Top() + frame->Height() > value) RaiseGIFError(sBadHeight);
    }
    if (value != GetHeight()) {
        FHeader->Descriptor().ScreenHeight = std::uint16_t(value);
        FreeBitmap();
        Changed(this);
    }
}

HPALETTE TGIFImage::GetPalette() {
    // A nested call raises sNoColorTable, and Guard clears the flag on every exit. Sources are
    // tried in order: the cache's palette, the stored global palette, then the web palette when
    // dithering, then the exported global table. The last two are stored in FGlobalPalette and
    // owned. Otherwise frame 0's palette is returned without being stored, and an image with no
    // frames returns null.
    if (FPaletteGuard) RaiseGIFError(sNoColorTable);
    FPaletteGuard = true;
    struct Guard {
        bool& Flag;
        ~Guard() { Flag = false; }
    } guard{FPaletteGuard};
    if (FBitmap && FBitmap->Bitmap().Palette()) return FBitmap->Bitmap().Palette();
    if (FGlobalPalette) return FGlobalPalette;
    if (GetDoDither()) {
        FGlobalPalette = WebPalette();
        return FGlobalPalette;
    }
    if (FHeader->ColorMap()->Count() > 0) {
        FGlobalPalette = FHeader->ColorMap()->ExportPalette();
        return FGlobalPalette;
    }
    if (FImages->GetCount() > 0) return FImages->GetImage(0)->GetPalette();
    return nullptr;
}

void TGIFImage::SetPalette(HPALETTE value) {
    // The image takes ownership of value, and the old handle is always deleted. The cache is freed
    // and PaletteModified set only when a cache exists with a different palette.
    if (value == FGlobalPalette) return;
    DeleteObject(FGlobalPalette);
    bool changed = FBitmap && FBitmap->Bitmap().Palette() != value;
    FGlobalPalette = value;
    if (changed) {
        FreeBitmap();
        PaletteModified = true;
        Changed(this);
    }
}

void TGIFImage::FreeBitmap() {
    StopDrawPainter();
    FBitmap.reset();
}

TBitmap* TGIFImage::BitmapCache() const { return FBitmap ? &FBitmap->Bitmap() : nullptr; }

// Frees the image's and every frame's cached bitmap and palette. With no global table and exactly
// one frame, that frame's local table becomes the global table and the local one is emptied.
void TGIFImage::Pack() {
    FreeBitmap();
    SetPalette(nullptr);
    for (int i = 0; i < FImages->GetCount(); ++i) {
        TGIFSubImage* frame = FImages->GetImage(i);
        frame->FreeBitmap();
        frame->SetPalette(nullptr);
    }
    if (FHeader->ColorMap()->Count() == 0 && FImages->GetCount() == 1) {
        TGIFSubImage* frame = FImages->GetImage(0);
        FHeader->ColorMap()->Assign(frame->ColorMap());
        frame->ColorMap()->Clear();
        frame->ColorMap()->Changed();
    }
}

/*
 * Keeps a GIF colour table of at most 256 RGB entries and can reorder it by how much the pixels
 * use each entry. The base class stores the entries and handles range checks, imports, export and
 * the stream format, calling the virtual Changed on each change. DoOptimize counts usage through
 * BuildHistogram, sorts the counts, remaps pixel data through MapImages, reorders the entries and
 * cuts unused ones from the end, keeping any that HighestReferencedIndex names. The global table
 * acts on every frame that uses it and on the header's background index; the local table acts on
 * its one frame.
 */
#include "gif/GIFColorMap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "gif/GIFImage.h"
#include "gif/GIFPalettes.h"

namespace {

constexpr int kMaxColors = 256;

// Sorts histogram cells by falling usage: the pivot is the usage of the
// middle cell; recursion on the left part, a loop on the right part. Equal
// usages end up in whatever order this gives.
void QuickSortByUsage(TUsageCount* cells, int low, int high) {
    do {
        int i = low;
        int j = high;
        const std::int32_t pivot = cells[(low + high) / 2].Count;
        do {
            while (cells[i].Count > pivot) ++i;
            while (cells[j].Count < pivot) --j;
            if (i <= j) {
                std::swap(cells[i], cells[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j) QuickSortByUsage(cells, low, j);
        low = i;
    } while (low < high);
}

// Counts saturate: a table's frames may hold more pixels than a count can.
void CountPixels(const TGIFSubImage* frame, TUsageCount* histogram) {
    const std::uint8_t* p = frame->Data();
    std::int64_t n = frame->DataSize();
    for (std::int64_t i = 0; i < n; ++i) {
        std::int32_t& count = histogram[p[i]].Count;
        if (count < std::numeric_limits<std::int32_t>::max()) ++count;
    }
}

void RemapFrame(TGIFSubImage* frame, const std::uint8_t* map) {
    std::uint8_t* p = frame->Data();
    std::int64_t n = frame->DataSize();
    // Each pixel value is looked up in the 256-cell map, so a value past the table is still a
    // valid index into map.
    for (std::int64_t i = 0; i < n; ++i) p[i] = map[p[i]];
    // A see-through index past the table maps to itself and stays as it is
    // (setting it would be refused as out of range, and become 0).
    const int transparent = frame->TransparentIndex();
    if (transparent >= 0 && map[transparent] != transparent)
        frame->FirstGraphicControl()->SetTransparentColorIndex(map[transparent]);
}

}  // namespace

// ---- TGIFColorMap

TGIFColorMap::TGIFColorMap() = default;

// The derived tables call Clear and Changed in their own destructors, while
// their owner is still whole.
TGIFColorMap::~TGIFColorMap() = default;

TGIFColor TGIFColorMap::Color2RGB(TColor color) {
    TGIFColor c;
    // TColor keeps red in the low byte: 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF.
    c.Red = std::uint8_t(color & 0xFF);
    c.Green = std::uint8_t((color >> 8) & 0xFF);
    c.Blue = std::uint8_t((color >> 16) & 0xFF);
    return c;
}

TColor TGIFColorMap::RGB2Color(const TGIFColor& color) {
    return TColor(color.Red) + TColor(color.Green) * 256 + TColor(color.Blue) * 65536;
}

void TGIFColorMap::Clear() {
    // Frees the entries as well, so capacity returns to 0.
    FColors.reset();
    FCount = 0;
    FCapacity = 0;
    FOptimized = false;
}

const TGIFColor& TGIFColorMap::operator[](int index) const {
    CheckRange(index);
    return FColors[std::size_t(index)];
}

void TGIFColorMap::CheckRange(int index) const {
    if (index < 0 || index >= FCount) RaiseGIFError(sBadColorIndex);
}

int TGIFColorMap::IndexOf(TColor color) const {
    TGIFColor rgb = Color2RGB(color);
    if (FOptimized) {
        // Sorted by usage: the first match is the most used entry.
        for (int i = 0; i < FCount; ++i)
            if (FColors[std::size_t(i)] == rgb) return i;
    } else {
        // An unsorted table is searched from the end, so of two equal entries the later one is
        // found.
        for (int i = FCount - 1; i >= 0; --i)
            if (FColors[std::size_t(i)] == rgb) return i;
    }
    return -1;
}

void TGIFColorMap::SetCapacity(int entries) {
    if (entries < FCapacity) return;
    // Capacity is at least 16, then grows in steps of 32, capped at 256: 5 entries give 16, 17
    // give 32, 40 give 64 and 250 give 256.
    int capacity = entries <= 16 ? 16 : (entries + 31) / 32 * 32;
    capacity = std::min(capacity, kMaxColors);
    std::unique_ptr<TGIFColor[]> colors(new TGIFColor[std::size_t(capacity)]);
    for (int i = 0; i < FCount; ++i) colors[std::size_t(i)] = FColors[std::size_t(i)];
    FColors = std::move(colors);
    FCapacity = capacity;
}

int TGIFColorMap::Add(TColor color) {
    // Raises before growing, so a full table of 256 stays unchanged.
    if (FCount >= kMaxColors) RaiseGIFError(sTooManyColors);
    if (FCount >= FCapacity) SetCapacity(FCount + 1);
    FColors[std::size_t(FCount)] = Color2RGB(color);
    int index = FCount++;
    // A new entry breaks the usage order, so IndexOf goes back to the backward search.
    FOptimized = false;
    Changed();
    return index;
}

int TGIFColorMap::AddUnique(TColor color) {
    int index = IndexOf(color);
    // A colour already present returns its existing index and changes nothing.
    return index >= 0 ? index : Add(color);
}

void TGIFColorMap::Delete(int index) {
    CheckRange(index);
    // Later entries shift down by one, so every index above the deleted one drops by one; pixel
    // data is not touched.
    for (int i = index; i < FCount - 1; ++i) FColors[std::size_t(i)] = FColors[std::size_t(i + 1)];
    --FCount;
    FOptimized = false;
    Changed();
}

TColor TGIFColorMap::GetColor(int index) {
    // An out-of-range index is tolerated here: a warning, then entry 0. Only an empty table
    // raises.
    if (index < 0 || index >= FCount) {
        Warning(gsWarning, sBadColorIndex);
        if (FCount == 0) RaiseGIFError(sEmptyColorMap);
        index = 0;
    }
    return RGB2Color(FColors[std::size_t(index)]);
}

void TGIFColorMap::SetColor(int index, TColor color) {
    CheckRange(index);
    FColors[std::size_t(index)] = Color2RGB(color);
    Changed();
}

void TGIFColorMap::ImportPalette(HPALETTE palette) {
    Clear();
    // A first call with no buffer asks for the entry count; the second reads at most that many
    // entries.
    int count = std::min(GetPaletteEntries(palette, 0, 0, nullptr), kMaxColors);
    if (count <= 0) return;
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(count));
    count = GetPaletteEntries(palette, 0, count, entries.data());
    if (count <= 0) return;
    SetCapacity(count);
    for (int i = 0; i < count; ++i) {
        TGIFColor& c = FColors[std::size_t(i)];
        c.Red = entries[std::size_t(i)].peRed;
        c.Green = entries[std::size_t(i)].peGreen;
        c.Blue = entries[std::size_t(i)].peBlue;
    }
    FCount = count;
    Changed();
}

void TGIFColorMap::ImportColorMap(const TGIFColor* map, int count) {
    Clear();
    count = std::min(count, kMaxColors);
    if (!map || count <= 0) return;
    SetCapacity(count);
    for (int i = 0; i < count; ++i) FColors[std::size_t(i)] = map[i];
    FCount = count;
    Changed();
}

void TGIFColorMap::ImportColorTable(const std::uint8_t* table, int count) {
    Clear();
    count = std::min(count, kMaxColors);
    if (!table || count <= 0) return;
    SetCapacity(count);
    for (int i = 0; i < count; ++i) {
        // Entries are four bytes in blue, green, red order; the fourth byte is not read.
        const std::uint8_t* e = table + 4 * i;
        TGIFColor& c = FColors[std::size_t(i)];
        c.Red = e[2];
        c.Green = e[1];
        c.Blue = e[0];
    }
    FCount = count;
    Changed();
}

void TGIFColorMap::ImportDIBColors(const TBitmap& bitmap) {
    // Builds the four-byte blue-green-red table that ImportColorTable reads; the fourth byte of
    // each entry stays 0.
    std::uint8_t table[4 * kMaxColors] = {};
    std::vector<TPaletteEntry> entries = bitmap.PaletteEntries();
    int count = int(std::min<std::size_t>(entries.size(), kMaxColors));
    for (int i = 0; i < count; ++i) {
        table[4 * i] = entries[std::size_t(i)].peBlue;
        table[4 * i + 1] = entries[std::size_t(i)].peGreen;
        table[4 * i + 2] = entries[std::size_t(i)].peRed;
    }
    ImportColorTable(table, count);
    Changed();
}

HPALETTE TGIFColorMap::ExportPalette() const {
    if (FCount == 0) return nullptr;
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(FCount));
    for (int i = 0; i < FCount; ++i) {
        const TGIFColor& c = FColors[std::size_t(i)];
        entries[std::size_t(i)] = {c.Red, c.Green, c.Blue, PC_NOCOLLAPSE};
    }
    return CreatePalette(entries.data(), FCount);
}

void TGIFColorMap::Assign(TObject* source) {
    auto* map = dynamic_cast<TGIFColorMap*>(source);
    if (!map) {
        // A source of another class goes through the persistent rule: its AssignTo, or
        // EConvertError.
        gifbase::TPersistent::Assign(source);
        return;
    }
    // Without this check, Clear would empty the source before copying from it.
    if (map == this) return;
    Clear();
    if (map->FCapacity > 0) {
        // The capacity is copied as well as the count.
        FColors.reset(new TGIFColor[std::size_t(map->FCapacity)]());
        for (int i = 0; i < map->FCount; ++i) FColors[std::size_t(i)] = map->FColors[std::size_t(i)];
    }
    FCapacity = map->FCapacity;
    FCount = map->FCount;
    FOptimized = map->FOptimized;
    Changed();
}

bool TGIFColorMap::DoOptimize() {
    // Returns false only for 0 or 1 entries; otherwise the table is marked sorted even when the
    // order was already right.
    if (FCount <= 1) return false;
    FOptimized = true;

    TUsageCount histogram[kMaxColors];
    BuildHistogram(histogram);
    // Example: usages 5, 0 and 9 for entries 0, 1 and 2 sort to (9,2), (5,0), (0,1).
    QuickSortByUsage(histogram, 0, FCount - 1);

    bool inOrder = true;
    for (int i = 0; i < FCount && inOrder; ++i) inOrder = histogram[i].Index == i;
    // Already in usage order: no pixel or entry moves, and no entry is cut even if it is unused.
    if (inOrder) return true;

    // Every cell of the remap starts as itself, so a pixel value beyond the
    // table (possible in a file that was read) keeps its value instead of
    // picking up whatever the memory held.
    std::uint8_t map[kMaxColors];
    for (int i = 0; i < kMaxColors; ++i) map[i] = std::uint8_t(i);
    // map takes an old index to its rank. With the example, map[2]=0, map[0]=1 and map[1]=2.
    for (int i = 0; i < FCount; ++i) map[histogram[i].Index] = std::uint8_t(i);
    MapImages(map);

    std::unique_ptr<TGIFColor[]> sorted(new TGIFColor[std::size_t(FCapacity)]());
    // Entry k moves to slot map[k]: old entry 2 becomes 0, old 0 becomes 1, and old 1 becomes 2.
    for (int k = 0; k < FCount; ++k) sorted[map[k]] = FColors[std::size_t(k)];
    FColors = std::move(sorted);

    int used = FCount;
    // The first zero count in sorted order marks where the unused entries begin; in the example,
    // used becomes 2.
    for (int i = 0; i < FCount; ++i)
        if (histogram[i].Count == 0) {
            used = i;
            break;
        }
    // Unused entries are dropped from the end, except one that the
    // background or a transparent index still names.
    int referenced = HighestReferencedIndex();
    if (referenced >= used && referenced < FCount) used = referenced + 1;
    FCount = used;
    Changed();
    return true;
}

// Colour table in the stream: count entries of red, green, blue, then zero
// triples up to 2^b entries (b = ColorCountToBits(count)). 5 colours are
// written as 8 entries, 1 as 2, 256 as 256; an empty table writes nothing.
void TGIFColorMap::SaveToStream(TStream& stream) const {
    if (FCount == 0) return;
    int entries = 1 << GetBitsPerPixel();
    std::vector<std::uint8_t> bytes(std::size_t(entries) * 3, 0);
    for (int i = 0; i < FCount; ++i) {
        bytes[std::size_t(i) * 3] = FColors[std::size_t(i)].Red;
        bytes[std::size_t(i) * 3 + 1] = FColors[std::size_t(i)].Green;
        bytes[std::size_t(i) * 3 + 2] = FColors[std::size_t(i)].Blue;
    }
    stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
    Clear();
    // A count outside 0..256 raises before anything is read.
    if (count < 0 || count > kMaxColors) RaiseGIFError(sImageBadColorSize);
    if (count == 0) return;
    SetCapacity(count);
    std::uint8_t bytes[3 * kMaxColors];
    // FCount is set only after the read, so if ReadExact raises, the table stays empty from Clear.
    ReadExact(stream, bytes, std::int64_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        TGIFColor& c = FColors[std::size_t(i)];
        c.Red = bytes[3 * i];
        c.Green = bytes[3 * i + 1];
        c.Blue = bytes[3 * i + 2];
    }
    FCount = count;
    Changed();
}

// ---- TGIFGlobalColorMap

TGIFGlobalColorMap::TGIFGlobalColorMap(TGIFHeader* header) : FHeader(header) {}

TGIFGlobalColorMap::~TGIFGlobalColorMap() {
    Clear();
    Changed();
}

void TGIFGlobalColorMap::Warning(TGIFSeverity severity, const std::string& message) {
    if (FHeader && FHeader->Image()) FHeader->Image()->Warning(this, severity, message);
}

void TGIFGlobalColorMap::Changed() {
    // Any change to the global table sets the image's palette to null; a table with no header or
    // no image does nothing.
    if (FHeader && FHeader->Image()) FHeader->Image()->SetPalette(nullptr);
}

void TGIFGlobalColorMap::BuildHistogram(TUsageCount* histogram) {
    for (int i = 0; i < kMaxColors; ++i) histogram[i] = {0, i};
    TGIFImage* image = FHeader ? FHeader->Image() : nullptr;
    if (!image) return;
    for (int i = 0; i < image->Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image->Images()->GetImage(i);
        // Only frames whose active table is this one are counted, not frames with their own local
        // table.
        if (frame->ActiveColorMap() == this) CountPixels(frame, histogram);
    }
}

void TGIFGlobalColorMap::MapImages(const std::uint8_t* map) {
    TGIFImage* image = FHeader ? FHeader->Image() : nullptr;
    if (image) {
        for (int i = 0; i < image->Images()->GetCount(); ++i) {
            TGIFSubImage* frame = image->Images()->GetImage(i);
            if (frame->ActiveColorMap() == this) RemapFrame(frame, map);
        }
    }
    // The background index names an entry of this table too.
    if (FHeader) FHeader->SetBackgroundColorIndexRaw(map[FHeader->GetBackgroundColorIndex()]);
}

// Only indices inside the table count: one past it names no entry to keep.
int TGIFGlobalColorMap::HighestReferencedIndex() {
    int highest = FHeader && FHeader->GetBackgroundColorIndex() < Count() ? FHeader->GetBackgroundColorIndex() : -1;
    TGIFImage* image = FHeader ? FHeader->Image() : nullptr;
    if (image) {
        for (int i = 0; i < image->Images()->GetCount(); ++i) {
            TGIFSubImage* frame = image->Images()->GetImage(i);
            const int transparent = frame->TransparentIndex();
            // A frame with no transparent index gives a negative value, which never raises
            // highest.
            if (frame->ActiveColorMap() == this && transparent < Count()) highest = std::max(highest, transparent);
        }
    }
    return highest;
}

bool TGIFGlobalColorMap::Optimize() {
    TGIFImage* image = FHeader ? FHeader->Image() : nullptr;
    // A global table with no frames is left as it is and reports false.
    if (!image || image->Images()->GetCount() == 0) return false;
    return DoOptimize();
}

// ---- TGIFLocalColorMap

TGIFLocalColorMap::TGIFLocalColorMap(TGIFSubImage* subImage) : FSubImage(subImage) {}

TGIFLocalColorMap::~TGIFLocalColorMap() {
    Clear();
    Changed();
}

void TGIFLocalColorMap::Warning(TGIFSeverity severity, const std::string& message) {
    if (FSubImage && FSubImage->Image()) FSubImage->Image()->Warning(this, severity, message);
}

void TGIFLocalColorMap::Changed() {
    // A change to a local table sets only its own frame's palette to null.
    if (FSubImage) FSubImage->SetPalette(nullptr);
}

void TGIFLocalColorMap::BuildHistogram(TUsageCount* histogram) {
    for (int i = 0; i < kMaxColors; ++i) histogram[i] = {0, i};
    if (FSubImage) CountPixels(FSubImage, histogram);
}

void TGIFLocalColorMap::MapImages(const std::uint8_t* map) {
    if (FSubImage) RemapFrame(FSubImage, map);
}

int TGIFLocalColorMap::HighestReferencedIndex() {
    const int transparent = FSubImage ? FSubImage->TransparentIndex() : -1;
    // A transparent index at or past the end of the table gives -1.
    return transparent < Count() ? transparent : -1;
}

// Unlike the global table, a local one optimizes without checking for frames.
bool TGIFLocalColorMap::Optimize() { return DoOptimize(); }

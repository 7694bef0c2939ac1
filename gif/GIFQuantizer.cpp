/*
 * Turns a 24-bit bitmap into an 8-bit one that uses a palette. The palette is either chosen from
 * the fixed ones or built by an octree quantizer. AddBitmap pushes every pixel down a tree of
 * depth colorBits and merges inner nodes whenever the leaves outnumber the limit. FillColorTable
 * then averages each leaf into one colour. AssemblePalette lays those colours out, alone or
 * between the static colours. ReduceColors checks its arguments, picks the palette, builds a
 * lookup and a ditherer on it, and writes the rows through them.
 */
#include "gif/GIFQuantizer.h"

namespace {

constexpr int kSystemColorCount = 20;
// This is the room left for quantized colours between the ten low and ten high static colours.
constexpr int kQuantizedWithSystemColors = 256 - kSystemColorCount;  // 236

// Deletes the palette when it goes out of scope.
struct PaletteHolder {
    HPALETTE Handle = nullptr;
    PaletteHolder() = default;
    explicit PaletteHolder(HPALETTE h) : Handle(h) {}
    ~PaletteHolder() { DeleteObject(Handle); }
    PaletteHolder(const PaletteHolder&) = delete;
    PaletteHolder& operator=(const PaletteHolder&) = delete;
};

void CheckOctreeArguments(int colors, int colorBits, bool keepSystemColors) {
    if (colorBits < 1 || colorBits > 8) RaiseGIFError(sInvalidBitSize);
    // With keepSystemColors the colors count is not checked, because the quantizer is then always
    // given 236 leaves.
    if (!keepSystemColors && (colors < 1 || colors > 256)) RaiseGIFError(sInvalidReduction);
}

// The palette of the leaf colours; see BuildOctreePalette in the header.
HPALETTE AssemblePalette(const std::vector<TRGBQuad>& leaves, bool keepSystemColors) {
    std::vector<TPaletteEntry> entries;
    auto addLeaves = [&] {
        for (const TRGBQuad& q : leaves) entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    };
    if (!keepSystemColors) {
        addLeaves();
        // A bitmap without pixels yields no leaves, and this returns a null palette instead of an
        // empty one.
        if (entries.empty()) return nullptr;
    } else {
        // The gap between the last leaf and entry 246 holds black, a copy of
        // entry 0; a lookup prefers the lower index of equal colours, so no
        // pixel is ever given a gap entry.
        entries.assign(kSystemColors, kSystemColors + 10);
        addLeaves();
        // The quantizer never keeps more than 236 leaves, so this only grows the table, to 246
        // entries. The last ten static colours then land at 246-255.
        entries.resize(256 - 10, TPaletteEntry{});
        entries.insert(entries.end(), kSystemColors + 10, kSystemColors + 20);
    }
    return CreatePalette(entries.data(), int(entries.size()));
}

std::unique_ptr<TColorLookup> CreateLookup(TColorReduction colorReduction, HPALETTE palette) {
    switch (colorReduction) {
        case rmMonochrome: return std::make_unique<TMonochromeLookup>(palette);
        case rmGrayScale: return std::make_unique<TGrayScaleLookup>(palette);
        case rmNetscape: return std::make_unique<TNetscapeColorLookup>(palette);
        // The octree, copied and fixed reductions other than the three above take the general
        // lookup.
        default: return std::make_unique<TFastColorLookup>(palette);
    }
}


}  // namespace

std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode ditherMode, int width, TColorLookup* lookup) {
    switch (ditherMode) {
        case dmNearest: return std::make_unique<TDitherEngine>(width, lookup);
        case dmFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
        case dmStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
        case dmSierra: return std::make_unique<TSierraDitherer>(width, lookup);
        case dmJaJuNI: return std::make_unique<TJaJuNiDitherer>(width, lookup);
        case dmSteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
        case dmBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
    }
    // Reached by any value outside the listed modes, such as an integer cast into the enum.
    RaiseGIFError(sInvalidReduction);
}

// ---- TColorQuantizer

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits) : FMaxColors(maxColors), FColorBits(colorBits) {
    if (colorBits < 1 || colorBits > 8) RaiseGIFError(sInvalidBitSize);
    // maxColors has no upper bound here; the 256 limit is checked only by CheckOctreeArguments.
    if (maxColors < 1) RaiseGIFError(sInvalidReduction);
}

TColorQuantizer::~TColorQuantizer() {
    // Nodes released by merges sit only in FFreeNodes and no longer in the tree, so each node is
    // deleted once.
    FreeTree(FTree);
    for (TOctreeNode* node : FFreeNodes) delete node;
}

TOctreeNode* TColorQuantizer::NewNode(int level) {
    TOctreeNode* node;
    if (FFreeNodes.empty()) {
        node = new TOctreeNode;
    } else {
        // A reused node is reset to a fresh node before it is linked in again.
        node = FFreeNodes.back();
        FFreeNodes.pop_back();
        *node = TOctreeNode();
    }
    // Only nodes at depth FColorBits start as leaves and count in FLeafCount. Inner nodes go to
    // the front of their level's list, so each list runs newest first.
    if (level == FColorBits) {
        node->IsLeaf = true;
        ++FLeafCount;
    } else {
        node->Next = FReducibleNodes[level];
        FReducibleNodes[level] = node;
    }
    return node;
}

// Released nodes are kept for NewNode to reuse, so merging does not free and reallocate.
void TColorQuantizer::ReleaseNode(TOctreeNode* node) { FFreeNodes.push_back(node); }

void TColorQuantizer::FreeTree(TOctreeNode*& node) {
    if (!node) return;
    for (TOctreeNode*& child : node->Child) FreeTree(child);
    delete node;
    node = nullptr;
}

bool TColorQuantizer::AddBitmap(TDIBReader& reader) {
    if (reader.PixelFormat() != pf24bit) RaiseGIFError(sInvalidPixelFormat);
    const int width = reader.Bitmap().Width();
    const int height = reader.Bitmap().Height();
    for (int y = 0; y < height; ++y) {
        const auto* p = static_cast<const std::uint8_t*>(reader.RowAddress(y));
        for (int x = 0; x < width; ++x, p += 3) {
            // DIB rows store blue, green, red, so the bytes are passed reversed. Merging after
            // every pixel keeps the leaves within FMaxColors, since one insert adds at most one
            // leaf.
            InsertColor(FTree, 0, p[2], p[1], p[0]);
            while (FLeafCount > FMaxColors)
                if (!MergeDeepestNode()) break;
        }
    }
    // Always true; bad input raises instead.
    return true;
}

// Walks down from the slot, making the missing nodes on the way, to the leaf
// the colour belongs to.
void TColorQuantizer::InsertColor(TOctreeNode*& node, int level, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue) {
    TOctreeNode** slot = &node;
    for (;;) {
        if (!*slot) *slot = NewNode(level);
        TOctreeNode* n = *slot;
        if (n->IsLeaf) {
            ++n->PixelCount;
            n->RedSum += red;
            n->GreenSum += green;
            n->BlueSum += blue;
            return;
        }
        const int shift = 7 - level;
        // Each level reads the next lower bit of every channel. At level 0, red 200, green 100 and
        // blue 50 give the bits 1, 0, 0, so index 4.
        const int index = ((red >> shift) & 1) * 4 + ((green >> shift) & 1) * 2 + ((blue >> shift) & 1);
        slot = &n->Child[index];
        ++level;
    }
}

// Folds the newest inner node of the deepest level that has one into a leaf.
// Nodes below that level are all leaves (their levels' lists are empty), so
// the children are leaves too. This order (newest first, not the node with
// the fewest pixels) decides which colours survive; palettes made by this
// program have always been built in it.
bool TColorQuantizer::MergeDeepestNode() {
    int level = FColorBits - 1;
    while (level > 0 && !FReducibleNodes[level]) --level;
    TOctreeNode* node = FReducibleNodes[level];
    // False only when no inner node is left, that is, when the root is already a leaf.
    if (!node) return false;
    FReducibleNodes[level] = node->Next;
    node->Next = nullptr;
    int children = 0;
    for (TOctreeNode*& child : node->Child) {
        if (!child) continue;
        node->PixelCount += child->PixelCount;
        node->RedSum += child->RedSum;
        node->GreenSum += child->GreenSum;
        node->BlueSum += child->BlueSum;
        ReleaseNode(child);
        child = nullptr;
        ++children;
    }
    node->IsLeaf = true;
    // An inner node has no pixels of its own, so the sums are exactly its children's. Three
    // children merged: three leaves go and one comes, so the count drops by 2.
    FLeafCount -= children - 1;
    return true;
}

void TColorQuantizer::FillFrom(const TOctreeNode* node, std::vector<TRGBQuad>& table) {
    if (!node) return;
    if (node->IsLeaf) {
        TRGBQuad q;
        // The guard avoids a division by zero for a leaf without pixels.
        if (node->PixelCount > 0) {
            // A truncated mean: red 100 and 201 give 301 / 2 = 150.
            q.rgbRed = std::uint8_t(node->RedSum / node->PixelCount);
            q.rgbGreen = std::uint8_t(node->GreenSum / node->PixelCount);
            q.rgbBlue = std::uint8_t(node->BlueSum / node->PixelCount);
        }
        table.push_back(q);
        return;
    }
    // Children are visited in index order, so the table follows the tree's layout, not how often
    // each colour occurs.
    for (const TOctreeNode* child : node->Child) FillFrom(child, table);
}

void TColorQuantizer::FillColorTable(std::vector<TRGBQuad>& table) const { FillFrom(FTree, table); }

// ---- palettes from the octree

HPALETTE BuildOctreePalette(TDIBReader& reader, int colors, int colorBits, bool keepSystemColors) {
    CheckOctreeArguments(colors, colorBits, keepSystemColors);
    std::vector<TRGBQuad> leaves;
    {
        // The block frees the quantizer and its tree before the palette is created.
        TColorQuantizer quantizer(keepSystemColors ? kQuantizedWithSystemColors : colors, colorBits);
        quantizer.AddBitmap(reader);
        quantizer.FillColorTable(leaves);
    }
    return AssemblePalette(leaves, keepSystemColors);
}

HPALETTE BuildOctreePaletteFromBitmap(TBitmap& bitmap, int colors, int colorBits, bool keepSystemColors) {
    TDIBReader reader(bitmap, pf24bit);
    return BuildOctreePalette(reader, colors, colorBits, keepSystemColors);
}

HPALETTE CreateOptimizedPaletteFromManyBitmaps(const std::vector<TBitmap*>* bitmaps, int colors, int colorBits,
                                               bool keepSystemColors) {
    // A null list, an empty list or a null entry raises before any bitmap is read.
    if (!bitmaps || bitmaps->empty()) RaiseGIFError(sInvalidBitmapList);
    for (const TBitmap* b : *bitmaps)
        if (!b) RaiseGIFError(sInvalidBitmapList);
    // The colours of all bitmaps go into one tree, so they share one palette.
    CheckOctreeArguments(colors, colorBits, keepSystemColors);
    std::vector<TRGBQuad> leaves;
    {
        TColorQuantizer quantizer(keepSystemColors ? kQuantizedWithSystemColors : colors, colorBits);
        for (TBitmap* b : *bitmaps) {
            TDIBReader reader(*b, pf24bit);
            quantizer.AddBitmap(reader);
        }
        quantizer.FillColorTable(leaves);
    }
    return AssemblePalette(leaves, keepSystemColors);
}

// ---- ReduceColors

std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, TColorReduction colorReduction, TDitherMode ditherMode,
                                      HPALETTE palette, int bits) {
    auto result = std::make_unique<TBitmap>();
    if (colorReduction == rmNone) {
        *result = bitmap;
        result->SetPixelFormat(pf24bit);
        return result;
    }
    // Refused before anything changes, the source included.
    if (colorReduction < rmWindows20 || colorReduction > rmPalette) RaiseGIFError(sInvalidReduction);
    if (ditherMode < dmNearest || ditherMode > dmBurkes) RaiseGIFError(sInvalidReduction);
    if (colorReduction == rmQuantize && (bits < 1 || bits > 8)) RaiseGIFError(sInvalidBitSize);
    // With a zero count and no buffer, GetPaletteEntries gives the number of entries, so an empty
    // or invalid palette is refused.
    if (colorReduction == rmPalette && GetPaletteEntries(palette, 0, 0, nullptr) <= 0) RaiseGIFError(sInvalidReduction);
    if (bitmap.Empty()) RaiseGIFError(sBadDimension);

    TDIBReader reader(bitmap, pf24bit);
    const int width = bitmap.Width();
    const int height = bitmap.Height();

    PaletteHolder reduced;
    switch (colorReduction) {
        case rmWindows20: reduced.Handle = StockDefaultPalette(); break;
        case rmWindows256: reduced.Handle = ScreenHalftonePalette(); break;
        case rmWindowsGray: reduced.Handle = GrayPalette4(); break;
        case rmMonochrome: reduced.Handle = BlackWhitePalette(); break;
        case rmGrayScale: reduced.Handle = GrayPalette256(); break;
        case rmNetscape: reduced.Handle = WebPalette(); break;
        // The tree always goes eight levels deep; bits only sets the colour count, for example 4
        // gives 16.
        case rmQuantize: reduced.Handle = BuildOctreePalette(reader, 1 << bits, 8, false); break;
        // This opens a second 24-bit reader over the same bitmap for the quantizer.
        case rmQuantizeWindows: reduced.Handle = BuildOctreePaletteFromBitmap(bitmap, 256, 8, true); break;
        // The caller's palette is copied because the holder deletes whatever it holds.
        case rmPalette: reduced.Handle = CopyPalette(palette); break;
        default: RaiseGIFError(sInvalidReduction);
    }

    std::unique_ptr<TColorLookup> lookup = CreateLookup(colorReduction, reduced.Handle);
    // A palette that yields no colours is refused before any row is written.
    if (lookup->Colors() == 0) RaiseGIFError(sInvalidReduction);
    std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(ditherMode, width, lookup.get());

    // The writer takes height before width and uses the reduced palette as the result's colour
    // table.
    TDIBWriter writer(*result, reduced.Handle, height, width, pf8bit);
    for (int y = 0; y < height; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(reader.RowAddress(y));
        auto* dst = static_cast<std::uint8_t*>(writer.RowAddress(y));
        // Serpentine: the ditherer says where the row starts and which way
        // it runs, and moves its own column.
        for (int x = ditherer->Column(); x >= 0 && x < width; x = ditherer->Column()) {
            const std::uint8_t* p = src + 3 * x;  // blue, green, red
            std::uint8_t r, g, b;
            // The returned value is the palette index stored for the pixel.
            dst[x] = ditherer->DitherPixel(p[2], p[1], p[0], r, g, b);
        }
        ditherer->EndRow();
    }
    // The rows reach the result bitmap only here, after every row is written.
    writer.StoreIntoBitmap();
    return result;
}

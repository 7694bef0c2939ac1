// Colour reduction: the octree quantizer that builds a palette for a
// picture, and ReduceColors, which turns a picture of any depth into an
// 8-bit picture of at most 256 colours by one of the TColorReduction methods
// and one of the ditherers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFColorLookup.h"
#include "gif/GIFDIB.h"
#include "gif/GIFDither.h"
#include "gif/GIFPalettes.h"

// One node of the colour octree. Inner nodes have up to eight children,
// chosen at level L by bit 7 - L of red, green and blue; leaves sum the
// pixels that reached them. Sums are 64-bit: a leaf may collect every pixel
// of the largest picture.
class TOctreeNode : public TObject {
public:
    bool IsLeaf = false;
    std::int64_t PixelCount = 0;
    std::int64_t RedSum = 0;
    std::int64_t GreenSum = 0;
    std::int64_t BlueSum = 0;
    TOctreeNode* Next = nullptr;  // in its level's reducible list
    TOctreeNode* Child[8] = {};
};

// One entry of a DIB colour table: blue, green, red, 0.
struct TRGBQuad {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};

class TColorQuantizer : public TObject {
public:
    // maxColors 1..256; colorBits 1..8, the depth at which nodes are leaves.
    TColorQuantizer(int maxColors, int colorBits);
    ~TColorQuantizer() override;
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Every pixel of a 24-bit reader's bitmap, rows from the top, pixels from
    // the left; the tree is cut back to maxColors leaves after each pixel.
    bool AddBitmap(TDIBReader& reader);
    // Appends one entry per leaf, depth first, children 0 to 7: the leaf's
    // average colour, each channel rounded toward zero.
    void FillColorTable(std::vector<TRGBQuad>& table) const;

    int LeafCount() const { return FLeafCount; }
    int MaxColors() const { return FMaxColors; }
    int ColorBits() const { return FColorBits; }

private:
    void InsertColor(TOctreeNode*& node, int level, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    bool MergeDeepestNode();
    TOctreeNode* NewNode(int level);
    void ReleaseNode(TOctreeNode* node);
    void FreeTree(TOctreeNode*& node);
    static void FillFrom(const TOctreeNode* node, std::vector<TRGBQuad>& table);

    TOctreeNode* FTree = nullptr;
    int FLeafCount = 0;
    TOctreeNode* FReducibleNodes[8] = {};  // per level, newest first
    int FMaxColors;
    int FColorBits;
    // Nodes given back by merges, reused by the next insertions: a picture
    // makes and merges many short-lived branches.
    std::vector<TOctreeNode*> FFreeNodes;
};

// A palette of the leaf colours of an octree over the reader's pixels.
// Without system colours the octree keeps at most `colors` leaves and the
// palette holds exactly the leaf colours (never more entries than colours
// it defines). With system colours the octree keeps 236 leaves and the
// palette has 256 entries: the first ten static colours, the leaf colours
// from entry 10, zeros up to entry 245, the last ten static colours. A
// picture without pixels gives no palette (nullptr).
HPALETTE BuildOctreePalette(TDIBReader& reader, int colors, int colorBits, bool keepSystemColors);
// The same over a bitmap, which is converted to 24 bits in place.
HPALETTE BuildOctreePaletteFromBitmap(TBitmap& bitmap, int colors, int colorBits, bool keepSystemColors);
// One palette for all bitmaps of the list together (each converted to 24
// bits in place). A missing or empty list raises sInvalidBitmapList.
HPALETTE CreateOptimizedPaletteFromManyBitmaps(const std::vector<TBitmap*>* bitmaps, int colors, int colorBits,
                                               bool keepSystemColors);

// A new 8-bit bitmap of the picture reduced by the method and ditherer, with
// the palette in its colour table (256 entries; those the palette does not
// define are zeros). rmNone gives a 24-bit copy instead. For every other
// method the source is converted to 24 bits in place. The palette argument
// is used by rmPalette only, bits (1..8: 2^bits colours) by rmQuantize only.
// An unknown method or dither mode, or a palette without colours, raises
// sInvalidReduction; an empty source sBadDimension.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, TColorReduction colorReduction, TDitherMode ditherMode,
                                      HPALETTE palette, int bits);

// The colour-map optimiser: every colour table of an image replaced by one
// global table of the colours the frames really use, most used first, and
// every frame's pixels remapped to it. TGIFImage::OptimizeColorMap runs it;
// TGIFImage::Optimize (GIFOptimizer.cpp as well) is the animation
// optimiser.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFColorMap.h"

class TGIFImage;
class TGIFSubImage;

// One colour of a table and how often the counted frames use it.
struct THistogramEntry {
    std::int32_t Count = 0;       // saturates at 2^31 - 1; -1 once found unused
    std::int32_t Index = 0;       // in its own table
    std::int32_t NewIndex = 256;  // in the new table; 256 until assigned
    TGIFColor Color;
    THistogramEntry* MergedInto = nullptr;  // the surviving entry of the same colour
};

// The entries of one colour table and the frames counted against it.
class THistogram : public TObject {
public:
    explicit THistogram(TGIFColorMap* map);
    // Counts the frame's pixels; returns whether its see-through colour
    // occurs. A pixel past the table becomes 0 (warning sInvalidColor once
    // per frame); a transparent frame whose see-through colour never occurs
    // stops being transparent (index 0, delay and disposal kept).
    bool CountFrame(TGIFSubImage* frame);
    // Drops the unused entries from the list, most used first; returns how
    // many are left.
    int Prune();
    // Every counted frame's pixels through the entries' new indices; the
    // see-through pixels of transparent frames to the new transparent index.
    void RemapFrames(bool useTransparency, std::uint8_t newTransparentIndex);

    std::vector<THistogramEntry*>& List() { return FList; }
    int ColorCount() const { return FCount; }
    TGIFColorMap* ColorMap() const { return FMap; }
    const std::vector<TGIFSubImage*>& Frames() const { return FFrames; }

private:
    std::vector<THistogramEntry> FItems;  // one per table colour, never resized
    int FCount;                           // table size, after Prune the colours used
    TGIFColorMap* FMap;                   // borrowed
    std::vector<THistogramEntry*> FList;
    std::vector<TGIFSubImage*> FFrames;  // borrowed
};

class TColorMapOptimizer : public TObject {
public:
    explicit TColorMapOptimizer(TGIFImage* image);
    void Execute();

private:
    void CountColors();
    void MergeDuplicates();
    void BuildColorTable();
    void InstallColorTable();
    // Of the first count colours of the new table, the one nearest to color
    // by the absolute signed channel sum, the first on a tie.
    int Nearest(const TGIFColor& color, int count) const;

    TGIFImage* FImage;  // borrowed
    std::vector<std::unique_ptr<THistogram>> FHistograms;
    std::vector<THistogramEntry*> FColorList;
    TGIFColor FNewMap[256];
    int FNewCount = 0;  // colours in FNewMap
    int FTaken = 0;     // of them, the colours of the frames (without the see-through black)
    bool FUseTransparency = false;
    std::uint8_t FNewTransparentIndex = 0;
};

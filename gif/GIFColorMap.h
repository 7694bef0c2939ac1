// GIF colour tables: at most 256 red-green-blue entries, the header's global
// table and one local table per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gif/GIFTypes.h"

class TGIFHeader;
class TGIFSubImage;

class TGIFColorMap : public gifbase::TPersistent {
public:
    TGIFColorMap();
    ~TGIFColorMap() override;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;

    void Assign(TObject* source) override;
    virtual void Warning(TGIFSeverity severity, const std::string& message) = 0;
    // Fills cells 0..Count-1 with usage 0 and their own index, then counts
    // the pixels of every frame drawn with this table. Always 256 cells.
    virtual void BuildHistogram(TUsageCount* histogram) = 0;
    // Replaces every pixel v of those frames by map[v] (256 entries).
    virtual void MapImages(const std::uint8_t* map) = 0;
    virtual bool Optimize() = 0;
    virtual void Changed() = 0;

    static TGIFColor Color2RGB(TColor color);
    static TColor RGB2Color(const TGIFColor& color);

    void Clear();
    int IndexOf(TColor color) const;
    int Add(TColor color);
    int AddUnique(TColor color);
    void Delete(int index);
    TColor GetColor(int index);
    void SetColor(int index, TColor color);
    void SetCapacity(int entries);

    void ImportPalette(HPALETTE palette);
    void ImportColorMap(const TGIFColor* map, int count);
    // 4-byte entries in blue, green, red, reserved order.
    void ImportColorTable(const std::uint8_t* table, int count);
    // The colour table of an indexed bitmap (a DIB's table).
    void ImportDIBColors(const TBitmap& bitmap);
    // A new palette the caller owns, or nullptr for an empty table.
    HPALETTE ExportPalette() const;
    int GetBitsPerPixel() const { return ColorCountToBits(FCount); }
    // Sorts the table by usage, most used first, and drops unused entries
    // from its end; see the .cpp for the exact rules.
    bool DoOptimize();

    // Entries, then zero triples up to 2^bits entries; nothing when empty.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream, int count);

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    bool Optimized() const { return FOptimized; }
    void SetOptimized(bool value) { FOptimized = value; }
    const TGIFColor& operator[](int index) const;
    const TGIFColor* Data() const { return FColors.get(); }

protected:
    // The highest index that something other than pixels refers to (the
    // background colour, a transparent colour), or -1. DoOptimize keeps the
    // table long enough to hold it, so the reference stays valid.
    virtual int HighestReferencedIndex() { return -1; }

private:
    void CheckRange(int index) const;
    std::unique_ptr<TGIFColor[]> FColors;
    int FCount = 0;
    int FCapacity = 0;
    bool FOptimized = false;  // sorted by falling usage
};

// The header's table. Changes drop the image's cached palette.
class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* header);
    ~TGIFGlobalColorMap() override;

    void Warning(TGIFSeverity severity, const std::string& message) override;
    void BuildHistogram(TUsageCount* histogram) override;
    void MapImages(const std::uint8_t* map) override;
    bool Optimize() override;
    void Changed() override;

    TGIFHeader* Header() const { return FHeader; }

protected:
    int HighestReferencedIndex() override;

private:
    TGIFHeader* FHeader;  // not owned
};

// A frame's table. Changes drop the frame's cached palette.
class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* subImage);
    ~TGIFLocalColorMap() override;

    void Warning(TGIFSeverity severity, const std::string& message) override;
    void BuildHistogram(TUsageCount* histogram) override;
    void MapImages(const std::uint8_t* map) override;
    bool Optimize() override;
    void Changed() override;

    TGIFSubImage* SubImage() const { return FSubImage; }

protected:
    int HighestReferencedIndex() override;

private:
    TGIFSubImage* FSubImage;  // not owned
};

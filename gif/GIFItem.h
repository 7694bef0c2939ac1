// The common bases of the GIF object model: TGIFItem for every block (the
// header, a frame, an extension, the trailer) and TGIFList for the lists of
// blocks (the frames of an image, the extensions of a frame).
#pragma once

#include <string>
#include <vector>

#include "gif/GIFTypes.h"

class TGIFImage;

class TGIFItem : public gifbase::TPersistent {
public:
    explicit TGIFItem(TGIFImage* image);
    ~TGIFItem() override = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    virtual TGIFVersion GetVersion();
    virtual void Warning(TGIFSeverity severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    // Writes through a temporary file that replaces the target only when the
    // whole block was written.
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromFile(const std::string& fileName);

    TGIFImage* Image() const { return FImage; }

protected:
    TGIFImage* FImage;  // the owning image; not owned
};

// A list of owned blocks, by index from 0. Delete and Clear free the blocks;
// Remove only takes a block out. A block that is freed directly takes itself
// out of its list first, so both ways are safe.
class TGIFList : public gifbase::TPersistent {
public:
    explicit TGIFList(TGIFImage* image);
    ~TGIFList() override;
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    TGIFItem* GetItem(int index) const;
    void SetItem(int index, TGIFItem* item);  // replaces the pointer, frees nothing
    int GetCount() const { return int(FItems.size()); }
    int Add(TGIFItem* item);
    void Insert(int index, TGIFItem* item);
    void Delete(int index);
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    TGIFItem* First() const;
    TGIFItem* Last() const;
    int IndexOf(const TGIFItem* item) const;
    int Remove(const TGIFItem* item);

    virtual void Warning(TGIFSeverity severity, const std::string& message);
    virtual void SaveToStream(TStream& stream);
    virtual void LoadFromStream(TStream& stream, TObject* parent) = 0;

    TGIFImage* Image() const { return FImage; }

protected:
    void CheckIndex(int index) const;
    std::vector<TGIFItem*> FItems;
    TGIFImage* FImage;  // not owned
};

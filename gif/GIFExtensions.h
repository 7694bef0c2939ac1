// GIF89a extension blocks (graphic control, plain text, comment, application
// with the looping block), the frame's extension list, and the two
// registries that map a label byte and an application identifier to a class.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFItem.h"

class TGIFSubImage;
class TGIFExtension;

// A class of extension: how to make one for a frame, and how to refine the
// class from the bytes that follow the label (the application block's
// identifier). FindSubExtension answers the class itself, another class, or
// nullptr when the stream ends too early to tell.
struct TGIFExtensionClassRec {
    const char* ClassName;
    TGIFExtension* (*Create)(TGIFSubImage* frame);  // nullptr for a class that cannot be made
    const TGIFExtensionClassRec* (*FindSubExtension)(const TGIFExtensionClassRec* self, TStream& stream);
};
using TGIFExtensionClass = const TGIFExtensionClassRec*;
using TGIFAppExtensionClass = const TGIFExtensionClassRec*;

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* subImage);
    ~TGIFExtension() override;

    TGIFVersion GetVersion() override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    virtual std::uint8_t GetExtensionType() const = 0;

    static const TGIFExtensionClassRec ClassType;
    static void RegisterExtension(std::uint8_t label, TGIFExtensionClass extensionClass);
    // The stream stands after an introducer "!"; it is left where it was.
    static TGIFExtensionClass FindExtension(TStream& stream);
    static TGIFExtensionClass FindSubExtension(TGIFExtensionClass self, TStream& stream);

    TGIFSubImage* SubImage() const { return FSubImage; }

protected:
    // Reads the introducer and the label: an introducer other than 0x21
    // raises sBadExtensionLabel. Returns the label.
    std::uint8_t DoReadFromStream(TStream& stream);
    TGIFSubImage* FSubImage;  // not owned
};

// Graphic control block (label 0xF9), 6 bytes after the label:
//   0  block size, 4
//   1  packed: bit 0 transparent, bit 1 user input, bits 2-4 disposal,
//      bits 5-7 reserved (kept as read)
//   2  delay in hundredths of a second (u16)
//   4  transparent colour index
//   5  block terminator, 0
struct TGIFGCERec {
    std::uint8_t BlockSize = 4;
    std::uint8_t PackedFields = 0;
    std::uint16_t DelayTime = 0;
    std::uint8_t TransparentColorIndex = 0;
    std::uint8_t Terminator = 0;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
    ~TGIFGraphicControlExtension() override;

    static const TGIFExtensionClassRec ClassType;
    std::uint8_t GetExtensionType() const override { return 0xF9; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    bool GetTransparent() const { return (FGCExtension.PackedFields & 0x01) != 0; }
    void SetTransparent(bool value);
    std::uint8_t GetTransparentColorIndex() const { return FGCExtension.TransparentColorIndex; }
    void SetTransparentColorIndex(int index);
    TColor GetTransparentColor();
    void SetTransparentColor(TColor color);
    std::uint16_t GetDelay() const { return FGCExtension.DelayTime; }
    void SetDelay(std::uint16_t delay) { FGCExtension.DelayTime = delay; }
    bool GetUserInput() const { return (FGCExtension.PackedFields & 0x02) != 0; }
    void SetUserInput(bool value);
    // 0..3 are TDisposalMethod values; a file may hold 4..7.
    int GetDisposal() const { return (FGCExtension.PackedFields >> 2) & 0x07; }
    void SetDisposal(int method);

    const TGIFGCERec& Record() const { return FGCExtension; }

private:
    void TransparencyChanged();
    TGIFGCERec FGCExtension;
};

// Plain-text block (label 0x01), 13 bytes after the label, then the text as
// data sub-blocks and a 0 byte:
//   0 block size, 12; 1 grid left, 3 top, 5 width, 7 height (u16 each);
//   9 cell width; 10 cell height; 11 foreground index; 12 background index
struct TGIFPlainTextExtensionRec {
    std::uint8_t BlockSize = 12;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t CellWidth = 0;
    std::uint8_t CellHeight = 0;
    std::uint8_t TextFGColorIndex = 0;
    std::uint8_t TextBGColorIndex = 0;
};

class TGIFTextExtension : public TGIFExtension {
public:
    explicit TGIFTextExtension(TGIFSubImage* subImage);

    static const TGIFExtensionClassRec ClassType;
    std::uint8_t GetExtensionType() const override { return 0x01; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    // 1 left, 2 top, 3 width, 4 height; any other 0 (or ignored).
    std::uint16_t GetBounds(int which) const;
    void SetBounds(int which, std::uint16_t value);
    // 1 cell width, 2 cell height.
    std::uint8_t GetCharWidthHeight(int which) const;
    void SetCharWidthHeight(int which, std::uint8_t value);
    // 1 foreground, 2 background.
    std::uint8_t GetColorIndex(int which) const;
    void SetColorIndex(int which, std::uint8_t index);
    TColor GetForegroundColor();
    void SetForegroundColor(TColor color);
    TColor GetBackgroundColor();
    void SetBackgroundColor(TColor color);

    TGIFStrings& Text() { return FText; }
    const TGIFPlainTextExtensionRec& Record() const { return FPlainTextExtension; }

private:
    TGIFStrings FText;
    TGIFPlainTextExtensionRec FPlainTextExtension;
};

// Comment block (label 0xFE): the lines as data sub-blocks and a 0 byte.
class TGIFCommentExtension : public TGIFExtension {
public:
    explicit TGIFCommentExtension(TGIFSubImage* subImage);

    static const TGIFExtensionClassRec ClassType;
    std::uint8_t GetExtensionType() const override { return 0xFE; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    TGIFStrings& Text() { return FText; }

private:
    TGIFStrings FText;
};

// Application block (label 0xFF): block size 11, then 8 identifier and 3
// authentication bytes, then the application's data sub-blocks and a 0.
struct TGIFApplicationRec {
    std::array<char, 8> Identifier{};     // TGIFIdentifierCode
    std::array<char, 3> Authentication{};  // TGIFAuthenticationCode
    bool operator==(const TGIFApplicationRec& o) const {
        return Identifier == o.Identifier && Authentication == o.Authentication;
    }
};
using TGIFIdentifierCode = std::array<char, 8>;
using TGIFAuthenticationCode = std::array<char, 3>;

class TGIFApplicationExtension : public TGIFExtension {
public:
    explicit TGIFApplicationExtension(TGIFSubImage* subImage);

    static const TGIFExtensionClassRec ClassType;
    static void RegisterExtension(const TGIFApplicationRec& ident, TGIFAppExtensionClass extensionClass);
    static TGIFExtensionClass FindSubExtension(TGIFExtensionClass self, TStream& stream);

    std::uint8_t GetExtensionType() const override { return 0xFF; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    virtual void SaveData(TStream& stream) = 0;
    virtual void LoadData(TStream& stream) = 0;

    std::string GetIdentifier() const;
    std::string GetAuthentication() const;
    void SetIdentifier(const std::string& text);
    void SetAuthentication(const std::string& text);
    const TGIFApplicationRec& Record() const { return FIdent; }

protected:
    TGIFApplicationRec FIdent;
};

// One data sub-block kept byte for byte.
class TGIFBlock : public TObject {
public:
    explicit TGIFBlock(int size);
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);
    int Size() const { return FSize; }
    std::uint8_t* Data() { return FData.data(); }
    const std::uint8_t* Data() const { return FData.data(); }

private:
    std::uint8_t FSize;
    std::vector<std::uint8_t> FData;
};

// An application block that no registered class handles: its data
// sub-blocks are kept and written back unchanged.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    explicit TGIFUnknownAppExtension(TGIFSubImage* subImage);

    static const TGIFExtensionClassRec ClassType;
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

    const std::vector<std::unique_ptr<TGIFBlock>>& Blocks() const { return FBlocks; }

private:
    std::vector<std::unique_ptr<TGIFBlock>> FBlocks;
};

// The looping block "NETSCAPE2.0" (also read from "ANIMEXTS1.0"):
//   sub-block 3, 1, loop count (u16); 0 loops for ever
//   sub-block 5, 2, buffer size (u32), written only when not 0
//   then 0
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);

    static const TGIFExtensionClassRec ClassType;
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

    std::uint16_t Loops = 0;
    std::uint32_t BufferSize = 0;
};

class TGIFExtensionList : public TGIFList {
public:
    explicit TGIFExtensionList(TGIFImage* image);

    TGIFExtension* GetExtension(int index) const;
    void SetExtension(int index, TGIFExtension* extension);
    // parent: the frame being read.
    void LoadFromStream(TStream& stream, TObject* parent) override;
};

// The registries, created on first use and freed at the unit's end.
class TExtensionList {
public:
    struct Entry {
        std::uint8_t Label;
        TGIFExtensionClass Class;
    };
    std::vector<Entry> Items;
};

class TAppExtensionList {
public:
    struct Entry {
        TGIFApplicationRec Ident;
        TGIFAppExtensionClass Class;
    };
    std::vector<Entry> Items;
};

// Frees both registries; they are made again with their first entries on
// their next use.
void FreeExtensionRegistries();

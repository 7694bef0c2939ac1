#include "gif/GIFExtensions.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFImage.h"
#include "platform/core/LittleEndian.h"

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;  // '!'

TExtensionList* GExtensionRegistry = nullptr;
TAppExtensionList* GAppExtensionRegistry = nullptr;

TGIFApplicationRec MakeIdent(const char* text11) {
    TGIFApplicationRec r;
    std::memcpy(r.Identifier.data(), text11, 8);
    std::memcpy(r.Authentication.data(), text11 + 8, 3);
    return r;
}

TExtensionList& ExtensionRegistry() {
    if (!GExtensionRegistry) {
        GExtensionRegistry = new TExtensionList;
        GExtensionRegistry->Items = {
            {0x01, &TGIFTextExtension::ClassType},
            {0xF9, &TGIFGraphicControlExtension::ClassType},
            {0xFE, &TGIFCommentExtension::ClassType},
            {0xFF, &TGIFApplicationExtension::ClassType},
        };
    }
    return *GExtensionRegistry;
}

TAppExtensionList& AppExtensionRegistry() {
    if (!GAppExtensionRegistry) {
        GAppExtensionRegistry = new TAppExtensionList;
        GAppExtensionRegistry->Items = {
            {MakeIdent("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassType},
            {MakeIdent("ANIMEXTS1.0"), &TGIFAppExtNSLoop::ClassType},
        };
    }
    return *GAppExtensionRegistry;
}

TGIFExtensionClass SelfClass(TGIFExtensionClass self, TStream&) { return self; }

// Moves the stream forward over count bytes (past the end is allowed: every
// later read then meets the end of the stream).
void SkipBytes(TStream& stream, std::int64_t count) {
    if (count > 0) stream.Seek(count, soCurrent);
}

// Skips data sub-blocks up to and including the 0 terminator. False when the
// stream ended first.
bool SkipSubBlocks(TStream& stream) {
    std::uint8_t size = 0;
    while (TryReadStreamByte(stream, size)) {
        if (size == 0) return true;
        SkipBytes(stream, size);
    }
    return false;
}

std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

TGIFColorMap* ActiveMapOf(TGIFSubImage* frame) {
    if (!frame) RaiseGIFError(sEmptyColorMap);
    return frame->ActiveColorMap();
}

template <typename T>
TGIFExtension* CreateExtension(TGIFSubImage* frame) {
    return new T(frame);
}

}  // namespace

void FreeExtensionRegistries() {
    delete GExtensionRegistry;
    GExtensionRegistry = nullptr;
    delete GAppExtensionRegistry;
    GAppExtensionRegistry = nullptr;
}

// ---- TGIFExtension

const TGIFExtensionClassRec TGIFExtension::ClassType = {"TGIFExtension", nullptr, &SelfClass};

TGIFExtension::TGIFExtension(TGIFSubImage* subImage)
    : TGIFItem(subImage ? subImage->Image() : nullptr), FSubImage(subImage) {}

TGIFExtension::~TGIFExtension() {
    if (FSubImage && FSubImage->Extensions()) FSubImage->Extensions()->Remove(this);
}

TGIFVersion TGIFExtension::GetVersion() { return gv89a; }

void TGIFExtension::RegisterExtension(std::uint8_t label, TGIFExtensionClass extensionClass) {
    ExtensionRegistry().Items.push_back({label, extensionClass});
}

TGIFExtensionClass TGIFExtension::FindSubExtension(TGIFExtensionClass self, TStream&) { return self; }

// The class registered for the label decides; an application class looks
// once at the identifier that follows to pick the registered application
// class. The answer is never asked again, so the bytes of a block's data can
// never pass for another block's header.
TGIFExtensionClass TGIFExtension::FindExtension(TStream& stream) {
    std::int64_t start = stream.Position();
    TGIFExtensionClass result = nullptr;
    std::uint8_t label = 0;
    if (TryReadStreamByte(stream, label)) {
        const auto& items = ExtensionRegistry().Items;
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (it->Label == label) {
                result = it->Class->FindSubExtension(it->Class, stream);
                break;
            }
    }
    stream.SetPosition(start);
    return result;
}

void TGIFExtension::SaveToStream(TStream& stream) {
    WriteStreamByte(stream, kExtensionIntroducer);
    WriteStreamByte(stream, GetExtensionType());
}

std::uint8_t TGIFExtension::DoReadFromStream(TStream& stream) {
    std::uint8_t head[2];
    ReadExact(stream, head, 2);
    if (head[0] != kExtensionIntroducer) RaiseGIFError(sBadExtensionLabel);
    return head[1];
}

void TGIFExtension::LoadFromStream(TStream& stream) {
    if (DoReadFromStream(stream) != GetExtensionType()) RaiseGIFError(sBadExtensionInstance);
}

// ---- TGIFGraphicControlExtension

const TGIFExtensionClassRec TGIFGraphicControlExtension::ClassType = {
    "TGIFGraphicControlExtension", &CreateExtension<TGIFGraphicControlExtension>, &SelfClass};

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {
    if (FSubImage && !FSubImage->FirstGraphicControl()) FSubImage->SetFirstGraphicControl(this);
}

// Only the frame's first graphic control says whether and which colour is
// see-through (TGIFSubImage::TransparentIndex); when it goes, the frame is
// no longer transparent.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    if (!FSubImage || FSubImage->FirstGraphicControl() != this) return;
    if (GetTransparent()) TransparencyChanged();
    FSubImage->SetFirstGraphicControl(nullptr);
}

// The frame's bitmap and mask show the old see-through pixels.
void TGIFGraphicControlExtension::TransparencyChanged() {
    if (!FSubImage || FSubImage->FirstGraphicControl() != this) return;
    FSubImage->FreeBitmap();
    FSubImage->FreeMask();
}

void TGIFGraphicControlExtension::SetTransparent(bool value) {
    const std::uint8_t old = FGCExtension.PackedFields;
    if (value)
        FGCExtension.PackedFields |= 0x01;
    else
        FGCExtension.PackedFields &= std::uint8_t(~0x01);
    if (FGCExtension.PackedFields != old) TransparencyChanged();
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
    TGIFColorMap* map = FSubImage ? FSubImage->ActiveColorMap() : nullptr;
    if (map && map->Count() > 0 && (index < 0 || index >= map->Count())) {
        Warning(gsWarning, sBadColorIndex);
        index = 0;
    }
    const std::uint8_t old = FGCExtension.TransparentColorIndex;
    FGCExtension.TransparentColorIndex = std::uint8_t(index);
    if (FGCExtension.TransparentColorIndex != old) TransparencyChanged();
}

TColor TGIFGraphicControlExtension::GetTransparentColor() {
    return ActiveMapOf(FSubImage)->GetColor(FGCExtension.TransparentColorIndex);
}

void TGIFGraphicControlExtension::SetTransparentColor(TColor color) {
    FGCExtension.TransparentColorIndex = std::uint8_t(ActiveMapOf(FSubImage)->AddUnique(color));
}

void TGIFGraphicControlExtension::SetUserInput(bool value) {
    if (value)
        FGCExtension.PackedFields |= 0x02;
    else
        FGCExtension.PackedFields &= std::uint8_t(~0x02);
}

void TGIFGraphicControlExtension::SetDisposal(int method) {
    FGCExtension.PackedFields = std::uint8_t((FGCExtension.PackedFields & 0xE3) | ((method * 4) & 0x1C));
}

// 21 F9, block size, packed, delay (u16), transparent index, terminator.
void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    std::uint8_t b[6];
    b[0] = FGCExtension.BlockSize;
    b[1] = FGCExtension.PackedFields;
    PutLE16(b + 2, FGCExtension.DelayTime);
    b[4] = FGCExtension.TransparentColorIndex;
    b[5] = FGCExtension.Terminator;
    stream.WriteBuffer(b, 6);
}

// Real files carry block sizes other than 4: the reader takes up to 4 data
// bytes, skips the rest of the block and any further sub-blocks up to the
// terminator, and keeps the record in its canonical form (size 4,
// terminator 0) so that it is written back as a well-formed block. A block
// cut short by the end of the stream gives the warning sOutOfData and keeps
// the bytes that were there.
void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    TransparencyChanged();
    std::uint8_t size = 0;
    if (!TryReadStreamByte(stream, size)) {
        Warning(gsWarning, sOutOfData);
        return;
    }
    std::uint8_t data[4] = {0, 0, 0, 0};
    std::int64_t wanted = std::min<std::int64_t>(size, 4);
    std::int64_t got = wanted > 0 ? stream.Read(data, wanted) : 0;
    FGCExtension.BlockSize = 4;
    FGCExtension.PackedFields = data[0];
    FGCExtension.DelayTime = U16(data + 1);
    FGCExtension.TransparentColorIndex = data[3];
    FGCExtension.Terminator = 0;
    if (got < wanted) {
        Warning(gsWarning, sOutOfData);
        return;
    }
    SkipBytes(stream, std::int64_t(size) - wanted);
    if (!SkipSubBlocks(stream)) Warning(gsWarning, sOutOfData);
}

// ---- TGIFTextExtension

const TGIFExtensionClassRec TGIFTextExtension::ClassType = {"TGIFTextExtension",
                                                           &CreateExtension<TGIFTextExtension>, &SelfClass};

TGIFTextExtension::TGIFTextExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {}

std::uint16_t TGIFTextExtension::GetBounds(int which) const {
    switch (which) {
        case 1: return FPlainTextExtension.Left;
        case 2: return FPlainTextExtension.Top;
        case 3: return FPlainTextExtension.Width;
        case 4: return FPlainTextExtension.Height;
        default: return 0;
    }
}

void TGIFTextExtension::SetBounds(int which, std::uint16_t value) {
    switch (which) {
        case 1: FPlainTextExtension.Left = value; break;
        case 2: FPlainTextExtension.Top = value; break;
        case 3: FPlainTextExtension.Width = value; break;
        case 4: FPlainTextExtension.Height = value; break;
        default: break;
    }
}

std::uint8_t TGIFTextExtension::GetCharWidthHeight(int which) const {
    return which == 1 ? FPlainTextExtension.CellWidth : which == 2 ? FPlainTextExtension.CellHeight : 0;
}

void TGIFTextExtension::SetCharWidthHeight(int which, std::uint8_t value) {
    if (which == 1) FPlainTextExtension.CellWidth = value;
    else if (which == 2) FPlainTextExtension.CellHeight = value;
}

std::uint8_t TGIFTextExtension::GetColorIndex(int which) const {
    return which == 1 ? FPlainTextExtension.TextFGColorIndex : which == 2 ? FPlainTextExtension.TextBGColorIndex : 0;
}

void TGIFTextExtension::SetColorIndex(int which, std::uint8_t index) {
    if (which == 1) FPlainTextExtension.TextFGColorIndex = index;
    else if (which == 2) FPlainTextExtension.TextBGColorIndex = index;
}

TColor TGIFTextExtension::GetForegroundColor() {
    return ActiveMapOf(FSubImage)->GetColor(FPlainTextExtension.TextFGColorIndex);
}

void TGIFTextExtension::SetForegroundColor(TColor color) {
    FPlainTextExtension.TextFGColorIndex = std::uint8_t(ActiveMapOf(FSubImage)->AddUnique(color));
}

TColor TGIFTextExtension::GetBackgroundColor() {
    return ActiveMapOf(FSubImage)->GetColor(FPlainTextExtension.TextBGColorIndex);
}

void TGIFTextExtension::SetBackgroundColor(TColor color) {
    FPlainTextExtension.TextBGColorIndex = std::uint8_t(ActiveMapOf(FSubImage)->AddUnique(color));
}

// 21 01, block size 12, left, top, width, height (u16 each), cell width,
// cell height, foreground index, background index, text sub-blocks, 0.
void TGIFTextExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    std::uint8_t b[13];
    b[0] = FPlainTextExtension.BlockSize;
    PutLE16(b + 1, FPlainTextExtension.Left);
    PutLE16(b + 3, FPlainTextExtension.Top);
    PutLE16(b + 5, FPlainTextExtension.Width);
    PutLE16(b + 7, FPlainTextExtension.Height);
    b[9] = FPlainTextExtension.CellWidth;
    b[10] = FPlainTextExtension.CellHeight;
    b[11] = FPlainTextExtension.TextFGColorIndex;
    b[12] = FPlainTextExtension.TextBGColorIndex;
    stream.WriteBuffer(b, 13);
    WriteSubBlockStrings(stream, FText);
}

// The block size byte is honoured: up to 12 bytes fill the record, the rest
// of a longer block is skipped, and the text sub-blocks follow. The record
// is kept with its canonical size 12.
void TGIFTextExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    std::uint8_t size = 0;
    ReadExact(stream, &size, 1);
    std::uint8_t b[12] = {};
    std::int64_t wanted = std::min<std::int64_t>(size, 12);
    ReadExact(stream, b, wanted);
    SkipBytes(stream, std::int64_t(size) - wanted);
    FPlainTextExtension.BlockSize = 12;
    FPlainTextExtension.Left = U16(b);
    FPlainTextExtension.Top = U16(b + 2);
    FPlainTextExtension.Width = U16(b + 4);
    FPlainTextExtension.Height = U16(b + 6);
    FPlainTextExtension.CellWidth = b[8];
    FPlainTextExtension.CellHeight = b[9];
    FPlainTextExtension.TextFGColorIndex = b[10];
    FPlainTextExtension.TextBGColorIndex = b[11];
    ReadSubBlockStrings(stream, FText);
}

// ---- TGIFCommentExtension

const TGIFExtensionClassRec TGIFCommentExtension::ClassType = {
    "TGIFCommentExtension", &CreateExtension<TGIFCommentExtension>, &SelfClass};

TGIFCommentExtension::TGIFCommentExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {}

// 21 FE, the lines as sub-blocks, 0.
void TGIFCommentExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    WriteSubBlockStrings(stream, FText);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    ReadSubBlockStrings(stream, FText);
}

// ---- TGIFApplicationExtension

// The label registry names this class for 0xFF; it only picks the concrete
// class from the identifier and is never made itself.
const TGIFExtensionClassRec TGIFApplicationExtension::ClassType = {"TGIFApplicationExtension", nullptr,
                                                                  &TGIFApplicationExtension::FindSubExtension};

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {}

void TGIFApplicationExtension::RegisterExtension(const TGIFApplicationRec& ident,
                                                 TGIFAppExtensionClass extensionClass) {
    AppExtensionRegistry().Items.push_back({ident, extensionClass});
}

// Block size 11: the class registered for the 11 identifier bytes, else an
// unknown application block. Size 10 (an old quirk: the last authentication
// byte missing) and every other size: an unknown application block, whose
// reader then applies the size rules. nullptr when the stream ends before
// the size byte or inside a 10- or 11-byte identifier.
TGIFExtensionClass TGIFApplicationExtension::FindSubExtension(TGIFExtensionClass, TStream& stream) {
    std::uint8_t size = 0;
    if (!TryReadStreamByte(stream, size)) return nullptr;
    if (size == 10) {
        std::uint8_t b[10];
        return stream.Read(b, 10) == 10 ? &TGIFUnknownAppExtension::ClassType : nullptr;
    }
    if (size == 11) {
        std::uint8_t b[11];
        if (stream.Read(b, 11) != 11) return nullptr;
        TGIFApplicationRec ident;
        std::memcpy(ident.Identifier.data(), b, 8);
        std::memcpy(ident.Authentication.data(), b + 8, 3);
        const auto& items = AppExtensionRegistry().Items;
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (it->Ident == ident) return it->Class;
    }
    return &TGIFUnknownAppExtension::ClassType;
}

std::string TGIFApplicationExtension::GetIdentifier() const {
    const auto& id = FIdent.Identifier;
    auto end = std::find(id.begin(), id.end(), '\0');
    return std::string(id.begin(), end);
}

std::string TGIFApplicationExtension::GetAuthentication() const {
    const auto& a = FIdent.Authentication;
    auto end = std::find(a.begin(), a.end(), '\0');
    return std::string(a.begin(), end);
}

void TGIFApplicationExtension::SetIdentifier(const std::string& text) {
    for (std::size_t i = 0; i < 8; ++i) FIdent.Identifier[i] = i < text.size() ? text[i] : ' ';
}

void TGIFApplicationExtension::SetAuthentication(const std::string& text) {
    for (std::size_t i = 0; i < 3; ++i) FIdent.Authentication[i] = i < text.size() ? text[i] : ' ';
}

// 21 FF 0B, 8 identifier bytes, 3 authentication bytes, the data.
void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    WriteStreamByte(stream, 11);
    stream.WriteBuffer(FIdent.Identifier.data(), 8);
    stream.WriteBuffer(FIdent.Authentication.data(), 3);
    SaveData(stream);
}

// Block size 10: ten bytes, the last authentication byte 0. Below 10:
// sBadBlockSize. Above 11: the first 11 bytes, the rest skipped.
void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    std::uint8_t size = ReadStreamByte(stream);
    std::uint8_t b[11] = {};
    if (size < 10) RaiseGIFError(sBadBlockSize);
    if (size == 10) {
        ReadExact(stream, b, 10);
    } else {
        ReadExact(stream, b, 11);
        SkipBytes(stream, std::int64_t(size) - 11);
    }
    std::memcpy(FIdent.Identifier.data(), b, 8);
    std::memcpy(FIdent.Authentication.data(), b + 8, 3);
    LoadData(stream);
}

// ---- TGIFBlock

TGIFBlock::TGIFBlock(int size) : FSize(std::uint8_t(std::clamp(size, 0, 255))), FData(FSize, 0) {}

void TGIFBlock::SaveToStream(TStream& stream) const {
    WriteStreamByte(stream, FSize);
    if (FSize) stream.WriteBuffer(FData.data(), FSize);
}

void TGIFBlock::LoadFromStream(TStream& stream) { ReadExact(stream, FData.data(), FSize); }

// ---- TGIFUnknownAppExtension

const TGIFExtensionClassRec TGIFUnknownAppExtension::ClassType = {
    "TGIFUnknownAppExtension", &CreateExtension<TGIFUnknownAppExtension>, &SelfClass};

TGIFUnknownAppExtension::TGIFUnknownAppExtension(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {}

void TGIFUnknownAppExtension::SaveData(TStream& stream) {
    for (const auto& block : FBlocks) block->SaveToStream(stream);
    WriteStreamByte(stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream& stream) {
    FBlocks.clear();
    std::uint8_t size = 0;
    while (TryReadStreamByte(stream, size) && size != 0) {
        auto block = std::make_unique<TGIFBlock>(size);
        block->LoadFromStream(stream);
        FBlocks.push_back(std::move(block));
    }
}

// ---- TGIFAppExtNSLoop

const TGIFExtensionClassRec TGIFAppExtNSLoop::ClassType = {"TGIFAppExtNSLoop", &CreateExtension<TGIFAppExtNSLoop>,
                                                          &SelfClass};

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {
    FIdent = MakeIdent("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
    std::uint8_t loop[4] = {3, 1, 0, 0};
    PutLE16(loop + 2, Loops);
    stream.WriteBuffer(loop, 4);
    if (BufferSize != 0) {
        std::uint8_t buf[6] = {5, 2};
        PutLE32(buf + 2, BufferSize);
        stream.WriteBuffer(buf, 6);
    }
    WriteStreamByte(stream, 0);
}

// Sub-blocks: size s, id, s - 1 bytes. Id 1 (low three bits) carries the
// loop count in its next 2 bytes, id 2 the buffer size in its next 4; other
// ids are skipped; a later sub-block of the same id wins.
void TGIFAppExtNSLoop::LoadData(TStream& stream) {
    for (;;) {
        std::uint8_t size = ReadStreamByte(stream);
        if (size == 0) return;
        std::uint8_t id = ReadStreamByte(stream);
        int rest = size - 1;
        if ((id & 7) == 1) {
            if (rest < 2) RaiseGIFError(sInvalidData);
            std::uint8_t b[2];
            ReadExact(stream, b, 2);
            Loops = U16(b);
            rest -= 2;
        } else if ((id & 7) == 2) {
            if (rest < 4) RaiseGIFError(sInvalidData);
            std::uint8_t b[4];
            ReadExact(stream, b, 4);
            BufferSize = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                         (std::uint32_t(b[3]) << 24);
            rest -= 4;
        }
        SkipBytes(stream, rest);
    }
}

// ---- TGIFExtensionList

TGIFExtensionList::TGIFExtensionList(TGIFImage* image) : TGIFList(image) {}

TGIFExtension* TGIFExtensionList::GetExtension(int index) const {
    return static_cast<TGIFExtension*>(GetItem(index));
}

void TGIFExtensionList::SetExtension(int index, TGIFExtension* extension) { SetItem(index, extension); }

// Extension blocks in front of a frame: "!" label body, repeated, until the
// image separator "," or the trailer ";". Any other byte ends the list with
// the warning sBadExtensionLabel; 0 bytes are not skipped here. The byte
// that ended the list is left to be read next.
void TGIFExtensionList::LoadFromStream(TStream& stream, TObject* parent) {
    auto* frame = dynamic_cast<TGIFSubImage*>(parent);
    std::uint8_t b = 0;
    if (!TryReadStreamByte(stream, b)) return;
    while (b != ',' && b != ';') {
        if (b != '!') {
            Warning(gsWarning, sBadExtensionLabel);
            break;
        }
        TGIFExtensionClass extensionClass = TGIFExtension::FindExtension(stream);
        if (!extensionClass || !extensionClass->Create) RaiseGIFError(sUnknownExtension);
        stream.Seek(-1, soCurrent);
        // The block's data is held as read: what it takes is known once read,
        // and no more than the stream holds.
        if (FImage) FImage->ChargeLoad(kLoadExtensionCost);
        const std::int64_t start = stream.Position();
        std::unique_ptr<TGIFExtension> extension(extensionClass->Create(frame));
        extension->LoadFromStream(stream);
        if (FImage) FImage->ChargeLoad(stream.Position() - start);
        Add(extension.release());
        if (!TryReadStreamByte(stream, b)) return;
    }
    stream.Seek(-1, soCurrent);
}

#include "platform/media/SwfMovie.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/LittleEndian.h"
#include "platform/core/Stream.h"
#include "platform/media/JpegInfo.h"

// SWF as written here (uncompressed, version 6). Whole-byte numbers are
// little-endian; RECT, MATRIX and shape records are bit fields packed from the
// high bit of each byte down, UB unsigned and SB two's-complement signed, and
// each of these structures ends on a byte boundary.
//
//   header   "FWS", version 6 (UI8), file length in bytes (UI32, header
//            included), frame size RECT in twips, frame rate UI16 as 8.8
//            fixed point (fraction byte first: 12 fps is 00 0C), frame count
//            UI16
//   RECT     nbits UB5, xmin, xmax, ymin, ymax SB[nbits]
//   MATRIX   has-scale UB1 [nbits UB5, scale x, scale y SB[nbits], 16.16
//            fixed], has-rotate UB1 (0 here), nbits UB5, translate x, y
//            SB[nbits] (nbits 0 when both are 0)
//   tag      UI16 code << 6 | length, or length 0x3F followed by a UI32
//            length (always used for bitmaps, which some players require)
//
// Tags, in file order:
//   SetBackgroundColor (9)   RGB white
//   per frame:
//     for each picture not defined yet (two character ids each):
//       DefineBitsJPEG2 (21)  bitmap id UI16, the JPEG file's bytes as given
//       DefineShape (2)       shape id UI16, bounds RECT, one fill style:
//                             0x41 (clipped bitmap), bitmap id UI16, bitmap
//                             MATRIX (scale = twips per JPEG pixel, translate
//                             = the picture's corner); no line styles;
//                             NumFillBits UB4 = 1, NumLineBits UB4 = 0; shape
//                             records: style change (move to the corner, fill
//                             style 1), straight edges right, down, left, up,
//                             end record
//     RemoveObject2 (28)      depth UI16, for each depth the last frame used
//     PlaceObject2 (26)       flags 0x06 (character, matrix), depth UI16,
//                             shape id UI16, identity MATRIX; the frame's
//                             pictures at depths 1, 2, ...
//     DoAction (12)           action records, then 0x00; Stop is 0x07
//     ShowFrame (1)
//   End (0)
//
// Quirks: the shape is drawn clockwise on screen (y grows downwards), so its
// inside lies right of every edge: fill style 1. A straight edge holds at most
// 17-bit signed deltas (NumBits is 4 bits, plus 2), so longer sides are drawn
// as several edges.

namespace {

constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagDefineShape = 2;
constexpr int kTagSetBackgroundColor = 9;
constexpr int kTagDoAction = 12;
constexpr int kTagDefineBitsJpeg2 = 21;
constexpr int kTagPlaceObject2 = 26;
constexpr int kTagRemoveObject2 = 28;
constexpr std::uint8_t kActionStop = 0x07;
constexpr std::uint8_t kFillClippedBitmap = 0x41;
constexpr std::int64_t kMaxFileBytes = 0xFFFFFFFF;
constexpr int kMaxEdgeDelta = 65535;  // SB17
constexpr std::size_t kMaxObjectsPerFrame = 65535;
// Upper bounds of what each call adds to the file, for refusing early.
constexpr std::int64_t kPictureOverhead = 128;
constexpr std::int64_t kPlacementBytes = 12;
constexpr std::int64_t kFrameBytes = 2;
constexpr std::int64_t kFixedBytes = 64;

// Number of bits a two's-complement field needs to hold v.
int SignedBits(std::int64_t v) {
    if (v < 0) v = ~v;
    int n = 1;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

class BitWriter {
public:
    void Bits(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            Acc = std::uint8_t((Acc << 1) | ((v >> i) & 1));
            if (++Count == 8) {
                Bytes.push_back(Acc);
                Acc = 0;
                Count = 0;
            }
        }
    }
    void SBits(std::int32_t v, int n) { Bits(std::uint32_t(v), n); }
    void Align() {
        if (Count) Bits(0, 8 - Count);
    }
    void U8(std::uint8_t v) {
        Align();
        Bytes.push_back(v);
    }
    void U16(std::uint16_t v) {
        Align();
        AppendLE16(Bytes, v);
    }
    std::vector<std::uint8_t> Bytes;

private:
    std::uint8_t Acc = 0;
    int Count = 0;
};

void WriteRect(BitWriter& b, std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax) {
    int n = std::max({SignedBits(xmin), SignedBits(xmax), SignedBits(ymin), SignedBits(ymax)});
    b.Align();
    b.Bits(std::uint32_t(n), 5);
    for (std::int32_t v : {xmin, xmax, ymin, ymax}) b.SBits(v, n);
    b.Align();
}

void WriteMatrix(BitWriter& b, bool hasScale, std::int32_t sx, std::int32_t sy, std::int32_t tx, std::int32_t ty) {
    b.Align();
    b.Bits(hasScale ? 1 : 0, 1);
    if (hasScale) {
        int n = std::max(SignedBits(sx), SignedBits(sy));
        b.Bits(std::uint32_t(n), 5);
        b.SBits(sx, n);
        b.SBits(sy, n);
    }
    b.Bits(0, 1);  // no rotation or skew
    int n = (tx || ty) ? std::max(SignedBits(tx), SignedBits(ty)) : 0;
    b.Bits(std::uint32_t(n), 5);
    if (n) {
        b.SBits(tx, n);
        b.SBits(ty, n);
    }
    b.Align();
}

// Straight edges along one axis, split so each delta fits 17 signed bits.
void WriteEdges(BitWriter& b, std::int64_t delta, bool vertical) {
    while (delta != 0) {
        std::int64_t step = std::clamp<std::int64_t>(delta, -kMaxEdgeDelta, kMaxEdgeDelta);
        int n = std::max(2, SignedBits(step));
        b.Bits(1, 1);  // edge record
        b.Bits(1, 1);  // straight
        b.Bits(std::uint32_t(n - 2), 4);
        b.Bits(0, 1);  // not a general line: horizontal or vertical
        b.Bits(vertical ? 1 : 0, 1);
        b.SBits(std::int32_t(step), n);
        delta -= step;
    }
}

std::int32_t FixedRatio(std::int64_t twips, int pixels) {
    return std::int32_t((twips * 65536 + pixels / 2) / pixels);
}

void WriteTagHeader(TStream& out, int code, std::int64_t length, bool forceLong = false) {
    if (length < 0x3F && !forceLong) {
        out.WriteU16(std::uint16_t((code << 6) | int(length)));
    } else {
        out.WriteU16(std::uint16_t((code << 6) | 0x3F));
        out.WriteU32(std::uint32_t(length));
    }
}

void WriteTag(TStream& out, int code, const std::vector<std::uint8_t>& body) {
    WriteTagHeader(out, code, std::int64_t(body.size()));
    out.WriteBuffer(body.data(), std::int64_t(body.size()));
}

std::vector<std::uint8_t> ShapeBody(std::uint16_t shapeId, std::uint16_t bitmapId, const SwfPictureData& p) {
    const std::int64_t right = std::int64_t(p.X) + p.Width;
    const std::int64_t bottom = std::int64_t(p.Y) + p.Height;
    BitWriter b;
    b.U16(shapeId);
    WriteRect(b, p.X, std::int32_t(right), p.Y, std::int32_t(bottom));
    b.U8(1);  // fill styles
    b.U8(kFillClippedBitmap);
    b.U16(bitmapId);
    WriteMatrix(b, true, FixedRatio(p.Width, p.PixelWidth), FixedRatio(p.Height, p.PixelHeight), p.X, p.Y);
    b.U8(0);       // line styles
    b.Bits(1, 4);  // fill index bits
    b.Bits(0, 4);  // line index bits
    // Style change: move to the corner, fill style 1.
    b.Bits(0, 1);  // not an edge
    b.Bits(0, 1);  // no new styles
    b.Bits(0, 1);  // line style unchanged
    b.Bits(1, 1);  // fill style 1 follows
    b.Bits(0, 1);  // fill style 0 unchanged
    b.Bits(1, 1);  // move to
    int n = std::max(SignedBits(p.X), SignedBits(p.Y));
    b.Bits(std::uint32_t(n), 5);
    b.SBits(p.X, n);
    b.SBits(p.Y, n);
    b.Bits(1, 1);  // fill style 1 = the bitmap fill
    WriteEdges(b, p.Width, false);
    WriteEdges(b, p.Height, true);
    WriteEdges(b, -std::int64_t(p.Width), false);
    WriteEdges(b, -std::int64_t(p.Height), true);
    b.Bits(0, 6);  // end of shape
    b.Align();
    return b.Bytes;
}

// A stream that only counts, to learn the file length before writing.
class CountingStream : public TStream {
public:
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t count) override {
        if (count <= 0) return 0;
        Pos += count;
        End = std::max(End, Pos);
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? Pos : End;
        Pos = std::max<std::int64_t>(0, base + offset);
        return Pos;
    }
    std::int64_t Size() override { return End; }

private:
    std::int64_t Pos = 0;
    std::int64_t End = 0;
};

bool InTwipRange(std::int64_t v) { return v >= -SwfMovie::kMaxTwips && v <= SwfMovie::kMaxTwips; }

}  // namespace

// ---- picture and action objects

void SwfPicture::MakePicture(int x, int y, int width, int height, int pixelWidth, int pixelHeight,
                             const std::string& jpegPath) {
    if (!InTwipRange(x) || !InTwipRange(y) || width < 1 || height < 1 || width > SwfMovie::kMaxTwips ||
        height > SwfMovie::kMaxTwips)
        throw ESwfError("Flash 图片的位置或大小超出范围");
    if (pixelWidth < 1 || pixelHeight < 1) throw ESwfError("Flash 图片的像素大小无效");
    // The bitmap matrix holds twips per pixel as 16.16 fixed point in at most
    // 31 bits.
    if (width / pixelWidth >= (1 << 14) || height / pixelHeight >= (1 << 14))
        throw ESwfError("Flash 图片放大的倍数太大");
    auto data = std::make_shared<SwfPictureData>();
    JpegSize size;
    data->Jpeg = ReadJpegFile(jpegPath, size);
    if (size.Width != pixelWidth || size.Height != pixelHeight)
        throw ESwfError("JPEG 文件 \"" + jpegPath + "\" 的大小 " + std::to_string(size.Width) + " x " +
                        std::to_string(size.Height) + " 与给出的 " + std::to_string(pixelWidth) + " x " +
                        std::to_string(pixelHeight) + " 不同");
    data->PixelWidth = size.Width;
    data->PixelHeight = size.Height;
    data->X = x;
    data->Y = y;
    data->Width = width;
    data->Height = height;
    Data = std::move(data);
}

void SwfAction::MakeActionStop() { Code = {kActionStop}; }

// ---- movie

SwfMovie::SwfMovie() : Frames(1) {}

void SwfMovie::SetSize(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxTwips || height > kMaxTwips)
        throw ESwfError("Flash 影片的大小超出范围");
    Width = width;
    Height = height;
}

void SwfMovie::SetFrameRate(int rate) {
    if (rate < 1 || rate > 255) throw ESwfError("Flash 影片的帧速率须在 1 到 255 之间");
    Rate = rate;
}

void SwfMovie::GotoFrame(int index) {
    if (index < 0) throw ESwfError("Flash 影片的帧号不能为负");
    if (index >= kMaxFrames) throw ESwfError("Flash 影片最多只能有 65535 帧");
    if (std::size_t(index) >= Frames.size()) Frames.resize(std::size_t(index) + 1);
    Current = index;
}

void SwfMovie::AddObject(const SwfPicture& picture) {
    if (picture.Empty()) throw ESwfError("图片对象还没有图片");
    Frame& frame = Frames[std::size_t(Current)];
    if (frame.Objects.size() >= kMaxObjectsPerFrame) throw ESwfError("Flash 影片一帧中的图片太多");
    const SwfPictureData* key = picture.Data.get();
    const bool isNew = Pictures.count(key) == 0;
    std::int64_t more = kPlacementBytes;
    if (isNew) {
        if (Pictures.size() >= std::size_t(kMaxPictures)) throw ESwfError("Flash 影片最多只能有 32767 张图片");
        more += std::int64_t(picture.Data->Jpeg.size()) + kPictureOverhead;
    }
    if (EstimatedBytes() + more > kMaxFileBytes) throw ESwfError("Flash 影片不能超过 4 GB");
    if (isNew) {
        Pictures.insert(key);
        JpegBytes += std::int64_t(picture.Data->Jpeg.size());
    }
    ++Placements;
    frame.Objects.push_back(picture.Data);
}

void SwfMovie::AddAction(const SwfAction& action) {
    if (action.Empty()) throw ESwfError("动作对象还没有动作");
    std::int64_t more = std::int64_t(action.Code.size()) + 7;
    if (EstimatedBytes() + more > kMaxFileBytes) throw ESwfError("Flash 影片不能超过 4 GB");
    ActionBytes += more;
    Frames[std::size_t(Current)].Actions.push_back(action.Code);
}

std::int64_t SwfMovie::EstimatedBytes() const {
    return kFixedBytes + std::int64_t(Frames.size()) * kFrameBytes +
           JpegBytes + std::int64_t(Pictures.size()) * kPictureOverhead + Placements * kPlacementBytes + ActionBytes;
}

void SwfMovie::WriteTags(TStream& out) const {
    WriteTag(out, kTagSetBackgroundColor, {0xFF, 0xFF, 0xFF});
    std::unordered_map<const SwfPictureData*, std::uint16_t> shapes;
    std::uint16_t nextId = 1;
    std::size_t lastDepths = 0;
    for (const Frame& frame : Frames) {
        for (const auto& picture : frame.Objects) {
            if (shapes.count(picture.get())) continue;
            const std::uint16_t bitmapId = nextId++;
            const std::uint16_t shapeId = nextId++;
            WriteTagHeader(out, kTagDefineBitsJpeg2, 2 + std::int64_t(picture->Jpeg.size()), true);
            out.WriteU16(bitmapId);
            out.WriteBuffer(picture->Jpeg.data(), std::int64_t(picture->Jpeg.size()));
            WriteTag(out, kTagDefineShape, ShapeBody(shapeId, bitmapId, *picture));
            shapes[picture.get()] = shapeId;
        }
        for (std::size_t d = 1; d <= lastDepths; ++d) {
            WriteTagHeader(out, kTagRemoveObject2, 2);
            out.WriteU16(std::uint16_t(d));
        }
        for (std::size_t k = 0; k < frame.Objects.size(); ++k) {
            WriteTagHeader(out, kTagPlaceObject2, 6);
            out.WriteByte(0x06);  // has character, has matrix
            out.WriteU16(std::uint16_t(k + 1));
            out.WriteU16(shapes[frame.Objects[k].get()]);
            out.WriteByte(0x00);  // identity matrix: no scale, no rotation, 0 translate bits
        }
        lastDepths = frame.Objects.size();
        for (const auto& code : frame.Actions) {
            WriteTagHeader(out, kTagDoAction, std::int64_t(code.size()) + 1);
            out.WriteBuffer(code.data(), std::int64_t(code.size()));
            out.WriteByte(0x00);  // end of actions
        }
        WriteTagHeader(out, kTagShowFrame, 0);
    }
    WriteTagHeader(out, kTagEnd, 0);
}

namespace {
std::vector<std::uint8_t> HeaderAfterLength(int width, int height, int rate, int frames) {
    BitWriter b;
    WriteRect(b, 0, width, 0, height);
    b.U8(0);  // frame rate: fraction
    b.U8(std::uint8_t(rate));
    b.U16(std::uint16_t(frames));
    return b.Bytes;
}
constexpr std::int64_t kSignatureBytes = 8;  // "FWS", version, file length
}  // namespace

std::int64_t SwfMovie::MovieBytes() const {
    CountingStream counter;
    WriteTags(counter);
    return kSignatureBytes + std::int64_t(HeaderAfterLength(Width, Height, Rate, FrameCount()).size()) +
           counter.Size();
}

void SwfMovie::SaveToStream(TStream& stream) const {
    if (Width == 0 || Height == 0) throw ESwfError("Flash 影片还没有设置大小");
    const std::int64_t total = MovieBytes();
    if (total > kMaxFileBytes) throw ESwfError("Flash 影片不能超过 4 GB");
    const std::uint8_t signature[4] = {'F', 'W', 'S', std::uint8_t(kVersion)};
    stream.WriteBuffer(signature, 4);
    stream.WriteU32(std::uint32_t(total));
    const auto header = HeaderAfterLength(Width, Height, Rate, FrameCount());
    stream.WriteBuffer(header.data(), std::int64_t(header.size()));
    WriteTags(stream);
}

void SwfMovie::WriteMovie(const std::string& path) const {
    if (Width == 0 || Height == 0) throw ESwfError("Flash 影片还没有设置大小");
    TAtomicFileStream out(path);
    SaveToStream(out);
    out.Commit();
}

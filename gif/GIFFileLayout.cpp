// The GIF stream as the image writes and reads it:
//
//   "GIF" + "87a" | "89a"      6 bytes; the version comes from the frames
//   logical screen descriptor  7 bytes (TLogicalScreenDescriptor)
//   global colour table        3 x 2^b bytes, only when the table has entries
//   frames                     each: its extension blocks ("!" label body),
//                              then, unless it has no pixels, the image
//                              descriptor (","), its local table and its
//                              image data
//   trailer                    ";" (0x3B)
//
// Quirks of real files the reader accepts: 4 bytes before the signature, a
// signature in lower case, any version text, 0 bytes between blocks, no
// trailer at all.

#include <algorithm>
#include <cctype>

#include "gif/GIFCompose.h"
#include "gif/GIFImage.h"
#include "platform/core/LittleEndian.h"

namespace {

constexpr std::uint8_t kTrailer = 0x3B;  // ';'

// Rounds half up, giving floor(100*part/whole + 0.5): part 1 of 3 gives (200+3)/6 = 33, and part 2
// of 3 gives (400+3)/6 = 67. A whole of 0 or less answers 100, so an empty or unsized stream still
// reports completion.
int RoundedPercent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return 100;
    return int((part * 200 + whole) / (2 * whole));
}

}  // namespace

// ---- header

void TGIFHeader::Prepare() {
    // Builds the descriptor's packed byte: bit 7 is the global table flag, bit 3 the sort flag,
    // bits 4-6 the colour resolution, and bits 0-2 the table size code.
    int packed = 0;
    const bool hasTable = FColorMap->Count() > 0;
    if (hasTable) {
        packed |= 0x80;
        if (FColorMap->Optimized()) packed |= 0x08;
    }
    int resolution = FImage ? FImage->GetColorResolution() : GetColorResolution();
    packed |= (resolution * 16) & 0x70;
    int bits = hasTable ? FColorMap->GetBitsPerPixel() : (FImage ? FImage->GetBitsPerPixel() : 0);
    // The size code is bits minus one, so an 8-bit table stores 7 and a reader gets back 2 << 7 =
    // 256 entries.
    packed |= (bits - 1) & 7;
    FLogicalScreenDescriptor.PackedFields = std::uint8_t(packed);
}

void TGIFHeader::SaveToStream(TStream& stream) {
    TGIFVersion version = FImage ? FImage->GetVersion() : GetVersion();
    // The version is checked before anything is written, so a failure leaves the stream untouched.
    if (version == gvUnknown) RaiseGIFError(sBadVersion);
    // Prepare must run first because byte 10 and the table decision below both read the
    // PackedFields it sets.
    Prepare();
    std::uint8_t b[13] = {'G', 'I', 'F'};
    const TGIFVersionRec& text = GIFVersions[version];
    b[3] = std::uint8_t(text[0]);
    b[4] = std::uint8_t(text[1]);
    b[5] = std::uint8_t(text[2]);
    const TLogicalScreenDescriptor& d = FLogicalScreenDescriptor;
    PutLE16(b + 6, d.ScreenWidth);
    PutLE16(b + 8, d.ScreenHeight);
    b[10] = d.PackedFields;
    b[11] = d.BackgroundColorIndex;
    b[12] = d.AspectRatio;
    stream.WriteBuffer(b, 13);
    // The table is written only when Prepare set the flag, which it does only for a map with
    // entries.
    if (d.PackedFields & 0x80) FColorMap->SaveToStream(stream);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    // The start is remembered so the retry below can skip the 4-byte prefix from the same place.
    std::int64_t start = stream.Position();
    std::uint8_t sig[6];
    ReadExact(stream, sig, 6);
    auto isGIF = [&] {
        // Only the three letters are compared, case-blind; the version bytes sig[3..5] are not
        // checked at all.
        return std::toupper(sig[0]) == 'G' && std::toupper(sig[1]) == 'I' && std::toupper(sig[2]) == 'F';
    };
    if (!isGIF()) {
        // Some files carry a 4-byte prefix in front of the signature.
        stream.SetPosition(start + 4);
        ReadExact(stream, sig, 6);
        if (!isGIF()) RaiseGIFError(sBadSignature);
    }
    std::uint8_t b[7];
    ReadExact(stream, b, 7);
    TLogicalScreenDescriptor& d = FLogicalScreenDescriptor;
    d.ScreenWidth = std::uint16_t(b[0] | (b[1] << 8));
    d.ScreenHeight = std::uint16_t(b[2] | (b[3] << 8));
    d.PackedFields = b[4];
    d.BackgroundColorIndex = b[5];
    d.AspectRatio = b[6];
    // The sort flag of the file is not kept: a table read is unsorted.
    if (d.PackedFields & 0x80)
        FColorMap->LoadFromStream(stream, 2 << (d.PackedFields & 7));
    else
        FColorMap->Clear();
}

// ---- trailer

void TGIFTrailer::SaveToStream(TStream& stream) { WriteStreamByte(stream, kTrailer); }

void TGIFTrailer::LoadFromStream(TStream& stream) {
    std::uint8_t b = 0;
    // End of stream is accepted silently. Any byte other than ';' only warns and never throws.
    if (TryReadStreamByte(stream, b) && b != kTrailer) Warning(gsWarning, sBadTrailer);
}

// ---- frame list

void TGIFImageList::SaveToStream(TStream& stream) {
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        // Progress is reported after each frame, so frame 2 of 4 reports RoundedPercent(2, 4) =
        // 50.
        GetImage(i)->SaveToStream(stream);
        if (FImage)
            FImage->Progress(this, gifbase::psRunning, RoundedPercent(i + 1, count), false, TRect(), sProgressSaving);
    }
}

void TGIFImageList::LoadFromStream(TStream& stream, TObject* parent) {
    auto* image = dynamic_cast<TGIFImage*>(parent);
    // The parent is used when it is a TGIFImage; otherwise the list's own image, which may be
    // null, disables charging and progress.
    LoadFrames(stream, image ? image : FImage, false);
}

bool TGIFImageList::LoadFrames(TStream& stream, TGIFImage* image, bool stillOnly) {
    for (;;) {
        std::uint8_t b = 0;
        bool got = false;
        // Skips any run of 0 bytes between blocks. If the stream ends during the skip, got is
        // false.
        while ((got = TryReadStreamByte(stream, b)) && b == 0) {
        }
        if (!got) return false;
        // The byte is pushed back so the frame reader sees the '!' or ',' introducer itself.
        stream.Seek(-1, soCurrent);
        // A false result tells Load to read the trailer. This happens on the trailer byte, at end
        // of stream and after an unknown block.
        if (b == kTrailer) return false;
        if (b != '!' && b != ',') {
            Warning(gsWarning, sBadBlock);
            return false;
        }
        // The cost is charged before the frame is made, so a file with too many frames stops with
        // EGIFTooLarge before allocating more.
        if (image) image->ChargeLoad(kLoadFrameCost);
        std::unique_ptr<TGIFSubImage> frame(new TGIFSubImage(image));
        frame->LoadFromStream(stream);
        TGIFSubImage* added = frame.get();
        // The unique_ptr frees the frame if LoadFromStream throws; from here on the list holds it.
        Add(frame.release());
        if (image)
            image->Progress(this, gifbase::psRunning, RoundedPercent(stream.Position(), stream.Size()),
                            GIFImageRenderOnLoad, TRect(), sProgressLoading);
        // In still-only mode loading stops once GIFEndsStill accepts the frame. Returning true
        // makes Load skip the trailer.
        if (stillOnly && GIFEndsStill(*added)) return true;
    }
}

// ---- image

void TGIFImage::SaveToStream(TStream& stream) {
    Progress(this, gifbase::psStarting, 0, false, TRect(), sProgressSaving);
    try {
        FHeader->SaveToStream(stream);
        FImages->SaveToStream(stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(stream);
    } catch (...) {
        // A failure still ends the progress sequence, with 0 percent, before rethrowing.
        Progress(this, gifbase::psEnding, 0, true, TRect(), sProgressSaving);
        throw;
    }
    Progress(this, gifbase::psEnding, 100, true, TRect(), sProgressSaving);
}

void TGIFImage::LoadFromStream(TStream& stream) { Load(stream, false); }

void TGIFImage::LoadStillFromStream(TStream& stream) { Load(stream, true); }

void TGIFImage::ChargeLoad(std::int64_t bytes) {
    // A negative count means no Load is running, because Meter sets -1 on exit, so charges made
    // outside Load are ignored.
    if (FLoadCharged < 0) return;
    // Comparing against the remaining room instead of summing avoids overflow in FLoadCharged +
    // bytes.
    if (bytes > kMaxLoadBytes - FLoadCharged) throw EGIFTooLarge();
    FLoadCharged += bytes;
}

void TGIFImage::Load(TStream& stream, bool stillOnly) {
    Progress(this, gifbase::psStarting, 0, false, TRect(), sProgressLoading);
    try {
        Clear();
        std::int64_t start = stream.Position();
        // Meter zeroes the running count at the start of each load and sets it back to -1 on every
        // exit, exceptions included.
        struct Meter {
            std::int64_t& Charged;
            explicit Meter(std::int64_t& charged) : Charged(charged) { Charged = 0; }
            ~Meter() { Charged = -1; }
        } meter(FLoadCharged);
        try {
            FHeader->LoadFromStream(stream);
            if (!FImages->LoadFrames(stream, this, stillOnly)) {
                TGIFTrailer trailer(this);
                trailer.LoadFromStream(stream);
            }
        } catch (...) {
            // On any failure the stream is rewound to where the header began before the error
            // propagates.
            stream.SetPosition(start);
            throw;
        }
    } catch (...) {
        Progress(this, gifbase::psEnding, 0, true, TRect(), sProgressLoading);
        throw;
    }
    Progress(this, gifbase::psEnding, 100, true, TRect(), sProgressLoading);
}

/*
 * Turns hex text into bytes and back, saves and loads images through memory streams, encodes one
 * frame with the RLE or LZW encoder, and builds frames with their colour tables and graphic
 * control extensions. Each frame made here is added to the image at once, and its pixels are
 * copied into Data() only after DoSetBounds gives it a width and height; the copy has no length
 * check, so the pixel vector must fit those bounds. ComposedTimeline runs ComposeFrame over one
 * canvas and one compose state, and AppendStep folds repeated pictures together, so two timelines
 * compare by what a viewer sees.
 */
#include "GIFTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace giftest {

// Tokens are split on whitespace and each read as base 16; a token above FF keeps only its low
// byte, and a token that is not hex makes stoul throw.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) out.push_back(std::uint8_t(std::stoul(token, nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& bytes) {
    std::string s;
    // Four chars hold two hex digits and the terminator; bytes are joined by single spaces, so {8,
    // 7, 0} gives "08 07 00", the form Hex reads back.
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

Bytes SaveToBytes(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

void LoadFromBytes(TGIFImage& image, const Bytes& bytes) {
    TMemoryStream stream(bytes);
    image.LoadFromStream(stream);
}

// An empty pixel vector goes to the encoder as a null pointer rather than data(); note that both
// encoders take the height before the width.
Bytes EncodeFrame(TGIFCompression compression, int bitsPerPixel, int colorCount, const Bytes& pixels, int width,
                  int height, bool interlaced) {
    TMemoryStream stream;
    if (compression == gcRLE) {
        TRLEEncoder encoder;
        encoder.Encode(stream, bitsPerPixel, colorCount, pixels.empty() ? nullptr : pixels.data(), interlaced,
                       height, width);
    } else {
        TLZWEncoder encoder;
        encoder.Encode(stream, bitsPerPixel, colorCount, pixels.empty() ? nullptr : pixels.data(), interlaced,
                       height, width);
    }
    return stream.Bytes();
}

// X_OK: the path must be executable by this process, not only exist.
bool ToolExists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Bytes ReadFile(const std::string& path) { return ReadWholeFile(path); }

void WarningLog::Attach(TGIFImage& image) {
    // The handler captures this, so the log must outlive any warning the image raises; the
    // severity is dropped and only the text kept.
    image.OnWarning = [this](TObject*, TGIFSeverity, const std::string& message) { Messages.push_back(message); };
}

// Entry i of the 2^bits table is (i, 255 - i, i * 7 wrapped to a byte), so red alone keeps the
// entries distinct; bits 2 gives (0,255,0), (1,254,7), (2,253,14), (3,252,21).
void MakeIndexedImage(TGIFImage& image, int bits, const Bytes& pixels, int width, int height, bool interlaced) {
    auto* frame = new TGIFSubImage(&image);
    image.Add(frame);
    for (int i = 0; i < (1 << bits); ++i)
        frame->ColorMap()->Add(RGBColor(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)));
    frame->DoSetBounds(0, 0, width, height);
    frame->SetInterlaced(interlaced);
    std::copy(pixels.begin(), pixels.end(), frame->Data());
}

TGIFSubImage* IndexedFrame(TGIFImage& image, const std::vector<TColor>& table, const Bytes& pixels, int width,
                           int height, int left, int top) {
    auto* frame = new TGIFSubImage(&image);
    image.Add(frame);
    frame->DoSetBounds(left, top, width, height);
    for (TColor c : table) frame->ColorMap()->Add(c);
    std::copy(pixels.begin(), pixels.end(), frame->Data());
    return frame;
}

// Disposal and delay are set on every call; the see-through index and then the flag are set only
// for an index of 0 or more.
TGIFGraphicControlExtension* AddGraphicControl(TGIFSubImage* frame, int transparent, int disposal, int delay) {
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->Extensions()->Add(gce);
    gce->SetDisposal(disposal);
    gce->SetDelay(std::uint16_t(delay));
    if (transparent >= 0) {
        gce->SetTransparentColorIndex(transparent);
        gce->SetTransparent(true);
    }
    return gce;
}

Bytes Pixels(const TGIFSubImage& frame) { return Bytes(frame.Data(), frame.Data() + frame.DataSize()); }

// A pixel with alpha 0 gets its colour zeroed first, so colours hidden under see-through pixels
// cannot make two equal-looking pictures differ; pictures P, P, Q with delays 10, 20, 5 give two
// steps, P for 30 and Q for 5.
void AppendStep(Timeline& timeline, Bytes picture, int delay) {
    for (std::size_t i = 0; i + 3 < picture.size(); i += 4)
        if (picture[i + 3] == 0) picture[i] = picture[i + 1] = picture[i + 2] = 0;
    if (!timeline.empty() && timeline.back().Picture == picture) {
        timeline.back().Delay += delay;
        return;
    }
    timeline.push_back({std::move(picture), delay});
}

// The canvas and compose state persist over the whole loop, so each ComposeFrame draws on the
// result left by the frames before it; frames with no pixels are skipped without composing and
// without adding their delay.
Timeline ComposedTimeline(TGIFImage& image) {
    Timeline timeline;
    TBitmap canvas(image.GetWidth(), image.GetHeight(), pf32bit);
    TGIFComposeState state;
    for (int i = 0; i < image.Images()->GetCount(); ++i) {
        TGIFSubImage* frame = image.Images()->GetImage(i);
        if (frame->GetEmpty()) continue;
        ComposeFrame(image, i, canvas, state);
        Bytes picture;
        for (int y = 0; y < canvas.Height(); ++y) {
            const std::uint8_t* row = canvas.ScanLine(y);
            for (int x = 0; x < canvas.Width(); ++x)
                picture.insert(picture.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
        }
        const TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
        // A frame without a graphic control extension adds a delay of 0.
        AppendStep(timeline, std::move(picture), gce ? gce->GetDelay() : 0);
    }
    return timeline;
}

// Checks go from coarse to fine: step count, then each step's delay, picture size and bytes; the
// pixel reported is the byte offset over 4, so byte 9 is pixel 2.
std::string TimelineDifference(const Timeline& a, const Timeline& b) {
    if (a.size() != b.size()) return std::to_string(a.size()) + " steps against " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Delay != b[i].Delay)
            return "step " + std::to_string(i) + ": delay " + std::to_string(a[i].Delay) + " against " +
                   std::to_string(b[i].Delay);
        if (a[i].Picture.size() != b[i].Picture.size()) return "step " + std::to_string(i) + ": picture sizes differ";
        for (std::size_t k = 0; k < a[i].Picture.size(); ++k)
            if (a[i].Picture[k] != b[i].Picture[k])
                return "step " + std::to_string(i) + ": pixel " + std::to_string(k / 4) + " differs";
    }
    return "";
}

}  // namespace giftest

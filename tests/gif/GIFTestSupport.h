// Helpers shared by the GIF codec tests: byte strings, files, and small
// images made in memory.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gif/GIFCompose.h"
#include "gif/GIFImage.h"

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

// "08 07 00" -> bytes.
Bytes Hex(const std::string& text);
std::string ToHex(const Bytes& bytes);

Bytes SaveToBytes(TGIFImage& image);
void LoadFromBytes(TGIFImage& image, const Bytes& bytes);

// The image data of one frame written by the chosen encoder.
Bytes EncodeFrame(TGIFCompression compression, int bitsPerPixel, int colorCount, const Bytes& pixels,
                  int width, int height, bool interlaced = false);

bool ToolExists(const std::string& path);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

// Warnings of an image, collected in order.
struct WarningLog {
    std::vector<std::string> Messages;
    void Attach(TGIFImage& image);
};

// A one-frame image of the given size whose local table has 2^bits distinct
// colours, holding the pixels given.
void MakeIndexedImage(TGIFImage& image, int bits, const Bytes& pixels, int width, int height, bool interlaced);

// A new frame of the image at (left, top) with the given local table (empty:
// drawn with the global table) and pixels.
TGIFSubImage* IndexedFrame(TGIFImage& image, const std::vector<TColor>& table, const Bytes& pixels, int width,
                           int height, int left = 0, int top = 0);
// Appends a graphic control extension: see-through index (-1: none),
// disposal and delay.
TGIFGraphicControlExtension* AddGraphicControl(TGIFSubImage* frame, int transparent, int disposal = dmNone,
                                               int delay = 0);
Bytes Pixels(const TGIFSubImage& frame);

// What a viewer shows of an animation, step by step: the picture (red,
// green, blue, alpha a pixel, rows from the top; a see-through pixel is all
// zero) and how long it stays. Equal consecutive pictures are one step with
// their delays summed.
struct TimelineStep {
    Bytes Picture;
    int Delay = 0;
};
using Timeline = std::vector<TimelineStep>;
void AppendStep(Timeline& timeline, Bytes picture, int delay);
// The codec's own composition of the frames that have pixels on a canvas of
// the logical screen (frames reaching past it are clipped).
Timeline ComposedTimeline(TGIFImage& image);
// Where two timelines first differ, or "" when they are equal.
std::string TimelineDifference(const Timeline& a, const Timeline& b);

}  // namespace giftest

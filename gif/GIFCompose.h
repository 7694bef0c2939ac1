// Composing an animation's frames on its logical screen, the way a viewer
// shows them one after another: before a frame is drawn, the frame drawn
// last is disposed of as its graphic control extension asks; then the
// frame's opaque pixels are drawn, clipped to the canvas.
//
// The canvas is a 32-bit bitmap (blue, green, red, alpha), alpha 255 where a
// frame has drawn and 0 where the screen is still (or again) empty. A fresh
// canvas is all zero. Disposal:
//   dmNone, dmNoDisposal, 4..7   the frame stays
//   dmBackground                 its place becomes empty again (alpha 0)
//   dmPrevious                   its place gets back what was there before
// No threads, no files, no windows: the picture reader and the animation
// painter both compose through here.
#pragma once

#include "gif/GIFImage.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Types.h"

struct TGIFComposeState {
    int Disposal = dmNone;  // of the frame composed last
    TRect Place;            // its place on the canvas, clipped; empty at first
    TBitmap Saved;          // what its place held before it, for dmPrevious
};

// The canvas an image is composed on, at (0, 0): its logical screen, grown
// to hold the first frame with pixels.
TRect GIFCanvasRect(TGIFImage& image);

// Disposes of the frame composed last (as state says), then draws frame
// index of the image on canvas (pf32bit), and records in state what the next
// call must dispose of. A frame without pixels draws nothing. Index outside
// the image's frames: nothing changes.
void ComposeFrame(TGIFImage& image, int index, TBitmap& canvas, TGIFComposeState& state);

// Whether a still picture of an image ends with this frame: it has pixels
// and its graphic control extension gives a delay above 0.
bool GIFEndsStill(TGIFSubImage& frame);

// The frames a still picture of the image shows: every frame up to and
// including the first whose graphic control extension gives a delay above
// 0 (all frames when none does). Returns the index of that last frame, or
// -1 when the image has no frame with pixels.
int GIFFirstShownFrame(TGIFImage& image);

// The export's frames: the result view rendered off screen at its output
// size, as TMorphView::SaveBitmap renders it (the view's range at its
// position, the slot textures sampled linearly, no mesh), but through one
// off-screen frame kept for the whole export. Making the off-screen context
// and framebuffer costs some 70 ms on a software GL, fourteen times the
// drawing and read-back of a 720 x 576 frame.
#pragma once

#include "platform/qt/GLContext.h"

class TBitmap;
class TMorphView;

class TFrameGrabber {
public:
    // Renders the view's current position into out, a new 24-bit bitmap of
    // the output size. False, with out left empty, when the view has no
    // morph, the output size is empty or too large for the GL, or the frame
    // cannot be made.
    bool Grab(TMorphView& view, TBitmap& out);

private:
    OffscreenFrame Frame;
};

/*
 * Renders the result view's range at its current position into a 24-bit bitmap through the one
 * OffscreenFrame kept in the grabber, so repeated grabs share it.
 */
#include "export/FrameGrabber.h"

#include <GL/gl.h>

#include "engine/FrameRender.h"
#include "engine/tmorphview/MorphView.h"
#include "platform/core/Bitmap.h"

bool TFrameGrabber::Grab(TMorphView& view, TBitmap& out) {
    // Emptied first, so every false return below leaves out empty.
    out = TBitmap();
    CRange* range = view.Cylinder.Range.get();
    if (!range) return false;
    const int w = view.Cylinder.GetWidth(), h = view.Cylinder.GetHeight();
    // A side larger than the GL allows could not be rendered off screen, so it is refused before
    // any GL work.
    const int limit = OffscreenFrame::MaxSide();
    if (w <= 0 || h <= 0 || w > limit || h > limit) return false;
    {
        // The slot textures are switched to linear sampling in the shared context; slots without a
        // texture are skipped.
        SharedContextScope scope;
        if (!scope.Valid()) return false;
        for (CImage& slot : range->Slots) {
            if (!slot.Texture) continue;
            glBindTexture(GL_TEXTURE_2D, slot.Texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
    }
    TBitmap frame;
    if (!RenderRangeOffscreen(*range, view.Position, w, h, frame, &Frame)) return false;
    range->OffScreen = true;  // as after the view's own off-screen render, until its next paint
    // A render that comes back at another size or format counts as a failure, so out is only ever
    // set to a frame of exactly w x h at 24 bits.
    if (frame.Width() != w || frame.Height() != h || frame.PixelFormat() != pf24bit) return false;
    out = std::move(frame);
    return true;
}

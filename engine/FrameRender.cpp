/*
 * Decides whether an output size can be made, states that limit for the user, and renders one
 * frame of a range off screen. Begin sizes an OffscreenFrame, GL is set for unit-square drawing
 * with alpha blending, the range draws with OffScreen forced on, and ReadPixels copies the result
 * before End.
 */
#include "engine/FrameRender.h"

#include <GL/gl.h>

#include "platform/core/SysUtils.h"
#include "platform/qt/GLContext.h"

bool OutputSizeFits(int width, int height) {
    const int side = OffscreenFrame::MaxSide();
    // Both sides must be positive and within MaxSide, and the padded 24-bit rows times the height
    // must fit within kMaxPixelBytes.
    return width > 0 && height > 0 && width <= side && height <= side &&
           BytesPerRow(width, 24) * height <= TBitmap::kMaxPixelBytes;
}

std::string OutputSizeLimitText() {
    return "输出大小超出限制: 宽和高最多 " + IntToStr(OffscreenFrame::MaxSide()) + ", 每帧最多 " +
           IntToStr(TBitmap::kMaxPixelBytes >> 20) + " MB (24 位)";
}

void SetUnitSquareProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(0, 1, 0, 1, 6, 9);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Moving 6 back puts depth 0 on the near plane of the 6..9 frustum, so x and y in 0..1 span
    // the viewport.
    glTranslated(0, 0, -6);
}

bool RenderRangeOffscreen(CRange& range, double position, int width, int height, TBitmap& out,
                          OffscreenFrame* frame) {
    OffscreenFrame own;
    OffscreenFrame& f = frame ? *frame : own;
    if (!f.Begin(width, height)) return false;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    SetUnitSquareProjection();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool wasOffScreen = range.OffScreen;
    range.OffScreen = true;
    range.Draw(position);
    // The flag is restored after drawing, so the caller's range keeps its own setting.
    range.OffScreen = wasOffScreen;
    f.ReadPixels(out);
    f.End();
    return true;
}

// Rendering one frame of a morph off screen, at any size, into a bitmap.
#pragma once

#include <string>

#include "engine/Mpoint.h"

class OffscreenFrame;

// Renders the range at the position into a width x height frame cleared to
// black, drawn as the views draw it (the source pass opaque, the target pass
// blended over it with alpha t, so a morph is (1 - t) source + t target and
// a later triangle covers an earlier one where a folded mesh overlaps), no
// mesh, and reads it back as a 24-bit bitmap. False when no frame of that
// size can be made. The frame object may be kept between calls to save the
// set-up.
bool RenderRangeOffscreen(CRange& range, double position, int width, int height, TBitmap& out,
                          OffscreenFrame* frame = nullptr);

// Whether a width x height output can be made: rendered off screen (each
// side at most the GL's largest render target) and held as a 24-bit frame
// (TBitmap::kMaxPixelBytes). The custom size, the frame save and the
// exports all go by it.
bool OutputSizeFits(int width, int height);
// The limit in the user's words: "输出大小超出限制: 宽和高最多 <side>, 每帧最多
// 512 MB (24 位)".
std::string OutputSizeLimitText();

// Sets the projection that maps the unit square at depth 0 onto the whole
// viewport: (0, 0) at its bottom-left corner, (1, 1) at its top-right.
void SetUnitSquareProjection();

// The square area in which the crop and adjust dialogs show a picture.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr int kPreviewSide = 388;

// Where a w x h picture stands inside the area: at its own size when both
// sides are below kPreviewSide, else with its longer side kPreviewSide and
// the other in proportion (rounded toward zero), centred; a side below
// minSide is minSide (the picture is then stretched across it).
struct TPreviewPlace {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

inline TPreviewPlace FitIntoPreview(int w, int h, int minSide = 1) {
    TPreviewPlace p;
    if (w < kPreviewSide && h < kPreviewSide) {
        p.Width = w;
        p.Height = h;
    } else if (w > h) {
        p.Width = kPreviewSide;
        p.Height = int(std::int64_t(h) * kPreviewSide / w);
    } else {
        p.Height = kPreviewSide;
        p.Width = int(std::int64_t(w) * kPreviewSide / h);
    }
    p.Width = std::max(minSide, p.Width);
    p.Height = std::max(minSide, p.Height);
    p.Left = (kPreviewSide - p.Width) / 2;
    p.Top = (kPreviewSide - p.Height) / 2;
    return p;
}

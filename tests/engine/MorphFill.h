// Fills a range from two pictures' anchor points as the views would:
// picture 1's points triangulated, both sets normalised into the pairs.
// Shared by the renderer tests and the display benchmarks.
#pragma once

#include <vector>

#include "engine/Triangulation.h"

inline void FillMorph(CRange& range, const std::vector<MPoint>& p1, const std::vector<MPoint>& p2, int w, int h) {
    CTriangulation t;
    t.Build(p1, w, h);
    const std::vector<CTriangle> tris = t.Triangles();
    range.PointCount = int(p1.size());
    range.TriangleCount = int(tris.size());
    range.ResizeArrays(range.PointCount, range.TriangleCount);
    for (std::size_t i = 0; i < p1.size(); ++i) {
        range.Pairs[i].P1 = CDoublePoint(p1[i].X / w, 1 - p1[i].Y / h);
        range.Pairs[i].P2 = CDoublePoint(p2[i].X / w, 1 - p2[i].Y / h);
    }
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) range.Triangles[3 * i + std::size_t(k)] = tris[i].V[k];
}

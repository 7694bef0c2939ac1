// Incremental Delaunay triangulation of one picture's anchor points.
//
// The triangulation starts from the picture's corners split into (0, 1, 2)
// and (0, 3, 2) and inserts the anchor points one at a time in list order.
// An insertion removes every triangle whose circumcircle holds the new point
// (a point on the circle counts as inside), gathers the removed triangles'
// vertices in arrival order sorted by their angle around the point, and fans
// new triangles from the point to them. Survivors keep their order and the
// fan follows them, so the result depends only on the point list.
//
// The inserted point is truncated to whole pixels, (trunc(X), trunc(H - Y)),
// while the vertices it is tested against keep their fractional positions.
// A point at the very position of a vertex of the mesh, or one that no
// circumcircle holds, joins no triangle.
//
// Finding the triangles to remove does not scan the whole mesh: every
// triangle's circumcircle is registered in the cells of a grid that its
// bounding box covers (very large circles are kept in one short list), and an
// insertion tests only the triangles of the point's cell and of that list.
// The same exact test decides, so the result equals a scan of every triangle.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Mpoint.h"

struct CCavityVertex {
    std::int32_t Vertex = kNoPoint;
    double Angle = 0.0;  // radians, 0..2 pi, measured with y downwards
};

class CTriangulation {
public:
    // Rebuilds the triangulation of points (corners first) of a picture of
    // width x height pixels.
    void Build(const std::vector<MPoint>& points, int width, int height);

    // Inserts the point with index PointCount - 1 at p, in triangulation
    // pixels, as the next generation. Build calls it once per anchor point.
    void UpdateTriangleList(const CDoublePoint& p);

    // The current generation's triangles in order.
    std::vector<CTriangle> Triangles() const;
    int TriangleCount() const { return AliveCount; }

    // Tests every triangle instead of the grid cells (for comparisons).
    void SetScanAll(bool scanAll) { ScanAll = scanAll; }

    std::int32_t Generation = 4;  // points inserted so far, corners included
    std::int32_t PointCount = 0;  // the new point's index is PointCount - 1 during an insertion
    std::int32_t CavityCount = 0;
    std::vector<CCavityVertex> Cavity;

private:
    struct Tri {
        std::int32_t V[3];
        double Cx, Cy, R2;  // circumcircle; R2 < 0 when there is none
        bool Alive;
    };
    struct CellEntry {
        std::int32_t Tri;
        std::int32_t Next;
    };

    void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c);
    bool Holds(const Tri& t, const CDoublePoint& p) const;
    void Register(std::int32_t tri);
    int CellX(double x) const;
    int CellY(double y) const;
    void CollectCandidates(const CDoublePoint& p, std::vector<std::int32_t>& out);
    void InsertCavityVertex(std::int32_t v, double angle);

    std::vector<CDoublePoint> Vertex;  // triangulation pixels (X, H - Y), unclamped
    std::vector<Tri> Pool;            // every triangle made; the alive ones in order form the row
    std::int32_t AliveCount = 0;
    bool ScanAll = false;

    // Grid of circumcircle registrations.
    double GridX0 = 0, GridY0 = 0, InvCell = 1;
    int GridW = 1, GridH = 1;
    std::vector<std::int32_t> CellHead;
    std::vector<CellEntry> Entries;
    std::int32_t FreeEntry = -1;
    std::vector<std::int32_t> Large;  // triangles whose circles cover many cells
    std::vector<std::int32_t> Candidates;
    std::vector<std::uint32_t> Seen;
    std::uint32_t Stamp = 0;
};

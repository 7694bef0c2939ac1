/*
 * Triangulates a picture's points by insertion. Build flips the points to y up, seeds two
 * triangles from the four corners and passes each later point to UpdateTriangleList. That call
 * removes the triangles whose circumcircle holds the point and fans new ones from it to their
 * vertices sorted by angle. Triangles stay in Pool, dead ones only flagged; each circle's bounding
 * box is registered in a grid of linked cell lists, or in Large, so candidates come from one cell.
 */
#include "engine/Triangulation.h"

#include <algorithm>
#include <cmath>

namespace {

// A circle whose bounding box covers more grid cells than this is kept in
// the short list that every insertion tests.
constexpr long kLargeCircleCells = 64;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

void CTriangulation::Build(const std::vector<MPoint>& points, int width, int height) {
    const double h = double(height);
    Vertex.resize(points.size());
    // The box starts as the picture rectangle and grows by every finite point, so the grid covers
    // the corners and any anchor beyond them.
    double minX = 0, minY = 0, maxX = std::max(width, 0), maxY = std::max(height, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        Vertex[i].X = double(points[i].X);
        Vertex[i].Y = h - double(points[i].Y);
        if (std::isfinite(Vertex[i].X) && std::isfinite(Vertex[i].Y)) {
            minX = std::min(minX, Vertex[i].X);
            maxX = std::max(maxX, Vertex[i].X);
            minY = std::min(minY, Vertex[i].Y);
            maxY = std::max(maxY, Vertex[i].Y);
        }
    }

    // About eight points per cell, square cells over the points' bounding box:
    // larger cells mean fewer registrations, which costs less than the
    // longer cell lists it gives.
    const double spanX = std::max(maxX - minX, 1.0) + 2.0, spanY = std::max(maxY - minY, 1.0) + 2.0;
    // Worked: 800 points in a 1000 x 500 box give spans 1002 x 502, 100 cells, a first size near
    // 70.9 and a 15 x 8 grid; the cell then becomes max(1002 / 15, 502 / 8) = 66.8, so square
    // cells still cover both spans.
    const double cells = std::max<double>(1.0, double(points.size()) / 8.0);
    double cellSize = std::sqrt(spanX * spanY / cells);
    GridX0 = minX - 1.0;
    GridY0 = minY - 1.0;
    GridW = int(std::clamp(std::ceil(spanX / cellSize), 1.0, 4096.0));
    GridH = int(std::clamp(std::ceil(spanY / cellSize), 1.0, 4096.0));
    cellSize = std::max(spanX / GridW, spanY / GridH);
    InvCell = 1.0 / cellSize;
    CellHead.assign(std::size_t(GridW) * std::size_t(GridH), -1);
    Entries.clear();
    FreeEntry = -1;
    Large.clear();

    Pool.clear();
    AliveCount = 0;
    Cavity.clear();
    CavityCount = 0;
    Generation = 4;
    PointCount = int(std::min<std::size_t>(points.size(), 4));
    if (points.size() < 4) return;
    // These two seeds split the rectangle along the diagonal from corner 0 to corner 2; a
    // rectangle's corners share one circle, so the first anchor inside it removes both seeds and
    // gets four triangles.
    AddTriangle(0, 1, 2);
    AddTriangle(0, 3, 2);

    for (std::size_t i = 4; i < points.size(); ++i) {
        CDoublePoint p;
        // The test point is cut to whole pixels, while Vertex keeps the exact position that the
        // new triangles use.
        p.X = std::trunc(double(points[i].X));
        p.Y = std::trunc(h - double(points[i].Y));
        // Counted even for a skipped point, so PointCount - 1 stays the index of the point being
        // inserted.
        ++PointCount;
        if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(Vertex[i].X) ||
            !std::isfinite(Vertex[i].Y)) {
            ++Generation;  // a point that is not a number joins no triangle
            continue;
        }
        UpdateTriangleList(p);
    }
}

std::vector<CTriangle> CTriangulation::Triangles() const {
    std::vector<CTriangle> row;
    row.reserve(std::size_t(AliveCount));
    for (const Tri& t : Pool)
        if (t.Alive) row.emplace_back(t.V[0], t.V[1], t.V[2]);
    return row;
}

void CTriangulation::AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
    Tri t;
    t.V[0] = a;
    t.V[1] = b;
    t.V[2] = c;
    t.Alive = true;
    const CDoublePoint &p0 = Vertex[std::size_t(a)], &p1 = Vertex[std::size_t(b)], &p2 = Vertex[std::size_t(c)];
    // R2 = -1 marks a triangle with no circle: Holds never accepts a point for it and Register
    // leaves it out of the grid, so it is never replaced.
    if (!CTriangle::Circumcircle(p0.X, p0.Y, p1.X, p1.Y, p2.X, p2.Y, t.Cx, t.Cy, t.R2)) t.R2 = -1.0;
    Pool.push_back(t);
    ++AliveCount;
    Register(std::int32_t(Pool.size() - 1));
}

bool CTriangulation::Holds(const Tri& t, const CDoublePoint& p) const {
    if (t.R2 < 0) return false;
    return t.R2 >= (p.X - t.Cx) * (p.X - t.Cx) + (p.Y - t.Cy) * (p.Y - t.Cy);
}

int CTriangulation::CellX(double x) const {
    double c = std::floor((x - GridX0) * InvCell);
    // The negated test also sends NaN to cell 0; points beyond the grid clamp to its edge cells
    // just as the circle boxes in Register do.
    if (!(c >= 0)) return 0;
    if (c >= GridW) return GridW - 1;
    return int(c);
}

int CTriangulation::CellY(double y) const {
    double c = std::floor((y - GridY0) * InvCell);
    if (!(c >= 0)) return 0;
    if (c >= GridH) return GridH - 1;
    return int(c);
}

void CTriangulation::Register(std::int32_t index) {
    const Tri& t = Pool[std::size_t(index)];
    if (t.R2 < 0) return;  // no circle: never holds a point
    const double r = std::sqrt(t.R2);
    // Generous slack so that rounding can never leave out a cell whose
    // points the exact test would accept.
    const double slack = 1e-9 * (r + std::fabs(t.Cx) + std::fabs(t.Cy)) + 1e-6;
    // With r = 100 and centre (500, 300) the slack is 1e-9 x 900 + 1e-6, about 1.9e-6.
    const double x0 = t.Cx - r - slack, x1 = t.Cx + r + slack;
    const double y0 = t.Cy - r - slack, y1 = t.Cy + r + slack;
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
        Large.push_back(index);
        return;
    }
    const int cx0 = CellX(x0), cx1 = CellX(x1), cy0 = CellY(y0), cy1 = CellY(y1);
    // A box spanning 8 x 8 = 64 cells is still registered cell by cell; 9 x 8 = 72 goes to Large.
    if (long(cx1 - cx0 + 1) * long(cy1 - cy0 + 1) > kLargeCircleCells) {
        Large.push_back(index);
        return;
    }
    for (int cy = cy0; cy <= cy1; ++cy) {
        for (int cx = cx0; cx <= cx1; ++cx) {
            std::int32_t& head = CellHead[std::size_t(cy) * std::size_t(GridW) + std::size_t(cx)];
            std::int32_t e;
            if (FreeEntry >= 0) {
                e = FreeEntry;
                FreeEntry = Entries[std::size_t(e)].Next;
                Entries[std::size_t(e)] = {index, head};
            } else {
                e = std::int32_t(Entries.size());
                Entries.push_back({index, head});
            }
            head = e;
        }
    }
}

void CTriangulation::CollectCandidates(const CDoublePoint& p, std::vector<std::int32_t>& out) {
    out.clear();
    // Only p's own cell is read: any circle holding p was registered there or sits in Large.
    std::int32_t* link = &CellHead[std::size_t(CellY(p.Y)) * std::size_t(GridW) + std::size_t(CellX(p.X))];
    while (*link >= 0) {
        CellEntry& e = Entries[std::size_t(*link)];
        if (Pool[std::size_t(e.Tri)].Alive) {
            out.push_back(e.Tri);
            link = &e.Next;
        } else {
            // Unlink the entry of a removed triangle and keep it for reuse.
            std::int32_t dead = *link;
            *link = e.Next;
            Entries[std::size_t(dead)].Next = FreeEntry;
            FreeEntry = dead;
        }
    }
    std::size_t kept = 0;
    for (std::int32_t t : Large) {
        if (!Pool[std::size_t(t)].Alive) continue;
        Large[kept++] = t;
        out.push_back(t);
    }
    Large.resize(kept);
}

// Keeps the cavity sorted by angle; equal angles stay in arrival order and a
// vertex already listed is not listed again.
void CTriangulation::InsertCavityVertex(std::int32_t v, double angle) {
    std::size_t i = 0;
    for (; i < Cavity.size(); ++i) {
        // The same vertex always gets the same angle, and equal angles do not stop the scan, so a
        // repeat is met before its insertion place.
        if (Cavity[i].Vertex == v) return;
        if (Cavity[i].Angle > angle) break;
    }
    Cavity.insert(Cavity.begin() + std::ptrdiff_t(i), CCavityVertex{v, angle});
    CavityCount = std::int32_t(Cavity.size());
}

void CTriangulation::UpdateTriangleList(const CDoublePoint& p) {
    ++Generation;
    if (ScanAll) {
        Candidates.clear();
        for (std::size_t i = 0; i < Pool.size(); ++i)
            if (Pool[i].Alive) Candidates.push_back(std::int32_t(i));
    } else {
        CollectCandidates(p, Candidates);
    }

    std::size_t removed = 0;
    for (std::int32_t t : Candidates)
        if (Holds(Pool[std::size_t(t)], p)) Candidates[removed++] = t;
    Candidates.resize(removed);
    // A point outside every circle is left out of the mesh.
    if (removed == 0) return;  // no circumcircle holds the point
    // Triangles were appended in row order, so the row order is index order.
    std::sort(Candidates.begin(), Candidates.end());

    Cavity.clear();
    for (std::int32_t t : Candidates) {
        for (int k = 0; k < 3; ++k) {
            std::int32_t v = Pool[std::size_t(t)].V[k];
            const CDoublePoint& q = Vertex[std::size_t(v)];
            // dy is measured downward, so angles grow clockwise in y-up space: a vertex one right
            // and one below gets pi/4, one right and one above gets 7pi/4.
            double dx = q.X - p.X, dy = p.Y - q.Y;
            double r = std::sqrt(dx * dx + dy * dy);
            if (r == 0.0) {
                // The point stands on a vertex: it gives no new triangle.
                Cavity.clear();
                CavityCount = 0;
                // No triangle has been flagged dead yet, so the mesh is unchanged.
                return;
            }
            // The clamp keeps rounding from pushing dx / r past 1 in size, where acos would give
            // NaN.
            double angle = std::acos(std::clamp(dx / r, -1.0, 1.0));
            if (dy < 0) angle = kTwoPi - angle;
            InsertCavityVertex(v, angle);
        }
    }

    // Their grid entries are unlinked later, when CollectCandidates meets them.
    for (std::int32_t t : Candidates) Pool[std::size_t(t)].Alive = false;
    AliveCount -= std::int32_t(removed);
    const std::int32_t n = PointCount - 1;
    const std::size_t m = Cavity.size();
    // m sorted vertices give m triangles; the last closes the fan from the final vertex back to
    // the first.
    for (std::size_t s = 0; s + 1 < m; ++s) AddTriangle(n, Cavity[s].Vertex, Cavity[s + 1].Vertex);
    AddTriangle(n, Cavity[m - 1].Vertex, Cavity[0].Vertex);
    Cavity.clear();
    CavityCount = 0;
}

// The one invariant check the geometry tests share: the triangles cover the
// picture once, no two overlap, every anchor inside the picture is used, and
// no point lies strictly inside a triangle's circumcircle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/Mpoint.h"

namespace mesh_checks {

struct P {
    double X, Y;
};

inline double Cross(P o, P a, P b) { return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X); }

// The in-circle determinant, computed without a circumcentre (and so
// independent of the engine's predicate): positive when d lies inside the
// circle through a, b and c, whatever their order; near zero on it.
inline double InCircle(P a, P b, P c, P d) {
    const double adx = a.X - d.X, ady = a.Y - d.Y, bdx = b.X - d.X, bdy = b.Y - d.Y;
    const double cdx = c.X - d.X, cdy = c.Y - d.Y;
    const double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                       (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                       (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return Cross(a, b, c) > 0 ? det : -det;
}

// The size of InCircle's rounding for these four points.
inline double InCircleTolerance(P a, P b, P c, P d) {
    double s = 0;
    for (P q : {a, b, c}) s += (q.X - d.X) * (q.X - d.X) + (q.Y - d.Y) * (q.Y - d.Y);
    return 1e-10 * s * s;
}

// True when the open interiors of two triangles intersect.
inline bool InteriorsOverlap(const P (&a)[3], const P (&b)[3]) {
    const double eps = 1e-9;
    for (const auto* t : {&a, &b}) {
        for (int e = 0; e < 3; ++e) {
            P p = (*t)[e], q = (*t)[(e + 1) % 3];
            P n{q.Y - p.Y, p.X - q.X};
            double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300;
            for (int k = 0; k < 3; ++k) {
                double va = n.X * a[k].X + n.Y * a[k].Y, vb = n.X * b[k].X + n.Y * b[k].Y;
                amin = std::min(amin, va);
                amax = std::max(amax, va);
                bmin = std::min(bmin, vb);
                bmax = std::max(bmax, vb);
            }
            double scale = std::max(1.0, std::fabs(n.X) + std::fabs(n.Y)) * 1000;
            if (amax <= bmin + eps * scale || bmax <= amin + eps * scale) return false;
        }
    }
    return true;
}

}  // namespace mesh_checks

inline void ExpectValidMesh(const std::vector<MPoint>& points, int w, int h, const std::vector<CTriangle>& tris,
                            const std::string& name) {
    using mesh_checks::P;
    auto pos = [&](int i) { return P{double(points[std::size_t(i)].X), double(h) - double(points[std::size_t(i)].Y)}; };
    double area = 0;
    std::vector<std::array<P, 3>> solid;
    std::set<int> used;
    for (const CTriangle& t : tris) {
        for (int v : t.V) {
            ASSERT_GE(v, 0) << name;
            ASSERT_LT(v, int(points.size())) << name;
            used.insert(v);
        }
        P a = pos(t.V[0]), b = pos(t.V[1]), c = pos(t.V[2]);
        double twice = mesh_checks::Cross(a, b, c);
        area += std::fabs(twice) / 2;
        if (std::fabs(twice) > 1e-9) solid.push_back({a, b, c});
    }
    EXPECT_NEAR(area, double(w) * h, 1e-6 * w * h) << name << ": the triangles do not cover the picture once";

    // No two triangles overlap (bounding boxes first).
    for (std::size_t i = 0; i < solid.size(); ++i) {
        for (std::size_t j = i + 1; j < solid.size(); ++j) {
            const auto& a = solid[i];
            const auto& b = solid[j];
            auto lo = [](const std::array<P, 3>& t, bool x) {
                return std::min({x ? t[0].X : t[0].Y, x ? t[1].X : t[1].Y, x ? t[2].X : t[2].Y});
            };
            auto hi = [](const std::array<P, 3>& t, bool x) {
                return std::max({x ? t[0].X : t[0].Y, x ? t[1].X : t[1].Y, x ? t[2].X : t[2].Y});
            };
            if (hi(a, true) <= lo(b, true) || hi(b, true) <= lo(a, true) || hi(a, false) <= lo(b, false) ||
                hi(b, false) <= lo(a, false))
                continue;
            const P ta[3] = {a[0], a[1], a[2]}, tb[3] = {b[0], b[1], b[2]};
            ASSERT_FALSE(mesh_checks::InteriorsOverlap(ta, tb)) << name << ": triangles " << i << " and " << j << " overlap";
        }
    }

    // Every anchor strictly inside the picture is a vertex, unless an earlier
    // point stands at the same place.
    std::set<std::pair<float, float>> seen;
    for (std::size_t i = 0; i < 4 && i < points.size(); ++i) seen.insert({points[i].X, points[i].Y});
    for (std::size_t i = 4; i < points.size(); ++i) {
        const MPoint& p = points[i];
        bool inside = p.X > 0 && p.X < w && p.Y > 0 && p.Y < h;
        bool fresh = seen.insert({p.X, p.Y}).second;
        if (inside && fresh) {
            EXPECT_TRUE(used.count(int(i))) << name << ": anchor " << i << " is not in the mesh";
        }
    }

    // Empty circumcircles.
    for (const auto& t : solid) {
        for (int v : used) {
            const P q = pos(v);
            ASSERT_LE(mesh_checks::InCircle(t[0], t[1], t[2], q), mesh_checks::InCircleTolerance(t[0], t[1], t[2], q))
                << name << ": point " << v << " lies inside a circumcircle";
        }
    }
}

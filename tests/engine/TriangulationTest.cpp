// The anchor-point triangulation: worked examples, degenerate points, the
// Delaunay invariants, and the grid search against a scan of every triangle
// and against a literal row-by-row reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/Triangulation.h"
#include "tests/engine/MeshChecks.h"

namespace {

using Tris = std::vector<CTriangle>;

// The order fixes the indices 0 to 3. The starting pair of triangles splits the picture along the
// diagonal from 0 to 2.
std::vector<MPoint> Corners(int w, int h) { return {MPoint(0, 0), MPoint(0, h), MPoint(w, h), MPoint(w, 0)}; }

// scanAll chooses testing every triangle over the grid search. GridSearchEqualsFullScan requires
// both ways to give the same triangles in the same order.
Tris Triangulate(const std::vector<MPoint>& points, int w, int h, bool scanAll = false) {
    CTriangulation t;
    t.SetScanAll(scanAll);
    t.Build(points, w, h);
    return t.Triangles();
}

// The text keeps triangle order and vertex order, so comparing descriptions checks both as well as
// content.
std::string Describe(const Tris& tris) {
    std::string s;
    for (const CTriangle& t : tris)
        s += "(" + std::to_string(t.V[0]) + "," + std::to_string(t.V[1]) + "," + std::to_string(t.V[2]) + ")";
    return s;
}

// The insertion exactly as a row-by-row procedure: every generation copies
// the previous row, tests its triangles in order, removes the ones whose
// circumcircle holds the point, gathers their vertices by angle with an
// insertion scan, and appends the fan. A point on a vertex is skipped.
Tris ReferenceTriangulation(const std::vector<MPoint>& points, int w, int h) {
    Tris row = {CTriangle(0, 1, 2), CTriangle(0, 3, 2)};
    auto vx = [&](int i) { return double(points[std::size_t(i)].X); };
    // y is flipped to h - Y for the vertices, which are not truncated.
    auto vy = [&](int i) { return double(h) - double(points[std::size_t(i)].Y); };
    for (std::size_t n = 4; n < points.size(); ++n) {
        CDoublePoint p;
        // Only the inserted point is truncated, and that happens after the flip. For example, Y
        // 40.7 at h 100 gives 59.3, then 59.
        p.X = std::trunc(double(points[n].X));
        p.Y = std::trunc(double(h) - double(points[n].Y));
        Tris next = row;
        std::vector<std::pair<int, double>> cavity;
        bool skip = false;
        std::size_t k = 0;
        // next[k] is read from the copy while removals shift it. k only advances past kept
        // triangles, and pass counts the original row, so each triangle is tested once, in order.
        for (std::size_t pass = 0; pass < row.size() && !skip; ++pass) {
            const CTriangle t = next[k];
            if (CTriangle::InCircumcircle(p, vx(t.V[0]), vy(t.V[0]), vx(t.V[1]), vy(t.V[1]), vx(t.V[2]),
                                          vy(t.V[2]))) {
                for (int v : t.V) {
                    // dx runs from the point to the vertex and dy from the vertex to the point.
                    // acos gives 0 to pi, and dy < 0 maps the angle into pi to 2pi, which sets the
                    // fan's winding.
                    double dx = vx(v) - p.X, dy = p.Y - vy(v);
                    double r = std::sqrt(dx * dx + dy * dy);
                    // A point on a vertex of a removed triangle abandons the whole insertion. Its
                    // generation still passes with the row unchanged.
                    if (r == 0) {
                        skip = true;
                        break;
                    }
                    double angle = std::acos(dx / r);
                    if (dy < 0) angle = 6.283185307179586 - angle;
                    std::size_t i = 0;
                    bool dup = false;
                    // The scan walks past every angle that is less than or equal to the new one,
                    // so equal angles keep the order they came in. A vertex shared by two removed
                    // triangles has the same angle and is met before the scan stops.
                    for (; i < cavity.size(); ++i) {
                        if (cavity[i].first == v) {
                            dup = true;
                            break;
                        }
                        // The negated test also stops the scan on a NaN angle.
                        if (!(cavity[i].second <= angle)) break;
                    }
                    if (!dup) cavity.insert(cavity.begin() + std::ptrdiff_t(i), {v, angle});
                }
                next.erase(next.begin() + std::ptrdiff_t(k));
            } else {
                ++k;
            }
        }
        // No circle held the point, for example a NaN coordinate, or it lay on a vertex. The row
        // stays as it was.
        if (skip || cavity.empty()) continue;
        const int m = int(cavity.size());
        // This fans from point n to consecutive cavity vertices and closes from the last one back
        // to the first. At (50, 50) on a 100 by 100 picture the angles of corners 2, 1, 0 and 3
        // are pi/4, 3pi/4, 5pi/4 and 7pi/4. That gives (4,2,1)(4,1,0)(4,0,3)(4,3,2).
        for (int s = 0; s + 1 < m; ++s) next.emplace_back(int(n), cavity[s].first, cavity[s + 1].first);
        next.emplace_back(int(n), cavity[m - 1].first, cavity[0].first);
        row = next;
    }
    return row;
}

struct Example {
    const char* Name;
    std::vector<MPoint> Anchors;
    const char* Expected;
};

}  // namespace

TEST(Triangulation, WorkedExamples) {
    const Example examples[] = {
        {"corners only", {}, "(0,1,2)(0,3,2)"},
        {"one point joins all four corners", {MPoint(50, 50)}, "(4,2,1)(4,1,0)(4,0,3)(4,3,2)"},
        {"second point removes two and fans", {MPoint(25, 25), MPoint(75, 60)},
         "(4,1,0)(4,0,3)(5,2,1)(5,1,4)(5,4,3)(5,3,2)"},
        {"a point on another point is skipped", {MPoint(50, 50), MPoint(50, 50)}, "(4,2,1)(4,1,0)(4,0,3)(4,3,2)"},
        {"a point on a corner is skipped", {MPoint(0, 0)}, "(0,1,2)(0,3,2)"},
        {"a point on the far corner is skipped", {MPoint(100, 100)}, "(0,1,2)(0,3,2)"},
    };
    // Each example must match its expected text, the reference procedure and the mesh checks.
    for (const Example& e : examples) {
        std::vector<MPoint> points = Corners(100, 100);
        points.insert(points.end(), e.Anchors.begin(), e.Anchors.end());
        const Tris tris = Triangulate(points, 100, 100);
        EXPECT_EQ(Describe(tris), e.Expected) << e.Name;
        EXPECT_EQ(Describe(ReferenceTriangulation(points, 100, 100)), e.Expected) << e.Name;
        ExpectValidMesh(points, 100, 100, tris, e.Name);
    }
}

TEST(Triangulation, PointOnAnEdgeSplitsTheEdge) {
    for (MPoint edge : {MPoint(0, 50), MPoint(50, 100), MPoint(100, 30), MPoint(70, 0)}) {
        std::vector<MPoint> points = Corners(100, 100);
        points.push_back(edge);
        points.emplace_back(40, 40);
        points.emplace_back(60, 70);
        const Tris tris = Triangulate(points, 100, 100);
        EXPECT_EQ(Describe(tris), Describe(ReferenceTriangulation(points, 100, 100)));
        ExpectValidMesh(points, 100, 100, tris, "edge point");
        // The edge point is a vertex of the mesh.
        bool used = std::any_of(tris.begin(), tris.end(), [](const CTriangle& t) {
            // Index 4 is the edge point, the first one after the corners.
            return t.V[0] == 4 || t.V[1] == 4 || t.V[2] == 4;
        });
        EXPECT_TRUE(used);
    }
}

TEST(Triangulation, GenerationAndCountsFollowThePoints) {
    std::vector<MPoint> points = Corners(100, 100);
    points.emplace_back(25, 25);
    points.emplace_back(75, 60);
    // The duplicate lies on vertex 5 and is skipped, so the six triangles of the two-point example
    // remain.
    points.emplace_back(75, 60);  // skipped, still a generation
    CTriangulation t;
    t.Build(points, 100, 100);
    // Every point counts toward the generation and the point count, skipped ones included.
    EXPECT_EQ(t.Generation, 7);
    EXPECT_EQ(t.PointCount, 7);
    EXPECT_EQ(t.CavityCount, 0);
    EXPECT_EQ(t.TriangleCount(), 6);
}

TEST(Triangulation, RandomIntegerPointsAreDelaunay) {
    // The fixed seed makes the points, and so the compared meshes, the same on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(1, 639), y(1, 479);
    std::vector<MPoint> points = Corners(640, 480);
    for (int i = 0; i < 500; ++i) points.emplace_back(x(rng), y(rng));
    const Tris tris = Triangulate(points, 640, 480);
    ExpectValidMesh(points, 640, 480, tris, "500 random points");
    EXPECT_EQ(Describe(tris), Describe(ReferenceTriangulation(points, 640, 480)));
}

// The grid search must give the scan's result triangle for triangle, in
// order, also where many points lie on one circle and on the picture's edges.
TEST(Triangulation, GridSearchEqualsFullScan) {
    struct Case {
        const char* Name;
        std::vector<MPoint> Points;
        int W, H;
        bool Reference;  // also against the literal reference (small cases)
    };
    std::vector<Case> cases;
    {
        std::mt19937 rng(11);
        // Float coordinates in [0, 800) by [0, 600) test truncation against untruncated vertices.
        std::uniform_real_distribution<float> x(0.0f, 800.0f), y(0.0f, 600.0f);
        Case c{"random fractional", Corners(800, 600), 800, 600, false};
        for (int i = 0; i < 600; ++i) c.Points.emplace_back(x(rng), y(rng));
        cases.push_back(c);
    }
    {
        Case c{"integer grid, row order", Corners(300, 300), 300, 300, false};
        // The grid includes the corners, which get skipped, and points on every edge. Many grid
        // points lie on one circle.
        for (int gy = 0; gy <= 30; ++gy)
            for (int gx = 0; gx <= 30; ++gx) c.Points.emplace_back(gx * 10, gy * 10);
        cases.push_back(c);
        Case small{"small integer grid, row order", Corners(100, 100), 100, 100, true};
        for (int gy = 0; gy <= 10; ++gy)
            for (int gx = 0; gx <= 10; ++gx) small.Points.emplace_back(gx * 10, gy * 10);
        cases.push_back(small);
    }
    {
        std::mt19937 rng(3);
        Case c{"integer grid, shuffled", Corners(200, 120), 200, 120, true};
        for (int gy = 1; gy < 12; ++gy)
            for (int gx = 1; gx < 20; ++gx) c.Points.emplace_back(gx * 10, gy * 10);
        // Only points after the four corners are shuffled, because the corners must stay at
        // indices 0 to 3.
        std::shuffle(c.Points.begin() + 4, c.Points.end(), rng);
        cases.push_back(c);
    }
    {
        std::mt19937 rng(5);
        // The range reaches 50 beyond the picture on every side.
        std::uniform_int_distribution<int> x(-50, 250), y(-50, 170);
        Case c{"points outside the picture too", Corners(200, 120), 200, 120, true};
        for (int i = 0; i < 120; ++i) c.Points.emplace_back(x(rng), y(rng));
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const Tris fast = Triangulate(c.Points, c.W, c.H, false);
        const Tris scan = Triangulate(c.Points, c.W, c.H, true);
        // The sizes are asserted first, so a mismatch stops here with the case's name.
        ASSERT_EQ(fast.size(), scan.size()) << c.Name;
        EXPECT_TRUE(fast == scan) << c.Name;
    }
    // The literal reference on the smaller cases.
    for (const Case& c : cases) {
        if (!c.Reference) continue;
        EXPECT_EQ(Describe(Triangulate(c.Points, c.W, c.H)), Describe(ReferenceTriangulation(c.Points, c.W, c.H)))
            << c.Name;
    }
}

TEST(Triangulation, TruncatesTheInsertedPointButNotTheVertices) {
    // Moving a point by less than a pixel leaves the mesh as it was.
    std::vector<MPoint> a = Corners(100, 100), b = Corners(100, 100);
    a.emplace_back(30.2f, 40.7f);
    a.emplace_back(70.0f, 20.0f);
    b.emplace_back(30.9f, 40.1f);
    b.emplace_back(70.0f, 20.0f);
    // Both points truncate to the same position: X 30, and Y 59 from 59.3 and 59.9. So the two
    // meshes must be equal.
    EXPECT_EQ(Describe(Triangulate(a, 100, 100)), Describe(Triangulate(b, 100, 100)));
    EXPECT_EQ(Describe(Triangulate(a, 100, 100)), Describe(ReferenceTriangulation(a, 100, 100)));
}

TEST(Triangulation, NotANumberJoinsNoTriangle) {
    std::vector<MPoint> points = Corners(100, 100);
    points.emplace_back(std::nanf(""), 10.0f);
    points.emplace_back(50, 50);
    const Tris tris = Triangulate(points, 100, 100);
    // The NaN point, index 4, joins nothing, while (50, 50) at index 5 fans to all four corners.
    EXPECT_EQ(Describe(tris), "(5,2,1)(5,1,0)(5,0,3)(5,3,2)");
}

TEST(Triangulation, InCircumcircle) {
    const CDoublePoint centre(0, 0);
    CDoublePoint onCircle;
    onCircle.X = 10;
    onCircle.Y = 0;
    CDoublePoint outside;
    outside.X = 10.001;
    outside.Y = 0;
    // The circle through (-10, 0), (0, 10), (0, -10).
    EXPECT_TRUE(CTriangle::InCircumcircle(centre, -10, 0, 0, 10, 0, -10));
    // A point exactly on the circle counts as inside, while 10.001 falls outside.
    EXPECT_TRUE(CTriangle::InCircumcircle(onCircle, -10, 0, 0, 10, 0, -10));
    EXPECT_FALSE(CTriangle::InCircumcircle(outside, -10, 0, 0, 10, 0, -10));
    // Collinear vertices have no circle.
    EXPECT_FALSE(CTriangle::InCircumcircle(centre, 0, 0, 0, 5, 0, 10));
    EXPECT_FALSE(CTriangle::InCircumcircle(centre, 1, 1, 2, 2, 3, 3));
}

// Circles away from the origin, against the in-circle determinant, which
// needs no circumcentre: the centre (250, 180) of the circle through
// (260, 180), (250, 190) and (240, 180), then random circles and points.
TEST(Triangulation, InCircumcircleAwayFromTheOrigin) {
    const struct {
        double X, Y;
        bool Inside;
    } cases[] = {{250, 180, true}, {259.9, 180, true}, {250, 170.1, true}, {260.1, 180, false},
                 {250, 169.9, false}, {0, 0, false}, {-250, 180, false}, {250, -180, false}};
    for (const auto& c : cases) {
        CDoublePoint p;
        p.X = c.X;
        p.Y = c.Y;
        // The circle has centre (250, 180) and radius 10. That puts 259.9 and 170.1 inside and
        // 260.1 and 169.9 outside.
        EXPECT_EQ(CTriangle::InCircumcircle(p, 260, 180, 250, 190, 240, 180), c.Inside) << c.X << ", " << c.Y;
    }

    std::mt19937 random(7);
    std::uniform_real_distribution<double> centre(-2000, 2000), radius(1, 500), angle(0, 6.283185307179586),
        spread(0, 1.6);
    int inside = 0, outside = 0;
    for (int i = 0; i < 2000; ++i) {
        const double cx = centre(random), cy = centre(random), r = radius(random);
        mesh_checks::P v[3];
        for (auto& q : v) {
            const double a = angle(random);
            q = {cx + r * std::cos(a), cy + r * std::sin(a)};
        }
        // The query point lies within 1.6 radii of the centre, so it falls on either side of the
        // circle.
        const double a = angle(random), d = r * spread(random);
        const mesh_checks::P q{cx + d * std::cos(a), cy + d * std::sin(a)};
        const double det = mesh_checks::InCircle(v[0], v[1], v[2], q);
        // Points whose determinant is within 1000 times its tolerance are too near the circle to
        // judge and are skipped.
        if (std::fabs(det) <= 1e3 * mesh_checks::InCircleTolerance(v[0], v[1], v[2], q)) continue;  // too near
        CDoublePoint p;
        p.X = q.X;
        p.Y = q.Y;
        // A positive value from mesh_checks::InCircle is taken as inside.
        const bool expected = det > 0;
        (expected ? inside : outside)++;
        ASSERT_EQ(CTriangle::InCircumcircle(p, v[0].X, v[0].Y, v[1].X, v[1].Y, v[2].X, v[2].Y), expected)
            << "circle at " << cx << ", " << cy << " radius " << r << ", point " << q.X << ", " << q.Y;
    }
    // Over 500 of each shows that the sample exercised both answers.
    EXPECT_GT(inside, 500);
    EXPECT_GT(outside, 500);
}

// Drawing one frame of a morph with fixed-function OpenGL. The caller has made
// the context current, set a projection that maps the unit square onto the
// viewport, chosen the blending and set CRange::OffScreen.
#include <GL/gl.h>

#include <algorithm>

#include "engine/Mpoint.h"

bool CCylinder::Draw(double position) {
    if (Loaded == 0 || !Range) return true;
    return Range->Draw(position);
}

bool CRange::InRange(double x) const {
    double a = Slots[std::size_t(Source)].GetAngle();
    double b = Slots[std::size_t(Target)].GetAngle();
    if (b > a) return a <= x && x < b;
    return x >= a || x < b;
}

double CRange::Fraction(double x) const {
    double a = Slots[std::size_t(Source)].GetAngle();
    double b = Slots[std::size_t(Target)].GetAngle();
    if (b < a) {
        if (x >= b) b += 360.0;
        else a -= 360.0;
    }
    return (b - x) / (b - a);
}

namespace {

inline void Emit(const CDoublePoint& tex, const CDoublePoint& vertex, bool flip) {
    if (flip) {
        glTexCoord2d(tex.X, 1.0 - tex.Y);
        glVertex2d(vertex.X, 1.0 - vertex.Y);
    } else {
        glTexCoord2d(tex.X, tex.Y);
        glVertex2d(vertex.X, vertex.Y);
    }
}

void DrawPass(unsigned texture, double alpha, const CDoublePoint (&tex)[3], const CDoublePoint (&vertex)[3],
              bool flip) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_TRIANGLES);
    glColor4d(1.0, 1.0, 1.0, alpha);
    for (int k = 0; k < 3; ++k) Emit(tex[k], vertex[k], flip);
    glEnd();
}

}  // namespace

// Each pass samples its own slot at that slot's anchor positions (slot 0 is
// picture 1, read from P1; slot 1 is picture 2, read from P2), and the
// vertices move from the source slot's positions to the target slot's. In
// the normal order that is P1 for the source pass, P2 for the target pass and
// vertices from P1 to P2; with the slots swapped, a frame at position p is the
// normal frame at 359 - p.
bool CRange::Draw(double position) {
    if (!InRange(position)) return false;
    const double t = 1.0 - Fraction(position);
    const bool sourcePass = MorphType == kMorphPictures || MorphType == kWarpPicture1;
    const bool targetPass = MorphType == kMorphPictures || MorphType == kWarpPicture2;
    const double sourceAlpha = (MorphType == kMorphPictures && OffScreen) ? 1.0 - t : 1.0;
    const double targetAlpha = MorphType == kMorphPictures ? t : 1.0;
    const unsigned sourceTexture = Slots[std::size_t(Source)].GetTexture();
    const unsigned targetTexture = Slots[std::size_t(Target)].GetTexture();
    const bool swapped = Source != 0;
    const int pairCount = int(Pairs.size());
    const int triangleCount = std::min<int>(TriangleCount, int(Triangles.size() / 3));

    // Source and target positions of the triangle's corners and their
    // interpolation; false when the triangle names a point that is not there.
    auto corners = [&](int i, CDoublePoint (&src)[3], CDoublePoint (&tgt)[3], CDoublePoint (&mid)[3]) {
        for (int k = 0; k < 3; ++k) {
            int j = Triangles[std::size_t(3 * i + k)];
            if (j < 0 || j >= pairCount) return false;
            const CPointPair& pair = Pairs[std::size_t(j)];
            CPointPair ordered;
            ordered.P1 = swapped ? pair.P2 : pair.P1;
            ordered.P2 = swapped ? pair.P1 : pair.P2;
            src[k] = ordered.P1;
            tgt[k] = ordered.P2;
            mid[k] = ordered.Interpolate(t);
        }
        return true;
    };

    for (int i = 0; i < triangleCount; ++i) {
        CDoublePoint src[3], tgt[3], mid[3];
        if (!corners(i, src, tgt, mid)) continue;
        if (sourcePass) DrawPass(sourceTexture, sourceAlpha, src, mid, Flip);
        if (targetPass) DrawPass(targetTexture, targetAlpha, tgt, mid, Flip);
    }

    glLineWidth(0.6f);
    if (ShowMesh && !OffScreen) {
        for (int i = 0; i < triangleCount; ++i) {
            CDoublePoint src[3], tgt[3], mid[3];
            if (!corners(i, src, tgt, mid)) continue;
            glDisable(GL_TEXTURE_2D);
            glBegin(GL_LINE_LOOP);
            glColor4d(0.0, 1.0, 0.0, 1.0);
            for (int k = 0; k < 3; ++k) glVertex2d(mid[k].X, Flip ? 1.0 - mid[k].Y : mid[k].Y);
            glEnd();
        }
    }
    return true;
}

// Drawing one frame of a morph. The caller has made the context current, set
// a projection that maps the unit square onto the viewport, chosen the
// blending (source alpha, one minus source alpha) and set CRange::OffScreen.
//
// The source pass is opaque and, in a morph, the target pass blends over it
// with alpha t: the mix is (1 - t) source + t target, and where the triangles
// of a folded mesh overlap the later one covers the earlier, on screen and in
// every saved or exported frame alike. An off-screen frame differs only in
// leaving the mesh out.
//
// The triangles are drawn one by one, both passes of a triangle before the
// next one (overlapping triangles of a folded mesh depend on that order).
// Rather than a begin, an end and a texture bind for every pass, the whole
// frame goes to the GL as one vertex array in that same order, drawn at once
// by a small shader that takes each pass's texture from a unit of its own:
// the vertex colour's red says which pass a vertex belongs to, its alpha is
// the pass's alpha. Each fragment is the texel times (1, 1, 1, alpha), as
// the fixed-function texture modulation gives it. Where the GL has no
// shaders the passes are drawn one by one with fixed functions.
#include <QObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <GL/gl.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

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

// One vertex of the frame's array: position, texture coordinate, and the
// colour whose red names the pass (0 source, 1 target) and whose alpha is
// the pass's alpha.
struct PassVertex {
    GLfloat X, Y;
    GLfloat S, T;
    GLfloat Pass, Unused1, Unused2, Alpha;
};

const char* const kPassVertexShader = R"(
#version 110
varying vec2 TexCoord;
varying float Pass;
varying float Alpha;
void main() {
    gl_Position = ftransform();
    TexCoord = (gl_TextureMatrix[0] * gl_MultiTexCoord0).st;
    Pass = gl_Color.r;
    Alpha = gl_Color.a;
}
)";

const char* const kPassFragmentShader = R"(
#version 110
uniform sampler2D SourceTexture;
uniform sampler2D TargetTexture;
uniform bool SourceTextured;
uniform bool TargetTextured;
varying vec2 TexCoord;
varying float Pass;
varying float Alpha;
void main() {
    vec4 texel = vec4(1.0);
    if (Pass < 0.5) {
        if (SourceTextured) texel = texture2D(SourceTexture, TexCoord);
    } else {
        if (TargetTextured) texel = texture2D(TargetTexture, TexCoord);
    }
    gl_FragColor = vec4(texel.rgb, texel.a * Alpha);
}
)";

// The pass shader of a context, made at its first use; 0 when the GL cannot
// make it (the passes are then drawn one by one).
struct PassShader {
    GLuint Program = 0;
    GLint SourceTextured = -1, TargetTextured = -1;
};

GLuint CompileShader(QOpenGLFunctions& gl, GLenum kind, const char* source) {
    const GLuint shader = gl.glCreateShader(kind);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

PassShader MakePassShader(QOpenGLFunctions& gl) {
    PassShader made;
    const GLuint vs = CompileShader(gl, GL_VERTEX_SHADER, kPassVertexShader);
    const GLuint fs = CompileShader(gl, GL_FRAGMENT_SHADER, kPassFragmentShader);
    if (vs && fs) {
        const GLuint program = gl.glCreateProgram();
        gl.glAttachShader(program, vs);
        gl.glAttachShader(program, fs);
        gl.glLinkProgram(program);
        GLint ok = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok) {
            made.Program = program;
            gl.glUseProgram(program);
            gl.glUniform1i(gl.glGetUniformLocation(program, "SourceTexture"), 0);
            gl.glUniform1i(gl.glGetUniformLocation(program, "TargetTexture"), 1);
            made.SourceTextured = gl.glGetUniformLocation(program, "SourceTextured");
            made.TargetTextured = gl.glGetUniformLocation(program, "TargetTextured");
            gl.glUseProgram(0);
        } else {
            gl.glDeleteProgram(program);
        }
    }
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return made;
}

// The shader of the current context. A context's entry goes with it; the
// program itself goes with the context's share group.
const PassShader* CurrentPassShader() {
    static std::unordered_map<QOpenGLContext*, PassShader> shaders;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return nullptr;
    auto found = shaders.find(context);
    if (found == shaders.end()) {
        found = shaders.emplace(context, MakePassShader(*context->functions())).first;
        QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, [context] { shaders.erase(context); });
    }
    return found->second.Program ? &found->second : nullptr;
}

// Draws the vertices (both passes of every triangle, in order) at once with
// the pass shader: the source texture on unit 0, the target's on unit 1.
void DrawFrameArray(const PassShader& shader, const std::vector<PassVertex>& vertices, unsigned sourceTexture,
                    unsigned targetTexture, unsigned lastTexture) {
    QOpenGLFunctions& gl = *QOpenGLContext::currentContext()->functions();
    gl.glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, targetTexture);
    gl.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    gl.glUseProgram(shader.Program);
    gl.glUniform1i(shader.SourceTextured, sourceTexture != 0);
    gl.glUniform1i(shader.TargetTextured, targetTexture != 0);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    const GLsizei stride = sizeof(PassVertex);
    glVertexPointer(2, GL_FLOAT, stride, &vertices[0].X);
    glTexCoordPointer(2, GL_FLOAT, stride, &vertices[0].S);
    glColorPointer(4, GL_FLOAT, stride, &vertices[0].Pass);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glPopClientAttrib();
    gl.glUseProgram(0);
    // The state the fixed-function passes leave: texturing on, the last
    // pass's texture bound.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, lastTexture);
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
    const double sourceAlpha = 1.0;  // the target blends over it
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

    const PassShader* shader = (sourcePass || targetPass) && triangleCount > 0 ? CurrentPassShader() : nullptr;
    if (shader) {
        std::vector<PassVertex> vertices;
        vertices.reserve(std::size_t(triangleCount) * 6);
        auto add = [&](const CDoublePoint (&tex)[3], const CDoublePoint (&vertex)[3], float pass, double alpha) {
            for (int k = 0; k < 3; ++k) {
                // As the fixed-function calls take them: doubles, flipped,
                // then single precision.
                const double ty = Flip ? 1.0 - tex[k].Y : tex[k].Y, vy = Flip ? 1.0 - vertex[k].Y : vertex[k].Y;
                vertices.push_back(PassVertex{GLfloat(vertex[k].X), GLfloat(vy), GLfloat(tex[k].X), GLfloat(ty), pass,
                                              0.0f, 0.0f, GLfloat(alpha)});
            }
        };
        for (int i = 0; i < triangleCount; ++i) {
            CDoublePoint src[3], tgt[3], mid[3];
            if (!corners(i, src, tgt, mid)) continue;
            if (sourcePass) add(src, mid, 0.0f, sourceAlpha);
            if (targetPass) add(tgt, mid, 1.0f, targetAlpha);
        }
        if (!vertices.empty())
            DrawFrameArray(*shader, vertices, sourceTexture, targetTexture, targetPass ? targetTexture : sourceTexture);
    } else {
        for (int i = 0; i < triangleCount; ++i) {
            CDoublePoint src[3], tgt[3], mid[3];
            if (!corners(i, src, tgt, mid)) continue;
            if (sourcePass) DrawPass(sourceTexture, sourceAlpha, src, mid, Flip);
            if (targetPass) DrawPass(targetTexture, targetAlpha, tgt, mid, Flip);
        }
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

/*
 * Sets up one OpenGL share group for the program and two ways to use it off screen.
 * PrepareOpenGLApplication fixes a legacy default format that every later context copies. A helper
 * context, made lazily on an off-screen surface, is made current by SharedContextScope only when
 * nothing else is current; texture deletion and the size limit query go through it. OffscreenFrame
 * owns its own surface, context and framebuffer object. Begin makes them current and binds the
 * frame, the caller draws, ReadPixels reads it back flipped to top-down BGR, and End releases the
 * binding and the context.
 */
#include "platform/qt/GLContext.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/Bitmap.h"

namespace {

QSurfaceFormat LegacyFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(24);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

// The share group's own context on an off-screen surface, made on first use
// and kept until the application ends.
struct ShareHelper {
    std::unique_ptr<QOffscreenSurface> Surface;
    std::unique_ptr<QOpenGLContext> Context;

    // Reuses a valid context. Returns false before a QGuiApplication exists or when creation
    // fails, so callers must check the result before touching Context.
    bool Ensure() {
        if (Context && Context->isValid()) return true;
        if (!QGuiApplication::instance()) return false;
        Surface = std::make_unique<QOffscreenSurface>();
        Surface->setFormat(QSurfaceFormat::defaultFormat());
        Surface->create();
        Context = std::make_unique<QOpenGLContext>();
        Context->setFormat(QSurfaceFormat::defaultFormat());
        if (QOpenGLContext* share = QOpenGLContext::globalShareContext()) Context->setShareContext(share);
        if (!Context->create()) {
            Context.reset();
            return false;
        }
        // Frees the helper's context and surface while the application still exists; the
        // ShareHelper object itself stays allocated.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] {
            Context.reset();
            Surface.reset();
        });
        return true;
    }
};

ShareHelper& Helper() {
    // Never deleted, so no destructor of the helper runs during static destruction.
    static ShareHelper* helper = new ShareHelper;  // lives until exit
    return *helper;
}

}  // namespace

void PrepareOpenGLApplication() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(LegacyFormat());
}

SharedContextScope::SharedContextScope() {
    // An already current context is used as it is: Made stays false, so the destructor leaves that
    // context current.
    if (QOpenGLContext::currentContext()) {
        Ok = true;
        return;
    }
    ShareHelper& h = Helper();
    if (!h.Ensure()) return;
    Ok = h.Context->makeCurrent(h.Surface.get());
    Made = Ok;
}

SharedContextScope::~SharedContextScope() {
    if (Made) Helper().Context->doneCurrent();
}

void DeleteSharedTexture(unsigned texture) {
    // Zero is never a texture name, so no context is made for it.
    if (texture == 0) return;
    SharedContextScope scope;
    if (!scope.Valid()) return;  // no GL any more: the driver frees it with the group
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

// ---- off-screen frame

struct OffscreenFrame::Impl {
    std::unique_ptr<QOffscreenSurface> Surface;
    std::unique_ptr<QOpenGLContext> Context;
    std::unique_ptr<QOpenGLFramebufferObject> Fbo;
    std::vector<std::uint8_t> Rows;  // read-back buffer, bottom row first
    int Width = 0;
    int Height = 0;
};

OffscreenFrame::OffscreenFrame() : D(std::make_unique<Impl>()) {}

OffscreenFrame::~OffscreenFrame() {
    // The framebuffer object can only be deleted in GL with its own context current; otherwise the
    // pointer is dropped without running its destructor.
    if (D->Context && D->Fbo) {
        if (D->Context->makeCurrent(D->Surface.get())) {
            D->Fbo.reset();
            D->Context->doneCurrent();
        }
    }
    D->Fbo.release();  // without a current context only the wrapper can go
}

// A nonzero result is cached. A 0, when no GL is available, is not cached, so the next call
// queries again.
int OffscreenFrame::MaxSide() {
    static int side = 0;
    if (side) return side;
    SharedContextScope scope;
    if (!scope.Valid()) return 0;
    GLint rb = 0, dims[2] = {0, 0}, tex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    glGetIntegerv(0x84E8 /* GL_MAX_RENDERBUFFER_SIZE */, &rb);
    // A driver reporting no renderbuffer limit falls back to the texture limit. For example, rb
    // 16384 with viewport 16384 x 8192 gives a side of 8192.
    if (rb <= 0) rb = tex;
    side = std::max(0, std::min({rb, dims[0], dims[1]}));
    return side;
}

bool OffscreenFrame::Begin(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (!D->Context) {
        if (!QGuiApplication::instance()) return false;
        D->Surface = std::make_unique<QOffscreenSurface>();
        D->Surface->setFormat(QSurfaceFormat::defaultFormat());
        D->Surface->create();
        D->Context = std::make_unique<QOpenGLContext>();
        D->Context->setFormat(QSurfaceFormat::defaultFormat());
        if (QOpenGLContext* share = QOpenGLContext::globalShareContext()) D->Context->setShareContext(share);
        if (!D->Context->create()) {
            D->Context.reset();
            return false;
        }
    }
    if (!D->Context->makeCurrent(D->Surface.get())) return false;
    // The frame is rebuilt only on a size change. Begin(640, 480) twice reuses it; a following
    // Begin(800, 600) replaces it.
    if (!D->Fbo || D->Width != width || D->Height != height) {
        D->Fbo.reset();
        QOpenGLFramebufferObjectFormat format;
        // Colour only: the frame has no depth or stencil attachment.
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(GL_RGBA8);
        D->Fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
        if (!D->Fbo->isValid()) {
            D->Fbo.reset();
            D->Context->doneCurrent();
            return false;
        }
        D->Width = width;
        D->Height = height;
    }
    D->Fbo->bind();
    glViewport(0, 0, width, height);
    return true;
}

void OffscreenFrame::ReadPixelsBGR(std::uint8_t* out, int stride) {
    const int w = D->Width, h = D->Height;
    // For example, w = 3 with stride 0 gives 9 bytes per output row.
    if (stride == 0) stride = w * 3;
    // Rows of 4-byte pixels are always 4-aligned, so the read buffer has no padding between rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // One read of the whole frame as 32-bit pixels (the driver's fast path),
    // bottom row first; then the rows flipped and packed to three bytes.
    std::vector<std::uint8_t>& rows = D->Rows;
    rows.resize(std::size_t(w) * std::size_t(h) * 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < h; ++y) {
        // Output row y comes from GL row h-1-y. For example, with h = 4, output row 0 is GL row 3;
        // the fourth (alpha) byte of each pixel is dropped.
        const std::uint8_t* src = &rows[std::size_t(h - 1 - y) * std::size_t(w) * 4];
        std::uint8_t* dst = out + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < w; ++x) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst += 3;
            src += 4;
        }
    }
}

void OffscreenFrame::ReadPixels(TBitmap& out) {
    out = TBitmap::Unfilled(D->Width, D->Height, pf24bit);
    // A frame of zero height, as before any successful Begin, has no first scan line to write
    // into.
    if (D->Height == 0) return;
    ReadPixelsBGR(out.ScanLine(0), out.BytesPerLine());
}

void OffscreenFrame::End() {
    // Both pointers are checked, so End is harmless after a failed Begin.
    if (D->Fbo) D->Fbo->release();
    if (D->Context) D->Context->doneCurrent();
}

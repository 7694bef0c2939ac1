/*
 * Hosts GL drawing inside a widget. The panel puts a native GL window, GLWindow, in a container
 * that covers it exactly. It makes a QOpenGLContext for that window once the panel is shown with a
 * size and the window has a native handle, then drives the OnInit, OnPaint and OnResize handlers
 * through initializeGL, paintGL and resizeGL. The window sends update requests, exposes and
 * resizes back to the panel, and sends its pointer events to the panel's mouse handlers, which
 * call the OnMouse handlers. Pixel-format properties are read into a PixelFormatRequest by
 * CreateParams on the first polish or show, and the surface is built only once, so they must be
 * set before then. Display-list fonts are built while the context is current and freed in
 * DestroyGLContext; helpers read the frame back for printing and saving.
 */
#include "engine/tmorphview/OpenGLPanel.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>

#include "platform/core/Bitmap.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/qt/GLRegion.h"

namespace {

// Error numbers the panel reports after a failing call's name.
constexpr int kErrorNoContext = EBADF;         // no usable context for the panel
constexpr int kErrorPixelFormat = EINVAL;      // no such pixel format here
constexpr int kErrorContextFailed = ENODEV;    // the GL refused to make a context

using TessCallback = _GLUfuncptr;

// These callbacks run while a display list is compiling, so the tessellated triangles are recorded
// into that list.
void APIENTRY TessBegin(GLenum type) { glBegin(type); }
void APIENTRY TessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void APIENTRY TessEnd() { glEnd(); }
void APIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user) {
    // GLU asks for a new vertex where contours cross. The vertex lives in the pool passed as
    // polygon data, and GLU keeps its pointer until tessellation ends. Pushing past capacity would
    // reallocate the pool and move vertices that GLU still points to, so when the pool is full no
    // vertex is made.
    auto* extra = static_cast<std::vector<std::array<GLdouble, 3>>*>(user);
    // The pool was reserved up front, so earlier vertices do not move.
    if (extra->size() == extra->capacity()) {
        *out = nullptr;
        return;
    }
    extra->push_back({coords[0], coords[1], coords[2]});
    *out = extra->back().data();
}

// The outline of one character in em units, y up.
QList<QPolygonF> GlyphOutline(const QFont& font, double emPixels, int code, QRectF& box, double& advance) {
    QPainterPath path;
    const QString text = QString(QChar(char16_t(code)));
    // addText puts the baseline at y 0 with y growing down; scaling by 1/emPixels and flipping y
    // gives em units with y up.
    path.addText(QPointF(0, 0), font, text);
    const double s = 1.0 / emPixels;
    QRectF r = path.boundingRect();
    // The top is negated. Example: a glyph reaching 180 pixels above the baseline at an em of 256
    // has r.top() -180, so box.top() is about 0.70.
    box = QRectF(r.left() * s, -r.top() * s, r.width() * s, r.height() * s);
    advance = QFontMetricsF(font).horizontalAdvance(text) * s;
    return path.toSubpathPolygons(QTransform::fromScale(s, -s));
}

}  // namespace

// The native window the panel draws in. It takes no keyboard focus (the
// panel and the other widgets keep it) and hands its pointer events to the
// panel, whose coordinates are its own: it covers the panel exactly.
class TOpenGLPanel::GLWindow : public QWindow {
public:
    explicit GLWindow(TOpenGLPanel* panel) : Panel(panel) {
        // The window is an OpenGL surface that never takes focus, so keyboard focus stays with the
        // widgets.
        setSurfaceType(QSurface::OpenGLSurface);
        setFlag(Qt::WindowDoesNotAcceptFocus);
    }
    TOpenGLPanel* Panel;

protected:
    bool event(QEvent* e) override {
        if (!Panel) return QWindow::event(e);
        switch (e->type()) {
            case QEvent::UpdateRequest:
                // An update request, scheduled by update(), renders at once.
                Panel->RenderNow();
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::Enter:
            case QEvent::Leave:
                // Disabled widgets get no pointer events, as in any widget.
                if (Panel->isEnabled() || e->type() == QEvent::Leave) QCoreApplication::sendEvent(Panel, e);
                // Pointer events are consumed here even when dropped, so the native window does
                // nothing else with them.
                return true;
            default:
                return QWindow::event(e);
        }
    }
    void exposeEvent(QExposeEvent*) override {
        // Expose events also arrive when the window becomes hidden, so rendering waits for
        // isExposed.
        if (Panel && isExposed()) Panel->RenderNow();
    }
    void resizeEvent(QResizeEvent*) override {
        if (Panel) Panel->SurfaceResized();
    }
};

// ---- placement and palette arithmetic

PrintPlacement ComputePrintPlacement(TOpenGLPrintScale scale, int& pixelsPerInch, int bw, int bh, int pageW,
                                     int pageH, int dpiX, int dpiY) {
    PrintPlacement p;
    // The margins are 0.18 inch on each side in device pixels; at 600 dpi that is 108.
    const int mx = int(0.18 * dpiX), my = int(0.18 * dpiY);
    p.Left = mx;
    p.Top = my;
    switch (scale) {
        case pglNone:
            // No scaling: one bitmap pixel becomes one printer pixel.
            p.Right = bw + mx;
            p.Bottom = bh + my;
            break;
        case pglProportional:
            // The bitmap is sized in inches at pixelsPerInch, which falls back to 96 and is
            // written back to the caller. Example: 960 pixels at 96 per inch on a 600 dpi printer
            // gives 6000 + 108.
            if (pixelsPerInch < 1) pixelsPerInch = 96;
            p.Right = int(double(bw) / pixelsPerInch * dpiX) + mx;
            p.Bottom = int(double(bh) / pixelsPerInch * dpiY) + my;
            break;
        case pglPrintToFit: {
            const int usableW = pageW - 2 * mx, usableH = pageH - 2 * my;
            if (bw <= 0 || bh <= 0 || usableW <= 0 || usableH <= 0) {
                p.Right = mx;
                p.Bottom = my;
                break;
            }
            // The largest whole factor that fits both the width and the height;
            // a picture larger than the page is scaled down to fit instead.
            const int factor = std::min(usableW / bw, usableH / bh);
            // Example: a usable area of 4800 x 6600 with a 1000 x 800 bitmap gives factor min(4,
            // 8) = 4, so the print is 4000 x 3200.
            if (factor >= 1) {
                p.Right = mx + bw * factor;
                p.Bottom = my + bh * factor;
            } else {
                // The same ratio applies to both axes, so the aspect ratio is kept, and each side
                // is at least one pixel.
                const double f = std::min(double(usableW) / bw, double(usableH) / bh);
                p.Right = mx + std::max(1, int(bw * f));
                p.Bottom = my + std::max(1, int(bh * f));
            }
            break;
        }
    }
    return p;
}

std::vector<std::array<std::uint8_t, 3>> PaletteForFormat(const PixelFormatRequest& f) {
    // One entry per colour index, capped at 16 bits (65536 entries); 8 colour bits give 256.
    const int n = 1 << std::min<int>(f.ColorBits, 16);
    std::vector<std::array<std::uint8_t, 3>> entries(std::size_t(n), {0, 0, 0});
    auto channel = [](int i, int shift, int bits) -> std::uint8_t {
        if (bits <= 0) return 0;  // a channel without bits stays dark
        const int max = (1 << bits) - 1;
        // Each channel's bits are spread over 0 to 255. Example: 3 bits with value 5 give 5*255/7
        // = 182.
        return std::uint8_t(((i >> shift) & max) * 255 / max);
    };
    for (int i = 0; i < n; ++i)
        entries[std::size_t(i)] = {channel(i, f.RedShift, f.RedBits), channel(i, f.GreenShift, f.GreenBits),
                                   channel(i, f.BlueShift, f.BlueBits)};
    return entries;
}

// ---- construction and properties

TOpenGLPanel::TOpenGLPanel(QWidget* Owner) : QWidget(Owner) {
    // All floating-point exceptions masked for this thread.
    fedisableexcept(FE_ALL_EXCEPT);
    // Mouse tracking delivers moves with no button held. The opaque-paint attribute tells Qt that
    // the widget covers every pixel, so no background is cleared first.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FFont3D = TFont();
    FFont2D = TFont();
}

TOpenGLPanel::~TOpenGLPanel() {
    // The display lists are freed while the context still exists. Clearing Panel makes window
    // events during teardown do nothing. The container and its window go before the context is
    // reset.
    WMDestroy();
    if (FSurface) FSurface->Panel = nullptr;
    if (FContext && QOpenGLContext::currentContext() == FContext.get()) FContext->doneCurrent();
    delete FContainer;  // and the window it holds, before the context goes
    FContext.reset();
}

void TOpenGLPanel::SetPFDPixelType(TPFDPixelTypes value) {
    FPixelType = value;
    // Code 0 means RGBA and 1 anything else; CreateGLContext refuses anything but 0.
    FPixelTypeCode = value == f_PFD_TYPE_RGBA ? 0 : 1;
}

// The set always holds exactly one of GDI support and double buffering: when
// the new set holds both or neither, the one the old set lacked is chosen.
void TOpenGLPanel::SetPFDFlags(TPFDFlags value) {
    // Example: old flags {GDI} with new {GDI, double buffer} drop GDI, leaving double buffering.
    // Old {GDI} with new {} add double buffering.
    const bool gdi = value.Contains(f_PFD_SUPPORT_GDI), dbl = value.Contains(f_PFD_DOUBLEBUFFER);
    if (gdi == dbl) {
        const bool oldHadGdi = FPFDFlags.Contains(f_PFD_SUPPORT_GDI);
        if (gdi) {
            value.Exclude(oldHadGdi ? f_PFD_SUPPORT_GDI : f_PFD_DOUBLEBUFFER);
        } else {
            value.Include(oldHadGdi ? f_PFD_DOUBLEBUFFER : f_PFD_SUPPORT_GDI);
        }
    }
    FPFDFlags = value;
}

void TOpenGLPanel::SetFont3DFormat(TFont3DFormat value) {
    FFont3DFormat = value;
    // Code 0 builds line-loop glyphs and code 1 extruded polygons; Create3DFont branches on it.
    FFont3DFormatCode = value == f_WGL_FONT_LINES ? 0 : 1;
}

void TOpenGLPanel::ReportFailure(const std::string& what) {
    std::string text = what;
    // A name ending in a colon gets the last error number appended, e.g. "ChoosePixelFormat:"
    // followed by the value set just before.
    if (!text.empty() && text.back() == ':') text += std::to_string(GetLastError());
    AppDialogs().ShowMessage(text);
}

// ---- window hooks

QSurfaceFormat TOpenGLPanel::SurfaceFormatFor(const PixelFormatRequest& r) const {
    QSurfaceFormat f = QSurfaceFormat::defaultFormat();
    f.setSwapBehavior(r.DoubleBuffer ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
    f.setStereo(r.Stereo);
    const int bits = r.ColorBits;
    // Bits per channel follow the total colour bits: 24 or more give 8, 15 to 23 give 5 (with
    // green 6 at exactly 16), 1 to 14 give 3, and 0 or less give 8. Alpha appears only at 32, and
    // depth is capped at 24.
    const int perChannel = bits >= 24 ? 8 : bits >= 15 ? 5 : bits > 0 ? 3 : 8;
    f.setRedBufferSize(perChannel);
    f.setGreenBufferSize(bits == 16 ? 6 : perChannel);
    f.setBlueBufferSize(perChannel);
    f.setAlphaBufferSize(bits >= 32 ? 8 : 0);
    f.setDepthBufferSize(std::min<int>(r.DepthBits, 24));
    return f;
}

void TOpenGLPanel::CreateParams() {
    // OnPreInit runs before any property is read, so a handler can still change the request.
    if (OnPreInit) OnPreInit(this);
    PixelFormatRequest r;
    r.DrawToWindow = FPFDFlags.Contains(f_PFD_DRAW_TO_WINDOW);
    r.DrawToBitmap = FPFDFlags.Contains(f_PFD_DRAW_TO_BITMAP);
    r.SupportGDI = FPFDFlags.Contains(f_PFD_SUPPORT_GDI);
    // Double buffering is always the opposite of GDI support, which SetPFDFlags keeps mutually
    // exclusive.
    r.DoubleBuffer = !r.SupportGDI;
    r.SupportOpenGL = FPFDFlags.Contains(f_PFD_SUPPORT_OPENGL);
    r.GenericAccelerated = FPFDFlags.Contains(f_PFD_GENERIC_ACCELERATED);
    r.GenericFormat = FPFDFlags.Contains(f_PFD_GENERIC_FORMAT);
    r.NeedPalette = FPFDFlags.Contains(f_PFD_NEED_PALETTE);
    r.NeedSystemPalette = FPFDFlags.Contains(f_PFD_NEED_SYSTEM_PALETTE);
    r.Stereo = FPFDFlags.Contains(f_PFD_STEREO);
    r.SwapLayerBuffers = FPFDFlags.Contains(f_PFD_SWAP_LAYER_BUFFERS);
    r.PixelType = FPixelTypeCode;
    r.ColorBits = FColorBits;
    r.DepthBits = FDepthBits;
    // The request is kept for CreateGLContext, which checks the pixel type and takes the buffering
    // from it.
    FRequest = r;
    MakeSurface(SurfaceFormatFor(r));
    FParamsCreated = true;
}

void TOpenGLPanel::MakeSurface(const QSurfaceFormat& format) {
    // The surface is built only once; later calls change nothing.
    if (FSurface) return;
    QSurfaceFormat onScreen = format;
    // The window itself is opaque: what the panel draws may leave alpha 0,
    // which a desktop compositor would otherwise show as a hole.
    onScreen.setAlphaBufferSize(0);
    FSurface = new GLWindow(this);
    FSurface->setFormat(onScreen);
    // The container holds the native window inside the widget tree. Its NoFocus keeps focus with
    // the panel, and event() keeps its geometry matched on every resize.
    FContainer = QWidget::createWindowContainer(FSurface, this);
    FContainer->setFocusPolicy(Qt::NoFocus);
    FContainer->setGeometry(rect());
    if (isVisible()) FContainer->show();
}

QWindow* TOpenGLPanel::Surface() const { return FSurface; }

bool TOpenGLPanel::EnsureContext() {
    if (FContext) return true;
    // The conditions here only defer creation. FContextTried is set before the real attempt, so a
    // context that fails to create is never retried.
    if (FContextTried || !FSurface || !isVisible() || size().isEmpty()) return false;
    // The container makes the window when it shows; until then, a later
    // show, resize or expose tries again.
    if (!FSurface->handle()) return false;
    FContextTried = true;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(FSurface->requestedFormat());
    // Sharing with the global share context lets textures and lists be used from other contexts
    // that share it.
    context->setShareContext(QOpenGLContext::globalShareContext());
    if (!context->create() || !context->makeCurrent(FSurface)) return false;
    FContext = std::move(context);
    initializeGL();
    if (FContext) resizeGL(width(), height());
    // Returns whether a context exists after initializeGL and the first resizeGL have run.
    return bool(FContext);
}

bool TOpenGLPanel::isValid() const { return FContext && FContext->isValid(); }

void TOpenGLPanel::makeCurrent() {
    if (FContext && FSurface) FContext->makeCurrent(FSurface);
}

void TOpenGLPanel::doneCurrent() {
    if (FContext) FContext->doneCurrent();
}

bool TOpenGLPanel::BeginPaint() {
    if (!EnsureContext() || !FContext->makeCurrent(FSurface)) return false;
    // Every paint starts with the viewport on the whole panel.
    DeviceViewport(0, 0, width(), height());
    return true;
}

void TOpenGLPanel::RenderNow() {
    if (!BeginPaint()) return;
    paintGL();
    // Buffers are swapped only while the window is on screen.
    if (FSurface->isExposed()) FContext->swapBuffers(FSurface);
}

void TOpenGLPanel::SurfaceResized() {
    if (!FContext || !FContext->makeCurrent(FSurface)) return;
    resizeGL(width(), height());
}

void TOpenGLPanel::update() {
    // requestUpdate merges repeated calls into one UpdateRequest. Before the native window exists
    // this does nothing.
    if (FSurface && FSurface->handle()) FSurface->requestUpdate();
}

void TOpenGLPanel::repaint() {
    // Paints synchronously when the window is exposed, and otherwise falls back to a scheduled
    // update.
    if (FSurface && FSurface->isExposed()) RenderNow();
    else update();
}

bool TOpenGLPanel::RepaintRegion(int x, int y, int w, int h) {
    // false tells the caller that the region was not drawn: there is no context, the window is not
    // exposed, the panel is single-buffered, or copying the back buffer is not supported.
    if (!FContext || !FSurface || !FSurface->isExposed() || !FDoubleBuffered) return false;
    if (!BeginPaint() || !CanCopyBackBufferRegion()) return false;
    // Device pixels, widened to whole pixels and kept inside the window.
    const qreal r = devicePixelRatioF();
    const int W = int(std::lround(width() * r)), H = int(std::lround(height() * r));
    // y is used directly as glScissor's bottom row. Example: x 10, y 20, w 5, h 5 at ratio 1.5
    // give left 15, bottom 30, right ceil(22.5) = 23 and top ceil(37.5) = 38.
    const int left = std::max(0, int(std::floor(x * r))), bottom = std::max(0, int(std::floor(y * r)));
    const int right = std::min(W, int(std::ceil((double(x) + w) * r)));
    const int top = std::min(H, int(std::ceil((double(y) + h) * r)));
    // A region with nothing on screen counts as drawn.
    if (right <= left || top <= bottom) return true;  // nothing of it in sight
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, bottom, right - left, top - bottom);
    paintGL();
    glDisable(GL_SCISSOR_TEST);
    CopyBackBufferRegion(left, bottom, right - left, top - bottom);
    return true;
}

QImage TOpenGLPanel::grabFramebuffer() {
    if (!BeginPaint()) return QImage();
    // A fresh frame is drawn first, so the read returns the current state and not a stale buffer.
    paintGL();
    const qreal r = devicePixelRatioF();
    const int w = int(std::lround(width() * r)), h = int(std::lround(height() * r));
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull()) return image;
    glFinish();
    // A double-buffered frame was drawn into the back buffer and not swapped yet, so that is where
    // it is read.
    glReadBuffer(FDoubleBuffered || FContext->format().swapBehavior() != QSurfaceFormat::SingleBuffer ? GL_BACK
                                                                                                     : GL_FRONT);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // RGBA rows are always 4-byte aligned. The caller's pack alignment is restored afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // What shows on the screen: rows top-down, opaque.
    image = image.mirrored().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(r);
    return image;
}

bool TOpenGLPanel::event(QEvent* e) {
    // Parameters are built on whichever of Polish or Show comes first, and only once.
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !FParamsCreated) CreateParams();
    if (e->type() == QEvent::CursorChange && FSurface) {
        // The native window covers the panel and sits under the pointer, so the panel's cursor has
        // to be copied onto it.
        if (testAttribute(Qt::WA_SetCursor)) FSurface->setCursor(cursor());
        else FSurface->unsetCursor();
    }
    const bool result = QWidget::event(e);
    // This runs after the base handling, so rect() already has the new size.
    if (e->type() == QEvent::Resize && FContainer) FContainer->setGeometry(rect());
    if (e->type() == QEvent::Show || e->type() == QEvent::Resize) {
        // Each show or resize tries to create the context until it succeeds; the failure report
        // comes only once.
        EnsureContext();
        CheckContextCreated();
    }
    return result;
}

// The context is made when the panel first shows with a size; when the GL
// could not make one, initializeGL never runs and the failure is reported
// here.
void TOpenGLPanel::CheckContextCreated() {
    // This waits until the panel is shown with a size inside a top-level window that has a native
    // handle.
    if (FCreateChecked || !isVisible() || size().isEmpty() || !window()->windowHandle()) return;
    FCreateChecked = true;
    if (ContextAvailable()) return;
    SetLastError(kErrorContextFailed);
    ReportFailure("wglRenderingContext:");
    AppDialogs().ShowMessage("Open GL Context Create Failed");
}

bool TOpenGLPanel::ContextAvailable() const { return isValid(); }

void TOpenGLPanel::initializeGL() {
    // Marks the check done, so a successful start never reaches the failure report.
    FCreateChecked = true;
    WMCreate();
}

bool TOpenGLPanel::CreateGLContext() {
    // Colour-index formats do not exist here.
    if (FRequest.PixelType != 0) {
        SetLastError(kErrorPixelFormat);
        ReportFailure("ChoosePixelFormat:");
        return false;
    }
    if (!ContextAvailable()) {
        SetLastError(kErrorContextFailed);
        ReportFailure("wglRenderingContext:");
        return false;
    }
    // The buffering used by Paint, SwapBuffers and RepaintRegion comes from the request, not from
    // the format actually granted.
    FDoubleBuffered = FRequest.DoubleBuffer;
    // Every format here is true colour: no palette to build.
    return true;
}

void TOpenGLPanel::WMCreate() {
    if (!CreateGLContext()) {
        AppDialogs().ShowMessage("Open GL Context Create Failed");
        return;
    }
    // Set even without OnInit, so Paint and Resize can run. Fonts are built only when OnInit is
    // set, with the context made current first.
    FRenderingContext = true;
    if (!OnInit) return;
    MakeOpenGLPanelCurrent();
    if (Font3D_Enabled) Create3DFont();
    if (Font2D_Enabled) Create2DFont();
    OnInit(this);
}

void TOpenGLPanel::WMDestroy() { DestroyGLContext(); }

void TOpenGLPanel::DestroyGLContext() {
    if (FCurrentFont3D || FCurrentFont2D) {
        if (FRenderingContext && context()) makeCurrent();
        // Display lists are deleted only when some context is current. Otherwise the font objects
        // are still freed and their lists are left alone.
        if (QOpenGLContext::currentContext()) {
            DeleteFont3D(FCurrentFont3D.release());
            DeleteFont2D(FCurrentFont2D.release());
        }
        FCurrentFont3D.reset();
        FCurrentFont2D.reset();
        if (FRenderingContext && context()) doneCurrent();
    }
    FRenderingContext = false;
    FPalette.clear();
}

bool TOpenGLPanel::ConstructPalette(const PixelFormatRequest& format) {
    // The result is empty only when the table cannot be built.
    FPalette = PaletteForFormat(format);
    return !FPalette.empty();
}

void TOpenGLPanel::MakeOpenGLPanelCurrent() {
    if (!FRenderingContext || !context()) {
        SetLastError(kErrorNoContext);
        ReportFailure("wglMakeCurrent:");
        return;
    }
    makeCurrent();
    // Making a context current can fail without notice, so the current context is checked
    // afterwards.
    if (QOpenGLContext::currentContext() != context()) {
        SetLastError(kErrorNoContext);
        ReportFailure("wglMakeCurrent:");
    }
}

void TOpenGLPanel::MakeOpenGLPanelNotCurrent() {
    if (context() && QOpenGLContext::currentContext() == context()) doneCurrent();
}

// What the panel draws reaches the screen when the window is composed; a
// single-buffered panel never swaps.
void TOpenGLPanel::SwapBuffers() {
    if (!FDoubleBuffered) return;
    // The real swap happens in RenderNow after paintGL, so here drawing is only flushed and a
    // repaint is scheduled.
    if (QOpenGLContext::currentContext()) glFlush();
    update();
}

bool TOpenGLPanel::PanelShareLists(TOpenGLPanel* Other) {
    if (!Other || !context() || !Other->context()) return false;
    // Only reports whether the two contexts already share; it never joins them.
    return QOpenGLContext::areSharing(context(), Other->context());
}

void TOpenGLPanel::DeviceViewport(int x, int y, int w, int h) {
    const qreal r = devicePixelRatioF();
    // Converts logical pixels to device pixels. Example: ratio 1.25 and width 801 give
    // lround(1001.25) = 1001.
    glViewport(GLint(std::lround(x * r)), GLint(std::lround(y * r)), GLsizei(std::lround(w * r)),
               GLsizei(std::lround(h * r)));
}

void TOpenGLPanel::paintGL() { Paint(); }

void TOpenGLPanel::Paint() {
    if (!OnPaint) return;
    if (!FRenderingContext) {
        SetLastError(kErrorNoContext);
        ReportFailure("wglMakeCurrent:");
        return;
    }
    OnPaint(this);
    // In Auto mode a double-buffered paint is flushed after the handler.
    if (GLSwapBuffers == Auto && FDoubleBuffered) glFlush();
}

void TOpenGLPanel::resizeGL(int, int) { Resize(); }

void TOpenGLPanel::Resize() {
    if (!OnResize) return;
    if (!FRenderingContext) {
        SetLastError(kErrorNoContext);
        ReportFailure("wglMakeCurrent:");
        return;
    }
    OnResize(this);
}

// ---- mouse

TShiftState TOpenGLPanel::ShiftOf(const QMouseEvent* e) {
    // Packs the same bits as the morph view's own helper, for the panel's handlers.
    TShiftState s = 0;
    const Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Any button other than right or middle is reported as the left button.
static TMouseButton ButtonOf(const QMouseEvent* e) {
    switch (e->button()) {
        case Qt::RightButton: return mbRight;
        case Qt::MiddleButton: return mbMiddle;
        default: return mbLeft;
    }
}

void TOpenGLPanel::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) {
        const QPoint p = e->position().toPoint();
        OnMouseDown(this, ButtonOf(e), ShiftOf(e), p.x(), p.y());
    }
}

void TOpenGLPanel::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) {
        const QPoint p = e->position().toPoint();
        // A move always reports the left button; the buttons actually held are in the shift state.
        OnMouseMove(this, mbLeft, ShiftOf(e), p.x(), p.y());
    }
}

void TOpenGLPanel::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, ButtonOf(e), ShiftOf(e), p.x(), p.y());
    // A click needs a left release at a point inside the panel's rectangle.
    if (OnClick && e->button() == Qt::LeftButton && rect().contains(p)) OnClick(this);
}

void TOpenGLPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    // OnDblClick runs first; the press handler then still sees the second press.
    if (OnDblClick) OnDblClick(this);
    mousePressEvent(e);
}

// ---- fonts

void TOpenGLPanel::DeleteFont3D(OpenGLFont3D* Font) {
    if (!Font) return;
    // Freeing lists needs a current context; the count recorded at creation gives the range.
    if (Font->ListBase && QOpenGLContext::currentContext()) glDeleteLists(Font->ListBase, Font->Count);
    delete Font;
}

void TOpenGLPanel::DeleteFont2D(OpenGLFont2D* Font) {
    if (!Font) return;
    if (Font->ListBase && QOpenGLContext::currentContext()) glDeleteLists(Font->ListBase, Font->Count);
    delete Font;
}

void TOpenGLPanel::Create3DFont() {
    // The old font is freed before the new one is built from the current properties.
    DeleteFont3D(FCurrentFont3D.release());
    FCurrentFont3D.reset(Create3DFont(&FFont3D, Font3D_FirstGylph, Font3D_NumGylph, Font3D_MaxDeviation,
                                      Font3D_Extrustion, FFont3DFormatCode));
}

// Each character becomes one display list drawn from the origin in em units
// (the em square is 1 x 1, y up): the filled outline at z = 0, its back face
// at z = -extrusion and the sides between (polygon format), or the outline's
// contours as line loops (line format); the list ends by moving the origin
// by the character's advance. Curves are flattened by Qt's path flattening.
OpenGLFont3D* TOpenGLPanel::Create3DFont(const TFont* Font, int First, int Count, float Deviation, float Extrusion,
                                        int Format) {
    (void)Deviation;
    // Lists can only be made with a current context and a positive count; glGenLists returns 0
    // when it cannot supply them.
    if (!Font || Count <= 0 || !QOpenGLContext::currentContext()) return nullptr;
    const GLuint base = glGenLists(Count);
    if (base == 0) return nullptr;
    auto* font = new OpenGLFont3D;
    font->First = First;
    font->Count = Count;
    font->ListBase = base;
    font->Extrusion = Extrusion;
    font->Metrics.resize(std::size_t(Count));

    // Outlines are flattened at 256 pixels per em and then scaled to one unit.
    const double emPixels = 256.0;
    QFont qf = Font->ToQFont();
    qf.setPixelSize(int(emPixels));
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(TessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessCallback>(TessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(TessCombine));
    // Overlapping contours are filled by the nonzero rule, so a counter wound the other way stays
    // empty.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);

    for (int i = 0; i < Count; ++i) {
        QRectF box;
        double advance = 0;
        const QList<QPolygonF> contours = GlyphOutline(qf, emPixels, First + i, box, advance);
        GlyphMetricsFloat& m = font->Metrics[std::size_t(i)];
        m.gmfBlackBoxX = float(box.width());
        m.gmfBlackBoxY = float(box.height());
        m.gmfptGlyphOriginX = float(box.left());
        m.gmfptGlyphOriginY = float(box.top());
        m.gmfCellIncX = float(advance);
        m.gmfCellIncY = 0.0f;

        std::size_t points = 0;
        for (const QPolygonF& c : contours) points += std::size_t(c.size());
        std::vector<std::array<GLdouble, 3>> front, back, extra;
        front.reserve(points);
        back.reserve(points);
        // The pools are reserved to the exact point count, so the pointers handed to GLU stay put.
        // The crossing pool gets four per point plus 64.
        extra.reserve(points * 4 + 64);

        glNewList(base + GLuint(i), GL_COMPILE);
        if (Format == 0) {
            for (const QPolygonF& c : contours) {
                glBegin(GL_LINE_LOOP);
                for (const QPointF& p : c) glVertex3d(p.x(), p.y(), 0.0);
                glEnd();
            }
        } else {
            for (int side = 0; side < 2; ++side) {
                const double z = side == 0 ? 0.0 : -double(Extrusion);
                auto& pool = side == 0 ? front : back;
                glNormal3d(0, 0, side == 0 ? 1.0 : -1.0);
                // The tessellator normal matches the face, so GLU winds each face's triangles to
                // face outward.
                gluTessNormal(tess, 0, 0, side == 0 ? 1.0 : -1.0);
                gluTessBeginPolygon(tess, &extra);
                for (const QPolygonF& c : contours) {
                    gluTessBeginContour(tess);
                    for (const QPointF& p : c) {
                        pool.push_back({p.x(), p.y(), z});
                        gluTessVertex(tess, pool.back().data(), pool.back().data());
                    }
                    gluTessEndContour(tess);
                }
                gluTessEndPolygon(tess);
            }
            if (Extrusion != 0.0f) {
                for (const QPolygonF& c : contours) {
                    glBegin(GL_QUAD_STRIP);
                    // k runs to the size inclusive, so the strip closes on the first point. The
                    // normal is the edge from p to q turned by a right angle in the xy plane.
                    for (int k = 0; k <= int(c.size()); ++k) {
                        const QPointF& p = c[k % int(c.size())];
                        const QPointF& q = c[(k + 1) % int(c.size())];
                        glNormal3d(q.y() - p.y(), p.x() - q.x(), 0.0);
                        glVertex3d(p.x(), p.y(), 0.0);
                        glVertex3d(p.x(), p.y(), -double(Extrusion));
                    }
                    glEnd();
                }
            }
        }
        // The advance is inside the list, so glCallLists lays consecutive characters out one after
        // another.
        glTranslated(advance, 0.0, 0.0);
        glEndList();
    }
    gluDeleteTess(tess);
    return font;
}

void TOpenGLPanel::Create2DFont() {
    DeleteFont2D(FCurrentFont2D.release());
    FCurrentFont2D.reset(Create2DFont(&FFont2D, Font2D_FirstGylph, Font2D_NumGylph));
}

// Each character becomes one display list holding its glyph image as a
// bitmap drawn at the raster position, which it then moves by the advance.
OpenGLFont2D* TOpenGLPanel::Create2DFont(const TFont* Font, int First, int Count) {
    if (!Font || Count <= 0 || !QOpenGLContext::currentContext()) return nullptr;
    const GLuint base = glGenLists(Count);
    if (base == 0) return nullptr;
    auto* font = new OpenGLFont2D;
    font->First = First;
    font->Count = Count;
    font->ListBase = base;

    const QFont qf = Font->ToQFont();
    const QFontMetrics fm(qf);
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < Count; ++i) {
        const QString text = QString(QChar(char16_t(First + i)));
        const QRect r = fm.boundingRect(text);
        // Blank characters such as space still get a 1 x 1 image.
        const int w = std::max(1, r.width()), h = std::max(1, r.height());
        QImage img(w, h, QImage::Format_Grayscale8);
        img.fill(0);
        {
            QPainter p(&img);
            p.setFont(qf);
            p.setPen(Qt::white);
            p.drawText(-r.left(), -r.top(), text);
        }
        // glBitmap takes one bit per pixel, most significant bit first, with rows padded to whole
        // bytes. Example: width 10 gives 2 bytes per row, and unpack alignment 1 adds no further
        // padding.
        const int rowBytes = (w + 7) / 8;
        std::vector<GLubyte> bits(std::size_t(rowBytes) * std::size_t(h), 0);
        for (int y = 0; y < h; ++y) {
            const uchar* src = img.constScanLine(h - 1 - y);  // bottom row first
            for (int x = 0; x < w; ++x)
                if (src[x] >= 128) bits[std::size_t(y * rowBytes + x / 8)] |= GLubyte(0x80 >> (x & 7));
        }
        glNewList(base + GLuint(i), GL_COMPILE);
        // The origin places the image relative to the baseline, and after drawing the raster
        // position moves by the advance.
        glBitmap(w, h, GLfloat(-r.left()), GLfloat(r.top() + h), GLfloat(fm.horizontalAdvance(text)), 0.0f,
                 bits.data());
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    return font;
}

static bool InFontRange(const std::string& text, int first, int count) {
    // Each byte is checked on its own, unsigned, against First to First+Count-1, so a multi-byte
    // character fails on its high bytes.
    for (unsigned char c : text)
        if (int(c) < first || int(c) > first + count - 1) return false;
    return true;
}

void TOpenGLPanel::Draw3DText(const OpenGLFont3D* Font, const std::string& Text) {
    if (!Font || Text.empty() || !InFontRange(Text, Font->First, Font->Count)) return;
    glPushAttrib(GL_LIST_BIT);
    GLint frontFace = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    // Offsetting the base by First makes byte c call list ListBase + c - First.
    glListBase(Font->ListBase - GLuint(Font->First));
    glCallLists(GLsizei(Text.size()), GL_UNSIGNED_BYTE, Text.data());
    // The front-face winding read before the call is restored afterwards.
    glFrontFace(GLenum(frontFace));
    glPopAttrib();
}

void TOpenGLPanel::Draw2DText(const OpenGLFont2D* Font, const std::string& Text) {
    if (!Font || Text.empty() || !InFontRange(Text, Font->First, Font->Count)) return;
    glPushAttrib(GL_LIST_BIT);
    glListBase(Font->ListBase - GLuint(Font->First));
    glCallLists(GLsizei(Text.size()), GL_UNSIGNED_BYTE, Text.data());
    glPopAttrib();
}

// Width and height add the cell increments of every character but the last
// and the black box of the last; the depth is the extrusion.
void TOpenGLPanel::Get3DTextSize(const OpenGLFont3D* Font, const std::string& Text, double* Size) {
    // A null font, null Size or empty text leaves Size untouched; text out of range zeroes it.
    if (!Font || !Size || Text.empty()) return;
    if (!InFontRange(Text, Font->First, Font->Count)) {
        Size[0] = Size[1] = Size[2] = 0;
        return;
    }
    double w = 0, h = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // Example: for "AB" the width is A's advance plus B's black-box width.
        const GlyphMetricsFloat& m = Font->Metrics[std::size_t((unsigned char)Text[i]) - std::size_t(Font->First)];
        if (i + 1 < Text.size()) {
            w += m.gmfCellIncX;
            h += m.gmfCellIncY;
        } else {
            w += m.gmfBlackBoxX;
            h += m.gmfBlackBoxY;
        }
    }
    Size[0] = w;
    Size[1] = h;
    Size[2] = Font->Extrusion;
}

// ---- utilities

std::unique_ptr<BMPTexture> TOpenGLPanel::LoadBMPTexture(const std::string& FileName, bool Alpha) {
    try {
        TBitmap bmp;
        bmp.LoadFromFile(FileName);
        bmp.SetPixelFormat(pf24bit);
        auto tex = std::make_unique<BMPTexture>();
        tex->Components = Alpha ? 4 : 3;
        tex->Format = Alpha ? GL_RGBA : GL_RGB;
        tex->Type = GL_UNSIGNED_BYTE;
        tex->Width = bmp.Width();
        tex->Height = bmp.Height();
        tex->Pixels.resize(std::size_t(bmp.Width()) * std::size_t(bmp.Height()) * std::size_t(tex->Components));
        std::size_t o = 0;
        // Rows go bottom to top, as GL textures expect, and each pixel's three bytes are written
        // in reverse order; with Alpha the fourth byte is always 255.
        for (int y = bmp.Height() - 1; y >= 0; --y) {
            const std::uint8_t* row = bmp.ScanLine(y);
            for (int x = 0; x < bmp.Width(); ++x) {
                tex->Pixels[o++] = row[x * 3 + 2];
                tex->Pixels[o++] = row[x * 3 + 1];
                tex->Pixels[o++] = row[x * 3];
                if (Alpha) tex->Pixels[o++] = 255;
            }
        }
        return tex;
    } catch (const std::exception&) {
        // A load that throws gives null rather than passing the exception on.
        return nullptr;
    }
}

void TOpenGLPanel::PrintOpenGLPanel() {
    QPrinter printer(QPrinter::HighResolution);
    PrintOpenGLPanel(printer);
}

void TOpenGLPanel::PrintOpenGLPanel(QPrinter& printer) {
    // Raises the panel before the frame is grabbed.
    raise();
    const QImage image = grabFramebuffer();
    if (image.isNull()) {
        AppDialogs().ShowMessage("Print: Malloc Error");
        return;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const PrintPlacement p = ComputePrintPlacement(FPrintScale, FPixelsPerInch, image.width(), image.height(),
                                                   page.width(), page.height(), printer.logicalDpiX(),
                                                   printer.logicalDpiY());
    QPainter painter;
    if (!painter.begin(&printer)) return;
    painter.drawImage(QRect(p.Left, p.Top, p.Right - p.Left, p.Bottom - p.Top), image);
    painter.end();
}

void TOpenGLPanel::SaveOpenGLPanelToFile(const std::string& FileName) {
    raise();
    // Each RGB888 pixel's bytes are written to the 24-bit bitmap in reverse order.
    const QImage image = grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    TBitmap bmp(image.width(), image.height(), pf24bit);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* src = image.constScanLine(y);
        std::uint8_t* dst = bmp.ScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    bmp.SaveToFile(FileName);
}

bool TOpenGLPanel::QueryOpenGLExtention(const std::string& Name) {
    if (!QOpenGLContext::currentContext()) return false;
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list) return false;
    const std::string all(list);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        // The length check rejects a name that matches only a prefix of a longer extension.
        if (all.compare(start, end - start, Name) == 0 && end - start == Name.size()) return true;
        start = end + 1;
    }
    return false;
}

int TOpenGLPanel::GetDisplayBPP() {
    // Falls back to the primary screen before the panel is placed on one; with no screen at all
    // the result is 0.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->depth() : 0;
}

// The X server's depth cannot be changed from a program: only the current
// depth is accepted.
bool TOpenGLPanel::SetDisplayBPP(int Bits) { return Bits == GetDisplayBPP(); }

#include "engine/tmorphview/MorphView.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <algorithm>
#include <cmath>

#include "engine/FrameRender.h"
#include "platform/core/Numbers.h"
#include "platform/qt/GLContext.h"

namespace {

// The default frame of a view without a picture.
constexpr int kDefaultFrameWidth = 140;
constexpr int kDefaultFrameHeight = 104;

void SetDefaultCorners(MLine& line) {
    line.Points.clear();
    line.Points.emplace_back(0, 0);
    line.Points.emplace_back(0, kDefaultFrameHeight);
    line.Points.emplace_back(kDefaultFrameWidth, kDefaultFrameHeight);
    line.Points.emplace_back(kDefaultFrameWidth, 0);
}

}  // namespace

TMorphView::TMorphView(QWidget* Owner) : TOpenGLPanel(Owner) {
    SetDefaultCorners(Line);
    ZoomList.fill(kZoomEnd);
    BlinkTimer = new QTimer(this);
    BlinkTimer->setInterval(250);
    connect(BlinkTimer, &QTimer::timeout, this, [this] { OnTimer1(this); });
    setCursor(Qt::ArrowCursor);
}

TMorphView::~TMorphView() = default;

void TMorphView::InitFile() {
    GLReady = true;
    Init();
    if (!Cylinder.Range) Cylinder.Create();
    if (NormalMarker == 0) LoadPointText();
    RefreshTriangleList();
    Paint();
}

// The view's context state. With the frustum below, the unit square at
// depth 0 fills the viewport exactly, (0, 0) at its bottom-left corner.
void TMorphView::Init() {
    if (!context()) return;
    makeCurrent();
    glClearColor(0.4f, 0.4f, 0.4f, 0.0f);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    DeviceViewport(0, 0, width(), height());
    SetUnitSquareProjection();
}

void TMorphView::SetPictureProjection(double x, double y, double w, double h) {
    const double W = std::max(1, width()), H = std::max(1, height());
    DeviceViewport(0, 0, width(), height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (w > 0 && h > 0) {
        // World 0 lands on window x and world 1 on x + w (likewise in y).
        const double left = -x / w, right = left + W / w;
        const double bottom = -y / h, top = bottom + H / h;
        glFrustum(left, right, bottom, top, 6, 9);
    } else {
        glFrustum(0, 1, 0, 1, 6, 9);
    }
    glMatrixMode(GL_MODELVIEW);
}

// The scroll state follows the zoom, the scroll positions and the sizes;
// it is brought up to date before every paint, also one the window system
// does not deliver at once, so the main window's scroll bars always read
// current values.
void TMorphView::UpdateScrollState() {
    const int W = width(), H = height();
    const double pw = PictureWidth(), ph = PictureHeight(), z = Zoom;
    if (pw * z > W) {
        ScrollFractionX = ScrollX * 0.01;
        NeedScrollX = true;
    } else {
        ScrollFractionX = 0.5;
        NeedScrollX = false;
    }
    if (ph * z > H) {
        ScrollFractionY = 1 - ScrollY * 0.01;
        NeedScrollY = true;
    } else {
        ScrollFractionY = 0.5;
        NeedScrollY = false;
    }
    OverflowX = pw * z - W;
    OverflowY = ph * z - H;
    OriginX = OverflowX * ScrollFractionX;
    OriginY = OverflowY * ScrollFractionY;
    VisibleX = pw * z > 0 ? TruncToInt(W * 100.0 / pw / z) : 100;
    VisibleY = ph * z > 0 ? TruncToInt(H * 100.0 / ph / z) : 100;
}

void TMorphView::Paint() {
    if (InPaint) return;
    UpdateScrollState();
    if (!isVisible() || size().isEmpty()) return;
    if (PaintInterval.count() > 0) {
        // Counted from the end of the last paint: however slow the screen,
        // the work between paints takes the interval at least.
        if (PaintedSinceThrottle && std::chrono::steady_clock::now() - LastPaint < PaintInterval) {
            PaintLeftOut = true;
            return;
        }
        PaintedSinceThrottle = true;
    }
    PaintLeftOut = false;
    repaint();
    if (PaintInterval.count() > 0) LastPaint = std::chrono::steady_clock::now();
}

TMorphView::PaintThrottle::PaintThrottle(TMorphView& view, std::chrono::milliseconds interval) : View(view) {
    View.PaintInterval = interval;
    View.PaintedSinceThrottle = false;
    View.PaintLeftOut = false;
}

TMorphView::PaintThrottle::~PaintThrottle() {
    View.PaintInterval = std::chrono::milliseconds(0);
    if (View.PaintLeftOut) View.Paint();
}

void TMorphView::paintGL() {
    InPaint = true;
    DrawScene();
    InPaint = false;
}

void TMorphView::resizeGL(int, int) {}

void TMorphView::initializeGL() {
    TOpenGLPanel::initializeGL();
    if (GLReady) Init();
}

void TMorphView::DrawScene() {
    if (!GLReady) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const int W = width(), H = height();
    glClearColor(0.4f, 0.4f, 0.4f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Background: grey with a faint line on every third row from the bottom.
    glDisable(GL_BLEND);
    SetPictureProjection(0, 0, W, H);
    glDisable(GL_TEXTURE_2D);
    glColor4d(0.4, 0.4, 0.4, 1.0);
    glBegin(GL_QUADS);
    glVertex2d(0, 0);
    glVertex2d(1, 0);
    glVertex2d(1, 1);
    glVertex2d(0, 1);
    glEnd();
    if (H > 0) {
        glLineWidth(GLfloat(1.0 / H));
        for (int i = 0; i < H; i += 3) {
            glColor4d(0.43, 0.43, 0.4, 1.0);
            glBegin(GL_LINES);
            glVertex2d(0, double(i) / H);
            glVertex2d(1, double(i) / H);
            glEnd();
        }
    }
    glEnable(GL_BLEND);

    UpdateScrollState();
    const double pw = PictureWidth(), ph = PictureHeight(), z = Zoom;

    // The picture, drawn through the window's viewport at its true scale; a
    // picture less than a pixel wide or high at this zoom has an empty
    // viewport and covers nothing.
    const int shownWidth = TruncToInt(pw * z), shownHeight = TruncToInt(ph * z);
    if (shownWidth > 0 && shownHeight > 0) {
        SetPictureProjection(TruncToInt(-OriginX), TruncToInt(-OriginY), shownWidth, shownHeight);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (Cylinder.Range) Cylinder.Range->OffScreen = false;
        Cylinder.Draw(Position);
    }

    DrawPoint();
}

// The bottom-left corner of a point's marker square, in window pixels from
// the bottom-left corner of the view.
TPoint TMorphView::MarkerCorner(std::size_t index) const {
    const MPoint& p = Line.Points[index];
    const float sx = float(p.X * Zoom - OriginX);
    const float sy = float((PictureHeight() - p.Y) * Zoom - OriginY);
    return TPoint(TruncToInt(sx - kMarkerSide / 2), TruncToInt(sy - kMarkerSide / 2));
}

void TMorphView::DrawPoint() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(0, 1, 0, 1, 6, 9);
    glMatrixMode(GL_MODELVIEW);
    for (std::size_t i = 4; i < Line.Points.size(); ++i) {
        const TPoint corner = MarkerCorner(i);
        DeviceViewport(corner.X, corner.Y, kMarkerSide, kMarkerSide);
        glEnable(GL_TEXTURE_2D);
        double alpha = 1.0;
        if (int(i) == SelectPoint) {
            if (BlinkTimer->isActive() && MovePoint != 1) alpha = BlinkTag != 0 ? 1.0 : 0.0;
            glBindTexture(GL_TEXTURE_2D, SelectedMarker);
        } else {
            glBindTexture(GL_TEXTURE_2D, NormalMarker);
        }
        glColor4d(1, 1, 1, alpha);
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0);
        glVertex2d(0, 0);
        glTexCoord2d(1, 0);
        glVertex2d(1, 0);
        glTexCoord2d(1, 1);
        glVertex2d(1, 1);
        glTexCoord2d(0, 1);
        glVertex2d(0, 1);
        glEnd();
    }
}

void TMorphView::SetView(int Index) {
    if (Index < 0 || Index >= int(ZoomList.size())) return;
    const int v = ZoomList[std::size_t(Index)];
    if (v == kZoomEnd) return;
    const int pw = PictureWidth(), ph = PictureHeight(), W = width(), H = height();
    float a = 1.0f;
    if (v > 0) {
        a = float(v * 0.01);
    } else if (v == kZoomBestFit) {
        const int side = std::max(pw, ph);
        if (side > 0) a = float(double(H) / side);
        else a = float(Zoom);  // nothing to fit yet: keep the zoom
    } else if (v == kZoomFitWidth) {
        a = pw > 0 ? float(double(W) / pw) : float(Zoom);
    } else if (v == kZoomFitHeight) {
        a = ph > 0 ? float(double(H) / ph) : float(Zoom);
    }
    ZoomPercent = a * 100;
    Zoom = double(a);
    Paint();
}

void TMorphView::SetViewSmall2(int, bool In) {
    double z = Zoom;
    const double step1 = In ? 0.1 : -0.1, step2 = In ? 0.5 : -0.5, step3 = In ? 1.0 : -1.0;
    if (z <= 2) z += step1;
    if (z > 2 && z <= 5) z += step2;
    if (z > 5 && z <= 8) z += step3;
    if (z < 0.25) z = 0.25;
    if (z > 8) z = 8;
    Zoom = z;
    Paint();
}

void TMorphView::SetViewSmall(int Index, bool In) {
    if (Index < 0 || Index >= int(ZoomList.size())) return;
    const int v = ZoomList[std::size_t(Index)];
    if (v == kZoomEnd) return;
    const int pw = PictureWidth(), ph = PictureHeight(), W = width(), H = height();
    float a = float(Zoom);
    if (v > 0) {
        ZoomPercent = In ? std::min(ZoomPercent + 20, 1600.0f) : std::max(ZoomPercent - 20, 25.0f);
        a = float(ZoomPercent * 0.01);
    } else if (v == kZoomBestFit && pw > 0) {
        a = float(double(H) / pw);
    } else if (v == kZoomFitWidth && pw > 0) {
        a = float(double(W) / pw);
    } else if (v == kZoomFitHeight && ph > 0) {
        a = float(double(H) / ph);
    }
    Zoom = double(a);
    Paint();
}

double TMorphView::GetLeft() const { return (PictureWidth() * Zoom - width()) * ScrollFractionX; }

double TMorphView::GetTop() const { return (PictureHeight() * Zoom - height()) * (1 - ScrollFractionY); }

void TMorphView::ShowMesh(bool) {
    MeshShown = !MeshShown;
    Cylinder.SetShowMesh(MeshShown);
    Paint();
}

// A phase that nothing shows costs no repaint: idle with the pointer away,
// the timer may run for a long time.
// Only the marker's square changes: where the window system can show part
// of the view, only that square is drawn and shown.
void TMorphView::OnTimer1(TObject*) {
    BlinkTag = BlinkTag == 1 ? 0 : 1;
    UpdateScrollState();
    if (!BlinkShows()) return;
    if (!InPaint && PaintInterval.count() == 0 && isVisible()) {
        const TPoint corner = MarkerCorner(std::size_t(SelectPoint));
        if (RepaintRegion(corner.X, corner.Y, kMarkerSide, kMarkerSide)) return;
    }
    Paint();
}

bool TMorphView::BlinkShows() const {
    if (!GLReady || !BlinkTimer->isActive() || MovePoint == 1) return false;
    if (SelectPoint < 4 || SelectPoint >= int(Line.Points.size())) return false;
    // The marker's square as DrawPoint places it, against the window.
    const TPoint c = MarkerCorner(std::size_t(SelectPoint));
    return c.X < width() && c.X + kMarkerSide > 0 && c.Y < height() && c.Y + kMarkerSide > 0;
}

void TMorphView::InitClose() {
    DropCarriedPoint();
    SetDefaultCorners(Line);
    Line.Codes.clear();
    Line.Params.fill(0);
    if (Cylinder.Range)
        for (CImage& slot : Cylinder.Range->Slots) slot.Release();
    // The mesh of the closed pictures goes too: the default corners of a
    // view without a picture give nothing to draw, as at start-up.
    RefreshTriangleList();
    Paint();
}

void TMorphView::RefreshTriangleList() {
    if (!Cylinder.Range) return;
    const int W = Cylinder.GetWidth(), H = Cylinder.GetHeight();
    Triangulation.Build(Line.Points, W, H);
    const std::vector<CTriangle> triangles = Triangulation.Triangles();
    const int points = int(Line.Points.size());
    Cylinder.SetCounts(points, int(triangles.size()));
    for (int i = 0; i < points; ++i) {
        CDoublePoint q;
        if (W > 0 && H > 0) {
            q.X = double(Line.Points[std::size_t(i)].X) / W;
            q.Y = 1.0 - double(Line.Points[std::size_t(i)].Y) / H;
        }
        Cylinder.SetSourcePoint(i, q);
        Cylinder.SetTargetPoint(i, q);
    }
    for (int i = 0; i < int(triangles.size()); ++i)
        for (int k = 0; k < 3; ++k) Cylinder.SetTriangleVertex(i, k, triangles[std::size_t(i)].V[k]);
}

// A picture-2 view with fewer points than picture 1 leaves the missing
// partners where picture 1 has them. A picture view without a picture has
// no positions of its own (its size is 0): its points take those of the
// other picture, so the picture that is there stays in place while it
// fades into the empty slot.
void TMorphView::SetMorph(CCylinder a, CCylinder b) {
    if (!Cylinder.Range || !a.Range) return;
    const int points = a.GetPointCount(), triangles = a.GetTriangleCount();
    Cylinder.SetCounts(points, triangles);
    const bool aShown = a.GetWidth() > 0 && a.GetHeight() > 0;
    const bool bShown = b.Range && b.GetWidth() > 0 && b.GetHeight() > 0;
    const int partnerPoints = b.Range ? b.GetPointCount() : 0;
    for (int i = 0; i < points; ++i) {
        CDoublePoint p1 = a.GetPair(i).P1;
        CDoublePoint p2 = i < partnerPoints ? b.GetPair(i).P1 : p1;
        if (!bShown) p2 = p1;
        if (!aShown && bShown) p1 = p2;
        Cylinder.SetSourcePoint(i, p1);
        Cylinder.SetTargetPoint(i, p2);
    }
    for (int i = 0; i < triangles; ++i)
        for (int k = 0; k < 3; ++k) Cylinder.SetTriangleVertex(i, k, a.GetTriangleVertex(i, k));
    Paint();
}

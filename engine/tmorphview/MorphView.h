// The morph view: an OpenGL view of one picture (a picture view) or of the
// morph between two pictures (the result view). It owns what it shows: the
// anchor points and edits (Line), the morph with its picture slots
// (Cylinder), and the triangulation of its points. It paints the zoomed and
// scrolled picture over a grey background, with the anchor-point markers.
//
// View and picture positions: a view position (X, Y), y down, lies over the
// picture position ((X + GetLeft()) / Zoom, (Y + GetTop()) / Zoom).
#pragma once

#include <QTimer>
#include <array>
#include <cstdint>
#include <string>

#include "engine/Mpoint.h"
#include "engine/Triangulation.h"
#include "engine/tmorphview/OpenGLPanel.h"

class TMorphView;

using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, const TPoint& MousePos, bool& Handled)>;

// Zoom presets: -1 best fit, -2 fit width, -3 fit height, otherwise a
// percentage; -4 ends the table.
constexpr int kZoomBestFit = -1;
constexpr int kZoomFitWidth = -2;
constexpr int kZoomFitHeight = -3;
constexpr int kZoomEnd = -4;

// View tools (TMorphView::Mode).
enum ViewMode : std::int32_t {
    kModeNone = 0,
    kModeZoomIn = 1,
    kModeZoomOut = 2,
    kModeAddPoint = 3,
    kModeDeletePoint = 4,
    kModePanning = 5,
    kModePan = 6,
};

class TMorphView : public TOpenGLPanel {
    Q_OBJECT
public:
    explicit TMorphView(QWidget* Owner = nullptr);
    ~TMorphView() override;

    // First initialisation: the view's context state, its morph, its marker
    // textures, the triangulation of its corners, then a paint.
    void InitFile();
    void Init();
    // Draws the view now.
    void Paint() override;
    void SetView(int Index);
    void SetViewSmall2(int Index, bool In);
    void SetViewSmall(int Index, bool In);
    double GetLeft() const;
    double GetTop() const;
    void ShowMesh(bool);
    void OnTimer1(TObject* Sender);
    void InitClose();

    // Triangulation of the view's points into its range.
    void RefreshTriangleList();
    void UpdateTriangleList(const CDoublePoint& p) { Triangulation.UpdateTriangleList(p); }
    // On the result view: picture 1's triangles with both pictures' points.
    void SetMorph(CCylinder a, CCylinder b);

    // The view's own picture or output size (pw, ph).
    int PictureWidth() const { return Cylinder.GetWidth(); }
    int PictureHeight() const { return Cylinder.GetHeight(); }

    bool MouseInside = false;
    unsigned NormalMarker = 0;
    unsigned SelectedMarker = 0;
    bool EnableMouseEvent = false;
    std::string SlotFile0;
    std::string SlotFile1;
    bool MeshShown = false;
    TMouseWheelEvent OnMouseWhell;
    bool GLReady = false;
    double Position = 0.0;
    CTriangulation Triangulation;
    double ScrollFractionX = 0.5, ScrollFractionY = 0.5;
    double OverflowX = 0, OverflowY = 0;
    double OriginX = 0, OriginY = 0;
    std::int32_t PanX = 0, PanY = 0;
    std::int32_t Mode = kModeNone;
    bool Active = false;
    QTimer* BlinkTimer = nullptr;
    int BlinkTag = 0;  // the blink timer's Tag: the blink phase
    std::int32_t ScrollX = 50, ScrollY = 50;
    std::int32_t VisibleX = 0, VisibleY = 0;
    bool NeedScrollX = false, NeedScrollY = false;
    float ZoomPercent = 100.0f;
    double Zoom = 1.0;
    std::array<std::int32_t, 30> ZoomList{};
    MLine Line;
    std::int32_t MovePoint = -1;
    std::int32_t SelectPoint = -1;
    CCylinder Cylinder;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void DrawPoint();
    // Draws the unit square onto the window rectangle (x, y, w, h) given in
    // view pixels from the bottom-left corner, through the whole window's
    // viewport, so any zoom draws at its true scale.
    void SetPictureProjection(double x, double y, double w, double h);
    void GLViewport(int x, int y, int w, int h);
    void DrawScene();

private:
    bool InPaint = false;
};

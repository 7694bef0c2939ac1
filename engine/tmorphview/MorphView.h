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
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Mpoint.h"
#include "engine/Triangulation.h"
#include "engine/tmorphview/OpenGLPanel.h"

class TMorphView;
class OffscreenFrame;

// What a press in a picture view did to the view's own points; the view's
// OnMouseDown handlers read it from TMorphView::LastPress.
enum class PressAction {
    None,      // nothing changed (off the picture, an empty right click, ...)
    Added,     // a point was appended at index Index
    PickedUp,  // point Index is now carried
    PutDown,   // the carried point Index was put down
    Deleted,   // point Index was deleted
};
struct PressOutcome {
    PressAction Action = PressAction::None;
    std::int32_t Index = kNoPoint;
};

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
    // Scroll fractions, overflow, origin, visible shares and the need for
    // scroll bars from the zoom, the scroll positions and the sizes.
    void UpdateScrollState();
    void ShowMesh(bool);
    // The blink timer's tick: the blink phase changes, and the view repaints
    // when that changes what it shows (a selected point's marker in sight).
    void OnTimer1(TObject* Sender);
    // Whether the selected point's marker is drawn blinking and lies in the
    // window, so that the blink phase shows.
    bool BlinkShows() const;
    // The side of a point's marker square, in window pixels.
    static constexpr int kMarkerSide = 8;
    // The bottom-left corner of point index's marker square, in window
    // pixels from the view's bottom-left corner.
    TPoint MarkerCorner(std::size_t index) const;

    // While one is held, Paint draws the view on screen at most once per
    // interval and remembers a paint it leaves out; that one is made when
    // the throttle ends. The export holds one on the result view: its frames
    // are rendered off screen, and the screen only shows how far it got.
    class PaintThrottle {
    public:
        PaintThrottle(TMorphView& view, std::chrono::milliseconds interval);
        ~PaintThrottle();
        PaintThrottle(const PaintThrottle&) = delete;
        PaintThrottle& operator=(const PaintThrottle&) = delete;

    private:
        TMorphView& View;
    };
    void InitClose();

    // ---- pictures (loading, crop and colour edits)
    // Imports a picture into a slot: the slot's edits are cleared, the corners
    // go to the new size and the anchor points are scaled to it. False, with
    // the view and slot unchanged, when the picture cannot be read.
    bool InitFile1(const std::string& path, int slot);
    // The same with a picture already loaded into a slot of its own (see
    // CImage::LoadPicture), so that a caller filling several views can load
    // every one first and change none when one fails. False only for a slot
    // the view does not have.
    bool InitFile1(const std::string& path, int slot, CImage&& loaded);
    // Loads a project's picture into a slot with the view's own edits; the
    // corners are set to the picture's size. False, unchanged, on failure.
    bool InitFile(const std::string& path, int slot);
    // The same with a picture already loaded into a slot of its own.
    bool InitFile(const std::string& path, int slot, CImage&& loaded);
    bool LoadImageA(const std::string& path, int slot);
    // A new crop for a picture view: the points follow the crop origin and
    // points outside the new crop are erased here and in the partner.
    void SetCrop(int slot, MAdjust a, MLine& partner);
    void SetCrop(int slot, MAdjust a, bool paint);
    void SetCrop(int slot, MAdjust a) { SetCrop(slot, std::move(a), true); }
    void SetAdjust(int slot, MAdjust a);
    void SetFile();
    void OnInitialUpdate(const std::string& FileName);
    void LoadPointText();
    void DestroyGL() {}

    // ---- frames
    // Renders the view's range at Position into the bitmap, at its size.
    bool SaveBitmap(TBitmap& bitmap);
    // Renders the frame at the output size and writes it in the format the
    // extension names (.bmp .gif .jpg/.jpeg .png .tif/.tiff, any case). False,
    // with the reason in error, when nothing was written.
    bool SaveFile(const std::string& name, std::string* error = nullptr);

    // ---- point editing
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    PressOutcome DownFuc(TMouseButton Button, int X, int Y);
    void MoveFuc(int X, int Y);
    void SimeDown(TMouseButton Button, double X, double Y);
    bool PickPoint(const MPoint& A, const MPoint& B) const;
    void CheckPoint(const MPoint& Position, const MLine& line, int& Index) const;
    void DelPoint(int Index);
    bool checkEdge(int X, int Y) const;
    MPoint TransToSource(int X, int Y) const;
    // What the last press did (set before OnMouseDown fires).
    PressOutcome LastPress;
    // Ends carrying a point (the point stays where it is).
    void DropCarriedPoint();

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
    void DrawScene();
    // Window messages the view handles before its own mouse methods.
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void WheelStep(int delta, const TPoint& screenPos);
    void ShowToolCursor(int index);
    void ShowDefaultCursor();

private:
    bool InPaint = false;
    // The paint throttle: no throttle while the interval is 0.
    std::chrono::milliseconds PaintInterval{0};
    std::chrono::steady_clock::time_point LastPaint;
    bool PaintedSinceThrottle = false;
    bool PaintLeftOut = false;
    // The off-screen frame SaveBitmap draws into, kept between calls: making
    // one costs far more than drawing a frame.
    std::unique_ptr<OffscreenFrame> Frame;
};

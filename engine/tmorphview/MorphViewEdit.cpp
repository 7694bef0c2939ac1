// The morph view's mouse: the window messages it handles itself (mouse
// entering and leaving, the wheel, the pan tool), the tool cursors, and
// point editing in a picture view (add, pick up, carry, put down, delete).
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "engine/tmorphview/Cursors.h"
#include "engine/tmorphview/MorphView.h"

namespace {

// Folds Qt's modifier keys and the buttons held during the event into one TShiftState bit set, one
// bit per flag, so any combination passes through.
TShiftState ShiftStateOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Reports only left, right and middle; for any other button it returns false, and mousePressEvent
// then drops the press, so MouseDown never sees it.
bool ButtonOf(const QMouseEvent* e, TMouseButton& button) {
    switch (e->button()) {
        case Qt::LeftButton: button = mbLeft; return true;
        case Qt::RightButton: button = mbRight; return true;
        case Qt::MiddleButton: button = mbMiddle; return true;
        default: return false;
    }
}

// How far a partner's normalised position may stray past 0..1 through
// rounding at the picture's very edge and still be taken as the edge.
constexpr double kEdgeSlack = 1e-4;

}  // namespace

void TMorphView::ShowToolCursor(int index) { SetScreenToolCursor(index); }

void TMorphView::ShowDefaultCursor() { SetScreenDefaultCursor(); }

// ---- window messages

bool TMorphView::event(QEvent* e) {
    // Enter and Leave are acted on only once GL is ready. Entering gives the view wheel focus,
    // which WheelStep checks before zooming; leaving sets NoFocus, so later wheel turns are
    // ignored.
    if (GLReady) {
        if (e->type() == QEvent::Enter) {
            MouseInside = true;
            Active = true;
            setFocusPolicy(Qt::WheelFocus);
            setFocus(Qt::MouseFocusReason);
        } else if (e->type() == QEvent::Leave) {
            MouseInside = false;
            Active = false;
            setFocusPolicy(Qt::NoFocus);
            ShowDefaultCursor();
        }
    }
    // Every event still reaches the panel's own handling, whether or not it was acted on above.
    return TOpenGLPanel::event(e);
}

void TMorphView::mousePressEvent(QMouseEvent* e) {
    TMouseButton button;
    if (!ButtonOf(e, button)) return;
    const QPoint p = e->position().toPoint();
    // A left press in pan mode records the press point as the pan anchor. By the time MouseDown
    // runs, Mode is already kModePanning, so its own pan start does not repeat for this press.
    if (GLReady && button == mbLeft && Mode == kModePan) {
        Mode = kModePanning;
        PanX = p.x();
        PanY = p.y();
        setCursor(ToolCursor(5));
    }
    MouseDown(button, ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
}

// A double click counts as a second press, so a fast second click still adds or picks up a point.
void TMorphView::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void TMorphView::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left release after GL is ready has any effect; right and middle releases do nothing
    // here.
    if (!GLReady || e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (Mode == kModePanning) {
        Mode = kModePan;
        ShowToolCursor(6);
    }
    // Both edges are inclusive: x equal to width() counts as inside. A drag that ends outside the
    // view leaves it inactive and without wheel focus, even when no Leave arrives.
    const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() <= width() && p.y() <= height();
    Active = inside;
    setFocusPolicy(inside ? Qt::WheelFocus : Qt::NoFocus);
    if (inside) setFocus(Qt::MouseFocusReason);
}

void TMorphView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (GLReady) {
        if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height()) {
            setFocusPolicy(Qt::NoFocus);
            Active = false;
            ShowDefaultCursor();
        } else {
            setFocusPolicy(Qt::WheelFocus);
            Active = true;
            // Focus is requested only when it is missing, so a stream of moves does not raise
            // repeated focus changes.
            if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        }
    }
    // MouseMove is called even before GL is ready; only the focus bookkeeping above waits for it.
    MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
}

void TMorphView::wheelEvent(QWheelEvent* e) {
    // Only the vertical angle counts. A horizontal-only scroll has y 0 and is left unaccepted, so
    // Qt passes it on to the parent.
    const int d = e->angleDelta().y();
    if (d == 0) return;
    const QPoint g = e->globalPosition().toPoint();
    WheelStep(d, TPoint(g.x(), g.y()));
    e->accept();
}

// One wheel step: only while the mouse is inside the view (its tab stop on);
// turning the wheel towards the user (d < 0) zooms in.
void TMorphView::WheelStep(int d, const TPoint& screenPos) {
    // focusPolicy doubles as the mouse-inside test, because Leave and moves outside the view set
    // NoFocus.
    if (!GLReady || focusPolicy() == Qt::NoFocus) return;
    // Only the sign of d reaches the zoom, not its size, so a small high-resolution delta zooms as
    // far as a full notch.
    SetViewSmall2(0, d < 0);
    if (OnMouseWhell) {
        bool handled = false;
        // The handler gets only -1 or 1. handled is a local that is never read, so the handler
        // cannot undo a zoom that has already happened.
        OnMouseWhell(this, 0, d < 0 ? -1 : 1, screenPos, handled);
    }
}

// ---- conversions and tests

MPoint TMorphView::TransToSource(int X, int Y) const {
    // A zoom that is not positive is treated as 1, so the division below never divides by zero or
    // flips sign.
    const double z = Zoom > 0 ? Zoom : 1.0;
    // l is the left scroll offset in screen pixels. Example: picture 800 wide, zoom 2, view 1000
    // wide, fraction 0.5 gives (1600-1000)*0.5 = 300, so screen x 100 maps to (100+300)/2 = 200
    // picture pixels.
    const float l = float((PictureWidth() * z - width()) * ScrollFractionX);
    // The vertical fraction is inverted: ScrollFractionY 1 gives a top offset of 0.
    const float t = float((PictureHeight() * z - height()) * (1 - ScrollFractionY));
    return MPoint(float((X + l) / z), float((Y + t) / z));
}

bool TMorphView::checkEdge(int X, int Y) const {
    const double z = Zoom > 0 ? Zoom : 1.0;
    const double px = (X + GetLeft()) / z, py = (Y + GetTop()) / z;
    // All bounds are inclusive, so a press exactly on the picture's right or bottom edge still
    // counts.
    return px >= 0 && px <= PictureWidth() && py >= 0 && py <= PictureHeight();
}

bool TMorphView::PickPoint(const MPoint& A, const MPoint& B) const {
    const double z = Zoom > 0 ? Zoom : 1.0;
    // The half-width of the pick box in picture pixels is (4/z + 1.5)/2. At zoom 1 that is 2.75;
    // at zoom 4 it is 1.25, which stays about two screen pixels plus a margin.
    const float e = float(float(4 / z + 1.5) * 0.5);
    return B.X >= A.X - e && B.X <= A.X + e && B.Y >= A.Y - e && B.Y <= A.Y + e;
}

void TMorphView::CheckPoint(const MPoint& Position, const MLine& line, int& Index) const {
    const MPoint q = TransToSource(int(Position.X), int(Position.Y));
    // Indices 0 to 3 hold the picture corners and are never picked. The first hit in index order
    // wins, so among overlapping points the earliest one is taken. Index is left as it was when
    // nothing is hit, so callers preset -1.
    for (std::size_t i = 4; i < line.Points.size(); ++i) {
        if (PickPoint(line.Points[i], q)) {
            Index = int(i);
            return;
        }
    }
}

void TMorphView::DelPoint(int Index) {
    // Corners and out-of-range indices are ignored without notice.
    if (Index < 4 || Index >= int(Line.Points.size())) return;
    Line.Points.erase(Line.Points.begin() + Index);
    // The erase shifts later indices down by one, so the selection is cleared and any carried
    // point is dropped.
    SelectPoint = -1;
    DropCarriedPoint();
}

void TMorphView::DropCarriedPoint() {
    // MovePoint 1 means a point is being carried by the pointer; any other value means none is.
    if (MovePoint == 1) {
        MovePoint = -1;
        SelectPoint = -1;
    }
}

// ---- presses

void TMorphView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The outcome is reset on every press, so a press that changes nothing reports the default.
    LastPress = PressOutcome();
    if (Mode == kModePan) {
        // Any button starts panning from where it was pressed.
        Mode = kModePanning;
        PanX = X;
        PanY = Y;
        ShowToolCursor(5);
    }
    // The zoom-in tool zooms in with the left button and out with the right; the zoom-out tool
    // swaps them. Both go through WheelStep, so they are ignored while the view lacks wheel focus.
    if ((Mode == kModeZoomIn && Button == mbLeft) || (Mode == kModeZoomOut && Button == mbRight)) {
        const QPoint g = mapToGlobal(QPoint(X, Y));
        WheelStep(-1, TPoint(g.x(), g.y()));
    } else if ((Mode == kModeZoomOut && Button == mbLeft) || (Mode == kModeZoomIn && Button == mbRight)) {
        const QPoint g = mapToGlobal(QPoint(X, Y));
        WheelStep(1, TPoint(g.x(), g.y()));
    }
    // This switch gates only point editing; panning and zooming above have already happened.
    if (!EnableMouseEvent) return;
    if (Mode == kModeAddPoint) {
        LastPress = DownFuc(Button, X, Y);
        if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
    } else if (Mode == kModeDeletePoint) {
        // In the delete tool every button acts as the right button, which DownFuc treats as
        // delete.
        LastPress = DownFuc(mbRight, X, Y);
        if (OnMouseDown) OnMouseDown(this, mbRight, Shift, X, Y);
    }
}

PressOutcome TMorphView::DownFuc(TMouseButton Button, int X, int Y) {
    PressOutcome out;
    if (!checkEdge(X, Y)) return out;
    const MPoint here{float(X), float(Y)};
    // The right button deletes the point under the pointer unless one is being carried.
    // SelectPoint is set after DelPoint has cleared it, so it holds the erased index.
    if (Button == mbRight && MovePoint != 1) {
        int i = -1;
        CheckPoint(here, Line, i);
        if (i >= 4) {
            DelPoint(i);
            RefreshTriangleList();
            SelectPoint = i;
            out = {PressAction::Deleted, i};
        }
    } else if (Button == mbLeft && MovePoint == 1) {
        if (SelectPoint >= 4 && SelectPoint < int(Line.Points.size())) {
            Line.Points[std::size_t(SelectPoint)] = TransToSource(X, Y);
            out = {PressAction::PutDown, SelectPoint};
        }
        MovePoint = -1;
        Paint();
    } else if (Button == mbLeft) {
        int i = -1;
        CheckPoint(here, Line, i);
        if (i >= 4) {
            SelectPoint = i;
            MovePoint = 1;
            out = {PressAction::PickedUp, i};
        } else {
            Line.Points.push_back(TransToSource(X, Y));
            out = {PressAction::Added, int(Line.Points.size()) - 1};
        }
        RefreshTriangleList();
        Paint();
    }
    return out;
}

// ---- moves

void TMorphView::MouseMove(TShiftState Shift, int X, int Y) {
    if (!EnableMouseEvent) {
        // Mode values 1, 2, 5 and 6 map to the cursor of the same number. 0, 3, 4 and any
        // out-of-range mode get the default cursor and no OnMouseMove call.
        const int cursors[7] = {-1, 1, 2, -1, -1, 5, 6};
        const int c = (Mode >= 0 && Mode <= 6) ? cursors[Mode] : -1;
        if (c < 0) {
            ShowDefaultCursor();
            return;
        }
        ShowToolCursor(c);
        if (OnMouseMove) OnMouseMove(this, mbLeft, Shift, X, Y);
        return;
    }
    // Outside the widget or off the picture, only the cursor is reset; no handler runs.
    if (X < 0 || X > width() || Y < 0 || Y > height() || !checkEdge(X, Y)) {
        ShowDefaultCursor();
        return;
    }
    switch (Mode) {
        // kModeNone only breaks out of the switch, so it still reaches the hover and carry code
        // below. The zoom modes return without calling the handler.
        case kModeNone: ShowDefaultCursor(); break;
        case kModeZoomIn: ShowToolCursor(1); return;
        case kModeZoomOut: ShowToolCursor(2); return;
        case kModePanning:
        case kModePan:
            ShowToolCursor(Mode == kModePanning ? 5 : 6);
            if (OnMouseMove) OnMouseMove(this, mbLeft, Shift, X, Y);
            return;
        default: break;
    }
    // MouseInside changes only on Enter and Leave, so moves that arrive while it is false do no
    // editing.
    if (MouseInside) {
        MoveFuc(X, Y);
        if (OnMouseMove) OnMouseMove(this, mbLeft, Shift, X, Y);
    } else {
        ShowDefaultCursor();
    }
}

void TMorphView::MoveFuc(int X, int Y) {
    // While carrying, the point follows the pointer and the triangles are rebuilt on every move.
    // If the index has become invalid, the carry is dropped.
    if (MovePoint == 1) {
        if (SelectPoint >= 4 && SelectPoint < int(Line.Points.size())) {
            Line.Points[std::size_t(SelectPoint)] = TransToSource(X, Y);
            RefreshTriangleList();
        } else {
            DropCarriedPoint();
        }
        ShowToolCursor(0);
        Paint();
        return;
    }
    int i = -1;
    CheckPoint(MPoint(float(X), float(Y)), Line, i);
    // When not carrying, SelectPoint follows the hover: it is the hit index, or -1. Over a point
    // the cursor is 0, except in delete mode. Away from points it is 3 in add mode and 4 in delete
    // mode; other modes keep the current cursor.
    SelectPoint = i;
    if (i >= 4) {
        if (Mode != kModeDeletePoint) ShowToolCursor(0);
    } else if (Mode == kModeAddPoint) {
        ShowToolCursor(3);
    } else if (Mode == kModeDeletePoint) {
        ShowToolCursor(4);
    }
    Paint();
}

// A partner's point, given in normalised picture coordinates (0 at the left
// and bottom edges, 1 at the right and top), added on whole pixels. Values a
// hair outside 0..1 (rounding at the very edge) count as the edge.
void TMorphView::SimeDown(TMouseButton Button, double X, double Y) {
    // Any NaN makes every comparison false, so it is rejected here as well.
    if (!(X >= -kEdgeSlack && X <= 1 + kEdgeSlack && Y >= -kEdgeSlack && Y <= 1 + kEdgeSlack)) return;
    if (Button != mbLeft) return;
    X = std::clamp(X, 0.0, 1.0);
    Y = std::clamp(Y, 0.0, 1.0);
    const int pw = PictureWidth(), ph = PictureHeight();
    // The Y axis is flipped and truncated, and no scroll or zoom applies. Example: a 640 x 480
    // picture with X 0.5 and Y 0.25 gives (320, 480-120 = 360).
    Line.Points.emplace_back(int(std::trunc(pw * X)), int(std::trunc(ph - ph * Y)));
    RefreshTriangleList();
    Paint();
}

// Zoom and scrolling: the zoom lists, the scroll bars, the wheel and panning,
// mirrored between the views by the two mirror boxes.
#include "app/Unit1.h"

#include <QApplication>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>

#include "platform/core/Numbers.h"
#include "platform/core/SysUtils.h"

namespace {

// The scroll bars' page: the visible share in per cent, bounded so that the
// bar's maximum (page + 99) stays a sensible whole number.
int SafePage(int visible) { return std::max(0, std::min(visible, 1 << 20)); }

// Swaps a view's wheel event for the life of the guard.
class WheelSwap {
public:
    WheelSwap(TMorphView* v, TMouseWheelEvent e) : View(v), Saved(std::move(v->OnMouseWhell)) {
        View->OnMouseWhell = std::move(e);
    }
    ~WheelSwap() { View->OnMouseWhell = std::move(Saved); }
    WheelSwap(const WheelSwap&) = delete;
    WheelSwap& operator=(const WheelSwap&) = delete;

private:
    TMorphView* View;
    TMouseWheelEvent Saved;
};


}  // namespace

// ---------------------------------------------------------------- zoom and scroll mirroring

// The views a change in a view is mirrored to, in order: between the two
// pictures while LeftRight is checked, between the result and the pictures
// while TopBottom is checked.
std::vector<ViewId> TForm1::Mirrors(ViewId view) const {
    std::vector<ViewId> to;
    const bool leftRight = LeftRight->Checked(), topBottom = TopBottom->Checked();
    switch (view) {
        case ViewId::Picture1:
            if (leftRight) to.push_back(ViewId::Picture2);
            if (topBottom) to.push_back(ViewId::Result);
            break;
        case ViewId::Picture2:
            if (leftRight) to.push_back(ViewId::Picture1);
            if (topBottom) to.push_back(ViewId::Result);
            break;
        case ViewId::Result:
            if (topBottom) to.insert(to.end(), {ViewId::Picture1, ViewId::Picture2});
            break;
    }
    return to;
}

// One scroll unit per pixel of mouse travel, carried over to the mirrored
// views with their bars' handlers detached.
void TForm1::Pan(ViewId view, int X, int Y) {
    const ViewControls c = Controls(view);
    const std::int64_t dx = std::int64_t(X) - c.View->PanX, dy = std::int64_t(Y) - c.View->PanY;
    const int sx = int(std::clamp<std::int64_t>(c.HBar->Position() + dx, 0, 100));
    const int sy = int(std::clamp<std::int64_t>(c.VBar->Position() + dy, 0, 100));
    std::vector<ViewId> views = Mirrors(view);
    views.insert(views.begin(), view);
    for (ViewId v : views) {
        const ViewControls m = Controls(v);
        EventDetach<TNotifyEvent> h(m.HBar->OnChange), w(m.VBar->OnChange);
        m.HBar->SetPosition(sx);
        m.VBar->SetPosition(sy);
        m.View->ScrollX = sx;
        m.View->ScrollY = sy;
        m.View->Paint();
    }
}

void TForm1::SyncBars(ViewId view) {
    const ViewControls c = Controls(view);
    EventDetach<TNotifyEvent> h(c.HBar->OnChange), v(c.VBar->OnChange);
    c.HBar->setVisible(c.View->NeedScrollX);
    c.VBar->setVisible(c.View->NeedScrollY);
    // The range first: a position is clamped to the range the bar has.
    const int px = SafePage(c.View->VisibleX), py = SafePage(c.View->VisibleY);
    c.HBar->SetMax(px + 99);
    c.VBar->SetMax(py + 99);
    c.HBar->SetPageSize(px);
    c.VBar->SetPageSize(py);
    c.HBar->SetPosition(c.View->ScrollX);
    c.VBar->SetPosition(c.View->ScrollY);
}

void TForm1::ZoomListChange(ViewId view) {
    const ViewControls c = Controls(view);
    {
        EventDetach<TNotifyEvent> h(c.HBar->OnChange), v(c.VBar->OnChange);
        c.View->SetView(c.Zoom->ItemIndex());
    }
    SyncBars(view);
    const int entry = c.Zoom->ItemIndex();
    for (ViewId m : Mirrors(view)) Controls(m).Zoom->SetItemIndex(entry);
}

void TForm1::ComboBox1Change(TObject*) { ZoomListChange(ViewId::Picture1); }
void TForm1::ComboBox2Change(TObject*) { ZoomListChange(ViewId::Picture2); }
void TForm1::ComboBox3Change(TObject*) { ZoomListChange(ViewId::Result); }

void TForm1::ScrollBarChange(ViewId view, bool horizontal) {
    const ViewControls c = Controls(view);
    const int p = (horizontal ? c.HBar : c.VBar)->Position();
    (horizontal ? c.View->ScrollX : c.View->ScrollY) = p;
    c.View->Paint();
    for (ViewId v : Mirrors(view)) {
        const ViewControls m = Controls(v);
        (horizontal ? m.HBar : m.VBar)->SetPosition(p);
    }
}

// A view's bars and zoom text brought in line with the view; nothing is
// mirrored.
void TForm1::SyncViewBars(ViewId view) {
    SyncBars(view);
    const ViewControls c = Controls(view);
    EventDetach<TNotifyEvent> off(c.Zoom->OnChange);
    c.Zoom->SetText(IntToStr(TruncToInt(c.View->Zoom * 100)) + "%");
}

void TForm1::SyncMorphView1Bars(TObject*, TShiftState, int, const TPoint&, bool&) { SyncViewBars(ViewId::Result); }
void TForm1::SyncMorphView2Bars(TObject*, TShiftState, int, const TPoint&, bool&) { SyncViewBars(ViewId::Picture1); }
void TForm1::SyncMorphView3Bars(TObject*, TShiftState, int, const TPoint&, bool&) { SyncViewBars(ViewId::Picture2); }

// A wheel step sent to one view: its own bar synchronisation stands in for
// its wheel event, so it zooms one step and forwards nothing.
void TForm1::SendWheel(ViewId view, int direction) {
    TMorphView* v = Controls(view).View;
    v->setFocusPolicy(Qt::WheelFocus);  // its tab stop
    WheelSwap swap(v, [this, view](TObject*, TShiftState, int, const TPoint&, bool&) { SyncViewBars(view); });
    QWheelEvent wheel(QPointF(0, 0), QPointF(0, 0), QPoint(), QPoint(0, direction > 0 ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &wheel);
}

// A wheel step over a view: its bars and zoom text follow; turned over this
// view (not forwarded to it), the mirrored views zoom one step too.
void TForm1::ViewWheel(ViewId view, int direction) {
    SyncViewBars(view);
    if (!Controls(view).View->Active) return;
    for (ViewId m : Mirrors(view)) SendWheel(m, direction);
}

void TForm1::MorphView1MouseWhell(TObject*, TShiftState, int d, const TPoint&, bool&) { ViewWheel(ViewId::Result, d); }
void TForm1::MorphView2MouseWhell(TObject*, TShiftState, int d, const TPoint&, bool&) { ViewWheel(ViewId::Picture1, d); }
void TForm1::MorphView3MouseWhell(TObject*, TShiftState, int d, const TPoint&, bool&) { ViewWheel(ViewId::Picture2, d); }

// Zoom and scrolling: the zoom lists, the scroll bars, the wheel and panning,
// mirrored between the views by the two mirror boxes.
#include "app/Unit1.h"

#include <QApplication>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>

#include "platform/core/SysUtils.h"

namespace {

// A whole number from a double that may be out of range, infinite or not a
// number (no picture yet: zero sizes).
int SafeTrunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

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

// One scroll unit per pixel of mouse travel, carried over to the mirrored
// views with their bars' handlers detached.
void TForm1::Pan(int view, int X, int Y) {
    const ViewControls c = Controls(view);
    const std::int64_t dx = std::int64_t(X) - c.View->PanX, dy = std::int64_t(Y) - c.View->PanY;
    const int sx = int(std::clamp<std::int64_t>(c.HBar->Position() + dx, 0, 100));
    const int sy = int(std::clamp<std::int64_t>(c.VBar->Position() + dy, 0, 100));
    std::vector<int> views{view};
    if (view == 2 || view == 3) {
        if (LeftRight->Checked()) views.push_back(view == 2 ? 3 : 2);
        if (TopBottom->Checked()) views.push_back(1);
    } else if (TopBottom->Checked()) {
        views.push_back(2);
        views.push_back(3);
    }
    for (int v : views) {
        const ViewControls m = Controls(v);
        EventDetach<TNotifyEvent> h(m.HBar->OnChange), w(m.VBar->OnChange);
        m.HBar->SetPosition(sx);
        m.VBar->SetPosition(sy);
        m.View->ScrollX = sx;
        m.View->ScrollY = sy;
        m.View->Paint();
    }
}
void TForm1::SyncBars(int view) {
    const ViewControls c = Controls(view);
    EventDetach<TNotifyEvent> h(c.HBar->OnChange), v(c.VBar->OnChange);
    c.HBar->setVisible(c.View->NeedScrollX);
    c.VBar->setVisible(c.View->NeedScrollY);
    c.HBar->SetPosition(c.View->ScrollX);
    c.VBar->SetPosition(c.View->ScrollY);
    const int px = SafePage(c.View->VisibleX), py = SafePage(c.View->VisibleY);
    c.HBar->SetMax(px + 99);
    c.VBar->SetMax(py + 99);
    c.HBar->SetPageSize(px);
    c.VBar->SetPageSize(py);
}

void TForm1::ZoomListChange(int view) {
    const ViewControls c = Controls(view);
    {
        EventDetach<TNotifyEvent> h(c.HBar->OnChange), v(c.VBar->OnChange);
        c.View->SetView(c.Zoom->ItemIndex());
    }
    SyncBars(view);
    const int entry = c.Zoom->ItemIndex();
    if (view == 2 || view == 3) {
        if (LeftRight->Checked()) Controls(view == 2 ? 3 : 2).Zoom->SetItemIndex(entry);
        if (TopBottom->Checked()) ComboBox3->SetItemIndex(entry);
    } else if (TopBottom->Checked()) {
        ComboBox1->SetItemIndex(entry);
        ComboBox2->SetItemIndex(entry);
    }
}

void TForm1::ComboBox1Change(TObject*) { ZoomListChange(2); }
void TForm1::ComboBox2Change(TObject*) { ZoomListChange(3); }
void TForm1::ComboBox3Change(TObject*) { ZoomListChange(1); }

void TForm1::ScrollBarChange(int bar) {
    // Bars 1 and 2 belong to picture 1, 3 and 4 to picture 2, 5 and 6 to
    // the result; odd bars are horizontal.
    const int view = bar <= 2 ? 2 : bar <= 4 ? 3 : 1;
    const bool horizontal = bar % 2 == 1;
    const ViewControls c = Controls(view);
    const int p = (horizontal ? c.HBar : c.VBar)->Position();
    (horizontal ? c.View->ScrollX : c.View->ScrollY) = p;
    c.View->Paint();
    auto mirror = [&](int v) {
        const ViewControls m = Controls(v);
        (horizontal ? m.HBar : m.VBar)->SetPosition(p);
    };
    if (view == 2 || view == 3) {
        if (LeftRight->Checked()) mirror(view == 2 ? 3 : 2);
        if (TopBottom->Checked()) mirror(1);
    } else if (TopBottom->Checked()) {
        mirror(2);
        mirror(3);
    }
}

void TForm1::SyncMorphView1Bars(TObject*, TShiftState, int, const TPoint&, bool&) {
    SyncBars(1);
    const ViewControls c = Controls(1);
    EventDetach<TNotifyEvent> off(c.Zoom->OnChange);
    c.Zoom->SetText(IntToStr(SafeTrunc(c.View->Zoom * 100)) + "%");
}

void TForm1::SyncMorphView2Bars(TObject*, TShiftState, int, const TPoint&, bool&) {
    SyncBars(2);
    const ViewControls c = Controls(2);
    EventDetach<TNotifyEvent> off(c.Zoom->OnChange);
    c.Zoom->SetText(IntToStr(SafeTrunc(c.View->Zoom * 100)) + "%");
}

void TForm1::SyncMorphView3Bars(TObject*, TShiftState, int, const TPoint&, bool&) {
    SyncBars(3);
    const ViewControls c = Controls(3);
    EventDetach<TNotifyEvent> off(c.Zoom->OnChange);
    c.Zoom->SetText(IntToStr(SafeTrunc(c.View->Zoom * 100)) + "%");
}

// A wheel step sent to one view: its own bar synchronisation stands in for
// its wheel event, so it zooms one step and forwards nothing.
void TForm1::SendWheel(int view, int direction) {
    using namespace std::placeholders;
    TMorphView* v = Controls(view).View;
    TMouseWheelEvent sync = view == 1   ? std::bind(&TForm1::SyncMorphView1Bars, this, _1, _2, _3, _4, _5)
                            : view == 2 ? std::bind(&TForm1::SyncMorphView2Bars, this, _1, _2, _3, _4, _5)
                                        : std::bind(&TForm1::SyncMorphView3Bars, this, _1, _2, _3, _4, _5);
    v->setFocusPolicy(Qt::WheelFocus);  // its tab stop
    WheelSwap swap(v, std::move(sync));
    QWheelEvent wheel(QPointF(0, 0), QPointF(0, 0), QPoint(), QPoint(0, direction > 0 ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &wheel);
}

void TForm1::MorphView1MouseWhell(TObject* s, TShiftState sh, int d, const TPoint& p, bool& h) {
    SyncMorphView1Bars(s, sh, d, p, h);
    if (!MorphView1->Active) return;
    if (TopBottom->Checked()) {
        SendWheel(2, d);
        SendWheel(3, d);
    }
}

void TForm1::MorphView2MouseWhell(TObject* s, TShiftState sh, int d, const TPoint& p, bool& h) {
    SyncMorphView2Bars(s, sh, d, p, h);
    if (!MorphView2->Active) return;
    if (LeftRight->Checked()) SendWheel(3, d);
    if (TopBottom->Checked()) SendWheel(1, d);
}

void TForm1::MorphView3MouseWhell(TObject* s, TShiftState sh, int d, const TPoint& p, bool& h) {
    SyncMorphView3Bars(s, sh, d, p, h);
    if (!MorphView3->Active) return;
    if (LeftRight->Checked()) SendWheel(2, d);
    if (TopBottom->Checked()) SendWheel(1, d);
}

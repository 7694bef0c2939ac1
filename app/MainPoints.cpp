// Point editing across the two pictures: a point added, carried or deleted
// in one picture is followed in the other.
#include "app/Unit1.h"

#include <QMouseEvent>
#include <algorithm>

#include "platform/core/Dialogs.h"

// ---------------------------------------------------------------- point editing

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Showing or hiding a scroll bar resizes its view, which can change
    // whether the bars are needed: once the view has its new size, it is
    // drawn and its bars are brought in line again (nothing is mirrored).
    if (event->type() == QEvent::Resize && (watched == MorphView1 || watched == MorphView2 || watched == MorphView3)) {
        const ViewId view = ViewOf(static_cast<TMorphView*>(watched));
        QMetaObject::invokeMethod(
            this,
            [this, view] {
                Guarded([this, view] {
                    Controls(view).View->Paint();
                    SyncBars(view);
                });
            },
            Qt::QueuedConnection);
    }
    if (watched == MorphView2 || watched == MorphView3) {
        bool refuse = false;
        Guarded([&] { refuse = RefusePress(static_cast<TMorphView*>(watched), event); });
        if (refuse) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::RefusePress(TMorphView* view, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
    // A disabled view gets no mouse messages at all.
    if (!view->isEnabled()) return false;
    if (view->Mode != kModeAddPoint && view->Mode != kModeDeletePoint) return false;
    const bool first = view == MorphView2;
    if (!(first ? ImageFile2 : ImageFile1).empty()) return false;
    ShowMessage(first ? kRefusePicture2Text : kRefusePicture1Text);
    return true;
}

void TForm1::MorphView2MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    PictureMouseDown(MorphView2, MorphView3, Button, X, Y);
}

void TForm1::MorphView3MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    PictureMouseDown(MorphView3, MorphView2, Button, X, Y);
}

// The view has edited its own points and reports in LastPress what the press
// did; the partner follows that and nothing else, so a press that did
// nothing in this view (off the picture, on no point) never touches the
// partner.
void TForm1::PictureMouseDown(TMorphView* view, TMorphView* partner, TMouseButton Button, int X, int Y) {
    const PressOutcome out = view->LastPress;
    switch (out.Action) {
        case PressAction::Added: {
            // Indices of the partner change below: a point it carries is put
            // down where it stands first.
            partner->DropCarriedPoint();
            const float z = float(view->Zoom), l = float(view->GetLeft()), t = float(view->GetTop());
            const float w = float(view->Cylinder.GetWidth()), h = float(view->Cylinder.GetHeight());
            if (z > 0 && w > 0 && h > 0) {
                float nx = ((float(X) + l) / z) / w;
                float ny = 1.0f - ((float(Y) + t) / z) / h;
                // The view took the press as over its picture: the partner
                // must get its point, also where rounding at the very edge
                // strays a hair past 0 or 1.
                nx = std::clamp(nx, 0.0f, 1.0f);
                ny = std::clamp(ny, 0.0f, 1.0f);
                partner->SimeDown(mbLeft, nx, ny);
            }
            PushUndoSnapshot();
            break;
        }
        case PressAction::PutDown: PushUndoSnapshot(); break;
        case PressAction::Deleted:
            partner->DropCarriedPoint();
            partner->DelPoint(out.Index);
            view->SelectPoint = -1;
            partner->RefreshTriangleList();
            partner->Paint();
            PushUndoSnapshot();
            break;
        case PressAction::None:
            // A left click that changed nothing still records the state.
            if (Button == mbLeft && view->MovePoint == -1) PushUndoSnapshot();
            break;
        case PressAction::PickedUp: break;
    }
}

void TForm1::MorphView2MouseMove(TObject*, TMouseButton, TShiftState, int X, int Y) {
    PictureMouseMove(MorphView2, MorphView3, X, Y);
}

void TForm1::MorphView3MouseMove(TObject*, TMouseButton, TShiftState, int X, int Y) {
    PictureMouseMove(MorphView3, MorphView2, X, Y);
}

// Shows the partner of the point under the mouse (or of the carried point)
// as selected in the other picture. A partner that carries a point of its
// own keeps its selection: it names the point it carries.
void TForm1::PictureMouseMove(TMorphView* view, TMorphView* partner, int X, int Y) {
    const bool partnerCarries = partner->MovePoint == 1;
    if (view->MovePoint == -1) {
        int i = -1;
        view->CheckPoint(MPoint(float(X), float(Y)), view->Line, i);
        if (!partnerCarries) partner->SelectPoint = i;
        const bool on = view->SelectPoint != -1;
        for (TMorphView* v : {MorphView2, MorphView3}) {
            if (on && !v->BlinkTimer->isActive()) v->BlinkTimer->start();
            if (!on) v->BlinkTimer->stop();
        }
        partner->Paint();
    } else {
        if (!partnerCarries) partner->SelectPoint = view->SelectPoint;
        partner->Paint();
    }
    if (view->Mode == kModePanning) {
        Pan(ViewOf(view), X, Y);
        view->PanX = X;
        view->PanY = Y;
    }
}

void TForm1::MorphView1MouseMove(TObject*, TMouseButton, TShiftState, int X, int Y) {
    if (MorphView1->Mode != kModePanning) return;
    Pan(ViewId::Result, X, Y);
    MorphView1->PanX = X;
    MorphView1->PanY = Y;
}

/*
 * Keeps a canvas that the control owns and shows it without drawing in paintEvent. A resize sizes
 * the canvas, fills the newly exposed area with Color, and queues a redraw. Redraw runs OnDraw
 * under Guarded. Any change to the canvas calls update(), and paintEvent then wraps the canvas
 * bits in a QImage.
 */
#include "platform/qt/PictureControl.h"

#include <QMetaObject>
#include <QPainter>

#include "platform/qt/Controls.h"

TPictureControl::TPictureControl(QWidget* parent) : QWidget(parent), FCanvas(std::make_unique<TCanvas>()) {
    // Every change to the canvas schedules a repaint, whoever made it, so a drawing done outside
    // OnDraw shows too.
    FCanvas->OnChange = [this](TObject*) { update(); };
}

// The canvas goes first: whoever still draws on it sees it gone.
TPictureControl::~TPictureControl() { FCanvas.reset(); }

void TPictureControl::Invalidate() {
    // While a call is queued, further requests add nothing, so many invalidations produce a single
    // OnDraw.
    if (FPending) return;
    FPending = true;
    // Dropped by Qt when the control goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before drawing, so an Invalidate made from within OnDraw queues
            // one more pass instead of being lost.
            FPending = false;
            Redraw();
        },
        Qt::QueuedConnection);
}

void TPictureControl::Redraw() {
    Guarded([this] {
        if (OnDraw) OnDraw(*FCanvas, FCanvas->ClipRect());
    });
}

QImage TPictureControl::Picture() const {
    const TBitmap& bitmap = FCanvas->Bitmap();
    // The wrapping QImage shares the canvas's bits; copy() detaches it so the caller keeps a
    // picture that later drawing cannot change.
    if (bitmap.Empty()) return QImage();
    // The canvas's rows are 32-bit blue, green, red, alpha: Qt's RGB32.
    return QImage(bitmap.Bits().data(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(), QImage::Format_RGB32)
        .copy();
}

void TPictureControl::paintEvent(QPaintEvent*) {
    const TBitmap& bitmap = FCanvas->Bitmap();
    if (bitmap.Empty()) return;
    QPainter painter(this);
    painter.drawImage(0, 0,
                      QImage(bitmap.Bits().data(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                             QImage::Format_RGB32));
}

void TPictureControl::resizeEvent(QResizeEvent*) {
    const int oldWidth = FCanvas->Width(), oldHeight = FCanvas->Height();
    FCanvas->SetSize(width(), height());
    FCanvas->BrushColor = Color;
    // Only the strips beyond the old size are filled: going from 100 x 50 to 120 x 60 fills x
    // 100..120 over the full height, then y 50..60 over the full width.
    if (width() > oldWidth) FCanvas->FillRect(TRect(oldWidth, 0, width(), height()));
    if (height() > oldHeight) FCanvas->FillRect(TRect(0, oldHeight, width(), height()));
    Invalidate();
}

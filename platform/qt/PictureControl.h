// A control that shows a picture drawn by code on a canvas of its own. The
// drawing happens outside paintEvent: OnDraw is called when the control is
// invalidated or resized (queued to the event loop, once however often it
// was asked), and paintEvent only shows the canvas as a QImage. Whatever
// changes the canvas (OnDraw, or anyone holding it, such as an animation
// painter) makes the control repaint.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/core/Canvas.h"

class TPictureControl : public QWidget {
public:
    explicit TPictureControl(QWidget* parent = nullptr);
    ~TPictureControl() override;

    // Draws the picture on canvas within rect (the whole canvas).
    std::function<void(TCanvas& canvas, const TRect& rect)> OnDraw;
    // Fills the canvas where nothing has been drawn yet.
    TColor Color = clWhite;

    // Asks for OnDraw to run from the event loop.
    void Invalidate();
    TCanvas& Canvas() { return *FCanvas; }
    // What the control shows.
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Redraw();
    std::unique_ptr<TCanvas> FCanvas;
    bool FPending = false;
};

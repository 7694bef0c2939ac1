// Under a virtual X server: an animated GIF plays in a picture control with
// the event loop alone servicing its painter, the control can close while
// it plays, and a GIF goes through the system clipboard and comes back.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include "gif/GIFPainter.h"
#include "platform/qt/PictureControl.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtMainThread.h"

namespace {

// frames frames of 4 x 4 pixels, frame i one colour of its own, delay 3.
void MakeAnimation(TGIFImage& image, int frames) {
    for (int i = 0; i < frames; ++i) {
        auto* frame = new TGIFSubImage(&image);
        image.Add(frame);
        frame->DoSetBounds(0, 0, 4, 4);
        frame->ColorMap()->Add(RGBColor(std::uint8_t(60 * i), 90, 200));
        std::fill(frame->Data(), frame->Data() + 16, std::uint8_t(0));
        auto* gce = new TGIFGraphicControlExtension(frame);
        frame->Extensions()->Add(gce);
        gce->SetDelay(3);
    }
}

// Runs the event loop until done() or a generous bound; only the loop
// handles the painters' calls.
template <class Pred>
bool LoopUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

TEST(PictureControl, PlaysAnAnimationFromTheEventLoop) {
    InstallQtMainThreadQueue();
    TGIFImage image;
    MakeAnimation(image, 3);
    image.SetDrawOptions({goAsync, goAnimate});
    int frames = 0;
    image.OnAfterPaintFrame = [&](TObject*) { ++frames; };
    TPictureControl control;
    control.resize(4, 4);
    control.OnDraw = [&](TCanvas& canvas, const TRect& rect) { image.Draw(canvas, rect); };
    image.OnChange = [&](TObject*) { control.Invalidate(); };
    control.show();
    ASSERT_TRUE(LoopUntil([&] { return frames == 3 && TGIFPainter::LiveCount() == 0; }));
    ASSERT_TRUE(LoopUntil([&] { return control.Picture().pixel(1, 1) == qRgb(120, 90, 200); }))
        << "the last frame is shown";
}

TEST(PictureControl, ClosesWhilePlaying) {
    InstallQtMainThreadQueue();
    TGIFImage image;
    MakeAnimation(image, 3);
    image.SetDrawOptions({goAsync, goAnimate, goLoop, goLoopContinously, goDirectDraw});
    int frames = 0;
    image.OnAfterPaintFrame = [&](TObject*) { ++frames; };
    auto* control = new TPictureControl;
    control->resize(4, 4);
    control->OnDraw = [&](TCanvas& canvas, const TRect& rect) { image.Draw(canvas, rect); };
    control->show();
    ASSERT_TRUE(LoopUntil([&] { return frames >= 4; }));
    delete control;
    EXPECT_TRUE(LoopUntil([] { return TGIFPainter::LiveCount() == 0; })) << "the painter ends with its canvas";
}

TEST(QtClipboard, AGIFGoesThroughTheSystemClipboard) {
    QtClipboard clipboard;
    SetAppClipboard(&clipboard);
    TGIFImage image;
    MakeAnimation(image, 3);
    unsigned format = 0;
    TClipboardData data;
    HPALETTE palette = nullptr;
    image.SaveToClipboardFormat(format, data, palette);
    DeleteObject(palette);
    ASSERT_TRUE(clipboard.SetData(format, data));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat("image/gif"));
    EXPECT_TRUE(mime->hasImage());

    TGIFImage pasted;
    pasted.LoadFromClipboardFormat(CF_GIF, nullptr, nullptr);
    EXPECT_EQ(pasted.Images()->GetCount(), 3);
    TGIFImage still;
    still.ColorReduction = rmQuantize;  // the one colour exactly
    still.LoadFromClipboardFormat(CF_BITMAP, nullptr, nullptr);
    ASSERT_EQ(still.Images()->GetCount(), 1);
    EXPECT_EQ(still.GetBitmap()->Pixel(2, 2), RGBColor(0, 90, 200));
    SetAppClipboard(nullptr);
}

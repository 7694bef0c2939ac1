// The program's entry point. For now it opens one morph view that plays the
// morph between two generated pictures back and forth.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cmath>

#include "engine/SlotTexture.h"
#include "engine/tmorphview/MorphView.h"
#include "platform/qt/GLContext.h"
#include "platform/qt/QtDialogs.h"

namespace {

// A warm radial gradient with a dark ring.
TBitmap SunPicture(int w, int h) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w * 0.5) / w, dy = (y - h * 0.5) / h;
            const double d = std::sqrt(dx * dx + dy * dy);
            const bool ring = std::fabs(d - 0.3) < 0.02;
            row[x * 3 + 2] = std::uint8_t(ring ? 60 : 255 - std::min(200.0, d * 400));
            row[x * 3 + 1] = std::uint8_t(ring ? 30 : 200 - std::min(180.0, d * 360));
            row[x * 3 + 0] = std::uint8_t(ring ? 30 : 40);
        }
    }
    return b;
}

// A cool checkerboard with a bright diagonal band.
TBitmap CheckerPicture(int w, int h) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool dark = ((x / 40) + (y / 40)) % 2 == 0;
            const bool band = std::abs(x - y) < 12;
            row[x * 3 + 0] = std::uint8_t(band ? 255 : dark ? 140 : 220);
            row[x * 3 + 1] = std::uint8_t(band ? 255 : dark ? 60 : 160);
            row[x * 3 + 2] = std::uint8_t(band ? 255 : dark ? 20 : 60);
        }
    }
    return b;
}

void BuildDemoMorph(TMorphView& view) {
    const int w = 480, h = 360;
    CRange& range = *view.Cylinder.Range;
    {
        SharedContextScope scope;
        UploadSlotTexture(range.Slots[0], SunPicture(w, h), TextureFilter::Linear, false);
        UploadSlotTexture(range.Slots[1], CheckerPicture(w, h), TextureFilter::Linear, false);
    }
    // Anchor points of picture 1, and where they go in picture 2.
    MLine from, to;
    from.Points = {MPoint(0, 0), MPoint(0, h), MPoint(w, h), MPoint(w, 0)};
    to.Points = from.Points;
    const int grid[][4] = {{120, 90, 160, 120}, {360, 90, 330, 70},  {240, 180, 200, 200},
                           {120, 270, 90, 300}, {360, 270, 380, 250}, {240, 60, 260, 40}};
    for (const auto& g : grid) {
        from.Points.emplace_back(g[0], g[1]);
        to.Points.emplace_back(g[2], g[3]);
    }
    CTriangulation t;
    t.Build(from.Points, w, h);
    const std::vector<CTriangle> tris = t.Triangles();
    view.Cylinder.SetCounts(int(from.Points.size()), int(tris.size()));
    for (std::size_t i = 0; i < from.Points.size(); ++i) {
        CDoublePoint p1, p2;
        p1.X = from.Points[i].X / double(w);
        p1.Y = 1.0 - from.Points[i].Y / double(h);
        p2.X = to.Points[i].X / double(w);
        p2.Y = 1.0 - to.Points[i].Y / double(h);
        view.Cylinder.SetSourcePoint(int(i), p1);
        view.Cylinder.SetTargetPoint(int(i), p2);
    }
    for (int i = 0; i < int(tris.size()); ++i)
        for (int k = 0; k < 3; ++k) view.Cylinder.SetTriangleVertex(i, k, tris[std::size_t(i)].V[k]);
    range.SetCustomSize(w, h);
}

}  // namespace

int main(int argc, char** argv) {
    PrepareOpenGLApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vedozid");
    QtDialogs dialogs;
    SetAppDialogs(&dialogs);

    QMainWindow window;
    window.setWindowTitle("Vedozid");
    auto* view = new TMorphView(&window);
    view->ZoomList[0] = kZoomBestFit;
    window.setCentralWidget(view);
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();

    view->InitFile();
    BuildDemoMorph(*view);
    view->SetView(0);

    int frame = 0, step = 1;
    QTimer playback;
    playback.setInterval(40);
    QObject::connect(&playback, &QTimer::timeout, [&] {
        frame += step;
        if (frame >= 50 || frame <= 0) step = -step;
        view->Position = double(frame) * 360 / 51;
        view->Paint();
    });
    QObject::connect(view, &QOpenGLWidget::resized, [&] { view->SetView(0); });
    playback.start();
    const int rc = app.exec();
    SetAppDialogs(nullptr);
    return rc;
}

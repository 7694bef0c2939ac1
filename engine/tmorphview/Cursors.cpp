/*
 * Loads the views' tool cursors from the compiled-in cursor resources and keeps one as the
 * application-wide override cursor; gShown records its index so that repeating a request does
 * nothing.
 */
#include "engine/tmorphview/Cursors.h"

#include <QGuiApplication>
#include <QPixmap>

static void InitCursorResources() { Q_INIT_RESOURCE(cursors); }

namespace {

struct HotSpot {
    int X, Y;
};
// The click point of each cursor image, in pixels from its top-left corner, indexed like the
// cursor files.
constexpr HotSpot kHotSpots[7] = {{0, 0}, {15, 13}, {15, 13}, {0, 0}, {0, 0}, {13, 11}, {13, 11}};

int gShown = -1;

}  // namespace

QCursor ToolCursor(int index) {
    static bool loaded = false;
    if (!loaded) {
        InitCursorResources();
        loaded = true;
    }
    // An index out of range or an image that fails to load gives the arrow.
    if (index < 0 || index > 6) return QCursor(Qt::ArrowCursor);
    const QPixmap picture(QString(":/cursors/Cur_%1.png").arg(index));
    if (picture.isNull()) return QCursor(Qt::ArrowCursor);
    return QCursor(picture, kHotSpots[index].X, kHotSpots[index].Y);
}

void SetScreenToolCursor(int index) {
    if (gShown == index) return;
    // The first tool cursor pushes one override, and later ones replace it, so the stack holds a
    // single entry.
    if (gShown < 0) QGuiApplication::setOverrideCursor(ToolCursor(index));
    else QGuiApplication::changeOverrideCursor(ToolCursor(index));
    gShown = index;
}

void SetScreenDefaultCursor() {
    if (gShown < 0) return;
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    gShown = -1;
}

int ScreenToolCursor() { return gShown; }

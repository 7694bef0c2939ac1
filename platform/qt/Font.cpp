#include "platform/qt/Font.h"

#include <cstdlib>

QFont TFont::ToQFont() const {
    QFont f(QString::fromStdString(Name));
    int h = std::abs(Height);
    if (h == 0) h = 12;
    // A positive height includes the internal leading; take most of it.
    f.setPixelSize(Height < 0 ? h : std::max(1, h * 8 / 10));
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setUnderline(Underline);
    f.setStrikeOut(StrikeOut);
    f.setStyleStrategy(QFont::PreferDefault);
    return f;
}

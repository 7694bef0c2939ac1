// A font description as the windows and GL fonts use it.
#pragma once

#include <QFont>
#include <string>

struct TFont {
    std::string Name = "Arial";
    // Negative: the character height in pixels; positive: the cell height.
    int Height = -9;
    int Charset = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    // The matching Qt font ("宋体" and other missing CJK faces fall back to an
    // installed CJK font through fontconfig).
    QFont ToQFont() const;
};

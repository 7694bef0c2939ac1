// Helpers shared by the picture tests: small bitmaps from pixel lists, PPM
// files.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/Bitmap.h"

namespace picture_test {

using Rgb = std::array<int, 3>;  // red, green, blue

// A 24-bit bitmap from rows of RGB pixels, top row first.
inline TBitmap MakeBitmap(const std::vector<std::vector<Rgb>>& rows) {
    // Height is the row count and width comes from the first row alone, so every row needs at
    // least that many pixels; an empty row list gives a 0 x 0 bitmap.
    int h = int(rows.size()), w = h ? int(rows[0].size()) : 0;
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb& c = rows[std::size_t(y)][std::size_t(x)];
            // Each channel is narrowed to std::uint8_t, so a value outside 0..255 wraps; 256, for
            // example, becomes 0.
            b.SetPixel(x, y, RGBColor(std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])));
        }
    return b;
}

inline TBitmap Filled(int w, int h, Rgb c) {
    // Builds h rows of w copies of c and passes them through MakeBitmap.
    return MakeBitmap(std::vector<std::vector<Rgb>>(std::size_t(h), std::vector<Rgb>(std::size_t(w), c)));
}

// Reads one pixel back as an Rgb, each channel 0..255, so it compares directly with the values
// given to MakeBitmap.
inline Rgb At(const TBitmap& b, int x, int y) {
    TColor c = b.Pixel(x, y);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// One channel of every pixel, rows top first.
inline std::vector<std::vector<int>> Channel(const TBitmap& b, int channel) {
    std::vector<std::vector<int>> out;
    for (int y = 0; y < b.Height(); ++y) {
        out.emplace_back();
        // The channel index picks red (0), green (1) or blue (2) from At's result.
        for (int x = 0; x < b.Width(); ++x) out.back().push_back(At(b, x, y)[std::size_t(channel)]);
    }
    return out;
}

// A picture with many colours and both kinds of edges, to check writers.
inline TBitmap Pattern(int w, int h) {
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red ramps from 0 at the left column to 255 at the right, and green does the same
            // from top to bottom; both divide by the size minus one, so w and h must be at least
            // 2. For w = 61 and x = 30, red is 30 * 255 / 60 = 127.
            auto r = std::uint8_t(x * 255 / (w - 1));
            auto g = std::uint8_t(y * 255 / (h - 1));
            // Blue forms a checkerboard of 8 x 8 squares in 200 and 40, for sharp edges in both
            // directions; at x = 9, y = 3 the sum 1 + 0 is odd, giving 200.
            auto bl = std::uint8_t((x / 8 + y / 8) % 2 ? 200 : 40);
            b.SetPixel(x, y, RGBColor(r, g, bl));
        }
    return b;
}

// A test name made of a text's letters and digits, other characters as '_'.
inline std::string TestName(const std::string& text) {
    std::string name;
    // The cast to unsigned char keeps bytes above 127 valid for isalnum; "frame.JPEG" becomes
    // "frame_JPEG".
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A binary PPM (P6, maxval 255) as a 24-bit bitmap.
inline TBitmap ReadPpm(const std::string& path) {
    std::vector<std::uint8_t> bytes = FileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Skips the single whitespace byte after maxval, so tellg lands on the first pixel byte. The
    // header must hold no comments, and each pixel is read as three bytes, row by row.
    in.get();
    std::size_t pos = std::size_t(in.tellg());
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, pos += 3)
            b.SetPixel(x, y, RGBColor(bytes[pos], bytes[pos + 1], bytes[pos + 2]));
    return b;
}

inline void WritePpm(const std::string& path, const TBitmap& b) {
    // For a 61 x 47 bitmap the header is "P6\n61 47\n255\n"; pixels follow as R, G, B bytes.
    std::string head = "P6\n" + std::to_string(b.Width()) + " " + std::to_string(b.Height()) + "\n255\n";
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            TColor c = b.Pixel(x, y);
            bytes.push_back(GetRValue(c));
            bytes.push_back(GetGValue(c));
            bytes.push_back(GetBValue(c));
        }
    WriteBytes(path, bytes);
}

struct Difference {
    int Max = 0;
    double Mean = 0;
};

inline Difference Compare(const TBitmap& a, const TBitmap& b) {
    Difference d;
    // Unequal sizes or an empty bitmap report the worst possible values, 255 and 255, so any
    // tolerance check fails.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return {255, 255};
    double total = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            Rgb p = At(a, x, y), q = At(b, x, y);
            for (int c = 0; c < 3; ++c) {
                int diff = std::abs(p[std::size_t(c)] - q[std::size_t(c)]);
                d.Max = std::max(d.Max, diff);
                total += diff;
            }
        }
    // The mean spans every channel of every pixel; a 61 x 47 pair sums over 8,601 values.
    d.Mean = total / (3.0 * a.Width() * a.Height());
    return d;
}

}  // namespace picture_test

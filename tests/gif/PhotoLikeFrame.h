// A made-up picture that behaves like a photograph under colour reduction:
// a sky with soft clouds over textured ground, lit from one side, a few
// shaded balls with soft edges, a skin-coloured oval and a little sensor
// noise. It holds tens of thousands of distinct colours in smooth ramps and
// fine texture, and the same arguments always give the same pixels. Shared
// by the GIF tests and the colour-reduction benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Bitmap.h"

namespace photolike {

inline std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smoothly interpolated lattice noise, 0..1.
inline double ValueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = std::uint32_t(std::int64_t(fx)), iy = std::uint32_t(std::int64_t(fy));
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](std::uint32_t a, std::uint32_t b) { return (Hash(a, b, seed) & 0xFFFF) / 65535.0; };
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

inline double Fractal(double x, double y, int octaves, std::uint32_t seed) {
    double sum = 0, amplitude = 0.5, scale = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x * scale, y * scale, seed + std::uint32_t(i));
        amplitude *= 0.5;
        scale *= 2;
    }
    return sum;
}

struct Ball {
    double X, Y, R;  // as parts of the picture's width and height
    double Red, Green, Blue;
};

inline TBitmap MakePhotoLikeFrame(int width, int height, std::uint32_t seed = 7) {
    TBitmap picture(width, height, pf24bit);
    static const Ball balls[] = {
        {0.22, 0.62, 0.13, 200, 40, 35},
        {0.52, 0.70, 0.10, 240, 150, 30},
        {0.80, 0.58, 0.16, 90, 60, 170},
        {0.66, 0.32, 0.06, 40, 150, 90},
    };
    const double horizon = 0.45;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.ScanLine(y);
        const double v = (y + 0.5) / height;
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            double r, g, b;
            if (v < horizon) {
                const double t = v / horizon;
                r = 70 + 120 * t;
                g = 115 + 95 * t;
                b = 200 + 35 * t;
                const double cloud = std::clamp((Fractal(u * 6, v * 10, 5, seed) - 0.45) * 2.5, 0.0, 1.0);
                r += (245 - r) * cloud;
                g += (245 - g) * cloud;
                b += (250 - b) * cloud;
            } else {
                const double t = (v - horizon) / (1 - horizon);
                const double texture = Fractal(u * 40 / (0.3 + t), v * 60, 4, seed + 11);
                const double light = 0.55 + 0.45 * u;
                r = (95 + 60 * t + 70 * texture) * light;
                g = (120 + 30 * t + 60 * texture) * light;
                b = (45 + 20 * t + 30 * texture) * light;
            }
            // The skin-coloured oval, shaded from its middle.
            const double ox = (u - 0.38) / 0.09, oy = (v - 0.30) / 0.14;
            const double oval = ox * ox + oy * oy;
            if (oval < 1.05) {
                const double shade = 0.75 + 0.25 * std::sqrt(std::max(0.0, 1 - oval));
                const double a = std::clamp((1.05 - oval) / 0.1, 0.0, 1.0);
                r += (235 * shade - r) * a;
                g += (185 * shade - g) * a;
                b += (150 * shade - b) * a;
            }
            for (const Ball& ball : balls) {
                const double dx = (u - ball.X) * width / height / ball.R, dy = (v - ball.Y) / ball.R;
                const double d2 = dx * dx + dy * dy;
                if (d2 >= 1.02) continue;
                const double dz = std::sqrt(std::max(0.0, 1 - d2));
                // Light from the upper left, a highlight and a soft rim.
                const double diffuse = std::max(0.0, (-0.5 * dx - 0.6 * dy + 0.62 * dz));
                const double highlight = std::pow(std::max(0.0, -0.3 * dx - 0.4 * dy + 0.86 * dz), 40);
                const double a = std::clamp((1.02 - d2) / 0.04, 0.0, 1.0);
                const double k = 0.25 + 0.85 * diffuse;
                r += (std::min(255.0, ball.Red * k + 255 * highlight) - r) * a;
                g += (std::min(255.0, ball.Green * k + 255 * highlight) - g) * a;
                b += (std::min(255.0, ball.Blue * k + 255 * highlight) - b) * a;
            }
            const std::uint32_t n = Hash(std::uint32_t(x), std::uint32_t(y), seed + 99);
            auto channel = [&](double value, int shift) {
                const int noise = int((n >> shift) & 7) - 3;
                return std::uint8_t(std::clamp(int(std::lround(value)) + noise, 0, 255));
            };
            std::uint8_t* p = row + 3 * x;
            p[0] = channel(b, 0);
            p[1] = channel(g, 8);
            p[2] = channel(r, 16);
        }
    }
    return picture;
}

}  // namespace photolike

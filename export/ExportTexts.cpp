/*
 * Turns elapsed seconds and byte counts into the progress texts, formatting into fixed stack
 * buffers. Negative inputs are clamped to zero first.
 */
#include "export/ExportTexts.h"

#include <cmath>
#include <cstdio>

std::string FormatElapsed(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // The modulo by 3600 drops whole hours before the minutes are taken.
    const std::int64_t minutes = (seconds % 3600) / 60, secs = seconds % 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld : %02lld", static_cast<long long>(minutes),
                  static_cast<long long>(secs));
    return text;
}

std::string FileSizeText(std::int64_t size) {
    if (size < 0) size = 0;
    // Bytes beyond the whole kilobyte are dropped in the MB and KB texts: 1,049,600 bytes gives 1
    // MB and 1 KB, so 1.0009… rounds to "1.00 MB".
    const std::int64_t mb = size / 1048576, kb = (size / 1024) % 1024, bytes = size % 1024;
    char text[64];
    if (mb > 0) {
        // Rounded half away from zero to two decimals, as a "0.00" pattern does.
        const double value = double(mb) + double(kb) / 1024.0;
        const double rounded = std::floor(value * 100.0 + 0.5) / 100.0;
        std::snprintf(text, sizeof text, "%.2f MB", rounded);
    } else if (kb > 0) {
        std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(kb));
    } else {
        std::snprintf(text, sizeof text, "%lld Byte", static_cast<long long>(bytes));
    }
    return text;
}

// Whole numbers from doubles that may be out of range, infinite or not a
// number (sizes of 0 before any picture, products of user input).
#pragma once

// Truncated toward zero and held to int's range; not a number gives 0.
inline int TruncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

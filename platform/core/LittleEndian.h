// 16- and 32-bit values as little-endian bytes, the order of every byte
// layout the program writes (GIF, BMP, AVI, SWF, the project file): put at a
// place in a buffer, or appended to a byte vector. TStream's WriteU16 and
// WriteU32 write the same bytes to a stream.
#pragma once

#include <cstdint>
#include <vector>

inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
    PutLE16(p, std::uint16_t(v));
    PutLE16(p + 2, std::uint16_t(v >> 16));
}

inline void AppendLE16(std::vector<std::uint8_t>& bytes, std::uint16_t v) {
    std::uint8_t b[2];
    PutLE16(b, v);
    bytes.insert(bytes.end(), b, b + 2);
}

inline void AppendLE32(std::vector<std::uint8_t>& bytes, std::uint32_t v) {
    std::uint8_t b[4];
    PutLE32(b, v);
    bytes.insert(bytes.end(), b, b + 4);
}

// The little-endian writer: the bytes of 16- and 32-bit values, low byte
// first, the same whether put into a buffer, appended or written to a stream.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/LittleEndian.h"
#include "platform/core/Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appending keeps what the vector held: a mark byte, then the value.
Bytes AfterMark(const Bytes& value) {
    Bytes b = {0xAA};
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

}  // namespace

TEST(LittleEndian, LowByteFirstAtTheEdges) {
    const struct {
        int Bits;
        std::uint32_t Value;
        Bytes Expected;
    } cases[] = {{16, 0, {0, 0}},
                 {16, 0x00FF, {0xFF, 0}},
                 {16, 0x1234, {0x34, 0x12}},
                 {16, 0x8000, {0, 0x80}},
                 {16, 0xFFFF, {0xFF, 0xFF}},
                 {32, 0, {0, 0, 0, 0}},
                 {32, 0x000000FF, {0xFF, 0, 0, 0}},
                 {32, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
                 {32, 0x80000000, {0, 0, 0, 0x80}},
                 {32, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        Bytes put(c.Expected.size());
        Bytes appended = {0xAA};
        TMemoryStream stream;
        if (c.Bits == 16) {
            PutLE16(put.data(), std::uint16_t(c.Value));
            AppendLE16(appended, std::uint16_t(c.Value));
            stream.WriteU16(std::uint16_t(c.Value));
        } else {
            PutLE32(put.data(), c.Value);
            AppendLE32(appended, c.Value);
            stream.WriteU32(c.Value);
        }
        EXPECT_EQ(put, c.Expected) << c.Bits << " bits " << c.Value;
        EXPECT_EQ(appended, AfterMark(c.Expected)) << c.Bits << " bits " << c.Value;
        EXPECT_EQ(stream.Bytes(), c.Expected) << c.Bits << " bits " << c.Value;
    }
}

// The size of a JPEG picture, read from its frame header without decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct JpegSize {
    int Width = 0;
    int Height = 0;
};

// Reads the width and height from the first frame header (SOF marker) of a
// JPEG held in memory. Throws EInvalidGraphic with a clear message when the
// bytes are not a JPEG, are cut short, or hold no usable frame header.
JpegSize ReadJpegSize(const std::uint8_t* data, std::size_t size);

// The largest JPEG file a movie takes.
constexpr std::int64_t kMaxJpegFileBytes = std::int64_t(64) << 20;

// Reads a whole JPEG file and its size. Throws EFOpenError / EReadError when
// the file cannot be read, EInvalidGraphic when it is empty, larger than
// kMaxJpegFileBytes or not a usable JPEG.
std::vector<std::uint8_t> ReadJpegFile(const std::string& path, JpegSize& size);

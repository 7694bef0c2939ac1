// The project file (".mph"): both pictures' anchor points, their paths and
// edits, the morph type and the frame count, in a fixed little-endian layout
// without magic or version:
//
//   offset                 field        width
//   0                      N            int32   point pairs, the 4 corners included
//   4 + 16 i               pair i       4 x float32: x1, y1 (picture 1), x2, y2 (picture 2)
//   4 + 16 N               L1           int32   bytes of path 1
//   8 + 16 N               path 1       L1      UTF-8, no terminating zero
//   8 + 16 N + L1          L2           int32
//   12 + 16 N + L1         path 2       L2
//   P = 12 + 16 N + L1 + L2 C1          int32   edit codes of picture 1
//   P + 4                  C2           int32
//   P + 8                  codes 1      4 C1
//   P + 8 + 4 C1           codes 2      4 C2
//   Q = P + 8 + 4 (C1+C2)  values 1     9 x int32 (red, green, blue, brightness,
//                                        contrast, crop left, top, right, bottom)
//   Q + 36                 values 2     9 x int32
//   Q + 72                 morph type   int32   0 morph, 1 warp 1, 2 warp 2
//   Q + 76                 frame count  int32
//
// The file is exactly 100 + 16 N + L1 + L2 + 4 (C1 + C2) bytes. Coordinates
// are read back truncated to whole pixels. A picture lying directly in the
// program's Samples folder is stored as "\Samples\" and its file name, so
// projects keep working when the program moves; the reader accepts '\' or
// '/' in stored paths.
//
// Files written by older versions of the program may hold edit codes out of
// order; the reader sorts them. Everything else that does not fit the layout
// (a wrong length, counts that do not fit what remains, a path holding a
// zero byte, coordinates that are not numbers, unknown codes, negative crops,
// a morph type other than 0..2, a frame count outside
// kMinFrameCount..kMaxFrameCount) is refused with a message naming what is
// wrong; the writer refuses the same paths and frame counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Mpoint.h"
#include "platform/core/Exceptions.h"

class EProjectError : public Exception {
public:
    explicit EProjectError(const std::string& message) : Exception(message) {}
};

// The frame counts a project holds: an animation has at least two frames,
// and at most what a Flash movie's 16-bit frame count can take.
constexpr std::int32_t kMinFrameCount = 2;
constexpr std::int32_t kMaxFrameCount = 65535;
// "帧数必须在 2 到 65535 之间": the message for any other count.
std::string FrameCountRangeText();
// The longest picture path stored.
constexpr std::int32_t kMaxProjectPath = 4096;

struct ProjectRecord {
    MLine Line1;  // picture 1: points (corners first), codes, nine values
    MLine Line2;  // picture 2
    std::string Path1;  // as stored ("\Samples\name" or a full path)
    std::string Path2;
    std::int32_t MorphType = 0;
    std::int32_t FrameCount = 50;
};

// The file's bytes. Throws EProjectError when the two pictures hold different
// numbers of points, a path holds a zero byte, the frame count is outside
// kMinFrameCount .. kMaxFrameCount, or a value cannot be written.
std::vector<std::uint8_t> EncodeProject(const ProjectRecord& project);

// Reads and checks a whole file's bytes. Throws EProjectError.
ProjectRecord DecodeProject(const std::uint8_t* data, std::size_t size);

// The stored form of a picture path: "\Samples\" + file name for a picture
// directly in dataRoot's Samples folder (folder compared without regard to
// case), else the path unchanged.
std::string StoredPicturePath(const std::string& path, const std::string& dataRoot);

// A stored path as a path to open: one beginning with '\' or '/' after which
// "Samples" follows is put under dataRoot; '\' separators become '/'.
std::string ResolvedPicturePath(const std::string& stored, const std::string& dataRoot);

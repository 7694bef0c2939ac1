// GIF files that claim far more than they hold, as a damaged or hostile file
// can: thousands of frames of millions of pixels each in a few bytes a
// frame. Made in memory, byte for byte:
//   "GIF89a", screen width and height, packed 0x80 (a 2-entry global
//   table), background 0, aspect 0, the table (black, white); then each
//   frame: [graphic control "!" F9 04 00 delay(2) 00 00], "," left top
//   width height (u16 each) packed 0, the code size 2 and the data; ";".
// Or millions of extension blocks, a few bytes each, in front of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace claiming_gif {

using Bytes = std::vector<std::uint8_t>;

enum class Data {
    None,      // the code size, then the terminator: no code at all
    ClearEnd,  // one sub-block holding a clear code and an end code
};

inline void Put16(Bytes& b, int v) {
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
}

inline Bytes Header(int width, int height) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, width);
    Put16(b, height);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    return b;
}

// delay < 0: no graphic control extension.
inline void AddFrame(Bytes& b, int left, int top, int width, int height, Data data, int delay = -1) {
    if (delay >= 0) {
        b.insert(b.end(), {0x21, 0xF9, 0x04, 0x00});
        Put16(b, delay);
        b.insert(b.end(), {0x00, 0x00});
    }
    b.push_back(',');
    Put16(b, left);
    Put16(b, top);
    Put16(b, width);
    Put16(b, height);
    b.push_back(0);
    b.push_back(2);  // code size: clear code 4, end code 5, 3-bit codes
    if (data == Data::ClearEnd) b.insert(b.end(), {0x01, 0x2C});  // 100, then 101
    b.push_back(0);
}

// count frames of width x height at (0, 0), all alike.
inline Bytes Frames(int screenWidth, int screenHeight, int count, int width, int height, Data data,
                    int delay = -1) {
    Bytes b = Header(screenWidth, screenHeight);
    for (int i = 0; i < count; ++i) AddFrame(b, 0, 0, width, height, data, delay);
    b.push_back(';');
    return b;
}

// count frames of 8000 x 2000 without data at scattered places on a
// 65535 x 65535 screen.
inline Bytes ScatteredFrames(int count) {
    Bytes b = Header(65535, 65535);
    for (int i = 0; i < count; ++i)
        AddFrame(b, int((std::int64_t(i) * 7919) % 57535), int((std::int64_t(i) * 104729) % 63535), 8000, 2000,
                 Data::None);
    b.push_back(';');
    return b;
}

// count empty comment extensions ("!" FE, then the terminator) in front of
// one 1 x 1 frame: three bytes each, every one an object of its own.
inline Bytes EmptyComments(int count) {
    Bytes b = Header(1, 1);
    for (int i = 0; i < count; ++i) b.insert(b.end(), {0x21, 0xFE, 0x00});
    AddFrame(b, 0, 0, 1, 1, Data::ClearEnd);
    b.push_back(';');
    return b;
}

struct Case {
    std::string Name;
    Bytes File;
    bool FirstFrameHeld;  // a delay ends the still picture after the first frame
};

// The files a user met, each too large to read whole; the one whose first
// frame is held on screen still gives a picture of that frame.
inline std::vector<Case> Cases() {
    return {
        {"10,000 frames of 0 x 0 on 4096 x 4096", Frames(4096, 4096, 10000, 0, 0, Data::None), false},
        {"3,000 frames of 4095 x 4095 with a clear and an end code",
         Frames(4095, 4095, 3000, 4095, 4095, Data::ClearEnd), false},
        {"the same, each held for 10", Frames(4095, 4095, 3000, 4095, 4095, Data::ClearEnd, 10), true},
        {"2,000 frames of 8000 x 2000 on 65,535 x 65,535", ScatteredFrames(2000), false},
        {"20,000 frames of 0 x 0 on 4000 x 4000", Frames(4000, 4000, 20000, 0, 0, Data::None), false},
        {"600,000 frames of 1 x 1", Frames(1, 1, 600000, 1, 1, Data::ClearEnd), false},
        {"4,500,000 empty comments", EmptyComments(4500000), false},
    };
}

}  // namespace claiming_gif

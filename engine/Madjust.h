// The edits of one picture, handed between the views and the crop and adjust
// dialogs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Edit codes, applied in a fixed order by the picture slots.
enum EditCode : std::int32_t {
    kEditNegative = 1,
    kEditGrey = 2,
    kEditBlur = 3,
    kEditSharpen = 4,
    kEditEdges = 5,
    kEditEmboss = 6,
    kEditHighPass = 7,
    kEditBrightness = 8,
    kEditContrast = 9,
    kEditRed = 10,
    kEditGreen = 11,
    kEditBlue = 12,
};

// Indices into the nine edit values.
enum EditParam : int {
    kParamRed = 0,
    kParamGreen = 1,
    kParamBlue = 2,
    kParamBrightness = 3,
    kParamContrast = 4,
    kParamCropLeft = 5,
    kParamCropTop = 6,
    kParamCropRight = 7,
    kParamCropBottom = 8,
};

struct MAdjust {
    std::vector<std::int32_t> Codes;   // enabled edit codes, ascending, no duplicates
    std::array<std::int32_t, 9> Params{};  // see EditParam; all 0 at construction

    bool HasCode(std::int32_t code) const;
    bool operator==(const MAdjust& o) const { return Codes == o.Codes && Params == o.Params; }
    bool operator!=(const MAdjust& o) const { return !(*this == o); }
};

// The export dialog's progress texts.
#pragma once

#include <cstdint>
#include <string>

// Minutes and seconds of an elapsed time, "mm : ss"; whole hours are not
// shown (75 s gives "01 : 15", 3,725 s gives "02 : 05"). Negative times show
// as "00 : 00".
std::string FormatElapsed(std::int64_t seconds);

// A file size as the dialog shows it: "1023 Byte", "1 KB", "1023 KB",
// "1.50 MB" (whole megabytes plus the whole kilobytes as a fraction, two
// decimals).
std::string FileSizeText(std::int64_t size);

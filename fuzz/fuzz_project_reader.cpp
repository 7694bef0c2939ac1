// The project-file reader on arbitrary bytes: every input either decodes to a
// record that encodes back to the same bytes (after the reader's own
// normalisation) or is refused with EProjectError.
#include <cstddef>
#include <cstdint>

#include "app/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ProjectRecord p = DecodeProject(data, size);
        const std::vector<std::uint8_t> again = EncodeProject(p);
        const ProjectRecord q = DecodeProject(again.data(), again.size());
        if (q.Line1 != p.Line1 || q.Line2 != p.Line2 || q.Path1 != p.Path1 || q.FrameCount != p.FrameCount) __builtin_trap();
    } catch (const EProjectError&) {
    }
    return 0;
}

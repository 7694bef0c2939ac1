// Fuzzes the GIF reader: any input must load or fail with the codec's own
// error, never crash, hang or allocate without bound. What loads is written
// again with both encoders and read back, which drives the writers over
// whatever pixel values and tables the input left.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TGIFImage image;
    image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
    try {
        TMemoryStream in(std::vector<std::uint8_t>(data, data + size));
        image.LoadFromStream(in);
    } catch (const Exception&) {
        // GIFException and the stream errors are the expected outcome of
        // damaged input; the frames read so far stay and are written below.
    }
    for (TGIFCompression compression : {gcLZW, gcRLE}) {
        image.Compression = compression;
        try {
            TMemoryStream out;
            image.SaveToStream(out);
            out.SetPosition(0);
            TGIFImage again;
            again.LoadFromStream(out);
        } catch (const Exception&) {
            // Pixel values beyond a frame's table (sInvalidColor) or an image
            // without frames (sBadVersion).
        }
    }
    return 0;
}

// Writing a frame as a picture file: BMP, GIF (through the project's GIF
// codec), JPEG, PNG or TIFF, chosen by the file name's extension.
//
//   .bmp .dib              BMP, 24 bits per pixel, bottom-up, 96 dpi
//   .gif                   GIF: 17 x 15 tiles, each with a local colour
//                          table of exactly its colours
//   .jpg .jpeg .jpe .jfif  JPEG (JFIF), quality 90, 4:4:4, 96 dpi
//   .png                   PNG, 8-bit RGB, pHYs 96 dpi
//   .tif .tiff             TIFF, 24-bit YCbCr compressed with JPEG
//                          (compression 7, quality 90, 4:4:4), 96 dpi
// Extensions are compared without regard to case.
//
// A frame of another depth is written from a 24-bit copy (32-bit frames lose
// their alpha). Files are written into a temporary file beside the target
// and renamed over it only when complete, so a failed save leaves the old
// file as it was.
//
// Errors (every failure is one; there is no silent success):
//   EPictureUnsupported  unknown extension, or GIF while the GIF codec is not
//                        plugged in
//   EPictureError        an empty frame, or the encoder failed (its message)
//   EFCreateError        the file cannot be created (missing folder, no
//                        permission)
//   EWriteError          writing, flushing or renaming failed (disk full)
#pragma once

#include <memory>
#include <string>

#include "platform/core/Bitmap.h"
#include "platform/picture/PictureFormat.h"

class TStream;
class TAtomicFileStream;

constexpr int kJpegQuality = 90;

// The format a name saves as (PictureFormatFromName).
TPictureFormat SaveFormatFromName(const std::string& fileName);

// Encodes the frame in the format and writes it to the stream at its
// position.
void WritePicture(const TBitmap& frame, TStream& out, TPictureFormat format);

// Writes the file in the format its extension names.
void SavePictureFile(const TBitmap& frame, const std::string& path);
// Writes the file in the given format whatever its name.
void SavePictureFile(const TBitmap& frame, const std::string& path, TPictureFormat format);

// The same without exceptions: false with the reason in *error.
bool TrySavePictureFile(const TBitmap& frame, const std::string& path, std::string* error = nullptr) noexcept;

// A picture file saved in two steps, for a writer that encodes several
// pictures at once but puts them in place in an order of its own. Write
// encodes the frame into a temporary file beside the target and flushes it
// to disk; Commit renames it over the target. Dropped without a Commit, the
// temporary file goes and the target stays as it was. Both answer false with
// the reason in *error, with the texts SavePictureFile's errors carry.
class TPendingPictureFile {
public:
    TPendingPictureFile();
    ~TPendingPictureFile();
    TPendingPictureFile(const TPendingPictureFile&) = delete;
    TPendingPictureFile& operator=(const TPendingPictureFile&) = delete;

    bool Write(const TBitmap& frame, const std::string& path, std::string* error = nullptr) noexcept;
    bool Commit(std::string* error = nullptr) noexcept;

private:
    std::unique_ptr<TAtomicFileStream> File;
};

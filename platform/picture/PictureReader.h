// Reading picture files into 24-bit bitmaps (blue, green, red; row 0 on
// top): JPEG, PNG, TIFF, BMP, and GIF through the project's GIF codec.
//
// The format is chosen by the file's first bytes (see DetectPictureFormat);
// only when they match no format does the name's extension choose. The
// picture is decoded completely into a new bitmap; on any failure an
// exception is thrown and nothing else has been touched.
//
// What comes out:
//   grey, palette, 1- to 16-bit channels   expanded / scaled to 8-bit RGB
//   alpha or a transparent colour          put over a white background
//   CMYK and YCCK JPEG, CMYK TIFF          converted to RGB
//   progressive JPEG, interlaced PNG       read whole
//   multi-page TIFF                        the first page
//   top-down and run-length BMP            read as the BMP reader does
//
// Damage: a file whose picture data is complete but which lacks only its
// end marker (JPEG EOI; PNG IEND, also a damaged IEND or anything cut after
// the last image data), or a GIF whose image data is cut short or holds
// invalid codes, is shown as far as it could be read; the decoder's
// warnings then go into *warnings (when given), one line each, and an
// undamaged file leaves it empty. A JPEG or PNG cut inside its picture data
// is refused. Corrupt data a JPEG or PNG is still read through (a bad
// Huffman code, a scan segment ending early, too much image data, a CRC
// error after the image data) come with a shown picture as warnings too.
//
// Errors:
//   EPictureError        damaged or truncated content that cannot be shown
//                        (a file cut inside its picture data), or a declared
//                        size above 65,535 on a side or above
//                        TBitmap::kMaxPixelBytes as 24-bit rows (PNG and
//                        TIFF: as 32-bit rows, the decoders' RGBA working
//                        copy), checked before any pixel is allocated; the
//                        message says which
//   EPictureTooLarge     (an EPictureError) a declared size beyond those
//                        limits, a file larger than kMaxPictureFileBytes, or
//                        a GIF whose frames together hold more than the GIF
//                        reader takes (kMaxLoadBytes)
//   EPictureUnsupported  (an EPictureError) content of no known format with
//                        no usable extension, or GIF while the GIF codec is
//                        not plugged in
//   EFOpenError, EReadError (from the file functions) the file cannot be
//                        opened or read
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Bitmap.h"
#include "platform/picture/PictureFormat.h"

// What a decoder noticed about a picture it could still show.
using TPictureWarnings = std::vector<std::string>;

// Decodes a picture held in memory. nameHint is only used for its
// extension, when the bytes match no format.
TBitmap ReadPicture(const std::uint8_t* data, std::size_t size, const std::string& nameHint = std::string(),
                    TPictureWarnings* warnings = nullptr);
TBitmap ReadPicture(const std::vector<std::uint8_t>& bytes, const std::string& nameHint = std::string(),
                    TPictureWarnings* warnings = nullptr);

// Reads and decodes a file.
TBitmap ReadPictureFile(const std::string& path, TPictureWarnings* warnings = nullptr);

// Why a picture could not be read, as far as the user can act on it.
enum class TPictureFailure {
    Unreadable,   // missing, damaged or of no known format
    TooLarge,     // EPictureTooLarge
    OutOfMemory,  // an allocation failed
};

// The same without exceptions: true and the picture in *picture, or false,
// *picture untouched, the reason in the program's words in *error and its
// kind in *failure (each when given).
bool TryReadPictureFile(const std::string& path, TBitmap* picture, std::string* error = nullptr,
                        TPictureWarnings* warnings = nullptr, TPictureFailure* failure = nullptr) noexcept;

// A file's bytes, refused (EPictureTooLarge) when larger than
// kMaxPictureFileBytes.
std::vector<std::uint8_t> ReadPictureBytes(const std::string& path);

// A PNG picture as 8-bit RGBA bytes (red, green, blue, alpha), the bottom
// row first, rows packed without padding. Pictures without an alpha channel
// or transparency chunk get alpha 0 in every pixel. Grey, palette and 16-bit
// pictures are expanded as above; nothing is put over white. Throws
// EPictureError for anything that is not a readable PNG; damage after the
// last row (see above) is passed over in silence.
struct TRgbaPixels {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bytes;  // Width * Height * 4
};
TRgbaPixels ReadPngRgba(const std::uint8_t* data, std::size_t size);
TRgbaPixels ReadPngRgbaFile(const std::string& path);

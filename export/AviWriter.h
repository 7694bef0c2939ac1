// A small writer of uncompressed AVI movies: open with a frame period, add
// one 24-bit frame after the other (the first fixes the stream's size and
// format, every frame is a key frame), close.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/AviFile.h"

class TBitmap;

// The audio format record a writer may be given (it keeps a copy; no
// operation writes audio).
struct WaveFormat {
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t ExtraSize = 0;
};

struct AviWriter;

// Starts the movie (under a temporary name beside it); null when it cannot be
// created. period is milliseconds per frame (40 gives 25 frames per second).
AviWriter* AviWriterOpen(const std::string& fileName, int period, const WaveFormat* audio);
// 0, or: AVIERR_BADHANDLE without a writer, AVIERR_BADPARAM for no bitmap or
// one that is not 24 bits per pixel, AVIERR_ERROR after an earlier failure,
// else the code of the failing step (a frame of another size than the first
// is refused with AVIERR_BADSIZE and stops the writer).
AviResult AviWriterAddFrame(AviWriter* writer, const TBitmap* bitmap);
// Completes the movie and puts it in place; the writer is gone afterwards.
// AVIERR_BADHANDLE without a writer, the error of a failed write (the movie is
// then not put in place), else 0.
AviResult AviWriterClose(AviWriter* writer);
// Gives the movie up (a cancelled export): nothing is put in place and a file
// that stood at the name stays as it was; the writer is gone afterwards.
void AviWriterAbort(AviWriter* writer);
// The number of frames written so far (0 without a writer).
std::uint32_t AviWriterFrames(const AviWriter* writer);

/*
 * Keeps one movie's state behind an opaque handle. Open creates the file and stores the period.
 * The first added frame creates the video stream, sized from that bitmap. Each frame is written at
 * the running frame index, and close or abort discards the handle. Any failure sets a sticky error
 * flag: later frames are refused and close discards the file.
 */
#include "export/AviWriter.h"

#include <memory>

#include "platform/core/Bitmap.h"

struct AviWriter {
    std::unique_ptr<AviFile> File;
    WaveFormat Audio;
    std::int32_t Period = 0;
    AviStream* Video = nullptr;
    std::uint32_t FrameCounter = 0;
    std::uint32_t AudioSamples = 0;
    bool Error = false;
};

AviWriter* AviWriterOpen(const std::string& fileName, int period, const WaveFormat* audio) {
    if (period <= 0) return nullptr;
    std::unique_ptr<AviFile> file;
    if (AviFile::Open(fileName, file) != AVIERR_OK) return nullptr;
    auto* w = new AviWriter;
    w->File = std::move(file);
    if (audio) w->Audio = *audio;
    w->Period = period;
    return w;
}

AviResult AviWriterAddFrame(AviWriter* w, const TBitmap* bitmap) {
    if (!w) return AVIERR_BADHANDLE;
    if (!bitmap || bitmap->Empty() || bitmap->PixelFormat() != pf24bit) return AVIERR_BADPARAM;
    if (w->Error) return AVIERR_ERROR;
    if (!w->Video) {
        // The stream is created lazily because the frame size is only known from the first bitmap;
        // a failure here also stops the writer.
        AviResult r = w->File->CreateStream(AviStreamInfo{std::uint32_t(w->Period), 1000}, w->Video);
        if (r == AVIERR_OK) r = w->Video->SetFormat(AviVideoFormat{bitmap->Width(), bitmap->Height(), 24});
        if (r != AVIERR_OK) {
            w->Error = true;
            return r;
        }
    }
    // The counter grows only after a successful write, so the index of a failed frame is never
    // counted.
    const AviResult r = w->Video->Write(w->FrameCounter, *bitmap);
    if (r != AVIERR_OK) {
        w->Error = true;
        return r;
    }
    ++w->FrameCounter;
    return AVIERR_OK;
}

AviResult AviWriterClose(AviWriter* w) {
    if (!w) return AVIERR_BADHANDLE;
    AviResult r = AVIERR_OK;
    // After any earlier failure the file is discarded and AVIERR_FILEWRITE is returned, whatever
    // the first error was.
    if (w->Error) {
        w->File->Discard();
        r = AVIERR_FILEWRITE;
    } else {
        r = w->File->Release();
    }
    delete w;
    return r;
}

void AviWriterAbort(AviWriter* w) {
    if (!w) return;
    w->File->Discard();
    delete w;
}

std::uint32_t AviWriterFrames(const AviWriter* w) { return w ? w->FrameCounter : 0; }

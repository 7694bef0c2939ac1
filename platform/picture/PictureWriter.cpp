/*
 * Writes a bitmap in a format chosen by its file name's extension, converting it to 24 bits first
 * when needed, through an atomic file stream that is committed only after the whole picture has
 * been written. SavePictureFile writes and commits in one call. TPendingPictureFile splits the two
 * steps: Write keeps a synced but uncommitted file, and a later Commit finishes it. The Try and
 * pending functions catch every exception and report it through an optional error string.
 */
#include "platform/picture/PictureWriter.h"

#include <new>

#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"

// Saving uses the same extension rules as reading.
TPictureFormat SaveFormatFromName(const std::string& fileName) { return PictureFormatFromName(fileName); }

void WritePicture(const TBitmap& frame, TStream& out, TPictureFormat format) {
    if (format == TPictureFormat::Unknown) throw EPictureUnsupported("不支持的图片文件类型");
    if (frame.Empty()) throw EPictureError("图片为空, 无法写入");
    TBitmap copy;
    const TBitmap* rgb = &frame;
    // Other depths are converted in a local copy, so the caller's frame is never changed, and
    // 24-bit frames are encoded without copying.
    if (frame.PixelFormat() != pf24bit) {
        copy = frame;
        copy.SetPixelFormat(pf24bit);
        rgb = &copy;
    }
    switch (format) {
        case TPictureFormat::Bmp: picture_codec::EncodeBmp(*rgb, out); break;
        case TPictureFormat::Gif: picture_codec::EncodeGif(*rgb, out); break;
        case TPictureFormat::Jpeg: picture_codec::EncodeJpeg(*rgb, out, kJpegQuality); break;
        case TPictureFormat::Png: picture_codec::EncodePng(*rgb, out); break;
        case TPictureFormat::Tiff: picture_codec::EncodeTiff(*rgb, out); break;
        default: break;
    }
}

namespace {

// Refuses what cannot be written before a temporary file is made.
void CheckSavable(const TBitmap& frame, const std::string& path, TPictureFormat format) {
    if (format == TPictureFormat::Unknown) throw EPictureUnsupported("不支持的图片文件类型 \"" + path + "\"");
    if (frame.Empty()) throw EPictureError("图片为空, 无法写入");
}

}  // namespace

void SavePictureFile(const TBitmap& frame, const std::string& path, TPictureFormat format) {
    // The same checks WritePicture makes are run here first, so an unknown type or empty frame
    // fails before any atomic stream is created.
    CheckSavable(frame, path, format);
    TAtomicFileStream file(path);
    WritePicture(frame, file, format);
    // Commit runs only when WritePicture returned; an encoder exception skips it.
    file.Commit();
}

void SavePictureFile(const TBitmap& frame, const std::string& path) {
    SavePictureFile(frame, path, SaveFormatFromName(path));
}

bool TrySavePictureFile(const TBitmap& frame, const std::string& path, std::string* error) noexcept {
    try {
        SavePictureFile(frame, path);
        return true;
    } catch (...) {
        picture_codec::CaptureError(error, "图片无法写入");
    }
    return false;
}

TPendingPictureFile::TPendingPictureFile() = default;
TPendingPictureFile::~TPendingPictureFile() = default;

bool TPendingPictureFile::Write(const TBitmap& frame, const std::string& path, std::string* error) noexcept {
    try {
        // Any earlier pending file is dropped first, so after a failed Write nothing is pending
        // and Commit reports an error.
        File.reset();
        const TPictureFormat format = SaveFormatFromName(path);
        CheckSavable(frame, path, format);
        auto file = std::make_unique<TAtomicFileStream>(path);
        WritePicture(frame, *file, format);
        file->Sync();
        File = std::move(file);
        return true;
    } catch (...) {
        picture_codec::CaptureError(error, "图片无法写入");
    }
    return false;
}

bool TPendingPictureFile::Commit(std::string* error) noexcept {
    try {
        // Commit without a successful Write is turned into an error through the same catch path.
        if (!File) throw EPictureError("图片为空, 无法写入");
        File->Commit();
        return true;
    } catch (...) {
        picture_codec::CaptureError(error, "图片无法写入");
    }
    return false;
}

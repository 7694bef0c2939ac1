// Picture slots: loading a picture file into a slot's texture, and re-texturing
// it from the unedited picture with a crop and colour edits.
#include <GL/gl.h>

#include "engine/Mpoint.h"
#include "engine/SlotTexture.h"
#include "platform/core/Exceptions.h"
#include "platform/picture/PictureOps.h"
#include "platform/picture/PictureReader.h"
#include "platform/qt/GLContext.h"

namespace {

// Messages handed back through the error argument of the loaders below.
const char* kPictureTooLarge = "图片太大，无法显示";
const char* kNoGL = "无法使用 OpenGL";
const char* kNoPicture = "图片是空的";

}  // namespace

bool CImage::LoadFile(const std::string& path, std::string* error) {
    TBitmap picture;
    std::string reason;
    if (!TryReadPictureFile(path, &picture, &reason)) {
        if (error) *error = reason;
        return false;
    }
    return LoadPicture(std::move(picture), path, error);
}

// Every check runs before the slot is touched, and FileName and LoadedBitmap are set only after
// the upload succeeds, so any false return keeps the slot's earlier picture, name and texture.
bool CImage::LoadPicture(TBitmap picture, const std::string& path, std::string* error) {
    if (picture.Empty()) {
        if (error) *error = kNoPicture;
        return false;
    }
    SharedContextScope scope;
    if (!scope.Valid()) {
        if (error) *error = kNoGL;
        return false;
    }
    // MaxTextureSide gives 0 when it cannot query the GL, and the size check is then skipped.
    const int maxSide = MaxTextureSide();
    if (maxSide > 0 && (picture.Width() > maxSide || picture.Height() > maxSide)) {
        if (error) *error = kPictureTooLarge;
        return false;
    }
    // With newName false, a texture name the slot already has is refilled in place; the upload
    // also sets Width and Height.
    if (!UploadSlotTexture(*this, picture, TextureFilter::Nearest, false)) {
        if (error) *error = kPictureTooLarge;
        return false;
    }
    FileName = path;
    LoadedBitmap = std::make_unique<TBitmap>(std::move(picture));
    return true;
}

void CImage::ApplyEffects(TBitmap& bitmap) const { ImageProc::ApplyEffects(bitmap, Adjust.Codes, Adjust.Params); }

// Margins are clamped only when an unedited picture is loaded; without one, Adjust stores them as
// given.
void CImage::ApplyCropAndAdjust(MAdjust a) {
    if (LoadedBitmap) {
        ImageProc::TCropMargins m = ImageProc::ClampCropMargins(
            LoadedBitmap->Width(), LoadedBitmap->Height(), ImageProc::CropMarginsOf(a.Params));
        a.Params[kParamCropLeft] = m.Left;
        a.Params[kParamCropTop] = m.Top;
        a.Params[kParamCropRight] = m.Right;
        a.Params[kParamCropBottom] = m.Bottom;
    }
    Adjust = a;
    SharedContextScope scope;
    DeleteTexture();
    // DeleteTexture has already run, so with no picture or no valid context no new texture takes
    // its place.
    if (!LoadedBitmap || !scope.Valid()) return;
    const TBitmap edited = ImageProc::ApplyCropAndAdjust(*LoadedBitmap, Adjust.Codes, Adjust.Params);
    UploadSlotTexture(*this, edited, TextureFilter::Linear, true);
}

bool CRange::LoadFiles(const std::string& path1, const std::string& path2) {
    if (Slots.size() < 2) return false;
    bool ok = Slots[std::size_t(Source)].LoadFile(path1);
    Slots[std::size_t(Source)].SetAngle(0);
    // The call comes before && ok so that a failed first picture does not skip the second; the
    // angles 0 and 359 are set whatever the loads return.
    ok = Slots[std::size_t(Target)].LoadFile(path2) && ok;
    Slots[std::size_t(Target)].SetAngle(359);
    return ok;
}

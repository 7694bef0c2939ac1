/*
 * Turns pictures into OpenGL textures. UploadSlotTexture passes the picture to
 * UploadPictureTexture, which checks it against MaxTextureSide, converts it to 24-bit if needed
 * and uploads it row by row; only when that succeeds does UploadSlotTexture record the size on the
 * slot. LoadPngTexture makes a separate RGBA texture from a PNG file. MaxTextureSide opens its own
 * shared-context scope, while the upload functions expect a context to be current already.
 */
#include "engine/SlotTexture.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "platform/picture/PictureReader.h"
#include "platform/qt/GLContext.h"

#ifndef GL_CLAMP_TO_EDGE
// Supplied with the standard value when the GL header in use does not declare it.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

int MaxTextureSide() {
    static int side = 0;
    // Only a nonzero answer is cached, so a call made without a context returns 0 and a later call
    // queries again.
    if (side) return side;
    SharedContextScope scope;
    if (!scope.Valid()) return 0;
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    side = v;
    return side;
}

bool UploadSlotTexture(CImage& slot, const TBitmap& picture, TextureFilter filter, bool newName) {
    if (newName) slot.DeleteTexture();
    if (!UploadPictureTexture(slot.Texture, picture, filter)) return false;
    slot.Width = picture.Width();
    slot.Height = picture.Height();
    return true;
}

bool UploadPictureTexture(unsigned& texture, const TBitmap& picture, TextureFilter filter) {
    if (picture.Empty()) return false;
    const int maxSide = MaxTextureSide();
    // Both checks come before any GL call, so a false return leaves texture unchanged.
    if (maxSide > 0 && (picture.Width() > maxSide || picture.Height() > maxSide)) return false;

    TBitmap converted;
    const TBitmap* rgb = &picture;
    // A converted copy is made so that each row holds three bytes per pixel, the layout that
    // GL_BGR with GL_UNSIGNED_BYTE reads.
    if (picture.PixelFormat() != pf24bit) {
        converted = picture;
        converted.SetPixelFormat(pf24bit);
        rgb = &converted;
    }
    const int w = rgb->Width(), h = rgb->Height();

    if (texture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = name;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint f = filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    // The unpack alignment is saved here and restored after the upload, leaving that GL state as
    // the caller had it.
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Texture row 0 is the picture's bottom row: the rows go up one by one.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
    // Picture row y goes to texture row h - 1 - y: with h = 3, row 0 lands in texture row 2 and
    // row 2 in texture row 0.
    for (int y = 0; y < h; ++y)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, h - 1 - y, w, 1, GL_BGR, GL_UNSIGNED_BYTE, rgb->ScanLine(y));
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    return true;
}

unsigned LoadPngTexture(const std::string& path) {
    try {
        // Only the file read can throw here, so a failure returns 0 before any texture name is
        // generated.
        const TRgbaPixels pixels = ReadPngRgbaFile(path);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLint oldAlignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.Width, pixels.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.Bytes.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
        return name;
    } catch (const std::exception&) {
        return 0;
    }
}

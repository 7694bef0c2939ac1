#include "engine/SlotTexture.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "platform/qt/GLContext.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

int MaxTextureSide() {
    static int side = 0;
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
    if (picture.Empty()) return false;
    const int maxSide = MaxTextureSide();
    if (maxSide > 0 && (picture.Width() > maxSide || picture.Height() > maxSide)) return false;

    TBitmap rgb = picture;
    if (rgb.PixelFormat() != pf24bit) rgb.SetPixelFormat(pf24bit);
    const int w = rgb.Width(), h = rgb.Height();
    const std::size_t stride = std::size_t(rgb.BytesPerLine());
    // Bottom row first, rows kept at their 4-byte padding.
    std::vector<std::uint8_t> rows(stride * std::size_t(h));
    for (int y = 0; y < h; ++y) std::memcpy(&rows[std::size_t(y) * stride], rgb.ScanLine(h - 1 - y), stride);

    if (slot.Texture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        slot.Texture = name;
    }
    glBindTexture(GL_TEXTURE_2D, slot.Texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint f = filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    slot.Width = w;
    slot.Height = h;
    return true;
}

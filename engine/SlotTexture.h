// Turning a picture into a slot's OpenGL texture.
#pragma once

#include <string>

#include "engine/Mpoint.h"

enum class TextureFilter { Nearest, Linear };

// Loads a 24-bit picture into the slot's texture (rows bottom-up, so texture
// y = 0 is the picture's bottom row), wrap clamped to the edge, with the
// given filter, and sets the slot's Width and Height. A slot without a
// texture gets a new name; with newName the old one is deleted first. The
// caller has a context of the share group current. False when the picture is
// empty or larger than the GL takes; the slot's texture is then left as it
// was (or removed, with newName).
bool UploadSlotTexture(CImage& slot, const TBitmap& picture, TextureFilter filter, bool newName);

// The same for a texture of one's own: loads the picture into texture (a new
// name when it is 0), rows bottom-up, wrap clamped, with the filter. False,
// with the texture untouched, when the picture is empty or too large.
bool UploadPictureTexture(unsigned& texture, const TBitmap& picture, TextureFilter filter);

// A PNG file as an RGBA texture (texture y = 0 is the bottom row), wrap
// clamped, linear filter; 0 when the file cannot be read. The caller has a
// context of the share group current.
unsigned LoadPngTexture(const std::string& path);

// The largest texture side the GL takes (0 when no context can be had).
int MaxTextureSide();

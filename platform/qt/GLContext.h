// OpenGL contexts of the program. Every context (the views', the crop
// dialog's and the off-screen frame's) belongs to one share group, so a
// texture made in any of them can be drawn and deleted in all of them.
#pragma once

#include <cstdint>
#include <memory>

class TBitmap;
class QOpenGLContext;

// Call before the QApplication is made: asks for a legacy (compatibility)
// OpenGL context with double buffering and one share group for all contexts.
void PrepareOpenGLApplication();

// Makes the share group's own off-screen context current when no context is,
// and puts back "no context" when it ends. Textures can then be made or
// deleted from anywhere.
class SharedContextScope {
public:
    SharedContextScope();
    ~SharedContextScope();
    SharedContextScope(const SharedContextScope&) = delete;
    SharedContextScope& operator=(const SharedContextScope&) = delete;
    bool Valid() const { return Ok; }

private:
    bool Ok = false;
    bool Made = false;
};

// Deletes a texture of the share group, whatever context is current.
void DeleteSharedTexture(unsigned texture);

// An off-screen frame: a framebuffer object of the given size in a context
// of the share group. Begin() makes it current and binds the frame; the
// caller draws; ReadPixels() reads the frame; End() puts back no context.
class OffscreenFrame {
public:
    OffscreenFrame();
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    // The largest frame the GL accepts (renderbuffer and viewport limits).
    static int MaxSide();
    // False, with nothing current, when the context or the frame cannot be made.
    bool Begin(int width, int height);
    // The frame as a 24-bit bitmap (top row first).
    void ReadPixels(TBitmap& out);
    // Reads into a caller buffer of width x height x 3 bytes, blue, green,
    // red, rows top-down and unpadded when stride is 0.
    void ReadPixelsBGR(std::uint8_t* out, int stride);
    void End();

private:
    struct Impl;
    std::unique_ptr<Impl> D;
};

// Kept apart from the Qt sources: the GLX header brings in Xlib's macros.
#include "platform/qt/GLRegion.h"

#include <GL/glx.h>

#include <cstring>
#include <mutex>

namespace {

using CopySubBufferFn = void (*)(Display*, GLXDrawable, int, int, int, int);

// The entry point, or null when the display does not offer it. The program
// talks to one display, so the answer is found once.
CopySubBufferFn CopySubBuffer(Display* display) {
    static std::once_flag once;
    static CopySubBufferFn fn = nullptr;
    std::call_once(once, [display] {
        const char* list = glXQueryExtensionsString(display, DefaultScreen(display));
        if (!list) return;
        const char* name = "GLX_MESA_copy_sub_buffer";
        const std::size_t n = std::strlen(name);
        for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
            const bool starts = p == list || p[-1] == ' ';
            const bool ends = p[n] == '\0' || p[n] == ' ';
            if (starts && ends) {
                fn = reinterpret_cast<CopySubBufferFn>(
                    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
                return;
            }
        }
    });
    return fn;
}

}  // namespace

bool CanCopyBackBufferRegion() {
    Display* display = glXGetCurrentDisplay();
    return display && glXGetCurrentDrawable() != 0 && CopySubBuffer(display);
}

void CopyBackBufferRegion(int x, int y, int w, int h) {
    Display* display = glXGetCurrentDisplay();
    if (w > 0 && h > 0) CopySubBuffer(display)(display, glXGetCurrentDrawable(), x, y, w, h);
}

// Showing part of a window's back buffer without swapping the whole of it.
#pragma once

// Whether the current context's window can copy a rectangle of its back
// buffer to the screen (GLX with GLX_MESA_copy_sub_buffer, as Mesa offers).
bool CanCopyBackBufferRegion();

// Copies a rectangle of the current window's back buffer to the screen, in
// device pixels from the bottom-left corner. Only where
// CanCopyBackBufferRegion() is true.
void CopyBackBufferRegion(int x, int y, int w, int h);

// x11-editor: writes an 8-bit RGB PNG (used for screenshots of the X window).
#ifndef X11_EDITOR_PNG_H
#define X11_EDITOR_PNG_H

#include <cstdint>

// Pixels are 0xRRGGBB, row by row.  Gives true when the file was written.
bool x11_write_png(const char* path, const uint32_t* pixels, int width, int height);

#endif  // X11_EDITOR_PNG_H

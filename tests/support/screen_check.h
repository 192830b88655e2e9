// Screen checker: what the user sees must be the text.  After pending updates
// are painted, the pixels inside an edit object's frame (grown by the frame
// line's pen) must equal a full repaint of that object with the same font,
// colours, origins, selection and highlight.  Free of any test framework so
// that the fuzz targets can call it as well as the tests.
#ifndef SCREEN_CHECK_H
#define SCREEN_CHECK_H

#include <cstdint>
#include <string>

// "" when the object's screen is true; otherwise the first differing pixel
// and the count of differing pixels.  `tx` is the host's handle (the edit
// window in native-window mode).  Pending updates of its window are painted
// first; the window's pixels, drawing log, tools and clip are left as the
// paint pass left them (the reference repaint is undone).  A suspended
// object, one whose window is gone, and one whose frame overlaps, or has
// overlapped, another object's in the same window (the two share pixels) are
// not checked.
std::string tx_screen_check(uint32_t tx);

// The same for every live edit object; "" or the first fault found.
std::string tx_screen_check_all();

// Paints what is pending in window `win`, then repaints the whole window and
// gives the number of pixels that repaint changed (0: the screen was true).
// Unlike tx_screen_check this leaves the repaint on the screen.  -1 when the
// window has no surface.
int tx_window_repaint_diff(uint32_t win);

#endif  // SCREEN_CHECK_H

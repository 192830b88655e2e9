// x11-editor: the host state shared by the event loop (editor.cpp) and the
// built-in self-test (selftest.cpp).
//
// One stand-in window holds the two edit objects; its surface is mirrored
// into the X window below a menu bar that the editor draws itself.  The
// stand-in window is the top-level window, so it is also the window whose
// edit-menu states the library sets.
#ifndef X11_EDITOR_H
#define X11_EDITOR_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

#include "jolte458.h"

constexpr int kMenuHeight = 22;  // the menu bar above the stand-in surface
constexpr int kMenuItems = 4;

struct MenuItem {
  const char* label;
  int16_t tag;
  int x0, x1;  // horizontal extent in the bar, set when the bar is laid out
};

struct App {
  Display* dpy = nullptr;
  int screen = 0;
  Window xwin = 0;
  GC gc = nullptr;
  XFontStruct* xfont = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  XIM im = nullptr;
  XIC ic = nullptr;
  Atom a_clipboard = 0, a_utf8 = 0, a_targets = 0, a_incr = 0, a_paste = 0;
  Atom a_protocols = 0, a_delete = 0;

  uint32_t win = 0;  // the stand-in window
  uint32_t area = 0, field = 0;
  uint32_t font = 0;  // DejaVu Sans when it could be loaded, else 0
  int32_t ascent = 11, descent = 3;
  int width = 0, height = 0;  // of the X window
  bool mapped = false;
  bool running = true;
  bool x_focused = false;

  // Double-click detection and dragging.
  bool had_press = false;
  Time last_press = 0;
  int last_px = 0, last_py = 0;
  bool dragging = false;
  int drag_x = 0, drag_y = 0;

  MenuItem menu[kMenuItems];
  int menu_shown[kMenuItems] = {-2, -2, -2, -2};  // states last drawn; -2 never drawn
  bool menu_dirty = true;

  // The caret as last drawn over the mirrored surface.
  bool caret_drawn = false;
  int16_t caret_v = 0, caret_h = 0;

  // Parts of the X window to copy again although the surface did not change
  // (exposed areas), as a bounding box in surface coordinates.
  bool expose_pending = false;
  NuqRect expose{0, 0, 0, 0};

  bool owns_clipboard = false;
  bool foreign_clipboard = false;  // another client owns CLIPBOARD
  Time last_time = CurrentTime;    // of the latest user event, for selection requests
};

// Sets up the X window and the edit objects; false when it cannot.
bool app_open(App& app, Display* dpy, int width, int height);
void app_close(App& app);
// Handles one X event.
void app_handle(App& app, XEvent& ev);
// Processes every queued event (after a round trip that makes the server
// deliver what was sent), then brings the screen up to date.
void app_pump(App& app);
// Copies the damaged part of the surface to the X window, redraws the caret
// and the menu bar where needed.
void app_flush(App& app);
// The X window's pixels (0xRRGGBB) through XGetImage; empty on failure.
std::string app_paragraph(uint32_t tx, uint16_t par);
bool app_has_selection(uint32_t tx);
uint32_t app_pixel_rgb(App& app, XImage* img, int x, int y);

// The built-in self-test: drives the editor with events sent through the X
// server and checks the results.  Gives the process exit status.
int run_selftest(App& app, const char* screenshot);
// A short scripted session for a presentable screenshot; gives the status.
int run_screenshot(App& app, const char* path);
bool app_write_screenshot(App& app, const char* path);

#endif  // X11_EDITOR_H

// x11-editor: the desktop's accessibility bridge (AT-SPI2 through ATK).
//
// Screen readers and magnifiers see the window as a frame holding one
// editable, multi-line text object (the editing area) with the Text,
// EditableText and Component interfaces; they are told of inserted and
// removed text, caret moves and selection changes as the library reports
// them, while one has asked for such events.  Built only where ATK and atk-bridge are installed; elsewhere, and
// when the bridge cannot start (no accessibility bus, out of memory), the
// editor works as before and says once that accessibility is off.
#ifndef X11_ACCESS_H
#define X11_ACCESS_H

#include <poll.h>

struct App;

// Starts the bridge for the editor's window and area (after app_open).
void access_start(App& app);
// Stops it (before app_close); the area's change callback is removed.
void access_stop(App& app);
// Waits as poll() does on the X connection (*x) for at most `ms`
// milliseconds (-1: no limit), serving accessibility requests that arrive
// meanwhile, so that the loop sleeps until the X server or an assistive
// technology wants something.  Gives poll's result for *x (x->revents set);
// *changed is set when a request changed the text or the selection, so that
// the caller brings the screen up to date.
int access_poll(App& app, pollfd* x, int ms, bool* changed);

#endif  // X11_ACCESS_H

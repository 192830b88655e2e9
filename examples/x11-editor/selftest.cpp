// x11-editor: the built-in self-test and the scripted screenshot session.
//
// Both drive the editor the way a user would, but with events sent to its
// window through the X server (XSendEvent), so that they come back through
// the editor's normal event loop.  The self-test then checks the text and the
// selection through the library's exports and the window's pixels through
// XGetImage, which must equal a full repaint of the stand-in window.  Event
// times come from the server itself, so the test does not depend on how long
// the server has run.  "Another program" owning a selection is a child
// process with its own display connection.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor.h"
#include "nuqs.h"

namespace {

Time g_time = 0;  // server time of the latest event sent
int g_failures = 0;
int g_press_x = -1000, g_press_y = -1000;  // of the latest left-button press sent
Window g_stamp_win = 0;                    // a window of ours for time stamps
Atom g_stamp_atom = 0;

bool later(Time a, Time b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a - b)) > 0;
}

// The server's current time: a zero-length append to a property of our own
// window, whose notification carries the time.
Time server_time(App& app) {
  if (g_stamp_win == 0) {
    g_stamp_win =
        XCreateSimpleWindow(app.dpy, RootWindow(app.dpy, app.screen), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(app.dpy, g_stamp_win, PropertyChangeMask);
    g_stamp_atom = XInternAtom(app.dpy, "X11_EDITOR_TEST_STAMP", False);
  }
  XChangeProperty(app.dpy, g_stamp_win, g_stamp_atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent ev;
  XWindowEvent(app.dpy, g_stamp_win, PropertyChangeMask, &ev);
  return ev.xproperty.time;
}

// The time of the next event: `advance` ms after the previous one and never
// before the server's present, and never later than it either, since the
// server ignores selection claims that carry a time still to come (the test
// waits instead).
Time stamp(App& app, Time advance) {
  Time now = server_time(app);
  g_time = g_time == 0 ? now : g_time + advance;
  if (later(now, g_time)) g_time = now;
  while (later(g_time, now)) {
    usleep(static_cast<useconds_t>(g_time - now) * 1000);
    now = server_time(app);
  }
  return g_time;
}

void expect(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) ++g_failures;
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", what, detail.empty() ? "" : ": ",
              detail.c_str());
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string all_text(uint32_t tx) {
  std::string out;
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(tx); ++p) {
    if (p != 0) out += '\n';
    out += app_paragraph(tx, p);
  }
  return out;
}

std::string last_par(uint32_t tx) {
  return app_paragraph(tx, static_cast<uint16_t>(nuqv_tx_get_num_pars(tx) - 1));
}

struct Sel {
  uint16_t p1, l1, c1, p2, l2, c2;
};

Sel selection(uint32_t tx) {
  Sel s{};
  nuqv_tx_get_sel(tx, &s.p1, &s.l1, &s.c1, &s.p2, &s.l2, &s.c2);
  return s;
}

std::string sel_str(const Sel& s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%u,%u,%u)..(%u,%u,%u)", s.p1, s.l1, s.c1, s.p2, s.l2, s.c2);
  return buf;
}

void fill_key(App& app, XKeyEvent* k, unsigned keycode, unsigned state) {
  *k = XKeyEvent{};
  k->type = KeyPress;
  k->display = app.dpy;
  k->window = app.xwin;
  k->root = RootWindow(app.dpy, app.screen);
  k->time = stamp(app, 5);
  k->x = k->y = 1;
  k->state = state;
  k->keycode = keycode;
  k->same_screen = True;
}

void key(App& app, KeySym sym, unsigned state = 0) {
  KeyCode kc = XKeysymToKeycode(app.dpy, sym);
  if (kc == 0) {
    expect(false, "key symbol has a key code", XKeysymToString(sym) ? XKeysymToString(sym) : "?");
    return;
  }
  // A symbol on the shifted level of its key needs Shift to come out.
  if (XkbKeycodeToKeysym(app.dpy, kc, 0, 0) != sym && XkbKeycodeToKeysym(app.dpy, kc, 0, 1) == sym)
    state |= ShiftMask;
  XKeyEvent k;
  fill_key(app, &k, kc, state);
  XSendEvent(app.dpy, app.xwin, True, KeyPressMask, reinterpret_cast<XEvent*>(&k));
}

void type_text(App& app, const char* ascii) {
  for (const char* c = ascii; *c != 0; ++c)
    key(app, static_cast<KeySym>(static_cast<unsigned char>(*c)));
}

// A button event `advance` ms after the previous event; by default a left
// press near the previous one comes late enough not to make a double click.
void button(App& app, int type, int x, int y, unsigned state = 0, unsigned which = Button1,
            long advance = -1) {
  if (advance < 0) {
    const bool near = std::abs(x - g_press_x) <= 8 && std::abs(y - g_press_y) <= 8;
    advance = type == ButtonPress && which == Button1 && near ? 450 : 5;
  }
  if (type == ButtonPress && which == Button1) {
    g_press_x = x;
    g_press_y = y;
  }
  XButtonEvent b{};
  b.type = type;
  b.display = app.dpy;
  b.window = app.xwin;
  b.root = RootWindow(app.dpy, app.screen);
  b.time = stamp(app, static_cast<Time>(advance));
  b.x = x;
  b.y = y;
  b.state = state | (type == ButtonRelease && which == Button1 ? Button1Mask : 0);
  b.button = which;
  b.same_screen = True;
  XSendEvent(app.dpy, app.xwin, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
             reinterpret_cast<XEvent*>(&b));
}

void motion(App& app, int x, int y) {
  XMotionEvent m{};
  m.type = MotionNotify;
  m.display = app.dpy;
  m.window = app.xwin;
  m.root = RootWindow(app.dpy, app.screen);
  m.time = stamp(app, 5);
  m.x = x;
  m.y = y;
  m.state = Button1Mask;
  m.same_screen = True;
  XSendEvent(app.dpy, app.xwin, True, Button1MotionMask | PointerMotionMask,
             reinterpret_cast<XEvent*>(&m));
}

void click(App& app, int x, int y, unsigned state = 0) {
  button(app, ButtonPress, x, y, state);
  button(app, ButtonRelease, x, y, state);
  app_pump(app);
}

// Window coordinates of a point inside an object's text rectangle.
void text_point(uint32_t tx, int dv, int dh, int* x, int* y) {
  NuqRect v{};
  nuqv_tx_get_view(tx, &v);
  *x = v.left + dh;
  *y = v.top + dv + kMenuHeight;
}

/* ---- Another program owning the clipboard ---------------------------------------- */

enum class OwnerMode { kAnswer, kVanish };

// The other program's side of one selection: the text it serves and an
// increment transfer under way (to incr_to's property incr_prop).
struct Owner {
  Display* d;
  const std::string& text;
  Atom utf8, incr;
  size_t sent = 0;
  Window incr_to = None;
  Atom incr_prop = None;
};
constexpr size_t kOwnerChunk = 65536;

// Answers a request for the text: in one property, or announced as INCR
// when it is larger than one chunk.
void owner_answer(Owner& o, const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = None;
  if (r.target == o.utf8) {
    if (o.text.size() > kOwnerChunk) {
      long size = static_cast<long>(o.text.size());
      XSelectInput(o.d, r.requestor, PropertyChangeMask);
      XChangeProperty(o.d, r.requestor, r.property, o.incr, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      o.incr_to = r.requestor;
      o.incr_prop = r.property;
      o.sent = 0;
    } else {
      XChangeProperty(o.d, r.requestor, r.property, o.utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(o.text.data()),
                      static_cast<int>(o.text.size()));
    }
    reply.property = r.property;
  }
  XSendEvent(o.d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  XFlush(o.d);
}

// The forked client: takes the selection, says so on fd, then serves it
// until it loses it (or, kVanish, exits at the first request).
[[noreturn]] void owner_main(int fd, const std::string& text, OwnerMode mode,
                             const char* selection) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) _exit(3);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, selection, False);
  Owner o{d, text, XInternAtom(d, "UTF8_STRING", False), XInternAtom(d, "INCR", False)};
  XSetSelectionOwner(d, clip, w, CurrentTime);
  XSync(d, False);
  if (write(fd, "1", 1) != 1) _exit(4);
  close(fd);
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == SelectionClear) _exit(0);
    if (ev.type == PropertyNotify && ev.xproperty.window == o.incr_to &&
        ev.xproperty.atom == o.incr_prop && ev.xproperty.state == PropertyDelete) {
      size_t n = std::min(kOwnerChunk, text.size() - o.sent);
      XChangeProperty(d, o.incr_to, o.incr_prop, o.utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data() + o.sent),
                      static_cast<int>(n));
      o.sent += n;
      if (n == 0) o.incr_to = None;
      XFlush(d);
      continue;
    }
    if (ev.type != SelectionRequest) continue;
    if (mode == OwnerMode::kVanish) _exit(0);
    owner_answer(o, ev.xselectionrequest);
  }
}

// Forks a client that owns CLIPBOARD and serves `text` as UTF8_STRING (in
// increments of 64 KiB when it is larger), or that exits without answering
// the first request.  Gives its pid once it owns the selection, or -1.
pid_t start_owner(const std::string& text, OwnerMode mode, const char* selection = "CLIPBOARD") {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    owner_main(fds[1], text, mode, selection);
  }
  close(fds[1]);
  char c = 0;
  ssize_t got = read(fds[0], &c, 1);
  close(fds[0]);
  if (got != 1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void stop_owner(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

// Reads a selection as another program would, through a second connection,
// while the editor answers.
static std::string other_read(App& app, Atom target, Atom* type_out,
                              const char* selection = "CLIPBOARD") {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return "<no display>";
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, selection, False);
  Atom prop = XInternAtom(d, "OTHER_PASTE", False);
  XConvertSelection(d, clip, target, prop, w, CurrentTime);
  XFlush(d);
  std::string out = "<no answer>";
  for (int i = 0; i < 100; ++i) {
    app_pump(app);  // the editor answers the request
    XEvent ev;
    if (XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
      if (ev.xselection.property == None) {
        out = "<refused>";
        break;
      }
      Atom type = None;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, w, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after,
                         &data);
      if (format == 32 && data != nullptr) {
        out.clear();
        for (unsigned long k = 0; k < n; ++k) {
          char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[k]);
          out += std::string(k ? " " : "") + (name ? name : "?");
          if (name) XFree(name);
        }
      } else {
        out = data != nullptr ? std::string(reinterpret_cast<char*>(data), n) : std::string();
      }
      if (type_out != nullptr) *type_out = type;
      if (data != nullptr) XFree(data);
      break;
    }
    usleep(10000);
  }
  XCloseDisplay(d);
  return out;
}

static XImage* grab(App& app) {
  XSync(app.dpy, False);
  return XGetImage(app.dpy, app.xwin, 0, 0, static_cast<unsigned>(app.width),
                   static_cast<unsigned>(app.height), AllPlanes, ZPixmap);
}

// Compares the X window below the menu bar with a full repaint of the
// stand-in window (everything invalidated and painted again), leaving out
// the caret the editor draws over it; gives the number of differing pixels,
// or -1 when the window cannot be read.
static long repaint_mismatches(App& app) {
  app_pump(app);
  XImage* img = grab(app);
  if (img == nullptr) return -1;
  NuqRect all{};
  nuqk_vobj_get_client_rect(app.win, &all);
  nuqk_dwin_invalidate_rect(app.win, &all);
  nuqk_dwin_update(app.win);
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  long bad = 0;
  // Rows under a long message's panel show the message, not the surface.
  for (int y = app.panel_h; y < sh && y + kMenuHeight < app.height; ++y)
    for (int x = 0; x < sw && x < app.width; ++x) {
      const bool caret = app.caret_drawn && x == app.caret_h && y >= app.caret_v - app.ascent &&
                         y <= app.caret_v + app.descent;
      if (!caret &&
          app_pixel_rgb(app, img, x, y + kMenuHeight) != px[static_cast<size_t>(y) * sw + x])
        ++bad;
    }
  XDestroyImage(img);
  app_flush(app);
  return bad;
}

static void expect_true_screen(App& app, const char* what) {
  const long bad = repaint_mismatches(app);
  expect(bad == 0, what, std::to_string(bad) + " pixels differ from a full repaint");
}

static bool dark(uint32_t rgb) {
  return (rgb >> 16 & 0xFF) < 0x80 && (rgb >> 8 & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80;
}

static void wait_mapped(App& app) {
  for (int i = 0; i < 500 && !app.mapped; ++i) {
    app_pump(app);
    if (!app.mapped) usleep(10000);
  }
  XSetInputFocus(app.dpy, app.xwin, RevertToParent, CurrentTime);
  app_pump(app);
}

static uint16_t top_line(uint32_t tx) {
  uint16_t top = 0;
  nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
  return top;
}

static int visible_lines_of(const App& app) {
  NuqRect v{};
  nuqv_tx_get_view(app.area, &v);
  return std::max(1, (v.bottom - v.top + app.leading) / (app.ascent + app.descent + app.leading));
}

static std::string num(long v) {
  return std::to_string(v);
}

// Scrolling by the wheel, Page Down and a paste that scrolls must leave the
// window equal to a full repaint; the scrollbar follows the view and moves it.
// The wheel and Page Down scroll, the thumb following.
static void scroll_wheel_and_page(App& app) {
  const uint32_t A = app.area;
  int x = 0, y = 0;
  text_point(A, 10, 10, &x, &y);
  const NuqRect thumb0 = app_thumb(app);
  button(app, ButtonPress, x, y, 0, Button4);
  app_pump(app);
  expect_true_screen(app, "after a wheel scroll the window equals a full repaint");
  for (int i = 0; i < 30; ++i) button(app, ButtonPress, x, y, 0, Button4);
  app_pump(app);
  const NuqRect thumb1 = app_thumb(app);
  expect(thumb1.top < thumb0.top, "the wheel moves the scrollbar's thumb",
         num(thumb0.top) + " -> " + num(thumb1.top));
  XImage* img = grab(app);
  if (img != nullptr) {
    const uint32_t c = app_pixel_rgb(app, img, (thumb1.left + thumb1.right) / 2,
                                     (thumb1.top + thumb1.bottom) / 2 + kMenuHeight);
    const uint32_t above =
        app_pixel_rgb(app, img, (thumb1.left + thumb1.right) / 2, thumb1.top - 2 + kMenuHeight);
    expect(c == 0x8C8C8C && above == 0xEBEBEB, "the thumb is drawn where it is",
           num(static_cast<long>(c)) + " " + num(static_cast<long>(above)));
    XDestroyImage(img);
  }
  const uint16_t before_page = top_line(A);
  key(app, XK_Next);
  app_pump(app);
  expect(top_line(A) > before_page, "Page Down scrolls",
         num(before_page) + " -> " + num(top_line(A)));
  expect_true_screen(app, "after Page Down the window equals a full repaint");
}

// A paste of 30 lines at the end of the text scrolls the view down.
static void scroll_by_paste(App& app) {
  const uint32_t A = app.area;
  key(app, XK_End, ControlMask);
  app_pump(app);
  const uint16_t pars = nuqv_tx_get_num_pars(A);
  const uint16_t top_before = top_line(A);
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "pasted line " + std::to_string(i) + "\r\n";
  nuqs_clipboard_set(lines.data(), static_cast<int32_t>(lines.size()));
  key(app, XK_v, ControlMask);
  app_pump(app);
  expect(nuqv_tx_get_num_pars(A) == pars + 30 && top_line(A) > top_before,
         "a 30-line paste at the end scrolls",
         num(nuqv_tx_get_num_pars(A) - pars) + " lines, top " + num(top_before) + " -> " +
             num(top_line(A)));
  expect_true_screen(app, "after a 30-line paste the window equals a full repaint");
  // Take the pasted lines out again.
  nuqv_tx_set_sel(A, static_cast<uint16_t>(pars - 1), 0, 0, static_cast<uint16_t>(pars + 29), 0, 0);
  key(app, XK_Delete);
  app_pump(app);
  expect(nuqv_tx_get_num_pars(A) == pars && last_par(A).empty(), "the pasted lines are cleared");
}

// Dragging the thumb up by 100 pixels moves the top line towards the start;
// a click in the trough below the thumb scrolls down by a page.
static void scroll_by_thumb(App& app) {
  const uint32_t A = app.area;
  NuqRect t = app_thumb(app);
  const int bx = (app.bar.left + app.bar.right) / 2;
  const int by = (t.top + t.bottom) / 2 + kMenuHeight;
  const uint16_t top_drag = top_line(A);
  button(app, ButtonPress, bx, by);
  motion(app, bx, by - 50);
  motion(app, bx, by - 100);
  app_pump(app);
  const NuqRect held = app_thumb(app);
  button(app, ButtonRelease, bx, by - 100);
  app_pump(app);
  const NuqRect t2 = app_thumb(app);
  expect(top_line(A) < top_drag && std::abs((t.top - t2.top) - 100) <= 1 && !app.thumb_drag,
         "dragging the thumb scrolls the text with it",
         "top " + num(top_drag) + " -> " + num(top_line(A)) + ", thumb " + num(t.top) + " -> " +
             num(t2.top) + " (held at " + num(held.top) + ")");
  expect_true_screen(app, "after a thumb drag the window equals a full repaint");
  // A click in the trough below the thumb scrolls down by a page.
  const uint16_t top_trough = top_line(A);
  const int page = visible_lines_of(app) - 1;
  click(app, bx, t2.bottom + 20 + kMenuHeight);
  expect(top_line(A) == top_trough + page, "a click in the trough scrolls by a page",
         num(top_trough) + " -> " + num(top_line(A)) + ", page " + num(page));
}

static void test_scrolling(App& app) {
  scroll_wheel_and_page(app);
  scroll_by_paste(app);
  scroll_by_thumb(app);
}

// Ctrl+A and the triple click.
static void test_keys(App& app) {
  const uint32_t A = app.area;
  nuqv_tx_set_active(A);
#ifdef JOLTE_HAVE_ICU
  constexpr uint16_t kRules = NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_WORDS | NUQV_TX_RULE_LINES;
  expect(nuqv_tx_get_text_rules(A) == kRules && nuqv_tx_get_text_rules(app.field) == kRules,
         "both objects follow Unicode's cluster, word and line rules",
         num(nuqv_tx_get_text_rules(A)));
#endif
  key(app, XK_a, ControlMask);
  app_pump(app);
  Sel s = selection(A);
  const uint16_t last = static_cast<uint16_t>(nuqv_tx_get_num_pars(A) - 1);
  const uint16_t last_line = static_cast<uint16_t>(nuqv_tx_get_num_par_lines(A, last) - 1);
  expect(s.p1 == 0 && s.l1 == 0 && s.c1 == 0 && s.p2 == last && s.l2 == last_line &&
             s.c2 == nuqv_tx_get_num_chars(A, last, last_line),
         "Ctrl+A selects everything", sel_str(s));
  nuqv_tx_scroll_vert(A, 30000);
  int x = 0, y = 0;
  text_point(A, 3 + (app.ascent + app.descent + app.leading), 40, &x,
             &y);  // the first paragraph's 2nd line
  button(app, ButtonPress, x, y);
  button(app, ButtonRelease, x, y, 0, Button1, 30);
  button(app, ButtonPress, x, y, 0, Button1, 60);
  button(app, ButtonRelease, x, y, 0, Button1, 30);
  button(app, ButtonPress, x, y, 0, Button1, 60);
  button(app, ButtonRelease, x, y, 0, Button1, 30);
  app_pump(app);
  s = selection(A);
  const uint16_t lines0 = nuqv_tx_get_num_par_lines(A, 0);
  expect(s.p1 == 0 && s.l1 == 0 && s.c1 == 0 && s.p2 == 0 && s.l2 == lines0 - 1 &&
             s.c2 == nuqv_tx_get_num_chars(A, 0, static_cast<uint16_t>(lines0 - 1)),
         "a triple click selects the paragraph", sel_str(s));
  expect(app_selected_text(A) == app_paragraph(A, 0), "the selected text is the paragraph's");
  expect_true_screen(app, "after a triple click the window equals a full repaint");
}

// PRIMARY: the editor serves its selection, and a middle click pastes
// PRIMARY (its own or another program's) at the pointer.
static void test_primary(App& app) {
  const uint32_t A = app.area;
  nuqv_tx_set_sel(A, 2, 0, 0, 2, 0, 5);  // "Grüße"
  app_pump(app);
  expect(app.owns_primary && XGetSelectionOwner(app.dpy, app.a_primary) == app.xwin,
         "a non-empty selection takes PRIMARY");
  Atom type = None;
  std::string other = other_read(app, app.a_utf8, &type, "PRIMARY");
  expect(other == "Gr\xC3\xBC\xC3\x9F"
                  "e" &&
             type == app.a_utf8,
         "another program reads PRIMARY as UTF8_STRING", quoted(other));
  other = other_read(app, XA_STRING, &type, "PRIMARY");
  expect(other == "Gr\xFC\xDF"
                  "e" &&
             type == XA_STRING,
         "and as STRING (Latin-1)", quoted(other));
  other = other_read(app, app.a_targets, nullptr, "PRIMARY");
  expect(other == "TARGETS TIMESTAMP UTF8_STRING STRING", "PRIMARY's TARGETS", other);

  int32_t size = 0;
  const char* cb = nuqs_clipboard_text(&size);
  const std::string clip_before = cb != nullptr ? std::string(cb, static_cast<size_t>(size)) : "";
  int x = 0, y = 0;
  text_point(A, 3, 1, &x, &y);  // the very start of the text
  button(app, ButtonPress, x, y, 0, Button2);
  button(app, ButtonRelease, x, y, 0, Button2);
  app_pump(app);
  const std::string p0 = app_paragraph(A, 0);
  expect(p0.rfind("Gr\xC3\xBC\xC3\x9F"
                  "eThis is",
                  0) == 0,
         "a middle click pastes PRIMARY at the pointer", quoted(p0.substr(0, 20)));
  cb = nuqs_clipboard_text(&size);
  expect((cb != nullptr ? std::string(cb, static_cast<size_t>(size)) : "") == clip_before,
         "a middle click leaves the clipboard alone");

  pid_t owner = start_owner("from elsewhere ", OwnerMode::kAnswer, "PRIMARY");
  app_pump(app);
  expect(owner > 0 && !app.owns_primary, "the editor sees another program take PRIMARY");
  text_point(A, 3, 1, &x, &y);
  button(app, ButtonPress, x, y, 0, Button2);
  button(app, ButtonRelease, x, y, 0, Button2);
  app_pump(app);
  stop_owner(owner);
  expect(app_paragraph(A, 0).rfind("from elsewhere Gr", 0) == 0,
         "a middle click pastes another program's PRIMARY",
         quoted(app_paragraph(A, 0).substr(0, 20)));
  expect_true_screen(app, "after middle-click pastes the window equals a full repaint");
}

// Ctrl+Z after typing and after a paste, Ctrl+Y and Ctrl+Shift+Z, and the
// menu's Undo and Redo.
static void test_undo(App& app) {
  const uint32_t A = app.area;
  nuqv_tx_set_active(A);
  const std::string before = all_text(A);
  key(app, XK_End, ControlMask);
  type_text(app, " typed");
  app_pump(app);
  expect(all_text(A) == before + " typed" && app.menu_shown[4] == 1,
         "typing enables the menu's Undo");
  for (int i = 0; i < 10 && all_text(A) != before; ++i) {
    key(app, XK_z, ControlMask);
    app_pump(app);
  }
  expect(all_text(A) == before && app.menu_shown[5] == 1, "Ctrl+Z undoes the typing");
  key(app, XK_y, ControlMask);
  app_pump(app);
  expect(all_text(A) != before, "Ctrl+Y redoes");
  for (int i = 0; i < 10 && all_text(A) != before; ++i) {
    key(app, XK_z, ControlMask);
    app_pump(app);
  }
  nuqs_clipboard_set("one\r\ntwo", -1);
  key(app, XK_v, ControlMask);
  app_pump(app);
  expect(all_text(A) == before + "one\ntwo", "the paste arrives", quoted(last_par(A)));
  key(app, XK_z, ControlMask);
  app_pump(app);
  expect(all_text(A) == before, "Ctrl+Z undoes the paste", quoted(last_par(A)));
  key(app, XK_z, ControlMask | ShiftMask);
  app_pump(app);
  expect(all_text(A) == before + "one\ntwo", "Ctrl+Shift+Z redoes the paste");
  const MenuItem& undo = app.menu[4];
  click(app, (undo.x0 + undo.x1) / 2, kMenuHeight / 2);
  expect(all_text(A) == before, "the menu's Undo undoes");
  expect_true_screen(app, "after undo the window equals a full repaint");

  // A change of the window's width lays the text out again (a reset): the
  // history stays.
  type_text(app, " wider");
  app_pump(app);
  const int w0 = app.width;
  XResizeWindow(app.dpy, app.xwin, static_cast<unsigned>(w0 + 60),
                static_cast<unsigned>(app.height));
  for (int i = 0; i < 50 && app.width == w0; ++i) app_wait(app, 20);
  expect(app.width == w0 + 60 && app.menu_shown[4] == 1, "a wider window keeps the undo history",
         num(app.width));
  for (int i = 0; i < 3 && all_text(A) != before; ++i) {  // the space, then the word
    key(app, XK_z, ControlMask);
    app_pump(app);
  }
  expect(all_text(A) == before, "the typing before the resize is undone", quoted(last_par(A)));
  XResizeWindow(app.dpy, app.xwin, static_cast<unsigned>(w0), static_cast<unsigned>(app.height));
  for (int i = 0; i < 50 && app.width != w0; ++i) app_wait(app, 20);
  expect_true_screen(app, "after resizing back the window equals a full repaint");
}

// The X window's pixel at the caret's column, a little above its baseline.
static uint32_t caret_pixel(App& app, int16_t v, int16_t h) {
  XImage* img = grab(app);
  if (img == nullptr) return 0xFFFFFFFF;
  uint32_t c = app_pixel_rgb(app, img, h, v - 2 + kMenuHeight);
  XDestroyImage(img);
  return c;
}

static void test_blink(App& app) {
  const uint32_t A = app.area;
  nuqv_tx_set_active(A);
  key(app, XK_End, ControlMask);
  key(app, XK_Return);  // an empty last paragraph: nothing but the caret at its start
  app_pump(app);
  int16_t v = 0, h = 0;
  const bool visible = nuqs_caret(app.win, &v, &h) != 0;
  const uint32_t under = nuqs_pixel(app.win, static_cast<int16_t>(v - 2), h);
  expect(visible && app.caret_drawn && caret_pixel(app, v, h) == 0x000000 && under != 0x000000,
         "the caret is drawn after a key");
  // Each phase change is awaited (bounded), and must not come early.
  auto next_blink = [&app]() {
    const int b = app.blinks;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 60 && app.blinks == b; ++i) app_wait(app, 50);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  const int b0 = app.blinks;
  long ms = next_blink();
  expect(app.blinks == b0 + 1 && ms >= kBlinkMs / 2 && !app.caret_drawn &&
             caret_pixel(app, v, h) == under,
         "idle, the caret blinks off", num(app.blinks - b0) + " blinks in " + num(ms) + " ms");
  ms = next_blink();
  expect(app.blinks == b0 + 2 && ms >= kBlinkMs / 2 && app.caret_drawn &&
             caret_pixel(app, v, h) == 0x000000,
         "and on again", num(app.blinks - b0) + " blinks, " + num(ms) + " ms");
  const int b1 = app.blinks;
  for (int i = 0; i < 8; ++i) {
    key(app, XK_Shift_L);
    app_wait(app, 150);
  }
  expect(app.blinks == b1 && app.caret_drawn, "while keys come the caret stays on",
         num(app.blinks - b1) + " blinks");
  XSetInputFocus(app.dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
  app_pump(app);
  const int b2 = app.blinks;
  expect(app_timeout(app) == -1, "without the focus nothing is timed", num(app_timeout(app)));
  app_wait(app, 1200);
  expect(app.blinks == b2 && !app.caret_drawn && caret_pixel(app, v, h) == under,
         "without the focus the caret is hidden and does not blink",
         num(app.blinks - b2) + " blinks");
  XSetInputFocus(app.dpy, app.xwin, RevertToParent, CurrentTime);
  app_pump(app);
  expect(app.caret_drawn && app_timeout(app) > 0, "focus back: the caret shows and blinks again");
  key(app, XK_BackSpace);
  app_pump(app);
}

static std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

static void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh folder /tmp/<tag>.XXXXXX for one group's files, or "" (the group
// then stops, the failed check recorded) when none can be made.
static std::string scratch_dir(const char* tag) {
  std::string templ = std::string("/tmp/") + tag + ".XXXXXX";
  const char* made = mkdtemp(&templ[0]);
  expect(made != nullptr, "a scratch directory");
  return made != nullptr ? std::string(made) : std::string();
}

static std::string x_title(App& app) {
  char* name = nullptr;
  std::string t;
  if (XFetchName(app.dpy, app.xwin, &name) != 0 && name != nullptr) {
    t = name;
    XFree(name);
  }
  return t;
}

// A property of the editor's window as bytes (8-bit) or longs (32-bit).
static std::string x_prop(App& app, const char* name, Atom* type_out = nullptr) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(app.dpy, app.xwin, XInternAtom(app.dpy, name, False), 0, 1 << 16, False,
                         AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
      data != nullptr) {
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    out.assign(reinterpret_cast<char*>(data), n * unit);
    XFree(data);
  }
  if (type_out != nullptr) *type_out = type;
  return out;
}

// The conventions a window manager relies on, and a UTF-8 file name in the
// title and the bar.
static void test_conventions(App& app) {
  Atom type = None;
  const std::string cls = x_prop(app, "WM_CLASS");
  expect(cls == std::string("jolte-editor\0Jolte-editor\0", 26), "WM_CLASS names the program",
         quoted(cls));
  const std::string pid = x_prop(app, "_NET_WM_PID", &type);
  long p = 0;
  if (pid.size() == sizeof p) std::memcpy(&p, pid.data(), sizeof p);
  expect(type == XA_CARDINAL && p == static_cast<long>(getpid()), "_NET_WM_PID is the process",
         num(p));
  expect(!x_prop(app, "WM_CLIENT_MACHINE").empty(), "WM_CLIENT_MACHINE is set");
  XWMHints* hints = XGetWMHints(app.dpy, app.xwin);
  expect(hints != nullptr && (hints->flags & InputHint) && hints->input == True,
         "WM_HINTS asks for keyboard input");
  if (hints != nullptr) XFree(hints);
  XSizeHints size{};
  long supplied = 0;
  expect(XGetWMNormalHints(app.dpy, app.xwin, &size, &supplied) != 0 && (size.flags & PMinSize) &&
             size.min_width > 100 && size.min_height > 80,
         "WM_NORMAL_HINTS gives a minimum size", num(size.min_width) + "x" + num(size.min_height));
  const std::string dir = scratch_dir("x11-editor-names");
  if (dir.empty()) return;
  const std::string path = dir + "/caf\xC3\xA9 \xE6\x97\xA5\xE8\xAA\x8C.txt";
  write_file(path, "x\n");
  std::string error;
  expect(app_open_file(app, path, &error), "a file with a UTF-8 name opens", error);
  app_pump(app);
  const std::string want = "caf\xC3\xA9 \xE6\x97\xA5\xE8\xAA\x8C.txt - x11-editor";
  const std::string net = x_prop(app, "_NET_WM_NAME", &type);
  expect(net == want && type == app.a_utf8, "_NET_WM_NAME is the UTF-8 name", quoted(net));
  expect(x_prop(app, "_NET_WM_ICON_NAME") == want, "_NET_WM_ICON_NAME too");
  XTextProperty tp{};
  char** list = nullptr;
  int count = 0;
  std::string wm;
  if (XGetWMName(app.dpy, app.xwin, &tp) != 0 &&
      Xutf8TextPropertyToTextList(app.dpy, &tp, &list, &count) >= Success && count > 0) {
    wm = list[0];
    XFreeStringList(list);
  }
  if (tp.value != nullptr) XFree(tp.value);
  expect(wm == want, "WM_NAME carries the name in the locale's encoding", quoted(wm));
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

static int files_in(const std::string& dir) {
  std::string cmd = "ls -A '" + dir + "' | wc -l";
  FILE* f = popen(cmd.c_str(), "r");
  int n = -1;
  if (f != nullptr) {
    if (std::fscanf(f, "%d", &n) != 1) n = -1;
    pclose(f);
  }
  return n;
}

static void send_close(App& app) {
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.window = app.xwin;
  m.message_type = app.a_protocols;
  m.format = 32;
  m.data.l[0] = static_cast<long>(app.a_delete);
  m.data.l[1] = static_cast<long>(stamp(app, 5));
  XSendEvent(app.dpy, app.xwin, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
  app_pump(app);
}

// Limits that agree: typing, a join and a paste that would make a line longer
// than a file may hold, or Enter in a file of the most lines, are refused
// with the bell and the reason in the bar; what is saved opens again, and a
// text the host put past the limit is never saved.
static void test_limits(App& app) {
  const uint32_t A = app.area;
  const std::string dir = scratch_dir("x11-editor-limits");
  if (dir.empty()) return;
  const std::string path = dir + "/long.txt";
  const std::string near(kMaxLineBytes - 10, 'a');
  write_file(path, near + "\n" + std::string(20000, 'b') + "\n" + std::string(20000, 'c') + "\n");
  std::string error;
  expect(app_open_file(app, path, &error), "a file with a line near the limit opens", error);
  key(app, XK_Home, ControlMask);
  key(app, XK_End);
  int bells = app.bells;
  type_text(app, "0123456789xyz");
  app_pump(app);
  expect(app_paragraph(A, 0).size() == kMaxLineBytes && app.bells > bells &&
             app.message.find("refused: line 1 would be") != std::string::npos,
         "typing stops at the line limit with the bell and the reason",
         num(static_cast<long>(app_paragraph(A, 0).size())) + " bytes, " + quoted(app.message));
  bells = app.bells;
  nuqv_tx_set_sel(A, 2, 0, 0, 2, 0, 0);
  key(app, XK_BackSpace);
  app_pump(app);
  expect(nuqv_tx_get_num_pars(A) == 3 && app.bells > bells &&
             app.message.find("joining lines 2 and 3") != std::string::npos,
         "a join past the limit is refused and says why", quoted(app.message));
  bells = app.bells;
  nuqv_tx_set_sel(A, 1, 0, 0, 1, 0xFFFF, 0xFFFF);
  key(app, XK_c, ControlMask);
  app_pump(app);
  nuqv_tx_set_sel(A, 2, 0xFFFF, 0xFFFF, 2, 0xFFFF, 0xFFFF);
  key(app, XK_v, ControlMask);
  app_pump(app);
  expect(app_paragraph(A, 2).size() == 20000 && app.bells > bells &&
             app.message.find("line 3 would be 40,000 bytes") != std::string::npos,
         "a paste past the limit is refused and says why", quoted(app.message));
  key(app, XK_s, ControlMask);
  app_pump(app);
  expect(app_open_file(app, path, &error) && app_paragraph(A, 0).size() == kMaxLineBytes,
         "the file saved at the limit opens again", error);
  // The library holds no line past the limit either: a host's line that
  // long is refused, so whatever the editor saves opens again.
  expect(nuqv_tx_add_par(A, 1, std::string(kMaxLineBytes + 1, 'd').c_str()) == 0 &&
             nuqv_tx_get_num_pars(A) == 3,
         "a line past the limit cannot be put into the text",
         num(static_cast<long>(nuqv_tx_get_num_pars(A))) + " paragraphs");
  nuqs_error_clear();

  std::string many;
  for (size_t i = 0; i < kMaxLines; ++i) many += "l\n";
  write_file(path, many);
  expect(app_open_file(app, path, &error), "a file of the most lines opens", error);
  bells = app.bells;
  key(app, XK_Return);
  app_pump(app);
  expect(nuqv_tx_get_num_pars(A) == kMaxLines && app.bells > bells &&
             app.message.find("at most 65,534") != std::string::npos,
         "Enter past the most lines is refused and says why", quoted(app.message));
  std::remove(path.c_str());
  const std::string missing = dir + "/no/such/folder/new.txt";
  expect(app_open_file(app, missing, &error) &&
             app.message.find("does not exist") != std::string::npos,
         "a new file in a folder that does not exist is warned of", quoted(app.message));
  rmdir(dir.c_str());
}

// More lines than the library's 16-bit counts hold: the scrollbar follows the
// 32-bit totals, so its thumb neither fills the trough nor stops short of the
// end.
static void test_many_lines(App& app) {
  const uint32_t A = app.area;
  const std::string dir = scratch_dir("x11-editor-lines");
  if (dir.empty()) return;
  const std::string path = dir + "/many.txt";
  std::string line;
  while (line.size() < 125) line += "wrapping words ";  // 34,000 of them: more than 4 MB
  std::string bytes;
  for (int i = 0; i < 34000; ++i) bytes += line + "\n";
  write_file(path, bytes);
  std::string error;
  expect(app_open_file(app, path, &error), "34,000 long lines open", error);
  app_pump(app);
  uint32_t total = 0;
  nuqv_tx_get_line_totals(A, &total, nullptr);
  const NuqRect t0 = app_thumb(app);
  const int trough = app.bar.bottom - app.bar.top - 2;
  expect(total > 65535 && app.sb_count == total && t0.bottom - t0.top < trough / 2,
         "past 65,535 lines the thumb is small, from the true total",
         num(total) + " lines, thumb " + num(t0.bottom - t0.top) + " of " + num(trough));
  key(app, XK_End, ControlMask);
  app_pump(app);
  const NuqRect t1 = app_thumb(app);
  expect(t1.bottom == app.bar.bottom - 1 && app.sb_top + visible_lines_of(app) >= total,
         "at the end of the text the thumb reaches the trough's end",
         num(t1.bottom) + " vs " + num(app.bar.bottom - 1) + ", top " + num(app.sb_top));
  expect_true_screen(app, "after scrolling 68,000 lines the window equals a full repaint");
  // Everything selected and deleted, more than the history's 4 MB bound:
  // the step is kept and undone.
  key(app, XK_a, ControlMask);
  key(app, XK_Delete);
  app_pump(app);
  expect(nuqv_tx_get_num_pars(A) == 1 && app_paragraph(A, 0).empty() && app.menu_shown[4] == 1,
         "deleting more than 4 MB at once can be undone");
  key(app, XK_z, ControlMask);
  app_pump(app);
  expect(nuqv_tx_get_num_pars(A) == 34000 && app_paragraph(A, 33999) == line && !app.dirty,
         "Ctrl+Z brings the whole text back, unmodified", num(nuqv_tx_get_num_pars(A)) + " lines");
  key(app, XK_g, ControlMask);
  type_text(app, "30000");
  key(app, XK_Return);
  app_pump(app);
  const Sel at = selection(A);
  expect(at.p1 == 29999 && app.sb_top == 2u * 29999,
         "Go to line 30,000 puts it at the top, past the 16-bit line index",
         sel_str(at) + ", top " + num(app.sb_top));
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// Find (case ignored or matched, forward and back, wrapping and saying so),
// Go to line, and Save As, all taking their text in the field.
// Find from the field: the next and previous match, wrapping around and
// saying so, matching case, and a text not found.
static void find_checks(App& app) {
  const uint32_t A = app.area;
  key(app, XK_Home, ControlMask);
  key(app, XK_f, ControlMask);
  app_pump(app);
  expect(nuqv_tx_get_active() == app.field && app.field_use == FieldUse::kFind,
         "Ctrl+F takes the text to find in the field");
  type_text(app, "beta");
  key(app, XK_Return);
  app_pump(app);
  Sel s = selection(A);
  expect(nuqv_tx_get_active() == A && s.p1 == 0 && s.c1 == 6 && s.p2 == 0 && s.c2 == 10,
         "Enter finds the first match, ignoring case", sel_str(s));
  key(app, XK_F3);
  app_pump(app);
  s = selection(A);
  expect(s.p1 == 1 && s.c1 == 6 && s.c2 == 10 && app.message.empty(), "F3 finds the next",
         sel_str(s));
  key(app, XK_F3);
  app_pump(app);
  s = selection(A);
  expect(s.p1 == 0 && s.c1 == 6 && app.message.find("from the start") != std::string::npos,
         "past the last match Find wraps around and says so",
         sel_str(s) + " " + quoted(app.message));
  key(app, XK_F3, ShiftMask);
  app_pump(app);
  s = selection(A);
  expect(s.p1 == 1 && s.c1 == 6 && app.message.find("from the end") != std::string::npos,
         "Shift+F3 finds the previous, wrapping back", sel_str(s));
  key(app, XK_c, Mod1Mask);
  key(app, XK_F3);
  key(app, XK_F3);
  app_pump(app);
  s = selection(A);
  expect(app.match_case && s.p1 == 1 && s.c1 == 6, "matching case skips \"Beta\"", sel_str(s));
  key(app, XK_c, Mod1Mask);
  const int bells = app.bells;
  key(app, XK_f, ControlMask);
  type_text(app, "zebra");
  key(app, XK_Return);
  app_pump(app);
  expect(app.bells > bells && app.message.find("not in the text") != std::string::npos,
         "a text not found rings and says so", quoted(app.message));
}

// Go to a line from the field, and a refused line number.
static void goto_checks(App& app) {
  const uint32_t A = app.area;
  key(app, XK_g, ControlMask);
  type_text(app, "3");
  key(app, XK_Return);
  app_pump(app);
  const Sel s = selection(A);
  expect(s.p1 == 2 && s.c1 == 0 && s.p2 == 2, "Ctrl+G goes to the line", sel_str(s));
  key(app, XK_End);
  app_pump(app);
  expect(app.position_shown == "Ln 3, Col 6", "the bar shows the caret's line and column",
         quoted(app.position_shown));
  key(app, XK_Home);
  key(app, XK_g, ControlMask);
  type_text(app, "x");
  key(app, XK_Return);
  app_pump(app);
  expect(app.message.find("not a line number") != std::string::npos, "Go to refuses a non-number",
         quoted(app.message));
}

// Save As from the field (the file's path offered there), and onto a file
// that exists, which asks first.  Gives the other file's path.
static std::string save_as_checks(App& app, const std::string& dir, const std::string& path) {
  const std::string other = dir + "/other.txt";
  key(app, XK_s, ControlMask | ShiftMask);
  app_pump(app);
  expect(app.field_use == FieldUse::kSaveAs && app_paragraph(app.field, 0) == path,
         "Ctrl+Shift+S offers the file's path in the field", quoted(app_paragraph(app.field, 0)));
  type_text(app, other.c_str());
  key(app, XK_Return);
  app_pump(app);
  expect(read_file(other) == "alpha Beta\ngamma beta\ndelta\n" && app.path == other &&
             x_title(app) == "other.txt - x11-editor",
         "Save As writes the new file and edits it from then on", x_title(app));
  type_text(app, "new ");
  key(app, XK_s, ControlMask | ShiftMask);
  type_text(app, path.c_str());
  key(app, XK_Return);
  app_pump(app);
  expect(app.prompting && app.prompt == Prompt::kExists, "Save As onto a file that exists asks");
  key(app, XK_o);
  app_pump(app);
  expect(read_file(path) == "alpha Beta\ngamma beta\nnew delta\n" && app.path == path,
         "Overwrite writes it", quoted(read_file(path)));
  return other;
}

static void test_find_goto_save_as(App& app) {
  const std::string dir = scratch_dir("x11-editor-find");
  if (dir.empty()) return;
  const std::string path = dir + "/find.txt";
  write_file(path, "alpha Beta\ngamma beta\ndelta\n");
  std::string error;
  expect(app_open_file(app, path, &error), "a file opens", error);
  find_checks(app);
  goto_checks(app);
  const std::string other = save_as_checks(app, dir, path);
  std::remove(path.c_str());
  std::remove(other.c_str());
  rmdir(dir.c_str());
}

// Saving asks before it overwrites another program's change or a read-only
// file: Cancel keeps the disk as it is, Overwrite writes, Reload takes the
// file from disk.
static void test_save_questions(App& app) {
  const uint32_t A = app.area;
  const std::string dir = scratch_dir("x11-editor-save");
  if (dir.empty()) return;
  const std::string path = dir + "/shared.txt";
  write_file(path, "mine\n");
  std::string error;
  expect(app_open_file(app, path, &error), "a file opens", error);
  key(app, XK_End, ControlMask);
  type_text(app, " edited");
  app_pump(app);
  write_file(path, "theirs, written meanwhile\n");
  key(app, XK_s, ControlMask);
  app_pump(app);
  expect(app.prompting && app.prompt == Prompt::kChanged &&
             read_file(path) == "theirs, written meanwhile\n",
         "a change on disk is not overwritten unasked");
  key(app, XK_Escape);
  app_pump(app);
  expect(!app.prompting && read_file(path) == "theirs, written meanwhile\n" && app.dirty,
         "Cancel leaves the file on disk alone");
  key(app, XK_s, ControlMask);
  key(app, XK_o);
  app_pump(app);
  expect(read_file(path) == "mine edited\n" && !app.dirty, "Overwrite writes the edited text",
         quoted(read_file(path)));
  type_text(app, "!");
  key(app, XK_s, ControlMask);
  app_pump(app);
  expect(!app.prompting && read_file(path) == "mine edited!\n",
         "after a save the editor's own file is not taken for a change");

  write_file(path, "reload me\n");
  type_text(app, "?");
  key(app, XK_s, ControlMask);
  key(app, XK_r);
  app_pump(app);
  expect(all_text(A) == "reload me" && !app.dirty, "Reload takes the file from disk",
         quoted(all_text(A)));

  chmod(path.c_str(), 0444);
  type_text(app, "x");
  key(app, XK_s, ControlMask);
  app_pump(app);
  expect(app.prompting && app.prompt == Prompt::kReadOnly && read_file(path) == "reload me\n",
         "a read-only file is not overwritten unasked");
  key(app, XK_Return);
  app_pump(app);
  struct stat st {};
  stat(path.c_str(), &st);
  expect(!app.prompting && read_file(path) == "xreload me\n" && (st.st_mode & 07777) == 0444,
         "Overwrite writes it, keeping its mode", quoted(read_file(path)));
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// Opening, editing and saving files; refusing what cannot be held; asking
// before unsaved changes are dropped.  Ends the session (Save in the bar).
// A file opens, an edit marks it unsaved, undo and redo move the mark, and
// Ctrl+S writes it.
static void files_edit_and_save(App& app, const std::string& dir) {
  const uint32_t A = app.area;
  std::string error;
  const std::string notes = dir + "/notes.txt";
  write_file(notes, "first line\nsecond line\n");
  expect(app_open_file(app, notes, &error) && all_text(A) == "first line\nsecond line" &&
             nuqv_tx_get_num_pars(A) == 2,
         "a file opens, one paragraph a line", error + " " + quoted(all_text(A).substr(0, 40)));
  app_pump(app);
  expect(x_title(app) == "notes.txt - x11-editor", "the title names the file", x_title(app));
  expect(app.sb_top == 0 && app.sb_count == nuqv_tx_get_num_lines(A),
         "the scroll callback tells the scrollbar about the new text",
         num(app.sb_top) + " " + num(app.sb_count) + " of " + num(nuqv_tx_get_num_lines(A)));
  key(app, XK_Home, ControlMask);
  key(app, XK_End);
  type_text(app, " edited");
  app_pump(app);
  expect(app.dirty && x_title(app) == "*notes.txt - x11-editor", "an edit marks the title unsaved",
         x_title(app));
  expect_true_screen(app, "after opening and editing a file the window equals a full repaint");
  {
    // Undoing back to the text as opened clears the mark; redoing sets it.
    expect(app.menu_shown[4] == 1, "the opened file's edits can be undone");
    int undos = 0;
    for (; undos < 10 && all_text(A) != "first line\nsecond line"; ++undos) {
      key(app, XK_z, ControlMask);
      app_pump(app);
    }
    expect(!app.dirty && x_title(app) == "notes.txt - x11-editor" && app.menu_shown[4] == 0,
           "undone to the opened text: no unsaved mark, nothing more to undo",
           num(undos) + " undos, " + x_title(app));
    for (int i = 0; i < undos; ++i) key(app, XK_y, ControlMask);
    app_pump(app);
    expect(app.dirty && app_paragraph(A, 0) == "first line edited",
           "redone: the edit and its mark are back", x_title(app));
  }
  key(app, XK_s, ControlMask);
  app_pump(app);
  expect(read_file(notes) == "first line edited\nsecond line\n", "Ctrl+S writes the edited text",
         quoted(read_file(notes)));
  expect(!app.dirty && x_title(app) == "notes.txt - x11-editor" && files_in(dir) == 1,
         "saved: no unsaved mark, no temporary file left", x_title(app));
}

// The longest line a file may have is held whole, and survives an edit
// that the store may refuse.
static void files_longest_line(App& app, const std::string& dir) {
  const uint32_t A = app.area;
  std::string error;
  const std::string widest = dir + "/widest.txt";
  std::string wide_line;
  for (size_t i = 0; wide_line.size() < kMaxLineBytes; ++i) wide_line += i % 8 == 7 ? ' ' : 'w';
  write_file(widest, wide_line + "\n");
  expect(app_open_file(app, widest, &error) && app_paragraph(A, 0) == wide_line,
         "a line of the longest length opens whole", error);
  key(app, XK_End, ControlMask);
  type_text(app, "zz");
  app_pump(app);
  const std::string grown = app_paragraph(A, 0);
  expect(grown == wide_line && app.message.find("refused") != std::string::npos,
         "typing into it is refused, losing nothing",
         num(static_cast<long>(grown.size())) + " bytes");
  expect(app.panel_h > 0, "the refusal too long for the bar wraps into a panel below it",
         quoted(app.message));
  expect_true_screen(app, "with the longest line the window equals a full repaint");
  nuqs_error_clear();
}

// A \r\n file keeps its form and permissions through a save; files with a
// line too long or malformed UTF-8 are refused, the open text untouched.
// Gives the \r\n file's path and bytes, which stay open.
static std::pair<std::string, std::string> files_kept_and_refused(App& app,
                                                                  const std::string& dir) {
  const uint32_t A = app.area;
  std::string error;
  const std::string crlf = dir + "/crlf.txt";
  const std::string crlf_bytes = "one\r\ntwo \xC3\xA9t\xC3\xA9\r\n\r\nthree";
  write_file(crlf, crlf_bytes);
  chmod(crlf.c_str(), 0640);
  expect(app_open_file(app, crlf, &error) && nuqv_tx_get_num_pars(A) == 4 &&
             app_paragraph(A, 3) == "three",
         "a \\r\\n file without a final newline opens", error);
  key(app, XK_s, ControlMask);
  app_pump(app);
  struct stat st {};
  stat(crlf.c_str(), &st);
  expect(read_file(crlf) == crlf_bytes && (st.st_mode & 0777) == 0640,
         "saved unedited it keeps its bytes and permissions", quoted(read_file(crlf)));

  const std::string text_before = all_text(A);
  const std::string longf = dir + "/long.txt";
  const std::string long_bytes = "short\n" + std::string(40000, 'a') + "\nend\n";
  write_file(longf, long_bytes);
  error.clear();
  const bool opened = app_open_file(app, longf, &error);
  expect(!opened && error.find("line 2 ") != std::string::npos &&
             error.find("40000 bytes") != std::string::npos,
         "a 40,000-byte line is refused with the line named", error);
  expect(read_file(longf) == long_bytes && all_text(A) == text_before && app.path == crlf,
         "the refused file and the open text are untouched");
  const std::string badf = dir + "/bad.txt";
  write_file(badf, "ok\n\xC3(x");
  error.clear();
  expect(!app_open_file(app, badf, &error) && error.find("byte offset 3") != std::string::npos,
         "malformed UTF-8 is refused with its byte offset", error);
  return {crlf, crlf_bytes};
}

// Closing with unsaved changes asks first: Cancel keeps the window, Save
// in the bar saves and closes.
static void files_close(App& app, const std::string& crlf, const std::string& crlf_bytes) {
  key(app, XK_End, ControlMask);
  type_text(app, "!");
  app_pump(app);
  send_close(app);
  expect(app.prompting && app.running, "closing with unsaved changes asks");
  key(app, XK_Escape);
  app_pump(app);
  expect(!app.prompting && app.running && read_file(crlf) == crlf_bytes,
         "Cancel keeps the window and the file");
  send_close(app);
  expect(app.prompting, "asked again");
  click(app, (app.prompt_x[0][0] + app.prompt_x[0][1]) / 2, kMenuHeight / 2);
  expect(!app.running && read_file(crlf) == crlf_bytes + "!", "Save in the bar saves and closes",
         quoted(read_file(crlf)));
}

static void test_files(App& app) {
  const std::string dir = scratch_dir("x11-editor-test");
  if (dir.empty()) return;
  files_edit_and_save(app, dir);
  files_longest_line(app, dir);
  const auto [crlf, crlf_bytes] = files_kept_and_refused(app, dir);
  files_close(app, crlf, crlf_bytes);
  for (const char* f : {"notes.txt", "widest.txt", "crlf.txt", "long.txt", "bad.txt"})
    unlink((dir + "/" + f).c_str());
  rmdir(dir.c_str());
}

// Dead keys through the X input method: a spare key code is given the dead
// acute for the test, and dead acute then "e" must type one "é".
// Binds `sym` to a key code that has no symbols, waiting until the editor
// sees it; gives the key code, or 0 when none is free.
static KeyCode bind_spare_key(App& app, KeySym sym) {
  int min_kc = 0, max_kc = 0, per = 0;
  XDisplayKeycodes(app.dpy, &min_kc, &max_kc);
  KeySym* map =
      XGetKeyboardMapping(app.dpy, static_cast<KeyCode>(min_kc), max_kc - min_kc + 1, &per);
  int spare = 0;
  for (int kc = max_kc; map != nullptr && kc >= min_kc && spare == 0; --kc) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(kc - min_kc) * per + i] == NoSymbol;
    if (empty) spare = kc;
  }
  if (map != nullptr) XFree(map);
  expect(spare != 0, "a spare key code");
  if (spare == 0) return 0;
  XChangeKeyboardMapping(app.dpy, spare, 1, &sym, 1);
  XSync(app.dpy, False);
  for (int i = 0; i < 20 && XKeysymToKeycode(app.dpy, sym) != spare; ++i) {
    usleep(10000);
    app_pump(app);
  }
  return static_cast<KeyCode>(spare);
}

static void unbind_key(App& app, KeyCode kc) {
  KeySym none = NoSymbol;
  XChangeKeyboardMapping(app.dpy, kc, 1, &none, 1);
  XSync(app.dpy, False);
  app_pump(app);
}

static std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%s%02x", out.empty() ? "" : " ", c);
    out += b;
  }
  return out;
}

// The input method's spot stands where the caret is drawn: at its left edge
// on its line's baseline, in the X window's coordinates.
static void expect_spot_at_caret(App& app, const char* what) {
  int16_t v = 0, h = 0;
  const bool shown = nuqs_caret_shown(app.win, &v, &h) != 0 || nuqs_caret(app.win, &v, &h) != 0;
  const XPoint p = app.input.spot;
  expect(shown && p.x == h && p.y == v + kMenuHeight, what,
         "spot " + num(p.x) + "," + num(p.y) + ", caret drawn at " + num(h) + "," +
             num(v + kMenuHeight));
}

static void test_input_method(App& app) {
  if (app.ic == nullptr) {
    std::printf("SKIP input method: none for this locale\n");
    return;
  }
  const KeyCode spare = bind_spare_key(app, XK_dead_acute);
  if (spare == 0) return;
  const uint32_t F = app.field;
  nuqv_tx_set_active(F);
  key(app, XK_a, ControlMask);
  key(app, XK_Delete);
  key(app, XK_dead_acute);
  key(app, XK_e);
  type_text(app, "t");
  key(app, XK_dead_acute);
  key(app, XK_e);
  app_pump(app);
  expect(app_paragraph(F, 0) == "\xC3\xA9t\xC3\xA9", "dead keys compose through the input method",
         quoted(app_paragraph(F, 0)));
  expect_spot_at_caret(app, "the spot follows the field's caret");

  // Compose sequences of the test's own Compose file commit whole phrases,
  // characters beyond 16 bits and a text longer than one lookup buffer.
  if (std::getenv("XCOMPOSEFILE") != nullptr) {
    const std::string long_text = std::string(120, 'x') + "\xE2\x82\xAC";
    const struct {
      KeySym sym;
      const char* what;
      std::string commit;
    } cases[] = {
        {XK_j, "a phrase commits whole", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE"},
        {XK_k, "emoji beyond 16 bits commit as themselves", "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D"},
        {XK_l, "a commit longer than the lookup buffer arrives whole", long_text},
    };
    for (const auto& c : cases) {
      key(app, XK_a, ControlMask);
      key(app, XK_Delete);
      type_text(app, "<");
      key(app, XK_dead_acute);
      key(app, c.sym);
      type_text(app, ">");
      app_pump(app);
      expect(app_paragraph(F, 0) == "<" + c.commit + ">", c.what, hex(app_paragraph(F, 0)));
    }
    // One undo step takes the commit and the typing it continues.
    key(app, XK_z, ControlMask);
    app_pump(app);
    expect(app_paragraph(F, 0).empty(), "Ctrl+Z takes back the typed run with the commit",
           quoted(app_paragraph(F, 0)));
  }
  unbind_key(app, spare);
  nuqv_tx_set_active(app.area);
  app_pump(app);
}

// Runs xdotool with `args`, handling the editor's events while it runs (it
// binds characters missing from the keyboard to spare keys only for as long
// as it types them).  False when it could not run.
static bool run_xdotool(App& app, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string name = "xdotool";
  argv.push_back(&name[0]);
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  XSync(app.dpy, False);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execvp("xdotool", argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    app_pump(app);
    usleep(1000);
  }
  for (int i = 0; i < 5; ++i) app_pump(app);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The key symbol of the character at the start of s (of *len bytes; the
// test's text is well-formed UTF-8): Latin-1 has its own symbols, the rest
// the Unicode ones.
static KeySym char_keysym(const std::string& s, size_t i, size_t* len) {
  const auto c = static_cast<unsigned char>(s[i]);
  *len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  uint32_t cp = *len == 1 ? c : c & (0x7Fu >> *len);
  for (size_t k = 1; k < *len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  return cp < 0x100 ? cp : 0x01000000u | cp;
}

// Types `text` at the end of paragraph `par` of tx with xdotool, one
// character at a time, each on a key bound for the moment when the keyboard
// has none.  The key stays bound until the editor has the character: a key
// event is looked up in the mapping as it is when the editor reads it, and
// xdotool's own binding moves on to the next character (or frees the key)
// right after pressing it, which a busy editor read too late.  False when
// xdotool failed or a character did not arrive.
static bool type_with_xdotool(App& app, uint32_t tx, uint16_t par, const std::string& text) {
  const std::string start = app_paragraph(tx, par);
  bool ok = true;
  for (size_t i = 0, len = 0; ok && i < text.size(); i += len) {
    const KeySym sym = char_keysym(text, i, &len);
    const KeyCode spare = XKeysymToKeycode(app.dpy, sym) == 0 ? bind_spare_key(app, sym) : 0;
    // Xlib allocates the names of Unicode symbols (and never frees them).
    char name[16];
    std::snprintf(name, sizeof name, "U%04lX", sym & 0xFFFFFFu);
    ok = run_xdotool(app, {"key", sym < 0x100 ? XKeysymToString(sym) : name});
    const std::string want = start + text.substr(0, i + len);
    for (int wait = 0; ok && wait < 300 && app_paragraph(tx, par) != want; ++wait) {
      usleep(10000);
      app_pump(app);
    }
    ok = ok && app_paragraph(tx, par) == want;
    if (spare != 0) unbind_key(app, spare);
  }
  return ok;
}

// The line limit holds for committed text as for typed text: a commit
// that would make the line too long is refused whole, with the bell.
static void typed_commit_limit(App& app, const std::string& path) {
  const uint32_t A = app.area;
  std::string error;
  write_file(path, std::string(kMaxLineBytes - 7, 'a') + "\n");
  expect(app_open_file(app, path, &error), "a line 7 bytes short of the limit opens", error);
  const KeyCode spare = bind_spare_key(app, XK_dead_acute);
  key(app, XK_End);
  const int bells = app.bells;
  key(app, XK_dead_acute);
  key(app, XK_k);  // two emoji, 8 bytes
  app_pump(app);
  expect(app_paragraph(A, 0).size() == kMaxLineBytes - 7 && app.bells > bells &&
             app.message.find("refused: line 1 would be 32,701 bytes") != std::string::npos,
         "a commit past the line limit is refused whole and says why",
         num(static_cast<long>(app_paragraph(A, 0).size())) + " bytes, " + quoted(app.message));
  if (spare != 0) unbind_key(app, spare);
}

// The spot follows the caret the host puts; scrolling carries the caret
// with the text; a click moves it.
static void typed_spot_moves(App& app, const std::string& path) {
  const uint32_t A = app.area;
  std::string error;
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
  write_file(path, lines);
  expect(app_open_file(app, path, &error), "a long file opens", error);
  nuqv_tx_set_sel(A, 10, 0, 2, 10, 0, 2);
  app_pump(app);
  expect_spot_at_caret(app, "the spot follows the caret the host puts");
  const XPoint before = app.input.spot;
  int x = 0, y = 0;
  text_point(A, 20, 20, &x, &y);
  button(app, ButtonPress, x, y, 0, Button5);
  button(app, ButtonRelease, x, y, 0, Button5);
  app_pump(app);
  expect(app.input.spot.y < before.y, "scrolling down moves the spot up",
         num(before.y) + " -> " + num(app.input.spot.y));
  expect_spot_at_caret(app, "the spot follows the caret after scrolling");
  text_point(A, 3 * (app.ascent + app.descent + app.leading), 30, &x, &y);
  click(app, x, y);
  expect_spot_at_caret(app, "the spot follows the caret after a click");
}

// Text typed with xdotool (each character on a key of its own, bound for the
// moment): characters beyond 16 bits and a CJK phrase reach the file as
// their exact UTF-8.  The spot follows the caret after typing, scrolling
// and a click.
static void test_typed_text(App& app) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    std::printf("SKIP typed text: xdotool is not installed\n");
    return;
  }
  const uint32_t A = app.area;
  const std::string dir = scratch_dir("x11-editor-typed");
  if (dir.empty()) return;
  const std::string path = dir + "/typed.txt";
  write_file(path, "");
  std::string error;
  expect(app_open_file(app, path, &error), "an empty file opens", error);
  XSetInputFocus(app.dpy, app.xwin, RevertToParent, CurrentTime);
  app_pump(app);
  const std::string emoji = " \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::string cjk = "\xE4\xB8\xAD\xE6\x96\x87\xE8\xBE\x93\xE5\x85\xA5\xE6\xB3\x95";
  expect(type_with_xdotool(app, A, 0, emoji), "xdotool types emoji");
  expect(app_paragraph(A, 0) == emoji, "typed emoji arrive as themselves",
         hex(app_paragraph(A, 0)));
  expect_spot_at_caret(app, "the spot follows the caret after typing");
  key(app, XK_Return);
  app_pump(app);
  expect(type_with_xdotool(app, A, 1, cjk), "xdotool types a CJK phrase");
  key(app, XK_s, ControlMask);
  app_pump(app);
  const std::string saved = read_file(path);
  // The empty file had no final newline, and a save keeps the file's form.
  expect(saved == emoji + "\n" + cjk, "the file holds the typed text's exact UTF-8", hex(saved));

  if (std::getenv("XCOMPOSEFILE") != nullptr && app.ic != nullptr) typed_commit_limit(app, path);
  typed_spot_moves(app, path);
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// Pixels of the X window in the box (x0, y0)..(x1, y1) that are not the
// stand-in surface's, the caret aside: what another client drew over it.
static long drawn_over(App& app, int x0, int y0, int x1, int y1) {
  XImage* img = grab(app);
  if (img == nullptr) return -1;
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  long n = 0;
  for (int y = std::max(y0, kMenuHeight); y < y1 && y - kMenuHeight < sh && y < app.height; ++y)
    for (int x = std::max(x0, 0); x < x1 && x < sw && x < app.width; ++x) {
      const bool caret = app.caret_drawn && x == app.caret_h;
      if (!caret &&
          app_pixel_rgb(app, img, x, y) != px[static_cast<size_t>(y - kMenuHeight) * sw + x])
        ++n;
    }
  XDestroyImage(img);
  return n;
}

// Composes through a real input-method server (its Korean engine, started by
// the test's script): the over-the-spot context is taken, the spot stands at
// the caret while the server composes, and the syllables it commits reach
// the text as themselves.
static void test_input_server(App& app) {
  expect(app.ic != nullptr && app.input.over_spot, "the server's over-the-spot style is taken",
         std::string(app.im != nullptr ? "im" : "no im") +
             (app.fontset != nullptr ? ", font set" : ", no font set"));
  if (app.ic == nullptr) return;
  const uint32_t A = app.area;
  XSetInputFocus(app.dpy, app.xwin, RevertToParent, CurrentTime);
  app_pump(app);
  key(app, XK_End, ControlMask);
  key(app, XK_Return);
  type_text(app, "ab ");
  app_pump(app);
  expect(run_xdotool(app, {"key", "shift+space"}), "xdotool switches the engine on");
  expect(run_xdotool(app, {"type", "--delay", "40", "gksrmf"}), "xdotool types the jamo keys");
  expect_spot_at_caret(app, "the spot stands at the caret while composing");
  // The server draws the composition over the text at the spot, and
  // nowhere else.
  const XPoint at = app.input.spot;
  const int lh = app.ascent + app.descent + app.leading;
  const long here = drawn_over(app, at.x, at.y - app.ascent, at.x + 40, at.y + app.descent);
  const long below =
      drawn_over(app, at.x, at.y + 2 * lh - app.ascent, at.x + 40, at.y + 2 * lh + app.descent);
  expect(here > 0 && below == 0, "the server draws the composition at the spot",
         num(here) + " pixels at the spot, " + num(below) + " two lines below");
  expect(run_xdotool(app, {"key", "space"}), "xdotool commits");
  usleep(200000);
  app_pump(app);
  const std::string want = "ab \xED\x95\x9C\xEA\xB8\x80 ";  // "ab " + two syllables + " "
  expect(last_par(A) == want, "the composed syllables arrive as themselves", hex(last_par(A)));
  const long after = drawn_over(app, at.x, at.y - app.ascent, at.x + 40, at.y + app.descent);
  expect(after == 0, "the composition is gone once committed", num(after) + " pixels");
  expect_spot_at_caret(app, "the spot follows the caret after the commit");
  key(app, XK_Home);
  app_pump(app);
  expect_spot_at_caret(app, "the spot follows the caret to the line's start");
}

// Pixels of the stand-in window's row `y` from x0 to x1 that differ from
// `before` (the same row read earlier).
static long row_changed(App& app, int y, int x0, int x1, const std::vector<uint32_t>& before) {
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  long n = 0;
  if (y < 0 || y >= sh) return -1;
  for (int x = std::max(x0, 0); x < x1 && x < sw; ++x)
    if (px[static_cast<size_t>(y) * sw + x] != before[static_cast<size_t>(x)]) ++n;
  return n;
}

static std::vector<uint32_t> row_of(App& app, int y) {
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  if (y < 0 || y >= sh) return {};
  return std::vector<uint32_t>(px + static_cast<size_t>(y) * sw,
                               px + static_cast<size_t>(y + 1) * sw);
}

// Composes through the server's on-the-spot style: the server tells the
// composition through the preedit callbacks, the editor shows it inline,
// underlined, after the insertion point, without making it text; the commit
// then replaces it with the syllables themselves.
static void test_input_server_inline(App& app) {
  expect(app.ic != nullptr && app.input.on_the_spot, "the server's on-the-spot style is taken",
         app.im != nullptr ? "im" : "no im");
  if (app.ic == nullptr || !app.input.on_the_spot) return;
  const uint32_t A = app.area;
  XSetInputFocus(app.dpy, app.xwin, RevertToParent, CurrentTime);
  app_pump(app);
  key(app, XK_End, ControlMask);
  key(app, XK_Return);
  type_text(app, "ab ");
  app_pump(app);
  NuqRect r0{};
  nuqv_tx_get_caret_rect(A, &r0);
  const int under = r0.bottom - 1;  // the cell's bottom row: the underline's
  const std::vector<uint32_t> before = row_of(app, under);
  expect(run_xdotool(app, {"key", "shift+space"}), "xdotool switches the engine on");
  expect(run_xdotool(app, {"type", "--delay", "40", "gksrmf"}), "xdotool types the jamo keys");
  usleep(200000);
  app_pump(app);
  const Composition& c = *app.input.composition;
  uint32_t cb = 0;
  const std::string comp = x11_composition_utf8(c, &cb);
  expect(c.draws > 0 && comp == "\xEA\xB8\x80" && cb == comp.size(),
         "the server tells the composition through the callbacks",
         num(c.draws) + " draws, " + hex(comp) + ", caret " + num(static_cast<long>(cb)));
  expect(last_par(A).find("\xEA\xB8\x80") == std::string::npos,
         "the composition is not text while composing", hex(last_par(A)));
  NuqRect r1{};
  nuqv_tx_get_caret_rect(A, &r1);
  const long lit = before.empty() ? -1 : row_changed(app, under, r0.left, r1.left, before);
  const long past = before.empty() ? -1 : row_changed(app, under, r1.left + 1, app.width, before);
  // One syllable of the 14-pixel font is 8 pixels wide (the first one may
  // be committed by now); the underline spans the composition and stops at
  // its end.
  expect(r1.left >= r0.left + 8 && lit >= 6 && past == 0,
         "the composition is drawn inline, underlined, with its caret after it",
         "caret " + num(r0.left) + " -> " + num(r1.left) + ", underline " + num(lit) + " pixels, " +
             num(past) + " past its end");
  const long bad = repaint_mismatches(app);
  expect(bad == 0, "the window equals a full repaint while composing", num(bad) + " pixels");
  expect(run_xdotool(app, {"key", "space"}), "xdotool commits");
  usleep(200000);
  app_pump(app);
  const std::string want = "ab \xED\x95\x9C\xEA\xB8\x80 ";  // "ab " + two syllables + " "
  expect(last_par(A) == want, "the composed syllables arrive as themselves", hex(last_par(A)));
  expect(app.input.composition->chars.empty(), "the composition ends with the commit");
  NuqRect r2{};
  nuqv_tx_get_caret_rect(A, &r2);
  expect(r2.left > r1.left, "the caret stands after the committed text",
         num(r1.left) + " -> " + num(r2.left));
  const long bad2 = repaint_mismatches(app);
  expect(bad2 == 0, "the window equals a full repaint after the commit", num(bad2) + " pixels");
}

// What one group of the self-test's first checks leaves for a later one.
struct Carry {
  std::string before_clicks;  // the area's text before the fast clicks and the drag out
  std::string after_big;      // the area's text after the large paste
};

// The window is up, the area active and the focus in the stand-in.
static void check_start(App& app, Carry&) {
  const uint32_t A = app.area;
  expect(app.mapped, "window mapped");
  expect(nuqv_tx_get_active() == A, "the area is active at start");
  expect(app.x_focused && nuqk_scr_get_focus_vobj() == app.win,
         "focus in reaches the stand-in window");
}

// Typing at the end of the text, Shift+Home and Copy, read by another program.
static void check_copy(App& app, Carry&) {
  const uint32_t A = app.area;
  key(app, XK_End, ControlMask);
  key(app, XK_Return);
  type_text(app, "Hello world");
  app_pump(app);
  // The pixels go through shared memory on a local server with MIT-SHM (as
  // the test's virtual display is), through the socket when that is off.
  const bool want_shm = std::getenv("X11_EDITOR_NO_SHM") == nullptr;
#ifdef JOLTE_HAVE_XSHM
  expect(app_uses_shm(app) == want_shm, "the pixels' path",
         want_shm ? "shared memory expected" : "the socket expected");
#else
  (void)want_shm;
  expect(!app_uses_shm(app), "the pixels' path", "built without MIT-SHM: the socket");
#endif
  expect(last_par(A) == "Hello world", "typed text arrives", quoted(last_par(A)));
  const uint16_t last = static_cast<uint16_t>(nuqv_tx_get_num_pars(A) - 1);
  key(app, XK_Home, ShiftMask);
  app_pump(app);
  Sel s = selection(A);
  expect(s.p1 == last && s.c1 == 0 && s.p2 == last && s.c2 == 11, "Shift+Home selects the line",
         sel_str(s));
  expect(nuqs_menu_item(app.win, NUQV_TX_MENU_COPY) == 1 &&
             nuqs_menu_item(app.win, NUQV_TX_MENU_CUT) == 1,
         "Cut and Copy enabled with a selection");
  expect(app.menu_shown[0] == 1 && app.menu_shown[1] == 1, "menu bar shows Cut and Copy enabled");
  key(app, XK_c, ControlMask);
  app_pump(app);
  int32_t size = 0;
  const char* cb = nuqs_clipboard_text(&size);
  expect(cb != nullptr && std::string(cb, static_cast<size_t>(size)) == "Hello world",
         "Ctrl+C copies");
  expect(XGetSelectionOwner(app.dpy, app.a_clipboard) == app.xwin,
         "Copy takes the CLIPBOARD selection");
  Atom type = None;
  std::string other = other_read(app, app.a_utf8, &type);
  expect(other == "Hello world" && type == app.a_utf8,
         "another program reads the copy as UTF8_STRING", quoted(other));
  other = other_read(app, app.a_targets, nullptr);
  expect(
      other.find("UTF8_STRING") != std::string::npos && other.find("STRING") != std::string::npos,
      "TARGETS lists the text formats", other);
}

// Paste of our own copy, Backspace, Delete, and keys that type nothing.
static void check_editing_keys(App& app, Carry&) {
  const uint32_t A = app.area;
  key(app, XK_End, ControlMask);
  key(app, XK_Return);
  key(app, XK_v, ControlMask);
  app_pump(app);
  expect(last_par(A) == "Hello world", "Ctrl+V pastes our own copy", quoted(last_par(A)));
  for (int i = 0; i < 5; ++i) key(app, XK_BackSpace);
  key(app, XK_Delete);
  type_text(app, "X");
  key(app, XK_Left);
  key(app, XK_Left, ShiftMask);
  app_pump(app);
  expect(last_par(A) == "Hello X", "Backspace and Delete edit", quoted(last_par(A)));
  key(app, XK_Delete);  // with a selection: the Clear command
  app_pump(app);
  expect(last_par(A) == "HelloX", "Delete with a selection clears it", quoted(last_par(A)));
  const std::string before_noise = all_text(A);
  for (KeySym k : {XK_F5, XK_Escape, XK_Shift_L, XK_Control_L, XK_Super_L}) key(app, k);
  key(app, XK_b, ControlMask);
  app_pump(app);
  expect(all_text(A) == before_noise, "keys without a character change nothing");
}

// Mouse: click, drag, double click, slow clicks, Shift+click; then many
// very fast clicks and a drag that leaves the window and comes back.
static void check_mouse(App& app, Carry& carry) {
  const uint32_t A = app.area;
  int x = 0, y = 0;
  text_point(A, 3, 1, &x, &y);
  click(app, x, y);
  Sel s = selection(A);
  expect(s.p1 == 0 && s.l1 == 0 && s.c1 == 0 && s.p2 == 0 && s.c2 == 0,
         "a click places the insertion point", sel_str(s));
  button(app, ButtonPress, x, y);
  motion(app, x + 40, y);
  motion(app, x + 80, y + 2 * (app.ascent + app.descent));
  button(app, ButtonRelease, x + 80, y + 2 * (app.ascent + app.descent));
  app_pump(app);
  s = selection(A);
  expect(s.p1 == 0 && s.l1 == 0 && s.c1 == 0 && s.p2 == 0 && s.l2 == 2 && s.c2 > 0,
         "a drag selects across lines", sel_str(s));
  expect(nuqs_trapped() == 0, "the release frees the pointer");
  text_point(A, 3, 12, &x, &y);  // inside the first word, "This"
  button(app, ButtonPress, x, y);
  button(app, ButtonRelease, x, y, 0, Button1, 50);
  button(app, ButtonPress, x + 1, y, 0, Button1, 100);
  button(app, ButtonRelease, x + 1, y, 0, Button1, 50);
  app_pump(app);
  s = selection(A);
  expect(s.p1 == 0 && s.c1 == 0 && s.p2 == 0 && s.l2 == 0 && s.c2 >= 4 && s.c2 <= 5,
         "a double click selects the word", sel_str(s));
  // Presses 600 ms apart are two single clicks.
  button(app, ButtonPress, x, y);
  button(app, ButtonRelease, x, y, 0, Button1, 50);
  button(app, ButtonPress, x, y, 0, Button1, 600);
  button(app, ButtonRelease, x, y, 0, Button1, 50);
  app_pump(app);
  expect(!app_has_selection(A), "slow clicks are no double click", sel_str(selection(A)));
  text_point(A, 3 + 2 * (app.ascent + app.descent), 30, &x, &y);
  click(app, x, y, ShiftMask);
  s = selection(A);
  expect(s.p1 == 0 && s.l1 == 0 && s.l2 == 2, "Shift+click extends", sel_str(s));

  // Many very fast clicks, and a drag that leaves the window and comes back.
  carry.before_clicks = all_text(A);
  for (int i = 0; i < 40; ++i) {
    button(app, ButtonPress, x + (i % 3), y, 0, Button1, 1);
    button(app, ButtonRelease, x + (i % 3), y, 0, Button1, 0);
  }
  app_pump(app);
  button(app, ButtonPress, x, y);
  for (int i = 0; i < 10; ++i) motion(app, -200 - 500 * i, -300);
  motion(app, app.width + 400, app.height + 400);
  motion(app, x + 20, y);
  button(app, ButtonRelease, x + 20, y);
  app_pump(app);
  s = selection(A);
  expect(
      all_text(A) == carry.before_clicks && nuqs_trapped() == 0 && s.p2 < nuqv_tx_get_num_pars(A),
      "fast clicks and a drag out of the window lose nothing", sel_str(s));
}

// Ctrl+Tab to the field: typing, a plain Tab, the keypad.
static void check_field(App& app, Carry& carry) {
  const uint32_t A = app.area, F = app.field;
  key(app, XK_Tab, ControlMask);
  app_pump(app);
  expect(nuqv_tx_get_active() == F, "Ctrl+Tab activates the field");
  type_text(app, "ab");
  key(app, XK_Tab);
  for (KeySym k : {XK_KP_1, XK_KP_Add, XK_KP_Decimal}) {
    XKeyEvent kev;
    KeyCode kc = XKeysymToKeycode(app.dpy, k);
    // Keypad symbols sit on the Num Lock level of their keys.
    fill_key(app, &kev, kc, XkbKeycodeToKeysym(app.dpy, kc, 0, 0) == k ? 0 : Mod2Mask);
    XSendEvent(app.dpy, app.xwin, True, KeyPressMask, reinterpret_cast<XEvent*>(&kev));
  }
  key(app, XK_Return);  // a single-paragraph field makes no second paragraph
  app_pump(app);
  expect(app_paragraph(F, 0) == "ab\t1+." && nuqv_tx_get_num_pars(F) == 1,
         "field: text, Tab and keypad", quoted(app_paragraph(F, 0)));
  expect(all_text(A) == carry.before_clicks, "the area is untouched by typing in the field");
}

// Menu bar: the field's text selected and cleared by a click on Clear,
// then pasted back by Paste.
static void check_menu_bar(App& app, Carry&) {
  const uint32_t F = app.field;
  key(app, XK_Home);
  key(app, XK_End, ShiftMask);
  app_pump(app);
  expect(app.menu_shown[3] == 1, "menu bar shows Clear enabled");
  const MenuItem& clear = app.menu[3];
  click(app, (clear.x0 + clear.x1) / 2, kMenuHeight / 2);
  expect(app_paragraph(F, 0).empty(), "the menu bar's Clear clears the selection",
         quoted(app_paragraph(F, 0)));
  expect(app.menu_shown[3] == 0 && app.menu_shown[1] == 0,
         "menu bar shows Clear and Copy disabled after it");
  const MenuItem& paste = app.menu[2];
  click(app, (paste.x0 + paste.x1) / 2, kMenuHeight / 2);
  expect(app_paragraph(F, 0) == "Hello world", "the menu bar's Paste pastes",
         quoted(app_paragraph(F, 0)));
}

// Another program's clipboard: malformed UTF-8 goes in with a replacement
// character per bad byte.
static void check_foreign_clipboard(App& app, Carry&) {
  const uint32_t F = app.field;
  key(app, XK_Home);
  key(app, XK_End, ShiftMask);
  const std::string malformed = "caf\xC3\xA9 \xFF\xC3 ok\xE2\x82";
  const pid_t owner = start_owner(malformed, OwnerMode::kAnswer);
  expect(owner > 0, "another program owns the clipboard");
  app_pump(app);
  expect(!app.owns_clipboard, "the editor sees that it lost the clipboard");
  key(app, XK_v, ControlMask);
  app_pump(app);
  expect(app_paragraph(F, 0) == "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD ok\xEF\xBF\xBD\xEF\xBF\xBD",
         "malformed UTF-8 from another program is pasted, a replacement per bad byte",
         quoted(app_paragraph(F, 0)));
  stop_owner(owner);
}

// A large text from another program, sent in increments, is pasted whole.
static void check_large_paste(App& app, Carry& carry) {
  const uint32_t A = app.area;
  std::string big;
  int lines = 0;
  while (big.size() < 300000) {
    big +=
        "line " + std::to_string(lines++) + " of a large selection pasted from another program\n";
  }
  const pid_t owner = start_owner(big, OwnerMode::kAnswer);
  app_pump(app);
  key(app, XK_Tab, ControlMask);
  key(app, XK_End, ControlMask);
  key(app, XK_Return);
  app_pump(app);
  const uint16_t pars_before = nuqv_tx_get_num_pars(A);
  key(app, XK_v, ControlMask);
  app_pump(app);
  const uint16_t pars_after = nuqv_tx_get_num_pars(A);
  expect(pars_after == pars_before + lines &&
             app_paragraph(A, static_cast<uint16_t>(pars_before - 1)) ==
                 "line 0 of a large selection pasted from another program" &&
             last_par(A).empty(),
         "a 300 KB selection sent in increments is pasted whole",
         std::to_string(pars_after - pars_before) + " paragraphs of " + std::to_string(lines) +
             " " + quoted(app.message));
  stop_owner(owner);
  carry.after_big = all_text(A);
}

// The wheel scrolls the active object; then the scrolling checks.
static void check_wheel(App& app, Carry&) {
  const uint32_t A = app.area;
  uint16_t top = 0;
  nuqv_tx_get_origin(A, nullptr, nullptr, &top, nullptr);
  int x = 0, y = 0;
  text_point(A, 10, 10, &x, &y);
  button(app, ButtonPress, x, y, 0, Button4);  // up: towards the beginning
  app_pump(app);
  uint16_t top2 = 0;
  nuqv_tx_get_origin(A, nullptr, nullptr, &top2, nullptr);
  button(app, ButtonPress, x, y, 0, Button5);
  app_pump(app);
  uint16_t top3 = 0;
  nuqv_tx_get_origin(A, nullptr, nullptr, &top3, nullptr);
  expect(top >= 3 && top2 == top - 3 && top3 == top, "the wheel scrolls by three lines",
         std::to_string(top) + " " + std::to_string(top2) + " " + std::to_string(top3));
  test_scrolling(app);
}

// An owner vanishing during a paste: the stand-in clipboard's text goes in.
static void check_vanishing_owner(App& app, Carry& carry) {
  const uint32_t A = app.area;
  const pid_t owner = start_owner("never delivered", OwnerMode::kVanish);
  app_pump(app);
  nuqs_clipboard_set("local", -1);
  key(app, XK_v, ControlMask);
  app_pump(app);
  stop_owner(owner);
  expect(last_par(A) == "local" && all_text(A).size() == carry.after_big.size() + 5,
         "an owner vanishing during a paste leaves the stand-in clipboard's text",
         quoted(last_par(A)));
}

// Resizes, down to one pixel and back; then a change of height only, which
// keeps the view where it was.
static void check_resizes(App& app, Carry&) {
  const uint32_t A = app.area, F = app.field;
  const std::string text_all = all_text(A) + "|" + all_text(F);
  key(app, XK_Home, ControlMask);
  key(app, XK_Right, ShiftMask | ControlMask);
  app_pump(app);
  const Sel sel_before = selection(A);
  for (auto [w, h] :
       {std::pair{1, 1}, std::pair{30, 10}, std::pair{320, 240}, std::pair{640, 420}}) {
    XResizeWindow(app.dpy, app.xwin, static_cast<unsigned>(w), static_cast<unsigned>(h));
    app_pump(app);
    for (int i = 0; i < 50 && (app.width != w || app.height != h); ++i) {
      usleep(10000);
      app_pump(app);
    }
  }
  expect(app.width == 640 && app.height == 420, "resize events arrive");
  NuqRect ra{};
  nuqv_tx_get_rect(A, &ra);
  expect(ra.right == 640 - 8 - kBarWidth - 2 && ra.left == 8 && app.bar.right == 640 - 8,
         "the area and its scrollbar follow the window's width");
  expect(all_text(A) + "|" + all_text(F) == text_all, "resizing to 1x1 and back loses no text");
  Sel sel_after = selection(A);
  expect(sel_str(sel_after) == sel_str(sel_before), "resizing keeps the selection",
         sel_str(sel_before) + " vs " + sel_str(sel_after));
  expect_true_screen(app, "after resizing the window equals a full repaint");
  nuqv_tx_scroll_vert(A, -40);
  app_pump(app);
  const uint16_t top_tall = top_line(A);
  for (int h : {300, 420}) {
    XResizeWindow(app.dpy, app.xwin, 640, static_cast<unsigned>(h));
    for (int i = 0; i < 50 && app.height != h; ++i) {
      usleep(10000);
      app_pump(app);
    }
    expect(app.height == h && top_line(A) == top_tall && selection(A).c2 == sel_before.c2,
           "a change of height keeps the top line and the selection",
           num(top_tall) + " -> " + num(top_line(A)));
    expect_true_screen(app, "after a change of height the window equals a full repaint");
  }
}

// The window's pixels in a known state (the start of the text, the first
// word selected); Expose repaints; focus out and in.
static void check_pixels(App& app, Carry&) {
  const uint32_t A = app.area;
  nuqv_tx_scroll_vert(A, 30000);
  app_pump(app);
  NuqRect ra{};
  nuqv_tx_get_rect(A, &ra);
  XImage* img = grab(app);
  expect(img != nullptr, "XGetImage of the window");
  if (img != nullptr) {
    NuqRect v{};
    nuqv_tx_get_view(A, &v);
    int dark_px = 0;
    for (int yy = v.top; yy < v.top + app.ascent + app.descent; ++yy)
      for (int xx = v.left; xx < v.right; ++xx) {
        uint32_t c = app_pixel_rgb(app, img, xx, yy + kMenuHeight);
        dark_px += dark(c);
      }
    expect(dark_px > 100, "text pixels are dark", std::to_string(dark_px));
    // Right below the frame's top edge but above the first line: background.
    uint32_t bg = app_pixel_rgb(app, img, (ra.left + ra.right) / 2, ra.top + 2 + kMenuHeight);
    uint32_t fr = app_pixel_rgb(app, img, (ra.left + ra.right) / 2, ra.top + kMenuHeight);
    char buf[64];
    std::snprintf(buf, sizeof buf, "inside 0x%06X, frame 0x%06X", bg, fr);
    expect(bg == 0xFFFFFF && dark(fr), "white inside the frame, dark frame", buf);
    uint32_t bar = app_pixel_rgb(app, img, app.width - 3, 3);
    expect(bar == 0xE4E4E4, "the menu bar is drawn");
    XDestroyImage(img);
  }
  // Expose: the server clears the window, the editor paints it again.
  XClearArea(app.dpy, app.xwin, 0, 0, 0, 0, True);
  app_pump(app);
  img = grab(app);
  if (img != nullptr) {
    expect(app_pixel_rgb(app, img, app.width - 3, 3) == 0xE4E4E4, "Expose repaints the menu bar");
    XDestroyImage(img);
  }
  expect_true_screen(app, "Expose repaints the window");
  // Focus out hides the selection's highlight.
  XSetInputFocus(app.dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
  app_pump(app);
  expect(!app.x_focused && nuqk_scr_get_focus_vobj() == 0, "focus out reaches the stand-in");
  XSetInputFocus(app.dpy, app.xwin, RevertToParent, CurrentTime);
  app_pump(app);
  expect(app.x_focused && nuqv_tx_get_active() == A, "focus in again");
}

// The groups of checks, in the order they run: each starts from the state
// the one before left.
using Step = void (*)(App&, Carry&);
template <void (*F)(App&)>
void alone(App& app, Carry&) {
  F(app);
}
const Step kSteps[] = {
    check_start,
    check_copy,
    check_editing_keys,
    check_mouse,
    check_field,
    check_menu_bar,
    check_foreign_clipboard,
    check_large_paste,
    check_wheel,
    check_vanishing_owner,
    check_resizes,
    check_pixels,
    alone<test_keys>,
    alone<test_input_method>,
    alone<test_primary>,
    alone<test_undo>,
    alone<test_blink>,
    alone<test_conventions>,
    alone<test_limits>,
    alone<test_typed_text>,
    alone<test_many_lines>,
    alone<test_save_questions>,
    alone<test_find_goto_save_as>,
    alone<test_files>,
};

// The totals line, and the exit status.
static int finish() {
  std::printf("%s: %d failure(s)\n", g_failures == 0 ? "SELFTEST PASSED" : "SELFTEST FAILED",
              g_failures);
  return g_failures == 0 ? 0 : 1;
}

int run_selftest(App& app, const char* screenshot) {
  wait_mapped(app);
  if (std::getenv("X11_EDITOR_INPUT_SERVER") != nullptr) {
    // Only the checks against the input-method server.
    if (std::getenv("X11_EDITOR_OVER_THE_SPOT") != nullptr)
      test_input_server(app);
    else
      test_input_server_inline(app);
    return finish();
  }
  Carry carry;
  for (Step step : kSteps) step(app, carry);
  if (screenshot != nullptr)
    expect(app_write_screenshot(app, screenshot), "screenshot written", screenshot);
  std::printf("reports from the library: %d\n", nuqs_error_count());
  return finish();
}

int run_screenshot(App& app, const char* path) {
  wait_mapped(app);
  int x = 0, y = 0;
  const int lh = app.ascent + app.descent + app.leading;
  if (!app.path.empty()) {
    // A file being edited: scrolled a little, a word typed, a phrase selected.
    for (int i = 0; i < 2; ++i) {
      text_point(app.area, 10, 10, &x, &y);
      button(app, ButtonPress, x, y, 0, Button5);
    }
    app_pump(app);
    text_point(app.area, 2 * lh + 3, 1, &x, &y);
    click(app, x, y);
    key(app, XK_End);
    type_text(app, " (edited here)");
    text_point(app.area, 5 * lh + 3, 40, &x, &y);
    button(app, ButtonPress, x, y);
    motion(app, x + 160, y + lh);
    button(app, ButtonRelease, x + 160, y + lh);
    app_pump(app);
  } else {
    text_point(app.area, lh + 3, 60, &x, &y);
    button(app, ButtonPress, x, y);
    motion(app, x + 120, y + 2 * lh);
    button(app, ButtonRelease, x + 120, y + 2 * lh);
    key(app, XK_Tab, ControlMask);
    type_text(app, "Find: word wrap");
    app_pump(app);
    key(app, XK_Tab, ControlMask);
    app_pump(app);
  }
  bool ok = app_write_screenshot(app, path);
  std::printf("screenshot %s: %s\n", path, ok ? "written" : "FAILED");
  return ok ? 0 : 1;
}

// CPU time the editor spends per typed key (the process only, not the X
// server) at the start, in the middle and at the end of the file being edited: keys are
// sent in batches through the server and handled as the user's are.
int run_key_measure(App& app, int keys) {
  wait_mapped(app);
  auto cpu_us = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
  };
  // The part spent in the kernel (system calls, the socket), from the
  // process's usage: coarser than the CPU clock, so summed over the run.
  auto system_us = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_stime.tv_sec) * 1e6 + static_cast<double>(u.ru_stime.tv_usec);
  };
  const char* where[3] = {"at the start", "in the middle", "at the end"};
  for (int w = 0; w < 3; ++w) {
    if (w == 1)
      app_goto_line(app, (nuqv_tx_get_num_pars(app.area) + 1u) / 2u);
    else
      key(app, w == 0 ? XK_Home : XK_End, ControlMask);
    app_pump(app);
    double spent = 0, in_kernel = 0;
    // One key at a time, each handled and shown before the next is sent, as
    // a person types.
    for (int i = 0; i < keys; ++i) {
      key(app, i % 10 == 9 ? XK_space : XK_a + i % 26);
      XSync(app.dpy, False);  // the key is in the queue, as after a poll that woke the loop
      const double t0 = cpu_us(), k0 = system_us();
      app_serve(app);
      spent += cpu_us() - t0;
      in_kernel += system_us() - k0;
    }
    std::printf("key %s of %s: %.1f us of CPU a key, %.1f of them in the kernel (%d keys)\n",
                where[w], app.path.empty() ? "the showcase" : app.path.c_str(), spent / keys,
                in_kernel / keys, keys);
  }
  std::printf("pixels sent through %s\n", app_uses_shm(app) ? "shared memory" : "the X socket");
  return 0;
}

// x11-editor: the built-in self-test and the scripted screenshot session.
//
// Both drive the editor the way a user would, but with events sent to its
// window through the X server (XSendEvent), so that they come back through
// the editor's normal event loop.  The self-test then checks the text and the
// selection through the library's exports and the window's pixels through
// XGetImage.  "Another program" owning the clipboard is a child process with
// its own display connection.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor.h"
#include "nuqs.h"

namespace {

Time g_time = 1000000;  // synthetic server time of the events sent
int g_failures = 0;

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
  k->time = (g_time += 5);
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

void button(App& app, int type, int x, int y, unsigned state = 0, unsigned which = Button1,
            Time t = 0) {
  XButtonEvent b{};
  b.type = type;
  b.display = app.dpy;
  b.window = app.xwin;
  b.root = RootWindow(app.dpy, app.screen);
  b.time = t != 0 ? t : (g_time += 500);  // far enough apart not to be double clicks
  b.x = x;
  b.y = y;
  b.state = state | (type == ButtonRelease ? Button1Mask : 0);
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
  m.time = (g_time += 5);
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

// Forks a client that owns CLIPBOARD and serves `text` as UTF8_STRING (in
// increments of 64 KiB when it is larger), or that exits without answering
// the first request.  Gives its pid once it owns the selection, or -1.
pid_t start_owner(const std::string& text, OwnerMode mode) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) _exit(3);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clip = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom incr = XInternAtom(d, "INCR", False);
    XSetSelectionOwner(d, clip, w, CurrentTime);
    XSync(d, False);
    if (write(fds[1], "1", 1) != 1) _exit(4);
    close(fds[1]);
    const size_t chunk = 65536;
    size_t sent = 0;
    Window incr_to = None;
    Atom incr_prop = None;
    for (;;) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == SelectionClear) _exit(0);
      if (ev.type == PropertyNotify && ev.xproperty.window == incr_to &&
          ev.xproperty.atom == incr_prop && ev.xproperty.state == PropertyDelete) {
        size_t n = std::min(chunk, text.size() - sent);
        XChangeProperty(d, incr_to, incr_prop, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data() + sent),
                        static_cast<int>(n));
        sent += n;
        if (n == 0) incr_to = None;
        XFlush(d);
        continue;
      }
      if (ev.type != SelectionRequest) continue;
      if (mode == OwnerMode::kVanish) _exit(0);
      XSelectionRequestEvent& r = ev.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = r.requestor;
      reply.selection = r.selection;
      reply.target = r.target;
      reply.time = r.time;
      reply.property = None;
      if (r.target == utf8) {
        if (text.size() > chunk) {
          long size = static_cast<long>(text.size());
          XSelectInput(d, r.requestor, PropertyChangeMask);
          XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(&size), 1);
          incr_to = r.requestor;
          incr_prop = r.property;
          sent = 0;
        } else {
          XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
        }
        reply.property = r.property;
      }
      XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    }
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

// Reads CLIPBOARD as another program would, through a second connection,
// while the editor answers.
static std::string other_read(App& app, Atom target, Atom* type_out) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return "<no display>";
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, "CLIPBOARD", False);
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

// Compares the mirrored part of the X window with the stand-in surface,
// leaving out the caret's column; gives the number of differing pixels.
static long mirror_mismatches(App& app, XImage* img) {
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  int16_t cv = 0, ch = -1;
  if (nuqs_caret(app.win, &cv, &ch) == 0) ch = -1;
  long bad = 0;
  for (int y = 0; y < sh && y + kMenuHeight < app.height; ++y)
    for (int x = 0; x < sw && x < app.width; ++x)
      if (x != ch &&
          app_pixel_rgb(app, img, x, y + kMenuHeight) != px[static_cast<size_t>(y) * sw + x])
        ++bad;
  return bad;
}

static XImage* grab(App& app) {
  XSync(app.dpy, False);
  return XGetImage(app.dpy, app.xwin, 0, 0, static_cast<unsigned>(app.width),
                   static_cast<unsigned>(app.height), AllPlanes, ZPixmap);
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

int run_selftest(App& app, const char* screenshot) {
  wait_mapped(app);
  expect(app.mapped, "window mapped");
  const uint32_t A = app.area, F = app.field;
  expect(nuqv_tx_get_active() == A, "the area is active at start");
  expect(app.x_focused && nuqk_scr_get_focus_vobj() == app.win,
         "focus in reaches the stand-in window");

  // Typing at the end of the text, Shift+Home, Copy.
  key(app, XK_End, ControlMask);
  key(app, XK_Return);
  type_text(app, "Hello world");
  app_pump(app);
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

  // Paste our own clipboard, then Backspace and a plain Delete at the end.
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
  key(app, XK_a, ControlMask);
  app_pump(app);
  expect(all_text(A) == before_noise, "keys without a character change nothing");

  // Mouse: click, drag, double click, Shift+click.
  int x = 0, y = 0;
  text_point(A, 3, 1, &x, &y);
  click(app, x, y);
  s = selection(A);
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
  const Time t0 = g_time += 1000;
  button(app, ButtonPress, x, y, 0, Button1, t0);
  button(app, ButtonRelease, x, y, 0, Button1, t0 + 50);
  button(app, ButtonPress, x + 1, y, 0, Button1, t0 + 150);
  button(app, ButtonRelease, x + 1, y, 0, Button1, t0 + 200);
  app_pump(app);
  s = selection(A);
  expect(s.p1 == 0 && s.c1 == 0 && s.p2 == 0 && s.l2 == 0 && s.c2 >= 4 && s.c2 <= 5,
         "a double click selects the word", sel_str(s));
  // Presses 600 ms apart are two single clicks.
  button(app, ButtonPress, x, y, 0, Button1, t0 + 2000);
  button(app, ButtonRelease, x, y, 0, Button1, t0 + 2050);
  button(app, ButtonPress, x, y, 0, Button1, t0 + 2650);
  button(app, ButtonRelease, x, y, 0, Button1, t0 + 2700);
  app_pump(app);
  expect(!app_has_selection(A), "slow clicks are no double click", sel_str(selection(A)));
  text_point(A, 3 + 2 * (app.ascent + app.descent), 30, &x, &y);
  click(app, x, y, ShiftMask);
  s = selection(A);
  expect(s.p1 == 0 && s.l1 == 0 && s.l2 == 2, "Shift+click extends", sel_str(s));

  // Many very fast clicks, and a drag that leaves the window and comes back.
  const std::string text_before = all_text(A);
  for (int i = 0; i < 40; ++i) {
    button(app, ButtonPress, x + (i % 3), y, 0, Button1, t0 + 5000 + i);
    button(app, ButtonRelease, x + (i % 3), y, 0, Button1, t0 + 5000 + i);
  }
  app_pump(app);
  button(app, ButtonPress, x, y);
  for (int i = 0; i < 10; ++i) motion(app, -200 - 500 * i, -300);
  motion(app, app.width + 400, app.height + 400);
  motion(app, x + 20, y);
  button(app, ButtonRelease, x + 20, y);
  app_pump(app);
  s = selection(A);
  expect(all_text(A) == text_before && nuqs_trapped() == 0 && s.p2 < nuqv_tx_get_num_pars(A),
         "fast clicks and a drag out of the window lose nothing", sel_str(s));

  // Ctrl+Tab to the field: typing, a plain Tab, the keypad.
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
  expect(all_text(A) == text_before, "the area is untouched by typing in the field");

  // Menu bar: select the field's text and click Clear, then Paste by menu.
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

  // Another program's clipboard: malformed UTF-8, then a large text sent in
  // increments, then an owner that vanishes during the paste.
  key(app, XK_Home);
  key(app, XK_End, ShiftMask);
  const std::string malformed = "caf\xC3\xA9 \xFF\xC3 ok\xE2\x82";
  pid_t owner = start_owner(malformed, OwnerMode::kAnswer);
  expect(owner > 0, "another program owns the clipboard");
  app_pump(app);
  expect(!app.owns_clipboard, "the editor sees that it lost the clipboard");
  key(app, XK_v, ControlMask);
  app_pump(app);
  expect(app_paragraph(F, 0) == "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD ok\xEF\xBF\xBD\xEF\xBF\xBD",
         "malformed UTF-8 from another program is pasted, a replacement per bad byte",
         quoted(app_paragraph(F, 0)));
  stop_owner(owner);

  std::string big;
  int lines = 0;
  while (big.size() < 300000) {
    big +=
        "line " + std::to_string(lines++) + " of a large selection pasted from another program\n";
  }
  owner = start_owner(big, OwnerMode::kAnswer);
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
         std::to_string(pars_after - pars_before) + " paragraphs of " + std::to_string(lines));
  stop_owner(owner);
  const std::string text_big = all_text(A);

  // The wheel scrolls the active object.
  uint16_t top = 0;
  nuqv_tx_get_origin(A, nullptr, nullptr, &top, nullptr);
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

  owner = start_owner("never delivered", OwnerMode::kVanish);
  app_pump(app);
  nuqs_clipboard_set("local", -1);
  key(app, XK_v, ControlMask);
  app_pump(app);
  stop_owner(owner);
  expect(last_par(A) == "local" && all_text(A).size() == text_big.size() + 5,
         "an owner vanishing during a paste leaves the stand-in clipboard's text",
         quoted(last_par(A)));

  // Resizes, down to one pixel and back.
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
  expect(ra.right == 640 - 8 && ra.left == 8, "the area follows the window's width");
  expect(all_text(A) + "|" + all_text(F) == text_all, "resizing to 1x1 and back loses no text");
  Sel sel_after = selection(A);
  expect(sel_str(sel_after) == sel_str(sel_before), "resizing keeps the selection",
         sel_str(sel_before) + " vs " + sel_str(sel_after));

  // Show a known state: the start of the text with the first word selected.
  nuqv_tx_scroll_vert(A, 30000);
  app_pump(app);
  XImage* img = grab(app);
  expect(img != nullptr, "XGetImage of the window");
  if (img != nullptr) {
    expect(mirror_mismatches(app, img) == 0, "the window shows exactly the stand-in surface",
           std::to_string(mirror_mismatches(app, img)) + " pixels differ");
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
    long bad = mirror_mismatches(app, img);
    expect(bad == 0 && app_pixel_rgb(app, img, app.width - 3, 3) == 0xE4E4E4,
           "Expose repaints the window", std::to_string(bad) + " pixels differ");
    XDestroyImage(img);
  }
  // Focus out hides the selection's highlight.
  XSetInputFocus(app.dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
  app_pump(app);
  expect(!app.x_focused && nuqk_scr_get_focus_vobj() == 0, "focus out reaches the stand-in");
  XSetInputFocus(app.dpy, app.xwin, RevertToParent, CurrentTime);
  app_pump(app);
  expect(app.x_focused && nuqv_tx_get_active() == A, "focus in again");

  if (screenshot != nullptr)
    expect(app_write_screenshot(app, screenshot), "screenshot written", screenshot);
  std::printf("reports from the library: %d\n", nuqs_error_count());
  std::printf("%s: %d failure(s)\n", g_failures == 0 ? "SELFTEST PASSED" : "SELFTEST FAILED",
              g_failures);
  return g_failures == 0 ? 0 : 1;
}

int run_screenshot(App& app, const char* path) {
  wait_mapped(app);
  int x = 0, y = 0;
  const int lh = app.ascent + app.descent + 1;
  text_point(app.area, lh + 3, 60, &x, &y);
  button(app, ButtonPress, x, y);
  motion(app, x + 120, y + 2 * lh);
  button(app, ButtonRelease, x + 120, y + 2 * lh);
  key(app, XK_Tab, ControlMask);
  type_text(app, "Find: word wrap");
  app_pump(app);
  key(app, XK_Tab, ControlMask);
  app_pump(app);
  bool ok = app_write_screenshot(app, path);
  std::printf("screenshot %s: %s\n", path, ok ? "written" : "FAILED");
  return ok ? 0 : 1;
}

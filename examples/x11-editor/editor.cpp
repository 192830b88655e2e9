// x11-editor: an interactive editor on a real X11 display, built on the
// text-edit library in virtual-object mode.
//
// The program is a host of the toolkit: it owns one stand-in window with two
// edit objects (a framed, word-wrapping multi-paragraph area with a
// scrollbar, and a single-paragraph field), turns X events into the
// library's events, paints whatever they left pending, and mirrors the
// stand-in window's surface into an X window with XPutImage, copying only
// what changed.  The CLIPBOARD and PRIMARY selections are bridged to the
// stand-in clipboard so that text moves between this editor and other X
// programs.  The area edits a text file given on the command line.  Without
// a display it says so and exits 0.
//
// This file sets the editor up and takes it down, lays the objects out, and
// holds the program's entry; the other editor_*.cpp files each do one job
// (editor_int.h lists them).
#include <clocale>

#include "editor_int.h"
#include "x11_access.h"

/* ---- Shared helpers ----------------------------------------------------------- */

int16_t clamp16(long v) {
  return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

void set_message(App& app, const std::string& m) {
  app.message = m;
  app.menu_dirty = true;
}

// The text of paragraph `par` and, when `starts` is given, the byte offset
// of each of its lines.
static std::string paragraph_lines(uint32_t tx, uint16_t par, std::vector<size_t>* starts) {
  std::string out;
  uint16_t lines = nuqv_tx_get_num_par_lines(tx, par);
  nuqv_tx_get_line(tx, par, 0, 0, nullptr);
  for (uint16_t l = 0; l < lines; ++l) {
    int32_t len = 0;
    const char* s = nuqv_tx_get_line(tx, par, 1, l, &len);
    if (starts != nullptr) starts->push_back(out.size());
    if (s != nullptr && len > 0) out.append(s, static_cast<size_t>(len));
  }
  nuqv_tx_get_line(tx, par, 2, 0, nullptr);
  return out;
}

// Byte offset in a paragraph's text of (line, column).
static size_t byte_offset(const std::string& text, const std::vector<size_t>& starts, uint16_t line,
                          uint16_t col) {
  if (starts.empty()) return 0;
  const size_t l = std::min<size_t>(line, starts.size() - 1);
  const size_t begin = starts[l];
  const size_t end = l + 1 < starts.size() ? starts[l + 1] : text.size();
  const int32_t n = nuqv_str_get_n_char_size(text.c_str() + begin, col);
  return begin + std::min<size_t>(static_cast<size_t>(std::max(n, 0)), end - begin);
}

std::string app_paragraph(uint32_t tx, uint16_t par) {
  return paragraph_lines(tx, par, nullptr);
}

std::string app_selected_text(uint32_t tx) {
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
  std::string out;
  for (uint32_t p = p1; p <= p2 && p < nuqv_tx_get_num_pars(tx); ++p) {
    std::vector<size_t> starts;
    const std::string text = paragraph_lines(tx, static_cast<uint16_t>(p), &starts);
    const size_t a = p == p1 ? byte_offset(text, starts, l1, c1) : 0;
    const size_t b = p == p2 ? byte_offset(text, starts, l2, c2) : text.size();
    if (p != p1) out += '\n';
    if (b > a) out.append(text, a, b - a);
  }
  return out;
}

bool app_has_selection(uint32_t tx) {
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
  return p1 != p2 || l1 != l2 || c1 != c2;
}

/* ---- Layout ------------------------------------------------------------------- */

int line_height(const App& app) {
  return app.ascent + app.descent + app.leading;
}

// Frame rectangles for a surface of w x h, and the scrollbar right of the
// area; degenerate (but ordered) when the window is too small for them.
static void object_rects(const App& app, int w, int h, NuqRect* area, NuqRect* field,
                         NuqRect* bar) {
  const int right = std::max(kPad, w - kPad);
  const int area_right = std::max(kPad, right - kBarWidth - 2);
  const int field_h = line_height(app) + 10;  // text 4 pixels inside a one-pixel frame
  const int field_bottom = std::max(kPad, h - kPad);
  const int field_top = std::max(kPad, field_bottom - field_h);
  const int area_bottom = std::max(kPad, field_top - kPad);
  *area = NuqRect{kPad, kPad, clamp16(area_bottom), clamp16(area_right)};
  *field = NuqRect{clamp16(field_top), kPad, clamp16(field_bottom), clamp16(right)};
  *bar =
      NuqRect{kPad, clamp16(std::min(area_right + 2, right)), clamp16(area_bottom), clamp16(right)};
}

static SelEnd to_offset(uint32_t tx, uint16_t par, uint16_t line, uint16_t col) {
  uint32_t n = col;
  for (uint16_t l = 0; l < line; ++l) n += nuqv_tx_get_num_chars(tx, par, l);
  return SelEnd{par, n};
}

void from_offset(uint32_t tx, SelEnd e, uint16_t* line, uint16_t* col) {
  uint16_t lines = nuqv_tx_get_num_par_lines(tx, e.par);
  uint16_t l = 0;
  uint32_t left = e.chars;
  while (l + 1 < lines && left >= nuqv_tx_get_num_chars(tx, e.par, l)) {
    left -= nuqv_tx_get_num_chars(tx, e.par, l);
    ++l;
  }
  *line = l;
  *col = static_cast<uint16_t>(std::min<uint32_t>(left, 0xFFFE));
}

static void erase_surface(App& app) {
  NuqRect all{};
  if (nuqk_vobj_get_client_rect(app.win, &all) == nullptr) return;
  NuqDrawTools saved{}, tools{};
  nuqk_dwin_get_draw_ctools(app.win, &saved);
  tools = saved;
  tools.brush_color = 0x0BFFFFFFu;
  tools.pen_pattern = 1;
  nuqk_dwin_set_clip(app.win, nullptr);
  nuqk_dwin_set_draw_ctools(app.win, &tools);
  nuqk_dwin_draw_rect(app.win, &all);
  nuqk_dwin_set_draw_ctools(app.win, &saved);
}

// Fits the stand-in window and the objects to the X window and, where an
// object's width changed, re-lays its text out, keeping its selection where
// it was in the text.  A change of height only moves the object: breaking
// the lines again (a reset) would also end its undo history.
void relayout(App& app) {
  const int sw = std::max(app.width, 0), sh = std::max(app.height - kMenuHeight, 0);
  NuqRect outer{0, 0, clamp16(sh), clamp16(sw)};
  nuqk_vobj_move(app.win, &outer);
  erase_surface(app);
  NuqRect ra{}, rf{};
  object_rects(app, sw, sh, &ra, &rf, &app.bar);
  for (uint32_t tx : {app.area, app.field}) {
    const NuqRect& r = tx == app.area ? ra : rf;
    NuqRect old{};
    nuqv_tx_get_rect(tx, &old);
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
    SelEnd a = to_offset(tx, p1, l1, c1), b = to_offset(tx, p2, l2, c2);
    nuqv_tx_move(tx, &r);
    if (old.right - old.left == r.right - r.left) continue;
    nuqv_tx_reset(tx);
    from_offset(tx, a, &l1, &c1);
    from_offset(tx, b, &l2, &c2);
    nuqv_tx_set_sel(tx, a.par, l1, c1, b.par, l2, c2);
  }
  nuqk_dwin_invalidate_rect(app.win, &outer);
  nuqk_dwin_update(app.win);
  app.damage_all = true;  // the surface changed size
  app.menu_dirty = true;
}

/* ---- Opening and closing ------------------------------------------------------ */

const char* const kFontPath = JOLTE_FONT_FILE;  // found at configure time

const char* const kIntro[] = {
    "This is jolte458 on X11: a framed, word-wrapping text area and, below it, a "
    "single-paragraph field.  Type here, select with the mouse (double-click selects words, "
    "Shift+click extends) or with Shift and the arrow keys, and scroll with the wheel.",
    "Ctrl+X, Ctrl+C and Ctrl+V cut, copy and paste through the X clipboard, so text moves "
    "between this editor and other programs; the menu bar above shows which commands the "
    "library currently allows.  Ctrl+Tab moves between the area and the field.",
    "Gr\u00FC\u00DFe, \u00E9t\u00E9, \u00F1and\u00FA: non-ASCII letters are typed as characters.",
};

int g_x_errors = 0;
App* g_app = nullptr;  // the one editor, for the stand-in's handler and the scroll callback

// A window that vanished (a selection requestor or owner) must not end the
// program: X errors are counted and otherwise ignored.
int on_x_error(Display*, XErrorEvent* e) {
  ++g_x_errors;
  if (std::getenv("X11_EDITOR_VERBOSE") != nullptr)
    std::fprintf(stderr, "x11-editor: X error %d (request %d)\n", e->error_code, e->request_code);
  return 0;
}

// Sets the properties a window manager and session tools read of a client:
// its class, host and process, that it takes keyboard input, its smallest
// size and its title.
static void set_wm_properties(App& app) {
  Display* dpy = app.dpy;
  // What a window manager and session tools read of a client: its class,
  // host and process, that it takes keyboard input, and its smallest size.
  XSizeHints* size = XAllocSizeHints();
  XWMHints* hints = XAllocWMHints();
  XClassHint* cls = XAllocClassHint();
  char res_name[] = "jolte-editor", res_class[] = "Jolte-editor";
  if (size != nullptr) {
    size->flags = PMinSize;
    size->min_width = kMinWidth;
    size->min_height = kMinHeight;
  }
  if (hints != nullptr) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
  }
  if (cls != nullptr) {
    cls->res_name = res_name;
    cls->res_class = res_class;
  }
  Xutf8SetWMProperties(dpy, app.xwin, "x11-editor (jolte458)", "x11-editor (jolte458)", nullptr, 0,
                       size, hints, cls);
  XFree(size);
  XFree(hints);
  XFree(cls);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(dpy, app.xwin, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  set_title(app, "x11-editor (jolte458)");
}

// The atoms of the selections and of the window manager's protocols.
static void intern_atoms(App& app) {
  Display* dpy = app.dpy;
  app.a_clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  app.a_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  app.a_targets = XInternAtom(dpy, "TARGETS", False);
  app.a_timestamp = XInternAtom(dpy, "TIMESTAMP", False);
  app.a_incr = XInternAtom(dpy, "INCR", False);
  app.a_paste = XInternAtom(dpy, "X11_EDITOR_PASTE", False);
  app.a_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  app.a_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  app.a_primary = XA_PRIMARY;
}

// The bar's fonts and the input method's context; the window also takes the
// events the input method filters.
static void open_fonts_and_input(App& app, long event_mask) {
  Display* dpy = app.dpy;
  app.gc = XCreateGC(dpy, app.xwin, 0, nullptr);
  app.xfont = XLoadQueryFont(dpy, "fixed");
  if (app.xfont != nullptr) XSetFont(dpy, app.gc, app.xfont->fid);
  char** missing = nullptr;
  int n_missing = 0;
  char* fallback = nullptr;
  app.fontset = XCreateFontSet(dpy, "-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-*-*,fixed",
                               &missing, &n_missing, &fallback);
  if (missing != nullptr) XFreeStringList(missing);

  app.im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  // X11_EDITOR_OVER_THE_SPOT keeps the input method's own composition
  // window even where it offers the inline style.
  app.input = x11_input_create(app.im, app.xwin, app.fontset, XPoint{0, kMenuHeight},
                               std::getenv("X11_EDITOR_OVER_THE_SPOT") == nullptr);
  app.ic = app.input.ic;
  if (app.ic != nullptr) {
    long mask = 0;
    XGetICValues(app.ic, XNFilterEvents, &mask, nullptr);
    XSelectInput(dpy, app.xwin, event_mask | mask);
  }
}

// The stand-in window and its two objects, the area holding the showcase
// text unless X11_EDITOR_EMPTY is set; false when the library refused one.
static bool make_objects(App& app, int width, int height) {
  NuqRect wr{0, 0, clamp16(height - kMenuHeight), clamp16(width)};
  app.win = nuqk_win_create(1, &wr, "x11-editor", 0, 0, 0, -1, host_handler, 0);
  if (app.win == 0) return false;
  app.font = nuqs_font_load(kFontPath, 14);
  if (app.font != 0) {
    nuqv_dwin_set_font(app.win, app.font);
    nuqk_font_get_metrics(app.font, &app.leading, &app.ascent, &app.descent);
  }
  g_app = &app;
  NuqRect ra{}, rf{};
  object_rects(app, width, height - kMenuHeight, &ra, &rf, &app.bar);
  const uint16_t attrs = NUQV_TX_FRAME | NUQV_TX_WORD_WRAP | NUQV_TX_VSCROLL | NUQV_TX_HSCROLL;
  app.area = nuqv_tx_create(app.win, &ra, attrs, 0, 0, 0);
  app.field =
      nuqv_tx_create(app.win, &rf, NUQV_TX_FRAME | NUQV_TX_SINGLE_PAR | NUQV_TX_HSCROLL, 0, 0, 0);
  if (app.area == 0 || app.field == 0) return false;
  nuqv_tx_set_scroll_callback(app.area, on_scroll);
  // Clusters, words and line breaks as Unicode defines them, where the
  // library was built with a segmentation library (otherwise this gives 0
  // and the objects keep the plain rules).
  constexpr uint16_t kRules = NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_WORDS | NUQV_TX_RULE_LINES;
  for (uint32_t tx : {app.area, app.field}) {
    nuqv_tx_set_undo_limit(tx, kUndoBytes);
    nuqv_tx_set_text_rules(tx, kRules);
  }
  if (std::getenv("X11_EDITOR_EMPTY") == nullptr)
    for (const char* p : kIntro) nuqv_tx_add_par(app.area, 0xFFFF, p);
  refresh_scroll(app);
  nuqv_tx_set_active(app.area);
  nuqk_dwin_invalidate_rect(app.win, &wr);
  nuqk_dwin_update(app.win);

  return true;
}

bool app_open(App& app, Display* dpy, int width, int height) {
  app.dpy = dpy;
  app.screen = DefaultScreen(dpy);
  app.visual = DefaultVisual(dpy, app.screen);
  app.depth = DefaultDepth(dpy, app.screen);
  app.width = width;
  app.height = height;
  XSetErrorHandler(on_x_error);

  XSetWindowAttributes wa{};
  wa.background_pixel = pixel_of(app, 0xD0D0D0);
  wa.bit_gravity = NorthWestGravity;
  wa.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                  Button1MotionMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
  app.xwin = XCreateWindow(dpy, RootWindow(dpy, app.screen), 0, 0, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, app.depth, InputOutput, app.visual,
                           CWBackPixel | CWBitGravity | CWEventMask, &wa);
  intern_atoms(app);
  set_wm_properties(app);
  XSetWMProtocols(dpy, app.xwin, &app.a_delete, 1);
  open_fonts_and_input(app, wa.event_mask);
  Window owner = XGetSelectionOwner(dpy, app.a_clipboard);
  app.foreign_clipboard = owner != None;

  const MenuItem items[kMenuItems] = {{"Cut", NUQV_TX_MENU_CUT, 0, 0},
                                      {"Copy", NUQV_TX_MENU_COPY, 0, 0},
                                      {"Paste", NUQV_TX_MENU_PASTE, 0, 0},
                                      {"Clear", NUQV_TX_MENU_CLEAR, 0, 0},
                                      {"Undo", kTagUndo, 0, 0},
                                      {"Redo", kTagRedo, 0, 0}};
  std::copy(items, items + kMenuItems, app.menu);

  if (!make_objects(app, width, height)) return false;
  XMapWindow(dpy, app.xwin);
  return true;
}

void app_close(App& app) {
  if (app.dpy != nullptr) shm_release(app);
  app.shm_tried = false;
  if (app.area != 0) nuqv_tx_destroy(app.area);
  if (app.field != 0) nuqv_tx_destroy(app.field);
  if (app.win != 0) nuqk_vobj_destroy(app.win);
  if (app.font != 0) nuqv_font_destroy(app.font);
  app.area = app.field = app.win = app.font = 0;
  g_app = nullptr;
  if (app.ic != nullptr) XDestroyIC(app.ic);
  if (app.im != nullptr) XCloseIM(app.im);
  if (app.xfont != nullptr) XFreeFont(app.dpy, app.xfont);
  if (app.fontset != nullptr) XFreeFontSet(app.dpy, app.fontset);
  app.fontset = nullptr;
  if (app.gc != nullptr) XFreeGC(app.dpy, app.gc);
  if (app.xwin != 0) XDestroyWindow(app.dpy, app.xwin);
  app.ic = nullptr;
  app.im = nullptr;
  app.xfont = nullptr;
  app.gc = nullptr;
  app.xwin = 0;
}

/* ---- The refusal window ------------------------------------------------------- */

// Splits `text` into lines no wider than `width` pixels of `font` (at spaces
// where it can, anywhere in a word too long for a line).
static std::vector<std::string> wrap_text(XFontStruct* font, const std::string& text, int width) {
  auto w = [font](const std::string& t) {
    return font != nullptr ? XTextWidth(font, t.data(), static_cast<int>(t.size()))
                           : 6 * static_cast<int>(t.size());
  };
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    std::string joined = line.empty() ? word : line + " " + word;
    if (w(joined) <= width || line.empty()) {
      line = joined;
    } else {
      lines.push_back(line);
      line = word;
    }
    while (w(line) > width && line.size() > 1) {  // a word longer than the line
      size_t k = line.size() - 1;
      while (k > 1 && w(line.substr(0, k)) > width) --k;
      lines.push_back(line.substr(0, k));
      line = line.substr(k);
    }
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A file refused at start-up: a window says why, so that someone who started
// the editor from a launcher sees it, until a key, a click or closing it.
static void show_refusal(Display* dpy, const std::string& why) {
  const int screen = DefaultScreen(dpy);
  const int width = 520;
  XFontStruct* font = XLoadQueryFont(dpy, "fixed");
  const std::vector<std::string> lines =
      wrap_text(font, why + "  (Press a key or close this window.)", width - 24);
  const int lh = font != nullptr ? font->ascent + font->descent + 2 : 15;
  const int height = 24 + lh * static_cast<int>(lines.size());
  Window w =
      XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, width, static_cast<unsigned>(height),
                          0, BlackPixel(dpy, screen), WhitePixel(dpy, screen));
  const std::string title = "x11-editor: cannot open the file";
  XTextProperty name{};
  char* list[1] = {const_cast<char*>(title.c_str())};
  if (Xutf8TextListToTextProperty(dpy, list, 1, XUTF8StringStyle, &name) == Success) {
    XSetWMName(dpy, w, &name);
    XFree(name.value);
  }
  XStoreName(dpy, w, title.c_str());
  Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  XSetWMProtocols(dpy, w, &del, 1);
  XChangeProperty(dpy, w, XInternAtom(dpy, "X11_EDITOR_REFUSAL", False),
                  XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(why.data()), static_cast<int>(why.size()));
  XSelectInput(dpy, w, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
  GC gc = XCreateGC(dpy, w, 0, nullptr);
  if (font != nullptr) XSetFont(dpy, gc, font->fid);
  XMapWindow(dpy, w);
  for (bool open = true; open;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == Expose && ev.xexpose.count == 0) {
      XSetForeground(dpy, gc, BlackPixel(dpy, screen));
      for (size_t i = 0; i < lines.size(); ++i)
        XDrawString(dpy, w, gc, 12, 12 + lh * static_cast<int>(i + 1) - 2, lines[i].data(),
                    static_cast<int>(lines[i].size()));
    } else if (ev.type == KeyPress || ev.type == ButtonPress || ev.type == DestroyNotify) {
      open = false;
    } else if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
               static_cast<Atom>(ev.xclient.data.l[0]) == del) {
      open = false;
    }
  }
  XFreeGC(dpy, gc);
  if (font != nullptr) XFreeFont(dpy, font);
  XDestroyWindow(dpy, w);
}

/* ---- Entry -------------------------------------------------------------------- */

const char* const kHelp =
    "usage: jolte458-editor [FILE]\n"
    "       jolte458-editor --selftest [--screenshot out.png] | --screenshot out.png [FILE]\n"
    "       jolte458-editor --measure-keys N FILE   (CPU time per typed key)\n"
    "\n"
    "Edits a UTF-8 text file, one paragraph per line (without FILE: a showcase text).\n"
    "\n"
    "Keys:\n"
    "  typing (through the input method)   insert text; Tab types a tab\n"
    "  Enter / Backspace / Delete           new line / delete back / delete forward\n"
    "  Left Right Up Down                   move by character or line\n"
    "  Ctrl+Left / Ctrl+Right               move by word\n"
    "  Home / End, Ctrl+Home / Ctrl+End     line start or end, text start or end\n"
    "  Page Up / Page Down                  move by a page\n"
    "  Shift + any movement                 extend the selection\n"
    "  keypad 0-9 * - + / .                 type the digit or operator\n"
    "  Ctrl+X / Ctrl+C / Ctrl+V             cut / copy / paste (X CLIPBOARD)\n"
    "  Ctrl+A                               select everything\n"
    "  Ctrl+Z / Ctrl+Shift+Z or Ctrl+Y      undo / redo\n"
    "  Ctrl+S / Ctrl+Shift+S                save / save as (the name in the field)\n"
    "  Ctrl+F, then Enter                   find the text typed in the field\n"
    "  F3 / Shift+F3                        find the next / previous match (wraps around)\n"
    "  Alt+C                                find matching case, or ignoring it\n"
    "  Ctrl+G, then Enter                   go to the line whose number is typed\n"
    "  Escape                               end Find, Go to or Save As; cancel a question\n"
    "  Ctrl+Tab                             switch between the text and the field\n"
    "  Ctrl+Q or closing the window         quit (asks Save / Discard / Cancel when unsaved)\n"
    "  in a question: Enter, S, D, O, R, W, Esc   Save, Discard, Overwrite, Reload,\n"
    "                                       Write in place, Cancel\n"
    "\n"
    "Mouse: click, drag and Shift+click select; double click a word, triple click a line;\n"
    "middle click pastes PRIMARY; the wheel scrolls; the scrollbar drags and pages; the\n"
    "menu bar's Cut, Copy, Paste, Clear, Undo and Redo work when shown enabled.\n";

// What the command line asks for.
struct Options {
  bool selftest = std::getenv("X11_EDITOR_SCRIPT") != nullptr;
  const char* shot = nullptr;
  const char* file = nullptr;
  int measure = 0;
};

// Reads the command line into *o; gives the exit status when the program
// ends here (-1 when it goes on).
static int parse_args(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--selftest") == 0) {
      o->selftest = true;
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      o->shot = argv[++i];
    } else if (std::strcmp(argv[i], "--measure-keys") == 0 && i + 1 < argc) {
      o->measure = std::atoi(argv[++i]);
    } else if (argv[i][0] != '-' && o->file == nullptr) {
      o->file = argv[i];
    } else {
      std::fprintf(stderr, "%s: unknown argument %s (see --help)\n", argv[0], argv[i]);
      return 2;
    }
  }
  return -1;
}

// A file that cannot be edited is refused before the editor's window
// opens: the reason goes to standard error and, where there is a display,
// into a window of its own.  False when it was refused.
static bool file_editable(const char* file) {
  std::string bytes, error;
  bool missing = false;
  TextFile parsed;
  if (textfile_read(file, &bytes, &missing, &error) &&
      (missing || textfile_parse(bytes, &parsed, &error)))
    return true;
  std::fprintf(stderr, "x11-editor: cannot open %s: %s\n", file, error.c_str());
  if (Display* d = XOpenDisplay(nullptr)) {
    show_refusal(d, "Cannot open " + std::string(file) + ": " + error);
    XCloseDisplay(d);
  }
  return false;
}

// Runs what the options ask for on the open editor; gives the status.
static int run(App& app, const Options& o) {
  if (o.measure > 0) return run_key_measure(app, o.measure);
  if (o.selftest) return run_selftest(app, o.shot);
  if (o.shot != nullptr) return run_screenshot(app, o.shot);
  app_pump(app);
  while (app.running) {
    app_serve(app);
    if (!app.running) break;
    wait_step(app, -1);
  }
  return 0;
}

int main(int argc, char** argv) {
  Options o;
  const int done = parse_args(argc, argv, &o);
  if (done >= 0) return done;
  std::setlocale(LC_ALL, "");
  XSetLocaleModifiers("");
  if (o.file != nullptr && !file_editable(o.file)) return 1;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    const char* name = std::getenv("DISPLAY");
    std::printf("x11-editor: cannot open the X display %s%s%s; nothing to do.\n", name ? "\"" : "",
                name ? name : "(DISPLAY is not set)", name ? "\"" : "");
    return 0;
  }
  App app;
  if (!app_open(app, dpy, 640, 420)) {
    std::fprintf(stderr, "x11-editor: could not create the edit objects\n");
    app_close(app);
    XCloseDisplay(dpy);
    return 1;
  }
  int status = 0;
  std::string error;
  if (o.file != nullptr && !app_open_file(app, o.file, &error)) {
    std::fprintf(stderr, "x11-editor: %s\n", error.c_str());
    status = 1;
  }
  // Every run is offered to assistive technology wherever the accessibility
  // bus is reachable -- the self-test and the key measurement too, so that
  // they run as a desktop user's session does; telling a change costs what
  // it changed.  Without a bus the editor says so once and runs without it.
  // A file that did not open leaves nothing to run.
  if (status == 0) {
    access_start(app);
    status = run(app, o);
  }
  access_stop(app);
  app_close(app);
  XCloseDisplay(dpy);
  return status;
}

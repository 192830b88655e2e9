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
#include "editor.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nuqs.h"
#include "x11_access.h"
#include "x11_keys.h"

#ifdef JOLTE_HAVE_XSHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

// An image in memory shared with the X server, as large as the surface (or
// larger): a flush copies the changed rectangle into it at the same place
// and the server reads it from there, so the pixels do not cross the socket.
struct ShmImage {
#ifdef JOLTE_HAVE_XSHM
  XShmSegmentInfo info{};
#endif
  XImage* image = nullptr;
};

static_assert(kMaxLineBytes == NUQV_TX_MAX_PAR_BYTES, "a file's longest line fits one paragraph");

namespace {

constexpr int kPad = 8;                  // between the objects and the window's edges
constexpr unsigned kDoubleMs = 400;      // a second press within this time ...
constexpr int kDoubleDist = 4;           // ... and this distance is a double click
constexpr int kWaitMs = 1000;            // longest wait for another client's selection
constexpr size_t kMaxPaste = 16u << 20;  // larger selections are refused
constexpr int kWheelLines = 3;
constexpr uint16_t kLastCaretKey = 314;  // virtual keys 301..314 move the caret
constexpr uint16_t kDeleteKey = 317;     // the virtual key of Delete
constexpr int kMinThumb = 12;            // pixels
constexpr int kDragStepMs = 50;          // repeated moves while a drag is held outside the text
constexpr uint32_t kUndoBytes = 4u << 20;
constexpr int kMinWidth = 240, kMinHeight = 140;  // the window's smallest size
constexpr int kLogTrust = 30000;  // drawing-log entries below the log's cap (65536, halved)

// The undo state of an object as the menu shows it.
int undo_state(uint32_t tx) {
  return nuqv_tx_get_undo_state(tx);
}
constexpr int kCanUndo = 1, kCanRedo = 2, kAtSavePoint = 4;  // bits of the undo state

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

int16_t clamp16(long v) {
  return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's name with "*" in front while there are unsaved changes; empty
// without a file.
std::string marked_name(const App& app) {
  std::string name;
  if (app.path.empty()) return name;
  if (app.dirty) name += '*';
  name += base_name(app.path);
  return name;
}

// 0xRRGGBB to a pixel value of the window's visual.
unsigned long pixel_of(const App& app, uint32_t rgb) {
  if (app.visual->c_class != TrueColor && app.visual->c_class != DirectColor)
    return (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb >> 16) > 3 * 0x80
               ? WhitePixel(app.dpy, app.screen)
               : BlackPixel(app.dpy, app.screen);
  auto place = [](uint32_t c8, unsigned long mask) {
    if (mask == 0) return 0ul;
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    unsigned long v = bits >= 8 ? static_cast<unsigned long>(c8) << (bits - 8) : c8 >> (8 - bits);
    return (v << shift) & mask;
  };
  return place(rgb >> 16 & 0xFF, app.visual->red_mask) |
         place(rgb >> 8 & 0xFF, app.visual->green_mask) | place(rgb & 0xFF, app.visual->blue_mask);
}

void draw_scrollbar(App& app);

// The stand-in window's handler: every event goes to the edit objects; a
// paint event also paints the scrollbar, which the host owns.
intptr_t host_handler(uint32_t win, void* event) {
  intptr_t r = nuqv_tx_process_event(win, event);
  if (static_cast<NuqEvent*>(event)->type == NUQ_EV_PAINT && g_app != nullptr && g_app->win == win)
    draw_scrollbar(*g_app);
  return r;
}

// Brings the scrollbar's figures up to date from the 32-bit line totals; the
// bar's rectangle is invalidated when they changed, and the loop paints it
// with everything else pending.
void refresh_scroll(App& app) {
  uint32_t total = 0, top = 0;
  if (app.area == 0 || nuqv_tx_get_line_totals(app.area, &total, &top) == 0) return;
  if (total == app.sb_count && top == app.sb_top) return;
  app.sb_count = total;
  app.sb_top = top;
  if (app.bar.right > app.bar.left) nuqk_dwin_invalidate_rect(app.win, &app.bar);
}

// The area's scroll callback: its 16-bit figures saturate, so the bar reads
// the totals instead.
void on_scroll(uint32_t tx, uint16_t, uint16_t, uint16_t) {
  App* app = g_app;
  if (app == nullptr || tx != app->area) return;
  refresh_scroll(*app);
}

void send_pointer(App& app, int32_t type, int x, int y, unsigned state) {
  NuqPointerEvent e{type, clamp16(y - kMenuHeight), clamp16(x),
                    static_cast<uint16_t>((state & ShiftMask) ? 1 : 0), 0};
  nuqv_tx_process_event(app.win, &e);
}

void send_char(App& app, uint16_t code, uint16_t shift, uint16_t virtual_key) {
  NuqCharEvent e{NUQ_EV_CHAR, code, shift, 0, virtual_key};
  nuqv_tx_process_event(app.win, &e);
}

uint32_t active_object(const App& app) {
  uint32_t tx = nuqv_tx_get_active();
  return tx != 0 ? tx : app.area;
}

// Keys and clicks reach only a window that has the keyboard focus; the
// stand-in's focus follows so that commands find their object.
void take_focus(App& app) {
  if (nuqk_scr_get_focus_vobj() != app.win) nuqk_scr_set_focus_vobj(app.win);
}

/* ---- Layout ----------------------------------------------------------------- */

int line_height(const App& app) {
  return app.ascent + app.descent + app.leading;
}

// Frame rectangles for a surface of w x h, and the scrollbar right of the
// area; degenerate (but ordered) when the window is too small for them.
void object_rects(const App& app, int w, int h, NuqRect* area, NuqRect* field, NuqRect* bar) {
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

// A selection end as (paragraph, character offset in the paragraph), which
// survives re-wrapping where (line, column) does not.
struct SelEnd {
  uint16_t par;
  uint32_t chars;
};

SelEnd to_offset(uint32_t tx, uint16_t par, uint16_t line, uint16_t col) {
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

void erase_surface(App& app) {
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

/* ---- Screen ------------------------------------------------------------------- */

// Whether an image of the window's visual takes the surface's rows as they
// are: 24-bit TrueColor as 0xRRGGBB in 32-bit pixels of the machine's byte
// order (the usual visual).
bool native_image(const App& app, const XImage* img) {
  const uint32_t probe = 1;
  const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
  return app.visual->c_class == TrueColor && img->bits_per_pixel == 32 &&
         app.visual->red_mask == 0xFF0000 && app.visual->green_mask == 0xFF00 &&
         app.visual->blue_mask == 0xFF && img->byte_order == (little ? LSBFirst : MSBFirst);
}

void shm_release(App& app) {
  if (app.shm == nullptr) return;
#ifdef JOLTE_HAVE_XSHM
  XShmDetach(app.dpy, &app.shm->info);
  XSync(app.dpy, False);           // the server has read the last image and let go of the segment
  app.shm->image->data = nullptr;  // the segment is not the image's to free
  XDestroyImage(app.shm->image);
  shmdt(app.shm->info.shmaddr);
#endif
  delete app.shm;
  app.shm = nullptr;
}

// Makes a shared image of at least w x h; false (and none) where the server
// has no MIT-SHM, cannot reach this process's memory (a server on another
// machine refuses the attach), the visual is not the native one, or
// X11_EDITOR_NO_SHM is set.  Every failure leaves the socket path in use.
bool shm_make(App& app, int w, int h) {
#ifdef JOLTE_HAVE_XSHM
  if (std::getenv("X11_EDITOR_NO_SHM") != nullptr || XShmQueryExtension(app.dpy) == False)
    return false;
  auto* s = new ShmImage;
  s->image = XShmCreateImage(app.dpy, app.visual, static_cast<unsigned>(app.depth), ZPixmap,
                             nullptr, &s->info, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (s->image == nullptr || !native_image(app, s->image)) {
    if (s->image != nullptr) XDestroyImage(s->image);
    delete s;
    return false;
  }
  const size_t bytes = static_cast<size_t>(s->image->bytes_per_line) * static_cast<size_t>(h);
  s->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* at = s->info.shmid >= 0 ? shmat(s->info.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (at == reinterpret_cast<void*>(-1)) {
    if (s->info.shmid >= 0) shmctl(s->info.shmid, IPC_RMID, nullptr);
    XDestroyImage(s->image);
    delete s;
    return false;
  }
  s->info.shmaddr = s->image->data = static_cast<char*>(at);
  s->info.readOnly = True;  // the server only reads it
  // A refused attach comes back as an X error: counted here and taken back,
  // since it is an answer and not a fault.
  const int errors = g_x_errors;
  const bool attached = XShmAttach(app.dpy, &s->info) != False;
  XSync(app.dpy, False);
  // Marked for removal at once: the segment goes when both sides have
  // detached, also when this process ends without detaching.
  shmctl(s->info.shmid, IPC_RMID, nullptr);
  if (!attached || g_x_errors != errors) {
    g_x_errors = errors;
    s->image->data = nullptr;
    XDestroyImage(s->image);
    shmdt(at);
    delete s;
    return false;
  }
  app.shm = s;
  return true;
#else
  (void)app;
  (void)w;
  (void)h;
  return false;
#endif
}

// Copies rows [top, bottom) x [left, right) of the surface into the shared
// image at the same place and has the server show them; false where there
// is no shared image of that size (the caller sends the pixels instead).
// The server reads the image when it handles the request, possibly after
// later pixels have been copied in: it then shows newer pixels than those
// of that flush, never older ones, and the later flush sends them again, so
// the window ends equal to the surface.
bool put_shm(App& app, const uint32_t* px, int sw, int sh, int top, int left, int bottom,
             int right) {
#ifdef JOLTE_HAVE_XSHM
  if (!app.shm_tried) {
    app.shm_tried = true;
    shm_make(app, sw, sh);
  }
  if (app.shm == nullptr) return false;
  if (app.shm->image->width < sw || app.shm->image->height < sh) {
    // A larger surface: a larger image, with room to grow a little more.
    const int w = std::max(app.shm->image->width, sw + sw / 4);
    const int h = std::max(app.shm->image->height, sh + sh / 4);
    shm_release(app);
    if (!shm_make(app, w, h)) return false;
  }
  XImage* img = app.shm->image;
  // At depth 24 the server ignores a pixel's top byte, so rows go over as
  // they are; a deeper visual would read it as alpha, so it is cleared.
  const bool as_is = img->depth == 24;
  for (int v = top; v < bottom; ++v) {
    const uint32_t* row = px + static_cast<size_t>(v) * sw;
    auto* out =
        reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(v) * img->bytes_per_line);
    if (as_is)
      std::memcpy(out + left, row + left, static_cast<size_t>(right - left) * sizeof(uint32_t));
    else
      for (int x = left; x < right; ++x) out[x] = row[x] & 0xFFFFFF;
  }
  XShmPutImage(app.dpy, app.xwin, app.gc, img, left, top, left, top + kMenuHeight,
               static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), False);
  return true;
#else
  (void)app, (void)px, (void)sw, (void)sh, (void)top, (void)left, (void)bottom, (void)right;
  return false;
#endif
}

// Copies surface rectangle r to the X window below the menu bar.
void put_rect(App& app, NuqRect r) {
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  if (px == nullptr) return;
  const int top = std::max<int>(r.top, 0), left = std::max<int>(r.left, 0);
  const int bottom = std::min<int>(r.bottom, sh), right = std::min<int>(r.right, sw);
  if (bottom <= top || right <= left) return;
  if (put_shm(app, px, sw, sh, top, left, bottom, right)) return;
  const int w = right - left, h = bottom - top;
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4));
  if (data == nullptr) return;
  XImage* img = XCreateImage(app.dpy, app.visual, static_cast<unsigned>(app.depth), ZPixmap, 0,
                             data, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (img == nullptr) {
    std::free(data);
    return;
  }
  // The native visual takes the surface's rows as they are; any other goes
  // pixel by pixel.
  const bool native = native_image(app, img);
  for (int v = 0; v < h; ++v) {
    const uint32_t* row = px + static_cast<size_t>(top + v) * sw + left;
    if (native) {
      auto* out =
          reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(v) * img->bytes_per_line);
      for (int x = 0; x < w; ++x) out[x] = row[x] & 0xFFFFFF;
    } else {
      for (int x = 0; x < w; ++x) XPutPixel(img, x, v, pixel_of(app, row[x]));
    }
  }
  XPutImage(app.dpy, app.xwin, app.gc, img, 0, 0, left, top + kMenuHeight, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  XDestroyImage(img);  // frees data
}

NuqRect caret_rect(const App& app, int16_t v, int16_t h) {
  return NuqRect{clamp16(v - app.ascent), h, clamp16(v + app.descent + 1), clamp16(h + 1)};
}

bool overlaps(const NuqRect& a, const NuqRect& b) {
  return a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;
}

NuqRect unite(const NuqRect& a, const NuqRect& b) {
  return NuqRect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                 std::max(a.right, b.right)};
}

/* ---- Scrollbar ----------------------------------------------------------------- */

int visible_lines(const App& app) {
  NuqRect v{};
  if (nuqv_tx_get_view(app.area, &v) == nullptr) return 1;
  // As the library counts them: the last line may go without its leading.
  return std::max(1, (v.bottom - v.top + app.leading) / line_height(app));
}

// The scrolling range in lines: the text's lines, or more while the view
// shows space below the last line.
int64_t scroll_total(const App& app) {
  return std::max<int64_t>({static_cast<int64_t>(app.sb_count),
                            static_cast<int64_t>(app.sb_top) + visible_lines(app), 1});
}

void fill_rect(App& app, const NuqRect& r, uint32_t rgb) {
  NuqDrawTools tools{};
  nuqk_dwin_get_draw_ctools(app.win, &tools);
  tools.brush_color = 0x0B000000u | rgb;
  tools.pen_pattern = 1;
  nuqk_dwin_set_draw_ctools(app.win, &tools);
  nuqk_dwin_draw_rect(app.win, &r);
}

// Draws the bar from the state the scroll callback keeps, leaving the
// window's drawing tools and clip as they were.
void draw_scrollbar(App& app) {
  const NuqRect& b = app.bar;
  if (b.right <= b.left || b.bottom <= b.top) return;
  NuqDrawTools saved{};
  NuqRect clip{};
  nuqk_dwin_get_draw_ctools(app.win, &saved);
  nuqk_dwin_get_clip(app.win, &clip);
  nuqk_dwin_set_clip(app.win, &b);
  fill_rect(app, b, 0xA0A0A0);
  NuqRect trough{clamp16(b.top + 1), clamp16(b.left + 1), clamp16(b.bottom - 1),
                 clamp16(b.right - 1)};
  if (trough.bottom > trough.top && trough.right > trough.left) {
    fill_rect(app, trough, 0xEBEBEB);
    NuqRect t = app_thumb(app);
    if (t.bottom > t.top) fill_rect(app, t, app.thumb_drag ? 0x606060 : 0x8C8C8C);
  }
  nuqk_dwin_set_clip(app.win, &clip);
  nuqk_dwin_set_draw_ctools(app.win, &saved);
}

// The top line that puts the thumb's top at surface row y.
int64_t top_for_thumb(const App& app, int y) {
  const NuqRect t = app_thumb(app);
  const int trough = app.bar.bottom - app.bar.top - 2;
  const int free_px = trough - (t.bottom - t.top);
  const int64_t range = scroll_total(app) - visible_lines(app);
  if (free_px <= 0 || range <= 0) return 0;
  const int off = std::clamp(y - (app.bar.top + 1), 0, free_px);
  return (off * range + free_px / 2) / free_px;
}

void scroll_to_top_line(App& app, int64_t top) {
  uint32_t now = 0;
  if (nuqv_tx_get_line_totals(app.area, nullptr, &now) == 0) return;
  const int64_t by = static_cast<int64_t>(now) - top;
  if (by != 0)
    nuqv_tx_scroll_vert(app.area,
                        static_cast<int32_t>(std::clamp<int64_t>(by, -INT32_MAX, INT32_MAX)));
}

// A press in the bar: on the thumb it starts a drag, in the trough above or
// below it it scrolls by a page.
void press_scrollbar(App& app, int y) {
  const NuqRect t = app_thumb(app);
  const int page = std::max(1, visible_lines(app) - 1);
  if (y >= t.top && y < t.bottom) {
    app.thumb_drag = true;
    app.thumb_grab = y - t.top;
    nuqk_dwin_invalidate_rect(app.win, &app.bar);
  } else if (y < t.top) {
    nuqv_tx_scroll_vert(app.area, page);
  } else {
    nuqv_tx_scroll_vert(app.area, -page);
  }
}

// Whether menu item i is enabled now: the library's states for its
// commands, the undo state for Undo and Redo.
bool item_enabled(App& app, int i) {
  const MenuItem& m = app.menu[i];
  if (m.tag == kTagUndo || m.tag == kTagRedo) {
    const int state = undo_state(active_object(app));
    return (state & (m.tag == kTagUndo ? kCanUndo : kCanRedo)) != 0;
  }
  const int state = nuqs_menu_item(app.win, m.tag);
  if (m.tag == NUQV_TX_MENU_PASTE && state == 0 && app.foreign_clipboard) {
    // The library sees only the stand-in clipboard; text offered by another
    // program can be pasted unless the object refuses pastes.
    uint32_t attrs = nuqv_tx_get_attr(active_object(app));
    return (attrs & (NUQV_TX_READ_ONLY | NUQV_TX_NO_PASTE)) == 0;
  }
  return state == 1;
}

// The bar's text is UTF-8 (file names, messages): drawn and measured through
// a font set in the locale's encoding where there is one.
bool is_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

int text_width(const App& app, const std::string& s) {
  const int len = static_cast<int>(s.size());
  // ASCII needs no conversion: the core font measures it for much less.
  if (app.fontset != nullptr && (app.xfont == nullptr || !is_ascii(s))) {
    XRectangle ink{}, logical{};
    Xutf8TextExtents(app.fontset, s.data(), len, &ink, &logical);
    return logical.width;
  }
  return app.xfont != nullptr ? XTextWidth(app.xfont, s.data(), len) : 6 * len;
}

void draw_utf8(App& app, int x, int y, const std::string& s) {
  const int len = static_cast<int>(s.size());
  if (app.fontset != nullptr && (app.xfont == nullptr || !is_ascii(s)))
    Xutf8DrawString(app.dpy, app.xwin, app.fontset, app.gc, x, y, s.data(), len);
  else
    XDrawString(app.dpy, app.xwin, app.gc, x, y, s.data(), len);
}

// The caret's place in the area as the bar shows it: the file's line (a
// paragraph) and the column in characters, both from 1.
std::string position_text(const App& app) {
  if (active_object(app) != app.area || nuqv_tx_get_num_pars(app.area) == 0) return "";
  uint16_t a[3], b[3];
  nuqv_tx_get_sel(app.area, &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]);
  size_t col = 1 + b[2];
  for (uint16_t l = 0; l < b[1]; ++l) col += nuqv_tx_get_num_chars(app.area, b[0], l);
  return "Ln " + std::to_string(b[0] + 1u) + ", Col " + std::to_string(col);
}

// Splits `text` into lines no wider than `width` pixels, at spaces where it
// can and inside a word too long for a line.
std::vector<std::string> wrap_words(const App& app, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    const std::string word = text.substr(i, j - i);
    const std::string joined = line.empty() ? word : line + " " + word;
    if (line.empty() || text_width(app, joined) <= width) {
      line = joined;
    } else {
      lines.push_back(line);
      line = word;
    }
    while (line.size() > 1 && text_width(app, line) > width) {
      size_t k = line.size() - 1;
      while (k > 1 && (text_width(app, line.substr(0, k)) > width ||
                       (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80))
        --k;
      lines.push_back(line.substr(0, k));
      line = line.substr(k);
    }
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The bar: the edit commands, and a message at the right; or, while a
// question waits for an answer, the question and its buttons.
void draw_menu(App& app) {
  XSetForeground(app.dpy, app.gc, pixel_of(app, app.prompting ? 0xFFF2C0 : 0xE4E4E4));
  XFillRectangle(app.dpy, app.xwin, app.gc, 0, 0, static_cast<unsigned>(std::max(app.width, 1)),
                 kMenuHeight - 1);
  XSetForeground(app.dpy, app.gc, pixel_of(app, 0x909090));
  XDrawLine(app.dpy, app.xwin, app.gc, 0, kMenuHeight - 1, app.width, kMenuHeight - 1);
  int x = 6;
  const int baseline =
      app.xfont != nullptr ? (kMenuHeight - 1 + app.xfont->ascent - app.xfont->descent) / 2 : 15;
  if (app.prompting) {
    const std::string name = base_name(app.path);
    std::string q;
    std::vector<std::pair<const char*, Answer>> buttons;
    switch (app.prompt) {
      case Prompt::kReadOnly:
        q = name + " is read-only. Overwrite it?";
        buttons = {{"Overwrite", Answer::kOverwrite}, {"Cancel", Answer::kCancel}};
        break;
      case Prompt::kChanged:
        q = name + " changed on disk since it was opened or saved.";
        buttons = {{"Reload", Answer::kReload},
                   {"Overwrite", Answer::kOverwrite},
                   {"Cancel", Answer::kCancel}};
        break;
      case Prompt::kExists:
        q = base_name(app.save_as_path) + " exists. Overwrite it?";
        buttons = {{"Overwrite", Answer::kOverwrite}, {"Cancel", Answer::kCancel}};
        break;
      case Prompt::kFolder:
        q = "No new file can be made beside " + name +
            ": write into it (a failure midway cuts it short)?";
        buttons = {{"Write in place", Answer::kInPlace}, {"Cancel", Answer::kCancel}};
        break;
      default:
        q = "Save the changes to " + name + "?";
        buttons = {
            {"Save", Answer::kSave}, {"Discard", Answer::kDiscard}, {"Cancel", Answer::kCancel}};
        break;
    }
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0x000000));
    draw_utf8(app, x + 2, baseline, q);
    x += text_width(app, q) + 16;
    app.prompt_buttons = static_cast<int>(buttons.size());
    for (int i = 0; i < app.prompt_buttons; ++i) {
      const char* label = buttons[static_cast<size_t>(i)].first;
      app.prompt_answer[i] = buttons[static_cast<size_t>(i)].second;
      const int w = text_width(app, label) + 16;
      app.prompt_x[i][0] = x;
      app.prompt_x[i][1] = x + w;
      XSetForeground(app.dpy, app.gc, pixel_of(app, 0x707070));
      XDrawRectangle(app.dpy, app.xwin, app.gc, x, 2, static_cast<unsigned>(w - 4),
                     kMenuHeight - 6);
      XSetForeground(app.dpy, app.gc, pixel_of(app, 0x000000));
      draw_utf8(app, x + 6, baseline, label);
      x += w;
    }
    for (int i = 0; i < kMenuItems; ++i) app.menu_shown[i] = -1;
    app.menu_dirty = false;
    return;
  }
  for (int i = 0; i < kMenuItems; ++i) {
    MenuItem& m = app.menu[i];
    m.x0 = x;
    m.x1 = x + text_width(app, m.label) + 16;
    const bool enabled = item_enabled(app, i);
    app.menu_shown[i] = enabled ? 1 : 0;
    XSetForeground(app.dpy, app.gc, pixel_of(app, enabled ? 0x000000 : 0xA0A0A0));
    draw_utf8(app, x + 8, baseline, m.label);
    x = m.x1;
  }
  app.menu_right_x = x;
  // At the right: a message, else the file's name (marked while unsaved)
  // and the caret's line and column.  A message too long for the bar wraps
  // into a panel below it, over the text, until the next key.
  std::string right = app.message;
  if (right.empty()) {
    right = marked_name(app);
    const std::string at = position_text(app);
    right += (right.empty() || at.empty() ? "" : "  ") + at;
  }
  app.position_shown = position_text(app);
  const int room = app.width - x - 16;
  std::vector<std::string> lines;
  if (!right.empty()) {
    const int w = text_width(app, right);
    XSetForeground(app.dpy, app.gc, pixel_of(app, app.message.empty() ? 0x404040 : 0x202080));
    if (w <= room || app.message.empty()) {
      draw_utf8(app, std::max(x + 8, app.width - w - 8), baseline, right);
    } else {
      lines = wrap_words(app, right, std::max(app.width - 16, 40));
    }
  }
  const int lh = app.xfont != nullptr ? app.xfont->ascent + app.xfont->descent + 2 : 15;
  const int panel = lines.empty() ? 0 : 6 + lh * static_cast<int>(lines.size());
  if (panel < app.panel_h) {
    // The text below the old panel comes back from the surface.
    const int old = app.panel_h;
    app.panel_h = 0;
    put_rect(app, NuqRect{0, 0, clamp16(old), clamp16(app.width)});
    app.caret_drawn = false;
  }
  if (panel > 0) {
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0xFFF8D8));
    XFillRectangle(app.dpy, app.xwin, app.gc, 0, kMenuHeight, static_cast<unsigned>(app.width),
                   static_cast<unsigned>(panel));
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0x202080));
    for (size_t i = 0; i < lines.size(); ++i)
      draw_utf8(app, 8, kMenuHeight + 3 + lh * static_cast<int>(i + 1) - 3, lines[i]);
  }
  app.panel_h = panel;
  app.menu_dirty = false;
}

// Only the right of the bar again, for a caret that moved: the file's name
// and the caret's place (typing moves it at every key; the commands and the
// rest of the bar stay as drawn).
void draw_position(App& app, std::string position) {
  const int x = app.menu_right_x;
  XSetForeground(app.dpy, app.gc, pixel_of(app, 0xE4E4E4));
  XFillRectangle(app.dpy, app.xwin, app.gc, x, 0, static_cast<unsigned>(std::max(app.width - x, 1)),
                 kMenuHeight - 1);
  app.position_shown = std::move(position);
  std::string right = marked_name(app);
  right += (right.empty() || app.position_shown.empty() ? "" : "  ") + app.position_shown;
  const int baseline =
      app.xfont != nullptr ? (kMenuHeight - 1 + app.xfont->ascent - app.xfont->descent) / 2 : 15;
  XSetForeground(app.dpy, app.gc, pixel_of(app, 0x404040));
  draw_utf8(app, std::max(x + 8, app.width - text_width(app, right) - 8), baseline, right);
}

bool menu_changed(App& app) {
  if (app.prompting) return false;
  for (int i = 0; i < kMenuItems; ++i)
    if (app.menu_shown[i] != (item_enabled(app, i) ? 1 : 0)) return true;
  return false;
}

/* ---- Blinking ------------------------------------------------------------------- */

// The caret blinks while the window has the keyboard focus and the library
// shows a caret; otherwise nothing is timed.
bool blink_active(const App& app) {
  return app.mapped && app.x_focused && nuqk_scr_get_focus_vobj() == app.win &&
         nuqs_caret(app.win, nullptr, nullptr) != 0;
}

void restart_blink(App& app) {
  app.blink_on = true;
  app.next_blink = Clock::now() + std::chrono::milliseconds(kBlinkMs);
}

/* ---- Files and the title -------------------------------------------------------- */

// Whether the text differs from the file as saved, after an event that may
// have edited it: the undo history's save point tells, without the text
// being read (a pass over a 5 MB text at every undo would cost milliseconds).
// Where the history cannot tell (it was emptied, or the steps back to the
// save were dropped), an edited text counts as changed.
void update_dirty(App& app) {
  const bool edited = app.edited;
  app.edited = app.history_moved = false;
  if (app.path.empty() || !edited) return;
  const bool dirty = (nuqv_tx_get_undo_state(app.area) & kAtSavePoint) == 0;
  if (dirty != app.dirty) app.menu_dirty = true;
  app.dirty = dirty;
}

// The window's and icon's names in UTF-8: WM_NAME and WM_ICON_NAME through
// Xutf8SetWMProperties (in the locale's encoding, or UTF8_STRING), and the
// UTF-8 _NET_WM_NAME and _NET_WM_ICON_NAME that window managers prefer.
void set_title(App& app, const std::string& title) {
  Xutf8SetWMProperties(app.dpy, app.xwin, title.c_str(), title.c_str(), nullptr, 0, nullptr,
                       nullptr, nullptr);
  const Atom utf8 = app.a_utf8 != 0 ? app.a_utf8 : XInternAtom(app.dpy, "UTF8_STRING", False);
  for (const char* prop : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
    XChangeProperty(app.dpy, app.xwin, XInternAtom(app.dpy, prop, False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
}

void update_title(App& app) {
  std::string title = marked_name(app);
  title += title.empty() ? "x11-editor (jolte458)" : " - x11-editor";
  if (title == app.title_shown) return;
  set_title(app, title);
  app.title_shown = title;
}

// Replaces the area's text with `lines` without drawing in between; false
// when the object did not take every line.
bool set_area_lines(App& app, const std::vector<std::string>& lines) {
  nuqv_tx_suspend(app.area);
  bool ok = nuqv_tx_clear(app.area) != 0;
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    if (i == 0 && nuqv_tx_get_num_pars(app.area) == 1)
      ok = nuqv_tx_set_par(app.area, 0, lines[0].c_str()) != 0;
    else
      ok = nuqv_tx_add_par(app.area, 0xFFFF, lines[i].c_str()) != 0;
  }
  ok = ok && nuqv_tx_get_num_pars(app.area) == lines.size();
  nuqv_tx_reset(app.area);
  nuqv_tx_resume(app.area);
  return ok;
}

/* ---- Clipboard ------------------------------------------------------------------ */

void claim_clipboard(App& app) {
  int32_t size = 0;
  if (nuqs_clipboard_text(&size) == nullptr) return;
  XSetSelectionOwner(app.dpy, app.a_clipboard, app.xwin, app.last_time);
  app.owns_clipboard = XGetSelectionOwner(app.dpy, app.a_clipboard) == app.xwin;
  app.clipboard_time = app.last_time;
  if (app.owns_clipboard) app.foreign_clipboard = false;
  app.menu_dirty = true;
}

// The stand-in clipboard's text for other programs: paragraphs separated by
// "\n" rather than the library's "\r\n".
std::string clipboard_for_x() {
  int32_t size = 0;
  const char* text = nuqs_clipboard_text(&size);
  std::string out;
  if (text == nullptr || size <= 0) return out;
  out.reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string utf8_to_latin1(const std::string& s) {
  std::string out;
  uint16_t wide[1];
  size_t i = 0;
  while (i < s.size()) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xC0) len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    len = std::min(len, s.size() - i);
    if (c == '\n' || c == '\t') {
      out += static_cast<char>(c);
    } else if (x11_utf8_to_wide(s.data() + i, len, wide, 1) == 1) {
      out += wide[0] <= 0xFF ? static_cast<char>(wide[0]) : '?';
    }
    i += len;
  }
  return out;
}

void answer_request(App& app, const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = app.dpy;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.property = None;
  reply.time = r.time;
  // Obsolete clients name no property: the target is used instead.
  const Atom prop = r.property != None ? r.property : r.target;
  // What one request can carry; larger texts would need the incremental
  // protocol and are refused instead.
  const size_t max_bytes =
      std::max<long>(XExtendedMaxRequestSize(app.dpy), XMaxRequestSize(app.dpy)) * 4 - 256;
  const bool clipboard = r.selection == app.a_clipboard && app.owns_clipboard;
  const bool primary = r.selection == app.a_primary && app.owns_primary;
  if (clipboard || primary) {
    if (r.target == app.a_targets) {
      Atom targets[] = {app.a_targets, app.a_timestamp, app.a_utf8, XA_STRING};
      XChangeProperty(app.dpy, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), 4);
      reply.property = prop;
    } else if (r.target == app.a_timestamp) {
      // The time the selection was taken, as the conventions ask owners to give.
      long t = static_cast<long>(clipboard ? app.clipboard_time : app.primary_time);
      XChangeProperty(app.dpy, r.requestor, prop, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&t), 1);
      reply.property = prop;
    } else if (r.target == app.a_utf8 || r.target == XA_STRING) {
      std::string text = clipboard ? clipboard_for_x() : app.primary_text;
      if (r.target == XA_STRING) text = utf8_to_latin1(text);
      if (text.size() <= max_bytes) {
        XChangeProperty(app.dpy, r.requestor, prop, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        reply.property = prop;
      }
    }
  }
  XSendEvent(app.dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

// Waits (bounded) for an event of `type` on the editor's window that `match`
// accepts; events of that type it rejects are dropped.
template <typename Match>
bool wait_event(App& app, int type, XEvent* ev, int ms, Match match) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (XCheckTypedWindowEvent(app.dpy, app.xwin, type, ev))
      if (match(*ev)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    XFlush(app.dpy);
    pollfd pfd{ConnectionNumber(app.dpy), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(std::min<long>(left, 50)));
  }
}

// Reads property a_paste of the editor's window, then deletes it when `take`;
// false when it cannot be read or grows beyond kMaxPaste.
bool read_paste_property(App& app, std::string* out, Atom* type, bool take = true) {
  long offset = 0;
  for (;;) {
    Atom t = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(app.dpy, app.xwin, app.a_paste, offset, 1 << 18, False, AnyPropertyType,
                           &t, &format, &n, &after, &data) != Success)
      return false;
    *type = t;
    // Format-32 items are longs in memory whatever their size on the wire.
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    if (data != nullptr) {
      if (out->size() + n * unit > kMaxPaste) {
        XFree(data);
        return false;
      }
      out->append(reinterpret_cast<char*>(data), n * unit);
      XFree(data);
    }
    offset += static_cast<long>(n * (format == 32 ? 4 : static_cast<unsigned>(format) / 8) / 4);
    if (after == 0 || t == None) break;
  }
  if (take) XDeleteProperty(app.dpy, app.xwin, app.a_paste);
  return true;
}

// Fetches another client's selection (CLIPBOARD or PRIMARY) as UTF-8,
// directly or incrementally.
bool fetch_selection(App& app, Atom selection, std::string* text) {
  XDeleteProperty(app.dpy, app.xwin, app.a_paste);
  XConvertSelection(app.dpy, selection, app.a_utf8, app.a_paste, app.xwin, app.last_time);
  XEvent ev;
  if (!wait_event(app, SelectionNotify, &ev, kWaitMs,
                  [&](const XEvent& e) { return e.xselection.selection == selection; }))
    return false;
  if (ev.xselection.property == None) return false;
  Atom type = None;
  std::string data;
  if (!read_paste_property(app, &data, &type, false)) return false;
  if (type == app.a_incr) {
    // Incremental transfer: each chunk is a new value of the property,
    // taken (deleted) by us; an empty chunk ends it.  Notifications queued
    // so far (the INCR value itself among them) are dropped before the
    // deletion that starts the transfer, so only the owner's chunks count.
    data.clear();
    XSync(app.dpy, False);
    while (XCheckTypedWindowEvent(app.dpy, app.xwin, PropertyNotify, &ev)) {
    }
    XDeleteProperty(app.dpy, app.xwin, app.a_paste);
    for (;;) {
      if (!wait_event(app, PropertyNotify, &ev, kWaitMs, [&](const XEvent& e) {
            return e.xproperty.atom == app.a_paste && e.xproperty.state == PropertyNewValue;
          }))
        return false;
      std::string chunk;
      if (!read_paste_property(app, &chunk, &type)) return false;
      if (chunk.empty()) break;
      if (data.size() + chunk.size() > kMaxPaste) return false;
      data += chunk;
    }
  } else {
    XDeleteProperty(app.dpy, app.xwin, app.a_paste);
    if (type != app.a_utf8 && type != XA_STRING) return false;
  }
  *text = x11_sanitize_utf8(data.data(), data.size());
  return true;
}

void run_command(App& app, Command c);
std::string check_paste(App& app);
void refuse(App& app, const std::string& why);

void send_menu(App& app, int16_t tag) {
  take_focus(app);
  if (tag == kTagUndo || tag == kTagRedo) {
    run_command(app, tag == kTagUndo ? Command::kUndo : Command::kRedo);
    return;
  }
  if (tag == NUQV_TX_MENU_PASTE && !app.owns_clipboard) {
    Window owner = XGetSelectionOwner(app.dpy, app.a_clipboard);
    std::string text;
    // A failed or abandoned transfer leaves the stand-in clipboard as it was,
    // and that is what gets pasted.
    if (owner != None && owner != app.xwin && fetch_selection(app, app.a_clipboard, &text))
      nuqs_clipboard_set(text.data(), static_cast<int32_t>(text.size()));
  }
  if (tag == NUQV_TX_MENU_PASTE && active_object(app) == app.area) {
    const std::string why = check_paste(app);
    if (!why.empty()) {
      refuse(app, why);
      return;
    }
  }
  NuqMenuEvent e{NUQ_EV_MENU, tag, 0};
  nuqv_tx_process_event(app.win, &e);
  app.edited |= tag != NUQV_TX_MENU_COPY;
  if (tag == NUQV_TX_MENU_CUT || tag == NUQV_TX_MENU_COPY) claim_clipboard(app);
  app.menu_dirty = true;
}

// Claims PRIMARY when the active object's selection has become non-empty,
// and keeps the text it serves up to date.  An emptied selection leaves the
// last text served (as X programs do), so a middle click can still paste it.
void sync_primary(App& app) {
  const uint32_t tx = active_object(app);
  uint16_t s[6];
  nuqv_tx_get_sel(tx, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
  if (tx == app.sel_tx && std::equal(s, s + 6, app.sel_seen)) return;
  app.sel_tx = tx;
  std::copy(s, s + 6, app.sel_seen);
  if (s[0] == s[3] && s[1] == s[4] && s[2] == s[5]) return;
  app.primary_text = app_selected_text(tx);
  if (!app.owns_primary) {
    XSetSelectionOwner(app.dpy, app.a_primary, app.xwin, app.last_time);
    app.owns_primary = XGetSelectionOwner(app.dpy, app.a_primary) == app.xwin;
    app.primary_time = app.last_time;
  }
}

// Middle click: the insertion point goes to the pointer (through a click),
// then PRIMARY is pasted there.  The stand-in clipboard carries the text for
// that one paste and then holds what it held before, so the CLIPBOARD is
// not disturbed.
void paste_primary_at(App& app, const XButtonEvent& be) {
  take_focus(app);
  std::string text;
  bool have = false;
  if (app.owns_primary) {
    text = app.primary_text;
    have = true;
  } else {
    Window owner = XGetSelectionOwner(app.dpy, app.a_primary);
    have = owner != None && fetch_selection(app, app.a_primary, &text);
  }
  send_pointer(app, NUQ_EV_PRESS, be.x, be.y, 0);
  send_pointer(app, NUQ_EV_RELEASE, be.x, be.y, 0);
  if (!have || text.empty()) return;
  int32_t size = 0;
  const char* cb = nuqs_clipboard_text(&size);
  const bool had = cb != nullptr;
  const std::string saved = had ? std::string(cb, static_cast<size_t>(size)) : std::string();
  nuqs_clipboard_set(text.data(), static_cast<int32_t>(text.size()));
  const std::string why = active_object(app) == app.area ? check_paste(app) : std::string();
  if (!why.empty()) {
    refuse(app, why);
  } else {
    NuqMenuEvent e{NUQ_EV_MENU, NUQV_TX_MENU_PASTE, 0};
    nuqv_tx_process_event(app.win, &e);
    app.edited = true;
  }
  if (had)
    nuqs_clipboard_set(saved.data(), static_cast<int32_t>(saved.size()));
  else
    nuqs_clipboard_clear();
}

/* ---- Input ------------------------------------------------------------------------ */

void set_message(App& app, const std::string& m) {
  app.message = m;
  app.menu_dirty = true;
}

/* ---- Limits ------------------------------------------------------------------------ */
//
// The editor holds the area's text to the limits under which it opens files
// (textfile.h), so that every file it saves opens again: an edit that would
// make a line longer than kMaxLineBytes or the file longer than kMaxLines is
// refused before it reaches the object, with the bell and the reason in the
// bar.  The library's own refusals (reports in the stand-in's error log) are
// made as visible.

// Bytes of paragraph `par`: its lines lie back to back and the last ends
// with a NUL, so the first line's text runs to the paragraph's end.
size_t par_bytes(uint32_t tx, uint16_t par) {
  nuqv_tx_get_line(tx, par, 0, 0, nullptr);
  const char* s = nuqv_tx_get_line(tx, par, 1, 0, nullptr);
  const size_t n = s != nullptr ? std::strlen(s) : 0;
  nuqv_tx_get_line(tx, par, 2, 0, nullptr);
  return n;
}

// Byte offset in paragraph `par` of (line, col), a place the object gave.
size_t par_offset(uint32_t tx, uint16_t par, uint16_t line, uint16_t col) {
  nuqv_tx_get_line(tx, par, 0, 0, nullptr);
  const char* first = nuqv_tx_get_line(tx, par, 1, 0, nullptr);
  int32_t len = 0;
  const uint16_t lines = nuqv_tx_get_num_par_lines(tx, par);
  const char* s = line < lines ? nuqv_tx_get_line(tx, par, 1, line, &len) : nullptr;
  size_t off = 0;
  if (first != nullptr && s != nullptr) {
    const int32_t n = col == 0 ? 0 : nuqv_str_get_n_char_size(s, col);
    off = static_cast<size_t>(s - first) + std::min<size_t>(std::max(n, 0), std::max(len, 0));
  }
  nuqv_tx_get_line(tx, par, 2, 0, nullptr);
  return off;
}

// The selection as byte places in text order.
struct Span {
  uint16_t p1, p2;
  size_t o1, o2;
};

Span selection_span(uint32_t tx) {
  uint16_t a[3], b[3];
  nuqv_tx_get_sel(tx, &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]);
  if (std::lexicographical_compare(b, b + 3, a, a + 3)) std::swap_ranges(a, a + 3, b);
  if (nuqv_tx_get_num_pars(tx) == 0) return Span{0, 0, 0, 0};
  return Span{a[0], b[0], par_offset(tx, a[0], a[1], a[2]), par_offset(tx, b[0], b[1], b[2])};
}

std::string with_commas(size_t n) {
  std::string d = std::to_string(n), out;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

std::string too_long(size_t line, size_t bytes) {
  return "refused: line " + with_commas(line + 1) + " would be " + with_commas(bytes) +
         " bytes long; lines of at most " + with_commas(kMaxLineBytes) +
         " bytes can be saved and opened again";
}

// Why replacing the selection of the area by `pieces` (the inserted text's
// paragraphs: one piece inserts inside a line, n pieces make n - 1 breaks)
// would break a limit, or "".
std::string check_insert(App& app, const std::vector<std::string>& pieces) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (pars == 0 || pieces.empty()) return "";
  uint16_t a[3], b[3];
  nuqv_tx_get_sel(tx, &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]);
  Span s{};
  size_t head = 0, tail = 0;
  if (pieces.size() == 1 && std::equal(a, a + 3, b)) {
    // Text inside a line with no selection (every typed key): the line keeps
    // all its bytes, wherever the caret stands in it, so the place's offset
    // is not needed.
    s = Span{a[0], a[0], 0, 0};
    head = par_bytes(tx, a[0]);
  } else {
    s = selection_span(tx);
    const size_t bytes = par_bytes(tx, s.p2);
    head = s.o1;
    tail = bytes - std::min(s.o2, bytes);
  }
  const size_t after = static_cast<size_t>(pars) - (s.p2 - s.p1) + pieces.size() - 1;
  if (after > kMaxLines)
    return "refused: the file would have " + with_commas(after) + " lines; at most " +
           with_commas(kMaxLines) + " can be held";
  for (size_t i = 0; i < pieces.size(); ++i) {
    size_t n = pieces[i].size() + (i == 0 ? head : 0) + (i + 1 == pieces.size() ? tail : 0);
    if (n > kMaxLineBytes) return too_long(s.p1 + i, n);
  }
  return "";
}

// Why Backspace (forward false) or Delete with an empty selection would join
// two lines into one too long, or "".
std::string check_join(App& app, bool forward) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (pars < 2 || app_has_selection(tx)) return "";
  const Span s = selection_span(tx);
  const size_t len = par_bytes(tx, s.p1);
  uint16_t first;
  if (!forward && s.o1 == 0 && s.p1 > 0)
    first = static_cast<uint16_t>(s.p1 - 1);
  else if (forward && s.o1 >= len && s.p1 + 1 < pars)
    first = s.p1;
  else
    return "";
  const size_t n = par_bytes(tx, first) + par_bytes(tx, static_cast<uint16_t>(first + 1));
  if (n <= kMaxLineBytes) return "";
  return "refused: joining lines " + with_commas(first + 1u) + " and " + with_commas(first + 2u) +
         " would make a line of " + with_commas(n) + " bytes; at most " +
         with_commas(kMaxLineBytes) + " can be saved and opened again";
}

// The clipboard's text as the paragraphs a paste makes: the stand-in ends a
// line at "\r\n", "\r" or "\n".
std::vector<std::string> paste_pieces(const char* text, size_t n) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out.emplace_back();
      if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

std::string check_paste(App& app) {
  int32_t size = 0;
  const char* text = nuqs_clipboard_text(&size);
  if (text == nullptr || size <= 0) return "";
  return check_insert(app, paste_pieces(text, static_cast<size_t>(size)));
}

// Rings the bell and says why in the bar.
void refuse(App& app, const std::string& why) {
  XBell(app.dpy, 0);
  ++app.bells;
  set_message(app, why);
}

// Makes the library's refusals during the user's event visible (reports from
// `since` on): a line too long for the store, a paragraph past the object's
// count, memory run out.
void show_library_refusals(App& app, int since) {
  const int n = nuqs_error_count();
  std::string why;
  for (int i = since; i < n; ++i) {
    NuqsError e{};
    if (nuqs_error_get(i, &e) != 1) continue;
    if (e.code == 0x640000)
      why = "refused: the line would grow past what the edit object can hold";
    else if (e.code == 0x1260002)
      why = "refused: the text would have more lines than the edit object can hold";
    else if (e.code == 0x1510002)
      why = "out of memory: the edit was not done in full";
  }
  if (!why.empty()) refuse(app, why);
}

// The field takes what a command asks for: its text is `text`, selected,
// and the bar says what Enter does.
void start_field(App& app, FieldUse use, const std::string& text) {
  app.field_use = use;
  nuqv_tx_clear(app.field);
  nuqv_tx_add_par(app.field, 0xFFFF, text.c_str());
  nuqv_tx_set_active(app.field);
  nuqv_tx_set_sel(app.field, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
  switch (use) {
    case FieldUse::kFind:
      set_message(app, std::string("Find: type the text, Enter finds it (F3 next, Shift+F3 "
                                   "previous, Alt+C: ") +
                           (app.match_case ? "matching case" : "ignoring case") + ", Esc ends)");
      break;
    case FieldUse::kGoto:
      set_message(app, "Go to line: type its number, Enter goes there (Esc ends)");
      break;
    case FieldUse::kSaveAs:
      set_message(app, "Save as: type the file's path, Enter saves (Esc ends)");
      break;
    case FieldUse::kNone:
      break;
  }
}

void end_field(App& app) {
  app.field_use = FieldUse::kNone;
  nuqv_tx_set_active(app.area);
  set_message(app, "");
}

// Enter in the field carries out what it was taking.
void field_enter(App& app) {
  const FieldUse use = app.field_use;
  const std::string text = nuqv_tx_get_num_pars(app.field) > 0 ? app_paragraph(app.field, 0) : "";
  end_field(app);
  std::string error;
  switch (use) {
    case FieldUse::kFind:
      app.find_text = text;
      app_find(app, text, false);
      break;
    case FieldUse::kGoto: {
      char* end = nullptr;
      const unsigned long n = std::strtoul(text.c_str(), &end, 10);
      if (text.empty() || end == nullptr || *end != '\0' || n == 0)
        refuse(app, "go to line: \"" + text + "\" is not a line number");
      else
        app_goto_line(app, static_cast<uint32_t>(std::min<unsigned long>(n, 0xFFFFFFFFu)));
      break;
    }
    case FieldUse::kSaveAs:
      if (!app_save_as(app, text, &error) && !error.empty()) set_message(app, error);
      break;
    case FieldUse::kNone:
      break;
  }
}

void run_command(App& app, Command c) {
  const uint32_t tx = active_object(app);
  switch (c) {
    case Command::kNone:
      break;
    case Command::kSelectAll:
      nuqv_tx_set_sel(tx, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
      break;
    case Command::kUndo:
      if ((undo_state(tx) & kCanUndo) != 0) nuqv_tx_undo(tx);
      app.edited = app.history_moved = true;
      break;
    case Command::kRedo:
      if ((undo_state(tx) & kCanRedo) != 0) nuqv_tx_redo(tx);
      app.edited = app.history_moved = true;
      break;
    case Command::kSave: {
      std::string error;
      app.close_after_save = false;
      if (app.path.empty())
        set_message(app, "no file: start x11-editor FILE to edit one");
      else if (!app_save(app, &error) && !error.empty())
        set_message(app, error);
      break;
    }
    case Command::kClose:
      app_request_close(app);
      break;
    case Command::kSaveAs:
      start_field(app, FieldUse::kSaveAs, app.path);
      break;
    case Command::kFind:
      start_field(app, FieldUse::kFind, app.find_text);
      break;
    case Command::kGoto:
      start_field(app, FieldUse::kGoto, "");
      break;
    case Command::kFindNext:
    case Command::kFindPrev:
      if (app.find_text.empty())
        start_field(app, FieldUse::kFind, "");
      else
        app_find(app, app.find_text, c == Command::kFindPrev);
      break;
    case Command::kCancel:
      if (app.field_use != FieldUse::kNone) end_field(app);
      break;
    case Command::kMatchCase:
      app.match_case = !app.match_case;
      set_message(app, app.match_case ? "Find matches case" : "Find ignores case");
      break;
  }
  app.menu_dirty = true;
}

// Keys while a question is up answer it: Enter the first button, Escape or
// C cancels, and each answer's initial letter.
void prompt_key(App& app, KeySym sym) {
  Answer a;
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
      a = app.prompt_answer[0];
      break;
    case XK_Escape:
    case XK_c:
    case XK_C:
      a = Answer::kCancel;
      break;
    case XK_s:
    case XK_S:
      a = Answer::kSave;
      break;
    case XK_d:
    case XK_D:
      a = Answer::kDiscard;
      break;
    case XK_o:
    case XK_O:
      a = Answer::kOverwrite;
      break;
    case XK_r:
    case XK_R:
      a = Answer::kReload;
      break;
    case XK_w:
    case XK_W:
      a = Answer::kInPlace;
      break;
    default:
      return;
  }
  for (int i = 0; i < app.prompt_buttons; ++i)
    if (app.prompt_answer[i] == a) app_answer(app, a);
}

void on_key(App& app, XKeyEvent& ke) {
  take_focus(app);
  if (!app.message.empty()) set_message(app, "");
  std::string buf;
  KeySym sym = NoSymbol;
  if (app.ic != nullptr) {
    const int status = x11_input_lookup(app.ic, &ke, &buf, &sym);
    if (status == XLookupNone) return;
    if (status == XLookupChars) sym = NoSymbol;
  } else {
    // XLookupString gives Latin-1; the key symbol names the character.
    char latin1[8];
    XLookupString(&ke, latin1, sizeof latin1, &sym, nullptr);
    buf = x11_keysym_utf8(sym);
  }
  if (app.prompting) {
    prompt_key(app, sym);
    return;
  }
  uint32_t tx = active_object(app);
  KeyAction a = x11_translate_key(sym, ke.state, app_has_selection(tx));
  if (sym == NoSymbol && !buf.empty()) a.kind = KeyKind::kText;
  switch (a.kind) {
    case KeyKind::kNone:
      break;
    case KeyKind::kText: {
      // One character up to U+FFFF goes as a key event, as it always has;
      // longer commits and characters beyond 16 bits go in whole.
      const std::string text = x11_commit_text(buf.data(), buf.size());
      uint16_t code = 0;
      const bool one_key = x11_single_key(text, &code);
      if (tx == app.area && !text.empty()) {
        // The line limit counts the text's bytes, whichever way it goes in.
        const std::string why = check_insert(app, {text});
        if (!why.empty()) {
          refuse(app, why);
          break;
        }
      }
      if (one_key)
        send_char(app, code, 0, 0);
      else if (!text.empty())
        nuqv_tx_insert_text(tx, text.data(), static_cast<uint32_t>(text.size()));
      app.edited |= !text.empty();
      break;
    }
    case KeyKind::kChar:
      if (tx == app.field && app.field_use != FieldUse::kNone && a.virtual_key == 0 &&
          a.code == 13) {
        field_enter(app);
        break;
      }
      if (tx == app.area) {
        std::string why;
        if (a.virtual_key == 0 && a.code == 13)
          why = check_insert(app, {"", ""});
        else if (a.virtual_key == 0 && a.code == 8)
          why = check_join(app, false);
        else if (a.virtual_key != 0 && a.code == kDeleteKey)
          why = check_join(app, true);
        else if ((a.virtual_key == 0 && a.code == 9) ||
                 (a.virtual_key != 0 && a.code > kLastCaretKey))
          why = check_insert(app, {" "});  // a tab or a keypad character: one byte
        if (!why.empty()) {
          refuse(app, why);
          break;
        }
      }
      send_char(app, a.code, a.shift, a.virtual_key);
      // Caret movement (virtual keys up to word right) changes no text.
      app.edited |= a.virtual_key == 0 || a.code > kLastCaretKey;
      break;
    case KeyKind::kMenu:
      send_menu(app, a.tag);
      break;
    case KeyKind::kNextObject:
      nuqv_tx_set_active(tx == app.area ? app.field : app.area);
      app.menu_dirty = true;
      break;
    case KeyKind::kCommand:
      run_command(app, a.command);
      break;
  }
}

void on_button(App& app, XButtonEvent& be) {
  if (be.button == Button4 || be.button == Button5) {
    nuqv_tx_scroll_vert(active_object(app), be.button == Button4 ? kWheelLines : -kWheelLines);
    return;
  }
  if (be.button == 6 || be.button == 7) {
    nuqv_tx_scroll_hor(active_object(app), be.button == 6 ? 3 * app.ascent : -3 * app.ascent);
    return;
  }
  if (be.button != Button1 && be.button != Button2) return;
  if (!app.x_focused) XSetInputFocus(app.dpy, app.xwin, RevertToParent, be.time);
  take_focus(app);
  if (be.y < kMenuHeight) {
    if (be.button != Button1) return;
    if (app.prompting) {
      for (int i = 0; i < app.prompt_buttons; ++i)
        if (be.x >= app.prompt_x[i][0] && be.x < app.prompt_x[i][1])
          app_answer(app, app.prompt_answer[i]);
    } else {
      for (int i = 0; i < kMenuItems; ++i) {
        const MenuItem& m = app.menu[i];
        if (be.x >= m.x0 && be.x < m.x1 && app.menu_shown[i] == 1) send_menu(app, m.tag);
      }
    }
    app.clicks = 0;
    return;
  }
  const int sy = be.y - kMenuHeight;
  if (be.x >= app.bar.left && be.x < app.bar.right && sy >= app.bar.top && sy < app.bar.bottom) {
    if (be.button == Button1) press_scrollbar(app, sy);
    app.clicks = 0;
    return;
  }
  if (be.button == Button2) {
    paste_primary_at(app, be);
    app.clicks = 0;
    return;
  }
  // Quick presses at one place count up: single, double, triple, then
  // single again.
  const bool quick = app.clicks > 0 && be.time - app.last_press <= kDoubleMs &&
                     std::abs(be.x - app.last_px) <= kDoubleDist &&
                     std::abs(be.y - app.last_py) <= kDoubleDist;
  app.clicks = quick ? app.clicks % 3 + 1 : 1;
  app.last_press = be.time;
  app.last_px = be.x;
  app.last_py = be.y;
  if (app.clicks == 3) {
    // A triple click selects the clicked paragraph; the library's own
    // clicks know only characters and words.
    send_pointer(app, NUQ_EV_PRESS, be.x, be.y, 0);
    send_pointer(app, NUQ_EV_RELEASE, be.x, be.y, 0);
    const uint32_t tx = active_object(app);
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
    nuqv_tx_set_sel(tx, p2, 0, 0, p2, 0xFFFF, 0xFFFF);
    app.menu_dirty = true;
    return;
  }
  send_pointer(app, app.clicks == 2 ? NUQ_EV_DOUBLE : NUQ_EV_PRESS, be.x, be.y, be.state);
  app.dragging = true;
  app.drag_x = be.x;
  app.drag_y = be.y;
  app.menu_dirty = true;
}

}  // namespace

/* ---- Shared with the self-test ------------------------------------------------------ */

// The text of paragraph `par` and, when `starts` is given, the byte offset
// of each of its lines.
std::string paragraph_lines(uint32_t tx, uint16_t par, std::vector<size_t>* starts) {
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
size_t byte_offset(const std::string& text, const std::vector<size_t>& starts, uint16_t line,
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

NuqRect app_thumb(const App& app) {
  const NuqRect& b = app.bar;
  const int trough = b.bottom - b.top - 2;
  if (trough <= 0 || b.right - b.left <= 2) return NuqRect{b.top, b.left, b.top, b.left};
  const int vis = visible_lines(app);
  const int64_t total = scroll_total(app);
  const int h = static_cast<int>(
      std::clamp<int64_t>(trough * vis / total, std::min(kMinThumb, trough), trough));
  const int64_t range = total - vis;
  const int off =
      range > 0 ? static_cast<int>((trough - h) * std::min<int64_t>(app.sb_top, range) / range) : 0;
  const int top = b.top + 1 + off;
  return NuqRect{clamp16(top), clamp16(b.left + 1), clamp16(top + h), clamp16(b.right - 1)};
}

namespace {

void ask(App& app, Prompt p) {
  app.prompting = true;
  app.prompt = p;
  app.menu_dirty = true;
}

void end_save(App& app) {
  app.save_overwrite_changed = app.save_overwrite_read_only = app.save_in_place = false;
}

}  // namespace

bool app_open_file(App& app, const std::string& path, std::string* error) {
  std::string bytes;
  bool missing = false;
  TextFile file;
  if (!textfile_read(path, &bytes, &missing, error)) return false;
  if (missing) {
    file.lines.emplace_back();
    file.final_newline = true;  // a new file ends its lines
  } else if (!textfile_parse(bytes, &file, error)) {
    *error = "cannot open " + path + ": " + *error;
    return false;
  }
  bytes.clear();
  std::vector<std::string> old;
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(app.area); ++p)
    old.push_back(app_paragraph(app.area, p));
  if (!set_area_lines(app, file.lines)) {
    set_area_lines(app, old);
    *error = "cannot open " + path + ": the text could not be held (out of memory)";
    return false;
  }
  file.lines.clear();
  file.lines.shrink_to_fit();
  app.format = file;
  app.path = path;
  app.stamp = textfile_stamp(path);
  end_save(app);
  nuqv_tx_mark_undo_saved(app.area);
  app.dirty = false;
  nuqv_tx_set_active(app.area);
  app.menu_dirty = true;
  if (app.format.mixed_endings)
    set_message(app, "mixed line endings: lines keep their \\r, the file ends lines with \\n");
  if (missing) {
    // A new file: saving needs its folder.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      set_message(app, "new file, but the folder " + dir +
                           " does not exist: saving fails until it is made");
    else
      set_message(app, "new file: the first save creates it");
  }
  return true;
}

std::string app_file_bytes(App& app) {
  TextFile f = app.format;
  f.lines.clear();
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(app.area); ++p)
    f.lines.push_back(app_paragraph(app.area, p));
  if (f.lines.empty()) f.lines.emplace_back();
  return textfile_bytes(f);
}

bool app_save(App& app, std::string* error) {
  error->clear();
  if (app.path.empty()) {
    *error = "no file to save to";
    return false;
  }
  const std::string bytes = app_file_bytes(app);
  // What would be refused on opening is never written: the same check.
  TextFile check;
  if (!textfile_parse(bytes, &check, error)) {
    *error = "not saved, it could not be opened again: " + *error;
    end_save(app);
    return false;
  }
  check = TextFile{};
  // Another program's change is never overwritten unasked, nor a read-only
  // file; a folder that takes no new file allows only writing in place.
  if (!app.save_overwrite_changed && !textfile_same(app.stamp, textfile_stamp(app.path))) {
    ask(app, Prompt::kChanged);
    return false;
  }
  const SaveCheck c = textfile_check_save(app.path);
  if (c.read_only && !app.save_overwrite_read_only) {
    ask(app, Prompt::kReadOnly);
    return false;
  }
  if (c.folder_locked && !app.save_in_place) {
    ask(app, Prompt::kFolder);
    return false;
  }
  SaveReport rep;
  const bool in_place = c.folder_locked && app.save_in_place;
  end_save(app);
  if (!textfile_write(app.path, bytes, error, in_place, &rep)) {
    *error = "not saved: " + *error;
    return false;
  }
  app.stamp = textfile_stamp(app.path);
  nuqv_tx_mark_undo_saved(app.area);
  app.dirty = false;
  app.menu_dirty = true;
  std::string said =
      "saved " + base_name(app.path) + " (" + std::to_string(bytes.size()) + " bytes)";
  if (!rep.note.empty()) said += "; " + rep.note;
  set_message(app, said);
  return true;
}

namespace {

// Case folding for Find that keeps byte offsets: ASCII letters and the
// Latin-1 capitals (two bytes each way).
std::string fold_case(std::string s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) s[i + 1] = static_cast<char>(d + 32);
      ++i;
    }
  }
  return s;
}

// (line, col) of byte offset `off` of paragraph `par` of the area.
void place_of(uint32_t tx, uint16_t par, const std::string& text, size_t off, uint16_t* line,
              uint16_t* col) {
  uint32_t chars = 0;
  for (size_t i = 0; i < off && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  from_offset(tx, SelEnd{par, chars}, line, col);
}

}  // namespace

bool app_find(App& app, const std::string& needle, bool back) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (needle.empty() || pars == 0) return false;
  const std::string want = app.match_case ? needle : fold_case(needle);
  const Span s = selection_span(tx);
  // One pass over every paragraph from the selection's, and the start of
  // that one again after wrapping.
  for (uint32_t k = 0; k <= pars; ++k) {
    const uint16_t par =
        static_cast<uint16_t>(back ? (s.p1 + pars - k % pars) % pars : (s.p2 + k) % pars);
    const std::string raw = app_paragraph(tx, par);
    const std::string text = app.match_case ? raw : fold_case(raw);
    size_t at = std::string::npos;
    if (!back) {
      at = text.find(want, k == 0 ? s.o2 : 0);
    } else if (k == 0) {
      if (s.o1 >= want.size()) at = text.rfind(want, s.o1 - want.size());
    } else {
      at = text.rfind(want);
    }
    if (at == std::string::npos) continue;
    const bool wrapped = k == pars || (back ? k > s.p1 : s.p2 + k >= pars);
    uint16_t l1, c1, l2, c2;
    place_of(tx, par, raw, at, &l1, &c1);
    place_of(tx, par, raw, at + want.size(), &l2, &c2);
    nuqv_tx_set_sel(tx, par, l1, c1, par, l2, c2);
    set_message(app, wrapped ? (back ? "Find went on from the end of the text"
                                     : "Find went on from the start of the text")
                             : "");
    return true;
  }
  refuse(app, "\"" + needle + "\" is not in the text" +
                  (app.match_case ? " (matching case)" : " (ignoring case)"));
  return false;
}

void app_goto_line(App& app, uint32_t line) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (pars == 0) return;
  const uint16_t par = static_cast<uint16_t>(std::min<uint32_t>(line, pars) - 1);
  nuqv_tx_set_active(tx);
  nuqv_tx_set_sel(tx, par, 0, 0, par, 0, 0);
  // The line goes to the top of the view: its index among all the wrapped
  // lines is past what the 16-bit counts hold in a long text.
  int64_t index = 0;
  for (uint16_t p = 0; p < par; ++p) index += nuqv_tx_get_num_par_lines(tx, p);
  scroll_to_top_line(app, index);
  set_message(app, line > pars ? "the file has " + with_commas(pars) + " lines: went to the last"
                               : "line " + with_commas(line));
}

bool app_save_as(App& app, const std::string& path, std::string* error) {
  error->clear();
  if (path.empty()) {
    *error = "save as: no file name given";
    return false;
  }
  if (path != app.path && textfile_stamp(path).exists) {
    app.save_as_path = path;
    ask(app, Prompt::kExists);
    return false;
  }
  const std::string old_path = app.path;
  const FileStamp old_stamp = app.stamp;
  app.path = path;
  app.stamp = textfile_stamp(path);
  const bool saved = app_save(app, error);
  if (!saved && !error->empty()) {  // not written: the file edited stays the old one
    app.path = old_path;
    app.stamp = old_stamp;
  }
  app.menu_dirty = true;
  return saved;
}

void app_request_close(App& app) {
  if (app.path.empty() || !app.dirty) {
    app.running = false;
    return;
  }
  ask(app, Prompt::kClose);
}

void app_answer(App& app, Answer a) {
  if (!app.prompting) return;
  const Prompt asked = app.prompt;
  app.prompting = false;
  app.prompt = Prompt::kNone;
  app.menu_dirty = true;
  std::string error;
  bool save = false;
  switch (a) {
    case Answer::kSave:
      app.close_after_save = asked == Prompt::kClose;
      save = true;
      break;
    case Answer::kDiscard:
      app.running = false;
      break;
    case Answer::kOverwrite:
      if (asked == Prompt::kExists) {
        app.path = app.save_as_path;
        app.stamp = textfile_stamp(app.path);
      }
      if (asked == Prompt::kChanged) app.save_overwrite_changed = true;
      if (asked == Prompt::kReadOnly) app.save_overwrite_read_only = true;
      save = true;
      break;
    case Answer::kInPlace:
      app.save_in_place = true;
      save = true;
      break;
    case Answer::kReload:
      end_save(app);
      app.close_after_save = false;
      if (!app_open_file(app, app.path, &error))
        set_message(app, error);
      else
        set_message(app, "reloaded " + base_name(app.path) + " from disk");
      break;
    case Answer::kCancel:
      end_save(app);
      app.close_after_save = false;
      break;
  }
  if (!save) return;
  if (app_save(app, &error)) {
    if (app.close_after_save) app.running = false;
    app.close_after_save = false;
  } else if (!error.empty()) {
    set_message(app, error);
    app.close_after_save = false;
  }
}

bool app_has_selection(uint32_t tx) {
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
  return p1 != p2 || l1 != l2 || c1 != c2;
}

uint32_t app_pixel_rgb(App& app, XImage* img, int x, int y) {
  unsigned long p = XGetPixel(img, x, y);
  auto take = [](unsigned long v, unsigned long mask) -> uint32_t {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    unsigned long c = (v & mask) >> shift;
    return static_cast<uint32_t>(bits >= 8 ? c >> (bits - 8) : c << (8 - bits));
  };
  return take(p, app.visual->red_mask) << 16 | take(p, app.visual->green_mask) << 8 |
         take(p, app.visual->blue_mask);
}

bool app_write_screenshot(App& app, const char* path) {
  XImage* img = XGetImage(app.dpy, app.xwin, 0, 0, static_cast<unsigned>(app.width),
                          static_cast<unsigned>(app.height), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  std::vector<uint32_t> px(static_cast<size_t>(app.width) * app.height);
  for (int y = 0; y < app.height; ++y)
    for (int x = 0; x < app.width; ++x)
      px[static_cast<size_t>(y) * app.width + x] = app_pixel_rgb(app, img, x, y);
  XDestroyImage(img);
  return nuqs_write_png_pixels(path, px.data(), app.width, app.height) != 0;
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
  app.a_clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  app.a_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  {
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
    Xutf8SetWMProperties(dpy, app.xwin, "x11-editor (jolte458)", "x11-editor (jolte458)", nullptr,
                         0, size, hints, cls);
    XFree(size);
    XFree(hints);
    XFree(cls);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, app.xwin, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    set_title(app, "x11-editor (jolte458)");
  }
  app.a_targets = XInternAtom(dpy, "TARGETS", False);
  app.a_timestamp = XInternAtom(dpy, "TIMESTAMP", False);
  app.a_incr = XInternAtom(dpy, "INCR", False);
  app.a_paste = XInternAtom(dpy, "X11_EDITOR_PASTE", False);
  app.a_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  app.a_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  app.a_primary = XA_PRIMARY;
  XSetWMProtocols(dpy, app.xwin, &app.a_delete, 1);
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
    XSelectInput(dpy, app.xwin, wa.event_mask | mask);
  }
  Window owner = XGetSelectionOwner(dpy, app.a_clipboard);
  app.foreign_clipboard = owner != None;

  const MenuItem items[kMenuItems] = {{"Cut", NUQV_TX_MENU_CUT, 0, 0},
                                      {"Copy", NUQV_TX_MENU_COPY, 0, 0},
                                      {"Paste", NUQV_TX_MENU_PASTE, 0, 0},
                                      {"Clear", NUQV_TX_MENU_CLEAR, 0, 0},
                                      {"Undo", kTagUndo, 0, 0},
                                      {"Redo", kTagRedo, 0, 0}};
  std::copy(items, items + kMenuItems, app.menu);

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

  XMapWindow(dpy, app.xwin);
  return true;
}

bool app_uses_shm(const App& app) {
  return app.shm != nullptr;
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

void app_handle(App& app, XEvent& ev) {
  if (XFilterEvent(&ev, None)) return;  // taken by the input method
  switch (ev.type) {
    case KeyPress:
      app.last_time = ev.xkey.time;
      restart_blink(app);
      {
        const int reports = nuqs_error_count();
        on_key(app, ev.xkey);
        show_library_refusals(app, reports);
      }
      update_dirty(app);
      break;
    case ButtonPress:
      app.last_time = ev.xbutton.time;
      restart_blink(app);
      {
        const int reports = nuqs_error_count();
        on_button(app, ev.xbutton);
        show_library_refusals(app, reports);
      }
      update_dirty(app);
      break;
    case ButtonRelease:
      app.last_time = ev.xbutton.time;
      if (ev.xbutton.button == Button1 && app.thumb_drag) {
        app.thumb_drag = false;
        nuqk_dwin_invalidate_rect(app.win, &app.bar);
      }
      if (ev.xbutton.button == Button1 && app.dragging) {
        send_pointer(app, NUQ_EV_RELEASE, ev.xbutton.x, ev.xbutton.y, ev.xbutton.state);
        app.dragging = false;
        app.menu_dirty = true;
      }
      break;
    case MotionNotify: {
      // Only the latest position of a burst of motion matters.
      while (XCheckTypedWindowEvent(app.dpy, app.xwin, MotionNotify, &ev)) {
      }
      app.last_time = ev.xmotion.time;
      if (app.thumb_drag && (ev.xmotion.state & Button1Mask) != 0)
        scroll_to_top_line(app, top_for_thumb(app, ev.xmotion.y - kMenuHeight - app.thumb_grab));
      if (app.dragging && (ev.xmotion.state & Button1Mask) != 0) {
        app.drag_x = ev.xmotion.x;
        app.drag_y = ev.xmotion.y;
        send_pointer(app, NUQ_EV_MOVE, ev.xmotion.x, ev.xmotion.y, ev.xmotion.state);
      }
      break;
    }
    case Expose: {
      const XExposeEvent& e = ev.xexpose;
      if (e.y < kMenuHeight) app.menu_dirty = true;
      NuqRect r{clamp16(e.y - kMenuHeight), clamp16(e.x), clamp16(e.y + e.height - kMenuHeight),
                clamp16(e.x + e.width)};
      if (r.bottom > 0) {
        r.top = std::max<int16_t>(r.top, 0);
        app.expose = app.expose_pending ? unite(app.expose, r) : r;
        app.expose_pending = true;
      }
      break;
    }
    case ConfigureNotify:
      if (ev.xconfigure.width != app.width || ev.xconfigure.height != app.height) {
        app.width = ev.xconfigure.width;
        app.height = ev.xconfigure.height;
        relayout(app);
      }
      break;
    case MapNotify:
      app.mapped = true;
      break;
    case MappingNotify:
      // The keyboard's symbols changed: key presses are looked up afresh.
      XRefreshKeyboardMapping(&ev.xmapping);
      break;
    case FocusIn:
    case FocusOut:
      // Focus moving because of a grab, or to a window below the pointer,
      // is not the user moving the keyboard focus.
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab ||
          ev.xfocus.detail == NotifyPointer)
        break;
      app.x_focused = ev.type == FocusIn;
      restart_blink(app);
      if (app.ic != nullptr) (ev.type == FocusIn ? XSetICFocus : XUnsetICFocus)(app.ic);
      // The stand-in sends the library its focus events (type 2).
      nuqk_scr_set_focus_vobj(app.x_focused ? app.win : 0);
      app.menu_dirty = true;
      break;
    case SelectionRequest:
      answer_request(app, ev.xselectionrequest);
      break;
    case SelectionClear:
      if (ev.xselectionclear.selection == app.a_clipboard) {
        app.owns_clipboard = false;
        app.foreign_clipboard = true;
        app.menu_dirty = true;
      } else if (ev.xselectionclear.selection == app.a_primary) {
        app.owns_primary = false;
      }
      break;
    case ClientMessage:
      if (ev.xclient.message_type == app.a_protocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == app.a_delete)
        app_request_close(app);
      break;
    default:
      break;
  }
}

// What drawing changed since the last flush.  The stand-in's drawing log
// (cleared here) bounds where drawing went: the rectangles filled or
// scrolled and the cells of the text drawn, each within its clip; only those
// rows are compared with the editor's copy of the surface, and only the
// pixels that differ go to the X server.  Comparing the whole surface (or
// sending every pixel drawn) at every key would cost more than the library's
// keystroke itself.  After a change of size, or when the log may have
// dropped entries (it is capped), the whole surface is compared.
static bool drawn_damage(App& app, NuqRect* out) {
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  const int n = nuqs_draw_log_count(app.win);
  if (px == nullptr || sw <= 0 || sh <= 0) {
    nuqs_draw_log_clear(app.win);
    return false;
  }
  const size_t count = static_cast<size_t>(sw) * static_cast<size_t>(sh);
  const NuqRect surface{0, 0, clamp16(sh), clamp16(sw)};
  NuqRect box{};
  bool have = false;
  if (n >= kLogTrust || app.damage_all || app.shadow.size() != count || app.shadow_w != sw) {
    app.damage_all = false;
    app.shadow_w = sw;
    app.shadow.assign(px, px + count);
    nuqs_draw_log_clear(app.win);
    *out = surface;
    return true;
  }
  const int above = app.ascent + app.leading + 1, below = app.descent + app.leading + 1;
  for (int i = 0; i < n; ++i) {
    NuqsDrawOp op{};
    if (nuqs_draw_log_get(app.win, i, &op) != 1 || op.op == NUQS_OP_INVALIDATE) continue;
    NuqRect r = op.rect;
    if (op.op == NUQS_OP_TEXT)
      r = NuqRect{clamp16(op.y - above), clamp16(op.x - 1), clamp16(op.y + below), surface.right};
    NuqRect clip = op.clip;
    if (clip.bottom <= clip.top || clip.right <= clip.left) clip = surface;
    r = NuqRect{std::max({r.top, clip.top, surface.top}),
                std::max({r.left, clip.left, surface.left}),
                std::min({r.bottom, clip.bottom, surface.bottom}),
                std::min({r.right, clip.right, surface.right})};
    if (r.bottom <= r.top || r.right <= r.left) continue;
    box = have ? unite(box, r) : r;
    have = true;
  }
  nuqs_draw_log_clear(app.win);
  if (!have) return false;
  // The pixels inside the box that differ from the copy, which then takes them.
  int top = box.bottom, bottom = box.top, left = box.right, right = box.left;
  // Rows are compared in runs of kRun pixels through memcmp (which uses the
  // machine's widest loads), then pixel by pixel inside the run that differs.
  constexpr int kRun = 16;
  constexpr size_t kRunBytes = kRun * sizeof(uint32_t);
  for (int v = box.top; v < box.bottom; ++v) {
    const uint32_t* a = px + static_cast<size_t>(v) * sw;
    uint32_t* b = app.shadow.data() + static_cast<size_t>(v) * sw;
    int l = box.left;
    while (l + kRun <= box.right && std::memcmp(a + l, b + l, kRunBytes) == 0) l += kRun;
    while (l < box.right && a[l] == b[l]) ++l;
    if (l == box.right) continue;
    int r = box.right;
    while (r - kRun >= l && std::memcmp(a + r - kRun, b + r - kRun, kRunBytes) == 0) r -= kRun;
    while (r > l && a[r - 1] == b[r - 1]) --r;
    std::copy(a + l, a + r, b + l);
    top = std::min(top, v);
    bottom = v + 1;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  if (top >= bottom) return false;
  *out = NuqRect{clamp16(top), clamp16(left), clamp16(bottom), clamp16(right)};
  return true;
}

void app_flush(App& app) {
  if (!app.mapped) return;
  NuqRect dirty{};
  bool have = drawn_damage(app, &dirty);
  if (app.expose_pending) {
    dirty = have ? unite(dirty, app.expose) : app.expose;
    have = true;
    app.expose_pending = false;
  }
  int16_t v = 0, h = 0;
  const bool show = nuqs_caret(app.win, &v, &h) != 0 && nuqk_scr_get_focus_vobj() == app.win &&
                    app.x_focused && app.blink_on;
  const bool moved = show != app.caret_drawn || (show && (v != app.caret_v || h != app.caret_h));
  if (moved && app.caret_drawn) {
    NuqRect old = caret_rect(app, app.caret_v, app.caret_h);
    dirty = have ? unite(dirty, old) : old;
    have = true;
  }
  if (have) put_rect(app, dirty);
  if (have && dirty.top < app.panel_h) app.menu_dirty = true;  // the panel goes on top
  const NuqRect now = caret_rect(app, v, h);
  if (show && (moved || (have && overlaps(dirty, now)))) {
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0x000000));
    XFillRectangle(app.dpy, app.xwin, app.gc, h, now.top + kMenuHeight, 1,
                   static_cast<unsigned>(now.bottom - now.top));
  }
  app.caret_drawn = show;
  app.caret_v = v;
  app.caret_h = h;
  if (app.menu_dirty || menu_changed(app))
    draw_menu(app);
  else if (app.message.empty() && !app.prompting && app.panel_h == 0) {
    std::string position = position_text(app);
    if (position != app.position_shown) draw_position(app, std::move(position));
  }
  update_title(app);
  XFlush(app.dpy);
}

// The input method's spot follows the active object's caret, wherever
// typing, scrolling, a click or the host put it.
static void follow_caret(App& app) {
  NuqRect r{};
  if (nuqv_tx_get_caret_rect(active_object(app), &r) == 0) return;
  x11_input_move_spot(app.input, x11_spot_for_caret(r.left, r.bottom, kMenuHeight, app.descent));
}

// The on-the-spot composition, when the input method's callbacks changed
// it, is shown inline in the active object.  A composition begun over a
// selection first clears the selection, as typing over it would: the library
// shows a composition only at an insertion point, and the commit replaces
// the selection anyway.
static void show_composition(App& app) {
  Composition* c = app.input.composition.get();
  if (c == nullptr || !c->changed) return;
  c->changed = false;
  uint32_t caret = 0;
  const std::string text = x11_composition_utf8(*c, &caret);
  const uint32_t tx = active_object(app);
  if (!text.empty() && app_has_selection(tx)) {
    send_menu(app, NUQV_TX_MENU_CLEAR);
    app.edited = true;
  }
  nuqv_tx_set_preedit(tx, text.data(), static_cast<uint32_t>(text.size()), caret);
}

// After every event: what it left pending is painted (as a window system
// sends a paint event for every pending update) and PRIMARY follows the
// selection.  The surface is then up to date; the window is not yet.
static void settle_event(App& app) {
  show_composition(app);
  refresh_scroll(app);
  nuqk_dwin_update(app.win);
  sync_primary(app);
}

// The changed pixels go to the X window and the input method's spot
// follows the caret.
static void show_frame(App& app) {
  app_flush(app);
  follow_caret(app);
}

static void after_event(App& app) {
  settle_event(app);
  show_frame(app);
}

void app_pump(App& app) {
  XSync(app.dpy, False);
  while (XPending(app.dpy) > 0) {
    XEvent ev;
    XNextEvent(app.dpy, &ev);
    app_handle(app, ev);
    after_event(app);
    if (XPending(app.dpy) == 0) XSync(app.dpy, False);
  }
  after_event(app);
}

void app_serve(App& app) {
  // No round trip: what has arrived is handled, and the window shows the
  // result once, when the queue is empty: keys that arrive together (a key
  // held down, a fast typist, a press with its release) cost one comparison
  // of the surface and one write to the server, not one each.  The socket
  // is read once; what arrives while these are handled wakes the loop's
  // poll again, so no read is tried after each event for nothing.
  int queued = XPending(app.dpy);
  if (queued <= 0) return;
  while (queued > 0) {
    XEvent ev;
    XNextEvent(app.dpy, &ev);
    app_handle(app, ev);
    settle_event(app);
    queued = XEventsQueued(app.dpy, QueuedAlready);
    // A question's buttons and the answers that keys and clicks give are
    // set when the bar is drawn: a bar that changed is shown before the
    // next event is handled, so that a key typed ahead answers the question
    // it follows.
    if (queued > 0 && (app.menu_dirty || menu_changed(app))) show_frame(app);
  }
  show_frame(app);
}

int app_timeout(const App& app) {
  int ms = -1;
  if (blink_active(app)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(app.next_blink - Clock::now());
    ms = static_cast<int>(std::clamp<long>(left.count(), 0, kBlinkMs));
  }
  if (app.dragging) ms = ms < 0 ? kDragStepMs : std::min(ms, kDragStepMs);
  return ms;
}

// Waits for an event or the next timed step (at most `cap` ms; -1: no cap),
// then does what is due: the blink and the scrolling of a drag held outside
// the text.
static void wait_step(App& app, int cap) {
  int ms = app_timeout(app);
  if (cap >= 0) ms = ms < 0 ? cap : std::min(ms, cap);
  pollfd pfd{ConnectionNumber(app.dpy), POLLIN, 0};
  bool accessed = false;  // an assistive technology changed the text or selection
  const int ready = access_poll(app, &pfd, ms, &accessed);
  if (accessed) after_event(app);
  if (blink_active(app)) {
    const auto now = Clock::now();
    if (now >= app.next_blink) {
      app.blink_on = !app.blink_on;
      ++app.blinks;
      app.next_blink = now + std::chrono::milliseconds(kBlinkMs);
      app_flush(app);
    }
  } else {
    app.blink_on = true;
  }
  if (ready == 0 && app.dragging) {
    NuqRect view{};
    nuqv_tx_get_view(active_object(app), &view);
    NuqPoint p = nuq_point(clamp16(app.drag_y - kMenuHeight), clamp16(app.drag_x));
    if (nuqv_rect_has_point(&view, p) == 0) {
      send_pointer(app, NUQ_EV_MOVE, app.drag_x, app.drag_y, 0);
      after_event(app);
    }
  }
}

void app_wait(App& app, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    app_pump(app);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || !app.running) break;
    wait_step(app, static_cast<int>(left));
  }
}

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

int main(int argc, char** argv) {
  bool selftest = std::getenv("X11_EDITOR_SCRIPT") != nullptr;
  const char* shot = nullptr;
  const char* file = nullptr;
  int measure = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--selftest") == 0) {
      selftest = true;
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      shot = argv[++i];
    } else if (std::strcmp(argv[i], "--measure-keys") == 0 && i + 1 < argc) {
      measure = std::atoi(argv[++i]);
    } else if (argv[i][0] != '-' && file == nullptr) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "%s: unknown argument %s (see --help)\n", argv[0], argv[i]);
      return 2;
    }
  }
  // A file that cannot be edited is refused before the editor's window
  // opens: the reason goes to standard error and, where there is a display,
  // into a window of its own; the status is 1 either way.
  std::setlocale(LC_ALL, "");
  XSetLocaleModifiers("");
  if (file != nullptr) {
    std::string bytes, error;
    bool missing = false;
    TextFile parsed;
    if (!textfile_read(file, &bytes, &missing, &error) ||
        (!missing && !textfile_parse(bytes, &parsed, &error))) {
      std::fprintf(stderr, "x11-editor: cannot open %s: %s\n", file, error.c_str());
      if (Display* d = XOpenDisplay(nullptr)) {
        show_refusal(d, "Cannot open " + std::string(file) + ": " + error);
        XCloseDisplay(d);
      }
      return 1;
    }
  }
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
  if (file != nullptr && !app_open_file(app, file, &error)) {
    std::fprintf(stderr, "x11-editor: %s\n", error.c_str());
    status = 1;
  }
  // Every run is offered to assistive technology wherever the accessibility
  // bus is reachable -- the self-test and the key measurement too, so that
  // they run as a desktop user's session does; telling a change costs what
  // it changed.  Without a bus the editor says so once and runs without it.
  if (status == 0) access_start(app);
  if (status != 0) {
    // the file did not open: nothing to run
  } else if (measure > 0) {
    status = run_key_measure(app, measure);
  } else if (selftest) {
    status = run_selftest(app, shot);
  } else if (shot != nullptr) {
    status = run_screenshot(app, shot);
  } else {
    app_pump(app);
    while (app.running) {
      app_serve(app);
      if (!app.running) break;
      wait_step(app, -1);
    }
  }
  access_stop(app);
  app_close(app);
  XCloseDisplay(dpy);
  return status;
}

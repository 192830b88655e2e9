// Stand-in base library: drawing into window surfaces.  Each window has an
// RGB surface of its client size, its current draw tools, font and clip, an
// update region (a list of pending rectangles) and a drawing log that tests
// read to see exactly what was drawn, scrolled and invalidated.  Screenshots
// are written as PNG files without any external library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "sim_internal.h"

static const NuqRect kNoClip = {-32768, -32768, 32767, 32767};

// The log keeps at most this many entries per window; beyond it the older
// half is dropped, so a long-running host does not grow without bound.
static const size_t kMaxLog = 65536;

// A half-open rectangle in 32-bit coordinates, so intersections never wrap.
struct Box {
  int32_t top, left, bottom, right;
  bool empty() const { return top >= bottom || left >= right; }
};

static Box box_of(const NuqRect& r) {
  return Box{r.top, r.left, r.bottom, r.right};
}

static NuqRect rect_of(const Box& b) {
  return NuqRect{static_cast<int16_t>(b.top), static_cast<int16_t>(b.left),
                 static_cast<int16_t>(b.bottom), static_cast<int16_t>(b.right)};
}

static Box intersect(const Box& a, const Box& b) {
  Box r{a.top > b.top ? a.top : b.top, a.left > b.left ? a.left : b.left,
        a.bottom < b.bottom ? a.bottom : b.bottom, a.right < b.right ? a.right : b.right};
  return r;
}

static bool contains(const Box& outer, const Box& inner) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
         inner.right <= outer.right;
}

static Box moved(const Box& b, int32_t dx, int32_t dy) {
  return Box{b.top + dy, b.left + dx, b.bottom + dy, b.right + dx};
}

static int32_t clamp32(int64_t v) {
  const int64_t lim = 0x3FFFFFFF;  // far beyond any surface, far from overflow
  return static_cast<int32_t>(v < -lim ? -lim : (v > lim ? lim : v));
}

static Box client_box(const SimWin* w) {
  return box_of(w->rec.client);
}

static int32_t clamp_side(int32_t n) {
  return n < 0 ? 0 : (n > SIM_MAX_SURFACE ? SIM_MAX_SURFACE : n);
}

void sim_ensure_surface(SimWin* w) {
  if (w->surf_ready) return;
  w->surf_w = clamp_side(w->rec.client.right);
  w->surf_h = clamp_side(w->rec.client.bottom);
  w->pixels.assign(static_cast<size_t>(w->surf_w) * static_cast<size_t>(w->surf_h), 0xFFFFFFu);
  w->surf_ready = true;
}

void sim_draw_bounds(const SimWin* w, int32_t* top, int32_t* left, int32_t* bottom,
                     int32_t* right) {
  Box b = intersect(box_of(w->has_clip ? w->clip : kNoClip), Box{0, 0, w->surf_h, w->surf_w});
  *top = b.top;
  *left = b.left;
  *bottom = b.bottom;
  *right = b.right;
}

static Box draw_box(SimWin* w) {
  sim_ensure_surface(w);
  Box b;
  sim_draw_bounds(w, &b.top, &b.left, &b.bottom, &b.right);
  return b;
}

bool sim_paint_allows(const SimWin* w, int32_t v, int32_t h) {
  if (!w->painting) return true;
  for (const NuqRect& r : w->paint_region)
    if (v >= r.top && v < r.bottom && h >= r.left && h < r.right) return true;
  return false;
}

// A few pixels of the box's first row are set one by one, the rest of the
// row by copies of what is already filled, and the other rows are copies of
// the first: a large fill (a whole frame's background) costs block copies,
// which stay fast in instrumented builds.
static void fill_box(SimWin* w, const Box& b, uint32_t rgb) {
  if (b.empty()) return;
  const size_t stride = static_cast<size_t>(w->surf_w);
  uint32_t* first = w->pixels.data() + static_cast<size_t>(b.top) * stride + b.left;
  const size_t width = static_cast<size_t>(b.right - b.left);
  size_t done = width < 16 ? width : 16;
  std::fill_n(first, done, rgb);
  while (done < width) {
    const size_t k = done < width - done ? done : width - done;
    std::memcpy(first + done, first, k * sizeof(uint32_t));
    done += k;
  }
  for (int32_t v = b.top + 1; v < b.bottom; ++v)
    std::memcpy(first + static_cast<size_t>(v - b.top) * stride, first, width * sizeof(uint32_t));
}

static void fill(SimWin* w, const Box& area, const Box& bounds, uint32_t color) {
  Box b = intersect(area, bounds);
  if (b.empty()) return;
  uint32_t rgb = color & 0xFFFFFFu;
  if (!w->painting) {
    fill_box(w, b, rgb);
    return;
  }
  // Overlapping region rectangles fill the same pixels twice with one colour.
  for (const NuqRect& r : w->paint_region) {
    Box part = intersect(b, box_of(r));
    if (!part.empty()) fill_box(w, part, rgb);
  }
}

void sim_fill_clipped(SimWin* w, int64_t top, int64_t left, int64_t bottom, int64_t right,
                      uint32_t color, const int32_t* bounds) {
  Box b = bounds != nullptr ? Box{bounds[0], bounds[1], bounds[2], bounds[3]} : draw_box(w);
  fill(w, Box{clamp32(top), clamp32(left), clamp32(bottom), clamp32(right)}, b, color);
}

static NuqsDrawOp* log_op(SimWin* w, int32_t op) {
  if (w->log.size() >= kMaxLog) {
    w->log.erase(w->log.begin(), w->log.begin() + static_cast<std::ptrdiff_t>(kMaxLog / 2));
  }
  w->log.emplace_back();
  NuqsDrawOp* d = &w->log.back();
  std::memset(d, 0, sizeof *d);
  d->op = op;
  d->clip = w->has_clip ? w->clip : kNoClip;
  return d;
}

// Adds a rectangle (cut to the client area) to the update region, skipping
// one already covered and dropping those it covers.
static void add_update(SimWin* w, const Box& area) {
  Box b = intersect(area, client_box(w));
  if (b.empty()) return;
  for (const NuqRect& r : w->update) {
    if (contains(box_of(r), b)) return;
  }
  for (size_t i = w->update.size(); i-- > 0;) {
    if (contains(b, box_of(w->update[i]))) {
      w->update.erase(w->update.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  w->update.push_back(rect_of(b));
}

void sim_expose(SimWin* w, const NuqRect& r) {
  add_update(w, box_of(r));
}

extern "C" {

void nuqv_app_get_default_ctools(NuqDrawTools* tools) {
  if (tools == nullptr) return;
  std::memset(tools, 0, sizeof *tools);
  tools->pen_width = 1;
  tools->pen_pattern = 0;
  tools->pen_style = 0;
  tools->pen_color = 0x07000000u;
  tools->brush_pattern = 0;
  tools->brush_color = 0x0BFFFFFFu;
  tools->mode = 0;
  tools->fore_color = 0x07000000u;
  tools->back_color = 0x0BFFFFFFu;
  tools->opaque = 0;
}

void nuqk_dwin_get_draw_ctools(uint32_t win, NuqDrawTools* tools) {
  SimWin* w = sim_win(win);
  if (tools == nullptr) return;
  if (w == nullptr) {
    nuqv_app_get_default_ctools(tools);
    return;
  }
  *tools = w->tools;
}

void nuqk_dwin_set_draw_ctools(uint32_t win, const NuqDrawTools* tools) {
  SimWin* w = sim_win(win);
  if (w != nullptr && tools != nullptr) w->tools = *tools;
}

void nuqk_dwin_set_cpen(uint32_t win, const NuqPen* pen) {
  SimWin* w = sim_win(win);
  if (w == nullptr || pen == nullptr) return;
  w->tools.pen_width = pen->width;
  w->tools.pen_pattern = pen->pattern;
  w->tools.pen_style = pen->style;
  w->tools.pen_color = pen->color;
}

void nuqk_dwin_get_clip(uint32_t win, NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (rect == nullptr) return;
  *rect = (w != nullptr && w->has_clip) ? w->clip : kNoClip;
}

void nuqk_dwin_set_clip(uint32_t win, const NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return;
  w->has_clip = rect != nullptr;
  w->clip = rect != nullptr ? *rect : kNoClip;
}

// Brush fill of the rectangle; unless the pen pattern is 1, its border pixels
// are then drawn in the pen colour.  Pen width and patterns other than 1 do
// not change the 1-pixel outline.
void nuqk_dwin_draw_rect(uint32_t win, const NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (w == nullptr || rect == nullptr) return;
  bool outline = w->tools.pen_pattern != 1;
  NuqsDrawOp* d = log_op(w, NUQS_OP_RECT);
  d->rect = *rect;
  d->fore = outline ? w->tools.pen_color : 0xFFFFFFFFu;
  d->back = w->tools.brush_color;
  Box bounds = draw_box(w);
  Box r = box_of(*rect);
  if (r.empty()) return;
  fill(w, r, bounds, w->tools.brush_color);
  if (!outline) return;
  uint32_t pen = w->tools.pen_color;
  fill(w, Box{r.top, r.left, r.top + 1, r.right}, bounds, pen);
  fill(w, Box{r.bottom - 1, r.left, r.bottom, r.right}, bounds, pen);
  fill(w, Box{r.top, r.left, r.bottom, r.left + 1}, bounds, pen);
  fill(w, Box{r.top, r.right - 1, r.bottom, r.right}, bounds, pen);
}

// Each character occupies the cell (y - ascent, x, y + descent, x + advance).
// Opaque text fills the cell with the background first; every character but
// space and tab then draws its glyph: for synthetic fonts a solid box one
// pixel inside the cell.  FreeType fonts draw the run as it is measured,
// shaped pieces with one cell for the piece.  n < 0 draws up to the NUL.
void nuqk_dwin_draw_text(uint32_t win, int32_t x, int32_t y, const char* s, int32_t n) {
  SimWin* w = sim_win(win);
  if (w == nullptr || s == nullptr) return;
  const SimFont& font = sim_win_font(w);
  NuqsDrawOp* d = log_op(w, NUQS_OP_TEXT);
  d->x = x;
  d->y = y;
  d->fore = w->tools.fore_color;
  d->back = w->tools.back_color;
  d->opaque = w->tools.opaque;
  Box bounds = draw_box(w);
  int32_t count = 0, bytes = 0;
  if (font.face) {
    sim_ft_draw_text(w, font, x, y, s, n, &count, &bytes);
  } else {
    // Positions are kept in 64 bits and clamped, so far-off text cannot overflow.
    int64_t cx = x;
    while ((n < 0 || count < n) && s[bytes] != 0) {
      int32_t len;
      int32_t cp = sim_decode(s + bytes, &len);
      int32_t adv = sim_char_advance(font, cp);
      Box cell{clamp32(static_cast<int64_t>(y) - font.ascent), clamp32(cx),
               clamp32(static_cast<int64_t>(y) + font.descent), clamp32(cx + adv)};
      if (w->tools.opaque != 0) fill(w, cell, bounds, w->tools.back_color);
      if (cp != ' ' && cp != '\t')
        fill(w, Box{cell.top + 1, cell.left + 1, cell.bottom - 1, cell.right - 1}, bounds,
             w->tools.fore_color);
      cx += adv;
      bytes += len;
      ++count;
    }
  }
  d->n = count;
  int32_t keep = bytes < static_cast<int32_t>(sizeof d->text) - 1
                     ? bytes
                     : static_cast<int32_t>(sizeof d->text) - 1;
  std::memcpy(d->text, s, static_cast<size_t>(keep));
  d->text[keep] = 0;
}

// Sums the advances of up to n characters (n < 0: up to the NUL); *count
// gets how many were summed.
static int32_t text_width(const SimFont& font, const char* s, int32_t n, int32_t* count_out) {
  int32_t width = 0, count = 0;
  if (const int32_t* ascii = font.face.ascii()) {
    // ASCII sums from the face's table; from the first other character on
    // (backing up one: that character may attach to the one before) the
    // run is walked as drawing walks it.
    for (; n < 0 || count < n; ++count) {
      unsigned char c = static_cast<unsigned char>(s[count]);
      if (c == 0 || c >= 0x80) break;
      width += ascii[c];
    }
    if ((n < 0 || count < n) && s[count] != 0) {
      if (count > 0) width -= ascii[static_cast<unsigned char>(s[--count])];
      int32_t rest = 0;
      width += sim_ft_text_width(font, s + count, n < 0 ? -1 : n - count, &rest);
      count += rest;
    }
  } else if (!font.face && font.widths.empty()) {
    for (int32_t l; (n < 0 || count < n) && (l = sim_char_len(s)) > 0; ++count) {
      s += l;
      width += font.advance;
    }
  } else {
    for (int32_t len; (n < 0 || count < n) && *s != 0; ++count, s += len) {
      width += sim_char_advance(font, sim_decode(s, &len));
    }
  }
  *count_out = count;
  return width;
}

// Sum of the advances of the first n characters (n < 0: up to the NUL), in the
// window's current font; an invalid byte has the font's fixed advance.
int32_t nuqk_dwin_get_text_width(uint32_t win, const char* s, int32_t n) {
  SimWin* w = sim_win(win);
  if (w == nullptr || s == nullptr) return 0;
  int32_t count = 0;
  int32_t width = text_width(sim_win_font(w), s, n, &count);
  sim().measured_chars += static_cast<uint64_t>(count);
  return width;
}

uint64_t nuqs_measured_chars(void) {
  return sim().measured_chars;
}

void nuqk_dwin_invalidate_rect(uint32_t win, const NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (w == nullptr || rect == nullptr) return;
  NuqsDrawOp* d = log_op(w, NUQS_OP_INVALIDATE);
  d->rect = *rect;
  add_update(w, box_of(*rect));
}

// A null rectangle asks whether anything at all is pending.
uint16_t nuqk_dwin_is_update_needed(uint32_t win, const NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return 0;
  if (rect == nullptr) return w->update.empty() ? 0 : 1;
  Box b = box_of(*rect);
  for (const NuqRect& r : w->update) {
    if (!intersect(b, box_of(r)).empty()) return 1;
  }
  return 0;
}

// Pixels inside rect (cut to the window) move by (dx, dy); those leaving it
// are dropped, and the part of it no longer covered joins the update region.
// Pending rectangles that lie inside it move with the pixels; one that only
// overlaps it stays and also gains its moved part, so nothing owed a paint is
// lost.
void nuqk_dwin_scroll_rect(uint32_t win, const NuqRect* rect, int32_t dx, int32_t dy) {
  SimWin* w = sim_win(win);
  if (w == nullptr || rect == nullptr) return;
  NuqsDrawOp* d = log_op(w, NUQS_OP_SCROLL);
  d->rect = *rect;
  d->x = dx;
  d->y = dy;
  Box r = intersect(box_of(*rect), client_box(w));
  if (r.empty() || (dx == 0 && dy == 0)) return;
  // Any shift beyond 16-bit coordinates uncovers the whole rect anyway.
  dx = dx < -65536 ? -65536 : (dx > 65536 ? 65536 : dx);
  dy = dy < -65536 ? -65536 : (dy > 65536 ? 65536 : dy);

  sim_ensure_surface(w);
  Box p = intersect(r, Box{0, 0, w->surf_h, w->surf_w});
  if (!p.empty()) {
    int32_t pw = p.right - p.left, ph = p.bottom - p.top;
    std::vector<uint32_t> copy(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    for (int32_t v = 0; v < ph; ++v) {
      std::memcpy(&copy[static_cast<size_t>(v) * pw],
                  &w->pixels[static_cast<size_t>(p.top + v) * w->surf_w + p.left],
                  static_cast<size_t>(pw) * sizeof(uint32_t));
    }
    // Each row takes, in one copy, the run of its source row that stays
    // inside the rectangle: columns h whose source h - dx lies in it too.
    const int32_t h0 = p.left + (dx > 0 ? dx : 0), h1 = p.right + (dx < 0 ? dx : 0);
    for (int32_t v = p.top; v < p.bottom && h0 < h1; ++v) {
      int32_t sv = v - dy;
      if (sv < p.top || sv >= p.bottom) continue;
      std::memcpy(&w->pixels[static_cast<size_t>(v) * w->surf_w + h0],
                  &copy[static_cast<size_t>(sv - p.top) * pw + (h0 - dx - p.left)],
                  static_cast<size_t>(h1 - h0) * sizeof(uint32_t));
    }
  }

  std::vector<NuqRect> old;
  old.swap(w->update);
  for (const NuqRect& u : old) {
    Box b = box_of(u);
    if (contains(r, b)) {
      add_update(w, intersect(moved(b, dx, dy), r));
      continue;
    }
    add_update(w, b);
    Box part = intersect(b, r);
    if (!part.empty()) add_update(w, intersect(moved(part, dx, dy), r));
  }
  int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (dx >= width || -dx >= width || dy >= height || -dy >= height) {
    add_update(w, r);
    return;
  }
  if (dy > 0) add_update(w, Box{r.top, r.left, r.top + dy, r.right});
  if (dy < 0) add_update(w, Box{r.bottom + dy, r.left, r.bottom, r.right});
  if (dx > 0) add_update(w, Box{r.top, r.left, r.bottom, r.left + dx});
  if (dx < 0) add_update(w, Box{r.top, r.right + dx, r.bottom, r.right});
}

// The paint event goes out while the region is still pending, so the painter
// can ask which parts need it; afterwards the rectangles that were pending
// when it started are removed.  Rectangles added during the pass stay for the
// next update.  Child windows are updated on their own.
void nuqk_dwin_update(uint32_t win) {
  SimWin* w = sim_win(win);
  if (w == nullptr || w->update.empty()) return;
  std::vector<NuqRect> painted = w->update;
  bool outer = !w->painting;  // a nested update paints within the outer pass's region
  if (outer) {
    w->painting = true;
    w->paint_region = painted;
  }
  NuqEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = NUQ_EV_PAINT;
  nuqk_win_dispatch_event(win, &ev);
  w = sim_win(win);  // the painter may have destroyed the window
  if (w == nullptr) return;
  if (outer) {
    w->painting = false;
    w->paint_region.clear();
  }
  for (const NuqRect& p : painted) {
    for (size_t i = 0; i < w->update.size(); ++i) {
      const NuqRect& u = w->update[i];
      if (u.top == p.top && u.left == p.left && u.bottom == p.bottom && u.right == p.right) {
        w->update.erase(w->update.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
}

int nuqs_update_bounds(uint32_t win, NuqRect* out) {
  SimWin* w = sim_win(win);
  if (w == nullptr || w->update.empty()) return 0;
  Box b = box_of(w->update[0]);
  for (const NuqRect& r : w->update) {
    Box u = box_of(r);
    if (u.top < b.top) b.top = u.top;
    if (u.left < b.left) b.left = u.left;
    if (u.bottom > b.bottom) b.bottom = u.bottom;
    if (u.right > b.right) b.right = u.right;
  }
  if (out != nullptr) *out = rect_of(b);
  return 1;
}

int nuqs_draw_log_count(uint32_t win) {
  SimWin* w = sim_win(win);
  return w != nullptr ? static_cast<int>(w->log.size()) : 0;
}

int nuqs_draw_log_get(uint32_t win, int i, NuqsDrawOp* out) {
  SimWin* w = sim_win(win);
  if (w == nullptr || i < 0 || i >= static_cast<int>(w->log.size())) return 0;
  if (out != nullptr) *out = w->log[static_cast<size_t>(i)];
  return 1;
}

void nuqs_draw_log_clear(uint32_t win) {
  SimWin* w = sim_win(win);
  if (w != nullptr) std::vector<NuqsDrawOp>().swap(w->log);  // gives its memory back
}

// 0xFFFFFFFF (no colour) for a bad window or a point outside the surface.
uint32_t nuqs_pixel(uint32_t win, int16_t v, int16_t h) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return 0xFFFFFFFFu;
  if (!w->surf_ready) {
    Box c{0, 0, clamp_side(w->rec.client.bottom), clamp_side(w->rec.client.right)};
    return (v >= c.top && v < c.bottom && h >= c.left && h < c.right) ? 0xFFFFFFu : 0xFFFFFFFFu;
  }
  if (v < 0 || v >= w->surf_h || h < 0 || h >= w->surf_w) return 0xFFFFFFFFu;
  return w->pixels[static_cast<size_t>(v) * w->surf_w + h];
}

const uint32_t* nuqs_surface(uint32_t win, int32_t* width, int32_t* height) {
  SimWin* w = sim_win(win);
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (w == nullptr) return nullptr;
  sim_ensure_surface(w);
  if (width != nullptr) *width = w->surf_w;
  if (height != nullptr) *height = w->surf_h;
  return w->pixels.empty() ? nullptr : w->pixels.data();
}

int nuqs_win_dying(uint32_t win) {
  SimWin* w = sim_win(win);
  return w != nullptr && w->dying ? 1 : 0;
}

}  // extern "C"

/* ---- Saved window state -------------------------------------------------- */

namespace {

// What nuqs_win_save noted of a window; the pixels are those of `area`, row
// by row, on a surface of the size noted.
struct SavedWin {
  Box area;
  int32_t surf_w, surf_h;
  std::unique_ptr<uint32_t[]> pixels;  // at least `cap` pixels, of which the area's are noted
  size_t cap = 0;
  size_t log_size;
  NuqDrawTools tools;
  bool has_clip;
  NuqRect clip;
  std::vector<NuqRect> update;
};

std::map<uint32_t, SavedWin>& saved_wins() {
  static std::map<uint32_t, SavedWin> m;
  return m;
}

// The pixel buffer of the last note put back, kept for the next note: a
// check that saves and restores after every step allocates once, not each
// time.  Its pixels are never read before they are written.
struct SpareBuffer {
  std::unique_ptr<uint32_t[]> pixels;
  size_t cap = 0;
};
SpareBuffer& spare_buffer() {
  static SpareBuffer b;
  return b;
}

}  // namespace

extern "C" int nuqs_win_save(uint32_t win, const NuqRect* area) {
  SimWin* w = sim_win(win);
  if (w == nullptr || w->dying) return 0;
  sim_ensure_surface(w);
  SavedWin& s = saved_wins()[win];
  s.surf_w = w->surf_w;
  s.surf_h = w->surf_h;
  s.area = Box{0, 0, 0, 0};
  if (area != nullptr) s.area = intersect(box_of(*area), Box{0, 0, w->surf_h, w->surf_w});
  if (!s.area.empty()) {
    const size_t width = static_cast<size_t>(s.area.right - s.area.left);
    const size_t n = width * static_cast<size_t>(s.area.bottom - s.area.top);
    if (s.cap < n) {
      SpareBuffer& spare = spare_buffer();
      if (spare.cap >= n) {
        s.pixels = std::move(spare.pixels);
        s.cap = spare.cap;
        spare.cap = 0;
      } else {
        // Left uninitialised: every pixel of the area is copied in below.
        s.pixels.reset(new uint32_t[n]);
        s.cap = n;
      }
    }
    for (int32_t v = s.area.top; v < s.area.bottom; ++v)
      std::memcpy(s.pixels.get() + static_cast<size_t>(v - s.area.top) * width,
                  w->pixels.data() + static_cast<size_t>(v) * w->surf_w + s.area.left,
                  width * sizeof(uint32_t));
  }
  s.log_size = w->log.size();
  s.tools = w->tools;
  s.has_clip = w->has_clip;
  s.clip = w->clip;
  s.update = w->update;
  return 1;
}

extern "C" int nuqs_win_restore(uint32_t win) {
  auto it = saved_wins().find(win);
  if (it == saved_wins().end()) return 0;
  SavedWin& s = it->second;
  SimWin* w = sim_win(win);
  if (w != nullptr) {
    // A surface that changed size since is not the one the pixels came from.
    if (!s.area.empty() && w->surf_ready && w->surf_w == s.surf_w && w->surf_h == s.surf_h) {
      const size_t width = static_cast<size_t>(s.area.right - s.area.left);
      for (int32_t v = s.area.top; v < s.area.bottom; ++v)
        std::memcpy(w->pixels.data() + static_cast<size_t>(v) * w->surf_w + s.area.left,
                    s.pixels.get() + static_cast<size_t>(v - s.area.top) * width,
                    width * sizeof(uint32_t));
    }
    if (w->log.size() > s.log_size) w->log.resize(s.log_size);
    w->tools = s.tools;
    w->has_clip = s.has_clip;
    w->clip = s.clip;
    w->update.swap(s.update);
  }
  SpareBuffer& spare = spare_buffer();
  if (s.cap > spare.cap) {
    spare.pixels = std::move(s.pixels);
    spare.cap = s.cap;
  }
  saved_wins().erase(it);
  return 1;
}

/* ---- PNG ----------------------------------------------------------------- */

static uint32_t crc_table[256];
static bool crc_ready = false;

static uint32_t crc32_update(uint32_t crc, const uint8_t* p, size_t n) {
  if (!crc_ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      crc_table[i] = c;
    }
    crc_ready = true;
  }
  for (size_t i = 0; i < n; ++i) crc = crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

static void put32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

static void put_chunk(std::vector<uint8_t>* out, const char* type,
                      const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  uint32_t crc = crc32_update(0xFFFFFFFFu, out->data() + start, out->size() - start) ^ 0xFFFFFFFFu;
  put32(out, crc);
}

// An 8-bit RGB image; the zlib stream uses stored (uncompressed) deflate
// blocks.  An image with no pixels cannot be a PNG and is not written.
extern "C" int nuqs_write_png_pixels(const char* path, const uint32_t* px, int32_t width,
                                     int32_t height) {
  if (px == nullptr || path == nullptr || width <= 0 || height <= 0) return 0;

  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int32_t v = 0; v < height; ++v) {
    raw.push_back(0);  // filter: none
    for (int32_t h = 0; h < width; ++h) {
      uint32_t c = px[static_cast<size_t>(v) * width + h];
      raw.push_back(static_cast<uint8_t>(c >> 16));
      raw.push_back(static_cast<uint8_t>(c >> 8));
      raw.push_back(static_cast<uint8_t>(c));
    }
  }
  std::vector<uint8_t> z;
  z.push_back(0x78);
  z.push_back(0x01);
  size_t pos = 0;
  do {
    size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    z.push_back(pos + n == raw.size() ? 1 : 0);  // final-block bit, type "stored"
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(&z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32(&ihdr, static_cast<uint32_t>(width));
  put32(&ihdr, static_cast<uint32_t>(height));
  ihdr.push_back(8);  // bit depth
  ihdr.push_back(2);  // colour type: RGB
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  put_chunk(&out, "IHDR", ihdr);
  put_chunk(&out, "IDAT", z);
  put_chunk(&out, "IEND", std::vector<uint8_t>());

  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 0;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

extern "C" int nuqs_write_png(uint32_t win, const char* path) {
  int32_t width, height;
  const uint32_t* px = nuqs_surface(win, &width, &height);
  int16_t cv = 0, ch = 0;
  SimWin* w = sim_win(win);
  if (px == nullptr || w == nullptr || !nuqs_caret_shown(win, &cv, &ch))
    return nuqs_write_png_pixels(path, px, width, height);
  // The picture shows the caret as the screen would: a one-pixel bar of the
  // line's height at the caret point, in the inverse of what lies under it.
  // The surface itself is left as drawn.
  std::vector<uint32_t> shot(px, px + static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t v = cv - w->caret_above; v < cv + w->caret_below; ++v) {
    if (v < 0 || v >= height || ch < 0 || ch >= width) continue;
    uint32_t& c = shot[static_cast<size_t>(v) * static_cast<size_t>(width) + ch];
    c = ~c & 0xFFFFFFu;
  }
  return nuqs_write_png_pixels(path, shot.data(), width, height);
}

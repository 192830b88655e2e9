// Stand-in base library: the window tree (two roots made at start-up, every
// other window below one of them), window records and rectangles, enabled
// and visible state, destruction, caret, pointer trap, focus, menu-item
// states and window colour sets.
//
// Destruction runs hooks that may destroy windows or class objects again.  It
// works on handles only and re-finds every window after each hook; windows
// being destroyed are marked dying (a second destroy of them does nothing) and
// are freed only at the end, so no hook ever runs on freed memory.
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

static const NuqRect kNoClip = {-32768, -32768, 32767, 32767};

SimWin* sim_win_find(uint32_t win) {
  SimState& s = sim();
  auto it = s.wins.find(win);
  if (it == s.wins.end()) return nullptr;
  s.last_win = win;
  s.last_win_ptr = it->second;
  return it->second;
}

static int16_t span(int16_t a, int16_t b) {
  int32_t d = static_cast<int32_t>(b) - a;
  return static_cast<int16_t>(d > 0 ? d : 0);
}

static void set_outer(SimWin* w, const NuqRect& r) {
  w->rec.outer = r;
  w->rec.client = NuqRect{0, 0, span(r.top, r.bottom), span(r.left, r.right)};
}

// A new window record with its default state; gives its handle.  Counting the
// allocation for fault injection is the caller's business.
static uint32_t new_window(int32_t type, const NuqRect& rect, int32_t style, uint32_t parent,
                           uint32_t flags, NuqWinHandler handler, int32_t app_data) {
  SimState& s = sim();
  SimWin* w = new SimWin();
  uint32_t h = s.next_win++;
  std::memset(&w->rec, 0, sizeof w->rec);
  w->rec.type = type;
  w->rec.flags = flags;
  w->rec.self = h;
  w->rec.style = static_cast<uint32_t>(style);
  w->rec.parent = parent;
  set_outer(w, rect);
  w->rec.kind = 0;
  w->rec.app_data = app_data;
  w->handler = handler;
  w->visible = true;
  w->enabled = true;
  w->dying = false;
  w->surf_w = w->surf_h = 0;
  w->surf_ready = false;
  nuqv_app_get_default_ctools(&w->tools);
  w->font = sim_font_new(SimFont());
  w->has_clip = false;
  w->clip = kNoClip;
  w->caret = 0;
  w->caret_visible = false;
  w->caret_above = 0;
  w->caret_below = 0;
  s.wins[h] = w;
  if (parent != 0) {
    SimWin* p = sim_win(parent);
    if (p != nullptr) p->children.push_back(h);
  }
  return h;
}

uint32_t sim_make_root(int16_t size) {
  return new_window(0, NuqRect{0, 0, size, size}, 0, 0, 0, nullptr, 0);
}

static bool is_root(uint32_t win) {
  SimState& s = sim();
  return win == s.root1 || win == s.root2;
}

// Frees a window's record and everything it owns.  Its class objects must be
// gone already (or are dropped here without their hooks).
static void free_window(uint32_t win) {
  SimState& s = sim();
  SimWin* w = sim_win(win);
  if (w == nullptr) return;
  for (uint32_t c : w->cxos) {
    auto it = s.cxos.find(c);
    if (it != s.cxos.end()) {
      delete it->second;
      s.cxos.erase(it);
    }
  }
  if (s.focus == win) s.focus = 0;
  if (s.trapped == win) s.trapped = 0;
  SimWin* p = sim_win(w->rec.parent);
  if (p != nullptr) {
    for (size_t i = 0; i < p->children.size(); ++i) {
      if (p->children[i] == win) {
        p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  // Children left (created under a dying window) lose their parent link.
  for (uint32_t c : w->children) {
    SimWin* cw = sim_win(c);
    if (cw != nullptr) cw->rec.parent = 0;
  }
  std::free(w->rec.colors);
  sim_destroy_window_fonts(w);
  s.wins.erase(win);
  if (s.last_win == win) s.last_win = 0;
  delete w;
}

// The window and its descendants that are not already dying, the window
// first, then depth-first in creation order.
static void collect_subtree(uint32_t win, std::vector<uint32_t>* out) {
  SimWin* w = sim_win(win);
  if (w == nullptr || w->dying) return;
  out->push_back(win);
  std::vector<uint32_t> kids = w->children;
  for (uint32_t c : kids) collect_subtree(c, out);
}

// Destroys the window's class objects, the most recent first.  Hooks may
// attach new ones while this runs; after a bounded number of rounds any left
// are dropped by free_window without their hooks.
static void destroy_window_cxos(uint32_t win) {
  for (int round = 0; round < 8; ++round) {
    SimWin* w = sim_win(win);
    if (w == nullptr) return;
    std::vector<uint32_t> list;
    for (uint32_t c : w->cxos) {
      auto it = sim().cxos.find(c);
      if (it != sim().cxos.end() && !it->second->dying) list.push_back(c);
    }
    if (list.empty()) return;
    for (size_t i = list.size(); i-- > 0;) nuqv_cxo_destroy(list[i]);
  }
}

extern "C" {

uint32_t nuqk_win_create(int32_t type, const NuqRect* rect, const char* title, int32_t style,
                         uint32_t parent, uint32_t flags, int32_t layer, NuqWinHandler handler,
                         int32_t app_data) {
  (void)title;  // nothing shows titles here
  (void)layer;
  SimState& s = sim();
  if (rect == nullptr) return 0;
  if (parent == 0) parent = s.root1;
  if (sim_win(parent) == nullptr) return 0;
  if (!sim_alloc_ok()) return 0;
  return new_window(type, *rect, style, parent, flags, handler, app_data);
}

// Roots are not destroyed.  The steps: the destroy event (type 1) to the
// window and to each descendant; then each of those windows' class objects
// get their destroy event and go; then the windows are freed, children before
// parents.
void nuqk_vobj_destroy(uint32_t win) {
  if (is_root(win)) return;
  std::vector<uint32_t> list;
  collect_subtree(win, &list);
  if (list.empty()) return;
  for (uint32_t h : list) sim_win(h)->dying = true;
  for (uint32_t h : list) {
    if (sim_win(h) == nullptr) continue;
    NuqEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = NUQ_EV_DESTROY;
    nuqk_win_dispatch_event(h, &ev);
  }
  for (uint32_t h : list) destroy_window_cxos(h);
  for (size_t i = list.size(); i-- > 0;) {
    SimWin* w = sim_win(list[i]);
    if (w == nullptr) continue;
    // Windows created under it by a hook go the ordinary way first.
    std::vector<uint32_t> late;
    for (uint32_t c : w->children) {
      SimWin* cw = sim_win(c);
      if (cw != nullptr && !cw->dying) late.push_back(c);
    }
    for (uint32_t c : late) nuqk_vobj_destroy(c);
    free_window(list[i]);
  }
}

// The surface is resized with the window: content is kept where it still
// fits, new area is white.
void nuqk_vobj_move(uint32_t win, const NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (w == nullptr || rect == nullptr) return;
  if (!w->surf_ready) {
    set_outer(w, *rect);
    return;
  }
  std::vector<uint32_t> old;
  old.swap(w->pixels);
  int32_t ow = w->surf_w, oh = w->surf_h;
  set_outer(w, *rect);
  w->surf_ready = false;
  sim_ensure_surface(w);
  for (int32_t v = 0; v < oh && v < w->surf_h; ++v) {
    for (int32_t h = 0; h < ow && h < w->surf_w; ++h) {
      w->pixels[static_cast<size_t>(v) * w->surf_w + h] = old[static_cast<size_t>(v) * ow + h];
    }
  }
  // As a window system exposes what a window gains, the new strips on the
  // right and at the bottom are left to the next paint.
  const NuqRect c = w->rec.client;
  if (c.right > ow) {
    sim_expose(w, NuqRect{0, static_cast<int16_t>(ow), c.bottom, c.right});
  }
  if (c.bottom > oh) {
    sim_expose(w, NuqRect{static_cast<int16_t>(oh), 0, c.bottom, c.right});
  }
}

NuqRect* nuqk_vobj_get_client_rect(uint32_t win, NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (w == nullptr || rect == nullptr) return nullptr;
  *rect = w->rec.client;
  return rect;
}

NuqRect* nuqk_vobj_get_outer_rect(uint32_t win, NuqRect* rect) {
  SimWin* w = sim_win(win);
  if (w == nullptr || rect == nullptr) return nullptr;
  *rect = w->rec.outer;
  return rect;
}

NuqWinRecord* nuqk_vobj_get_record(uint32_t win) {
  SimWin* w = sim_win(win);
  return w != nullptr ? &w->rec : nullptr;
}

// Offset of a window's client origin from the top-left of its tree: the sum
// of the outer offsets of it and its ancestors.  Window 0 is that origin.
static void tree_offset(uint32_t win, int32_t* dv, int32_t* dh) {
  *dv = *dh = 0;
  for (int depth = 0; depth < 1000; ++depth) {  // guards a corrupt parent link
    SimWin* w = sim_win(win);
    if (w == nullptr) return;
    *dv += w->rec.outer.top;
    *dh += w->rec.outer.left;
    win = w->rec.parent;
  }
}

void nuqk_vobj_translate_points(uint32_t from, uint32_t to, NuqPoint* points, int32_t n) {
  if (points == nullptr) return;
  int32_t fv, fh, tv, th;
  tree_offset(from, &fv, &fh);
  tree_offset(to, &tv, &th);
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = nuq_point_v(points[i]) + fv - tv;
    int32_t h = nuq_point_h(points[i]) + fh - th;
    points[i] = nuq_point(static_cast<int16_t>(v), static_cast<int16_t>(h));
  }
}

// Units 1 are average characters of the default font (7 pixels) across and
// lines (15 pixels: ascent, descent and leading) down; any other units are
// taken as pixels.  Results wrap in 16 bits.
void nuqk_rect_to_pixels(NuqRect* rect, int32_t units) {
  if (rect == nullptr || units != 1) return;
  rect->top = static_cast<int16_t>(rect->top * 15);
  rect->bottom = static_cast<int16_t>(rect->bottom * 15);
  rect->left = static_cast<int16_t>(rect->left * 7);
  rect->right = static_cast<int16_t>(rect->right * 7);
}

void nuqv_rect_offset(NuqRect* rect, int16_t dh, int16_t dv) {
  if (rect == nullptr) return;
  rect->top = static_cast<int16_t>(rect->top + dv);
  rect->bottom = static_cast<int16_t>(rect->bottom + dv);
  rect->left = static_cast<int16_t>(rect->left + dh);
  rect->right = static_cast<int16_t>(rect->right + dh);
}

uint16_t nuqv_rect_has_point(const NuqRect* rect, NuqPoint point) {
  if (rect == nullptr) return 0;
  int16_t v = nuq_point_v(point), h = nuq_point_h(point);
  return (rect->top <= v && v < rect->bottom && rect->left <= h && h < rect->right) ? 1 : 0;
}

uint32_t nuqk_vobj_get_flags(uint32_t win) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return 0;
  return w->rec.flags | (w->visible ? 0u : 0x10u) | (w->enabled ? 0u : 0x20u);
}

void nuqk_vobj_set_enabled(uint32_t win, int32_t enabled) {
  SimWin* w = sim_win(win);
  if (w != nullptr) w->enabled = enabled != 0;
}

void nuqk_vobj_set_visible(uint32_t win, int32_t visible) {
  SimWin* w = sim_win(win);
  if (w != nullptr) w->visible = visible != 0;
}

void nuqs_win_set_kind(uint32_t win, int32_t kind) {
  SimWin* w = sim_win(win);
  if (w != nullptr) w->rec.kind = kind;
}

int nuqs_win_live(void) {
  SimState& s = sim();
  return static_cast<int>(s.wins.size()) - 2;
}

int nuqs_win_list(uint32_t* out, int max) {
  SimState& s = sim();
  int n = 0;
  for (const auto& entry : s.wins) {  // handles only grow: key order is creation order
    if (out != nullptr && n < max) out[n] = entry.first;
    ++n;
  }
  return n;
}

/* ---- Caret, pointer, focus ----------------------------------------------- */

void nuqk_win_set_caret_pos(uint32_t win, NuqPoint point) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return;
  w->caret = point;
  // The bar is as high as a line of the font in use: its leading and ascent
  // above the point, its descent below.
  const SimFont& f = sim_win_font(w);
  w->caret_above = static_cast<int16_t>(f.leading + f.ascent);
  w->caret_below = f.descent;
}

void nuqk_win_set_caret_visible(uint32_t win, int32_t visible) {
  SimWin* w = sim_win(win);
  if (w != nullptr) w->caret_visible = visible != 0;
}

int nuqs_caret(uint32_t win, int16_t* v, int16_t* h) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return 0;
  if (v != nullptr) *v = nuq_point_v(w->caret);
  if (h != nullptr) *h = nuq_point_h(w->caret);
  return w->caret_visible ? 1 : 0;
}

int nuqs_caret_shown(uint32_t win, int16_t* v, int16_t* h) {
  SimWin* w = sim_win(win);
  if (w == nullptr || sim().focus != win) return 0;
  return nuqs_caret(win, v, h);
}

void nuqk_win_trap_pointer(uint32_t win) {
  if (sim_win(win) != nullptr) sim().trapped = win;
}

void nuqk_win_release_pointer(void) {
  sim().trapped = 0;
}

uint32_t nuqs_trapped(void) {
  return sim().trapped;
}

uint32_t nuqk_scr_get_focus_vobj(void) {
  return sim().focus;
}

// Focus moves first, then the window losing it hears of it, then the window
// gaining it -- unless a hook of the first moved the focus elsewhere, in which
// case that later move told its own windows and nothing more is sent here.
// An unknown window (other than 0, which clears the focus) is ignored.
void nuqk_scr_set_focus_vobj(uint32_t win) {
  SimState& s = sim();
  if (win != 0 && sim_win(win) == nullptr) return;
  uint32_t old = s.focus;
  if (old == win) return;
  s.focus = win;
  NuqEvent ev;
  std::memset(&ev, 0, sizeof ev);
  NuqFocusEvent* fe = reinterpret_cast<NuqFocusEvent*>(&ev);
  if (old != 0 && sim_win(old) != nullptr) {
    fe->type = NUQ_EV_FOCUS;
    fe->gained = 0;
    nuqk_win_dispatch_event(old, &ev);
  }
  if (win != 0 && s.focus == win && sim_win(win) != nullptr) {
    std::memset(&ev, 0, sizeof ev);
    fe->type = NUQ_EV_FOCUS;
    fe->gained = 1;
    nuqk_win_dispatch_event(win, &ev);
  }
}

/* ---- Menus --------------------------------------------------------------- */

void nuqk_menu_set_item_enabled(uint32_t win, int16_t tag, int32_t enabled) {
  SimWin* w = sim_win(win);
  if (w != nullptr) w->menu[tag] = enabled != 0 ? 1 : 0;
}

int nuqs_menu_item(uint32_t win, int16_t tag) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return -1;
  auto it = w->menu.find(tag);
  return it == w->menu.end() ? -1 : it->second;
}

/* ---- Colour sets --------------------------------------------------------- */

static int32_t set_length(const NuqColorPair* set) {
  int32_t n = 0;
  if (set != nullptr) {
    while (set[n].component != 0) ++n;
  }
  return n;
}

void nuqs_win_set_colors(uint32_t win, const int32_t* pairs) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return;
  std::free(w->rec.colors);
  w->rec.colors = nullptr;
  w->rec.color_mask = 0;
  if (pairs == nullptr) return;
  int32_t n = 0;
  while (pairs[2 * n] != 0) ++n;
  NuqColorPair* set =
      static_cast<NuqColorPair*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(NuqColorPair)));
  if (set == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    set[i].component = pairs[2 * i];
    set[i].color = static_cast<uint32_t>(pairs[2 * i + 1]);
    w->rec.color_mask |= static_cast<uint32_t>(pairs[2 * i]);
  }
  w->rec.colors = set;
}

// A fresh copy (terminating pair included) from nuqv_mem_zalloc, so it counts
// as an allocation and may be made to fail.
NuqColorPair* nuqk_win_get_ctl_colors(uint32_t win) {
  SimWin* w = sim_win(win);
  if (w == nullptr || w->rec.colors == nullptr) return nullptr;
  int32_t n = set_length(w->rec.colors);
  NuqColorPair* copy = static_cast<NuqColorPair*>(
      nuqv_mem_zalloc((static_cast<size_t>(n) + 1) * sizeof(NuqColorPair)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, w->rec.colors, (static_cast<size_t>(n) + 1) * sizeof(NuqColorPair));
  return copy;
}

// Merges `set` into the window's colour set: a component already there takes
// the new colour, a new one is appended.  A window without a set gets one even
// when `set` is 0 or empty (then an empty set), so that afterwards the window
// always has a set of its own.  The merge is internal and not subject to fault
// injection; should the heap itself fail, the old set is kept unchanged.
void nuqv_color_modify_set(uint32_t win, const NuqColorPair* set, int32_t value) {
  (void)value;
  SimWin* w = sim_win(win);
  if (w == nullptr) return;
  int32_t have = set_length(w->rec.colors), add = set_length(set);
  NuqColorPair* merged = static_cast<NuqColorPair*>(
      std::calloc(static_cast<size_t>(have + add) + 1, sizeof(NuqColorPair)));
  if (merged == nullptr) return;
  if (have > 0)
    std::memcpy(merged, w->rec.colors, static_cast<size_t>(have) * sizeof(NuqColorPair));
  int32_t n = have;
  for (int32_t i = 0; i < add; ++i) {
    int32_t j = 0;
    while (j < n && merged[j].component != set[i].component) ++j;
    if (j == n) merged[n++].component = set[i].component;
    merged[j].color = set[i].color;
    w->rec.color_mask |= static_cast<uint32_t>(set[i].component);
  }
  std::free(w->rec.colors);
  w->rec.colors = merged;
}

}  // extern "C"

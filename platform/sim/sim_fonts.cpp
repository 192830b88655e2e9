// Stand-in base library: font objects.  Synthetic fonts have exact metrics (a
// fixed advance, optionally a per-character advance table) and draw their
// glyphs as solid boxes; a font loaded with nuqs_font_load or
// nuqs_font_load_name takes its metrics and glyphs from a FreeType face when
// the stand-in is built with FreeType (sim_faces.cpp).  Resource fonts are
// private copies that nuqv_res_get_font hands out as new font objects.
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

static const SimFont kDefaultFont;

SimFont* sim_font_find(uint32_t font) {
  SimState& s = sim();
  auto it = s.fonts.find(font);
  if (it == s.fonts.end()) return nullptr;
  s.last_font = font;
  s.last_font_ptr = it->second;
  return it->second;
}

uint32_t sim_font_new(const SimFont& src) {
  SimState& s = sim();
  uint32_t h = s.next_font++;
  s.fonts[h] = new SimFont(src);
  return h;
}

void sim_font_free(uint32_t font) {
  SimState& s = sim();
  auto it = s.fonts.find(font);
  if (it == s.fonts.end()) return;
  delete it->second;
  s.fonts.erase(it);
  if (s.last_font == font) s.last_font = 0;
}

const SimFont& sim_win_font(const SimWin* w) {
  const SimFont* f = w != nullptr ? sim_font(w->font) : nullptr;
  return f != nullptr ? *f : kDefaultFont;
}

// The window owns its drawing font and its record's own font.
void sim_destroy_window_fonts(SimWin* w) {
  sim_font_free(w->font);
  w->font = 0;
  sim_font_free(w->rec.font);
  w->rec.font = 0;
}

// A synthetic font's table covers 16-bit characters: one beyond takes the
// entry of U+FFFD.
int32_t sim_char_advance(const SimFont& font, int32_t cp) {
  if (font.face) return sim_ft_char_advance(font, cp);
  if (cp > 0xFFFF) cp = 0xFFFD;
  if (cp >= 0 && !font.widths.empty() && font.widths[static_cast<size_t>(cp)] >= 0) {
    return font.widths[static_cast<size_t>(cp)];
  }
  return font.advance;
}

extern "C" {

uint32_t nuqv_font_create(void) {
  sim();
  if (!sim_alloc_ok()) return 0;
  return sim_font_new(SimFont());
}

uint32_t nuqs_font_create_fixed(int16_t advance, int16_t leading, int16_t ascent, int16_t descent) {
  sim();
  if (!sim_alloc_ok()) return 0;
  SimFont f;
  f.advance = advance;
  f.leading = leading;
  f.ascent = ascent;
  f.descent = descent;
  return sim_font_new(f);
}

void nuqs_font_set_char_width(uint32_t font, uint16_t wc, int16_t advance) {
  SimFont* f = sim_font(font);
  if (f == nullptr) return;
  if (f->widths.empty()) f->widths.assign(65536, -1);
  f->widths[wc] = advance;
}

int32_t nuqs_font_char_advance(uint32_t font, const char* s, int32_t* len) {
  int32_t l = 0, adv = 0;
  if (s != nullptr) {
    const SimFont* f = sim_font(font);
    adv = sim_char_advance(f != nullptr ? *f : kDefaultFont, sim_decode(s, &l));
  }
  if (len != nullptr) *len = l;
  return adv;
}

// Synthetic fonts have no separate size and style: any of the groups 0x01 to
// 0x08 copies the whole face with its metrics.
void nuqv_font_copy(uint32_t dst, uint32_t src, uint32_t mask) {
  SimFont* d = sim_font(dst);
  SimFont* s = sim_font(src);
  if (d == nullptr || s == nullptr || d == s) return;
  if ((mask & 0x0F) != 0) {
    d->advance = s->advance;
    d->leading = s->leading;
    d->ascent = s->ascent;
    d->descent = s->descent;
    d->face = s->face;
    d->fallback = s->fallback;
  }
  if ((mask & 0x10) != 0) d->widths = s->widths;
  if ((mask & 0x20) != 0) d->win = s->win;
}

void nuqs_font_set_fallback(uint32_t font, int on) {
  SimFont* f = sim_font(font);
  if (f != nullptr) f->fallback = on != 0;
}

void nuqv_font_set_win(uint32_t font, uint32_t win) {
  SimFont* f = sim_font(font);
  if (f != nullptr) f->win = win;
}

uint16_t nuqv_font_is_valid(uint32_t font) {
  return sim_font(font) != nullptr ? 1 : 0;
}

void nuqv_font_destroy(uint32_t font) {
  sim_font_free(font);
}

// Out-values of an invalid font are 0.
void nuqk_font_get_metrics(uint32_t font, int32_t* leading, int32_t* ascent, int32_t* descent) {
  SimFont* f = sim_font(font);
  if (leading != nullptr) *leading = f != nullptr ? f->leading : 0;
  if (ascent != nullptr) *ascent = f != nullptr ? f->ascent : 0;
  if (descent != nullptr) *descent = f != nullptr ? f->descent : 0;
}

// Registering again under the same id replaces the earlier font.
int nuqs_res_add_font(int32_t id, uint32_t font) {
  SimFont* f = sim_font(font);
  if (f == nullptr) return 0;
  sim().res_fonts[id] = *f;
  return 1;
}

uint32_t nuqv_res_get_font(int32_t id) {
  SimState& s = sim();
  auto it = s.res_fonts.find(id);
  if (it == s.res_fonts.end()) return 0;
  if (!sim_alloc_ok()) return 0;
  return sim_font_new(it->second);
}

int nuqs_font_live(void) {
  return static_cast<int>(sim().fonts.size());
}

/* ---- Window fonts ---------------------------------------------------------- */

uint32_t nuqk_dwin_get_font(uint32_t win, int32_t copy) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return 0;
  if (copy == 0) {
    // The window's own object; should a caller have destroyed it, the window
    // gets a fresh default one rather than handing out a dead handle.
    if (sim_font(w->font) == nullptr) w->font = sim_font_new(SimFont());
    return w->font;
  }
  if (!sim_alloc_ok()) return 0;
  return sim_font_new(sim_win_font(w));
}

uint32_t nuqs_win_draw_font(uint32_t win) {
  SimWin* w = sim_win(win);
  return w != nullptr ? w->font : 0;
}

// The window keeps a copy (its font object stays the same handle), so the
// caller may destroy its own.  An invalid font changes nothing.
void nuqv_dwin_set_font(uint32_t win, uint32_t font) {
  SimWin* w = sim_win(win);
  SimFont* f = sim_font(font);
  if (w == nullptr || f == nullptr) return;
  SimFont* own = sim_font(w->font);
  if (own == nullptr) {
    w->font = sim_font_new(*f);
  } else if (own != f) {
    *own = *f;
  }
}

}  // extern "C"

// Stand-in base library: font objects.  Synthetic fonts have exact metrics (a
// fixed advance, optionally a per-character advance table) and draw their
// glyphs as solid boxes; a font loaded with nuqs_font_load takes its metrics
// and anti-aliased glyphs from a FreeType face when the stand-in is built
// with FreeType.  Resource fonts are private copies that nuqv_res_get_font
// hands out as new font objects.
#include <cstring>

#include "sim_internal.h"

#ifdef NUQS_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

static const SimFont kDefaultFont;

SimFont* sim_font(uint32_t font) {
  SimState& s = sim();
  auto it = s.fonts.find(font);
  return it == s.fonts.end() ? nullptr : it->second;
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

int32_t sim_char_advance(const SimFont& font, int32_t cp) {
  if (cp > 0xFFFF) cp = 0xFFFD;
  if (font.face > 0 && cp >= 0) return sim_ft_advance(font, static_cast<uint16_t>(cp));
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
  }
  if ((mask & 0x10) != 0) d->widths = s->widths;
  if ((mask & 0x20) != 0) d->win = s->win;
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

/* ---- FreeType faces ---------------------------------------------------------- */

#ifdef NUQS_HAVE_FREETYPE

struct SimFace {
  FT_Face face;
  std::map<uint16_t, int32_t> advances;
};

static FT_Library g_ft = nullptr;
// Kept for the life of the process (never destroyed, so they stay reachable
// for as long as any font may name them).
static std::vector<SimFace*>* g_faces = nullptr;

static SimFace* face_of(const SimFont& font) {
  if (g_faces == nullptr || font.face <= 0 || static_cast<size_t>(font.face) > g_faces->size()) {
    return nullptr;
  }
  return (*g_faces)[static_cast<size_t>(font.face) - 1];
}

int32_t sim_ft_advance(const SimFont& font, uint16_t wc) {
  SimFace* f = face_of(font);
  if (f == nullptr) return font.advance;
  auto it = f->advances.find(wc);
  if (it != f->advances.end()) return it->second;
  int32_t adv = font.advance;
  if (FT_Load_Char(f->face, wc, FT_LOAD_DEFAULT) == 0) {
    adv = static_cast<int32_t>((f->face->glyph->advance.x + 32) >> 6);
  }
  f->advances[wc] = adv;
  return adv;
}

// Coverage is blended over what the surface already holds (the cell's
// background when drawing opaque text), within the clip.
int32_t sim_ft_draw_char(SimWin* w, const SimFont& font, uint16_t wc, int32_t x, int32_t y) {
  SimFace* f = face_of(font);
  if (f == nullptr) return font.advance;
  int32_t adv = sim_ft_advance(font, wc);
  if (FT_Load_Char(f->face, wc, FT_LOAD_RENDER) != 0) return adv;
  FT_GlyphSlot g = f->face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return adv;
  int32_t top, left, bottom, right;
  sim_draw_bounds(w, &top, &left, &bottom, &right);
  uint32_t fore = w->tools.fore_color & 0xFFFFFF;
  for (uint32_t r = 0; r < bm.rows; ++r) {
    int64_t v = static_cast<int64_t>(y) - g->bitmap_top + r;
    if (v < top || v >= bottom) continue;
    for (uint32_t c = 0; c < bm.width; ++c) {
      int64_t h = static_cast<int64_t>(x) + g->bitmap_left + c;
      if (h < left || h >= right) continue;
      uint32_t a = bm.buffer[static_cast<std::ptrdiff_t>(r) * bm.pitch + c];
      if (a == 0 || !sim_paint_allows(w, static_cast<int32_t>(v), static_cast<int32_t>(h)))
        continue;
      uint32_t& px = w->pixels[static_cast<size_t>(v) * w->surf_w + h];
      uint32_t out = 0;
      for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t bc = (px >> sh) & 0xFF, fc = (fore >> sh) & 0xFF;
        out |= ((bc * (255 - a) + fc * a + 127) / 255) << sh;
      }
      px = out;
    }
  }
  return adv;
}

extern "C" uint32_t nuqs_font_load(const char* path, int16_t pixel_size) {
  sim();
  if (path == nullptr || pixel_size <= 0) return 0;
  if (g_ft == nullptr && FT_Init_FreeType(&g_ft) != 0) {
    g_ft = nullptr;
    return 0;
  }
  FT_Face face;
  if (FT_New_Face(g_ft, path, 0, &face) != 0) return 0;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    FT_Done_Face(face);
    return 0;
  }
  SimFace* sf = new SimFace();
  sf->face = face;
  if (g_faces == nullptr) g_faces = new std::vector<SimFace*>();
  g_faces->push_back(sf);
  SimFont f;
  const FT_Size_Metrics& m = face->size->metrics;
  f.ascent = static_cast<int16_t>((m.ascender + 63) >> 6);
  f.descent = static_cast<int16_t>((-m.descender + 63) >> 6);
  int32_t height = static_cast<int32_t>((m.height + 63) >> 6);
  int32_t leading = height - f.ascent - f.descent;
  f.leading = static_cast<int16_t>(leading > 0 ? leading : 0);
  f.face = static_cast<int32_t>(g_faces->size());
  f.advance = static_cast<int16_t>(pixel_size / 2 > 0 ? pixel_size / 2 : 1);
  f.advance = static_cast<int16_t>(sim_ft_advance(f, 'n'));
  return sim_font_new(f);
}

#else  // no FreeType: only synthetic fonts

int32_t sim_ft_advance(const SimFont& font, uint16_t wc) {
  (void)wc;
  return font.advance;
}

int32_t sim_ft_draw_char(SimWin* w, const SimFont& font, uint16_t wc, int32_t x, int32_t y) {
  (void)w;
  (void)wc;
  (void)x;
  (void)y;
  return font.advance;
}

extern "C" uint32_t nuqs_font_load(const char* path, int16_t pixel_size) {
  (void)path;
  (void)pixel_size;
  return 0;
}

#endif

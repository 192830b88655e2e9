// Stand-in base library: font objects.  Synthetic fonts have exact metrics (a
// fixed advance, optionally a per-character advance table) and draw their
// glyphs as solid boxes; a font loaded with nuqs_font_load takes its metrics
// and anti-aliased glyphs from a FreeType face when the stand-in is built
// with FreeType: advances come from a flat table per face, and each glyph is
// rendered once into a cached coverage mask that painting blends.  Resource
// fonts are private copies that nuqv_res_get_font hands out as new font
// objects.
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

#ifdef NUQS_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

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

int32_t sim_char_advance(const SimFont& font, int32_t cp) {
  if (cp > 0xFFFF) cp = 0xFFFD;
  if (font.face && cp >= 0) return sim_ft_advance(font, static_cast<uint16_t>(cp));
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

/* ---- FreeType faces ---------------------------------------------------------- */

#ifdef NUQS_HAVE_FREETYPE

// A rendered glyph: its 8-bit coverage mask (width * rows bytes, row by row,
// following the header) and where it sits from the pen origin.
struct SimGlyph {
  int32_t left, top;  // FreeType's bitmap_left and bitmap_top
  uint32_t width, rows;
};

static uint8_t* mask_of(SimGlyph* g) {
  return reinterpret_cast<uint8_t*>(g + 1);
}

// Advances and glyphs of 256 consecutive code points.
struct SimFacePage {
  int32_t advance[256];  // -1: not asked yet (the first page is filled at load)
  SimGlyph* glyph[256];  // 0 with rendered set: the glyph draws nothing
  uint8_t rendered[256];
};

// The glyph cache holds at most this many bytes of masks per face; reaching
// it empties the cache, which then fills again with the glyphs in use.
constexpr size_t kMaxGlyphBytes = 1u << 20;

struct SimFace {
  FT_Face ft;
  int32_t refs;
  int32_t fallback_advance;  // when FreeType cannot load a character
  size_t glyph_bytes;
  SimFacePage first;        // code points 0..255
  SimFacePage* pages[256];  // the other pages, made on first use (pages[0] unused)
};

static FT_Library g_ft = nullptr;

void sim_face_retain(SimFace* face) {
  face->refs += 1;
}

static void drop_glyphs(SimFace* f) {
  for (int p = 0; p < 256; ++p) {
    SimFacePage* page = p == 0 ? &f->first : f->pages[p];
    if (page == nullptr) continue;
    for (int i = 0; i < 256; ++i) {
      std::free(page->glyph[i]);
      page->glyph[i] = nullptr;
      page->rendered[i] = 0;
    }
  }
  f->glyph_bytes = 0;
}

void sim_face_release(SimFace* face) {
  if (--face->refs > 0) return;
  drop_glyphs(face);
  for (SimFacePage* page : face->pages) std::free(page);
  FT_Done_Face(face->ft);
  std::free(face);
}

// The page of wc, made (with its advances unknown) when missing; 0 when it
// cannot be allocated.
static SimFacePage* page_of(SimFace* f, uint16_t wc) {
  uint32_t p = wc >> 8;
  if (p == 0) return &f->first;
  if (f->pages[p] != nullptr) return f->pages[p];
  if (!sim_glyph_alloc_ok()) return nullptr;
  SimFacePage* page = static_cast<SimFacePage*>(std::calloc(1, sizeof(SimFacePage)));
  if (page == nullptr) return nullptr;
  for (int32_t& a : page->advance) a = -1;
  f->pages[p] = page;
  return page;
}

static int32_t ask_advance(SimFace* f, uint16_t wc) {
  if (FT_Load_Char(f->ft, wc, FT_LOAD_DEFAULT) != 0) return f->fallback_advance;
  return static_cast<int32_t>((f->ft->glyph->advance.x + 32) >> 6);
}

int32_t sim_ft_advance(const SimFont& font, uint16_t wc) {
  SimFace* f = font.face.get();
  if (f == nullptr) return font.advance;
  if (wc < 256 && f->first.advance[wc] >= 0) return f->first.advance[wc];
  SimFacePage* page = page_of(f, wc);
  if (page == nullptr) return ask_advance(f, wc);  // no table for this page: ask every time
  int32_t& adv = page->advance[wc & 0xFF];
  if (adv < 0) adv = ask_advance(f, wc);
  return adv;
}

const int32_t* sim_face_ascii(const SimFace* face) {
  return face != nullptr ? face->first.advance : nullptr;
}

// One channel-wise blend of fore over back at coverage a (0..255).
static uint32_t blend(uint32_t back, uint32_t fore, uint32_t a) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    uint32_t bc = (back >> sh) & 0xFF, fc = (fore >> sh) & 0xFF;
    out |= ((bc * (255 - a) + fc * a + 127) / 255) << sh;
  }
  return out;
}

struct Blend {
  uint32_t fore, back;
  uint32_t out[256];  // blend(back, fore, a) for every a
};

// The table of the last colour pair asked for, made again when they change.
static const Blend* blend_table(uint32_t fore, uint32_t back) {
  static Blend table;
  static bool made = false;
  if (!made || table.fore != fore || table.back != back) {
    table.fore = fore;
    table.back = back;
    for (uint32_t a = 0; a < 256; ++a) table.out[a] = blend(back, fore, a);
    made = true;
  }
  return &table;
}

// Blends a coverage mask over what the surface already holds (the cell's
// background when drawing opaque text), within the clip and, during a paint
// pass, within the region being painted; each pixel is blended at most once.
static void blend_mask(SimWin* w, const uint8_t* mask, uint32_t width, uint32_t rows, int32_t pitch,
                       int64_t x0, int64_t y0) {
  int32_t top, left, bottom, right;
  sim_draw_bounds(w, &top, &left, &bottom, &right);
  int64_t r0 = top - y0 > 0 ? top - y0 : 0, r1 = bottom - y0 < rows ? bottom - y0 : rows;
  int64_t c0 = left - x0 > 0 ? left - x0 : 0, c1 = right - x0 < width ? right - x0 : width;
  if (r0 >= r1 || c0 >= c1) return;
  // Outside a paint pass, or with the glyph inside one rectangle of the
  // region, no pixel needs its own test.
  bool check = w->painting;
  for (const NuqRect& r : w->paint_region) {
    if (!check) break;
    check = !(y0 + r0 >= r.top && y0 + r1 <= r.bottom && x0 + c0 >= r.left && x0 + c1 <= r.right);
  }
  uint32_t fore = w->tools.fore_color & 0xFFFFFF;
  // Opaque text blends over its own background almost everywhere: those
  // pixels take their colour from a table of the 256 coverages.
  const Blend* table =
      w->tools.opaque != 0 ? blend_table(fore, w->tools.back_color & 0xFFFFFF) : nullptr;
  for (int64_t r = r0; r < r1; ++r) {
    int64_t v = y0 + r;
    const uint8_t* line = mask + r * pitch;
    uint32_t* row = &w->pixels[static_cast<size_t>(v) * static_cast<size_t>(w->surf_w)];
    for (int64_t c = c0; c < c1; ++c) {
      uint32_t a = line[c];
      if (a == 0) continue;
      int64_t h = x0 + c;
      if (check && !sim_paint_allows(w, static_cast<int32_t>(v), static_cast<int32_t>(h))) continue;
      uint32_t px = row[h];
      if (a == 255)
        row[h] = fore;  // what the blend gives at full coverage
      else
        row[h] = table != nullptr && px == table->back ? table->out[a] : blend(px, fore, a);
    }
  }
}

// The cached glyph of wc, rendered and cached on first use.  *cached is false
// when the glyph could not be cached (no memory): the caller then renders it
// directly.  A glyph that draws nothing is cached as 0.
static SimGlyph* cached_glyph(SimFace* f, uint16_t wc, bool* cached) {
  *cached = false;
  SimFacePage* page = page_of(f, wc);
  if (page == nullptr) return nullptr;
  uint32_t i = wc & 0xFF;
  if (page->rendered[i] != 0) {
    *cached = true;
    return page->glyph[i];
  }
  if (FT_Load_Char(f->ft, wc, FT_LOAD_RENDER) != 0) {
    page->rendered[i] = 1;  // a character FreeType cannot load draws nothing
    *cached = true;
    return nullptr;
  }
  FT_GlyphSlot slot = f->ft->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) {
    page->rendered[i] = 1;
    *cached = true;
    return nullptr;
  }
  size_t bytes = sizeof(SimGlyph) + static_cast<size_t>(bm.width) * bm.rows;
  if (f->glyph_bytes + bytes > kMaxGlyphBytes) {
    drop_glyphs(f);  // pages and advances stay; only the masks go
  }
  if (!sim_glyph_alloc_ok()) return nullptr;
  SimGlyph* g = static_cast<SimGlyph*>(std::malloc(bytes));
  if (g == nullptr) return nullptr;
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->width = bm.width;
  g->rows = bm.rows;
  for (uint32_t r = 0; r < bm.rows; ++r) {
    std::memcpy(mask_of(g) + static_cast<size_t>(r) * bm.width,
                bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch, bm.width);
  }
  page->glyph[i] = g;
  page->rendered[i] = 1;
  f->glyph_bytes += bytes;
  *cached = true;
  return g;
}

// Draws a glyph from the cache; when it cannot be cached, renders it with
// FreeType and blends that bitmap the same way, so the pixels are the same.
int32_t sim_ft_draw_char(SimWin* w, const SimFont& font, uint16_t wc, int32_t x, int32_t y) {
  SimFace* f = font.face.get();
  if (f == nullptr) return font.advance;
  int32_t adv = sim_ft_advance(font, wc);
  bool cached;
  SimGlyph* g = cached_glyph(f, wc, &cached);
  if (cached) {
    if (g != nullptr) {
      blend_mask(w, mask_of(g), g->width, g->rows, static_cast<int32_t>(g->width),
                 static_cast<int64_t>(x) + g->left, static_cast<int64_t>(y) - g->top);
    }
    return adv;
  }
  if (FT_Load_Char(f->ft, wc, FT_LOAD_RENDER) != 0) return adv;
  FT_GlyphSlot slot = f->ft->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.pitch < 0) return adv;
  blend_mask(w, bm.buffer, bm.width, bm.rows, bm.pitch, static_cast<int64_t>(x) + slot->bitmap_left,
             static_cast<int64_t>(y) - slot->bitmap_top);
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
  SimFace* sf = static_cast<SimFace*>(std::calloc(1, sizeof(SimFace)));
  if (sf == nullptr) {
    FT_Done_Face(face);
    return 0;
  }
  sf->ft = face;
  sf->refs = 1;
  sf->fallback_advance = pixel_size / 2 > 0 ? pixel_size / 2 : 1;
  for (uint16_t c = 0; c < 256; ++c) sf->first.advance[c] = ask_advance(sf, c);
  SimFont f;
  f.face = SimFaceRef(sf);
  const FT_Size_Metrics& m = face->size->metrics;
  f.ascent = static_cast<int16_t>((m.ascender + 63) >> 6);
  f.descent = static_cast<int16_t>((-m.descender + 63) >> 6);
  int32_t height = static_cast<int32_t>((m.height + 63) >> 6);
  int32_t leading = height - f.ascent - f.descent;
  f.leading = static_cast<int16_t>(leading > 0 ? leading : 0);
  f.advance = static_cast<int16_t>(sf->first.advance[static_cast<unsigned char>('n')]);
  return sim_font_new(f);
}

#else  // no FreeType: only synthetic fonts

void sim_face_retain(SimFace*) {}
void sim_face_release(SimFace*) {}

int32_t sim_ft_advance(const SimFont& font, uint16_t wc) {
  (void)wc;
  return font.advance;
}

const int32_t* sim_face_ascii(const SimFace*) {
  return nullptr;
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

// Stand-in base library: FreeType faces and the text runs drawn with them.
// A face is loaded at one pixel size, by path or by fontconfig name.  Each
// character of a run is given a face: the font's own when it has the
// character, else the first face of fontconfig's sorted list for the font
// that has it (looked up once per face and character, and kept).  Runs of
// characters that need shaping (Indic and other complex scripts, marks,
// emoji sequences) are shaped with HarfBuzz, in pieces of bounded length;
// every other character takes its advance from a table.  Measuring, drawing
// and the glyph listing for tests all walk a run through one routine, so the
// width of a run and the glyphs drawn for it always come from the same faces
// and glyphs.  Rendered glyphs are cached per face by glyph index, at most
// kMaxGlyphBytes per face; colour bitmap faces (emoji) are scaled to the
// font's line height and blended in colour.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

#ifdef NUQS_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#ifdef NUQS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#ifdef NUQS_HAVE_HARFBUZZ
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#endif

namespace {

// A rendered glyph: an 8-bit coverage mask (width * rows bytes), or for a
// colour glyph premultiplied 0xAARRGGBB pixels (width * rows words), row by
// row after the header; left and top place it from the pen origin.
struct SimGlyph {
  int32_t left, top;
  uint32_t width, rows;
  uint32_t color;  // 1: the pixels are colour
};

uint8_t* mask_of(SimGlyph* g) {
  return reinterpret_cast<uint8_t*>(g + 1);
}

uint32_t* colors_of(SimGlyph* g) {
  return reinterpret_cast<uint32_t*>(g + 1);
}

// Glyphs 256 * k .. 256 * k + 255 of a face.
struct GlyphPage {
  SimGlyph* glyph[256];  // 0 with rendered set: the glyph draws nothing
  uint8_t rendered[256];
};

// What a character resolved to: the face that draws it (0: the font's own,
// k: the k-th fallback candidate, kNoFace: none has it, so the font's own
// missing-glyph box), its glyph there and its advance in pixels.
constexpr uint8_t kNoFace = 0xFF;
struct CharInfo {
  int32_t advance;  // -1: not resolved yet
  uint32_t glyph;
  uint8_t slot;
};

struct CharPage {
  CharInfo c[256];
};

// The glyph cache holds at most this many bytes of masks per face, colour
// glyphs included; reaching it empties the cache, which then fills again
// with the glyphs in use.
constexpr size_t kMaxGlyphBytes = 1u << 20;
constexpr uint32_t kCharPages = 0x110000 >> 8;  // every code point up to U+10FFFF
constexpr uint32_t kGlyphPages = 256;           // glyph indexes below 65536

// Widths of shaped pieces, by their bytes: measuring a word of a shaped
// script again (wrapping, the caret, clicks) costs a lookup, not a shaping.
// Direct-mapped with kWidthEntries entries per face (a new piece replaces
// the one in its entry), pieces of at most kWidthBytes bytes: 2048 * 64
// bytes, 128 KB per face at most.
#ifdef NUQS_HAVE_HARFBUZZ
constexpr uint32_t kWidthEntries = 2048;
#endif
constexpr uint32_t kWidthBytes = 52;

}  // namespace

// A face at one pixel size.  A font's own face also holds its fallback
// candidates (fontconfig's sorted list), loaded on first use; a fallback face
// has none of its own.
struct WidthEntry {
  int64_t width;   // 26.6
  uint16_t len;    // 0: empty
  uint16_t alone;  // the piece may be measured apart from its neighbours (shaped_alone)
  char bytes[kWidthBytes];
};

struct SimFace {
  FT_Face ft;
  int32_t refs;
  int32_t pixel_size;
  int32_t line_height;       // ascent + descent of the font's own face: what colour glyphs scale to
  double scale;              // colour bitmap faces: line_height over the strike's height; else 1
  bool color;                // a colour bitmap face
  int32_t fallback_advance;  // when FreeType cannot load a glyph
  int32_t notdef_advance;    // of the missing-glyph box
  int32_t ascii[128];        // advances of 0..127 in this face (a font's own face)
  uint32_t ascii_glyph[128];  // and their glyphs
  size_t glyph_bytes;
  CharPage** chars;  // kCharPages pages, made on first use; 0 when the table could not be made
  GlyphPage* glyphs[kGlyphPages];
#ifdef NUQS_HAVE_HARFBUZZ
  hb_font_t* hb;              // made on first use
  struct WidthEntry* widths;  // kWidthEntries shaped widths, made on first use
  bool hb_failed;
  // Whether Devanagari words are measured syllable by syllable: 0 not asked
  // yet, 1 yes, 2 no.
  uint8_t syllables;
#endif
  // Fallback candidates.
  char* family;  // the name fontconfig is asked with (the face's family)
  bool sorted;   // the list was asked for (successfully or not)
  int32_t ncand;
#ifdef NUQS_HAVE_FONTCONFIG
  FcFontSet* set;
  FcCharSet** sets;
#endif
  SimFace** cand;    // loaded candidates, 0 until loaded
  uint8_t* failed;   // candidates that could not be loaded (a file gone, say)
  uint8_t* colored;  // candidates fontconfig says are colour faces
  char* path;        // the file the face came from
};

namespace {

FT_Library g_ft = nullptr;
// Set when an allocation failed while a character was being resolved: that
// resolution (made without some face) is used once and not kept, so the
// character finds its face again once memory is back.
bool g_degraded = false;

#ifdef NUQS_HAVE_FONTCONFIG
// Fontconfig's configuration is made on first use; it is given back at exit
// when nothing of it is still held (a host that never destroyed a font keeps
// it, as the font keeps the list it was sorted from).
int32_t g_fc_held = 0;
bool g_fc_started = false;

void fc_finish() {
  if (g_fc_held == 0) FcFini();
}

void fc_start() {
  if (g_fc_started) return;
  g_fc_started = true;
  std::atexit(fc_finish);
}

#endif

void drop_glyphs(SimFace* f) {
  for (GlyphPage* page : f->glyphs) {
    if (page == nullptr) continue;
    for (int i = 0; i < 256; ++i) {
      std::free(page->glyph[i]);
      page->glyph[i] = nullptr;
      page->rendered[i] = 0;
    }
  }
  f->glyph_bytes = 0;
}

void free_face(SimFace* f) {
  drop_glyphs(f);
  for (GlyphPage* page : f->glyphs) std::free(page);
  if (f->chars != nullptr) {
    for (uint32_t p = 0; p < kCharPages; ++p) std::free(f->chars[p]);
    std::free(f->chars);
  }
#ifdef NUQS_HAVE_HARFBUZZ
  if (f->hb != nullptr) hb_font_destroy(f->hb);
  std::free(f->widths);
#endif
  for (int32_t i = 0; i < f->ncand; ++i) {
    if (f->cand != nullptr && f->cand[i] != nullptr) free_face(f->cand[i]);
  }
  std::free(f->cand);
  std::free(f->failed);
  std::free(f->colored);
#ifdef NUQS_HAVE_FONTCONFIG
  std::free(f->sets);
  if (f->set != nullptr) {
    FcFontSetDestroy(f->set);
    --g_fc_held;
  }
#endif
  std::free(f->family);
  std::free(f->path);
  FT_Done_Face(f->ft);
  std::free(f);
}

int32_t round26(int64_t v) {
  return static_cast<int32_t>((v + 32) >> 6);
}

// A pen position (26.6) as the pixel a glyph is drawn at.
int64_t px(int64_t pen) {
  return (pen + 32) >> 6;
}

// Advance of a glyph in whole pixels, as the per-character path sums it.
int32_t glyph_advance(SimFace* f, uint32_t gi) {
  FT_Int32 flags = f->color ? FT_LOAD_COLOR : FT_LOAD_DEFAULT;
  if (FT_Load_Glyph(f->ft, gi, flags) != 0) return f->fallback_advance;
  int64_t adv = f->ft->glyph->advance.x;
  if (f->color) return static_cast<int32_t>(std::lround(static_cast<double>(adv) * f->scale / 64));
  return round26(adv);
}

char* dup(const char* s) {
  if (s == nullptr) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(std::malloc(n));
  if (d != nullptr) std::memcpy(d, s, n);
  return d;
}

// A colour bitmap face has strikes, not outlines: the strike nearest the
// line height is chosen, and its glyphs are scaled to that height.
bool size_face(SimFace* f, FT_Face face, int32_t pixel_size, int32_t line_height) {
  f->scale = 1;
  if (FT_HAS_COLOR(face) && !FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      int32_t d = std::abs(face->available_sizes[i].height - line_height);
      if (d < std::abs(face->available_sizes[best].height - line_height)) best = i;
    }
    if (FT_Select_Size(face, best) != 0) return false;
    const FT_Size_Metrics& m = face->size->metrics;
    int64_t h = (m.ascender - m.descender + 63) >> 6;
    if (h <= 0) h = face->available_sizes[best].height;
    if (h <= 0) return false;
    f->color = true;
    f->scale = static_cast<double>(line_height) / static_cast<double>(h);
    return true;
  }
  return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) == 0;
}

// A face of the file at the pixel size; line_height <= 0 takes the face's own.
SimFace* open_face(const char* path, int32_t index, int32_t pixel_size, int32_t line_height) {
  if (g_ft == nullptr && FT_Init_FreeType(&g_ft) != 0) {
    g_ft = nullptr;
    return nullptr;
  }
  FT_Face face;
  if (FT_New_Face(g_ft, path, index, &face) != 0) return nullptr;
  SimFace* f = static_cast<SimFace*>(std::calloc(1, sizeof(SimFace)));
  if (f == nullptr) {
    FT_Done_Face(face);
    return nullptr;
  }
  f->ft = face;
  f->refs = 1;
  f->pixel_size = pixel_size;
  if (!size_face(f, face, pixel_size, line_height > 0 ? line_height : pixel_size)) {
    free_face(f);
    return nullptr;
  }
  if (line_height <= 0) {
    const FT_Size_Metrics& m = face->size->metrics;
    line_height = static_cast<int32_t>(((m.ascender + 63) >> 6) + ((-m.descender + 63) >> 6));
  }
  f->line_height = line_height;
  f->path = dup(path);
  f->fallback_advance = pixel_size / 2 > 0 ? pixel_size / 2 : 1;
  f->notdef_advance = glyph_advance(f, 0);
  for (uint32_t c = 0; c < 128; ++c) {
    FT_UInt gi = FT_Get_Char_Index(face, c);
    f->ascii[c] = gi != 0 ? glyph_advance(f, gi) : f->notdef_advance;
    f->ascii_glyph[c] = gi;
  }
  return f;
}

#ifdef NUQS_HAVE_FONTCONFIG
// Fontconfig's list of faces for the face's family at its size, best first,
// with each face's character set.  Asked once; without it there is no
// fallback.
void sort_candidates(SimFace* f) {
  if (!sim_glyph_alloc_ok()) {
    g_degraded = true;  // asked again next time
    return;
  }
  f->sorted = true;
  if (f->family == nullptr) return;
  fc_start();
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(f->family));
  if (pat == nullptr) return;
  FcPatternAddDouble(pat, FC_PIXEL_SIZE, f->pixel_size);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcCharSet* all = nullptr;  // (asked for: without it fontconfig loses its own copy)
  FcFontSet* set = FcFontSort(nullptr, pat, FcTrue, &all, &res);
  if (all != nullptr) FcCharSetDestroy(all);
  FcPatternDestroy(pat);
  if (set == nullptr) return;
  int32_t n = set->nfont;
  f->sets =
      static_cast<FcCharSet**>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(FcCharSet*)));
  f->cand =
      static_cast<SimFace**>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(SimFace*)));
  f->failed = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), 1));
  f->colored = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), 1));
  if (f->sets == nullptr || f->cand == nullptr || f->failed == nullptr || f->colored == nullptr) {
    std::free(f->sets);
    std::free(f->cand);
    std::free(f->failed);
    std::free(f->colored);
    f->sets = nullptr;
    f->cand = nullptr;
    f->failed = nullptr;
    f->colored = nullptr;
    FcFontSetDestroy(set);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) == FcResultMatch) f->sets[i] = cs;
    FcBool color = FcFalse;
    if (FcPatternGetBool(set->fonts[i], FC_COLOR, 0, &color) == FcResultMatch && color)
      f->colored[i] = 1;
    FcChar8* file = nullptr;
    // The face itself is not its own fallback.
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        f->path != nullptr && std::strcmp(reinterpret_cast<const char*>(file), f->path) == 0)
      f->failed[i] = 1;
  }
  f->set = set;
  f->ncand = n;
  ++g_fc_held;
}

// The loaded candidate i, or 0 when it cannot be loaded (then never tried again).
SimFace* candidate(SimFace* f, int32_t i) {
  if (f->cand[i] != nullptr) return f->cand[i];
  if (f->failed[i] != 0) return nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(f->set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) {
    f->failed[i] = 1;
    return nullptr;
  }
  FcPatternGetInteger(f->set->fonts[i], FC_INDEX, 0, &index);
  if (!sim_glyph_alloc_ok()) {
    g_degraded = true;  // not marked: tried again next time
    return nullptr;
  }
  SimFace* c = open_face(reinterpret_cast<const char*>(file), index, f->pixel_size, f->line_height);
  if (c == nullptr) {
    f->failed[i] = 1;  // a file that is gone or broken
    return nullptr;
  }
  f->cand[i] = c;
  return c;
}
#endif

// The face of a slot of the font's own face f.
SimFace* face_of_slot(SimFace* f, uint8_t slot) {
  if (slot == 0 || slot == kNoFace || f->cand == nullptr || slot > f->ncand) return f;
  SimFace* c = f->cand[slot - 1];
  return c != nullptr ? c : f;
}

// Characters that are emoji by default (not those shown as text unless a
// variation selector asks): a colour face that has them comes first.
bool is_emoji(uint32_t cp) {
  return (cp >= 0x1F1E6 && cp <= 0x1F1FF) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x1F680 && cp <= 0x1F6FF) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
         (cp >= 0x1FA70 && cp <= 0x1FAFF);
}

#ifdef NUQS_HAVE_FONTCONFIG
// The first candidate (colour ones only, or any) that has cp.
bool find_candidate(SimFace* f, uint32_t cp, bool color_only, CharInfo* out) {
  for (int32_t i = 0; i < f->ncand && i < 254; ++i) {
    if (f->failed[i] != 0 || f->sets[i] == nullptr || (color_only && f->colored[i] == 0) ||
        !FcCharSetHasChar(f->sets[i], cp))
      continue;
    SimFace* c = candidate(f, i);
    if (c == nullptr) continue;
    FT_UInt gi = FT_Get_Char_Index(c->ft, cp);
    if (gi != 0) {
      *out = CharInfo{glyph_advance(c, gi), gi, static_cast<uint8_t>(i + 1)};
      return true;
    }
  }
  return false;
}
#endif

// The glyph of cp in the first colour candidate that has it, if any (not
// kept: such pairs are rare).
void emoji_variant(SimFace* f, uint32_t cp, CharInfo* ci) {
#ifdef NUQS_HAVE_FONTCONFIG
  if (f->color || (ci->slot != kNoFace && ci->slot != 0 && f->colored != nullptr &&
                   f->colored[ci->slot - 1] != 0))
    return;
  if (!f->sorted) sort_candidates(f);
  if (f->cand == nullptr) return;
  CharInfo e;
  if (find_candidate(f, cp, true, &e)) *ci = e;
#else
  (void)f;
  (void)cp;
  (void)ci;
#endif
}

// Resolves cp (>= 0xA0) with fallback: the face's own when it has it, else
// the first candidate that has it (an emoji: the first colour candidate, if
// any has it).  Candidates beyond slot 254 are not used.
CharInfo resolve_uncached(SimFace* f, uint32_t cp) {
  CharInfo ci{f->notdef_advance, 0, kNoFace};
  const bool emoji = is_emoji(cp) && !f->color;
  FT_UInt gi = FT_Get_Char_Index(f->ft, cp);
  if (gi != 0 && !emoji) return CharInfo{glyph_advance(f, gi), gi, 0};
#ifdef NUQS_HAVE_FONTCONFIG
  if (!f->sorted) sort_candidates(f);
  if (f->cand != nullptr) {
    if (emoji && find_candidate(f, cp, true, &ci)) return ci;
    if (gi != 0) return CharInfo{glyph_advance(f, gi), gi, 0};
    if (find_candidate(f, cp, false, &ci)) return ci;
  }
#endif
  if (gi != 0) return CharInfo{glyph_advance(f, gi), gi, 0};
  return ci;
}

// What the font's own face f gives for cp, from the table (made on first
// use; without memory every character is resolved afresh, to the same).
// Characters below 0x80 and controls are always the face's own.
CharInfo resolve(SimFace* f, uint32_t cp) {
  if (cp < 0x80) {
    return CharInfo{f->ascii[cp], f->ascii_glyph[cp], 0};
  }
  if (cp < 0xA0 || cp > 0x10FFFF) return CharInfo{f->notdef_advance, 0, 0};
  if (f->chars == nullptr) {
    if (!sim_glyph_alloc_ok()) return resolve_uncached(f, cp);
    f->chars = static_cast<CharPage**>(std::calloc(kCharPages, sizeof(CharPage*)));
    if (f->chars == nullptr) return resolve_uncached(f, cp);
  }
  CharPage*& page = f->chars[cp >> 8];
  if (page == nullptr) {
    if (!sim_glyph_alloc_ok()) return resolve_uncached(f, cp);
    page = static_cast<CharPage*>(std::malloc(sizeof(CharPage)));
    if (page == nullptr) return resolve_uncached(f, cp);
    for (CharInfo& c : page->c) c.advance = -1;
  }
  CharInfo& ci = page->c[cp & 0xFF];
  if (ci.advance >= 0) return ci;
  g_degraded = false;
  CharInfo r = resolve_uncached(f, cp);
  if (!g_degraded) ci = r;
  return r;
}

// With fallback off, a character of another face is the face's own glyph
// (an emoji the face has, say) or its missing-glyph box.
CharInfo resolve_for(const SimFont& font, SimFace* f, uint32_t cp) {
  CharInfo ci = resolve(f, cp);
  if (ci.slot == kNoFace) return CharInfo{f->notdef_advance, 0, 0};
  if (ci.slot != 0 && !font.fallback) {
    FT_UInt gi = FT_Get_Char_Index(f->ft, cp);
    return gi != 0 ? CharInfo{glyph_advance(f, gi), gi, 0} : CharInfo{f->notdef_advance, 0, 0};
  }
  return ci;
}

/* ---- Character classes ----------------------------------------------------- */

struct Range {
  uint32_t lo, hi;
};

// Characters that attach to the one before them: combining marks, joiners,
// variation selectors, emoji modifiers and tags.  They are shaped with it,
// in its face when that face has them.
const Range kAttach[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},  {0x0591, 0x05BD}, {0x05BF, 0x05C7}, {0x0610, 0x061A},
    {0x064B, 0x065F},   {0x0670, 0x0670},  {0x06D6, 0x06ED}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200C, 0x200D},   {0x20D0, 0x20FF},  {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF},
    {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}};

// Characters whose runs need shaping: scripts with contextual forms,
// reordering or positioned marks, and emoji (sequences become one glyph).
const Range kShape[] = {
    {0x0590, 0x08FF},    // Hebrew, Arabic, Syriac, Thaana, NKo and the rest
    {0x0900, 0x0DFF},    // Devanagari to Sinhala
    {0x0E00, 0x0FFF},    // Thai, Lao, Tibetan
    {0x1000, 0x109F},    // Myanmar
    {0x1100, 0x11FF},    // Hangul jamo
    {0x1700, 0x18AF},    // Philippine scripts, Khmer, Mongolian
    {0x1900, 0x1AAF},    // Limbu to Tai Tham
    {0x1B00, 0x1C4F},    // Balinese to Lepcha
    {0x2600, 0x27BF},    // symbols that have emoji presentations
    {0xA800, 0xA82F},    // Syloti Nagri
    {0xA840, 0xA8FF},    // Phags-pa, Saurashtra, Devanagari extended
    {0xA900, 0xA9FF},    // Kayah Li to Javanese
    {0xAA00, 0xAAFF},    // Cham, Myanmar extended, Tai Viet
    {0xA960, 0xA97F},    // Hangul jamo extended
    {0xD7B0, 0xD7FF},    // Hangul jamo extended
    {0xFB1D, 0xFDFF},    // Hebrew and Arabic presentation forms
    {0xFE70, 0xFEFF},    // Arabic presentation forms
    {0x10A00, 0x10A5F},  // Kharoshthi
    {0x11000, 0x1137F},  // Brahmi to Grantha
    {0x11400, 0x11DAF},  // Newa to Gunjala Gondi
    {0x1F000, 0x1FAFF},  // emoji and pictographs
};

bool in(const Range* r, size_t n, uint32_t cp) {
  for (size_t i = 0; i < n; ++i)
    if (cp >= r[i].lo && cp <= r[i].hi) return true;
  return false;
}

// 0: measured from its advance; 1: needs shaping; 2: attaches to the
// character before (and needs shaping).
int char_class(int32_t cp) {
  if (cp < 0x300) return 0;
  if (in(kAttach, sizeof kAttach / sizeof kAttach[0], static_cast<uint32_t>(cp))) return 2;
  if (in(kShape, sizeof kShape / sizeof kShape[0], static_cast<uint32_t>(cp))) return 1;
  return 0;
}

// Invisible characters HarfBuzz hides when a face lacks them: they always
// stay in the face of the character before.
bool is_ignorable(int32_t cp) {
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xE0000 && cp <= 0xE0FFF);
}

/* ---- Glyph cache and painting ---------------------------------------------- */

uint32_t blend(uint32_t back, uint32_t fore, uint32_t a) {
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
const Blend* blend_table(uint32_t fore, uint32_t back) {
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

// Premultiplied colour over the surface pixel.
uint32_t over(uint32_t back, uint32_t src) {
  uint32_t a = src >> 24, out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    uint32_t bc = (back >> sh) & 0xFF, sc = (src >> sh) & 0xFF;
    uint32_t v = sc + (bc * (255 - a) + 127) / 255;
    out |= (v > 255 ? 255 : v) << sh;
  }
  return out;
}

// Rows a run's ink may reach: its line, from the font's leading above the
// ascent to the descent below the baseline (set while a run is drawn).  A
// mark stacked higher, or a taller fallback glyph, is cut there: ink beyond
// the line would lie in the next line's band, which redrawing this line
// never clears, and the screen would no longer be what a repaint shows.
int64_t g_ink_top = INT64_MIN, g_ink_bottom = INT64_MAX;

// Blends a glyph's pixels (a coverage mask, or premultiplied colour words)
// over what the surface already holds, within the clip, the run's line and,
// during a paint pass, the region being painted; each pixel is blended at
// most once.
void blend_glyph(SimWin* w, const void* pixels, bool color, uint32_t width, uint32_t rows,
                 int32_t pitch, int64_t x0, int64_t y0) {
  int32_t top, left, bottom, right;
  sim_draw_bounds(w, &top, &left, &bottom, &right);
  if (g_ink_top > top) top = static_cast<int32_t>(g_ink_top < INT32_MAX ? g_ink_top : INT32_MAX);
  if (g_ink_bottom < bottom)
    bottom = static_cast<int32_t>(g_ink_bottom > INT32_MIN ? g_ink_bottom : INT32_MIN);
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
      w->tools.opaque != 0 && !color ? blend_table(fore, w->tools.back_color & 0xFFFFFF) : nullptr;
  for (int64_t r = r0; r < r1; ++r) {
    int64_t v = y0 + r;
    uint32_t* row = &w->pixels[static_cast<size_t>(v) * static_cast<size_t>(w->surf_w)];
    if (color) {
      const uint32_t* line = static_cast<const uint32_t*>(pixels) + r * pitch;
      for (int64_t c = c0; c < c1; ++c) {
        uint32_t src = line[c];
        if ((src >> 24) == 0 && (src & 0xFFFFFF) == 0) continue;
        int64_t h = x0 + c;
        if (check && !sim_paint_allows(w, static_cast<int32_t>(v), static_cast<int32_t>(h)))
          continue;
        row[h] = over(row[h], src);
      }
      continue;
    }
    const uint8_t* line = static_cast<const uint8_t*>(pixels) + r * pitch;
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

// Renders glyph gi of f into the slot: 1 when there is something to draw.
// A colour glyph is loaded in colour and comes out BGRA, to be scaled.
bool render(SimFace* f, uint32_t gi) {
  if (FT_Load_Glyph(f->ft, gi, f->color ? FT_LOAD_COLOR : FT_LOAD_RENDER) != 0) return false;
  const FT_Bitmap& bm = f->ft->glyph->bitmap;
  if (bm.width == 0 || bm.rows == 0 || bm.pitch < 0) return false;
  if (f->color) return bm.pixel_mode == FT_PIXEL_MODE_BGRA;
  return bm.pixel_mode == FT_PIXEL_MODE_GRAY;
}

// Size of the scaled colour glyph of a width x rows strike bitmap.
uint32_t scaled(uint32_t n, double scale) {
  long v = std::lround(static_cast<double>(n) * scale);
  return v > 0 ? static_cast<uint32_t>(v) : 1;
}

// Box-filters the rendered BGRA bitmap of the slot down (or up) by f->scale
// into premultiplied 0xAARRGGBB words.
void scale_color(const SimFace* f, uint32_t* out, uint32_t ow, uint32_t oh) {
  const FT_Bitmap& bm = f->ft->glyph->bitmap;
  const double sx = static_cast<double>(bm.width) / ow, sy = static_cast<double>(bm.rows) / oh;
  for (uint32_t oy = 0; oy < oh; ++oy) {
    uint32_t y0 = static_cast<uint32_t>(oy * sy), y1 = static_cast<uint32_t>((oy + 1) * sy);
    if (y1 <= y0) y1 = y0 + 1;
    if (y1 > bm.rows) y1 = bm.rows;
    for (uint32_t ox = 0; ox < ow; ++ox) {
      uint32_t x0 = static_cast<uint32_t>(ox * sx), x1 = static_cast<uint32_t>((ox + 1) * sx);
      if (x1 <= x0) x1 = x0 + 1;
      if (x1 > bm.width) x1 = bm.width;
      uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
      for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* p = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch + 4 * x0;
        for (uint32_t x = x0; x < x1; ++x, p += 4, ++count)
          for (int k = 0; k < 4; ++k) sum[k] += p[k];
      }
      if (count == 0) count = 1;
      // FreeType's BGRA is premultiplied: blue, green, red, alpha.
      uint32_t b = (sum[0] + count / 2) / count, g = (sum[1] + count / 2) / count,
               r = (sum[2] + count / 2) / count, a = (sum[3] + count / 2) / count;
      out[static_cast<size_t>(oy) * ow + ox] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
}

// A glyph made from what the slot holds (after render): 0 without memory.
SimGlyph* make_glyph(SimFace* f, size_t* bytes_out) {
  FT_GlyphSlot slot = f->ft->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  uint32_t w = bm.width, h = bm.rows;
  int32_t left = slot->bitmap_left, top = slot->bitmap_top;
  size_t px = 1;
  if (f->color) {
    w = scaled(bm.width, f->scale);
    h = scaled(bm.rows, f->scale);
    left = static_cast<int32_t>(std::lround(slot->bitmap_left * f->scale));
    top = static_cast<int32_t>(std::lround(slot->bitmap_top * f->scale));
    px = 4;
  }
  size_t bytes = sizeof(SimGlyph) + static_cast<size_t>(w) * h * px;
  if (!sim_glyph_alloc_ok()) return nullptr;
  SimGlyph* g = static_cast<SimGlyph*>(std::malloc(bytes));
  if (g == nullptr) return nullptr;
  g->left = left;
  g->top = top;
  g->width = w;
  g->rows = h;
  g->color = f->color ? 1 : 0;
  if (f->color) {
    scale_color(f, colors_of(g), w, h);
  } else {
    for (uint32_t r = 0; r < h; ++r)
      std::memcpy(mask_of(g) + static_cast<size_t>(r) * w,
                  bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch, w);
  }
  *bytes_out = bytes;
  return g;
}

void paint(SimWin* w, SimGlyph* g, int64_t x, int64_t y) {
  blend_glyph(w, g + 1, g->color != 0, g->width, g->rows, static_cast<int32_t>(g->width),
              x + g->left, y - g->top);
}

// Draws glyph gi of f with its pen origin at (x, baseline y): from the cache,
// rendered and cached on first use; when it cannot be cached (no memory) it
// is rendered and painted directly, to the same pixels.
void draw_glyph(SimWin* w, SimFace* f, uint32_t gi, int64_t x, int64_t y) {
  GlyphPage* page = gi < 65536 ? f->glyphs[gi >> 8] : nullptr;
  if (page == nullptr && gi < 65536 && sim_glyph_alloc_ok()) {
    page = static_cast<GlyphPage*>(std::calloc(1, sizeof(GlyphPage)));
    f->glyphs[gi >> 8] = page;
  }
  if (page != nullptr && page->rendered[gi & 0xFF] != 0) {
    if (SimGlyph* g = page->glyph[gi & 0xFF]) paint(w, g, x, y);
    return;
  }
  if (!render(f, gi)) {
    if (page != nullptr) page->rendered[gi & 0xFF] = 1;  // draws nothing
    return;
  }
  size_t bytes = 0;
  if (page != nullptr) {
    const FT_Bitmap& bm = f->ft->glyph->bitmap;
    size_t need = sizeof(SimGlyph) + static_cast<size_t>(bm.width) * bm.rows * (f->color ? 4 : 1);
    if (f->glyph_bytes + need > kMaxGlyphBytes) drop_glyphs(f);  // pages stay; masks go
  }
  SimGlyph* g = make_glyph(f, &bytes);
  if (g != nullptr) {
    paint(w, g, x, y);
    if (page != nullptr) {
      page->glyph[gi & 0xFF] = g;
      page->rendered[gi & 0xFF] = 1;
      f->glyph_bytes += bytes;
    } else {
      std::free(g);
    }
    return;
  }
  // No memory for the glyph: paint the slot's bitmap as it is (a colour
  // glyph needs its scaled copy, so it draws nothing then).
  if (f->color) return;
  FT_GlyphSlot slot = f->ft->glyph;
  blend_glyph(w, slot->bitmap.buffer, false, slot->bitmap.width, slot->bitmap.rows,
              slot->bitmap.pitch, x + slot->bitmap_left, y - slot->bitmap_top);
}

/* ---- Runs -------------------------------------------------------------------- */

// Longest piece of a run given to HarfBuzz at once: the shaping work per
// call is bounded, so a run of 30,000 combining marks or 10,000 joiners is
// shaped in linear time.  A piece is cut before a character that does not
// attach to the one before where it can be, within the last kCutSlack
// characters; a cluster longer than that is cut where the limit falls.
constexpr int32_t kMaxShape = 256;
constexpr int32_t kCutSlack = 32;

// The characters of a run, up to a shaping piece's worth at a time.
struct Item {
  int32_t cp;  // -1 for a malformed byte
  int32_t bytes;
  int32_t cls;
  uint8_t slot;
  CharInfo ci;
};

// What walking a run does with it.  Positions are in pixels from the run's
// left end; the run's pen moves in 26.6 units.
struct MeasureSink {
  static constexpr bool kDraws = false;
  void cell(int64_t, int64_t) {}
  void glyph(SimFace*, uint32_t, int64_t, int64_t) {}
  void box(int64_t, int64_t) {}
};

struct DrawSink {
  static constexpr bool kDraws = true;
  SimWin* w;
  const SimFont* font;
  int64_t x, y;
  int32_t bounds[4];  // sim_draw_bounds, taken once for the run
  void cell(int64_t l, int64_t r) {
    if (w->tools.opaque != 0)
      sim_fill_clipped(w, y - font->ascent, x + l, y + font->descent, x + r, w->tools.back_color,
                       bounds);
  }
  void glyph(SimFace* f, uint32_t gi, int64_t gx, int64_t gy) {
    draw_glyph(w, f, gi, x + gx, y + gy);
  }
  void box(int64_t l, int64_t r) {
    sim_fill_clipped(w, y - font->ascent + 1, x + l + 1, y + font->descent - 1, x + r - 1,
                     w->tools.fore_color, bounds);
  }
};

struct ListSink {
  static constexpr bool kDraws = true;
  NuqsGlyph* out;
  int32_t max, count;
  void cell(int64_t, int64_t) {}
  void glyph(SimFace* f, uint32_t gi, int64_t gx, int64_t gy) {
    if (count < max && out != nullptr) {
      NuqsGlyph& g = out[count];
      g.file = f->path;
      g.glyph = gi;
      g.x = static_cast<int32_t>(gx);
      g.y = static_cast<int32_t>(gy);
      g.color = f->color ? 1 : 0;
    }
    ++count;
  }
  void box(int64_t, int64_t) { ++count; }
};

#ifdef NUQS_HAVE_HARFBUZZ
hb_buffer_t* g_hb_buffer = nullptr;

hb_font_t* hb_of(SimFace* f) {
  if (f->hb != nullptr || f->hb_failed) return f->hb;
  if (!sim_glyph_alloc_ok()) return nullptr;  // tried again next time
  f->hb = hb_ft_font_create_referenced(f->ft);
  if (f->hb == nullptr) f->hb_failed = true;
  return f->hb;
}

// Shapes the items' bytes in face f; the glyphs go to the sink at pen (26.6).
// 0 when HarfBuzz could not be used: the caller walks the items one by one.
template <typename Sink>
bool shape(Sink& sink, SimFace* f, const char* s, int32_t bytes, int64_t* pen) {
  hb_font_t* font = hb_of(f);
  if (font == nullptr) return false;
  if (g_hb_buffer == nullptr) {
    if (!sim_glyph_alloc_ok()) return false;
    g_hb_buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(g_hb_buffer)) {
      hb_buffer_destroy(g_hb_buffer);
      g_hb_buffer = nullptr;
      return false;
    }
  }
  hb_buffer_t* buf = g_hb_buffer;
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, s, bytes, 0, bytes);
  hb_buffer_guess_segment_properties(buf);
  // Text is not reordered: right-to-left scripts are laid out in reading
  // order from left to right, in their letters' isolated forms (joined
  // forms drawn left to right would point their joins the wrong way), with
  // their marks placed on their letters.  The caret and clicks, which go by
  // advances from the left, then agree with what is drawn.
  static const hb_feature_t kNoJoining[] = {
      {HB_TAG('i', 'n', 'i', 't'), 0, 0, ~0u}, {HB_TAG('m', 'e', 'd', 'i'), 0, 0, ~0u},
      {HB_TAG('f', 'i', 'n', 'a'), 0, 0, ~0u}, {HB_TAG('m', 'e', 'd', '2'), 0, 0, ~0u},
      {HB_TAG('f', 'i', 'n', '2'), 0, 0, ~0u}, {HB_TAG('f', 'i', 'n', '3'), 0, 0, ~0u},
      {HB_TAG('r', 'l', 'i', 'g'), 0, 0, ~0u}, {HB_TAG('c', 'a', 'l', 't'), 0, 0, ~0u},
      {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u}};
  bool rtl = hb_buffer_get_direction(buf) == HB_DIRECTION_RTL;
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_shape(font, buf, rtl ? kNoJoining : nullptr,
           rtl ? sizeof kNoJoining / sizeof kNoJoining[0] : 0);
  unsigned int n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  const double k = f->scale;
  auto scaled26 = [&](int64_t v) {
    return f->color ? static_cast<int64_t>(std::llround(static_cast<double>(v) * k)) : v;
  };
  if constexpr (Sink::kDraws) {
    // The piece's background first, then its glyphs over it.
    int64_t end = *pen;
    for (unsigned int i = 0; i < n; ++i) end += scaled26(pos[i].x_advance);
    sink.cell(px(*pen), px(end));
  }
  for (unsigned int i = 0; i < n; ++i) {
    if constexpr (Sink::kDraws)
      sink.glyph(f, info[i].codepoint, px(*pen + scaled26(pos[i].x_offset)),
                 -px(scaled26(pos[i].y_offset)));
    *pen += scaled26(pos[i].x_advance);
  }
  return true;
}

// Devanagari syllables.  A consonant or an independent vowel starts a
// syllable unless a virama or a joiner comes before it; every syllable HarfBuzz
// finds in a word is a run of these (it may join some, never split one), so
// cutting only here never cuts a syllable.
bool deva_starts(uint32_t cp) {
  return (cp >= 0x904 && cp <= 0x939) || (cp >= 0x958 && cp <= 0x961) ||
         (cp >= 0x972 && cp <= 0x97F);
}

// Whether a syllable may end after cp: a letter, a nukta, a vowel sign or a
// sign (not a virama, whose consonant joins the next one).
bool deva_may_end(uint32_t cp) {
  return deva_starts(cp) || (cp >= 0x900 && cp <= 0x903) || (cp >= 0x93A && cp <= 0x94C) ||
         (cp >= 0x94E && cp <= 0x94F) || (cp >= 0x955 && cp <= 0x957) || cp == 0x962 || cp == 0x963;
}

bool has_tag(const hb_tag_t* tags, size_t n, hb_tag_t t) {
  for (size_t i = 0; i < n; ++i)
    if (tags[i] == t) return true;
  return false;
}

// Whether Devanagari words in f may be measured as the sum of their
// syllables' shaped widths.  HarfBuzz applies the Indic substitution
// features within one syllable at a time, so a face whose substitutions are
// all of those shapes each syllable of a word as it shapes it alone.  Of the
// positioning features, mark attachment places a mark on the base of its own
// syllable and moves no advance; 'dist' in the Devanagari faces in use spaces
// glyphs within a syllable (checked against whole-word shaping in the tests).
// Anything else - kerning, ligatures, contextual alternates, a legacy kerning
// table, AAT tables - may act across syllables: such a face is shaped word
// by word.
bool syllables_ok(SimFace* f, hb_font_t* font) {
  if (f->syllables != 0) return f->syllables == 1;
  f->syllables = 2;
  if (!hb_version_atleast(4, 0, 0)) return false;
  hb_face_t* face = hb_font_get_face(font);
  for (hb_tag_t t : {HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'),
                     HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x')}) {
    hb_blob_t* blob = hb_face_reference_table(face, t);
    unsigned int len = hb_blob_get_length(blob);
    hb_blob_destroy(blob);
    if (len != 0) return false;
  }
  static const hb_tag_t kSubstitutions[] = {
      HB_TAG('n', 'u', 'k', 't'), HB_TAG('a', 'k', 'h', 'n'), HB_TAG('r', 'p', 'h', 'f'),
      HB_TAG('r', 'k', 'r', 'f'), HB_TAG('p', 'r', 'e', 'f'), HB_TAG('b', 'l', 'w', 'f'),
      HB_TAG('a', 'b', 'v', 'f'), HB_TAG('h', 'a', 'l', 'f'), HB_TAG('p', 's', 't', 'f'),
      HB_TAG('v', 'a', 't', 'u'), HB_TAG('c', 'j', 'c', 't'), HB_TAG('i', 'n', 'i', 't'),
      HB_TAG('p', 'r', 'e', 's'), HB_TAG('a', 'b', 'v', 's'), HB_TAG('b', 'l', 'w', 's'),
      HB_TAG('p', 's', 't', 's'), HB_TAG('h', 'a', 'l', 'n'), HB_TAG('l', 'o', 'c', 'l'),
      HB_TAG('c', 'c', 'm', 'p')};
  static const hb_tag_t kPositions[] = {HB_TAG('a', 'b', 'v', 'm'), HB_TAG('b', 'l', 'w', 'm'),
                                        HB_TAG('m', 'a', 'r', 'k'), HB_TAG('m', 'k', 'm', 'k'),
                                        HB_TAG('d', 'i', 's', 't')};
  struct Table {
    hb_tag_t table;
    const hb_tag_t* allowed;
    size_t count;
  };
  const Table tables[] = {
      {HB_OT_TAG_GSUB, kSubstitutions, sizeof kSubstitutions / sizeof kSubstitutions[0]},
      {HB_OT_TAG_GPOS, kPositions, sizeof kPositions / sizeof kPositions[0]}};
  for (const Table& t : tables) {
    hb_tag_t tags[32];
    unsigned int start = 0, total = 0;
    do {
      unsigned int n = sizeof tags / sizeof tags[0];
      total = hb_ot_layout_table_get_feature_tags(face, t.table, start, &n, tags);
      for (unsigned int i = 0; i < n; ++i)
        if (!has_tag(t.allowed, t.count, tags[i])) return false;
      start += n;
      if (n == 0) break;
    } while (start < total);
  }
  f->syllables = 1;
  return true;
}

// Whether the glyphs just shaped keep to themselves in a face that allows
// measuring by syllables: one of them is not a mark (a syllable of marks
// alone, which HarfBuzz gives a dotted circle, stays with its neighbours).
bool shaped_alone(SimFace* f) {
  if (f->syllables != 1) return false;
  hb_face_t* face = hb_font_get_face(f->hb);
  unsigned int n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(g_hb_buffer, &n);
  bool base = false;
  for (unsigned int i = 0; i < n; ++i) {
    if (hb_ot_layout_get_glyph_class(face, info[i].codepoint) != HB_OT_LAYOUT_GLYPH_CLASS_MARK)
      base = true;
  }
  return base;
}

// The width of a shaped piece, from the face's table of widths or shaped
// and kept there.  The same as shaping it: the bytes and the face decide
// everything shaping does.  *alone (when asked) tells whether the piece's
// glyphs keep to themselves (shaped_alone).
bool piece_width(SimFace* f, const char* s, int32_t bytes, int64_t* pen, bool* alone) {
  MeasureSink m;
  if (alone != nullptr) *alone = false;
  if (bytes <= 0 || static_cast<uint32_t>(bytes) > kWidthBytes) return shape(m, f, s, bytes, pen);
  if (f->widths == nullptr && sim_glyph_alloc_ok())
    f->widths = static_cast<WidthEntry*>(std::calloc(kWidthEntries, sizeof(WidthEntry)));
  if (f->widths == nullptr) return shape(m, f, s, bytes, pen);
  uint32_t h = 2166136261u;  // FNV-1a
  for (int32_t i = 0; i < bytes; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  WidthEntry& e = f->widths[h & (kWidthEntries - 1)];
  if (e.len == static_cast<uint32_t>(bytes) && std::memcmp(e.bytes, s, e.len) == 0) {
    *pen += e.width;
    if (alone != nullptr) *alone = e.alone != 0;
    return true;
  }
  int64_t start = *pen;
  if (!shape(m, f, s, bytes, pen)) return false;
  e.width = *pen - start;
  e.len = static_cast<uint16_t>(bytes);
  e.alone = shaped_alone(f) ? 1 : 0;
  std::memcpy(e.bytes, s, e.len);
  if (alone != nullptr) *alone = e.alone != 0;
  return true;
}

// The width of a shaped piece.  A Devanagari word in a face that allows it
// (syllables_ok) is measured syllable by syllable: a syllable whose glyphs
// keep to themselves next to one whose glyphs do too is as wide apart as in
// the word, so a word costs the lookups of its syllables, which recur far
// more than words do.  Syllables that do not keep to themselves are
// measured together with their neighbours, as one piece.
bool shaped_width(SimFace* f, const char* s, int32_t bytes, int64_t* pen) {
  hb_font_t* font = hb_of(f);
  if (font == nullptr) return false;
  // Only a piece wholly of Devanagari and joiners: each part then shapes as
  // Devanagari, as the whole does.
  bool deva = bytes > 3;
  for (int32_t i = 0; deva && i < bytes; i += 3) {
    unsigned char c0 = static_cast<unsigned char>(s[i]);
    deva = i + 3 <= bytes && (c0 == 0xE0 || c0 == 0xE2);
    if (!deva) break;
    int32_t len = 0;
    int32_t cp = sim_decode(s + i, &len);
    deva = len == 3 && ((cp >= 0x900 && cp <= 0x97F) || cp == 0x200C || cp == 0x200D);
  }
  if (!deva || !syllables_ok(f, font)) return piece_width(f, s, bytes, pen, nullptr);
  // Walks the syllables: [group, last) is the piece not measured yet, and
  // [last, at) the syllable after it.  The piece is measured and closed
  // where the syllables on either side both keep to themselves.
  int32_t group = 0, last = 0, len = 0;
  uint32_t prev = static_cast<uint32_t>(sim_decode(s, &len));
  bool prev_alone = false;  // of the syllable before `last`
  int64_t prev_width = 0;   // and its width
  int32_t prev_start = 0;   // and where it starts
  for (int32_t at = 3;; at += 3) {
    uint32_t cp = 0;
    if (at < bytes) {
      cp = static_cast<uint32_t>(sim_decode(s + at, &len));
      if (!deva_starts(cp) || !deva_may_end(prev)) {
        prev = cp;
        continue;
      }
    }
    int64_t w = 0;
    bool alone = false;
    if (!piece_width(f, s + last, at - last, &w, &alone)) return false;
    if (last > group && alone && prev_alone) {
      if (prev_start == group)
        *pen += prev_width;  // the piece is that one syllable
      else if (!piece_width(f, s + group, last - group, pen, nullptr))
        return false;
      group = last;
    }
    prev_alone = alone;
    prev_width = w;
    prev_start = last;
    if (at >= bytes) break;
    last = at;
    prev = cp;
  }
  if (prev_start == group) {
    *pen += prev_width;
    return true;
  }
  return piece_width(f, s + group, bytes - group, pen, nullptr);
}
#endif

// Walks up to n characters of s (n < 0: to the NUL) in the font: gives the
// width in pixels and the characters and bytes walked.
template <typename Sink>
int32_t walk(Sink& sink, const SimFont& font, const char* s, int32_t n, int32_t* count_out,
             int32_t* bytes_out) {
  SimFace* f = font.face.get();
  int64_t pen = 0;  // 26.6
  int32_t count = 0, b = 0;
  auto more = [&](int32_t c, int32_t at) { return (n < 0 || c < n) && s[at] != 0; };
  // The class of the character after the one at byte `at` (counted c), if
  // it is part of the run: whether it attaches to it.
  auto next_attaches = [&](int32_t c, int32_t at, int32_t len) {
    if (!more(c + 1, at + len) || static_cast<unsigned char>(s[at + len]) < 0xCC) return false;
    int32_t l2;
    return char_class(sim_decode(s + at + len, &l2)) == 2;
  };
  Item items[kMaxShape];
  while (more(count, b)) {
    unsigned char c = static_cast<unsigned char>(s[b]);
    int32_t len = 1, cp = c;
    if (c >= 0x80) cp = sim_decode(s + b, &len);
    int cls = cp >= 0 ? char_class(cp) : 0;
#ifdef NUQS_HAVE_HARFBUZZ
    const bool shaping = cls != 0 || next_attaches(count, b, len);
#else
    const bool shaping = false;
    (void)next_attaches;
#endif
    if (!shaping) {
      // One character from its advance.
      int64_t x = px(pen);
      if (cp < 0) {
        int32_t adv = font.advance;
        if constexpr (Sink::kDraws) {
          sink.cell(x, x + adv);
          sink.box(x, x + adv);
        }
        pen += static_cast<int64_t>(adv) << 6;
      } else if (c < 0x80) {
        int32_t adv = f->ascii[c];
        if constexpr (Sink::kDraws) {
          sink.cell(x, x + adv);
          if (c != ' ' && c != '\t') sink.glyph(f, f->ascii_glyph[c], x, 0);
        }
        pen += static_cast<int64_t>(adv) << 6;
      } else {
        CharInfo ci = resolve_for(font, f, static_cast<uint32_t>(cp));
        if constexpr (Sink::kDraws) {
          sink.cell(x, x + ci.advance);
          sink.glyph(face_of_slot(f, ci.slot), ci.glyph, x, 0);
        }
        pen += static_cast<int64_t>(ci.advance) << 6;
      }
      b += len;
      ++count;
      continue;
    }
    // A piece to shape: characters of one face, as long as each needs
    // shaping or has an attaching character after it, at most kMaxShape.
    int32_t k = 0, pb = b, pc = count;
    uint8_t slot = 0;
    for (;;) {
      Item& it = items[k];
      it.cp = cp;
      it.bytes = len;
      it.cls = cls;
      if (cp < 0) break;
      it.ci = resolve_for(font, f, static_cast<uint32_t>(cp));
      // U+FE0F after a character asks for its emoji: a colour face's glyph.
      // Byte by byte, so that a text ending sooner (at its NUL) is not read
      // past its end.
      const char* nx = s + pb + len;
      if (cls != 2 && font.fallback && more(pc + k + 1, pb + len) && nx[0] == '\xef' &&
          nx[1] == '\xb8' && nx[2] == '\x8f')
        emoji_variant(f, static_cast<uint32_t>(cp), &it.ci);
      it.slot = it.ci.slot;
      if (k > 0 && cls == 2) {
        // An attaching character stays in the face before it when that face
        // has it (invisible ones always do).
        SimFace* pf = face_of_slot(f, slot);
        if (is_ignorable(cp) || FT_Get_Char_Index(pf->ft, static_cast<FT_ULong>(cp)) != 0)
          it.slot = slot;
      }
      if (k > 0 && it.slot != slot) break;
      if (k == 0) slot = it.slot;
      if (k > 0 && cls == 0 && !next_attaches(pc + k, pb, len)) break;
      ++k;
      pb += len;
      if (k == kMaxShape || !more(pc + k, pb)) break;
      len = 1;
      cp = static_cast<unsigned char>(s[pb]);
      if (cp >= 0x80) cp = sim_decode(s + pb, &len);
      cls = cp >= 0 ? char_class(cp) : 0;
    }
    if (k == 0) {
      // The character is malformed; it is walked on its own next time round.
      k = 1;
      pb = b + items[0].bytes;
      items[0].cp = -1;
    }
    if (k == kMaxShape) {
      // Cut before the last character that does not attach, if near.
      for (int32_t j = k - 1; j > 0 && j >= k - kCutSlack; --j) {
        if (items[j].cls != 2) {
          for (int32_t q = j; q < k; ++q) pb -= items[q].bytes;
          k = j;
          break;
        }
      }
    }
    bool done = false;
#ifdef NUQS_HAVE_HARFBUZZ
    const int32_t piece_bytes = pb - b;
    SimFace* pf = face_of_slot(f, slot);
    if (items[0].cp >= 0) {
      if constexpr (Sink::kDraws) {
        done = shape(sink, pf, s + b, piece_bytes, &pen);
      } else {
        done = shaped_width(pf, s + b, piece_bytes, &pen);
      }
    }
#endif
    if (!done) {
      // Without HarfBuzz (or memory for it): one by one, in the face found.
      for (int32_t j = 0; j < k; ++j) {
        int64_t x = px(pen);
        int32_t adv = items[j].cp < 0 ? font.advance : items[j].ci.advance;
        if constexpr (Sink::kDraws) {
          sink.cell(x, x + adv);
          if (items[j].cp < 0)
            sink.box(x, x + adv);
          else
            sink.glyph(face_of_slot(f, items[j].ci.slot), items[j].ci.glyph, x, 0);
        }
        pen += static_cast<int64_t>(adv) << 6;
      }
    }
    b = pb;
    count += k;
  }
  *count_out = count;
  if (bytes_out != nullptr) *bytes_out = b;
  return round26(pen);
}

}  // namespace

void sim_face_retain(SimFace* face) {
  face->refs += 1;
}

void sim_face_release(SimFace* face) {
  if (--face->refs > 0) return;
  free_face(face);
}

const int32_t* sim_face_ascii(const SimFace* face) {
  return face != nullptr ? face->ascii : nullptr;
}

int32_t sim_ft_char_advance(const SimFont& font, int32_t cp) {
  SimFace* f = font.face.get();
  if (f == nullptr || cp < 0) return font.advance;
  return resolve_for(font, f, static_cast<uint32_t>(cp)).advance;
}

int32_t sim_ft_text_width(const SimFont& font, const char* s, int32_t n, int32_t* count) {
  MeasureSink m;
  return walk(m, font, s, n, count, nullptr);
}

void sim_ft_draw_text(SimWin* w, const SimFont& font, int32_t x, int32_t y, const char* s,
                      int32_t n, int32_t* count, int32_t* bytes) {
  sim_ensure_surface(w);  // the caller has made it; the bounds need it
  DrawSink d{w, &font, x, y, {0, 0, 0, 0}};
  sim_draw_bounds(w, &d.bounds[0], &d.bounds[1], &d.bounds[2], &d.bounds[3]);
  g_ink_top = static_cast<int64_t>(y) - font.ascent - font.leading;
  g_ink_bottom = static_cast<int64_t>(y) + font.descent;
  walk(d, font, s, n, count, bytes);
  g_ink_top = INT64_MIN;
  g_ink_bottom = INT64_MAX;
}

extern "C" int32_t nuqs_font_glyphs(uint32_t font, const char* s, int32_t n, NuqsGlyph* out,
                                    int32_t max) {
  const SimFont* f = sim_font(font);
  if (f == nullptr || !f->face || s == nullptr) return 0;
  ListSink l{out, max, 0};
  int32_t count = 0;
  walk(l, *f, s, n, &count, nullptr);
  return l.count;
}

static uint32_t font_of_face(SimFace* sf) {
  SimFont f;
  f.face = SimFaceRef(sf);
  const FT_Size_Metrics& m = sf->ft->size->metrics;
  f.ascent = static_cast<int16_t>((m.ascender + 63) >> 6);
  f.descent = static_cast<int16_t>((-m.descender + 63) >> 6);
  int32_t height = static_cast<int32_t>((m.height + 63) >> 6);
  int32_t leading = height - f.ascent - f.descent;
  f.leading = static_cast<int16_t>(leading > 0 ? leading : 0);
  f.advance = static_cast<int16_t>(sf->ascii[static_cast<unsigned char>('n')]);
  return sim_font_new(f);
}

extern "C" uint32_t nuqs_font_load(const char* path, int16_t pixel_size) {
  sim();
  if (path == nullptr || pixel_size <= 0) return 0;
  SimFace* sf = open_face(path, 0, pixel_size, 0);
  if (sf == nullptr) return 0;
  sf->family = dup(sf->ft->family_name);
  return font_of_face(sf);
}

// The face fontconfig matches best for the name at the size; its fallback
// list is sorted for the same name.  0 without fontconfig, or when
// fontconfig names no face that loads.
extern "C" uint32_t nuqs_font_load_name(const char* name, int16_t pixel_size) {
  sim();
  if (name == nullptr || pixel_size <= 0) return 0;
#ifdef NUQS_HAVE_FONTCONFIG
  fc_start();
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  if (pat == nullptr) return 0;
  FcPatternAddDouble(pat, FC_PIXEL_SIZE, pixel_size);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (match == nullptr) return 0;
  FcChar8* file = nullptr;
  int index = 0;
  SimFace* sf = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    sf = open_face(reinterpret_cast<const char*>(file), index, pixel_size, 0);
  }
  FcPatternDestroy(match);
  if (sf == nullptr) return 0;
  sf->family = dup(name);
  return font_of_face(sf);
#else
  return 0;
#endif
}

#else  // no FreeType: only synthetic fonts

void sim_face_retain(SimFace*) {}
void sim_face_release(SimFace*) {}

const int32_t* sim_face_ascii(const SimFace*) {
  return nullptr;
}

int32_t sim_ft_char_advance(const SimFont& font, int32_t) {
  return font.advance;
}

int32_t sim_ft_text_width(const SimFont&, const char*, int32_t, int32_t* count) {
  *count = 0;
  return 0;
}

void sim_ft_draw_text(SimWin*, const SimFont&, int32_t, int32_t, const char*, int32_t,
                      int32_t* count, int32_t* bytes) {
  *count = 0;
  *bytes = 0;
}

extern "C" int32_t nuqs_font_glyphs(uint32_t, const char*, int32_t, NuqsGlyph*, int32_t) {
  return 0;
}

extern "C" uint32_t nuqs_font_load(const char* path, int16_t pixel_size) {
  (void)path;
  (void)pixel_size;
  return 0;
}

extern "C" uint32_t nuqs_font_load_name(const char* name, int16_t pixel_size) {
  (void)name;
  (void)pixel_size;
  return 0;
}

#endif

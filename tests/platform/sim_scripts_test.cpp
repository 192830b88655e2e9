// Every script through the stand-in's FreeType font (DejaVu Sans at 13 px):
// characters DejaVu lacks come from fontconfig's fallback faces, shaped runs
// are as wide as HarfBuzz says, a conjunct is fewer glyphs than characters,
// Japanese and emoji draw what FreeType renders of the fallback face's
// glyphs (emoji in colour), characters beyond U+FFFF are themselves, and
// pathological runs stay bounded.  A test that needs a face the machine
// lacks skips and names the Debian package that brings it.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef JOLTE_HAVE_HARFBUZZ
#include <hb-ft.h>
#include <hb.h>
#endif

#include "sim_fixture.h"

namespace {

constexpr const char* kFace = JOLTE_FONT_FILE;
constexpr const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr const char* kDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
constexpr const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

const char* const kJapanese = "日本語のテキスト";
const char* const kHindi = "नमस्ते दुनिया";
const char* const kEmojiLine = "😀👍🏽👨‍👩‍👧";

bool exists(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

std::string base(const char* path) {
  if (path == nullptr) return "";
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

class SimScripts : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
#ifndef JOLTE_HAVE_FONTCONFIG
    GTEST_SKIP() << "built without fontconfig (libfontconfig-dev): no fallback faces";
#endif
    font_ = nuqs_font_load(kFace, 13);
    if (font_ == 0) GTEST_SKIP() << "built without FreeType or without DejaVu (fonts-dejavu-core)";
    win_ = window(30, 400);
    nuqv_dwin_set_font(win_, font_);
  }
  void TearDown() override {
    if (font_ != 0) nuqv_font_destroy(font_);
    SimTest::TearDown();
  }
  std::vector<NuqsGlyph> glyphs(const char* s) {
    std::vector<NuqsGlyph> g(static_cast<size_t>(nuqs_font_glyphs(font_, s, -1, nullptr, 0)));
    nuqs_font_glyphs(font_, s, -1, g.data(), static_cast<int32_t>(g.size()));
    return g;
  }
  int32_t width(const char* s, int32_t n = -1) {
    return nuqk_dwin_get_text_width(win_, s, n);
  }
  // Draws s at (4, 20) in opaque black over white on a cleared window.
  void draw(const char* s) {
    NuqDrawTools t;
    nuqk_dwin_get_draw_ctools(win_, &t);
    t.fore_color = 0x07000000;
    t.back_color = 0x0BFFFFFF;
    t.opaque = 1;
    t.pen_pattern = 1;  // no outline
    t.brush_color = 0x0BFFFFFF;
    nuqk_dwin_set_draw_ctools(win_, &t);
    NuqRect all{0, 0, 30, 400};
    nuqk_dwin_draw_rect(win_, &all);
    nuqk_dwin_draw_text(win_, 4, 20, s, -1);
  }
  std::vector<uint32_t> pixels() {
    int32_t w = 0, h = 0;
    const uint32_t* px = nuqs_surface(win_, &w, &h);
    return std::vector<uint32_t>(px, px + w * h);
  }

  uint32_t font_ = 0;
  uint32_t win_ = 0;
};

#define NEED_FACE(path, package) \
  if (!exists(path)) GTEST_SKIP() << path << " is missing: install " << package

// The fallback face of each line is the one its package brings, every glyph
// is a real one (no missing-glyph box), and turning fallback off for the font
// makes them all boxes of DejaVu's own.
TEST_F(SimScripts, CharactersDejaVuLacksComeFromTheFallbackFaces) {
  struct Case {
    const char* text;
    const char* path;
    const char* package;
  };
  const Case cases[] = {{kJapanese, kDroid, "fonts-droid-fallback"},
                        {kHindi, kDevanagari, "fonts-noto-core"},
                        {kEmojiLine, kEmoji, "fonts-noto-color-emoji"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (!exists(c.path)) {
      std::printf("skipped %s: install %s\n", c.text, c.package);
      continue;
    }
    std::vector<NuqsGlyph> g = glyphs(c.text);
    ASSERT_FALSE(g.empty());
    for (const NuqsGlyph& x : g) {
      EXPECT_NE(x.glyph, 0u) << "a missing-glyph box";
      if (base(x.file) != "DejaVuSans.ttf") {
        EXPECT_EQ(base(x.file), base(c.path));
      }
    }
    const int32_t on = width(c.text);
    nuqs_font_set_fallback(font_, 0);
    uint32_t w2 = window(30, 400);
    nuqv_dwin_set_font(w2, font_);
    for (const NuqsGlyph& x : glyphs(c.text))
      if (x.glyph != 0) {
        EXPECT_EQ(base(x.file), "DejaVuSans.ttf");
      }
    EXPECT_NE(nuqk_dwin_get_text_width(w2, c.text, -1), on);
    nuqs_font_set_fallback(font_, 1);
    EXPECT_EQ(width(c.text), on);
  }
  EXPECT_EQ(nuqs_error_count(), 0);
}

#ifdef JOLTE_HAVE_HARFBUZZ
// HarfBuzz's own advances for the text in the face at 13 px, summed in 26.6
// and rounded once; the glyph count in *glyphs.
int32_t harfbuzz_width(const char* path, const char* text, unsigned* glyphs) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  if (FT_New_Face(lib, path, 0, &face) != 0) return -1;
  FT_Set_Pixel_Sizes(face, 0, 13);
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text, -1, 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  int64_t sum = 0;
  for (unsigned i = 0; i < n; ++i) sum += pos[i].x_advance;
  *glyphs = n;
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return static_cast<int32_t>((sum + 32) >> 6);
}

// A shaped run is as wide as the sum of HarfBuzz's advances for the same
// text, face and size; a Devanagari conjunct (KA + VIRAMA + SSA) draws fewer
// glyphs than it has characters, and its pixels are ink, not boxes.
TEST_F(SimScripts, ShapedRunsAreAsWideAsHarfBuzzSays) {
  NEED_FACE(kDevanagari, "fonts-noto-core");
  const char* const texts[] = {"क्ष", "नमस्ते", "हिन्दी", "क्षत्रिय", "स्त्री"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    unsigned n = 0;
    EXPECT_EQ(width(t), harfbuzz_width(kDevanagari, t, &n));
    EXPECT_EQ(glyphs(t).size(), n);
  }
  // Latin with combining marks, shaped in DejaVu itself.
  unsigned n = 0;
  EXPECT_EQ(width("e\xcc\x81\xcc\xa3"), harfbuzz_width(kFace, "e\xcc\x81\xcc\xa3", &n));

  const char* conjunct = "क्ष";
  std::vector<NuqsGlyph> g = glyphs(conjunct);
  EXPECT_LT(g.size(), 3u) << "three characters";
  for (const NuqsGlyph& x : g) EXPECT_NE(x.glyph, 0u);
  draw(conjunct);
  int ink = 0;
  for (uint32_t p : pixels()) ink += p != 0xFFFFFF ? 1 : 0;
  EXPECT_GT(ink, 10);
  EXPECT_EQ(nuqs_error_count(), 0);
}

// Devanagari words are as wide as HarfBuzz shapes them whole, in faces whose
// tables keep every effect within a syllable and in faces that kern across
// syllables (Noto Serif Bold kerns ट before क).  Each word is measured 64
// times over in one run, spaces between, so a difference of one 26.6 unit in
// a word shows as a pixel.
TEST_F(SimScripts, DevanagariWordsAreAsWideAsShapedWhole) {
  const char* const faces[] = {kDevanagari,
                               "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Bold.ttf",
                               "/usr/share/fonts/truetype/noto/NotoSerifDevanagari-Regular.ttf",
                               "/usr/share/fonts/truetype/noto/NotoSerifDevanagari-Bold.ttf"};
  NEED_FACE(kDevanagari, "fonts-noto-core");
  // Syllables of every kind: bare and with vowel signs, nukta, signs,
  // conjuncts, reph, an independent vowel, a virama with a joiner, and a
  // vowel sign with no consonant (HarfBuzz gives it a dotted circle).
  const char* const syl[] = {"ट",  "क",  "टि",      "कः", "क़",   "टिं", "को", "घ्टि", "कॉ",
                             "र्क", "क्ष", "त्रि",     "स्ते", "न्दी", "ध्य", "औ",  "में",   "है",
                             "प्र", "हि", "क्\u200d", "ि",  "ऌ",   "ज़्",  "श्र", "ँ"};
  const size_t ns = sizeof syl / sizeof syl[0];
  std::vector<std::string> words;
  for (size_t a = 0; a < ns; ++a)
    for (size_t b = 0; b < ns; ++b) words.push_back(std::string(syl[a]) + syl[b]);
  uint32_t seed = 7;
  for (int i = 0; i < 200; ++i) {
    std::string w;
    for (int k = 0; k < 3 + i % 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      w += syl[(seed >> 16) % ns];
    }
    words.push_back(w);
  }
  constexpr int kCopies = 64;
  for (const char* path : faces) {
    if (!exists(path)) continue;
    SCOPED_TRACE(path);
    uint32_t font = nuqs_font_load(path, 13);
    ASSERT_NE(font, 0u);
    nuqv_dwin_set_font(win_, font);
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, path, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 13);
    hb_font_t* hb = hb_ft_font_create_referenced(face);
    hb_buffer_t* buf = hb_buffer_create();
    const int64_t space = static_cast<int64_t>(width(" ")) << 6;
    int wrong = 0;
    for (const std::string& w : words) {
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf8(buf, w.c_str(), -1, 0, -1);
      hb_buffer_guess_segment_properties(buf);
      hb_shape(hb, buf, nullptr, 0);
      unsigned n = 0;
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      int64_t one = 0;
      for (unsigned i = 0; i < n; ++i) one += pos[i].x_advance;
      std::string run = w;
      for (int k = 1; k < kCopies; ++k) run += " " + w;
      const int64_t expected = (one * kCopies + space * (kCopies - 1) + 32) >> 6;
      if (width(run.c_str()) != expected && ++wrong <= 5) ADD_FAILURE() << w;
    }
    EXPECT_EQ(wrong, 0);
    hb_buffer_destroy(buf);
    hb_font_destroy(hb);
    FT_Done_FreeType(lib);
    nuqv_dwin_set_font(win_, font_);
    nuqv_font_destroy(font);
  }
  EXPECT_EQ(nuqs_error_count(), 0);
}
#endif

// Blends a FreeType bitmap over out (w wide) as black on white.
void blend_bitmap(std::vector<uint32_t>* out, int32_t w, const FT_Bitmap& bm, int32_t x0,
                  int32_t y0) {
  for (uint32_t r = 0; r < bm.rows; ++r) {
    for (uint32_t c = 0; c < bm.width; ++c) {
      uint32_t a = bm.buffer[r * static_cast<uint32_t>(bm.pitch) + c];
      int32_t x = x0 + static_cast<int32_t>(c), y = y0 + static_cast<int32_t>(r);
      if (a == 0 || x < 0 || y < 0 || x >= w || y >= static_cast<int32_t>(out->size()) / w)
        continue;
      uint32_t& px =
          (*out)[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      uint32_t v = 0;
      for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t b = (px >> sh) & 0xFF;
        v |= ((b * (255 - a) + 127) / 255) << sh;
      }
      px = v;
    }
  }
}

// A Japanese line draws what FreeType renders of Droid Sans Fallback's
// glyphs for its characters, each at the sum of the advances before it.
TEST_F(SimScripts, JapaneseDrawsTheFallbackFacesGlyphs) {
  NEED_FACE(kDroid, "fonts-droid-fallback");
  draw(kJapanese);
  std::vector<uint32_t> got = pixels();

  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, kDroid, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 13);
  std::vector<uint32_t> want(got.size(), 0xFFFFFF);
  int32_t x = 4;
  for (const char* s = kJapanese; *s != 0;) {
    int32_t len = 0;
    nuqs_font_char_advance(font_, s, &len);
    uint32_t cp = 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    cp = len == 3 ? ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu) : u[0];
    FT_UInt gi = FT_Get_Char_Index(face, cp);
    ASSERT_NE(gi, 0u);
    ASSERT_EQ(FT_Load_Glyph(face, gi, FT_LOAD_RENDER), 0);
    blend_bitmap(&want, 400, face->glyph->bitmap, x + face->glyph->bitmap_left,
                 20 - face->glyph->bitmap_top);
    x += static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    s += len;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  EXPECT_EQ(width(kJapanese), x - 4);
  EXPECT_TRUE(got == want) << "the line differs from FreeType's rendering";
}

// Emoji come from the colour face as its own glyphs (a modifier sequence and
// a ZWJ family are one glyph each) and their pixels have colour.
TEST_F(SimScripts, EmojiDrawInColourAsOneGlyphPerSequence) {
  NEED_FACE(kEmoji, "fonts-noto-color-emoji");
  std::vector<NuqsGlyph> g = glyphs(kEmojiLine);
  ASSERT_EQ(g.size(), 3u) << "grinning face, thumbs up with a skin tone, a family";
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, kEmoji, 0, &face), 0);
  EXPECT_EQ(g[0].glyph, FT_Get_Char_Index(face, 0x1F600));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  for (const NuqsGlyph& x : g) {
    EXPECT_EQ(x.color, 1);
    EXPECT_EQ(base(x.file), "NotoColorEmoji.ttf");
  }
  // A variation selector asks for the emoji of a character that is text by
  // default; without it the character stays DejaVu's.
  std::vector<NuqsGlyph> heart = glyphs("\xe2\x9d\xa4\xef\xb8\x8f");
  ASSERT_EQ(heart.size(), 1u);
  EXPECT_EQ(heart[0].color, 1);
  EXPECT_EQ(glyphs("\xe2\x9d\xa4")[0].color, 0);
  draw(kEmojiLine);
  int colored = 0;
  for (uint32_t p : pixels()) {
    int r = static_cast<int>(p >> 16), gr = static_cast<int>((p >> 8) & 0xFF),
        b = static_cast<int>(p & 0xFF);
    int hi = std::max(r, std::max(gr, b)), lo = std::min(r, std::min(gr, b));
    colored += hi - lo > 80 ? 1 : 0;
  }
  EXPECT_GT(colored, 100);
  // Scaled to the line: no taller than ascent plus descent.
  int32_t lead = 0, asc = 0, desc = 0;
  nuqk_font_get_metrics(font_, &lead, &asc, &desc);
  EXPECT_LE(width("😀"), asc + desc + 2);
  EXPECT_GE(width("😀"), asc);
}

// A character beyond U+FFFF is measured and drawn as itself: not as U+FFFD,
// and its advance alone is what a run of it sums.
TEST_F(SimScripts, CharactersBeyondFFFFAreThemselves) {
  NEED_FACE(kEmoji, "fonts-noto-color-emoji");
  const char* grin = "😀";
  EXPECT_NE(glyphs(grin)[0].glyph, glyphs("\xef\xbf\xbd")[0].glyph);
  EXPECT_EQ(nuqs_font_char_advance(font_, grin, nullptr), width(grin));
  EXPECT_NE(width(grin), width("\xef\xbf\xbd"));
  // The fixed 16-bit interface still gives U+FFFD for it.
  uint16_t wc = 0;
  EXPECT_EQ(nuqk_str_convert_mb_to_wc(&wc, grin), 4);
  EXPECT_EQ(wc, 0xFFFD);
}

// Runs no one writes stay bounded and consistent: 30,000 combining marks on
// one letter, 10,000 joiners between emoji, malformed bytes and controls
// inside a shaped run.  Each is walked whole (every character measured),
// draws, and measures the same twice.
TEST_F(SimScripts, PathologicalRunsStayBoundedAndConsistent) {
  std::string marks = "a";
  for (int i = 0; i < 30000; ++i) marks += "\xcc\x81";
  std::string joiners;
  for (int i = 0; i < 10000; ++i) joiners += "\xf0\x9f\x91\xa8\xe2\x80\x8d";  // man, ZWJ
  std::string mixed = "क\xff्\x01ष\xe0\xa4";  // a bad byte, a control, a cut sequence
  struct Case {
    const std::string* text;
    int32_t chars;
  };
  const Case cases[] = {{&marks, 30001}, {&joiners, 20000}, {&mixed, 7}};
  for (const Case& c : cases) {
    uint64_t before = nuqs_measured_chars();
    int32_t w = width(c.text->c_str());
    EXPECT_EQ(nuqs_measured_chars() - before, static_cast<uint64_t>(c.chars));
    EXPECT_EQ(width(c.text->c_str()), w);
    EXPECT_GE(w, 0);
    draw(c.text->c_str());
    NuqsDrawOp op;
    ASSERT_EQ(nuqs_draw_log_get(win_, nuqs_draw_log_count(win_) - 1, &op), 1);
    EXPECT_EQ(op.n, c.chars);
  }
  EXPECT_EQ(nuqs_error_count(), 0);
}

// Marks stacked above the ascent are cut at the line's top: no ink lands in
// the line above, which redrawing this line would never clear.
TEST_F(SimScripts, InkStaysInsideTheLine) {
  std::string stacked = "e";
  for (int i = 0; i < 8; ++i) stacked += "\xcc\x81";
  draw(stacked.c_str());
  int32_t lead = 0, asc = 0, desc = 0;
  nuqk_font_get_metrics(font_, &lead, &asc, &desc);
  int inside = 0;
  for (int16_t v = 0; v < 30; ++v) {
    for (int16_t h = 0; h < 40; ++h) {
      if (nuqs_pixel(win_, v, h) == 0xFFFFFF) continue;
      EXPECT_GE(v, 20 - asc - lead) << "ink above the line at h " << h;
      EXPECT_LT(v, 20 + desc) << "ink below the line at h " << h;
      ++inside;
    }
  }
  EXPECT_GT(inside, 10);
}

// With the glyph cache's and the fallback's allocations failing one by one,
// nothing is reported and nothing crashes; once memory is back the line
// draws exactly as it does with no failure at all.
TEST_F(SimScripts, FailedAllocationsInFallbackAndShapingDrawAgainOnceMemoryIsBack) {
  const char* text = "日本 नमस्ते 😀 é";
  std::vector<uint32_t> want;
  {
    uint32_t f = nuqs_font_load(kFace, 13);
    nuqv_dwin_set_font(win_, f);
    draw(text);
    want = pixels();
    nuqv_font_destroy(f);
  }
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    uint32_t f = nuqs_font_load(kFace, 13);  // nothing resolved or cached yet
    nuqv_dwin_set_font(win_, f);
    nuqs_fail_glyph_cache(n);
    draw(text);
    width(text);
    bool fired = nuqs_fail_glyph_cache_fired() != 0;
    nuqs_fail_glyph_cache(0);
    draw(text);
    EXPECT_TRUE(pixels() == want);
    nuqv_font_destroy(f);
    if (!fired) break;
  }
  nuqv_dwin_set_font(win_, font_);
  EXPECT_EQ(nuqs_error_count(), 0);
}

// A font loaded by fontconfig name is the face fontconfig matches, with the
// same metrics and glyphs as the file loaded by path.
TEST_F(SimScripts, AFontLoadsByFontconfigName) {
  uint32_t byname = nuqs_font_load_name("DejaVu Sans", 13);
  ASSERT_NE(byname, 0u);
  std::vector<NuqsGlyph> a(5), b(5);
  ASSERT_EQ(nuqs_font_glyphs(byname, "Hello", -1, a.data(), 5), 5);
  ASSERT_EQ(nuqs_font_glyphs(font_, "Hello", -1, b.data(), 5), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a[i].glyph, b[i].glyph);
    EXPECT_EQ(a[i].x, b[i].x);
  }
  EXPECT_EQ(base(a[0].file), base(kFace));
  EXPECT_EQ(nuqs_font_load_name(nullptr, 13), 0u);
  EXPECT_EQ(nuqs_font_load_name("DejaVu Sans", 0), 0u);
  nuqv_font_destroy(byname);
}

}  // namespace

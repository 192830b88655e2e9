// The stand-in's FreeType font: glyphs painted from the cache match glyphs
// rendered directly (the fallback when a mask cannot be allocated), a paint
// pass over overlapping rectangles blends each pixel once, advances from the
// tables match the face's, and a face with its cache lives as long as some
// font names it.  Skipped without FreeType or without the configured face.
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

constexpr const char* kFace = JOLTE_FONT_FILE;  // DejaVu Sans unless configured otherwise
const char* const kTexts[] = {"Hamburgefonstiv", "WAVE jiggly 0123",
                              "\xc3\xa9t\xc3\xa9 \xd0\x96\xd0\xb8\xe2\x82\xac"};

const char* g_paint_text = nullptr;

void set_tools(uint32_t w) {
  NuqDrawTools t;
  nuqk_dwin_get_draw_ctools(w, &t);
  t.fore_color = 0x07102080;
  t.back_color = 0x0BD0D0D0;
  t.opaque = 1;
  nuqk_dwin_set_draw_ctools(w, &t);
}

intptr_t paint_handler(uint32_t win, void* event) {
  if (static_cast<NuqEvent*>(event)->type == NUQ_EV_PAINT && g_paint_text != nullptr) {
    set_tools(win);
    nuqk_dwin_draw_text(win, 4, 16, g_paint_text, -1);
  }
  return 0;
}

class SimFonts : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    font_ = nuqs_font_load(kFace, 13);
    if (font_ == 0) GTEST_SKIP() << "built without FreeType or without the configured face";
  }
  void TearDown() override {
    if (font_ != 0) nuqv_font_destroy(font_);
    SimTest::TearDown();
  }

  // A fresh font on a fresh face: nothing of it cached yet.
  void fresh_face() {
    nuqv_font_destroy(font_);
    font_ = nuqs_font_load(kFace, 13);
    ASSERT_NE(font_, 0u);
  }

  // Pixels of a fresh window with `text` drawn at (4, 16) in opaque dark blue
  // over grey, with the n-th allocation of the glyph cache failing (0: none).
  std::vector<uint32_t> draw(const char* text, int fail = 0) {
    uint32_t w = window(24, 200);
    nuqv_dwin_set_font(w, font_);
    set_tools(w);
    nuqs_fail_glyph_cache(fail);
    nuqk_dwin_draw_text(w, 4, 16, text, -1);
    fault_fired_ = nuqs_fail_glyph_cache_fired() != 0;
    nuqs_fail_glyph_cache(0);
    return pixels(w);
  }

  static std::vector<uint32_t> pixels(uint32_t w) {
    int32_t width = 0, height = 0;
    const uint32_t* px = nuqs_surface(w, &width, &height);
    return std::vector<uint32_t>(px, px + width * height);
  }

  uint32_t font_ = 0;
  bool fault_fired_ = false;  // whether the last draw's armed fault happened
};

TEST_F(SimFonts, CachedGlyphsPaintTheSamePixelsAsDirectRendering) {
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    fresh_face();
    std::vector<uint32_t> first = draw(text);  // renders and caches every glyph
    std::vector<uint32_t> cached = draw(text);
    EXPECT_EQ(cached, first);
    bool inked = false;
    for (uint32_t p : cached) inked = inked || (p != 0xD0D0D0 && p != 0xFFFFFF);
    EXPECT_TRUE(inked);
    // On a fresh face, the n-th allocation of the cache fails: that glyph
    // (or advance page) is rendered (asked) directly, nothing is reported,
    // and the picture is the same.
    for (int n = 1; n <= 24; ++n) {
      SCOPED_TRACE(n);
      fresh_face();
      EXPECT_EQ(draw(text, n), cached);
      if (n <= 5) {
        EXPECT_TRUE(fault_fired_) << "every text here makes five glyphs at least";
      }
      EXPECT_EQ(draw(text), cached) << "a glyph left out of the cache is cached later";
    }
    EXPECT_EQ(nuqs_error_count(), 0);
  }
}

TEST_F(SimFonts, APaintPassOverOverlappingRectanglesBlendsEachPixelOnce) {
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    std::vector<uint32_t> plain = draw(text);
    uint32_t w = window(24, 200, 0, paint_handler);
    nuqv_dwin_set_font(w, font_);
    NuqRect a{0, 0, 24, 90}, b{0, 40, 24, 200}, c{5, 20, 20, 70};
    for (NuqRect* r : {&a, &b, &c}) nuqk_dwin_invalidate_rect(w, r);
    g_paint_text = text;
    nuqk_dwin_update(w);
    g_paint_text = nullptr;
    EXPECT_EQ(pixels(w), plain);
  }
}

TEST_F(SimFonts, AdvancesComeFromTheFaceAndSumOverText) {
  uint32_t w = window(24, 200);
  nuqv_dwin_set_font(w, font_);
  EXPECT_GT(nuqk_dwin_get_text_width(w, "W", 1), nuqk_dwin_get_text_width(w, "i", 1));
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    int32_t sum = 0, len = 0;
    for (const char* s = text; *s != 0; s += len) {
      len = 1;
      while ((s[len] & 0xC0) == 0x80) ++len;
      sum += nuqk_dwin_get_text_width(w, s, 1);
    }
    EXPECT_EQ(nuqk_dwin_get_text_width(w, text, -1), sum);
  }
  // A page of advances that cannot be allocated: the face is asked instead.
  const char* zhe = "\xd0\x96";
  uint32_t fresh = nuqs_font_load(kFace, 13);
  ASSERT_NE(fresh, 0u);
  uint32_t v = window(24, 200);
  nuqv_dwin_set_font(v, fresh);
  nuqs_fail_glyph_cache(1);
  int32_t asked = nuqk_dwin_get_text_width(v, zhe, 1);
  nuqs_fail_glyph_cache(0);
  EXPECT_EQ(asked, nuqk_dwin_get_text_width(w, zhe, 1));
  EXPECT_EQ(nuqk_dwin_get_text_width(v, zhe, 1), asked);
  EXPECT_GT(asked, 0);
  nuqv_font_destroy(fresh);
  EXPECT_EQ(nuqs_error_count(), 0);
}

TEST_F(SimFonts, TheFaceLivesWhileAnyFontNamesIt) {
  std::vector<uint32_t> want = draw(kTexts[0]);
  // The window's copy outlives the font it was set from, and a copy made by
  // nuqv_font_copy outlives both.
  uint32_t w = window(24, 200);
  nuqv_dwin_set_font(w, font_);
  uint32_t copy = nuqv_font_create();
  nuqv_font_copy(copy, font_, 0x1F);
  nuqv_font_destroy(font_);
  font_ = 0;
  set_tools(w);
  nuqk_dwin_draw_text(w, 4, 16, kTexts[0], -1);
  EXPECT_EQ(pixels(w), want);
  nuqk_vobj_destroy(w);
  windows_.pop_back();
  uint32_t v = window(24, 200);
  nuqv_dwin_set_font(v, copy);
  set_tools(v);
  nuqk_dwin_draw_text(v, 4, 16, kTexts[0], -1);
  EXPECT_EQ(pixels(v), want);
  nuqv_font_destroy(copy);
}

}  // namespace

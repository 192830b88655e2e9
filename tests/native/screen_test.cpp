// The screen after changes that move lines, in native-window mode: every row
// of the regression table must leave the edit window equal to a full repaint.
#include <string>

#include "native_fixture.h"
#include "screen_cases.h"
#include "screen_check.h"
#include "tx_records.h"
#include "vtxc.h"

namespace {

class NativeScreen : public NativeTest {};

TEST_F(NativeScreen, EveryRowLeavesTheScreenEqualToAFullRepaint) {
  uint32_t font = make_font(10, 2, 10, 4);  // lines of 16 pixels
  uint32_t parent = make_parent(0, {10, 10, 300, 310});
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(c.name);
    uint32_t ew =
        create(parent, TXA_WORD_WRAP, {0, 0, static_cast<int16_t>(c.rows * 16), 200}, font);
    ASSERT_NE(ew, 0u);
    nuqv_tx_set_active(ew);
    set_up_screen_case(c, ew);
    ASSERT_EQ(tx_screen_check(ew), "") << "before the operation";
    run_screen_op(c, ew,
                  [&](uint16_t code, uint16_t vk) { EXPECT_EQ(send_char(ew, code, vk), 1); });
    EXPECT_EQ(tx_screen_check(ew), "");
    nuqv_tx_destroy(ew);
  }
  expect_no_errors();
}

// The checker finds one stale pixel wherever the object draws (the frame's
// outline and corners, the text's background, a glyph, the highlight, the
// last row and column), both when the object's state is that of its last
// true screen and when it changed since; the pixel put back, the screen is
// true again.
TEST_F(NativeScreen, CheckerFindsOneStalePixelAnywhereTheObjectDraws) {
  uint32_t font = make_font(10, 2, 10, 4);
  uint32_t parent = make_parent(0, {10, 10, 400, 500});
  uint32_t ew = create(parent, TXA_WORD_WRAP | TXA_FRAME, {20, 20, 260, 380}, font);
  ASSERT_NE(ew, 0u);
  nuqv_tx_set_active(ew);
  for (int i = 0; i < 20; ++i)
    nuqv_tx_add_par(ew, 0xFFFF, ("paragraph " + std::to_string(i) + " of a few words").c_str());
  nuqv_tx_set_sel(ew, 1, 0, 2, 3, 0, 5);
  ASSERT_EQ(tx_screen_check(ew), "");
  int32_t w = 0, h = 0;
  ASSERT_NE(nuqs_surface(ew, &w, &h), nullptr);
  // The frame in the edit window's own coordinates, grown by the outline's
  // pen and cut to the surface: the area the object draws.
  const int32_t id = vtxn_tx_of(ew);
  TXRecord* rec = vtxc_lock_record(id);
  ASSERT_NE(rec, nullptr);
  const NuqRect frame = rec->rect;
  const NuqRect view = rec->view;  // the text rectangle, in the same coordinates
  vtxc_unlock_record(id);
  const int16_t top = static_cast<int16_t>(frame.top > 0 ? frame.top - 1 : 0);
  const int16_t left = static_cast<int16_t>(frame.left > 0 ? frame.left - 1 : 0);
  const int16_t bottom = static_cast<int16_t>(frame.bottom + 1 < h ? frame.bottom : h - 1);
  const int16_t right = static_cast<int16_t>(frame.right + 1 < w ? frame.right : w - 1);
  // A pixel inside a glyph of the first line and one inside the highlight.
  const uint32_t back = nuqs_pixel(ew, static_cast<int16_t>(view.top + 1), view.left);
  int16_t glyph_h = -1;
  for (int16_t x = view.left; x < view.right && glyph_h < 0; ++x)
    if (nuqs_pixel(ew, static_cast<int16_t>(view.top + 8), x) != back) glyph_h = x;
  ASSERT_GE(glyph_h, 0) << "no glyph on the first line";
  struct Spot {
    const char* name;
    int16_t v, h;
  } spots[] = {
      {"top left corner", top, left},
      {"top right corner", top, right},
      {"bottom left corner", bottom, left},
      {"bottom right corner", bottom, right},
      {"frame outline", frame.top, static_cast<int16_t>((frame.left + frame.right) / 2)},
      {"text background", static_cast<int16_t>(view.top + 1), static_cast<int16_t>(view.left + 3)},
      {"glyph", static_cast<int16_t>(view.top + 8), glyph_h},
      {"highlight", static_cast<int16_t>(view.top + 16 + 8), static_cast<int16_t>(view.left + 40)},
      {"last row", bottom, static_cast<int16_t>((left + right) / 2)},
      {"last column", static_cast<int16_t>((top + bottom) / 2), right},
  };
  // Draws one pixel of `color` behind the object's back.
  auto plant = [&](int16_t v, int16_t x, uint32_t color) {
    NuqDrawTools saved{};
    nuqk_dwin_get_draw_ctools(ew, &saved);
    NuqDrawTools t = saved;
    t.pen_pattern = 1;
    t.brush_color = color;
    nuqk_dwin_set_draw_ctools(ew, &t);
    NuqRect px{v, x, static_cast<int16_t>(v + 1), static_cast<int16_t>(x + 1)};
    nuqk_dwin_set_clip(ew, nullptr);
    nuqk_dwin_draw_rect(ew, &px);
    nuqk_dwin_set_draw_ctools(ew, &saved);
  };
  uint16_t end = 5;
  for (bool changed : {false, true}) {
    for (const Spot& s : spots) {
      SCOPED_TRACE(std::string(s.name) + (changed ? ", state changed" : ", state as checked"));
      if (changed) {  // the selection's end moves: not the state last found true
        end = end == 5 ? 6 : 5;
        nuqv_tx_set_sel(ew, 1, 0, 2, 3, 0, end);
      }
      const uint32_t was = nuqs_pixel(ew, s.v, s.h);
      ASSERT_NE(was, 0xFFFFFFFFu);
      plant(s.v, s.h, was ^ 0x010203u);
      ASSERT_EQ(nuqs_pixel(ew, s.v, s.h), was ^ 0x010203u) << "the pixel was not planted";
      const std::string at = "at (v " + std::to_string(s.v) + ", h " + std::to_string(s.h) + ")";
      const std::string found = tx_screen_check(ew);
      EXPECT_NE(found.find(at), std::string::npos) << found;
      EXPECT_NE(found.find("; 1 pixels differ"), std::string::npos) << found;
      plant(s.v, s.h, was);
      EXPECT_EQ(tx_screen_check(ew), "") << "the pixel put back";
    }
  }
  nuqv_tx_destroy(ew);
  expect_no_errors();
}

}  // namespace

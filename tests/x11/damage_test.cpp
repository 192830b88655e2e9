// Damage tracking of the stand-in: what nuqs_take_damage reports after
// drawing, resizing, destruction and an edit, so that a host mirroring a
// surface copies every changed pixel and little else.
#include <gtest/gtest.h>

#include "jolte458.h"
#include "nuqs.h"
#include "tx_events.h"

namespace {

class Damage : public ::testing::Test {
 protected:
  void SetUp() override {
    NuqRect r{0, 0, 60, 80};
    win = nuqk_win_create(1, &r, "damage", 0, 0, 0, -1, nullptr, 0);
    ASSERT_NE(win, 0u);
    NuqRect d{};
    ASSERT_EQ(nuqs_take_damage(win, &d), 1);  // the first look covers everything
    EXPECT_EQ(d.top, 0);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.bottom, 60);
    EXPECT_EQ(d.right, 80);
    ASSERT_EQ(nuqs_take_damage(win, &d), 0);
  }
  void TearDown() override {
    if (win != 0) nuqk_vobj_destroy(win);
    EXPECT_EQ(nuqs_win_live(), 0);
  }
  void fill(const NuqRect& r, uint32_t color) {
    NuqDrawTools t{};
    nuqk_dwin_get_draw_ctools(win, &t);
    t.brush_color = color;
    t.pen_pattern = 1;
    nuqk_dwin_set_draw_ctools(win, &t);
    nuqk_dwin_draw_rect(win, &r);
  }
  uint32_t win = 0;
};

TEST_F(Damage, BoundingBoxOfChangedPixels) {
  struct Case {
    const char* what;
    NuqRect drawn;
  };
  const Case cases[] = {
      {"top-left pixel", {0, 0, 1, 1}},     {"bottom-right pixel", {59, 79, 60, 80}},
      {"inner block", {10, 20, 25, 31}},    {"one full row", {30, 0, 31, 80}},
      {"one full column", {0, 40, 60, 41}},
  };
  uint32_t color = 0x07000000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(c.drawn, color);
    NuqRect d{};
    ASSERT_EQ(nuqs_take_damage(win, &d), 1);
    EXPECT_EQ(d.top, c.drawn.top);
    EXPECT_EQ(d.left, c.drawn.left);
    EXPECT_EQ(d.bottom, c.drawn.bottom);
    EXPECT_EQ(d.right, c.drawn.right);
    EXPECT_EQ(nuqs_take_damage(win, &d), 0) << "the shadow copy was not brought up to date";
    color ^= 0x00FF0000u;  // alternate so that every case changes pixels
  }
}

TEST_F(Damage, SeparateChangesGiveTheirUnionAndRepaintingTheSameIsNoChange) {
  fill(NuqRect{5, 60, 8, 70}, 0x07000000u);
  fill(NuqRect{40, 3, 42, 9}, 0x07000000u);
  NuqRect d{};
  ASSERT_EQ(nuqs_take_damage(win, &d), 1);
  EXPECT_EQ(d.top, 5);
  EXPECT_EQ(d.left, 3);
  EXPECT_EQ(d.bottom, 42);
  EXPECT_EQ(d.right, 70);
  fill(NuqRect{5, 60, 8, 70}, 0x07000000u);  // the same pixels again
  EXPECT_EQ(nuqs_take_damage(win, nullptr), 0);
  fill(NuqRect{0, 0, 60, 80}, 0x0BFFFFFFu);  // and back to white: everything drawn changes
  ASSERT_EQ(nuqs_take_damage(win, &d), 1);
  EXPECT_EQ(d.top, 5);
  EXPECT_EQ(d.bottom, 42);
}

TEST_F(Damage, ResizeDamagesTheWholeNewSurfaceAndDestructionForgetsIt) {
  NuqRect r{0, 0, 30, 100};
  nuqk_vobj_move(win, &r);
  NuqRect d{};
  ASSERT_EQ(nuqs_take_damage(win, &d), 1);
  EXPECT_EQ(d.bottom, 30);
  EXPECT_EQ(d.right, 100);
  EXPECT_EQ(nuqs_take_damage(win, &d), 0);
  NuqRect empty{0, 0, 0, 0};
  nuqk_vobj_move(win, &empty);
  EXPECT_EQ(nuqs_take_damage(win, &d), 0) << "an empty surface has nothing to copy";
  nuqk_vobj_destroy(win);
  EXPECT_EQ(nuqs_take_damage(win, &d), 0);
  win = 0;
  EXPECT_EQ(nuqs_take_damage(0, &d), 0);
}

TEST_F(Damage, WindowsAreTrackedApart) {
  NuqRect r{0, 0, 20, 20};
  uint32_t other = nuqk_win_create(1, &r, "other", 0, 0, 0, -1, nullptr, 0);
  ASSERT_NE(other, 0u);
  EXPECT_EQ(nuqs_take_damage(other, nullptr), 1);
  fill(NuqRect{1, 1, 2, 2}, 0x07000000u);
  EXPECT_EQ(nuqs_take_damage(other, nullptr), 0);
  EXPECT_EQ(nuqs_take_damage(win, nullptr), 1);
  nuqk_vobj_destroy(other);
}

// Typing one character into an edit object changes only its line: the
// damage stays inside the text rectangle and within one line's height.
TEST_F(Damage, AKeystrokeDamagesOnlyItsLine) {
  NuqRect r{0, 0, 60, 80};
  uint32_t tx = nuqv_tx_create(win, &r, NUQV_TX_FRAME | NUQV_TX_WORD_WRAP, 0, 0, 0);
  ASSERT_NE(tx, 0u);
  nuqv_tx_add_par(tx, 0xFFFF, "one two three four five");
  nuqv_tx_set_active(tx);
  nuqk_dwin_update(win);
  nuqs_take_damage(win, nullptr);
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  nuqs_take_damage(win, nullptr);
  NuqEvent e = events::key('x');
  ASSERT_EQ(nuqv_tx_process_event(win, &e), 1);
  EXPECT_EQ(nuqs_take_damage(win, nullptr) == 1 ? 1 : 0, 1);
  NuqRect view{};
  nuqv_tx_get_view(tx, &view);
  // Again, with the box this time: a second character after the first.
  ASSERT_EQ(nuqv_tx_process_event(win, &e), 1);
  NuqRect d{};
  ASSERT_EQ(nuqs_take_damage(win, &d), 1);
  EXPECT_GE(d.top, view.top);
  EXPECT_LE(d.bottom, view.top + 11 + 3 + 1);  // the default font's line: ascent, descent, leading
  EXPECT_GE(d.left, view.left);
  EXPECT_LE(d.right, view.right);
  nuqv_tx_destroy(tx);
}

}  // namespace

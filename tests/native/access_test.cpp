// The accessibility queries by character offset in native-window mode: the
// handle is the edit window, and rectangles and points are in its parent's
// coordinates, as nuqv_tx_get_view gives them.  The same checks as in
// virtual-object mode (access_cases.h), with the caret and the pixels read
// from the edit window.
#include "access_cases.h"
#include "native_fixture.h"
#include "screen_check.h"

namespace {

class NativeAccess : public NativeTest {
 protected:
  uint32_t make() {
    parent_ = make_parent(0, {10, 10, 210, 310});
    uint32_t font = make_font(10, 2, 10, 4);
    uint32_t ew = create(parent_, NUQV_TX_WORD_WRAP | NUQV_TX_VSCROLL, {20, 30, 120, 230}, font);
    for (const std::string& p : access_pars()) EXPECT_EQ(nuqv_tx_add_par(ew, 0xFFFF, p.c_str()), 1);
    nuqv_tx_set_active(ew);
    nuqk_dwin_update(ew);
    return ew;
  }
  // Where the edit window lies in its parent.
  static void origin(uint32_t ew, int16_t* v, int16_t* h) {
    NuqPoint p = nuq_point(0, 0);
    nuqk_vobj_translate_points(ew, nuqv_tx_get_win(ew), &p, 1);
    *v = nuq_point_v(p);
    *h = nuq_point_h(p);
  }
  uint32_t parent_ = 0;
};

TEST_F(NativeAccess, TextCaretSelectionAndBoundsByOffsets) {
  uint32_t ew = make();
  ASSERT_GT(nuqv_tx_get_num_lines(ew), nuqv_tx_get_num_pars(ew) + 3u) << "lines must wrap";
  access_check_text(ew);
  access_check_selection(ew);
  access_check_bounds(ew);
  EXPECT_EQ(tx_screen_check(ew), "");
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeAccess, RectanglesAndPointsAreInTheParentsCoordinates) {
  uint32_t ew = make();
  int16_t dv = 0, dh = 0;
  origin(ew, &dv, &dh);
  ASSERT_TRUE(dv != 0 && dh != 0);
  access_check_geometry(ew, ew, dv, dh, 0xFFFFFF);
  // The first character lies at the text rectangle's corner, which
  // get_view gives in the parent's coordinates.
  nuqv_tx_set_sel_offsets(ew, 0, 0);
  NuqRect view{}, r{};
  nuqv_tx_get_view(ew, &view);
  nuqv_tx_get_char_rect(ew, 0, &r);
  EXPECT_EQ(r.left, view.left);
  EXPECT_EQ(nuqv_tx_get_offset_at_point(ew, static_cast<int16_t>(r.top + 3), view.left), 0);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeAccess, AnythingButAnEditWindowFails) {
  uint32_t ew = make();
  const uint32_t handles[] = {parent_, static_cast<uint32_t>(vtxn_tx_of(ew)), 0};
  for (uint32_t h : handles) {
    SCOPED_TRACE("handle " + std::to_string(h));
    int32_t s = 5, e = 5;
    NuqRect r{};
    char buf[4] = "#";
    nuqs_error_clear();
    EXPECT_EQ(nuqv_tx_get_char_count(h), -1);
    EXPECT_EQ(nuqv_tx_get_text_range(h, 0, -1, buf, 4), -1);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(nuqv_tx_get_caret_offset(h), -1);
    EXPECT_EQ(nuqv_tx_get_sel_offsets(h, &s, &e), 0);
    EXPECT_EQ(nuqv_tx_set_sel_offsets(h, 0, 0), 0);
    EXPECT_EQ(nuqv_tx_get_char_rect(h, 0, &r), nullptr);
    EXPECT_EQ(nuqv_tx_get_offset_at_point(h, 40, 40), -1);
    EXPECT_EQ(nuqv_tx_get_bounds(h, 0, NUQV_TX_UNIT_LINE, &s, &e), 0);
    EXPECT_EQ(s, 5);
    EXPECT_NE(nuqs_error_count(), 0);
  }
  nuqs_error_clear();
  nuqv_tx_destroy(ew);
}

}  // namespace

// The accessibility queries by character offset in virtual-object mode: the
// text, the caret and selection, character rectangles and the character at a
// point, and the bounds of characters, words, lines and paragraphs, each
// against what line access, the positional selection, the caret and the
// window's pixels say (access_cases.h); the screen after setting the
// selection by offsets; an object without text; dead handles; no memory spent.
#include <cstring>

#include "access_cases.h"
#include "screen_check.h"
#include "tx_fixture.h"

namespace {

class AccessTest : public TxTest {
 protected:
  // A word-wrapping object 200 pixels wide (19 characters of 10 pixels a
  // line) with the shared paragraphs, scrolling to follow the selection; its
  // window painted.
  uint32_t make(NuqRect r = {10, 10, 110, 210},
                const std::vector<std::string>& pars = access_pars()) {
    font_ = make_font(10, 2, 10, 4);
    uint32_t tx = nuqv_tx_create(win_, &r, NUQV_TX_WORD_WRAP | NUQV_TX_VSCROLL, font_, 0, 0);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    for (const std::string& p : pars) EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, p.c_str()), 1);
    nuqk_scr_set_focus_vobj(win_);
    nuqk_dwin_update(win_);
    return tx;
  }
  void click(int32_t type, int16_t v, int16_t h) {
    NuqPointerEvent p{type, v, h, 0, 0};
    NuqEvent ev{};
    static_assert(sizeof p <= sizeof ev, "pointer event fits");
    std::memcpy(&ev, &p, sizeof p);
    nuqv_tx_process_event(win_, &ev);
  }
  uint32_t font_ = 0;
};

TEST_F(AccessTest, TextByOffsetsIsTheTextOfLineAccess) {
  uint32_t tx = make();
  ASSERT_GT(nuqv_tx_get_num_lines(tx), nuqv_tx_get_num_pars(tx) + 3u) << "lines must wrap";
  access_check_text(tx);
  expect_no_errors();
}

TEST_F(AccessTest, CaretAndSelectionByOffsetsMatchThePositions) {
  uint32_t tx = make();
  access_check_selection(tx);
  expect_no_errors();
}

TEST_F(AccessTest, SettingTheSelectionByOffsetsDrawsAsSetSel) {
  uint32_t tx = make();
  const int32_t total = nuqv_tx_get_char_count(tx);
  const int32_t pairs[][2] = {{0, 0}, {5, 40}, {total, 3}, {60, 61}, {total, total}, {12, 0}};
  // The view, the selection and the caret as a comparable value.
  auto state = [&] {
    uint16_t v[12] = {};
    nuqv_tx_get_origin(tx, &v[0], &v[1], &v[2], &v[3]);
    nuqv_tx_get_sel(tx, &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
    int16_t cv = 0, ch = 0;
    const int shown = nuqs_caret(win_, &cv, &ch);
    return std::vector<int32_t>{v[0], v[1], v[2], v[3],  v[4], v[5], v[6],
                                v[7], v[8], v[9], shown, cv,   ch};
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    nuqv_tx_scroll_vert(tx, -3);
    ASSERT_EQ(nuqv_tx_set_sel_offsets(tx, p[0], p[1]), 1);
    EXPECT_EQ(tx_screen_check(tx), "");
    EXPECT_EQ(nuqv_tx_get_caret_offset(tx), std::min(p[1], total));
    const std::vector<int32_t> by_offsets = state();
    uint16_t a[3] = {}, b[3] = {};
    uint16_t v[12] = {};
    nuqv_tx_get_sel(tx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    const bool back = p[1] < p[0];  // the active end is the first one
    for (int i = 0; i < 3; ++i) {
      a[i] = back ? v[3 + i] : v[i];
      b[i] = back ? v[i] : v[3 + i];
    }
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    nuqv_tx_scroll_vert(tx, -3);
    nuqv_tx_set_sel(tx, a[0], a[1], a[2], b[0], b[1], b[2]);
    EXPECT_EQ(state(), by_offsets);
    EXPECT_EQ(tx_screen_check(tx), "");
  }
  expect_no_errors();
}

TEST_F(AccessTest, RectanglesAndPointsMatchTheCaretAndThePixels) {
  uint32_t tx = make();
  access_check_geometry(tx, win_, 0, 0, 0xFFFFFF);
  expect_no_errors();
  // Scrolled sideways the rectangles move with the text.
  uint32_t wide = make({120, 10, 190, 110}, {"a line much longer than the object is wide"});
  nuqv_tx_set_attr(wide, NUQV_TX_HSCROLL);
  nuqv_tx_set_sel_offsets(wide, 30, 30);
  uint16_t h = 0;
  nuqv_tx_get_origin(wide, nullptr, nullptr, nullptr, &h);
  ASSERT_GT(h, 0);
  NuqRect view{}, r{};
  nuqv_tx_get_view(wide, &view);
  nuqv_tx_get_char_rect(wide, 30, &r);
  EXPECT_EQ(r.left, view.left + 300 - h);
  EXPECT_EQ(nuqv_tx_get_offset_at_point(wide, static_cast<int16_t>(r.top + 2),
                                        static_cast<int16_t>(r.left - 5)),
            29);
  expect_no_errors();
}

TEST_F(AccessTest, BelowTheLastLineIsTheEndOfTheText) {
  uint32_t tx = make({10, 10, 190, 210}, {"one", "two words"});
  NuqRect view{};
  nuqv_tx_get_view(tx, &view);
  EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, static_cast<int16_t>(view.bottom - 1), view.left), 13);
  EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, view.top, static_cast<int16_t>(view.right - 1)), 3);
  access_check_geometry(tx, win_, 0, 0, 0xFFFFFF);
  expect_no_errors();
}

TEST_F(AccessTest, BoundsMatchWordSelectionLinesAndParagraphs) {
  uint32_t tx = make();
  access_check_bounds(tx);
  // A word found by the bounds is the one a double click there selects.
  const int32_t total = nuqv_tx_get_char_count(tx);
  for (int32_t o = 0; o < total; o += 7) {
    SCOPED_TRACE("offset " + std::to_string(o));
    int32_t ws = 0, we = 0;
    nuqv_tx_get_bounds(tx, o, NUQV_TX_UNIT_WORD, &ws, &we);
    if (ws == we) continue;
    nuqv_tx_set_sel_offsets(tx, o, o);
    NuqRect r{};
    nuqv_tx_get_char_rect(tx, o, &r);
    click(NUQ_EV_DOUBLE, static_cast<int16_t>(r.top + 2), r.left);
    click(NUQ_EV_RELEASE, static_cast<int16_t>(r.top + 2), r.left);
    int32_t s = 0, e = 0;
    nuqv_tx_get_sel_offsets(tx, &s, &e);
    EXPECT_EQ(e, we);
    // A click in the spaces before a word selects from the click on; one on
    // a later line of a word that wraps, from that line's start.
    int32_t ls = 0;
    nuqv_tx_get_bounds(tx, o, NUQV_TX_UNIT_LINE, &ls, nullptr);
    EXPECT_TRUE(s == ws || (s == o && o < ws) || (s == ls && ws < ls)) << s;
  }
  int32_t s = 7, e = 7;
  nuqs_error_clear();
  EXPECT_EQ(nuqv_tx_get_bounds(tx, 0, 4, &s, &e), 0);
  EXPECT_EQ(s, 7);
  expect_errors({{0x1260002, "vtxo"}});
}

TEST_F(AccessTest, AnObjectWithoutTextIsEmpty) {
  uint32_t tx = make({10, 10, 110, 210}, {});
  char buf[4] = "##";
  EXPECT_EQ(nuqv_tx_get_char_count(tx), 0);
  EXPECT_EQ(nuqv_tx_get_text_range(tx, 0, -1, buf, 4), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(nuqv_tx_get_caret_offset(tx), 0);
  EXPECT_EQ(nuqv_tx_set_sel_offsets(tx, 3, 5), 1);
  int32_t s = -1, e = -1;
  EXPECT_EQ(nuqv_tx_get_sel_offsets(tx, &s, &e), 1);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
  for (uint16_t unit = 0; unit < 4; ++unit) {
    s = e = -1;
    EXPECT_EQ(nuqv_tx_get_bounds(tx, 2, unit, &s, &e), 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
  }
  NuqRect r{}, view{};
  nuqv_tx_get_view(tx, &view);
  EXPECT_EQ(nuqv_tx_get_char_rect(tx, 0, &r), &r);
  EXPECT_EQ(r.left, view.left);
  EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, view.top, view.left), 0);
  expect_no_errors();
}

// The queries read without allocating, and the extension keeps nothing.
TEST_F(AccessTest, NothingIsAllocated) {
  uint32_t tx = make();
  const int live = nuqs_gmem_live();
  nuqs_fail_alloc(1);  // any allocation from here on would fail and report
  char buf[64];
  int32_t s, e;
  NuqRect r;
  nuqv_tx_get_char_count(tx);
  nuqv_tx_get_text_range(tx, 2, 50, buf, sizeof buf);
  nuqv_tx_get_caret_offset(tx);
  nuqv_tx_get_sel_offsets(tx, &s, &e);
  nuqv_tx_get_char_rect(tx, 20, &r);
  nuqv_tx_get_offset_at_point(tx, 30, 30);
  for (uint16_t unit = 0; unit < 4; ++unit) nuqv_tx_get_bounds(tx, 20, unit, &s, &e);
  nuqs_fail_alloc(0);
  EXPECT_EQ(nuqs_gmem_live(), live);
  expect_no_errors();
}

TEST_F(AccessTest, DeadHandlesGiveTheFailureValues) {
  uint32_t tx = make();
  ASSERT_EQ(nuqv_tx_destroy(tx), 1);
  txs_.clear();
  const uint32_t handles[] = {tx, 0, 0x80000001u, 999};
  for (uint32_t h : handles) {
    SCOPED_TRACE("handle " + std::to_string(h));
    char buf[8] = "#";
    int32_t s = 5, e = 5;
    NuqRect r{1, 2, 3, 4};
    nuqs_error_clear();
    EXPECT_EQ(nuqv_tx_get_char_count(h), -1);
    EXPECT_EQ(nuqv_tx_get_text_range(h, 0, -1, buf, 8), -1);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(nuqv_tx_get_caret_offset(h), -1);
    EXPECT_EQ(nuqv_tx_get_sel_offsets(h, &s, &e), 0);
    EXPECT_EQ(nuqv_tx_set_sel_offsets(h, 0, 0), 0);
    EXPECT_EQ(nuqv_tx_get_char_rect(h, 0, &r), nullptr);
    EXPECT_EQ(nuqv_tx_get_offset_at_point(h, 20, 20), -1);
    EXPECT_EQ(nuqv_tx_get_bounds(h, 0, NUQV_TX_UNIT_WORD, &s, &e), 0);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(r.top, 1);
    const std::vector<ExpectedError> got = errors();
    EXPECT_GE(got.size(), 8u);
    for (const ExpectedError& x : got) EXPECT_EQ(x.code, 0x1740001);
    nuqs_error_clear();
  }
}

}  // namespace

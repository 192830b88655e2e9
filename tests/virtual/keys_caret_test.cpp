// Caret movement keys typed through the host window: every key with and
// without Shift over a fixed text of several paragraphs and lines with
// multibyte characters, the one-place rule at line ends, paragraph
// boundaries, kept x of vertical moves, page moves and word moves.
#include <sstream>

#include "keys_fixture.h"

namespace {

// With 10-pixel characters wrapping at 100 pixels:
//   par 0: "héllo " | "wörld €uro"        (6 and 10 characters)
//   par 1: ""                              (one empty line)
//   par 2: "ab " | "cdefghijkl" | "mn xy"  (a 12-letter word broken by force)
//   par 3: "€€ ü"
const std::vector<std::string> kText = {"héllo wörld €uro", "", "ab cdefghijklmn xy", "€€ ü"};

struct CaretCase {
  Place anchor0, active0;
  uint16_t key, shift;
  Place anchor, active;
};

const CaretCase kCases[] = {
    // Single steps, line ends and paragraph boundaries.
    {{0, 0, 0}, {0, 0, 0}, K_LEFT, 0, {0, 0, 0}, {0, 0, 0}},
    {{3, 0, 4}, {3, 0, 4}, K_RIGHT, 0, {3, 0, 4}, {3, 0, 4}},
    {{0, 0, 1}, {0, 0, 1}, K_RIGHT, 0, {0, 0, 2}, {0, 0, 2}},  // over the "é"
    {{0, 0, 5}, {0, 0, 5}, K_RIGHT, 0, {0, 1, 0}, {0, 1, 0}},  // the line end is one place
    {{0, 1, 0}, {0, 1, 0}, K_RIGHT, 0, {0, 1, 1}, {0, 1, 1}},
    {{0, 0, 6}, {0, 0, 6}, K_RIGHT, 0, {0, 1, 1}, {0, 1, 1}},  // from the line end itself
    {{0, 1, 0}, {0, 1, 0}, K_LEFT, 0, {0, 0, 5}, {0, 0, 5}},
    {{2, 1, 10}, {2, 1, 10}, K_RIGHT, 0, {2, 2, 1}, {2, 2, 1}},
    {{2, 2, 0}, {2, 2, 0}, K_LEFT, 0, {2, 1, 9}, {2, 1, 9}},
    {{0, 1, 10}, {0, 1, 10}, K_RIGHT, 0, {1, 0, 0}, {1, 0, 0}},  // one step per boundary
    {{1, 0, 0}, {1, 0, 0}, K_LEFT, 0, {0, 1, 10}, {0, 1, 10}},
    {{1, 0, 0}, {1, 0, 0}, K_RIGHT, 0, {2, 0, 0}, {2, 0, 0}},
    {{2, 0, 0}, {2, 0, 0}, K_LEFT, 0, {1, 0, 0}, {1, 0, 0}},
    // Vertical moves keep the pixel offset, not the column.
    {{2, 0, 2}, {2, 0, 2}, K_UP, 0, {1, 0, 0}, {1, 0, 0}},
    {{0, 1, 3}, {0, 1, 3}, K_UP, 0, {0, 0, 3}, {0, 0, 3}},
    {{0, 0, 3}, {0, 0, 3}, K_UP, 0, {0, 0, 3}, {0, 0, 3}},
    {{0, 1, 4}, {0, 1, 4}, K_DOWN, 0, {1, 0, 0}, {1, 0, 0}},
    {{2, 0, 2}, {2, 0, 2}, K_DOWN, 0, {2, 1, 2}, {2, 1, 2}},
    {{2, 1, 7}, {2, 1, 7}, K_DOWN, 0, {2, 2, 5}, {2, 2, 5}},
    {{3, 0, 2}, {3, 0, 2}, K_DOWN, 0, {3, 0, 2}, {3, 0, 2}},
    // Pages of (3 visible lines - 1) lines.
    {{0, 1, 3}, {0, 1, 3}, K_PGDN, 0, {2, 0, 3}, {2, 0, 3}},
    {{2, 2, 2}, {2, 2, 2}, K_PGDN, 0, {3, 0, 2}, {3, 0, 2}},
    {{2, 2, 4}, {2, 2, 4}, K_PGUP, 0, {2, 0, 3}, {2, 0, 3}},
    {{0, 1, 3}, {0, 1, 3}, K_PGUP, 0, {0, 0, 3}, {0, 0, 3}},
    // Line and text ends.
    {{2, 1, 7}, {2, 1, 7}, K_HOME, 0, {2, 1, 0}, {2, 1, 0}},
    {{2, 1, 3}, {2, 1, 3}, K_END, 0, {2, 1, 10}, {2, 1, 10}},
    {{2, 1, 3}, {2, 1, 3}, K_TOP, 0, {0, 0, 0}, {0, 0, 0}},
    {{2, 1, 3}, {2, 1, 3}, K_BOTTOM, 0, {3, 0, 4}, {3, 0, 4}},
    // Words, across lines and paragraphs; a word broken by force is one word.
    {{0, 0, 1}, {0, 0, 1}, K_WRIGHT, 0, {0, 1, 0}, {0, 1, 0}},
    {{0, 1, 2}, {0, 1, 2}, K_WRIGHT, 0, {0, 1, 6}, {0, 1, 6}},
    {{0, 1, 7}, {0, 1, 7}, K_WRIGHT, 0, {2, 0, 0}, {2, 0, 0}},
    {{2, 1, 3}, {2, 1, 3}, K_WRIGHT, 0, {2, 2, 3}, {2, 2, 3}},
    {{2, 2, 3}, {2, 2, 3}, K_WRIGHT, 0, {3, 0, 0}, {3, 0, 0}},
    {{3, 0, 3}, {3, 0, 3}, K_WRIGHT, 0, {3, 0, 4}, {3, 0, 4}},
    {{2, 0, 0}, {2, 0, 0}, K_WLEFT, 0, {0, 1, 6}, {0, 1, 6}},
    {{0, 1, 6}, {0, 1, 6}, K_WLEFT, 0, {0, 1, 0}, {0, 1, 0}},
    {{0, 1, 0}, {0, 1, 0}, K_WLEFT, 0, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 3}, {0, 0, 3}, K_WLEFT, 0, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}, K_WLEFT, 0, {0, 0, 0}, {0, 0, 0}},
    {{2, 1, 4}, {2, 1, 4}, K_WLEFT, 0, {2, 1, 0}, {2, 1, 0}},
    {{3, 0, 3}, {3, 0, 3}, K_WLEFT, 0, {3, 0, 0}, {3, 0, 0}},
    // Without Shift a selection collapses onto its active end first.
    {{0, 1, 4}, {0, 1, 2}, K_LEFT, 0, {0, 1, 1}, {0, 1, 1}},
    {{0, 0, 1}, {0, 0, 3}, K_RIGHT, 0, {0, 0, 4}, {0, 0, 4}},
    {{0, 0, 2}, {0, 0, 0}, K_LEFT, 0, {0, 0, 0}, {0, 0, 0}},
    {{2, 0, 1}, {3, 0, 4}, K_RIGHT, 0, {3, 0, 4}, {3, 0, 4}},
    {{0, 1, 2}, {2, 1, 3}, K_UP, 0, {2, 0, 3}, {2, 0, 3}},
    // With Shift only the active end moves.
    {{0, 0, 0}, {0, 0, 0}, K_RIGHT, 1, {0, 0, 0}, {0, 0, 1}},
    {{0, 0, 2}, {0, 0, 0}, K_LEFT, 1, {0, 0, 2}, {0, 0, 0}},
    {{3, 0, 4}, {3, 0, 4}, K_RIGHT, 1, {3, 0, 4}, {3, 0, 4}},
    {{0, 0, 1}, {0, 0, 4}, K_LEFT, 1, {0, 0, 1}, {0, 0, 3}},
    {{1, 0, 0}, {1, 0, 0}, K_LEFT, 1, {1, 0, 0}, {0, 1, 10}},
    {{0, 0, 2}, {0, 0, 2}, K_DOWN, 1, {0, 0, 2}, {0, 1, 2}},
    {{2, 0, 0}, {2, 0, 0}, K_WRIGHT, 1, {2, 0, 0}, {2, 1, 0}},
    {{2, 1, 3}, {2, 1, 3}, K_BOTTOM, 1, {2, 1, 3}, {3, 0, 4}},
    {{2, 1, 3}, {2, 1, 3}, K_TOP, 1, {2, 1, 3}, {0, 0, 0}},
};

class KeysCaret : public KeysTest {
 protected:
  // Three fully visible lines: (48 + 2) / 16.
  void make_text() { make_tx(kText, kWrap, 100, 0, NuqRect{0, 0, 48, 290}); }
};

}  // namespace

TEST_F(KeysCaret, TextHasTheExpectedLines) {
  make_text();
  ASSERT_EQ(nuqv_tx_get_num_pars(tx_), 4);
  const std::vector<std::vector<int32_t>> want = {{7, 13}, {0}, {3, 10, 5}, {9}};  // bytes
  for (uint16_t p = 0; p < 4; ++p) EXPECT_EQ(line_lengths(p), want[p]) << "paragraph " << p;
  EXPECT_EQ(nuqv_tx_get_num_lines(tx_), 7);
}

TEST_F(KeysCaret, EveryKeyFromTheTable) {
  make_text();
  for (const CaretCase& c : kCases) {
    std::ostringstream name;
    name << "from " << c.anchor0 << "-" << c.active0 << " key " << c.key << " shift " << c.shift;
    SCOPED_TRACE(name.str());
    set_sel(c.anchor0, c.active0);
    EXPECT_EQ(vkey(c.key, c.shift), 1);
    Place a{}, b{};
    uint16_t ax = 0, bx = 0;
    ends(&a, &b, &ax, &bx);
    EXPECT_EQ(a, c.anchor);
    EXPECT_EQ(b, c.active);
    EXPECT_EQ(ax, c.anchor.col * kAdv);
    EXPECT_EQ(bx, c.active.col * kAdv);
    EXPECT_EQ(texts(), kText);
  }
  expect_no_errors();
}

TEST_F(KeysCaret, ShiftStepsGrowAndShrinkTheHighlight) {
  make_text();
  set_sel({0, 0, 1}, {0, 0, 1});
  for (int i = 0; i < 3; ++i) vkey(K_RIGHT, 1);
  EXPECT_EQ(anchor(), (Place{0, 0, 1}));
  EXPECT_EQ(active(), (Place{0, 0, 4}));
  EXPECT_EQ(nuqs_caret(win_, nullptr, nullptr), 0) << "no caret with a selection";
  vkey(K_LEFT, 1);
  EXPECT_EQ(active(), (Place{0, 0, 3}));
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->hl_start.col, 1);
  EXPECT_EQ(rec->hl_end.col, 3);
  vtxc_unlock_record(static_cast<int32_t>(tx_));
  vtxv_end_drawing();
  // Left without Shift collapses onto the active end and steps back.
  vkey(K_LEFT);
  EXPECT_EQ(anchor(), (Place{0, 0, 2}));
  EXPECT_EQ(active(), (Place{0, 0, 2}));
  int16_t v = 0, h = 0;
  EXPECT_EQ(nuqs_caret(win_, &v, &h), 1);
  EXPECT_EQ(h, 2 * kAdv - 1);
  EXPECT_EQ(v, 10);  // the baseline of the top line
}

TEST_F(KeysCaret, VerticalMovesKeepThePixelOffset) {
  make_text();
  set_sel({2, 1, 7}, {2, 1, 7});
  vkey(K_DOWN);  // to the shorter line: its end
  EXPECT_EQ(active(), (Place{2, 2, 5}));
  vkey(K_UP);  // back up at the x of the line end, 50
  EXPECT_EQ(active(), (Place{2, 1, 5}));
}

TEST_F(KeysCaret, OneVisibleLinePagesDoNotMove) {
  make_tx(kText, kWrap, 100, 0, NuqRect{0, 0, 16, 290});
  set_sel({0, 1, 3}, {0, 1, 3});
  vkey(K_PGDN);
  EXPECT_EQ(active(), (Place{0, 1, 3}));
  vkey(K_PGUP);
  EXPECT_EQ(active(), (Place{0, 1, 3}));
  EXPECT_EQ(anchor(), (Place{0, 1, 3}));
}

TEST_F(KeysCaret, MovingBelowTheViewScrollsIt) {
  make_tx(kText, kWrap | TXA_VSCROLL, 100, 0, NuqRect{0, 0, 48, 290});
  set_sel({0, 0, 0}, {0, 0, 0});
  for (int i = 0; i < 4; ++i) vkey(K_DOWN);  // to par 2, line 1: the fifth line
  EXPECT_EQ(active(), (Place{2, 1, 0}));
  uint16_t top = 0xFFFF;
  nuqv_tx_get_origin(tx_, nullptr, nullptr, &top, nullptr);
  EXPECT_EQ(top, 2) << "the fifth line is the last of three visible";
}

TEST_F(KeysCaret, ReadOnlyObjectsMoveTheCaretOnly) {
  make_tx(kText, kWrap | TXA_READ_ONLY, 100);
  set_sel({0, 0, 2}, {0, 0, 2});
  vkey(K_RIGHT);
  EXPECT_EQ(active(), (Place{0, 0, 3}));
  vkey(K_RIGHT, 1);
  EXPECT_EQ(active(), (Place{0, 0, 4}));
  // Typing, Enter, Backspace, Delete and the keypad change nothing, not even
  // the selection.
  for (uint16_t k : {uint16_t('x'), uint16_t(13), uint16_t(8)}) key(k);
  for (uint16_t k : {uint16_t(K_DEL), uint16_t(127), uint16_t(324)}) vkey(k);
  EXPECT_EQ(texts(), kText);
  EXPECT_EQ(anchor(), (Place{0, 0, 3}));
  EXPECT_EQ(active(), (Place{0, 0, 4}));
  expect_no_errors();
}

TEST_F(KeysCaret, NoParagraphsNothingMoves) {
  make_tx({});
  for (uint16_t k : {K_UP, K_DOWN, K_LEFT, K_RIGHT, K_PGDN, K_END, K_BOTTOM, K_WRIGHT}) {
    vkey(k);
    vkey(k, 1);
  }
  EXPECT_EQ(nuqv_tx_get_num_pars(tx_), 0);
  EXPECT_EQ(active(), (Place{0, 0, 0}));
  expect_no_errors();
}

// The helpers on their own: a stepped-over multibyte character is one
// column, and the character after a position is decoded whole.
TEST_F(KeysCaret, CharAtAndBreaks) {
  make_text();
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
  ASSERT_NE(rec, nullptr);
  struct {
    TXPosition pos;
    uint16_t wc, brk;
  } cases[] = {
      {{0, 0, 1, 0}, 0x00E9, 0},  // é
      {{0, 0, 5, 0}, ' ', 1},
      {{0, 0, 6, 0}, 'w', 1},  // the line end is a break, whatever follows
      {{0, 1, 6, 0}, 0x20AC, 0},
      {{1, 0, 0, 0}, 0, 1},  // empty paragraph
      {{3, 0, 4, 0}, 0, 1},  // end of the text
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pos.par) + "," + std::to_string(c.pos.line) + "," +
                 std::to_string(c.pos.col));
    EXPECT_EQ(vtxm_char_at(rec, &c.pos), c.wc);
    EXPECT_EQ(vtxm_at_break(rec, &c.pos), c.brk);
  }
  TXPosition start{0, 0, 0, 0}, end{3, 0, 4, 0};
  EXPECT_EQ(vtxm_char_left(rec, &start), 0);
  EXPECT_EQ(vtxm_char_right(rec, &end), 0);
  vtxc_unlock_record(static_cast<int32_t>(tx_));
  vtxv_end_drawing();
}

namespace {

// The word keys as single character steps would take them: the routines
// vtxm_at_break, vtxm_char_left and vtxm_char_right one place at a time.
TXPosition word_by_steps(TXRecord* rec, TXPosition p, bool right) {
  if (right) {
    while (!vtxm_at_break(rec, &p) && vtxm_char_right(rec, &p)) {
    }
    while (vtxm_at_break(rec, &p) && vtxm_char_right(rec, &p)) {
    }
  } else if (vtxm_char_left(rec, &p)) {
    while (vtxm_at_break(rec, &p) && vtxm_char_left(rec, &p)) {
    }
    while (!vtxm_at_break(rec, &p) && vtxm_char_left(rec, &p)) {
    }
    if (vtxm_at_break(rec, &p)) vtxm_char_right(rec, &p);
  }
  return p;
}

}  // namespace

// From every place of texts with runs of breaks, tabs, words broken by force,
// empty paragraphs and malformed bytes, and from columns past a line's end,
// both word keys land where the character steps land.
TEST_F(KeysCaret, WordKeysLandWhereTheCharacterStepsLand) {
  const std::vector<std::vector<std::string>> texts = {
      kText,
      {"  lead and trail  ", "\t\ttabs\tand  spaces ", "", "x"},
      {"abcdefghijklmnopqrstuvwxyz0123 456", "a \xff\x80 b\xe2\x82 \xc3", "\x80\x80\x80"},
      {" ", "", "", "word"},
  };
  for (const auto& text : texts) {
    make_tx(text, kWrap, 100, 0, NuqRect{0, 0, 48, 290});
    for (uint16_t par = 0; par < text.size(); ++par) {
      for (uint16_t line = 0; line < nuqv_tx_get_num_par_lines(tx_, par); ++line) {
        for (uint16_t col = 0; col < 13; ++col) {
          for (uint16_t k : {K_WLEFT, K_WRIGHT}) {
            SCOPED_TRACE("text " + text[0] + " from " + std::to_string(par) + "," +
                         std::to_string(line) + "," + std::to_string(col) + " key " +
                         std::to_string(k));
            TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
            ASSERT_NE(rec, nullptr);
            // The record's own start: the host's columns past a line's end
            // are kept as given.
            TXPosition from{par, line, col, 0};
            rec->sel_start = from;
            rec->sel_end = from;
            TXPosition want = word_by_steps(rec, from, k == K_WRIGHT);
            vtxc_unlock_record(static_cast<int32_t>(tx_));
            vtxv_end_drawing();
            vkey(k);
            Place got = active();
            EXPECT_EQ(got, (Place{want.par, want.line, want.col}));
          }
        }
      }
    }
  }
  expect_no_errors();
}

// A word key on one long line looks at each character a bounded number of
// times, not the whole line at every step.
TEST_F(KeysCaret, WordKeysOnALongLineCountEachCharacterOnce) {
  const uint16_t n = 3000;
  make_tx({std::string(n, 'x') + " y"}, 0, 100, 0, NuqRect{0, 0, 48, 290});
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx_, 0), 1);
  uint64_t before = nuqs_counted_chars();
  vkey(K_WRIGHT);
  EXPECT_EQ(active(), (Place{0, 0, static_cast<uint16_t>(n + 1)}));
  EXPECT_LT(nuqs_counted_chars() - before, 10u * n);
  before = nuqs_counted_chars();
  vkey(K_WLEFT);
  vkey(K_WLEFT);
  EXPECT_EQ(active(), (Place{0, 0, 0}));
  EXPECT_LT(nuqs_counted_chars() - before, 10u * n);
  expect_no_errors();
}

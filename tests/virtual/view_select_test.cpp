// Selection: snapping a pixel offset to the nearest character boundary,
// extending with a new anchor, and word selection by double click and by
// dragging after one, including words that lie on the next line.
#include "view_fixture.h"

namespace {
constexpr NuqRect kRect{20, 20, 84, 220};
constexpr int kTop = 20, kLeft = 20;
TXPosition pos(uint16_t par, uint16_t line, uint16_t col) {
  return TXPosition{par, line, col, 0};
}
}  // namespace

class ViewSelect : public ViewTest {
 protected:
  // sel_start and sel_end as "p,l,c(x)>p,l,c(x)", anchor first.
  std::string ends(uint32_t tx) {
    TXRecord* rec = lock(tx);
    auto f = [](const TXPosition& p) {
      return std::to_string(p.par) + "," + std::to_string(p.line) + "," + std::to_string(p.col) +
             "(" + std::to_string(p.x) + ")";
    };
    std::string s = f(rec->sel_start) + ">" + f(rec->sel_end);
    unlock_and_end_drawing(tx);
    return s;
  }
  void select_word(uint32_t tx, TXPosition p) {
    TXRecord* rec = lock(tx);
    vtxm_select_word(rec, &p);
    unlock_and_end_drawing(tx);
  }
  void drag_word(uint32_t tx, TXPosition p) {
    TXRecord* rec = lock(tx);
    vtxm_extend_to_word(rec, &p, 0);
    unlock_and_end_drawing(tx);
  }
};

TEST_F(ViewSelect, SnapGoesToTheNearestBoundaryAndHalfwayToTheLeft) {
  uint32_t tx = make_tx(kRect, 0, {"abcdef", "a\tb"});
  struct Case {
    TXPosition in;
    uint16_t par, line, col, x;
  } cases[] = {
      {{0, 0, 0, 0}, 0, 0, 0, 0},       {{0, 0, 9, 4}, 0, 0, 0, 0},
      {{0, 0, 0, 5}, 0, 0, 0, 0},  // halfway: the left boundary
      {{0, 0, 0, 6}, 0, 0, 1, 10},      {{0, 0, 0, 35}, 0, 0, 3, 30},
      {{0, 0, 0, 1000}, 0, 0, 6, 60},    // beyond the end: the line's end
      {{1, 0, 0, 45}, 1, 0, 1, 10},      // the tab spans 10..80
      {{1, 0, 0, 46}, 1, 0, 2, 80},      //
      {{7, 5, 0, 85}, 1, 0, 2, 80},      // paragraph and line brought inside the text
      {{1, 0, 0, 0xFFFF}, 1, 0, 3, 90},  //
  };
  TXRecord* rec = lock(tx);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in.par) + " x " + std::to_string(c.in.x));
    TXPosition p = c.in;
    vtxm_snap_to_char(rec, &p);
    EXPECT_EQ(p.par, c.par);
    EXPECT_EQ(p.line, c.line);
    EXPECT_EQ(p.col, c.col);
    EXPECT_EQ(p.x, c.x);
  }
  unlock_and_end_drawing(tx);

  uint32_t empty = make_tx(kRect, 0);
  rec = lock(empty);
  TXPosition p{3, 4, 5, 6};
  vtxm_snap_to_char(rec, &p);
  unlock_and_end_drawing(empty);
  EXPECT_EQ(p.par + p.line + p.col + p.x, 0);
  expect_no_errors();
}

TEST_F(ViewSelect, ReanchoringKeepsTheFarEndBeforeTheSelectionAndTheStartOtherwise) {
  struct Case {
    uint16_t click;
    const char* want;
  } cases[] = {
      {2, "0,0,9(90)>0,0,2(20)"},  // before: extends backwards from the far end
      {7, "0,0,5(50)>0,0,7(70)"},  // inside: shrinks, the beginning stays
      {12, "0,0,5(50)>0,0,12(120)"},
  };
  uint32_t tx = make_tx(kRect, 0, {"abcdefghijklmnop"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    nuqv_tx_set_sel(tx, 0, 0, 5, 0, 0, 9);
    TXRecord* rec = lock(tx);
    rec->state |= TXS_HL_HIDDEN;
    TXPosition p{0, 0, c.click, static_cast<uint16_t>(10 * c.click)};
    vtxm_extend_selection(rec, &p, 1);
    EXPECT_EQ(rec->state & TXS_HL_HIDDEN, 0);
    unlock_and_end_drawing(tx);
    EXPECT_EQ(ends(tx), c.want);
  }
  // Without a new anchor only the active end moves.
  nuqv_tx_set_sel(tx, 0, 0, 5, 0, 0, 9);
  TXRecord* rec = lock(tx);
  TXPosition p{0, 0, 2, 20};
  vtxm_extend_selection(rec, &p, 0);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(ends(tx), "0,0,5(50)>0,0,2(20)");
}

TEST_F(ViewSelect, DoubleClickSelectsTheWordOrRunsFromTheSpacesToTheNextWordsEnd) {
  struct Case {
    uint16_t par, col;
    const char* want;
  } cases[] = {
      {0, 0, "0,0,0(0)>0,0,3(30)"},  {0, 1, "0,0,0(0)>0,0,3(30)"},  {0, 2, "0,0,0(0)>0,0,3(30)"},
      {0, 3, "0,0,3(30)>0,0,7(70)"}, {0, 4, "0,0,4(40)>0,0,7(70)"}, {0, 6, "0,0,4(40)>0,0,7(70)"},
      {1, 0, "1,0,0(0)>1,0,0(0)"},    // an empty paragraph: collapsed at the click
      {2, 4, "2,0,4(40)>2,0,4(40)"},  // after the last word
  };
  uint32_t tx = make_tx(kRect, 0, {"abc def", "", "abc  \t "});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.par) + "," + std::to_string(c.col));
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    select_word(tx, TXPosition{c.par, 0, c.col, static_cast<uint16_t>(10 * c.col)});
    EXPECT_EQ(ends(tx), c.want);
  }
  select_word(tx, pos(9, 0, 0));  // past the last paragraph: nothing happens
  EXPECT_EQ(ends(tx), "2,0,4(40)>2,0,4(40)");
  expect_no_errors();
}

TEST_F(ViewSelect, DoubleClickWithoutAWordTakesTheOldHighlightOffTheScreen) {
  uint32_t tx = make_tx(kRect, 0, {"abc def", ""});
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 7);
  ASSERT_EQ(nuqs_pixel(win_, kTop, kLeft + 5), kTextRGB);
  select_word(tx, pos(1, 0, 0));
  EXPECT_EQ(nuqs_pixel(win_, kTop, kLeft + 5), kBackRGB);
  EXPECT_EQ(sel(tx), "1,0,0-1,0,0");
}

TEST_F(ViewSelect, WordOnTheNextLineIsSelectedAndHighlightedWhereItIs) {
  // Wrapping width 98: "aaaa bbbb   " (the spaces end the line) / "cccc".
  uint32_t tx = make_tx(NuqRect{20, 20, 84, 120}, TXA_WORD_WRAP, {"aaaa bbbb   cccc"});
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 2);
  select_word(tx, TXPosition{0, 0, 10, 100});
  // Both ends carry the clicked line, columns counted from its start.
  EXPECT_EQ(ends(tx), "0,0,10(100)>0,0,16(160)");
  // On the screen the word on line 1 is the highlighted one.
  EXPECT_EQ(nuqs_pixel(win_, kTop + kLine, kLeft + 5), kTextRGB);
  EXPECT_EQ(nuqs_pixel(win_, kTop + kLine, kLeft + 45), kBackRGB);
  EXPECT_EQ(nuqs_pixel(win_, kTop, kLeft + 5), kBackRGB);
}

TEST_F(ViewSelect, DraggingAfterADoubleClickGrowsAndShrinksByWholeWords) {
  uint32_t tx = make_tx(kRect, 0, {"aa bb cc dd"});
  select_word(tx, pos(0, 0, 4));  // "bb"
  EXPECT_EQ(ends(tx), "0,0,3(30)>0,0,5(50)");
  drag_word(tx, pos(0, 0, 10));  // forward to "dd"
  EXPECT_EQ(ends(tx), "0,0,3(30)>0,0,11(110)");
  drag_word(tx, pos(0, 0, 7));  // back to "cc"
  EXPECT_EQ(ends(tx), "0,0,3(30)>0,0,8(80)");
  drag_word(tx, pos(0, 0, 3));  // over the first word again
  EXPECT_EQ(ends(tx), "0,0,3(30)>0,0,5(50)");
  drag_word(tx, pos(0, 0, 1));  // to the earlier "aa"
  EXPECT_EQ(ends(tx), "0,0,5(50)>0,0,0(0)");
  EXPECT_EQ(sel(tx), "0,0,0-0,0,5");
  // The highlight on the screen follows: "aa bb" selected, "cc" not.
  EXPECT_EQ(nuqs_pixel(win_, kTop, kLeft + 45), kTextRGB);
  EXPECT_EQ(nuqs_pixel(win_, kTop, kLeft + 65), kBackRGB);
}

TEST_F(ViewSelect, HostSelectionsPastTheEndsAreClampedToLineParagraphAndTextEnds) {
  struct Case {
    uint16_t p1, l1, c1, p2, l2, c2;
    const char* want;  // anchor > active end
  } cases[] = {
      {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, "0,0,0(0)>1,0,2(20)"},  // the whole text
      {0, 0, 99, 0, 0, 2, "0,0,3(30)>0,0,2(20)"},               // column past the line
      {0, 7, 1, 1, 0, 0, "0,0,3(30)>1,0,0(0)"},                 // line past the paragraph
      {9, 0, 0, 0, 0, 1, "1,0,2(20)>0,0,1(10)"},                // paragraph past the text
  };
  uint32_t tx = make_tx(kRect, 0, {"abc", "de"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    nuqv_tx_set_sel(tx, c.p1, c.l1, c.c1, c.p2, c.l2, c.c2);
    EXPECT_EQ(ends(tx), c.want);
  }
  uint32_t empty = make_tx(kRect, 0);
  nuqv_tx_set_sel(empty, 0, 0, 5, 3, 3, 3);
  EXPECT_EQ(ends(empty), "0,0,0(0)>0,0,0(0)");
  expect_no_errors();
}

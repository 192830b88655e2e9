// Line drawing and the highlight, seen through the stand-in's pixels and its
// drawing log: frame and background, highlight bands at line ends, tabs and
// leading strips, horizontal clipping, the stop below the text rectangle, the
// +-10000 guard, and which lines a selection change or an edit redraws.
#include <algorithm>

#include "view_fixture.h"

namespace {
// Frame rectangle of most objects here; without the frame attribute it is
// also the text rectangle.  64 pixels: four whole lines.
constexpr NuqRect kRect{20, 20, 84, 220};
constexpr int kTop = 20, kLeft = 20;
// Rows inside the text cell and the leading strip of line d (from the top).
int cell_row(int d) {
  return kTop + 16 * d + 1;
}
int leading_row(int d) {
  return kTop + 16 * d - 2;
}
}  // namespace

class ViewDraw : public ViewTest {};

TEST_F(ViewDraw, PaintFillsTheFrameAndDrawsTheOutlineOnlyWithTheFrameAttribute) {
  for (uint16_t attrs : {uint16_t{0}, TXA_FRAME}) {
    SCOPED_TRACE(attrs);
    uint32_t tx = make_tx(kRect, attrs, {"abc", "de"});
    nuqk_dwin_invalidate_rect(win_, &kRect);
    nuqs_draw_log_clear(win_);
    paint();
    std::vector<NuqsDrawOp> rects = log(NUQS_OP_RECT);
    ASSERT_FALSE(rects.empty());
    const NuqsDrawOp& frame = rects.front();
    EXPECT_EQ(frame.rect.top, kRect.top);
    EXPECT_EQ(frame.rect.right, kRect.right);
    EXPECT_EQ(frame.back, kBack);
    const bool framed = attrs & TXA_FRAME;
    EXPECT_EQ(frame.fore, framed ? kFrame : 0xFFFFFFFFu);
    EXPECT_EQ(frame.clip.top, framed ? kRect.top - 1 : kRect.top);
    EXPECT_EQ(frame.clip.right, framed ? kRect.right + 1 : kRect.right);
    EXPECT_EQ(nuqs_pixel(win_, kRect.top, kRect.left + 50),
              framed ? (kFrame & 0xFFFFFF) : kBackRGB);

    const int view_left = framed ? kLeft + 4 : kLeft, view_top = framed ? kTop + 4 : kTop;
    std::vector<NuqsDrawOp> texts = log(NUQS_OP_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0].text, "abc");
    EXPECT_EQ(texts[0].x, view_left);
    EXPECT_EQ(texts[0].y, view_top + kAscent);
    EXPECT_EQ(texts[0].opaque, 1);
    EXPECT_EQ(texts[0].fore, kText);
    EXPECT_STREQ(texts[1].text, "de");
    EXPECT_EQ(texts[1].y, view_top + kAscent + kLine);
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(ViewDraw, ObjectWithoutTextDrawsOnlyItsFrameRectangle) {
  make_tx(kRect, TXA_FRAME);
  nuqk_dwin_invalidate_rect(win_, &kRect);
  nuqs_draw_log_clear(win_);
  paint();
  EXPECT_EQ(log(NUQS_OP_TEXT).size(), 0u);
  EXPECT_EQ(log(NUQS_OP_RECT).size(), 1u);
  EXPECT_EQ(nuqs_pixel(win_, kTop + 30, kLeft + 30), kBackRGB);
}

// Highlight of three lines "abc", "" and "de": the band right of the text of
// lines 0 and 2, and the empty line 1.
TEST_F(ViewDraw, HighlightColoursTheBandToTheRightEdgeOnlyWhenItRunsPastTheLine) {
  struct Case {
    const char* what;
    uint16_t p1, l1, c1, p2, l2, c2;
    int first;                 // column where line 0's highlight begins, -1 for none
    bool line0, line1, line2;  // highlighted right of the text / across the empty line
  } cases[] = {
      {"ends at the line's end", 0, 0, 1, 0, 0, 3, 1, false, false, false},
      {"continues to the next line", 0, 0, 1, 2, 0, 1, 1, true, true, false},
      {"starts at the very end of a line", 0, 0, 3, 2, 0, 1, -1, false, true, false},
      {"extended backwards", 2, 0, 1, 0, 0, 1, 1, true, true, false},
      {"the whole text", 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, true, true, false},
  };
  uint32_t tx = make_tx(kRect, 0, {"abc", "", "de"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nuqv_tx_set_sel(tx, c.p1, c.l1, c.c1, c.p2, c.l2, c.c2);
    EXPECT_EQ(nuqs_pixel(win_, cell_row(0), kLeft + 100), c.line0 ? kTextRGB : kBackRGB);
    EXPECT_EQ(nuqs_pixel(win_, cell_row(1), kLeft + 5), c.line1 ? kTextRGB : kBackRGB);
    EXPECT_EQ(nuqs_pixel(win_, cell_row(2), kLeft + 100), c.line2 ? kTextRGB : kBackRGB);
    // The characters themselves: the top row of each cell shows the run's
    // background, swapped for the selected ones.
    for (int col = 0; col < 3; ++col) {
      SCOPED_TRACE(col);
      const bool selected = c.first >= 0 && col >= c.first;
      EXPECT_EQ(nuqs_pixel(win_, kTop, kLeft + 10 * col + 5), selected ? kTextRGB : kBackRGB);
    }
  }
  expect_no_errors();
}

TEST_F(ViewDraw, SelectedRunsAreDrawnInSwappedColours) {
  uint32_t tx = make_tx(kRect, 0, {"abcdef"});
  nuqv_tx_set_sel(tx, 0, 0, 2, 0, 0, 4);
  std::vector<NuqsDrawOp> texts = log(NUQS_OP_TEXT);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_STREQ(texts[0].text, "ab");
  EXPECT_EQ(texts[0].fore, kText);
  EXPECT_STREQ(texts[1].text, "cd");
  EXPECT_EQ(texts[1].x, kLeft + 20);
  EXPECT_EQ(texts[1].fore, kBack);
  EXPECT_EQ(texts[1].back, kText);
  EXPECT_STREQ(texts[2].text, "ef");
  EXPECT_EQ(texts[2].fore, kText);
}

TEST_F(ViewDraw, TabsAreFilledOverTheFullLineHeightInTheColourOfTheirState) {
  // Line 1 "a<tab>b": the tab spans 10..80 (tab stops every 8 x 10 pixels).
  uint32_t tx = make_tx(kRect, 0, {"x", "a\tb"});
  const int tab_x = kLeft + 40;
  EXPECT_EQ(nuqs_pixel(win_, leading_row(1), tab_x), kBackRGB);
  nuqv_tx_set_sel(tx, 1, 0, 0, 1, 0, 3);
  for (int row : {leading_row(1), leading_row(1) + 1, cell_row(1), kTop + 16 + 13}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(nuqs_pixel(win_, row, tab_x), kTextRGB);
  }
  // The leading strip above a highlighted text run is highlighted too.
  EXPECT_EQ(nuqs_pixel(win_, leading_row(1), kLeft + 5), kTextRGB);
  // And the tab is one span of the band: one fill from 10 to 80.
  bool tab_fill = false;
  for (const NuqsDrawOp& d : log(NUQS_OP_RECT))
    tab_fill |= d.rect.left == kLeft + 10 && d.rect.right == kLeft + 80 &&
                d.rect.bottom - d.rect.top == kLine;
  EXPECT_TRUE(tab_fill);
}

TEST_F(ViewDraw, LeadingStripsAreFilledOnlyWhenTheFontHasLeading) {
  for (int16_t leading : {int16_t{0}, int16_t{2}}) {
    SCOPED_TRACE(leading);
    uint32_t font = make_font(10, leading, 10, 4);
    uint32_t tx = make_tx(kRect, 0, {"ab", "cd"}, 0, font);
    nuqv_tx_set_sel(tx, 1, 0, 0, 1, 0, 1);  // redraws line 1 only
    const int lh = 14 + leading;
    int strips = 0;
    for (const NuqsDrawOp& d : log(NUQS_OP_RECT)) {
      const int h = d.rect.bottom - d.rect.top;
      EXPECT_TRUE(h == lh || h == leading) << h;
      strips += h == leading;
    }
    EXPECT_EQ(strips, leading ? 2 : 0);  // one per text run: "c" and "d"
    nuqv_tx_destroy(tx);
  }
}

TEST_F(ViewDraw, LinesScrolledOffToTheLeftAreClippedAndHiddenRunsSkipped) {
  // Runs: "abc" 0..30, tab 30..80, "def" 80..110.  With the origin at 90 only
  // "def" reaches the text rectangle; it starts 10 pixels left of it.
  uint32_t tx = make_tx(kRect, TXA_HSCROLL, {"abc\tdef"});
  nuqv_tx_scroll_hor(tx, -90);
  EXPECT_EQ(origin(tx), "0,0 top 0 h 90");
  nuqk_dwin_invalidate_rect(win_, &kRect);
  nuqs_draw_log_clear(win_);
  paint();
  std::vector<NuqsDrawOp> texts = log(NUQS_OP_TEXT);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0].text, "def");
  EXPECT_EQ(texts[0].x, kLeft - 10);
  EXPECT_EQ(texts[0].clip.left, kLeft);
  for (const NuqsDrawOp& d : log(NUQS_OP_RECT)) EXPECT_GE(d.rect.right, kLeft);
  EXPECT_EQ(nuqs_pixel(win_, cell_row(0), kLeft - 1), 0xFFFFFFu);  // outside: untouched
}

TEST_F(ViewDraw, DrawingStopsAtTheFirstLineBelowTheTextRectangle) {
  std::vector<std::string> pars;
  for (int i = 0; i < 10; ++i) pars.push_back("p" + std::to_string(i));
  make_tx(kRect, 0, pars);
  nuqk_dwin_invalidate_rect(win_, &kRect);
  nuqs_draw_log_clear(win_);
  paint();
  // Baselines 30, 46, 62, 78 lie inside; 94 is the first below 84.
  EXPECT_EQ(drawn_text(), "p0|p1|p2|p3|p4|");
}

TEST_F(ViewDraw, ParagraphsStartingTenThousandPixelsAwayAreNotDrawn) {
  // Lines 1006 pixels high in a text rectangle reaching far above and below
  // the window: baseline of paragraph d = -19000 + 1006 d.
  uint32_t tall = make_font(10, 2, 1000, 4);
  std::vector<std::string> pars(40, "x");
  uint32_t tx = make_tx(NuqRect{-20000, 0, 30000, 300}, 0, pars, 0, tall);
  TXRecord* rec = lock(tx);
  vtxv_draw_all(rec, 0);
  unlock_and_end_drawing(tx);
  std::vector<int32_t> rows = text_rows();
  ASSERT_EQ(rows.size(), 20u);  // paragraphs 9 (-9946) to 28 (9168)
  EXPECT_EQ(rows.front(), -19000 + 1006 * 9);
  EXPECT_EQ(rows.back(), -19000 + 1006 * 28);
}

TEST_F(ViewDraw, ExtendingTheSelectionRedrawsOnlyTheLinesBetweenTheEnds) {
  std::vector<std::string> pars{"l0", "l1", "l2", "l3"};
  uint32_t tx = make_tx(kRect, 0, pars);
  nuqv_tx_set_sel(tx, 0, 0, 1, 1, 0, 1);
  nuqs_draw_log_clear(win_);
  nuqv_tx_set_sel(tx, 0, 0, 1, 2, 0, 1);  // one line further
  EXPECT_EQ(text_rows(), (std::vector<int32_t>{kTop + kAscent + 16, kTop + kAscent + 32}));
  nuqs_draw_log_clear(win_);
  nuqv_tx_set_sel(tx, 3, 0, 0, 3, 0, 1);  // disjoint: new range, then the old one
  EXPECT_EQ(text_rows(), (std::vector<int32_t>{kTop + kAscent + 48, kTop + kAscent,
                                               kTop + kAscent + 16, kTop + kAscent + 32}));
  nuqs_draw_log_clear(win_);
  nuqv_tx_set_sel(tx, 3, 0, 0, 3, 0, 1);  // unchanged: nothing
  EXPECT_EQ(log(NUQS_OP_TEXT).size(), 0u);
}

TEST_F(ViewDraw, TypingRedrawsOnlyItsLineOrMovesTheLinesBelow) {
  // Wrapping width 98: "aaaa bbbb " / "cc dd", then "zz".
  uint32_t tx = make_tx(NuqRect{20, 20, 132, 120}, TXA_WORD_WRAP, {"aaaa bbbb cc dd", "zz"});
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 2);
  nuqv_tx_set_sel(tx, 0, 1, 5, 0, 1, 5);
  nuqs_draw_log_clear(win_);
  NuqEvent e = events::key('e');
  nuqk_win_dispatch_event(win_, &e);  // "cc dde" still fits
  EXPECT_EQ(text_rows(), (std::vector<int32_t>{kTop + kAscent + 16}));
  EXPECT_EQ(log(NUQS_OP_SCROLL).size(), 0u);

  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
  nuqs_draw_log_clear(win_);
  NuqEvent x = events::key('x');
  nuqk_win_dispatch_event(win_, &x);  // "xaaaa " / "bbbb cc " / "dde"
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 3);
  std::vector<NuqsDrawOp> scrolls = log(NUQS_OP_SCROLL);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0].y, kLine);
  EXPECT_EQ(text_rows(),
            (std::vector<int32_t>{kTop + kAscent, kTop + kAscent + 16, kTop + kAscent + 32}));
  // The strip uncovered by the move is painted: "zz" shows on its new line.
  nuqs_draw_log_clear(win_);
  paint();
  EXPECT_NE(drawn_text().find("zz"), std::string::npos);
  EXPECT_EQ(nuqs_pixel(win_, kTop + 48 + 5, 20 + 5), kTextRGB);  // glyph of "z"
}

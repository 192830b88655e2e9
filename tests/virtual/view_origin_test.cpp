// The origin walks on records with chosen line counts: last top, scrolling by
// lines towards either end, the horizontal limits, the line distance and the
// visible-line count.  The records are built by hand so that any shape of
// paragraphs can be tried without laying out text.
#include <climits>
#include <vector>

#include "view_fixture.h"

class ViewOrigin : public TxTest {
 protected:
  // A record with paragraphs of the given line counts, 16-pixel lines
  // (leading 2, ascent 10, descent 4) and a text rectangle `height` high.
  TXRecord shaped(std::vector<uint16_t> counts, int16_t height = 50) {
    entries_.clear();
    for (uint16_t c : counts) entries_.push_back(TXParEntry{c, 0});
    TXRecord rec{};
    rec.view = NuqRect{0, 0, height, 100};
    rec.rect = rec.view;
    rec.line_height = 16;
    rec.ascent = 10;
    rec.descent = 4;
    rec.num_pars = static_cast<uint16_t>(counts.size());
    rec.pars = entries_.data();
    for (uint16_t c : counts) rec.total_lines += c;
    rec.num_lines = static_cast<uint16_t>(rec.total_lines > 0xFFFF ? 0xFFFF : rec.total_lines);
    return rec;
  }
  std::vector<TXParEntry> entries_;
};

TEST_F(ViewOrigin, VisibleLinesCountOnlyWholeCellsAndAtLeastOne) {
  struct Case {
    int16_t height;
    uint16_t k;
  } cases[] = {{50, 3}, {46, 3}, {45, 2}, {14, 1}, {5, 1}, {0, 1}, {-40, 1}, {32767, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    TXRecord rec = shaped({1}, c.height);
    EXPECT_EQ(vtxv_visible_lines(&rec), c.k);
  }
}

TEST_F(ViewOrigin, LastTopLeavesTheLastLineTheLastFullyVisible) {
  struct Case {
    std::vector<uint16_t> counts;
    int16_t height;
    uint16_t par, line;
  } cases[] = {
      {{5}, 50, 0, 2},   {{2, 2, 2}, 50, 1, 1}, {{1, 1}, 50, 0, 0}, {{10, 1}, 50, 0, 8},
      {{3, 4}, 5, 1, 3}, {{3, 3, 3}, 50, 2, 0}, {{}, 50, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.counts));
    TXRecord rec = shaped(c.counts, c.height);
    uint16_t par = 99, line = 99;
    vtxm_last_top(&rec, &par, &line);
    EXPECT_EQ(par, c.par);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(ViewOrigin, ScrollLinesStopsAtBothLimits) {
  // Three paragraphs of three lines, three lines visible: last top (2, 0).
  struct Case {
    uint16_t par, line;
    int32_t n;
    int32_t moved;
    uint16_t to_par, to_line;
  } cases[] = {
      {0, 0, -4, -4, 1, 1},     {0, 0, -100, -6, 2, 0},   {2, 0, -1, 0, 2, 0},
      {1, 1, 5, 4, 0, 0},       {1, 1, 1, 1, 1, 0},       {1, 0, 1, 1, 0, 2},
      {0, 0, 1, 0, 0, 0},       {0, 2, -3, -3, 1, 2},     {0, 0, INT_MIN, -6, 2, 0},
      {2, 0, INT_MAX, 6, 0, 0}, {0, 1, -32767, -5, 2, 0}, {2, 0, 32767, 6, 0, 0},
      {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.par) + "," + std::to_string(c.line) + " by " +
                 std::to_string(c.n));
    TXRecord rec = shaped({3, 3, 3});
    rec.top_par = c.par;
    rec.top_line = c.line;
    EXPECT_EQ(vtxm_scroll_lines(&rec, c.n), c.moved);
    EXPECT_EQ(rec.top_par, c.to_par);
    EXPECT_EQ(rec.top_line, c.to_line);
  }
}

TEST_F(ViewOrigin, ScrollLinesOnShortTextOrWithoutArrayMovesNothing) {
  TXRecord rec = shaped({1, 1});  // fewer lines than fit
  EXPECT_EQ(vtxm_scroll_lines(&rec, -5), 0);
  EXPECT_EQ(rec.top_par, 0);
  rec.pars = nullptr;
  rec.top_par = 1;
  EXPECT_EQ(vtxm_scroll_lines(&rec, 5), 0);
  EXPECT_EQ(rec.top_par, 1);
}

TEST_F(ViewOrigin, HorizontalScrollKeepsTheOriginWithinItsLimit) {
  struct Case {
    uint16_t attrs, margin, h;
    int32_t dx;
    int32_t moved;
    uint16_t to;
  } cases[] = {
      {0, 0, 3, 5, 3, 0},                        // only as far as the line starts
      {0, 0, 0, -40000, -32767, 32767},          // no wrap: up to 32767
      {0, 0, 32767, -1, 0, 32767},               //
      {0, 0, 100, INT_MIN, -32667, 32767},       //
      {0, 0, 100, INT_MAX, 100, 0},              //
      {TXA_WORD_WRAP, 300, 0, -500, -200, 200},  // margin minus the text width
      {TXA_WORD_WRAP, 300, 250, -1, 50, 200},    // beyond the limit: pulled back
      {TXA_WORD_WRAP, 0, 0, -10, 0, 0},          // wrapping at the width: no room
      {TXA_WORD_WRAP, 50, 0, -10, 0, 0},         // margin narrower than the view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + " by " + std::to_string(c.dx));
    TXRecord rec = shaped({1});
    rec.attrs = c.attrs;
    rec.margin = c.margin;
    rec.h_origin = c.h;
    EXPECT_EQ(vtxm_scroll_h(&rec, c.dx), c.moved);
    EXPECT_EQ(rec.h_origin, c.to);
  }
}

TEST_F(ViewOrigin, LineDistanceAndBaselines) {
  TXRecord rec = shaped({3, 3, 3});
  EXPECT_EQ(vtxv_line_distance(&rec, 0, 1, 2, 2), 7);
  EXPECT_EQ(vtxv_line_distance(&rec, 2, 2, 0, 1), -7);
  EXPECT_EQ(vtxv_line_distance(&rec, 1, 2, 1, 0), -2);
  EXPECT_EQ(vtxv_line_distance(&rec, 0, 0, 0xFFFF, 0), 9);               // past the end: all lines
  EXPECT_EQ(vtxv_line_distance(&rec, 0, 0, 0, 0xFFFFFFFFu), INT32_MAX);  // saturates
  rec.top_par = 1;
  rec.top_line = 1;
  EXPECT_EQ(vtxv_top_index(&rec), 4);
  EXPECT_EQ(vtxv_line_y(&rec, 1, 1), 10);
  EXPECT_EQ(vtxv_line_y(&rec, 0, 2), 10 - 2 * 16);
  EXPECT_EQ(vtxv_line_y(&rec, 2, 0), 10 + 2 * 16);
  rec.h_origin = 7;
  EXPECT_EQ(vtxv_line_x(&rec, 30), 23);
  EXPECT_EQ(vtxv_line_x(&rec, 0x7FFFFFFF), 100);
}

TEST_F(ViewOrigin, ComparePositionsIgnoresX) {
  struct Case {
    TXPosition a, b;
    int32_t want;
  } cases[] = {
      {{3, 1, 12, 0}, {3, 2, 0, 0}, -1},    {{3, 1, 12, 80}, {3, 1, 12, 0}, 0},
      {{4, 0, 0, 0}, {3, 9, 9, 0}, 1},      {{0, 0, 0xFFFF, 0}, {0, 1, 0, 0}, -1},
      {{0xFFFF, 0, 0, 0}, {1, 0, 0, 0}, 1},  // compared unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vtxm_compare_positions(&c.a, &c.b), c.want);
    EXPECT_EQ(vtxm_compare_positions(&c.b, &c.a), -c.want);
  }
}

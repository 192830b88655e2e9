// The stand-in's drawing: clip, rectangles, text cells, text width, scrolling
// with its uncovered strip, update regions and paint passes, resizing, PNG.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

// Draws into test windows through the nuqk_ and nuqv_ calls, then checks the outcome in three
// places: the pixels, the draw log and the pending update region. Helpers build a set of drawing
// tools, fetch the newest log entry and compare rectangles, so that a test can follow one drawing
// call to its pixel and its log record. Points and rectangles go vertical first: nuqs_pixel takes
// (v, h), and a NuqRect is top, left, bottom, right with the last two exclusive. Painting is
// driven by order: a rectangle is invalidated, the update call sends the paint event to the
// window's handler, and the region is empty afterwards. The paint handler's findings go through
// one global probe, which a test has to reset before it uses it.
const uint32_t kWhite = 0xFFFFFF;

// Tools with the given pen and brush colours (and pen pattern), black text.
NuqDrawTools tools(uint32_t pen, uint32_t brush, int32_t pen_pattern = 0) {
  // Starting from the application's defaults keeps the text colours and the opaque flag at valid
  // values; only the pen and brush fields are replaced.
  NuqDrawTools t;
  nuqv_app_get_default_ctools(&t);
  t.pen_color = pen;
  t.brush_color = brush;
  t.pen_pattern = pen_pattern;
  return t;
}

// The newest entry is at count - 1, so this must be called before another logged call on the same
// window. The record starts zeroed, and an empty log is reported as a failure without ending the
// test.
NuqsDrawOp last_op(uint32_t win) {
  NuqsDrawOp op{};
  int n = nuqs_draw_log_count(win);
  EXPECT_GT(n, 0);
  nuqs_draw_log_get(win, n - 1, &op);
  return op;
}

// Compares field by field, so a failed check says only that the rectangles differ, not which edge
// is off.
bool same(const NuqRect& a, const NuqRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

}  // namespace

// Adds a row pattern to the common fixture: since neighbouring rows differ in colour, a pixel read
// later tells which row it came from.
class SimDraw : public SimTest {
 protected:
  // Fills row v of the window with colour v + 1 (a gradient down the window).
  void stripe_rows(uint32_t w, int16_t rows, int16_t width) {
    // Pen pattern 1 is needed here: a rectangle one pixel high is all outline, so with a solid pen
    // the rows would show the pen colour 0 and not v + 1. Row 0 gets colour 1 and row 11 gets 12.
    // The window is left with the last row's tools and one logged rectangle per row.
    for (int16_t v = 0; v < rows; ++v) {
      NuqDrawTools t = tools(0, static_cast<uint32_t>(v + 1), 1);
      nuqk_dwin_set_draw_ctools(w, &t);
      NuqRect r{v, 0, static_cast<int16_t>(v + 1), width};
      nuqk_dwin_draw_rect(w, &r);
    }
  }
};

// Tool colours carry a high byte that pixels do not: the brush 0x0BFFFFFF reads back as 0xFFFFFF.
// That leaves 0xFFFFFFFF free to mean a point off the surface, as at row 50 of this 50 by 80
// window. An unset clip is reported as the full 16-bit range, not as the window's size.
TEST_F(SimDraw, DefaultToolsAndNoClip) {
  uint32_t w = window();
  NuqDrawTools t;
  nuqk_dwin_get_draw_ctools(w, &t);
  EXPECT_EQ(t.pen_width, 1);
  EXPECT_EQ(t.pen_pattern, 0);
  EXPECT_EQ(t.pen_color, 0x07000000u);
  EXPECT_EQ(t.brush_color, 0x0BFFFFFFu);
  EXPECT_EQ(t.fore_color, 0x07000000u);
  EXPECT_EQ(t.back_color, 0x0BFFFFFFu);
  EXPECT_EQ(t.opaque, 0);
  NuqRect c;
  nuqk_dwin_get_clip(w, &c);
  EXPECT_TRUE(same(c, NuqRect{-32768, -32768, 32767, 32767}));
  EXPECT_EQ(nuqs_pixel(w, 0, 0), kWhite);
  EXPECT_EQ(nuqs_pixel(w, 49, 79), kWhite);
  EXPECT_EQ(nuqs_pixel(w, 50, 0), 0xFFFFFFFFu) << "outside the surface";
}

// With {5, 10, 15, 30} the last row drawn is 14 and the last column 29. The outline lies inside
// the rectangle and is one pixel wide, so (6, 11) and (13, 28) already show the brush in both
// cases.
TEST_F(SimDraw, RectIsFilledAndOutlinedUnlessThePenPatternIsOne) {
  struct {
    const char* name;
    int32_t pattern;
    bool outlined;
  } cases[] = {{"solid pen", 0, true}, {"no outline", 1, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t w = window();
    NuqDrawTools t = tools(0x07112233, 0x0B445566, c.pattern);
    nuqk_dwin_set_draw_ctools(w, &t);
    NuqRect r{5, 10, 15, 30};
    nuqk_dwin_draw_rect(w, &r);
    // Without an outline the border pixels are expected in the brush colour: the fill then covers
    // the whole rectangle and leaves no gap at its edge.
    uint32_t edge = c.outlined ? 0x112233u : 0x445566u;
    EXPECT_EQ(nuqs_pixel(w, 5, 10), edge);
    EXPECT_EQ(nuqs_pixel(w, 5, 20), edge);
    EXPECT_EQ(nuqs_pixel(w, 14, 29), edge);
    EXPECT_EQ(nuqs_pixel(w, 10, 10), edge);
    EXPECT_EQ(nuqs_pixel(w, 10, 29), edge);
    EXPECT_EQ(nuqs_pixel(w, 6, 11), 0x445566u);
    EXPECT_EQ(nuqs_pixel(w, 13, 28), 0x445566u);
    EXPECT_EQ(nuqs_pixel(w, 15, 20), kWhite) << "bottom is exclusive";
    EXPECT_EQ(nuqs_pixel(w, 10, 30), kWhite) << "right is exclusive";
    EXPECT_EQ(nuqs_pixel(w, 4, 20), kWhite);
    NuqsDrawOp op = last_op(w);
    EXPECT_EQ(op.op, NUQS_OP_RECT);
    EXPECT_TRUE(same(op.rect, r));
    // The log keeps the colours as given, high byte included, unlike the pixels. With no outline
    // the pen colour is logged as 0xFFFFFFFF.
    EXPECT_EQ(op.fore, c.outlined ? 0x07112233u : 0xFFFFFFFFu);
    EXPECT_EQ(op.back, 0x0B445566u);
  }
}

// The rectangle is the whole window, so its outline runs along the window's edges and the clip
// {10, 10, 20, 20} shows only fill. An outline drawn around the clipped part instead would put the
// pen colour at (10, 10).
TEST_F(SimDraw, ClipLimitsDrawingAndIsLogged) {
  uint32_t w = window();
  NuqRect clip{10, 10, 20, 20};
  nuqk_dwin_set_clip(w, &clip);
  NuqRect got;
  nuqk_dwin_get_clip(w, &got);
  EXPECT_TRUE(same(got, clip));
  NuqDrawTools t = tools(0x070000FF, 0x0B00FF00);
  nuqk_dwin_set_draw_ctools(w, &t);
  NuqRect r{0, 0, 50, 80};
  nuqk_dwin_draw_rect(w, &r);
  EXPECT_EQ(nuqs_pixel(w, 10, 10), 0x00FF00u) << "the outline lies outside the clip";
  EXPECT_EQ(nuqs_pixel(w, 19, 19), 0x00FF00u);
  EXPECT_EQ(nuqs_pixel(w, 9, 15), kWhite);
  EXPECT_EQ(nuqs_pixel(w, 20, 15), kWhite);
  EXPECT_EQ(nuqs_pixel(w, 0, 0), kWhite);
  EXPECT_TRUE(same(last_op(w).clip, clip));

  // A null rectangle removes the clip. The same rectangle drawn again now reaches (0, 0), which
  // takes the pen colour because it is on the outline.
  nuqk_dwin_set_clip(w, nullptr);
  nuqk_dwin_get_clip(w, &got);
  EXPECT_TRUE(same(got, NuqRect{-32768, -32768, 32767, 32767}));
  nuqk_dwin_draw_rect(w, &r);
  EXPECT_EQ(nuqs_pixel(w, 0, 0), 0x0000FFu);
  // A rectangle reaching past the surface is cut to it.
  NuqRect huge{-100, -100, 30000, 30000};
  nuqk_dwin_draw_rect(w, &huge);
  // The outline of the huge rectangle falls outside the surface, so the corner that was
  // pen-coloured after the previous draw now shows the brush.
  EXPECT_EQ(nuqs_pixel(w, 49, 79), 0x00FF00u);
}

// The text call takes the left edge and the baseline. With 10 above and 4 below the baseline, y =
// 20 gives rows 10 to 23. The glyph box leaves one pixel free on each side of its cell: for the
// first character it covers rows 11 to 22 and columns 6 to 13.
TEST_F(SimDraw, TextDrawsGlyphBoxesInsideItsCellsAndFillsThemWhenOpaque) {
  uint32_t font = nuqs_font_create_fixed(10, 2, 10, 4);
  struct {
    const char* name;
    int16_t opaque;
  } cases[] = {{"transparent", 0}, {"opaque", 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so that the opaque pass does not start on pixels left by the
    // transparent one.
    uint32_t w = window(40, 100);
    nuqv_dwin_set_font(w, font);
    NuqDrawTools t;
    nuqk_dwin_get_draw_ctools(w, &t);
    t.fore_color = 0x07FF0000;
    t.back_color = 0x0B0000FF;
    t.opaque = c.opaque;
    nuqk_dwin_set_draw_ctools(w, &t);
    // The count of 5 stops before d, whose cell would be columns 55 to 64. The tab takes one
    // ordinary cell, which puts c at columns 45 to 54.
    nuqk_dwin_draw_text(w, 5, 20, "a b\tcd", 5);  // a, space, b, tab, c
    // Cells: [10, 24) down, [5 + 10 i, 15 + 10 i) across.
    uint32_t back = c.opaque ? 0x0000FFu : kWhite;
    EXPECT_EQ(nuqs_pixel(w, 11, 6), 0xFF0000u) << "glyph box of a";
    EXPECT_EQ(nuqs_pixel(w, 22, 13), 0xFF0000u);
    EXPECT_EQ(nuqs_pixel(w, 10, 6), back) << "cell border of a";
    EXPECT_EQ(nuqs_pixel(w, 23, 6), back);
    EXPECT_EQ(nuqs_pixel(w, 11, 5), back);
    EXPECT_EQ(nuqs_pixel(w, 11, 14), back);
    EXPECT_EQ(nuqs_pixel(w, 15, 20), back) << "a space draws no glyph";
    EXPECT_EQ(nuqs_pixel(w, 15, 30), 0xFF0000u) << "b";
    EXPECT_EQ(nuqs_pixel(w, 15, 40), back) << "a tab draws no glyph";
    EXPECT_EQ(nuqs_pixel(w, 15, 50), 0xFF0000u) << "c";
    EXPECT_EQ(nuqs_pixel(w, 15, 60), kWhite) << "d is beyond n";
    EXPECT_EQ(nuqs_pixel(w, 9, 6), kWhite) << "above the cell";
    EXPECT_EQ(nuqs_pixel(w, 24, 6), kWhite) << "below the cell";
    NuqsDrawOp op = last_op(w);
    EXPECT_EQ(op.op, NUQS_OP_TEXT);
    EXPECT_EQ(op.x, 5);
    EXPECT_EQ(op.y, 20);
    // The log holds the text as cut by the count, not the whole string passed in.
    EXPECT_STREQ(op.text, "a b\tc");
    EXPECT_EQ(op.n, 5);
    EXPECT_EQ(op.fore, 0x07FF0000u);
    EXPECT_EQ(op.back, 0x0B0000FFu);
    EXPECT_EQ(op.opaque, c.opaque);
  }
  nuqv_font_destroy(font);
}

// The second cell covers columns 7 to 13 and its glyph box columns 8 to 12. The clip ends before
// column 12, so it cuts through the glyph: column 10 is drawn while column 12, which would
// otherwise be black, stays white.
TEST_F(SimDraw, TextHonoursTheClipAndStopsAtTheNul) {
  uint32_t w = window(40, 100);
  NuqRect clip{0, 0, 40, 12};
  nuqk_dwin_set_clip(w, &clip);
  NuqDrawTools t;
  nuqk_dwin_get_draw_ctools(w, &t);
  t.opaque = 1;
  t.back_color = 0x0B00FF00;
  nuqk_dwin_set_draw_ctools(w, &t);
  nuqk_dwin_draw_text(w, 0, 20, "xy", 10);  // default font: advance 7, ascent 11, descent 3
  EXPECT_EQ(nuqs_pixel(w, 15, 3), 0x000000u);
  EXPECT_EQ(nuqs_pixel(w, 15, 10), 0x000000u) << "y's glyph inside the clip";
  EXPECT_EQ(nuqs_pixel(w, 15, 12), kWhite) << "y's glyph outside the clip";
  // Ten characters were asked for, but the string ends after two, and the log records the number
  // really drawn.
  EXPECT_EQ(last_op(w).n, 2);
}

// The count is in characters, not bytes, and -1 means up to the NUL. The euro sign is three bytes
// but one character, so with a it gives 11 + 6 = 17. Stray continuation bytes count as one
// character each at the font's normal advance, 6 + 6 = 12.
TEST_F(SimDraw, TextWidthSumsAdvancesOfCharacters) {
  uint32_t w = window();
  uint32_t font = nuqs_font_create_fixed(6, 1, 8, 2);
  nuqs_font_set_char_width(font, 'i', 2);
  nuqs_font_set_char_width(font, 0x20AC, 11);
  nuqv_dwin_set_font(w, font);
  // The euro case splits its literal because a hex escape takes in as many hex digits as follow,
  // and the letter a is one of them.
  struct {
    const char* text;
    int32_t n;
    int32_t width;
  } cases[] = {
      {"abc", 3, 18},
      {"abc", 2, 12},
      {"abc", -1, 18},
      {"abc", 10, 18},
      {"iii", 3, 6},
      {"\xE2\x82\xAC"
       "a",
       2, 17},
      {"\x80\x80", 2, 12},
      {"", 5, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(nuqk_dwin_get_text_width(w, c.text, c.n), c.width);
    // The same sum, a character at a time from the font itself.
    int32_t sum = 0, len = 0;
    // The loop counts characters in i and bytes in at. The font call stores the byte length of the
    // character just measured in len, which then moves at to the next one; for the euro sign at
    // goes from 0 to 3.
    for (int32_t i = 0, at = 0; (c.n < 0 || i < c.n) && c.text[at] != 0; ++i, at += len)
      sum += nuqs_font_char_advance(font, c.text + at, &len);
    EXPECT_EQ(sum, c.width);
  }
  // Destroying the font separates two results: its handle now gives the default advance of 7 for
  // i, while the window still measures iii as 3 * 2 = 6.
  nuqv_font_destroy(font);
  EXPECT_EQ(nuqs_font_char_advance(font, "i", nullptr), 7) << "a dead handle: the default font";
  EXPECT_EQ(nuqk_dwin_get_text_width(w, "iii", 3), 6) << "the window kept its own copy";
  uint32_t plain = window();
  EXPECT_EQ(nuqk_dwin_get_text_width(plain, "abcd", 4), 28) << "default font: advance 7";
}

// Sets up a pending rectangle, a clip and tools before the save, changes them along with the
// pixels, and expects the restore to bring them back together with the log's length.
TEST_F(SimDraw, RestoreUndoesWhatWasDrawnSinceTheSave) {
  uint32_t w = window(40, 60);
  stripe_rows(w, 40, 60);
  NuqRect pending{30, 0, 35, 10};
  nuqk_dwin_invalidate_rect(w, &pending);
  NuqRect clip{0, 0, 30, 60};
  nuqk_dwin_set_clip(w, &clip);
  NuqDrawTools t = tools(0x00FF00, 0x0000FF);
  nuqk_dwin_set_draw_ctools(w, &t);
  int32_t width = 0, height = 0;
  const uint32_t* px = nuqs_surface(w, &width, &height);
  // The pixels are copied out so that the drawing below cannot alter the values the restored
  // surface is compared with.
  const std::vector<uint32_t> before(px, px + width * height);
  const int log0 = nuqs_draw_log_count(w);

  NuqRect area{5, 5, 25, 55};
  ASSERT_EQ(nuqs_win_save(w, &area), 1);
  NuqDrawTools red = tools(0xFF0000, 0xFF0000);
  nuqk_dwin_set_draw_ctools(w, &red);
  nuqk_dwin_set_clip(w, nullptr);
  // The drawn rectangle lies inside the saved area, so a full pixel match is possible afterwards.
  // The invalidated one reaches beyond it: unrestored, the update bounds would have grown from
  // {30, 0, 35, 10} to {0, 0, 40, 30}.
  NuqRect inside{10, 10, 20, 50}, more{0, 20, 40, 30};
  nuqk_dwin_draw_rect(w, &inside);
  nuqk_dwin_invalidate_rect(w, &more);
  ASSERT_EQ(nuqs_win_restore(w), 1);

  px = nuqs_surface(w, &width, &height);
  EXPECT_EQ(std::vector<uint32_t>(px, px + width * height), before);
  EXPECT_EQ(nuqs_draw_log_count(w), log0);
  NuqDrawTools now{};
  nuqk_dwin_get_draw_ctools(w, &now);
  EXPECT_EQ(now.brush_color, 0x0000FFu);
  EXPECT_EQ(now.pen_color, 0x00FF00u);
  NuqRect c{};
  nuqk_dwin_get_clip(w, &c);
  EXPECT_TRUE(same(c, clip));
  NuqRect b{};
  ASSERT_EQ(nuqs_update_bounds(w, &b), 1);
  EXPECT_TRUE(same(b, pending));
  // A save serves one restore; a second restore without a new save returns 0.
  EXPECT_EQ(nuqs_win_restore(w), 0) << "the note is used up";

  // Outside the saved area, pixels keep what was drawn.
  ASSERT_EQ(nuqs_win_save(w, &area), 1);
  nuqk_dwin_set_draw_ctools(w, &red);
  NuqRect edge{0, 0, 40, 60};
  // The clip must be widened again, since the restore above brought back the one that ends at row
  // 30.
  nuqk_dwin_set_clip(w, &edge);
  nuqk_dwin_draw_rect(w, &edge);
  nuqs_win_restore(w);
  // Rows are stored one after another, 60 pixels each, so (10, 10) is at index 10 * 60 + 10. It
  // lies in the saved area and returns to its stripe, while (2, 2) lies outside and stays red.
  EXPECT_EQ(nuqs_pixel(w, 10, 10), before[10 * 60 + 10]);
  EXPECT_EQ(nuqs_pixel(w, 2, 2), 0xFF0000u);
  EXPECT_EQ(nuqs_win_save(0, &area), 0) << "no window";
  EXPECT_EQ(nuqs_win_dying(w), 0);
}

TEST_F(SimDraw, ScrollMovesPixelsInsideTheRectAndInvalidatesTheUncoveredStrip) {
  uint32_t w = window(20, 10);
  stripe_rows(w, 20, 10);
  // The stripes logged 20 rectangles; clearing them lets the count of 1 below show what the scroll
  // alone adds.
  nuqs_draw_log_clear(w);
  NuqRect r{2, 0, 12, 10};
  nuqk_dwin_scroll_rect(w, &r, 0, -3);  // up by 3
  // Row v now holds what was in row v + 3, whose colour is v + 4: row 8 shows 12, from row 11.
  // Rows 9 to 11 have no source inside the rectangle and form the strip to be repainted.
  for (int16_t v = 2; v < 9; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(nuqs_pixel(w, v, 4), static_cast<uint32_t>(v + 3 + 1));
  }
  EXPECT_EQ(nuqs_pixel(w, 1, 4), 2u) << "above the rect unchanged";
  EXPECT_EQ(nuqs_pixel(w, 12, 4), 13u) << "below the rect unchanged";
  NuqRect bounds;
  ASSERT_EQ(nuqs_update_bounds(w, &bounds), 1);
  EXPECT_TRUE(same(bounds, NuqRect{9, 0, 12, 10}));
  NuqRect in_strip{11, 0, 12, 1}, above_strip{8, 0, 9, 10};
  EXPECT_TRUE(nuqk_dwin_is_update_needed(w, &in_strip));
  EXPECT_FALSE(nuqk_dwin_is_update_needed(w, &above_strip));
  // The uncovered strip becomes pending without an invalidate entry of its own, unlike a direct
  // call to nuqk_dwin_invalidate_rect, which is logged.
  ASSERT_EQ(nuqs_draw_log_count(w), 1) << "logged as a scroll only";
  NuqsDrawOp op = last_op(w);
  EXPECT_EQ(op.op, NUQS_OP_SCROLL);
  EXPECT_TRUE(same(op.rect, r));
  EXPECT_EQ(op.x, 0);
  EXPECT_EQ(op.y, -3);
}

// The strip lies on the side the pixels move away from and is as wide as the distance: 5 to the
// left in a width of 20 leaves columns 15 to 19. A distance beyond the rectangle's size, 25
// against 20, uncovers the whole of it and no more.
TEST_F(SimDraw, ScrollStripsForEachDirectionAndPendingRectsMoveAlong) {
  struct {
    const char* name;
    int32_t dx, dy;
    NuqRect strip;
  } cases[] = {
      {"down", 0, 4, {0, 0, 4, 20}},
      {"left", -5, 0, {0, 15, 20, 20}},
      {"right", 2, 0, {0, 0, 20, 2}},
      {"past the rect", 0, 25, {0, 0, 20, 20}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pending areas add up, so each direction needs a window with nothing pending, or the bounds
    // would cover earlier strips too.
    uint32_t w = window(20, 20);
    nuqk_dwin_scroll_rect(w, nullptr, 0, 0);  // ignored
    NuqRect r{0, 0, 20, 20};
    nuqk_dwin_scroll_rect(w, &r, c.dx, c.dy);
    NuqRect bounds;
    ASSERT_EQ(nuqs_update_bounds(w, &bounds), 1);
    EXPECT_TRUE(same(bounds, c.strip));
  }
  // A pending rect inside the scrolled area moves with the pixels.
  uint32_t w = window(30, 30);
  NuqRect pending{10, 10, 12, 12};
  nuqk_dwin_invalidate_rect(w, &pending);
  NuqRect all{0, 0, 30, 30};
  // Scrolling up by 5 takes the pending rows 10 and 11 to 5 and 6. The new strip is rows 25 to 29,
  // well clear of the old place, so a hit there could only come from a rectangle that had not
  // moved.
  nuqk_dwin_scroll_rect(w, &all, 0, -5);
  NuqRect old_place{10, 10, 12, 12}, new_place{5, 10, 7, 12};
  EXPECT_FALSE(nuqk_dwin_is_update_needed(w, &old_place));
  EXPECT_TRUE(nuqk_dwin_is_update_needed(w, &new_place));
}

namespace {
// Carries what the handler saw back to the test. The two flags start at the opposite of what the
// update test expects, so a handler that never ran cannot pass for a correct one.
struct PaintProbe {
  int paints = 0;
  bool needed_during = false;
  bool other_needed_during = true;
} g_probe;

// The event type is read as the 32-bit value at the start of the event, and events other than
// paint are ignored. The queries are made inside the paint pass because the region is gone once
// the update returns.
intptr_t paint_handler(uint32_t win, void* event) {
  if (*static_cast<int32_t*>(event) != NUQ_EV_PAINT) return 0;
  ++g_probe.paints;
  NuqRect inside{2, 2, 3, 3}, outside{30, 30, 40, 40};
  g_probe.needed_during = nuqk_dwin_is_update_needed(win, &inside) != 0;
  g_probe.other_needed_during = nuqk_dwin_is_update_needed(win, &outside) != 0;
  return 0;
}
}  // namespace

TEST_F(SimDraw, UpdateSendsOnePaintWhileTheRegionIsPendingThenClearsIt) {
  // The probe is shared by the tests that use this handler, so counts left by an earlier one are
  // dropped first.
  g_probe = PaintProbe{};
  uint32_t w = window(50, 50, 0, paint_handler);
  nuqk_dwin_update(w);
  EXPECT_EQ(g_probe.paints, 0) << "nothing pending, no paint";
  NuqRect r{0, 0, 10, 10};
  nuqk_dwin_invalidate_rect(w, &r);
  EXPECT_EQ(last_op(w).op, NUQS_OP_INVALIDATE);
  EXPECT_TRUE(same(last_op(w).rect, r));
  nuqk_dwin_update(w);
  EXPECT_EQ(g_probe.paints, 1);
  EXPECT_TRUE(g_probe.needed_during);
  EXPECT_FALSE(g_probe.other_needed_during);
  // The handler draws nothing and validates nothing, yet the region is empty: the update clears it
  // by itself, and the next update sends no paint.
  EXPECT_EQ(nuqs_update_bounds(w, nullptr), 0);
  EXPECT_FALSE(nuqk_dwin_is_update_needed(w, &r));
  nuqk_dwin_update(w);
  EXPECT_EQ(g_probe.paints, 1);
  // Invalidation outside the window adds nothing.
  NuqRect off{60, 60, 70, 70};
  nuqk_dwin_invalidate_rect(w, &off);
  EXPECT_EQ(nuqs_update_bounds(w, nullptr), 0);
}

namespace {
// Fills the whole window with red on every paint.
intptr_t flood_handler(uint32_t win, void* event) {
  if (*static_cast<int32_t*>(event) != NUQ_EV_PAINT) return 0;
  // Pattern 1 leaves out the outline, so a pixel is either red or untouched.
  NuqDrawTools t = tools(0, 0xFF0000, 1);
  nuqk_dwin_set_draw_ctools(win, &t);
  NuqRect all{0, 0, 50, 50};
  nuqk_dwin_draw_rect(win, &all);
  return 0;
}
}  // namespace

// The handler paints the whole window, so the limit must come from the paint pass. The two
// rectangles have the bounds {0, 0, 30, 40}, which contain (15, 15); its staying white shows that
// the region is kept as separate rectangles and not reduced to its bounds.
TEST_F(SimDraw, APaintPassDrawsOnlyInsideTheRegionBeingPainted) {
  uint32_t w = window(50, 50, 0, flood_handler);
  NuqRect a{0, 0, 10, 10}, b{20, 20, 30, 40};
  nuqk_dwin_invalidate_rect(w, &a);
  nuqk_dwin_invalidate_rect(w, &b);
  nuqk_dwin_update(w);
  EXPECT_EQ(nuqs_pixel(w, 5, 5), 0xFF0000u);
  EXPECT_EQ(nuqs_pixel(w, 25, 39), 0xFF0000u);
  EXPECT_EQ(nuqs_pixel(w, 15, 15), kWhite) << "between the two rectangles";
  EXPECT_EQ(nuqs_pixel(w, 25, 45), kWhite);
  // Outside a paint pass drawing reaches the whole window again.
  NuqEvent paint{};
  // Calling the handler directly makes the same drawing without an update in progress. The type
  // has to be set, since the handler returns early for anything but a paint event.
  paint.type = NUQ_EV_PAINT;
  flood_handler(w, &paint);
  EXPECT_EQ(nuqs_pixel(w, 15, 15), 0xFF0000u);
}

// Parent and child share the handler and so the count: 1 after the parent's update means the child
// was not painted, and the child's own update brings it to 2.
TEST_F(SimDraw, UpdateOfAParentLeavesItsChildPending) {
  g_probe = PaintProbe{};
  uint32_t parent = window(50, 50, 0, paint_handler);
  uint32_t child = window(10, 10, parent, paint_handler, 5, 5);
  NuqRect r{0, 0, 5, 5};
  nuqk_dwin_invalidate_rect(parent, &r);
  nuqk_dwin_invalidate_rect(child, &r);
  nuqk_dwin_update(parent);
  EXPECT_EQ(g_probe.paints, 1);
  EXPECT_EQ(nuqs_update_bounds(child, nullptr), 1);
  nuqk_dwin_update(child);
  EXPECT_EQ(g_probe.paints, 2);
  EXPECT_EQ(nuqs_update_bounds(child, nullptr), 0);
}

// The move takes an outer rectangle, and the client rectangle follows at the origin: {5, 5, 25,
// 35} gives 20 rows of 30 columns. nuqs_surface reports width before height, the reverse of the
// vertical-first order used elsewhere.
TEST_F(SimDraw, MovingAWindowResizesItsSurfaceAndKeepsWhatFits) {
  uint32_t w = window(10, 10);
  NuqDrawTools t = tools(0, 0x0B123456, 1);
  nuqk_dwin_set_draw_ctools(w, &t);
  NuqRect all{0, 0, 10, 10};
  nuqk_dwin_draw_rect(w, &all);
  NuqRect bigger{5, 5, 25, 35};
  nuqk_vobj_move(w, &bigger);
  NuqRect client, outer;
  ASSERT_NE(nuqk_vobj_get_client_rect(w, &client), nullptr);
  ASSERT_NE(nuqk_vobj_get_outer_rect(w, &outer), nullptr);
  EXPECT_TRUE(same(client, NuqRect{0, 0, 20, 30}));
  EXPECT_TRUE(same(outer, bigger));
  int32_t sw = 0, sh = 0;
  ASSERT_NE(nuqs_surface(w, &sw, &sh), nullptr);
  EXPECT_EQ(sw, 30);
  EXPECT_EQ(sh, 20);
  EXPECT_EQ(nuqs_pixel(w, 9, 9), 0x123456u);
  // Row 10 did not exist before the move; newly gained area starts white and does not take the
  // brush colour.
  EXPECT_EQ(nuqs_pixel(w, 10, 9), kWhite);
  EXPECT_EQ(nuqs_pixel(w, 19, 29), kWhite);
  NuqRect smaller{0, 0, 4, 4};
  nuqk_vobj_move(w, &smaller);
  EXPECT_EQ(nuqs_pixel(w, 3, 3), 0x123456u);
  // After shrinking to 4 by 4 the last valid pixel is (3, 3), so (4, 4) reads as off the surface.
  EXPECT_EQ(nuqs_pixel(w, 4, 4), 0xFFFFFFFFu);
}

TEST_F(SimDraw, PngHoldsTheSurfaceAsStoredDeflate) {
  uint32_t w = window(10, 20);
  NuqDrawTools t = tools(0, 0x0BABCDEF, 1);
  nuqk_dwin_set_draw_ctools(w, &t);
  NuqRect px{0, 0, 1, 1};
  nuqk_dwin_draw_rect(w, &px);
  std::string path = ::testing::TempDir() + "sim_png_test.png";
  ASSERT_EQ(nuqs_write_png(w, path.c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  // 8 signature + IHDR (12 + 13) + IDAT (12 + 2 + 5 + 10 rows * 61 + 4) + IEND 12.
  ASSERT_EQ(bytes.size(), 8u + 25u + 12u + 2u + 5u + 610u + 4u + 12u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  // The length is passed explicitly because the expected bytes contain NULs, which would otherwise
  // end the string early.
  EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x14\0\0\0\x0a", 8)) << "width 20, height 10";
  EXPECT_EQ(bytes[24], 8) << "bit depth";
  EXPECT_EQ(bytes[25], 2) << "RGB";
  EXPECT_EQ(bytes.substr(37, 4), "IDAT");
  // First row: filter byte, then the drawn pixel.
  EXPECT_EQ(bytes.substr(41 + 2 + 5, 4), std::string("\0\xAB\xCD\xEF", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND");
  EXPECT_EQ(nuqs_write_png(0, path.c_str()), 0);
  EXPECT_EQ(nuqs_write_png(w, "/nonexistent-dir/x.png"), 0);
}

// A picture shows the caret where the screen would: a one-pixel bar of the
// font's line height at the caret point, only in the window that has the
// keyboard focus; the surface keeps what was drawn.
TEST_F(SimDraw, PngShowsTheFocusedWindowsCaretAndLeavesTheSurface) {
  uint32_t w = window(20, 20);
  NuqDrawTools t = tools(0, 0x0BFFFFFF, 1);
  nuqk_dwin_set_draw_ctools(w, &t);
  NuqRect all{0, 0, 20, 20};
  nuqk_dwin_draw_rect(w, &all);
  // The caret point is on the baseline. With 12 rows above and 3 below, the bar covers rows 3 to
  // 17 in column 5, which the checks probe just inside and just outside.
  nuqk_win_set_caret_pos(w, nuq_point(15, 5));  // the default font: 1 + 11 above, 3 below
  nuqk_win_set_caret_visible(w, 1);
  std::string path = ::testing::TempDir() + "sim_caret_test.png";
  // Pixel (v, h) of the picture: one stored block after the zlib header.
  auto shot = [&](int v, int h) {
    EXPECT_EQ(nuqs_write_png(w, path.c_str()), 1);
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Skips 41 bytes to the image data, 2 of zlib header and 5 of block header, then whole rows of
    // 61 bytes, the filter byte and the pixels to the left. Pixel (3, 5) is at 48 + 183 + 1 + 15 =
    // 247.
    size_t at = 41 + 2 + 5 + static_cast<size_t>(v) * (1 + 3 * 20) + 1 + 3 * static_cast<size_t>(h);
    if (b.size() < at + 3) return 0xFFFFFFFFu;
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended into the
    // other colour channels.
    auto c = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
    return c(at) << 16 | c(at + 1) << 8 | c(at + 2);
  };
  nuqk_scr_set_focus_vobj(0);
  EXPECT_EQ(nuqs_caret_shown(w, nullptr, nullptr), 0);
  EXPECT_EQ(shot(10, 5), kWhite) << "no caret without the focus";
  nuqk_scr_set_focus_vobj(w);
  int16_t v = 0, h = 0;
  EXPECT_EQ(nuqs_caret_shown(w, &v, &h), 1);
  EXPECT_EQ(v, 15);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(shot(3, 5), 0u);
  EXPECT_EQ(shot(17, 5), 0u);
  EXPECT_EQ(shot(2, 5), kWhite);
  EXPECT_EQ(shot(18, 5), kWhite);
  EXPECT_EQ(shot(10, 6), kWhite);
  // The picture shows the caret at this pixel, so the white here proves that the bar goes into the
  // written image only.
  EXPECT_EQ(nuqs_pixel(w, 10, 5), kWhite) << "the surface is left as drawn";
  // The window still has the focus here, which shows that the visible flag alone is enough to
  // leave the caret out.
  nuqk_win_set_caret_visible(w, 0);
  EXPECT_EQ(shot(10, 5), kWhite);
  nuqk_scr_set_focus_vobj(0);
  std::remove(path.c_str());
}

// Scrolling and the origin through the exports: limits, notifications (one
// per changed direction, none while suspended), pixel moves with the
// scroll_update flag, auto-scroll while dragging, point-to-position mapping,
// lines shifted by paragraph insertion, and extreme amounts and rectangles.
#include <climits>

#include "screen_check.h"
#include "view_fixture.h"

namespace {
constexpr NuqRect kRect{20, 20, 84, 220};  // four whole lines
constexpr int kTop = 20, kLeft = 20;
std::vector<std::string> numbered(int n) {
  std::vector<std::string> pars;
  for (int i = 0; i < n; ++i) pars.push_back("p" + std::to_string(i));
  return pars;
}
}  // namespace

class ViewScroll : public ViewTest {
 protected:
  uint32_t long_text(uint16_t attrs = 0) {
    uint32_t tx = make_tx(kRect, attrs, numbered(10));
    nuqv_tx_set_scroll_callback(tx, on_scroll);
    return tx;
  }
};

TEST_F(ViewScroll, VerticalScrollStopsAtTheLastTopAndNotifiesTheNewTop) {
  uint32_t tx = long_text();
  nuqv_tx_scroll_vert(tx, 1);  // already at the top
  EXPECT_EQ(origin(tx), "0,0 top 0 h 0");
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(log(NUQS_OP_SCROLL).size(), 0u);

  nuqv_tx_scroll_vert(tx, -1000);  // ten lines, four visible: last top (6, 0)
  EXPECT_EQ(origin(tx), "6,0 top 6 h 0");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].tx, tx);
  EXPECT_EQ(calls()[0].top, 6);
  EXPECT_EQ(calls()[0].count, 0xFFFF);
  EXPECT_EQ(calls()[0].origin, 0xFFFF);
  EXPECT_EQ(calls()[0].scroll_update, 0);  // the flag is set only during the move
  std::vector<NuqsDrawOp> moves = log(NUQS_OP_SCROLL);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].y, -6 * kLine);
  EXPECT_EQ(moves[0].x, 0);
  EXPECT_EQ(moves[0].rect.top, kRect.top);
  EXPECT_EQ(moves[0].rect.bottom, kRect.bottom);
  EXPECT_EQ(nuqv_tx_is_scroll_update(), 0);
  // The last line is the last fully visible one once painted.
  paint();
  EXPECT_NE(drawn_text().find("p9"), std::string::npos);

  calls().clear();
  nuqs_draw_log_clear(win_);
  nuqv_tx_scroll_vert(tx, -1);
  EXPECT_EQ(origin(tx), "6,0 top 6 h 0");
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(log(NUQS_OP_SCROLL).size(), 0u);
  expect_no_errors();
}

TEST_F(ViewScroll, TextShorterThanTheViewDoesNotScroll) {
  uint32_t tx = make_tx(kRect, 0, numbered(3));
  nuqv_tx_scroll_vert(tx, -2);
  EXPECT_EQ(origin(tx), "0,0 top 0 h 0");
  EXPECT_EQ(log(NUQS_OP_SCROLL).size(), 0u);
}

TEST_F(ViewScroll, HorizontalScrollIsLimitedByTheLineStartsAndTheMargin) {
  uint32_t tx = long_text();
  nuqv_tx_scroll_hor(tx, -3);
  nuqv_tx_scroll_hor(tx, 5);  // only 3 to go
  EXPECT_EQ(origin(tx), "0,0 top 0 h 0");
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].origin, 3);
  EXPECT_EQ(calls()[0].top, 0xFFFF);
  EXPECT_EQ(calls()[1].origin, 0);
  std::vector<NuqsDrawOp> moves = log(NUQS_OP_SCROLL);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].x, -3);
  EXPECT_EQ(moves[1].x, 3);
  nuqv_tx_scroll_hor(tx, -40000);  // no word wrap: up to 32767
  EXPECT_EQ(origin(tx), "0,0 top 0 h 32767");

  // Word wrap at a margin of 300 in a 200-pixel rectangle: at most 100.
  uint32_t wrapped = make_tx(kRect, TXA_WORD_WRAP, {"abc"}, 300);
  nuqv_tx_scroll_hor(wrapped, -500);
  EXPECT_EQ(origin(wrapped), "0,0 top 0 h 100");
}

TEST_F(ViewScroll, DiagonalScrollNotifiesTopThenOriginInTwoCalls) {
  uint32_t tx = long_text();
  TXRecord* rec = lock(tx);
  vtxv_scroll(rec, -30, -2 * kLine);
  unlock_and_end_drawing(tx);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].top, 2);
  EXPECT_EQ(calls()[0].count, 0xFFFF);
  EXPECT_EQ(calls()[0].origin, 0xFFFF);
  EXPECT_EQ(calls()[1].top, 0xFFFF);
  EXPECT_EQ(calls()[1].count, 0xFFFF);
  EXPECT_EQ(calls()[1].origin, 30);
  std::vector<NuqsDrawOp> moves = log(NUQS_OP_SCROLL);
  ASSERT_EQ(moves.size(), 1u);  // one pixel move for both directions
  EXPECT_EQ(moves[0].x, -30);
  EXPECT_EQ(moves[0].y, -2 * kLine);
}

TEST_F(ViewScroll, ExtremeAmountsAndDegenerateRectanglesKeepTheOriginInItsLimits) {
  struct Case {
    const char* what;
    NuqRect rect;
    uint16_t attrs;
    const char* after_end;    // origin after scrolling as far as possible to the end
    const char* after_start;  // and back
  } cases[] = {
      {"normal", kRect, 0, "6,0 top 6 h 32767", "0,0 top 0 h 0"},
      {"less than one line high", NuqRect{20, 20, 25, 220}, 0, "9,0 top 9 h 32767",
       "0,0 top 0 h 0"},
      {"empty rectangle", NuqRect{20, 20, 20, 20}, TXA_WORD_WRAP, "9,0 top 9 h 0", "0,0 top 0 h 0"},
      {"one pixel wide", NuqRect{20, 20, 84, 21}, TXA_WORD_WRAP, "6,0 top 6 h 0", "0,0 top 0 h 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t tx = make_tx(c.rect, c.attrs, numbered(10));
    for (int32_t n : {-32767, INT_MIN / kLine, -1}) nuqv_tx_scroll_vert(tx, n);
    for (int32_t dx : {-32767, INT_MIN, -1}) nuqv_tx_scroll_hor(tx, dx);
    EXPECT_EQ(origin(tx), c.after_end);
    for (int32_t n : {32767, INT_MAX / kLine, 1}) nuqv_tx_scroll_vert(tx, n);
    for (int32_t dx : {32767, INT_MAX, 1}) nuqv_tx_scroll_hor(tx, dx);
    EXPECT_EQ(origin(tx), c.after_start);
    for (const NuqsDrawOp& d : log(NUQS_OP_SCROLL)) {
      EXPECT_LE(d.y, 10000);
      EXPECT_GE(d.y, -10000);
    }
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(ViewScroll, DraggingBelowTheTextRectangleScrollsOneLineWhereAllowed) {
  struct Case {
    const char* what;
    uint16_t attrs;
    int32_t start_lines;  // scrolled towards the end before the drag
    uint16_t top;
  } cases[] = {
      {"vertical auto-scroll", TXA_VSCROLL, 0, 1},
      {"already at the last top", TXA_VSCROLL, -6, 6},
      {"no vertical auto-scroll", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t tx = long_text(c.attrs);
    nuqv_tx_scroll_vert(tx, c.start_lines);
    press(kTop + 5, kLeft + 5);
    press(kRect.bottom + 1, kLeft + 5, 0, NUQ_EV_MOVE);
    press(kRect.bottom + 1, kLeft + 5, 0, NUQ_EV_RELEASE);
    uint16_t top = 0;
    nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
    EXPECT_EQ(top, c.top);
    nuqv_tx_destroy(tx);
  }
}

// Mapping is the view's own (a click outside the frame never reaches the
// object), so it is called directly.
TEST_F(ViewScroll, PointsOutsideTheTextRectangleMapToItsEdgesAndTheTextEnd) {
  struct Case {
    int32_t lines;  // scrolled before mapping
    int16_t v, h;
    TXPosition want;
  } cases[] = {
      {-1, kTop - 50, kLeft + 12, {1, 0, 1, 10}},  // above: the top line
      {-1, kTop + 20, kLeft - 40, {2, 0, 0, 0}},   // left: the left edge
      {-1, kTop + 20, 32767, {2, 0, 2, 20}},       // right: the right edge, end of "p2"
      {-1, kTop + 60, kLeft + 5, {4, 0, 0, 0}},    // the last row shown
      {-1, -32768, -32768, {1, 0, 0, 0}},          //
      {-1, kTop + 80, kLeft + 5, {4, 0, 2, 20}},   // below the last line: the end
      {-1, 32767, 32767, {4, 0, 2, 20}},           //
      {0, kTop + 80, kLeft + 5, {4, 0, 2, 20}},    // also with the top at (0, 0)
  };
  uint32_t tx = make_tx(kRect, 0, numbered(5));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + "," + std::to_string(c.h));
    nuqv_tx_scroll_vert(tx, 10);
    nuqv_tx_scroll_vert(tx, c.lines);
    TXRecord* rec = lock(tx);
    TXPosition pos{9, 9, 9, 9};
    vtxv_point_to_position(rec, nuq_point(c.v, c.h), &pos);
    unlock_and_end_drawing(tx);
    EXPECT_EQ(pos.par, c.want.par);
    EXPECT_EQ(pos.line, c.want.line);
    EXPECT_EQ(pos.col, c.want.col);
    EXPECT_EQ(pos.x, c.want.x);
  }
  // And through the mouse: a drag from p1 to below the text selects to its end.
  nuqv_tx_scroll_vert(tx, 10);
  press(kTop + 20, kLeft + 5);
  press(kTop + 200, kLeft + 5, 0, NUQ_EV_MOVE);
  press(kTop + 200, kLeft + 5, 0, NUQ_EV_RELEASE);
  EXPECT_EQ(sel(tx), "1,0,0-4,0,2");
  expect_no_errors();
}

TEST_F(ViewScroll, InsertingAParagraphMovesTheLinesBelowItDown) {
  uint32_t tx = make_tx(kRect, 0, numbered(3));
  ASSERT_EQ(nuqv_tx_add_par(tx, 1, "new"), 1);
  std::vector<NuqsDrawOp> moves = log(NUQS_OP_SCROLL);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].y, kLine);
  EXPECT_EQ(moves[0].rect.top, kTop + kLine - 2);  // band top of line 1
  EXPECT_EQ(moves[0].rect.bottom, kRect.bottom);
  EXPECT_EQ(drawn_text(), "new|");  // only the new line is drawn
  // "p1" now shows one line lower, moved there by the pixel move.
  EXPECT_EQ(nuqs_pixel(win_, kTop + 2 * kLine + 6, kLeft + 5), kTextRGB);
  EXPECT_EQ(nuqs_pixel(win_, kTop + 3 * kLine + 6, kLeft + 5), kTextRGB);  // "p2"
}

TEST_F(ViewScroll, SuspendedObjectsDrawOnlyHighlightChangesAndResumeRepaintsOnce) {
  uint32_t tx = long_text(TXA_VSCROLL);
  nuqv_tx_suspend(tx);
  nuqs_draw_log_clear(win_);
  nuqv_tx_scroll_vert(tx, -2);
  ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, "more"), 1);
  nuqv_tx_scroll_hor(tx, -7);
  EXPECT_EQ(origin(tx), "2,0 top 2 h 7");  // stored
  EXPECT_EQ(nuqs_draw_log_count(win_), 0);
  EXPECT_TRUE(calls().empty());
  int16_t v = 0, h = 0;
  EXPECT_EQ(nuqs_caret(win_, &v, &h), 0);

  nuqv_tx_set_sel(tx, 3, 0, 0, 3, 0, 2);  // the highlight still follows
  EXPECT_EQ(text_rows(), (std::vector<int32_t>{kTop + kAscent + kLine}));
  EXPECT_EQ(log(NUQS_OP_SCROLL).size(), 0u);
  EXPECT_TRUE(calls().empty());

  nuqs_draw_log_clear(win_);
  nuqv_tx_resume(tx);
  std::vector<NuqsDrawOp> inval = log(NUQS_OP_INVALIDATE);
  ASSERT_EQ(inval.size(), 1u);
  EXPECT_EQ(inval[0].rect.top, kRect.top - 1);
  EXPECT_EQ(inval[0].rect.left, kRect.left - 1);
  EXPECT_EQ(inval[0].rect.bottom, kRect.bottom + 1);
  EXPECT_EQ(inval[0].rect.right, kRect.right + 1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].top, 2);
  EXPECT_EQ(calls()[0].count, 11);
  EXPECT_EQ(calls()[0].origin, 7);
  expect_no_errors();
}

// A host that edits from its scroll callback: the edit draws on a screen that
// already shows the new origin, so after the scroll the screen is the text.
// Each scroll still reports each changed direction once, and the edit its
// new line count.
TEST_F(ViewScroll, AnEditFromTheScrollCallbackLeavesTheScreenTrue) {
  static uint32_t edit_tx;
  static int edits;
  static uint16_t edit_at;
  struct Case {
    const char* name;
    int pars;
    uint16_t at;  // where the callback adds a paragraph
    int32_t dx, dy;
    size_t calls;
  } cases[] = {
      {"horizontal", 10, 2, -11, 0, 2},
      {"horizontal, added after the last", 1, 0xFFFF, -11, 0, 2},
      {"vertical", 10, 2, 0, -kLine, 2},
      {"both", 10, 2, -7, -kLine, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(kRect, 0, numbered(c.pars));
    edit_tx = tx;
    edit_at = c.at;
    edits = 0;
    calls().clear();
    nuqv_tx_set_scroll_callback(tx, [](uint32_t t, uint16_t top, uint16_t count, uint16_t origin) {
      on_scroll(t, top, count, origin);
      if (t == edit_tx && edits++ == 0) nuqv_tx_add_par(t, edit_at, "act");
    });
    paint();
    TXRecord* rec = lock(tx);
    vtxv_scroll(rec, c.dx, c.dy);
    unlock_and_end_drawing(tx);
    EXPECT_EQ(calls().size(), c.calls);
    EXPECT_EQ(nuqv_tx_get_num_pars(tx), c.pars + 1);
    EXPECT_EQ(tx_screen_check(tx), "");
    // The same through the exports.
    edits = 0;
    nuqv_tx_scroll_hor(tx, c.dx);
    nuqv_tx_scroll_vert(tx, c.dy / kLine);
    EXPECT_EQ(nuqv_tx_get_num_pars(tx), c.pars + 2);
    EXPECT_EQ(tx_screen_check(tx), "");
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

// The same host, but the origin or the line count changes inside an edit: a
// paragraph added or removed above the top or at it, one above the top
// re-wrapped to more lines, a deletion across paragraphs by keys, typing that
// wraps.  Whatever the callback does then, the screen is the text afterwards.
class ViewScrollEdits : public ViewScroll {
 protected:
  void run_rows() {
    enum Trigger { kRemAbove, kAddAbove, kRemTop, kAddTop, kSetAbove, kKeysDelete, kTypeWrap };
    enum Action { kAdd, kRem, kType };
    static uint32_t edit_tx;
    static int edits;
    static Action action;
    struct Case {
      const char* name;
      Trigger trigger;
      Action action;
      const char* text;  // the paragraphs afterwards, joined by '/'
      size_t calls;
    };
    const Case cases[] = {
        {"removed above, callback adds", kRemAbove, kAdd, "p0/p2/p3/p4/p5/act/p6/p7/p8/p9", 3},
        {"removed above, callback removes", kRemAbove, kRem, "p0/p2/p3/p4/p5/p7/p8/p9", 3},
        {"removed above, callback types", kRemAbove, kType, "p0/p2/p3/p4/p5z/p6/p7/p8/p9", 2},
        {"added above, callback adds", kAddAbove, kAdd, "p0/new/p1/p2/p3/act/p4/p5/p6/p7/p8/p9", 3},
        {"added above, callback removes", kAddAbove, kRem, "p0/new/p1/p2/p3/p5/p6/p7/p8/p9", 3},
        {"added above, callback types", kAddAbove, kType, "p0/new/p1/p2/p3z/p4/p5/p6/p7/p8/p9", 2},
        {"top removed, callback adds", kRemTop, kAdd, "p0/p1/p2/p4/p5/act/p6/p7/p8/p9", 2},
        {"top removed, callback removes", kRemTop, kRem, "p0/p1/p2/p4/p5/p7/p8/p9", 2},
        {"top removed, callback types", kRemTop, kType, "p0/p1/p2/p4/p5z/p6/p7/p8/p9", 1},
        {"added at the top, callback adds", kAddTop, kAdd, "p0/p1/p2/new/p3/act/p4/p5/p6/p7/p8/p9",
         2},
        {"added at the top, callback types", kAddTop, kType, "p0/p1/p2/new/p3z/p4/p5/p6/p7/p8/p9",
         1},
        {"above re-wrapped, callback adds", kSetAbove, kAdd,
         "p0/one two three four five six/p2/p3/p4/act/p5/p6/p7/p8/p9", 3},
        {"above re-wrapped, callback removes", kSetAbove, kRem,
         "p0/one two three four five six/p2/p3/p4/p6/p7/p8/p9", 3},
        {"above re-wrapped, callback types", kSetAbove, kType,
         "p0/one two three four five sixz/p2/p3/p4/p5/p6/p7/p8/p9", 2},
        {"keys delete across, callback adds", kKeysDelete, kAdd, "p0/p1/p2/p3/p6/act/p7/p8/p9", 3},
        {"keys delete across, callback removes", kKeysDelete, kRem, "p0/p1/p2/p3/p6/p8/p9", 3},
        {"keys delete across, callback types", kKeysDelete, kType, "p0/p1/p2/p3/pz6/p7/p8/p9", 2},
        {"typing wraps, callback adds", kTypeWrap, kAdd,
         "p0/p1/p2/p3/p4 abcdefghij/act/p5/p6/p7/p8/p9", 2},
        {"typing wraps, callback removes", kTypeWrap, kRem, "p0/p1/p2/p3/p4 abcdefghij/p6/p7/p8/p9",
         2},
        {"typing wraps, callback types", kTypeWrap, kType,
         "p0/p1/p2/p3/p4 abcdefghzij/p5/p6/p7/p8/p9", 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Wrapping at 100 pixels (ten characters); three lines above the view.
      uint32_t tx = make_tx(kRect, TXA_WORD_WRAP, numbered(10), 100);
      nuqv_tx_set_active(tx);
      nuqv_tx_scroll_vert(tx, -3);
      nuqv_tx_set_sel(tx, 4, 0, 2, 4, 0, 2);  // the end of p4, in sight
      paint();
      edit_tx = tx;
      action = c.action;
      edits = 0;
      calls().clear();
      nuqv_tx_set_scroll_callback(tx,
                                  [](uint32_t t, uint16_t top, uint16_t count, uint16_t origin) {
                                    on_scroll(t, top, count, origin);
                                    if (t != edit_tx || edits++ != 0) return;
                                    if (action == kAdd) nuqv_tx_add_par(t, 5, "act");
                                    if (action == kRem) nuqv_tx_rem_par(t, 5);
                                    if (action == kType) {
                                      NuqEvent ev = events::key('z');
                                      nuqv_tx_process_event(nuqv_tx_get_win(t), &ev);
                                    }
                                  });
      auto key = [&](uint16_t code, uint16_t vk = 0) {
        NuqEvent ev = events::key(code, 0, vk);
        nuqv_tx_process_event(win_, &ev);
      };
      switch (c.trigger) {
        case kRemAbove:
          nuqv_tx_rem_par(tx, 1);
          break;
        case kAddAbove:
          nuqv_tx_add_par(tx, 1, "new");
          break;
        case kRemTop:
          nuqv_tx_rem_par(tx, 3);
          break;
        case kAddTop:
          nuqv_tx_add_par(tx, 3, "new");
          break;
        case kSetAbove:
          nuqv_tx_set_par(tx, 1, "one two three four five six");
          break;
        case kKeysDelete:
          nuqv_tx_set_sel(tx, 4, 0, 1, 6, 0, 1);
          key(8);
          break;
        case kTypeWrap:
          for (const char* p = " abcdefghij"; *p; ++p) key(static_cast<uint16_t>(*p));
          break;
      }
      std::string text;
      for (uint16_t i = 0; i < nuqv_tx_get_num_pars(tx); ++i)
        text += (i ? "/" : "") + par_text(tx, i);
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(calls().size(), c.calls);
      EXPECT_EQ(tx_screen_check(tx), "");
      nuqv_tx_set_scroll_callback(tx, nullptr);
      nuqv_tx_destroy(tx);
      txs_.pop_back();
    }
    expect_no_errors();
  }
};

TEST_F(ViewScrollEdits, AnEditFromTheScrollCallbackDuringAnEditLeavesTheScreenTrue) {
  run_rows();
}

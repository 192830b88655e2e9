// Event processing through nuqv_tx_process_event: mouse selection by
// characters and words, drags with auto-scroll, typing, several objects in
// one window, and events that must be left alone.
#include <algorithm>

#include "input_fixture.h"
#include "vtxc_dispatch.h"

namespace {

const NuqRect kRect{20, 20, 100, 220};  // 5 lines of 20 characters

class InputEvent : public InputTest {};

TEST_F(InputEvent, PressDragReleaseSelectsByCharacters) {
  uint32_t tx = make_tx(win_, kRect, 0, {"hello world", "second line"});

  EXPECT_EQ(click(tx, 0, 3), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 3, 0, 0, 3}));
  EXPECT_EQ(nuqs_trapped(), win_);
  EXPECT_EQ(nuqs_caret(win_, nullptr, nullptr), 0) << "caret hidden during the drag";

  EXPECT_EQ(move(win_, row_v(tx, 0), col_h(tx, 8)), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 3, 0, 0, 8}));
  EXPECT_TRUE(lit(tx, 0, 5));
  EXPECT_FALSE(lit(tx, 0, 9));

  // Across lines: the active end follows into the next paragraph.
  EXPECT_EQ(move(win_, row_v(tx, 1), col_h(tx, 2)), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 3, 1, 0, 2}));
  EXPECT_TRUE(lit(tx, 1, 0));

  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(nuqs_trapped(), 0u);
  EXPECT_EQ(nuqs_caret(win_, nullptr, nullptr), 0) << "no caret with a selection";

  // A plain click collapses the selection; its release shows the caret one
  // pixel left of the boundary, on the baseline.
  EXPECT_EQ(click(tx, 0, 4), 1);
  EXPECT_FALSE(lit(tx, 0, 5)) << "old highlight taken off";
  EXPECT_EQ(release(win_), 1);
  int16_t cv = 0, ch = 0;
  EXPECT_EQ(nuqs_caret(win_, &cv, &ch), 1);
  EXPECT_EQ(cv, kRect.top + 10);
  EXPECT_EQ(ch, kRect.left + 4 * kAdv - 1);
  expect_no_errors();
}

TEST_F(InputEvent, PressSnapsToNearestBoundary) {
  uint32_t tx = make_tx(win_, kRect, 0, {"abcdef", "xy"});
  struct Case {
    int16_t dh;  // pixels right of the text rectangle's left edge
    int row;
    Sel want;
  } cases[] = {
      {0, 0, {0, 0, 0, 0, 0, 0}},  {4, 0, {0, 0, 0, 0, 0, 0}},
      {5, 0, {0, 0, 0, 0, 0, 0}},                                 // halfway goes left
      {6, 0, {0, 0, 1, 0, 0, 1}},  {150, 0, {0, 0, 6, 0, 0, 6}},  // past the line's end
      {12, 1, {1, 0, 1, 1, 0, 1}}, {16, 1, {1, 0, 2, 1, 0, 2}},   // past the short line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dh " << c.dh << " row " << c.row);
    EXPECT_EQ(press(win_, row_v(tx, c.row), static_cast<int16_t>(kRect.left + c.dh)), 1);
    EXPECT_EQ(release(win_), 1);
    EXPECT_EQ(sel(tx), c.want);
  }
  expect_no_errors();
}

TEST_F(InputEvent, ShiftPressChoosesTheAnchor) {
  uint32_t tx = make_tx(win_, kRect, 0, {"0123456789abc"});
  struct Case {
    int col;
    uint16_t anchor, active;
  } cases[] = {{2, 9, 2}, {7, 5, 7}, {11, 5, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    drag(tx, 0, 5, 0, 9);
    EXPECT_EQ(click(tx, 0, c.col, 1), 1);
    EXPECT_EQ(release(win_), 1);
    TXPosition a{}, e{};
    ends(tx, &a, &e);
    EXPECT_EQ(a.col, c.anchor);
    EXPECT_EQ(e.col, c.active);
  }
  expect_no_errors();
}

TEST_F(InputEvent, DoubleClickSelectsWordsAndDragsByWords) {
  uint32_t tx = make_tx(win_, kRect, 0, {"one two three four"});
  // Double click on "two" (columns 4..7).
  EXPECT_EQ(click(tx, 0, 5), 1);
  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(dbl(win_, row_v(tx, 0), col_h(tx, 5)), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 4, 0, 0, 7}));
  EXPECT_NE(state_of(tx) & TXS_WORD_DRAG, 0);

  // Forward into "four": from the start of "two" to the end of "four".
  EXPECT_EQ(move(win_, row_v(tx, 0), col_h(tx, 15)), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 4, 0, 0, 18}));
  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(state_of(tx) & TXS_WORD_DRAG, 0);

  // Backwards from "two" into "one": start of "one" to end of "two".
  EXPECT_EQ(dbl(win_, row_v(tx, 0), col_h(tx, 5)), 1);
  EXPECT_EQ(move(win_, row_v(tx, 0), col_h(tx, 1)), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 0, 0, 0, 7}));
  EXPECT_EQ(release(win_), 1);

  // The next plain press drags by characters again.
  drag(tx, 0, 9, 0, 11);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 9, 0, 0, 11}));

  // Shift double click extends to the whole word under the point.
  EXPECT_EQ(dbl(win_, row_v(tx, 0), col_h(tx, 16), 1), 1);
  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 9, 0, 0, 18}));
  expect_no_errors();
}

TEST_F(InputEvent, DragBelowScrollsAndSelectsIntoNewLines) {
  std::vector<std::string> pars;
  for (int i = 0; i < 20; ++i) pars.push_back("line " + std::to_string(i));
  uint32_t tx = make_tx(win_, kRect, TXA_VSCROLL, pars);

  EXPECT_EQ(click(tx, 0, 2), 1);
  // One pixel below the text rectangle: exactly one line scrolls, and the
  // point written back moves up with the text.
  int16_t v = 0, h = 0;
  EXPECT_EQ(move(win_, static_cast<int16_t>(kRect.bottom + 1), col_h(tx, 3), &v, &h), 1);
  uint16_t top = 0;
  nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(v, kRect.bottom + 1 - kLine);
  EXPECT_EQ(h, col_h(tx, 3));
  Sel s = sel(tx);
  EXPECT_EQ(s.p2, 5) << "the newly shown line is selected into";
  EXPECT_EQ(s.c2, 3);

  // Further below: the point always ends up inside the text rectangle, moved
  // by exactly the lines scrolled.
  for (int16_t below : {5, 20, 47}) {
    SCOPED_TRACE(below);
    uint16_t before = 0, after = 0;
    nuqv_tx_get_origin(tx, nullptr, nullptr, &before, nullptr);
    int16_t vin = static_cast<int16_t>(kRect.bottom + below);
    EXPECT_EQ(move(win_, vin, col_h(tx, 1), &v, &h), 1);
    nuqv_tx_get_origin(tx, nullptr, nullptr, &after, nullptr);
    EXPECT_GT(after, before);
    EXPECT_EQ(v, vin - (after - before) * kLine);
    EXPECT_LT(v, kRect.bottom);
    EXPECT_EQ(sel(tx).p2, after + 4) << "last visible line";
  }
  // Back above the text rectangle: scrolls up again.
  uint16_t before = 0, after = 0;
  nuqv_tx_get_origin(tx, nullptr, nullptr, &before, nullptr);
  EXPECT_EQ(move(win_, static_cast<int16_t>(kRect.top - 1), col_h(tx, 1), &v, &h), 1);
  nuqv_tx_get_origin(tx, nullptr, nullptr, &after, nullptr);
  EXPECT_EQ(after, before - 1);
  EXPECT_EQ(v, kRect.top - 1 + kLine);
  EXPECT_EQ(release(win_), 1);
  expect_layout(tx);
  expect_no_errors();
}

TEST_F(InputEvent, DragBelowWithoutAutoScrollLeavesTopAndPoint) {
  std::vector<std::string> pars;
  for (int i = 0; i < 20; ++i) pars.push_back("line " + std::to_string(i));
  uint32_t tx = make_tx(win_, kRect, 0, pars);
  EXPECT_EQ(click(tx, 0, 2), 1);
  int16_t v = 0, h = 0;
  EXPECT_EQ(move(win_, static_cast<int16_t>(kRect.bottom + 30), col_h(tx, 3), &v, &h), 1);
  uint16_t top = 99;
  nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(v, kRect.bottom + 30);
  EXPECT_EQ(h, col_h(tx, 3));
  EXPECT_EQ(release(win_), 1);
  expect_no_errors();
}

TEST_F(InputEvent, TwoObjectsPressMovesActivationAndHighlight) {
  uint32_t a = make_tx(win_, NuqRect{20, 20, 60, 220}, 0, {"alpha beta"});
  uint32_t b = make_tx(win_, NuqRect{80, 20, 120, 220}, 0, {"gamma"});
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(b)) << "the newest object is active";
  nuqv_tx_set_active(a);
  nuqv_tx_set_sel(a, 0, 0, 0, 0, 0, 5);
  paint(win_);
  EXPECT_TRUE(lit(a, 0, 2));

  EXPECT_EQ(click(b, 0, 2), 1);
  EXPECT_EQ(release(win_), 1);
  paint(win_);
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(b));
  EXPECT_FALSE(lit(a, 0, 2)) << "the object that stopped being active lost its highlight";
  EXPECT_EQ(sel(a), (Sel{0, 0, 0, 0, 0, 5})) << "its selection is kept";

  EXPECT_EQ(key(win_, 'X'), 1);
  EXPECT_EQ(text(b), "gaXmma");
  EXPECT_EQ(text(a), "alpha beta");

  // Back to the first: its highlight is drawn again as the click replaces it.
  EXPECT_EQ(click(a, 0, 8), 1);
  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(a));
  EXPECT_EQ(sel(a), (Sel{0, 0, 8, 0, 0, 8}));
  EXPECT_EQ(key(win_, 'Y'), 1);
  EXPECT_EQ(text(a), "alpha beYta");
  expect_no_errors();
}

TEST_F(InputEvent, OverlappingFramesLowestIdWins) {
  uint32_t a = make_tx(win_, NuqRect{20, 20, 100, 220}, 0, {"first"});
  uint32_t b = make_tx(win_, NuqRect{20, 20, 100, 220}, 0, {"second"});
  ASSERT_LT(a, b);
  EXPECT_EQ(vtxc_hit_test(win_, nuq_point(30, 30)), static_cast<int32_t>(a));
  EXPECT_EQ(vtxc_hit_test(win_, nuq_point(5, 5)), 0);
  EXPECT_EQ(vtxc_hit_test(win_, nuq_point(100, 30)), 0) << "bottom edge is outside";
  expect_no_errors();
  EXPECT_EQ(vtxc_hit_test(0, nuq_point(30, 30)), 0);
  expect_errors({{TXE_INTERNAL, "vtxc"}});
}

TEST_F(InputEvent, TypingGoesToTheActiveObject) {
  uint32_t tx = make_tx(win_, kRect, 0, {"ab"});
  EXPECT_EQ(click(tx, 0, 1), 1);
  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(type_text(win_, "xyz"), 1);
  EXPECT_EQ(text(tx), "axyzb");
  int16_t cv = 0, ch = 0;
  EXPECT_EQ(nuqs_caret(win_, &cv, &ch), 1);
  EXPECT_EQ(ch, kRect.left + 4 * kAdv - 1);

  // A window without edit objects does not consume characters or focus.
  uint32_t other = make_window(50, 50);
  EXPECT_EQ(key(other, 'q'), 0);
  EXPECT_EQ(focus_event(other, 1), 0);
  EXPECT_EQ(text(tx), "axyzb");
  expect_no_errors();
}

TEST_F(InputEvent, EventsLeftToTheHost) {
  uint32_t tx = make_tx(win_, kRect, 0, {"text"});
  nuqk_scr_set_focus_vobj(win_);
  // A press outside every object, a release and a move without a drag.
  EXPECT_EQ(press(win_, 5, 5), 0);
  EXPECT_EQ(release(win_), 0);
  EXPECT_EQ(move(win_, row_v(tx, 0), col_h(tx, 2)), 0);
  EXPECT_EQ(nuqs_trapped(), 0u);
  for (int32_t type : {0, 3, 5, 11, 12, 14, 15, 16, 20, 255, -1, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(type);
    NuqEvent ev = events::pointer(type, row_v(tx, 0), col_h(tx, 1));
    EXPECT_EQ(dispatch(win_, &ev), 0);
  }
  for (int16_t tag : {0, 32026, 32031, -32768, 32767}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(menu(win_, tag), 0);
  }
  NuqEvent paint_ev = events::blank(NUQ_EV_PAINT);
  EXPECT_EQ(dispatch(win_, &paint_ev), 0);
  EXPECT_EQ(focus_event(win_, 0), 0);
  EXPECT_EQ(focus_event(win_, 1), 0);
  EXPECT_EQ(text(tx), "text");
  EXPECT_EQ(sel(tx), (Sel{0, 0, 0, 0, 0, 0}));
  expect_no_errors();

  // An event for window 0 is a caller's fault: reported, not handled.
  NuqEvent ev = events::pointer(NUQ_EV_PRESS, 30, 30);
  EXPECT_EQ(vtxc_process_event(0, &ev), 0);
  expect_errors({{TXE_INTERNAL, "vtxc"}});
}

TEST_F(InputEvent, ReadOnlyNoCopyPressOnlyActivates) {
  uint32_t a = make_tx(win_, NuqRect{20, 20, 60, 220}, TXA_READ_ONLY | TXA_NO_COPY, {"locked"});
  uint32_t b = make_tx(win_, NuqRect{80, 20, 120, 220}, 0, {"free"});
  (void)b;
  EXPECT_EQ(click(a, 0, 3), 1);
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(a));
  EXPECT_EQ(nuqs_trapped(), 0u) << "no drag starts";
  EXPECT_EQ(move(win_, row_v(a, 0), col_h(a, 5)), 0);
  EXPECT_EQ(release(win_), 0);
  EXPECT_EQ(sel(a), (Sel{0, 0, 0, 0, 0, 0}));
  expect_no_errors();
}

TEST_F(InputEvent, DragEndsSafelyWhateverTheEventOrder) {
  uint32_t tx = make_tx(win_, kRect, 0, {"abcdefgh"});

  // Two presses without a release: the second one owns the drag.
  EXPECT_EQ(click(tx, 0, 1), 1);
  EXPECT_EQ(click(tx, 0, 3), 1);
  EXPECT_EQ(move(win_, row_v(tx, 0), col_h(tx, 5)), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 3, 0, 0, 5}));
  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(release(win_), 0);
  EXPECT_EQ(nuqs_trapped(), 0u);

  // A press outside every object while dragging releases the pointer.
  EXPECT_EQ(click(tx, 0, 1), 1);
  EXPECT_EQ(nuqs_trapped(), win_);
  EXPECT_EQ(press(win_, 5, 5), 0);
  EXPECT_EQ(nuqs_trapped(), 0u);
  EXPECT_EQ(move(win_, row_v(tx, 0), col_h(tx, 6)), 0);
  EXPECT_EQ(release(win_), 0);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 1, 0, 0, 1}));

  // A double click whose release was lost: the next plain press drags by
  // characters.
  EXPECT_EQ(dbl(win_, row_v(tx, 0), col_h(tx, 2)), 1);
  EXPECT_EQ(click(tx, 0, 2), 1);
  EXPECT_EQ(move(win_, row_v(tx, 0), col_h(tx, 4)), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 2, 0, 0, 4}));
  EXPECT_EQ(release(win_), 1);
  expect_no_errors();
}

TEST_F(InputEvent, DestroyingTheDraggedObjectEndsTheDrag) {
  uint32_t tx = make_tx(win_, kRect, 0, {"abcdefgh"});
  int16_t v = row_v(tx, 0), h = col_h(tx, 4);
  EXPECT_EQ(click(tx, 0, 1), 1);
  EXPECT_EQ(nuqv_tx_destroy(tx), 1);
  // Whether destruction ends the drag itself or the next event notices, no
  // event after it is taken and nothing is reported.
  EXPECT_EQ(move(win_, v, h), 0);
  EXPECT_EQ(release(win_), 0);
  EXPECT_EQ(nuqs_trapped(), 0u);
  EXPECT_EQ(vtx_state()->mouse_tx, 0);
  expect_no_errors();
}

TEST_F(InputEvent, DestroyingTheDraggedWindowEndsTheDrag) {
  uint32_t other = make_window(150, 250);
  uint32_t tx = make_tx(other, kRect, 0, {"abcdefgh"});
  EXPECT_EQ(click(tx, 0, 1), 1);
  EXPECT_EQ(nuqs_trapped(), other);
  nuqk_vobj_destroy(other);
  windows_.erase(std::find(windows_.begin(), windows_.end(), other));
  EXPECT_EQ(nuqv_tx_is_valid(tx), 0) << "the window's objects went with it";
  EXPECT_EQ(nuqs_trapped(), 0u);
  EXPECT_EQ(vtx_state()->mouse_tx, 0);
  EXPECT_EQ(move(win_, 30, 30), 0);
  EXPECT_EQ(release(win_), 0);
  expect_no_errors();
}

TEST_F(InputEvent, ClearCommandDeletesSelectionOrNextCharacter) {
  uint32_t tx = make_tx(win_, kRect, 0, {"abcdef"});
  nuqk_scr_set_focus_vobj(win_);
  drag(tx, 0, 1, 0, 3);
  EXPECT_EQ(menu(win_, TXM_CLEAR), 1);
  EXPECT_EQ(text(tx), "adef");
  EXPECT_EQ(sel(tx), (Sel{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(menu(win_, TXM_CLEAR), 1);
  EXPECT_EQ(text(tx), "aef");
  EXPECT_EQ(nuqs_caret(win_, nullptr, nullptr), 1) << "caret placed again";
  expect_no_errors();
}

}  // namespace

namespace {

// Breaks (or mends) the validity mark of a record behind the table's back, so
// that locking it by id fails.
void set_magic(uint32_t tx, uint32_t magic) {
  TXSlot* slots = vtxc_open_table();
  ASSERT_NE(slots, nullptr);
  uint32_t block = slots[tx].rec_block;
  vtxc_close_table();
  auto* rec = static_cast<TXRecord*>(nuqv_gmem_lock(block));
  ASSERT_NE(rec, nullptr);
  rec->magic = magic;
  nuqv_gmem_unlock(block);
}

TEST_F(InputEvent, ARecordThatFailsToLockIsSkipped) {
  uint32_t a = make_tx(win_, NuqRect{20, 20, 60, 220}, 0, {"alpha"});
  uint32_t b = make_tx(win_, NuqRect{80, 20, 120, 220}, 0, {"beta"});
  nuqv_tx_set_active(a);
  int16_t av = row_v(a, 0), ah = col_h(a, 1);
  nuqs_error_clear();
  set_magic(a, 0);

  EXPECT_EQ(key(win_, 'x'), 0) << "not consumed: the host may handle it";
  EXPECT_GT(nuqs_error_count(), 0);
  for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_INTERNAL);
  nuqs_error_clear();

  // A press on it starts no drag; the paint pass still draws the other one.
  EXPECT_EQ(press(win_, av, ah), 1);
  EXPECT_EQ(nuqs_trapped(), 0u);
  NuqRect all{0, 0, 200, 300};
  nuqk_dwin_invalidate_rect(win_, &all);
  nuqs_draw_log_clear(win_);
  paint(win_);
  bool drew_beta = false;
  for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
    NuqsDrawOp op{};
    nuqs_draw_log_get(win_, i, &op);
    if (op.op == NUQS_OP_TEXT && std::string(op.text).find("beta") != std::string::npos)
      drew_beta = true;
    EXPECT_EQ(std::string(op.text).find("alpha"), std::string::npos);
  }
  EXPECT_TRUE(drew_beta);
  nuqs_error_clear();

  set_magic(a, TX_MAGIC);
  EXPECT_EQ(text(a), "alpha");
  EXPECT_EQ(text(b), "beta");
  expect_no_errors();
}

}  // namespace

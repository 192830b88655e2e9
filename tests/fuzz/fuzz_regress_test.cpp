// Faults the fuzz targets found, reduced to the smallest sequence of calls
// that shows each, so that the fault stays fixed.  Run in the virtual replay
// executable; the fuzz reproducers themselves live in corpus/.
#include <gtest/gtest.h>

#include "fuzz_check.h"
#include "fuzz_fixture.h"
#include "jolte458.h"
#include "nuqs.h"

namespace {

class FuzzRegress : public FuzzObjectTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(nuqs_error_count(), 0);
    FuzzObjectTest::TearDown();
  }
};

// Removing or inserting a paragraph before the selection must leave both
// ends on lines that exist: the paragraph they name afterwards may have
// fewer lines than the one they were placed in.
TEST_F(FuzzRegress, SelectionStaysInsideAfterParagraphsMoveUnderIt) {
  struct Case {
    const char* name;
    bool remove;  // remove paragraph 1, or insert a one-line paragraph at 0
  } cases[] = {{"remove before", true}, {"insert before", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuqv_tx_clear(tx_);
    ASSERT_EQ(nuqv_tx_add_par(tx_, 0xFFFF, "one"), 1);
    ASSERT_EQ(nuqv_tx_add_par(tx_, 0xFFFF, "two"), 1);
    ASSERT_EQ(nuqv_tx_add_par(tx_, 0xFFFF, "a text long enough to take several lines"), 1);
    ASSERT_EQ(nuqv_tx_add_par(tx_, 0xFFFF, "end"), 1);
    nuqv_tx_set_sel(tx_, 2, 2, 3, 2, 3, 2);  // inside the long paragraph, lines 2 and 3
    ASSERT_EQ(fuzz_check_all(true), "");
    if (c.remove) {
      ASSERT_EQ(nuqv_tx_rem_par(tx_, 1), 1);
    } else {
      ASSERT_EQ(nuqv_tx_add_par(tx_, 0, "x"), 1);
    }
    EXPECT_EQ(fuzz_check_all(true), "");
    // And the next keystroke works where the selection is.
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx_, &p1, &l1, &c1, &p2, &l2, &c2);
    EXPECT_LT(p2, nuqv_tx_get_num_pars(tx_));
    EXPECT_LT(l2, nuqv_tx_get_num_par_lines(tx_, p2));
    EXPECT_LE(c2, nuqv_tx_get_num_chars(tx_, p2, l2));
  }
}

// The same for columns: the paragraph an end names after the move may be
// shorter than the line it was placed on.
TEST_F(FuzzRegress, SelectionColumnStaysInsideAfterParagraphsMoveUnderIt) {
  for (bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "remove before" : "insert before");
    nuqv_tx_clear(tx_);
    for (const char* t : {"first", "the end", "p2"}) ASSERT_EQ(nuqv_tx_add_par(tx_, 0xFFFF, t), 1);
    nuqv_tx_set_sel(tx_, 1, 0, 6, 1, 0, 7);  // "d" of "the end"
    if (remove) {
      ASSERT_EQ(nuqv_tx_rem_par(tx_, 0), 1);  // paragraph 1 is now "p2"
    } else {
      ASSERT_EQ(nuqv_tx_add_par(tx_, 0, "x"), 1);  // paragraph 1 is now "first"
    }
    EXPECT_EQ(fuzz_check_all(true), "");
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx_, &p1, &l1, &c1, &p2, &l2, &c2);
    EXPECT_LE(c1, nuqv_tx_get_num_chars(tx_, p1, l1));
    EXPECT_LE(c2, nuqv_tx_get_num_chars(tx_, p2, l2));
  }
}

// A host that adds text from its scroll callback while the text is being
// cleared: the line count must be that of the text it added.
uint32_t g_add_to = 0;
void add_from_callback(uint32_t tx, uint16_t, uint16_t, uint16_t) {
  if (g_add_to != tx) return;
  g_add_to = 0;
  nuqv_tx_add_par(tx, 0xFFFF, "added");
}

TEST_F(FuzzRegress, TextAddedFromTheScrollCallbackOfAClearIsCounted) {
  ASSERT_EQ(nuqv_tx_add_par(tx_, 0, "a paragraph long enough for two lines"), 1);
  nuqv_tx_set_scroll_callback(tx_, add_from_callback);
  g_add_to = tx_;
  EXPECT_EQ(nuqv_tx_clear(tx_), 1);
  EXPECT_EQ(g_add_to, 0u) << "the callback did not run";
  nuqv_tx_set_scroll_callback(tx_, nullptr);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx_), 1);
  EXPECT_EQ(par_text(tx_, 0), "added");
  EXPECT_EQ(nuqv_tx_get_num_lines(tx_), 1);
  EXPECT_EQ(fuzz_check_all(true), "");
}

// A host that adds text to an object from a paint dispatched while the
// object is being destroyed: the text goes with the object.
uint32_t g_paint_adds_to = 0;
intptr_t paint_adds_text(uint32_t win, void* event) {
  intptr_t r = nuqv_tx_process_event(win, event);
  if (*static_cast<int32_t*>(event) == NUQ_EV_PAINT && g_paint_adds_to != 0) {
    uint32_t tx = g_paint_adds_to;
    g_paint_adds_to = 0;
    nuqv_tx_add_par(tx, 0xFFFF, "added while going");
  }
  return r;
}

TEST_F(FuzzRegress, TextAddedWhileTheObjectIsDestroyedGoesWithIt) {
  TxLeakState st0 = tx_leak_state();
  const int blocks0 = st0.gmem_live - st0.own_blocks;  // the fixture's object
  NuqRect wr{10, 10, 210, 310};
  uint32_t win = nuqk_win_create(1, &wr, "host", 0, 0, 0, -1, paint_adds_text, 0);
  ASSERT_NE(win, 0u);
  windows_.push_back(win);
  // A frame too small for the caret: placing it after the clearing scrolls,
  // which first paints what is pending.
  NuqRect er{0, 9, 1, 9};
  uint32_t tx = nuqv_tx_create(win, &er, TXA_VSCROLL | TXA_HSCROLL, font_, 0, 0);
  ASSERT_NE(tx, 0u);
  ASSERT_EQ(nuqv_tx_add_par(tx, 0, "text"), 1);
  g_paint_adds_to = tx;
  EXPECT_EQ(nuqv_tx_destroy(tx), 1);
  EXPECT_EQ(g_paint_adds_to, 0u) << "no paint reached the host during the destroy";
  EXPECT_EQ(nuqv_tx_is_valid(tx), 0);
  TxLeakState st = tx_leak_state();
  EXPECT_EQ(st.gmem_live - st.own_blocks, blocks0) << "the added paragraph leaked";
}

}  // namespace

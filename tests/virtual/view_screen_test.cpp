// The screen after changes that move lines: every row of the regression table
// must leave the window equal to a full repaint, and lines outside the text
// rectangle are not drawn at all.
#include <vector>

#include "screen_cases.h"
#include "screen_check.h"
#include "tx_events.h"
#include "tx_fixture.h"
#include "tx_records.h"

namespace {

class ViewScreen : public TxTest {};

std::vector<uint16_t> g_counts;
void record_count(uint32_t, uint16_t, uint16_t count, uint16_t) {
  if (count != 0xFFFF) g_counts.push_back(count);
}

// A deletion across paragraphs tells the host the line count after each
// paragraph it removes and after the joined paragraph is broken again, and no
// other.
TEST_F(ViewScreen, AJoinTellsTheHostTheCountOfEachStep) {
  uint32_t font = make_font(10, 2, 10, 4);
  NuqRect r{0, 0, 128, 200};
  uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, font, 0, 0);
  ASSERT_NE(tx, 0u);
  txs_.push_back(tx);
  nuqv_tx_add_par(tx, 0, "aaaa bbbbbbb cc dddddd eeeeeeeeeee ffff gg hhhhhhhhh i");  // 3 lines
  nuqv_tx_add_par(tx, 1, "b");
  nuqv_tx_add_par(tx, 2, "cc");
  ASSERT_EQ(nuqv_tx_get_num_lines(tx), 5);
  nuqv_tx_set_sel(tx, 0, 0, 2, 2, 0, 1);
  g_counts.clear();
  nuqv_tx_set_scroll_callback(tx, record_count);
  NuqEvent ev = events::key(127, 0, 1);
  EXPECT_EQ(nuqv_tx_process_event(win_, &ev), 1);
  EXPECT_EQ(par_text(tx, 0), "aac");
  EXPECT_EQ(g_counts, (std::vector<uint16_t>{4, 3, 1}));
  EXPECT_EQ(tx_screen_check(tx), "");
  nuqv_tx_set_scroll_callback(tx, nullptr);
  expect_no_errors();
}

TEST_F(ViewScreen, EveryRowLeavesTheScreenEqualToAFullRepaint) {
  uint32_t font = make_font(10, 2, 10, 4);  // lines of 16 pixels
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(c.name);
    NuqRect r{0, 0, static_cast<int16_t>(c.rows * 16), 200};
    uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, font, 0, 0);
    ASSERT_NE(tx, 0u);
    txs_.push_back(tx);
    set_up_screen_case(c, tx);
    ASSERT_EQ(tx_screen_check(tx), "") << "before the operation";
    run_screen_op(c, tx, [&](uint16_t code, uint16_t vk) {
      NuqEvent ev = events::key(code, 0, vk);
      EXPECT_EQ(nuqv_tx_process_event(win_, &ev), 1);
    });
    EXPECT_EQ(tx_screen_check(tx), "");
    nuqv_tx_destroy(tx);
    txs_.pop_back();
  }
  expect_no_errors();
}

// A text rectangle of no height shows nothing: a keystroke draws no text.
TEST_F(ViewScreen, LinesOutsideTheTextRectangleAreNotDrawn) {
  uint32_t font = make_font(10, 2, 10, 4);
  for (NuqRect r : {NuqRect{20, 0, 20, 200}, NuqRect{20, 50, 100, 50}}) {
    SCOPED_TRACE(testing::Message() << r.top << " " << r.left << " " << r.bottom << " " << r.right);
    uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, font, 0, 0);
    ASSERT_NE(tx, 0u);
    txs_.push_back(tx);
    nuqv_tx_add_par(tx, 0, "one two three four five six seven");
    nuqv_tx_add_par(tx, 1, "more");
    nuqk_dwin_update(win_);
    nuqs_draw_log_clear(win_);
    NuqEvent ev = events::key('x');
    EXPECT_EQ(nuqv_tx_process_event(win_, &ev), 1);
    nuqk_dwin_update(win_);
    int texts = 0;
    for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
      NuqsDrawOp op{};
      ASSERT_EQ(nuqs_draw_log_get(win_, i, &op), 1);
      if (op.op == NUQS_OP_TEXT) ++texts;
    }
    EXPECT_EQ(texts, 0);
    EXPECT_EQ(tx_screen_check(tx), "");
    nuqv_tx_destroy(tx);
    txs_.pop_back();
  }
  expect_no_errors();
}

}  // namespace

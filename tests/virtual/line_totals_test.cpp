// The line totals export: the true line count and the top line's index in
// 32 bits, at and past the 16-bit counts' limit, checked against the
// paragraphs' own line counts while scrolling and editing.
#include <string>
#include <vector>

#include "text_fixture.h"
#include "tx_events.h"

namespace {

class LineTotals : public TextTest {
 protected:
  // Lines of all paragraphs before `par`, from the per-paragraph counts.
  static uint32_t lines_before(uint32_t tx, uint16_t par) {
    uint32_t n = 0;
    for (uint16_t i = 0; i < par; ++i) n += nuqv_tx_get_num_par_lines(tx, i);
    return n;
  }
  static void expect_totals(uint32_t tx) {
    uint32_t total = 0xDEAD, top = 0xDEAD;
    ASSERT_EQ(nuqv_tx_get_line_totals(tx, &total, &top), 1);
    EXPECT_EQ(total, lines_before(tx, nuqv_tx_get_num_pars(tx)));
    uint16_t par = 0, line = 0;
    nuqv_tx_get_origin(tx, &par, &line, nullptr, nullptr);
    EXPECT_EQ(top, lines_before(tx, par) + line);
  }
};

}  // namespace

// Every character is a line of its own at margin 10: paragraphs of 8000
// characters and a last one make the total.
TEST_F(LineTotals, AtAndPastTheSixteenBitLimit) {
  for (uint32_t want : {65535u, 65536u, 200000u}) {
    SCOPED_TRACE(std::to_string(want) + " lines");
    uint32_t tx = make_tx(TXA_WORD_WRAP, 10);
    const std::string big(8000, 'a');
    for (uint32_t i = 0; i < want / 8000; ++i)
      ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, big.c_str()), 1);
    if (want % 8000 != 0) {
      ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, std::string(want % 8000, 'a').c_str()), 1);
    }
    uint32_t total = 0, top = 1;
    ASSERT_EQ(nuqv_tx_get_line_totals(tx, &total, &top), 1);
    EXPECT_EQ(total, want);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), want > 65535 ? 65535 : want);

    // To the end: the top index goes past 65535 where the text has the lines.
    nuqv_tx_scroll_vert(tx, -300000);
    TXRecord* rec = lock(tx);
    const uint32_t visible = vtxv_visible_lines(rec);
    unlock_and_end_drawing(tx);
    ASSERT_EQ(nuqv_tx_get_line_totals(tx, nullptr, &top), 1);
    EXPECT_EQ(top, want - visible);
    expect_totals(tx);
    // Part way back, and a line typed in: both figures follow.
    nuqv_tx_scroll_vert(tx, 1234);
    expect_totals(tx);
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    nuqv_tx_set_active(tx);
    NuqEvent ev = events::key('b');
    nuqk_win_dispatch_event(win_, &ev);
    ASSERT_EQ(nuqv_tx_get_line_totals(tx, &total, nullptr), 1);
    EXPECT_EQ(total, want + 1);
    expect_totals(tx);
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
}

TEST_F(LineTotals, EmptyObjectAndBadHandles) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100);
  uint32_t total = 7, top = 7;
  EXPECT_EQ(nuqv_tx_get_line_totals(tx, &total, &top), 1);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(top, 0u);
  EXPECT_EQ(nuqv_tx_get_line_totals(tx, nullptr, nullptr), 1);
  total = top = 7;
  EXPECT_EQ(nuqv_tx_get_line_totals(tx + 99, &total, &top), 0);
  EXPECT_EQ(total, 7u);  // nothing written
  EXPECT_EQ(top, 7u);
  ASSERT_GE(nuqs_error_count(), 1);
  for (int i = 0; i < nuqs_error_count(); ++i) {
    NuqsError e{};
    nuqs_error_get(i, &e);
    EXPECT_EQ(e.code, TXE_INTERNAL);
  }
  nuqs_error_clear();
}

// The top line's index is kept from a count of the lines above a paragraph:
// each change of the lines above the top (a paragraph re-wrapped, added or
// taken away there, the whole text laid out again or cleared), and scrolling
// both ways, must leave it equal to the paragraphs' own counts.
TEST_F(LineTotals, ChangesAboveTheTopKeepTheIndex) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 10);  // a line per character
  for (int i = 0; i < 60; ++i) ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, "abcde"), 1);
  nuqv_tx_scroll_vert(tx, -150);
  uint16_t top_par = 0;
  nuqv_tx_get_origin(tx, &top_par, nullptr, nullptr, nullptr);
  ASSERT_GT(top_par, 10);
  expect_totals(tx);
  struct Step {
    const char* what;
    void (*run)(uint32_t);
  };
  const Step steps[] = {
      {"a paragraph above grows", [](uint32_t t) { nuqv_tx_set_par(t, 3, "abcdefghijklmnop"); }},
      {"and shrinks", [](uint32_t t) { nuqv_tx_set_par(t, 3, "a"); }},
      {"one added above", [](uint32_t t) { nuqv_tx_add_par(t, 2, "abcdefgh"); }},
      {"one taken away above", [](uint32_t t) { nuqv_tx_rem_par(t, 0); }},
      {"one added below", [](uint32_t t) { nuqv_tx_add_par(t, 0xFFFF, "abc"); }},
      {"scrolled up a little", [](uint32_t t) { nuqv_tx_scroll_vert(t, 7); }},
      {"scrolled down further", [](uint32_t t) { nuqv_tx_scroll_vert(t, -40); }},
      {"a wider margin", [](uint32_t t) { nuqv_tx_set_margin(t, 30); }},
      {"laid out again", [](uint32_t t) { nuqv_tx_reset(t); }},
      {"scrolled to the start", [](uint32_t t) { nuqv_tx_scroll_vert(t, 100000); }},
      {"scrolled to the end", [](uint32_t t) { nuqv_tx_scroll_vert(t, -100000); }},
      {"the first paragraph taken away", [](uint32_t t) { nuqv_tx_rem_par(t, 0); }},
      {"cleared and filled again",
       [](uint32_t t) {
         nuqv_tx_clear(t);
         for (int i = 0; i < 20; ++i) nuqv_tx_add_par(t, 0xFFFF, "abcdefg");
         nuqv_tx_scroll_vert(t, -60);
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run(tx);
    expect_totals(tx);
  }
}

// The fuzz harness's own references: the line-breaking model and the
// invariant checker agree with the wrapping rules on the documented cases,
// and the checker notices a broken record.  Run in the virtual replay
// executable.
#include <gtest/gtest.h>

#include "fuzz_check.h"
#include "fuzz_fixture.h"
#include "jolte458.h"
#include "nuqs.h"
#include "screen_check.h"
#include "vtx.h"

namespace {

struct WrapCase {
  const char* name;
  std::string text;
  std::vector<uint32_t> starts;
};

class FuzzModel : public FuzzObjectTest {};

// Width 100 pixels, every character 10 pixels.
TEST_F(FuzzModel, ModelAndLibraryBreakTheDocumentedCases) {
  const WrapCase cases[] = {
      {"three words", "abc def ghi", {0, 8}},
      {"long word forced", std::string(25, 'x'), {0, 10, 20}},
      {"exact fit", "abcdefghij", {0}},
      {"trailing spaces stay", "abcdefghij     ", {0}},
      {"only spaces", std::string(30, ' '), {0}},
      {"word then long word", "ab " + std::string(12, 'y'), {0, 3, 13}},
      {"empty", "", {0}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(nuqv_tx_set_par(tx_, 0, c.text.c_str()) || nuqv_tx_add_par(tx_, 0, c.text.c_str()),
              1);
    FuzzObject o = fuzz_read_object(static_cast<int32_t>(tx_));
    ASSERT_EQ(o.problem, "");
    bool known = false;
    EXPECT_EQ(fuzz_model_starts(o, c.text, &known), c.starts);
    EXPECT_TRUE(known);
    ASSERT_FALSE(o.pars.empty());
    EXPECT_EQ(o.pars[0].starts, c.starts);
    EXPECT_EQ(fuzz_check_all(true), "");
    EXPECT_EQ(tx_screen_check_all(), "");
  }
  EXPECT_EQ(nuqs_error_count(), 0);
}

// Tab stops every 8 average characters of 10 pixels (80 pixels): a tab at 30
// reaches 80, so "abc\tdefgh" is 80 + 50 = 130 pixels and breaks after the tab.
TEST_F(FuzzModel, TabsAdvanceToTheLineStops) {
  ASSERT_EQ(nuqv_tx_add_par(tx_, 0, "abc\tdefgh"), 1);
  FuzzObject o = fuzz_read_object(static_cast<int32_t>(tx_));
  bool known = false;
  std::vector<uint32_t> want{0, 4};
  EXPECT_EQ(fuzz_model_starts(o, "abc\tdefgh", &known), want);
  EXPECT_EQ(o.pars[0].starts, want);
}

// Characters wider than the line each take a line of their own, and the
// spaces after a word broken whole end its line instead of starting the next.
// Widths add up beyond 16 bits: a word of 7000 characters (70000 pixels) is
// broken by force, not taken as fitting.
TEST_F(FuzzModel, ForcedBreaksOfWideCharactersAndHugeWords) {
  nuqv_tx_set_margin(tx_, 5);
  ASSERT_EQ(nuqv_tx_add_par(tx_, 0, "ab cd"), 1);
  FuzzObject o = fuzz_read_object(static_cast<int32_t>(tx_));
  bool known = false;
  std::vector<uint32_t> want{0, 1, 3, 4};
  EXPECT_EQ(fuzz_model_starts(o, "ab cd", &known), want);
  EXPECT_EQ(o.pars[0].starts, want);

  nuqv_tx_set_margin(tx_, 100);
  std::string huge(7000, 'h');
  ASSERT_EQ(nuqv_tx_set_par(tx_, 0, huge.c_str()), 1);
  o = fuzz_read_object(static_cast<int32_t>(tx_));
  EXPECT_EQ(fuzz_model_starts(o, huge, &known).size(), 700u);
  EXPECT_EQ(fuzz_check_all(true), "");
  EXPECT_EQ(tx_screen_check_all(), "");
}

// The checker notices what it is there to notice.
TEST_F(FuzzModel, CheckerFindsBrokenRecords) {
  ASSERT_EQ(nuqv_tx_add_par(tx_, 0, "abc def ghi"), 1);
  ASSERT_EQ(fuzz_check_all(true), "");
  // Changes the record with its block locked only for the change, as the
  // checker expects between calls.
  auto edit = [&](auto&& change) {
    TXModuleState* s = vtx_state();
    auto* t = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
    uint32_t block = t[tx_].rec_block;
    nuqv_gmem_unlock(s->slot_table);
    change(*static_cast<TXRecord*>(nuqv_gmem_lock(block)));
    nuqv_gmem_unlock(block);
  };

  edit([](TXRecord& r) { ++r.num_lines; });
  EXPECT_NE(fuzz_check_all(true).find("num_lines"), std::string::npos);
  edit([](TXRecord& r) { --r.num_lines; });

  TXPosition saved{};
  edit([&](TXRecord& r) {
    saved = r.sel_end;
    r.sel_end.col = 40;
  });
  EXPECT_NE(fuzz_check_all(true).find("selection"), std::string::npos);
  edit([&](TXRecord& r) { r.sel_end = saved; });

  edit([](TXRecord& r) { r.margin = 200; });  // the table no longer follows greedy first fit
  EXPECT_NE(fuzz_check_all(true).find("greedy"), std::string::npos);
  std::vector<std::pair<int32_t, uint16_t>> stale{{static_cast<int32_t>(tx_), 0}};
  EXPECT_EQ(fuzz_check_all(true, &stale), "");
  edit([](TXRecord& r) { r.margin = 100; });

  EXPECT_EQ(fuzz_check_all(true), "");
  EXPECT_EQ(tx_screen_check_all(), "");
}

}  // namespace

// Paragraph store: insertion order, the size limits, the single-paragraph
// attribute, removal and clear, handle replacement when a block moves, and
// allocation failures of insertion and of the paragraph array.
#include "text_fixture.h"

namespace {

class TextStore : public TextTest {};

TEST_F(TextStore, AddingPastTheEndAppendsAndAtZeroShiftsEveryParagraph) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"one", "two"});
  EXPECT_EQ(nuqv_tx_add_par(tx, 40, "three"), 1);
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, "zero"), 1);
  EXPECT_EQ(nuqv_tx_add_par(tx, 2, "between"), 1);
  EXPECT_EQ(texts(tx), (std::vector<std::string>{"zero", "one", "between", "two", "three"}));
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 5);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 5);
  validate(tx);
  expect_no_errors();
}

TEST_F(TextStore, EmptyAndAbsentTextsMakeOneEmptyLine) {
  uint32_t tx = make_tx();
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, ""), 1);
  EXPECT_EQ(nuqv_tx_add_par(tx, 1, nullptr), 1);
  for (uint16_t i = 0; i < 2; ++i) {
    EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, i), 1);
    EXPECT_EQ(nuqv_tx_get_num_chars(tx, i, 0), 0);
    EXPECT_EQ(par_text(tx, i), "");
  }
  validate(tx);
  expect_no_errors();
}

TEST_F(TextStore, NewTextsBelow65535BytesOnly) {
  uint32_t tx = make_tx(0);  // word wrap off: one line each
  std::string big(65534, 'a');
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, big.c_str()), 1);
  expect_no_errors();
  std::string too_big(65535, 'b');
  EXPECT_EQ(nuqv_tx_add_par(tx, 1, too_big.c_str()), 0);
  expect_errors({{TXE_RANGE, "vtxm"}});
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 1);
  EXPECT_EQ(texts(tx)[0], big);
  validate(tx);
  // Text space beyond 16 bits: edits stay inside the block; growth is
  // refused, removal works.
  EXPECT_EQ(nuqv_tx_append(tx, 0, "x"), 0);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  EXPECT_EQ(texts(tx)[0], big);
  EXPECT_EQ(nuqv_tx_rem_par(tx, 0), 1);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 0);
}

TEST_F(TextStore, SingleParagraphAttributeAcceptsOnlyTheFirst) {
  uint32_t tx = make_tx(TXA_WORD_WRAP | TXA_SINGLE_PAR);
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, "first"), 1);
  EXPECT_EQ(nuqv_tx_add_par(tx, 1, "second"), 0);
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, "again"), 0);
  expect_no_errors();
  EXPECT_EQ(texts(tx), (std::vector<std::string>{"first"}));
}

TEST_F(TextStore, RemovalAndClear) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abc def ghi"});
  EXPECT_EQ(nuqv_tx_rem_par(tx, 1), 0);  // one past the end
  expect_errors({{TXE_RANGE, "vtxm"}});
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 1), 0);
  expect_errors({{TXE_RANGE, "vtxm"}});
  EXPECT_EQ(texts(tx), (std::vector<std::string>{"abc def ghi"}));

  EXPECT_EQ(nuqv_tx_rem_par(tx, 0), 1);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 0);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 0);
  TXRecord* rec = lock(tx);
  uint32_t array = rec->par_block;
  EXPECT_NE(array, 0u) << "the array stays";
  unlock_and_end_drawing(tx);
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, "again"), 1);
  rec = lock(tx);
  EXPECT_EQ(rec->par_block, array) << "and is reused";
  unlock_and_end_drawing(tx);

  EXPECT_EQ(nuqv_tx_add_par(tx, 1, "abc def ghi jkl"), 1);
  nuqv_tx_set_sel(tx, 1, 1, 2, 1, 1, 2);
  EXPECT_EQ(nuqv_tx_clear(tx), 1);
  rec = lock(tx);
  EXPECT_EQ(rec->par_block, 0u);
  EXPECT_EQ(rec->pars, nullptr);
  EXPECT_EQ(rec->num_pars, 0);
  EXPECT_EQ(rec->num_lines, 0);
  EXPECT_EQ(rec->sel_start.par + rec->sel_start.line + rec->sel_start.col, 0);
  EXPECT_EQ(rec->sel_end.par + rec->sel_end.line + rec->sel_end.col, 0);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, "after clear"), 1);
  validate(tx);
  expect_no_errors();
}

TEST_F(TextStore, RemovingTheSelectedParagraphKeepsTheSelectionInsideTheText) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"one", "abc def ghi"});
  nuqv_tx_set_sel(tx, 1, 1, 2, 1, 1, 2);
  EXPECT_EQ(nuqv_tx_rem_par(tx, 1), 1);
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
  EXPECT_EQ(std::vector<int>({p1, l1, c1, p2, l2, c2}), std::vector<int>({0, 0, 3, 0, 0, 3}));
  validate(tx);
}

TEST_F(TextStore, GrowingABlockReplacesItsHandleInTheArray) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"first", "abc"});
  TXRecord* rec = lock(tx);
  uint32_t old = rec->pars[1].block;
  unlock_and_end_drawing(tx);
  std::string more(200, 'x');
  EXPECT_EQ(nuqv_tx_append(tx, 1, more.c_str()), 1);  // beyond the 64 spare bytes
  rec = lock(tx);
  uint32_t now = rec->pars[1].block;
  TXParagraph* p = vtxm_open_par(now);
  EXPECT_EQ(p->cap, 3 + 200 + 65);
  vtxm_close_par(now, p);
  unlock_and_end_drawing(tx);
  EXPECT_NE(now, old);
  EXPECT_EQ(nuqv_gmem_get_size(old), 0u) << "the old handle is gone";
  EXPECT_EQ(par_text(tx, 1), "abc" + more);
  validate(tx);
  expect_no_errors();
}

TEST_F(TextStore, ABlockThatWouldReach32767BytesIsRefused) {
  uint32_t tx = make_tx(0, 100, {"seed"});
  const uint32_t header = sizeof(TXParagraph);
  // The new text space would be len + 65 bytes; the block header + that must
  // stay below 32767.
  std::string fits(32767 - 1 - header - 65 - 4, 'a');
  EXPECT_EQ(nuqv_tx_append(tx, 0, fits.c_str()), 1);
  expect_no_errors();
  std::string now = texts(tx)[0];
  // One byte more than the text space has left takes the block to 32767.
  TXRecord* rec = lock(tx);
  TXParagraph* p = vtxm_open_par(rec->pars[0].block);
  std::string over(p->cap - p->len, 'b');
  vtxm_close_par(rec->pars[0].block, p);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(nuqv_tx_append(tx, 0, over.c_str()), 0);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  EXPECT_EQ(texts(tx)[0], now);
  // Replacing the text with one too large keeps the old text.
  std::string huge(40000, 'c');
  EXPECT_EQ(nuqv_tx_set_par(tx, 0, huge.c_str()), 0);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  EXPECT_EQ(texts(tx)[0], now);
  validate(tx);
}

// Every allocation of a paragraph insertion fails in turn: nothing is
// inserted or the paragraph is complete; existing paragraphs stay.
TEST_F(TextStore, AllocationFailuresOfInsertion) {
  std::string longer;
  for (int i = 0; i < 30; ++i) longer += "wordy ";
  int failed_inserts = 0;
  for (int n = 1; n < 12; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"a", "b"});
    nuqs_fail_alloc(n);
    uint16_t r = nuqv_tx_add_par(tx, 1, longer.c_str());
    nuqs_fail_alloc(0);
    std::vector<std::string> t = texts(tx);
    if (t.size() == 2) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(t, (std::vector<std::string>{"a", "b"}));
      expect_errors({{TXE_NO_MEMORY, "vtxm"}});
      ++failed_inserts;
      validate(tx);
    } else {
      EXPECT_EQ(t, (std::vector<std::string>{"a", longer, "b"}));
      validate(tx, r == 1);
      nuqs_error_clear();
    }
    EXPECT_EQ(nuqv_tx_add_par(tx, 0, "next"), 1);
    nuqv_tx_destroy(tx);
  }
  EXPECT_GE(failed_inserts, 2);  // the block, its table
}

// The paragraph array's growth fails: the old array (and par_cap) stay, so
// no later insertion writes past its end and no paragraph is lost.
TEST_F(TextStore, FailedArrayGrowthKeepsTheOldArray) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"p0"});  // first array: exactly 1 entry
  TXRecord* rec = lock(tx);
  ASSERT_EQ(rec->par_cap, 1);
  uint32_t array = rec->par_block;
  unlock_and_end_drawing(tx);
  // Allocations of the insertion: block, table, then the array's resize.
  nuqs_fail_alloc(3);
  EXPECT_EQ(nuqv_tx_add_par(tx, 1, "p1"), 0);
  nuqs_fail_alloc(0);
  expect_errors({{TXE_NO_MEMORY, "vtxm"}});
  rec = lock(tx);
  EXPECT_EQ(rec->par_cap, 1);
  EXPECT_EQ(rec->par_block, array);
  EXPECT_NE(rec->pars, nullptr);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(texts(tx), (std::vector<std::string>{"p0"}));
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, "more"), 1);
  rec = lock(tx);
  EXPECT_EQ(rec->num_pars, 13);
  EXPECT_GE(rec->par_cap, 13);
  EXPECT_EQ(vtxm_reserve_pars(rec, 65535), 0);  // beyond 65534 entries
  unlock_and_end_drawing(tx);
  expect_errors({{TXE_RANGE, "vtxm"}});
  validate(tx);
}

}  // namespace

// Paragraph store: insertion order, the size limits, the single-paragraph
// attribute, removal and clear, handle replacement when a block moves, and
// allocation failures of insertion and of the paragraph array.
#include <algorithm>
#include <functional>

#include "text_fixture.h"
#include "tx_events.h"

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

// One paragraph size for every way text gets into a paragraph: each entry
// takes a paragraph to exactly the limit and refuses one byte more, with the
// same report and the paragraph as it was; a paragraph made at any size
// below the limit takes text up to it, whatever spare space it has.
TEST_F(TextStore, EveryEntryHoldsAParagraphUpToTheSizeLimitAndNoMore) {
  constexpr uint32_t kMax = NUQV_TX_MAX_PAR_BYTES;
  nuqk_scr_set_focus_vobj(win_);  // for the keys and the paste
  auto event = [&](NuqEvent ev) { return nuqv_tx_process_event(win_, &ev); };
  auto len0 = [&](uint32_t tx) -> int64_t {
    return nuqv_tx_get_num_pars(tx) == 0 ? -1 : static_cast<int64_t>(texts(tx)[0].size());
  };
  // Each entry makes paragraph 0 of `add` bytes (from_nothing), or adds `add`
  // bytes to the `have` of paragraph 0, with the caret at its end; it gives
  // the bytes paragraph 0 then has (-1: there is none).
  struct Entry {
    const char* name;
    bool from_nothing;
    std::function<int64_t(uint32_t tx, uint32_t have, uint32_t add)> act;
  };
  const Entry entries[] = {
      {"add_par", true,
       [&](uint32_t tx, uint32_t, uint32_t add) {
         nuqv_tx_add_par(tx, 0, std::string(add, 'n').c_str());
         return len0(tx);
       }},
      {"create_def", true,
       [&](uint32_t, uint32_t, uint32_t add) {
         NuqCtlDef def{};
         def.rect = {10, 10, 190, 290};
         const std::string text(add, 'd');
         def.text = text.c_str();
         uint32_t made = nuqv_tx_create_def(&def, win_, 0);
         EXPECT_NE(made, 0u);
         int64_t n = len0(made);
         nuqv_tx_destroy(made);
         return n;
       }},
      {"set_par", false,
       [&](uint32_t tx, uint32_t have, uint32_t add) {
         nuqv_tx_set_par(tx, 0, std::string(have + add, 's').c_str());
         return len0(tx);
       }},
      {"append", false,
       [&](uint32_t tx, uint32_t, uint32_t add) {
         nuqv_tx_append(tx, 0, std::string(add, 'p').c_str());
         return len0(tx);
       }},
      {"typing", false,
       [&](uint32_t tx, uint32_t, uint32_t add) {
         for (uint32_t i = 0; i < add; ++i) event(events::key('t'));
         return len0(tx);
       }},
      {"paste", false,
       [&](uint32_t tx, uint32_t, uint32_t add) {
         const std::string clip(add, 'c');
         nuqs_clipboard_set(clip.data(), static_cast<int32_t>(clip.size()));
         event(events::menu(TXM_PASTE));
         return len0(tx);
       }},
      {"join", false,
       [&](uint32_t tx, uint32_t have, uint32_t add) {
         nuqv_tx_add_par(tx, 1, std::string(add, 'j').c_str());
         nuqv_tx_set_sel(tx, 1, 0, 0, 1, 0, 0);
         event(events::key(8));  // Backspace at its start joins it to paragraph 0
         EXPECT_EQ(nuqv_tx_get_num_pars(tx), have + add <= kMax ? 1 : 2);
         return len0(tx);
       }},
  };
  // (bytes paragraph 0 has, bytes added): up to the limit, and one past it.
  struct Size {
    uint32_t have, add;
  };
  const Size sizes[] = {{kMax - 1, 1}, {kMax - 200, 200}, {0, kMax}, {kMax, 1}, {kMax - 200, 201}};
  for (const Entry& e : entries) {
    for (const Size& z : sizes) {
      const uint32_t have = e.from_nothing ? 0 : z.have;
      const uint32_t add = e.from_nothing ? z.have + z.add : z.add;
      if (e.name == std::string("typing") && add != 1) continue;  // one keystroke is enough
      SCOPED_TRACE(std::string(e.name) + ": " + std::to_string(have) + " + " + std::to_string(add));
      std::vector<std::string> pars;
      if (!e.from_nothing) pars.push_back(std::string(have, 'h'));
      uint32_t tx = make_tx(0, 100, pars);  // no wrap: one line
      nuqv_tx_set_sel(tx, 0, 0, 0xFFFF, 0, 0, 0xFFFF);
      nuqs_error_clear();
      const int64_t got = e.act(tx, have, add);
      if (have + add <= kMax) {
        EXPECT_EQ(got, have + add);
        expect_no_errors();
      } else {
        EXPECT_EQ(got, e.from_nothing ? -1 : static_cast<int64_t>(have));
        if (!e.from_nothing) {
          EXPECT_EQ(texts(tx)[0], std::string(have, 'h'));
        }
        expect_errors({{TXE_TOO_LARGE, "vtxm"}});
      }
      validate(tx);
      nuqv_tx_destroy(tx);
      txs_.pop_back();
    }
  }
  // A byte count that cannot be a paragraph at all is out of range.
  uint32_t tx = make_tx(0);
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, std::string(65535, 'b').c_str()), 0);
  expect_errors({{TXE_RANGE, "vtxm"}});
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 0);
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

TEST_F(TextStore, EveryBlockStaysBelow32767Bytes) {
  // Grown step by step from a small paragraph, and made at the size limit at
  // once: the block never reaches 32767 bytes, and the text fits its space.
  uint32_t tx = make_tx(0, 100, {"seed", std::string(NUQV_TX_MAX_PAR_BYTES, 'm')});
  for (uint32_t len = 4; len < NUQV_TX_MAX_PAR_BYTES;) {
    const uint32_t step = std::min<uint32_t>(NUQV_TX_MAX_PAR_BYTES - len, 997);
    ASSERT_EQ(nuqv_tx_append(tx, 0, std::string(step, 'a').c_str()), 1);
    len += step;
  }
  TXRecord* rec = lock(tx);
  for (uint16_t i = 0; i < 2; ++i) {
    const uint32_t block = rec->pars[i].block;
    EXPECT_LT(nuqv_gmem_get_size(block), 32767u);
    TXParagraph* p = vtxm_open_par(block);
    EXPECT_EQ(p->len, NUQV_TX_MAX_PAR_BYTES);
    EXPECT_GE(p->cap, p->len + 1);
    EXPECT_EQ(sizeof(TXParagraph) + p->cap, nuqv_gmem_get_size(block));
    vtxm_close_par(block, p);
  }
  unlock_and_end_drawing(tx);
  // Replacing the text with one too large keeps the old text.
  const std::string before = texts(tx)[0];
  EXPECT_EQ(nuqv_tx_set_par(tx, 0, std::string(40000, 'c').c_str()), 0);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  EXPECT_EQ(texts(tx)[0], before);
  validate(tx);
  expect_no_errors();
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

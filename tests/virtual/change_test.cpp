// The change callback in virtual-object mode: random user edits (keys, the
// mouse, the edit menu, undo and redo, with the history on and off) and host
// edits, each step's deletions and insertions replayed on a copy that must
// be the object's text, with the caret and selection told; a callback that
// edits the text or destroys the object; removing the callback.
#include <random>

#include "change_log.h"
#include "fuzz_check.h"
#include "input_fixture.h"
#include "screen_check.h"

namespace {

class ChangeTest : public InputTest {
 protected:
  uint32_t make(uint16_t attrs = TXA_WORD_WRAP | TXA_VSCROLL) {
    uint32_t tx = make_tx(win_, NuqRect{0, 0, 190, 290}, attrs,
                          {"h\xC3\xA9llo w\xC3\xB6rld", "", "\xE4\xB8\xAD\xE6\x96\x87 text"});
    nuqk_scr_set_focus_vobj(win_);
    ChangeLog::get().start(tx);
    EXPECT_EQ(nuqv_tx_set_change_callback(tx, ChangeLog::callback), 1);
    return tx;
  }
  void TearDown() override {
    ChangeLog::get().also = nullptr;
    InputTest::TearDown();
  }
};

TEST_F(ChangeTest, EveryUserEditIsToldWholeWithAndWithoutHistory) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint32_t tx = make();
    const bool history = seed % 2 == 0;
    if (history) {
      ASSERT_EQ(nuqv_tx_set_undo_limit(tx, 1u << 16), 1);
    }
    nuqs_clipboard_set(
        "clip\r\nb\xC3\xB6"
        "ard",
        -1);
    std::mt19937 rng(seed);
    static const uint16_t letters[] = {'a', ' ', 0x00E9, 0x4E2D, '\t', 'x'};
    for (int step = 0; step < 250; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const unsigned r = rng() % 100;
      if (r < 35) {
        key(win_, letters[rng() % 6]);
      } else if (r < 40) {
        key(win_, 13);
      } else if (r < 48) {
        key(win_, 8);
      } else if (r < 52) {
        key(win_, NUQ_KEY_DELETE, 0, 1);
      } else if (r < 66) {
        static const uint16_t caret[] = {NUQ_KEY_UP,   NUQ_KEY_DOWN,       NUQ_KEY_RIGHT,
                                         NUQ_KEY_LEFT, NUQ_KEY_LINE_START, NUQ_KEY_LINE_END};
        key(win_, caret[rng() % 6], static_cast<uint16_t>(rng() % 3 == 0), 1);
      } else if (r < 72) {
        click(tx, static_cast<int>(rng() % 8), static_cast<int>(rng() % 20), rng() % 4 == 0);
        release(win_);
      } else if (r < 75) {
        dbl(win_, row_v(tx, static_cast<int>(rng() % 4)), col_h(tx, static_cast<int>(rng() % 10)));
        release(win_);
      } else if (r < 79) {
        menu(win_, static_cast<int16_t>(TXM_CUT + rng() % 4));
      } else if (r < 84) {
        nuqv_tx_undo(tx);
      } else if (r < 87) {
        nuqv_tx_redo(tx);
      } else if (r < 90) {
        nuqv_tx_add_par(tx, static_cast<uint16_t>(rng() % 4), "added \xE2\x82\xAC");
      } else if (r < 92) {
        nuqv_tx_rem_par(tx, static_cast<uint16_t>(rng() % 3));
      } else if (r < 94) {
        nuqv_tx_set_par(tx, 0, "set");
      } else if (r < 96) {
        nuqv_tx_append(tx, 0xFFFF, " end");
      } else if (r < 98) {
        nuqv_tx_set_sel_offsets(tx, static_cast<int32_t>(rng() % 40),
                                static_cast<int32_t>(rng() % 40));
      } else {
        nuqv_tx_set_margin(tx, static_cast<int32_t>(rng() % 3) * 60);  // re-layout
      }
      ASSERT_EQ(ChangeLog::get().check(), "");
      ASSERT_LE(ChangeLog::get().max_depth, 1) << "the callback was re-entered";
    }
    EXPECT_GT(ChangeLog::get().calls, 100);
    nuqv_tx_clear(tx);
    EXPECT_EQ(ChangeLog::get().check(), "");
    EXPECT_TRUE(ChangeLog::get().chars.empty());
    EXPECT_EQ(fuzz_check_all(true), "");
    EXPECT_EQ(tx_screen_check(tx), "");
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
  nuqs_error_clear();
}

TEST_F(ChangeTest, TypingOverASelectionIsADeletionThenAnInsertion) {
  uint32_t tx = make();
  std::vector<std::vector<int32_t>> told;
  ChangeLog::get().also = [&](uint32_t, uint16_t kind, int32_t off, int32_t len) {
    told.push_back({kind, off, len});
  };
  nuqv_tx_set_sel_offsets(tx, 1, 4);  // "éll"
  told.clear();
  key(win_, 0x4E2D);
  EXPECT_EQ(told, (std::vector<std::vector<int32_t>>{{NUQV_TX_CHANGE_DELETE, 1, 3},
                                                     {NUQV_TX_CHANGE_INSERT, 1, 1},
                                                     {NUQV_TX_CHANGE_CARET, 2, 0},
                                                     {NUQV_TX_CHANGE_SEL, 2, 0}}));
  EXPECT_EQ(ChangeLog::get().check(), "");
  // A caret key tells the caret alone; Enter inserts the break.
  told.clear();
  key(win_, NUQ_KEY_RIGHT, 0, 1);
  EXPECT_EQ(told, (std::vector<std::vector<int32_t>>{{NUQV_TX_CHANGE_CARET, 3, 0}}));
  told.clear();
  key(win_, 13);
  EXPECT_EQ(told, (std::vector<std::vector<int32_t>>{{NUQV_TX_CHANGE_INSERT, 3, 1},
                                                     {NUQV_TX_CHANGE_CARET, 4, 0}}));
  EXPECT_EQ(ChangeLog::get().check(), "");
  nuqs_error_clear();
}

TEST_F(ChangeTest, WhatTheCallbackChangesIsToldAfterItReturns) {
  make();
  bool once = true;
  ChangeLog::get().also = [&](uint32_t h, uint16_t kind, int32_t, int32_t) {
    if (kind == NUQV_TX_CHANGE_INSERT && once) {
      once = false;
      nuqv_tx_add_par(h, 0, "from the callback");
      nuqv_tx_set_sel_offsets(h, 0, 0);
    }
  };
  key(win_, 'z');
  EXPECT_FALSE(once);
  EXPECT_EQ(ChangeLog::get().check(), "");
  EXPECT_EQ(ChangeLog::get().max_depth, 1);
  EXPECT_EQ(ChangeLog::get().replayed().rfind("from the callback\n", 0), 0u);
  nuqs_error_clear();
}

TEST_F(ChangeTest, TheCallbackMayDestroyTheObject) {
  uint32_t tx = make();
  ChangeLog::get().also = [&](uint32_t h, uint16_t, int32_t, int32_t) {
    EXPECT_EQ(nuqv_tx_destroy(h), 1);
  };
  key(win_, 'z');
  txs_.clear();
  EXPECT_EQ(nuqv_tx_is_valid(tx), 0);
  EXPECT_EQ(ChangeLog::get().calls, 1) << "called again for a destroyed object";
  key(win_, 'y');  // nothing left to tell
  EXPECT_EQ(ChangeLog::get().calls, 1);
  nuqs_error_clear();
}

// Queries of an object that nothing changed read nothing: its text is not
// copied again (the copy would allocate) and nothing is told.
TEST_F(ChangeTest, QueriesOfAnUnchangedObjectReadNothing) {
  uint32_t tx = make();
  key(win_, 'q');
  EXPECT_EQ(ChangeLog::get().verify(), "");
  const int calls = ChangeLog::get().calls;
  nuqs_fail_alloc(1);
  char buf[16];
  int32_t s = 0, e = 0;
  EXPECT_GT(nuqv_tx_get_char_count(tx), 0);
  nuqv_tx_get_text_range(tx, 0, 5, buf, sizeof buf);
  nuqv_tx_get_sel_offsets(tx, &s, &e);
  nuqv_tx_get_num_pars(tx);
  EXPECT_EQ(nuqs_fail_fired(), 0) << "a query read the text again";
  nuqs_fail_alloc(0);
  EXPECT_EQ(ChangeLog::get().calls, calls);
  expect_no_errors();
  key(win_, 'r');  // a change after them is told as ever
  EXPECT_GT(ChangeLog::get().calls, calls);
  EXPECT_EQ(ChangeLog::get().verify(), "");
}

TEST_F(ChangeTest, RemovingTheCallbackStopsItAndFreesTheCopy) {
  const int before = nuqs_gmem_live();
  uint32_t tx = make();
  ASSERT_EQ(nuqv_tx_set_change_callback(tx, nullptr), 1);
  const int calls = ChangeLog::get().calls;
  key(win_, 'q');
  EXPECT_EQ(ChangeLog::get().calls, calls);
  EXPECT_GE(nuqs_gmem_live(), before);
  // Without memory for the copy the callback is not set.
  nuqs_fail_alloc(1);
  EXPECT_EQ(nuqv_tx_set_change_callback(tx, ChangeLog::callback), 0);
  nuqs_fail_alloc(0);
  expect_errors({{0x1510002, "vtxc"}});
  key(win_, 'q');
  EXPECT_EQ(ChangeLog::get().calls, calls);
  EXPECT_EQ(nuqv_tx_set_change_callback(0x7FFF, ChangeLog::callback), 0);
  nuqs_error_clear();
}

}  // namespace

namespace {

// Out of memory while a change is compared: the change is told late, never
// wrongly; the next time the object is whole it is told against what was
// told before.
TEST_F(ChangeTest, OutOfMemoryDelaysButNeverLosesAChange) {
  uint32_t tx = make();
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    nuqs_fail_alloc(n);
    key(win_, static_cast<uint16_t>(n % 2 ? 0x00E9 : 'k'));
    key(win_, 8);
    key(win_, 'w');
    nuqs_fail_alloc(0);
    nuqv_tx_get_char_count(tx);  // whole again: anything held back is told
    EXPECT_EQ(ChangeLog::get().verify(), "");
  }
  nuqs_error_clear();
}

}  // namespace

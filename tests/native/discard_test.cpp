// Edit windows destroyed while the library is still working on their edit
// objects: however many wait, every object is gone by the time the outermost
// call returns, and blocks, fonts, windows and class objects are back where
// they were.
#include <gtest/gtest.h>

#include "native_fixture.h"
#include "vtx.h"
#include "vtxo.h"

namespace {

class NativeDiscard : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    top_ = make_parent();
    fonts0_ = nuqs_font_live();
    wins0_ = nuqs_win_live();
    cxos0_ = nuqs_cxo_live();
  }
  // Everything the test made below the top-level window is gone, right
  // after the call that destroyed it and before any other export.
  // `kept` windows the test made stay alive (each with its font).
  void expect_all_gone(const char* after, int kept = 0) {
    SCOPED_TRACE(after);
    EXPECT_EQ(vtxo_get_next_tx(0, 0), 0) << "an edit object outlived its window";
    EXPECT_EQ(vtx_state()->discards_pending, 0);
    TxLeakState st = tx_leak_state();
    EXPECT_EQ(st.gmem_live, st.own_blocks) << "movable blocks leaked";
    EXPECT_EQ(st.gmem_locked, 0);
    EXPECT_EQ(nuqs_font_live(), fonts0_ + kept) << "fonts leaked";
    EXPECT_EQ(nuqs_win_live(), wins0_ + kept);
    // The top window keeps the parent class object it got with the first
    // edit window; the roots' class objects stay for the process.
    int on_top = count_cxo(top_, "TXParentClassCXO");
    int r2 = count_cxo(static_cast<uint32_t>(nuqk_vobj_get_attr(0, 301)), "TXParentClassCXO");
    EXPECT_LE(nuqs_cxo_live(), cxos0_ + on_top + r2);
    expect_no_errors();
  }
  static uint32_t victim_;
  static void scroll_callback(uint32_t, uint16_t, uint16_t, uint16_t) {
    uint32_t w = victim_;
    victim_ = 0;
    if (w != 0) nuqk_vobj_destroy(w);
  }
  int fonts0_ = 0, wins0_ = 0, cxos0_ = 0;
  uint32_t top_ = 0;
};
uint32_t NativeDiscard::victim_ = 0;

// A parent destroyed from the change notification of a keystroke, with n
// edit windows under it: every one is destroyed while event processing is
// under way and must wait.  32 was the most that could wait.
TEST_F(NativeDiscard, AnyNumberOfEditWindowsMayWait) {
  for (int n : {1, 32, 33, 40}) {
    SCOPED_TRACE(n);
    uint32_t parent = make_parent(top_, {0, 0, 150, 250});
    std::vector<uint32_t> ews;
    for (int i = 0; i < n; ++i) {
      ews.push_back(create(parent, 0, {0, 0, 20, 100}));
      ASSERT_EQ(nuqv_tx_add_par(ews.back(), 0, "text"), 1);
    }
    // The object typed into is the last one destroyed with its parent.
    uint32_t typed = ews.back();
    nuqv_tx_set_active(typed);
    bool destroyed = false;
    on_note = [&](const SeenNote& note) {
      if (note.ev.code == 0 && !destroyed) {
        destroyed = true;
        nuqk_vobj_destroy(parent);
      }
    };
    EXPECT_EQ(send_char(typed, 'x'), 1);
    on_note = nullptr;
    EXPECT_TRUE(destroyed);
    for (uint32_t ew : ews) EXPECT_EQ(vtxn_tx_of(ew), 0);
    expect_all_gone("typing");
  }
}

// The scroll callback of an export destroys the edit window or its parent:
// the object is gone when that export returns.
TEST_F(NativeDiscard, AnExportReturnsWithTheObjectGone) {
  for (bool parent_too : {false, true}) {
    SCOPED_TRACE(parent_too ? "parent" : "edit window");
    uint32_t parent = make_parent(top_, {0, 0, 150, 250});
    uint32_t ew = create(parent, TXA_WORD_WRAP, {0, 0, 100, 200});
    ASSERT_EQ(nuqv_tx_add_par(ew, 0, "text"), 1);
    nuqv_tx_set_scroll_callback(ew, scroll_callback);
    victim_ = parent_too ? parent : ew;
    nuqv_tx_add_par(ew, 1, "more");  // the line count changes: the callback runs
    EXPECT_EQ(victim_, 0u) << "the callback never ran";
    expect_all_gone("add_par", parent_too ? 0 : 1);
    if (!parent_too) nuqk_vobj_destroy(parent);
  }
}

// An edit whose scroll callback destroys the edit window goes on to its end,
// but the host, whose handle is now dead, hears nothing more of the object.
TEST_F(NativeDiscard, NoScrollCallbackAfterTheWindowIsGone) {
  uint32_t parent = make_parent(top_, {0, 0, 150, 250});
  uint32_t ew = create(parent, TXA_WORD_WRAP, {0, 0, 100, 200});
  for (const char* t : {"one", "two", "three", "four"})
    ASSERT_EQ(nuqv_tx_add_par(ew, 0xFFFF, t), 1);
  nuqv_tx_set_active(ew);
  nuqv_tx_set_sel(ew, 0, 0, 1, 2, 0, 3);  // across three paragraphs: top, count and more change
  static int after_gone;
  static uint32_t victim;
  after_gone = 0;
  victim = ew;
  nuqv_tx_set_scroll_callback(ew, [](uint32_t, uint16_t, uint16_t, uint16_t) {
    if (victim == 0) {
      after_gone += 1;
      return;
    }
    uint32_t w = victim;
    victim = 0;
    nuqk_vobj_destroy(w);
  });
  EXPECT_EQ(send_menu(parent, TXM_CLEAR), 1);
  EXPECT_EQ(victim, 0u) << "the callback never ran";
  EXPECT_EQ(after_gone, 0) << "callbacks for an object whose window the host destroyed";
  expect_all_gone("clear", 1);
  nuqk_vobj_destroy(parent);
}

}  // namespace

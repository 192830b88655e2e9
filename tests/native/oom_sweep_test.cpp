// Out-of-memory sweep of native-window creation: the 1st, 2nd, 3rd, ...
// allocation of nuqv_tx_create (the edit window, its node, the record, the
// handle table, the font, the class objects) fails in turn.  A failed try
// gives 0 and leaves no window, class object, node, record or block behind;
// a try that survives the fault gives a complete edit window that takes
// typing and destroys cleanly.  Joins and removals in an edit window under
// the same sweep keep text, line starts and screen consistent, and a paste
// keeps the old text with an in-order prefix of the clipboard's lines.
#include "fuzz_check.h"
#include "native_fixture.h"
#include "paste_outcome.h"
#include "screen_check.h"
#include "vtx.h"

namespace {

class NativeOomSweep : public NativeTest {};

TEST_F(NativeOomSweep, CreationLeavesNothingBehindOrAWorkingWindow) {
  // The first creation attaches the class objects that stay on the roots;
  // make it once so that every try starts from the same state.
  uint32_t warm_parent = make_parent();
  nuqv_tx_destroy(create(warm_parent));
  nuqk_vobj_destroy(warm_parent);
  windows_.clear();

  int fired_count = 0;
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    uint32_t parent = make_parent();
    TxLeakState st0 = tx_leak_state();
    int wins0 = nuqs_win_live(), cxos0 = cxo_live_off_roots(), fonts0 = nuqs_font_live();
    NuqRect r{5, 5, 105, 205};
    nuqs_fail_alloc(n);
    uint32_t ew = nuqv_tx_create(parent, &r, TXA_WORD_WRAP, 0, 0, 0);
    bool fired = nuqs_fail_fired() != 0;
    nuqs_fail_alloc(0);
    EXPECT_EQ(fuzz_check_all(true), "");
    for (const ExpectedError& e : errors()) {
      EXPECT_EQ(e.code, TXE_NO_MEMORY) << "report from " << e.module;
    }
    nuqs_error_clear();
    if (ew == 0) {
      EXPECT_TRUE(fired) << "creation failed without a failed allocation";
      EXPECT_EQ(vtxn_get_next_tx(0, 0), 0u) << "edit window left";
      EXPECT_TRUE(fuzz_live_ids().empty()) << "edit object left";
      EXPECT_EQ(nuqs_win_live(), wins0);
      EXPECT_EQ(cxo_live_off_roots(), cxos0) << "class object left";
      EXPECT_EQ(nuqs_font_live(), fonts0) << "font left";
      TxLeakState st = tx_leak_state();
      EXPECT_EQ(st.gmem_live - st.own_blocks, st0.gmem_live - st0.own_blocks) << "block left";
    } else {
      EXPECT_EQ(nuqv_tx_is_valid(ew), 1);
      EXPECT_NE(vtxn_tx_of(ew), 0);
      nuqk_scr_set_focus_vobj(ew);
      type_text(ew, "ok");
      EXPECT_EQ(par_text(ew, 0), "ok");
      EXPECT_EQ(nuqv_tx_destroy(ew), 1);
      expect_no_errors();
    }
    nuqk_vobj_destroy(parent);
    windows_.clear();
    TxLeakState st = tx_leak_state();
    ASSERT_EQ(st.gmem_live, st.own_blocks) << "blocks leaked";
    if (!fired) break;
    ++fired_count;
  }
  EXPECT_GT(fired_count, 2) << "creation reached fewer allocations than expected";
}

// A join across paragraphs (Delete over a selection that spans three of
// them) and a Backspace join, with each allocation failing in turn: the text
// is either as it was or fully joined, the records hold, and the screen is
// what a full repaint shows.
TEST_F(NativeOomSweep, JoinsKeepTextLinesAndScreenConsistent) {
  struct Join {
    const char* name;
    uint16_t sel[6];
    uint16_t key, vk;
    std::string joined;
  } joins[] = {
      {"delete_span", {0, 0, 3, 2, 0, 2}, 127, 1, "one" + std::string("ree four five six")},
      {"backspace_join", {1, 0, 0, 1, 0, 0}, 8, 0, "one twothree"},
  };
  for (const Join& j : joins) {
    SCOPED_TRACE(j.name);
    int fired_count = 0;
    for (int n = 1; n < 60; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      uint32_t parent = make_parent();
      uint32_t ew = create(parent, TXA_WORD_WRAP, {5, 5, 85, 105}, make_font(10, 2, 10, 4));
      nuqv_tx_add_par(ew, 0, "one two");
      nuqv_tx_add_par(ew, 1, "three");
      nuqv_tx_add_par(ew, 2, "three four five six");
      nuqv_tx_set_active(ew);
      nuqv_tx_set_sel(ew, j.sel[0], j.sel[1], j.sel[2], j.sel[3], j.sel[4], j.sel[5]);
      nuqk_dwin_update(ew);
      nuqs_error_clear();
      nuqs_fail_alloc(n);
      send_char(ew, j.key, j.vk);
      bool fired = nuqs_fail_fired() != 0;
      nuqs_fail_alloc(0);
      for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_NO_MEMORY) << e.module;
      nuqs_error_clear();
      std::string first = par_text(ew, 0);
      EXPECT_TRUE(first == "one two" || first == j.joined) << first;
      EXPECT_EQ(fuzz_check_all(false), "");
      EXPECT_EQ(tx_screen_check(ew), "");
      nuqv_tx_destroy(ew);
      nuqk_vobj_destroy(parent);
      windows_.clear();
      if (!fired) {
        EXPECT_EQ(first, j.joined);
        break;
      }
      ++fired_count;
    }
    EXPECT_GT(fired_count, 0) << "the join reached no allocation";
  }
}

// A paste of lines that each wrap into several, over a selection, with each
// allocation failing in turn: the text is the old one, or the selection
// replaced by an in-order prefix of the clipboard's lines (nothing merged,
// dropped or cut), the failure is told once, and records and screen hold.
TEST_F(NativeOomSweep, PasteKeepsAnInOrderPrefixOfTheLines) {
  std::string clip;
  for (int i = 0; i < 8; ++i) clip += "line " + std::to_string(i) + " one two three four five\r\n";
  clip += "last";
  int fired_count = 0;
  for (int n = 1; n < 300; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    uint32_t parent = make_parent();
    uint32_t ew = create(parent, TXA_WORD_WRAP, {5, 5, 85, 105}, make_font(10, 2, 10, 4));
    nuqv_tx_add_par(ew, 0, "head middle");
    nuqv_tx_add_par(ew, 1, "more tail");
    nuqv_tx_set_active(ew);
    nuqv_tx_set_sel(ew, 0, 0, 5, 1, 0, 5);
    nuqs_clipboard_set(clip.c_str(), -1);
    nuqk_dwin_update(ew);
    nuqs_error_clear();
    const int32_t id = vtxn_tx_of(ew);
    const FuzzObject o = fuzz_read_object(id);
    const std::string before = paste_outcome::flat(paste_outcome::texts(o));
    size_t a = 0, b = 0;
    paste_outcome::selection(o, &a, &b);
    nuqs_fail_alloc(n);
    send_menu(ew, TXM_PASTE);
    const bool fired = nuqs_fail_fired() != 0;
    nuqs_fail_alloc(0);
    const std::vector<ExpectedError> reports = errors();
    for (const ExpectedError& e : reports) EXPECT_EQ(e.code, TXE_NO_MEMORY) << e.module;
    nuqs_error_clear();
    const std::string after = paste_outcome::flat(paste_outcome::texts(fuzz_read_object(id)));
    const std::string whole = paste_outcome::allowed(before, a, b, clip).back();
    EXPECT_EQ(paste_outcome::check(before, a, b, clip, after), "");
    if (after != whole) {
      EXPECT_EQ(reports.size(), 1u) << "a paste cut short says why, once";
    }
    EXPECT_LE(reports.size(), 1u);
    EXPECT_EQ(fuzz_check_all(!fired), "");
    EXPECT_EQ(tx_screen_check(ew), "");
    nuqv_tx_destroy(ew);
    nuqk_vobj_destroy(parent);
    windows_.clear();
    if (!fired) {
      EXPECT_EQ(after, whole);
      break;
    }
    ++fired_count;
  }
  EXPECT_GT(fired_count, 5) << "the paste reached fewer allocations than expected";
}

}  // namespace

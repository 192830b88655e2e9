// Out-of-memory sweep of native-window creation: the 1st, 2nd, 3rd, ...
// allocation of nuqv_tx_create (the edit window, its node, the record, the
// handle table, the font, the class objects) fails in turn.  A failed try
// gives 0 and leaves no window, class object, node, record or block behind;
// a try that survives the fault gives a complete edit window that takes
// typing and destroys cleanly.
#include "fuzz_check.h"
#include "native_fixture.h"
#include "sim_internal.h"
#include "vtx.h"

namespace {

class NativeOomSweep : public NativeTest {};

// Class objects alive, without the ones the binding keeps on the two roots
// for the life of the process.
int cxos_off_roots() {
  int n = nuqs_cxo_live();
  for (int32_t attr : {300, 301}) {
    uint32_t root = static_cast<uint32_t>(nuqk_vobj_get_attr(0, attr));
    for (int32_t i = 0; root != 0 && nuqv_win_get_cxo(root, "TXParentClassCXO", i) != 0; ++i) --n;
  }
  return n;
}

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
    int wins0 = nuqs_win_live(), cxos0 = cxos_off_roots(), fonts0 = nuqs_font_live();
    NuqRect r{5, 5, 105, 205};
    nuqs_fail_alloc(n);
    uint32_t ew = nuqv_tx_create(parent, &r, TXA_WORD_WRAP, 0, 0, 0);
    bool fired = sim().fail_countdown == 0;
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
      EXPECT_EQ(cxos_off_roots(), cxos0) << "class object left";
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

}  // namespace

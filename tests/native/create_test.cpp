// Edit windows: what creation builds (window flags, node, class objects on
// the parent, its top-level window and the root), what it leaves behind when
// any step fails, lookups by control id, and destruction of an edit window or
// of its parent.
#include <cstring>

#include "native_fixture.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxo.h"

namespace {

constexpr const char* kEdit = "TXEditClassName";
constexpr const char* kParent = "TXParentClassCXO";

uint32_t root(int which) {
  return static_cast<uint32_t>(nuqk_vobj_get_attr(0, which == 1 ? 300 : 301));
}

class NativeCreate : public NativeTest {};

TEST_F(NativeCreate, BuildsTheWindowTheNodeAndTheClassObjects) {
  uint32_t top = make_parent();
  uint32_t parent = make_parent(top, {5, 5, 150, 250});
  NuqRect r{10, 20, 90, 220};
  uint32_t ew = nuqv_tx_create(parent, &r, TXA_WORD_WRAP, 0, 0, 0);
  ASSERT_NE(ew, 0u);

  NuqWinRecord* wr = nuqk_vobj_get_record(ew);
  ASSERT_NE(wr, nullptr);
  EXPECT_NE(wr->flags & 0x2000u, 0u);
  EXPECT_EQ(wr->parent, parent);
  EXPECT_EQ(wr->app_data, 0);

  // The edit object draws in the edit window, over all of its client area,
  // and belongs to the parent.
  int32_t id = vtxn_tx_of(ew);
  ASSERT_GT(id, 0);
  EXPECT_EQ(vtxo_get_win(id), ew);
  TXRecord* rec = vtxc_lock_record(id);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->host_win, parent);
  EXPECT_EQ(rec->rect.top, 0);
  EXPECT_EQ(rec->rect.left, 0);
  EXPECT_EQ(rec->rect.bottom, 80);
  EXPECT_EQ(rec->rect.right, 200);
  vtxc_unlock_record(id);

  uint32_t cxo = nuqv_win_get_cxo(ew, kEdit, 0);
  ASSERT_NE(cxo, 0u);
  TXWinNode* node = vtxn_node_of(ew);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(nuqv_cxo_get_data(cxo), node);
  EXPECT_EQ(node->tx, id);
  EXPECT_EQ(node->cid, 0);
  EXPECT_EQ(node->edit_win, ew);
  EXPECT_EQ(node->parent, parent);
  EXPECT_EQ(node->cxo, cxo);

  // Menu commands are caught on the parent, the top-level window and the
  // second root; the first root and the edit window get none.
  EXPECT_EQ(count_cxo(parent, kParent), 1);
  EXPECT_EQ(count_cxo(top, kParent), 1);
  EXPECT_EQ(count_cxo(root(2), kParent), 1);
  EXPECT_EQ(count_cxo(root(1), kParent), 0);
  EXPECT_EQ(count_cxo(ew, kParent), 0);

  EXPECT_EQ(nuqv_tx_get_win(ew), parent);
  EXPECT_EQ(nuqv_tx_is_valid(ew), 1);
  expect_no_errors();
  EXPECT_EQ(nuqv_tx_destroy(ew), 1);
}

TEST_F(NativeCreate, EditWindowsUnderOneParentShareItsClassObject) {
  uint32_t parent = make_parent();
  uint32_t a = create(parent);
  int cxos = nuqs_cxo_live();
  uint32_t b = create(parent, 0, {120, 10, 190, 210});
  EXPECT_EQ(nuqs_cxo_live(), cxos + 1);  // only b's own class object
  EXPECT_EQ(count_cxo(parent, kParent), 1);
  EXPECT_EQ(vtxn_get_next_tx(0, 0), a);
  EXPECT_EQ(vtxn_get_next_tx(a, 0), b);
  EXPECT_EQ(vtxn_get_next_tx(b, 0), 0u);

  // The shared class object outlives the edit windows: it belongs to the parent.
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(b);
  EXPECT_EQ(count_cxo(parent, kParent), 1);
  EXPECT_EQ(vtxn_get_next_tx(0, 0), 0u);
}

TEST_F(NativeCreate, AttributeBitsHideAndDisableTheWindow) {
  uint32_t parent = make_parent();
  struct Case {
    uint16_t attrs;
    bool hidden, disabled;
  } cases[] = {{0, false, false},
               {TXA_INVISIBLE, true, false},
               {TXA_DISABLED, false, true},
               {TXA_INVISIBLE | TXA_DISABLED | TXA_READ_ONLY, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    uint32_t ew = create(parent, c.attrs);
    uint32_t flags = nuqk_vobj_get_flags(ew);
    EXPECT_EQ((flags & 0x10u) != 0, c.hidden);
    EXPECT_EQ((flags & 0x20u) != 0, c.disabled);
    // The object keeps them with its other attributes.
    EXPECT_EQ(vtxo_get_attr(vtxn_tx_of(ew)), c.attrs);
    EXPECT_EQ(nuqv_tx_get_attr(ew), c.attrs);
    nuqv_tx_destroy(ew);
  }
  expect_no_errors();
}

TEST_F(NativeCreate, ControlIdsAreFoundUnderTheirOwnParentOnly) {
  uint32_t p1 = make_parent(), p2 = make_parent();
  NuqCtlDef def{};
  def.rect = {0, 0, 40, 100};
  def.cid = 7;
  uint32_t a = nuqv_tx_create_def(&def, p1, 0);
  def.cid = 8;
  uint32_t b = nuqv_tx_create_def(&def, p1, 0);
  def.cid = 9;
  uint32_t c = nuqv_tx_create_def(&def, p2, 0);
  def.cid = -1;
  uint32_t d = nuqv_tx_create_def(&def, p2, 0);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(vtxn_node_of(a)->cid, 7);
  EXPECT_EQ(nuqv_tx_get_tx(p1, 7), a);
  EXPECT_EQ(nuqv_tx_get_tx(p1, 8), b);
  EXPECT_EQ(nuqv_tx_get_tx(p2, 9), c);
  EXPECT_EQ(nuqv_tx_get_tx(p2, -1), d);
  EXPECT_EQ(nuqv_tx_get_tx(p1, 9), 0u);  // exists only under p2
  EXPECT_EQ(nuqv_tx_get_tx(p2, 7), 0u);
  EXPECT_EQ(nuqv_tx_get_tx(p1, 10), 0u);
  EXPECT_EQ(nuqv_tx_get_tx(0, 7), 0u);
  EXPECT_EQ(vtxn_get_next_tx(0, p2), c);
  EXPECT_EQ(vtxn_get_next_tx(c, p2), d);
  EXPECT_EQ(vtxn_get_next_tx(d, p2), 0u);
  expect_no_errors();
  nuqv_tx_destroy(a);
  EXPECT_EQ(nuqv_tx_get_tx(p1, 7), 0u);
  nuqv_tx_destroy(b);
  nuqv_tx_destroy(c);
  nuqv_tx_destroy(d);
}

TEST_F(NativeCreate, ADefinitionGivesTextDataAndControlId) {
  uint32_t parent = make_parent();
  NuqCtlDef def{};
  def.rect = {2, 3, 60, 153};
  def.text = "hello there";
  def.attrs = TXA_FRAME;
  def.margin = -4;
  def.limit = 30;
  def.cid = 12;
  uint32_t ew = nuqv_tx_create_def(&def, parent, 4321);
  ASSERT_NE(ew, 0u);
  EXPECT_EQ(nuqv_tx_get_data(ew), 4321);
  EXPECT_EQ(nuqk_vobj_get_record(ew)->app_data, 4321);
  EXPECT_EQ(nuqv_tx_get_cid(ew), 12);
  EXPECT_EQ(nuqv_tx_get_margin(ew), 0);
  EXPECT_EQ(nuqv_tx_get_limit(ew), 30);
  EXPECT_EQ(nuqv_tx_get_attr(ew), TXA_FRAME);
  ASSERT_EQ(nuqv_tx_get_num_pars(ew), 1);
  EXPECT_EQ(par_text(ew, 0), "hello there");
  nuqv_tx_set_data(ew, -5);
  EXPECT_EQ(nuqv_tx_get_data(ew), -5);
  NuqRect outer{};
  EXPECT_EQ(nuqv_tx_get_rect(ew, &outer), &outer);
  EXPECT_EQ(outer.top, 2);
  EXPECT_EQ(outer.left, 3);
  EXPECT_EQ(outer.bottom, 60);
  EXPECT_EQ(outer.right, 153);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeCreate, ParentZeroOrNoRectangleCreatesNothing) {
  int wins = nuqs_win_live(), cxos = nuqs_cxo_live();
  NuqRect r{0, 0, 50, 50};
  EXPECT_EQ(nuqv_tx_create(0, &r, 0, 0, 0, 0), 0u);
  EXPECT_EQ(nuqv_tx_create(make_parent(), nullptr, 0, 0, 0, 0), 0u);
  uint32_t gone = make_parent();
  nuqk_vobj_destroy(gone);
  windows_.pop_back();
  EXPECT_EQ(nuqv_tx_create(gone, &r, 0, 0, 0, 0), 0u);
  EXPECT_EQ(nuqs_win_live(), wins + 1);  // the one parent made above
  EXPECT_EQ(nuqs_cxo_live(), cxos);
  EXPECT_EQ(vtxn_get_next_tx(0, 0), 0u);
}

// Creation fails at every allocation in turn: the window, the node, the edit
// object, the edit window's class object, the parent's class object, the
// list entry.  A failure leaves nothing; a failing class object of the
// top-level window or the root does not fail creation.
TEST_F(NativeCreate, EveryFailedStepIsUndone) {
  // Let the root and the module blocks exist before counting.
  nuqv_tx_destroy(create(make_parent()));
  const int wins = nuqs_win_live(), cxos = nuqs_cxo_live();
  nuqs_error_clear();

  int failures = 0, top_cxo_skipped = 0;
  bool succeeded_unhindered = false;
  for (int n = 1; n <= 80; ++n) {
    SCOPED_TRACE(n);
    uint32_t top = make_parent();
    uint32_t parent = make_parent(top, {5, 5, 150, 250});
    const int fonts = nuqs_font_live();  // the parents' own drawing fonts included
    NuqRect r{10, 10, 60, 110};
    nuqs_fail_alloc(n);
    uint32_t ew = nuqv_tx_create(parent, &r, 0, 0, 0, 0);
    nuqs_fail_alloc(0);
    nuqs_error_clear();
    if (ew == 0) {
      ++failures;
      EXPECT_EQ(nuqs_win_live(), wins + 2);  // just the two parents
      EXPECT_EQ(nuqs_cxo_live(), cxos);
      EXPECT_EQ(nuqs_font_live(), fonts);
      EXPECT_EQ(count_cxo(parent, kParent), 0);
      EXPECT_EQ(count_cxo(top, kParent), 0);
      EXPECT_EQ(vtxo_get_next_tx(0, 0), 0);
      EXPECT_EQ(vtxn_get_next_tx(0, 0), 0u);
      TxLeakState st = tx_leak_state();
      EXPECT_EQ(st.gmem_live, st.own_blocks);
      EXPECT_EQ(st.gmem_locked, 0);
      EXPECT_FALSE(st.draw_open);
    } else {
      // Created: usable and findable whatever optional step failed.
      EXPECT_EQ(count_cxo(parent, kParent), 1);
      EXPECT_EQ(vtxn_get_next_tx(0, 0), ew);
      EXPECT_EQ(nuqv_tx_add_par(ew, 0, "ok"), 1);
      EXPECT_EQ(par_text(ew, 0), "ok");
      if (count_cxo(top, kParent) == 0) {
        ++top_cxo_skipped;
      } else {
        succeeded_unhindered = true;
      }
      nuqv_tx_destroy(ew);
    }
    nuqk_vobj_destroy(top);
    windows_.pop_back();
    EXPECT_EQ(nuqs_win_live(), wins);
    EXPECT_EQ(nuqs_cxo_live(), cxos);
    nuqs_error_clear();
  }
  EXPECT_TRUE(succeeded_unhindered);
  EXPECT_GE(failures, 6);  // window, node, record, edit and parent class objects, list entry
  EXPECT_GE(top_cxo_skipped, 1);
}

TEST_F(NativeCreate, DestroyRemovesTheNodeAndTheObject) {
  uint32_t parent = make_parent();
  uint32_t ew = create(parent);
  int32_t id = vtxn_tx_of(ew);
  int wins = nuqs_win_live(), cxos = nuqs_cxo_live();
  EXPECT_EQ(nuqv_tx_destroy(ew), 1);
  EXPECT_EQ(vtxn_tx_of(ew), 0);
  EXPECT_EQ(vtxn_node_of(ew), nullptr);
  EXPECT_EQ(vtxc_is_valid(id), 0);
  EXPECT_EQ(nuqv_tx_is_valid(ew), 0);
  EXPECT_EQ(nuqs_win_live(), wins - 1);
  EXPECT_EQ(nuqs_cxo_live(), cxos - 1);
  EXPECT_EQ(vtxn_get_next_tx(0, 0), 0u);
  expect_no_errors();
  // A second destroy is a bad handle, not a window of the host.
  EXPECT_EQ(nuqv_tx_destroy(ew), 0);
  expect_errors({{TXE_INTERNAL, "vtxc"}, {TXE_INTERNAL, "vtxo"}});
}

TEST_F(NativeCreate, DestroyingTheParentTakesItsEditWindowsAlong) {
  uint32_t top = make_parent();
  uint32_t parent = make_parent(top, {5, 5, 180, 290});
  uint32_t a = create(parent), b = create(parent, 0, {110, 10, 170, 210});
  nuqv_tx_add_par(a, 0, "first");
  nuqv_tx_add_par(b, 0, "second");
  uint32_t other_parent = make_parent();
  uint32_t c = create(other_parent);
  nuqk_scr_set_focus_vobj(a);
  nuqk_vobj_destroy(parent);
  EXPECT_EQ(vtxn_get_next_tx(0, 0), c);
  EXPECT_EQ(vtxn_get_next_tx(c, 0), 0u);
  EXPECT_EQ(vtxo_get_next_tx(0, 0), vtxn_tx_of(c));
  EXPECT_EQ(nuqv_tx_is_valid(a), 0);
  EXPECT_EQ(nuqv_tx_is_valid(b), 0);
  EXPECT_EQ(nuqv_tx_get_active(), 0u);
  // The top-level window still takes menu commands for the remaining one.
  EXPECT_EQ(count_cxo(top, kParent), 1);
  expect_no_errors();
  nuqv_tx_destroy(c);
}

}  // namespace

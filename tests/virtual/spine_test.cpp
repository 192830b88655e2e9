// Handle table, record locking and the dispatch frame: ids, nested locks,
// reports for invalid handles, id reuse and the active-object lookup.
#include <algorithm>
#include <cstring>

#include "tx_fixture.h"
#include "vtx.h"
#include "vtxc.h"

class Spine : public TxTest {
 protected:
  uint32_t create(uint32_t win = 0) {
    NuqRect r{0, 0, 50, 100};
    uint32_t tx = nuqv_tx_create(win != 0 ? win : win_, &r, 0, 0, 0, 0);
    EXPECT_NE(tx, 0u);
    return tx;
  }
  TXSlot slot(int32_t id) {
    TXSlot* slots = vtxc_open_table();
    TXSlot e = slots[id];
    vtxc_close_table();
    return e;
  }
};

TEST_F(Spine, InvalidHandlesGiveFailureValuesAndReports) {
  uint32_t live = create();
  uint32_t dead = create();
  ASSERT_EQ(nuqv_tx_destroy(dead), 1);
  nuqs_error_clear();
  struct Case {
    uint32_t tx;
    std::vector<const char*> modules;  // reports of code 0x1740001, in order
  } cases[] = {
      {0, {"vtxc", "vtxo"}},            // id 0: the lock reports, then the frame
      {dead, {"vtxo"}},                 // a free id: only the frame reports
      {99, {"vtxc", "vtxo"}},           // above slot_count behaves like 0
      {0xFFFFFFFFu, {"vtxc", "vtxo"}},  // a negative id
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tx);
    EXPECT_EQ(nuqv_tx_get_limit(c.tx), -1);
    std::vector<ExpectedError> got = errors();
    ASSERT_EQ(got.size(), c.modules.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, 0x1740001);
      EXPECT_STREQ(got[i].module, c.modules[i]);
    }
    nuqs_error_clear();
    EXPECT_EQ(nuqv_tx_get_margin(c.tx), -1);
    EXPECT_EQ(nuqv_tx_get_data(c.tx), -1);
    EXPECT_EQ(nuqv_tx_get_num_pars(c.tx), 0);
    EXPECT_EQ(nuqv_tx_get_win(c.tx), 0u);
    nuqs_error_clear();
    EXPECT_EQ(nuqv_tx_get_cid(c.tx), 0);  // the frame is silent; only the lock reports a bad id
    EXPECT_EQ(nuqs_error_count(), c.tx == dead ? 0 : 1);
    nuqs_error_clear();
    EXPECT_EQ(nuqv_tx_is_valid(c.tx), 0);
    EXPECT_EQ(nuqs_error_count(), 0);
    nuqs_error_clear();
  }
  EXPECT_EQ(nuqv_tx_is_valid(live), 1);
  EXPECT_EQ(nuqv_tx_get_limit(live), 0);
  expect_no_errors();
  nuqv_tx_destroy(live);
}

TEST_F(Spine, SimpleGettersAndSettersOnALiveObject) {
  NuqRect r{5, 6, 55, 106};
  uint32_t tx = nuqv_tx_create(win_, &r, 0x0006, 0, 321, 40);
  nuqv_tx_set_limit(tx, 12);
  nuqv_tx_set_data(tx, -77);
  EXPECT_EQ(nuqv_tx_get_limit(tx), 12);
  EXPECT_EQ(nuqv_tx_get_data(tx), -77);
  EXPECT_EQ(nuqv_tx_get_margin(tx), 321);
  EXPECT_EQ(nuqv_tx_get_attr(tx), 0x0006u);
  EXPECT_EQ(nuqv_tx_get_tabstop(tx), 8);
  EXPECT_EQ(nuqv_tx_get_cid(tx), 0);
  EXPECT_EQ(nuqv_tx_get_win(tx), win_);
  NuqRect got{};
  EXPECT_EQ(nuqv_tx_get_rect(tx, &got), &got);
  EXPECT_EQ(std::memcmp(&got, &r, sizeof r), 0);
  EXPECT_EQ(nuqv_tx_get_view(tx, &got), &got);
  EXPECT_EQ(std::memcmp(&got, &r, sizeof r), 0);  // no frame: view = rect
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 0);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 0);
  EXPECT_EQ(nuqv_tx_is_scroll_update(), 0);
  expect_no_errors();
  nuqv_tx_destroy(tx);
}

TEST_F(Spine, NestedLocksOpenAndCloseTheParagraphArrayOnce) {
  uint32_t tx = create();
  int32_t id = static_cast<int32_t>(tx);
  // Without a paragraph array the lock opens nothing.
  TXRecord* rec = vtxc_lock_record(id);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->pars, nullptr);
  uint32_t array = nuqv_gmem_alloc(64);
  rec->par_block = array;
  ASSERT_EQ(vtxc_unlock_record(id), 1);
  EXPECT_EQ(slot(id).rec, nullptr);

  int base_locked = nuqs_gmem_locked();
  rec = vtxc_lock_record(id);
  ASSERT_NE(rec, nullptr);
  EXPECT_NE(rec->pars, nullptr);  // the first lock opens the array
  EXPECT_EQ(nuqs_gmem_locked(), base_locked + 2);
  EXPECT_EQ(vtxc_lock_record(id), rec);
  EXPECT_EQ(slot(id).lock_count, 2);
  EXPECT_EQ(nuqs_gmem_locked(), base_locked + 2);  // nesting locks nothing more
  EXPECT_EQ(vtxc_unlock_record(id), 1);
  EXPECT_NE(rec->pars, nullptr);  // still open after the inner unlock
  EXPECT_EQ(slot(id).rec, rec);
  EXPECT_EQ(vtxc_unlock_record(id), 1);
  EXPECT_EQ(slot(id).rec, nullptr);
  EXPECT_EQ(slot(id).lock_count, 0);
  EXPECT_EQ(nuqs_gmem_locked(), base_locked);
  // An unlock of an unlocked record gives 1 and changes nothing.
  EXPECT_EQ(vtxc_unlock_record(id), 1);
  EXPECT_EQ(slot(id).lock_count, 0);
  expect_no_errors();

  rec = vtxc_lock_record(id);
  rec->par_block = 0;
  rec->pars = nullptr;
  nuqv_gmem_unlock(array);
  vtxc_unlock_record(id);
  nuqv_gmem_free(array);
  nuqv_tx_destroy(tx);
}

TEST_F(Spine, ABadMagicIsReportedAtLockAndUnlock) {
  uint32_t tx = create();
  int32_t id = static_cast<int32_t>(tx);
  TXRecord* rec = vtxc_lock_record(id);
  rec->magic = 0;
  EXPECT_EQ(vtxc_unlock_record(id), 1);  // reported, then unlocked anyway
  expect_errors({{0x1740001, "vtxc"}});
  EXPECT_EQ(vtxc_lock_record(id), nullptr);
  expect_errors({{0x1740001, "vtxc"}});
  EXPECT_EQ(nuqs_gmem_locked(), 0);
  // Repair the record so that it can be destroyed.
  rec = static_cast<TXRecord*>(nuqv_gmem_lock(slot(id).rec_block));
  rec->magic = TX_MAGIC;
  nuqv_gmem_unlock(slot(id).rec_block);
  EXPECT_EQ(nuqv_tx_destroy(tx), 1);
}

TEST_F(Spine, FreedIdsAreReusedLowestFirst) {
  // Earlier tests of this process may have grown the table; it never shrinks.
  const int32_t before = vtx_state()->slot_count;
  uint32_t a = create(), b = create(), c = create();
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  const int32_t grown = vtx_state()->slot_count;
  EXPECT_EQ(grown, std::max(before, 3));
  ASSERT_EQ(nuqv_tx_destroy(b), 1);
  EXPECT_EQ(vtx_state()->slot_count, grown);
  EXPECT_EQ(create(), 2u);
  EXPECT_EQ(create(), 4u);
  EXPECT_EQ(vtx_state()->slot_count, std::max(before, 4));
  for (uint32_t id = 1; id <= 4; ++id) EXPECT_EQ(nuqv_tx_destroy(id), 1);
}

TEST_F(Spine, WalksOverIdsSkipFreeOnesSilently) {
  uint32_t other = make_window();
  uint32_t a = create(), b = create(other), c = create();
  nuqv_tx_destroy(b);
  nuqs_error_clear();
  EXPECT_EQ(nuqv_tx_get_next_tx(0, 0), a);
  EXPECT_EQ(nuqv_tx_get_next_tx(a, 0), c);
  EXPECT_EQ(nuqv_tx_get_next_tx(c, 0), 0u);
  EXPECT_EQ(nuqv_tx_get_next_tx(0, other), 0u);
  expect_no_errors();
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(c);
}

TEST_F(Spine, TheLowestActiveIdOfAWindowIsItsActiveObject) {
  uint32_t a = create(), b = create();
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(b));  // the newest is active
  EXPECT_EQ(slot(static_cast<int32_t>(a)).flags & TXF_ACTIVE, 0u);
  TXSlot* slots = vtxc_open_table();
  slots[b].flags = 0;
  vtxc_close_table();
  EXPECT_EQ(vtxc_find_active(win_), 0);
  expect_no_errors();
  EXPECT_EQ(vtxc_find_active(0), 0);
  expect_errors({{0x1740001, "vtxc"}});
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(b);
}

// Many objects over two windows, destroyed in a scattered order and made
// again: ids come back lowest first, each window keeps exactly one active
// entry (the newest, or none once its active one is gone), and the lookup
// agrees with the flags in the table.
TEST_F(Spine, ManyObjectsKeepLowestIdReuseAndOneActiveEntryPerWindow) {
  uint32_t other = make_window();
  std::vector<uint32_t> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(create(i % 2 == 0 ? win_ : other));
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(ids[static_cast<size_t>(i)], static_cast<uint32_t>(i + 1));
  auto check_windows = [&] {
    for (uint32_t w : {win_, other}) {
      SCOPED_TRACE(w);
      int32_t flagged = 0, lowest = 0;
      TXSlot* slots = vtxc_open_table();
      for (int32_t i = 1; i <= vtx_state()->slot_count; ++i) {
        if (slots[i].win != w || (slots[i].flags & TXF_ACTIVE) == 0) continue;
        ++flagged;
        if (lowest == 0) lowest = i;
      }
      vtxc_close_table();
      EXPECT_LE(flagged, 1);
      EXPECT_EQ(vtxc_find_active(w), lowest);
    }
  };
  EXPECT_EQ(vtxc_find_active(win_), 299);
  EXPECT_EQ(vtxc_find_active(other), 300);
  check_windows();
  // Destroy every third object, the active ones among them.
  std::vector<uint32_t> gone;
  for (uint32_t id = 300; id >= 1; --id) {
    if (id % 3 != 0) continue;
    ASSERT_EQ(nuqv_tx_destroy(id), 1);
    gone.push_back(id);
    check_windows();
  }
  EXPECT_EQ(vtxc_find_active(other), 0) << "its active object (300) was destroyed";
  std::sort(gone.begin(), gone.end());
  for (uint32_t want : gone) {
    uint32_t id = create(want % 2 == 0 ? other : win_);
    EXPECT_EQ(id, want);
    EXPECT_EQ(vtxc_find_active(want % 2 == 0 ? other : win_), static_cast<int32_t>(id));
  }
  check_windows();
  EXPECT_EQ(create(), 301u);
  nuqv_tx_set_active(5);
  check_windows();
  EXPECT_EQ(vtxc_find_active(win_), 5);
  for (uint32_t id = 1; id <= 301; ++id) EXPECT_EQ(nuqv_tx_destroy(id), 1);
  EXPECT_EQ(vtxc_find_active(win_), 0);
  EXPECT_EQ(vtxc_find_active(other), 0);
  expect_no_errors();
}

// The lookup of a window's active object stays right when its index cannot
// be built or grown: objects in twenty windows, the index dropped first (so
// that the first creation builds it and the ninth window grows it), with
// one allocation failing at each point in turn.
TEST_F(Spine, ActiveObjectsAreFoundWhenTheirIndexRunsOutOfMemory) {
  for (int at : {0, 8}) {
    for (int fail = 1; fail <= 8; ++fail) {
      SCOPED_TRACE("object " + std::to_string(at) + ", allocation " + std::to_string(fail));
      std::vector<uint32_t> wins, txs;
      for (int i = 0; i < 20; ++i) wins.push_back(make_window(20, 20));
      vtxc_drop_active_index();
      for (int i = 0; i < 20; ++i) {
        if (i == at) nuqs_fail_alloc(fail);
        NuqRect r{0, 0, 10, 10};
        uint32_t tx = nuqv_tx_create(wins[static_cast<size_t>(i)], &r, 0, 0, 0, 0);
        nuqs_fail_alloc(0);
        if (tx != 0) txs.push_back(tx);
      }
      nuqs_error_clear();
      EXPECT_GE(txs.size(), 19u);
      for (uint32_t tx : txs)
        EXPECT_EQ(vtxc_find_active(nuqv_tx_get_win(tx)), static_cast<int32_t>(tx));
      for (uint32_t tx : txs) EXPECT_EQ(nuqv_tx_destroy(tx), 1);
      for (uint32_t w : wins) EXPECT_EQ(vtxc_find_active(w), 0);
      expect_no_errors();
    }
  }
}

TEST_F(Spine, InflateGrowsEverySide) {
  NuqRect r{10, 20, 30, 40};
  vtxc_inflate_rect(&r, 1);
  EXPECT_EQ(r.top, 9);
  EXPECT_EQ(r.left, 19);
  EXPECT_EQ(r.bottom, 31);
  EXPECT_EQ(r.right, 41);
}

TEST_F(Spine, NativeColorsAreFreshDefaultSets) {
  NuqColorPair* a = nuqv_tx_get_native_colors();
  NuqColorPair* b = nuqv_tx_get_native_colors();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  const NuqColorPair want[4] = {{2, 0x07000000}, {4, 0x0BFFFFFF}, {0x20, 0x07000000}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i].component, want[i].component);
    EXPECT_EQ(a[i].color, want[i].color);
  }
  a[0].color = 1;
  EXPECT_EQ(b[0].color, 0x07000000u);
  nuqv_mem_free(a);
  nuqv_mem_free(b);
}

TEST_F(Spine, TheModeIsFixedAtTheFirstCall) {
  EXPECT_NE(vtx_state()->virtual_mode, 0);
  nuqs_set_attr(718, 0);
  uint32_t tx = create();
  EXPECT_EQ(nuqv_tx_is_valid(tx), 1);  // still virtual-object mode
  nuqs_set_attr(718, 1);
  nuqv_tx_destroy(tx);
}

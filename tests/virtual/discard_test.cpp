// A host window destroyed while the library is still working on one of its
// edit objects (from the scroll callback, or from a paint the library asks
// for in the middle of a command): the object goes with the window by the
// time the outermost call returns, with nothing leaked and nothing reported.
#include <gtest/gtest.h>

#include <functional>

#include "tx_events.h"
#include "tx_fixture.h"
#include "vtx.h"

namespace {

// ...WithAWaitingEdit: the callback first asks for an edit of the object,
// which waits for the typing to end and must go with the object.
enum class From {
  ScrollCallbackOfAddPar,
  ScrollCallbackOfTyping,
  ScrollCallbackOfTypingWithAWaitingEdit,
  NestedPaintOfCut
};

struct Case {
  From from;
  const char* name;
};

class VirtualDiscard : public TxTest, public ::testing::WithParamInterface<Case> {
 protected:
  static uint32_t victim_;  // the window to destroy from the hook, 0 once done
  static bool destroy_on_paint_;
  static uint32_t waiting_tx_;  // the object to ask an edit of first, 0 for none
  static void destroy_victim() {
    uint32_t w = victim_;
    victim_ = 0;
    if (w != 0 && waiting_tx_ != 0) {
      EXPECT_EQ(nuqv_tx_add_par(waiting_tx_, 0xFFFF, "late"), 1);
    }
    if (w != 0) nuqk_vobj_destroy(w);
  }
  static void scroll_callback(uint32_t, uint16_t, uint16_t, uint16_t) { destroy_victim(); }
  static intptr_t handler(uint32_t win, void* event) {
    if (destroy_on_paint_ && *static_cast<int32_t*>(event) == NUQ_EV_PAINT && win == victim_) {
      destroy_victim();
      return 0;
    }
    return nuqv_tx_process_event(win, event);
  }
  static intptr_t send(uint32_t win, NuqEvent* ev) { return nuqk_win_dispatch_event(win, ev); }
};
uint32_t VirtualDiscard::victim_ = 0;
bool VirtualDiscard::destroy_on_paint_ = false;
uint32_t VirtualDiscard::waiting_tx_ = 0;

TEST_P(VirtualDiscard, TheObjectGoesWithItsWindow) {
  const Case& c = GetParam();
  const int fonts0 = nuqs_font_live(), wins0 = nuqs_win_live();
  NuqRect wr{10, 10, 210, 310};
  uint32_t win = nuqk_win_create(1, &wr, "host", 0, 0, 0, -1, handler, 0);
  ASSERT_NE(win, 0u);
  uint32_t font = make_font();
  NuqRect er{0, 0, 100, 200};
  uint32_t tx = nuqv_tx_create(win, &er, TXA_WORD_WRAP, font, 0, 0);
  uint32_t other = nuqv_tx_create(win, &wr, 0, font, 0, 0);  // a second object in the window
  ASSERT_NE(tx, 0u);
  ASSERT_NE(other, 0u);
  ASSERT_EQ(nuqv_tx_add_par(tx, 0, "some text"), 1);
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 4);
  nuqv_tx_set_active(tx);
  nuqs_error_clear();

  victim_ = win;
  destroy_on_paint_ = c.from == From::NestedPaintOfCut;
  waiting_tx_ = c.from == From::ScrollCallbackOfTypingWithAWaitingEdit ? tx : 0;
  if (!destroy_on_paint_) nuqv_tx_set_scroll_callback(tx, scroll_callback);
  NuqEvent ev;
  switch (c.from) {
    case From::ScrollCallbackOfAddPar:
      // A new paragraph changes the line count, which the callback is told.
      nuqv_tx_add_par(tx, 1, "more");
      break;
    case From::ScrollCallbackOfTyping:
    case From::ScrollCallbackOfTypingWithAWaitingEdit:
      ev = events::key(13);
      send(win, &ev);
      break;
    case From::NestedPaintOfCut: {
      // The cut first brings the window up to date, painting what is invalid.
      NuqRect all{0, 0, 200, 300};
      nuqk_dwin_invalidate_rect(win, &all);
      ev = events::menu(TXM_CUT);
      send(win, &ev);
      break;
    }
  }
  destroy_on_paint_ = false;
  waiting_tx_ = 0;
  EXPECT_EQ(victim_, 0u) << "the hook to destroy from was never reached";
  // Right after the call, before any other export.
  TxLeakState st = tx_leak_state();
  EXPECT_EQ(st.gmem_live, st.own_blocks)
      << "records or paragraphs of the window's objects are left";
  EXPECT_EQ(nuqs_gmem_locked(), 0);
  EXPECT_EQ(nuqs_font_live(), fonts0 + 1) << "only the test's own font may be left";
  EXPECT_EQ(nuqs_win_live(), wins0);
  EXPECT_EQ(vtx_state()->discards_pending, 0);
  EXPECT_EQ(nuqv_tx_is_valid(tx), 0);
  EXPECT_EQ(nuqv_tx_is_valid(other), 0);
  EXPECT_EQ(nuqv_tx_get_next_tx(0, 0), 0u);
  expect_no_errors();
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, VirtualDiscard,
    ::testing::Values(Case{From::ScrollCallbackOfAddPar, "ScrollCallbackOfAddPar"},
                      Case{From::ScrollCallbackOfTyping, "ScrollCallbackOfTyping"},
                      Case{From::ScrollCallbackOfTypingWithAWaitingEdit,
                           "ScrollCallbackOfTypingWithAWaitingEdit"},
                      Case{From::NestedPaintOfCut, "NestedPaintOfCut"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

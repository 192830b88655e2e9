// The change callback in native-window mode: the handle told is the edit
// window; random edits through the window's events, the edit menu, undo and
// redo and the host's calls are each told whole, replayed on a copy that must
// be the object's text (change_log.h); destroying the edit window from the
// callback.
#include <random>

#include "change_log.h"
#include "fuzz_check.h"
#include "native_fixture.h"
#include "screen_check.h"

namespace {

class NativeChange : public NativeTest {
 protected:
  uint32_t make() {
    parent_ = make_parent();
    uint32_t ew = create(parent_, TXA_WORD_WRAP | TXA_VSCROLL, {10, 10, 110, 210});
    nuqv_tx_add_par(ew, 0xFFFF, "some w\xC3\xB6rds to start \xE4\xB8\xAD with");
    nuqv_tx_set_active(ew);
    ChangeLog::get().start(ew);
    EXPECT_EQ(nuqv_tx_set_change_callback(ew, ChangeLog::callback), 1);
    return ew;
  }
  void TearDown() override {
    ChangeLog::get().also = nullptr;
    NativeTest::TearDown();
  }
  uint32_t parent_ = 0;
};

TEST_F(NativeChange, EveryEditIsToldWholeWithAndWithoutHistory) {
  for (unsigned seed : {5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint32_t ew = make();
    if (seed == 6) {
      ASSERT_EQ(nuqv_tx_set_undo_limit(ew, 1u << 16), 1);
    }
    nuqs_clipboard_set("clip\r\nboard", -1);
    std::mt19937 rng(seed);
    for (int step = 0; step < 200; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const unsigned r = rng() % 100;
      if (r < 40) {
        send_char(ew, static_cast<uint16_t>("ab cx"[rng() % 5]));
      } else if (r < 46) {
        send_char(ew, 0x00E9);
      } else if (r < 52) {
        send_char(ew, 13);
      } else if (r < 62) {
        send_char(ew, 8);
      } else if (r < 78) {
        send_char(ew, static_cast<uint16_t>(NUQ_KEY_UP + rng() % 4), 1);
      } else if (r < 84) {
        send_menu(ew, static_cast<int16_t>(TXM_CUT + rng() % 4));
      } else if (r < 89) {
        nuqv_tx_undo(ew);
      } else if (r < 92) {
        nuqv_tx_redo(ew);
      } else if (r < 95) {
        nuqv_tx_add_par(ew, 1, "host \xE2\x82\xAC");
      } else if (r < 97) {
        nuqv_tx_rem_par(ew, 0);
      } else {
        nuqv_tx_set_sel_offsets(ew, static_cast<int32_t>(rng() % 30),
                                static_cast<int32_t>(rng() % 30));
      }
      ASSERT_EQ(ChangeLog::get().check(), "");
      ASSERT_LE(ChangeLog::get().max_depth, 1);
    }
    EXPECT_GT(ChangeLog::get().calls, 80);
    EXPECT_EQ(fuzz_check_all(true), "");
    EXPECT_EQ(tx_screen_check(ew), "");
    nuqv_tx_destroy(ew);
  }
  nuqs_error_clear();
}

TEST_F(NativeChange, TheCallbackMayDestroyTheEditWindow) {
  uint32_t ew = make();
  ChangeLog::get().also = [](uint32_t h, uint16_t, int32_t, int32_t) { nuqv_tx_destroy(h); };
  send_char(ew, 'z');
  EXPECT_EQ(nuqv_tx_is_valid(ew), 0);
  EXPECT_EQ(ChangeLog::get().calls, 1);
  nuqs_error_clear();
}

}  // namespace

// Undo and redo in native-window mode: the handle is the edit window, and an
// undo or redo tells the parent that the text changed as a user edit does.
// Random edits through the window's events are undone to the start and
// redone to the end, with the record invariants checked after every step.
#include <random>

#include "fuzz_check.h"
#include "native_fixture.h"
#include "screen_check.h"
#include "vtxc.h"

namespace {

class NativeUndo : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    parent_ = make_parent();
  }
  // The record invariants with exact line starts, and the screen.
  static std::string fault(uint32_t ew) {
    std::string e = fuzz_check_all(true);
    return e.empty() ? screen_fault(ew) : e;
  }
  static std::string screen_fault(uint32_t ew) { return tx_screen_check(ew); }
  uint32_t parent_ = 0;
};

}  // namespace

TEST_F(NativeUndo, UndoAndRedoNotifyTheParent) {
  uint32_t ew = create(parent_, TXA_WORD_WRAP);
  nuqv_tx_set_active(ew);
  ASSERT_EQ(nuqv_tx_set_undo_limit(ew, 4096), 1);
  type_text(ew, "abc");
  send_char(ew, 13);
  EXPECT_EQ(par_texts(ew), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(nuqv_tx_get_undo_state(ew), 1);

  notes.clear();
  ASSERT_EQ(nuqv_tx_undo(ew), 1);
  EXPECT_EQ(par_texts(ew), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(change_notes(), 1u);
  ASSERT_EQ(nuqv_tx_undo(ew), 1);
  EXPECT_EQ(par_texts(ew), std::vector<std::string>{});  // the object had no paragraph
  EXPECT_EQ(nuqv_tx_get_undo_state(ew), 2);
  ASSERT_EQ(nuqv_tx_redo(ew), 1);
  EXPECT_EQ(par_texts(ew), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(change_notes(), 3u);
  EXPECT_EQ(fuzz_check_all(true), "");

  // The handle is the edit window: an id means nothing here.
  nuqs_error_clear();
  EXPECT_EQ(nuqv_tx_undo(static_cast<uint32_t>(vtxn_tx_of(ew))), 0);
  EXPECT_NE(nuqs_error_count(), 0);
  nuqs_error_clear();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeUndo, RandomEditsUndoToTheStartAndRedoToTheEnd) {
  uint32_t ew = create(parent_, TXA_WORD_WRAP, {10, 10, 110, 210});
  nuqv_tx_add_par(ew, 0xFFFF, "some words to start with");
  nuqv_tx_set_active(ew);
  ASSERT_EQ(nuqv_tx_set_undo_limit(ew, 1u << 20), 1);
  nuqs_clipboard_set("clip\r\nboard", -1);
  const std::vector<std::string> start = par_texts(ew);
  std::mt19937 rng(7);
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    unsigned r = rng() % 100;
    if (r < 45) {
      send_char(ew, static_cast<uint16_t>("ab cx"[rng() % 5]));
    } else if (r < 52) {
      send_char(ew, 13);
    } else if (r < 62) {
      send_char(ew, 8);
    } else if (r < 67) {
      send_char(ew, NUQ_KEY_DELETE, 1);
    } else if (r < 85) {
      send_char(ew, static_cast<uint16_t>(NUQ_KEY_UP + rng() % 4), 1);  // an arrow
    } else if (r < 92) {
      send_menu(ew, TXM_PASTE);
    } else {
      send_menu(ew, TXM_CLEAR);
    }
    ASSERT_EQ(fault(ew), "");
  }
  const std::vector<std::string> end = par_texts(ew);
  notes.clear();
  int undos = 0;
  while (nuqv_tx_undo(ew) == 1) {
    ++undos;
    ASSERT_EQ(fault(ew), "");
  }
  EXPECT_GT(undos, 10);
  EXPECT_EQ(change_notes(), static_cast<size_t>(undos));
  EXPECT_EQ(par_texts(ew), start);
  while (nuqv_tx_redo(ew) == 1) ASSERT_EQ(fault(ew), "");
  EXPECT_EQ(par_texts(ew), end);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

// A re-layout that changes no text keeps the history here too.
TEST_F(NativeUndo, ReLayoutKeepsTheHistory) {
  uint32_t ew = create(parent_, TXA_WORD_WRAP);
  nuqv_tx_set_active(ew);
  ASSERT_EQ(nuqv_tx_set_undo_limit(ew, 64), 1);  // smaller than the paste's step
  nuqs_clipboard_set(std::string(200, 'q').c_str(), -1);
  type_text(ew, "abc");
  nuqv_tx_reset(ew);
  nuqv_tx_set_margin(ew, 8);
  nuqv_tx_set_sel(ew, 0, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF);
  send_menu(ew, TXM_PASTE);
  nuqv_tx_set_attr(ew, 0);
  ASSERT_EQ(nuqv_tx_get_undo_state(ew), 1);
  ASSERT_EQ(nuqv_tx_undo(ew), 1);
  EXPECT_EQ(par_texts(ew), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(fault(ew), "");
  ASSERT_EQ(nuqv_tx_redo(ew), 1);
  EXPECT_EQ(par_texts(ew), (std::vector<std::string>{"abc" + std::string(200, 'q')}));
  EXPECT_EQ(fault(ew), "");
  nuqs_error_clear();
  nuqv_tx_destroy(ew);
}

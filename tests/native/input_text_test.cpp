// Text input in native-window mode: the handle is the edit window, an
// insertion tells the parent once that the text changed (a refusal never),
// and the caret's rectangle is in the edit window's coordinates.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "native_fixture.h"
#include "screen_check.h"

namespace {

class NativeInsertText : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    parent_ = make_parent();
  }
  static void check(uint32_t ew) {
    EXPECT_EQ(fuzz_check_all(true), "");
    nuqk_dwin_update(ew);
    EXPECT_EQ(tx_screen_check(ew), "");
  }
  uint32_t parent_ = 0;
};

}  // namespace

TEST_F(NativeInsertText, InsertsNotifiesAndUndoes) {
  uint32_t ew = create(parent_, TXA_WORD_WRAP);
  nuqv_tx_set_active(ew);
  ASSERT_EQ(nuqv_tx_set_undo_limit(ew, 4096), 1);
  type_text(ew, "ab");
  notes.clear();
  const char emoji[] = "\xF0\x9F\x98\x80\n\xE6\x97\xA5\xE6\x9C\xAC";
  ASSERT_EQ(nuqv_tx_insert_text(ew, emoji, sizeof emoji - 1), 1);
  EXPECT_EQ(nuqv_tx_get_undo_state(ew), 1);
  EXPECT_EQ(par_texts(ew),
            (std::vector<std::string>{"ab\xF0\x9F\x98\x80", "\xE6\x97\xA5\xE6\x9C\xAC"}));
  EXPECT_EQ(change_notes(), 1u);
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(ew, &p1, &l1, &c1, &p2, &l2, &c2);
  EXPECT_EQ(p1, 1);
  EXPECT_EQ(c1, 2);
  check(ew);

  // The caret rectangle in the edit window's own coordinates.
  int16_t v = 0, h = 0;
  ASSERT_EQ(nuqs_caret(ew, &v, &h), 1);
  NuqRect cr{};
  ASSERT_EQ(nuqv_tx_get_caret_rect(ew, &cr), 1);
  EXPECT_EQ(cr.left, h);
  EXPECT_LT(cr.top, v);
  EXPECT_GT(cr.bottom, v);

  // Refusals send nothing.
  notes.clear();
  EXPECT_EQ(nuqv_tx_insert_text(ew, "\xFF", 1), 0);
  EXPECT_EQ(nuqv_tx_insert_text(ew, "", 0), 0);
  EXPECT_EQ(change_notes(), 0u);
  nuqs_error_clear();
  ASSERT_EQ(nuqv_tx_undo(ew), 1);
  EXPECT_EQ(par_texts(ew), std::vector<std::string>{"ab"});
  check(ew);
  // The parent window is not an edit window: refused and reported.
  EXPECT_EQ(nuqv_tx_insert_text(parent_, "x", 1), 0);
  EXPECT_EQ(nuqv_tx_get_caret_rect(parent_, &cr), 0);
  EXPECT_GE(errors().size(), 2u);
  for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_INTERNAL);
  nuqs_error_clear();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeInsertText, ReplacesASelectionAndUpdatesTheMenu) {
  uint32_t ew = create(parent_, TXA_WORD_WRAP);
  nuqv_tx_set_active(ew);
  type_text(ew, "hello world");
  nuqv_tx_set_sel(ew, 0, 0, 0, 0, 0, 5);
  EXPECT_EQ(nuqs_menu_item(parent_, TXM_CUT), 1);
  notes.clear();
  ASSERT_EQ(nuqv_tx_insert_text(ew, "bye", 3), 1);
  EXPECT_EQ(par_texts(ew), std::vector<std::string>{"bye world"});
  EXPECT_EQ(nuqs_menu_item(parent_, TXM_CUT), 0);  // the selection is gone
  EXPECT_EQ(change_notes(), 1u);
  check(ew);
  nuqv_tx_destroy(ew);
}

// A composition in an edit window: drawn there, its caret in the window's
// coordinates, no "text changed" note; committed through the insertion, it
// goes and the text holds the committed characters.
TEST_F(NativeInsertText, CompositionShowsWithoutNotesAndGoesOnCommit) {
  uint32_t ew = create(parent_, TXA_WORD_WRAP);
  nuqv_tx_set_active(ew);
  type_text(ew, "ab");
  check(ew);
  NuqRect before{};
  ASSERT_EQ(nuqv_tx_get_caret_rect(ew, &before), 1);
  notes.clear();
  const char comp[] = "\xE6\x97\xA5\xE6\x9C\xAC";
  ASSERT_EQ(nuqv_tx_set_preedit(ew, comp, sizeof comp - 1, sizeof comp - 1), 1);
  EXPECT_EQ(change_notes(), 0u);
  check(ew);
  NuqRect cr{};
  ASSERT_EQ(nuqv_tx_get_caret_rect(ew, &cr), 1);
  EXPECT_GT(cr.left, before.left);
  int16_t v = 0, h = 0;
  ASSERT_EQ(nuqs_caret(ew, &v, &h), 1);
  EXPECT_EQ(h, cr.left);
  EXPECT_EQ(par_texts(ew), std::vector<std::string>{"ab"});
  ASSERT_EQ(nuqv_tx_insert_text(ew, comp, sizeof comp - 1), 1);
  EXPECT_EQ(change_notes(), 1u);
  EXPECT_EQ(par_texts(ew), std::vector<std::string>{std::string("ab") + comp});
  NuqRect after{};
  ASSERT_EQ(nuqv_tx_get_caret_rect(ew, &after), 1);
  EXPECT_EQ(after.left, cr.left);  // the committed text lies where it was shown
  check(ew);
  EXPECT_EQ(nuqv_tx_set_preedit(parent_, "x", 1, 0), 0);
  EXPECT_FALSE(errors().empty());
  nuqs_error_clear();
  nuqv_tx_destroy(ew);
}

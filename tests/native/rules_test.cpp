// The Unicode text rules in native-window mode: the handle is the edit
// window; the rules move the caret by clusters there as in virtual mode and
// a change of rules lays the text out again.
#include "fuzz_check.h"
#include "native_fixture.h"
#include "screen_check.h"
#include "vtxm.h"

namespace {

class NativeRules : public NativeTest {};

TEST_F(NativeRules, EditWindowTakesTheRules) {
  if (vtxm_rules_available() == 0) GTEST_SKIP() << "built without ICU: install libicu-dev";
  uint32_t parent = make_parent();
  uint32_t ew = create(parent, TXA_WORD_WRAP);
  nuqv_tx_set_active(ew);
  // "x", thumbs up with a skin tone, "y".
  nuqv_tx_add_par(ew, 0,
                  "x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                  "y");
  const uint16_t all = NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_WORDS | NUQV_TX_RULE_LINES;
  EXPECT_EQ(nuqv_tx_set_text_rules(ew, all), all);
  EXPECT_EQ(nuqv_tx_get_text_rules(ew), all);
  nuqv_tx_set_sel(ew, 0, 0, 1, 0, 0, 1);
  send_char(ew, NUQ_KEY_RIGHT, 1);
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(ew, &p1, &l1, &c1, &p2, &l2, &c2);
  EXPECT_EQ(c2, 3);  // over both code points of the cluster
  send_char(ew, 8);
  EXPECT_EQ(par_text(ew, 0), "xy");
  EXPECT_EQ(fuzz_check_all(false), "");
  nuqk_dwin_update(parent);
  EXPECT_EQ(tx_screen_check(ew), "");
  EXPECT_EQ(nuqv_tx_set_text_rules(ew, 0), 0);
  EXPECT_EQ(nuqv_tx_get_text_rules(ew), 0);
  EXPECT_EQ(nuqv_tx_set_text_rules(parent, all), 0);  // not an edit window
  nuqv_tx_destroy(ew);
  nuqs_error_clear();
}

}  // namespace

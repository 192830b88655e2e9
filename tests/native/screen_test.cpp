// The screen after changes that move lines, in native-window mode: every row
// of the regression table must leave the edit window equal to a full repaint.
#include "native_fixture.h"
#include "screen_cases.h"
#include "screen_check.h"
#include "tx_records.h"

namespace {

class NativeScreen : public NativeTest {};

TEST_F(NativeScreen, EveryRowLeavesTheScreenEqualToAFullRepaint) {
  uint32_t font = make_font(10, 2, 10, 4);  // lines of 16 pixels
  uint32_t parent = make_parent(0, {10, 10, 300, 310});
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(c.name);
    uint32_t ew =
        create(parent, TXA_WORD_WRAP, {0, 0, static_cast<int16_t>(c.rows * 16), 200}, font);
    ASSERT_NE(ew, 0u);
    nuqv_tx_set_active(ew);
    set_up_screen_case(c, ew);
    ASSERT_EQ(tx_screen_check(ew), "") << "before the operation";
    run_screen_op(c, ew,
                  [&](uint16_t code, uint16_t vk) { EXPECT_EQ(send_char(ew, code, vk), 1); });
    EXPECT_EQ(tx_screen_check(ew), "");
    nuqv_tx_destroy(ew);
  }
  expect_no_errors();
}

}  // namespace

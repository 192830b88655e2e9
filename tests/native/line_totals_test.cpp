// The line totals export in native-window mode: the handle is the edit
// window, and both figures pass the 16-bit limit with the text.
#include <string>

#include "native_fixture.h"

TEST_F(NativeTest, LineTotalsPastTheSixteenBitLimit) {
  uint32_t parent = make_parent();
  uint32_t ew = create(parent, TXA_WORD_WRAP, NuqRect{10, 10, 110, 22});  // a character a line
  const std::string big(8000, 'a');
  for (int i = 0; i < 9; ++i) ASSERT_EQ(nuqv_tx_add_par(ew, 0xFFFF, big.c_str()), 1);
  uint32_t want = 0;
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(ew); ++p) want += nuqv_tx_get_num_par_lines(ew, p);
  ASSERT_GT(want, 65536u);
  uint32_t total = 0, top = 1;
  ASSERT_EQ(nuqv_tx_get_line_totals(ew, &total, &top), 1);
  EXPECT_EQ(total, want);
  EXPECT_EQ(top, 0u);
  nuqv_tx_scroll_vert(ew, -70000);
  uint16_t par = 0, line = 0;
  nuqv_tx_get_origin(ew, &par, &line, nullptr, nullptr);
  uint32_t before = 0;
  for (uint16_t p = 0; p < par; ++p) before += nuqv_tx_get_num_par_lines(ew, p);
  ASSERT_EQ(nuqv_tx_get_line_totals(ew, nullptr, &top), 1);
  EXPECT_EQ(top, before + line);
  EXPECT_EQ(top, 70000u);
  // An id is no handle here.
  EXPECT_EQ(nuqv_tx_get_line_totals(static_cast<uint32_t>(vtxn_tx_of(ew)), &total, &top), 0);
  nuqs_error_clear();
  nuqv_tx_destroy(ew);
}

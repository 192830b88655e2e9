// Editing text of every script in DejaVu Sans with its fallback faces and
// shaping, in native-window mode: typing a conjunct, a mark and a CJK
// character, selecting and deleting inside Japanese, Hindi, emoji and Arabic
// leave the edit window equal to a full repaint after every step.  Skipped
// without FreeType and the DejaVu face.
#include <string>

#include "native_fixture.h"
#include "screen_check.h"
#include "tx_records.h"

namespace {

class NativeScripts : public NativeTest {};

TEST_F(NativeScripts, EditingEveryScriptKeepsTheScreenEqualToAFullRepaint) {
  uint32_t font = nuqs_font_load(JOLTE_FONT_FILE, 13);
  if (font == 0) GTEST_SKIP() << "built without FreeType or without DejaVu (fonts-dejavu-core)";
  uint32_t parent = make_parent(0, {10, 10, 300, 310});
  uint32_t ew = create(parent, TXA_WORD_WRAP, {0, 0, 200, 220}, font);
  nuqv_font_destroy(font);
  ASSERT_NE(ew, 0u);
  nuqv_tx_set_active(ew);
  const char* const pars[] = {"日本語のテキストを編集します", "नमस्ते दुनिया क्षत्रिय",
                              "Emoji 😀 👍🏽 👨‍👩‍👧 end",
                              "مرحبا بالعالم and שָׁלוֹם"};
  for (uint16_t i = 0; i < 4; ++i) nuqv_tx_add_par(ew, i, pars[i]);
  ASSERT_EQ(tx_screen_check(ew), "");
  const uint16_t kRight = NUQ_KEY_RIGHT;
  for (uint16_t par = 0; par < 4; ++par) {
    SCOPED_TRACE(par);
    nuqv_tx_set_sel(ew, par, 0, 4, par, 0, 4);
    for (uint16_t c : {0x0915, 0x094D, 0x0937, 0x0301, 0x65E5}) send_char(ew, c);
    EXPECT_EQ(tx_screen_check(ew), "") << "typed";
    for (int k = 0; k < 3; ++k) send_char(ew, kRight, 1);
    EXPECT_EQ(tx_screen_check(ew), "") << "moved";
    nuqv_tx_set_sel(ew, par, 0, 2, par, 0, 9);
    EXPECT_EQ(tx_screen_check(ew), "") << "selected";
    send_char(ew, 8);
    EXPECT_EQ(tx_screen_check(ew), "") << "deleted";
  }
  nuqv_tx_destroy(ew);
  expect_no_errors();
}

}  // namespace

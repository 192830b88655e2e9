// Editing text of every script in DejaVu Sans with its fallback faces and
// shaping: typing, selecting by keys and by the pointer, and deleting inside
// Japanese, Hindi, emoji, Arabic and combining marks leave the screen equal
// to a full repaint after every step, and the caret stays on what is drawn.
// Skipped without FreeType and the DejaVu face.
#include <string>
#include <vector>

#include "screen_check.h"
#include "tx_events.h"
#include "tx_fixture.h"
#include "tx_records.h"

namespace {

class ViewScripts : public TxTest {};

const char* const kPars[] = {
    "Caf\xc3\xa9 cre\xcc\x80me, e\xcc\x81t\xc3\xa9 and "
    "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac "
    "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9",
    "日本語のテキストを編集します。漢字とかな",
    "नमस्ते दुनिया, क्षत्रिय और हिन्दी",
    "Emoji 😀 👍🏽 👨‍👩‍👧 🇯🇵 end",
    "مرحبا بالعالم and שָׁלוֹם",
};

void press(uint32_t win, uint16_t code, uint16_t shift = 0, uint16_t vk = 0) {
  NuqEvent ev = events::key(code, shift, vk);
  nuqv_tx_process_event(win, &ev);
}

TEST_F(ViewScripts, EditingEveryScriptKeepsTheScreenEqualToAFullRepaint) {
  uint32_t font = nuqs_font_load(JOLTE_FONT_FILE, 13);
  if (font == 0) GTEST_SKIP() << "built without FreeType or without DejaVu (fonts-dejavu-core)";
  NuqRect r{0, 0, 200, 220};
  uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, font, 0, 0);
  ASSERT_NE(tx, 0u);
  txs_.push_back(tx);
  nuqv_font_destroy(font);
  for (size_t i = 0; i < sizeof kPars / sizeof kPars[0]; ++i)
    nuqv_tx_add_par(tx, static_cast<uint16_t>(i), kPars[i]);
  nuqk_dwin_update(win_);
  ASSERT_EQ(tx_screen_check(tx), "");
  const uint16_t kRight = 303, kLeft = 304, kDown = 302, kShift = 1;
  for (uint16_t par = 0; par < 5; ++par) {
    SCOPED_TRACE(par);
    for (uint16_t col : {0, 3, 7}) {
      nuqv_tx_set_sel(tx, par, 0, col, par, 0, col);
      std::string step = "at col " + std::to_string(col);
      EXPECT_EQ(tx_screen_check(tx), "") << step;
      press(win_, 'x');
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": typed";
      press(win_, 0x0915);  // a Devanagari letter, then a virama before the next one
      press(win_, 0x094D);
      press(win_, 0x0937);
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": a conjunct typed";
      press(win_, 0x0301);  // a combining mark on it
      press(win_, 0x65E5);  // a CJK character
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": a mark and a CJK character";
      for (int k = 0; k < 4; ++k) press(win_, kRight, kShift, 1);
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": selected";
      press(win_, kLeft, kShift, 1);
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": selection shrunk";
      press(win_, 8);
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": selection deleted";
      for (int k = 0; k < 3; ++k) press(win_, 8);
      press(win_, 127, 0, 1);
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": deleted on both sides";
      press(win_, kDown, kShift, 1);
      EXPECT_EQ(tx_screen_check(tx), "") << step << ": selected down";
    }
    // A click and a drag across the paragraph's first line.
    int16_t v = 0, h = 0;
    nuqv_tx_set_sel(tx, par, 0, 2, par, 0, 2);
    nuqs_caret(win_, &v, &h);
    NuqEvent down = events::pointer(NUQ_EV_PRESS, v, static_cast<int16_t>(h + 30));
    nuqv_tx_process_event(win_, &down);
    NuqEvent move = events::pointer(NUQ_EV_MOVE, v, static_cast<int16_t>(h + 90));
    nuqv_tx_process_event(win_, &move);
    NuqEvent up = events::pointer(NUQ_EV_RELEASE, v, static_cast<int16_t>(h + 90));
    nuqv_tx_process_event(win_, &up);
    EXPECT_EQ(tx_screen_check(tx), "") << "dragged";
  }
  expect_no_errors();
}

}  // namespace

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

class ViewScripts : public TxTest {
 protected:
  // A word-wrapping object of DejaVu Sans 13 in window win (the fixture's
  // when 0) at r; 0 when the font is not there (the test then skips) or when
  // creation failed (recorded as a failure).
  uint32_t make_dejavu(NuqRect r, uint32_t win = 0) {
    uint32_t font = nuqs_font_load(JOLTE_FONT_FILE, 13);
    if (font == 0) return 0;
    uint32_t tx = nuqv_tx_create(win != 0 ? win : win_, &r, TXA_WORD_WRAP, font, 0, 0);
    nuqv_font_destroy(font);
    if (tx == 0)
      ADD_FAILURE() << "the object was not created";
    else
      txs_.push_back(tx);
    return tx;
  }
};

constexpr const char* kNoDejaVu = "built without FreeType or without DejaVu (fonts-dejavu-core)";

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
  uint32_t tx = make_dejavu(NuqRect{0, 0, 200, 220});
  if (tx == 0) GTEST_SKIP() << kNoDejaVu;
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

// A key typed into a line whose wrap stays may redraw the line only from a
// space before the change; these lines mix ASCII words with marks, shaped
// scripts, emoji and glyphs that reach out of their cells, and typing at
// every place in them must still leave the screen a full repaint's.
TEST_F(ViewScripts, TypingNextToOtherScriptsKeepsTheScreenEqualToAFullRepaint) {
  uint32_t win = make_window(200, 460);
  uint32_t tx = make_dejavu(NuqRect{0, 0, 200, 460}, win);
  if (tx == 0) GTEST_SKIP() << kNoDejaVu;
  const char* const kMixed[] = {
      "ab e\u0301 cd e\u0301f gh",                                // combining marks by ASCII
      "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 ab \xd8\xb3 cd",  // Arabic by ASCII
      "\xf0\x9f\x98\x80 ab \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd cd",  // emoji by ASCII
      "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d ab cd",   // Devanagari by ASCII
      "fjord jiffy fly j, f; yj",                                 // ASCII whose glyphs overhang
  };
  const uint16_t n = sizeof kMixed / sizeof kMixed[0];
  for (uint16_t i = 0; i < n; ++i) nuqv_tx_add_par(tx, i, kMixed[i]);
  nuqk_dwin_update(win);
  ASSERT_EQ(tx_screen_check(tx), "");
  for (uint16_t par = 0; par < n; ++par) {
    SCOPED_TRACE(kMixed[par]);
    const uint16_t cols = nuqv_tx_get_num_chars(tx, par, 0);
    for (uint16_t col = 0; col <= cols; ++col) {
      nuqv_tx_set_sel(tx, par, 0, col, par, 0, col);
      std::string at = "at col " + std::to_string(col);
      for (uint16_t c :
           {uint16_t{'j'}, uint16_t{' '}, uint16_t{'f'}, uint16_t{0x0301}, uint16_t{'y'}}) {
        press(win, c);
        EXPECT_EQ(tx_screen_check(tx), "") << at << ": typed " << c;
      }
      for (int k = 0; k < 5; ++k) {
        press(win, 8);
        EXPECT_EQ(tx_screen_check(tx), "") << at << ": Backspace " << k;
      }
      EXPECT_EQ(par_text(tx, par), kMixed[par]) << at;
    }
  }
  expect_no_errors();
}

// In a line of plain ASCII whose wrap stays, a typed key or Backspace
// redraws the line from the space before the word it changes, not from its
// start.
TEST_F(ViewScripts, EditingAnAsciiLineRedrawsItFromTheWordOn) {
  uint32_t tx = make_dejavu(NuqRect{0, 0, 200, 300});
  if (tx == 0) GTEST_SKIP() << kNoDejaVu;
  nuqv_tx_add_par(tx, 0, "alpha beta gamma");
  nuqk_dwin_update(win_);
  struct Case {
    uint16_t col, key;
    const char* drawn;  // the text drawn for the key pressed at col
  } const kCases[] = {{16, 'x', " gammax"},
                      {8, 'x', " bexta gammax"},
                      {0, 'x', "xalpha bexta gammax"},
                      {19, 8, " gamma"},
                      {9, 8, " bxta gamma"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.col);
    nuqv_tx_set_sel(tx, 0, 0, c.col, 0, 0, c.col);
    nuqk_dwin_update(win_);
    nuqs_draw_log_clear(win_);
    press(win_, c.key);
    nuqk_dwin_update(win_);
    std::string drawn;
    for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
      NuqsDrawOp op{};
      if (nuqs_draw_log_get(win_, i, &op) == 1 && op.op == NUQS_OP_TEXT) drawn += op.text;
    }
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(tx_screen_check(tx), "");
  }
  expect_no_errors();
}

}  // namespace

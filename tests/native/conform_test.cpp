// Behaviours of edit windows that hosts observe: typing after a resize breaks
// at the new width, keys that delete make an empty paragraph in an empty window,
// and a framed window that grows keeps its frame in the new corner.
#include <string>
#include <vector>

#include "native_fixture.h"
#include "screen_check.h"

namespace {

class NativeConform : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    parent_ = make_parent(0, {10, 10, 310, 410});
    font_ = make_font(10, 2, 10, 4);
  }

  // Moves the edit window so that its wrapping width (text rectangle less 2)
  // is `w`.
  void set_width(uint32_t ew, int16_t w) {
    NuqRect r{10, 10, 110, static_cast<int16_t>(10 + w + 2)};
    nuqv_tx_move(ew, &r);
    NuqRect v{};
    ASSERT_NE(nuqv_tx_get_view(ew, &v), nullptr);
    int16_t got = static_cast<int16_t>(v.right - v.left - 2);
    if (got != w) {
      r.right = static_cast<int16_t>(r.right + (w - got));
      nuqv_tx_move(ew, &r);
      nuqv_tx_get_view(ew, &v);
    }
    ASSERT_EQ(v.right - v.left - 2, w);
  }

  // Paints what is pending, then asserts that the edit window's pixels equal
  // a repaint of the whole window.
  static void expect_screen_current(uint32_t ew) {
    EXPECT_EQ(tx_window_repaint_diff(ew), 0) << "pixels that a full repaint changes";
  }

  std::vector<uint16_t> line_chars(uint32_t ew) {
    std::vector<uint16_t> out;
    for (uint16_t l = 0; l < nuqv_tx_get_num_par_lines(ew, 0); ++l)
      out.push_back(nuqv_tx_get_num_chars(ew, 0, l));
    return out;
  }

  uint32_t parent_ = 0;
  uint32_t font_ = 0;
};

TEST_F(NativeConform, TypingAfterAResizeBreaksAtTheNewWidth) {
  struct Case {
    const char* name;
    int16_t from, to;
    std::vector<uint16_t> chars;  // of each line after typing 'b' at the start
  };
  const std::vector<Case> cases = {
      {"wider", 100, 150, {16, 15, 15, 14}},
      {"narrower", 150, 100, {11, 10, 10, 10, 10, 9}},
      {"unchanged", 100, 100, {11, 10, 10, 10, 10, 9}},
  };
  std::string text;
  for (int i = 0; i < 12; ++i) text += std::string(i ? " " : "") + "aaaa";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t ew = create(parent_, TXA_WORD_WRAP, {10, 10, 110, 210}, font_);
    set_width(ew, c.from);
    ASSERT_EQ(nuqv_tx_add_par(ew, 0, text.c_str()), 1);
    set_width(ew, c.to);
    nuqv_tx_set_active(ew);
    nuqv_tx_set_sel(ew, 0, 0, 0, 0, 0, 0);
    send_char(ew, 'b');
    EXPECT_EQ(line_chars(ew), c.chars);
    EXPECT_EQ(nuqv_tx_get_num_lines(ew), c.chars.size());
    expect_screen_current(ew);
    expect_no_errors();
    nuqv_tx_destroy(ew);
  }
}

// The keys that delete make the empty paragraph they act in, change no text
// and so tell the parent nothing; a typed character makes its paragraph and
// tells the parent of the change.
TEST_F(NativeConform, KeysThatDeleteMakeAnEmptyParagraphInAnEmptyWindow) {
  struct Case {
    const char* name;
    uint16_t code, vkey;  // vkey 0xFFFF: the Clear command
    const char* text;     // of the one paragraph afterwards
    size_t changes;       // "text changed" notifications to the parent
  };
  const std::vector<Case> cases = {
      {"Backspace", 8, 0, "", 0},
      {"Delete", NUQ_KEY_DELETE, 1, "", 0},
      {"Clear", 0, 0xFFFF, "", 0},
      {"a typed character", 'a', 0, "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t ew = create(parent_, TXA_WORD_WRAP | TXA_CLEAR_ALWAYS, {10, 10, 110, 210}, font_);
    nuqv_tx_set_active(ew);
    nuqk_dwin_update(ew);
    notes.clear();
    if (c.vkey == 0xFFFF)
      send_menu(ew, TXM_CLEAR);
    else
      send_char(ew, c.code, c.vkey);
    ASSERT_EQ(nuqv_tx_get_num_pars(ew), 1);
    EXPECT_EQ(nuqv_tx_get_num_lines(ew), 1);
    EXPECT_EQ(par_text(ew, 0), c.text);
    size_t changes = 0;
    for (const SeenNote& n : notes) changes += n.ev.code == 0 ? 1 : 0;
    EXPECT_EQ(changes, c.changes);
    expect_screen_current(ew);
    expect_no_errors();
    nuqv_tx_destroy(ew);
  }
}

TEST_F(NativeConform, AFramedWindowThatGrowsKeepsItsFrameInTheNewCorner) {
  struct Case {
    const char* name;
    NuqRect to;
  };
  const std::vector<Case> cases = {
      {"wider and taller", {10, 10, 130, 250}}, {"wider only", {10, 10, 110, 250}},
      {"taller only", {10, 10, 130, 210}},      {"narrower and taller", {10, 10, 130, 170}},
      {"wider and shorter", {10, 10, 80, 250}}, {"smaller", {10, 10, 80, 170}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t ew = create(parent_, TXA_FRAME | TXA_WORD_WRAP, {10, 10, 110, 210}, font_);
    nuqv_tx_add_par(ew, 0, "frame");
    nuqk_dwin_update(ew);
    nuqv_tx_move(ew, &c.to);
    expect_screen_current(ew);
    expect_no_errors();
    nuqv_tx_destroy(ew);
  }
}

TEST_F(NativeConform, ReplacingAParagraphKeepsTheLimitAndTheTopLine) {
  // Limit 100: a 40,000-byte replacement is cut to 100 characters.
  NuqRect r{10, 10, 110, 210};
  uint32_t ew = nuqv_tx_create(parent_, &r, TXA_WORD_WRAP, font_, 100, 100);
  ASSERT_NE(ew, 0u);
  std::string words;
  for (int i = 0; i < 20; ++i) words += "aaaaaaaa ";
  ASSERT_EQ(nuqv_tx_add_par(ew, 0, words.c_str()), 1);
  ASSERT_EQ(nuqv_tx_get_num_par_lines(ew, 0), 20);
  nuqv_tx_scroll_vert(ew, -5);
  uint16_t par = 0, line = 0;
  nuqv_tx_get_origin(ew, &par, &line, nullptr, nullptr);
  ASSERT_EQ(line, 5);
  EXPECT_EQ(nuqv_tx_set_par(ew, 0, std::string(40000, 'x').c_str()), 1);
  int32_t len = 77;
  nuqv_tx_get_line(ew, 0, 0, 0, &len);
  EXPECT_EQ(len, 77) << "opening leaves the caller's length alone";
  std::string got;
  for (uint16_t l = 0; l < nuqv_tx_get_num_par_lines(ew, 0); ++l) {
    const char* t = nuqv_tx_get_line(ew, 0, 1, l, &len);
    ASSERT_NE(t, nullptr);
    got.append(t, static_cast<size_t>(len));
  }
  nuqv_tx_get_line(ew, 0, 1, 99, &len);
  EXPECT_EQ(len, 0) << "a line past the paragraph's gives length 0";
  errors();
  nuqs_error_clear();
  nuqv_tx_get_line(ew, 0, 2, 0, nullptr);
  EXPECT_EQ(got, std::string(100, 'x'));
  // Ten lines of ten characters: the top line is back inside the text.
  nuqv_tx_get_origin(ew, &par, &line, nullptr, nullptr);
  EXPECT_LT(line, nuqv_tx_get_num_par_lines(ew, 0));
  ASSERT_EQ(nuqv_tx_set_par(ew, 0, "abc"), 1);
  nuqv_tx_get_origin(ew, &par, &line, nullptr, nullptr);
  EXPECT_EQ(line, 0);
  expect_screen_current(ew);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

}  // namespace

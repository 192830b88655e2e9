// Behaviours hosts observe across exports: re-wrapping after a resize, the
// character limit of a replaced paragraph, keys in an object without text,
// the edit menu after a highlight change of an inactive object, a refused
// destruction, line access's length, what an append gives, and the top line
// after a paragraph shrinks.  Each change that draws is checked against a full repaint.
#include <cstring>
#include <string>
#include <vector>

#include "screen_check.h"
#include "text_fixture.h"
#include "tx_events.h"

namespace {

class Conform : public TextTest {
 protected:
  // A character event for the window's active object.
  void key(uint16_t code, uint16_t vkey = 0) {
    NuqEvent ev = events::key(code, 0, vkey);
    nuqk_win_dispatch_event(win_, &ev);
  }
  void menu(int16_t tag) {
    NuqEvent ev = events::menu(tag);
    nuqk_win_dispatch_event(win_, &ev);
  }

  // Paints what is pending, then asserts that the window's pixels equal a
  // repaint of the whole window.
  void expect_screen_current() {
    EXPECT_EQ(tx_window_repaint_diff(win_), 0) << "pixels that a full repaint changes";
  }

  // An object wrapping at the width of its text rectangle (margin 0) whose
  // text rectangle is `w` + 2 pixels wide, so that W = w.
  uint32_t make_sized(int16_t w, std::vector<std::string> pars) {
    uint32_t tx = make_tx(TXA_WORD_WRAP, 0);
    resize(tx, w);
    for (const std::string& p : pars) EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, p.c_str()), 1);
    return tx;
  }
  void resize(uint32_t tx, int16_t w) {
    NuqRect r{10, 10, 190, static_cast<int16_t>(10 + w + 2)};
    nuqv_tx_move(tx, &r);
    NuqRect v{};
    nuqv_tx_get_view(tx, &v);
    ASSERT_EQ(v.right - v.left - 2, w);
  }
};

std::string words(int n, const char* word) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + word;
  return s;
}

// ---- Re-wrapping after a resize ----------------------------------------------

struct ResizeCase {
  const char* name;
  std::vector<int16_t> widths;  // the first is the width at creation
  // Edits after the last resize: (line, col) of a typed 'b', col 0xFFFF for
  // the line's end.  The last edit is at the start of the text, so the whole
  // paragraph must equal a fresh layout at the final width.
  std::vector<std::pair<uint16_t, uint16_t>> edits;
};

TEST_F(Conform, AnEditAfterAResizeBreaksAtTheNewWidth) {
  const std::vector<ResizeCase> cases = {
      {"wider", {100, 150}, {{0, 0}}},
      {"narrower", {150, 100}, {{0, 0}}},
      {"wider, then an edit at the end and one at the start", {100, 150}, {{5, 0xFFFF}, {0, 0}}},
      {"narrower, then an edit in the middle and one at the start", {150, 100}, {{2, 3}, {0, 0}}},
      {"wider and back: the old breaks are right again", {100, 150, 100}, {{0, 0}}},
      {"two resizes", {100, 130, 150}, {{0, 0}}},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = words(12, "aaaa");
    uint32_t tx = make_sized(c.widths[0], {text});
    for (size_t i = 1; i < c.widths.size(); ++i) resize(tx, c.widths[i]);
    nuqv_tx_set_active(tx);
    for (auto [line, col] : c.edits) {
      nuqv_tx_set_sel(tx, 0, line, col, 0, line, col);
      key('b');
    }
    const std::string now = par_text(tx, 0);
    EXPECT_EQ(starts(tx, 0), model_starts(now, static_cast<uint32_t>(c.widths.back()), 80));
    validate(tx, false);
    expect_screen_current();
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(Conform, TypingAtTheStartAfterAWideningGivesFourFullLines) {
  uint32_t tx = make_sized(100, {words(12, "aaaa")});
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 6);
  resize(tx, 150);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 6) << "a move keeps the breaks";
  nuqv_tx_set_active(tx);
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
  key('b');
  std::vector<uint16_t> chars;
  for (uint16_t l = 0; l < nuqv_tx_get_num_par_lines(tx, 0); ++l)
    chars.push_back(nuqv_tx_get_num_chars(tx, 0, l));
  EXPECT_EQ(chars, (std::vector<uint16_t>{16, 15, 15, 14}));
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 4);
  expect_screen_current();
  expect_no_errors();
}

// ---- The character limit of a replaced paragraph ----------------------------------

TEST_F(Conform, ReplacingAParagraphCutsTheTextToTheLimit) {
  struct Case {
    const char* name;
    uint16_t limit;
    std::string text;
    std::string kept;
  };
  const std::string e = "\xC3\xA9";  // two bytes, one character
  const std::vector<Case> cases = {
      {"40,000 bytes under a limit of 100", 100, std::string(40000, 'x'), std::string(100, 'x')},
      {"a text within the limit stays whole", 100, "short", "short"},
      {"multibyte characters count as one each", 3, e + e + e + e + e, e + e + e},
      {"exactly the limit", 5, "abcde", "abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"old text", "next"}, c.limit);
    EXPECT_EQ(nuqv_tx_set_par(tx, 0, c.text.c_str()), 1);
    EXPECT_EQ(par_text(tx, 0), c.kept);
    EXPECT_EQ(par_text(tx, 1), "next");
    validate(tx);
    expect_no_errors();
    nuqv_tx_destroy(tx);
  }
}

// ---- Keys in an object without paragraphs -------------------------------------------

// Every editing key acts in a paragraph: in an object without one, the keys
// that delete first make the empty paragraph they then find nothing to delete
// in, as a typed character makes the paragraph it goes into.
TEST_F(Conform, KeysThatDeleteMakeAnEmptyParagraphInAnEmptyObject) {
  struct Case {
    const char* name;
    uint16_t code, vkey;  // vkey 0xFFFF: the Clear command instead of a key
    const char* text;     // of the one paragraph afterwards
    uint16_t col;         // of the insertion point afterwards
  };
  const std::vector<Case> cases = {
      {"Backspace", 8, 0, "", 0},
      {"Delete", NUQ_KEY_DELETE, 1, "", 0},
      {"Delete as the delete character with the virtual flag", 127, 1, "", 0},
      {"Clear", 0, 0xFFFF, "", 0},
      {"a typed character", 'a', 0, "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(TXA_WORD_WRAP | TXA_CLEAR_ALWAYS, 100);
    nuqv_tx_set_active(tx);
    nuqk_dwin_update(win_);
    if (c.vkey == 0xFFFF)
      menu(TXM_CLEAR);
    else
      key(c.code, c.vkey);
    ASSERT_EQ(nuqv_tx_get_num_pars(tx), 1);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), 1);
    EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 1);
    EXPECT_EQ(par_text(tx, 0), c.text);
    uint16_t s[6] = {9, 9, 9, 9, 9, 9};
    nuqv_tx_get_sel(tx, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
    EXPECT_EQ(std::vector<uint16_t>(s, s + 6), (std::vector<uint16_t>{0, 0, c.col, 0, 0, c.col}));
    validate(tx);
    expect_screen_current();
    expect_no_errors();
    nuqv_tx_destroy(tx);
  }
}

// ---- The edit menu follows the window's active object -------------------------------

TEST_F(Conform, ASelectionInAnInactiveObjectLeavesTheMenuToTheActiveOne) {
  NuqRect ra{10, 10, 90, 290}, rb{100, 10, 190, 290};
  uint32_t a = nuqv_tx_create(win_, &ra, TXA_WORD_WRAP, font_, 0, 0);
  uint32_t b = nuqv_tx_create(win_, &rb, TXA_WORD_WRAP, font_, 0, 0);
  txs_.push_back(a);
  txs_.push_back(b);
  nuqv_tx_add_par(a, 0, "in a");
  nuqv_tx_add_par(b, 0, "in b");
  nuqv_tx_set_active(a);
  nuqv_tx_set_sel(a, 0, 0, 0, 0, 0, 0);
  nuqs_error_clear();
  for (int16_t tag : {TXM_CUT, TXM_COPY, TXM_CLEAR}) EXPECT_EQ(nuqs_menu_item(win_, tag), 0);

  nuqv_tx_set_sel(b, 0, 0, 0, 0, 0, 4);
  for (int16_t tag : {TXM_CUT, TXM_COPY, TXM_CLEAR})
    EXPECT_EQ(nuqs_menu_item(win_, tag), 0) << "tag " << tag;
  // The items that B's selection would have enabled reach A, which has
  // nothing to give.
  nuqs_clipboard_clear();
  menu(TXM_COPY);
  EXPECT_EQ(nuqs_clipboard_text(nullptr), nullptr);

  // A's own selection enables them, and B's change of selection keeps them.
  nuqv_tx_set_sel(a, 0, 0, 0, 0, 0, 2);
  EXPECT_EQ(nuqs_menu_item(win_, TXM_COPY), 1);
  nuqv_tx_set_sel(b, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(nuqs_menu_item(win_, TXM_COPY), 1);
  expect_screen_current();
  expect_no_errors();
}

// ---- A refused destruction changes nothing -------------------------------------------

int g_calls = 0;
bool g_destroy_in_callback = false;
uint16_t g_destroyed = 2;

void destroying_callback(uint32_t handle, uint16_t, uint16_t, uint16_t) {
  ++g_calls;
  if (g_destroy_in_callback) {
    g_destroy_in_callback = false;
    g_destroyed = nuqv_tx_destroy(handle);
  }
}

TEST_F(Conform, ADestructionRefusedInsideTheCallbackKeepsTheCallback) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100);
  for (int i = 0; i < 30; ++i) nuqv_tx_add_par(tx, 0xFFFF, "line");
  nuqv_tx_set_scroll_callback(tx, destroying_callback);
  nuqs_error_clear();
  g_calls = 0;
  g_destroy_in_callback = true;
  nuqv_tx_scroll_vert(tx, -3);
  EXPECT_EQ(g_destroyed, 0);
  expect_errors({{TXE_INTERNAL, "vtxc"}});
  ASSERT_EQ(nuqv_tx_is_valid(tx), 1);
  int before = g_calls;
  nuqv_tx_scroll_vert(tx, -3);
  EXPECT_GT(g_calls, before) << "the surviving object still tells the host about scrolling";
  uint16_t par = 0, line = 0;
  nuqv_tx_get_origin(tx, &par, &line, nullptr, nullptr);
  EXPECT_EQ(par, 6);
  expect_no_errors();
}

// ---- Line access leaves the caller's length alone ------------------------------------

TEST_F(Conform, LineAccessWritesTheLengthOnlyForALineOrABadLine) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abc def ghi"});
  struct Case {
    const char* name;
    int32_t op;
    uint16_t par, line;
    int32_t want;
    std::vector<ExpectedError> errors;
  };
  const std::vector<Case> cases = {
      {"open", 0, 0, 0, 77, {}},
      {"a line gives its length", 1, 0, 0, 8, {}},
      {"the last line", 1, 0, 1, 3, {}},
      {"a line past the paragraph's sets 0", 1, 0, 2, 0, {{TXE_RANGE, "vtxm"}}},
      {"close", 2, 0, 0, 77, {}},
      {"close naming a line past the paragraph's sets 0", 2, 0, 5, 0, {{TXE_RANGE, "vtxm"}}},
      {"a paragraph past the end is no line check", 1, 3, 0, 77, {{TXE_RANGE, "vtxm"}}},
      {"nor is opening one", 0, 3, 0, 77, {{TXE_RANGE, "vtxm"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.op == 1) nuqv_tx_get_line(tx, 0, 0, 0, nullptr);
    int32_t len = 77;
    nuqv_tx_get_line(tx, c.par, c.op, c.line, &len);
    EXPECT_EQ(len, c.want);
    if (c.op == 1) nuqv_tx_get_line(tx, 0, 2, 0, nullptr);
    std::vector<ExpectedError> got = errors();
    ASSERT_EQ(got.size(), c.errors.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].code, c.errors[i].code);
    nuqs_error_clear();
  }
}

// ---- What an append gives ------------------------------------------------------------

// 1 when the text went in, perhaps cut, an empty text (or none) included;
// 0 only when it could not go in.  None of these is reported.
TEST_F(Conform, AnAppendGivesOneUnlessItsTextCouldNotGoIn) {
  struct Case {
    const char* name;
    std::vector<std::string> pars;
    uint16_t limit;
    const char* text;
    uint16_t want;
    std::string after;  // of the last paragraph
  };
  const std::vector<Case> cases = {
      {"a text", {"ab"}, 0, "cd", 1, "abcd"},
      {"an empty text adds nothing and is done", {"ab"}, 0, "", 1, "ab"},
      {"no text is the empty text", {"ab"}, 0, nullptr, 1, "ab"},
      {"a text cut to the limit", {"ab"}, 3, "cd", 1, "abc"},
      {"an empty text under a limit with room", {"ab"}, 3, "", 1, "ab"},
      {"a full paragraph takes no text", {"ab"}, 2, "cd", 0, "ab"},
      {"a full paragraph takes not even an empty one", {"ab"}, 2, "", 0, "ab"},
      {"no paragraph at all", {}, 0, "cd", 0, ""},
      {"no paragraph at all, and an empty text", {}, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(TXA_WORD_WRAP, 100, c.pars, c.limit);
    EXPECT_EQ(nuqv_tx_append(tx, 0xFFFF, c.text), c.want);
    EXPECT_EQ(nuqv_tx_get_num_pars(tx), c.pars.size());
    if (!c.pars.empty()) {
      EXPECT_EQ(par_text(tx, 0), c.after);
    }
    expect_no_errors();
    nuqv_tx_destroy(tx);
  }
}

// ---- The top line stays inside a paragraph that shrinks ----------------------------

TEST_F(Conform, AShrinkingParagraphBringsTheTopLineBack) {
  struct Case {
    const char* name;
    const char* text;  // the replacement of paragraph 1
    uint16_t lines;    // its lines
  };
  const std::vector<Case> cases = {
      {"one line", "abc", 1},
      {"three lines", "aaaa bbbb cccc dddd eeee", 3},
      {"empty", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Paragraph 1 has 30 lines of one word each; the view shows 11.
    uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"first", words(30, "aaaaaaaa"), "last"});
    nuqv_tx_scroll_vert(tx, -6);  // top at paragraph 1, line 5
    uint16_t par = 0, line = 0;
    nuqv_tx_get_origin(tx, &par, &line, nullptr, nullptr);
    ASSERT_EQ(par, 1);
    ASSERT_EQ(line, 5);
    nuqv_tx_set_sel(tx, 1, 7, 2, 1, 9, 4);
    EXPECT_EQ(nuqv_tx_set_par(tx, 1, c.text), 1);
    ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 1), c.lines);
    nuqv_tx_get_origin(tx, &par, &line, nullptr, nullptr);
    EXPECT_EQ(par, 1);
    EXPECT_LT(line, c.lines);
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
    EXPECT_LT(l1, nuqv_tx_get_num_par_lines(tx, p1));
    EXPECT_LT(l2, nuqv_tx_get_num_par_lines(tx, p2));
    validate(tx);
    expect_screen_current();
    expect_no_errors();
    nuqv_tx_destroy(tx);
  }
}

}  // namespace

TEST_F(Conform, EnterAboveTheTopLineKeepsTheTopInsideTheText) {
  struct Case {
    const char* name;
    uint16_t line, col;  // where Enter splits paragraph 0
  };
  const std::vector<Case> cases = {
      {"in the first line", 0, 2},
      {"in a later line", 3, 2},
      {"at a line's start", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {words(30, "aaaaaaaa"), "x"});
    nuqv_tx_set_active(tx);
    nuqv_tx_set_sel(tx, 0, c.line, c.col, 0, c.line, c.col);
    nuqv_tx_scroll_vert(tx, -15);
    uint16_t par = 0, line = 0, top = 0;
    nuqv_tx_get_origin(tx, &par, &line, &top, nullptr);
    ASSERT_EQ(line, 15);
    key(13);
    nuqv_tx_get_origin(tx, &par, &line, &top, nullptr);
    ASSERT_LT(par, nuqv_tx_get_num_pars(tx));
    EXPECT_LT(line, nuqv_tx_get_num_par_lines(tx, par));
    validate(tx);
    expect_screen_current();
    expect_no_errors();
    nuqv_tx_destroy(tx);
  }
}

// ---- More lines than a 16-bit count holds -------------------------------------------

uint16_t g_last_count = 0xFFFF;
int g_count_calls = 0;
void count_callback(uint32_t, uint16_t, uint16_t count, uint16_t) {
  if (count == 0xFFFF) return;
  g_last_count = count;
  ++g_count_calls;
}

TEST_F(Conform, TheLineCountStopsAt65535AndScrollingUsesTheTrueTotal) {
  // Every character is a line of its own at margin 10 (two share a line at
  // 20): eight paragraphs of 8176 characters give 65,408 lines, and the last
  // paragraph's characters the rest.
  struct Case {
    const char* name;
    bool relayout;  // reach the total by narrowing the margin from 20 to 10
    uint32_t last;  // characters of the last paragraph at the end
    uint32_t total;
  };
  const std::vector<Case> cases = {
      {"65,535 lines by insertion", false, 127, 65535},
      {"65,536 lines by insertion", false, 128, 65536},
      {"65,535 lines by a narrowing re-layout", true, 127, 65535},
      {"65,536 lines by a narrowing re-layout", true, 128, 65536},
  };
  const std::string big(8176, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(TXA_WORD_WRAP, c.relayout ? 20 : 10);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, big.c_str()), 1);
    const std::string last(c.relayout ? c.last : c.last - 1, 'a');
    ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, last.c_str()), 1);
    nuqv_tx_set_scroll_callback(tx, count_callback);
    g_last_count = 0xFFFF;
    g_count_calls = 0;
    if (c.relayout)
      nuqv_tx_set_margin(tx, 10);
    else
      ASSERT_EQ(nuqv_tx_append(tx, 8, "a"), 1);
    ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 8), c.last);
    const uint16_t shown = c.total > 65535 ? 65535 : static_cast<uint16_t>(c.total);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), shown);
    TXRecord* rec = lock(tx);
    EXPECT_EQ(rec->total_lines, c.total);
    const uint16_t visible = vtxv_visible_lines(rec);
    unlock_and_end_drawing(tx);
    if (g_count_calls > 0) {
      EXPECT_EQ(g_last_count, shown) << "the count the host is told";
    }

    // Scrolling to the end reaches the last line, however many lines there are.
    nuqv_tx_scroll_vert(tx, -200000);
    uint16_t par = 0, line = 0, top = 0;
    nuqv_tx_get_origin(tx, &par, &line, &top, nullptr);
    EXPECT_EQ(par, 8);
    EXPECT_EQ(line, c.last - visible);
    EXPECT_EQ(top, c.total - visible);
    // A click below the last line maps to the end of the text.
    NuqRect v{};
    nuqv_tx_get_view(tx, &v);
    nuqv_tx_set_active(tx);
    NuqEvent ev = events::pointer(NUQ_EV_PRESS, static_cast<int16_t>(v.bottom - 2),
                                  static_cast<int16_t>(v.left + 2));
    nuqk_win_dispatch_event(win_, &ev);
    ev.type = NUQ_EV_RELEASE;
    nuqk_win_dispatch_event(win_, &ev);
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
    EXPECT_EQ(p2, 8);
    EXPECT_LT(l2, c.last);

    // Back below the limit: the count is exact again and the host hears it.
    ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, big.c_str()), 1);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), 65535);
    // Past 65535 lines above the top, the top index stops there too.
    nuqv_tx_scroll_vert(tx, -200000);
    nuqv_tx_get_origin(tx, &par, &line, &top, nullptr);
    EXPECT_EQ(par, 9);
    EXPECT_EQ(line, 8176 - visible);
    EXPECT_EQ(top, 65535);
    nuqv_tx_scroll_vert(tx, 200000);
    ASSERT_EQ(nuqv_tx_rem_par(tx, 9), 1);
    ASSERT_EQ(nuqv_tx_set_par(tx, 8, "abc"), 1);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), 65408 + 3);
    EXPECT_EQ(g_last_count, 65408 + 3);
    validate(tx, false);
    expect_screen_current();
    expect_no_errors();
    nuqv_tx_destroy(tx);
  }
}

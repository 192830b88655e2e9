// An input method's composition (nuqv_tx_set_preedit): drawn at the insertion
// point as the same text would be, underlined, with its own caret, never part
// of the text, gone after any edit, click, focus loss or host change, and
// refused whole when the call is wrong.  The record invariants and the screen
// are checked after every step.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzz_check.h"
#include "input_fixture.h"
#include "screen_check.h"

namespace {

class Preedit : public InputTest {
 protected:
  uint16_t set(uint32_t tx, const std::string& s, uint32_t caret) {
    return nuqv_tx_set_preedit(tx, s.data(), static_cast<uint32_t>(s.size()), caret);
  }
  NuqRect caret_rect(uint32_t tx) {
    NuqRect r{};
    EXPECT_EQ(nuqv_tx_get_caret_rect(tx, &r), 1);
    return r;
  }
  // Whether rows v1 .. v2 - 1 of the two objects' text rectangles hold the
  // same pixels, skipping row `skip` (-1: none) of the first.
  bool same_rows(uint32_t a, uint32_t b, int v1, int v2, int skip = -1) {
    NuqRect va = view_of(a), vb = view_of(b);
    for (int v = v1; v < v2; ++v) {
      if (v == skip) continue;
      for (int h = 0; h < va.right - va.left; ++h) {
        uint32_t pa =
            nuqs_pixel(win_, static_cast<int16_t>(va.top + v), static_cast<int16_t>(va.left + h));
        uint32_t pb =
            nuqs_pixel(win_, static_cast<int16_t>(vb.top + v), static_cast<int16_t>(vb.left + h));
        if (pa != pb) return false;
      }
    }
    return true;
  }
};

const std::string kEuro = "\xE2\x82\xAC";

}  // namespace

// The composition looks like the text it would become, pushing the rest of
// the line right, with an underline below it and the caret inside it.
TEST_F(Preedit, DrawnAsTextWouldBeUnderlinedWithItsCaret) {
  uint32_t tx = make_active({"abcdef", "next"});
  uint32_t twin = make_active({"abc" + kEuro + "xdef", "next"}, NuqRect{100, 0, 190, 150});
  nuqv_tx_set_active(tx);
  nuqv_tx_set_sel(tx, 0, 0, 3, 0, 0, 3);
  paint(win_);
  ASSERT_EQ(set(tx, kEuro + "x", 3), 1);
  expect_no_errors();
  check(tx);
  // The underline is the bottom row of the line's text cell.
  NuqRect v = view_of(tx);
  const int under = caret_rect(tx).bottom - 1 - v.top;
  const int glyph_row = caret_rect(tx).top + 5 - v.top;
  EXPECT_TRUE(same_rows(tx, twin, 0, 2 * kLine, under));
  for (int col = 3; col < 5; ++col)
    EXPECT_EQ(nuqs_pixel(win_, static_cast<int16_t>(v.top + under),
                         static_cast<int16_t>(v.left + col * kAdv + 5)),
              nuqs_pixel(win_, static_cast<int16_t>(v.top + glyph_row),
                         static_cast<int16_t>(v.left + 0 * kAdv + 5)))
        << "underline under column " << col;
  EXPECT_NE(nuqs_pixel(win_, static_cast<int16_t>(v.top + under),
                       static_cast<int16_t>(v.left + 6 * kAdv + 5)),
            nuqs_pixel(win_, static_cast<int16_t>(v.top + under),
                       static_cast<int16_t>(v.left + 4 * kAdv + 5)));
  // The caret after the euro sign, one character into the composition.
  NuqRect cr = caret_rect(tx);
  EXPECT_EQ(cr.left, v.left + 4 * kAdv - 1);
  int16_t cv = 0, ch = 0;
  ASSERT_EQ(nuqs_caret(win_, &cv, &ch), 1);
  EXPECT_EQ(ch, cr.left);
  EXPECT_EQ(cv, cr.top + 10);
  // The text does not hold it.
  EXPECT_EQ(par_text(tx, 0), "abcdef");
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 0), 6);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 3, 0, 0, 3}));
  // Its caret moves; the text after it stays drawn as before.
  ASSERT_EQ(set(tx, kEuro + "x", 0), 1);
  EXPECT_EQ(caret_rect(tx).left, v.left + 3 * kAdv - 1);
  check(tx);
  EXPECT_TRUE(same_rows(tx, twin, 0, 2 * kLine, under));
  // Length 0 removes it.
  ASSERT_EQ(set(tx, "", 0), 1);
  check(tx);
  EXPECT_EQ(caret_rect(tx).left, v.left + 3 * kAdv - 1);
  EXPECT_FALSE(same_rows(tx, twin, 0, kLine));
}

// Everything that changes text, selection, focus or layout takes it away and
// repaints; the screen equals a full repaint without it.
TEST_F(Preedit, GoneAfterEditsClicksFocusAndHostChanges) {
  using Self = std::remove_pointer_t<decltype(this)>;
  struct Step {
    const char* name;
    void (*act)(Self*, uint32_t tx, uint32_t other);
    const char* text0;  // the first paragraph afterwards
  };
  const Step steps[] = {
      {"typed character", [](Self* t, uint32_t, uint32_t) { t->key(t->win_, 'k'); }, "abckdef"},
      {"caret key", [](Self* t, uint32_t, uint32_t) { t->key(t->win_, 0x1C, 0, 1); }, "abcdef"},
      {"click",
       [](Self* t, uint32_t tx, uint32_t) {
         t->click(tx, 1, 1);
         t->release(t->win_);
       },
       "abcdef"},
      {"focus to another object",
       [](Self*, uint32_t, uint32_t other) { nuqv_tx_set_active(other); }, "abcdef"},
      {"commit through insertion",
       [](Self*, uint32_t tx, uint32_t) { nuqv_tx_insert_text(tx, "\xE2\x82\xAC", 3); },
       "abc\xE2\x82\xAC"
       "def"},
      {"host selection",
       [](Self*, uint32_t tx, uint32_t) { nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1); }, "abcdef"},
      {"host text", [](Self*, uint32_t tx, uint32_t) { nuqv_tx_set_par(tx, 0, "xyz"); }, "xyz"},
      {"host font", [](Self* t, uint32_t tx, uint32_t) { nuqv_tx_set_font(tx, t->font_); },
       "abcdef"},
      {"undo", [](Self*, uint32_t tx, uint32_t) { nuqv_tx_undo(tx); }, "abcdef"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    uint32_t tx = make_active({"abcdef", "ghi"});
    uint32_t other = make_active({"zzz"}, NuqRect{100, 0, 190, 150});
    nuqv_tx_set_active(tx);
    nuqv_tx_set_undo_limit(tx, 1 << 12);
    nuqv_tx_set_sel(tx, 0, 0, 3, 0, 0, 3);
    paint(win_);
    ASSERT_EQ(set(tx, "ZZ", 2), 1);
    check(tx);
    s.act(this, tx, other);
    check(tx);
    check(other);
    EXPECT_EQ(par_text(tx, 0), s.text0);
    // Nothing of it is left: the caret rectangle is the insertion point's.
    Sel now = sel(tx);
    NuqRect cr = caret_rect(tx);
    EXPECT_EQ(cr.left, std::max<int>(view_of(tx).left, view_of(tx).left + (now.c2 * kAdv) - 1));
    for (uint32_t t : txs_) nuqv_tx_destroy(t);
    txs_.clear();
  }
}

// An object without text shows it on its empty first line; the first key
// takes it away.
TEST_F(Preedit, ShownInAnEmptyObject) {
  uint32_t tx = make_active({});
  uint32_t twin = make_active({"XY"}, NuqRect{100, 0, 190, 150});
  nuqv_tx_set_active(tx);
  paint(win_);
  ASSERT_EQ(set(tx, "XY", 2), 1);
  check(tx);
  NuqRect v = view_of(tx);
  const int under = caret_rect(tx).bottom - 1 - v.top;
  EXPECT_EQ(caret_rect(tx).left, v.left + 2 * kAdv - 1);
  EXPECT_TRUE(same_rows(tx, twin, 0, kLine, under));
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 0);
  ASSERT_EQ(set(tx, "", 0), 1);
  check(tx);
  ASSERT_EQ(set(tx, "XY", 1), 1);
  key(win_, 'q');
  EXPECT_EQ(par_text(tx, 0), "q");
  check(tx);
}

// Queries, Copy, undo and the character limit do not see it.
TEST_F(Preedit, NotPartOfTheText) {
  uint32_t tx = make_active({"abcd"});
  nuqv_tx_set_undo_limit(tx, 1 << 12);
  nuqv_tx_set_limit(tx, 4);  // full: typing is refused, composing is not
  nuqv_tx_set_sel(tx, 0, 0, 2, 0, 0, 2);
  ASSERT_EQ(set(tx, "long composition", 4), 1);
  key(win_, 'k');  // the limit is reached: refused, and the composition goes
  EXPECT_EQ(par_text(tx, 0), "abcd");
  ASSERT_EQ(set(tx, "long composition", 4), 1);
  check(tx);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 0), 4);
  EXPECT_EQ(par_text(tx, 0), "abcd");
  EXPECT_EQ(nuqv_tx_get_undo_state(tx), 0);
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 4);
  ASSERT_EQ(set(tx, "long composition", 4), 0);  // not over a selection
  menu(win_, TXM_COPY);
  int32_t size = 0;
  const char* clip = nuqs_clipboard_text(&size);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(std::string(clip, static_cast<size_t>(size)), "abcd");
  nuqs_error_clear();
  check(tx);
}

// A long composition keeps its first 1024 bytes up to a whole character; a
// caret inside a character stands before it; one in the cut part at the end.
TEST_F(Preedit, LongCompositionsAreCutAtACharacter) {
  std::string big;
  while (big.size() < 100000) big += kEuro;
  for (uint16_t attrs : {uint16_t{0}, uint16_t{TXA_HSCROLL}}) {
    SCOPED_TRACE(attrs);
    uint32_t tx = make_active({"ab"}, NuqRect{0, 0, 90, 150}, attrs);
    nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
    ASSERT_EQ(set(tx, big, static_cast<uint32_t>(big.size())), 1);
    const int kept = 1024 / 3;  // whole euro signs within 1024 bytes
    NuqRect v = view_of(tx);
    uint16_t ho = 0;
    nuqv_tx_get_origin(tx, nullptr, nullptr, nullptr, &ho);
    EXPECT_EQ(caret_rect(tx).left, v.left + (1 + kept) * kAdv - 1 - ho);
    check(tx);
    ASSERT_EQ(set(tx, big, 4), 1);  // inside the second euro sign
    nuqv_tx_get_origin(tx, nullptr, nullptr, nullptr, &ho);
    EXPECT_EQ(caret_rect(tx).left, v.left + 2 * kAdv - 1 - ho);
    check(tx);
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
  // A NUL ends it: the caret past it stands after "ab".
  uint32_t tx = make_active({"xy"});
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(set(tx, std::string("ab\0cd", 5), 5), 1);
  EXPECT_EQ(caret_rect(tx).left, view_of(tx).left + 2 * kAdv - 1);
  check(tx);
}

// A composition that ends inside a character (a sequence cut short) is
// read within its length, from a buffer of exactly that length, and drawn
// without reading past what it keeps: the cut sequence counts as one
// character, as in the text.
TEST_F(Preedit, EndingInsideACharacterIsReadWithinItsLength) {
  uint32_t tx = make_active({"xy"});
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  for (const std::string& s :
       {std::string("ab\xE2\x82"), std::string("\xF0\x9F\x98"), std::string("\xE2")}) {
    SCOPED_TRACE(testing::PrintToString(s));
    // A heap copy of exactly the length: reading one byte past it is caught.
    std::vector<char> exact(s.begin(), s.end());
    const uint32_t n = static_cast<uint32_t>(exact.size());
    ASSERT_EQ(nuqv_tx_set_preedit(tx, exact.data(), n, n), 1);
    EXPECT_GT(caret_rect(tx).left, view_of(tx).left + kAdv);
    check(tx);
  }
  expect_no_errors();
}

// A composition ending in characters that are shaped, drawn in a face with
// fallback faces: the drawing reads nothing past the kept text's end.
TEST_F(Preedit, ShapedCompositionEndsWhereItsTextEnds) {
  uint32_t face = nuqs_font_load(JOLTE_FONT_FILE, 13);
  if (face == 0) GTEST_SKIP() << "built without FreeType or without DejaVu (fonts-dejavu-core)";
  fonts_.push_back(face);  // the fixture destroys it
  font_ = face;
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "no paragraph" : "a paragraph");
    uint32_t tx = make_active(empty ? std::vector<std::string>{} : std::vector<std::string>{"ab"});
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    for (const char* s : {"\xE0\xA4\x95",
                          "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7"
                          "a",
                          "\xE0\xA4\x95"
                          "a",
                          "e\xCC\x81", "\xE2\x9D\xA4"}) {
      SCOPED_TRACE(testing::PrintToString(std::string(s)));
      ASSERT_EQ(set(tx, s, static_cast<uint32_t>(std::strlen(s))), 1);
      check(tx);
    }
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
  expect_no_errors();
}

// The underline stays inside its line's cell also in a font without a
// descent (the cell's bottom row is then the baseline's), so the line's
// redraw takes it away with the composition.
TEST_F(Preedit, UnderlineInAFontWithoutDescentGoesWithIt) {
  font_ = make_font(kAdv, 0, 12, 0);
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "no paragraph" : "a paragraph");
    uint32_t tx = make_active(empty ? std::vector<std::string>{} : std::vector<std::string>{"ab"});
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(set(tx, "xyz", 1), 1);
    check(tx);
    ASSERT_EQ(key(win_, 'q'), 1);  // the edit takes the composition away
    check(tx);
    ASSERT_EQ(set(tx, "xyz", 3), 1);
    ASSERT_EQ(set(tx, "", 0), 1);
    check(tx);
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
  expect_no_errors();
}

TEST_F(Preedit, RefusedWholeAndReported) {
  static uint32_t s_tx = 0;
  static uint16_t s_result = 9;
  uint32_t tx =
      make_active({"abcdef", "2", "3", "4"}, NuqRect{0, 0, 30, 150}, TXA_WORD_WRAP | TXA_VSCROLL);
  s_tx = tx;
  nuqv_tx_set_sel(tx, 0, 0, 2, 0, 0, 2);
  ASSERT_EQ(set(tx, "QQ", 1), 1);
  const NuqRect before = caret_rect(tx);
  nuqs_error_clear();
  auto unchanged = [&] {
    EXPECT_EQ(caret_rect(tx).left, before.left);
    EXPECT_EQ(par_text(tx, 0), "abcdef");
    check(tx);
  };
  EXPECT_EQ(nuqv_tx_set_preedit(tx, nullptr, 2, 0), 0);
  expect_errors({{TXE_RANGE, "vtxo"}});
  unchanged();
  EXPECT_EQ(set(tx, "abc", 4), 0);  // caret past the text
  expect_errors({{TXE_RANGE, "vtxv"}});
  unchanged();
  for (uint32_t bad : {0u, 9999u, 0xFFFFFFFFu}) {
    EXPECT_EQ(nuqv_tx_set_preedit(bad, "x", 1, 0), 0);
    EXPECT_FALSE(errors().empty());
    for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_INTERNAL);
    nuqs_error_clear();
  }
  unchanged();

  // From inside a scroll callback: refused.
  nuqv_tx_set_scroll_callback(tx, [](uint32_t, uint16_t, uint16_t, uint16_t) {
    s_result = nuqv_tx_set_preedit(s_tx, "y", 1, 1);
  });
  nuqv_tx_scroll_vert(tx, -1);
  EXPECT_EQ(s_result, 0);
  expect_errors({{TXE_RANGE, "vtxv"}});
  nuqv_tx_set_scroll_callback(tx, nullptr);
  nuqv_tx_scroll_vert(tx, 1);
  check(tx);

  // A selection, and a suspended object: refused.  Read-only: 0, unreported.
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 3);
  EXPECT_EQ(set(tx, "x", 0), 0);
  expect_errors({{TXE_RANGE, "vtxv"}});
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  nuqv_tx_suspend(tx);
  EXPECT_EQ(set(tx, "x", 0), 0);
  expect_errors({{TXE_RANGE, "vtxv"}});
  nuqv_tx_resume(tx);
  nuqv_tx_set_attr(tx, static_cast<uint16_t>(nuqv_tx_get_attr(tx) | TXA_READ_ONLY));
  EXPECT_EQ(set(tx, "x", 0), 0);
  expect_no_errors();
  check(tx);
}

// One composition at a time: set in a second object, the first one's goes.
TEST_F(Preedit, OneObjectAtATime) {
  uint32_t a = make_active({"aaaa"});
  uint32_t b = make_active({"bbbb"}, NuqRect{100, 0, 190, 150});
  nuqv_tx_set_sel(a, 0, 0, 1, 0, 0, 1);
  nuqv_tx_set_sel(b, 0, 0, 2, 0, 0, 2);
  ASSERT_EQ(set(a, "XX", 2), 1);
  check(a);
  ASSERT_EQ(set(b, "", 0), 1);  // removing none in b leaves a's
  EXPECT_EQ(caret_rect(a).left, view_of(a).left + 3 * kAdv - 1);
  ASSERT_EQ(set(b, "YY", 2), 1);
  check(a);
  check(b);
  EXPECT_EQ(caret_rect(a).left, view_of(a).left + 1 * kAdv - 1);
  EXPECT_EQ(caret_rect(b).left, view_of(b).left + 4 * kAdv - 1);
  nuqv_tx_destroy(b);  // its composition goes with it
  txs_ = {a};
  ASSERT_EQ(set(a, "X", 1), 1);
  check(a);
}

// Scrolling moves the composition with its line; scrolled back, it is drawn
// again where the line comes back.
TEST_F(Preedit, ScrollsWithItsLine) {
  uint32_t tx = make_active({"one", "two", "three", "four", "five", "six", "seven"},
                            NuqRect{0, 0, 40, 150}, TXA_WORD_WRAP | TXA_VSCROLL);
  nuqv_tx_set_sel(tx, 1, 0, 1, 1, 0, 1);
  ASSERT_EQ(set(tx, "composing", 3), 1);
  check(tx);
  for (int dy : {-1, 1, -2, 2, -1}) {
    nuqv_tx_scroll_vert(tx, dy);
    check(tx);
  }
}

// Out of memory at each allocation: the old composition as it was, reported;
// or the new one.
TEST_F(Preedit, OutOfMemoryKeepsTheOldOne) {
  int fired = 0;
  for (int n = 1; n < 50; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    uint32_t tx = make_active({"abcdef"});
    nuqv_tx_set_sel(tx, 0, 0, 2, 0, 0, 2);
    ASSERT_EQ(set(tx, "old", 3), 1);
    const int16_t old_left = caret_rect(tx).left;
    nuqs_error_clear();
    nuqs_fail_alloc(n);
    uint16_t r = set(tx, "newer!", 1);
    bool hit = nuqs_fail_fired() != 0;
    nuqs_fail_alloc(0);
    if (r == 0) {
      expect_errors({{TXE_NO_MEMORY, "vtxv"}});
      EXPECT_EQ(caret_rect(tx).left, old_left);
    } else {
      expect_no_errors();
      EXPECT_EQ(caret_rect(tx).left, view_of(tx).left + 3 * kAdv - 1);
    }
    check(tx);
    nuqv_tx_destroy(tx);
    txs_.clear();
    if (!hit) break;
    ++fired;
  }
  EXPECT_GT(fired, 0);
}

// Random keys, clicks, commits, scrolls and compositions on one object, the
// same without compositions on a twin in a window of its own: the texts and
// selections stay equal (a composition never reaches the text) and after
// every step the screen equals a full repaint.
TEST_F(Preedit, RandomAgainstATwinWithoutCompositions) {
  const char* const pieces[] = {"a", "\xE2\x82\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", "\t",
                                "long words"};
  uint32_t win2 = make_window(200, 320);
  uint32_t tx = make_active({"first line of text", "second"}, NuqRect{0, 0, 90, 150},
                            TXA_WORD_WRAP | TXA_VSCROLL);
  uint32_t twin = make_tx(win2, NuqRect{0, 0, 90, 150}, TXA_WORD_WRAP | TXA_VSCROLL,
                          {"first line of text", "second"});
  nuqv_tx_set_active(twin);
  paint(win2);
  std::mt19937 rng(2702);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  int shown = 0;
  for (int step = 0; step < 600 && !HasFatalFailure(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const unsigned r = pick(100);
    auto both = [&](auto act) {
      act(tx, win_);
      act(twin, win2);
    };
    if (r < 30) {
      std::string s;
      for (unsigned k = pick(4); k > 0; --k) s += pieces[pick(5)];
      uint16_t got = set(tx, s, static_cast<uint32_t>(pick(static_cast<unsigned>(s.size()) + 1)));
      if (got == 1 && !s.empty()) ++shown;
    } else if (r < 50) {
      const uint16_t c = "ab e\r\b"[pick(6)];
      both([&](uint32_t, uint32_t w) { key(w, c); });
    } else if (r < 62) {
      const uint16_t c = pick(2) == 0 ? 0x1C : 0x1D;
      both([&](uint32_t, uint32_t w) { key(w, c, 0, 1); });
    } else if (r < 72) {
      const std::string s = pieces[pick(5)];
      both([&](uint32_t t, uint32_t) {
        nuqv_tx_insert_text(t, s.data(), static_cast<uint32_t>(s.size()));
      });
    } else if (r < 82) {
      const int16_t v = static_cast<int16_t>(pick(90)), h = static_cast<int16_t>(pick(150));
      both([&](uint32_t, uint32_t w) {
        press(w, v, h);
        release(w);
      });
    } else if (r < 90) {
      const int32_t d = pick(2) == 0 ? -1 : 1;
      both([&](uint32_t t, uint32_t) { nuqv_tx_scroll_vert(t, d); });
    } else {
      const uint16_t p = static_cast<uint16_t>(pick(nuqv_tx_get_num_pars(tx)));
      const uint16_t c = static_cast<uint16_t>(pick(6));
      both([&](uint32_t t, uint32_t) { nuqv_tx_set_sel(t, p, 0, c, p, 0, c); });
    }
    nuqs_error_clear();
    ASSERT_EQ(nuqv_tx_get_num_pars(tx), nuqv_tx_get_num_pars(twin));
    for (uint16_t p = 0; p < nuqv_tx_get_num_pars(tx); ++p)
      ASSERT_EQ(par_text(tx, p), par_text(twin, p)) << "paragraph " << p;
    ASSERT_EQ(sel(tx), sel(twin));
    check(tx);
    check(twin);
  }
  EXPECT_GT(shown, 50);
}

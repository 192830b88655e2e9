// Text inserted as typed (nuqv_tx_insert_text) and the caret's rectangle
// (nuqv_tx_get_caret_rect): the result against typing and pasting the same
// text into a twin object, the character limit, undo grouping, refusals that
// leave everything as it was, and out of memory at every allocation.  The
// record invariants and the screen are checked after every step.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "input_fixture.h"
#include "screen_check.h"

namespace {

class InsertText : public InputTest {
 protected:
  uint16_t insert(uint32_t tx, const std::string& s) {
    return nuqv_tx_insert_text(tx, s.data(), static_cast<uint32_t>(s.size()));
  }
};

struct Case {
  const char* name;
  std::vector<std::string> pars;
  Sel sel;  // set before the insertion
  const char* text;
  uint16_t limit;
  uint16_t attrs;
};

// Start texts, selections and inserted texts covering line ends of every
// kind, selections across paragraphs, the limit and single-paragraph objects.
const Case kCases[] = {
    {"plain", {"hello world"}, {0, 0, 5, 0, 0, 5}, " dear", 0, TXA_WORD_WRAP},
    {"beyond 16 bits",
     {"ab"},
     {0, 0, 1, 0, 0, 1},
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     0,
     TXA_WORD_WRAP},
    {"over selection", {"one two", "three", "four"}, {0, 0, 4, 2, 0, 2}, "X", 0, TXA_WORD_WRAP},
    {"line ends", {"XY"}, {0, 0, 1, 0, 0, 1}, "a\r\nb\nc\rd", 0, TXA_WORD_WRAP},
    {"ends with a line end", {"XY"}, {0, 0, 1, 0, 0, 1}, "a\n", 0, TXA_WORD_WRAP},
    {"empty lines", {"XY"}, {0, 0, 2, 0, 0, 2}, "\n\r\n\r", 0, TXA_WORD_WRAP},
    {"lines over a selection", {"abc", "def"}, {0, 0, 1, 1, 0, 2}, "1\n2\n3", 0, TXA_WORD_WRAP},
    {"limit cuts", {"abc"}, {0, 0, 3, 0, 0, 3}, "defgh", 5, TXA_WORD_WRAP},
    {"limit cuts each line", {"abcd"}, {0, 0, 2, 0, 0, 2}, "xyz\n123456\nqq", 4, TXA_WORD_WRAP},
    {"limit full", {"abcde"}, {0, 0, 2, 0, 0, 2}, "zz", 5, TXA_WORD_WRAP},
    {"limit over a selection",
     {"abcde"},
     {0, 0, 1, 0, 0, 4},
     "\xE2\x82\xAC\xE2\x82\xAC xyz",
     5,
     TXA_WORD_WRAP},
    {"single paragraph",
     {"XY"},
     {0, 0, 1, 0, 0, 1},
     "a\r\nb\nc",
     0,
     TXA_WORD_WRAP | TXA_SINGLE_PAR},
    {"single paragraph limit",
     {"XY"},
     {0, 0, 1, 0, 0, 1},
     "ab\ncd\nef",
     5,
     TXA_WORD_WRAP | TXA_SINGLE_PAR},
    {"wraps",
     {"short"},
     {0, 0, 5, 0, 0, 5},
     " a much longer text that wraps over lines",
     0,
     TXA_WORD_WRAP},
    {"no paragraphs", {}, {0, 0, 0, 0, 0, 0}, "hi\nthere", 0, TXA_WORD_WRAP},
};

}  // namespace

// The insertion leaves the same text, selection and screen as pasting the
// text in a twin object (and, for text without line ends, as typing it).
TEST_F(InsertText, AsPastingAndTyping) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t a = make_active(c.pars, kInputRect, c.attrs);
    uint32_t b = make_active(c.pars, NuqRect{100, 160, 190, 310}, c.attrs);
    for (uint32_t tx : {a, b}) {
      nuqv_tx_set_limit(tx, c.limit);
      if (!c.pars.empty())
        nuqv_tx_set_sel(tx, c.sel.p1, c.sel.l1, c.sel.c1, c.sel.p2, c.sel.l2, c.sel.c2);
    }
    paint(win_);
    nuqs_error_clear();

    const std::vector<std::string> before = par_texts(a);
    uint16_t r = insert(a, c.text);
    check(a);
    nuqv_tx_set_active(b);
    nuqs_clipboard_set(c.text, -1);
    menu(win_, TXM_PASTE);
    check(b);
    expect_no_errors();
    EXPECT_EQ(par_texts(a), par_texts(b));
    EXPECT_EQ(sel(a), sel(b));
    EXPECT_EQ(r, par_texts(a) != before ? 1 : 0);
    expect_layout(a);

    if (std::string(c.text).find_first_of("\r\n") == std::string::npos) {
      // Typed character by character (the key event carries one 16-bit
      // character, so only text within it): the same again.
      uint32_t t = make_active(c.pars, NuqRect{100, 0, 190, 150}, c.attrs);
      nuqv_tx_set_limit(t, c.limit);
      if (!c.pars.empty())
        nuqv_tx_set_sel(t, c.sel.p1, c.sel.l1, c.sel.c1, c.sel.p2, c.sel.l2, c.sel.c2);
      const std::string s = c.text;
      bool bmp = s.find('\xF0') == std::string::npos;
      for (size_t i = 0; bmp && i < s.size();) {
        uint16_t wc = 0;
        int32_t n = nuqk_str_convert_mb_to_wc(&wc, s.c_str() + i);
        key(win_, wc);
        i += static_cast<size_t>(n > 0 ? n : 1);
      }
      if (bmp) {
        EXPECT_EQ(par_texts(a), par_texts(t));
        EXPECT_EQ(sel(a), sel(t));
      }
      check(t);
      nuqv_tx_destroy(t);
      txs_.pop_back();
    }
    nuqv_tx_destroy(a);
    nuqv_tx_destroy(b);
    txs_.clear();
  }
}

TEST_F(InsertText, CaretFollowsAndShowsAfterTheText) {
  uint32_t tx = make_active({"abc"});
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  ASSERT_EQ(insert(tx, "\xF0\x9F\x98\x80z"), 1);
  EXPECT_EQ(sel(tx), (Sel{0, 0, 3, 0, 0, 3}));
  int16_t v = 0, h = 0;
  ASSERT_EQ(nuqs_caret(win_, &v, &h), 1);
  NuqRect cr{};
  ASSERT_EQ(nuqv_tx_get_caret_rect(tx, &cr), 1);
  EXPECT_EQ(cr.left, h);
  EXPECT_EQ(cr.right, h + 1);
  EXPECT_EQ(cr.top, v - 10);    // ascent
  EXPECT_EQ(cr.bottom, v + 4);  // descent
  check(tx);
}

TEST_F(InsertText, ScrollsIntoViewAndTellsTheHost) {
  static std::vector<uint16_t> counts;
  counts.clear();
  uint32_t tx = make_active({"top"}, NuqRect{0, 0, 50, 150}, TXA_WORD_WRAP | TXA_VSCROLL);
  nuqv_tx_set_scroll_callback(tx, [](uint32_t, uint16_t, uint16_t count, uint16_t) {
    if (count != 0xFFFF) counts.push_back(count);  // 0xFFFF: unchanged
  });
  nuqv_tx_set_sel(tx, 0, 0, 3, 0, 0, 3);
  ASSERT_EQ(insert(tx, "\n1\n2\n3\n4\n5\n6\n7"), 1);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), 8);
  EXPECT_EQ(sel(tx), (Sel{7, 0, 1, 7, 0, 1}));
  int16_t v = 0, h = 0;
  EXPECT_EQ(nuqs_caret(win_, &v, &h), 1);  // the last line was scrolled into view
  NuqRect cr{};
  nuqv_tx_get_caret_rect(tx, &cr);
  NuqRect view = view_of(tx);
  EXPECT_GE(cr.top, view.top);
  EXPECT_LE(cr.bottom, view.bottom);
  check(tx);
  // Scrolled back to the top, the rectangle lies below the view.
  nuqv_tx_scroll_vert(tx, 100);
  NuqRect moved{};
  nuqv_tx_get_caret_rect(tx, &moved);
  EXPECT_GT(moved.top, cr.top);
  EXPECT_GE(moved.top, view.bottom);
  check(tx);
}

// A host edit of the object asked for from the scroll callback, inside the
// insertion, waits until the insertion is whole: nothing changes during the
// callback, and the paragraph is there when the call returns.
TEST_F(InsertText, HostEditFromTheScrollCallbackWaitsForTheInsertion) {
  static uint32_t target;
  static int calls;
  static uint16_t pars_seen;
  calls = 0;
  uint32_t tx = make_active({"top"}, NuqRect{0, 0, 50, 150}, TXA_WORD_WRAP | TXA_VSCROLL);
  target = tx;
  nuqv_tx_set_scroll_callback(tx, [](uint32_t, uint16_t, uint16_t, uint16_t) {
    if (calls++ > 0) return;
    pars_seen = nuqv_tx_get_num_pars(target);
    EXPECT_EQ(nuqv_tx_add_par(target, 0xFFFF, "act"), 1);
    EXPECT_EQ(nuqv_tx_get_num_pars(target), pars_seen) << "the host's edit ran at once";
  });
  nuqv_tx_set_sel(tx, 0, 0, 3, 0, 0, 3);
  ASSERT_EQ(insert(tx, "\n1\n2\n3\n4\n5"), 1);
  ASSERT_GT(calls, 0);
  EXPECT_EQ(par_texts(tx), (std::vector<std::string>{"top", "1", "2", "3", "4", "5", "act"}));
  nuqv_tx_set_scroll_callback(tx, nullptr);
  check(tx);
  expect_no_errors();
}

TEST_F(InsertText, CaretRectFollowsClicksAndSelections) {
  uint32_t tx = make_active({"abcdef", "ghi"});
  ASSERT_EQ(click(tx, 1, 2), 1);
  release(win_);
  NuqRect cr{};
  ASSERT_EQ(nuqv_tx_get_caret_rect(tx, &cr), 1);
  NuqRect v = view_of(tx);
  int16_t cv = 0, ch = 0;
  ASSERT_EQ(nuqs_caret(win_, &cv, &ch), 1);
  EXPECT_EQ(cr.left, v.left + 2 * kAdv - 1);
  EXPECT_EQ(cr.left, ch);
  EXPECT_EQ(cr.top, cv - 10);  // the baseline less the ascent
  EXPECT_GE(cr.top, v.top + kLine);
  // With a selection: its active end.
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 4);
  ASSERT_EQ(nuqv_tx_get_caret_rect(tx, &cr), 1);
  EXPECT_EQ(cr.left, v.left + 4 * kAdv - 1);
  // At the start of an unscrolled line: on the view's left edge.
  nuqv_tx_set_sel(tx, 1, 0, 0, 1, 0, 0);
  nuqv_tx_get_caret_rect(tx, &cr);
  EXPECT_EQ(cr.left, v.left);
  expect_no_errors();
}

TEST_F(InsertText, OneUndoStepJoiningTheTypedRun) {
  uint32_t tx = make_active({"x"});
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx, 1 << 16), 1);
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  type_text(win_, "ab");
  ASSERT_EQ(insert(tx, "c\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE4\xB8\xB2long"), 1);
  type_text(win_, "d");
  EXPECT_EQ(par_texts(tx)[0],
            "xabc\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE4\xB8\xB2longd");
  ASSERT_EQ(nuqv_tx_undo(tx), 1);  // typing, insertion and typing: one run
  EXPECT_EQ(par_texts(tx), std::vector<std::string>{"x"});
  EXPECT_EQ(sel(tx), (Sel{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(nuqv_tx_undo(tx), 0);
  ASSERT_EQ(nuqv_tx_redo(tx), 1);
  check(tx);

  // Over a selection and with line ends: a step of its own, undone whole.
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 2);
  ASSERT_EQ(insert(tx, "1\n2\r\n3"), 1);
  EXPECT_EQ(par_texts(tx).size(), 3u);
  ASSERT_EQ(nuqv_tx_undo(tx), 1);
  EXPECT_EQ(par_texts(tx)[0],
            "xabc\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE4\xB8\xB2longd");
  EXPECT_EQ(sel(tx), (Sel{0, 0, 0, 0, 0, 2}));
  check(tx);
  // A word after a space starts a step, as typing does.
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(insert(tx, "one "), 1);
  ASSERT_EQ(insert(tx, "two"), 1);
  ASSERT_EQ(nuqv_tx_undo(tx), 1);
  EXPECT_EQ(par_texts(tx)[0].substr(0, 5), "one x");
  check(tx);
  expect_no_errors();
}

TEST_F(InsertText, LinesAfterATypedRunAreAStepOfTheirOwn) {
  uint32_t tx = make_active({"x"});
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx, 1 << 16), 1);
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  type_text(win_, "ab");
  ASSERT_EQ(insert(tx, "c\nd"), 1);
  EXPECT_EQ(nuqv_tx_get_undo_state(tx), 1);
  ASSERT_EQ(nuqv_tx_undo(tx), 1);
  EXPECT_EQ(par_texts(tx), std::vector<std::string>{"xab"});
  ASSERT_EQ(nuqv_tx_undo(tx), 1);
  EXPECT_EQ(par_texts(tx), std::vector<std::string>{"x"});
  ASSERT_EQ(nuqv_tx_redo(tx), 1);
  ASSERT_EQ(nuqv_tx_redo(tx), 1);
  EXPECT_EQ(par_texts(tx), (std::vector<std::string>{"xabc", "d"}));
  check(tx);
}

TEST_F(InsertText, FirstInsertionInAnEmptyObjectUndoesToNoParagraph) {
  uint32_t tx = make_active({});
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx, 1 << 16), 1);
  ASSERT_EQ(insert(tx, "a\nb"), 1);
  EXPECT_EQ(par_texts(tx), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(nuqv_tx_undo(tx), 1);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 0);
  check(tx);
}

// Every refusal leaves the text and the selection as they were and reports
// what the host must hear of.
TEST_F(InsertText, RefusedWhole) {
  struct Bad {
    const char* name;
    std::string text;
    int32_t code;
    const char* module;
  };
  const std::vector<Bad> bads = {
      {"overlong", "ok\xC0\x80", TXE_RANGE, "vtxm"},
      {"overlong 3", "\xE0\x80\xAF", TXE_RANGE, "vtxm"},
      {"surrogate", "a\xED\xA0\x80", TXE_RANGE, "vtxm"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", TXE_RANGE, "vtxm"},
      {"cut short", "ab\xE2\x82", TXE_RANGE, "vtxm"},
      {"lone continuation", "\x80z", TXE_RANGE, "vtxm"},
      {"F5", "\xF5\x80\x80\x80", TXE_RANGE, "vtxm"},
      {"NUL (length past the text)", std::string("abc\0zzz", 7), TXE_RANGE, "vtxm"},
      {"first paragraph too large", std::string(33000, 'y') + "\nz", TXE_TOO_LARGE, "vtxm"},
      {"more paragraphs than an object holds", std::string(65534, '\n'), TXE_RANGE, "vtxm"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.name);
    uint32_t tx = make_active({"abc", "def"});
    ASSERT_EQ(nuqv_tx_set_undo_limit(tx, 1 << 16), 1);
    nuqv_tx_set_sel(tx, 0, 0, 1, 1, 0, 1);
    paint(win_);
    nuqs_error_clear();
    EXPECT_EQ(insert(tx, b.text), 0);
    expect_errors({{b.code, b.module}});
    EXPECT_EQ(par_texts(tx), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(sel(tx), (Sel{0, 0, 1, 1, 0, 1}));
    EXPECT_EQ(nuqv_tx_get_undo_state(tx), 0);
    check(tx);
    nuqv_tx_destroy(tx);
    txs_.clear();
  }

  uint32_t tx = make_active({"abc"});
  EXPECT_EQ(nuqv_tx_insert_text(tx, nullptr, 3), 0);
  expect_errors({{TXE_RANGE, "vtxo"}});
  EXPECT_EQ(nuqv_tx_insert_text(tx, nullptr, 0), 0);  // nothing to insert
  EXPECT_EQ(nuqv_tx_insert_text(tx, "abc", 0), 0);
  expect_no_errors();
  EXPECT_EQ(par_texts(tx), std::vector<std::string>{"abc"});
  // Read-only: nothing, no report.
  nuqv_tx_set_attr(tx, static_cast<uint16_t>(nuqv_tx_get_attr(tx) | TXA_READ_ONLY));
  EXPECT_EQ(insert(tx, "x"), 0);
  expect_no_errors();
  EXPECT_EQ(par_texts(tx), std::vector<std::string>{"abc"});
  // Invalid handles are reported as for every export.
  NuqRect cr{};
  for (uint32_t bad : {0u, 9999u, 0xFFFFFFFFu}) {
    EXPECT_EQ(nuqv_tx_insert_text(bad, "x", 1), 0);
    EXPECT_EQ(nuqv_tx_get_caret_rect(bad, &cr), 0);
    EXPECT_GE(errors().size(), 2u);
    for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_INTERNAL);
    nuqs_error_clear();
  }
  EXPECT_EQ(nuqv_tx_get_caret_rect(tx, nullptr), 0);
  expect_errors({{TXE_RANGE, "vtxo"}});
  check(tx);
}

// Out of memory at each allocation of an insertion: the text and the
// selection are as before or as after, never in between, with or without a
// history; nothing leaks (the fixture's end check).
TEST_F(InsertText, OutOfMemoryLeavesBeforeOrAfter) {
  struct Run {
    std::vector<std::string> pars;
    Sel sel;
    std::string text;
    bool undo;
  };
  const std::vector<Run> runs = {
      {{"first words here that wrap", "second", "third"}, {0, 0, 6, 2, 0, 2}, "x\r\ny\nzz", true},
      {{"first words here that wrap", "second"}, {0, 0, 6, 0, 0, 6}, "a\nb", false},
      {{"abc"}, {0, 0, 1, 0, 0, 1}, std::string(1200, 'w') + "\n" + "end", true},
      {{}, {0, 0, 0, 0, 0, 0}, "one\ntwo", true},
  };
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& run = runs[k];
    SCOPED_TRACE("run " + std::to_string(k));
    auto setup = [&] {
      uint32_t tx = make_active(run.pars);
      if (run.undo) nuqv_tx_set_undo_limit(tx, 1 << 16);
      if (!run.pars.empty())
        nuqv_tx_set_sel(tx, run.sel.p1, run.sel.l1, run.sel.c1, run.sel.p2, run.sel.l2, run.sel.c2);
      paint(win_);
      nuqs_error_clear();
      return tx;
    };
    uint32_t tx = setup();
    const std::vector<std::string> t0 = par_texts(tx);
    const Sel s0 = sel(tx);
    ASSERT_EQ(insert(tx, run.text), 1);
    const std::vector<std::string> t1 = par_texts(tx);
    const Sel s1 = sel(tx);
    nuqv_tx_destroy(tx);
    txs_.clear();

    int fired = 0;
    for (int n = 1; n < 400; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      tx = setup();
      nuqs_fail_alloc(n);
      uint16_t r = insert(tx, run.text);
      bool hit = nuqs_fail_fired() != 0;
      nuqs_fail_alloc(0);
      for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_NO_MEMORY);
      // A re-wrap that ran out of memory keeps the lines it found (the last
      // runs to the end of the text): valid, though not the greedy layout.
      const bool exact = errors().empty();
      nuqs_error_clear();
      const std::vector<std::string> t = par_texts(tx);
      if (r == 0) {
        EXPECT_EQ(t, t0);
        EXPECT_EQ(sel(tx), s0);
      } else {
        EXPECT_EQ(t, t1);
        EXPECT_EQ(sel(tx), s1);
      }
      EXPECT_EQ(fuzz_check_all(exact), "");
      paint(win_);
      EXPECT_EQ(tx_screen_check(tx), "");
      if (run.undo && exact) {  // whatever the history kept replays cleanly
        while (nuqv_tx_undo(tx) == 1) check(tx);
        EXPECT_TRUE(par_texts(tx) == t0 || par_texts(tx) == t);
      }
      nuqv_tx_destroy(tx);
      txs_.clear();
      if (!hit) break;
      ++fired;
    }
    EXPECT_GT(fired, 0);
  }
}

// Random texts, selections, limits and attributes: the insertion leaves what
// pasting the same text leaves in a twin object, and undoing it gives back
// the text and selection before it.
TEST_F(InsertText, RandomAgainstPasteAndUndo) {
  std::mt19937 rng(2705);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  static const char* const bits[] = {
      "a",  "b",  " ",    "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "\n", "\r", "\r\n", "\t",       "word",         "\xE4\xB8\xAD"};
  auto random_text = [&](unsigned max) {
    std::string s;
    for (unsigned i = pick(max); i > 0; --i) s += bits[pick(12)];
    return s;
  };
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> pars;
    for (unsigned i = pick(4); i > 0; --i) {
      std::string t = random_text(8);
      t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }),
              t.end());
      pars.push_back(t);
    }
    const uint16_t attrs =
        static_cast<uint16_t>(TXA_WORD_WRAP | (pick(5) == 0 ? TXA_SINGLE_PAR : 0));
    if (attrs & TXA_SINGLE_PAR && pars.size() > 1) pars.resize(1);
    const uint16_t limit = pick(3) == 0 ? static_cast<uint16_t>(1 + pick(12)) : 0;
    uint32_t a = make_active(pars, kInputRect, attrs);
    uint32_t b = make_active(pars, NuqRect{100, 160, 190, 310}, attrs);
    ASSERT_EQ(nuqv_tx_set_undo_limit(a, 1 << 16), 1);
    Sel s{};
    if (!pars.empty()) {
      s.p1 = static_cast<uint16_t>(pick(static_cast<unsigned>(pars.size())));
      s.p2 = static_cast<uint16_t>(pick(static_cast<unsigned>(pars.size())));
      s.c1 = static_cast<uint16_t>(pick(6));
      s.c2 = static_cast<uint16_t>(pick(6));
    }
    for (uint32_t tx : {a, b}) {
      nuqv_tx_set_limit(tx, limit);
      if (!pars.empty()) nuqv_tx_set_sel(tx, s.p1, s.l1, s.c1, s.p2, s.l2, s.c2);
    }
    paint(win_);
    const std::vector<std::string> before = par_texts(a);
    const Sel sel_before = sel(a);
    const std::string text = random_text(10);
    uint16_t r = insert(a, text);
    check(a);
    nuqv_tx_set_active(b);
    nuqs_clipboard_set(text.c_str(), static_cast<int32_t>(text.size()));
    menu(win_, TXM_PASTE);
    check(b);
    expect_no_errors();
    EXPECT_EQ(par_texts(a), par_texts(b)) << "text [" << text << "]";
    EXPECT_EQ(sel(a), sel(b));
    // Undo refuses to bring back a paragraph longer than the limit.
    bool within = true;
    for (const std::string& t : before)
      if (limit != 0 &&
          nuqv_str_get_n_char_count(t.c_str(), static_cast<int32_t>(t.size()), nullptr) > limit)
        within = false;
    if (r == 1 && within) {
      ASSERT_EQ(nuqv_tx_undo(a), 1)
          << "text [" << text << "] limit " << limit << " attrs " << attrs << " pars "
          << pars.size() << " sel " << sel_before << " after " << par_texts(a).size();
      EXPECT_EQ(par_texts(a), before);
      EXPECT_EQ(sel(a), sel_before);
      check(a);
    }
    nuqv_tx_destroy(a);
    nuqv_tx_destroy(b);
    txs_.clear();
  }
}

// Suspended, the insertion changes the text and draws nothing; the resume
// repaints it.  An object that is not the active one takes the text without
// showing the window's caret.
TEST_F(InsertText, SuspendedAndInactive) {
  uint32_t tx = make_active({"abc"});
  uint32_t other = make_active({"zzz"}, NuqRect{100, 0, 190, 150});
  nuqv_tx_set_active(tx);
  nuqv_tx_set_sel(tx, 0, 0, 3, 0, 0, 3);
  paint(win_);
  nuqv_tx_suspend(tx);
  nuqs_draw_log_clear(win_);
  ASSERT_EQ(insert(tx, "d\ne"), 1);
  paint(win_);
  EXPECT_EQ(nuqs_draw_log_count(win_), 0);
  nuqv_tx_resume(tx);
  EXPECT_EQ(par_texts(tx), (std::vector<std::string>{"abcd", "e"}));
  check(tx);

  int16_t v0 = 0, h0 = 0;
  ASSERT_EQ(nuqs_caret(win_, &v0, &h0), 1);
  nuqv_tx_set_sel(other, 0, 0, 3, 0, 0, 3);
  ASSERT_EQ(insert(other, "\xE2\x82\xAC!"), 1);
  EXPECT_EQ(par_texts(other), std::vector<std::string>{"zzz\xE2\x82\xAC!"});
  int16_t v1 = 0, h1 = 0;
  EXPECT_EQ(nuqs_caret(win_, &v1, &h1), 1);  // still the active object's caret
  EXPECT_EQ(v1, v0);
  EXPECT_EQ(h1, h0);
  check(other);
  check(tx);
}

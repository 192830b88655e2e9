// The change callback's deletions and insertions over random edits of every
// kind (a table of operations: typing, keys, the edit menu, undo and redo,
// host edits, text insertion, a host edit made from the scroll callback in
// the middle of another edit, malformed host bytes): each step's events
// replayed on a copy give the object's text, and each deletion and insertion
// is the one a comparison of the whole texts before and after finds -- the
// longest common start in characters, then the longest common end.  A
// keystroke with the callback set copies nothing.
#include <functional>
#include <random>

#include "change_log.h"
#include "fuzz_check.h"
#include "input_fixture.h"
#include "screen_check.h"

namespace {

using Chars = std::vector<std::string>;

// What a comparison of the whole texts tells: from character `off`, `del`
// characters of `a` replaced by `ins` characters of `b`.
struct Diff {
  int32_t off = 0, del = 0, ins = 0;
};

Diff whole_text_diff(const Chars& a, const Chars& b) {
  size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  size_t s = 0;
  while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
  return Diff{static_cast<int32_t>(p), static_cast<int32_t>(a.size() - p - s),
              static_cast<int32_t>(b.size() - p - s)};
}

// The scroll callback's host edit, made while another edit is in progress
// (it runs once the interrupted edit is whole, before that call returns).
uint32_t g_nested_tx = 0;
int g_nested_left = 0;
void nested_edit(uint32_t tx, uint16_t, uint16_t, uint16_t) {
  if (tx != g_nested_tx || g_nested_left == 0) return;
  g_nested_left -= 1;
  nuqv_tx_add_par(tx, 0, "from the scroll callback");
}

class ChangeRanges : public InputTest {
 protected:
  uint32_t make() {
    uint32_t tx =
        make_tx(win_, NuqRect{0, 0, 190, 290}, TXA_WORD_WRAP | TXA_VSCROLL,
                {"h\xC3\xA9llo w\xC3\xB6rld", "", "\xE4\xB8\xAD\xE6\x96\x87 text", "aaaa aaaa"});
    nuqk_scr_set_focus_vobj(win_);
    ChangeLog::get().start(tx);
    told_ = ChangeLog::get().chars;
    EXPECT_EQ(nuqv_tx_set_change_callback(tx, ChangeLog::callback), 1);
    // Each deletion and insertion against the whole texts: the text told
    // before it and the object's text now (whole when the callback runs).
    ChangeLog::get().also = [this](uint32_t h, uint16_t kind, int32_t off, int32_t len) {
      if (kind == NUQV_TX_CHANGE_DELETE) {
        const Diff d = whole_text_diff(told_, ChangeLog::split(ChangeLog::whole_text(h)));
        if (d.off != off || d.del != len) fault_ = describe("deletion", off, len, d.off, d.del);
        expect_ins_ = d.ins > 0 ? d.ins : -1;  // else an insertion after it is a later change
      } else if (kind == NUQV_TX_CHANGE_INSERT) {
        if (expect_ins_ < 0) {  // no deletion before it: the insertion alone
          const Diff d = whole_text_diff(told_, ChangeLog::split(ChangeLog::whole_text(h)));
          if (d.del != 0 || d.off != off || d.ins != len)
            fault_ = describe("insertion", off, len, d.off, d.ins);
        } else if (expect_ins_ != len) {
          fault_ = describe("insertion", off, len, off, expect_ins_);
        }
        expect_ins_ = -1;
      } else {
        expect_ins_ = -1;
      }
      told_ = ChangeLog::get().chars;
    };
    return tx;
  }
  static std::string describe(const char* what, int32_t off, int32_t len, int32_t want_off,
                              int32_t want_len) {
    return std::string(what) + " told at " + std::to_string(off) + " of " + std::to_string(len) +
           ", the whole texts differ at " + std::to_string(want_off) + " by " +
           std::to_string(want_len);
  }
  void TearDown() override {
    ChangeLog::get().also = nullptr;
    g_nested_tx = 0;
    InputTest::TearDown();
  }
  Chars told_;
  int32_t expect_ins_ = -1;
  std::string fault_;
};

TEST_F(ChangeRanges, EveryKindOfEditIsToldAsTheWholeTextsDiffer) {
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint32_t tx = make();
    if (seed != 12) {
      ASSERT_EQ(nuqv_tx_set_undo_limit(tx, 1u << 16), 1);
    }
    nuqs_clipboard_set(
        "clip\r\nb\xC3\xB6"
        "ard\r\nthree",
        -1);
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint16_t>(rng() % n); };
    auto offset = [&] { return static_cast<int32_t>(rng() % 60); };
    struct Op {
      const char* name;
      std::function<void()> run;
    };
    const std::vector<Op> ops = {
        {"type",
         [&] {
           static const uint16_t letters[] = {'a', ' ', 0x00E9, 0x4E2D, '\t'};
           key(win_, letters[pick(5)]);
         }},
        {"type a run", [&] { key(win_, 'a'); }},  // runs of one letter: the common ends move
        {"enter", [&] { key(win_, 13); }},
        {"backspace", [&] { key(win_, 8); }},
        {"delete", [&] { key(win_, NUQ_KEY_DELETE, 0, 1); }},
        {"caret key",
         [&] {
           static const uint16_t caret[] = {NUQ_KEY_LEFT, NUQ_KEY_RIGHT,      NUQ_KEY_UP,
                                            NUQ_KEY_DOWN, NUQ_KEY_LINE_START, NUQ_KEY_LINE_END};
           key(win_, caret[pick(6)], static_cast<uint16_t>(pick(3) == 0), 1);
         }},
        {"select across paragraphs", [&] { nuqv_tx_set_sel_offsets(tx, offset(), offset()); }},
        {"click",
         [&] {
           click(tx, pick(6), pick(20), pick(4) == 0);
           release(win_);
         }},
        {"cut", [&] { menu(win_, TXM_CUT); }},
        {"copy", [&] { menu(win_, TXM_COPY); }},
        {"paste", [&] { menu(win_, TXM_PASTE); }},
        {"clear", [&] { menu(win_, TXM_CLEAR); }},
        {"undo", [&] { nuqv_tx_undo(tx); }},
        {"redo", [&] { nuqv_tx_redo(tx); }},
        {"add paragraph", [&] { nuqv_tx_add_par(tx, pick(5), "added \xE2\x82\xAC"); }},
        {"add paragraph at the end", [&] { nuqv_tx_add_par(tx, 0xFFFF, "last"); }},
        {"remove paragraph", [&] { nuqv_tx_rem_par(tx, pick(4)); }},
        {"set paragraph", [&] { nuqv_tx_set_par(tx, pick(3), pick(2) ? "set" : ""); }},
        {"append", [&] { nuqv_tx_append(tx, pick(2) ? 0xFFFF : 0, " end"); }},
        {"insert text", [&] { nuqv_tx_insert_text(tx, "in\nserted \xC3\xA9", 13); }},
        // A lead byte alone, then what may complete it: characters form
        // across the bytes of two edits.
        {"malformed bytes", [&] { nuqv_tx_append(tx, 0, pick(2) ? "x\xC3" : "\xA9y"); }},
        {"host edit inside an edit",
         [&] {
           g_nested_tx = tx;
           g_nested_left = 1;
           key(win_, 'n');
           g_nested_left = 0;
         }},
        {"clear text",
         [&] {
           if (pick(4) == 0) nuqv_tx_clear(tx);
         }},
        {"re-layout", [&] { nuqv_tx_set_margin(tx, pick(3) * 60); }},
    };
    nuqv_tx_set_scroll_callback(tx, nested_edit);
    for (int step = 0; step < 400; ++step) {
      const Op& op = ops[rng() % ops.size()];
      SCOPED_TRACE("step " + std::to_string(step) + ": " + op.name);
      op.run();
      ASSERT_EQ(ChangeLog::get().check(), "");
      ASSERT_EQ(fault_, "");
      ASSERT_EQ(told_, ChangeLog::get().chars);
    }
    EXPECT_GT(ChangeLog::get().calls, 200);
    EXPECT_EQ(fuzz_check_all(true), "");
    EXPECT_EQ(tx_screen_check(tx), "");
    nuqv_tx_set_scroll_callback(tx, nullptr);
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
  nuqs_error_clear();
}

// A keystroke at the top of a long text is told, and the inserted text read
// back by the callback, by reading what it changed: with the callback set it
// steps over a few more characters of its own paragraph than without it --
// never the whole text (a tenth of it is far more than the paragraph).
TEST_F(ChangeRanges, AKeystrokeIsToldWithoutReadingTheWholeText) {
  std::vector<std::string> pars(400, std::string(60, 'w') + " words");
  uint32_t tx = make_tx(win_, NuqRect{0, 0, 190, 290}, TXA_WORD_WRAP | TXA_VSCROLL, pars);
  nuqk_scr_set_focus_vobj(win_);
  nuqv_tx_set_sel_offsets(tx, 3, 3);
  auto counted = [&](uint16_t c) {
    const uint64_t before = nuqs_counted_chars();
    key(win_, c);
    return nuqs_counted_chars() - before;
  };
  const uint64_t plain = counted('a');
  ChangeLog::get().start(tx);
  ASSERT_EQ(nuqv_tx_set_change_callback(tx, ChangeLog::callback), 1);
  for (uint16_t c : {uint16_t{'b'}, uint16_t{0x00E9}, uint16_t{8}, uint16_t{13}}) {
    SCOPED_TRACE(c);
    const int calls = ChangeLog::get().calls;
    EXPECT_LE(counted(c), plain + pars.size() * pars[0].size() / 10) << "the whole text was read";
    EXPECT_GT(ChangeLog::get().calls, calls);
    EXPECT_EQ(ChangeLog::get().verify(), "");
  }
  nuqv_tx_set_change_callback(tx, nullptr);
  nuqs_error_clear();
}

// Out of memory for the text a change replaced: the change is told as the
// whole text replaced, still exact when replayed, and the next change is
// told as ever.
TEST_F(ChangeRanges, OutOfMemoryForTheReplacedTextTellsTheWholeTextReplaced) {
  bool whole = false;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    uint32_t tx = make();
    size_t size = ChangeLog::get().chars.size();
    ChangeLog::get().also = [&](uint32_t, uint16_t kind, int32_t off, int32_t len) {
      if (kind == NUQV_TX_CHANGE_DELETE && off == 0 && static_cast<size_t>(len) == size)
        whole = true;
    };
    nuqv_tx_set_sel_offsets(tx, 2, 24);  // across the paragraphs
    nuqs_fail_alloc(n);
    key(win_, 'Z');
    nuqs_fail_alloc(0);
    nuqv_tx_get_char_count(tx);  // whole again: anything held back is told
    EXPECT_EQ(ChangeLog::get().verify(), "");
    size = ChangeLog::get().chars.size();
    key(win_, 'Y');
    EXPECT_EQ(ChangeLog::get().verify(), "");
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
  EXPECT_TRUE(whole) << "no allocation failure reached the kept text";
  nuqs_error_clear();
}

}  // namespace

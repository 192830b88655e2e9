// Undo and redo: random user edits through events and menu commands, undone
// back to the start and redone to the end with the text, selection, layout
// and screen checked after every step; the grouping of typing; what ends the
// history; the bound; read-only objects, the character limit and bad handles.
#include <functional>
#include <random>

#include "fuzz_check.h"
#include "input_fixture.h"
#include "screen_check.h"
#include "undo_trail.h"
#include "vtxc.h"
#include "vtxm.h"

namespace {

// Bytes an object's history holds (its block and table entry).
uint32_t history_bytes(uint32_t tx) {
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
  uint32_t n = rec != nullptr ? vtxm_undo_bytes(rec) : 0;
  vtxc_unlock_record(static_cast<int32_t>(tx));
  return n;
}

// What the user sees of an object, as one comparable value.
struct Snapshot {
  std::vector<std::string> texts;
  TXPosition anchor, active;
  bool operator==(const Snapshot& o) const {
    auto same = [](const TXPosition& a, const TXPosition& b) {
      return a.par == b.par && a.line == b.line && a.col == b.col;
    };
    return texts == o.texts && same(anchor, o.anchor) && same(active, o.active);
  }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  for (const std::string& t : s.texts) os << "[" << t << "]";
  return os << " sel (" << s.anchor.par << "," << s.anchor.line << "," << s.anchor.col << ")-("
            << s.active.par << "," << s.active.line << "," << s.active.col << ")";
}

class UndoTest : public InputTest {
 protected:
  static constexpr uint32_t kBound = 1u << 20;

  uint32_t make(std::vector<std::string> pars, uint16_t attrs = TXA_WORD_WRAP) {
    tx_ = make_tx(win_, NuqRect{0, 0, 190, 290}, attrs, pars);
    nuqk_scr_set_focus_vobj(win_);
    nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(nuqv_tx_set_undo_limit(tx_, kBound), 1);
    paint(win_);
    nuqs_error_clear();
    return tx_;
  }

  Snapshot snap() {
    Snapshot s;
    uint16_t n = nuqv_tx_get_num_pars(tx_);
    for (uint16_t p = 0; p < n; ++p) s.texts.push_back(par_text(tx_, p));
    ends(tx_, &s.anchor, &s.active);
    return s;
  }

  // Everything that must hold between two steps: the record invariants with
  // every line start where wrapping the text afresh puts it, and the screen.
  void check_state() {
    EXPECT_EQ(fuzz_check_all(true), "");
    paint(win_);
    EXPECT_EQ(screen_fault(), "");
  }
  std::string screen_fault() { return tx_screen_check(tx_); }

  uint32_t tx_ = 0;

 public:
  uint16_t key_in(uint16_t code, uint16_t shift = 0, uint16_t vk = 0) {
    return static_cast<uint16_t>(key(win_, code, shift, vk));
  }
  // A plain click on visible row `row` before column `col`, released.
  void click_in(int row, int col) {
    EXPECT_EQ(click(tx_, row, col), 1);
    EXPECT_EQ(release(win_), 1);
  }
};

// One random user action on the object in `win`.
void random_action(std::mt19937& rng,
                   const std::function<intptr_t(uint16_t, uint16_t, uint16_t)>& key,
                   const std::function<intptr_t(int16_t)>& menu,
                   const std::function<void(int, int, bool)>& click) {
  static const uint16_t letters[] = {'a', 'b', 'e', 'x', 0x00E9, 0x20AC, 0x4E2D, '\t'};
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  unsigned r = pick(100);
  if (r < 35) {
    key(letters[pick(sizeof letters / sizeof letters[0])], 0, 0);
  } else if (r < 45) {
    key(' ', 0, 0);
  } else if (r < 50) {
    key(13, 0, 0);
  } else if (r < 58) {
    key(8, 0, 0);
  } else if (r < 63) {
    key(NUQ_KEY_DELETE, 0, 1);
  } else if (r < 66) {
    key(static_cast<uint16_t>(NUQ_KEY_PAD_0 + pick(10)), 0, 1);  // keypad digit
  } else if (r < 80) {
    static const uint16_t caret[] = {NUQ_KEY_UP,        NUQ_KEY_DOWN,       NUQ_KEY_RIGHT,
                                     NUQ_KEY_LEFT,      NUQ_KEY_LINE_START, NUQ_KEY_LINE_END,
                                     NUQ_KEY_WORD_LEFT, NUQ_KEY_WORD_RIGHT};
    key(caret[pick(8)], static_cast<uint16_t>(pick(3) == 0), 1);
  } else if (r < 86) {
    click(static_cast<int>(pick(12)), static_cast<int>(pick(30)), pick(4) == 0);
  } else if (r < 90) {
    menu(TXM_CUT);
  } else if (r < 93) {
    menu(TXM_COPY);
  } else if (r < 97) {
    menu(TXM_PASTE);
  } else {
    menu(TXM_CLEAR);
  }
}

// Undoes every step and redoes every step, each landing on a state the edits
// went through (undo_trail.h); undoing everything gives the start, and
// redoing everything the text of the end.
void undo_redo_all(const std::vector<Snapshot>& seen, const std::function<Snapshot()>& snap,
                   const std::function<void()>& check, uint32_t tx) {
  auto step = [tx](bool redo) { return redo ? nuqv_tx_redo(tx) : nuqv_tx_undo(tx); };
  auto checked = [&] {
    check();
    return std::string(::testing::Test::HasFailure() ? "a check failed" : "");
  };
  auto at_start = [&] {
    if (!(snap() == seen.front())) return std::string("undoing everything does not give the start");
    return std::string(nuqv_tx_get_undo_state(tx) & 1 ? "a step is left to undo" : "");
  };
  EXPECT_EQ(
      tx_undo_redo_against_trail<Snapshot>(
          seen, step, snap, checked, [](const Snapshot& a, const Snapshot& b) { return a == b; },
          [](const Snapshot& a, const Snapshot& b) { return a.texts == b.texts; }, at_start),
      "");
  EXPECT_EQ(snap().texts, seen.back().texts) << "redoing everything does not give the end";
}

}  // namespace

TEST_F(UndoTest, RandomEditsUndoToTheStartAndRedoToTheEnd) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Seed 3 pastes eight lines, so that its pastes and their undos run
    // with drawing suspended.
    nuqs_clipboard_set(
        seed == 3 ? "p1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8" : "pasted\r\ntwo lines", -1);
    const uint16_t attrs = seed == 4 ? (TXA_WORD_WRAP | TXA_OVERWRITE) : TXA_WORD_WRAP;
    make({"the quick brown fox jumps over", "", "the lazy dog"}, attrs);
    std::vector<Snapshot> seen{snap()};
    auto k = [&](uint16_t c, uint16_t s, uint16_t v) { return key(win_, c, s, v); };
    auto m = [&](int16_t tag) { return menu(win_, tag); };
    auto c = [&](int row, int col, bool shift) {
      click(tx_, row, col, shift);
      release(win_);
    };
    for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      random_action(rng, k, m, c);
      check_state();
      seen.push_back(snap());
    }
    EXPECT_EQ(nuqv_tx_get_undo_state(tx_) & 1, 1);
    undo_redo_all(
        seen, [&] { return snap(); }, [&] { check_state(); }, tx_);
    expect_no_errors();
    nuqv_tx_destroy(tx_);
  }
}

// How typing falls into steps: a table of key sequences and the texts that
// successive undos give.
TEST_F(UndoTest, TypingGroups) {
  struct Case {
    const char* name;
    std::function<void(UndoTest*)> act;
    std::vector<std::string> undos;  // paragraph 0 after each undo
  };
  const std::vector<Case> cases = {
      {"a word and its spaces are one step",
       [](UndoTest* t) {
         for (char ch : std::string("one two  three")) t->key_in(static_cast<uint8_t>(ch));
       },
       {"one two  ", "one ", ""}},
      {"a caret key ends the run",
       [](UndoTest* t) {
         for (char ch : std::string("abc")) t->key_in(static_cast<uint8_t>(ch));
         t->key_in(NUQ_KEY_LEFT, 0, 1);
         t->key_in(NUQ_KEY_RIGHT, 0, 1);
         t->key_in('d');
       },
       {"abc", ""}},
      {"a click ends the run, also where the caret already was",
       [](UndoTest* t) {
         for (char ch : std::string("ab")) t->key_in(static_cast<uint8_t>(ch));
         t->click_in(0, 0);
         t->key_in('c');
         t->click_in(0, 1);
         t->key_in('d');
       },
       {"cab", "ab", ""}},
      {"each backspace is a step",
       [](UndoTest* t) {
         for (char ch : std::string("abcd")) t->key_in(static_cast<uint8_t>(ch));
         t->key_in(8);
         t->key_in(8);
       },
       {"abc", "abcd", ""}},
      {"enter is a step of its own",
       [](UndoTest* t) {
         for (char ch : std::string("ab")) t->key_in(static_cast<uint8_t>(ch));
         t->key_in(13);
         t->key_in('c');
       },
       {"ab", "ab", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make({""});
    c.act(this);
    for (const std::string& want : c.undos) {
      ASSERT_EQ(nuqv_tx_undo(tx_), 1);
      check_state();
      EXPECT_EQ(par_text(tx_, 0), want);
    }
    EXPECT_EQ(nuqv_tx_undo(tx_), 0);
    expect_no_errors();
    nuqv_tx_destroy(tx_);
  }
}

// Typing over a selection, then undo: the selection comes back selected and
// highlighted; redo types the word again.
TEST_F(UndoTest, TypingOverASelectionRestoresIt) {
  make({"alpha beta gamma", "second"});
  nuqv_tx_set_sel(tx_, 0, 0, 6, 1, 0, 3);
  Snapshot before = snap();
  for (char ch : std::string("new")) key_in(static_cast<uint8_t>(ch));
  Snapshot after = snap();
  EXPECT_EQ(after.texts, (std::vector<std::string>{"alpha newond"}));
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  check_state();
  EXPECT_EQ(snap(), before);
  EXPECT_TRUE(lit(tx_, 1, 0)) << "the restored selection is not highlighted";
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 2);
  ASSERT_EQ(nuqv_tx_redo(tx_), 1);
  check_state();
  EXPECT_EQ(snap(), after);
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
  expect_no_errors();
}

// The first keystroke in an object without paragraphs makes paragraph 0,
// a Backspace or Delete too (empty then); undoing it leaves no paragraph at
// all.
TEST_F(UndoTest, FirstKeystrokeInAnEmptyObject) {
  const struct {
    uint16_t code, vk;
    const char* text;
  } keys[] = {{'x', 0, "x"}, {8, 0, ""}, {NUQ_KEY_DELETE, 1, ""}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.code);
    make({});
    key_in(k.code, 0, k.vk);
    EXPECT_EQ(nuqv_tx_get_num_pars(tx_), 1);
    ASSERT_EQ(nuqv_tx_undo(tx_), 1);
    check_state();
    EXPECT_EQ(nuqv_tx_get_num_pars(tx_), 0);
    ASSERT_EQ(nuqv_tx_redo(tx_), 1);
    check_state();
    ASSERT_EQ(nuqv_tx_get_num_pars(tx_), 1);
    EXPECT_EQ(par_text(tx_, 0), k.text);
    expect_no_errors();
    nuqv_tx_destroy(tx_);
  }
}

// A paragraph whose layout the line table's size limit cuts short: the
// user's edits there happen with a report, and so do their undo and redo,
// which count as done (the text is whole), so undoing step by step goes on.
TEST_F(UndoTest, StepsInAParagraphAtTheLineTableLimitAreDone) {
  make({"b"});
  nuqv_tx_set_margin(tx_, 5);  // every character (10 pixels) a line of its own
  const std::string start(9000, 'a');
  EXPECT_EQ(nuqv_tx_set_par(tx_, 0, start.c_str()), 1);  // in, laid out only in part
  nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
  nuqs_error_clear();
  key_in('x');
  key_in(' ');
  key_in('y');  // a second step
  const std::string end = "x y" + start;
  ASSERT_EQ(par_text(tx_, 0), end);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx_, 0), 8176);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}, {TXE_TOO_LARGE, "vtxm"}, {TXE_TOO_LARGE, "vtxm"}});
  // Undo both steps, then redo them: each step is done, with the report.
  const std::pair<bool, const char*> steps[] = {
      {false, "x "}, {false, ""}, {true, "x "}, {true, "x y"}};
  for (auto [redo, text] : steps) {
    SCOPED_TRACE(std::string(redo ? "redo to " : "undo to ") + text);
    ASSERT_EQ(redo ? nuqv_tx_redo(tx_) : nuqv_tx_undo(tx_), 1);
    EXPECT_EQ(par_text(tx_, 0), text + start);
    expect_errors({{TXE_TOO_LARGE, "vtxm"}});
    EXPECT_EQ(fuzz_check_all(false), "");
    paint(win_);
    EXPECT_EQ(screen_fault(), "");
    if (!redo && !*text) {
      EXPECT_EQ(nuqv_tx_undo(tx_), 0) << "a step left to undo";
    }
  }
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
}

// Enter at the start of a paragraph (or over a selection reaching its start)
// puts a new, empty paragraph before it.  Undoing that puts the text back at
// the start of the long paragraph's own block rather than joining the long
// text into the new one's, and works for a paragraph at the size limit.
TEST_F(UndoTest, EnterAtTheStartOfAParagraphAtTheSizeLimitUndoes) {
  std::string big;
  while (big.size() < NUQV_TX_MAX_PAR_BYTES) big += "word ";
  big.resize(NUQV_TX_MAX_PAR_BYTES);
  for (uint16_t selected : {0, 7}) {
    SCOPED_TRACE("characters selected from the start: " + std::to_string(selected));
    make({"x", big});
    nuqv_tx_set_sel(tx_, 1, 0, 0, 1, 0, selected);
    const Snapshot start = snap();
    key_in(13);
    ASSERT_EQ(nuqv_tx_get_num_pars(tx_), 3);
    EXPECT_EQ(par_text(tx_, 1), "");
    EXPECT_EQ(par_text(tx_, 2), big.substr(selected));
    const Snapshot split = snap();
    check_state();
    ASSERT_EQ(nuqv_tx_undo(tx_), 1);
    EXPECT_EQ(snap(), start);
    check_state();
    ASSERT_EQ(nuqv_tx_redo(tx_), 1);
    EXPECT_EQ(snap(), split);
    check_state();
    expect_no_errors();
    nuqv_tx_destroy(tx_);
  }
}

// Every host change of the text or its layout ends the history.
TEST_F(UndoTest, HostChangesEndTheHistory) {
  struct Case {
    const char* name;
    std::function<void(uint32_t)> change;
  };
  const std::vector<Case> cases = {
      {"add_par", [](uint32_t tx) { nuqv_tx_add_par(tx, 0xFFFF, "more"); }},
      {"set_par", [](uint32_t tx) { nuqv_tx_set_par(tx, 0, "other"); }},
      {"rem_par", [](uint32_t tx) { nuqv_tx_rem_par(tx, 1); }},
      {"append", [](uint32_t tx) { nuqv_tx_append(tx, 0, "tail"); }},
      {"clear", [](uint32_t tx) { nuqv_tx_clear(tx); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make({"text", "second"});
    key_in('a');
    key_in(13);
    ASSERT_EQ(nuqv_tx_get_undo_state(tx_), 1);
    c.change(tx_);
    EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 0);
    EXPECT_EQ(nuqv_tx_undo(tx_), 0);
    // History stays on: the next edit is recorded again.
    key_in('b');
    EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
    expect_no_errors();
    nuqv_tx_destroy(tx_);
  }
}

// A re-layout changes no text: the history stays, every step is undone and
// redone with the text and the selection (by byte) as they were, and the
// typing run in progress ends there.
TEST_F(UndoTest, ReLayoutKeepsTheHistory) {
  struct Case {
    const char* name;
    std::function<void(uint32_t)> change;
  };
  const std::vector<Case> cases = {
      {"reset", [](uint32_t tx) { nuqv_tx_reset(tx); }},
      {"margin", [](uint32_t tx) { nuqv_tx_set_margin(tx, 50); }},
      {"tabstop", [](uint32_t tx) { nuqv_tx_set_tabstop(tx, 3); }},
      {"font", [](uint32_t tx) { nuqv_tx_set_font(tx, 0); }},
      {"wrap off", [](uint32_t tx) { nuqv_tx_set_attr(tx, 0); }},
      {"narrower, reset",
       [](uint32_t tx) {
         NuqRect r{0, 0, 190, 120};
         nuqv_tx_move(tx, &r);
         nuqv_tx_reset(tx);
       }},
  };
  const std::string words = "words that wrap at the width of the object, some of them";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make({words, "second"});
    nuqv_tx_set_sel(tx_, 0, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF);
    key_in('a');
    key_in(13);
    key_in('x');
    key_in('y');
    ASSERT_EQ(nuqv_tx_get_undo_state(tx_), 1);
    c.change(tx_);
    EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
    // The caret put back where the run ended: a new run, not the old one.
    nuqv_tx_set_sel(tx_, 1, 0, 2, 1, 0, 2);
    key_in('z');
    ASSERT_EQ(nuqv_tx_undo(tx_), 1);
    EXPECT_EQ(par_text(tx_, 1), "xy");
    check_state();
    ASSERT_EQ(nuqv_tx_undo(tx_), 1);
    EXPECT_EQ(par_text(tx_, 1), "");
    check_state();
    ASSERT_EQ(nuqv_tx_undo(tx_), 1);
    ASSERT_EQ(nuqv_tx_undo(tx_), 1);
    EXPECT_EQ(snap().texts, (std::vector<std::string>{words, "second"}));
    TXPosition anchor, active;
    ends(tx_, &anchor, &active);  // the caret at the end of the first paragraph, as it was
    EXPECT_EQ(anchor.par, 0);
    EXPECT_EQ(active.par, 0);
    EXPECT_EQ(active.line + 1, nuqv_tx_get_num_par_lines(tx_, 0));
    EXPECT_EQ(active.col, nuqv_tx_get_num_chars(tx_, 0, active.line));
    EXPECT_EQ(nuqv_tx_undo(tx_), 0);
    check_state();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(nuqv_tx_redo(tx_), 1);
    EXPECT_EQ(snap().texts, (std::vector<std::string>{words + "a", "xyz", "second"}));
    check_state();
    expect_no_errors();
    nuqv_tx_destroy(tx_);
  }
}

// Settings that leave the text and its layout alone keep the history.
TEST_F(UndoTest, OtherSettingsKeepTheHistory) {
  make({"text"});
  key_in('a');
  nuqv_tx_set_colors(tx_, 0x07000000, 0x07000000, 0x0BFFFFFF);
  nuqv_tx_set_data(tx_, 5);
  nuqv_tx_scroll_vert(tx_, 1);
  nuqv_tx_set_sel(tx_, 0, 0, 2, 0, 0, 2);
  EXPECT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(par_text(tx_, 0), "text");
  expect_no_errors();
}

// A new edit after an undo drops the redo steps.
TEST_F(UndoTest, NewEditDropsRedo) {
  make({""});
  key_in('a');
  key_in(13);
  key_in('b');
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 3);
  key_in('c');
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
  EXPECT_EQ(nuqv_tx_redo(tx_), 0);
  EXPECT_EQ(par_text(tx_, 0), "ac");
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(par_text(tx_, 0), "a");
  expect_no_errors();
}

// The bound: old steps go to make room, the most recent step stays whatever
// its size (alone when it is larger than the bound), and lowering the bound
// keeps the newest steps.
TEST_F(UndoTest, BoundDropsOldestSteps) {
  make({""});
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 400), 1);
  for (int i = 0; i < 40; ++i) key_in(13);  // 40 steps of some 80 bytes
  int undos = 0;
  while (nuqv_tx_undo(tx_) == 1) ++undos;
  EXPECT_GT(undos, 0);
  EXPECT_LT(undos, 40);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx_), static_cast<uint16_t>(41 - undos));
  check_state();

  nuqs_clipboard_set(std::string(600, 'p').c_str(), -1);
  key_in(13);
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
  const uint16_t pars = nuqv_tx_get_num_pars(tx_);
  menu(win_, TXM_PASTE);  // its step alone is larger than 400 bytes: it stays, alone
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx_), pars);
  EXPECT_EQ(par_text(tx_, static_cast<uint16_t>(pars - 1)), "");
  EXPECT_EQ(nuqv_tx_undo(tx_), 0);
  ASSERT_EQ(nuqv_tx_redo(tx_), 1);
  EXPECT_EQ(par_text(tx_, static_cast<uint16_t>(pars - 1)), std::string(600, 'p'));
  check_state();
  key_in('q');  // a newer step: the large one goes
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(nuqv_tx_undo(tx_), 0);

  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 100000), 1);
  for (int i = 0; i < 10; ++i) key_in(13);
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 250), 1);
  undos = 0;
  while (nuqv_tx_undo(tx_) == 1) ++undos;
  EXPECT_GT(undos, 0);
  EXPECT_LT(undos, 10);
  // With steps undone, a bound lowered below them keeps the nearest redo
  // step and drops the farthest.
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 1), 1);
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 2);
  const uint16_t before = nuqv_tx_get_num_pars(tx_);
  EXPECT_EQ(nuqv_tx_redo(tx_), 1);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx_), before + 1);
  EXPECT_EQ(nuqv_tx_redo(tx_), 0);
  EXPECT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(nuqv_tx_undo(tx_), 0);
  check_state();
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 0), 1);  // off: nothing left, nothing recorded
  key_in('z');
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 0);
  EXPECT_EQ(nuqv_tx_undo(tx_), 0);
  expect_no_errors();
}

// Everything selected and deleted, in a text larger than the bound: the one
// step that matters most is kept, and its block given back once it goes.
TEST_F(UndoTest, DeletingEverythingLargerThanTheBoundIsUndone) {
  std::vector<std::string> pars;
  for (int i = 0; i < 200; ++i) pars.push_back("paragraph " + std::to_string(i) + " of text");
  make(pars);
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 1024), 1);
  key_in('a');
  nuqv_tx_set_sel(tx_, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
  key_in(NUQ_KEY_DELETE, 0, 1);  // more than 4 KB at once
  ASSERT_EQ(nuqv_tx_get_num_pars(tx_), 1);
  EXPECT_EQ(par_text(tx_, 0), "");
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  pars[0] = "a" + pars[0];
  EXPECT_EQ(snap().texts, pars);
  EXPECT_EQ(nuqv_tx_undo(tx_), 0);  // the older step went to make room
  check_state();
  ASSERT_EQ(nuqv_tx_redo(tx_), 1);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx_), 1);
  key_in('b');
  EXPECT_LT(history_bytes(tx_), 2048u) << "the large step's space is still held";
  expect_no_errors();
}

// The save point: the undo state tells when the text is back as it was
// marked, through undo and redo, and stops telling once the way back is gone.
TEST_F(UndoTest, SavePoint) {
  constexpr uint16_t kSaved = 4;
  auto saved = [this] { return (nuqv_tx_get_undo_state(tx_) & kSaved) != 0; };
  make({"text"});
  EXPECT_FALSE(saved());
  ASSERT_EQ(nuqv_tx_mark_undo_saved(tx_), 1);
  EXPECT_TRUE(saved());
  key_in('a');
  key_in('b');
  EXPECT_FALSE(saved());
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_TRUE(saved());
  ASSERT_EQ(nuqv_tx_redo(tx_), 1);
  EXPECT_FALSE(saved());
  nuqv_tx_mark_undo_saved(tx_);
  EXPECT_TRUE(saved());
  key_in('c');  // a step of its own after the mark, not the run's end
  EXPECT_FALSE(saved());
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_TRUE(saved());
  EXPECT_EQ(par_text(tx_, 0), "abtext");
  nuqv_tx_reset(tx_);  // a re-layout keeps it
  EXPECT_TRUE(saved());
  // Undone past the mark, then a new edit: the redo steps and the save
  // point among them go.
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_FALSE(saved());
  key_in('z');
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_FALSE(saved());
  EXPECT_EQ(nuqv_tx_redo(tx_), 1);
  EXPECT_FALSE(saved());
  // A host change of the text ends it with the history.
  nuqv_tx_mark_undo_saved(tx_);
  nuqv_tx_set_par(tx_, 0, "other");
  EXPECT_FALSE(saved());
  // Steps dropped by the bound take the way back with them.
  nuqv_tx_mark_undo_saved(tx_);
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 400), 1);
  for (int i = 0; i < 20; ++i) key_in(13);
  while (nuqv_tx_undo(tx_) == 1) EXPECT_FALSE(saved());
  EXPECT_EQ(nuqv_tx_mark_undo_saved(0x7FFF), 0);
  nuqs_error_clear();
  check_state();
}

// Off by default: no step is recorded and no block is spent.
TEST_F(UndoTest, OffByDefault) {
  tx_ = make_tx(win_, NuqRect{0, 0, 190, 290}, TXA_WORD_WRAP, {"text"});
  nuqk_scr_set_focus_vobj(win_);
  int blocks = nuqs_gmem_live();
  key_in('a');
  EXPECT_EQ(nuqs_gmem_live(), blocks);
  key_in(13);
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 0);
  EXPECT_EQ(nuqv_tx_undo(tx_), 0);
  EXPECT_EQ(nuqv_tx_redo(tx_), 0);
  expect_no_errors();
}

// The character limit refuses a step that would put characters beyond it and
// keeps the step; a read-only object refuses every step; invalid handles give
// 0 and are reported as the other exports report them.
TEST_F(UndoTest, RefusalsAndBadHandles) {
  make({"abc"});
  nuqv_tx_set_sel(tx_, 0, 0, 3, 0, 0, 3);
  key_in(8);
  key_in(8);
  ASSERT_EQ(par_text(tx_, 0), "a");
  nuqv_tx_set_limit(tx_, 1);
  EXPECT_EQ(nuqv_tx_undo(tx_), 0) << "undo put characters beyond the limit";
  EXPECT_EQ(par_text(tx_, 0), "a");
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 1);
  nuqv_tx_set_limit(tx_, 2);
  EXPECT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(par_text(tx_, 0), "ab");
  nuqv_tx_set_limit(tx_, 0);
  EXPECT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_EQ(par_text(tx_, 0), "abc");
  check_state();
  nuqv_tx_destroy(tx_);

  // Making an object read-only lays it out again, which ends its history;
  // a read-only object records nothing and undoes nothing.
  make({"abc"}, TXA_WORD_WRAP | TXA_READ_ONLY);
  key_in('x');
  menu(win_, TXM_CLEAR);
  EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 0);
  EXPECT_EQ(nuqv_tx_undo(tx_), 0);
  EXPECT_EQ(par_text(tx_, 0), "abc");
  expect_no_errors();

  nuqv_tx_get_num_lines(999);
  const std::vector<ExpectedError> bad = errors();
  ASSERT_FALSE(bad.empty());
  nuqs_error_clear();
  EXPECT_EQ(nuqv_tx_set_undo_limit(999, 100), 0);
  EXPECT_EQ(nuqv_tx_undo(999), 0);
  EXPECT_EQ(nuqv_tx_redo(999), 0);
  EXPECT_EQ(nuqv_tx_get_undo_state(999), 0);
  EXPECT_EQ(errors().size(), 4 * bad.size());
  for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_INTERNAL);
  nuqs_error_clear();
}

// Undo tells the host what a user edit tells it: the scroll callback hears of
// the new line count, and the edit menu follows the restored selection.
TEST_F(UndoTest, NotifiesAsAUserEdit) {
  static int counts = 0;
  static uint16_t last_count = 0;
  make({"one", "two"});
  nuqv_tx_set_scroll_callback(tx_, [](uint32_t, uint16_t, uint16_t count, uint16_t) {
    if (count != 0xFFFF) {
      ++counts;
      last_count = count;
    }
  });
  nuqv_tx_set_sel(tx_, 0, 0, 1, 1, 0, 1);
  menu(win_, TXM_CUT);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx_), 1);
  EXPECT_EQ(nuqs_menu_item(win_, TXM_CUT), 0);
  counts = 0;
  ASSERT_EQ(nuqv_tx_undo(tx_), 1);
  EXPECT_GT(counts, 0);
  EXPECT_EQ(last_count, 2);
  EXPECT_EQ(nuqs_menu_item(win_, TXM_CUT), 1) << "the menu does not follow the restored selection";
  check_state();
  expect_no_errors();
}

// Out of memory at each allocation in turn.  While edits are recorded: an
// edit that reports nothing has happened exactly as without the fault
// (the script leaves out Cut and Copy, whose clipboard buffer fails silently) (a
// failure of the history itself is silent and only empties it), and what the
// history kept still undoes and redoes cleanly.  During an undo or a redo:
// the text is as before the call or as after it, the call gives 0 exactly when
// it reported running out, and the history follows the text.
TEST_F(UndoTest, OutOfMemory) {
  auto script = [this] {
    for (char ch : std::string("ab cd")) key_in(static_cast<uint8_t>(ch));
    key_in(13);
    key_in(8);
    nuqv_tx_set_sel(tx_, 0, 0, 1, 1, 0, 2);
    menu(win_, TXM_CLEAR);
    menu(win_, TXM_PASTE);
    menu(win_, TXM_PASTE);
  };
  const std::vector<std::string> start{"first words here that wrap", "second"};
  nuqs_clipboard_set("x\r\ny", -1);
  make(start);
  script();
  const std::vector<std::string> done = snap().texts;
  nuqv_tx_destroy(tx_);

  int fired_count = 0;
  for (int n = 1; n < 200; ++n) {
    SCOPED_TRACE("recording, allocation " + std::to_string(n));
    nuqs_clipboard_set("x\r\ny", -1);
    make(start);
    nuqs_fail_alloc(n);
    script();
    bool fired = nuqs_fail_fired() != 0;
    nuqs_fail_alloc(0);
    bool reported = !errors().empty();
    for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_NO_MEMORY);
    nuqs_error_clear();
    if (!reported) {
      EXPECT_EQ(snap().texts, done);
    }
    check_state();
    const std::vector<std::string> end = snap().texts;
    while (nuqv_tx_undo(tx_) == 1) check_state();
    while (nuqv_tx_redo(tx_) == 1) check_state();
    EXPECT_EQ(snap().texts, end);
    expect_no_errors();
    nuqv_tx_destroy(tx_);
    if (!fired) break;
    ++fired_count;
  }
  EXPECT_GT(fired_count, 0);

  // The last step of `run` undone and redone, with allocation n failing.
  // Enter over a selection reaching a paragraph's start is undone by putting
  // the text back into the long paragraph's block, not by a join: a path of
  // its own.
  auto enter_at_start = [this] {
    // Longer than the new paragraph's block holds: the undo keeps the
    // paragraph's own block.
    nuqv_tx_set_par(tx_, 1, std::string(100, 's').c_str());
    nuqv_tx_set_sel(tx_, 1, 0, 0, 1, 0, 3);
    key_in(13);
  };
  for (const std::function<void()>& run :
       {std::function<void()>(script), std::function<void()>(enter_at_start)}) {
    make(start);
    run();
    const std::vector<std::string> after_step = snap().texts;
    ASSERT_EQ(nuqv_tx_undo(tx_), 1);
    const std::vector<std::string> before_step = snap().texts;
    nuqv_tx_destroy(tx_);
    for (uint16_t redo : {0, 1}) {
      fired_count = 0;
      for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE(std::string(redo ? "redo" : "undo") + ", allocation " + std::to_string(n));
        nuqs_clipboard_set("x\r\ny", -1);
        make(start);
        run();
        if (redo) {
          ASSERT_EQ(nuqv_tx_undo(tx_), 1);
        }
        const std::vector<std::string> before = snap().texts;
        const std::vector<std::string> want = redo ? after_step : before_step;
        nuqs_error_clear();
        nuqs_fail_alloc(n);
        uint16_t r = redo ? nuqv_tx_redo(tx_) : nuqv_tx_undo(tx_);
        bool fired = nuqs_fail_fired() != 0;
        nuqs_fail_alloc(0);
        bool reported = !errors().empty();
        for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_NO_MEMORY);
        nuqs_error_clear();
        EXPECT_EQ(r == 0, reported);
        const std::vector<std::string> now = snap().texts;
        EXPECT_TRUE(now == before || now == want) << "half done";
        EXPECT_EQ(fuzz_check_all(!fired), "");
        if (now == before) {  // not done: the step is still there to do
          EXPECT_EQ(redo ? nuqv_tx_redo(tx_) : nuqv_tx_undo(tx_), 1);
          EXPECT_EQ(snap().texts, want);
        } else {  // done: it can be taken back
          EXPECT_EQ(redo ? nuqv_tx_undo(tx_) : nuqv_tx_redo(tx_), 1);
          EXPECT_EQ(snap().texts, before);
        }
        nuqv_tx_reset(tx_);
        check_state();
        expect_no_errors();
        nuqv_tx_destroy(tx_);
        if (!fired) break;
        ++fired_count;
      }
      EXPECT_GT(fired_count, 0) << "the replay never reached an allocation";
    }
  }
}

// The paths of a step larger than the bound: recorded beyond the bound, kept
// alone, then dropped for a newer one and its space given back, with
// allocation n failing; a re-layout in between keeps what was recorded.
TEST_F(UndoTest, OutOfMemoryOverTheBound) {
  auto script = [this] {
    key_in('a');
    menu(win_, TXM_PASTE);
    nuqv_tx_reset(tx_);
    nuqv_tx_set_sel(tx_, 0, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF);
    key_in('b');
    key_in(13);
  };
  const std::string big(700, 'p');
  nuqs_clipboard_set(big.c_str(), -1);
  make({"text"});
  ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 300), 1);
  script();
  const std::vector<std::string> done = snap().texts;
  ASSERT_EQ(done, (std::vector<std::string>{"a" + big + "textb", ""}));
  nuqv_tx_destroy(tx_);
  int fired_count = 0;
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    make({"text"});
    ASSERT_EQ(nuqv_tx_set_undo_limit(tx_, 300), 1);
    nuqs_fail_alloc(n);
    script();
    bool fired = nuqs_fail_fired() != 0;
    nuqs_fail_alloc(0);
    for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_NO_MEMORY);
    const bool reported = !errors().empty();
    if (!reported) {
      EXPECT_EQ(snap().texts, done);
    }
    nuqs_error_clear();
    check_state();
    const std::vector<std::string> end = snap().texts;
    int undos = 0;
    while (nuqv_tx_undo(tx_) == 1) {
      ++undos;
      check_state();
    }
    if (!reported) {
      EXPECT_LE(undos, 2) << "the step over the bound was never dropped";
    }
    while (nuqv_tx_redo(tx_) == 1) check_state();
    EXPECT_EQ(snap().texts, end);
    expect_no_errors();
    nuqv_tx_destroy(tx_);
    if (!fired) break;
    ++fired_count;
  }
  EXPECT_GT(fired_count, 0);
}

// A host that types from inside an edit (from its scroll callback): its key
// waits until the edit is whole, so it is recorded as a step of its own
// after that edit, as if typed after it.  Undo takes back the key, then the
// edit; redo brings both back.  An undo asked for from inside an edit waits
// too: it takes back the edit that was running, not half of it.
TEST_F(UndoTest, EditInsideAnEditIsAStepOfItsOwnAfterIt) {
  static uint32_t win = 0;
  static uint32_t tx = 0;
  static int calls = 0;
  static bool undo = false;
  for (bool u : {false, true}) {
    SCOPED_TRACE(u ? "callback undoes" : "callback types");
    make({"text"});
    win = win_;
    tx = tx_;
    undo = u;
    calls = 0;
    key_in('a');
    const std::vector<std::string> typed = snap().texts;
    ASSERT_EQ(nuqv_tx_get_undo_state(tx_), 1);
    nuqv_tx_set_scroll_callback(tx_, [](uint32_t, uint16_t, uint16_t count, uint16_t) {
      if (count == 0xFFFF || calls++ > 0) return;  // the first change of the count
      if (undo) {
        EXPECT_EQ(nuqv_tx_undo(tx), 1);  // queued
      } else {
        NuqEvent ev = events::key('z');
        nuqk_win_dispatch_event(win, &ev);
      }
    });
    key_in(13);  // the new line count calls back
    nuqv_tx_set_scroll_callback(tx_, nullptr);
    check_state();
    if (u) {
      EXPECT_EQ(snap().texts, typed);
      EXPECT_EQ(nuqv_tx_get_undo_state(tx_), 3);
      ASSERT_EQ(nuqv_tx_redo(tx_), 1);
      EXPECT_EQ(snap().texts, (std::vector<std::string>{"a", "text"}));
    } else {
      EXPECT_EQ(snap().texts, (std::vector<std::string>{"a", "ztext"}));
      ASSERT_EQ(nuqv_tx_undo(tx_), 1);
      EXPECT_EQ(snap().texts, (std::vector<std::string>{"a", "text"}));
      ASSERT_EQ(nuqv_tx_undo(tx_), 1);
      EXPECT_EQ(snap().texts, typed);
      ASSERT_EQ(nuqv_tx_redo(tx_), 1);
      ASSERT_EQ(nuqv_tx_redo(tx_), 1);
      EXPECT_EQ(snap().texts, (std::vector<std::string>{"a", "ztext"}));
    }
    check_state();
    expect_no_errors();
    nuqv_tx_destroy(tx_);
  }
}

// Turning the history on can run out of memory itself: it then gives 0,
// reports, and the object has no history; otherwise it works.
TEST_F(UndoTest, TurningOnRunsOutOfMemory) {
  int fired_count = 0;
  for (int n = 1; n < 10; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    tx_ = make_tx(win_, NuqRect{0, 0, 190, 290}, TXA_WORD_WRAP, {"text"});
    nuqk_scr_set_focus_vobj(win_);
    nuqs_fail_alloc(n);
    uint16_t r = nuqv_tx_set_undo_limit(tx_, 1000);
    bool fired = nuqs_fail_fired() != 0;
    nuqs_fail_alloc(0);
    EXPECT_EQ(r, fired ? 0 : 1);
    if (fired) expect_errors({{TXE_NO_MEMORY, "vtxm"}});
    key_in('a');
    EXPECT_EQ(nuqv_tx_get_undo_state(tx_), fired ? 0 : 1);
    expect_no_errors();
    nuqv_tx_destroy(tx_);
    if (!fired) break;
    ++fired_count;
  }
  EXPECT_GT(fired_count, 0);
}

// Line wrapping: where lines break (words, forced breaks, spaces and tabs at
// line ends, multibyte and malformed text), word wrap off, re-wrapping after
// edits (only the changed lines redrawn, lines below moved), table growth and
// its limit, and allocation failures half way.
#include <random>

#include "screen_check.h"
#include "text_fixture.h"

namespace {

class TextWrap : public TextTest {
 protected:
  // 500 random insertions and deletions in two paragraphs wrapped at
  // `margin`, each followed by a check of the texts and the layout.
  void random_edits(int32_t margin, uint32_t seed);
};

struct WrapCase {
  const char* name;
  std::string text;
  std::vector<uint32_t> starts;
};

TEST_F(TextWrap, BreaksWhereTheFirstFitModelDoes) {
  // W = 100, every character 10 pixels, tab stops every 80 pixels; '#' is 150.
  const std::vector<WrapCase> cases = {
      {"empty", "", {0}},
      {"three words break after the second and its space", "abc def ghi", {0, 8}},
      {"one long word is cut into 10, 10 and 5", std::string(25, 'a'), {0, 10, 20}},
      {"a word exactly W wide fits", "aaaaaaaaaa bb", {0, 11}},
      {"one character wider than W takes a line of its own", "##a", {0, 1, 2}},
      {"the spaces after a forced whole word end its line", "#  ab", {0, 3}},
      {"trailing spaces never make a line", "abc" + std::string(30, ' '), {0}},
      {"only spaces: one line", std::string(40, ' '), {0}},
      {"spaces past W end the line they follow", "aaaa" + std::string(20, ' ') + "bb", {0, 24}},
      {"leading spaces stay on the first line", std::string(15, ' ') + "abc", {0, 15}},
      {"a tab is a break character", "ab\tcd\tef", {0, 6}},
      {"tabs run past W at the end of a line", "abcdefgh\t\t\tij", {0, 11}},
      {"punctuation and hyphens belong to words", "aaaa-bbbb-cccc", {0, 10}},
      {"multibyte characters count as one each",
       "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9",
       {0, 14}},
      {"a long multibyte word breaks on characters", std::string(12, '\0'), {}},
      {"lone continuation bytes are one character each", std::string(25, '\x80'), {0, 10, 20}},
      {"bytes F8 to FF are one character each",
       "\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF\xF8\xF9\xFA\xFB",
       {0, 10}},
      {"a truncated sequence before a space", "aaaa\xE2\x82 bbbbb", {0, 7}},
  };
  set_width('#', 150);
  for (WrapCase c : cases) {
    SCOPED_TRACE(c.name);
    if (c.starts.empty()) {  // twelve 3-byte characters: 10 on the first line
      c.text.clear();
      for (int i = 0; i < 12; ++i) c.text += "\xE2\x82\xAC";
      c.starts = {0, 30};
    }
    uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {c.text});
    EXPECT_EQ(starts(tx, 0), c.starts);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), c.starts.size());
    EXPECT_EQ(par_text(tx, 0), c.text);
    validate(tx);
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(TextWrap, TabStopsAndWidthSettingsReLayoutEveryParagraph) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"ab\tcd\tef", "aaaa\t\t\t\tbbbb"});
  EXPECT_EQ(starts(tx, 1), (std::vector<uint32_t>{0, 8}));
  // Tab stop 0: tabs take no width, nothing is divided by zero.
  nuqv_tx_set_tabstop(tx, 0);
  EXPECT_EQ(starts(tx, 0), (std::vector<uint32_t>{0}));
  EXPECT_EQ(starts(tx, 1), (std::vector<uint32_t>{0}));
  validate(tx);
  nuqv_tx_set_tabstop(tx, 1);  // stops every 10 pixels
  validate(tx);
  nuqv_tx_set_margin(tx, 40);
  EXPECT_EQ(starts(tx, 0), (std::vector<uint32_t>{0, 3, 6}));
  validate(tx);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 3 + nuqv_tx_get_num_par_lines(tx, 1));
  expect_no_errors();
}

TEST_F(TextWrap, WordWrapOffMakesEveryParagraphOneLine) {
  std::string longer(300, 'x');
  uint32_t tx = make_tx(0, 100, {longer, "abc def ghi", ""});
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, i), 1);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 3);
  nuqv_tx_set_attr(tx, TXA_WORD_WRAP);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 30);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 33);
  validate(tx);
  nuqv_tx_set_attr(tx, 0);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), nuqv_tx_get_num_pars(tx));
  validate(tx);
  EXPECT_EQ(par_text(tx, 0), longer);
}

TEST_F(TextWrap, TablesOfMoreThanSixteenLinesGrowUnderANewHandle) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"seed"});
  TXRecord* rec = lock(tx);
  TXParagraph* p = vtxm_open_par(rec->pars[0].block);
  uint32_t table = p->line_starts;
  vtxm_close_par(rec->pars[0].block, p);
  unlock_and_end_drawing(tx);
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i % 10) + " ";
  ASSERT_EQ(nuqv_tx_set_par(tx, 0, words.c_str()), 1);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 40);  // "wordN " twice is 120 > 100
  rec = lock(tx);
  p = vtxm_open_par(rec->pars[0].block);
  EXPECT_NE(p->line_starts, table);
  EXPECT_GE(p->line_cap, 40);
  vtxm_close_par(rec->pars[0].block, p);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(nuqv_gmem_get_size(table), 0u) << "the old table is freed";
  validate(tx);
  EXPECT_EQ(par_text(tx, 0), words);
  expect_no_errors();
}

TEST_F(TextWrap, ATableThatWouldReach32767BytesStopsWithTheLinesFound) {
  // Margin 5: every character (10 pixels) is a line of its own.
  uint32_t tx = make_tx(TXA_WORD_WRAP, 5);
  std::string text(9000, 'a');
  EXPECT_EQ(nuqv_tx_add_par(tx, 0, text.c_str()), 1);  // in, laid out only in part
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 1);
  uint16_t lines = nuqv_tx_get_num_par_lines(tx, 0);
  // A new table has 16 entries and every growth adds the entry needed and 16
  // more: 16 + 480 * 17 = 8176 entries; the next growth (8193 entries, 32772
  // bytes) would pass the limit, so the slack is never trimmed to squeeze in
  // more lines.
  EXPECT_EQ(lines, 8176);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), lines);
  EXPECT_EQ(par_text(tx, 0), text) << "the last line runs to the end of the text";
  validate(tx, false);
  // The paragraph still edits; a shorter text fits again.
  EXPECT_EQ(nuqv_tx_set_par(tx, 0, "abc"), 1);
  validate(tx);
}

TEST_F(TextWrap, TypingRedrawsItsLineOrMovesTheLinesBelow) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 98, {"aaaa bbbb cc dd", "zz"});
  ASSERT_EQ(starts(tx, 0), (std::vector<uint32_t>{0, 10}));
  nuqs_draw_log_clear(win_);
  TXRecord* rec = lock(tx);
  TXPosition at{0, 1, 5, 0};
  ASSERT_EQ(vtxm_insert_chars(rec, "e", 1, &at, rec->pars[0].block), TXRc::kOk);
  EXPECT_EQ(at.line, 1);
  EXPECT_EQ(at.col, 6);
  EXPECT_EQ(at.x, 60);
  unlock_and_end_drawing(tx);
  int texts_drawn = 0, moves = 0;
  for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
    NuqsDrawOp d{};
    nuqs_draw_log_get(win_, i, &d);
    texts_drawn += d.op == NUQS_OP_TEXT;
    moves += d.op == NUQS_OP_SCROLL;
  }
  EXPECT_EQ(moves, 0) << "the line count did not change";
  EXPECT_GE(texts_drawn, 1);
  validate(tx);

  nuqs_draw_log_clear(win_);
  rec = lock(tx);
  at = TXPosition{0, 0, 0, 0};
  ASSERT_EQ(vtxm_insert_chars(rec, "x", 1, &at, rec->pars[0].block), TXRc::kOk);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(starts(tx, 0), (std::vector<uint32_t>{0, 6, 14}));  // "xaaaa " "bbbb cc " "dde"
  moves = 0;
  for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
    NuqsDrawOp d{};
    nuqs_draw_log_get(win_, i, &d);
    moves += d.op == NUQS_OP_SCROLL;
  }
  EXPECT_EQ(moves, 1) << "the lines below move down by one";
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 4);
  validate(tx);
}

TEST_F(TextWrap, SelectionEndsInLinesThatNoLongerExistMoveToTheLastLine) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abc def ghi jkl mno"});
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 3);
  TXRecord* rec = lock(tx);
  rec->sel_start = TXPosition{0, 2, 3, 30};
  rec->sel_end = TXPosition{0, 1, 7, 70};
  ASSERT_EQ(vtxm_delete_chars(rec, 0, 0, 3, 0, 19), TXRc::kOk);  // leaves "abc"
  unlock_and_end_drawing(tx);
  // Deletion puts both ends at the deletion point.
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
  EXPECT_EQ(std::vector<int>({p1, l1, c1, p2, l2, c2}), std::vector<int>({0, 0, 3, 0, 0, 3}));

  // A wrap alone clamps: an end past the last line goes to its end.
  ASSERT_EQ(nuqv_tx_set_par(tx, 0, "abc def ghi jkl mno"), 1);
  rec = lock(tx);
  rec->sel_start = TXPosition{0, 2, 2, 20};
  rec->sel_end = TXPosition{0, 1, 9, 90};
  TXParagraph* p = vtxm_open_par(rec->pars[0].block);
  p->len = 7;  // cut the text to "abc def" behind the store's back, then re-wrap
  tx_par_text(p)[7] = 0;
  vtxm_close_par(rec->pars[0].block, p);
  uint32_t block = rec->pars[0].block;
  ASSERT_EQ(vtxm_wrap_par(rec, 0, &block, 0), TXRc::kOk);
  EXPECT_EQ(rec->sel_start.line, 0);
  EXPECT_EQ(rec->sel_start.col, 7);
  EXPECT_EQ(rec->sel_start.x, 70);
  EXPECT_EQ(rec->sel_end.line, 0);
  EXPECT_EQ(rec->sel_end.col, 7);
  unlock_and_end_drawing(tx);
  validate(tx);
}

// Random edits anywhere in long paragraphs keep every table equal to the
// first-fit layout: this is what proves that re-wrapping only from the edit
// and reusing the unchanged lines after it gives the layout of a full wrap.
TEST_F(TextWrap, RandomEditsKeepTheFirstFitLayout) {
  for (int32_t margin : {100, 37, 260}) {
    SCOPED_TRACE("margin " + std::to_string(margin));
    random_edits(margin, static_cast<uint32_t>(margin) * 7 + 1);
    if (HasFailure()) return;
  }
}

void TextWrap::random_edits(int32_t margin, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::vector<std::string> pieces = {
      "a", "bb", "ccc ", " ",    "\t",      "dddddddddddddddd", "\xC3\xA9", "\xE2\x82\xAC",
      "W", "  ", "xyz ", "\x80", "\xE2\x82"};
  set_width('W', 150);
  set_width('i', 3);
  uint32_t tx = make_tx(TXA_WORD_WRAP, margin, {"", ""});
  std::vector<std::string> model = {"", ""};
  for (int step = 0; step < 500; ++step) {
    uint16_t par = static_cast<uint16_t>(rng() % 2);
    TXRecord* rec = lock(tx);
    uint32_t count = rec->pars[par].line_count;
    uint32_t block = rec->pars[par].block;
    TXParagraph* p = vtxm_open_par(block);
    uint32_t len = p->len;
    vtxm_close_par(block, p);
    uint32_t line = static_cast<uint32_t>(rng() % count);
    uint16_t col = static_cast<uint16_t>(rng() % (vtxm_num_line_chars(rec, par, line) + 1));
    if (rng() % 3 != 0 || len < 20) {
      std::string ins;
      for (int k = static_cast<int>(rng() % 4); k >= 0; --k) ins += pieces[rng() % pieces.size()];
      TXPosition at{par, static_cast<uint16_t>(line), col, 0};
      p = vtxm_open_par(block);
      uint32_t off = vtxm_position_offset(p, count, line, col);
      vtxm_close_par(block, p);
      ASSERT_EQ(vtxm_insert_chars(rec, ins.c_str(), static_cast<uint32_t>(ins.size()), &at, block),
                TXRc::kOk);
      model[par].insert(off, ins);
    } else {
      uint32_t l2 = line + static_cast<uint32_t>(rng() % 3);
      uint32_t c2 = rng() % 12;
      p = vtxm_open_par(block);
      uint32_t a = vtxm_position_offset(p, count, line, col);
      uint32_t b = vtxm_position_offset(p, count, l2, c2);
      vtxm_close_par(block, p);
      ASSERT_EQ(vtxm_delete_chars(rec, par, line, col, l2, c2), TXRc::kOk);
      if (b < a) std::swap(a, b);
      model[par].erase(a, b - a);
    }
    unlock_and_end_drawing(tx);
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_EQ(texts(tx), model);
    validate(tx);
    ASSERT_EQ(tx_screen_check(tx), "");
    if (HasFailure()) break;
  }
  expect_no_errors();
}

// Every allocation of an insertion that grows the text space and the line
// table fails in turn: the paragraph keeps valid lines and the old or the new
// text, num_lines stays the sum, nothing leaks, and the next edit works.
TEST_F(TextWrap, AllocationFailuresDuringAnEditLeaveSoundLines) {
  std::string base;
  for (int i = 0; i < 10; ++i) base += "abcd efgh ";
  std::string ins;
  for (int i = 0; i < 40; ++i) ins += "ij kl ";
  int failures = 0, half_done = 0;
  for (int n = 1; n < 30; ++n) {  // beyond the edit's allocations: nothing fails
    SCOPED_TRACE("allocation " + std::to_string(n));
    uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {base});
    nuqs_fail_alloc(n);
    TXRecord* rec = lock(tx);
    TXPosition at{0, 2, 3, 0};
    const TXRc r = vtxm_insert_chars(rec, ins.c_str(), static_cast<uint32_t>(ins.size()), &at,
                                     rec->pars[0].block);
    unlock_and_end_drawing(tx);
    nuqs_fail_alloc(0);
    std::string now = texts(tx)[0];
    std::string want = base;
    want.insert(23, ins);
    if (now == base) {
      EXPECT_EQ(r, TXRc::kNoMemory);
      validate(tx);  // nothing changed: the old layout
    } else {
      EXPECT_EQ(now, want);
      validate(tx, r == TXRc::kOk);
    }
    bool failed = !errors().empty();
    failures += failed;
    half_done += failed && now != base;
    nuqs_error_clear();
    EXPECT_EQ(nuqv_tx_append(tx, 0, " more"), 1);
    validate(tx);
    nuqv_tx_destroy(tx);
  }
  EXPECT_GE(failures, 2) << "the text space and the line table each failed once";
  EXPECT_GE(half_done, 1) << "a failure after the text changed";
}

// Frees the module's wrap scratch block so that the next wrap allocates it.
static void drop_scratch() {
  TXModuleState* s = vtx_state();
  if (s->wrap_scratch != 0) nuqv_gmem_free(s->wrap_scratch);
  s->wrap_scratch = 0;
}

TEST_F(TextWrap, ScratchAllocationFailureLeavesTheLinesAsTheyWere) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abc def ghi jkl"});
  ASSERT_EQ(starts(tx, 0), (std::vector<uint32_t>{0, 8}));
  // Insertion: the text change stays, the old lines (shifted) stay valid.
  drop_scratch();
  nuqs_fail_alloc(1);
  TXRecord* rec = lock(tx);
  TXPosition at{0, 0, 0, 0};
  EXPECT_EQ(vtxm_insert_chars(rec, "xxxxxxxx ", 9, &at, rec->pars[0].block), TXRc::kNoMemory);
  unlock_and_end_drawing(tx);
  nuqs_fail_alloc(0);
  expect_errors({{TXE_NO_MEMORY, "vtxm"}});
  EXPECT_EQ(texts(tx)[0], "xxxxxxxx abc def ghi jkl");
  EXPECT_EQ(starts(tx, 0), (std::vector<uint32_t>{0, 17}));
  validate(tx, false);
  // Deletion: the scratch is made before any byte goes, so nothing changes.
  drop_scratch();
  nuqs_fail_alloc(1);
  rec = lock(tx);
  EXPECT_EQ(vtxm_delete_chars(rec, 0, 0, 0, 1, 2), TXRc::kNoMemory);
  unlock_and_end_drawing(tx);
  nuqs_fail_alloc(0);
  expect_errors({{TXE_NO_MEMORY, "vtxm"}});
  EXPECT_EQ(texts(tx)[0], "xxxxxxxx abc def ghi jkl");
  validate(tx, false);
  // The next edit lays the paragraph out afresh.
  EXPECT_EQ(nuqv_tx_append(tx, 0, "!"), 1);
  validate(tx);
}

}  // namespace

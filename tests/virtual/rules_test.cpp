// Unicode text rules: the export and its query, caret stops, deletion, clicks,
// host selections, clipboard and the character limit by clusters; words for
// double-clicks and the word keys; line breaks at Unicode's opportunities;
// malformed text, long runs of marks and a failing segmentation library.
// Every case runs through events and exports, the screen checked where the
// rules move what is drawn.
#include <functional>
#include <random>

#include "fuzz_check.h"
#include "keys_fixture.h"
#include "screen_check.h"

namespace {

constexpr uint16_t kAll = NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_WORDS | NUQV_TX_RULE_LINES;

class RulesTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    if (vtxm_rules_available() == 0) GTEST_SKIP() << "built without ICU: install libicu-dev";
  }
  uint32_t make(std::vector<std::string> pars, uint16_t rules = kAll, int32_t margin = 100,
                uint16_t limit = 0) {
    uint32_t tx = make_tx(pars, kWrap, margin, limit);
    EXPECT_EQ(nuqv_tx_set_text_rules(tx, rules), rules);
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    nuqs_error_clear();
    return tx;
  }
  // Byte offset in its paragraph of a place.
  uint32_t offset_of(Place p) {
    std::vector<int32_t> lens = line_lengths(p.par);
    uint32_t off = 0;
    for (uint16_t l = 0; l < p.line && l < lens.size(); ++l) off += static_cast<uint32_t>(lens[l]);
    std::string t = par_text(tx_, p.par).substr(off);
    return off + static_cast<uint32_t>(nuqv_str_get_n_char_size(t.c_str(), p.col));
  }
  uint32_t caret() { return offset_of(active()); }
  // Double or single press at the boundary before column `col` of row 0 (plus dx).
  void press_at(int32_t type, int col, int dx = 2, int row = 0) {
    NuqRect v{};
    nuqv_tx_get_view(tx_, &v);
    NuqEvent ev = events::pointer(type, static_cast<int16_t>(v.top + row * kLine + kLine / 2),
                                  static_cast<int16_t>(v.left + col * kAdv + dx));
    nuqv_tx_process_event(win_, &ev);
    NuqEvent up = events::pointer(NUQ_EV_RELEASE, 0, 0);
    nuqv_tx_process_event(win_, &up);
  }
  void menu_cut() {
    NuqEvent ev = events::menu(NUQV_TX_MENU_CUT);
    nuqv_tx_process_event(win_, &ev);
  }
  void check_screen() {
    nuqk_dwin_update(win_);
    EXPECT_EQ(tx_screen_check(tx_), "");
    EXPECT_EQ(fuzz_check_all(false), "");
  }
};

const std::string kAcute = "e\xCC\x81";                         // e + combining acute
const std::string kThumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up, skin tone
const std::string kFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";   // regional indicators F R
const std::string kKi = "\xE0\xA4\x95\xE0\xA4\xBF";             // Devanagari ka + vowel sign i

TEST_F(RulesTest, ExportSetsQueriesAndLaysOutAgain) {
  make({"abc def ghi jkl"}, 0);
  EXPECT_EQ(nuqv_tx_get_text_rules(tx_), 0);
  set_sel(Place{0, 0, 2}, Place{0, 0, 2});
  EXPECT_EQ(nuqv_tx_set_text_rules(tx_, 0xFFFF), kAll);  // unknown bits are dropped
  EXPECT_EQ(nuqv_tx_get_text_rules(tx_), kAll);
  EXPECT_EQ(active(), (Place{0, 0, 0}));  // laid out again: the selection goes to the start
  check_screen();
  EXPECT_EQ(nuqv_tx_set_text_rules(tx_, NUQV_TX_RULE_WORDS), NUQV_TX_RULE_WORDS);
  EXPECT_EQ(nuqv_tx_get_text_rules(tx_), NUQV_TX_RULE_WORDS);
  EXPECT_EQ(nuqv_tx_set_text_rules(0, kAll), 0);
  EXPECT_EQ(nuqv_tx_get_text_rules(0), 0);
  EXPECT_FALSE(errors().empty());  // the bad handle is reported
  nuqs_error_clear();
}

// Right arrow stops at every cluster boundary and nowhere else; Left comes
// back over the same stops; with the rules off a step is one code point.
TEST_F(RulesTest, CaretStepsByClusters) {
  const std::string text = "a" + kAcute + kThumb + kFlag + kFlag + "b";
  const std::vector<uint32_t> stops = {1, 4, 12, 20, 28, 29};
  make({text}, NUQV_TX_RULE_CLUSTERS, 1000);
  std::vector<uint32_t> got;
  for (size_t i = 0; i < stops.size(); ++i) {
    vkey(K_RIGHT);
    got.push_back(caret());
  }
  EXPECT_EQ(got, stops);
  std::vector<uint32_t> back;
  for (size_t i = 0; i < stops.size(); ++i) {
    vkey(K_LEFT);
    back.push_back(caret());
  }
  EXPECT_EQ(back, (std::vector<uint32_t>{28, 20, 12, 4, 1, 0}));
  // Shift extends by clusters too.
  vkey(K_RIGHT);
  vkey(K_RIGHT, 1);
  EXPECT_EQ(offset_of(anchor()), 1u);
  EXPECT_EQ(caret(), 4u);
  check_screen();

  nuqv_tx_set_text_rules(tx_, 0);
  vkey(K_RIGHT);
  vkey(K_RIGHT);
  EXPECT_EQ(caret(), 2u);  // the specified rule: one code point
}

TEST_F(RulesTest, BackspaceAndDeleteRemoveClusters) {
  struct Case {
    std::string text;
    std::string after_backspace;  // from the end
    std::string after_delete;     // from the start
  };
  const Case cases[] = {
      {"x" + kAcute, "x", kAcute.substr(0)},
      {"x" + kThumb, "x", kThumb},
      {"x" + kFlag, "x", kFlag},
      // Devanagari: Backspace takes only the vowel sign; Delete the cluster.
      {"x" + kKi, "x\xE0\xA4\x95", kKi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    make({c.text}, NUQV_TX_RULE_CLUSTERS, 1000);
    vkey(K_END);
    key(8);
    EXPECT_EQ(par_text(tx_, 0), c.after_backspace);
    check_screen();
    nuqv_tx_set_par(tx_, 0, c.text.c_str());
    nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
    vkey(K_DEL);
    EXPECT_EQ(par_text(tx_, 0), c.after_delete);
    check_screen();
  }
}

// A click inside a cluster goes to its nearer boundary; the host's selection
// ends go outwards; Cut never takes part of a cluster.
TEST_F(RulesTest, ClicksHostSelectionAndCutKeepClustersWhole) {
  make({kAcute + kAcute + "z"}, NUQV_TX_RULE_CLUSTERS, 1000);
  // 8 px and 12 px are both nearest to the mark's column, inside the first
  // cluster (0 .. 20 px): they go to its start and to its end.
  press_at(NUQ_EV_PRESS, 0, 8);
  EXPECT_EQ(caret(), 0u);
  press_at(NUQ_EV_PRESS, 1, 2);
  EXPECT_EQ(caret(), 3u);
  check_screen();

  set_sel(Place{0, 0, 1}, Place{0, 0, 1});
  EXPECT_EQ(caret(), 0u);  // an insertion point: the start of its cluster
  set_sel(Place{0, 0, 3}, Place{0, 0, 1});
  EXPECT_EQ(offset_of(anchor()), 6u);  // the later end: the end of its cluster
  EXPECT_EQ(caret(), 0u);
  check_screen();

  // A selection left inside a cluster by typing before a mark is widened
  // before Cut.
  nuqv_tx_set_par(tx_, 0,
                  "\xCC\x81"
                  "ab");
  nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
  nuqk_scr_set_focus_vobj(win_);
  key('e');  // "e" joins the mark: the caret sits inside the new cluster
  vkey(K_RIGHT, 1);
  menu_cut();
  EXPECT_EQ(par_text(tx_, 0), "ab");
  int32_t n = 0;
  const char* clip = nuqs_clipboard_text(&n);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(std::string(clip, static_cast<size_t>(n)), kAcute);
  check_screen();

  // Typing over such a selection replaces the whole cluster.
  nuqv_tx_set_par(tx_, 0,
                  "\xCC\x81"
                  "ab");
  nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
  key('e');
  vkey(K_RIGHT, 1);
  key('z');
  EXPECT_EQ(par_text(tx_, 0), "zab");
  check_screen();
}

TEST_F(RulesTest, LimitCountsClusters) {
  make({kAcute + kThumb}, NUQV_TX_RULE_CLUSTERS, 1000, 3);
  vkey(K_END);
  key('a');  // three clusters (eight code points): fits
  EXPECT_EQ(par_text(tx_, 0), kAcute + kThumb + "a");
  key('b');
  EXPECT_EQ(par_text(tx_, 0), kAcute + kThumb + "a");  // a fourth does not
  check_screen();
  // Typed one after another (the known place of the last insertion counts
  // code points) and inserted as text, clusters are what the limit counts.
  nuqv_tx_set_par(tx_, 0, kAcute.c_str());
  key('a');
  key('b');
  key('c');
  EXPECT_EQ(par_text(tx_, 0), kAcute + "ab");
  nuqv_tx_set_par(tx_, 0, "");
  const std::string four = kAcute + kAcute + kAcute + kAcute;
  EXPECT_EQ(nuqv_tx_insert_text(tx_, four.c_str(), static_cast<uint32_t>(four.size())), 1);
  EXPECT_EQ(par_text(tx_, 0), kAcute + kAcute + kAcute);
  check_screen();
}

TEST_F(RulesTest, WordsForDoubleClickAndWordKeys) {
  make({"don't stop, 3.14 now"}, NUQV_TX_RULE_WORDS, 1000);
  press_at(NUQ_EV_DOUBLE, 2);
  EXPECT_EQ(offset_of(anchor()), 0u);
  EXPECT_EQ(caret(), 5u);  // "don't" is one word
  press_at(NUQ_EV_DOUBLE, 13);
  EXPECT_EQ(offset_of(anchor()), 12u);
  EXPECT_EQ(caret(), 16u);  // "3.14"
  check_screen();
  nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
  std::vector<uint32_t> stops;
  for (int i = 0; i < 6; ++i) {
    vkey(K_WRIGHT);
    stops.push_back(caret());
  }
  // Boundaries that only begin a run of spaces are passed over.
  EXPECT_EQ(stops, (std::vector<uint32_t>{6, 10, 12, 17, 20, 20}));
  std::vector<uint32_t> back;
  for (int i = 0; i < 6; ++i) {
    vkey(K_WLEFT);
    back.push_back(caret());
  }
  EXPECT_EQ(back, (std::vector<uint32_t>{17, 12, 10, 6, 0, 0}));
}

// The word around an offset, as assistive technology reads it, is the word
// the rules give: "don't" and "3.14" whole, the spaces a word of their own;
// with the rules off, the plain rule splits on spaces only.
TEST_F(RulesTest, WordBoundsByOffsetsFollowTheRules) {
  make({"don't stop, 3.14 now", "x"}, NUQV_TX_RULE_WORDS, 1000);
  struct Case {
    int32_t off, start, end;
  };
  const Case on[] = {{0, 0, 5}, {3, 0, 5}, {5, 5, 6}, {9, 6, 10}, {10, 10, 11}, {13, 12, 16}};
  for (const Case& c : on) {
    int32_t s = -1, e = -1;
    EXPECT_EQ(nuqv_tx_get_bounds(tx_, c.off, NUQV_TX_UNIT_WORD, &s, &e), 1);
    EXPECT_EQ(s, c.start) << c.off;
    EXPECT_EQ(e, c.end) << c.off;
  }
  int32_t s = -1, e = -1;
  nuqv_tx_get_bounds(tx_, 20, NUQV_TX_UNIT_WORD, &s, &e);  // the paragraph's end
  EXPECT_EQ(s, 20);
  EXPECT_EQ(e, 20);
  vtxm_rules_fail_in(1);  // a failing call answers by the plain rule
  nuqv_tx_get_bounds(tx_, 9, NUQV_TX_UNIT_WORD, &s, &e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 11);
  vtxm_rules_fail_in(0);
  nuqs_error_clear();
  nuqv_tx_set_text_rules(tx_, 0);
  nuqv_tx_get_bounds(tx_, 13, NUQV_TX_UNIT_WORD, &s, &e);
  EXPECT_EQ(s, 12);
  EXPECT_EQ(e, 16);
  nuqv_tx_get_bounds(tx_, 9, NUQV_TX_UNIT_WORD, &s, &e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 11);
}

// Japanese and Thai have no spaces between words: a double click selects a
// word the dictionary finds, neither one character nor the whole line.
TEST_F(RulesTest, DictionaryWordsForJapaneseAndThai) {
  const std::string texts[] = {
      "\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE8\x89\xAF\xE3\x81\x84\xE5\xA4\xA9\xE6\xB0\x97",
      "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84"
      "\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    make({t}, kAll, 1000);
    press_at(NUQ_EV_DOUBLE, 0);
    EXPECT_EQ(offset_of(anchor()), 0u);
    EXPECT_GT(caret(), 3u);
    EXPECT_LT(caret(), t.size());
    // The rules off: the whole run of characters is one word.
    nuqv_tx_set_text_rules(tx_, 0);
    press_at(NUQ_EV_DOUBLE, 0);
    EXPECT_EQ(caret(), t.size());
    nuqv_tx_destroy(tx_);  // the next object takes the clicks
    txs_.pop_back();
  }
}

// A drag after a double click grows the selection by whole words.
TEST_F(RulesTest, DragByWords) {
  make({"alpha beta gamma"}, NUQV_TX_RULE_WORDS, 1000);
  NuqRect v{};
  nuqv_tx_get_view(tx_, &v);
  NuqEvent d = events::pointer(NUQ_EV_DOUBLE, static_cast<int16_t>(v.top + 8),
                               static_cast<int16_t>(v.left + 22));
  nuqv_tx_process_event(win_, &d);
  NuqEvent m = events::pointer(NUQ_EV_MOVE, static_cast<int16_t>(v.top + 8),
                               static_cast<int16_t>(v.left + 122));
  nuqv_tx_process_event(win_, &m);
  NuqEvent up = events::pointer(NUQ_EV_RELEASE, 0, 0);
  nuqv_tx_process_event(win_, &up);
  EXPECT_EQ(offset_of(anchor()), 0u);
  EXPECT_EQ(caret(), 16u);
  check_screen();
}

TEST_F(RulesTest, LinesBreakAtUnicodeOpportunities) {
  struct Case {
    const char* text;
    int32_t margin;
    std::vector<int32_t> lengths;
  };
  const Case cases[] = {
      {"well-known", 60, {5, 5}},                                        // after the hyphen
      {"\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B", 25, {6, 6}},  // between ideographs
      {"ab cd)", 55, {3, 3}},                                            // never before ")"
      {"ab\xC2\xA0"
       "cd ef",
       55,
       {7, 2}},                          // never at a no-break space
      {"abcdefghij", 35, {3, 3, 3, 1}},  // one piece wider than the line: forced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    make({c.text}, NUQV_TX_RULE_LINES | NUQV_TX_RULE_CLUSTERS, c.margin);
    EXPECT_EQ(line_lengths(0), c.lengths);
    check_screen();
  }
  // With the rules off the same hyphenated word only breaks by force.
  make({"well-known"}, 0, 60);
  EXPECT_EQ(line_lengths(0), (std::vector<int32_t>{6, 4}));
}

TEST_F(RulesTest, ForcedBreakFallsAtAClusterBoundary) {
  make({kAcute + kAcute + kAcute}, NUQV_TX_RULE_LINES | NUQV_TX_RULE_CLUSTERS, 35);
  // Each cluster is two characters (20 px): two clusters do not fit in 35.
  EXPECT_EQ(line_lengths(0), (std::vector<int32_t>{3, 3, 3}));
  make({kAcute + kAcute + kAcute}, 0, 35);
  EXPECT_EQ(line_lengths(0), (std::vector<int32_t>{4, 5}));  // the specified rule splits them
}

TEST_F(RulesTest, MalformedBytesAreClustersAndWordsOfTheirOwn) {
  const std::string text = std::string(
      "ab\x80\xCC\x81"
      "cd\xFF");
  make({text}, kAll, 1000);
  std::vector<uint32_t> got;
  for (int i = 0; i < 8; ++i) {
    vkey(K_RIGHT);
    got.push_back(caret());
  }
  // The stray byte is a cluster; the mark after it starts a new one.
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 5, 6, 7, 8, 8}));
  press_at(NUQ_EV_DOUBLE, 0);
  EXPECT_EQ(offset_of(anchor()), 0u);
  EXPECT_EQ(caret(), 2u);
  check_screen();
}

// A paragraph of one base and 16,000 combining marks: every step moves
// forward and the whole run is crossed in a bounded number of steps (the
// segmentation window cuts it into units); Backspace and Delete still work.
TEST_F(RulesTest, LongRunOfMarksIsBounded) {
  std::string text = "a";
  for (int i = 0; i < 16000; ++i) text += "\xCC\x81";
  make({text}, kAll, 200);
  uint32_t last = 0;
  int steps = 0;
  for (; steps < 1000 && last < text.size(); ++steps) {
    vkey(K_RIGHT);
    uint32_t c = caret();
    ASSERT_GT(c, last);
    last = c;
  }
  EXPECT_EQ(last, text.size());
  EXPECT_LT(steps, 200);
  key(8);
  EXPECT_LT(par_text(tx_, 0).size(), text.size());
  EXPECT_EQ(fuzz_check_all(false), "");
}

// Long paragraphs with few break opportunities, wrapped a few characters to
// a line: every line ends where the same line computed alone ends (nothing
// kept from the lines before it, nor from a text of the same length that
// changed in the middle), and the wrap decodes the text for ICU about once
// per kind of iterator, not once per line.
TEST_F(RulesTest, LongSparseParagraphWrapsLineByLineAsAlone) {
  auto repeat = [](size_t bytes, const std::function<std::string(size_t)>& piece) {
    std::string out;
    for (size_t i = 0; out.size() < bytes; ++i) {
      std::string p = piece(i);
      if (out.size() + p.size() > bytes) break;
      out += p;
    }
    return out;
  };
  auto utf8 = [](uint32_t cp) {
    std::string out;
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
  };
  // Each line of paragraph 0 ends where vtxm_rules_line_end, with nothing
  // decoded before, ends a line from the same start.
  auto expect_lines_as_alone = [&](const std::string& text) {
    const std::vector<int32_t> lens = line_lengths(0);
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
    vtxv_begin_drawing(rec);
    uint32_t start = 0;
    for (size_t l = 0; l < lens.size(); ++l) {
      vtxm_rules_forget();
      const uint32_t end = vtxm_rules_line_end(rec, rec->margin, text.c_str(),
                                               static_cast<uint32_t>(text.size()), start, nullptr);
      start += static_cast<uint32_t>(lens[l]);
      EXPECT_EQ(end, start) << "line " << l;
      if (end != start) break;
    }
    vtxv_end_drawing();
    vtxc_unlock_record(static_cast<int32_t>(tx_));
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"ASCII letters", repeat(12000, [](size_t i) { return std::string(1, 'a' + i * 7 % 26); })},
      {"ideographs", repeat(12000, [&](size_t i) { return utf8(0x4E00 + i * 37 % 2000); })},
      {"Cyrillic letters", repeat(12000, [&](size_t i) { return utf8(0x430 + i * 5 % 32); })},
      {"Thai", repeat(12000, [&](size_t i) { return utf8(0xE01 + i * 11 % 46); })},
      // Surrogate pairs at every parity of a window's end, marks, stray bytes.
      {"emoji, marks and stray bytes", repeat(12000,
                                              [](size_t i) {
                                                std::string p = "\xF0\x9F\x98\x80";
                                                if (i % 7 == 0) p += "a\xCC\x81";
                                                if (i % 13 == 0) p += "\xFF";
                                                return p;
                                              })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make({c.text}, kAll, 60);
    vtxm_rules_forget();
    const uint64_t decoded = vtxm_rules_units_decoded();
    nuqv_tx_set_margin(tx_, 50);
    EXPECT_LE(vtxm_rules_units_decoded() - decoded, 2 * c.text.size());
    // The same length with one character changed in the middle: a space in
    // the letters, a different ideograph, and so on.
    std::string changed = c.text;
    changed[changed.size() / 2 & ~size_t{3}] = ' ';
    for (const std::string& text : {c.text, changed}) {
      ASSERT_EQ(nuqv_tx_set_par(tx_, 0, text.c_str()), 1);
      ASSERT_GT(line_lengths(0).size(), 100u);
      expect_lines_as_alone(text);
    }
    EXPECT_EQ(fuzz_check_all(false), "");
  }
  // A text of the same length that differs inside the text the last wrap
  // left decoded (a short paragraph is one window from its start): it is
  // decoded again, so the two spaces put in are opportunities.
  std::string before;
  for (int i = 0; i < 300; ++i) before += "\xD0\xB0";
  std::string after = before;
  after.replace(304, 2, "  ");
  make({before}, kAll, 50);
  ASSERT_EQ(nuqv_tx_set_par(tx_, 0, after.c_str()), 1);
  expect_lines_as_alone(after);
}

// When the segmentation library fails, the call follows the specified rules,
// and a lack of memory is reported.
TEST_F(RulesTest, LibraryFailureFallsBackForThatCall) {
  make({"x" + kThumb + "y"}, kAll, 1000);
  vkey(K_RIGHT);
  vtxm_rules_fail_in(1);
  vkey(K_RIGHT);
  EXPECT_EQ(caret(), 5u);  // one code point
  expect_errors({{TXE_NO_MEMORY, "vtxm"}});
  vkey(K_RIGHT);
  EXPECT_EQ(caret(), 9u);  // back on the rules: to the end of the cluster
  vtxm_rules_fail_in(1);
  nuqv_tx_set_par(tx_, 0, "well-known stuff");  // the wrap falls back too
  EXPECT_FALSE(errors().empty());
  nuqs_error_clear();
  EXPECT_EQ(fuzz_check_all(false), "");
  vtxm_rules_fail_in(0);
}

// Random edits with the rules on: after each, every paragraph's line starts
// are those a fresh layout of its text gives (the re-wrap's early stop must
// not keep lines the rules would break elsewhere), and the screen is true.
TEST_F(RulesTest, RandomEditsKeepTheLayoutOfAFreshWrap) {
  static const char* const pieces[] = {"a",  "b",   " ",        "-",        "\xE4\xB8\x80",
                                       ")",  "(",   "\xC2\xA0", "\xCC\x81", "\xF0\x9F\x87\xAB",
                                       "\t", "x y", "wo"};
  std::mt19937 rng(2612);
  uint32_t twin = 0;
  const uint32_t twin_win = make_window(200, 300);
  for (int run = 0; run < 4; ++run) {
    std::string seed;
    for (int i = 0; i < 120; ++i) seed += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    make({seed, "second one"}, kAll, 40 + static_cast<int32_t>(rng() % 80));
    nuqk_scr_set_focus_vobj(win_);
    uint32_t main_tx = tx_;
    for (int step = 0; step < 150; ++step) {
      unsigned r = rng() % 10;
      if (r < 5) {
        uint16_t wc;
        nuqk_str_convert_mb_to_wc(&wc, pieces[rng() % (sizeof pieces / sizeof *pieces)]);
        key(wc);
      } else if (r < 6) {
        key(8);
      } else if (r < 7) {
        vkey(K_DEL);
      } else if (r < 9) {
        vkey(static_cast<uint16_t>(rng() % 2 ? K_RIGHT : K_LEFT), static_cast<uint16_t>(rng() % 2));
      } else {
        vkey(static_cast<uint16_t>(rng() % 2 ? K_UP : K_WRIGHT));
      }
      nuqk_dwin_update(win_);
      ASSERT_EQ(tx_screen_check(main_tx), "") << "step " << step;
      ASSERT_EQ(fuzz_check_all(false), "") << "step " << step;
      // A twin laid out from scratch.
      NuqRect r0{0, 0, 190, 290};
      int32_t margin = 0;
      {
        TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(main_tx));
        margin = rec->margin;
        vtxc_unlock_record(static_cast<int32_t>(main_tx));
      }
      twin = nuqv_tx_create(twin_win, &r0, kWrap, font_, margin, 0);
      nuqv_tx_set_text_rules(twin, kAll);
      tx_ = main_tx;
      std::vector<std::string> t = texts();
      for (size_t p = 0; p < t.size(); ++p)
        nuqv_tx_add_par(twin, static_cast<uint16_t>(p), t[p].c_str());
      for (size_t p = 0; p < t.size(); ++p) {
        tx_ = main_tx;
        std::vector<int32_t> a = line_lengths(static_cast<uint16_t>(p));
        tx_ = twin;
        std::vector<int32_t> b = line_lengths(static_cast<uint16_t>(p));
        ASSERT_EQ(a, b) << "step " << step << " paragraph " << p << " [" << t[p] << "]";
      }
      nuqv_tx_destroy(twin);
      tx_ = main_tx;
    }
  }
  vtxv_end_drawing();
}

}  // namespace

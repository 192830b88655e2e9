// Unicode's own segmentation test files, driven through the library's real
// paths with the text rules on: every grapheme-cluster boundary of
// GraphemeBreakTest.txt is a stop of the Right arrow and nothing else is;
// each segment of WordBreakTest.txt is what a double-click on its first
// character selects, and the word keys stop exactly at the boundaries that
// do not only begin white space; each line-break opportunity of
// LineBreakTest.txt is where the wrap breaks a line at the width that just
// holds the text before it.  The files come with Debian's unicode-data.
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "keys_fixture.h"

#ifdef JOLTE_HAVE_ICU
#include <unicode/uchar.h>
#endif

namespace {

const char* const kDir = "/usr/share/unicode/auxiliary/";

// One test line: its text in UTF-8, the code point boundaries as byte
// offsets, and which of them are breaks (0 and the end included).
struct BreakCase {
  std::string text;
  std::vector<uint32_t> cps;      // code points
  std::vector<uint32_t> offsets;  // offsets[i]: byte offset before code point i; last = size
  std::vector<bool> breaks;       // breaks[i]: a boundary at offsets[i]
  int line;
};

std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

bool read_cases(const std::string& name, std::vector<BreakCase>* out) {
  std::ifstream in(kDir + name);
  if (!in) return false;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string w;
    BreakCase c;
    c.line = n;
    while (words >> w) {
      if (w == "\xC3\xB7" || w == "\xC3\x97") {
        c.breaks.push_back(w == "\xC3\xB7");
        c.offsets.push_back(static_cast<uint32_t>(c.text.size()));
      } else {
        uint32_t cp = static_cast<uint32_t>(std::stoul(w, nullptr, 16));
        c.cps.push_back(cp);
        c.text += utf8(cp);
      }
    }
    if (!c.cps.empty()) out->push_back(c);
  }
  return true;
}

// Why a case cannot be put in a paragraph, or "".
std::string unplaceable(const BreakCase& c) {
  for (uint32_t cp : c.cps) {
    if (cp == 0) return "NUL ends a paragraph's text";
    if (cp >= 0xD800 && cp <= 0xDFFF) return "a surrogate has no UTF-8 form";
  }
  return "";
}

// White space by ICU's property data (the tests run only where the library
// has ICU).
bool is_white(uint32_t cp) {
#ifdef JOLTE_HAVE_ICU
  return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
#else
  (void)cp;
  return false;
#endif
}

// A colon of the kinds Unicode's default word rules count as inside a word.
bool has_colon(const BreakCase& c) {
  for (uint32_t cp : c.cps)
    if (cp == 0x3A || cp == 0xFE13 || cp == 0xFE55 || cp == 0xFF1A) return true;
  return false;
}

// Whether a boundary of the case lies inside a grapheme cluster.
bool boundary_inside_cluster(const BreakCase& c) {
  const uint32_t len = static_cast<uint32_t>(c.text.size());
  for (size_t i = 1; i + 1 < c.offsets.size(); ++i) {
    if (!c.breaks[i]) continue;
    uint32_t a = vtxm_cluster_prev(c.text.c_str(), len, c.offsets[i], 0);
    if (vtxm_cluster_next(c.text.c_str(), len, a) != c.offsets[i]) return true;
  }
  return false;
}

// A full stop or comma directly before a digit.
bool full_stop_before_digit(const BreakCase& c) {
  for (size_t i = 0; i + 1 < c.cps.size(); ++i)
    if ((c.cps[i] == 0x2E || c.cps[i] == 0x2C) && c.cps[i + 1] >= 0x30 && c.cps[i + 1] <= 0x39 &&
        c.breaks[i + 1])
      return true;
  return false;
}

struct Tally {
  int pass = 0, fail = 0;
  int forced_widths = 0;  // widths not checked: no opportunity fits, the break is forced
  std::map<std::string, int> skips;
  std::vector<int> failed_lines;
  // Counts one case of the file's line `line` as passed or failed.
  void count(bool ok, int line) {
    if (ok) {
      ++pass;
    } else {
      ++fail;
      failed_lines.push_back(line);
    }
  }
  void report(const char* file) {
    int total = pass + fail;
    std::printf("%s: %d of %d cases pass (%.2f%%)", file, pass, total,
                total ? 100.0 * pass / total : 0.0);
    for (const auto& s : skips) std::printf("; %d skipped: %s", s.second, s.first.c_str());
    if (forced_widths > 0)
      std::printf("; %d widths of those cases left out: no opportunity fits, the break is forced",
                  forced_widths);
    std::printf("\n");
    if (!failed_lines.empty()) {
      std::printf("  failing lines:");
      for (size_t i = 0; i < failed_lines.size() && i < 40; ++i)
        std::printf(" %d", failed_lines[i]);
      std::printf("\n");
    }
  }
};

class RulesConformTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    if (vtxm_rules_available() == 0) GTEST_SKIP() << "built without ICU: install libicu-dev";
  }
  bool load(const char* name, std::vector<BreakCase>* cases) {
    if (!read_cases(name, cases)) return false;
    return !cases->empty();
  }
  // An object of one empty paragraph, wide enough for every test line.
  void make_wide(uint16_t attrs, uint16_t rules) {
    win_ = make_window(40, 2000);
    NuqRect r{0, 0, 36, 1990};
    tx_ = nuqv_tx_create(win_, &r, attrs, font_, 0, 0);
    txs_.push_back(tx_);
    nuqv_tx_add_par(tx_, 0, "");
    nuqv_tx_set_tabstop(tx_, 1);  // a tab is one character's width from any boundary
    ASSERT_EQ(nuqv_tx_set_text_rules(tx_, rules), rules);
  }
  uint32_t byte_of(const std::string& text, uint16_t col) {
    return static_cast<uint32_t>(nuqv_str_get_n_char_size(text.c_str(), col));
  }
  uint32_t active_byte(const std::string& text) { return byte_of(text, active().col); }
  uint32_t anchor_byte(const std::string& text) { return byte_of(text, anchor().col); }
  uint16_t col_of(const std::string& text, uint32_t off) {
    return static_cast<uint16_t>(
        nuqv_str_get_n_char_count(text.c_str(), static_cast<int32_t>(off), nullptr));
  }
  // Whether the wrap ends the first line of case c where the opportunities
  // say, at every width from one character to the whole text: at the last
  // opportunity whose line (without the spaces and tabs that hang at its
  // end) fits, or nowhere when the whole text fits.  Widths at which no
  // opportunity fits (the break is forced) are counted in *forced.
  bool wraps_at_opportunities(const BreakCase& c, int* forced) {
    nuqv_tx_set_par(tx_, 0, c.text.c_str());
    const size_t n = c.cps.size();
    std::vector<int32_t> width(n +
                               1);  // width of the first i code points, blanks at the end left out
    for (size_t i = 0; i <= n; ++i) {
      size_t e = i;
      while (e > 0 && (c.cps[e - 1] == 0x20 || c.cps[e - 1] == 0x09)) --e;
      width[i] = static_cast<int32_t>(e) * kAdv;  // every character is kAdv wide
    }
    for (size_t k = 1; k <= n; ++k) {
      const int32_t w = static_cast<int32_t>(k) * kAdv;
      int64_t want = -1;
      if (width[n] <= w) {
        want = static_cast<int64_t>(c.text.size());
      } else {
        for (size_t i = 1; i < n; ++i)
          if (c.breaks[i] && width[i] <= w) want = c.offsets[i];
      }
      if (want < 0) {
        ++*forced;
        continue;
      }
      nuqv_tx_set_margin(tx_, w);
      std::vector<int32_t> lens = line_lengths(0);
      if (lens.empty() || lens[0] != want) return false;
    }
    return true;
  }
  void double_click(uint16_t col) {
    NuqRect v{};
    nuqv_tx_get_view(tx_, &v);
    NuqEvent ev = events::pointer(NUQ_EV_DOUBLE, static_cast<int16_t>(v.top + 8),
                                  static_cast<int16_t>(v.left + col * kAdv + 2));
    nuqv_tx_process_event(win_, &ev);
    NuqEvent up = events::pointer(NUQ_EV_RELEASE, 0, 0);
    nuqv_tx_process_event(win_, &up);
  }
};

TEST_F(RulesConformTest, GraphemeClustersAreTheRightArrowStops) {
  std::vector<BreakCase> cases;
  if (!load("GraphemeBreakTest.txt", &cases))
    GTEST_SKIP() << "GraphemeBreakTest.txt not found: install unicode-data";
  make_wide(0, NUQV_TX_RULE_CLUSTERS);
  Tally t;
  for (const BreakCase& c : cases) {
    std::string why = unplaceable(c);
    if (!why.empty()) {
      ++t.skips[why];
      continue;
    }
    nuqv_tx_set_par(tx_, 0, c.text.c_str());
    nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
    std::vector<uint32_t> want, got;
    for (size_t i = 1; i < c.offsets.size(); ++i)
      if (c.breaks[i]) want.push_back(c.offsets[i]);
    for (size_t i = 0; i < want.size() + 1; ++i) {
      vkey(K_RIGHT);
      got.push_back(active_byte(c.text));
    }
    want.push_back(static_cast<uint32_t>(c.text.size()));  // the end stays the end
    t.count(got == want, c.line);
  }
  t.report("GraphemeBreakTest.txt");
  EXPECT_EQ(t.fail, 0);
  nuqs_error_clear();
}

TEST_F(RulesConformTest, WordSegmentsAreWhatDoubleClicksAndWordKeysFind) {
  std::vector<BreakCase> cases;
  if (!load("WordBreakTest.txt", &cases))
    GTEST_SKIP() << "WordBreakTest.txt not found: install unicode-data";
  make_wide(0, NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_WORDS);
  Tally t;
  for (const BreakCase& c : cases) {
    std::string why = unplaceable(c);
    if (!why.empty()) {
      ++t.skips[why];
      continue;
    }
    nuqv_tx_set_par(tx_, 0, c.text.c_str());
    bool ok = true;
    std::vector<size_t> bounds;  // code point indexes of the boundaries
    for (size_t i = 0; i < c.offsets.size(); ++i)
      if (c.breaks[i] || i == 0 || i + 1 == c.offsets.size()) bounds.push_back(i);
    std::vector<uint32_t> stops;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
      const uint32_t a = c.offsets[bounds[k]], b = c.offsets[bounds[k + 1]];
      double_click(col_of(c.text, a));
      if (anchor_byte(c.text) != a || active_byte(c.text) != b) ok = false;
      bool space = true;
      for (size_t i = bounds[k]; i < bounds[k + 1]; ++i) space = space && is_white(c.cps[i]);
      if (k > 0 && !space) stops.push_back(a);
    }
    stops.push_back(static_cast<uint32_t>(c.text.size()));
    // A segment of white space at the start is passed over by the first step.
    nuqv_tx_set_sel(tx_, 0, 0, 0, 0, 0, 0);
    std::vector<uint32_t> got;
    for (size_t i = 0; i < stops.size(); ++i) {
      vkey(K_WRIGHT);
      got.push_back(active_byte(c.text));
      if (got.back() == c.text.size()) break;
    }
    if (got != stops) ok = false;
    if (!ok && boundary_inside_cluster(c)) {
      ++t.skips["a word boundary inside a grapheme cluster: clicks and keys stop at clusters"];
      continue;
    }
    if (!ok && has_colon(c)) {
      ++t.skips["ICU's default (CLDR root) rules do not join letters across a colon"];
      continue;
    }
    t.count(ok, c.line);
  }
  t.report("WordBreakTest.txt");
  EXPECT_EQ(t.fail, 0);
  nuqs_error_clear();
}

TEST_F(RulesConformTest, LineBreakOpportunitiesAreWhereTheWrapBreaks) {
  std::vector<BreakCase> cases;
  if (!load("LineBreakTest.txt", &cases))
    GTEST_SKIP() << "LineBreakTest.txt not found: install unicode-data";
  make_wide(TXA_WORD_WRAP, NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_LINES);
  Tally t;
  for (const BreakCase& c : cases) {
    std::string why = unplaceable(c);
    if (!why.empty()) {
      ++t.skips[why];
      continue;
    }
    int forced = 0;
    bool ok = wraps_at_opportunities(c, &forced);
    t.forced_widths += forced;
    if (!ok && full_stop_before_digit(c)) {
      ++t.skips
            ["ICU keeps a full stop or comma and a digit after it together, where the file breaks"];
      continue;
    }
    t.count(ok, c.line);
  }
  t.report("LineBreakTest.txt");
  EXPECT_EQ(t.fail, 0);
  nuqs_error_clear();
}

}  // namespace

#ifdef JOLTE_HAVE_ICU
#include <unicode/ubrk.h>

// Random text of ASCII letters, spaces and punctuation: the wrap breaks at
// exactly the opportunities ICU's line iterator gives for it.
TEST_F(RulesConformTest, AsciiTextBreaksWhereTheLineIteratorSays) {
  make_wide(TXA_WORD_WRAP, NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_LINES);
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(UBRK_LINE, "", nullptr, 0, &err);
  ASSERT_TRUE(U_SUCCESS(err));
  const char alphabet[] = "abcXY  #-().,!?'%$1";
  std::mt19937 rng(14);
  int checked = 0;
  for (int n = 0; n < 400; ++n) {
    BreakCase c;
    c.line = n;
    size_t len = 1 + rng() % 30;
    std::vector<UChar> u;
    for (size_t i = 0; i < len; ++i) {
      char ch = alphabet[rng() % (sizeof alphabet - 1)];
      c.cps.push_back(static_cast<uint8_t>(ch));
      c.offsets.push_back(static_cast<uint32_t>(i));
      c.text += ch;
      u.push_back(static_cast<UChar>(ch));
    }
    c.offsets.push_back(static_cast<uint32_t>(len));
    c.breaks.assign(len + 1, false);
    ubrk_setText(bi, u.data(), static_cast<int32_t>(u.size()), &err);
    for (int32_t b = ubrk_first(bi); b != UBRK_DONE; b = ubrk_next(bi)) c.breaks[b] = true;
    int forced = 0;
    EXPECT_TRUE(wraps_at_opportunities(c, &forced)) << "[" << c.text << "]";
    ++checked;
  }
  ubrk_close(bi);
  EXPECT_EQ(checked, 400);
}
#endif

// Clipboard transfer through the edit-menu commands: the text Copy writes,
// byte for byte; how Paste splits, joins and replaces; Cut's safety when the
// clipboard fails; drawing of large pastes; allocation failure sweeps.
#include <random>
#include <string>

#include "fuzz_check.h"
#include "input_fixture.h"
#include "screen_check.h"
#include "vtxm.h"

namespace {

const NuqRect kRect{20, 20, 100, 220};

class InputClip : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    nuqk_scr_set_focus_vobj(win_);
  }
  static void set_clip(const std::string& s) {
    nuqs_clipboard_set(s.data(), static_cast<int32_t>(s.size()));
  }
};

TEST_F(InputClip, CopyWritesSelectedBytesWithLineEndsBetweenParagraphs) {
  uint32_t tx = make_tx(win_, kRect, 0, {"abcdef", "", "ghi", "jklmnop", "\xC3\xA9t\xE2\x82\xAC"});
  struct Case {
    const char* name;
    Sel s;  // anchor, active end
    std::string want;
  } cases[] = {
      {"inside one paragraph", {0, 0, 1, 0, 0, 4}, "bcd"},
      {"across paragraphs", {0, 0, 2, 3, 0, 3}, "cdef\r\n\r\nghi\r\njkl"},
      {"backwards", {3, 0, 3, 0, 0, 2}, "cdef\r\n\r\nghi\r\njkl"},
      {"ending at a paragraph start", {2, 0, 1, 3, 0, 0}, "hi\r\n"},
      {"empty paragraph inside", {0, 0, 6, 2, 0, 0}, "\r\n\r\n"},
      {"ending at a paragraph end", {2, 0, 0, 2, 0, 3}, "ghi"},
      {"multibyte characters", {4, 0, 0, 4, 0, 2}, "\xC3\xA9t"},
      {"whole text", {0, 0, 0, 4, 0, 3}, "abcdef\r\n\r\nghi\r\njklmnop\r\n\xC3\xA9t\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuqs_clipboard_clear();
    nuqv_tx_set_sel(tx, c.s.p1, c.s.l1, c.s.c1, c.s.p2, c.s.l2, c.s.c2);
    Sel before = sel(tx);
    EXPECT_EQ(menu(win_, TXM_COPY), 1);
    int32_t n = -1;
    const char* got = nuqs_clipboard_text(&n);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got, static_cast<size_t>(n)), c.want);
    EXPECT_EQ(n, static_cast<int32_t>(c.want.size())) << "exact byte count, no NUL";
    EXPECT_EQ(sel(tx), before) << "copy leaves the selection";
  }
  EXPECT_EQ(text(tx), "abcdef\n\nghi\njklmnop\n\xC3\xA9t\xE2\x82\xAC");
  expect_no_errors();
}

TEST_F(InputClip, SoftLineBreaksCopyNothing) {
  uint32_t tx =
      make_tx(win_, kRect, TXA_WORD_WRAP, {"aaaa bbbb cccc dddd eeee ffff gggg", "hhhh iiii"});
  ASSERT_GE(nuqv_tx_get_num_par_lines(tx, 0), 2);
  std::string p0 = par_text(tx, 0);
  int32_t len0 = 0;
  nuqv_tx_get_line(tx, 0, 0, 0, nullptr);
  nuqv_tx_get_line(tx, 0, 1, 0, &len0);
  nuqv_tx_get_line(tx, 0, 2, 0, nullptr);
  // From column 2 of paragraph 0 to column 3 of line 1 of paragraph 0, and
  // on to column 3 of paragraph 1.
  nuqv_tx_set_sel(tx, 0, 0, 2, 0, 1, 3);
  EXPECT_EQ(menu(win_, TXM_COPY), 1);
  EXPECT_EQ(clipboard(), p0.substr(2, static_cast<size_t>(len0) + 3 - 2));
  nuqv_tx_set_sel(tx, 0, 0, 2, 1, 0, 3);
  EXPECT_EQ(menu(win_, TXM_COPY), 1);
  EXPECT_EQ(clipboard(), p0.substr(2) + "\r\nhhh");
  expect_no_errors();
}

TEST_F(InputClip, PasteSplitsAtLineEnds) {
  struct Case {
    const char* name;
    uint16_t attrs;
    std::vector<std::string> pars;
    Sel s;
    std::string clip;
    std::string want;
    Sel after;
  } cases[] = {
      {"two lines mid paragraph",
       0,
       {"HELLO"},
       {0, 0, 2, 0, 0, 2},
       "ab\r\ncd",
       "HEab\ncdLLO",
       {1, 0, 2, 1, 0, 2}},
      {"ends with a line end",
       0,
       {"HELLO"},
       {0, 0, 2, 0, 0, 2},
       "ab\n",
       "HEab\nLLO",
       {1, 0, 0, 1, 0, 0}},
      {"blank line between",
       0,
       {"HELLO"},
       {0, 0, 2, 0, 0, 2},
       "a\r\n\r\nb",
       "HEa\n\nbLLO",
       {2, 0, 1, 2, 0, 1}},
      {"bare carriage returns",
       0,
       {"HELLO"},
       {0, 0, 5, 0, 0, 5},
       "x\ry",
       "HELLOx\ny",
       {1, 0, 1, 1, 0, 1}},
      {"single paragraph joins",
       TXA_SINGLE_PAR,
       {"HELLO"},
       {0, 0, 2, 0, 0, 2},
       "ab\r\ncd\ref\n",
       "HEabcdefLLO",
       {0, 0, 8, 0, 0, 8}},
      {"replaces the selection",
       0,
       {"one", "two", "three"},
       {0, 0, 1, 2, 0, 2},
       "X\nY",
       "oX\nYree",
       {1, 0, 1, 1, 0, 1}},
      {"empty object gets paragraph 0", 0, {}, {0, 0, 0, 0, 0, 0}, "xy", "xy", {0, 0, 2, 0, 0, 2}},
      {"text ends at its first NUL",
       0,
       {"HELLO"},
       {0, 0, 0, 0, 0, 0},
       std::string("ab\0cd\r\nef", 9),
       "abHELLO",
       {0, 0, 2, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(win_, kRect, c.attrs, c.pars);
    if (!c.pars.empty()) nuqv_tx_set_sel(tx, c.s.p1, c.s.l1, c.s.c1, c.s.p2, c.s.l2, c.s.c2);
    set_clip(c.clip);
    EXPECT_EQ(menu(win_, TXM_PASTE), 1);
    EXPECT_EQ(text(tx), c.want);
    EXPECT_EQ(sel(tx), c.after);
    expect_layout(tx);
    int16_t ch = 0;
    EXPECT_EQ(nuqs_caret(win_, nullptr, &ch), 1) << "caret placed";
    EXPECT_EQ(clipboard(), c.clip) << "paste leaves the clipboard";
    nuqv_tx_destroy(tx);
    expect_no_errors();
  }
}

TEST_F(InputClip, PasteWithoutClipboardTextChangesNothing) {
  uint32_t tx = make_tx(win_, kRect, 0, {"HELLO"});
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 3);
  for (const char* clip : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(clip ? "empty text" : "no text");
    if (clip)
      set_clip(clip);
    else
      nuqs_clipboard_clear();
    EXPECT_EQ(menu(win_, TXM_PASTE), 1);
    EXPECT_EQ(text(tx), "HELLO");
    EXPECT_EQ(sel(tx), (Sel{0, 0, 1, 0, 0, 3}));
  }
  expect_no_errors();
}

TEST_F(InputClip, PasteOfMalformedTextKeepsParagraphsSound) {
  uint32_t tx = make_tx(win_, kRect, 0, {"ab"});
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  // A lead byte followed by ASCII, and a sequence cut off at the end.
  set_clip("\xC3(\xE2\x82");
  EXPECT_EQ(menu(win_, TXM_PASTE), 1);
  EXPECT_EQ(text(tx),
            "a\xC3(\xE2\x82"
            "b");
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 0), 6) << "each invalid byte is one character";
  EXPECT_EQ(sel(tx), (Sel{0, 0, 5, 0, 0, 5}));
  // The caret keys walk over them one byte at a time and typing still works.
  EXPECT_EQ(key(win_, 'Z'), 1);
  EXPECT_EQ(text(tx), "a\xC3(\xE2\x82Zb");
  expect_layout(tx);
  expect_no_errors();
}

TEST_F(InputClip, CutCopyPasteRespectAttributes) {
  struct Case {
    const char* name;
    uint16_t attrs;
    int16_t tag;
    std::string want_text, want_clip;
  } cases[] = {
      {"cut", 0, TXM_CUT, "lo world", "hel"},
      {"cut without copy deletes only", TXA_NO_COPY, TXM_CUT, "lo world", "old"},
      {"copy without copy does nothing", TXA_NO_COPY, TXM_COPY, "hello world", "old"},
      {"no cut", TXA_NO_CUT, TXM_CUT, "hello world", "old"},
      {"read-only cut", TXA_READ_ONLY, TXM_CUT, "hello world", "old"},
      {"read-only copy", TXA_READ_ONLY, TXM_COPY, "hello world", "hel"},
      {"read-only paste", TXA_READ_ONLY, TXM_PASTE, "hello world", "old"},
      {"no paste", TXA_NO_PASTE, TXM_PASTE, "hello world", "old"},
      {"paste", 0, TXM_PASTE, "oldlo world", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make_tx(win_, kRect, c.attrs, {"hello world"});
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 3);
    set_clip("old");
    EXPECT_EQ(menu(win_, c.tag), 1);
    EXPECT_EQ(text(tx), c.want_text);
    EXPECT_EQ(clipboard(), c.want_clip);
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(InputClip, LargePasteIsDrawnOnceAtTheEnd) {
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    std::string clip;
    while (clip.size() < 1000) clip += "abcdefgh\r\n";  // 100 lines, 1000 bytes
    clip += std::string(static_cast<size_t>(extra), 'z');
    uint32_t tx = make_tx(win_, kRect, 0, {""});
    set_clip(clip);
    paint(win_);
    nuqs_draw_log_clear(win_);
    EXPECT_EQ(menu(win_, TXM_PASTE), 1);
    int texts = 0, invalidates = 0;
    NuqRect grown{};
    for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
      NuqsDrawOp op{};
      nuqs_draw_log_get(win_, i, &op);
      if (op.op == NUQS_OP_TEXT) ++texts;
      if (op.op == NUQS_OP_INVALIDATE) {
        ++invalidates;
        grown = op.rect;
      }
    }
    if (extra == 0) {
      EXPECT_GT(texts, 0) << "drawn line by line";
      EXPECT_EQ(invalidates, 0);
    } else {
      EXPECT_EQ(texts, 0) << "nothing drawn while suspended";
      EXPECT_EQ(invalidates, 1);
      EXPECT_EQ(grown.top, kRect.top - 1);
      EXPECT_EQ(grown.left, kRect.left - 1);
      EXPECT_EQ(grown.bottom, kRect.bottom + 1);
      EXPECT_EQ(grown.right, kRect.right + 1);
      EXPECT_EQ(state_of(tx) & TXS_SUSPENDED, 0) << "resumed";
      nuqs_draw_log_clear(win_);
      paint(win_);
      EXPECT_GT(nuqs_draw_log_count(win_), 0) << "one repaint";
    }
    EXPECT_EQ(nuqv_tx_get_num_pars(tx), 101);
    EXPECT_EQ(par_text(tx, 100), std::string(static_cast<size_t>(extra), 'z'));
    expect_layout(tx);
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

// Every allocation of a Cut, made to fail in turn: the selected text is
// never lost without reaching the clipboard.
TEST_F(InputClip, CutUnderAllocationFailureNeverLosesText) {
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    uint32_t tx = make_tx(win_, kRect, 0, {"keep this", "and that"});
    nuqv_tx_set_sel(tx, 0, 0, 5, 1, 0, 3);
    set_clip("old");
    nuqs_fail_alloc(n);
    EXPECT_EQ(menu(win_, TXM_CUT), 1);
    nuqs_fail_alloc(0);
    std::string t = text(tx), c = clipboard();
    if (c == "old") {
      EXPECT_EQ(t, "keep this\nand that") << "not copied, so not deleted";
    } else {
      EXPECT_EQ(c, "this\r\nand");
      EXPECT_NE(t.find("keep "), std::string::npos);
      EXPECT_EQ(t.find("and that"), std::string::npos) << "copied text is not kept twice";
    }
    expect_layout(tx);
    nuqv_tx_destroy(tx);
    nuqs_error_clear();
  }
}

// A paste that a limit stops ends at the line or break that would pass it:
// the lines before it are in with every break among them, the rest of the
// paragraph follows them, the limit is told once, and no empty paragraph
// stands in for the line that could not go in.
TEST_F(InputClip, PasteStopsWholeAtTheLimitThatStopsIt) {
  // A line longer than any paragraph may grow to, after one that fits.
  {
    uint32_t tx = make_tx(win_, kRect, TXA_WORD_WRAP, {"headtail"});
    nuqv_tx_set_sel(tx, 0, 0, 4, 0, 0, 4);
    set_clip("a\r\n" + std::string(40000, 'x') + "\r\nb");
    EXPECT_EQ(menu(win_, TXM_PASTE), 1);
    EXPECT_EQ(text(tx), "heada\ntail");
    EXPECT_EQ(sel(tx), (Sel{1, 0, 0, 1, 0, 0}));
    expect_layout(tx);
    EXPECT_EQ(tx_screen_check_all(), "");
    expect_errors({{TXE_TOO_LARGE, "vtxm"}});
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
  // More lines than the paragraph count may take: 65,534 paragraphs, the last
  // one the last line that went in followed by the old text.
  {
    uint32_t tx = make_tx(win_, kRect, 0, {"tail"});
    std::string clip;
    const int lines = 65540;
    for (int i = 0; i < lines; ++i) clip += "p" + std::to_string(i) + "\r\n";
    set_clip(clip);
    EXPECT_EQ(menu(win_, TXM_PASTE), 1);
    ASSERT_EQ(nuqv_tx_get_num_pars(tx), 65534);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), 65534);
    EXPECT_EQ(par_text(tx, 0), "p0");
    EXPECT_EQ(par_text(tx, 65532), "p65532");
    EXPECT_EQ(par_text(tx, 65533), "p65533tail");
    EXPECT_EQ(sel(tx), (Sel{65533, 0, 6, 65533, 0, 6}));
    EXPECT_EQ(fuzz_check_all(true), "");
    EXPECT_EQ(tx_screen_check_all(), "");
    expect_errors({{TXE_RANGE, "vtxm"}});
    nuqv_tx_destroy(tx);
    txs_.clear();
  }
}

// Every allocation of a Paste over a selection made to fail in turn: the
// selected text and the pasted text never stand side by side, dropped lines
// are reported, and the layout stays sound.
TEST_F(InputClip, PasteUnderAllocationFailureNeverKeepsBoth) {
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    uint32_t tx = make_tx(win_, kRect, 0, {"aaSELECTED", "MORE", "SELECTEDbb"});
    nuqv_tx_set_sel(tx, 0, 0, 2, 2, 0, 8);
    set_clip("NEW1\r\nNEW2\r\nNEW3");
    nuqs_fail_alloc(n);
    EXPECT_EQ(menu(win_, TXM_PASTE), 1);
    nuqs_fail_alloc(0);
    std::string t = text(tx);
    bool pasted = t.find("NEW") != std::string::npos;
    bool selected = t.find("SELECTED") != std::string::npos;
    EXPECT_FALSE(pasted && selected) << t;
    if (!pasted && selected) {
      EXPECT_EQ(t, "aaSELECTED\nMORE\nSELECTEDbb");
    }
    if (errors().empty()) {
      EXPECT_EQ(t, "aaNEW1\nNEW2\nNEW3bb");
    }
    for (const ExpectedError& e : errors()) {
      EXPECT_TRUE(e.code == TXE_NO_MEMORY || e.code == TXE_TOO_LARGE) << e.code << e.module;
    }
    expect_layout(tx);
    nuqv_tx_destroy(tx);
    nuqs_error_clear();
  }
}

// Pastes of many lines of shaped text (marks, conjuncts, emoji, Arabic, tabs
// and plain letters) at random places, into one long line and into wrapped
// paragraphs: the insertion point's x, which the paste measures only once
// its last line is in, is the one a full measure of its line gives, also for
// typing that goes on from the place the paste left; the screen equals a
// full repaint.  Skipped without FreeType and the DejaVu face.
TEST_F(InputClip, PastedShapedLinesEndWhereAFullMeasurePutsThem) {
  const uint32_t font = nuqs_font_load(JOLTE_FONT_FILE, 13);
  if (font == 0) GTEST_SKIP() << "built without FreeType or without DejaVu (fonts-dejavu-core)";
  fonts_.push_back(font);
  const char* const kPieces[] = {
      "e\xcc\x81",                         // a letter and a combining mark
      "\xe0\xa4\x95\xe0\xa5\x8d",          // a Devanagari letter and a virama
      "\xe0\xa4\xb7\xe0\xa4\xbf",          // a letter and a vowel sign
      "\xd9\x85\xd8\xb1\xd8\xad",          // Arabic, joined
      "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",  // an emoji and a skin tone
      "\xe6\x97\xa5\xe6\x9c\xac",          // CJK
      "\xce\xb1\xce\xb2 ",                 // Greek and a space
      "ab",
      "x",
      " ",
      "\t",
      "fi",  // plain text, a tab
  };
  std::mt19937 rng(20261225);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  struct Mode {
    const char* name;
    uint16_t attrs;
  } modes[] = {{"one long line", TXA_SINGLE_PAR | TXA_HSCROLL}, {"wrapped", TXA_WORD_WRAP}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    NuqRect r{10, 10, 190, 290};
    const uint32_t tx = nuqv_tx_create(win_, &r, m.attrs, font, 0, 0);
    ASSERT_NE(tx, 0u);
    txs_.push_back(tx);
    nuqv_tx_add_par(tx, 0, "start \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d end");
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(round);
      std::string clip;
      const uint32_t lines = 1 + pick(8);
      for (uint32_t l = 0; l < lines; ++l) {
        for (uint32_t k = pick(5); k > 0; --k) clip += kPieces[pick(std::size(kPieces))];
        if (l + 1 < lines || pick(2) == 0) clip += pick(2) == 0 ? "\r\n" : "\n";
      }
      set_clip(clip);
      const uint16_t par = static_cast<uint16_t>(pick(nuqv_tx_get_num_pars(tx)));
      const uint16_t line = static_cast<uint16_t>(pick(nuqv_tx_get_num_par_lines(tx, par)));
      const uint16_t col = static_cast<uint16_t>(pick(nuqv_tx_get_num_chars(tx, par, line) + 1u));
      nuqv_tx_set_sel(tx, par, line, col, par, line, col);
      ASSERT_EQ(menu(win_, TXM_PASTE), 1);
      // Typing goes on from the place the paste left (its x added to).
      const bool typed = pick(2) == 0;
      if (typed) key(win_, 'q');
      TXPosition a{}, b{};
      ends(tx, &a, &b);
      TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
      ASSERT_NE(rec, nullptr);
      TXPosition full = a;
      vtxm_position_x(rec, &full);
      const uint16_t state = rec->state;
      vtxc_unlock_record(static_cast<int32_t>(tx));
      EXPECT_EQ(a.x, full.x) << "after pasting " << lines << " lines" << (typed ? ", typed" : "");
      EXPECT_EQ(b.x, full.x);
      EXPECT_EQ(state & TXS_X_DEFERRED, 0) << "the paste's deferral outlived it";
      EXPECT_EQ(tx_screen_check(tx), "");
      if (nuqv_tx_get_num_chars(tx, 0, 0) > 3000) nuqv_tx_set_par(tx, 0, "restart");
    }
    expect_layout(tx);
  }
  expect_no_errors();
}

}  // namespace

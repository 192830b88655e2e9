// Out-of-memory sweep: each operation of the table runs with its 1st, 2nd,
// 3rd, ... allocation failing, until it runs without reaching the fault.
// After every failed try the text must be one of the outcomes the failure
// rows allow (usually: unchanged, or the whole edit), the record invariants
// must hold, nothing may leak, and the next operation must work.
#include <cstring>
#include <functional>

#include "fuzz_check.h"
#include "paste_outcome.h"
#include "screen_check.h"
#include "tx_events.h"
#include "tx_fixture.h"
#include "vtx.h"

namespace {

using Texts = std::vector<std::string>;

Texts texts_of(uint32_t tx) {
  Texts t;
  for (const FuzzPar& p : fuzz_read_object(static_cast<int32_t>(tx)).pars) t.push_back(p.text);
  return t;
}

std::string show(const Texts& t) {
  std::string s;
  for (const std::string& p : t) s += "[" + p.substr(0, 50) + (p.size() > 50 ? "..." : "") + "]";
  return s;
}

intptr_t send(uint32_t win, NuqEvent* ev) {
  return nuqk_win_dispatch_event(win, ev);
}

void key(uint32_t win, uint16_t code, uint16_t virtual_key = 0, uint16_t shift = 0) {
  NuqEvent ev = events::key(code, shift, virtual_key);
  send(win, &ev);
}

void menu(uint32_t win, int16_t tag) {
  NuqEvent ev = events::menu(tag);
  send(win, &ev);
}

void pointer(uint32_t win, int32_t type, int16_t v, int16_t h) {
  NuqEvent ev = events::pointer(type, v, h);
  send(win, &ev);
}

// A paragraph of `words` words "wNN " that wraps into many lines.
std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "w" + std::to_string(i % 100) + " ";
  return s;
}

// Which outcomes a failed try may leave.
enum class Allow {
  kUnchanged,        // nothing changes
  kUnchangedOrDone,  // nothing, or the whole edit
  kPastePrefix,      // the old text, or it with an in-order prefix of the clipboard's lines
};

// Turning the text rules on lays the text out again, which allocates, only
// where the build has them.
#ifdef JOLTE_HAVE_ICU
constexpr bool kRulesBuilt = true;
#else
constexpr bool kRulesBuilt = false;
#endif

struct SweepCase {
  const char* name;
  uint16_t attrs;
  Texts pars;
  std::function<void(uint32_t tx, uint32_t win)> prepare;  // runs without faults
  std::function<void(uint32_t tx, uint32_t win)> act;      // runs under the fault
  Allow allow;
  bool allocates;  // the operation must reach at least one allocation
  // Runs after each failed try's outcome is checked (before: the text then).
  std::function<void(uint32_t tx, const Texts& before)> verify = nullptr;
};

class OomSweep : public TxTest {
 protected:
  uint32_t make(const SweepCase& c) {
    NuqRect r{0, 0, 180, 160};
    uint32_t tx = nuqv_tx_create(win_, &r, c.attrs, font_, 100, 0);
    EXPECT_NE(tx, 0u);
    for (const std::string& p : c.pars) EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, p.c_str()), 1);
    nuqk_scr_set_focus_vobj(win_);
    if (c.prepare) c.prepare(tx, win_);
    nuqs_error_clear();
    return tx;
  }

  void run_case(const SweepCase& c) {
    SCOPED_TRACE(c.name);
    uint32_t tx = make(c);
    c.act(tx, win_);
    const Texts success = texts_of(tx);
    EXPECT_EQ(fuzz_check_all(true), "");
    EXPECT_EQ(tx_screen_check_all(), "");
    expect_no_errors();
    nuqv_tx_destroy(tx);

    int fired_count = 0;
    for (int n = 1; n < 400; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      tx = make(c);
      const Texts before = texts_of(tx);
      size_t sel_a = 0, sel_b = 0;
      paste_outcome::selection(fuzz_read_object(static_cast<int32_t>(tx)), &sel_a, &sel_b);
      nuqs_fail_alloc(n);
      c.act(tx, win_);
      bool fired = nuqs_fail_fired() != 0;
      nuqs_fail_alloc(0);
      const Texts after = texts_of(tx);
      EXPECT_EQ(fuzz_check_all(!fired), "");
      EXPECT_EQ(tx_screen_check_all(), "") << "the screen after the failure";
      if (!fired) {
        EXPECT_EQ(show(after), show(success));
        expect_no_errors();
        nuqv_tx_destroy(tx);
        break;
      }
      ++fired_count;
      const std::vector<ExpectedError> reports = errors();
      for (const ExpectedError& e : reports) {
        EXPECT_TRUE(e.code == TXE_NO_MEMORY)
            << "report " << std::hex << e.code << " from " << e.module;
      }
      nuqs_error_clear();
      check_outcome(c.allow, before, after, success);
      if (c.allow == Allow::kPastePrefix) {
        int32_t size = 0;
        const char* clip = nuqs_clipboard_text(&size);
        const std::string f = paste_outcome::flat(after);
        EXPECT_EQ(paste_outcome::check(paste_outcome::flat(before), sel_a, sel_b,
                                       std::string(clip, static_cast<size_t>(size)), f),
                  "");
        // A paste cut short says why, once.
        if (after != success) {
          EXPECT_EQ(reports.size(), 1u) << show(after);
        }
        EXPECT_LE(reports.size(), 1u);
      }
      if (c.verify) c.verify(tx, before);

      // The next operation works and is laid out exactly.
      ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, "next words"), 1);
      Texts next = texts_of(tx);
      ASSERT_FALSE(next.empty());
      EXPECT_EQ(next.back(), "next words");
      EXPECT_EQ(fuzz_check_all(false), "");
      nuqv_tx_reset(tx);  // a full re-layout brings every line back to the model
      EXPECT_EQ(fuzz_check_all(true), "");
      expect_no_errors();
      nuqv_tx_destroy(tx);
      TxLeakState st = tx_leak_state();
      ASSERT_EQ(st.gmem_live, st.own_blocks) << "blocks leaked after a failed try";
      ASSERT_EQ(st.gmem_locked, 0);
    }
    if (c.allocates) {
      EXPECT_GT(fired_count, 0) << "the operation never reached an allocation";
    }
  }

  static void check_outcome(Allow allow, const Texts& before, const Texts& after,
                            const Texts& success) {
    switch (allow) {
      case Allow::kUnchanged:
        EXPECT_EQ(show(after), show(before));
        break;
      case Allow::kUnchangedOrDone:
        EXPECT_TRUE(after == before || after == success)
            << "before " << show(before) << "\nafter " << show(after) << "\nsuccess "
            << show(success);
        break;
      case Allow::kPastePrefix:
        break;  // checked against the clipboard by the caller
    }
  }

  void SetUp() override {
    TxTest::SetUp();
    font_ = make_font(10, 2, 10, 4);
  }

  uint32_t font_ = 0;
};

// Four lines of 1,200 bytes each, "\r\n" between them.
std::string long_lines() {
  std::string clip;
  for (int i = 0; i < 4; ++i) clip += (i ? "\r\n" : "") + std::to_string(i) + words(300);
  return clip;
}

// A paragraph whose text space is exactly full, so the next byte needs a
// larger block.
void fill_to_cap(uint32_t tx, uint32_t) {
  nuqv_tx_append(tx, 0, std::string(63, 'f').c_str());
}

const std::vector<SweepCase>& cases() {
  static const std::vector<SweepCase> k = {
      {"add_par",
       TXA_WORD_WRAP,
       {"first"},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_add_par(tx, 0, words(40).c_str()); },
       Allow::kUnchangedOrDone,
       true},
      {"add_par_first",
       TXA_WORD_WRAP,
       {},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_add_par(tx, 0xFFFF, words(40).c_str()); },
       Allow::kUnchangedOrDone,
       true},
      {"set_par",
       TXA_WORD_WRAP,
       {"short", "other"},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_set_par(tx, 0, words(60).c_str()); },
       Allow::kUnchangedOrDone,
       true},
      {"append",
       TXA_WORD_WRAP,
       {"start ", "other"},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_append(tx, 0, words(60).c_str()); },
       Allow::kUnchangedOrDone,
       true},
      {"type_into_full_paragraph",
       TXA_WORD_WRAP,
       {"0123456789"},
       [](uint32_t tx, uint32_t win) {
         fill_to_cap(tx, win);
         nuqv_tx_set_sel(tx, 0, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF);
       },
       [](uint32_t, uint32_t win) { key(win, 'x'); },
       Allow::kUnchangedOrDone,
       true},
      {"type_new_line",
       TXA_WORD_WRAP,
       {words(15)},
       [](uint32_t tx, uint32_t) { nuqv_tx_set_sel(tx, 0, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF); },
       [](uint32_t, uint32_t win) {
         for (char ch : std::string("abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz"))
           key(win, static_cast<uint16_t>(ch));
       },
       Allow::kUnchangedOrDone,
       false},
      {"enter_middle",
       TXA_WORD_WRAP,
       {words(30), "after"},
       [](uint32_t tx, uint32_t) { nuqv_tx_set_sel(tx, 0, 3, 2, 0, 3, 2); },
       [](uint32_t, uint32_t win) { key(win, 13); },
       Allow::kUnchangedOrDone,
       true},
      {"enter_start",
       TXA_WORD_WRAP,
       {"one", "two"},
       [](uint32_t tx, uint32_t) { nuqv_tx_set_sel(tx, 1, 0, 0, 1, 0, 0); },
       [](uint32_t, uint32_t win) { key(win, 13); },
       Allow::kUnchangedOrDone,
       true},
      {"backspace_join",
       TXA_WORD_WRAP,
       {words(20), words(20)},
       [](uint32_t tx, uint32_t win) {
         fill_to_cap(tx, win);
         nuqv_tx_set_sel(tx, 1, 0, 0, 1, 0, 0);
       },
       [](uint32_t, uint32_t win) { key(win, 8); },
       Allow::kUnchangedOrDone,
       true},
      {"delete_join",
       TXA_WORD_WRAP,
       {"abc", words(20)},
       [](uint32_t tx, uint32_t win) {
         fill_to_cap(tx, win);
         nuqv_tx_set_sel(tx, 0, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF);
       },
       [](uint32_t, uint32_t win) { key(win, NUQ_KEY_DELETE, 1); },
       Allow::kUnchangedOrDone,
       true},
      {"delete_span",
       TXA_WORD_WRAP,
       {"abc", "middle", words(40)},
       [](uint32_t tx, uint32_t win) {
         fill_to_cap(tx, win);
         nuqv_tx_set_sel(tx, 0, 0, 2, 2, 1, 1);
       },
       [](uint32_t, uint32_t win) { menu(win, TXM_CLEAR); },
       Allow::kUnchangedOrDone,
       true},
      {"paste_many_lines",
       TXA_WORD_WRAP,
       {"head tail"},
       [](uint32_t tx, uint32_t) {
         std::string clip;
         for (int i = 0; i < 40; ++i) clip += "line " + std::to_string(i) + " " + words(3) + "\r\n";
         nuqs_clipboard_set(clip.c_str(), -1);
         nuqv_tx_set_sel(tx, 0, 0, 5, 0, 0, 5);
       },
       [](uint32_t, uint32_t win) { menu(win, TXM_PASTE); },
       Allow::kPastePrefix,
       true},
      // Lines that each wrap into many lines: their re-wraps grow the line
      // table again and again, inside the paragraph and over a selection
      // with the undo history on (whose undo then gives the old text back).
      {"paste_long_lines",
       TXA_WORD_WRAP,
       {"head tail"},
       [](uint32_t tx, uint32_t) {
         nuqs_clipboard_set(long_lines().c_str(), -1);
         nuqv_tx_set_sel(tx, 0, 0, 5, 0, 0, 5);
       },
       [](uint32_t, uint32_t win) { menu(win, TXM_PASTE); },
       Allow::kPastePrefix,
       true},
      {"paste_long_lines_over_selection_with_undo",
       TXA_WORD_WRAP,
       {"head middle", "more tail"},
       [](uint32_t tx, uint32_t) {
         nuqv_tx_set_undo_limit(tx, 1u << 20);
         nuqs_clipboard_set(long_lines().c_str(), -1);
         nuqv_tx_set_sel(tx, 0, 0, 5, 1, 0, 5);
       },
       [](uint32_t, uint32_t win) { menu(win, TXM_PASTE); },
       Allow::kPastePrefix,
       true,
       [](uint32_t tx, const Texts& before) {
         if ((nuqv_tx_get_undo_state(tx) & 1) == 0) return;  // the history was dropped
         EXPECT_EQ(nuqv_tx_undo(tx), 1);
         EXPECT_EQ(show(texts_of(tx)), show(before)) << "undo of the paste";
         EXPECT_EQ(fuzz_check_all(false), "");
         EXPECT_EQ(tx_screen_check_all(), "");
       }},
      {"relayout_wrap_on",
       0,
       {words(80), words(80), words(5)},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_set_attr(tx, TXA_WORD_WRAP); },
       Allow::kUnchanged,
       true},
      {"relayout_margin",
       TXA_WORD_WRAP,
       {words(80), words(80)},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_set_margin(tx, 31); },
       Allow::kUnchanged,
       true},
      {"rules_on",
       TXA_WORD_WRAP,
       {words(80), words(80)},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_set_text_rules(tx, 7); },
       Allow::kUnchanged,
       kRulesBuilt},
      {"rules_backspace_join",
       TXA_WORD_WRAP,
       {words(30), words(30)},
       [](uint32_t tx, uint32_t) {
         nuqv_tx_set_text_rules(tx, 7);
         nuqv_tx_set_sel(tx, 1, 0, 0, 1, 0, 0);
       },
       [](uint32_t, uint32_t win) { key(win, 8); },
       Allow::kUnchangedOrDone,
       false},
      {"rules_enter",
       TXA_WORD_WRAP,
       {words(30), words(30)},
       [](uint32_t tx, uint32_t) {
         nuqv_tx_set_text_rules(tx, 7);
         nuqv_tx_set_sel(tx, 0, 2, 2, 0, 2, 2);
       },
       [](uint32_t, uint32_t win) { key(win, 13); },
       Allow::kUnchangedOrDone,
       true},
      {"relayout_font",
       TXA_WORD_WRAP,
       {words(80)},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_set_font(tx, 0); },
       Allow::kUnchanged,
       false},
      {"select",
       TXA_WORD_WRAP,
       {words(30), words(30)},
       nullptr,
       [](uint32_t tx, uint32_t win) {
         nuqv_tx_set_sel(tx, 0, 1, 2, 1, 3, 1);
         pointer(win, NUQ_EV_PRESS, 5, 5);
         pointer(win, NUQ_EV_MOVE, 60, 90);
         pointer(win, NUQ_EV_RELEASE, 60, 90);
         pointer(win, NUQ_EV_DOUBLE, 20, 20);
         pointer(win, NUQ_EV_RELEASE, 20, 20);
       },
       Allow::kUnchanged,
       false},
      {"undo_cut_span",
       TXA_WORD_WRAP,
       {"abc", "middle", words(40)},
       [](uint32_t tx, uint32_t win) {
         nuqv_tx_set_undo_limit(tx, 1u << 20);
         nuqv_tx_set_sel(tx, 0, 0, 2, 2, 1, 1);
         menu(win, TXM_CLEAR);
       },
       [](uint32_t tx, uint32_t) { nuqv_tx_undo(tx); },
       Allow::kUnchangedOrDone,
       true},
      {"redo_paste",
       TXA_WORD_WRAP,
       {words(20)},
       [](uint32_t tx, uint32_t win) {
         nuqv_tx_set_undo_limit(tx, 1u << 20);
         nuqs_clipboard_set("one\r\ntwo\r\nthree", -1);
         nuqv_tx_set_sel(tx, 0, 1, 2, 0, 1, 2);
         menu(win, TXM_PASTE);
         nuqv_tx_undo(tx);
       },
       [](uint32_t tx, uint32_t) { nuqv_tx_redo(tx); },
       Allow::kUnchangedOrDone,
       true},
      {"record_enter",
       TXA_WORD_WRAP,
       {words(30), "after"},
       [](uint32_t tx, uint32_t) {
         nuqv_tx_set_undo_limit(tx, 1u << 20);
         nuqv_tx_set_sel(tx, 0, 3, 2, 0, 3, 2);
       },
       [](uint32_t, uint32_t win) { key(win, 13); },
       Allow::kUnchangedOrDone,
       true},
  };
  return k;
}

TEST_F(OomSweep, EveryOperationSurvivesEachFailedAllocation) {
  for (const SweepCase& c : cases()) run_case(c);
}

// Replacing a paragraph by 30 KB of text that wraps into thousands of lines,
// each allocation failing in turn: a result of 1 comes with the new text in
// place and laid out, 0 with the old text, its lines and the screen as they
// were, and out of memory told once.  The same for an append, and for a new
// paragraph of that text (0 then also leaves the selection where it was).
TEST_F(OomSweep, SetParAppendAndAddParResultsTellWhetherTheTextChanged) {
  const std::string big = words(8000).substr(0, 30000);
  enum class Call { kSetPar, kAppend, kAddPar };
  for (Call call : {Call::kSetPar, Call::kAppend, Call::kAddPar}) {
    SCOPED_TRACE(call == Call::kSetPar ? "set_par" : call == Call::kAppend ? "append" : "add_par");
    int fired_count = 0;
    for (int n = 1; n < 1000; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      NuqRect r{0, 0, 180, 160};
      uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, font_, 100, 0);
      ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, words(30).c_str()), 1);
      ASSERT_EQ(nuqv_tx_add_par(tx, 0xFFFF, "other"), 1);
      nuqv_tx_set_sel(tx, 0, 1, 2, 1, 0, 3);
      nuqs_error_clear();
      const Texts before = texts_of(tx);
      int32_t sel_before[2] = {-1, -1};
      nuqv_tx_get_sel_offsets(tx, &sel_before[0], &sel_before[1]);
      Texts done = before;
      if (call == Call::kAddPar)
        done.insert(done.begin() + 1, big);
      else
        done[0] = call == Call::kAppend ? before[0] + big : big;
      nuqs_fail_alloc(n);
      uint16_t result = call == Call::kSetPar   ? nuqv_tx_set_par(tx, 0, big.c_str())
                        : call == Call::kAppend ? nuqv_tx_append(tx, 0, big.c_str())
                                                : nuqv_tx_add_par(tx, 1, big.c_str());
      const bool fired = nuqs_fail_fired() != 0;
      nuqs_fail_alloc(0);
      const Texts after = texts_of(tx);
      EXPECT_TRUE(after == (result == 1 ? done : before))
          << "result " << result << ", " << after.size() << " paragraphs, the first of "
          << after[0].size() << " bytes";
      if (result != 1) {
        int32_t sel_after[2] = {-1, -1};
        nuqv_tx_get_sel_offsets(tx, &sel_after[0], &sel_after[1]);
        EXPECT_EQ(sel_after[0], sel_before[0]);
        EXPECT_EQ(sel_after[1], sel_before[1]);
      }
      EXPECT_EQ(fuzz_check_all(result == 1), "");
      EXPECT_EQ(tx_screen_check_all(), "");
      if (result == 1) {
        expect_no_errors();
      } else {
        expect_errors({{TXE_NO_MEMORY, "vtxm"}});
      }
      nuqv_tx_destroy(tx);
      TxLeakState st = tx_leak_state();
      ASSERT_EQ(st.gmem_live, st.own_blocks) << "blocks leaked after a failed try";
      if (!fired) {
        EXPECT_EQ(result, 1);
        break;
      }
      ++fired_count;
    }
    EXPECT_GT(fired_count, 100) << "the layout of 30 KB reached fewer allocations than expected";
  }
}

// The same with a FreeType face, its advance tables and glyph cache in use,
// and with the cache's own allocations failing along the way.
TEST_F(OomSweep, EveryOperationSurvivesEachFailedAllocationWithAFreeTypeFace) {
  uint32_t face = nuqs_font_load(JOLTE_FONT_FILE, 13);
  if (face == 0) GTEST_SKIP() << "built without FreeType or without the configured face";
  font_ = face;
  for (const SweepCase& c : cases()) {
    nuqs_fail_glyph_cache(3);
    run_case(c);
  }
  nuqs_fail_glyph_cache(0);
  nuqv_font_destroy(face);
}

// The same over Japanese text in DejaVu, whose characters come from a
// fallback face, on a fresh face each time, with the n-th allocation of the
// fallback lists, character tables or glyph cache failing on the way: the
// module's sweep and the screen checker hold as with the face's own glyphs.
TEST_F(OomSweep, EveryOperationSurvivesEachFailedAllocationWithAFallbackFace) {
  static const std::string kJapanese = "日本語の テキストを 編集します 漢字と かなと カタカナ";
  const std::vector<SweepCase> japanese = {
      {"type_japanese",
       TXA_WORD_WRAP,
       {kJapanese, kJapanese + " " + kJapanese},
       [](uint32_t tx, uint32_t) { nuqv_tx_set_sel(tx, 1, 0, 5, 1, 0, 5); },
       [](uint32_t, uint32_t win) {
         for (uint16_t c : {0x65E5, 0x672C, 0x20, 0x8A9E, 0x306E}) key(win, c);
       },
       Allow::kUnchangedOrDone,
       false},
      {"add_japanese",
       TXA_WORD_WRAP,
       {"first"},
       nullptr,
       [](uint32_t tx, uint32_t) { nuqv_tx_add_par(tx, 0, (kJapanese + " " + kJapanese).c_str()); },
       Allow::kUnchangedOrDone,
       true},
  };
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("glyph cache allocation " + std::to_string(n));
    for (const SweepCase& c : japanese) {
      uint32_t face = nuqs_font_load(JOLTE_FONT_FILE, 13);
      if (face == 0) GTEST_SKIP() << "built without FreeType or without the configured face";
      font_ = face;
      nuqs_fail_glyph_cache(n);
      run_case(c);
      nuqs_fail_glyph_cache(0);
      nuqv_font_destroy(face);
    }
  }
}

// Creation: every failed try gives no object (and frees what it made) or a
// complete one with its own font that takes text.
TEST_F(OomSweep, Creation) {
  NuqRect r{0, 0, 100, 200};
  int fired_count = 0;
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    TxLeakState st0 = tx_leak_state();
    int fonts0 = nuqs_font_live();
    nuqs_fail_alloc(n);
    uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, font_, 0, 0);
    bool fired = nuqs_fail_fired() != 0;
    nuqs_fail_alloc(0);
    EXPECT_EQ(fuzz_check_all(true), "");
    for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, TXE_NO_MEMORY) << e.module;
    nuqs_error_clear();
    if (tx == 0) {
      EXPECT_TRUE(fired);
      EXPECT_EQ(nuqv_tx_get_next_tx(0, 0), 0u);
      TxLeakState st = tx_leak_state();
      EXPECT_EQ(st.gmem_live - st.own_blocks, st0.gmem_live - st0.own_blocks) << "record leaked";
      EXPECT_EQ(nuqs_font_live(), fonts0) << "font leaked";
    } else {
      FuzzObject o = fuzz_read_object(static_cast<int32_t>(tx));
      EXPECT_NE(nuqv_font_is_valid(o.rec.font), 0) << "object made without a font of its own";
      EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, "works"), 1);
      EXPECT_EQ(par_text(tx, 0), "works");
      EXPECT_EQ(nuqv_tx_destroy(tx), 1);
      expect_no_errors();
    }
    if (!fired) break;
    ++fired_count;
  }
  EXPECT_GT(fired_count, 0);
}

}  // namespace

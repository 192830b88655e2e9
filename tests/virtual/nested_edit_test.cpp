// Edits a host asks for from inside an edit of the same object (its scroll
// callback, a paint pass the edit runs): they wait until the edit is whole
// and then run in the order asked, so the text ends as if the host had asked
// for them afterwards.  Queries made meanwhile see the text as it stands;
// running out of memory for the wait refuses only the host's edit; an object
// destroyed meanwhile takes its waiting edits along.
#include <functional>

#include "fuzz_check.h"
#include "screen_check.h"
#include "tx_events.h"
#include "tx_fixture.h"

namespace {

class NestedEdit : public TxTest {
 protected:
  // Six paragraphs p0 .. p5, wrapping at 100 pixels (ten characters).
  uint32_t make() {
    NuqRect r{0, 0, 100, 200};
    uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, make_font(), 100, 0);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    for (uint16_t i = 0; i < 6; ++i)
      EXPECT_EQ(nuqv_tx_add_par(tx, i, ("p" + std::to_string(i)).c_str()), 1);
    nuqv_tx_set_active(tx);
    nuqk_dwin_update(win_);
    nuqs_error_clear();
    return tx;
  }
  std::string text(uint32_t tx) {
    std::string out;
    for (uint16_t p = 0; p < nuqv_tx_get_num_pars(tx); ++p) out += (p ? "/" : "") + par_text(tx, p);
    return out;
  }
  // Backspace over (1, 0, 1) .. (3, 0, 1): p1 and p3 join to "p3", three
  // paragraphs go; the host hears of each change of the line count.
  void delete_across(uint32_t tx) {
    nuqv_tx_set_sel(tx, 1, 0, 1, 3, 0, 1);
    NuqEvent ev = events::key(8);
    nuqk_win_dispatch_event(win_, &ev);
  }
  void check(uint32_t tx) {
    EXPECT_EQ(fuzz_check_all(true), "");
    nuqk_dwin_update(win_);
    EXPECT_EQ(tx_screen_check(tx), "");
  }

  static std::function<void(uint32_t)> on_first_count;  // run once, at the first new count
  static void callback(uint32_t tx, uint16_t, uint16_t count, uint16_t) {
    if (count == 0xFFFF || !on_first_count) return;
    auto f = on_first_count;
    on_first_count = nullptr;
    f(tx);
  }
};
std::function<void(uint32_t)> NestedEdit::on_first_count;

// Every kind of edit asked for from the callback gives 1 and changes nothing
// yet (a query sees the text between the outer edit's steps); then they run
// one after the other, as if asked for after the deletion.
TEST_F(NestedEdit, EditsRunAfterTheOuterEditInTheOrderAsked) {
  uint32_t tx = make();
  nuqv_tx_set_scroll_callback(tx, callback);
  uint16_t pars_seen = 0;
  on_first_count = [&](uint32_t t) {
    pars_seen = nuqv_tx_get_num_pars(t);
    EXPECT_EQ(nuqv_tx_add_par(t, 0xFFFF, "end"), 1);
    EXPECT_EQ(nuqv_tx_append(t, 0, "+"), 1);
    EXPECT_EQ(nuqv_tx_set_par(t, 1, "mid"), 1);
    EXPECT_EQ(nuqv_tx_rem_par(t, 2), 1);
    nuqv_tx_set_sel(t, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(nuqv_tx_get_num_pars(t), pars_seen);  // nothing has run yet
  };
  delete_across(tx);
  EXPECT_FALSE(on_first_count) << "the callback was never told a new count";
  EXPECT_GT(pars_seen, 0);
  // p0/p3/p4/p5, then: "end" added, "+" appended to p0, p3 replaced, p4
  // removed, the first character selected.
  EXPECT_EQ(text(tx), "p0+/mid/p5/end");
  uint16_t v[6];
  nuqv_tx_get_sel(tx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  EXPECT_EQ(std::vector<uint16_t>(v, v + 6), (std::vector<uint16_t>{0, 0, 0, 0, 0, 1}));
  check(tx);
  // Clear waits too.
  on_first_count = [](uint32_t t) { EXPECT_EQ(nuqv_tx_clear(t), 1); };
  NuqEvent ev = events::key(13);
  nuqk_win_dispatch_event(win_, &ev);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 0);  // the break is typed, then everything cleared
  expect_no_errors();
}

// A setting that lays the text out again, from the callback of Enter (which
// splits a paragraph and re-wraps both halves): laid out in the middle of
// the split it left line starts the split then shifted wrongly.  It waits,
// and is in force once the key is done, with every line start valid.
TEST_F(NestedEdit, ALayoutSettingFromTheCallbackOfAnEditWaits) {
  static int kind = 0;
  static uint32_t font2 = 0;
  font2 = make_font(7);
  const char* names[] = {"margin", "attributes", "reset", "font", "tab stop", "limit"};
  for (kind = 0; kind < 6; ++kind) {
    SCOPED_TRACE(names[kind]);
    NuqRect r{0, 0, 100, 200};
    uint32_t tx = nuqv_tx_create(win_, &r, TXA_WORD_WRAP, make_font(), 100, 0);
    txs_.push_back(tx);
    for (uint16_t i = 0; i < 4; ++i)
      ASSERT_EQ(nuqv_tx_add_par(tx, i, ("p" + std::to_string(i) + " some words to wrap").c_str()),
                1);
    nuqv_tx_set_active(tx);
    nuqv_tx_set_sel(tx, 1, 0, 3, 1, 0, 3);
    nuqs_error_clear();
    nuqv_tx_set_scroll_callback(tx, callback);
    on_first_count = [](uint32_t t) {
      switch (kind) {
        case 0:
          nuqv_tx_set_margin(t, 63);
          break;
        case 1:
          nuqv_tx_set_attr(t, TXA_WORD_WRAP | TXA_HSCROLL);
          break;
        case 2:
          nuqv_tx_reset(t);
          break;
        case 3:
          nuqv_tx_set_font(t, font2);
          break;
        case 4:
          nuqv_tx_set_tabstop(t, 3);
          break;
        case 5:
          nuqv_tx_set_limit(t, 5);
          break;
      }
    };
    NuqEvent ev = events::key(13);
    nuqk_win_dispatch_event(win_, &ev);
    EXPECT_FALSE(on_first_count);
    EXPECT_EQ(text(tx),
              "p0 some words to wrap/p1 /some words to wrap/p2 some words to wrap/p3 "
              "some words to wrap");
    check(tx);
    const int32_t want[] = {63, TXA_WORD_WRAP | TXA_HSCROLL, 0, 0, 3, 5};
    const int32_t got[] = {nuqv_tx_get_margin(tx),
                           static_cast<int32_t>(nuqv_tx_get_attr(tx)),
                           0,
                           0,
                           nuqv_tx_get_tabstop(tx),
                           nuqv_tx_get_limit(tx)};
    EXPECT_EQ(got[kind], want[kind]);
    expect_no_errors();
    nuqv_tx_destroy(tx);
  }
}

// The paint pass an edit runs (Cut paints what is pending first) is the
// host's code too: an edit from the host's paint handler waits as well.
TEST_F(NestedEdit, AnEditFromAPaintPassOfAnEditWaits) {
  static uint32_t edit_tx = 0;
  static int edits = 0;
  NuqRect wr{10, 10, 210, 310};
  uint32_t win = nuqk_win_create(
      1, &wr, "host", 0, 0, 0, -1,
      [](uint32_t w, void* event) -> intptr_t {
        intptr_t r = nuqv_tx_process_event(w, event);
        if (*static_cast<int32_t*>(event) == NUQ_EV_PAINT && edit_tx != 0 && edits++ == 0) {
          EXPECT_EQ(nuqv_tx_add_par(edit_tx, 0, "painted"), 1);
        }
        return r;
      },
      0);
  ASSERT_NE(win, 0u);
  windows_.push_back(win);
  NuqRect r{0, 0, 100, 200};
  uint32_t tx = nuqv_tx_create(win, &r, TXA_WORD_WRAP, make_font(), 0, 0);
  txs_.push_back(tx);
  ASSERT_EQ(nuqv_tx_add_par(tx, 0, "cut me"), 1);
  nuqv_tx_set_active(tx);
  nuqk_scr_set_focus_vobj(win);
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 4);
  nuqk_dwin_update(win);
  NuqRect all{0, 0, 200, 300};
  nuqk_dwin_invalidate_rect(win, &all);
  edit_tx = tx;
  edits = 0;
  NuqEvent ev = events::menu(TXM_CUT);
  EXPECT_EQ(nuqk_win_dispatch_event(win, &ev), 1);
  edit_tx = 0;
  EXPECT_EQ(edits, 1);
  // Without the wait the new paragraph 0 would take the cut's place.
  EXPECT_EQ(text(tx), "painted/me");
  nuqk_dwin_update(win);
  EXPECT_EQ(tx_screen_check(tx), "");
  expect_no_errors();
}

// Without memory to keep the host's edit until later (the entry, or the copy
// of a font to change to), that edit is refused -- 0 where the call gives a
// result, one out-of-memory report, nothing changed -- and the outer edit
// goes on whole.
TEST_F(NestedEdit, NoMemoryToWaitRefusesOnlyTheHostsEdit) {
  static uint32_t font2 = 0;
  font2 = make_font(7);
  for (bool font : {false, true}) {
    SCOPED_TRACE(font ? "set_font" : "add_par");
    uint32_t tx = make();
    nuqv_tx_set_scroll_callback(tx, callback);
    uint16_t r = 1;
    on_first_count = [&](uint32_t t) {
      nuqs_fail_alloc(1);
      if (font)
        nuqv_tx_set_font(t, font2);
      else
        r = nuqv_tx_add_par(t, 0, "late");
      EXPECT_NE(nuqs_fail_fired(), 0);
      nuqs_fail_alloc(0);
    };
    delete_across(tx);
    EXPECT_EQ(r, 0 + font);
    expect_errors({{0x1510002, font ? "vtxo" : "vtxc"}});
    EXPECT_EQ(text(tx), "p0/p3/p4/p5");
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), 4);  // still the ten-pixel font's one line each
    check(tx);
    nuqv_tx_destroy(tx);
  }
}

// Destroying the object from its own callback is still refused while the
// edit holds it; what the host asked for before runs once the edit is whole,
// and the object can be destroyed after.
TEST_F(NestedEdit, ADestroyFromTheCallbackIsRefusedAndTheWaitingEditRuns) {
  uint32_t tx = make();
  nuqv_tx_set_scroll_callback(tx, callback);
  on_first_count = [](uint32_t t) {
    EXPECT_EQ(nuqv_tx_add_par(t, 0, "late"), 1);
    EXPECT_EQ(nuqv_tx_destroy(t), 0);
  };
  delete_across(tx);
  expect_errors({{0x1740001, "vtxc"}});
  EXPECT_EQ(text(tx), "late/p0/p3/p4/p5");
  check(tx);
  EXPECT_EQ(nuqv_tx_destroy(tx), 1);
  expect_no_errors();
}

}  // namespace

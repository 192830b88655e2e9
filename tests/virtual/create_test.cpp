// Creation and destruction: record defaults, font metrics, colours from the
// host window, definitions, reports, allocation failure at every step, and
// destruction from inside a callback.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "tx_fixture.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"

// Fixture whose tests make objects in win_ and then inspect them three ways: through the exported
// getters, through a copy of the locked record, and through the slot table. Most tests also read
// the error log and the heap counters. The tests destroy what they create, since several count on
// the next object getting id 1 or on no object being left.
class Create : public TxTest {
 protected:
  // The order is top, left, bottom, right, so the frame is 100 high and 200 wide.
  NuqRect rect_{20, 30, 120, 230};
  uint32_t create(uint16_t attrs = 0, uint32_t font = 0, int32_t margin = 0, uint16_t limit = 0) {
    return nuqv_tx_create(win_, &rect_, attrs, font, margin, limit);
  }
  // Reads a record field under a lock of its own.
  template <typename F>
  auto with_record(uint32_t tx, F f) {
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
    EXPECT_NE(rec, nullptr);
    // `auto` makes v a copy, so the result, even a whole TXRecord, stays usable after the unlock
    // below.
    auto v = f(*rec);
    vtxc_unlock_record(static_cast<int32_t>(tx));
    return v;
  }
};

TEST_F(Create, DefaultsOfANewRecord) {
  // The arguments are advance, leading, ascent and descent, so the line height expected below is 2
  // + 10 + 4 = 16.
  uint32_t font = make_font(10, 2, 10, 4);
  uint32_t tx = create(TXA_FRAME | TXA_WORD_WRAP, font, -5, 30);
  ASSERT_EQ(tx, 1u);
  expect_no_errors();
  TXRecord r = with_record(tx, [](TXRecord& rec) { return rec; });
  EXPECT_EQ(r.magic, TX_MAGIC);
  EXPECT_EQ(r.id, 1);
  EXPECT_EQ(r.attrs, TXA_FRAME | TXA_WORD_WRAP);
  EXPECT_EQ(r.win, win_);
  EXPECT_EQ(r.host_win, win_);
  EXPECT_EQ(r.margin, 0);  // negative margins become 0
  EXPECT_EQ(r.limit, 30);
  EXPECT_EQ(r.tabstop, 8);
  EXPECT_EQ(r.line_height, 16);
  EXPECT_EQ(r.ascent, 10);
  EXPECT_EQ(r.descent, 4);
  EXPECT_EQ(r.char_width, 10);  // (520 + 25) / 52
  EXPECT_EQ(r.text_color, TX_BLACK);
  EXPECT_EQ(r.back_color, TX_WHITE);
  EXPECT_EQ(r.frame_color, TX_BLACK);
  EXPECT_EQ(r.colors_set, 0);
  EXPECT_EQ(r.num_pars, 0);
  EXPECT_EQ(r.par_block, 0u);
  EXPECT_EQ(r.state, 0);
  EXPECT_NE(r.font, 0u);
  EXPECT_NE(r.font, font);  // a font object of its own
  // rect_ moved in by 4 on each side for this framed object: 20 + 4, 30 + 4, 120 - 4, 230 - 4.
  const NuqRect view{24, 34, 116, 226};
  EXPECT_EQ(std::memcmp(&r.rect, &rect_, sizeof rect_), 0);
  EXPECT_EQ(std::memcmp(&r.view, &view, sizeof view), 0);
  // The table is indexed by id and holds its own copy of the rectangle and window, which must
  // agree with the record. Each open is paired with a close.
  TXSlot* slots = vtxc_open_table();
  EXPECT_EQ(std::memcmp(&slots[1].rect, &rect_, sizeof rect_), 0);
  EXPECT_EQ(slots[1].win, win_);
  vtxc_close_table();
  nuqv_tx_destroy(tx);
}

TEST_F(Create, MarginKeepsItsLow16Bits) {
  // The low half, 0x2345, is positive as a signed 16-bit value, so the rule that turns negative
  // margins into 0 does not come into play.
  uint32_t tx = create(0, 0, 0x12345);
  EXPECT_EQ(nuqv_tx_get_margin(tx), 0x2345);
  nuqv_tx_destroy(tx);
}

TEST_F(Create, AverageCharacterWidthFromTheAlphabet) {
  struct Case {
    int16_t wide, narrow;  // 40 letters of `wide`, 12 of `narrow` pixels
    uint16_t want;
  } cases[] = {{6, 5, 6},   // 300 pixels: (300 + 25) / 52 = 6
               {0, 0, 1},   // nothing measurable: at least 1
               {1, 0, 1}};  // 40 pixels: (40 + 25) / 52 = 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    uint32_t font = make_font(7, 1, 11, 3);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The first 40 letters are A to Z and a to n; the last 12 are o to z. In the second case (0 +
    // 25) / 52 gives 0, so only the lower bound yields 1, while the third case reaches 1 by the
    // division alone.
    for (int i = 0; i < 52; ++i)
      nuqs_font_set_char_width(font, static_cast<uint16_t>(letters[i]), i < 40 ? c.wide : c.narrow);
    uint32_t tx = create(0, font);
    EXPECT_EQ(with_record(tx, [](TXRecord& r) { return r.char_width; }), c.want);
    nuqv_tx_destroy(tx);
  }
}

TEST_F(Create, FontZeroTakesAPrivateCopyOfTheWindowFont) {
  uint32_t font = make_font(9, 0, 8, 2);
  nuqv_dwin_set_font(win_, font);
  uint32_t tx = create();
  EXPECT_EQ(with_record(tx, [](TXRecord& r) { return r.line_height; }), 10);
  // This font has a line height of 5 + 20 + 5 = 30. A record that still followed the window's font
  // would show 30 after the reset instead of 10.
  nuqv_dwin_set_font(win_, make_font(20, 5, 20, 5));
  nuqv_tx_reset(tx);
  EXPECT_EQ(with_record(tx, [](TXRecord& r) { return r.line_height; }), 10);
  uint32_t got = nuqv_tx_get_font(tx);
  // Starting at -1 makes outputs that were not filled in visible: they would add up to -3, not 10.
  int32_t leading = -1, ascent = -1, descent = -1;
  nuqk_font_get_metrics(got, &leading, &ascent, &descent);
  EXPECT_EQ(leading + ascent + descent, 10);
  // The font handed out belongs to the caller. Destroying it must leave the record's own font
  // valid, which the next check proves.
  nuqv_font_destroy(got);
  EXPECT_EQ(with_record(tx, [](TXRecord& r) { return nuqv_font_is_valid(r.font); }), 1);
  nuqv_tx_destroy(tx);
}

TEST_F(Create, AnInvalidFontIsReportedAndCreationGoesOn) {
  uint32_t font = make_font();
  nuqv_font_destroy(font);
  // The fixture's list must not go on naming a font that is already destroyed.
  fonts_.clear();
  uint32_t tx = create(0, font);
  ASSERT_NE(tx, 0u);
  expect_errors({{0x1740001, "vtxc"}});
  // The record keeps the default font: advance 7, leading 1, ascent 11, descent 3.
  EXPECT_EQ(with_record(tx, [](TXRecord& r) { return r.line_height; }), 15);
  nuqv_tx_destroy(tx);
}

TEST_F(Create, ColoursComeFromTheHostWindowsColourSet) {
  // Pairs of a part code and a colour, closed by 0, 0. Code 2 sets the text and appears twice,
  // 0x20 sets the frame, and 9 must not reach any of the three colours checked.
  const int32_t pairs[] = {2, 0x07112233, 9, 0x07999999, 0x20, 0x07445566, 2, 0x07778899, 0, 0};
  nuqs_win_set_colors(win_, pairs);
  uint32_t tx = create();
  TXRecord r = with_record(tx, [](TXRecord& rec) { return rec; });
  EXPECT_EQ(r.text_color, 0x07778899u);  // the later pair wins
  EXPECT_EQ(r.frame_color, 0x07445566u);
  EXPECT_EQ(r.back_color, TX_WHITE);  // not in the set
  nuqv_tx_destroy(tx);
}

TEST_F(Create, BadArgumentsAreReported) {
  EXPECT_EQ(nuqv_tx_create(0, &rect_, 0, 0, 0, 0), 0u);
  expect_errors({{0x1740001, "vtxc"}});
  EXPECT_EQ(nuqv_tx_create(win_, nullptr, 0, 0, 0, 0), 0u);
  expect_errors({{0x1740001, "vtxc"}});
  // The missing definition is reported by vtxo, whereas a bad window or rectangle is reported by
  // vtxc. Each list holds just the error of the call before it.
  EXPECT_EQ(nuqv_tx_create_def(nullptr, win_, 0), 0u);
  expect_errors({{0x1740001, "vtxo"}});
}

// A window that does not exist is refused as window 0 is, whichever font is
// given and whether or not a definition brings text: nothing is made, so no
// object is left that no destroy event could ever discard.
TEST_F(Create, AWindowThatDoesNotExistCreatesNothing) {
  uint32_t gone = make_window();
  nuqk_vobj_destroy(gone);
  windows_.erase(std::find(windows_.begin(), windows_.end(), gone));
  uint32_t font = make_font();
  // Taken after the window and font are made, so any later difference in live blocks comes from
  // the refused creations.
  const TxLeakState before = tx_leak_state();
  struct Way {
    const char* name;
    std::function<uint32_t(uint32_t)> make;
  };
  const Way ways[] = {
      {"font 0", [&](uint32_t w) { return nuqv_tx_create(w, &rect_, 0, 0, 0, 0); }},
      {"a font", [&](uint32_t w) { return nuqv_tx_create(w, &rect_, 0, font, 0, 0); }},
      {"a definition with text",
       [&](uint32_t w) {
         NuqCtlDef def{};
         def.rect = rect_;
         def.text = "text";
         return nuqv_tx_create_def(&def, w, 0);
       }},
  };
  // Two ids that were not handed out here and one that was valid until its window was destroyed;
  // each is tried with all three ways of creating.
  for (uint32_t w : {0xFFFFFFFFu, 12345u, gone}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::to_string(w) + ", " + way.name);
      EXPECT_EQ(way.make(w), 0u);
      expect_errors({{0x1740001, "vtxc"}});
      EXPECT_EQ(nuqv_tx_get_next_tx(0, 0), 0u) << "an object was left";
      TxLeakState now = tx_leak_state();
      EXPECT_EQ(now.gmem_live, before.gmem_live);
      EXPECT_EQ(now.gmem_locked, 0);
      EXPECT_FALSE(now.draw_open);
    }
  }
  // The next creation in a real window takes the first id.
  EXPECT_EQ(create(), 1u);
  nuqv_tx_destroy(1);
  expect_no_errors();
}

TEST_F(Create, EveryAllocationOfCreationMayFail) {
  for (int n = 1; n < 40; ++n) {
    SCOPED_TRACE(n);
    nuqs_fail_alloc(n);
    uint32_t tx = create();
    // The injected failure is switched off at once; one still pending would otherwise hit the
    // destruction or the follow-up creation instead.
    nuqs_fail_alloc(0);
    if (tx != 0) {
      // Failures past the allocations of creation itself (for example the
      // window's font copy) may leave creation complete.
      ASSERT_EQ(nuqv_tx_destroy(tx), 1);
      // Success at a small n proves little, because that failure may have been tolerated while a
      // later one is still fatal. Only past 20 does success end the sweep.
      if (n > 20) break;
      continue;
    }
    for (const ExpectedError& e : errors()) EXPECT_EQ(e.code, 0x1510002);
    nuqs_error_clear();
    EXPECT_EQ(nuqv_tx_get_next_tx(0, 0), 0u) << "a half-entered slot";
    TxLeakState st = tx_leak_state();
    // The library may keep blocks of its own after a failure, so the live count is compared with
    // those rather than with zero.
    EXPECT_EQ(st.gmem_live, st.own_blocks);
    EXPECT_EQ(st.gmem_locked, 0);
    uint32_t next = create();
    ASSERT_NE(next, 0u) << "the next creation must work";
    ASSERT_EQ(nuqv_tx_destroy(next), 1);
  }
  // Passes that succeeded despite a failure skip the clearing inside the loop and may leave errors
  // behind.
  nuqs_error_clear();
}

TEST_F(Create, FromADefinition) {
  NuqCtlDef def{};
  // With a line height of 15 and a character width of 7 this becomes top 1 * 15 = 15, left 2 * 7 =
  // 14, bottom 5 * 15 = 75 and right 20 * 7 = 140.
  def.rect = {1, 2, 5, 20};  // in characters and lines of the default font
  def.units = 1;
  def.attrs = TXA_WORD_WRAP;
  def.margin = -3;
  def.limit = 50;
  def.cid = -1;
  def.text = "hello world";
  uint32_t tx = nuqv_tx_create_def(&def, win_, 1234);
  ASSERT_NE(tx, 0u);
  expect_no_errors();
  EXPECT_EQ(nuqv_tx_get_cid(tx), -1);
  EXPECT_EQ(nuqv_tx_get_data(tx), 1234);
  EXPECT_EQ(nuqv_tx_get_margin(tx), 0);
  EXPECT_EQ(nuqv_tx_get_limit(tx), 50);
  NuqRect r{};
  nuqv_tx_get_rect(tx, &r);
  EXPECT_EQ(r.top, 15);
  EXPECT_EQ(r.left, 14);
  EXPECT_EQ(r.bottom, 75);
  EXPECT_EQ(r.right, 140);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 1);
  EXPECT_EQ(par_text(tx, 0), "hello world");
  nuqv_tx_destroy(tx);

  // Empty text and no text both give an object without paragraphs, not one with a single empty
  // paragraph.
  for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
    def.text = empty;
    tx = nuqv_tx_create_def(&def, win_, 0);
    EXPECT_EQ(nuqv_tx_get_num_pars(tx), 0);
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(Create, DestructionReportsAndFailureValues) {
  uint32_t tx = create();
  EXPECT_EQ(nuqv_tx_destroy(tx), 1);
  expect_no_errors();
  EXPECT_EQ(nuqv_tx_is_valid(tx), 0);
  EXPECT_EQ(nuqv_tx_destroy(tx), 0);  // a free id
  expect_errors({{0x1740001, "vtxo"}});
  EXPECT_EQ(nuqv_tx_destroy(0), 0);
  // Ids 0 and 77 draw an error from vtxc first and then one from vtxo; the id freed above draws
  // only the second.
  expect_errors({{0x1740001, "vtxc"}, {0x1740001, "vtxo"}});
  EXPECT_EQ(nuqv_tx_destroy(77), 0);
  expect_errors({{0x1740001, "vtxc"}, {0x1740001, "vtxo"}});
  // Called directly, the inner functions report a single error with a different code from the
  // exported call's.
  EXPECT_EQ(vtxc_destroy(0), 0);
  expect_errors({{0x1740002, "vtxc"}});
  EXPECT_EQ(vtxc_discard(-4), 0);
  expect_errors({{0x1740002, "vtxc"}});
}

TEST_F(Create, DestructionInvalidatesTheFramePlusOnePixel) {
  uint32_t tx = create();
  // Creation may itself have left an invalid area. Updating first makes the bounds measured below
  // those of the destruction alone: 19, 29, 121, 231.
  nuqk_dwin_update(win_);
  nuqs_draw_log_clear(win_);
  ASSERT_EQ(nuqv_tx_destroy(tx), 1);
  NuqRect bounds{};
  ASSERT_EQ(nuqs_update_bounds(win_, &bounds), 1);
  EXPECT_EQ(bounds.top, rect_.top - 1);
  EXPECT_EQ(bounds.left, rect_.left - 1);
  EXPECT_EQ(bounds.bottom, rect_.bottom + 1);
  EXPECT_EQ(bounds.right, rect_.right + 1);
}

static uint32_t g_victim;
// Starts at 7, which is neither success nor refusal, so finding 0 later also proves that the
// callback ran.
static uint16_t g_destroy_result = 7;
static void destroy_from_callback(uint32_t tx, uint16_t, uint16_t, uint16_t) {
  g_destroy_result = nuqv_tx_destroy(tx);
  EXPECT_EQ(tx, g_victim);
}

TEST_F(Create, DestroyingAnObjectFromItsOwnCallbackIsRefused) {
  uint32_t tx = create();
  g_victim = tx;
  nuqv_tx_set_scroll_callback(tx, destroy_from_callback);
  nuqv_tx_suspend(tx);
  nuqv_tx_resume(tx);  // calls back with all three values
  EXPECT_EQ(g_destroy_result, 0);
  expect_errors({{0x1740001, "vtxc"}});
  EXPECT_EQ(nuqv_tx_is_valid(tx), 1);
  // The refused destruction must leave no lock held, and the same call succeeds once the callback
  // has returned.
  EXPECT_EQ(nuqs_gmem_locked(), 0);
  EXPECT_EQ(nuqv_tx_destroy(tx), 1);
}

TEST_F(Create, DestroyingTheWindowDiscardsItsObjectsSilently) {
  uint32_t w = make_window();
  uint32_t a = nuqv_tx_create(w, &rect_, 0, 0, 0, 0);
  // Gives one of the two objects a paragraph, so the discard meets an object with text as well as
  // an empty one.
  nuqv_tx_add_par(a, 0, "some text");
  uint32_t b = nuqv_tx_create(w, &rect_, 0, 0, 0, 0);
  uint32_t keep = create();
  nuqk_vobj_destroy(w);
  // w was the last window made, so it is the last entry in the fixture's list.
  windows_.pop_back();
  EXPECT_EQ(nuqv_tx_is_valid(a), 0);
  EXPECT_EQ(nuqv_tx_is_valid(b), 0);
  EXPECT_EQ(nuqv_tx_is_valid(keep), 1);
  expect_no_errors();
  nuqv_tx_destroy(keep);
}

// Queries of an edit object and the walks that look for objects: fonts handed
// out, the origin and its top index, the selection in text order, the active
// object, the object walks by window and by control id, and the values the
// settings read back.
#include <climits>

#include "settings_fixture.h"

class SettingsQuery : public SettingsTest {};

TEST_F(SettingsQuery, GetFontGivesANewFontEveryCallThatTheCallerOwns) {
  uint32_t tx = make_tx(win_, {0, 0, 100, 200}, 0, {"abc"});
  uint32_t own = record(tx).font;
  uint32_t a = nuqv_tx_get_font(tx);
  uint32_t b = nuqv_tx_get_font(tx);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, own) << "the record's own font was handed out";
  int32_t leading = 0, ascent = 0, descent = 0;
  nuqk_font_get_metrics(a, &leading, &ascent, &descent);
  EXPECT_EQ(leading, 2);
  EXPECT_EQ(ascent, 10);
  EXPECT_EQ(descent, 4);
  nuqv_font_destroy(a);
  nuqv_font_destroy(b);
  // The object still measures and draws with its own font.
  EXPECT_EQ(nuqv_font_is_valid(own), 1);
  nuqv_tx_set_sel(tx, 0, 0, 0xFFFF, 0, 0, 0xFFFF);
  EXPECT_EQ(record(tx).sel_end.x, 3 * kAdv);
  expect_no_errors();

  // No font to be had: 0, and nothing left locked or leaked.
  nuqs_fail_alloc(1);
  EXPECT_EQ(nuqv_tx_get_font(tx), 0u);
  nuqs_fail_alloc(0);
  EXPECT_EQ(nuqs_gmem_locked(), 0);
  nuqs_error_clear();
}

TEST_F(SettingsQuery, OriginGivesTheTopLineItsIndexAndTheHorizontalOrigin) {
  // 60-pixel margin: six characters a line.  Paragraphs of 3, 2 and 4 lines;
  // three lines fit, so the last top is the sixth line, (2, 1).
  uint32_t tx = make_tx(win_, {0, 0, 50, 200}, 0x0002,
                        {"aaaa bbbb cccc", "aaaa bbbb", "aaaa bbbb cccc dddd"}, 60);
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 3);
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 1), 2);
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 2), 4);
  Origin o = origin(tx);
  EXPECT_EQ(o.par, 0);
  EXPECT_EQ(o.line, 0);
  EXPECT_EQ(o.top, 0);
  EXPECT_EQ(o.h, 0);
  nuqv_tx_scroll_vert(tx, -6);
  o = origin(tx);
  EXPECT_EQ(o.par, 2);
  EXPECT_EQ(o.line, 1);
  EXPECT_EQ(o.top, 6);
  // Every out-value is optional.
  uint16_t top = 0;
  nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
  EXPECT_EQ(top, 6);
  nuqv_tx_get_origin(tx, nullptr, nullptr, nullptr, nullptr);
  expect_no_errors();

  // Without word wrap the lines shift left by the horizontal origin.
  uint32_t wide = make_tx(win_, {100, 0, 150, 100}, 0, {std::string(40, 'x')});
  nuqv_tx_scroll_hor(wide, -35);
  EXPECT_EQ(origin(wide).h, 35);
  expect_no_errors();
}

TEST_F(SettingsQuery, SelectionComesInTextOrderWhicheverEndIsTheAnchor) {
  uint32_t tx = make_tx(win_, {0, 0, 100, 200}, 0x0002, {"hello world", "second"});
  // An empty selection gives the insertion point twice.
  nuqv_tx_set_sel(tx, 1, 0, 2, 1, 0, 2);
  EXPECT_EQ(sel(tx), (SelRange{1, 0, 2, 1, 0, 2}));
  // Dragged backwards: pressed at column 8, released at column 2.
  pointer(win_, NUQ_EV_PRESS, 5, 80);
  pointer(win_, NUQ_EV_MOVE, 5, 20);
  pointer(win_, NUQ_EV_RELEASE, 5, 20);
  TXRecord r = record(tx);
  EXPECT_EQ(r.sel_start.col, 8) << "the anchor is where the press was";
  EXPECT_EQ(r.sel_end.col, 2);
  EXPECT_EQ(sel(tx), (SelRange{0, 0, 2, 0, 0, 8}));
  // Anchor in a later paragraph than the active end.
  nuqv_tx_set_sel(tx, 1, 0, 4, 0, 0, 3);
  EXPECT_EQ(sel(tx), (SelRange{0, 0, 3, 1, 0, 4}));
  expect_no_errors();
}

TEST_F(SettingsQuery, GetSelSkipsNullOutPointers) {
  uint32_t tx = make_tx(win_, {0, 0, 100, 200}, 0x0002, {"hello world", "second"});
  nuqv_tx_set_sel(tx, 0, 0, 1, 1, 0, 4);
  uint16_t l1 = 9, p2 = 9, c2 = 9;
  nuqv_tx_get_sel(tx, nullptr, &l1, nullptr, &p2, nullptr, &c2);
  EXPECT_EQ(l1, 0);
  EXPECT_EQ(p2, 1);
  EXPECT_EQ(c2, 4);
  nuqv_tx_get_sel(tx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  expect_no_errors();
}

TEST_F(SettingsQuery, ActiveObjectIsThatOfTheFocusedWindow) {
  uint32_t other = make_window();
  uint32_t a = make_tx(win_, {0, 0, 50, 100}, 0, {"a"});
  uint32_t b = make_tx(win_, {60, 0, 110, 100}, 0, {"b"});  // creation made b active
  nuqk_scr_set_focus_vobj(0);
  EXPECT_EQ(nuqv_tx_get_active(), 0u) << "no window has the focus";
  nuqk_scr_set_focus_vobj(other);
  EXPECT_EQ(nuqv_tx_get_active(), 0u) << "the focused window has no objects";
  nuqk_scr_set_focus_vobj(win_);
  EXPECT_EQ(nuqv_tx_get_active(), b);
  nuqv_tx_set_active(a);
  EXPECT_EQ(nuqv_tx_get_active(), a);
  EXPECT_EQ(nuqk_scr_get_focus_vobj(), win_);
  nuqv_tx_destroy(a);
  EXPECT_EQ(nuqv_tx_get_active(), 0u) << "no other object becomes active";
  expect_no_errors();
}

TEST_F(SettingsQuery, NextObjectWalksLiveIdsAndPassesFreeOnesSilently) {
  uint32_t other = make_window();
  uint32_t a = make_tx(win_, {0, 0, 50, 100}, 0, {});
  uint32_t dead = make_tx(win_, {0, 0, 50, 100}, 0, {});
  uint32_t c = make_tx(other, {0, 0, 50, 100}, 0, {});
  uint32_t d = make_tx(win_, {0, 0, 50, 100}, 0, {});
  ASSERT_EQ(nuqv_tx_destroy(dead), 1);
  nuqs_error_clear();
  struct Case {
    uint32_t from, win, want;
  } cases[] = {
      {0, 0, a},
      {a, 0, c},
      {c, 0, d},
      {d, 0, 0},
      {dead, 0, c},
      {0, other, c},
      {c, other, 0},
      {0, win_, a},
      {a, win_, d},
      {99, 0, 0},
      {0x7FFFFFFFu, 0, 0},  // the largest id has no successor
                            // (and no overflow)
      {0xFFFFFFFFu, 0, a},  // ids below 1 are skipped: the walk starts at 1
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "from " << k.from << " win " << k.win);
    EXPECT_EQ(nuqv_tx_get_next_tx(k.from, k.win), k.want);
  }
  expect_no_errors();
  // A host walk from 0 visits every live object once.
  std::vector<uint32_t> seen;
  for (uint32_t t = nuqv_tx_get_next_tx(0, 0); t != 0; t = nuqv_tx_get_next_tx(t, 0))
    seen.push_back(t);
  EXPECT_EQ(seen, (std::vector<uint32_t>{a, c, d}));
  EXPECT_EQ(vtx_state()->draw_win, 0u);
}

TEST_F(SettingsQuery, ObjectByControlIdComparesAll32BitsAndTheLowestIdWins) {
  uint32_t other = make_window();
  auto make_def = [&](uint32_t win, int16_t cid) {
    NuqCtlDef def{};
    def.rect = {0, 0, 50, 100};
    def.cid = cid;
    uint32_t tx = nuqv_tx_create_def(&def, win, 0);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    return tx;
  };
  uint32_t o = make_def(other, 5);
  uint32_t a = make_def(win_, 5);
  uint32_t b = make_def(win_, 5);
  uint32_t m = make_def(win_, -1);
  (void)b;
  nuqs_error_clear();
  EXPECT_EQ(nuqv_tx_get_tx(win_, 5), a) << "the lowest id of the window wins";
  EXPECT_EQ(nuqv_tx_get_tx(other, 5), o);
  EXPECT_EQ(nuqv_tx_get_tx(win_, -1), m) << "a control id of -1 stays -1";
  EXPECT_EQ(nuqv_tx_get_tx(win_, 0xFFFF), 0u);
  EXPECT_EQ(nuqv_tx_get_tx(win_, 6), 0u);
  expect_no_errors();
  EXPECT_EQ(nuqv_tx_get_tx(0, 5), 0u);
  expect_errors({{0x1220002, "vtxo"}});
}

TEST_F(SettingsQuery, ValuesGivenAtCreationReadBack) {
  struct Case {
    int32_t margin;
    uint16_t limit;
    int32_t want_margin;
  } cases[] = {
      {-5, 0, 0},  // a negative margin becomes 0
      {0x7FFF, 0xFFFF, 0x7FFF},
      {0x12345, 1, 0x2345},  // the low 16 bits
      {INT_MIN, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin);
    NuqRect r{0, 0, 50, 100};
    uint32_t tx = nuqv_tx_create(win_, &r, 0, font_, c.margin, c.limit);
    ASSERT_NE(tx, 0u);
    EXPECT_EQ(nuqv_tx_get_margin(tx), c.want_margin);
    EXPECT_EQ(nuqv_tx_get_limit(tx), c.limit);  // zero-extended
    EXPECT_EQ(nuqv_tx_get_tabstop(tx), 8);
    EXPECT_EQ(nuqv_tx_get_data(tx), 0);
    EXPECT_EQ(nuqv_tx_get_cid(tx), 0);
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(SettingsQuery, LineQueriesOfAWrappedParagraph) {
  // Margin 80: "one two three" breaks after "two ".
  uint32_t tx = make_tx(win_, {0, 0, 100, 200}, 0x0002, {"one two three", ""}, 80);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 2);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 3);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 2);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 0), 8);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 1), 5);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 9), 5) << "a line past the last means the last";
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 1, 0), 0);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 7, 0), 0);
  expect_no_errors();
  EXPECT_EQ(vtx_state()->draw_win, 0u);
}

TEST_F(SettingsQuery, ScrollUpdateAndEventEntryOutsideAnyObject) {
  uint32_t bare = make_window();
  EXPECT_EQ(nuqv_tx_is_scroll_update(), 0);
  NuqEvent ev = events::key('q');
  EXPECT_EQ(nuqv_tx_process_event(bare, &ev), 0) << "a window without objects";
  uint32_t tx = make_tx(win_, {0, 0, 50, 100}, 0, {"x"});
  EXPECT_EQ(nuqv_tx_process_event(win_, nullptr), 0) << "no event";
  nuqv_tx_scroll_vert(tx, -1);
  EXPECT_EQ(nuqv_tx_is_scroll_update(), 0) << "only while the library moves pixels";
  expect_no_errors();
}

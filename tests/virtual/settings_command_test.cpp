// Settings and commands of an edit object: the follow-ups of each attribute
// group, fonts, colours set by the host, moves and the frame inset, the
// selection set by the host with its clamping and scrolling, margin, tab stop
// and limit, scrolling by lines and pixels at the ends of the 32-bit range,
// suspension, reset, application data and the scroll callback.
#include <climits>
#include <cstdlib>

#include "settings_fixture.h"

class SettingsCommand : public SettingsTest {
 protected:
  void TearDown() override {
    calls_.clear();
    nuqs_clipboard_clear();
    SettingsTest::TearDown();
  }

  struct Call {
    uint32_t tx;
    uint16_t top, count, origin;
  };
  static void record_call(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin) {
    calls_.push_back({tx, top, count, origin});
  }
  static std::vector<Call> calls_;

  // Menu item states of the host window: Cut, Copy, Paste, Clear.
  std::vector<int> menu() const {
    return {nuqs_menu_item(win_, TXM_CUT), nuqs_menu_item(win_, TXM_COPY),
            nuqs_menu_item(win_, TXM_PASTE), nuqs_menu_item(win_, TXM_CLEAR)};
  }
  void plant_menu(std::vector<int> states) {
    const int16_t tags[4] = {TXM_CUT, TXM_COPY, TXM_PASTE, TXM_CLEAR};
    for (int i = 0; i < 4; ++i) nuqk_menu_set_item_enabled(win_, tags[i], states[i]);
  }
  static bool pending(uint32_t win, NuqRect* bounds) { return nuqs_update_bounds(win, bounds); }
};

std::vector<SettingsCommand::Call> SettingsCommand::calls_;

TEST_F(SettingsCommand, AttributeGroupsDecideTheFollowUp) {
  constexpr NuqRect kRect{10, 10, 110, 210};
  constexpr NuqRect kInset{14, 14, 106, 206};
  struct Case {
    uint16_t from, to;
    bool framed_after;  // the text rectangle lies 4 pixels inside
    bool relayout;      // selection to the start, everything repainted
    bool menu;          // the edit menu brought up to date
  } cases[] = {
      {0x0002, 0x0012, true, true, true},     // frame on: move and re-layout
      {0x0012, 0x0002, false, true, true},    // frame off
      {0x0002, 0x0003, false, true, true},    // read-only
      {0x0002, 0x0000, false, true, true},    // word wrap
      {0x0002, 0x0082, false, true, true},    // single paragraph
      {0x0002, 0x0102, false, false, true},   // no copy
      {0x0002, 0x0202, false, false, true},   // no cut
      {0x0002, 0x0402, false, false, true},   // no paste
      {0x0002, 0x1002, false, false, true},   // clear always
      {0x0802, 0x0002, false, false, true},   // the edit menu is the object's again
      {0x0002, 0x0802, false, false, false},  // no edit menu: the update leaves it alone
      {0x0002, 0x0006, false, false, false},  // vertical auto-scroll
      {0x0002, 0x000A, false, false, false},  // horizontal auto-scroll
      {0x0002, 0x0022, false, false, false},  // bits without meaning
      {0x0002, 0x0042, false, false, false},
      {0x0002, 0x2002, false, false, false},  // overwrite
      {0x0002, 0x4002, false, false, false},  // native-window bits: stored only
      {0x0002, 0x8002, false, false, false},
      {0x0002, 0xFFFF, true, true, false},    // all 16 bits are stored
      {0x0002, 0x0002, false, false, false},  // no change at all
  };
  nuqs_clipboard_clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.from << " -> " << c.to);
    uint32_t tx = make_tx(win_, kRect, c.from, {"hello world", "two"});
    nuqv_tx_set_sel(tx, 0, 0, 2, 0, 0, 5);
    settle(win_);
    // States no update would give for this object: Paste on with an empty
    // clipboard, everything else off with a selection.
    plant_menu({0, 0, 1, 0});
    nuqs_error_clear();

    nuqv_tx_set_attr(tx, c.to);

    EXPECT_EQ(nuqv_tx_get_attr(tx), c.to);
    EXPECT_EQ(view_of(tx), c.framed_after ? kInset : kRect);
    EXPECT_EQ(slot(tx).rect, kRect);
    NuqRect bounds{};
    if (c.relayout) {
      EXPECT_EQ(sel(tx), (SelRange{0, 0, 0, 0, 0, 0}));
      ASSERT_TRUE(pending(win_, &bounds)) << "nothing repainted";
      EXPECT_EQ(bounds, (NuqRect{9, 9, 111, 211}));
    } else {
      EXPECT_EQ(sel(tx), (SelRange{0, 0, 2, 0, 0, 5}));
      EXPECT_FALSE(pending(win_, &bounds)) << "invalidated " << bounds;
      EXPECT_EQ(nuqs_draw_log_count(win_), 0) << "something was drawn";
    }
    if (c.menu) {
      EXPECT_EQ(nuqs_menu_item(win_, TXM_PASTE), 0) << "the menu was not updated";
      if (!c.relayout) {
        bool ro = (c.to & 0x0001) != 0;
        EXPECT_EQ(nuqs_menu_item(win_, TXM_COPY), (c.to & 0x0100) ? 0 : 1);
        EXPECT_EQ(nuqs_menu_item(win_, TXM_CUT), !ro && !(c.to & 0x0200) ? 1 : 0);
      }
    } else if (!c.relayout) {
      EXPECT_EQ(menu(), (std::vector<int>{0, 0, 1, 0})) << "the menu was touched";
    }
    expect_no_errors();
    nuqv_tx_destroy(tx);
    settle(win_);
  }
}

TEST_F(SettingsCommand, SetFontChangesTheMetricsAndReBreaksEveryLine) {
  uint32_t tx = make_tx(win_, {0, 0, 100, 200}, 0x0012, {"aaaa bbbb", "cc"}, 60);
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 2);
  nuqv_tx_set_sel(tx, 1, 0, 1, 1, 0, 1);
  settle(win_);
  uint32_t small = make_font(5, 1, 8, 3);
  nuqv_tx_set_font(tx, small);
  TXRecord r = record(tx);
  EXPECT_EQ(r.line_height, 12);
  EXPECT_EQ(r.ascent, 8);
  EXPECT_EQ(r.char_width, 5);
  EXPECT_NE(r.font, small) << "the record keeps a font of its own";
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 1) << "the lines were not re-broken";
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 2);
  EXPECT_EQ(sel(tx), (SelRange{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(view_of(tx), (NuqRect{4, 4, 96, 196}));
  NuqRect bounds{};
  EXPECT_TRUE(pending(win_, &bounds));
  expect_no_errors();

  // Font 0: the window's current font (the default: advance 7, 1 + 11 + 3).
  nuqv_tx_set_font(tx, 0);
  r = record(tx);
  EXPECT_EQ(r.line_height, 15);
  EXPECT_EQ(r.char_width, 7);
  expect_no_errors();

  // A handle that is no font is reported and the object keeps its font.
  nuqv_tx_set_font(tx, 0xDEADBEEF);
  expect_errors({{0x1740001, "vtxc"}});
  TXRecord after = record(tx);
  EXPECT_EQ(after.font, r.font);
  EXPECT_EQ(nuqv_font_is_valid(after.font), 1);
  EXPECT_EQ(after.line_height, 15);
  EXPECT_EQ(after.char_width, 7);
  EXPECT_EQ(par_text(tx, 0), "aaaa bbbb");
}

TEST_F(SettingsCommand, HostColoursAreDrawnAndSurviveColourResets) {
  uint32_t tx = make_tx(win_, {10, 10, 110, 210}, 0x0012, {"abc"});
  settle(win_);
  const uint32_t text = 0x07112233, frame = 0x07445566, back = 0x07778899;
  nuqv_tx_set_colors(tx, text, frame, back);
  TXRecord r = record(tx);
  EXPECT_EQ(r.text_color, text);
  EXPECT_EQ(r.frame_color, frame);
  EXPECT_EQ(r.back_color, back);
  EXPECT_EQ(r.colors_set, 1);
  NuqRect bounds{};
  ASSERT_TRUE(pending(win_, &bounds));
  EXPECT_EQ(bounds, (NuqRect{9, 9, 111, 211})) << "the frame grown by 1 is repainted";
  expect_no_errors();

  // The next update paints in the new colours.
  nuqk_dwin_update(win_);
  bool text_seen = false, frame_seen = false;
  for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
    NuqsDrawOp d{};
    nuqs_draw_log_get(win_, i, &d);
    if (d.op == NUQS_OP_TEXT && std::string(d.text) == "abc") {
      text_seen = true;
      EXPECT_EQ(d.fore, text);
      EXPECT_EQ(d.back, back);
    }
    if (d.op == NUQS_OP_RECT && d.fore == frame) frame_seen = true;
  }
  EXPECT_TRUE(text_seen);
  EXPECT_TRUE(frame_seen) << "no frame line in the frame colour";
  settle(win_);

  // Colour sets of the window do not override the host's colours.
  const int32_t pairs[] = {2, 0x070000FF, 4, 0x0700FF00, 0x20, 0x07FF0000, 0, 0};
  nuqs_win_set_colors(win_, pairs);
  nuqv_tx_reset_colors(win_, nullptr, 0);
  r = record(tx);
  EXPECT_EQ(r.text_color, text);
  EXPECT_EQ(r.back_color, back);
  EXPECT_EQ(r.frame_color, frame);
  EXPECT_FALSE(pending(win_, &bounds)) << "an unchanged object is not repainted";
  nuqs_win_set_colors(win_, nullptr);
  expect_no_errors();
}

TEST_F(SettingsCommand, MovePlacesTheTextRectangleInsideTheFrame) {
  struct Case {
    uint16_t attrs;
    NuqRect rect, view;
  } cases[] = {
      {0x0000, {5, 6, 55, 106}, {5, 6, 55, 106}},
      {0x0010, {5, 6, 55, 106}, {9, 10, 51, 102}},
      {0x0010, {0, 0, 100, 6}, {4, 4, 96, 4}},  // narrower than the insets: empty, not inverted
      {0x0010, {0, 0, 5, 100}, {4, 4, 4, 96}},  // lower than the insets
      {0x0010, {0, 0, 3, 3}, {4, 4, 4, 4}},
      {0x0010, {32760, 32760, 32767, 32767}, {32764, 32764, 32764, 32764}},
      {0x0010, {-32768, -32768, -32765, -32765}, {-32764, -32764, -32764, -32764}},
      {0x0000, {40, 40, 30, 30}, {40, 40, 40, 40}},  // an inverted frame from the host
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect);
    uint32_t tx = make_tx(win_, {0, 0, 100, 200}, c.attrs | 0x0002, {"one two three four"});
    uint16_t lines = nuqv_tx_get_num_par_lines(tx, 0);
    settle(win_);
    nuqv_tx_move(tx, &c.rect);
    NuqRect got{};
    EXPECT_EQ(*nuqv_tx_get_rect(tx, &got), c.rect);
    EXPECT_EQ(view_of(tx), c.view);
    EXPECT_EQ(slot(tx).rect, c.rect) << "the table entry did not follow";
    // A move neither redraws, nor invalidates, nor re-breaks lines.
    EXPECT_EQ(nuqs_draw_log_count(win_), 0);
    NuqRect bounds{};
    EXPECT_FALSE(pending(win_, &bounds));
    EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), lines);
    // The object stays usable: a full re-layout, a selection and a click.
    nuqv_tx_reset(tx);
    nuqv_tx_set_sel(tx, 0, 0, 0xFFFF, 0, 0, 0xFFFF);
    pointer(win_, NUQ_EV_PRESS, c.view.top, c.view.left);
    pointer(win_, NUQ_EV_RELEASE, c.view.top, c.view.left);
    SelRange s = sel(tx);
    EXPECT_LE(s.c2, nuqv_tx_get_num_chars(tx, s.p2, s.l2));
    expect_no_errors();
    nuqv_tx_destroy(tx);
    settle(win_);
  }
}

TEST_F(SettingsCommand, MoveCarriesTheCaretOfTheActiveObjectOnly) {
  uint32_t a = make_tx(win_, {0, 0, 50, 100}, 0, {"abc"});
  nuqv_tx_set_active(a);
  int16_t v = 0, h = 0;
  ASSERT_EQ(nuqs_caret(win_, &v, &h), 1);
  EXPECT_EQ(v, 10);  // the baseline of the first line
  EXPECT_EQ(h, 0);
  NuqRect to{20, 30, 70, 130};
  nuqv_tx_move(a, &to);
  ASSERT_EQ(nuqs_caret(win_, &v, &h), 1);
  EXPECT_EQ(v, 30);
  EXPECT_EQ(h, 30);
  // A move of an object that is not the active one leaves the caret alone.
  uint32_t b = make_tx(win_, {100, 0, 150, 100}, 0, {"def"});
  nuqv_tx_set_active(a);
  NuqRect away{120, 120, 170, 220};
  nuqv_tx_move(b, &away);
  ASSERT_EQ(nuqs_caret(win_, &v, &h), 1);
  EXPECT_EQ(v, 30);
  EXPECT_EQ(h, 30);
  // No rectangle: the frame stays and the text rectangle is worked out again.
  nuqv_tx_move(a, nullptr);
  EXPECT_EQ(view_of(a), to);
  expect_no_errors();
}

TEST_F(SettingsCommand, SetSelClampsEveryEndIntoTheText) {
  // Margin 80: "hello world" and "one two three" break in two lines each.
  uint32_t tx =
      make_tx(win_, {0, 0, 200, 300}, 0x0002, {"hello world", "one two three", "end"}, 80);
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 2);
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 1), 2);
  struct Case {
    uint16_t in[6];
    TXPosition start, end;  // anchor and active end, x included
  } cases[] = {
      {{0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}, {2, 0, 3, 30}},  // the whole text
      {{0, 0, 99, 0, 1, 99}, {0, 0, 6, 60}, {0, 1, 5, 50}},              // columns past the line
      {{1, 5, 0, 1, 0xFFFF, 2}, {1, 1, 5, 50}, {1, 1, 5, 50}},           // lines past the paragraph
      {{7, 0, 0, 3, 1, 1}, {2, 0, 3, 30}, {2, 0, 3, 30}},                // paragraphs past the text
      {{1, 1, 2, 0, 0, 1}, {1, 1, 2, 20}, {0, 0, 1, 10}},  // the anchor may come later
      {{0, 1, 0, 1, 0, 8}, {0, 1, 0, 0}, {1, 0, 8, 80}},   // a line's last column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in[0] << "," << c.in[1] << "," << c.in[2] << " " << c.in[3]
                                    << "," << c.in[4] << "," << c.in[5]);
    nuqv_tx_set_sel(tx, c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]);
    TXRecord r = record(tx);
    EXPECT_EQ(r.sel_start.par, c.start.par);
    EXPECT_EQ(r.sel_start.line, c.start.line);
    EXPECT_EQ(r.sel_start.col, c.start.col);
    EXPECT_EQ(r.sel_start.x, c.start.x);
    EXPECT_EQ(r.sel_end.par, c.end.par);
    EXPECT_EQ(r.sel_end.line, c.end.line);
    EXPECT_EQ(r.sel_end.col, c.end.col);
    EXPECT_EQ(r.sel_end.x, c.end.x);
  }
  expect_no_errors();

  // Without text nothing is done and nothing is reported.
  uint32_t empty = make_tx(win_, {0, 0, 50, 100}, 0, {});
  nuqv_tx_set_sel(empty, 3, 3, 3, 4, 4, 4);
  EXPECT_EQ(sel(empty), (SelRange{0, 0, 0, 0, 0, 0}));
  expect_no_errors();
}

TEST_F(SettingsCommand, SetSelScrollsToTheActiveEndAboveOrTheAnchorBelow) {
  // Three lines fit; every paragraph "aaaa bbbb" breaks in two lines at 60.
  std::vector<std::string> pars(6, "aaaa bbbb");
  uint32_t tx = make_tx(win_, {0, 0, 50, 300}, 0x0006, pars, 60);
  ASSERT_EQ(nuqv_tx_get_num_lines(tx), 12);
  struct Case {
    uint16_t scroll_to;  // top index before
    uint16_t in[6];
    uint16_t par, line, top;  // the top afterwards
  } cases[] = {
      // Active end above the view: the line before it becomes the top.
      {8, {2, 0, 1, 2, 0, 0}, 1, 1, 3},
      {8, {3, 1, 1, 3, 1, 0}, 3, 0, 6},
      {4, {0, 0, 2, 0, 0, 0}, 0, 0, 0},  // at (0, 0) there is no line before
      // Anchor at or below the first line not fully visible: its line comes
      // into view as the last visible line.
      {0, {4, 1, 0, 4, 1, 2}, 3, 1, 7},
      {0, {1, 1, 0, 1, 1, 3}, 0, 1, 1},
      // Both ends in view: no scrolling.
      {2, {1, 1, 0, 2, 0, 3}, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << c.scroll_to << " sel " << c.in[0] << "," << c.in[1]
                                    << " - " << c.in[3] << "," << c.in[4]);
    nuqv_tx_scroll_vert(tx, 100);
    nuqv_tx_scroll_vert(tx, -c.scroll_to);
    ASSERT_EQ(origin(tx).top, c.scroll_to);
    nuqv_tx_set_sel(tx, c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]);
    Origin o = origin(tx);
    EXPECT_EQ(o.par, c.par);
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.top, c.top);
  }
  expect_no_errors();
}

TEST_F(SettingsCommand, MarginTabStopAndLimitAreStoredAsTheyAreGiven) {
  uint32_t tx = make_tx(win_, {0, 0, 100, 200}, 0x0002, {"aaaa bbbb cccc dddd eeee ffff"});
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 2);  // 198 pixels wide
  struct Case {
    int32_t margin, want;
    uint16_t lines;
  } margins[] = {
      {60, 60, 6},         {-5, 0, 2},               // 0: the text width less 2
      {0x7FFF, 0x7FFF, 1}, {0x10000 + 100, 100, 3},  // the low 16 bits
      {INT_MIN, 0, 2},
  };
  for (const Case& c : margins) {
    SCOPED_TRACE(c.margin);
    nuqv_tx_set_sel(tx, 0, 0, 3, 0, 0, 3);
    nuqv_tx_set_margin(tx, c.margin);
    EXPECT_EQ(nuqv_tx_get_margin(tx), c.want);
    EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), c.lines);
    EXPECT_EQ(sel(tx), (SelRange{0, 0, 0, 0, 0, 0})) << "no re-layout";
  }

  // Tab stop 0 is taken: tabs then take no width, and nothing divides by it.
  uint32_t tabs = make_tx(win_, {100, 0, 150, 200}, 0, {"a\tb\tc"});
  nuqv_tx_set_tabstop(tabs, 0);
  EXPECT_EQ(nuqv_tx_get_tabstop(tabs), 0);
  nuqv_tx_set_sel(tabs, 0, 0, 0xFFFF, 0, 0, 0xFFFF);
  EXPECT_EQ(record(tabs).sel_end.x, 3 * kAdv);
  nuqv_tx_set_tabstop(tabs, 0xFFFF);
  EXPECT_EQ(nuqv_tx_get_tabstop(tabs), 0xFFFF);
  nuqv_tx_set_sel(tabs, 0, 0, 0xFFFF, 0, 0, 0xFFFF);
  EXPECT_EQ(nuqv_tx_get_num_chars(tabs, 0, 0), 5);
  expect_no_errors();

  // A limit below a paragraph's length keeps its text; only later
  // insertions are cut.  Limit 0 means none.
  uint32_t lim = make_tx(win_, {150, 0, 200, 200}, 0, {"hello"});
  nuqv_tx_set_limit(lim, 3);
  EXPECT_EQ(nuqv_tx_get_limit(lim), 3);
  EXPECT_EQ(par_text(lim, 0), "hello");
  nuqv_tx_append(lim, 0, "xyz");
  EXPECT_EQ(par_text(lim, 0), "hello");
  nuqv_tx_set_limit(lim, 0);
  EXPECT_EQ(nuqv_tx_get_limit(lim), 0);
  nuqv_tx_append(lim, 0, std::string(300, 'x').c_str());
  EXPECT_EQ(par_text(lim, 0).size(), 305u);
  nuqs_error_clear();
}

TEST_F(SettingsCommand, VerticalScrollIsInLinesAndNeverOverflows) {
  font_ = make_font(10, 0, 10, 4);  // 14-pixel lines
  std::vector<std::string> pars;
  for (int i = 0; i < 10; ++i) pars.push_back("line " + std::to_string(i));
  uint32_t tx = make_tx(win_, {0, 0, 42, 300}, 0, pars);  // three lines fit
  nuqv_tx_scroll_vert(tx, -5);
  ASSERT_EQ(origin(tx).top, 5);
  settle(win_);
  nuqv_tx_scroll_vert(tx, 2);
  EXPECT_EQ(origin(tx).top, 3);
  int scrolls = 0;
  for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
    NuqsDrawOp d{};
    nuqs_draw_log_get(win_, i, &d);
    if (d.op != NUQS_OP_SCROLL) continue;
    ++scrolls;
    EXPECT_EQ(d.y, 28) << "two lines of 14 pixels";
    EXPECT_EQ(d.x, 0);
  }
  EXPECT_EQ(scrolls, 1);

  struct Case {
    int32_t lines;
    uint16_t top;
  } cases[] = {
      {INT_MIN, 7},     {INT_MAX, 0}, {-INT_MAX, 7}, {INT_MAX / 2, 0},
      {INT_MIN / 3, 7}, {1, 6},       {-1000, 7},    {-1000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    settle(win_);
    nuqv_tx_scroll_vert(tx, c.lines);
    EXPECT_EQ(origin(tx).top, c.top);
    for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
      NuqsDrawOp d{};
      nuqs_draw_log_get(win_, i, &d);
      if (d.op == NUQS_OP_SCROLL) {
        EXPECT_LE(std::abs(d.y), 10000);
      }
    }
  }
  expect_no_errors();
}

TEST_F(SettingsCommand, HorizontalScrollAtTheEndsOfTheRange) {
  uint32_t tx = make_tx(win_, {0, 0, 50, 100}, 0, {std::string(50, 'x')});  // no word wrap
  struct Case {
    int32_t dx;
    uint16_t h;
  } cases[] = {
      {-7, 7},          {5, 2},      {5, 0},  // at most back to 0
      {INT_MIN, 32767},                       // no word wrap: up to 32767
      {INT_MIN, 32767}, {-1, 32767}, {INT_MAX, 0}, {-INT_MAX, 32767}, {1, 32766},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    nuqv_tx_scroll_hor(tx, c.dx);
    EXPECT_EQ(origin(tx).h, c.h);
  }
  // With word wrap the origin stops at the margin less the text width.
  uint32_t wrapped = make_tx(win_, {60, 0, 110, 100}, 0x0002, {"abc"}, 150);
  nuqv_tx_scroll_hor(wrapped, INT_MIN);
  EXPECT_EQ(origin(wrapped).h, 50);
  expect_no_errors();
}

TEST_F(SettingsCommand, SuspendResumeAndReset) {
  uint32_t tx = make_tx(win_, {10, 10, 60, 110}, 0x0006, {"one", "two", "three", "four"});
  nuqv_tx_set_scroll_callback(tx, record_call);
  settle(win_);
  nuqv_tx_suspend(tx);
  nuqv_tx_suspend(tx);  // a flag, not a counter
  nuqv_tx_add_par(tx, 0xFFFF, "five");
  nuqv_tx_scroll_vert(tx, -1);
  EXPECT_EQ(nuqs_draw_log_count(win_), 0) << "drawn while suspended";
  EXPECT_EQ(origin(tx).top, 1) << "the origin still changes";
  nuqv_tx_scroll_vert(tx, 1);
  // A selection change still redraws the lines whose highlight changes.
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 2);
  EXPECT_TRUE(calls_.empty());
  nuqv_tx_resume(tx);
  EXPECT_EQ(record(tx).state & TXS_SUSPENDED, 0);
  NuqRect bounds{};
  ASSERT_TRUE(pending(win_, &bounds));
  EXPECT_EQ(bounds, (NuqRect{9, 9, 61, 111}));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].tx, tx);
  EXPECT_EQ(calls_[0].top, 0);
  EXPECT_EQ(calls_[0].count, 5);
  EXPECT_EQ(calls_[0].origin, 0);

  // A reset puts the selection and the view at the start and resumes.
  nuqv_tx_scroll_vert(tx, -2);
  nuqv_tx_suspend(tx);
  settle(win_);
  nuqv_tx_reset(tx);
  EXPECT_EQ(record(tx).state & TXS_SUSPENDED, 0);
  EXPECT_EQ(sel(tx), (SelRange{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(origin(tx).top, 0);
  EXPECT_TRUE(pending(win_, &bounds));

  // The callback stays until replaced; 0 removes it.
  calls_.clear();
  nuqv_tx_scroll_vert(tx, -1);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].top, 1);
  EXPECT_EQ(calls_[0].count, 0xFFFF);
  nuqv_tx_set_scroll_callback(tx, nullptr);
  nuqv_tx_scroll_vert(tx, 1);
  EXPECT_EQ(calls_.size(), 1u);
  expect_no_errors();
}

TEST_F(SettingsCommand, ApplicationDataIsAnyThirtyTwoBitWord) {
  uint32_t tx = make_tx(win_, {0, 0, 50, 100}, 0, {});
  for (int32_t d : {0, 1, -1, INT_MAX, INT_MIN}) {
    nuqv_tx_set_data(tx, d);
    EXPECT_EQ(nuqv_tx_get_data(tx), d);
  }
  expect_no_errors();
}

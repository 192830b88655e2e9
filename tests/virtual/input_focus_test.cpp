// Focus, activation and the edit menu: which object is active, what happens
// to the highlight on focus changes, which object takes a menu command, and
// the enabled states of the four edit-menu items.
#include "input_fixture.h"
#include "vtxc_dispatch.h"

namespace {

// Edges run top, left, bottom, right: 80 pixels hold five 16-pixel lines and 200 pixels hold
// twenty 10-pixel characters, so "hello world" stays on row 0 and columns map directly to text
// offsets.
const NuqRect kRect{20, 20, 100, 220};

// Enabled states of the four edit-menu items (-1: never set).
struct Items {
  int cut, copy, paste, clear;
  bool operator==(const Items& o) const {
    return cut == o.cut && copy == o.copy && paste == o.paste && clear == o.clear;
  }
};
// Lets a failed comparison print the four states by name.
std::ostream& operator<<(std::ostream& os, const Items& i) {
  return os << "cut " << i.cut << " copy " << i.copy << " paste " << i.paste << " clear "
            << i.clear;
}

class InputFocus : public InputTest {
 protected:
  // Reads exactly the window it is given and does not climb to a parent, which is what lets a test
  // show that a child window's items were never set.
  static Items items(uint32_t win) {
    return {nuqs_menu_item(win, TXM_CUT), nuqs_menu_item(win, TXM_COPY),
            nuqs_menu_item(win, TXM_PASTE), nuqs_menu_item(win, TXM_CLEAR)};
  }
  // Handlers of child windows: buttons consume nothing; windows holding
  // edit objects pass their events on as the host's windows do.
  static intptr_t ignore(uint32_t, void*) { return 0; }
  // Without this handler an event dispatched to a child window would stop at ignore and never
  // reach the edit objects in it.
  static intptr_t forward(uint32_t w, void* ev) { return nuqv_tx_process_event(w, ev); }
  // A kind of 0 leaves the window's kind as created, which makes it a plain window; a nonzero kind
  // marks it as a control. The kind decides whether focus on the child still leads to the parent's
  // active object.
  uint32_t make_child(uint32_t parent, NuqRect r, int32_t kind, NuqWinHandler h = ignore) {
    uint32_t w = nuqk_win_create(1, &r, "child", 0, parent, 0, -1, h, 0);
    EXPECT_NE(w, 0u);
    if (kind) nuqs_win_set_kind(w, kind);
    return w;  // destroyed with its parent
  }
};

TEST_F(InputFocus, MenuItemsFollowAttributesSelectionAndClipboard) {
  struct Case {
    const char* name;
    uint16_t attrs;
    bool sel, clip;
    // In the order cut, copy, paste, clear, with 1 for enabled. In the "no cut" row {0, 1, 1, 1}
    // the selection enables Copy and Clear, the clipboard text enables Paste, and the attribute
    // alone holds Cut at 0.
    Items want;
  } cases[] = {
      {"editable, empty, clipboard text", 0, false, true, {0, 0, 1, 0}},
      {"editable, empty, clipboard empty", 0, false, false, {0, 0, 0, 0}},
      {"editable, selection", 0, true, true, {1, 1, 1, 1}},
      {"read-only, selection", TXA_READ_ONLY, true, true, {0, 1, 0, 0}},
      {"no copy", TXA_NO_COPY, true, true, {1, 0, 1, 1}},
      {"no cut", TXA_NO_CUT, true, true, {0, 1, 1, 1}},
      {"no paste", TXA_NO_PASTE, true, true, {1, 1, 0, 1}},
      {"clear always, empty", TXA_CLEAR_ALWAYS, false, false, {0, 0, 0, 1}},
      {"clear always, read-only", TXA_CLEAR_ALWAYS | TXA_READ_ONLY, false, true, {0, 0, 0, 0}},
      {"menu left alone", TXA_NO_MENU, true, true, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new window, because item states stay on the window: a reused one would
    // carry over values from the case before, and the -1 row could not hold.
    uint32_t w = make_window();
    // The clipboard has to be arranged before the focus event, since that event is what brings
    // Paste in line with it.
    if (c.clip)
      nuqs_clipboard_set("clip", -1);
    else
      nuqs_clipboard_clear();
    uint32_t tx = make_tx(w, kRect, c.attrs, {"hello world"});
    if (c.sel) nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 5);
    EXPECT_EQ(focus_event(w, 1), 0);
    EXPECT_EQ(items(w), c.want);
    if (c.attrs & TXA_NO_MENU) {
      // Whatever happens, the items stay untouched.
      nuqk_scr_set_focus_vobj(w);
      EXPECT_EQ(click(tx, 0, 1), 1);
      EXPECT_EQ(move(w, row_v(tx, 0), col_h(tx, 4)), 1);
      EXPECT_EQ(release(w), 1);
      // The command is still taken although the items are left alone; the attribute governs the
      // menu's states, not the commands.
      EXPECT_EQ(menu(w, TXM_COPY), 1);
      EXPECT_EQ(items(w), c.want);
    }
    nuqv_tx_destroy(tx);
  }
  expect_no_errors();
}

TEST_F(InputFocus, CopyRefreshesPasteAndSelectionRefreshesTheRest) {
  uint32_t tx = make_tx(win_, kRect, 0, {"hello world"});
  nuqk_scr_set_focus_vobj(win_);
  EXPECT_EQ(items(win_), (Items{0, 0, 0, 0}));
  // Selects columns 0 to 5, "hello". The clipboard is still empty here, so Paste stays at 0 until
  // the Copy below fills it.
  drag(tx, 0, 0, 0, 5);
  EXPECT_EQ(items(win_), (Items{1, 1, 0, 1})) << "Paste keeps its state without a clipboard test";
  EXPECT_EQ(menu(win_, TXM_COPY), 1);
  EXPECT_EQ(clipboard(), "hello");
  EXPECT_EQ(items(win_), (Items{1, 1, 1, 1}));
  // A plain click collapses the selection to column 7, so the three items that need one go back to
  // 0 while Paste keeps the 1 it got from Copy.
  EXPECT_EQ(click(tx, 0, 7), 1);
  EXPECT_EQ(release(win_), 1);
  EXPECT_EQ(items(win_), (Items{0, 0, 1, 0}));
  expect_no_errors();
}

TEST_F(InputFocus, FocusLossHidesAndGainShowsTheHighlight) {
  uint32_t tx = make_tx(win_, kRect, 0, {"hello world"});
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 5);
  paint(win_);
  // Column 2 is probed at x = 20 + 2 * 10 + 5 = 45, inside the selected span from 20 to 70. The
  // paint above must come first, because the check reads pixels.
  ASSERT_TRUE(lit(tx, 0, 2));

  EXPECT_EQ(focus_event(win_, 0), 0);
  // No paint call comes between the event and this check, so the highlight must be taken off while
  // the event is handled.
  EXPECT_FALSE(lit(tx, 0, 2));
  EXPECT_NE(state_of(tx) & TXS_HL_HIDDEN, 0);
  // Emptied so that the count below covers the second loss alone.
  nuqs_draw_log_clear(win_);
  EXPECT_EQ(focus_event(win_, 0), 0);
  EXPECT_EQ(nuqs_draw_log_count(win_), 0) << "a second loss changes nothing";

  EXPECT_EQ(focus_event(win_, 1), 0);
  EXPECT_TRUE(lit(tx, 0, 2));
  EXPECT_EQ(state_of(tx) & TXS_HL_HIDDEN, 0);
  // Losing the focus hides the highlight but leaves the selection's ends as they were.
  EXPECT_EQ(sel(tx), (Sel{0, 0, 0, 0, 0, 5}));
  expect_no_errors();
}

TEST_F(InputFocus, SetActiveMovesFocusHighlightAndCaret) {
  uint32_t a = make_tx(win_, NuqRect{20, 20, 60, 220}, 0, {"alpha beta"});
  nuqv_tx_set_sel(a, 0, 0, 0, 0, 0, 5);
  // The two rectangles do not overlap (20 to 60 and 80 to 120), so drawing in one cannot disturb
  // the pixels probed in the other.
  uint32_t b = make_tx(win_, NuqRect{80, 20, 120, 220}, 0, {"gamma"});
  paint(win_);
  EXPECT_FALSE(lit(a, 0, 2)) << "creating b took a's highlight off";
  // Starts with no focus, so that the check after activation proves the call itself moved it to
  // the window.
  nuqk_scr_set_focus_vobj(0);

  nuqv_tx_set_active(a);
  EXPECT_EQ(nuqk_scr_get_focus_vobj(), win_);
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(a));
  EXPECT_TRUE(lit(a, 0, 2));
  EXPECT_EQ(nuqs_caret(win_, nullptr, nullptr), 0) << "no caret with a selection";

  nuqv_tx_set_active(b);
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(b));
  EXPECT_FALSE(lit(a, 0, 2));
  int16_t cv = 0, ch = 0;
  EXPECT_EQ(nuqs_caret(win_, &cv, &ch), 1);
  EXPECT_EQ(cv, 80 + 10);
  EXPECT_EQ(ch, 20) << "at the start of an unscrolled line: on the left edge";

  // Activating the active object again only refreshes the menu.
  nuqs_draw_log_clear(win_);
  vtxc_activate(win_, static_cast<int32_t>(b), 1);
  EXPECT_EQ(state_of(b) & TXS_HL_HIDDEN, 0);
  EXPECT_EQ(nuqs_draw_log_count(win_), 0);
  expect_no_errors();
}

TEST_F(InputFocus, ActivationOutsideTheTableIsReported) {
  uint32_t tx = make_tx(win_, kRect, 0, {"x"});
  vtxc_activate(0, static_cast<int32_t>(tx), 0);
  expect_errors({{TXE_INTERNAL, "vtxc"}});
  EXPECT_EQ(vtxc_find_active(win_), static_cast<int32_t>(tx)) << "nothing changed";
  vtxc_focus_changed(nullptr, 1);
  expect_errors({{TXE_INTERNAL, "vtxc"}});
}

TEST_F(InputFocus, CommandTargetFollowsFocus) {
  uint32_t tx = make_tx(win_, kRect, 0, {"hello world"});
  uint32_t button = make_child(win_, NuqRect{150, 20, 170, 80}, 12);
  uint32_t pane = make_child(win_, NuqRect{150, 100, 170, 200}, 0);
  uint32_t other = make_window(40, 40);
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 5);

  // No focus at all, or on a window without objects: nobody takes it.
  nuqk_scr_set_focus_vobj(0);
  EXPECT_EQ(vtxc_command_target(win_), 0);
  nuqk_scr_set_focus_vobj(other);
  EXPECT_EQ(menu(win_, TXM_COPY), 0);
  EXPECT_EQ(clipboard(), "<empty>");

  // Focus on a button of the window: its parent's active object takes it.
  nuqk_scr_set_focus_vobj(button);
  EXPECT_EQ(vtxc_command_target(win_), static_cast<int32_t>(tx));
  // The command is sent to the parent window while the button holds the focus; cutting columns 0
  // to 5 leaves " world" with its leading space.
  EXPECT_EQ(menu(win_, TXM_CUT), 1);
  EXPECT_EQ(clipboard(), "hello");
  EXPECT_EQ(text(tx), " world");

  // Focus on a plain child window (not a control): no target.
  nuqk_scr_set_focus_vobj(pane);
  EXPECT_EQ(vtxc_command_target(win_), 0);
  expect_no_errors();
}

TEST_F(InputFocus, CopyAfterFocusLossIsNotTaken) {
  uint32_t tx = make_tx(win_, kRect, 0, {"hello world"});
  nuqk_scr_set_focus_vobj(win_);
  drag(tx, 0, 0, 0, 5);
  // Only the event is sent, with no call here to move the focus object, so the refusal that
  // follows has to come from handling the event. The selection survives, and the later Copy still
  // yields "hello".
  EXPECT_EQ(focus_event(win_, 0), 0);  // the window lost the focus
  EXPECT_EQ(menu(win_, TXM_COPY), 0);
  EXPECT_EQ(clipboard(), "<empty>");
  EXPECT_EQ(focus_event(win_, 1), 0);
  EXPECT_EQ(menu(win_, TXM_COPY), 1);
  EXPECT_EQ(clipboard(), "hello");
  expect_no_errors();
}

TEST_F(InputFocus, MenuItemsLiveOnTheTopLevelWindow) {
  uint32_t inner = make_child(win_, NuqRect{10, 10, 150, 250}, 0);
  // Two levels below the top-level window, so the lookup must climb past inner rather than stop at
  // the direct parent.
  uint32_t deep = make_child(inner, NuqRect{0, 0, 120, 230}, 0, forward);
  EXPECT_EQ(vtxc_menu_window(deep), win_);
  EXPECT_EQ(vtxc_menu_window(win_), win_);
  nuqs_clipboard_set("x", -1);
  uint32_t tx = make_tx(deep, kRect, 0, {"hello"});
  nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 2);
  EXPECT_EQ(focus_event(deep, 1), 0);
  EXPECT_EQ(items(win_), (Items{1, 1, 1, 1}));
  // The item states must appear on the top-level window alone; -1 shows that neither window on the
  // way up was given any.
  EXPECT_EQ(nuqs_menu_item(deep, TXM_COPY), -1);
  EXPECT_EQ(nuqs_menu_item(inner, TXM_COPY), -1);
  nuqv_tx_destroy(tx);
  expect_no_errors();
}

}  // namespace

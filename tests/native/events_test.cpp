// Events reaching edit windows without the host's help: typing and its
// control notifications, focus changes, menu commands caught on the parent,
// the top-level window and the root, painting and clicks; and hosts that
// destroy windows from inside the library's hooks.
#include <cstring>

#include "native_fixture.h"
#include "tx_events.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxo.h"

namespace {

uint16_t hl_hidden(uint32_t ew) {
  int32_t id = vtxn_tx_of(ew);
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) return 0xFFFF;
  uint16_t h = rec->state & TXS_HL_HIDDEN;
  vtxc_unlock_record(id);
  return h;
}

class NativeEvents : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    top_ = make_parent();
    parent_ = make_parent(top_, {5, 5, 190, 290});
  }
  uint32_t top_ = 0, parent_ = 0;
};

TEST_F(NativeEvents, TypingEditsTheTextAndNotifiesTheParent) {
  NuqCtlDef def{};
  def.rect = {10, 10, 60, 210};
  def.cid = 0x1234;
  uint32_t ew = nuqv_tx_create_def(&def, parent_, 0);
  ASSERT_NE(ew, 0u);
  type_text(ew, "ab");
  EXPECT_EQ(par_text(ew, 0), "ab");
  ASSERT_EQ(notes.size(), 2u);
  for (const SeenNote& n : notes) {
    EXPECT_EQ(n.parent, parent_);
    EXPECT_EQ(n.ev.type, NUQ_EV_CONTROL);
    EXPECT_EQ(n.ev.cid, 0x1234);
    EXPECT_EQ(n.ev.kind, 23);
    EXPECT_EQ(n.ev.win, ew);
    EXPECT_EQ(n.ev.code, 0);
    EXPECT_EQ(n.ev.value, 0);
    // Every byte outside the named fields is 0.
    for (int i : {6, 7, 20, 21, 22, 23}) EXPECT_EQ(n.raw[i], 0) << "byte " << i;
  }
  // A key that changes nothing (Backspace at the start) sends nothing.
  notes.clear();
  nuqv_tx_set_sel(ew, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(send_char(ew, 8), 1);
  EXPECT_EQ(par_text(ew, 0), "ab");
  EXPECT_TRUE(notes.empty());
  // The host's own entry has nothing to do in this mode.
  NuqEvent ev = events::key('x');
  EXPECT_EQ(nuqv_tx_process_event(ew, &ev), 0);
  EXPECT_EQ(par_text(ew, 0), "ab");
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeEvents, FocusChangesNotifyTheParentBeforeTheObjectSeesThem) {
  uint32_t a = create(parent_), b = create(parent_, 0, {120, 10, 170, 210});
  std::vector<uint16_t> hidden_at_note;
  on_note = [&](const SeenNote& n) { hidden_at_note.push_back(hl_hidden(n.ev.win)); };

  nuqv_tx_set_active(a);
  EXPECT_EQ(nuqk_scr_get_focus_vobj(), a);
  EXPECT_EQ(nuqv_tx_get_active(), a);
  nuqv_tx_set_active(b);  // a loses, b gains
  EXPECT_EQ(nuqv_tx_get_active(), b);
  EXPECT_EQ(hl_hidden(a), TXS_HL_HIDDEN);
  nuqv_tx_set_active(a);  // b loses, a gains again
  EXPECT_EQ(hl_hidden(a), 0);

  struct Want {
    uint32_t win;
    uint16_t value;
    uint16_t hidden;  // the object's hl_hidden while the parent is told
  } want[] = {{a, 1, 0}, {a, 0, 0}, {b, 1, 0}, {b, 0, 0}, {a, 1, TXS_HL_HIDDEN}};
  ASSERT_EQ(notes.size(), std::size(want));
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].parent, parent_);
    EXPECT_EQ(notes[i].ev.win, want[i].win);
    EXPECT_EQ(notes[i].ev.code, 1);
    EXPECT_EQ(notes[i].ev.value, want[i].value);
    EXPECT_EQ(hidden_at_note[i], want[i].hidden);
  }
  // Focus on a window of the host: no edit window is active.
  nuqk_scr_set_focus_vobj(parent_);
  EXPECT_EQ(nuqv_tx_get_active(), 0u);
  expect_no_errors();
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(b);
}

TEST_F(NativeEvents, MenuCommandsGoToTheFocusedEditWindow) {
  uint32_t ew = create(parent_);
  nuqv_tx_add_par(ew, 0, "hello world");
  nuqv_tx_set_active(ew);
  nuqv_tx_set_sel(ew, 0, 0, 0, 0, 0, 5);
  notes.clear();
  const uint32_t r2 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, 301));

  // Copy sent to the top-level window, cut to the parent, paste to the root.
  EXPECT_EQ(send_menu(top_, TXM_COPY), 1);
  int32_t size = 0;
  const char* clip = nuqs_clipboard_text(&size);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(std::string(clip, static_cast<size_t>(size)), "hello");
  EXPECT_TRUE(notes.empty());  // a copy changes nothing
  EXPECT_EQ(send_menu(parent_, TXM_CUT), 1);
  EXPECT_EQ(par_text(ew, 0), " world");
  nuqv_tx_set_sel(ew, 0, 0, 6, 0, 0, 6);
  EXPECT_EQ(send_menu(r2, TXM_PASTE), 1);
  EXPECT_EQ(par_text(ew, 0), " worldhello");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].ev.code, 0);
  EXPECT_EQ(notes[1].ev.code, 0);
  EXPECT_TRUE(menus_seen.empty()) << "taken commands do not reach the host's handler";

  // Tags that are not edit commands, and commands while the focus is on a
  // window of the host, go on to the host's handler.
  EXPECT_EQ(send_menu(top_, 32031), 0);
  nuqk_scr_set_focus_vobj(parent_);
  EXPECT_EQ(send_menu(top_, TXM_COPY), 0);
  ASSERT_EQ(menus_seen.size(), 2u);
  EXPECT_EQ(menus_seen[0], std::make_pair(top_, int16_t{32031}));
  EXPECT_EQ(menus_seen[1], std::make_pair(top_, int16_t{TXM_COPY}));
  EXPECT_EQ(par_text(ew, 0), " worldhello");
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeEvents, AnEditWindowThatIsAlsoAParentTakesItsCommandOnce) {
  uint32_t outer = create(parent_, 0, {10, 10, 180, 280});
  uint32_t inner = create(outer, 0, {100, 10, 150, 200});
  ASSERT_NE(inner, 0u);
  nuqv_tx_add_par(outer, 0, "outer");
  nuqv_tx_set_active(outer);
  nuqv_tx_set_sel(outer, 0, 0, 0, 0, 0, 5);
  EXPECT_EQ(send_menu(outer, TXM_CUT), 1);
  EXPECT_EQ(nuqv_tx_get_num_pars(outer), 1);
  EXPECT_EQ(par_text(outer, 0), "");
  // Destroying the outer one takes the inner one along.
  nuqv_tx_destroy(outer);
  EXPECT_EQ(vtxn_get_next_tx(0, 0), 0u);
  expect_no_errors();
}

TEST_F(NativeEvents, PaintAndClicksReachTheObject) {
  uint32_t font = make_font(10, 2, 10, 4);
  uint32_t ew = create(parent_, 0, {10, 10, 60, 210}, font);
  nuqv_tx_add_par(ew, 0, "abcdef");
  nuqk_dwin_update(ew);  // paints whatever is pending
  nuqs_draw_log_clear(ew);
  NuqRect all{0, 0, 50, 200};
  nuqk_dwin_invalidate_rect(ew, &all);
  nuqk_dwin_update(ew);
  bool drew = false;
  for (int i = 0; i < nuqs_draw_log_count(ew); ++i) {
    NuqsDrawOp op{};
    nuqs_draw_log_get(ew, i, &op);
    if (op.op == NUQS_OP_TEXT && std::strstr(op.text, "abcdef") != nullptr) drew = true;
  }
  EXPECT_TRUE(drew);

  // A press after the third character and a release put the caret there.
  EXPECT_EQ(send_pointer(ew, NUQ_EV_PRESS, 5, 31), 1);
  EXPECT_EQ(nuqs_trapped(), ew);
  EXPECT_EQ(send_pointer(ew, NUQ_EV_RELEASE, 5, 31), 1);
  EXPECT_EQ(nuqs_trapped(), 0u);
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(ew, &p1, &l1, &c1, &p2, &l2, &c2);
  EXPECT_EQ(c1, 3);
  EXPECT_EQ(c2, 3);
  EXPECT_EQ(send_pointer(ew, NUQ_EV_RELEASE, 5, 31), 0);  // no drag in progress
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

// ---- Hosts destroying windows from inside the library's hooks -------------------

enum class When { TypingNote, FocusNote, ScrollCallback, CutNote };
enum class What { EditWindow, Parent, OtherEditWindow };

struct Reentry {
  When when;
  What what;
  const char* name;
};

class NativeReentry : public NativeEvents, public ::testing::WithParamInterface<Reentry> {
 protected:
  static uint32_t victim_;
  static void destroy_victim() {
    if (victim_ != 0) nuqk_vobj_destroy(victim_);
    victim_ = 0;
  }
  static void scroll_callback(uint32_t, uint16_t, uint16_t, uint16_t) { destroy_victim(); }
};
uint32_t NativeReentry::victim_ = 0;

TEST_P(NativeReentry, NothingFreedIsTouched) {
  const Reentry& p = GetParam();
  uint32_t ew = create(parent_, TXA_WORD_WRAP | TXA_VSCROLL);
  uint32_t other = create(parent_, 0, {120, 10, 170, 210});
  nuqv_tx_add_par(ew, 0, "some text");
  nuqv_tx_set_sel(ew, 0, 0, 0, 0, 0, 4);
  if (p.when == When::FocusNote) nuqv_tx_set_active(other);
  switch (p.what) {
    case What::EditWindow:
      victim_ = ew;
      break;
    case What::Parent:
      victim_ = parent_;
      break;
    case What::OtherEditWindow:
      victim_ = other;
      break;
  }
  int notes_seen = 0;
  on_note = [&](const SeenNote& n) {
    ++notes_seen;
    bool focus = n.ev.code == 1;
    if (n.ev.win == ew && focus == (p.when == When::FocusNote) && p.when != When::ScrollCallback)
      destroy_victim();
  };
  if (p.when == When::ScrollCallback) nuqv_tx_set_scroll_callback(ew, scroll_callback);

  switch (p.when) {
    case When::TypingNote:
      send_char(ew, 'x');
      break;
    case When::FocusNote:
      nuqv_tx_set_active(ew);
      break;
    case When::ScrollCallback:
      // A new paragraph changes the line count, which the callback is told.
      send_char(ew, 13);
      break;
    case When::CutNote:
      nuqv_tx_set_active(ew);
      send_menu(top_, TXM_CUT);
      break;
  }
  EXPECT_EQ(victim_, 0u) << "the hook to destroy from was never reached";
  EXPECT_GE(notes_seen + (p.when == When::ScrollCallback), 1);

  bool ew_gone = p.what != What::OtherEditWindow;
  bool other_gone = p.what != What::EditWindow;
  EXPECT_EQ(nuqv_tx_is_valid(ew), ew_gone ? 0 : 1);
  EXPECT_EQ(nuqv_tx_is_valid(other), other_gone ? 0 : 1);
  // Whatever was destroyed has its edit objects and nodes gone now; the
  // survivor still works.
  uint32_t first = vtxn_get_next_tx(0, 0);
  int32_t id = vtxo_get_next_tx(0, 0);
  if (ew_gone && other_gone) {
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(id, 0);
  } else {
    uint32_t survivor = ew_gone ? other : ew;
    EXPECT_EQ(first, survivor);
    EXPECT_EQ(vtxn_get_next_tx(survivor, 0), 0u);
    EXPECT_EQ(id, vtxn_tx_of(survivor));
    EXPECT_EQ(vtxo_get_next_tx(id, 0), 0);
    EXPECT_EQ(send_char(survivor, 'k'), 1);
    nuqv_tx_destroy(survivor);
  }
  EXPECT_EQ(nuqs_gmem_locked(), 0);
  nuqs_error_clear();
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, NativeReentry,
    ::testing::Values(Reentry{When::TypingNote, What::EditWindow, "TypingNoteEditWindow"},
                      Reentry{When::TypingNote, What::Parent, "TypingNoteParent"},
                      Reentry{When::TypingNote, What::OtherEditWindow, "TypingNoteOther"},
                      Reentry{When::FocusNote, What::EditWindow, "FocusNoteEditWindow"},
                      Reentry{When::FocusNote, What::Parent, "FocusNoteParent"},
                      Reentry{When::ScrollCallback, What::EditWindow, "ScrollEditWindow"},
                      Reentry{When::ScrollCallback, What::Parent, "ScrollParent"},
                      Reentry{When::CutNote, What::EditWindow, "CutNoteEditWindow"},
                      Reentry{When::CutNote, What::Parent, "CutNoteParent"}),
    [](const ::testing::TestParamInfo<Reentry>& i) { return std::string(i.param.name); });

TEST_F(NativeEvents, AClassObjectDestroyedAloneTakesItsObjectAlong) {
  uint32_t ew = create(parent_);
  nuqv_tx_add_par(ew, 0, "text");
  nuqv_cxo_destroy(nuqv_win_get_cxo(ew, "TXEditClassName", 0));
  EXPECT_EQ(vtxn_tx_of(ew), 0);
  EXPECT_EQ(vtxo_get_next_tx(0, 0), 0);
  EXPECT_EQ(nuqv_tx_is_valid(ew), 0);  // no edit window any more
  EXPECT_EQ(send_char(ew, 'x'), 0);
  nuqk_vobj_destroy(ew);
  expect_no_errors();
}

}  // namespace

// A form with two fields shows one caret: the focused field's.  The field
// that loses the focus hides its caret and shows it again on return.
TEST_F(NativeEvents, OnlyTheFocusedEditWindowShowsItsCaret) {
  uint32_t parent = make_parent();
  uint32_t a = create(parent, 0, {10, 10, 40, 210});
  uint32_t b = create(parent, 0, {50, 10, 80, 210});
  nuqv_tx_add_par(a, 0, "first");
  nuqv_tx_add_par(b, 0, "second");
  nuqv_tx_set_active(a);
  EXPECT_EQ(nuqs_caret_shown(a, nullptr, nullptr), 1);
  nuqv_tx_set_active(b);
  EXPECT_EQ(nuqs_caret_shown(b, nullptr, nullptr), 1);
  EXPECT_EQ(nuqs_caret(a, nullptr, nullptr), 0) << "the field that lost the focus hides its caret";
  nuqk_scr_set_focus_vobj(a);
  EXPECT_EQ(nuqs_caret_shown(a, nullptr, nullptr), 1);
  EXPECT_EQ(nuqs_caret(b, nullptr, nullptr), 0);
  expect_no_errors();
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(b);
}

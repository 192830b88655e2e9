// Edits a native host makes from inside an edit of the same edit window: from
// the scroll callback (which the library calls between the steps of an edit)
// and from the parent's "text changed" notification.  Each waits until the
// edit is whole, so the text ends as if the host had asked for it afterwards,
// and the edit keeps the notifications of every step.
#include "fuzz_check.h"
#include "native_fixture.h"
#include "screen_check.h"
#include "tx_events.h"

namespace {

class NativeNested : public NativeTest {
 protected:
  std::string text(uint32_t ew) {
    std::string out;
    for (uint16_t p = 0; p < nuqv_tx_get_num_pars(ew); ++p) out += (p ? "/" : "") + par_text(ew, p);
    return out;
  }
  static size_t changes() {
    size_t n = 0;
    for (const SeenNote& s : notes)
      if (s.ev.code == 0) ++n;
    return n;
  }
};

enum Hook { kScroll, kNote };
enum Trigger { kTypeWraps, kDeleteAcross };
enum Action { kAdd, kType };

uint32_t g_ew = 0;
Action g_action = kAdd;
int g_acts = 0;

// The host's act, once: add a paragraph, or type a key into the window.
void act() {
  if (g_acts++ != 0) return;
  if (g_action == kAdd) {
    EXPECT_EQ(nuqv_tx_add_par(g_ew, 1, "act"), 1);
  } else {
    NuqEvent ev = events::key('z');
    EXPECT_EQ(nuqk_win_dispatch_event(g_ew, &ev), 1);
  }
}

TEST_F(NativeNested, AHostEditFromInsideAnEditRunsAfterIt) {
  struct Case {
    const char* name;
    Hook hook;
    Trigger trigger;
    Action action;
    const char* text;  // paragraphs joined by '/'
    size_t changes;    // "text changed" notifications
  } cases[] = {
      // The scroll callback hears of the new line count when 'h' wraps.
      {"typing wraps, callback types", kScroll, kTypeWraps, kType, "p0 abcdefghzij/p1/p2/p3", 12},
      {"typing wraps, callback adds", kScroll, kTypeWraps, kAdd, "p0 abcdefghij/act/p1/p2/p3", 11},
      {"delete across, callback adds", kScroll, kDeleteAcross, kAdd, "p2/act/p3", 1},
      {"delete across, callback types", kScroll, kDeleteAcross, kType, "pz2/p3", 2},
      // The parent hears of the first typed key, the space.
      {"typing, note handler types", kNote, kTypeWraps, kType, "p0 zabcdefghij/p1/p2/p3", 12},
      {"typing, note handler adds", kNote, kTypeWraps, kAdd, "p0 abcdefghij/act/p1/p2/p3", 11},
      {"delete across, note handler adds", kNote, kDeleteAcross, kAdd, "p2/act/p3", 1},
  };
  uint32_t parent = make_parent();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wrapping at 70 pixels: ten characters of the default font.
    uint32_t ew = create(parent, TXA_WORD_WRAP, {10, 10, 110, 210});
    nuqv_tx_set_margin(ew, 70);
    for (uint16_t i = 0; i < 4; ++i)
      ASSERT_EQ(nuqv_tx_add_par(ew, i, ("p" + std::to_string(i)).c_str()), 1);
    nuqv_tx_set_active(ew);
    ASSERT_EQ(nuqv_tx_set_undo_limit(ew, 1u << 16), 1);
    nuqv_tx_set_sel(ew, 0, 0, 2, 0, 0, 2);
    g_ew = ew;
    g_action = c.action;
    g_acts = 0;
    notes.clear();
    if (c.hook == kScroll) {
      nuqv_tx_set_scroll_callback(ew, [](uint32_t, uint16_t, uint16_t count, uint16_t) {
        if (count != 0xFFFF) act();
      });
    } else {
      on_note = [](const SeenNote& n) {
        if (n.ev.code == 0) act();
      };
    }
    if (c.trigger == kTypeWraps) {
      type_text(ew, " abcdefghij");
    } else {
      nuqv_tx_set_sel(ew, 0, 0, 1, 2, 0, 1);
      send_char(ew, 8);
    }
    nuqv_tx_set_scroll_callback(ew, nullptr);
    on_note = nullptr;
    EXPECT_GT(g_acts, 0);
    EXPECT_EQ(text(ew), c.text);
    EXPECT_EQ(changes(), c.changes);
    EXPECT_EQ(fuzz_check_all(true), "");
    EXPECT_EQ(tx_screen_check(ew), "");
    // A key typed by the host is recorded as typed after the edit: the
    // history is kept, and undoing and redoing its last step gives the text
    // back (after a deletion the key is a step of its own).
    if (c.action == kType) {
      EXPECT_EQ(nuqv_tx_get_undo_state(ew), 1);
      EXPECT_EQ(nuqv_tx_undo(ew), 1);
      if (c.trigger == kDeleteAcross) {
        EXPECT_EQ(text(ew), "p2/p3");
      }
      EXPECT_EQ(nuqv_tx_redo(ew), 1);
      EXPECT_EQ(text(ew), c.text);
    }
    expect_no_errors();
    nuqv_tx_destroy(ew);
  }
}

// The host asks for an edit and then destroys the edit window, both from the
// scroll callback of a typed key: the object goes when the key is done, and
// the edit that waited for it goes with it, nothing left or reported.
TEST_F(NativeNested, AnEditWaitingForAnObjectWhoseWindowGoesIsDropped) {
  uint32_t parent = make_parent();
  const int blocks0 = tx_leak_state().gmem_live;
  uint32_t ew = create(parent, TXA_WORD_WRAP, {10, 10, 110, 210});
  nuqv_tx_set_margin(ew, 70);
  ASSERT_EQ(nuqv_tx_add_par(ew, 0, "p0 abcdefg"), 1);
  nuqv_tx_set_active(ew);
  nuqv_tx_set_sel(ew, 0, 0, 10, 0, 0, 10);
  g_ew = ew;
  g_acts = 0;
  nuqv_tx_set_scroll_callback(ew, [](uint32_t w, uint16_t, uint16_t count, uint16_t) {
    if (count == 0xFFFF || g_acts++ != 0) return;
    EXPECT_EQ(nuqv_tx_add_par(w, 0, "late"), 1);
    EXPECT_EQ(nuqv_tx_destroy(w), 1);
  });
  EXPECT_EQ(send_char(ew, 'h'), 1);  // wraps: the new line count calls back
  EXPECT_EQ(g_acts, 1);
  EXPECT_EQ(nuqv_tx_is_valid(ew), 0);
  EXPECT_EQ(nuqv_tx_get_next_tx(0, 0), 0u);
  EXPECT_EQ(tx_leak_state().gmem_live, blocks0);
  expect_no_errors();
}

}  // namespace

// Drawing context: the window's own tools, font and clip are saved once and
// given back at the end of every call; suspension and the scroll callout.
#include <cstring>
#include <vector>

#include "tx_fixture.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxv.h"

namespace {

// Each test gives a window a recognisable set of tools, font and clip, then checks whether those
// values are back after public calls or after a drawing context it opens by hand. Tests that open
// a context lock the object's record, begin drawing, inspect the module state shared by all
// objects, and end drawing. Scroll notifications land in a global list, since the callback gets no
// pointer to the fixture; SetUp empties it for each test.
struct Call {
  uint32_t tx;
  uint16_t top, count, origin;
};
std::vector<Call> g_calls;
void record_call(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin) {
  g_calls.push_back({tx, top, count, origin});
}

}  // namespace

class Context : public TxTest {
 protected:
  void SetUp() override {
    TxTest::SetUp();
    g_calls.clear();
    // Must exist before dress() installs it. Its ascent of 6 is the mark has_own_state() looks
    // for.
    own_font_ = make_font(5, 0, 6, 2);
    dress(win_);
  }
  // Gives a window a drawing state of its own, distinct from any object's.
  void dress(uint32_t w) {
    NuqDrawTools t{};
    // Starting from the defaults leaves opaque at 0, which has_own_state() expects; an open
    // context sets it to 1.
    nuqv_app_get_default_ctools(&t);
    t.fore_color = 0x07123456;
    t.back_color = 0x07654321;
    nuqk_dwin_set_draw_ctools(w, &t);
    nuqv_dwin_set_font(w, own_font_);
    NuqRect clip{1, 2, 3, 4};
    nuqk_dwin_set_clip(w, &clip);
  }
  static bool has_own_state(uint32_t w) {
    NuqDrawTools t{};
    nuqk_dwin_get_draw_ctools(w, &t);
    NuqRect clip{};
    nuqk_dwin_get_clip(w, &clip);
    int32_t leading, ascent, descent;
    // The font is recognised by its ascent and not by its handle, so a restored copy still counts
    // as the window's own.
    nuqk_font_get_metrics(nuqk_dwin_get_font(w, 0), &leading, &ascent, &descent);
    return t.fore_color == 0x07123456 && t.back_color == 0x07654321 && t.opaque == 0 &&
           clip.top == 1 && clip.left == 2 && clip.bottom == 3 && clip.right == 4 && ascent == 6;
  }
  uint32_t create(uint32_t w, NuqRect r) { return nuqv_tx_create(w, &r, 0, make_font(), 0, 0); }
  uint32_t own_font_ = 0;
};

TEST_F(Context, ConsecutiveCallsLeaveTheWindowItsOwnState) {
  uint32_t tx = create(win_, {0, 0, 50, 100});
  EXPECT_TRUE(has_own_state(win_));
  // Counted after creation, so the object's own font is included and an equal count later means
  // the call left no extra font behind.
  int fonts = nuqs_font_live();
  nuqv_tx_set_colors(tx, 0x07FF0000, 0x0700FF00, 0x070000FF);
  EXPECT_TRUE(has_own_state(win_));
  EXPECT_EQ(nuqs_font_live(), fonts);  // the saved copy was destroyed
  EXPECT_EQ(vtx_state()->draw_win, 0u);
  nuqv_tx_destroy(tx);
}

TEST_F(Context, TwoObjectsOfOneWindowShareOneSavedState) {
  uint32_t a = create(win_, {0, 0, 50, 100});
  uint32_t b = create(win_, {60, 0, 110, 100});
  TXRecord* ra = vtxc_lock_record(static_cast<int32_t>(a));
  TXRecord* rb = vtxc_lock_record(static_cast<int32_t>(b));
  vtxv_begin_drawing(ra);
  TXModuleState* s = vtx_state();
  // Kept as a witness: the same handle after the second begin shows that the window's state was
  // not saved over.
  uint32_t saved = s->saved_font;
  NuqDrawTools t{};
  nuqk_dwin_get_draw_ctools(win_, &t);
  EXPECT_EQ(t.fore_color, ra->text_color);
  EXPECT_EQ(t.opaque, 1);
  NuqRect clip{};
  nuqk_dwin_get_clip(win_, &clip);
  EXPECT_EQ(std::memcmp(&clip, &ra->view, sizeof clip), 0);
  EXPECT_EQ(s->tools_owner, ra->id);

  // Gives b a colour that a lacks, so the tools read back below show whose are installed.
  rb->text_color = 0x07ABCDEF;
  vtxv_begin_drawing(rb);
  EXPECT_EQ(s->saved_font, saved);  // not saved again
  EXPECT_EQ(s->tools_owner, rb->id);
  nuqk_dwin_get_draw_ctools(win_, &t);
  EXPECT_EQ(t.fore_color, 0x07ABCDEFu);
  nuqk_dwin_get_clip(win_, &clip);
  EXPECT_EQ(std::memcmp(&clip, &rb->view, sizeof clip), 0);
  vtxv_end_drawing();
  EXPECT_TRUE(has_own_state(win_));
  vtxv_end_drawing();  // no context open: nothing changes
  EXPECT_TRUE(has_own_state(win_));
  vtxc_unlock_record(static_cast<int32_t>(b));
  vtxc_unlock_record(static_cast<int32_t>(a));
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(b);
}

TEST_F(Context, SwitchingWindowsRestoresTheFirstBeforeSavingTheSecond) {
  uint32_t w2 = make_window();
  dress(w2);
  uint32_t a = create(win_, {0, 0, 50, 100});
  uint32_t c = create(w2, {0, 0, 50, 100});
  TXRecord* ra = vtxc_lock_record(static_cast<int32_t>(a));
  TXRecord* rc = vtxc_lock_record(static_cast<int32_t>(c));
  vtxv_begin_drawing(ra);
  EXPECT_FALSE(has_own_state(win_));
  vtxv_begin_drawing(rc);
  // No end call came between: beginning in w2 alone gave win_ its state back.
  EXPECT_TRUE(has_own_state(win_));
  EXPECT_FALSE(has_own_state(w2));
  EXPECT_EQ(vtx_state()->draw_win, w2);
  vtxv_end_drawing();
  EXPECT_TRUE(has_own_state(w2));
  vtxc_unlock_record(static_cast<int32_t>(c));
  vtxc_unlock_record(static_cast<int32_t>(a));
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(c);
}

TEST_F(Context, ResumeRepaintsTheObjectAndNotifiesOnceWithAllValues) {
  NuqRect r{10, 20, 60, 120};
  uint32_t tx = create(win_, r);
  nuqv_tx_add_par(tx, 0, "one");
  nuqv_tx_set_scroll_callback(tx, record_call);
  // Paints what creation and the first paragraph left pending, so the update region is empty when
  // checked below.
  nuqk_dwin_update(win_);
  g_calls.clear();
  nuqv_tx_suspend(tx);
  NuqRect none{};
  EXPECT_EQ(nuqs_update_bounds(win_, &none), 0);
  nuqv_tx_add_par(tx, 1, "two");  // no notification while suspended
  EXPECT_TRUE(g_calls.empty());
  nuqs_draw_log_clear(win_);
  nuqv_tx_resume(tx);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].tx, tx);  // the id in virtual-object mode
  EXPECT_EQ(g_calls[0].top, 0);
  // Both paragraphs count, including the one added during suspension.
  EXPECT_EQ(g_calls[0].count, 2);
  EXPECT_EQ(g_calls[0].origin, 0);
  NuqRect bounds{};
  ASSERT_EQ(nuqs_update_bounds(win_, &bounds), 1);
  // The repaint reaches one pixel beyond the object on each side: {10, 20, 60, 120} gives {9, 19,
  // 61, 121}.
  EXPECT_EQ(bounds.top, r.top - 1);
  EXPECT_EQ(bounds.left, r.left - 1);
  EXPECT_EQ(bounds.bottom, r.bottom + 1);
  EXPECT_EQ(bounds.right, r.right + 1);
  nuqv_tx_resume(tx);  // not suspended: nothing
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_TRUE(has_own_state(win_));
  nuqv_tx_destroy(tx);
}

TEST_F(Context, ANotificationWithoutCallbackKeepsTheContextOpen) {
  uint32_t tx = create(win_, {0, 0, 50, 100});
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
  vtxv_begin_drawing(rec);
  uint32_t saved = vtx_state()->saved_font;
  vtxe_notify_scroll(rec, 1, 1, 1);
  EXPECT_EQ(vtx_state()->saved_font, saved);
  EXPECT_EQ(vtx_state()->draw_win, win_);
  // With a callback the host runs in its own state and the context is
  // opened again afterwards.
  rec->scroll_callback = [](uint32_t, uint16_t, uint16_t, uint16_t) {
    // Zero means the context was closed before the host's code ran.
    EXPECT_EQ(vtx_state()->draw_win, 0u);
    // An empty entry is enough, as only the number of calls is checked.
    g_calls.push_back({});
  };
  vtxe_notify_scroll(rec, 0, 1, 0);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(vtx_state()->draw_win, win_);
  // Removed so that no later call reaches the lambda, which expects a closed context.
  rec->scroll_callback = nullptr;
  vtxc_unlock_record(static_cast<int32_t>(tx));
  vtxv_end_drawing();
  nuqv_tx_destroy(tx);
}

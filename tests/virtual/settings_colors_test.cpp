// Colours of edit objects: the reset that takes each component from the
// object's window, else its host window, else the application's default set;
// the export that resets the objects of a window or of a host window; the
// host's explicit colours; and the default colour set handed to hosts.
#include <map>

#include "settings_fixture.h"
#include "vtxc_dispatch.h"

namespace {

using Pairs = std::vector<int32_t>;  // (component, colour) ... ended by a 0 component

// Planted in a record before a reset. They differ from every source colour and from the defaults,
// so finding one afterwards proves that the component was not written.
constexpr uint32_t kStartText = 0x07000001, kStartBack = 0x07000002, kStartFrame = 0x07000003;

// The colour set of `win` as component -> colour (the last pair of a
// component wins); empty when the window has none.
std::map<int32_t, uint32_t> colors_of(uint32_t win) {
  std::map<int32_t, uint32_t> out;
  // The returned block belongs to the caller, so it is freed below once its pairs are copied out.
  NuqColorPair* set = nuqk_win_get_ctl_colors(win);
  for (NuqColorPair* p = set; p != nullptr && p->component != 0; ++p) out[p->component] = p->color;
  nuqv_mem_free(set);
  return out;
}

}  // namespace

// Adds control of the three colour sources to the settings fixture. The application's set is
// handed over by address in attribute 715, so its pairs live in the fixture itself.
class SettingsColors : public SettingsTest {
 protected:
  void TearDown() override {
    // Attribute 715 holds the address of the pairs in app_, so it is cleared while that vector
    // still exists.
    nuqs_set_attr(715, 0);
    SettingsTest::TearDown();
  }
  // A null pointer means no application set at all; a list holding only the end pair installs a
  // set that exists but is empty. The reset treats the two differently.
  void set_app(const Pairs* pairs) {
    app_.clear();
    if (pairs != nullptr)
      for (size_t i = 0; i + 1 < pairs->size(); i += 2)
        app_.push_back({(*pairs)[i], static_cast<uint32_t>((*pairs)[i + 1])});
    // Pairs that bring their own end pair get a second one: {2, G, 0, 0} becomes (2, G), (0, 0),
    // (0, 0), and reading stops at the first.
    if (pairs != nullptr) app_.push_back({0, 0});
    // Published only after the last push_back, because a growing vector moves its pairs and would
    // leave an old address in the attribute.
    nuqs_set_attr(715, pairs != nullptr ? reinterpret_cast<intptr_t>(app_.data()) : 0);
  }
  // The list is passed as a flat array without a length, so it must end with a 0 component.
  static void set_win(uint32_t win, const Pairs* pairs) {
    nuqs_win_set_colors(win, pairs != nullptr ? pairs->data() : nullptr);
  }
  std::vector<NuqColorPair> app_;
};

// Component 2 is the text, 4 the background and 0x20 the frame. Each case installs up to three
// sets, plants the start colours, resets the record directly and compares all three components.
TEST_F(SettingsColors, EachComponentComesFromTheFirstSourceThatDefinesIt) {
  const uint32_t A = 0x07AA0001, B = 0x07AA0002, C = 0x07AA0003;  // the object's window
  const uint32_t D = 0x07BB0001, E = 0x07BB0002, F = 0x07BB0003;  // the host window
  const uint32_t G = 0x07CC0001, K = 0x07CC0002, L = 0x07CC0003;  // the application
  // A set with no pairs, as opposed to no set. As the application's set it leaves the start
  // colours in place, where having no set at all gives black on white.
  const Pairs none = {0, 0};
  struct Case {
    const char* what;
    Pairs win, host, app;  // an empty vector: no set at all
    uint32_t extra_mask;   // components the window's mask claims besides its pairs
    uint32_t text, back, frame;
  } cases[] = {
      {"no source at all: black on white", {}, {}, {}, 0, TX_BLACK, TX_WHITE, TX_BLACK},
      {"the window's set first",
       {2, (int32_t)A, 4, (int32_t)B, 0x20, (int32_t)C, 0, 0},
       {2, (int32_t)D, 4, (int32_t)E, 0x20, (int32_t)F, 0, 0},
       {2, (int32_t)G, 4, (int32_t)K, 0x20, (int32_t)L, 0, 0},
       0,
       A,
       B,
       C},
      {"then the host window's",
       {},
       {2, (int32_t)D, 4, (int32_t)E, 0x20, (int32_t)F, 0, 0},
       {2, (int32_t)G, 4, (int32_t)K, 0x20, (int32_t)L, 0, 0},
       0,
       D,
       E,
       F},
      {"then the application's",
       {},
       {},
       {2, (int32_t)G, 4, (int32_t)K, 0x20, (int32_t)L, 0, 0},
       0,
       G,
       K,
       L},
      {"component by component",
       {2, (int32_t)A, 0, 0},
       {4, (int32_t)E, 0, 0},
       {2, (int32_t)G, 4, (int32_t)K, 0x20, (int32_t)L, 0, 0},
       0,
       A,
       E,
       L},
      {"a component without any source gets its default",
       {4, (int32_t)B, 0, 0},
       {},
       {},
       0,
       TX_BLACK,
       B,
       TX_BLACK},
      {"an empty window set is passed over", none, {}, {}, 0, TX_BLACK, TX_WHITE, TX_BLACK},
      {"the chosen application set lacks back and frame: they keep their colours",
       none,
       {},
       {2, (int32_t)G, 0, 0},
       0,
       G,
       kStartBack,
       kStartFrame},
      {"an empty application set keeps every colour",
       {},
       {},
       none,
       0,
       kStartText,
       kStartBack,
       kStartFrame},
      {"a repeated component: the last pair wins",
       {2, (int32_t)A, 2, (int32_t)B, 0, 0},
       {},
       {4, (int32_t)K, 4, (int32_t)L, 0, 0},
       0,
       B,
       L,
       kStartFrame},
      {"a window whose mask claims a component its set lacks keeps that colour",
       {2, (int32_t)A, 0, 0},
       {4, (int32_t)E, 0, 0},
       {},
       4,
       A,
       kStartBack,
       TX_BLACK},
  };
  uint32_t host = make_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t tx = make_tx(win_, {0, 0, 50, 100}, 0, {"x"});
    set_win(win_, c.win.empty() ? nullptr : &c.win);
    set_win(host, c.host.empty() ? nullptr : &c.host);
    // Claimed on top of the bits for the window's own pairs. In the case with mask 4 the window is
    // then chosen for the background although it has no such pair, so the host window's E is not
    // used and kStartBack stays.
    if (c.extra_mask != 0) nuqk_vobj_get_record(win_)->color_mask |= c.extra_mask;
    set_app(c.app.empty() ? nullptr : &c.app);

    // In this mode the host window is the object's own; give the record a
    // host window of its own for the reset.
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
    ASSERT_NE(rec, nullptr);
    rec->host_win = host;
    rec->text_color = kStartText;
    rec->back_color = kStartBack;
    rec->frame_color = kStartFrame;
    // The result 1 means that the reset was carried out, not that a colour changed: the empty
    // application set also returns 1 while all three start colours stay.
    EXPECT_EQ(vtxc_reset_colors(rec), 1);
    EXPECT_EQ(rec->text_color, c.text);
    EXPECT_EQ(rec->back_color, c.back);
    EXPECT_EQ(rec->frame_color, c.frame);

    // Colours the host set are left alone.
    rec->colors_set = 1;
    rec->text_color = kStartText;
    EXPECT_EQ(vtxc_reset_colors(rec), 0);
    EXPECT_EQ(rec->text_color, kStartText);
    // Undoes the planted host window before the record is unlocked and the object destroyed.
    rec->host_win = rec->win;
    vtxc_unlock_record(static_cast<int32_t>(tx));

    nuqv_tx_destroy(tx);
    // All three sources are removed, so that a case with an empty vector really starts without
    // that set.
    set_win(win_, nullptr);
    set_win(host, nullptr);
    set_app(nullptr);
    expect_no_errors();
  }
}

// Four things must hold at once: objects of the window take its colours, those with host colours
// keep them, other windows are not touched, and the given set does not enter a plain window's own
// set.
TEST_F(SettingsColors, ResetOnAPlainWindowResetsItsObjectsAndLeavesItsSetAlone) {
  uint32_t other = make_window();
  uint32_t a = make_tx(win_, {10, 10, 60, 110}, 0, {"abc"});
  uint32_t fixed = make_tx(win_, {100, 100, 150, 200}, 0, {"def"});
  uint32_t elsewhere = make_tx(other, {0, 0, 50, 100}, 0, {"ghi"});
  // The arguments are text, frame, back, not the component order. The call also marks the colours
  // as set by the host, which is what exempts this object from the reset.
  nuqv_tx_set_colors(fixed, 0x07010101, 0x07020202, 0x07030303);
  const Pairs mine = {2, 0x070000FF, 4, 0x0700FF00, 0, 0};
  const Pairs theirs = {2, 0x07FF0000, 0, 0};
  set_win(win_, &mine);
  set_win(other, &theirs);
  // Settled last in the setup, so that the update bounds read below come from the reset alone.
  settle(win_);
  settle(other);

  // Were this set merged or applied, the text of the first object would be 0x07123456 instead of
  // the window's 0x070000FF.
  const NuqColorPair given[] = {{2, 0x07123456}, {0, 0}};
  nuqv_tx_reset_colors(win_, given, 0);

  EXPECT_EQ(record(a).text_color, 0x070000FFu);
  EXPECT_EQ(record(a).back_color, 0x0700FF00u);
  EXPECT_EQ(record(a).frame_color, TX_BLACK) << "no source for the frame";
  EXPECT_EQ(record(fixed).text_color, 0x07010101u) << "the host's colours were overridden";
  // This object's window has its own set with text 0x07FF0000, so a reset that reached it would
  // show that colour instead of black.
  EXPECT_EQ(record(elsewhere).text_color, TX_BLACK) << "an object of another window was reset";
  EXPECT_EQ(colors_of(win_), (std::map<int32_t, uint32_t>{{2, 0x070000FF}, {4, 0x0700FF00}}))
      << "a plain window's own set must not change";
  // Only the reset object is repainted: its frame grown by 1.
  NuqRect bounds{};
  ASSERT_TRUE(nuqs_update_bounds(win_, &bounds));
  // From {10, 10, 60, 110}. Repainting the fixed object as well would stretch the bounds to at
  // least 150 and 200.
  EXPECT_EQ(bounds, (NuqRect{9, 9, 61, 111}));
  EXPECT_FALSE(nuqs_update_bounds(other, &bounds));

  // The repaint uses the new colours.
  nuqk_dwin_update(win_);
  bool seen = false;
  for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
    NuqsDrawOp d{};
    nuqs_draw_log_get(win_, i, &d);
    if (d.op == NUQS_OP_TEXT && std::string(d.text) == "abc") {
      seen = true;
      EXPECT_EQ(d.fore, 0x070000FFu);
      EXPECT_EQ(d.back, 0x0700FF00u);
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(vtx_state()->draw_win, 0u);
  expect_no_errors();
}

// Either mark, the window kind or the flag, must make the reset store the given pairs in the
// window's own set before the objects take their colours from it.
TEST_F(SettingsColors, ResetOnAnEditControlWindowMergesTheGivenSetFirst) {
  struct Case {
    const char* what;
    bool kind23;  // else the edit-window flag
  } cases[] = {{"kind 23", true}, {"edit-window flag", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t w = make_window();
    if (c.kind23)
      nuqs_win_set_kind(w, 23);
    else
      nuqk_vobj_get_record(w)->flags |= 0x2000;
    uint32_t tx = make_tx(w, {0, 0, 50, 100}, 0, {"x"});
    const Pairs start = {2, 0x07000011, 4, 0x07000022, 0, 0};
    set_win(w, &start);
    // A repeated component in the given set: the last pair wins.
    const NuqColorPair given[] = {{4, 0x07000033}, {0x20, 0x07000044}, {0x20, 0x07000055}, {0, 0}};
    nuqv_tx_reset_colors(w, given, 0);
    // Component 2 is not in the given set and stays, 4 changes from 0x07000022 to 0x07000033, and
    // 0x20 is added with its last value.
    EXPECT_EQ(colors_of(w),
              (std::map<int32_t, uint32_t>{{2, 0x07000011}, {4, 0x07000033}, {0x20, 0x07000055}}));
    // The object shows the merged values, which requires the merge to come before the objects are
    // reset.
    TXRecord r = record(tx);
    EXPECT_EQ(r.text_color, 0x07000011u);
    EXPECT_EQ(r.back_color, 0x07000033u);
    EXPECT_EQ(r.frame_color, 0x07000055u);
    // An empty set changes nothing in the window's set.
    const NuqColorPair empty[] = {{0, 0}};
    nuqv_tx_reset_colors(w, empty, 0);
    EXPECT_EQ(colors_of(w).size(), 3u);
    nuqv_tx_destroy(tx);
    nuqk_vobj_get_record(w)->flags &= ~0x2000u;
    expect_no_errors();
  }
}

TEST_F(SettingsColors, ResetWithNoWindowTouchesNothing) {
  uint32_t tx = make_tx(win_, {0, 0, 50, 100}, 0, {"x"});
  nuqv_tx_set_colors(tx, 1, 2, 3);  // recognisable colours
  TXRecord before = record(tx);
  // Setting the colours invalidates the object, so this must be settled before the check that
  // nothing is pending.
  settle(win_);
  nuqv_tx_reset_colors(0, nullptr, 0);
  TXRecord after = record(tx);
  EXPECT_EQ(after.text_color, before.text_color);
  NuqRect bounds{};
  EXPECT_FALSE(nuqs_update_bounds(win_, &bounds));
  expect_no_errors();
}

// Each call hands the caller a separate block to free, and a failed allocation gives null.
TEST_F(SettingsColors, NativeColorsAreAFreshBlackOnWhiteSetEveryCall) {
  NuqColorPair* a = nuqv_tx_get_native_colors();
  NuqColorPair* b = nuqv_tx_get_native_colors();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // The end pair is compared too, since readers of the set rely on it to stop.
  const NuqColorPair want[4] = {{2, TX_BLACK}, {4, TX_WHITE}, {0x20, TX_BLACK}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i].component, want[i].component);
    EXPECT_EQ(a[i].color, want[i].color);
  }
  a[0].color = 0x07FFFFFF;
  EXPECT_EQ(b[0].color, TX_BLACK) << "the blocks are not independent";
  nuqv_mem_free(a);
  nuqv_mem_free(b);
  nuqs_fail_alloc(1);
  EXPECT_EQ(nuqv_tx_get_native_colors(), nullptr);
  // The forced failure is switched off and the error list emptied, so that neither carries over
  // into later work.
  nuqs_fail_alloc(0);
  nuqs_error_clear();
}

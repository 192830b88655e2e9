// The exports in native-window mode: every one of the 50 given handles that
// are not edit windows, and the paths that do more than resolve the handle
// (window bits of the attributes, fonts per window, colours through colour
// sets, the text rectangle in the parent's coordinates, moves).
#include <cstring>
#include <functional>

#include "native_fixture.h"
#include "tx_events.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxo.h"

namespace {

class NativeExports : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    parent_ = make_parent();
  }
  TXRecord snapshot(uint32_t ew) {
    int32_t id = vtxn_tx_of(ew);
    TXRecord copy{};
    TXRecord* rec = vtxc_lock_record(id);
    if (rec != nullptr) copy = *rec;
    vtxc_unlock_record(id);
    return copy;
  }
  uint32_t parent_ = 0;
};

static void ignore_scroll(uint32_t, uint16_t, uint16_t, uint16_t) {}

// Handles that name no edit window reach no edit object and no window of the
// host: each export gives its failure value, with the object layer's reports
// where it goes through the object layer and none where it does not.
TEST_F(NativeExports, HandlesThatAreNotEditWindowsReachNothing) {
  uint32_t live = create(parent_);
  nuqv_tx_add_par(live, 0, "keep");
  ASSERT_EQ(vtxn_tx_of(live), 1);  // so that a stray id 1 would hit it

  // A host window with everything an edit window has: hidden, disabled, own
  // font, data, colours, and a class object by the edit windows' name.
  uint32_t plain = make_parent(0, {40, 40, 140, 240});
  NuqWinRecord* pr = nuqk_vobj_get_record(plain);
  pr->font = nuqs_font_create_fixed(9, 1, 9, 3);
  pr->app_data = 55;
  const int32_t colors[] = {2, 0x07112233, 0};
  nuqs_win_set_colors(plain, colors);
  nuqk_vobj_set_visible(plain, 0);
  nuqk_vobj_set_enabled(plain, 0);
  static int junk = 0;
  uint32_t foreign = nuqv_cxo_create(
      plain, 0, 1, [](uint32_t, void*) { return 0; }, 0, "TXEditClassName", &junk);
  ASSERT_NE(foreign, 0u);
  const NuqWinRecord plain_before = *pr;
  NuqRect outer_before{};
  nuqk_vobj_get_outer_rect(plain, &outer_before);
  const uint32_t flags_before = nuqk_vobj_get_flags(plain);

  uint32_t dead = create(parent_);
  nuqv_tx_destroy(dead);
  uint32_t font = make_font();
  nuqk_scr_set_focus_vobj(parent_);
  const TXRecord live_before = snapshot(live);
  nuqs_error_clear();

  constexpr int64_t kNone = 0x7FFFFFFF;  // a call without a result
  struct Export {
    const char* name;
    std::function<int64_t(uint32_t)> call;
    int64_t fails_with;
    int reports;
  };
  // Reports expected: none, the object layer's two (the lock of id 0 from
  // vtxc, then the frame from vtxo), or only the lock's.
  constexpr int kSilent = 0, kFrame = 1, kLock = 2;
  uint16_t u[6];
  const Export exports[] = {
      {"add_par", [](uint32_t h) { return nuqv_tx_add_par(h, 0, "x"); }, 0, kFrame},
      {"append", [](uint32_t h) { return nuqv_tx_append(h, 0, "x"); }, 0, kFrame},
      {"set_par", [](uint32_t h) { return nuqv_tx_set_par(h, 0, "x"); }, 0, kFrame},
      {"rem_par", [](uint32_t h) { return nuqv_tx_rem_par(h, 0); }, 0, kFrame},
      {"clear", [](uint32_t h) { return nuqv_tx_clear(h); }, 0, kFrame},
      {"get_line", [](uint32_t h) { return nuqv_tx_get_line(h, 0, 0, 0, nullptr) != nullptr; }, 0,
       kFrame},
      {"get_num_chars", [](uint32_t h) { return nuqv_tx_get_num_chars(h, 0, 0); }, 0, kFrame},
      {"get_num_lines", [](uint32_t h) { return nuqv_tx_get_num_lines(h); }, 0, kFrame},
      {"get_num_par_lines", [](uint32_t h) { return nuqv_tx_get_num_par_lines(h, 0); }, 0, kFrame},
      {"get_num_pars", [](uint32_t h) { return nuqv_tx_get_num_pars(h); }, 0, kFrame},
      {"set_sel", [](uint32_t h) { return nuqv_tx_set_sel(h, 0, 0, 0, 0, 0, 1), kNone; }, kNone,
       kFrame},
      {"get_sel",
       [&](uint32_t h) {
         std::fill(u, u + 6, 0xABCD);
         nuqv_tx_get_sel(h, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5]);
         return u[0] == 0xABCD && u[5] == 0xABCD ? kNone : 1;  // nothing written
       },
       kNone, kFrame},
      {"get_origin",
       [&](uint32_t h) {
         std::fill(u, u + 4, 0xABCD);
         nuqv_tx_get_origin(h, &u[0], &u[1], &u[2], &u[3]);
         return u[0] == 0xABCD && u[3] == 0xABCD ? kNone : 1;
       },
       kNone, kFrame},
      {"scroll_hor", [](uint32_t h) { return nuqv_tx_scroll_hor(h, 5), kNone; }, kNone, kFrame},
      {"scroll_vert", [](uint32_t h) { return nuqv_tx_scroll_vert(h, 1), kNone; }, kNone, kFrame},
      {"set_scroll_callback",
       [](uint32_t h) { return nuqv_tx_set_scroll_callback(h, ignore_scroll), kNone; }, kNone,
       kFrame},
      {"suspend", [](uint32_t h) { return nuqv_tx_suspend(h), kNone; }, kNone, kFrame},
      {"resume", [](uint32_t h) { return nuqv_tx_resume(h), kNone; }, kNone, kFrame},
      {"reset", [](uint32_t h) { return nuqv_tx_reset(h), kNone; }, kNone, kFrame},
      {"get_attr", [](uint32_t h) { return nuqv_tx_get_attr(h); }, 0, kFrame},
      {"set_attr", [](uint32_t h) { return nuqv_tx_set_attr(h, 0x0001), kNone; }, kNone, kFrame},
      {"get_font", [](uint32_t h) { return nuqv_tx_get_font(h); }, 0, kSilent},
      {"set_font", [&](uint32_t h) { return nuqv_tx_set_font(h, font), kNone; }, kNone, kFrame},
      {"set_font 0", [](uint32_t h) { return nuqv_tx_set_font(h, 0), kNone; }, kNone, kFrame},
      {"set_colors", [](uint32_t h) { return nuqv_tx_set_colors(h, 1, 2, 3), kNone; }, kNone,
       kSilent},
      {"get_limit", [](uint32_t h) { return nuqv_tx_get_limit(h); }, -1, kFrame},
      {"set_limit", [](uint32_t h) { return nuqv_tx_set_limit(h, 3), kNone; }, kNone, kFrame},
      {"get_margin", [](uint32_t h) { return nuqv_tx_get_margin(h); }, -1, kFrame},
      {"set_margin", [](uint32_t h) { return nuqv_tx_set_margin(h, 3), kNone; }, kNone, kFrame},
      {"get_tabstop", [](uint32_t h) { return nuqv_tx_get_tabstop(h); }, 0, kFrame},
      {"set_tabstop", [](uint32_t h) { return nuqv_tx_set_tabstop(h, 3), kNone; }, kNone, kFrame},
      {"get_data", [](uint32_t h) { return nuqv_tx_get_data(h); }, -1, kSilent},
      {"set_data", [](uint32_t h) { return nuqv_tx_set_data(h, 9), kNone; }, kNone, kSilent},
      {"get_cid", [](uint32_t h) { return nuqv_tx_get_cid(h); }, 0, kLock},
      {"get_rect",
       [](uint32_t h) {
         NuqRect r{};
         return nuqv_tx_get_rect(h, &r) != nullptr;
       },
       0, kSilent},
      {"get_view",
       [](uint32_t h) {
         NuqRect r{};
         return nuqv_tx_get_view(h, &r) != nullptr;
       },
       0, kFrame},
      {"get_win", [](uint32_t h) { return nuqv_tx_get_win(h); }, 0, kSilent},
      {"is_valid", [](uint32_t h) { return nuqv_tx_is_valid(h); }, 0, kSilent},
      {"move",
       [](uint32_t h) {
         NuqRect r{0, 0, 20, 20};
         return nuqv_tx_move(h, &r), kNone;
       },
       kNone, kFrame},
      {"destroy", [](uint32_t h) { return nuqv_tx_destroy(h); }, 0, kFrame},
      {"set_active", [](uint32_t h) { return nuqv_tx_set_active(h), kNone; }, kNone, kSilent},
      {"get_next_tx", [](uint32_t h) { return nuqv_tx_get_next_tx(h, 0); }, 0, kSilent},
      {"get_tx", [](uint32_t h) { return nuqv_tx_get_tx(h, 0); }, 0, kSilent},
      {"reset_colors",
       [](uint32_t h) {
         const NuqColorPair set[] = {{4, 0x07445566}, {0, 0}};
         return nuqv_tx_reset_colors(h, set, 0), kNone;
       },
       kNone, kSilent},
      {"win_set_font", [&](uint32_t h) { return nuqv_tx_win_set_font(h, font), kNone; }, kNone,
       kSilent},
      {"process_event",
       [](uint32_t h) {
         NuqEvent ev = events::key('z');
         return nuqv_tx_process_event(h, &ev);
       },
       0, kSilent},
  };
  struct Handle {
    const char* name;
    uint32_t h;
  } handles[] = {{"0", 0},
                 {"plain window", plain},
                 {"destroyed edit window", dead},
                 {"id 1", 1},
                 {"0xFFFFFFFF", 0xFFFFFFFFu},
                 {"0x80000000", 0x80000000u},
                 {"0x10000", 0x10000u}};

  for (const Handle& hd : handles) {
    for (const Export& e : exports) {
      // Handle 0 starts the walk over edit windows: not a bad handle there.
      if (hd.h == 0 && std::string(e.name) == "get_next_tx") continue;
      SCOPED_TRACE(std::string(e.name) + " given " + hd.name);
      EXPECT_EQ(e.call(hd.h), e.fails_with);
      if (e.reports == kFrame) {
        expect_errors({{TXE_INTERNAL, "vtxc"}, {TXE_INTERNAL, "vtxo"}});
      } else if (e.reports == kLock) {
        expect_errors({{TXE_INTERNAL, "vtxc"}});
      } else {
        expect_no_errors();
      }
    }
  }

  // The host's window kept everything, the live object too.
  EXPECT_EQ(nuqk_vobj_get_record(plain), pr);
  EXPECT_EQ(pr->flags, plain_before.flags);
  EXPECT_EQ(pr->app_data, 55);
  EXPECT_EQ(pr->font, plain_before.font);
  EXPECT_EQ(nuqk_vobj_get_flags(plain), flags_before);
  NuqRect outer{};
  nuqk_vobj_get_outer_rect(plain, &outer);
  EXPECT_EQ(std::memcmp(&outer, &outer_before, sizeof outer), 0);
  NuqColorPair* set = nuqk_win_get_ctl_colors(plain);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set[0].component, 2);
  EXPECT_EQ(set[0].color, 0x07112233u);
  EXPECT_EQ(set[1].component, 0);
  nuqv_mem_free(set);
  EXPECT_EQ(nuqk_scr_get_focus_vobj(), parent_);
  EXPECT_EQ(nuqv_cxo_is_valid(foreign), 1);
  const TXRecord live_after = snapshot(live);
  EXPECT_EQ(std::memcmp(&live_before, &live_after, sizeof live_after), 0);
  EXPECT_EQ(par_text(live, 0), "keep");

  // Creation under a window that is not there, and the exports without a handle.
  NuqRect r{0, 0, 30, 30};
  NuqCtlDef def{};
  def.rect = r;
  for (uint32_t h : {0u, dead, 1u, 12345u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(nuqv_tx_create(h, &r, 0, 0, 0, 0), 0u);
    EXPECT_EQ(nuqv_tx_create_def(&def, h, 0), 0u);
  }
  EXPECT_EQ(nuqv_tx_get_active(), 0u);
  EXPECT_EQ(nuqv_tx_is_scroll_update(), 0);
  NuqColorPair* native = nuqv_tx_get_native_colors();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native[1].color, TX_WHITE);
  nuqv_mem_free(native);
  expect_no_errors();
  nuqv_cxo_destroy(foreign);
  nuqv_tx_destroy(live);
}

// The walk over edit windows gives edit windows, in creation order, under
// one parent or all; a host can destroy everything it finds with it.
TEST_F(NativeExports, TheWalkGivesEditWindows) {
  uint32_t other = make_parent();
  uint32_t a = create(parent_), b = create(other), c = create(parent_);
  EXPECT_EQ(nuqv_tx_get_next_tx(0, 0), a);
  EXPECT_EQ(nuqv_tx_get_next_tx(a, 0), b);
  EXPECT_EQ(nuqv_tx_get_next_tx(b, 0), c);
  EXPECT_EQ(nuqv_tx_get_next_tx(c, 0), 0u);
  EXPECT_EQ(nuqv_tx_get_next_tx(0, parent_), a);
  EXPECT_EQ(nuqv_tx_get_next_tx(a, parent_), c);
  EXPECT_EQ(nuqv_tx_get_next_tx(0, other), b);
  EXPECT_EQ(nuqv_tx_get_next_tx(b, other), 0u);
  int n = 0;
  for (uint32_t ew; n < 4 && (ew = nuqv_tx_get_next_tx(0, 0)) != 0; ++n) {
    if (nuqv_tx_destroy(ew) != 1) break;
  }
  EXPECT_EQ(n, 3);
  expect_no_errors();
}

TEST_F(NativeExports, AttributeWindowBitsFollowTheWindow) {
  uint32_t ew = create(parent_, TXA_WORD_WRAP);
  nuqv_tx_set_attr(ew, TXA_WORD_WRAP | TXA_DISABLED);
  EXPECT_NE(nuqk_vobj_get_flags(ew) & 0x20u, 0u);
  EXPECT_EQ(nuqv_tx_get_attr(ew), TXA_WORD_WRAP | TXA_DISABLED);
  nuqv_tx_set_attr(ew, TXA_INVISIBLE);
  EXPECT_EQ(nuqk_vobj_get_flags(ew) & 0x30u, 0x10u);  // enabled again, hidden
  EXPECT_EQ(nuqv_tx_get_attr(ew), TXA_INVISIBLE);
  // The window's own state shows through even where the object has no bit.
  nuqv_tx_set_attr(ew, 0);
  nuqk_vobj_set_enabled(ew, 0);
  EXPECT_EQ(nuqv_tx_get_attr(ew), TXA_DISABLED);
  EXPECT_EQ(vtxo_get_attr(vtxn_tx_of(ew)), 0u);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeExports, FontsFollowTheWindowThenTheParentThenTheDefaults) {
  uint32_t f10 = make_font(10, 2, 10, 4);  // line height 16
  uint32_t ew = create(parent_, 0, {10, 10, 110, 210}, f10);
  EXPECT_EQ(snapshot(ew).char_width, 10);
  EXPECT_EQ(snapshot(ew).line_height, 16);
  // The window owns a copy: the host's font may go.
  EXPECT_NE(nuqk_vobj_get_record(ew)->font, 0u);
  uint32_t copy = nuqv_tx_get_font(ew);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, nuqk_vobj_get_record(ew)->font);
  int32_t leading = 0, ascent = 0, descent = 0;
  nuqk_font_get_metrics(copy, &leading, &ascent, &descent);
  EXPECT_EQ(leading + ascent + descent, 16);
  nuqv_font_destroy(copy);

  // Dropping the window's font: the parent's own font, then the resource
  // font of attribute 719, then the default font (advance 7, height 15).
  nuqk_vobj_get_record(parent_)->font = nuqs_font_create_fixed(12, 0, 12, 4);
  nuqv_tx_set_font(ew, 0);
  EXPECT_EQ(nuqk_vobj_get_record(ew)->font, 0u);
  EXPECT_EQ(nuqv_tx_get_font(ew), 0u);
  EXPECT_EQ(snapshot(ew).char_width, 12);
  nuqv_font_destroy(nuqk_vobj_get_record(parent_)->font);
  nuqk_vobj_get_record(parent_)->font = 0;
  ASSERT_EQ(nuqs_res_add_font(4711, make_font(5, 1, 6, 2)), 1);
  nuqs_set_attr(719, 4711);
  int fonts = nuqs_font_live();
  nuqv_tx_set_font(ew, 0);
  EXPECT_EQ(snapshot(ew).char_width, 5);
  EXPECT_EQ(nuqs_font_live(), fonts);  // the temporary copy is gone again
  nuqs_set_attr(719, 0);
  nuqv_tx_set_font(ew, 0);
  EXPECT_EQ(snapshot(ew).char_width, 7);
  EXPECT_EQ(snapshot(ew).line_height, 15);
  EXPECT_EQ(nuqs_font_live(), fonts);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeExports, AParentFontReachesEditWindowsWithoutTheirOwn) {
  uint32_t other = make_parent();
  uint32_t a = create(parent_), b = create(parent_, 0, {120, 10, 170, 210}, make_font(11));
  uint32_t c = create(other);
  nuqv_tx_win_set_font(parent_, make_font(9));
  EXPECT_EQ(snapshot(a).char_width, 9);
  EXPECT_EQ(snapshot(b).char_width, 11);  // keeps a font of its own
  EXPECT_EQ(snapshot(c).char_width, 7);   // another parent
  // With no font given, the default edit font (attribute 719) or a new one.
  int fonts = nuqs_font_live();
  nuqv_tx_win_set_font(parent_, 0);
  EXPECT_EQ(snapshot(a).char_width, 7);
  EXPECT_EQ(nuqs_font_live(), fonts);
  expect_no_errors();
  EXPECT_FALSE(tx_leak_state().draw_open);
  nuqv_tx_destroy(a);
  nuqv_tx_destroy(b);
  nuqv_tx_destroy(c);
}

TEST_F(NativeExports, ColoursGoThroughTheEditWindowsColourSet) {
  uint32_t ew = create(parent_, TXA_FRAME);
  nuqk_dwin_update(ew);
  nuqs_draw_log_clear(ew);
  nuqv_tx_set_colors(ew, 0x07110000, 0x07002200, 0x07000033);
  TXRecord rec = snapshot(ew);
  EXPECT_EQ(rec.text_color, 0x07110000u);
  EXPECT_EQ(rec.frame_color, 0x07002200u);
  EXPECT_EQ(rec.back_color, 0x07000033u);
  EXPECT_EQ(rec.colors_set, 0);  // the window's set holds them, not the object
  NuqColorPair* set = nuqk_win_get_ctl_colors(ew);
  ASSERT_NE(set, nullptr);
  int found = 0;
  for (NuqColorPair* p = set; p->component != 0; ++p) {
    found += (p->component == 2 && p->color == 0x07110000u) +
             (p->component == 4 && p->color == 0x07000033u) +
             (p->component == 0x20 && p->color == 0x07002200u);
  }
  EXPECT_EQ(found, 3);
  nuqv_mem_free(set);
  // The frame rectangle, grown by one pixel, is to be repainted.
  std::vector<NuqRect> inval;
  for (int i = 0; i < nuqs_draw_log_count(ew); ++i) {
    NuqsDrawOp op{};
    nuqs_draw_log_get(ew, i, &op);
    if (op.op == NUQS_OP_INVALIDATE) inval.push_back(op.rect);
  }
  ASSERT_FALSE(inval.empty());
  EXPECT_EQ(inval.back().top, -1);
  EXPECT_EQ(inval.back().left, -1);
  EXPECT_EQ(inval.back().bottom, 101);
  EXPECT_EQ(inval.back().right, 201);

  // A reset by the host window recomputes from the sets and keeps them.
  nuqv_tx_reset_colors(parent_, nullptr, 0);
  EXPECT_EQ(snapshot(ew).back_color, 0x07000033u);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeExports, TheViewIsGivenInTheParentsCoordinates) {
  uint32_t ew = create(parent_, TXA_FRAME, {10, 20, 110, 220});
  NuqRect v{};
  ASSERT_EQ(nuqv_tx_get_view(ew, &v), &v);
  EXPECT_EQ(v.top, 14);
  EXPECT_EQ(v.left, 24);
  EXPECT_EQ(v.bottom, 106);
  EXPECT_EQ(v.right, 216);
  NuqRect r{};
  ASSERT_EQ(nuqv_tx_get_rect(ew, &r), &r);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.left, 20);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

TEST_F(NativeExports, AMoveInvalidatesTheFrameStripsThatMoved) {
  uint32_t ew = create(parent_, TXA_FRAME, {10, 10, 110, 210}, make_font(10, 2, 10, 4));
  nuqk_dwin_update(ew);
  nuqs_draw_log_clear(ew);
  NuqRect bigger{10, 10, 130, 250};
  nuqv_tx_move(ew, &bigger);
  std::vector<NuqRect> inval;
  for (int i = 0; i < nuqs_draw_log_count(ew); ++i) {
    NuqsDrawOp op{};
    nuqs_draw_log_get(ew, i, &op);
    if (op.op == NUQS_OP_INVALIDATE) inval.push_back(op.rect);
  }
  ASSERT_EQ(inval.size(), 2u);
  // Right edge: from 4 left of the old right edge to the new one; bottom:
  // from a line and 4 pixels above the old bottom to the new one.
  EXPECT_EQ(inval[0].left, 196);
  EXPECT_EQ(inval[0].right, 240);
  EXPECT_EQ(inval[1].top, 100 - 4 - 16);
  EXPECT_EQ(inval[1].bottom, 120);
  EXPECT_EQ(inval[1].left, 0);
  EXPECT_EQ(inval[1].right, 240) << "the bottom strip reaches the new corner";
  NuqRect view{};
  vtxo_get_view(vtxn_tx_of(ew), &view);
  EXPECT_EQ(view.bottom, 116);
  EXPECT_EQ(view.right, 236);
  expect_no_errors();
  nuqv_tx_destroy(ew);
}

}  // namespace

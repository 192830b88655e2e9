// Audit of the whole exported surface in virtual-object mode: every one of the
// core exports called on a live object, on the id of a destroyed object, on id 0
// and on values that were never ids (negative ones, a window's handle, one
// far beyond the table), with its result and its reports, and the state every
// call must leave behind: no block locked, no drawing context open, and the host window's
// own draw tools, clip and font as they were before the call.
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tx_events.h"
#include "tx_fixture.h"
#include "vtx.h"

namespace {

constexpr int32_t kInternal = 0x1740001;

// What a call on one kind of handle must give: its result and its reports
// (all of code 0x1740001 unless `code` says otherwise), in order.
struct Outcome {
  int64_t result;
  std::vector<const char*> modules;
  int32_t code = kInternal;
};

// The common frame: a free id is reported once by the object layer; an id
// outside the table is reported by the lock first, then by the object layer.
const std::vector<const char*> kFree = {"vtxo"};
const std::vector<const char*> kZero = {"vtxc", "vtxo"};
const std::vector<const char*> kNone = {};

struct AuditState {
  uint32_t win = 0;
  uint32_t live = 0;
  uint32_t spare_font = 0;
};

struct ExportCase {
  const char* name;
  // Calls the export with `tx` (ignored by the exports that take a window or
  // nothing) and gives a value that stands for its result.
  std::function<int64_t(AuditState&, uint32_t tx)> call;
  Outcome live;
  bool takes_id;  // false: only the live case is run
  Outcome dead;
  Outcome zero;  // also for every other value outside the table, unless `beyond` says
  // Optional: checks the effect on the live object once the call returned.
  std::function<void(AuditState&)> after_live;
  // Optional: the outcome for positive values beyond the table where it
  // differs from id 0's.
  std::optional<Outcome> beyond = std::nullopt;
};

Outcome ok(int64_t result) {
  return {result, {}};
}
Outcome framed(int64_t failure, const std::vector<const char*>& modules) {
  return {failure, modules};
}

void scroll_cb(uint32_t, uint16_t, uint16_t, uint16_t) {}

// Packs six 16-bit out-values: 1 when they equal `want`, 2 when all kept the
// sentinel they were given, 0 otherwise.
int64_t sel_outcome(uint32_t tx, const uint16_t want[6]) {
  uint16_t v[6] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  nuqv_tx_get_sel(tx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  bool kept = true, equal = true;
  for (int i = 0; i < 6; ++i) {
    kept = kept && v[i] == 0xAAAA;
    equal = equal && v[i] == want[i];
  }
  return equal ? 1 : kept ? 2 : 0;
}

bool same_rect(const NuqRect& a, const NuqRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The host window's own drawing state, compared field by field.
struct WinDrawState {
  NuqDrawTools tools;
  NuqRect clip;
  int32_t leading, ascent, descent, width;
};

WinDrawState win_draw_state(uint32_t win) {
  WinDrawState s{};
  nuqk_dwin_get_draw_ctools(win, &s.tools);
  nuqk_dwin_get_clip(win, &s.clip);
  nuqk_font_get_metrics(nuqk_dwin_get_font(win, 0), &s.leading, &s.ascent, &s.descent);
  s.width = nuqk_dwin_get_text_width(win, "W", 1);
  return s;
}

void expect_same_draw_state(const WinDrawState& a, const WinDrawState& b) {
  EXPECT_EQ(a.tools.pen_width, b.tools.pen_width);
  EXPECT_EQ(a.tools.pen_pattern, b.tools.pen_pattern);
  EXPECT_EQ(a.tools.pen_style, b.tools.pen_style);
  EXPECT_EQ(a.tools.pen_color, b.tools.pen_color);
  EXPECT_EQ(a.tools.brush_pattern, b.tools.brush_pattern);
  EXPECT_EQ(a.tools.brush_color, b.tools.brush_color);
  EXPECT_EQ(a.tools.mode, b.tools.mode);
  EXPECT_EQ(a.tools.fore_color, b.tools.fore_color);
  EXPECT_EQ(a.tools.back_color, b.tools.back_color);
  EXPECT_EQ(a.tools.opaque, b.tools.opaque);
  EXPECT_TRUE(same_rect(a.clip, b.clip)) << "clip not restored";
  EXPECT_EQ(a.leading, b.leading);
  EXPECT_EQ(a.ascent, b.ascent);
  EXPECT_EQ(a.descent, b.descent);
  EXPECT_EQ(a.width, b.width) << "font not restored";
}

constexpr NuqRect kFrame{10, 10, 110, 210};
constexpr NuqRect kView{14, 14, 106, 206};  // the frame attribute insets by 4

std::vector<ExportCase> export_cases() {
  const uint16_t sel_live[6] = {0, 0, 1, 1, 0, 3};
  std::vector<ExportCase> c;
  auto id_case = [&](const char* name, std::function<int64_t(AuditState&, uint32_t)> call,
                     Outcome live, int64_t failure,
                     std::function<void(AuditState&)> after = nullptr) {
    c.push_back({name, std::move(call), std::move(live), true, framed(failure, kFree),
                 framed(failure, kZero), std::move(after)});
  };
  auto win_case = [&](const char* name, std::function<int64_t(AuditState&, uint32_t)> call,
                      Outcome live, std::function<void(AuditState&)> after = nullptr) {
    c.push_back({name, std::move(call), std::move(live), false, {}, {}, std::move(after)});
  };

  // ---- Creation and destruction ---------------------------------------------
  win_case(
      "nuqv_tx_create",
      [](AuditState& s, uint32_t) {
        NuqRect r{120, 0, 180, 100};
        return int64_t{nuqv_tx_create(s.win, &r, 0, 0, 0, 0)};
      },
      ok(2),  // the lowest free id: the destroyed object's
      [](AuditState&) { EXPECT_EQ(nuqv_tx_destroy(2), 1); });
  win_case(
      "nuqv_tx_create_def",
      [](AuditState& s, uint32_t) {
        NuqCtlDef def{};
        def.rect = {120, 0, 180, 100};
        def.text = "def";
        def.cid = 5;
        return int64_t{nuqv_tx_create_def(&def, s.win, 6)};
      },
      ok(2),
      [](AuditState&) {
        EXPECT_EQ(nuqv_tx_get_cid(2), 5);
        EXPECT_EQ(nuqv_tx_get_data(2), 6);
        EXPECT_EQ(nuqv_tx_get_num_pars(2), 1);
        EXPECT_EQ(nuqv_tx_destroy(2), 1);
      });
  id_case(
      "nuqv_tx_destroy", [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_destroy(tx)}; },
      ok(1), 0,
      [](AuditState& s) {
        EXPECT_EQ(nuqv_tx_is_valid(s.live), 0);
        s.live = 0;
      });

  // ---- Text ---------------------------------------------------------------------
  id_case(
      "nuqv_tx_add_par",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_add_par(tx, 0xFFFF, "x")}; }, ok(1), 0,
      [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_num_pars(s.live), 3); });
  id_case(
      "nuqv_tx_append",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_append(tx, 0, "!")}; }, ok(1), 0,
      [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_num_chars(s.live, 0, 0), 6); });
  id_case(
      "nuqv_tx_set_par",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_set_par(tx, 1, "new")}; }, ok(1), 0,
      [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_num_chars(s.live, 1, 0), 3); });
  id_case(
      "nuqv_tx_rem_par", [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_rem_par(tx, 1)}; },
      ok(1), 0, [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_num_pars(s.live), 1); });
  id_case(
      "nuqv_tx_clear", [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_clear(tx)}; }, ok(1),
      0, [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_num_pars(s.live), 0); });
  // Op 0 opens the paragraph and gives none; the live check reads and closes.
  id_case(
      "nuqv_tx_get_line",
      [](AuditState&, uint32_t tx) {
        int32_t len = -7;
        return int64_t{nuqv_tx_get_line(tx, 1, 0, 0, &len) != nullptr};
      },
      ok(0), 0,
      [](AuditState& s) {
        EXPECT_NE(vtx_state()->getline_ptr, nullptr);
        int32_t len = -7;
        const char* line = nuqv_tx_get_line(s.live, 1, 1, 0, &len);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::string(line, static_cast<size_t>(len)), "beta gamma");
        nuqv_tx_get_line(s.live, 1, 2, 0, nullptr);
      });
  id_case(
      "nuqv_tx_get_num_chars",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_num_chars(tx, 1, 0)}; }, ok(10), 0);
  id_case(
      "nuqv_tx_get_num_lines",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_num_lines(tx)}; }, ok(2), 0);
  id_case(
      "nuqv_tx_get_num_par_lines",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_num_par_lines(tx, 0)}; }, ok(1), 0);
  id_case(
      "nuqv_tx_get_num_pars",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_num_pars(tx)}; }, ok(2), 0);

  // ---- Selection and scrolling -------------------------------------------------
  // set_sel first asks for the paragraph count, whose frame reports a bad id.
  id_case(
      "nuqv_tx_set_sel",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_sel(tx, 1, 0, 2, 0, 0, 4);
        return int64_t{0};
      },
      ok(0), 0,
      [](AuditState& s) {
        const uint16_t want[6] = {0, 0, 4, 1, 0, 2};
        EXPECT_EQ(sel_outcome(s.live, want), 1);
      });
  // 1: the live selection in text order; 2: nothing written.
  id_case(
      "nuqv_tx_get_sel",
      [sel_live](AuditState&, uint32_t tx) {
        const uint16_t want[6] = {sel_live[0], sel_live[1], sel_live[2],
                                  sel_live[3], sel_live[4], sel_live[5]};
        return sel_outcome(tx, want);
      },
      ok(1), 2);
  // The four out-values packed; 0xAAAA each when nothing was written.
  id_case(
      "nuqv_tx_get_origin",
      [](AuditState&, uint32_t tx) {
        uint16_t p = 0xAAAA, l = 0xAAAA, t = 0xAAAA, h = 0xAAAA;
        nuqv_tx_get_origin(tx, &p, &l, &t, &h);
        return static_cast<int64_t>(uint64_t{p} | uint64_t{l} << 16 | uint64_t{t} << 32 |
                                    uint64_t{h} << 48);
      },
      ok(0), static_cast<int64_t>(0xAAAAAAAAAAAAAAAAull));
  id_case(
      "nuqv_tx_scroll_hor",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_scroll_hor(tx, -5);
        return int64_t{0};
      },
      ok(0), 0,
      [](AuditState& s) {
        uint16_t h = 0;
        nuqv_tx_get_origin(s.live, nullptr, nullptr, nullptr, &h);
        EXPECT_EQ(h, 0);  // word wrap with a margin narrower than the view: nothing to scroll
      });
  id_case(
      "nuqv_tx_scroll_vert",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_scroll_vert(tx, -1);
        return int64_t{0};
      },
      ok(0), 0);
  id_case(
      "nuqv_tx_set_scroll_callback",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_scroll_callback(tx, scroll_cb);
        return int64_t{0};
      },
      ok(0), 0);
  win_case(
      "nuqv_tx_is_scroll_update",
      [](AuditState&, uint32_t) { return int64_t{nuqv_tx_is_scroll_update()}; }, ok(0));
  id_case(
      "nuqv_tx_suspend",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_suspend(tx);
        return int64_t{0};
      },
      ok(0), 0);
  id_case(
      "nuqv_tx_resume",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_resume(tx);
        return int64_t{0};
      },
      ok(0), 0);

  // ---- Settings -------------------------------------------------------------------
  id_case(
      "nuqv_tx_get_attr", [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_attr(tx)}; },
      ok(0x0016), 0);
  id_case(
      "nuqv_tx_set_attr",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_attr(tx, 0x0006);
        return int64_t{0};
      },
      ok(0), 0, [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_attr(s.live), 0x0006u); });
  id_case(
      "nuqv_tx_get_font",
      [](AuditState&, uint32_t tx) {
        uint32_t f = nuqv_tx_get_font(tx);
        int64_t valid = f != 0 && nuqv_font_is_valid(f) ? 1 : 0;
        if (f != 0) nuqv_font_destroy(f);
        return valid;
      },
      ok(1), 0);
  id_case(
      "nuqv_tx_set_font",
      [](AuditState& s, uint32_t tx) {
        nuqv_tx_set_font(tx, s.spare_font);
        return int64_t{0};
      },
      ok(0), 0,
      [](AuditState& s) {
        // The spare font's lines are 3 + 12 + 5 = 20 pixels high: the whole
        // text is re-laid out with it.
        uint32_t f = nuqv_tx_get_font(s.live);
        int32_t leading = 0, ascent = 0, descent = 0;
        nuqk_font_get_metrics(f, &leading, &ascent, &descent);
        EXPECT_EQ(leading + ascent + descent, 20);
        nuqv_font_destroy(f);
      });
  win_case(
      "nuqv_tx_win_set_font",
      [](AuditState& s, uint32_t) {
        nuqv_tx_win_set_font(s.win, s.spare_font);  // no edit windows in this mode
        return int64_t{0};
      },
      ok(0));
  id_case(
      "nuqv_tx_set_colors",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_colors(tx, 0x07112233, 0x07445566, 0x07778899);
        return int64_t{0};
      },
      ok(0), 0);
  win_case(
      "nuqv_tx_reset_colors",
      [](AuditState& s, uint32_t) {
        nuqv_tx_reset_colors(s.win, nullptr, 0);
        return int64_t{0};
      },
      ok(0));
  win_case(
      "nuqv_tx_get_native_colors",
      [](AuditState&, uint32_t) {
        NuqColorPair* set = nuqv_tx_get_native_colors();
        int64_t good = set != nullptr && set[0].component == 2 && set[3].component == 0;
        nuqv_mem_free(set);
        return good;
      },
      ok(1));
  id_case(
      "nuqv_tx_get_limit", [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_limit(tx)}; },
      ok(50), -1);
  id_case(
      "nuqv_tx_set_limit",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_limit(tx, 7);
        return int64_t{0};
      },
      ok(0), 0, [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_limit(s.live), 7); });
  id_case(
      "nuqv_tx_get_margin",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_margin(tx)}; }, ok(120), -1);
  id_case(
      "nuqv_tx_set_margin",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_margin(tx, 90);
        return int64_t{0};
      },
      ok(0), 0, [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_margin(s.live), 90); });
  id_case(
      "nuqv_tx_get_tabstop",
      [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_tabstop(tx)}; }, ok(8), 0);
  id_case(
      "nuqv_tx_set_tabstop",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_tabstop(tx, 3);
        return int64_t{0};
      },
      ok(0), 0, [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_tabstop(s.live), 3); });
  id_case(
      "nuqv_tx_get_data", [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_data(tx)}; },
      ok(55), -1);
  id_case(
      "nuqv_tx_set_data",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_set_data(tx, -9);
        return int64_t{0};
      },
      ok(0), 0, [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_data(s.live), -9); });
  // The control id is read silently: a free id gives no report at all, and
  // an id outside the table only the lock's.
  c.push_back({"nuqv_tx_get_cid",
               [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_cid(tx)}; },
               ok(77),
               true,
               {0, kNone},
               {0, {"vtxc"}},
               nullptr});
  id_case(
      "nuqv_tx_reset",
      [](AuditState&, uint32_t tx) {
        nuqv_tx_reset(tx);
        return int64_t{0};
      },
      ok(0), 0,
      [](AuditState& s) {
        const uint16_t want[6] = {0, 0, 0, 0, 0, 0};  // the selection goes to the beginning
        EXPECT_EQ(sel_outcome(s.live, want), 1);
      });

  // ---- Geometry ---------------------------------------------------------------------
  id_case(
      "nuqv_tx_move",
      [](AuditState&, uint32_t tx) {
        NuqRect r{20, 30, 120, 230};
        nuqv_tx_move(tx, &r);
        return int64_t{0};
      },
      ok(0), 0,
      [](AuditState& s) {
        NuqRect got{};
        ASSERT_EQ(nuqv_tx_get_view(s.live, &got), &got);
        EXPECT_TRUE(same_rect(got, NuqRect{24, 34, 116, 226}));
      });
  // 1: the caller's rectangle given back and filled.
  id_case(
      "nuqv_tx_get_rect",
      [](AuditState&, uint32_t tx) {
        NuqRect r{};
        NuqRect* p = nuqv_tx_get_rect(tx, &r);
        return int64_t{p == &r && same_rect(r, kFrame)};
      },
      ok(1), 0);
  id_case(
      "nuqv_tx_get_view",
      [](AuditState&, uint32_t tx) {
        NuqRect r{};
        NuqRect* p = nuqv_tx_get_view(tx, &r);
        return int64_t{p == &r && same_rect(r, kView)};
      },
      ok(1), 0);
  id_case(
      "nuqv_tx_get_win",
      [](AuditState& s, uint32_t tx) { return int64_t{nuqv_tx_get_win(tx) == s.win}; }, ok(1), 0);

  // ---- Objects, activation and events -----------------------------------------
  c.push_back({"nuqv_tx_is_valid",
               [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_is_valid(tx)}; },
               ok(1),
               true,
               {0, kNone},
               {0, kNone},
               nullptr});
  win_case(
      "nuqv_tx_get_active", [](AuditState&, uint32_t) { return int64_t{nuqv_tx_get_active()}; },
      ok(1));
  // The lock inside the core reports: once for a free id, and for an id
  // outside the table after the lock's own report.
  c.push_back({"nuqv_tx_set_active",
               [](AuditState&, uint32_t tx) {
                 nuqv_tx_set_active(tx);
                 return int64_t{0};
               },
               ok(0),
               true,
               {0, {"vtxc"}},
               {0, {"vtxc", "vtxc"}},
               [](AuditState& s) { EXPECT_EQ(nuqv_tx_get_active(), s.live); }});
  // A walk: ids are never reported.  After the live id 1 there is only the
  // free id 2; from 0, as from any negative id, the walk finds 1; past the
  // table there is nothing.
  c.push_back({"nuqv_tx_get_next_tx",
               [](AuditState&, uint32_t tx) { return int64_t{nuqv_tx_get_next_tx(tx, 0)}; },
               ok(0),
               true,
               {0, kNone},
               {1, kNone},
               nullptr,
               Outcome{0, kNone}});
  win_case(
      "nuqv_tx_get_tx", [](AuditState& s, uint32_t) { return int64_t{nuqv_tx_get_tx(s.win, 77)}; },
      ok(1));
  win_case("nuqv_tx_get_tx(window 0)",
           [](AuditState&, uint32_t) { return int64_t{nuqv_tx_get_tx(0, 77)}; },
           {0, {"vtxo"}, 0x1220002});
  // A typed character is consumed by the window's active object.
  win_case(
      "nuqv_tx_process_event",
      [](AuditState& s, uint32_t) {
        NuqEvent ev = events::key('z');
        return int64_t{nuqv_tx_process_event(s.win, &ev)};
      },
      ok(1),
      [](AuditState& s) {
        // The selection (0,0,1)-(1,0,3) is replaced by the character.
        EXPECT_EQ(nuqv_tx_get_num_pars(s.live), 1);
        EXPECT_EQ(nuqv_tx_get_num_chars(s.live, 0, 0), 9);
      });
  return c;
}

class Audit : public TxTest {
 protected:
  // The host window's distinctive drawing state, and a live object (id 1)
  // made from a definition next to a destroyed one (id 2, now free).
  void set_up_case(AuditState& s) {
    s.win = win_;
    NuqDrawTools tools{};
    nuqk_dwin_get_draw_ctools(win_, &tools);
    tools.pen_width = 2;
    tools.pen_color = 0x07123456;
    tools.brush_color = 0x07654321;
    tools.fore_color = 0x07ABCDEF;
    tools.back_color = 0x07FEDCBA;
    tools.opaque = 0;
    nuqk_dwin_set_draw_ctools(win_, &tools);
    NuqRect clip{1, 2, 150, 250};
    nuqk_dwin_set_clip(win_, &clip);
    nuqv_dwin_set_font(win_, host_font_);

    NuqCtlDef def{};
    def.rect = kFrame;
    def.text = "alpha";
    def.attrs = 0x0016;  // word wrap, vertical auto-scroll, frame
    def.margin = 120;
    def.limit = 50;
    def.cid = 77;
    s.live = nuqv_tx_create_def(&def, win_, 55);
    ASSERT_EQ(s.live, 1u);
    ASSERT_EQ(nuqv_tx_add_par(s.live, 0xFFFF, "beta gamma"), 1);
    uint32_t dead = nuqv_tx_create(win_, &kFrame, 0, 0, 0, 0);
    ASSERT_EQ(dead, 2u);
    ASSERT_EQ(nuqv_tx_destroy(dead), 1);
    nuqv_tx_set_sel(s.live, 1, 0, 3, 0, 0, 1);
    nuqv_tx_set_active(s.live);  // the window gets the focus
    s.spare_font = spare_font_;
    nuqs_error_clear();
  }

  void run(const ExportCase& c, AuditState& s, uint32_t tx, const Outcome& want) {
    WinDrawState before = win_draw_state(win_);
    EXPECT_EQ(c.call(s, tx), want.result);
    std::vector<ExpectedError> got = errors();
    std::string g, w;
    for (auto& e : got) g += std::to_string(e.code) + "/" + e.module + " ";
    for (const char* m : want.modules) w += std::to_string(want.code) + "/" + m + " ";
    EXPECT_EQ(g, w) << "reports differ";
    nuqs_error_clear();
    EXPECT_EQ(vtx_state()->draw_win, 0u) << "the drawing context stayed open";
    EXPECT_EQ(vtx_state()->tools_owner, 0);
    expect_same_draw_state(before, win_draw_state(win_));
  }

  void tear_down_case() {
    uint32_t tx = nuqv_tx_get_next_tx(0, 0);
    while (tx != 0) {
      nuqv_tx_destroy(tx);
      tx = nuqv_tx_get_next_tx(0, 0);
    }
    nuqs_error_clear();
  }

  void SetUp() override {
    TxTest::SetUp();
    host_font_ = make_font(10, 2, 10, 4);
    spare_font_ = make_font(8, 3, 12, 5);
  }

  uint32_t host_font_ = 0;
  uint32_t spare_font_ = 0;
};

TEST_F(Audit, EveryExportOnALiveADestroyedAndTheNullId) {
  std::vector<ExportCase> cases = export_cases();
  std::set<std::string> names;
  for (const ExportCase& c : cases) {
    std::string n = c.name;
    names.insert(n.substr(0, n.find('(')));
  }
  EXPECT_EQ(names.size(), 50u) << "the table must cover every export once";

  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("live");
      AuditState s;
      set_up_case(s);
      run(c, s, s.live, c.live);
      // Line access may hold its paragraph open until the live check closes it.
      if (c.after_live) c.after_live(s);
      EXPECT_EQ(nuqs_gmem_locked(), 0) << "a block stayed locked";
      nuqs_error_clear();
      tear_down_case();
    }
    if (!c.takes_id) continue;
    {
      SCOPED_TRACE("destroyed id");
      AuditState s;
      set_up_case(s);
      run(c, s, 2, c.dead);
      EXPECT_EQ(nuqs_gmem_locked(), 0) << "a block stayed locked";
      EXPECT_EQ(nuqv_tx_is_valid(2), 0);
      EXPECT_EQ(nuqv_tx_get_num_pars(s.live), 2) << "the live object was touched";
      tear_down_case();
    }
    // Values that were never ids fail as id 0 does: the lock reports them
    // first, then the call.  0x80000000 and 0xFFFFFFFF are negative ids.
    const struct {
      const char* name;
      uint32_t tx;  // 0: the host window's handle
      bool beyond;
    } outside[] = {{"id 0", 0, false},
                   {"0xFFFFFFFF", 0xFFFFFFFFu, false},
                   {"0x80000000", 0x80000000u, false},
                   {"0x10000", 0x10000u, true},
                   {"the window's handle", 0, true}};
    for (const auto& o : outside) {
      SCOPED_TRACE(o.name);
      AuditState s;
      set_up_case(s);
      uint32_t tx = o.tx == 0 && o.beyond ? s.win : o.tx;
      run(c, s, tx, o.beyond && c.beyond ? *c.beyond : c.zero);
      EXPECT_EQ(nuqs_gmem_locked(), 0) << "a block stayed locked";
      EXPECT_EQ(nuqv_tx_get_num_pars(s.live), 2) << "the live object was touched";
      tear_down_case();
    }
  }
}

}  // namespace

// Fixture for the input tests: edit objects with a fixed-advance font (10
// pixels a character, 16-pixel lines), events built and dispatched to the
// host window as the window system would, and readers for the selection, the
// text, the highlight on screen and the layout invariants.
#ifndef INPUT_FIXTURE_H
#define INPUT_FIXTURE_H

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "screen_check.h"
#include "tx_events.h"
#include "tx_fixture.h"
#include "vtx.h"
#include "vtxc.h"

struct Sel {
  uint16_t p1, l1, c1, p2, l2, c2;
  bool operator==(const Sel& o) const {
    return p1 == o.p1 && l1 == o.l1 && c1 == o.c1 && p2 == o.p2 && l2 == o.l2 && c2 == o.c2;
  }
};
inline std::ostream& operator<<(std::ostream& os, const Sel& s) {
  return os << "(" << s.p1 << "," << s.l1 << "," << s.c1 << ")-(" << s.p2 << "," << s.l2 << ","
            << s.c2 << ")";
}

class InputTest : public TxTest {
 protected:
  static constexpr int16_t kAdv = 10;   // character advance
  static constexpr int16_t kLine = 16;  // leading 2 + ascent 10 + descent 4

  void SetUp() override {
    TxTest::SetUp();
    font_ = make_font(kAdv, 2, 10, 4);
    nuqs_clipboard_clear();
  }
  void TearDown() override {
    nuqs_clipboard_clear();
    TxTest::TearDown();
  }

  // An object in `win` at `r` holding `pars`; the error log is cleared.
  uint32_t make_tx(uint32_t win, NuqRect r, uint16_t attrs, std::vector<std::string> pars) {
    uint32_t tx = nuqv_tx_create(win, &r, attrs, font_, 0, 0);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    for (size_t i = 0; i < pars.size(); ++i)
      nuqv_tx_add_par(tx, static_cast<uint16_t>(i), pars[i].c_str());
    nuqs_error_clear();
    return tx;
  }

  // ---- Events ----------------------------------------------------------
  intptr_t dispatch(uint32_t win, NuqEvent* ev) { return nuqk_win_dispatch_event(win, ev); }
  intptr_t press(uint32_t win, int16_t v, int16_t h, uint16_t shift = 0) {
    NuqEvent ev = events::pointer(NUQ_EV_PRESS, v, h, shift);
    return dispatch(win, &ev);
  }
  intptr_t dbl(uint32_t win, int16_t v, int16_t h, uint16_t shift = 0) {
    NuqEvent ev = events::pointer(NUQ_EV_DOUBLE, v, h, shift);
    return dispatch(win, &ev);
  }
  // Gives the result; the point after auto-scrolling lands in *v, *h.
  intptr_t move(uint32_t win, int16_t v, int16_t h, int16_t* out_v = nullptr,
                int16_t* out_h = nullptr) {
    NuqEvent ev = events::pointer(NUQ_EV_MOVE, v, h);
    intptr_t r = dispatch(win, &ev);
    events::point_of(ev, out_v, out_h);
    return r;
  }
  intptr_t release(uint32_t win) {
    NuqEvent ev = events::pointer(NUQ_EV_RELEASE, 0, 0);
    return dispatch(win, &ev);
  }
  intptr_t key(uint32_t win, uint16_t code, uint16_t shift = 0, uint16_t vkey = 0) {
    NuqEvent ev = events::key(code, shift, vkey);
    return dispatch(win, &ev);
  }
  intptr_t type_text(uint32_t win, const char* s) {
    intptr_t r = 1;
    for (; *s; ++s) r &= key(win, static_cast<uint8_t>(*s));
    return r;
  }
  intptr_t menu(uint32_t win, int16_t tag) {
    NuqEvent ev = events::menu(tag);
    return dispatch(win, &ev);
  }
  intptr_t focus_event(uint32_t win, uint16_t gained) {
    NuqEvent ev = events::focus(gained);
    return dispatch(win, &ev);
  }

  // ---- Geometry --------------------------------------------------------
  static NuqRect view_of(uint32_t tx) {
    NuqRect v{};
    nuqv_tx_get_view(tx, &v);
    return v;
  }
  // Window v of the middle of visible row `row`, and h of the boundary
  // before column `col` (nudged 2 pixels right, still nearest to it).
  static int16_t row_v(uint32_t tx, int row) {
    return static_cast<int16_t>(view_of(tx).top + row * kLine + kLine / 2);
  }
  static int16_t col_h(uint32_t tx, int col) {
    return static_cast<int16_t>(view_of(tx).left + col * kAdv + 2);
  }
  intptr_t click(uint32_t tx, int row, int col, uint16_t shift = 0) {
    return press(nuqv_tx_get_win(tx), row_v(tx, row), col_h(tx, col), shift);
  }
  // Press at (row, col0), drag to (row1, col1), release.
  void drag(uint32_t tx, int row0, int col0, int row1, int col1) {
    uint32_t w = nuqv_tx_get_win(tx);
    EXPECT_EQ(click(tx, row0, col0), 1);
    EXPECT_EQ(move(w, row_v(tx, row1), col_h(tx, col1)), 1);
    EXPECT_EQ(release(w), 1);
  }

  // ---- State readers ---------------------------------------------------
  static Sel sel(uint32_t tx) {
    Sel s{};
    nuqv_tx_get_sel(tx, &s.p1, &s.l1, &s.c1, &s.p2, &s.l2, &s.c2);
    return s;
  }
  // Anchor and active end as the record holds them (unordered).
  static void ends(uint32_t tx, TXPosition* anchor, TXPosition* active) {
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
    ASSERT_NE(rec, nullptr);
    *anchor = rec->sel_start;
    *active = rec->sel_end;
    vtxc_unlock_record(static_cast<int32_t>(tx));
  }
  static uint16_t state_of(uint32_t tx) {
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
    uint16_t st = rec ? rec->state : 0xFFFF;
    vtxc_unlock_record(static_cast<int32_t>(tx));
    return st;
  }
  // Paragraphs joined by '\n'.
  std::string text(uint32_t tx) {
    std::string out;
    uint16_t n = nuqv_tx_get_num_pars(tx);
    for (uint16_t p = 0; p < n; ++p) {
      if (p) out += '\n';
      out += par_text(tx, p);
    }
    return out;
  }
  // num_lines equals the sum of the paragraphs' line counts.
  static void expect_layout(uint32_t tx) {
    uint32_t sum = 0;
    uint16_t n = nuqv_tx_get_num_pars(tx);
    for (uint16_t p = 0; p < n; ++p) {
      uint16_t l = nuqv_tx_get_num_par_lines(tx, p);
      EXPECT_GE(l, 1) << "paragraph " << p;
      sum += l;
    }
    EXPECT_EQ(nuqv_tx_get_num_lines(tx), sum);
  }
  // Whether the leading strip of visible row `row` at column `col` shows the
  // highlight colour (black text colour) rather than the background.
  static bool lit(uint32_t tx, int row, int col) {
    NuqRect v = view_of(tx);
    int16_t y = static_cast<int16_t>(v.top + row * kLine);
    int16_t x = static_cast<int16_t>(v.left + col * kAdv + kAdv / 2);
    return nuqs_pixel(nuqv_tx_get_win(tx), y, x) == 0x000000;
  }
  // Paints whatever is pending in the window (a paint event pass).
  static void paint(uint32_t win) { nuqk_dwin_update(win); }

  // The rectangle of the text-input tests' objects.
  static constexpr NuqRect kInputRect{0, 0, 90, 150};
  // An object at `r` in the fixture's window (made on first use) holding
  // `pars`, made active and painted; the error log is cleared.
  uint32_t make_active(std::vector<std::string> pars, NuqRect r = kInputRect,
                       uint16_t attrs = TXA_WORD_WRAP) {
    if (win_ == 0) win_ = make_window(200, 320);
    uint32_t tx = make_tx(win_, r, attrs, pars);
    nuqv_tx_set_active(tx);
    paint(win_);
    nuqs_error_clear();
    return tx;
  }
  // The record invariants with exact line starts, and the screen once what
  // is pending is painted.
  void check(uint32_t tx) {
    EXPECT_EQ(fuzz_check_all(true), "");
    paint(nuqv_tx_get_win(tx));
    EXPECT_EQ(tx_screen_check(tx), "");
  }

  static std::string clipboard() {
    int32_t n = 0;
    const char* s = nuqs_clipboard_text(&n);
    return s ? std::string(s, static_cast<size_t>(n)) : std::string("<empty>");
  }

  uint32_t font_ = 0;
};

#endif  // INPUT_FIXTURE_H

// Fixture for the key tests: an edit object with a fixed-advance font (10
// pixels a character, 16-pixel lines) wrapping at 100 pixels, keys typed as
// character events through the host window, and readers for the selection
// ends, the texts and the layout invariants.
#ifndef KEYS_FIXTURE_H
#define KEYS_FIXTURE_H

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tx_events.h"
#include "tx_fixture.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

// A selection end as (paragraph, line, column).
struct Place {
  uint16_t par, line, col;
  bool operator==(const Place& o) const { return par == o.par && line == o.line && col == o.col; }
};
inline std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(" << p.par << "," << p.line << "," << p.col << ")";
}

// Virtual key codes: short names of the base library's.
enum : uint16_t {
  K_UP = NUQ_KEY_UP,
  K_DOWN = NUQ_KEY_DOWN,
  K_RIGHT = NUQ_KEY_RIGHT,
  K_LEFT = NUQ_KEY_LEFT,
  K_PGUP = NUQ_KEY_PAGE_UP,
  K_PGDN = NUQ_KEY_PAGE_DOWN,
  K_HOME = NUQ_KEY_LINE_START,
  K_END = NUQ_KEY_LINE_END,
  K_TOP = NUQ_KEY_TEXT_START,
  K_BOTTOM = NUQ_KEY_TEXT_END,
  K_WLEFT = NUQ_KEY_WORD_LEFT,
  K_WRIGHT = NUQ_KEY_WORD_RIGHT,
  K_DEL = NUQ_KEY_DELETE,
};

class KeysTest : public TxTest {
 protected:
  static constexpr int16_t kAdv = 10;
  static constexpr int16_t kLine = 16;
  static constexpr uint16_t kWrap = TXA_WORD_WRAP;

  void SetUp() override {
    TxTest::SetUp();
    font_ = make_font(kAdv, 2, 10, 4);
  }
  // An object at `r` holding `pars`, wrapping at `margin` pixels; the error
  // log and the drawing log are cleared.
  uint32_t make_tx(std::vector<std::string> pars, uint16_t attrs = kWrap, int32_t margin = 100,
                   uint16_t limit = 0, NuqRect r = NuqRect{0, 0, 190, 290}) {
    uint32_t tx = nuqv_tx_create(win_, &r, attrs, font_, margin, limit);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    for (size_t i = 0; i < pars.size(); ++i)
      nuqv_tx_add_par(tx, static_cast<uint16_t>(i), pars[i].c_str());
    nuqv_tx_set_sel(tx, 0, 0, 0, 0, 0, 0);
    tx_ = tx;
    nuqs_error_clear();
    nuqs_draw_log_clear(win_);
    return tx;
  }

  // One key as the window system delivers it; gives whether it was consumed.
  uint16_t key(uint16_t code, uint16_t shift = 0, uint16_t vk = 0) {
    NuqEvent ev = events::key(code, shift, vk);
    return nuqv_tx_process_event(win_, &ev);
  }
  uint16_t vkey(uint16_t code, uint16_t shift = 0) { return key(code, shift, 1); }
  // Types every character of a UTF-8 text.
  void type(const std::string& utf8) {
    for (uint16_t wc : wide(utf8)) key(wc);
  }

  static std::vector<uint16_t> wide(const std::string& s) {
    std::vector<uint16_t> out;
    const char* p = s.c_str();
    while (*p) {
      uint16_t wc = 0;
      int32_t n = nuqk_str_convert_mb_to_wc(&wc, p);
      if (n <= 0) n = 1;
      out.push_back(wc);
      p += n;
    }
    return out;
  }

  void set_sel(Place anchor, Place active) {
    nuqv_tx_set_sel(tx_, anchor.par, anchor.line, anchor.col, active.par, active.line, active.col);
  }
  // The selection ends as the record holds them (anchor first), and x of each.
  void ends(Place* anchor, Place* active, uint16_t* ax = nullptr, uint16_t* bx = nullptr) {
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
    ASSERT_NE(rec, nullptr);
    *anchor = Place{rec->sel_start.par, rec->sel_start.line, rec->sel_start.col};
    *active = Place{rec->sel_end.par, rec->sel_end.line, rec->sel_end.col};
    if (ax) *ax = rec->sel_start.x;
    if (bx) *bx = rec->sel_end.x;
    vtxc_unlock_record(static_cast<int32_t>(tx_));
    vtxv_end_drawing();
  }
  Place anchor() {
    Place a{}, b{};
    ends(&a, &b);
    return a;
  }
  Place active() {
    Place a{}, b{};
    ends(&a, &b);
    return b;
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    uint16_t n = nuqv_tx_get_num_pars(tx_);
    for (uint16_t i = 0; i < n; ++i) out.push_back(par_text(tx_, i));
    return out;
  }
  // Byte lengths of the lines of paragraph `par`.
  std::vector<int32_t> line_lengths(uint16_t par) {
    std::vector<int32_t> out;
    uint16_t lines = nuqv_tx_get_num_par_lines(tx_, par);
    nuqv_tx_get_line(tx_, par, 0, 0, nullptr);
    for (uint16_t l = 0; l < lines; ++l) {
      int32_t len = -1;
      nuqv_tx_get_line(tx_, par, 1, l, &len);
      out.push_back(len);
    }
    nuqv_tx_get_line(tx_, par, 2, 0, nullptr);
    return out;
  }

  // The layout invariants: every paragraph has at least one line and no more
  // than its table holds, its line starts increase strictly and lie inside
  // the text, the text is NUL-terminated within its space, num_lines is the
  // sum of the line counts, and both selection ends lie inside the text.
  void check_layout() {
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
    ASSERT_NE(rec, nullptr);
    uint32_t sum = 0;
    for (uint16_t i = 0; i < rec->num_pars; ++i) {
      SCOPED_TRACE("paragraph " + std::to_string(i));
      uint16_t count = rec->pars[i].line_count;
      sum += count;
      TXParagraph* p = vtxm_open_par(rec->pars[i].block);
      ASSERT_NE(p, nullptr);
      EXPECT_GE(count, 1);
      EXPECT_LE(count, p->line_cap);
      EXPECT_LT(p->len, p->cap);
      EXPECT_EQ(tx_par_text(p)[p->len], '\0');
      for (uint16_t l = 1; l < count && l < p->line_cap; ++l) {
        EXPECT_GT(p->starts[l], p->starts[l - 1]) << "line " << l;
        EXPECT_LT(p->starts[l], p->len) << "line " << l;
      }
      vtxm_close_par(rec->pars[i].block, p);
    }
    EXPECT_EQ(sum, rec->num_lines);
    if (rec->num_pars > 0) {
      EXPECT_LT(rec->sel_start.par, rec->num_pars);
      EXPECT_LT(rec->sel_end.par, rec->num_pars);
      if (rec->sel_start.par < rec->num_pars) {
        EXPECT_LT(rec->sel_start.line, rec->pars[rec->sel_start.par].line_count);
      }
      if (rec->sel_end.par < rec->num_pars) {
        EXPECT_LT(rec->sel_end.line, rec->pars[rec->sel_end.par].line_count);
      }
    }
    vtxc_unlock_record(static_cast<int32_t>(tx_));
    vtxv_end_drawing();
  }

  // Drawing-log operations of one kind since the last clear.
  int count_ops(int32_t op) {
    int n = 0;
    NuqsDrawOp d{};
    for (int i = 0; nuqs_draw_log_get(win_, i, &d); ++i)
      if (d.op == op) ++n;
    return n;
  }

  uint32_t font_ = 0;
  uint32_t tx_ = 0;
};

#endif  // KEYS_FIXTURE_H

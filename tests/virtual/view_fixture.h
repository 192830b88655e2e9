// Fixture for the view tests: edit objects in the fixture window with a
// fixed-advance font (10 pixels a character, leading 2, ascent 10, descent 4,
// so 16-pixel lines), distinct colours, the drawing log, the scroll callback
// and direct access to a locked record for the routines no export reaches.
#ifndef VIEW_FIXTURE_H
#define VIEW_FIXTURE_H

#include <string>
#include <vector>

#include "tx_events.h"
#include "tx_fixture.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

struct ScrollCall {
  uint32_t tx;
  uint16_t top, count, origin;
  uint16_t scroll_update;  // nuqv_tx_is_scroll_update() during the call
};

class ViewTest : public TxTest {
 protected:
  static constexpr uint32_t kText = 0x07102030;
  static constexpr uint32_t kBack = 0x0BF0E0D0;
  static constexpr uint32_t kFrame = 0x07A00000;
  static constexpr uint32_t kTextRGB = kText & 0xFFFFFF;
  static constexpr uint32_t kBackRGB = kBack & 0xFFFFFF;
  static constexpr int kLine = 16;  // line height
  static constexpr int kAscent = 10;

  void SetUp() override {
    TxTest::SetUp();
    calls().clear();
    font_ = make_font(10, 2, 10, 4);
  }
  void TearDown() override {
    calls().clear();
    TxTest::TearDown();
  }

  // An object with the given frame rectangle and paragraphs, painted once,
  // the log and the error log cleared afterwards.
  uint32_t make_tx(NuqRect r, uint16_t attrs, std::vector<std::string> pars = {},
                   int32_t margin = 0, uint32_t font = 0) {
    uint32_t tx = nuqv_tx_create(win_, &r, attrs, font ? font : font_, margin, 0);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    nuqv_tx_set_colors(tx, kText, kFrame, kBack);
    for (const std::string& p : pars) EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, p.c_str()), 1);
    paint();
    nuqs_draw_log_clear(win_);
    nuqs_error_clear();
    return tx;
  }

  void paint() { nuqk_dwin_update(win_); }

  std::vector<NuqsDrawOp> log(int op = 0) const {
    std::vector<NuqsDrawOp> out;
    for (int i = 0; i < nuqs_draw_log_count(win_); ++i) {
      NuqsDrawOp d{};
      nuqs_draw_log_get(win_, i, &d);
      if (op == 0 || d.op == op) out.push_back(d);
    }
    return out;
  }
  // Baselines of the text runs drawn since the log was cleared, in order,
  // each line once.
  std::vector<int32_t> text_rows() const {
    std::vector<int32_t> rows;
    for (const NuqsDrawOp& d : log(NUQS_OP_TEXT))
      if (rows.empty() || rows.back() != d.y) rows.push_back(d.y);
    return rows;
  }
  std::string drawn_text() const {
    std::string s;
    for (const NuqsDrawOp& d : log(NUQS_OP_TEXT)) s += std::string(d.text) + "|";
    return s;
  }

  std::string sel(uint32_t tx) {
    uint16_t v[6] = {};
    nuqv_tx_get_sel(tx, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "-" +
           std::to_string(v[3]) + "," + std::to_string(v[4]) + "," + std::to_string(v[5]);
  }
  std::string origin(uint32_t tx) {
    uint16_t p = 0, l = 0, top = 0, h = 0;
    nuqv_tx_get_origin(tx, &p, &l, &top, &h);
    return std::to_string(p) + "," + std::to_string(l) + " top " + std::to_string(top) + " h " +
           std::to_string(h);
  }

  static std::vector<ScrollCall>& calls() {
    static std::vector<ScrollCall> c;
    return c;
  }
  static void on_scroll(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin) {
    calls().push_back({tx, top, count, origin, nuqv_tx_is_scroll_update()});
  }

  // The record of `tx` locked for a direct call of an internal routine; the
  // caller unlocks it with unlock_and_end_drawing().
  TXRecord* lock(uint32_t tx) {
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
    EXPECT_NE(rec, nullptr);
    return rec;
  }
  void unlock_and_end_drawing(uint32_t tx) {
    vtxc_unlock_record(static_cast<int32_t>(tx));
    vtxv_end_drawing();
  }

  void press(int16_t v, int16_t h, uint16_t shift = 0, int32_t type = NUQ_EV_PRESS) {
    NuqEvent e = events::pointer(type, v, h, shift);
    nuqk_win_dispatch_event(win_, &e);
  }

  uint32_t font_ = 0;
};

#endif  // VIEW_FIXTURE_H

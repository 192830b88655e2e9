// Fixture for the query, setting and colour tests: objects with a
// fixed-advance font (10 pixels a character, 16-pixel lines), readers for the
// selection, the record and the host window's pending update, and events
// dispatched to the host window as the window system would.
#ifndef SETTINGS_FIXTURE_H
#define SETTINGS_FIXTURE_H

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tx_events.h"
#include "tx_fixture.h"
#include "vtx.h"
#include "vtxc.h"

struct SelRange {
  uint16_t p1, l1, c1, p2, l2, c2;
  bool operator==(const SelRange& o) const {
    return p1 == o.p1 && l1 == o.l1 && c1 == o.c1 && p2 == o.p2 && l2 == o.l2 && c2 == o.c2;
  }
};
inline std::ostream& operator<<(std::ostream& os, const SelRange& s) {
  return os << "(" << s.p1 << "," << s.l1 << "," << s.c1 << ")-(" << s.p2 << "," << s.l2 << ","
            << s.c2 << ")";
}

inline bool operator==(const NuqRect& a, const NuqRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline std::ostream& operator<<(std::ostream& os, const NuqRect& r) {
  return os << "{" << r.top << "," << r.left << "," << r.bottom << "," << r.right << "}";
}

class SettingsTest : public TxTest {
 protected:
  static constexpr int16_t kAdv = 10;
  static constexpr int16_t kLine = 16;  // leading 2 + ascent 10 + descent 4

  void SetUp() override {
    TxTest::SetUp();
    font_ = make_font(kAdv, 2, 10, 4);
  }
  // An object in `win` at `r` holding `pars`; the error log is cleared.
  uint32_t make_tx(uint32_t win, NuqRect r, uint16_t attrs, std::vector<std::string> pars,
                   int32_t margin = 0) {
    uint32_t tx = nuqv_tx_create(win, &r, attrs, font_, margin, 0);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    for (const std::string& p : pars) nuqv_tx_add_par(tx, 0xFFFF, p.c_str());
    nuqs_error_clear();
    return tx;
  }

  static SelRange sel(uint32_t tx) {
    SelRange s{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    nuqv_tx_get_sel(tx, &s.p1, &s.l1, &s.c1, &s.p2, &s.l2, &s.c2);
    return s;
  }

  // A copy of the record (read under a lock of its own).
  static TXRecord record(uint32_t tx) {
    TXRecord copy{};
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
    EXPECT_NE(rec, nullptr);
    if (rec != nullptr) copy = *rec;
    vtxc_unlock_record(static_cast<int32_t>(tx));
    return copy;
  }

  static TXSlot slot(uint32_t tx) {
    TXSlot* slots = vtxc_open_table();
    TXSlot e = slots[tx];
    vtxc_close_table();
    return e;
  }

  static NuqRect view_of(uint32_t tx) {
    NuqRect r{};
    nuqv_tx_get_view(tx, &r);
    return r;
  }

  struct Origin {
    uint16_t par, line, top, h;
  };
  static Origin origin(uint32_t tx) {
    Origin o{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    nuqv_tx_get_origin(tx, &o.par, &o.line, &o.top, &o.h);
    return o;
  }

  // Paints what is pending and forgets the drawing and the update region, so
  // that a test sees only what the next call draws or invalidates.
  void settle(uint32_t win) {
    nuqk_dwin_update(win);
    nuqs_draw_log_clear(win);
    NuqRect none{};
    EXPECT_EQ(nuqs_update_bounds(win, &none), 0);
  }

  // Drawing operations of the given kind logged for `win` since the last clear.
  static int draw_ops(uint32_t win, int32_t op) {
    int n = 0;
    for (int i = 0; i < nuqs_draw_log_count(win); ++i) {
      NuqsDrawOp d{};
      nuqs_draw_log_get(win, i, &d);
      if (d.op == op) ++n;
    }
    return n;
  }

  static void pointer(uint32_t win, int32_t type, int16_t v, int16_t h) {
    NuqEvent ev = events::pointer(type, v, h);
    nuqk_win_dispatch_event(win, &ev);
  }

  uint32_t font_ = 0;
};

#endif  // SETTINGS_FIXTURE_H

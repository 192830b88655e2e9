// The origin of an edit object: the top line shown and the horizontal pixel
// shift.  These are the only writers that tell the host's scroll callback
// about a change; the scrolling routines keep the origin within its limits
// ((0, 0) <= top <= last top, 0 <= h_origin <= largest horizontal origin).
#include <cstdint>

#include "vtxm.h"
#include "vtxv.h"

// 32767 is the widest origin a 16-bit signed window coordinate can reach.
static int32_t largest_h_origin(const TXRecord* rec) {
  if (!(rec->attrs & TXA_WORD_WRAP)) return 32767;
  int32_t m = static_cast<int32_t>(rec->margin) - (rec->view.right - rec->view.left);
  return m > 0 ? m : 0;
}

void vtxm_set_top(TXRecord* rec, uint16_t par, uint16_t line) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->top_par == par && rec->top_line == line) return;
  rec->top_par = par;
  rec->top_line = line;
  if (!(rec->state & TXS_SUSPENDED))
    vtxe_notify_scroll(rec, kScrollChanged, kScrollSame, kScrollSame);
}

void vtxm_set_h_origin(TXRecord* rec, uint16_t x) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->h_origin == x) return;
  rec->h_origin = x;
  if (!(rec->state & TXS_SUSPENDED))
    vtxe_notify_scroll(rec, kScrollSame, kScrollSame, kScrollChanged);
}

void vtxm_last_top(TXRecord* rec, uint16_t* par, uint16_t* line) {
  VTXM_EXPECT_LOCKED(rec);
  *par = 0;
  *line = 0;
  int64_t k = vtxv_visible_lines(rec);
  for (int32_t p = static_cast<int32_t>(rec->num_pars) - 1; p > 0; --p) {
    int64_t n = tx_par_lines(rec, static_cast<uint32_t>(p));
    if (n >= k) {
      *par = static_cast<uint16_t>(p);
      *line = static_cast<uint16_t>(n - k);
      return;
    }
    k -= n;
  }
  // Paragraph 0 either holds the remaining lines or the text is shorter than
  // the view: both give the last top inside paragraph 0.
  if (rec->num_pars > 0) {
    int64_t n = tx_par_lines(rec, 0);
    if (n >= k) *line = static_cast<uint16_t>(n - k);
  }
}

int32_t vtxm_scroll_lines(TXRecord* rec, int32_t n) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || n == 0) return 0;
  uint32_t p = rec->top_par, l = rec->top_line;
  int64_t remaining;
  if (n > 0) {  // towards the beginning
    remaining = n;
    for (;;) {
      if (remaining <= l) {
        l -= static_cast<uint32_t>(remaining);
        remaining = 0;
        break;
      }
      remaining -= l;
      if (p == 0) {
        l = 0;
        break;
      }
      --p;
      l = tx_par_lines(rec, p);
    }
    vtxm_set_top(rec, static_cast<uint16_t>(p), static_cast<uint16_t>(l));
    return static_cast<int32_t>(n - remaining);
  }
  // Towards the end, never beyond the last top.
  uint16_t lp = 0, ll = 0;
  vtxm_last_top(rec, &lp, &ll);
  if (p > lp) return 0;
  remaining = -static_cast<int64_t>(n);
  while (p < rec->num_pars) {
    if (p == lp) {
      if (l < ll) {
        int64_t step = ll - l;
        if (step > remaining) step = remaining;
        l += static_cast<uint32_t>(step);
        remaining -= step;
      }
      break;
    }
    uint32_t count = tx_par_lines(rec, p);
    if (l + remaining < count) {
      l += static_cast<uint32_t>(remaining);
      remaining = 0;
      break;
    }
    remaining -= (count > l ? count - l : 0);
    l = 0;
    ++p;
  }
  vtxm_set_top(rec, static_cast<uint16_t>(p), static_cast<uint16_t>(l));
  return static_cast<int32_t>(n + remaining);
}

int32_t vtxm_scroll_h(TXRecord* rec, int32_t dx) {
  VTXM_EXPECT_LOCKED(rec);
  const int64_t h = rec->h_origin;
  int64_t d = dx;
  if (d > 0 && d > h) d = h;
  if (d < 0) {
    const int64_t m = largest_h_origin(rec);
    // May come out positive when the origin already lies beyond m: the
    // origin is then pulled back to m.
    if (h - d > m) d = h - m;
  }
  vtxm_set_h_origin(rec, static_cast<uint16_t>(h - d));
  return static_cast<int32_t>(d);
}

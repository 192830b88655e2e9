// Scrolling: moving the origin by lines, pixels or so that a point or text
// position becomes visible, moving the window's pixels instead of repainting,
// shifting the lines below a change, and mapping a window point back to a
// text position.  Vertical scrolling is in whole lines; positive amounts move
// the content right or down, towards the beginning of the text.
#include <cstdint>

#include "vtx.h"
#include "vtxm.h"
#include "vtxv.h"

uint16_t vtxv_visible_lines(TXRecord* rec) {
  const int32_t lh = rec->line_height;
  if (lh <= 0) return 1;
  const int32_t leading = lh - rec->ascent - rec->descent;
  const int32_t k = (rec->view.bottom - rec->view.top + leading) / lh;
  return k < 1 ? 1 : static_cast<uint16_t>(k > 0xFFFF ? 0xFFFF : k);
}

uint16_t vtxv_top_index(TXRecord* rec) {
  // Saturated as num_lines is: past 65535 lines the index stops there.
  const int32_t d = vtxv_line_distance(rec, 0, 0, rec->top_par, rec->top_line);
  return static_cast<uint16_t>(d < 0 ? 0 : d > 0xFFFF ? 0xFFFF : d);
}

void vtxv_scroll(TXRecord* rec, int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  vtxv_flush_updates(rec);
  // Vertical first, then horizontal: each setter sends its own notification,
  // once the pixels show the new origin.
  const uint16_t held = vtxe_hold_notes(rec);
  dy = vtxv_scroll_lines_px(rec, dy);
  dx = vtxm_scroll_h(rec, dx);
  vtxv_scroll_pixels(rec, &rec->view, dx, dy);
  vtxe_release_notes(rec, held);
  vtxv_place_caret(rec, kCaretInPlace);
}

int32_t vtxv_scroll_lines_px(TXRecord* rec, int32_t dy) {
  const int64_t lh = rec->line_height;
  if (dy == 0 || lh == 0) return 0;
  const int64_t mag = dy < 0 ? -static_cast<int64_t>(dy) : dy;
  int64_t n = (mag + lh - 1) / lh;  // a partial line counts as a whole one
  if (dy < 0) n = -n;
  const int32_t done = vtxm_scroll_lines(rec, static_cast<int32_t>(n));
  return tx_clamp32(static_cast<int64_t>(done) * lh);
}

void vtxv_scroll_pixels(TXRecord* rec, const NuqRect* rect, int32_t dx, int32_t dy) {
  vtxv_flush_redraws();  // lines asked for before the move are painted before it
  if ((dx == 0 && dy == 0) || (rec->state & TXS_SUSPENDED)) return;
  vtxv_begin_drawing(rec);
  TXModuleState* s = vtx_state();
  s->scroll_update = 1;
  // Vertical moves are kept within +-10000 pixels, well inside the 16-bit
  // coordinates of the window; a larger move uncovers the whole rectangle
  // just the same.
  if (dy > 10000) dy = 10000;
  if (dy < -10000) dy = -10000;
  NuqRect r = *rect;
  nuqk_dwin_scroll_rect(rec->win, &r, dx, dy);
  s->scroll_update = 0;
}

void vtxv_autoscroll(TXRecord* rec, int32_t* x, int32_t* y, int32_t w, int32_t h) {
  const int64_t right_edge = w > 0 ? static_cast<int64_t>(*x) + w : *x;
  const int64_t bottom_edge = h > 0 ? static_cast<int64_t>(*y) + h : *y;
  const NuqRect& v = rec->view;
  int64_t ax = 0, ay = 0;
  if (rec->attrs & TXA_HSCROLL) {
    if (right_edge > v.right)
      ax = v.right - right_edge;
    else if (*x < v.left && rec->h_origin > 0)
      ax = static_cast<int64_t>(v.left) - *x;
  }
  if (rec->attrs & TXA_VSCROLL) {
    if (bottom_edge > v.bottom)
      ay = v.bottom - bottom_edge;
    else if (*y < v.top && (rec->top_par != 0 || rec->top_line != 0))
      ay = static_cast<int64_t>(v.top) - *y;
  }
  if (ax == 0 && ay == 0) return;
  vtxv_flush_updates(rec);

  const uint16_t held = vtxe_hold_notes(rec);
  int32_t dy = 0, dx = 0;
  if (ay != 0) {
    const uint16_t old_par = rec->top_par, old_line = rec->top_line;
    dy = vtxv_scroll_lines_px(rec, tx_clamp32(ay));
    if (dy == 0 && (rec->top_par != old_par || rec->top_line != old_line))
      TX_REPORT(0, 3, TXE_INTERNAL, VTXV_MODULE);
  }
  if (ax != 0) dx = vtxm_scroll_h(rec, tx_clamp32(ax));
  if (dx != 0 || dy != 0) {
    vtxv_scroll_pixels(rec, &rec->view, dx, dy);
    *x = tx_clamp32(static_cast<int64_t>(*x) + dx);
    *y = tx_clamp32(static_cast<int64_t>(*y) + dy);
  }
  vtxe_release_notes(rec, held);
}

void vtxv_make_visible(TXRecord* rec, const TXPosition* pos) {
  int32_t x = tx_clamp32(static_cast<int64_t>(rec->view.left) + pos->x - rec->h_origin);
  int32_t y = tx_clamp32(static_cast<int64_t>(vtxv_line_y(rec, pos->par, pos->line)) - rec->ascent);
  vtxv_autoscroll(rec, &x, &y, rec->char_width, rec->ascent + rec->descent);
}

void vtxv_shift_lines(TXRecord* rec, uint16_t par, uint32_t line, int32_t n, uint16_t flush) {
  if (n == 0 || (rec->state & TXS_SUSPENDED)) return;
  // A position after the last line still moves what lies below the text
  // up: the lines a removal or a loss of lines has just taken from the end of
  // the text are still on the screen there, and moving the band up uncovers
  // a strip that the paint pass fills with the background.  Every position
  // past the end stands for the one right after the last line; with no
  // paragraph left, the whole rectangle moves.  Moving that band down would
  // only move background, so it is left alone.
  const bool past_end =
      par >= rec->num_pars || (par == rec->num_pars - 1 && line >= tx_par_lines(rec, par));
  if (past_end && n > 0) return;
  if (par >= rec->num_pars && rec->num_pars != 0) {
    par = static_cast<uint16_t>(rec->num_pars - 1);
    line = tx_par_lines(rec, par);
  }
  // The band top is computed in 32 bits and then saturated: a line far below
  // the rectangle must not wrap round to a coordinate above it.
  const int64_t band_top = rec->num_pars == 0 ? rec->view.top
                                              : static_cast<int64_t>(vtxv_line_y(rec, par, line)) -
                                                    rec->line_height + rec->descent;
  NuqRect r = rec->view;
  if (band_top > r.top) r.top = tx_clamp16(band_top);
  if (r.top >= r.bottom) return;
  if (flush) vtxv_flush_updates(rec);
  vtxv_scroll_pixels(rec, &r, 0, tx_clamp32(static_cast<int64_t>(n) * rec->line_height));
}

void vtxv_repaint_text(TXRecord* rec) {
  if (rec->state & TXS_SUSPENDED) return;
  NuqRect r = rec->view;
  nuqk_dwin_invalidate_rect(rec->win, &r);
}

void vtxv_point_to_position(TXRecord* rec, NuqPoint point, TXPosition* pos) {
  *pos = TXPosition{0, 0, 0, 0};
  if (rec->num_pars == 0 || rec->pars == nullptr) return;
  const int32_t v = nuq_point_v(point), h = nuq_point_h(point);
  const NuqRect& view = rec->view;

  int64_t row = rec->line_height > 0 ? (v - view.top) / static_cast<int32_t>(rec->line_height) : 0;
  if (row < 0) row = 0;
  // Bounded by the line count, not by the last line: a row past the end of
  // the text has to run off its end, so that a point below the last line
  // maps to the end of the text wherever the top line is.
  if (row > rec->total_lines) row = rec->total_lines;

  int32_t hh = h;
  if (hh < view.left) hh = view.left;
  if (hh > view.right) hh = view.right;
  int64_t x = static_cast<int64_t>(hh) - view.left + rec->h_origin;
  if (x > 0xFFFF) x = 0xFFFF;

  uint32_t p = rec->top_par, l = rec->top_line;
  if (p >= rec->num_pars) {
    p = rec->num_pars - 1u;
    l = 0;
  }
  bool at_end = false;
  int64_t remaining = row;
  while (remaining > 0) {
    const uint32_t count = tx_par_lines(rec, p);
    const int64_t after = count > l + 1 ? count - 1 - l : 0;  // lines after l in p
    if (remaining <= after) {
      l += static_cast<uint32_t>(remaining);
      break;
    }
    remaining -= after + 1;
    if (p + 1 >= rec->num_pars) {
      at_end = true;
      break;
    }
    ++p;
    l = 0;
  }
  if (at_end) {
    p = rec->num_pars - 1u;
    const uint32_t count = tx_par_lines(rec, p);
    l = count > 0 ? count - 1 : 0;
    x = 0xFFFF;
  }
  pos->par = static_cast<uint16_t>(p);
  pos->line = static_cast<uint16_t>(l);
  pos->x = static_cast<uint16_t>(x);
  vtxm_snap_to_char(rec, pos);
}

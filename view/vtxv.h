// vtxv: the view -- drawing context, line drawing and highlight, scrolling,
// caret; vtxe: the scroll-callback callout.
#ifndef VTXV_H
#define VTXV_H

#include "tx_records.h"

// Drawing context (vtxv_context.cpp).
void vtxv_begin_drawing(TXRecord* rec);
void vtxv_end_drawing();
void vtxv_suspend_drawing(TXRecord* rec);
void vtxv_resume_drawing(TXRecord* rec);
void vtxv_flush_updates(TXRecord* rec);

// Scroll-callback callout (vtxe.cpp).
void vtxe_notify_scroll(TXRecord* rec, uint16_t top_changed, uint16_t count_changed,
                        uint16_t origin_changed);
void vtxe_call_scroll_callback(TXRecord* rec, uint16_t top, uint16_t count, uint16_t origin);

// Line drawing (vtxv_draw.cpp).
void vtxv_draw_all(TXRecord* rec, uint16_t update_only);
void vtxv_draw_range(TXRecord* rec, uint16_t par_from, uint32_t line_from, uint16_t par_to,
                     uint32_t line_to, uint16_t update_only);
void vtxv_redraw_lines(TXRecord* rec, uint16_t par, uint32_t line_from, uint32_t line_to);
// Between begin and end, line redraws asked of `rec` are gathered and each
// line is drawn once, at the end (batches nest); flush draws what is
// gathered now.
void vtxv_begin_redraw_batch(TXRecord* rec);
void vtxv_end_redraw_batch();
void vtxv_flush_redraws();
uint16_t vtxv_draw_par_lines(TXRecord* rec, uint16_t par, uint32_t line_from, uint32_t line_to,
                             uint16_t update_only);
void vtxv_draw_line(TXRecord* rec, uint16_t par, uint32_t line, int32_t x0, int32_t y);
int32_t vtxv_line_y(TXRecord* rec, uint16_t par, uint32_t line);
int32_t vtxv_lines_from_top(TXRecord* rec, uint16_t par, uint32_t line);
int32_t vtxv_line_x(TXRecord* rec, int32_t off);
void vtxv_update_highlight(TXRecord* rec, uint16_t show);
void vtxv_order_positions(TXPosition** p, TXPosition** q);
// Signed number of lines from (p1, l1) to (p2, l2), counted over paragraphs.
int32_t vtxv_line_distance(TXRecord* rec, uint16_t p1, uint32_t l1, uint16_t p2, uint32_t l2);

// Scrolling and origin (vtxv_scroll.cpp).
void vtxv_scroll(TXRecord* rec, int32_t dx, int32_t dy);
void vtxv_autoscroll(TXRecord* rec, int32_t* x, int32_t* y, int32_t w, int32_t h);
void vtxv_make_visible(TXRecord* rec, const TXPosition* pos);
int32_t vtxv_scroll_lines_px(TXRecord* rec, int32_t dy);
uint16_t vtxv_visible_lines(TXRecord* rec);
void vtxv_scroll_pixels(TXRecord* rec, const NuqRect* rect, int32_t dx, int32_t dy);
void vtxv_shift_lines(TXRecord* rec, uint16_t par, uint32_t line, int32_t n, uint16_t flush);
void vtxv_point_to_position(TXRecord* rec, NuqPoint point, TXPosition* pos);
// Leaves the whole text rectangle to the next paint: for changes whose effect
// on the lines in sight cannot be had by moving pixels.
void vtxv_repaint_text(TXRecord* rec);
// Number of lines of the whole text before the top line, saturated at 65535.
uint16_t vtxv_top_index(TXRecord* rec);

// Caret (vtxv_caret.cpp).
void vtxv_hide_caret(TXRecord* rec);
void vtxv_place_caret(TXRecord* rec, uint16_t scroll);

#endif  // VTXV_H

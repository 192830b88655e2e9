// vtxv: the view -- drawing context, line drawing and highlight, scrolling,
// caret; vtxe: the scroll-callback callout.
#ifndef VTXV_H
#define VTXV_H

#include "tx_records.h"

// The module name of vtxv's failure reports.
inline constexpr char VTXV_MODULE[] = "vtxv";

// Every routine taking a TXRecord expects it locked.  Nothing is drawn while
// the record's drawing is suspended (TXS_SUSPENDED) unless a routine says so;
// drawing is clipped to the text rectangle and goes through the drawing
// context, which the caller ends (vtxv_end_drawing) before returning to the
// host.
//
// Re-entry: model and view call each other (an edit redraws lines, drawing
// reads lines back through the model).  Two calls leave the library while a
// record is locked: vtxv_flush_updates runs the host's paint pass, which
// dispatches paint events that re-enter event processing and may lock this
// record again (locks nest), and vtxe_notify_scroll calls the host's scroll
// callback, which may call any export, also for this object.  Both end the
// drawing context first and open it again after; callers must read again
// whatever such a call may have changed (the paragraph array may have been
// re-opened, line access closed).  Inside an edit of the object (TXS_EDITING)
// the host's edits of it and its re-layouts wait until the edit is whole
// (vtxc_defer); what runs at once there scrolls, queries, draws or moves.

// ---- Drawing context (vtxv_context.cpp) ----------------------------------------

// Applies the record's font, colours and clip to its window, saving the
// window's own once per window; switching objects re-applies.
void vtxv_begin_drawing(TXRecord* rec);
// Gives the window back its own tools, font and clip; no-op when none is open.
void vtxv_end_drawing();
// Stops drawing and notifications for the record (the caret is hidden).
void vtxv_suspend_drawing(TXRecord* rec);
// Undoes a suspension: the frame is left to the next paint, the host hears of
// top, count and origin, the caret is placed (scrolled into view).
void vtxv_resume_drawing(TXRecord* rec);
// Paints the window's pending updates now (the host's paint pass: re-enters
// the library, see above), so that later pixel moves move up-to-date pixels.
void vtxv_flush_updates(TXRecord* rec);

// ---- Scroll-callback callout (vtxe.cpp) ---------------------------------------

// Tells the host's scroll callback what changed (the top index, num_lines,
// the horizontal origin; 0xFFFF for the rest), the drawing context closed
// around the call and the host's failures caught in an error frame.
void vtxe_notify_scroll(TXRecord* rec, uint16_t top_changed, uint16_t count_changed,
                        uint16_t origin_changed);
// Each of vtxe_notify_scroll's three: that value changed, or not.
enum : uint16_t { kScrollSame = 0, kScrollChanged = 1 };
// Calls the callback with the object's handle (its id, or its edit window in
// native mode); no-op without a callback.
void vtxe_call_scroll_callback(TXRecord* rec, uint16_t top, uint16_t count, uint16_t origin);
// Around a change of the origin and the pixel move that shows it: the
// callback is held in between, so that a host call from it never draws on a
// screen that lags the origin.  Hold gives whether it took the hold (0 when
// one is already in place); release with that value sends what was held.
uint16_t vtxe_hold_notes(TXRecord* rec);
void vtxe_release_notes(TXRecord* rec, uint16_t taken);

// ---- Line drawing (vtxv_draw.cpp) ------------------------------------------------

// Draws the frame rectangle (outlined with the frame attribute) and every line
// in sight; update_only: only the lines whose band needs an update.
void vtxv_draw_all(TXRecord* rec, uint16_t update_only);
// The update_only of vtxv_draw_all.
enum : uint16_t { kDrawEverything = 0, kDrawUpdatesOnly = 1 };
// Draws the lines in sight from (par_from, line_from) to (par_to, line_to),
// indexes past the end clamped; update_only as for vtxv_draw_all.
void vtxv_draw_range(TXRecord* rec, uint16_t par_from, uint32_t line_from, uint16_t par_to,
                     uint32_t line_to, uint16_t update_only);
// Redraws lines line_from .. line_to of paragraph `par` (gathered while a
// redraw batch of this record is open).
void vtxv_redraw_lines(TXRecord* rec, uint16_t par, uint32_t line_from, uint32_t line_to);
// Notes that the edit under way changed paragraph `par` of `rec` from byte
// `byte` on and nothing before it (one insertion); the note holds for the
// text as it is now (text_gen) and is taken by the next changed-line redraw.
void vtxv_note_change(TXRecord* rec, uint16_t par, uint32_t byte);
// Redraws line `line` of paragraph `par`, which begins at paragraph byte
// `line_start` and whose wrap the edit did not change, as vtxv_redraw_lines
// does; where the note says the line changed only from a byte on and the
// line's text allows it, only the part from the last space before that byte
// is drawn (the rest of the line is what it was).
void vtxv_redraw_changed_line(TXRecord* rec, uint16_t par, uint32_t line, uint32_t line_start);
// Between begin and end, line redraws asked of `rec` are gathered and each
// line is drawn once, at the end (batches nest); flush draws what is
// gathered now.
void vtxv_begin_redraw_batch(TXRecord* rec);
void vtxv_end_redraw_batch();
void vtxv_flush_redraws();
// Draws lines line_from .. line_to of paragraph `par` that are in sight
// (update_only: that need an update); 0 when the walk reached the bottom of
// the text rectangle, so that later paragraphs need not be drawn.
uint16_t vtxv_draw_par_lines(TXRecord* rec, uint16_t par, uint32_t line_from, uint32_t line_to,
                             uint16_t update_only);
// Draws one line with its baseline at y and its start at x0: the text, the
// highlighted part swapped, and the band's background to the right edge.
// Reads the line through line access (open and closed here).
void vtxv_draw_line(TXRecord* rec, uint16_t par, uint32_t line, int32_t x0, int32_t y);
// Window y of the baseline of (par, line), counted from the top line.
int32_t vtxv_line_y(TXRecord* rec, uint16_t par, uint32_t line);
// Signed number of lines from the top line to (par, line).
int32_t vtxv_lines_from_top(TXRecord* rec, uint16_t par, uint32_t line);
// Window x of pixel offset `off` of a line (0x7FFFFFFF: the right edge).
int32_t vtxv_line_x(TXRecord* rec, int32_t off);
// Makes the drawn highlight match the selection (show) or takes it off, and
// redraws only the spans that changed; updates the edit menu.  While
// TXS_HL_DEFERRED is set a new highlight is not drawn.
void vtxv_update_highlight(TXRecord* rec, uint16_t show);
// The `show` of vtxv_update_highlight.
enum : uint16_t { kHighlightHide = 0, kHighlightShow = 1 };
// Swaps *p and *q when *p lies after *q.
void vtxv_order_positions(TXPosition** p, TXPosition** q);
// Signed number of lines from (p1, l1) to (p2, l2), counted over paragraphs.
int32_t vtxv_line_distance(TXRecord* rec, uint16_t p1, uint32_t l1, uint16_t p2, uint32_t l2);

// ---- Scrolling and origin (vtxv_scroll.cpp) ----------------------------------------

// Scrolls by dx pixels horizontally and dy pixels (rounded out to whole lines)
// vertically, within the text: pending updates are painted first, the pixels
// moved, the host told, the caret placed.
void vtxv_scroll(TXRecord* rec, int32_t dx, int32_t dy);
// Scrolls (with the scroll attributes) so that the box at (*x, *y) of size
// w by h comes into the text rectangle, and moves *x, *y with the text.
void vtxv_autoscroll(TXRecord* rec, int32_t* x, int32_t* y, int32_t w, int32_t h);
// Scrolls so that *pos is in sight (vtxv_autoscroll of its character cell).
void vtxv_make_visible(TXRecord* rec, const TXPosition* pos);
// Moves the top line by dy pixels rounded out to whole lines; gives the pixels
// it moved.  Moves no pixel itself.
int32_t vtxv_scroll_lines_px(TXRecord* rec, int32_t dy);
// Lines the text rectangle shows, at least 1.
uint16_t vtxv_visible_lines(TXRecord* rec);
// Moves the pixels of `rect` by (dx, dy), leaving the uncovered strip to the
// next paint; gathered line redraws are drawn first.
void vtxv_scroll_pixels(TXRecord* rec, const NuqRect* rect, int32_t dx, int32_t dy);
// Moves what is drawn from (par, line) down to the bottom by n lines (up for
// n < 0), for lines inserted or removed there; flush paints pending updates
// first.
void vtxv_shift_lines(TXRecord* rec, uint16_t par, uint32_t line, int32_t n, uint16_t flush);
// The text position under window point `point`: the nearest character
// boundary of the line at its row (below the text: the end).
void vtxv_point_to_position(TXRecord* rec, NuqPoint point, TXPosition* pos);
// Leaves the whole text rectangle to the next paint: for changes whose effect
// on the lines in sight cannot be had by moving pixels.
void vtxv_repaint_text(TXRecord* rec);
// Number of lines of the whole text before the top line, saturated at 65535.
uint16_t vtxv_top_index(TXRecord* rec);

// ---- Caret (vtxv_caret.cpp) -----------------------------------------------------------

// Hides the window's caret when the record is its window's active object.
void vtxv_hide_caret(TXRecord* rec);
// For an insertion point (scroll 1: scrolled into view first), shows the
// window's caret there when the record is the active object and the point
// lies in the text rectangle, hides it when it lies outside; updates the edit
// menu.  A selection leaves the caret as it is.
void vtxv_place_caret(TXRecord* rec, uint16_t scroll);
// The scroll of vtxv_place_caret: whether the point is scrolled into view.
enum : uint16_t { kCaretInPlace = 0, kCaretIntoView = 1 };

// The caret's rectangle in the object's window: one pixel wide at the
// insertion point (with a selection, its active end), from the top of the
// line's text cell to its bottom, wherever it lies (also out of view).
// Always 1.
uint16_t vtxv_caret_rect(TXRecord* rec, NuqRect* out);

// ---- Composition (vtxv_preedit.cpp) ---------------------------------------------------

// Shows `length` bytes of an input method's composition at rec's insertion
// point with its caret `caret` bytes into it (cut as the file says; empty:
// none), removing any other.  0 with a report for a caret past the text, a
// selection, a suspended object, or a call from inside an edit or a scroll
// callback; 0 without one for a read-only object.
uint16_t vtxv_set_preedit(TXRecord* rec, const char* text, uint32_t length, uint32_t caret);
// Takes rec's composition away, redrawing the line it showed on.
void vtxv_preedit_drop(TXRecord* rec);
// Forgets the composition of object `id` without drawing (it is going away).
void vtxv_preedit_forget(int32_t id);
// Called with 1 before and 0 after the host's scroll callback.
void vtxv_preedit_callback(int32_t entering);
// Draws rec's composition over line `line` of paragraph `par` just drawn from
// `text` (len bytes) at x0, baseline y, when it shows on that line.
void vtxv_draw_preedit(TXRecord* rec, uint16_t par, uint32_t line, const char* text, int32_t len,
                       int32_t x0, int32_t y);
// For an object without paragraphs, draws its composition (if it shows one)
// on the empty first line.
void vtxv_preedit_draw_empty(TXRecord* rec);
// Pixels from the insertion point to the composition's caret; 0 with none.
int32_t vtxv_preedit_caret_dx(TXRecord* rec);
// 0 while rec shows no composition, else a number that changes with each one
// set (for callers that cache what a repaint of rec depends on).
uint32_t vtxv_preedit_serial(TXRecord* rec);

#endif  // VTXV_H

// The caret: the window's one caret marks the insertion point of the active
// edit object of that window, and only while its selection is empty and the
// point lies inside the text rectangle.  Operations hide it before they change
// text, selection or layout and place it again when done.
#include <cstdint>

#include "vtxc.h"
#include "vtxv.h"

void vtxv_hide_caret(TXRecord* rec) {
  if (vtxc_is_active(rec)) nuqk_win_set_caret_visible(rec->win, 0);
  vtxv_preedit_drop(rec);  // whatever changes next, a composition does not survive it
}

void vtxv_place_caret(TXRecord* rec, uint16_t scroll) {
  const TXPosition& a = rec->sel_start;
  const TXPosition& b = rec->sel_end;
  if (a.par != b.par || a.line != b.line || a.x != b.x) return;
  if (rec->state & TXS_SUSPENDED) return;

  const TXPosition sel = rec->sel_start;
  const int32_t cell_h = rec->ascent + rec->descent;
  // One pixel left of the character boundary, at the top of the line's cell.
  int32_t x = static_cast<int32_t>(rec->view.left) + sel.x - rec->h_origin - 1;
  x += vtxv_preedit_caret_dx(rec);
  int32_t y = vtxv_line_y(rec, sel.par, sel.line) - rec->ascent;
  if (scroll == 1) vtxv_autoscroll(rec, &x, &y, 1, cell_h);
  if (!vtxc_is_active(rec)) return;

  int64_t v = static_cast<int64_t>(y) + rec->ascent;  // the baseline
  int64_t h = x;
  // At the start of an unscrolled line the caret stands on the left edge
  // rather than one pixel outside the rectangle.
  if (h < rec->view.left && sel.x == 0 && rec->h_origin == 0) h = rec->view.left;

  // A point beyond 16-bit coordinates cannot lie inside the text rectangle.
  const bool in_range = v >= INT16_MIN && v <= INT16_MAX && h >= INT16_MIN && h <= INT16_MAX;
  const NuqPoint point = in_range ? nuq_point(static_cast<int16_t>(v), static_cast<int16_t>(h)) : 0;
  if (in_range && nuqv_rect_has_point(&rec->view, point)) {
    vtxv_begin_drawing(rec);
    nuqk_dwin_set_clip(rec->win, nullptr);
    nuqk_win_set_caret_pos(rec->win, point);
    nuqk_win_set_caret_visible(rec->win, 1);
    // The drawing context stays open for the rest of the operation, whose
    // lines must still be cut to the text rectangle.
    nuqk_dwin_set_clip(rec->win, &rec->view);
  } else {
    nuqk_win_set_caret_visible(rec->win, 0);
  }
  // The menu shows the state of the window's active object, which need not
  // be this one: an inactive object's change refreshes the active one's.
  vtxc_update_edit_menu(rec->win, vtxc_is_active(rec) ? rec : nullptr, kMenuSkipPaste);
}

uint16_t vtxv_caret_rect(TXRecord* rec, NuqRect* out) {
  // The insertion point, or the active end of a selection: where the next
  // typed text goes or the user's attention is.
  const TXPosition sel = tx_selection_empty(rec) ? rec->sel_start : rec->sel_end;
  const int32_t dx = vtxv_preedit_caret_dx(rec);
  int64_t x = static_cast<int64_t>(rec->view.left) + sel.x - rec->h_origin - 1 + dx;
  if (x < rec->view.left && sel.x == 0 && dx == 0 && rec->h_origin == 0) x = rec->view.left;
  const int64_t top = static_cast<int64_t>(vtxv_line_y(rec, sel.par, sel.line)) - rec->ascent;
  const int64_t bottom = top + rec->ascent + rec->descent;
  // Places beyond 16-bit window coordinates are given at the nearest edge.
  auto clamp16 = [](int64_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
  };
  *out = NuqRect{clamp16(top), clamp16(x), clamp16(bottom), clamp16(x + 1)};
  return 1;
}

// Object-layer settings and commands: the routines behind the exports that
// change an edit object.  Each locks the record, acts through the model and
// the view, unlocks and ends the drawing context; the ones that change text
// or selection hide the caret first and place it again afterwards.
#include <climits>

#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxo.h"
#include "vtxo_frame.h"
#include "vtxv.h"

// The frame of the paragraph operations: hide the caret, act, place it.
template <typename Act>
static uint16_t text_change(int32_t id, Act act) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  vtxm_undo_clear(rec);  // the host owns the text from here on
  vtxv_hide_caret(rec);
  uint16_t result = act(rec);
  vtxv_place_caret(rec, 0);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return result;
}

// The frame of the settings that may draw but leave the caret alone.
template <typename Act>
static void setting(int32_t id, Act act) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return;
  act(rec);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
}

uint16_t vtxo_add_par(int32_t id, uint16_t par, const char* text) {
  // An absent text makes an empty paragraph; it must never reach the
  // insertion path that copies from another paragraph.
  const char* t = text != nullptr ? text : "";
  return text_change(id, [&](TXRecord* rec) { return vtxm_add_par(rec, par, t); });
}

uint16_t vtxo_append(int32_t id, uint16_t par, const char* text) {
  const char* t = text != nullptr ? text : "";
  return text_change(id, [&](TXRecord* rec) { return vtxm_append_text(rec, par, t); });
}

uint16_t vtxo_set_par(int32_t id, uint16_t par, const char* text) {
  const char* t = text != nullptr ? text : "";
  return text_change(id, [&](TXRecord* rec) { return vtxm_set_par_text(rec, par, t); });
}

uint16_t vtxo_rem_par(int32_t id, uint16_t par) {
  return text_change(id, [&](TXRecord* rec) { return vtxm_rem_par(rec, par); });
}

uint16_t vtxo_clear(int32_t id) {
  return text_change(id, [&](TXRecord* rec) { return vtxm_clear(rec); });
}

void vtxo_reset(int32_t id) {
  setting(id, [](TXRecord* rec) { vtxm_relayout(rec, 1); });
}

void vtxo_suspend(int32_t id) {
  setting(id, [](TXRecord* rec) { vtxv_suspend_drawing(rec); });
}

void vtxo_resume(int32_t id) {
  setting(id, [](TXRecord* rec) { vtxv_resume_drawing(rec); });
}

// The most negative 32-bit amount has no positive counterpart: amounts are
// kept within +-INT_MAX so that no later negation overflows.
static int32_t clamp_amount(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < -INT_MAX) return -INT_MAX;
  return static_cast<int32_t>(v);
}

void vtxo_scroll_hor(int32_t id, int32_t dx) {
  setting(id, [&](TXRecord* rec) { vtxv_scroll(rec, clamp_amount(dx), 0); });
}

void vtxo_scroll_vert(int32_t id, int32_t lines) {
  setting(id, [&](TXRecord* rec) {
    vtxv_scroll(rec, 0, clamp_amount(static_cast<int64_t>(lines) * rec->line_height));
  });
}

void vtxo_set_active(int32_t id) {
  vtxc_set_active(id);
  vtxv_end_drawing();
}

void vtxo_set_limit(int32_t id, uint16_t limit) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return;
  rec->limit = limit;  // longer paragraphs keep their text
  FRAME_UNLOCK(id);
}

void vtxo_set_scroll_callback(int32_t id, TXScrollCallback callback) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return;
  rec->scroll_callback = callback;
  FRAME_UNLOCK(id);
}

void vtxo_set_data(int32_t id, int32_t data) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return;
  rec->data = data;
  vtxc_unlock_record(id);
}

void vtxo_set_margin(int32_t id, int32_t margin) {
  setting(id, [&](TXRecord* rec) {
    rec->margin = margin < 0 ? 0 : static_cast<uint16_t>(margin);
    vtxm_relayout(rec, 1);
  });
}

void vtxo_set_tabstop(int32_t id, uint16_t tabstop) {
  setting(id, [&](TXRecord* rec) {
    rec->tabstop = tabstop;  // 0 is taken: measurement gives tabs no width then
    vtxm_relayout(rec, 1);
  });
}

void vtxo_set_font(int32_t id, uint32_t font) {
  setting(id, [&](TXRecord* rec) {
    vtxc_set_font(rec, font);
    vtxo_move(id, nullptr);
    vtxm_relayout(rec, 1);
  });
}

void vtxo_set_attr(int32_t id, uint16_t attrs) {
  setting(id, [&](TXRecord* rec) {
    uint16_t changed = static_cast<uint16_t>(rec->attrs ^ attrs);
    rec->attrs = attrs;
    if ((changed & TXA_FRAME) != 0) vtxo_move(id, nullptr);
    if ((changed & (TXA_READ_ONLY | TXA_WORD_WRAP | TXA_FRAME | TXA_SINGLE_PAR)) != 0)
      vtxm_relayout(rec, 1);
    else if ((changed &
              (TXA_NO_COPY | TXA_NO_CUT | TXA_NO_PASTE | TXA_NO_MENU | TXA_CLEAR_ALWAYS)) != 0)
      vtxc_update_edit_menu(rec->win, nullptr, 1);
  });
}

void vtxo_set_colors(int32_t id, uint32_t text, uint32_t frame, uint32_t back) {
  setting(id, [&](TXRecord* rec) {
    rec->text_color = text;
    rec->frame_color = frame;
    rec->back_color = back;
    rec->colors_set = 1;
    NuqRect area{};
    vtxo_get_rect(id, &area);
    vtxc_inflate_rect(&area, 1);
    nuqk_dwin_invalidate_rect(rec->win, &area);
    vtxv_place_caret(rec, 0);
  });
}

void vtxo_move(int32_t id, const NuqRect* rect) {
  setting(id, [&](TXRecord* rec) { vtxc_move(rec, rect); });
}

// Brings a selection end given by the host inside the text: a paragraph past
// the end means the end of the text, a line past the end of its paragraph the
// end of the paragraph's last line, and a column past the end of its line the
// end of the line.
static void clamp_end(int32_t id, uint16_t n, uint16_t* p, uint16_t* l, uint16_t* c) {
  if (*p >= n) {
    *p = static_cast<uint16_t>(n - 1);
    *l = 0xFFFF;
    *c = 0xFFFF;
  }
  uint16_t k = vtxo_get_num_par_lines(id, *p);
  if (*l >= k) {
    *l = static_cast<uint16_t>(k == 0 ? 0 : k - 1);
    *c = 0xFFFF;
  }
  uint16_t chars = vtxo_get_num_chars(id, *p, *l);
  if (*c > chars) *c = chars;
}

void vtxo_set_sel(int32_t id, uint16_t p1, uint16_t l1, uint16_t c1, uint16_t p2, uint16_t l2,
                  uint16_t c2) {
  uint16_t n = vtxo_get_num_pars(id);
  if (n == 0) return;
  clamp_end(id, n, &p1, &l1, &c1);
  clamp_end(id, n, &p2, &l2, &c2);
  setting(id, [&](TXRecord* rec) {
    if (rec->pars == nullptr) {
      TX_REPORT(0, 3, TXE_INTERNAL, "vtxo");
      return;
    }
    vtxv_hide_caret(rec);
    rec->sel_start = {p1, l1, c1, 0};
    vtxm_position_x(rec, &rec->sel_start);
    rec->sel_end = {p2, l2, c2, 0};
    vtxm_position_x(rec, &rec->sel_end);
    if (rec->text_rules & TXR_CLUSTERS) vtxm_rules_snap_selection(rec);
    vtxv_update_highlight(rec, 1);
    uint16_t visible = vtxv_visible_lines(rec);
    if (vtxv_line_distance(rec, rec->sel_end.par, rec->sel_end.line, rec->top_par, rec->top_line) >
        0) {
      // The active end lies above the view: show the line before it too.
      TXPosition p = rec->sel_end;
      if (p.line > 0) {
        p.line -= 1;
      } else if (p.par > 0) {
        p.par -= 1;
        uint16_t lines = rec->pars[p.par].line_count;
        p.line = static_cast<uint16_t>(lines == 0 ? 0 : lines - 1);
      }
      vtxv_make_visible(rec, &p);
    } else if (vtxv_line_distance(rec, rec->top_par, rec->top_line, rec->sel_start.par,
                                  rec->sel_start.line) -
                   visible + 1 >
               0) {
      TXPosition p = rec->sel_start;
      vtxv_make_visible(rec, &p);
    }
    vtxv_place_caret(rec, 1);
  });
}

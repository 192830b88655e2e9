// Object-layer settings and commands: the routines behind the exports that
// change an edit object.  Each locks the record, acts through the model and
// the view, unlocks and ends the drawing context; the ones that change text
// or selection hide the caret first and place it again afterwards.
#include <climits>
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxm.h"
#include "vtxo.h"
#include "vtxo_frame.h"
#include "vtxv.h"

// The frame of the paragraph operations: hide the caret, act, place it.
// The act is an edit: edits of this object asked for from inside it wait
// until it is whole and run before the call returns.
template <typename Act>
static uint16_t text_change(int32_t id, Act act) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  vtxc_begin_edit(rec);
  vtxm_undo_clear(rec);  // the host owns the text from here on
  vtxv_hide_caret(rec);
  uint16_t result = act(rec);
  vtxv_place_caret(rec, kCaretInPlace);
  vtxc_end_edit(rec);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  vtxc_run_deferred();
  return result;
}

// ---- Edits asked for inside an edit of the same object ------------------------
//
// A host that edits an object from a callback of one of its edits (the
// scroll callback, a paint, a control notification) has its edit queued with
// a copy of the text and carried out once the outer edit is whole, so that
// it never lands between that edit's steps.  Such a call gives 1 (its own
// result is not known yet; its failures are reported as it runs), or 0 when
// no memory could be had for the queue (reported, nothing changes).

static void run_add_par(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_add_par(d->id, d->args[0], vtxc_deferred_data(d));
}
static void run_append(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_append(d->id, d->args[0], vtxc_deferred_data(d));
}
static void run_set_par(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_set_par(d->id, d->args[0], vtxc_deferred_data(d));
}
static void run_rem_par(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_rem_par(d->id, d->args[0]);
}
static void run_clear(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_clear(d->id);
}
static void run_set_sel(const TXDeferred* d, bool carry_out) {
  const uint16_t* a = d->args;
  if (carry_out) vtxo_set_sel(d->id, a[0], a[1], a[2], a[3], a[4], a[5]);
}
static void run_reset(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_reset(d->id);
}
static void run_set_attr(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_set_attr(d->id, d->args[0]);
}
static void run_set_tabstop(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_set_tabstop(d->id, d->args[0]);
}
static void run_set_limit(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_set_limit(d->id, d->args[0]);
}

// A 32-bit value in two 16-bit arguments, low half first.
static void split32(uint32_t v, uint16_t* a) {
  a[0] = static_cast<uint16_t>(v & 0xFFFF);
  a[1] = static_cast<uint16_t>(v >> 16);
}
static uint32_t join32(const uint16_t* a) {
  return static_cast<uint32_t>(a[0]) | (static_cast<uint32_t>(a[1]) << 16);
}

static void run_set_margin(const TXDeferred* d, bool carry_out) {
  if (carry_out) vtxo_set_margin(d->id, static_cast<int32_t>(join32(d->args)));
}
// The waiting font change holds a copy of the host's font, which the host
// may destroy as soon as the call returns; the copy goes after the change.
static void run_set_font(const TXDeferred* d, bool carry_out) {
  uint32_t font = join32(d->args);
  if (carry_out) vtxo_set_font(d->id, font);
  if (d->args[2] != 0) nuqv_font_destroy(font);
}

// Queues a setting with its 16-bit value.
static void defer_setting(int32_t id, TXDeferredRun run, uint16_t value) {
  vtxc_defer(id, run, 0, &value, 1, nullptr, 0);
}

// Queues a paragraph operation with its paragraph and a copy of its text.
static uint16_t defer_text(int32_t id, TXDeferredRun run, uint16_t par, const char* text) {
  size_t n = std::strlen(text);
  if (n >= UINT32_MAX) {
    TX_REPORT(0, 2, TXE_RANGE, VTXO_MODULE);
    return 0;
  }
  return vtxc_defer(id, run, 0, &par, 1, text, static_cast<uint32_t>(n + 1));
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

// The same for the settings that lay the text out again: they are edits of
// the layout, as the paragraph operations are of the text.
template <typename Act>
static void layout_setting(int32_t id, Act act) {
  setting(id, [&](TXRecord* rec) {
    vtxc_begin_edit(rec);
    act(rec);
    vtxc_end_edit(rec);
  });
  vtxc_run_deferred();
}

uint16_t vtxo_add_par(int32_t id, uint16_t par, const char* text) {
  // An absent text makes an empty paragraph; it must never reach the
  // insertion path that copies from another paragraph.
  const char* t = text != nullptr ? text : "";
  if (vtxc_in_edit(id)) return defer_text(id, run_add_par, par, t);
  return text_change(id, [&](TXRecord* rec) { return vtxm_add_par(rec, par, t); });
}

uint16_t vtxo_append(int32_t id, uint16_t par, const char* text) {
  const char* t = text != nullptr ? text : "";
  if (vtxc_in_edit(id)) return defer_text(id, run_append, par, t);
  return text_change(id, [&](TXRecord* rec) { return vtxm_append_text(rec, par, t); });
}

uint16_t vtxo_set_par(int32_t id, uint16_t par, const char* text) {
  const char* t = text != nullptr ? text : "";
  if (vtxc_in_edit(id)) return defer_text(id, run_set_par, par, t);
  return text_change(id, [&](TXRecord* rec) { return vtxm_set_par_text(rec, par, t); });
}

uint16_t vtxo_rem_par(int32_t id, uint16_t par) {
  if (vtxc_in_edit(id)) return vtxc_defer(id, run_rem_par, 0, &par, 1, nullptr, 0);
  return text_change(id, [&](TXRecord* rec) { return vtxm_rem_par(rec, par); });
}

uint16_t vtxo_clear(int32_t id) {
  if (vtxc_in_edit(id)) return vtxc_defer(id, run_clear, 0, nullptr, 0, nullptr, 0);
  return text_change(id, [&](TXRecord* rec) { return vtxm_clear(rec); });
}

void vtxo_reset(int32_t id) {
  if (vtxc_in_edit(id)) {
    vtxc_defer(id, run_reset, 0, nullptr, 0, nullptr, 0);
    return;
  }
  layout_setting(id, [](TXRecord* rec) { vtxm_relayout(rec, 1); });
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
  // Inside an edit of the object the limit would change between its steps
  // (between the lines of a paste, say).
  if (vtxc_in_edit(id)) {
    defer_setting(id, run_set_limit, limit);
    return;
  }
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
  if (vtxc_in_edit(id)) {
    uint16_t a[2];
    split32(static_cast<uint32_t>(margin), a);
    vtxc_defer(id, run_set_margin, 0, a, 2, nullptr, 0);
    return;
  }
  layout_setting(id, [&](TXRecord* rec) {
    rec->margin = margin < 0 ? 0 : static_cast<uint16_t>(margin);
    vtxm_relayout(rec, 1);
  });
}

void vtxo_set_tabstop(int32_t id, uint16_t tabstop) {
  if (vtxc_in_edit(id)) {
    defer_setting(id, run_set_tabstop, tabstop);
    return;
  }
  layout_setting(id, [&](TXRecord* rec) {
    rec->tabstop = tabstop;  // 0 is taken: measurement gives tabs no width then
    vtxm_relayout(rec, 1);
  });
}

void vtxo_set_font(int32_t id, uint32_t font) {
  if (vtxc_in_edit(id)) {
    // A font the host may destroy after the call is copied for the wait; 0
    // (the window's font) and a font that is no font are passed on as
    // given, to be treated when the change runs.
    uint32_t copy = 0;
    if (font != 0 && nuqv_font_is_valid(font)) {
      copy = nuqv_font_create();
      if (copy == 0) {
        TX_REPORT(0, 2, TXE_NO_MEMORY, VTXO_MODULE);
        return;
      }
      nuqv_font_copy(copy, font, NUQ_FONT_ALL);
    }
    uint16_t a[3];
    split32(copy != 0 ? copy : font, a);
    a[2] = copy != 0 ? 1 : 0;  // the entry owns the font
    if (!vtxc_defer(id, run_set_font, 0, a, 3, nullptr, 0) && copy != 0) nuqv_font_destroy(copy);
    return;
  }
  layout_setting(id, [&](TXRecord* rec) {
    vtxc_set_font(rec, font);
    vtxo_move(id, nullptr);
    vtxm_relayout(rec, 1);
  });
}

void vtxo_set_attr(int32_t id, uint16_t attrs) {
  if (vtxc_in_edit(id)) {
    defer_setting(id, run_set_attr, attrs);
    return;
  }
  layout_setting(id, [&](TXRecord* rec) {
    uint16_t changed = static_cast<uint16_t>(rec->attrs ^ attrs);
    rec->attrs = attrs;
    if ((changed & TXA_FRAME) != 0) vtxo_move(id, nullptr);
    if ((changed & (TXA_READ_ONLY | TXA_WORD_WRAP | TXA_FRAME | TXA_SINGLE_PAR)) != 0)
      vtxm_relayout(rec, 1);
    else if ((changed &
              (TXA_NO_COPY | TXA_NO_CUT | TXA_NO_PASTE | TXA_NO_MENU | TXA_CLEAR_ALWAYS)) != 0)
      vtxc_update_edit_menu(rec->win, nullptr, kMenuCheckPaste);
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
    vtxv_place_caret(rec, kCaretInPlace);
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
  if (vtxc_in_edit(id)) {
    // Clamped to the text as it is once the outer edit is whole.
    const uint16_t args[6] = {p1, l1, c1, p2, l2, c2};
    vtxc_defer(id, run_set_sel, 0, args, 6, nullptr, 0);
    return;
  }
  uint16_t n = vtxo_get_num_pars(id);
  if (n == 0) return;
  clamp_end(id, n, &p1, &l1, &c1);
  clamp_end(id, n, &p2, &l2, &c2);
  setting(id, [&](TXRecord* rec) {
    if (rec->pars == nullptr) {
      TX_REPORT(0, 3, TXE_INTERNAL, VTXO_MODULE);
      return;
    }
    vtxc_begin_edit(rec);
    vtxv_hide_caret(rec);
    rec->sel_start = {p1, l1, c1, 0};
    vtxm_position_x(rec, &rec->sel_start);
    rec->sel_end = {p2, l2, c2, 0};
    vtxm_position_x(rec, &rec->sel_end);
    if (rec->text_rules & TXR_CLUSTERS) vtxm_rules_snap_selection(rec);
    vtxv_update_highlight(rec, kHighlightShow);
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
    vtxv_place_caret(rec, kCaretIntoView);
    vtxc_end_edit(rec);
  });
  vtxc_run_deferred();
}

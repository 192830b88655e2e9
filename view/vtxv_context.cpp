// Drawing context and suspension.
//
// Drawing, measuring and caret placement need the object's font, colours and
// clip applied to its window.  The context applies them lazily on first need
// and saves the window's own tools, font and clip once, so that the host gets
// them back when the operation ends.  Only one window has its state saved at
// a time; switching between objects of that window re-applies their state
// without restoring in between.
#include "vtx.h"
#include "vtxc.h"
#include "vtxv.h"

void vtxv_begin_drawing(TXRecord* rec) {
  TXModuleState* s = vtx_state();
  if (s->draw_win != 0 && s->draw_win != rec->win) vtxv_end_drawing();
  if (s->draw_win == 0) {
    s->draw_win = rec->win;
    nuqk_dwin_get_draw_ctools(rec->win, &s->saved_tools);
    s->saved_font = nuqk_dwin_get_font(rec->win, 1);
    nuqk_dwin_get_clip(rec->win, &s->saved_clip);
  }
  if (s->tools_owner != rec->id || rec->id == 0) {
    NuqDrawTools tools{};
    nuqv_app_get_default_ctools(&tools);
    tools.opaque = 1;
    tools.fore_color = rec->text_color;
    tools.back_color = rec->back_color;
    tools.brush_color = rec->back_color;
    tools.pen_color = rec->frame_color;
    nuqk_dwin_set_draw_ctools(rec->win, &tools);
    nuqv_dwin_set_font(rec->win, rec->font);
    nuqk_dwin_set_clip(rec->win, &rec->view);
    s->tools_owner = rec->id;
  }
}

void vtxv_end_drawing() {
  TXModuleState* s = vtx_state();
  if (s->draw_win == 0) return;
  uint32_t win = s->draw_win;
  nuqk_dwin_set_draw_ctools(win, &s->saved_tools);
  if (s->saved_font != 0) nuqv_dwin_set_font(win, s->saved_font);
  nuqk_dwin_set_clip(win, &s->saved_clip);
  s->draw_win = 0;
  nuqv_font_destroy(s->saved_font);
  s->saved_font = 0;
  s->tools_owner = 0;
}

void vtxv_suspend_drawing(TXRecord* rec) {
  rec->state |= TXS_SUSPENDED;
  vtxv_hide_caret(rec);
}

void vtxv_resume_drawing(TXRecord* rec) {
  if ((rec->state & TXS_SUSPENDED) == 0) return;
  rec->state &= static_cast<uint16_t>(~TXS_SUSPENDED);
  NuqRect area = rec->rect;
  vtxc_inflate_rect(&area, 1);
  nuqk_dwin_invalidate_rect(rec->win, &area);
  vtxe_notify_scroll(rec, kScrollChanged, kScrollChanged, kScrollChanged);
  vtxv_place_caret(rec, kCaretIntoView);
}

void vtxv_flush_updates(TXRecord* rec) {
  if ((rec->state & TXS_SUSPENDED) != 0) return;
  vtxv_end_drawing();
  nuqk_dwin_update(rec->win);
  vtxv_begin_drawing(rec);
}

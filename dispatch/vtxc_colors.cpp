// Colour reset and placement of an edit object.
//
// An object's three colours come, component by component, from the colour
// set of the window it draws in, else from its host window's set, else from
// the application's default set; an object whose host set its colours
// explicitly is left alone.  The placement routines store the frame and text
// rectangles and keep the handle table's copy of the frame rectangle in step.
#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxv.h"

// The colour set of `win` when it defines `component`, else 0.
static const NuqColorPair* window_set_for(uint32_t win, int32_t component) {
  if (win == 0) return nullptr;
  NuqWinRecord* w = nuqk_vobj_get_record(win);
  if (w == nullptr || w->colors == nullptr) return nullptr;
  return (w->color_mask & static_cast<uint32_t>(component)) != 0 ? w->colors : nullptr;
}

uint16_t vtxc_reset_colors(TXRecord* rec) {
  const NuqColorPair* app =
      reinterpret_cast<const NuqColorPair*>(nuqk_vobj_get_attr(0, NUQ_ATTR_APP_COLORS));
  if (rec->colors_set != 0) return 0;
  static const int32_t components[3] = {TXC_TEXT, TXC_BACK, TXC_FRAME};
  uint32_t* fields[3] = {&rec->text_color, &rec->back_color, &rec->frame_color};
  static const uint32_t defaults[3] = {TX_BLACK, TX_WHITE, TX_BLACK};
  for (int i = 0; i < 3; ++i) {
    const NuqColorPair* src = window_set_for(rec->win, components[i]);
    if (src == nullptr) src = window_set_for(rec->host_win, components[i]);
    if (src == nullptr) src = app;
    if (src == nullptr) {
      *fields[i] = defaults[i];
      continue;
    }
    // The last pair of the component wins; a set without it keeps the colour.
    for (const NuqColorPair* p = src; p->component != 0; ++p)
      if (p->component == components[i]) *fields[i] = p->color;
  }
  return 1;
}

void vtxc_set_view(TXRecord* rec, const NuqRect* view) {
  rec->view = *view;
  TXSlot* slots = vtxc_open_table();
  if (slots != nullptr) slots[rec->id].rect = rec->rect;
  vtxc_close_table();
}

// The text rectangle of frame rectangle `r`: 4 pixels inside it with the frame
// attribute, `r` itself otherwise.  A frame narrower or lower than the two
// insets, or one at the ends of the coordinate range, would give an inverted
// or wrapped-around rectangle; it gives an empty one at the inset corner
// instead, so that no width or height derived from the view is negative.
static NuqRect text_rect(const NuqRect& r, bool framed) {
  int32_t inset = framed ? 4 : 0;
  NuqRect v{tx_clamp16(r.top + inset), tx_clamp16(r.left + inset), tx_clamp16(r.bottom - inset),
            tx_clamp16(r.right - inset)};
  if (v.bottom < v.top) v.bottom = v.top;
  if (v.right < v.left) v.right = v.left;
  return v;
}

void vtxc_move(TXRecord* rec, const NuqRect* rect) {
  NuqRect r = rect != nullptr ? *rect : rec->rect;
  NuqRect v = text_rect(r, (rec->attrs & TXA_FRAME) != 0);
  rec->rect = r;
  vtxc_set_view(rec, &v);
  if (vtxc_find_active(rec->win) == rec->id) vtxv_place_caret(rec, kCaretInPlace);
}

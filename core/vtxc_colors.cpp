// Colour reset and placement of an edit object.
//
// An object's three colours come, component by component, from the colour
// set of the window it draws in, else from its host window's set, else from
// the application's default set; an object whose host set its colours
// explicitly is left alone.  The view routine stores the text rectangle and
// keeps the handle table's copy of the frame rectangle in step.
#include "vtx.h"
#include "vtxc.h"
#include "vtxo.h"

// The colour set of `win` when it defines `component`, else 0.
static const NuqColorPair* window_set_for(uint32_t win, int32_t component) {
  if (win == 0) return nullptr;
  NuqWinRecord* w = nuqk_vobj_get_record(win);
  if (w == nullptr || w->colors == nullptr) return nullptr;
  return (w->color_mask & static_cast<uint32_t>(component)) != 0 ? w->colors : nullptr;
}

uint16_t vtxc_reset_colors(TXRecord* rec) {
  const NuqColorPair* app = reinterpret_cast<const NuqColorPair*>(nuqk_vobj_get_attr(0, 715));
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
  NuqRect frame{};
  vtxo_get_rect(rec->id, &frame);
  TXSlot* slots = vtxc_open_table();
  if (slots != nullptr) slots[rec->id].rect = frame;
  vtxc_close_table();
}

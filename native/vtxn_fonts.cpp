// Native-window binding, fonts and colours: an edit window's own font and the
// font an edit object takes from it, fonts given to every edit window of a
// parent, and colour resets of the objects of a window or host window.
#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxn_local.h"
#include "vtxo.h"
#include "vtxv.h"

// ---- Fonts ------------------------------------------------------------------------------------

void vtxn_set_font(uint32_t edit_win, uint32_t font) {
  int32_t tx = vtxn_tx_of(edit_win);
  NuqWinRecord* wr = tx != 0 ? vtxn_win_record(edit_win) : nullptr;
  if (wr == nullptr) {
    // Not an edit window: its own font is not ours to touch; fail as for an
    // invalid id.
    vtxo_set_font(0, font);
    return;
  }
  uint32_t use = 0, temp = 0;
  if (font == 0) {
    if (wr->font != 0) {
      nuqv_font_destroy(wr->font);
      wr->font = 0;
    }
  } else {
    if (wr->font == 0) wr->font = nuqv_font_create();
    if (wr->font != 0) {
      // Binding after the copy: the copy of every group would otherwise bind
      // the window's font to whatever window `font` is bound to.
      nuqv_font_copy(wr->font, font, NUQ_FONT_ALL);
      nuqv_font_set_win(wr->font, edit_win);
      use = wr->font;
    }
  }
  if (use == 0) use = vtxn_own_font_of(vtxn_parent_of(edit_win));
  if (use == 0) {
    int32_t res = static_cast<int32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_EDIT_FONT));
    if (res != 0) use = temp = nuqv_res_get_font(res);
  }
  if (use == 0) use = temp = nuqv_font_create();
  if (use != 0) vtxo_set_font(tx, use);
  if (temp != 0) nuqv_font_destroy(temp);
}

void vtxn_win_set_font(uint32_t parent, uint32_t font) {
  uint32_t f = font;
  if (f == 0) {
    int32_t res = static_cast<int32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_EDIT_FONT));
    if (res != 0) f = nuqv_res_get_font(res);
  }
  if (f == 0) f = nuqv_font_create();
  if (f == 0) return;

  VtxnBlock* b = vtxn_block();
  NuqList* list = b != nullptr ? b->list : nullptr;
  if (list != nullptr) {
    // Setting a font re-lays out the text and may call the host's scroll
    // callback, which may destroy edit windows and free their nodes.  The walk
    // then starts again; giving a window the same font twice is harmless.
    NuqListItem* item = nullptr;
    uint32_t gen = b->generation;
    while ((item = nuqv_dlist_find_next(list, &parent, item, vtxn_match_parent)) != nullptr) {
      TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_get_data(item));
      if (vtxn_own_font_of(node->edit_win) != 0 || !vtxn_is_edit_window(node->edit_win)) continue;
      vtxo_set_font(node->tx, f);
      if (b->generation != gen) {
        gen = b->generation;
        item = nullptr;
      }
    }
  }
  if (f != font) nuqv_font_destroy(f);
  vtxv_end_drawing();
}

// ---- Colour resets ------------------------------------------------------------------------------

// Recomputes the colours of every edit object drawn in `win` (by_host false)
// or held by host window `win` (by_host true), and has each one that changed
// repainted.  Nothing here calls out to the host.
static void reset_colors_of(uint32_t win, bool by_host) {
  TXModuleState* s = vtx_state();
  for (int32_t id = 1; id <= s->slot_count; ++id) {
    if (!vtxc_is_valid(id)) continue;  // free ids are passed over silently
    TXRecord* rec = vtxc_lock_record(id);
    if (rec == nullptr) continue;
    if ((by_host ? rec->host_win : rec->win) == win && vtxc_reset_colors(rec) != 0) {
      NuqRect r = rec->rect;
      vtxc_inflate_rect(&r, 1);
      nuqk_dwin_invalidate_rect(rec->win, &r);
    }
    // A failed unlock is the lock layer's to notice; this walk reports nothing.
    vtxc_unlock_record(id);
  }
  vtxv_end_drawing();
}

void vtxn_reset_colors_by_host(uint32_t win) {
  reset_colors_of(win, true);
}

void vtxn_reset_colors_by_window(uint32_t win) {
  reset_colors_of(win, false);
}

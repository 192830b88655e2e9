// Focus and activation.
//
// Each window may hold several edit objects; at most one per window carries
// the active flag of its handle-table entry and receives typed characters and
// shows the caret.  Activation moves the selection highlight with it; focus
// loss hides the active object's highlight (`hl_hidden`) and focus gain shows
// it again.  Each change of the active object brings the edit menu in step
// (core/vtxc_menu.cpp).
//
// Records are locked one at a time.  A record that cannot be locked is
// reported and skipped: nothing of it is read or drawn.
#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxm.h"
#include "vtxv.h"

static const char* const MOD = VTXC_MODULE;

// Window and active flag of entry `id`; the table is opened for the read
// only, since locking records closes it.
static uint32_t entry_window(int32_t id, bool* active) {
  TXSlot* slots = vtxc_open_table();
  uint32_t w = 0;
  if (slots != nullptr) {
    w = slots[id].win;
    if (active != nullptr) *active = (slots[id].flags & TXF_ACTIVE) != 0;
  }
  vtxc_close_table();
  return w;
}

static void set_entry_active(int32_t id, bool active) {
  TXSlot* slots = vtxc_open_table();
  uint32_t win = 0;
  if (slots != nullptr) {
    win = slots[id].win;
    if (active)
      slots[id].flags |= TXF_ACTIVE;
    else
      slots[id].flags &= ~TXF_ACTIVE;
  }
  vtxc_close_table();
  vtxc_note_active(win, id, active);
}

void vtxc_set_active(int32_t id) {
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return;
  }
  uint32_t win = rec->win;
  nuqk_win_set_caret_visible(win, 0);
  // Moving the focus dispatches focus events, which may lock this record
  // again (locks nest) and redraw highlights.
  nuqk_scr_set_focus_vobj(win);
  vtxc_activate(win, id, 0);
  // The focus event placed the caret of the object active until now.
  nuqk_win_set_caret_visible(win, 0);
  vtxv_place_caret(rec, kCaretInPlace);
  TX_UNLOCK_OR_REPORT(id, MOD);
}

void vtxc_activate(uint32_t win, int32_t id, uint16_t by_click) {
  TXModuleState* s = vtx_state();
  if (win == 0) {
    // Free entries carry window 0: walking them would touch no object, and
    // there is no menu to refresh.
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return;
  }
  if (id < 1 || id > s->slot_count) TX_REPORT(0, 3, TXE_INTERNAL, MOD);  // goes on: none active
  if (id >= 1 && id <= s->slot_count) {
    bool active = false;
    if (entry_window(id, &active) == win && active) {
      vtxc_update_edit_menu(win, nullptr, kMenuCheckPaste);
      return;
    }
  }
  // At most one entry of the window carries the flag: only it and the new
  // one change, the lower id first.
  int32_t old = vtxc_find_active(win);
  int32_t order[2] = {old < id ? old : id, old < id ? id : old};
  for (int k = 0; k < (order[0] == order[1] ? 1 : 2); ++k) {
    int32_t i = order[k];
    if (i < 1 || i > s->slot_count) continue;
    bool active = false;
    if (entry_window(i, &active) != win) continue;
    bool target = i == id;
    if (active != target) {
      TXRecord* rec = vtxc_lock_record(i);
      if (rec == nullptr) {
        TX_REPORT(0, 3, TXE_INTERNAL, MOD);  // its highlight is left as it is
      } else {
        if (!target) vtxv_preedit_drop(rec);  // a composition lives only in the active object
        if (target && by_click != 0) {
          // The click that activates it sets a new selection at once; its
          // old highlight is not worth drawing.
          rec->state |= TXS_HL_HIDDEN;
        } else if ((rec->state & TXS_HL_HIDDEN) != 0) {
          rec->state &= static_cast<uint16_t>(~TXS_HL_HIDDEN);
        } else {
          vtxv_update_highlight(rec, target ? kHighlightShow : kHighlightHide);
        }
        TX_UNLOCK_OR_REPORT(i, MOD);
      }
    }
    // Set also when unchanged, and also after a failed lock, so that the
    // window keeps exactly one active entry.
    set_entry_active(i, target);
  }
  vtxc_update_edit_menu(win, nullptr, kMenuCheckPaste);
}

void vtxc_focus_changed(TXRecord* rec, uint16_t gained) {
  if (rec == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return;
  }
  // A window shows its caret only while it has the keyboard focus.
  if (gained != 0) {
    if ((rec->state & TXS_HL_HIDDEN) != 0) {
      rec->state &= static_cast<uint16_t>(~TXS_HL_HIDDEN);
      vtxv_update_highlight(rec, kHighlightShow);
    }
    vtxv_place_caret(rec, kCaretInPlace);
  } else {
    if ((rec->state & TXS_HL_HIDDEN) == 0) {
      vtxv_update_highlight(rec, kHighlightHide);
      rec->state |= TXS_HL_HIDDEN;
    }
    vtxv_hide_caret(rec);
  }
}

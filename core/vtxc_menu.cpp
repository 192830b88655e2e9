// Edit-menu state: the four edit-menu items (Cut, Copy, Paste, Clear) are
// kept in step with the active object's selection, attributes and the
// clipboard, on the menu of the window's top-level ancestor, and a menu
// command finds the object it is for.  Reads the handle table and the records
// only, so that the model and the view, which change what the items depend
// on, can keep them in step.
//
// Records are locked one at a time.  A record that cannot be locked is
// reported and skipped.
#include "vtx.h"
#include "vtxc.h"

static const char* const MOD = VTXC_MODULE;

static uint32_t parent_of(uint32_t win) {
  NuqWinRecord* r = nuqk_vobj_get_record(win);
  return r != nullptr ? r->parent : 0;
}

int32_t vtxc_command_target(uint32_t win) {
  TXModuleState* s = vtx_state();
  if (s->slot_table == 0) return 0;
  uint32_t f = nuqk_scr_get_focus_vobj();
  if (f == 0) return 0;
  NuqWinRecord* fr = nuqk_vobj_get_record(f);
  if (fr == nullptr) return 0;
  int32_t kind = (fr->flags & NUQ_WIN_EDIT) != 0 ? NUQ_KIND_EDIT : fr->kind;
  if (kind >= NUQ_KIND_CTL_FIRST && kind <= NUQ_KIND_CTL_LAST && kind != NUQ_KIND_EDIT)
    f = fr->parent;  // a control has the focus
  if (f == 0) return 0;
  // The window's one active entry, if any, takes the command.
  int32_t i = vtxc_find_active(f);
  if (i == 0) return 0;
  TXRecord* rec = vtxc_lock_record(i);
  if (rec == nullptr) return 0;  // it cannot take the command
  bool found = false;
  if ((rec->state & TXS_HL_HIDDEN) == 0) {
    for (uint32_t p = f; p != 0; p = parent_of(p)) {
      if (p == win) {
        found = true;
        break;
      }
    }
  }
  TX_UNLOCK_OR_REPORT(i, MOD);
  return found ? i : 0;
}

void vtxc_update_edit_menu(uint32_t win, TXRecord* rec, uint16_t test_clipboard) {
  int32_t locked = 0;
  if (rec == nullptr) {
    int32_t h = vtxc_find_active(win);
    if (h == 0) return;
    rec = vtxc_lock_record(h);
    if (rec == nullptr) {
      TX_REPORT(0, 3, TXE_INTERNAL, MOD);
      return;
    }
    locked = h;
  }
  if ((rec->attrs & TXA_NO_MENU) == 0) {
    bool ro = (rec->attrs & TXA_READ_ONLY) != 0;
    bool sel = !tx_selection_empty(rec);
    uint32_t mw = vtxc_menu_window(rec->host_win);
    if (test_clipboard != 0) {
      bool paste = !ro && (rec->attrs & TXA_NO_PASTE) == 0 && nuqk_cb_has_format(0, 0) != 0;
      nuqk_menu_set_item_enabled(mw, TXM_PASTE, paste ? 1 : 0);
    }
    nuqk_menu_set_item_enabled(mw, TXM_COPY, sel && (rec->attrs & TXA_NO_COPY) == 0 ? 1 : 0);
    nuqk_menu_set_item_enabled(mw, TXM_CUT, !ro && sel && (rec->attrs & TXA_NO_CUT) == 0 ? 1 : 0);
    nuqk_menu_set_item_enabled(mw, TXM_CLEAR,
                               !ro && (sel || (rec->attrs & TXA_CLEAR_ALWAYS) != 0) ? 1 : 0);
  }
  if (locked != 0) TX_UNLOCK_OR_REPORT(locked, MOD);
}

uint32_t vtxc_menu_window(uint32_t win) {
  uint32_t r1 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_ROOT_1));
  uint32_t r2 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_ROOT_2));
  uint32_t w = win;
  for (;;) {
    uint32_t p = parent_of(w);
    if (p == 0 || p == r1 || p == r2) return w;
    w = p;
  }
}

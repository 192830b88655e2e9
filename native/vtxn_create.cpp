// Native-window binding, creation: an edit window under its parent with the
// edit object inside it, the class objects that route its events and the
// parents' menu commands, and its node in the list; destruction of an edit
// window, whose destroy event discards the object.
#include <cstring>

#include "jolte458.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxn_local.h"
#include "vtxo.h"
#include "vtxv.h"

// ---- Creation and destruction --------------------------------------------------------------

// Attaches a parent class object to `win` unless it has one.  Gives the new
// class object, or 0 when `win` had one already or the attach failed (*ok
// false then).
static uint32_t attach_parent_cxo(uint32_t win, bool* ok) {
  *ok = true;
  if (nuqv_win_get_cxo(win, kParentClassName, 0) != 0) return 0;
  uint32_t cxo = nuqv_cxo_create(win, 0, 1, vtxn_parent_hook, kParentMask, kParentClassName, 0);
  *ok = cxo != 0;
  return cxo;
}

// The edit window, a child of parent marked as an edit window; 0 when it
// cannot be made (nothing is left behind).
static uint32_t make_edit_window(uint32_t parent, const NuqRect* rect, int32_t app_data) {
  uint32_t edit_win =
      nuqk_win_create(7, rect, "", 0, parent, 0x800, -1, vtxn_window_handler, app_data);
  if (edit_win == 0) return 0;
  NuqWinRecord* wr = vtxn_win_record(edit_win);
  if (wr == nullptr) {
    nuqk_vobj_destroy(edit_win);
    return 0;
  }
  wr->flags |= kEditWinFlag;
  wr->app_data = app_data;
  return edit_win;
}

// Attaches the class objects that pass the parent's menu commands on (made[0]
// on the parent, made[1] on the top-level window holding it, made[2] on the
// second root) and appends node to the list.  False when the parent's
// object or the append failed; what was made is in `made`.
static bool attach_parents(uint32_t parent, NuqList* list, TXWinNode* node, uint32_t made[3]) {
  bool ok = true;
  made[0] = attach_parent_cxo(parent, &ok);
  if (!ok) return false;
  // The top-level window holding the parent (the last one before a root)
  // and the second root take menu commands too; failing that is harmless.
  uint32_t r1 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_ROOT_1));
  uint32_t r2 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_ROOT_2));
  uint32_t top = parent;
  for (uint32_t up = vtxn_parent_of(top); up != 0 && up != r1 && up != r2;
       up = vtxn_parent_of(top)) {
    top = up;
  }
  bool ignored;
  made[1] = attach_parent_cxo(top, &ignored);
  if (r2 != 0) made[2] = attach_parent_cxo(r2, &ignored);
  // Appending allocates; without its node in the list the edit window could
  // neither be found nor have its node freed, so that fails creation too.
  return nuqv_dlist_insert(list, node, nullptr, 1) != nullptr;
}

uint32_t vtxn_create(uint32_t parent, const NuqRect* rect, uint16_t attrs, uint32_t font,
                     int32_t margin, uint16_t limit, int32_t cid, int32_t app_data) {
  // The model tells a native edit window's parent of its edits through the
  // layer below; every edit window is made here, so before any edit.
  vtxc_set_notify_hook(vtxn_notify_parent);
  VtxnBlock* b = vtxn_block();
  // An edit window is always a child: its notifications go to the parent.
  // Parent 0 would make it a top-level window with nobody to tell.
  if (b == nullptr || parent == 0 || rect == nullptr) return 0;
  NuqList* list = vtxn_node_list(true);
  if (list == nullptr) return 0;
  uint32_t edit_win = make_edit_window(parent, rect, app_data);
  if (edit_win == 0) return 0;

  TXWinNode* node = static_cast<TXWinNode*>(nuqv_mem_zalloc(sizeof(TXWinNode)));
  if (node == nullptr) {
    nuqk_vobj_destroy(edit_win);
    return 0;
  }
  node->edit_win = edit_win;
  node->cid = cid;
  node->parent = parent;

  NuqRect client{0, 0, 0, 0};
  nuqk_vobj_get_client_rect(edit_win, &client);
  int32_t tx = vtxc_create(edit_win, &client, attrs, 0, margin, limit, cid, 0);
  vtxv_end_drawing();
  node->tx = tx;
  if (tx == 0) {
    nuqk_vobj_destroy(edit_win);
    nuqv_mem_free(node);
    return 0;
  }

  uint32_t cxo = nuqv_cxo_create(edit_win, 0, 1, vtxn_edit_hook, kEditMask, kEditClassName, node);
  if (cxo == 0) {
    vtxo_destroy(tx);
    nuqk_vobj_destroy(edit_win);
    nuqv_mem_free(node);
    return 0;
  }
  node->cxo = cxo;
  if (nuqv_cxo_get_data(cxo) != node) nuqv_cxo_set_data(cxo, node);

  // Class objects attached by this creation, removed again if it fails later.
  uint32_t made[3] = {0, 0, 0};
  if (!attach_parents(parent, list, node, made)) {
    for (uint32_t c : made) {
      if (c != 0) nuqv_cxo_destroy(c);
    }
    nuqv_cxo_destroy(cxo);  // its node is not in the list: nothing is freed there
    vtxo_destroy(tx);
    nuqk_vobj_destroy(edit_win);
    nuqv_mem_free(node);
    return 0;
  }

  nuqv_tx_reset_colors(edit_win, nullptr, 0);
  vtxn_set_font(edit_win, font);
  if ((attrs & TXA_INVISIBLE) != 0) nuqk_vobj_set_visible(edit_win, 0);
  if ((attrs & TXA_DISABLED) != 0) nuqk_vobj_set_enabled(edit_win, 0);
  return edit_win;
}

uint16_t vtxn_destroy(uint32_t edit_win) {
  // Only edit windows of this module are destroyed here: a plain window of
  // the host given by mistake is left alone and the call fails as for an
  // invalid id, with the object layer's reports.
  if (vtxn_node_of(edit_win) == nullptr) return vtxo_destroy(0);
  // The window's destroy event discards the edit object (or queues that while
  // its record is in use); its class object's destroy event frees the node.
  nuqk_vobj_destroy(edit_win);
  return 1;
}

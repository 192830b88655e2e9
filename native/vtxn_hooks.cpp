// Native-window binding, hooks: the module block with the list of edit
// windows, the class-object hooks that route an edit window's events (and
// menu commands reaching its ancestors) to event processing, the lookups that
// map an edit window back to its edit-object id for the exports, and the
// control notifications to the parent window.
//
// Hosts run code of their own from inside this module's hooks (control
// notifications, scroll callbacks, hooks further down a class-object chain)
// and may destroy windows there.  The invariants kept against that:
//  - nothing read from a class object, its node or a window record is used
//    after a call that may run host code, unless it is read again after a
//    fresh nuqv_cxo_is_valid;
//  - an edit object is never discarded while its record is locked or while
//    event processing is under way: it is then marked and discarded once
//    nothing holds it (vtxc_discard), however many wait.
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxn_local.h"
#include "vtxo.h"
#include "vtxv.h"

// The control notification sent to the parent: 24 bytes, every byte not
// named here 0.
static_assert(sizeof(NuqControlEvent) == 24, "control notification is 24 bytes");
static_assert(offsetof(NuqControlEvent, type) == 0, "type at 0");
static_assert(offsetof(NuqControlEvent, cid) == 4, "control id at 4 (16-bit)");
static_assert(offsetof(NuqControlEvent, kind) == 8, "control kind at 8");
static_assert(offsetof(NuqControlEvent, win) == 12, "window at 12");
static_assert(offsetof(NuqControlEvent, code) == 16, "code at 16 (16-bit)");
static_assert(offsetof(NuqControlEvent, value) == 18, "value at 18 (16-bit)");
static_assert(offsetof(NuqFocusEvent, gained) == 4, "focus flag at 4");
static_assert(offsetof(NuqCxoEvent, code) == 4 && offsetof(NuqCxoEvent, data) == 8,
              "class-object event layout");

// ---- Module block ---------------------------------------------------------------

static void free_all_nodes(NuqList* list);

static void init_block(void* p) {
  VtxnBlock* b = static_cast<VtxnBlock*>(p);
  std::memset(b, 0, sizeof *b);
  b->list = nuqv_dlist_create();
}

static void term_block(void* p) {
  if (p == nullptr) return;
  VtxnBlock* b = static_cast<VtxnBlock*>(p);
  if (b->list != nullptr) {
    // Nodes are owned by the list; any still in it belong to windows that
    // outlive the module.
    free_all_nodes(b->list);
    nuqv_dlist_destroy(b->list);
    b->list = nullptr;
  }
}

static NuqStaticDesc vtxn_desc = {sizeof(VtxnBlock), init_block, term_block, nullptr};

VtxnBlock* vtxn_block() {
  return static_cast<VtxnBlock*>(nuqk_static_get_ptr(&vtxn_desc));
}

// The node list, made again here if it could not be made with the block.
NuqList* vtxn_node_list(bool create) {
  VtxnBlock* b = vtxn_block();
  if (b == nullptr) return nullptr;
  if (b->list == nullptr && create) b->list = nuqv_dlist_create();
  return b->list;
}

static void free_all_nodes(NuqList* list) {
  NuqListItem* item;
  while ((item = nuqv_dlist_find_next(list, nullptr, nullptr, vtxn_match_any)) != nullptr) {
    nuqv_mem_free(nuqv_dlist_delete(list, item));
  }
}

// ---- Deferred discarding ------------------------------------------------------------

// Discards still waiting (see vtxc_discard) go before a handle is resolved,
// so that no export sees the object of a window already destroyed.
static void run_deferred() {
  vtxc_run_discards();
}

// ---- Lookups ---------------------------------------------------------------------------

TXWinNode* vtxn_node_of(uint32_t win) {
  if (!vtxn_is_edit_window(win)) return nullptr;
  uint32_t cxo = nuqv_win_get_cxo(win, kEditClassName, 0);
  if (cxo == 0 || !nuqv_cxo_is_valid(cxo)) return nullptr;
  void* data = nuqv_cxo_get_data(cxo);
  // The data pointer is read as a node only when it is one of ours: a class
  // object of that name attached by someone else carries anything.
  NuqList* list = vtxn_node_list(false);
  if (data == nullptr || list == nullptr ||
      nuqv_dlist_find_next(list, data, nullptr, vtxn_match_node) == nullptr) {
    return nullptr;
  }
  TXWinNode* node = static_cast<TXWinNode*>(data);
  return node->cxo == cxo && node->edit_win == win ? node : nullptr;
}

int32_t vtxn_tx_of(uint32_t win) {
  run_deferred();
  TXWinNode* node = vtxn_node_of(win);
  return node != nullptr ? node->tx : 0;
}

uint32_t vtxn_find_tx(uint32_t parent, int32_t cid) {
  NuqList* list = vtxn_node_list(false);
  if (list == nullptr) return 0;
  NuqListItem* item = nullptr;
  while ((item = nuqv_dlist_find_next(list, &cid, item, vtxn_match_cid)) != nullptr) {
    TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_get_data(item));
    if (node->parent == parent && vtxn_is_edit_window(node->edit_win)) return node->edit_win;
  }
  return 0;
}

// Native-window counterpart of the walk over edit objects: edit windows in
// creation order.  `tx` 0 starts the walk; otherwise it must be an edit
// window of the list, and the walk goes on after it (anything else gives 0,
// since there is no place to go on from).  With `parent` non-zero only the
// edit windows under that parent are given.  Windows whose edit object is
// already gone are passed over.
uint32_t vtxn_get_next_tx(uint32_t tx, uint32_t parent) {
  run_deferred();
  NuqList* list = vtxn_node_list(false);
  if (list == nullptr) return 0;
  NuqListItem* item = nullptr;
  if (tx != 0) {
    item = nuqv_dlist_find_next(list, &tx, nullptr, vtxn_match_edit_win);
    if (item == nullptr) return 0;
  }
  while ((item = nuqv_dlist_find_next(list, nullptr, item, vtxn_match_any)) != nullptr) {
    TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_get_data(item));
    if (parent != 0 && node->parent != parent) continue;
    if (vtxn_is_edit_window(node->edit_win) && vtxc_is_valid(node->tx)) return node->edit_win;
  }
  return 0;
}

// ---- Notifications ------------------------------------------------------------------------

void vtxn_notify_parent(uint32_t edit_win, uint16_t code, uint16_t value) {
  int32_t tx = vtxn_tx_of(edit_win);
  uint32_t parent = vtxn_parent_of(edit_win);
  if (tx == 0 || parent == 0) return;  // no edit object there: nothing to tell
  NuqControlEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = NUQ_EV_CONTROL;
  ev.cid = static_cast<uint16_t>(
      vtxc_read_record<int32_t>(tx, 0, nullptr, 0, [](const TXRecord& r) { return r.cid; }));
  ev.kind = kEditKind;
  ev.win = edit_win;
  ev.code = code;
  ev.value = value;
  nuqk_win_dispatch_event(parent, &ev);
}

// ---- Hooks ---------------------------------------------------------------------------------

intptr_t vtxn_window_handler(uint32_t, void*) {
  return 0;
}

// Type-20 events of an edit window's class object.
static int32_t edit_cxo_event(uint32_t cxo, const NuqCxoEvent* ev) {
  if (ev->code == -1) {
    if (nuqv_cxo_is_valid(cxo)) nuqv_cxo_set_data(cxo, ev->data);
    return 1;
  }
  if (ev->code != -2) return 1;
  // The class object goes away: its node leaves the list and is freed.  A
  // class object destroyed during a failed creation has no node in the list
  // yet; creation frees that node itself.
  VtxnBlock* b = vtxn_block();
  NuqList* list = b != nullptr ? b->list : nullptr;
  if (list == nullptr) return 1;
  NuqListItem* item = nuqv_dlist_find_next(list, &cxo, nullptr, vtxn_match_cxo);
  if (item == nullptr) return 1;
  TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_delete(list, item));
  ++b->generation;
  int32_t tx = node->tx;
  uint32_t edit_win = node->edit_win;
  nuqv_mem_free(node);
  // Without its class object the window is no edit window any more; a window
  // that outlives it must not pass the edit-window tests.
  NuqWinRecord* wr = vtxn_win_record(edit_win);
  if (wr != nullptr) wr->flags &= ~kEditWinFlag;
  // When the window is destroyed its destroy event has already discarded the
  // object.  A class object destroyed on its own would strand the object,
  // unreachable from then on; it goes with its class object instead.
  if (vtxc_is_valid(tx) &&
      vtxc_read_record<uint32_t>(tx, 0, nullptr, 0, [](const TXRecord& r) { return r.win; }) ==
          edit_win &&
      !vtxc_discard_later(tx)) {
    vtxo_destroy(tx);
  }
  return 1;
}

int32_t vtxn_edit_hook(uint32_t cxo, void* event) {
  int32_t type = *static_cast<const int32_t*>(event);
  if (type == NUQ_EV_CXO) return edit_cxo_event(cxo, static_cast<const NuqCxoEvent*>(event));

  int32_t result = nuqv_cxo_call_next(0, cxo, event);
  if (result == -1) return -1;
  // The rest of the chain may have run host code that destroyed the window,
  // its class object and node: take them only now.
  if (!nuqv_cxo_is_valid(cxo)) return result;
  TXWinNode* node = static_cast<TXWinNode*>(nuqv_cxo_get_data(cxo));
  uint32_t win = nuqv_cxo_get_win(cxo);
  if (node == nullptr) return result;
  uint32_t edit_win = node->edit_win;

  if (type == NUQ_EV_FOCUS) {
    vtxn_notify_parent(edit_win, kNoteFocus, static_cast<const NuqFocusEvent*>(event)->gained);
    // The host may have destroyed the window from inside the notification;
    // its objects are gone then and the focus change concerns nothing.
    if (!nuqv_cxo_is_valid(cxo)) return 0;
  }

  // Event processing holds back discards of objects whose windows the host
  // destroys meanwhile, until it is done (vtxc_discard).  The object layer's
  // routine ends the drawing context the processing may have opened.
  uint16_t handled = vtxo_process_event(win, event);
  return static_cast<int16_t>(handled);
}

// Menu commands reaching the parent, its top-level window or the root: the
// focused edit window gets the first chance to take them.
int32_t vtxn_parent_hook(uint32_t cxo, void* event) {
  int32_t type = *static_cast<const int32_t*>(event);
  if (type == NUQ_EV_CXO) return 1;  // nothing hangs on a parent class object
  uint32_t own = nuqv_cxo_is_valid(cxo) ? nuqv_cxo_get_win(cxo) : 0;
  if (type == NUQ_EV_MENU) {
    uint32_t f = nuqk_scr_get_focus_vobj();
    // An edit window that is itself a parent would hand the command to
    // itself again without end; its own chain takes the command below.
    if (f != 0 && f != own && vtxn_is_edit_window(f)) {
      int16_t r = static_cast<int16_t>(nuqk_win_dispatch_event(f, event));
      if (r != 0) return r;
    }
  }
  // The focused window's processing may have destroyed this class object.
  if (!nuqv_cxo_is_valid(cxo)) return 0;
  return nuqv_cxo_call_next(0, cxo, event);
}

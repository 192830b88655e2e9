// Native-window binding: in native-window mode every edit object lives in a
// child window of its own.  This module creates that edit window and the
// edit object inside it, attaches the class objects that route the window's
// events (and menu commands reaching its ancestors) to event processing,
// keeps the list of all edit windows, maps an edit window back to its
// edit-object id for the exports, sends the parent window control
// notifications, and sets fonts and resets colours per window.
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
#include "vtxn.h"

#include <cstring>

#include "jolte458.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxo.h"
#include "vtxv.h"

// ---- Names, masks and record layouts ----------------------------------------------

static const char* const kEditClassName = "TXEditClassName";
static const char* const kParentClassName = "TXParentClassCXO";

constexpr uint32_t kEditWinFlag = NUQ_WIN_EDIT;  // flag word bit of every edit window made here
constexpr int32_t kEditKind = NUQ_KIND_EDIT;     // control kind of a text-edit control
// Event types the edit window's class object receives: exactly those that
// event processing handles (1, 2, 4, 6, 7, 8, 9, 10, 13).
constexpr uint32_t kEditMask = 0x27D6;
constexpr uint32_t kParentMask = 0x2000;  // menu commands only

static_assert(kEditMask == ((1u << NUQ_EV_DESTROY) | (1u << NUQ_EV_FOCUS) | (1u << NUQ_EV_PAINT) |
                            (1u << NUQ_EV_PRESS) | (1u << NUQ_EV_RELEASE) | (1u << NUQ_EV_MOVE) |
                            (1u << NUQ_EV_DOUBLE) | (1u << NUQ_EV_CHAR) | (1u << NUQ_EV_MENU)),
              "edit mask covers the handled event types");
static_assert(kParentMask == (1u << NUQ_EV_MENU), "parent mask is the menu command");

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

// ---- Module block -----------------------------------------------------------------

struct VtxnBlock {
  NuqList* list;  // every TXWinNode, in creation order
  // Bumped whenever a node leaves the list, so that a walk that called out
  // to code that may destroy windows knows its list position is stale.
  uint32_t generation;
};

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

static VtxnBlock* vtxn_block() {
  return static_cast<VtxnBlock*>(nuqk_static_get_ptr(&vtxn_desc));
}

// The node list, made again here if it could not be made with the block.
static NuqList* node_list(bool create) {
  VtxnBlock* b = vtxn_block();
  if (b == nullptr) return nullptr;
  if (b->list == nullptr && create) b->list = nuqv_dlist_create();
  return b->list;
}

// ---- List comparisons (0 on a match) ---------------------------------------------

static int32_t match_cxo(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->cxo == *static_cast<const uint32_t*>(key) ? 0 : -1;
}
static int32_t match_cid(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->cid == *static_cast<const int32_t*>(key) ? 0 : -1;
}
static int32_t match_parent(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->parent == *static_cast<const uint32_t*>(key) ? 0 : -1;
}
static int32_t match_edit_win(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->edit_win == *static_cast<const uint32_t*>(key) ? 0
                                                                                             : -1;
}
static int32_t match_node(const void* key, const void* data) {
  return key == data ? 0 : -1;
}
static int32_t match_any(const void*, const void*) {
  return 0;
}

static void free_all_nodes(NuqList* list) {
  NuqListItem* item;
  while ((item = nuqv_dlist_find_next(list, nullptr, nullptr, match_any)) != nullptr) {
    nuqv_mem_free(nuqv_dlist_delete(list, item));
  }
}

// ---- Window facts -------------------------------------------------------------------

static NuqWinRecord* win_record(uint32_t win) {
  return win != 0 ? nuqk_vobj_get_record(win) : nullptr;
}

static bool is_edit_window(uint32_t win) {
  NuqWinRecord* r = win_record(win);
  return r != nullptr && (r->flags & kEditWinFlag) != 0;
}

static uint32_t parent_of(uint32_t win) {
  NuqWinRecord* r = win_record(win);
  return r != nullptr ? r->parent : 0;
}

static uint32_t own_font_of(uint32_t win) {
  NuqWinRecord* r = win_record(win);
  return r != nullptr ? r->font : 0;
}

// ---- Deferred discarding ------------------------------------------------------------

// Event processing as the object layer's routine frames it: the drawing
// context it may open is ended after it.
static uint16_t process_event(uint32_t win, void* event) {
  uint16_t consumed = event != nullptr ? vtxc_process_event(win, event) : 0;
  vtxv_end_drawing();
  return consumed;
}

// A field of object `tx`'s record, or `fail` when the record cannot be
// locked (not reported: callers have checked the object or can do without).
template <typename T, typename Read>
static T record_field(int32_t tx, T fail, Read read) {
  TXRecord* rec = vtxc_lock_record(tx);
  if (rec == nullptr) return fail;
  T value = read(*rec);
  vtxc_unlock_record(tx);
  return value;
}

// Discards still waiting (see vtxc_discard) go before a handle is resolved,
// so that no export sees the object of a window already destroyed.
static void run_deferred() {
  vtxc_run_discards();
}

// ---- Lookups ---------------------------------------------------------------------------

TXWinNode* vtxn_node_of(uint32_t win) {
  if (!is_edit_window(win)) return nullptr;
  uint32_t cxo = nuqv_win_get_cxo(win, kEditClassName, 0);
  if (cxo == 0 || !nuqv_cxo_is_valid(cxo)) return nullptr;
  void* data = nuqv_cxo_get_data(cxo);
  // The data pointer is read as a node only when it is one of ours: a class
  // object of that name attached by someone else carries anything.
  NuqList* list = node_list(false);
  if (data == nullptr || list == nullptr ||
      nuqv_dlist_find_next(list, data, nullptr, match_node) == nullptr) {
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
  NuqList* list = node_list(false);
  if (list == nullptr) return 0;
  NuqListItem* item = nullptr;
  while ((item = nuqv_dlist_find_next(list, &cid, item, match_cid)) != nullptr) {
    TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_get_data(item));
    if (node->parent == parent && is_edit_window(node->edit_win)) return node->edit_win;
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
  NuqList* list = node_list(false);
  if (list == nullptr) return 0;
  NuqListItem* item = nullptr;
  if (tx != 0) {
    item = nuqv_dlist_find_next(list, &tx, nullptr, match_edit_win);
    if (item == nullptr) return 0;
  }
  while ((item = nuqv_dlist_find_next(list, nullptr, item, match_any)) != nullptr) {
    TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_get_data(item));
    if (parent != 0 && node->parent != parent) continue;
    if (is_edit_window(node->edit_win) && vtxc_is_valid(node->tx)) return node->edit_win;
  }
  return 0;
}

// ---- Notifications ------------------------------------------------------------------------

void vtxn_notify_parent(uint32_t edit_win, uint16_t code, uint16_t value) {
  int32_t tx = vtxn_tx_of(edit_win);
  uint32_t parent = parent_of(edit_win);
  if (tx == 0 || parent == 0) return;  // no edit object there: nothing to tell
  NuqControlEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = NUQ_EV_CONTROL;
  ev.cid =
      static_cast<uint16_t>(record_field<int32_t>(tx, 0, [](const TXRecord& r) { return r.cid; }));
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
  NuqListItem* item = nuqv_dlist_find_next(list, &cxo, nullptr, match_cxo);
  if (item == nullptr) return 1;
  TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_delete(list, item));
  ++b->generation;
  int32_t tx = node->tx;
  uint32_t edit_win = node->edit_win;
  nuqv_mem_free(node);
  // Without its class object the window is no edit window any more; a window
  // that outlives it must not pass the edit-window tests.
  NuqWinRecord* wr = win_record(edit_win);
  if (wr != nullptr) wr->flags &= ~kEditWinFlag;
  // When the window is destroyed its destroy event has already discarded the
  // object.  A class object destroyed on its own would strand the object,
  // unreachable from then on; it goes with its class object instead.
  if (vtxc_is_valid(tx) &&
      record_field<uint32_t>(tx, 0, [](const TXRecord& r) { return r.win; }) == edit_win &&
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
    vtxn_notify_parent(edit_win, 1, static_cast<const NuqFocusEvent*>(event)->gained);
    // The host may have destroyed the window from inside the notification;
    // its objects are gone then and the focus change concerns nothing.
    if (!nuqv_cxo_is_valid(cxo)) return 0;
  }

  // Event processing holds back discards of objects whose windows the host
  // destroys meanwhile, until it is done (vtxc_discard).
  uint16_t handled = process_event(win, event);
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
    if (f != 0 && f != own && is_edit_window(f)) {
      int16_t r = static_cast<int16_t>(nuqk_win_dispatch_event(f, event));
      if (r != 0) return r;
    }
  }
  // The focused window's processing may have destroyed this class object.
  if (!nuqv_cxo_is_valid(cxo)) return 0;
  return nuqv_cxo_call_next(0, cxo, event);
}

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

uint32_t vtxn_create(uint32_t parent, const NuqRect* rect, uint16_t attrs, uint32_t font,
                     int32_t margin, uint16_t limit, int32_t cid, int32_t app_data) {
  VtxnBlock* b = vtxn_block();
  // An edit window is always a child: its notifications go to the parent.
  // Parent 0 would make it a top-level window with nobody to tell.
  if (b == nullptr || parent == 0 || rect == nullptr) return 0;
  NuqList* list = node_list(true);
  if (list == nullptr) return 0;

  uint32_t edit_win =
      nuqk_win_create(7, rect, "", 0, parent, 0x800, -1, vtxn_window_handler, app_data);
  if (edit_win == 0) return 0;
  NuqWinRecord* wr = win_record(edit_win);
  if (wr == nullptr) {
    nuqk_vobj_destroy(edit_win);
    return 0;
  }
  wr->flags |= kEditWinFlag;
  wr->app_data = app_data;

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
  bool ok = true;
  made[0] = attach_parent_cxo(parent, &ok);
  if (ok) {
    // The top-level window holding the parent (the last one before a root)
    // and the second root take menu commands too; failing that is harmless.
    uint32_t r1 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_ROOT_1));
    uint32_t r2 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_ROOT_2));
    uint32_t top = parent;
    for (uint32_t up = parent_of(top); up != 0 && up != r1 && up != r2; up = parent_of(top)) {
      top = up;
    }
    bool ignored;
    made[1] = attach_parent_cxo(top, &ignored);
    if (r2 != 0) made[2] = attach_parent_cxo(r2, &ignored);
    // Appending allocates; without its node in the list the edit window could
    // neither be found nor have its node freed, so that fails creation too.
    ok = nuqv_dlist_insert(list, node, nullptr, 1) != nullptr;
  }
  if (!ok) {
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

// ---- Fonts ------------------------------------------------------------------------------------

void vtxn_set_font(uint32_t edit_win, uint32_t font) {
  int32_t tx = vtxn_tx_of(edit_win);
  NuqWinRecord* wr = tx != 0 ? win_record(edit_win) : nullptr;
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
  if (use == 0) use = own_font_of(parent_of(edit_win));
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
    while ((item = nuqv_dlist_find_next(list, &parent, item, match_parent)) != nullptr) {
      TXWinNode* node = static_cast<TXWinNode*>(nuqv_dlist_get_data(item));
      if (own_font_of(node->edit_win) != 0 || !is_edit_window(node->edit_win)) continue;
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

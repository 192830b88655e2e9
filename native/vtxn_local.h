// Internal to the native-window binding: the names and masks of its class
// objects, its module block with the list of edit windows, and the window
// facts and list comparisons its three files share.
#ifndef VTXN_LOCAL_H
#define VTXN_LOCAL_H

#include "vtxn.h"

// ---- Names and masks ----------------------------------------------

inline constexpr const char* kEditClassName = "TXEditClassName";
inline constexpr const char* kParentClassName = "TXParentClassCXO";

inline constexpr uint32_t kEditWinFlag =
    NUQ_WIN_EDIT;                                    // flag word bit of every edit window made here
inline constexpr int32_t kEditKind = NUQ_KIND_EDIT;  // control kind of a text-edit control
// Event types the edit window's class object receives: exactly those that
// event processing handles (1, 2, 4, 6, 7, 8, 9, 10, 13).
inline constexpr uint32_t kEditMask = 0x27D6;
inline constexpr uint32_t kParentMask = 0x2000;  // menu commands only

static_assert(kEditMask == ((1u << NUQ_EV_DESTROY) | (1u << NUQ_EV_FOCUS) | (1u << NUQ_EV_PAINT) |
                            (1u << NUQ_EV_PRESS) | (1u << NUQ_EV_RELEASE) | (1u << NUQ_EV_MOVE) |
                            (1u << NUQ_EV_DOUBLE) | (1u << NUQ_EV_CHAR) | (1u << NUQ_EV_MENU)),
              "edit mask covers the handled event types");
static_assert(kParentMask == (1u << NUQ_EV_MENU), "parent mask is the menu command");

// ---- Module block ---------------------------------------------------------------

struct VtxnBlock {
  NuqList* list;  // every TXWinNode, in creation order
  // Bumped whenever a node leaves the list, so that a walk that called out
  // to code that may destroy windows knows its list position is stale.
  uint32_t generation;
};

// The binding's module block, created on first use; 0 when it cannot be made.
VtxnBlock* vtxn_block();
// The node list, made again here if it could not be made with the block.
NuqList* vtxn_node_list(bool create);

// ---- List comparisons (0 on a match) ---------------------------------------------

inline int32_t vtxn_match_cxo(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->cxo == *static_cast<const uint32_t*>(key) ? 0 : -1;
}
inline int32_t vtxn_match_cid(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->cid == *static_cast<const int32_t*>(key) ? 0 : -1;
}
inline int32_t vtxn_match_parent(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->parent == *static_cast<const uint32_t*>(key) ? 0 : -1;
}
inline int32_t vtxn_match_edit_win(const void* key, const void* data) {
  return static_cast<const TXWinNode*>(data)->edit_win == *static_cast<const uint32_t*>(key) ? 0
                                                                                             : -1;
}
inline int32_t vtxn_match_node(const void* key, const void* data) {
  return key == data ? 0 : -1;
}
inline int32_t vtxn_match_any(const void*, const void*) {
  return 0;
}

// ---- Window facts -------------------------------------------------------------------

inline NuqWinRecord* vtxn_win_record(uint32_t win) {
  return win != 0 ? nuqk_vobj_get_record(win) : nullptr;
}

inline bool vtxn_is_edit_window(uint32_t win) {
  NuqWinRecord* r = vtxn_win_record(win);
  return r != nullptr && (r->flags & kEditWinFlag) != 0;
}

inline uint32_t vtxn_parent_of(uint32_t win) {
  NuqWinRecord* r = vtxn_win_record(win);
  return r != nullptr ? r->parent : 0;
}

inline uint32_t vtxn_own_font_of(uint32_t win) {
  NuqWinRecord* r = vtxn_win_record(win);
  return r != nullptr ? r->font : 0;
}

#endif  // VTXN_LOCAL_H

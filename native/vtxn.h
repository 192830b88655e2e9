// vtxn: native-window binding -- edit windows, class objects, control
// notifications, fonts and colour resets per window.
#ifndef VTXN_H
#define VTXN_H

#include "tx_records.h"

uint32_t vtxn_create(uint32_t parent, const NuqRect* rect, uint16_t attrs, uint32_t font,
                     int32_t margin, uint16_t limit, int32_t cid, int32_t app_data);
uint16_t vtxn_destroy(uint32_t edit_win);
int32_t vtxn_tx_of(uint32_t win);
TXWinNode* vtxn_node_of(uint32_t win);
uint32_t vtxn_find_tx(uint32_t parent, int32_t cid);
// Walk over edit windows for nuqv_tx_get_next_tx in native-window mode: the
// next edit window after `tx` (0: the first), under `parent` unless it is 0.
uint32_t vtxn_get_next_tx(uint32_t tx, uint32_t parent);
void vtxn_notify_parent(uint32_t edit_win, uint16_t code, uint16_t value);
void vtxn_set_font(uint32_t edit_win, uint32_t font);
void vtxn_win_set_font(uint32_t parent, uint32_t font);
void vtxn_reset_colors_by_host(uint32_t win);
void vtxn_reset_colors_by_window(uint32_t win);
int32_t vtxn_edit_hook(uint32_t cxo, void* event);
int32_t vtxn_parent_hook(uint32_t cxo, void* event);
intptr_t vtxn_window_handler(uint32_t win, void* event);

#endif  // VTXN_H

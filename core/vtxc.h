// vtxc: edit records and the handle table, creation and destruction, colour
// reset, event processing, focus, activation and edit-menu state.
#ifndef VTXC_H
#define VTXC_H

#include "tx_records.h"

// Handle table and record locking (vtxc_table.cpp).
TXSlot* vtxc_open_table();
void vtxc_close_table();
TXRecord* vtxc_lock_record(int32_t id);
uint16_t vtxc_unlock_record(int32_t id);
uint16_t vtxc_is_valid(int32_t id);
int32_t vtxc_find_active(uint32_t win);
// Keeps the index of each window's active entry in step with a change of an
// entry's active flag (made in the table before the call).
void vtxc_note_active(uint32_t win, int32_t id, bool active);
void vtxc_drop_active_index();
uint16_t vtxc_is_active(TXRecord* rec);
uint16_t vtxc_get_line_height(int32_t id);
void vtxc_inflate_rect(NuqRect* rect, int16_t n);

// Creation and destruction (vtxc_create.cpp).
int32_t vtxc_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                    int32_t margin, uint16_t limit, int32_t cid, int32_t data);
void vtxc_set_font(TXRecord* rec, uint32_t font);
void vtxc_init_colors(TXRecord* rec);
uint16_t vtxc_destroy(int32_t id);
void vtxc_destroy_window_objects(uint32_t win);
uint16_t vtxc_discard(int32_t id);
bool vtxc_discard_later(int32_t id);
void vtxc_run_discards();
int32_t vtxc_add_slot(uint32_t win, uint32_t rec_block);
int32_t vtxc_find_free_slot();

// Colours and placement (vtxc_colors.cpp).
uint16_t vtxc_reset_colors(TXRecord* rec);
void vtxc_set_view(TXRecord* rec, const NuqRect* view);
void vtxc_move(TXRecord* rec, const NuqRect* rect);

// Selection extension (vtxc_select.cpp).
void vtxc_extend_selection(TXRecord* rec, TXPosition* pos, uint16_t reanchor);

// Event processing (vtxc_event.cpp).
uint16_t vtxc_process_event(uint32_t win, void* event);
int32_t vtxc_hit_test(uint32_t win, NuqPoint point);

// Focus, activation and menu state (vtxc_focus.cpp).
void vtxc_set_active(int32_t id);
void vtxc_activate(uint32_t win, int32_t id, uint16_t by_click);
void vtxc_focus_changed(TXRecord* rec, uint16_t gained);
int32_t vtxc_command_target(uint32_t win);
void vtxc_update_edit_menu(uint32_t win, TXRecord* rec, uint16_t test_clipboard);
uint32_t vtxc_menu_window(uint32_t win);

#endif  // VTXC_H

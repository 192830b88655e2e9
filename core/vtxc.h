// vtxc: edit records and the handle table, creation and destruction, colour
// reset, event processing, focus, activation and edit-menu state.
#ifndef VTXC_H
#define VTXC_H

#include "tx_records.h"
#include "vtx.h"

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

// ---- Inline helpers -------------------------------------------------------------

// vtxc_lock_record and vtxc_unlock_record for callers that must report a
// failure: severity 3, TXE_INTERNAL, with the caller's module and line.  The
// lock gives 0 when the record cannot be locked; the caller then leaves the
// object alone.
inline TXRecord* vtxc_lock_or_report(int32_t id, const char* module, int32_t line) {
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) nuqv_errmsg_dispatch(0, 3, TXE_INTERNAL, module, line);
  return rec;
}
inline void vtxc_unlock_or_report(int32_t id, const char* module, int32_t line) {
  if (vtxc_unlock_record(id) == 0) nuqv_errmsg_dispatch(0, 3, TXE_INTERNAL, module, line);
}
#define TX_LOCK_OR_REPORT(id, module) vtxc_lock_or_report((id), (module), __LINE__)
#define TX_UNLOCK_OR_REPORT(id, module) vtxc_unlock_or_report((id), (module), __LINE__)

// The first id from `from` on (to slot_count) whose entry in the open table
// `slots` satisfies `match`; 0 when there is none or the table is not open.
// Every walk over the handle table goes through here.
template <typename Match>
inline int32_t vtxc_scan_slots(const TXSlot* slots, int64_t from, Match match) {
  if (slots == nullptr) return 0;
  const int32_t count = vtx_state()->slot_count;
  for (int64_t i = from < 1 ? 1 : from; i <= count; ++i)
    if (match(slots[i])) return static_cast<int32_t>(i);
  return 0;
}

#endif  // VTXC_H

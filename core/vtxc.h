// vtxc, the bottom layer's part: edit records and the handle table, record
// locking, edits asked for inside an edit, edit-menu state, and the hooks
// through which this layer calls up.  What every layer uses; event
// processing, creation and focus are above it (dispatch/vtxc_dispatch.h).
#ifndef VTXC_H
#define VTXC_H

#include "tx_records.h"
#include "vtx.h"

// The module name of vtxc's failure reports.
inline constexpr char VTXC_MODULE[] = "vtxc";

// ---- Handle table and record locking (vtxc_table.cpp) -------------------------
//
// Failures below are reported with module "vtxc" (severity 3, TXE_INTERNAL)
// unless a routine says otherwise.  A routine that opens the table closes it
// again before it returns.

// Opens the handle table (a no-op when it is open already) and gives its
// entries, indexed by id; 0 while no object was ever created.
TXSlot* vtxc_open_table();
// Closes the handle table; its pointer is invalid from then on.
void vtxc_close_table();
// Locks the record of `id` (locks nest, counted per entry) and, at the first
// lock, opens its paragraph array.  0 for an id outside the table (reported),
// a free id (not reported: the caller decides) or a broken record (reported).
TXRecord* vtxc_lock_record(int32_t id);
// Undoes one vtxc_lock_record; the last unlock closes the paragraph array
// and, for an object marked for discarding, runs the discards that are due
// (other records may be freed then).  0 only when the array cannot be closed
// (the record then stays locked); unlocking what is not locked gives 1.
uint16_t vtxc_unlock_record(int32_t id);
// 1 when `id` names a live entry; nothing is locked or reported.
uint16_t vtxc_is_valid(int32_t id);
// True when entry `id` is marked for discarding: its window is gone and the
// object only waits for the calls that hold it to end.  No report.
bool vtxc_is_going(int32_t id);
// The id of the active object of window `win`, 0 when none (win 0 reported).
// Answered by the active-entry index, checked against the table.
int32_t vtxc_find_active(uint32_t win);
// Keeps the index of each window's active entry in step with a change of an
// entry's active flag (made in the table before the call).
void vtxc_note_active(uint32_t win, int32_t id, bool active);
// Frees the active-entry index (at module end); lookups walk the table until
// it is built again.
void vtxc_drop_active_index();
// 1 when the locked record carries its entry's active flag.
uint16_t vtxc_is_active(TXRecord* rec);
// The line height of object `id`, 0 when its record cannot be locked.
uint16_t vtxc_get_line_height(int32_t id);
// Grows `rect` by n pixels on every side, saturated at the 16-bit range.
void vtxc_inflate_rect(NuqRect* rect, int16_t n);

// ---- Edits asked for inside an edit (vtxc_defer.cpp) -----------------------------
//
// An edit of an object -- the paragraph exports, set_sel, undo and redo, the
// settings that lay the text out again or limit it (attributes, font,
// margin, tab stop, reset, character limit), and the character, edit-menu
// and pointer events -- runs marked TXS_EDITING.
// An edit of the same object asked for meanwhile (from the host's scroll
// callback, a paint pass or a control notification) does not run between
// the steps of the outer one: it is queued with copies of its arguments and
// carried out once no edit of its object is under way, in the order asked.

struct TXDeferred;
// Carries out a queued edit (carry_out: its object is live and in no edit),
// or, with carry_out false, only releases what the entry holds: the edit is
// dropped with its object.
typedef void (*TXDeferredRun)(const TXDeferred* d, bool carry_out);
// A queued edit: `size` bytes of data (a text with its NUL, an event) follow
// the header.
struct TXDeferred {
  TXDeferred* next;
  TXDeferredRun run;
  int32_t id;  // the object whose edit it waits for
  uint32_t win;
  uint16_t args[6];
  uint32_t size;
};
inline const char* vtxc_deferred_data(const TXDeferred* d) {
  return reinterpret_cast<const char*>(d + 1);
}

// True while an edit of object `id` is under way.  Nothing is locked or
// reported.
bool vtxc_in_edit(int32_t id);
// Mark the locked record's edit: begin after its lock, end before its unlock.
void vtxc_begin_edit(TXRecord* rec);
void vtxc_end_edit(TXRecord* rec);
// Queues an edit of object `id` to be run by `run`, with up to six 16-bit
// arguments, a window and `size` bytes of `data` copied.  1 when queued; 0
// (out of memory, reported) when nothing was.
uint16_t vtxc_defer(int32_t id, TXDeferredRun run, uint32_t win, const uint16_t* args, int nargs,
                    const void* data, uint32_t size);
// Carries out every queued edit whose object is in no edit, oldest first,
// dropping those of objects that are gone or going; called where an edit
// ends.  Each one may call the host and queue more, which are run too.  A
// call made while a drain is under way returns at once: that drain goes on
// with what is queued.
void vtxc_run_deferred();
// Drops the queued edits of object `id` (it is being freed).
void vtxc_forget_deferred(int32_t id);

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

// The value `read` takes from the record of `id` under a lock of its own;
// `fail` when the record does not lock.  With a module, a failed lock or
// unlock is reported as that module's at `line`; with nullptr nothing is
// reported (the caller has checked the object or can do without).
template <typename T, typename Read>
inline T vtxc_read_record(int32_t id, T fail, const char* module, int32_t line, Read read) {
  TXRecord* rec = module != nullptr ? vtxc_lock_or_report(id, module, line) : vtxc_lock_record(id);
  if (rec == nullptr) return fail;
  T value = read(*rec);
  if (module != nullptr)
    vtxc_unlock_or_report(id, module, line);
  else
    vtxc_unlock_record(id);
  return value;
}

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

// ---- Edit-menu state (vtxc_menu.cpp) ---------------------------------------------

// The id of the object a menu command reaching `win` is for: the active
// object of the focused window (or of the control's parent) when its highlight
// shows and `win` is that window or an ancestor; 0 otherwise.
int32_t vtxc_command_target(uint32_t win);
// Enables or disables Cut, Copy, Paste (only when test_clipboard) and Clear
// in the menu window of the object's host for `rec`, or for the active object
// of `win` when rec is 0 (locked here).  Nothing with the no-menu attribute.
void vtxc_update_edit_menu(uint32_t win, TXRecord* rec, uint16_t test_clipboard);
// The test_clipboard of vtxc_update_edit_menu.
enum : uint16_t { kMenuSkipPaste = 0, kMenuCheckPaste = 1 };
// The top-level window below the roots that holds `win`: where its menu is.
uint32_t vtxc_menu_window(uint32_t win);

// ---- Calls into the layers above (vtxc_hooks.cpp) --------------------------------
//
// This layer includes nothing above it.  Where it has to reach up -- the last
// unlock of a record sets off discards and the change callback, and a model
// edit tells a native edit window's parent -- it calls a hook that the layer
// above installs before it makes its first object.  Until a hook is installed
// there is nothing for it to reach, and the call does nothing.

// The last hold on object `id` ended (its record is unlocked); `discard` when
// the object was marked for discarding meanwhile.
using TXLastUnlockHook = void (*)(int32_t id, bool discard);
// Sends the parent of edit window `edit_win` a control notification.
using TXNotifyHook = void (*)(uint32_t edit_win, uint16_t code, uint16_t value);
// Install the hooks (vtxc_create and vtxn_create do).
void vtxc_set_last_unlock_hook(TXLastUnlockHook hook);
void vtxc_set_notify_hook(TXNotifyHook hook);
// Runs the last-unlock hook; vtxc_unlock_record calls it after the last
// unlock of a record.
void vtxc_last_unlock(int32_t id, bool discard);
// Sends the parent of native edit window `edit_win` a control notification
// (code 0: the text changed, 1: focus with value gained).  Runs host code,
// which may destroy windows.
void vtxc_notify_parent(uint32_t edit_win, uint16_t code, uint16_t value);
// The code of vtxc_notify_parent.
enum : uint16_t { kNoteChanged = 0, kNoteFocus = 1 };

#endif  // VTXC_H

// vtxc: edit records and the handle table, creation and destruction, colour
// reset, event processing, focus, activation and edit-menu state.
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

// ---- Creation and destruction (vtxc_create.cpp) -------------------------------

// Makes an edit object drawn in `win` with frame `rect`, places it, has its
// frame painted, makes it the window's active object and updates the edit
// menu.  Gives its id, 0 on failure (reported; nothing is left allocated).
int32_t vtxc_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                    int32_t margin, uint16_t limit, int32_t cid, int32_t data);
// Copies `font` (0: the window's current font) into the record's own font and
// derives char_width, line_height, ascent and descent; takes the highlight
// off first and leaves a drawing context open.  An unusable font is reported
// and the metrics come from the font the record has.
void vtxc_set_font(TXRecord* rec, uint32_t font);
// Sets the record's three colours from the host window's control colours,
// black on white where it defines none.  Draws nothing.
void vtxc_init_colors(TXRecord* rec);
// Destroys object `id`: clears its text, has its frame repainted, updates the
// edit menu and frees the record.  0 (reported) for a bad id, a record a call
// in progress holds, or a clearing that failed; the object then stays alive.
uint16_t vtxc_destroy(int32_t id);
// Discards every object drawn in `win` (its destroy event); win 0 reported.
void vtxc_destroy_window_objects(uint32_t win);
// Frees object `id` and all its text without drawing or telling the host;
// while a call in progress holds it, or event processing is under way, it is
// only marked and goes later (vtxc_discard_later).  0 (reported) for a bad id.
uint16_t vtxc_discard(int32_t id);
// Marks live entry `id` for discarding when a call in progress holds its
// record or event processing is under way (true), so that it goes once
// nothing holds it; false (nothing marked) when it may go at once.
bool vtxc_discard_later(int32_t id);
// Discards every marked object that nothing holds any more; nothing while
// event processing is under way.
void vtxc_run_discards();
// Fills a free entry (the lowest, or a new one at the end) with `win` and
// `rec_block`; gives its id, 0 when the table cannot grow (not reported here).
// The table must not be open (it may move): an open one is reported and closed.
int32_t vtxc_add_slot(uint32_t win, uint32_t rec_block);
// The lowest free id, 0 when every entry is live.
int32_t vtxc_find_free_slot();

// ---- Colours and placement (vtxc_colors.cpp) ----------------------------------

// Recomputes the colours of a record whose host has not set them: per
// component from its window's set, its host window's set, the application's
// set, else the defaults.  1 when a colour changed; draws nothing.
uint16_t vtxc_reset_colors(TXRecord* rec);
// Stores the text rectangle and the table's copy of the frame rectangle.
// Draws nothing.
void vtxc_set_view(TXRecord* rec, const NuqRect* view);
// Places the object at frame `rect` (0: where it is): the text rectangle is
// 4 pixels inside with the frame attribute.  Places the caret of the active
// object; may open a drawing context.
void vtxc_move(TXRecord* rec, const NuqRect* rect);

// ---- Selection extension (vtxc_select.cpp) ------------------------------------

// Moves the active end of the selection to *pos and redraws the highlight.
// With reanchor the anchor is chosen anew first: the far end of the selection
// when pos lies before it, its beginning otherwise.  No-op without text.
void vtxc_extend_selection(TXRecord* rec, TXPosition* pos, uint16_t reanchor);
// The reanchor of vtxc_extend_selection.
enum : uint16_t { kKeepAnchor = 0, kReanchor = 1 };

// ---- Event processing (vtxc_event.cpp) ----------------------------------------

// Handles one event of window `win` for the objects drawn in it: destroy,
// focus, paint, press, double click, release, move, character and menu
// events.  1 when an object consumed it.  Locks the records it acts on,
// draws, may call the host's scroll callback and leaves a drawing context
// open (the caller ends it).  Objects whose window goes meanwhile are
// discarded when the outermost processing ends.
uint16_t vtxc_process_event(uint32_t win, void* event);
// The lowest id of an object of `win` whose frame holds `point`, 0 when none.
int32_t vtxc_hit_test(uint32_t win, NuqPoint point);

// ---- Focus, activation and menu state (vtxc_focus.cpp) ------------------------

// Gives object `id` the keyboard focus and makes it its window's active
// object, caret placed.  A record that cannot be locked is reported.
void vtxc_set_active(int32_t id);
// Makes `id` the one active object of `win` (an id outside the table: none),
// redrawing the highlights of the old and new active objects; by_click skips
// the new one's old highlight (the click replaces it).  Updates the edit menu.
void vtxc_activate(uint32_t win, int32_t id, uint16_t by_click);
// The record's window gained (1) or lost (0) the focus: shows or hides the
// highlight and the caret.  rec 0 is reported.
void vtxc_focus_changed(TXRecord* rec, uint16_t gained);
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

// ---- Change callbacks (vtxc_change.cpp) ---------------------------------------------
//
// The host's change callback of an object, told of text deleted and inserted,
// the caret moved and the selection changed once the object is whole again.
using TXChangeCallback = nuqv_tx_change_callback;
// Sets (callback 0: removes) the callback of locked record `rec` (object
// id); the state now is what later changes are told against.  0 when memory
// runs out (reported; the callback is not set).
uint16_t vtxc_set_change_callback(int32_t id, TXRecord* rec, TXChangeCallback callback);
// Forgets object `id`, which goes away.
void vtxc_change_forget(int32_t id);
// The last hold on object `id` ended: tells its changes unless an event is
// being processed.
void vtxc_changes_after_unlock(int32_t id);
// Event processing ended: tells every object's changes.
void vtxc_run_changes();
// The store tells the watcher of each change of the text just before it is
// made, while the text is still as before: in paragraph `par` of locked
// record `rec`, `del` bytes from byte `off` are replaced by `ins` bytes; a
// paragraph of `n` bytes is inserted at index `par`; paragraph `par` is
// removed; all the text goes.  Nothing is done for objects without a
// callback.
void vtxc_note_edit(TXRecord* rec, uint16_t par, uint32_t off, uint32_t del, uint32_t ins);
void vtxc_note_par_insert(TXRecord* rec, uint16_t par, uint32_t n);
void vtxc_note_par_remove(TXRecord* rec, uint16_t par);
void vtxc_note_clear(TXRecord* rec);
// For the character offset queries: what the change callback's paragraph
// starts already know of locked record `rec`, counting only what they lack
// and allocating nothing.  Each gives false for an object without a
// callback (the caller counts for itself).  The text's characters, while
// its text is the one last told; the character offset of paragraph `par`;
// the paragraph holding character `off` (the break after a paragraph counts
// with it, an offset past the end is in the last) and its start.
bool vtxc_known_chars(TXRecord* rec, uint32_t* total);
bool vtxc_par_chars_start(TXRecord* rec, uint16_t par, uint32_t* chars);
bool vtxc_par_at_char(TXRecord* rec, uint32_t off, uint16_t* par, uint32_t* chars);

#endif  // VTXC_H

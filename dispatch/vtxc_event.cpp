// Event processing: the entry through which every event of a window holding
// edit objects passes (from the host in virtual-object mode, from the edit
// window's hook in native-window mode).  It finds the object concerned,
// drives mouse selection, typing, painting, focus and the edit-menu commands,
// and answers 1 when an edit object consumed the event.
//
// Drag state is module-wide: `mouse_tx` names the one object holding the
// trapped pointer (0: no drag), `click_pos` the position of the press that
// started it.  Invariant: while `mouse_tx` != 0 the pointer is trapped to that
// object's window; every path that clears `mouse_tx` during a drag also
// releases the pointer.
#include <cstddef>
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxm.h"
#include "vtxm_change.h"
#include "vtxv.h"

static const char* const MOD = VTXC_MODULE;

// Byte offsets of the event fields read here.  The base library's records
// describe the same layout; the asserts keep the two in step.
enum : size_t {
  EV_TYPE = 0,
  EV_V = 4,       // pointer events 6, 7, 8, 9
  EV_H = 6,       //
  EV_SHIFT = 8,   //
  EV_CODE = 4,    // character event 10
  EV_CSHIFT = 6,  //
  EV_VKEY = 10,   //
  EV_GAINED = 4,  // focus event 2
  EV_TAG = 4,     // menu event 13
};
static_assert(offsetof(NuqEvent, type) == EV_TYPE, "event type");
static_assert(offsetof(NuqPointerEvent, v) == EV_V && offsetof(NuqPointerEvent, h) == EV_H &&
                  offsetof(NuqPointerEvent, shift) == EV_SHIFT,
              "pointer event layout");
static_assert(offsetof(NuqCharEvent, code) == EV_CODE &&
                  offsetof(NuqCharEvent, shift) == EV_CSHIFT &&
                  offsetof(NuqCharEvent, virtual_key) == EV_VKEY,
              "character event layout");
static_assert(offsetof(NuqFocusEvent, gained) == EV_GAINED, "focus event layout");
static_assert(offsetof(NuqMenuEvent, tag) == EV_TAG, "menu event layout");

static int32_t read_i32(const void* ev, size_t off) {
  int32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(ev) + off, sizeof v);
  return v;
}

static uint16_t read_u16(const void* ev, size_t off) {
  uint16_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(ev) + off, sizeof v);
  return v;
}

static int16_t read_i16(const void* ev, size_t off) {
  int16_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(ev) + off, sizeof v);
  return v;
}

// Writes a coordinate back into the caller's record.  Auto-scroll may move a
// point by more than 16 bits can carry; it is clamped rather than wrapped so
// that the point stays on the side of the text it was moved to.
static void write_coord(void* ev, size_t off, int32_t value) {
  if (value > INT16_MAX) value = INT16_MAX;
  if (value < INT16_MIN) value = INT16_MIN;
  int16_t v = static_cast<int16_t>(value);
  std::memcpy(static_cast<unsigned char*>(ev) + off, &v, sizeof v);
}

// Ends the drag in progress without touching its object: `mouse_tx` is
// cleared and the pointer released.
static void drop_drag() {
  TXModuleState* s = vtx_state();
  if (s->mouse_tx != 0) {
    s->mouse_tx = 0;
    nuqk_win_release_pointer();
  }
}

// The drag object, or 0 when there is no drag or its object has gone away
// (destroyed while it held the pointer): such a drag is ended silently.
static int32_t live_drag() {
  TXModuleState* s = vtx_state();
  if (s->mouse_tx == 0) return 0;
  if (vtxc_is_valid(s->mouse_tx) == 0) {
    drop_drag();
    return 0;
  }
  return s->mouse_tx;
}

// The first id from `from` on whose entry is in `win`, with its frame
// rectangle in `rect`; 0 (and `rect` untouched) when there is none or the
// table cannot be opened.  One opening of the table for the walk.
static int32_t next_entry_of(uint32_t win, int32_t from, NuqRect* rect) {
  TXSlot* slots = vtxc_open_table();
  int32_t found = vtxc_scan_slots(slots, from, [&](const TXSlot& e) { return e.win == win; });
  if (found != 0) *rect = slots[found].rect;
  vtxc_close_table();
  return found;
}

static void on_focus(uint32_t win, uint16_t gained) {
  int32_t h = vtxc_find_active(win);
  if (h == 0) return;
  TXRecord* rec = TX_LOCK_OR_REPORT(h, MOD);
  if (rec == nullptr) return;
  vtxc_focus_changed(rec, gained);
  if (gained != 0) vtxc_update_edit_menu(win, rec, kMenuCheckPaste);
  TX_UNLOCK_OR_REPORT(h, MOD);
}

// Draws every object of `win` whose frame needs painting, lowest id first.
// The table is re-read for each id: drawing may close it.
static void on_paint(uint32_t win) {
  NuqRect rect;
  for (int32_t i = next_entry_of(win, 1, &rect); i != 0; i = next_entry_of(win, i + 1, &rect)) {
    if (nuqk_dwin_is_update_needed(win, &rect) == 0) continue;
    TXRecord* rec = TX_LOCK_OR_REPORT(i, MOD);
    if (rec == nullptr) continue;
    vtxv_draw_all(rec, kDrawUpdatesOnly);
    TX_UNLOCK_OR_REPORT(i, MOD);
  }
}

static uint16_t on_press(uint32_t win, const void* ev, bool dbl) {
  TXModuleState* s = vtx_state();
  NuqPoint point = nuq_point(read_i16(ev, EV_V), read_i16(ev, EV_H));
  uint16_t shift = read_u16(ev, EV_SHIFT);

  // A press while a drag is still in progress (its release was lost) ends
  // that drag first, so that the pointer and `word_drag` are never left over
  // from it whatever this press turns out to do.
  int32_t old = live_drag();
  if (old != 0) {
    TXRecord* orec = TX_LOCK_OR_REPORT(old, MOD);
    if (orec != nullptr) {
      orec->state &= static_cast<uint16_t>(~TXS_WORD_DRAG);
      TX_UNLOCK_OR_REPORT(old, MOD);
    }
    drop_drag();
  }

  int32_t h = vtxc_hit_test(win, point);
  if (h == 0) {
    s->mouse_tx = 0;
    return 0;
  }
  vtxc_activate(win, h, 1);
  TXRecord* rec = TX_LOCK_OR_REPORT(h, MOD);
  if (rec == nullptr) return 1;  // the press was on this object; nothing more is done
  if ((rec->attrs & TXA_READ_ONLY) != 0 && (rec->attrs & TXA_NO_COPY) != 0) {
    TX_UNLOCK_OR_REPORT(h, MOD);
    return 1;
  }
  vtxc_begin_edit(rec);
  s->mouse_tx = h;
  vtxm_undo_break(rec);
  vtxv_preedit_drop(rec);
  TXPosition pos{};
  vtxv_point_to_position(rec, point, &pos);
  s->click_pos = pos;
  rec->state &= static_cast<uint16_t>(~TXS_HL_HIDDEN);
  if (dbl) {
    rec->state |= TXS_WORD_DRAG;
    if (shift != 0)
      vtxm_extend_to_word(rec, &pos, 1);
    else
      vtxm_select_word(rec, &pos);
  } else {
    // A plain press always drags by characters, even if an earlier double
    // click's drag never saw its release.
    rec->state &= static_cast<uint16_t>(~TXS_WORD_DRAG);
    if (shift != 0) {
      vtxm_extend_selection(rec, &pos, kReanchor);
    } else {
      rec->sel_end = pos;
      rec->sel_start = rec->sel_end;
      vtxv_update_highlight(rec, kHighlightShow);
    }
  }
  nuqk_win_trap_pointer(rec->win);
  nuqk_win_set_caret_visible(win, 0);
  vtxc_end_edit(rec);
  TX_UNLOCK_OR_REPORT(h, MOD);
  return 1;
}

static uint16_t on_release() {
  int32_t h = live_drag();
  if (h == 0) return 0;
  TXRecord* rec = TX_LOCK_OR_REPORT(h, MOD);
  if (rec != nullptr) {
    vtxc_begin_edit(rec);
    vtxv_place_caret(rec, kCaretIntoView);
    rec->state &= static_cast<uint16_t>(~TXS_WORD_DRAG);
    vtxc_end_edit(rec);
    TX_UNLOCK_OR_REPORT(h, MOD);
  }
  drop_drag();
  return 1;
}

static uint16_t on_move(void* ev) {
  int32_t h = live_drag();
  if (h == 0) return 0;
  TXRecord* rec = TX_LOCK_OR_REPORT(h, MOD);
  if (rec == nullptr) {
    // The drag's record is unusable: end the drag rather than report again
    // at every further move.
    drop_drag();
    return 1;
  }
  vtxc_begin_edit(rec);
  int32_t x = read_i16(ev, EV_H);
  int32_t y = read_i16(ev, EV_V);
  vtxv_autoscroll(rec, &x, &y, 0, 0);
  write_coord(ev, EV_H, x);
  write_coord(ev, EV_V, y);
  TXPosition p{};
  vtxv_point_to_position(rec, nuq_point(read_i16(ev, EV_V), read_i16(ev, EV_H)), &p);
  if ((rec->state & TXS_WORD_DRAG) != 0)
    vtxm_extend_to_word(rec, &p, 0);
  else
    vtxm_extend_selection(rec, &p, kKeepAnchor);
  vtxc_end_edit(rec);
  TX_UNLOCK_OR_REPORT(h, MOD);
  return 1;
}

static uint16_t on_char(uint32_t win, const void* ev) {
  int32_t h = vtxc_find_active(win);
  if (h == 0) return 0;
  TXRecord* rec = TX_LOCK_OR_REPORT(h, MOD);
  if (rec == nullptr) return 0;  // not consumed: the host may handle the key
  vtxc_begin_edit(rec);
  vtxv_hide_caret(rec);
  vtxm_undo_begin_key(rec, read_u16(ev, EV_CODE), read_u16(ev, EV_VKEY));
  vtxm_handle_key(rec, read_u16(ev, EV_CODE), read_u16(ev, EV_CSHIFT), read_u16(ev, EV_VKEY));
  vtxm_undo_end(rec);
  vtxv_place_caret(rec, kCaretIntoView);
  vtxc_end_edit(rec);
  TX_UNLOCK_OR_REPORT(h, MOD);
  return 1;
}

static uint16_t on_menu(uint32_t win, const void* ev) {
  int16_t tag = read_i16(ev, EV_TAG);
  if (tag < TXM_CUT || tag > TXM_CLEAR) return 0;
  int32_t h = vtxc_command_target(win);
  if (h == 0) return 0;
  TXRecord* rec = TX_LOCK_OR_REPORT(h, MOD);
  if (rec == nullptr) return 0;
  vtxc_begin_edit(rec);
  vtxv_flush_updates(rec);
  vtxv_hide_caret(rec);
  vtxm_undo_begin(rec);
  switch (tag) {
    case TXM_CUT:
      vtxm_cut(rec);
      break;
    case TXM_COPY:
      vtxm_copy(rec);
      break;
    case TXM_PASTE:
      vtxm_paste(rec);
      break;
    default:
      vtxm_handle_key(rec, kDeleteForwardKey, kUnshifted, kVirtualKey);
      vtxv_place_caret(rec, kCaretIntoView);
      break;
  }
  vtxm_undo_end(rec);
  // The caret was hidden above; a command that changed nothing (a copy, or
  // a cut or paste refused by the attributes) must not leave an insertion
  // point without its caret.  Placing again is harmless after one that
  // placed it already.
  vtxv_place_caret(rec, kCaretInPlace);
  vtxc_end_edit(rec);
  TX_UNLOCK_OR_REPORT(h, MOD);
  return 1;
}

// The object in an edit of its own that event `type` would edit (type its
// keys into, take its edit-menu command, select in it), or 0.  Pointer
// events concern the object under the pointer and the one holding a drag.
static int32_t waiting_target(uint32_t win, int32_t type, const void* event) {
  int32_t id = 0, other = 0;
  switch (type) {
    case NUQ_EV_CHAR:
      id = vtxc_find_active(win);
      break;
    case NUQ_EV_MENU: {
      int16_t tag = read_i16(event, EV_TAG);
      if (tag >= TXM_CUT && tag <= TXM_CLEAR) id = vtxc_command_target(win);
      break;
    }
    case NUQ_EV_PRESS:
    case NUQ_EV_DOUBLE:
      id = vtxc_hit_test(win, nuq_point(read_i16(event, EV_V), read_i16(event, EV_H)));
      other = vtx_state()->mouse_tx;
      break;
    case NUQ_EV_RELEASE:
    case NUQ_EV_MOVE:
      id = vtx_state()->mouse_tx;
      break;
    default:
      return 0;
  }
  if (id != 0 && vtxc_in_edit(id)) return id;
  if (other != 0 && vtxc_in_edit(other)) return other;
  return 0;
}

// Runs a queued event as the object layer's event entry does.
static void run_event(const TXDeferred* d, bool carry_out) {
  if (!carry_out) return;
  NuqEvent ev{};
  std::memcpy(&ev, vtxc_deferred_data(d), d->size);
  vtxc_process_event(d->win, &ev);
  vtxv_end_drawing();
}

// Queues an event for object `id`, which is in an edit: only the bytes the
// handlers read are kept, so a host's record of the event's own type is
// never read past its end (a queued drag move auto-scrolls its copy; the
// host's record keeps the point it gave).  1 when queued (the event counts
// as consumed: its object takes it); 0 when no memory could be had
// (reported).
static uint16_t queue_event(int32_t id, uint32_t win, int32_t type, const void* event) {
  uint32_t size = type == NUQ_EV_MENU   ? sizeof(NuqMenuEvent)
                  : type == NUQ_EV_CHAR ? sizeof(NuqCharEvent)
                                        : sizeof(NuqPointerEvent);
  static_assert(sizeof(NuqMenuEvent) <= sizeof(NuqEvent) &&
                    sizeof(NuqCharEvent) <= sizeof(NuqEvent) &&
                    sizeof(NuqPointerEvent) <= sizeof(NuqEvent),
                "queued events fit an event record");
  return vtxc_defer(id, run_event, win, nullptr, 0, event, size);
}

static uint16_t dispatch(uint32_t win, int32_t type, void* event);

uint16_t vtxc_process_event(uint32_t win, void* event) {
  TXModuleState* s = vtx_state();
  if (s == nullptr || s->slot_table == 0 || event == nullptr) return 0;
  int32_t type = read_i32(event, EV_TYPE);
  if (win == 0) {
    // No object lives in window 0 (its entries are the free ones): report
    // once and leave the event alone.
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  if (type == NUQ_EV_DESTROY) {
    // Objects that a call in progress holds are only marked here (see
    // vtxc_discard).
    vtxc_destroy_window_objects(win);
    live_drag();  // a drag held by one of them ends with it
    return 0;
  }
  // An event that would edit an object in the middle of an edit of its own
  // (sent by the host from a callback of that edit) waits until it is whole.
  if (int32_t waiting = waiting_target(win, type, event))
    return queue_event(waiting, win, type, event);
  // The handlers below keep ids across calls that may reach the host; a
  // window destroyed meanwhile has its objects discarded once the outermost
  // processing is done.
  s->discard_hold += 1;
  uint16_t consumed = dispatch(win, type, event);
  s->discard_hold -= 1;
  vtxc_run_discards();
  vtxc_run_deferred();
  vtxm_run_changes();
  return consumed;
}

static uint16_t dispatch(uint32_t win, int32_t type, void* event) {
  switch (type) {
    case NUQ_EV_FOCUS:
      on_focus(win, read_u16(event, EV_GAINED));
      return 0;
    case NUQ_EV_PAINT:
      on_paint(win);
      return 0;
    case NUQ_EV_PRESS:
      return on_press(win, event, false);
    case NUQ_EV_DOUBLE:
      return on_press(win, event, true);
    case NUQ_EV_RELEASE:
      return on_release();
    case NUQ_EV_MOVE:
      return on_move(event);
    case NUQ_EV_CHAR:
      return on_char(win, event);
    case NUQ_EV_MENU:
      return on_menu(win, event);
    default:
      return 0;
  }
}

int32_t vtxc_hit_test(uint32_t win, NuqPoint point) {
  if (win == 0) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  TXSlot* slots = vtxc_open_table();
  // Overlapping frames: the lowest id wins.
  int32_t found = vtxc_scan_slots(slots, 1, [&](const TXSlot& e) {
    return e.win == win && nuqv_rect_has_point(&e.rect, point) != 0;
  });
  vtxc_close_table();
  return found;
}

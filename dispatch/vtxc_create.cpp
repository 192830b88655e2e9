// Creation and destruction of edit objects.
//
// Core creation builds a zero-filled edit record in movable memory with its
// defaults, gives it a font of its own and derives the metrics, takes its
// colours from the host window, enters it in the handle table, places it and
// makes it the active object of its window.  Destruction removes the text,
// repaints the area the object covered and frees the record; discarding (for
// a window that is going away) frees everything silently.
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxm.h"
#include "vtxm_change.h"
#include "vtxv.h"

static const char* const MOD = VTXC_MODULE;

// The 52 letters whose average width is the unit of the tab stop.
static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The host's window of an edit object drawn in `win`: the window itself in
// virtual-object mode, the parent of the edit window in native-window mode.
static uint32_t host_window_of(uint32_t win) {
  if (!vtx_native_mode()) return win;
  NuqWinRecord* w = nuqk_vobj_get_record(win);
  return w != nullptr ? w->parent : 0;
}

// A drag in progress on object `id` ends with the object: the next object
// that gets this id must not receive the old drag's pointer events.
static void end_drag_of(int32_t id) {
  TXModuleState* s = vtx_state();
  if (s->mouse_tx == id) {
    s->mouse_tx = 0;
    nuqk_win_release_pointer();
  }
}

// 1 when entry `id` is locked by a call still in progress.  Such a record
// cannot be freed: that call holds its pointer.
static bool locked_by_caller(int32_t id) {
  TXSlot* slots = vtxc_open_table();
  bool locked = slots != nullptr && slots[id].rec != nullptr;
  vtxc_close_table();
  return locked;
}

// What the last unlock of a record sets off above the handle table: the
// discards that waited for it, else the change callback.
static void after_last_unlock(int32_t id, bool discard) {
  if (discard)
    vtxc_run_discards();
  else
    vtxm_changes_after_unlock(id);
}

int32_t vtxc_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                    int32_t margin, uint16_t limit, int32_t cid, int32_t data) {
  // Every record is made here, so no record is unlocked before this runs.
  vtxc_set_last_unlock_hook(after_last_unlock);
  // A window that does not exist (never made, or destroyed already) is
  // refused like window 0: no destroy event will ever come for it, so an
  // object made there could only be freed by a host that still knew of it.
  if (win == 0 || rect == nullptr || nuqk_vobj_get_record(win) == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  uint32_t block = nuqv_gmem_alloc(sizeof(TXRecord));
  if (block == 0) {
    TX_REPORT(win, 2, TXE_NO_MEMORY, MOD);
    return 0;
  }
  TXRecord* rec = static_cast<TXRecord*>(nuqv_gmem_lock(block));
  if (rec == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    nuqv_gmem_free(block);
    return 0;
  }
  std::memset(rec, 0, sizeof *rec);
  rec->magic = TX_MAGIC;
  rec->win = win;
  rec->host_win = host_window_of(win);
  rec->attrs = attrs;
  rec->limit = limit;
  rec->cid = cid;
  rec->data = data;
  rec->view.bottom = 1;
  rec->view.right = 1;
  rec->tabstop = 8;
  rec->font = nuqv_font_create();
  if (rec->font == 0) {
    // Without a font of its own the record would have no metrics (a line
    // height of 0 that every line computation divides by): creation fails as
    // out of memory instead.
    TX_REPORT(win, 2, TXE_NO_MEMORY, MOD);
    nuqv_gmem_unlock(block);
    nuqv_gmem_free(block);
    return 0;
  }
  vtxc_init_colors(rec);
  vtxc_set_font(rec, font);

  int32_t id = vtxc_add_slot(win, block);
  if (id == 0) {
    // The record never became reachable: release it and its font rather than
    // leaking them.  The drawing context opened by the font set-up holds no
    // reference to the record (its owner id is still 0).
    nuqv_font_destroy(rec->font);
    nuqv_gmem_unlock(block);
    nuqv_gmem_free(block);
    return 0;
  }
  rec->id = id;
  nuqv_gmem_unlock(block);

  rec = vtxc_lock_record(id);
  if (rec == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  // Placed as the object layer's move does it, drawing context ended included.
  vtxc_move(rec, rect);
  vtxv_end_drawing();
  rec->margin = margin < 0 ? 0 : static_cast<uint16_t>(margin);
  NuqRect area = *rect;
  vtxc_inflate_rect(&area, 1);
  nuqk_dwin_invalidate_rect(win, &area);
  vtxc_activate(win, id, 0);
  vtxv_place_caret(rec, kCaretInPlace);
  vtxc_unlock_record(id);
  vtxc_update_edit_menu(win, nullptr, kMenuCheckPaste);
  return id;
}

int32_t vtxc_add_slot(uint32_t win, uint32_t rec_block) {
  TXModuleState* s = vtx_state();
  if (s->slots != nullptr) {
    // The table may move when it grows, so nobody may hold it open now.
    // Close it rather than fail the resize below.
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    vtxc_close_table();
  }
  int32_t id;
  if (s->slot_table == 0) {
    uint32_t table = nuqv_gmem_alloc(2 * sizeof(TXSlot));
    if (table == 0) return 0;
    void* p = nuqv_gmem_lock(table);
    if (p == nullptr) {
      nuqv_gmem_free(table);
      return 0;
    }
    std::memset(p, 0, 2 * sizeof(TXSlot));
    nuqv_gmem_unlock(table);
    s->slot_table = table;
    s->slot_count = 1;
    id = 1;
  } else {
    id = vtxc_find_free_slot();
    if (id == 0) {
      // The table gains one entry at a time, but its block keeps room ahead
      // (half as much again), so that adding n entries moves the table
      // O(log n) times rather than n times.
      uint64_t room = nuqv_gmem_get_size(s->slot_table) / sizeof(TXSlot);
      uint64_t need = static_cast<uint64_t>(s->slot_count) + 2;
      if (room < need) {
        // A block size is 32 bits: the room ahead shrinks to what still fits.
        uint64_t cap = need + need / 2;
        if (cap * sizeof(TXSlot) > 0xFFFFFFFFu) cap = 0xFFFFFFFFu / sizeof(TXSlot);
        if (cap < need) return 0;
        uint32_t grown =
            nuqv_gmem_realloc(s->slot_table, static_cast<uint32_t>(cap * sizeof(TXSlot)));
        if (grown == 0) return 0;  // the table and slot_count stay as they were
        s->slot_table = grown;
      }
      s->slot_count += 1;
      id = s->slot_count;
    } else {
      s->free_ids -= 1;
      s->free_hint = id + 1;
    }
  }
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr) return 0;
  std::memset(&slots[id], 0, sizeof(TXSlot));
  slots[id].win = win;
  slots[id].rec_block = rec_block;
  vtxc_close_table();
  return id;
}

// The lowest free id: every id below free_hint is live, and with no free id
// at all nothing is walked.
int32_t vtxc_find_free_slot() {
  TXModuleState* s = vtx_state();
  if (s->free_ids <= 0) return 0;
  TXSlot* slots = vtxc_open_table();
  auto is_free = [](const TXSlot& e) { return e.win == 0; };
  int32_t found = vtxc_scan_slots(slots, s->free_hint > 0 ? s->free_hint : 1, is_free);
  // Should the count and the table disagree, the table wins.
  if (found == 0) found = vtxc_scan_slots(slots, 1, is_free);
  vtxc_close_table();
  if (found == 0) s->free_ids = 0;
  s->free_hint = found;
  return found;
}

void vtxc_set_font(TXRecord* rec, uint32_t font) {
  if (font == 0) font = nuqk_dwin_get_font(rec->win, 0);
  bool usable = font != 0 && nuqv_font_is_valid(font) != 0;
  if (!usable) TX_REPORT(0, 3, TXE_INTERNAL, MOD);
  // The open drawing context holds the old font; take the highlight off the
  // screen while it still matches the old metrics.
  vtxv_update_highlight(rec, kHighlightHide);
  vtxv_end_drawing();
  if (usable) nuqv_font_copy(rec->font, font, 0x1F);
  nuqv_font_set_win(rec->font, rec->win);
  vtxv_begin_drawing(rec);
  int32_t leading = 0, ascent = 0, descent = 0;
  nuqk_font_get_metrics(rec->font, &leading, &ascent, &descent);
  int32_t w = nuqk_dwin_get_text_width(rec->win, ALPHABET, 52);
  int32_t cw = (w + 25) / 52;
  rec->char_width = static_cast<uint16_t>(cw);
  if (rec->char_width == 0) rec->char_width = 1;
  rec->line_height = static_cast<uint16_t>(leading + ascent + descent);
  // A degenerate font with no height still gets one pixel per line, so that
  // every computation in lines stays defined.
  if (static_cast<int16_t>(rec->line_height) <= 0) rec->line_height = 1;
  rec->ascent = static_cast<int16_t>(ascent);
  rec->descent = static_cast<int16_t>(descent);
}

// Walks a colour set up to its terminating pair: the last pair of each
// component wins.
static void take_colors(TXRecord* rec, const NuqColorPair* set) {
  for (; set->component != 0; ++set) {
    if (set->component == TXC_TEXT)
      rec->text_color = set->color;
    else if (set->component == TXC_BACK)
      rec->back_color = set->color;
    else if (set->component == TXC_FRAME)
      rec->frame_color = set->color;
  }
}

void vtxc_init_colors(TXRecord* rec) {
  rec->text_color = TX_BLACK;
  rec->back_color = TX_WHITE;
  rec->frame_color = TX_BLACK;
  NuqColorPair* set = nuqk_win_get_ctl_colors(rec->host_win);
  if (set != nullptr) {
    take_colors(rec, set);
    nuqv_mem_free(set);
  }
}

// The common end of destruction and discarding: the record's font goes, a
// drag on the object ends, the record is unlocked and freed, and its entry
// becomes free.
static void release_record(int32_t id, TXRecord* rec, uint32_t rec_block) {
  vtxm_undo_forget(id);
  vtxv_preedit_forget(id);
  vtxc_forget_deferred(id);  // a later object with this id must not get them
  vtxm_change_forget(id);
  nuqv_font_destroy(rec->font);
  rec->font = 0;
  end_drag_of(id);
  TX_UNLOCK_OR_REPORT(id, MOD);
  if (nuqv_gmem_free(rec_block) == 0) TX_REPORT(0, 3, TXE_FREE_FAILED, MOD);
  TXSlot* slots = vtxc_open_table();
  uint32_t win = slots[id].win;
  std::memset(&slots[id], 0, sizeof(TXSlot));
  vtxc_close_table();
  TXModuleState* s = vtx_state();
  s->free_ids += 1;
  if (s->free_hint == 0 || id < s->free_hint) s->free_hint = id;
  vtxc_note_active(win, id, false);
}

// The checks of destruction: an id inside the table, and a record that no
// call in progress holds.  Freeing a record such a call holds (from its own
// scroll callback, say) would free memory it still uses: that is refused,
// and the object stays alive for a later destroy.
static bool may_release(int32_t id) {
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) {
    TX_REPORT(0, 3, TXE_BAD_DESTROY, MOD);
    return false;
  }
  if (locked_by_caller(id)) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return false;
  }
  return true;
}

// Clears the object's text the way the object layer's clear does: caret hidden
// and placed again, drawing context ended.  0 when the clearing failed.
static uint16_t clear_text(int32_t id) {
  TXRecord* rec = TX_LOCK_OR_REPORT(id, MOD);
  if (rec == nullptr) return 0;
  vtxv_hide_caret(rec);
  uint16_t result = vtxm_clear(rec);
  vtxv_place_caret(rec, kCaretInPlace);
  TX_UNLOCK_OR_REPORT(id, MOD);
  vtxv_end_drawing();
  return result;
}

uint16_t vtxc_destroy(int32_t id) {
  if (!may_release(id)) return 0;
  if (clear_text(id) == 0) return 0;
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  TXSlot* slots = vtxc_open_table();
  uint32_t win = slots[id].win;
  uint32_t rec_block = slots[id].rec_block;
  NuqRect area = slots[id].rect;
  vtxc_close_table();

  vtxv_hide_caret(rec);
  vtxc_inflate_rect(&area, 1);
  nuqk_dwin_invalidate_rect(win, &area);
  rec->attrs |= TXA_NO_PASTE;
  vtxc_update_edit_menu(win, nullptr, kMenuCheckPaste);
  // A host that added text from a paint the clearing asked for (or from its
  // scroll callback) has given the record paragraphs again: they go too.
  vtxm_free_pars(rec, 0);
  release_record(id, rec, rec_block);
  return 1;
}

void vtxc_destroy_window_objects(uint32_t win) {
  if (win == 0) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return;
  }
  // One walk over the table, opened once per object found: discarding closes it.
  for (int32_t id = 1;; ++id) {
    TXSlot* slots = vtxc_open_table();
    id = vtxc_scan_slots(slots, id, [&](const TXSlot& e) { return e.win == win; });
    vtxc_close_table();
    if (id == 0) break;
    vtxc_discard(id);
  }
}

// Discarding frees an object whose window is going away.  A call still in
// progress may hold the record (the host destroyed the window from a scroll
// callback, a notification or a nested paint) or may be inside event
// processing with the id in hand: the object is then only marked and goes as
// soon as nothing holds it, at the last unlock of its record or at the end of
// the outermost event processing, so that no call returns with the object of
// a destroyed window still alive.
uint16_t vtxc_discard(int32_t id) {
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) {
    TX_REPORT(0, 3, TXE_BAD_DESTROY, MOD);
    return 0;
  }
  if (vtxc_discard_later(id)) return 1;
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  vtxm_free_pars(rec, 0);
  TXSlot* slots = vtxc_open_table();
  uint32_t rec_block = slots[id].rec_block;
  vtxc_close_table();
  release_record(id, rec, rec_block);
  return 1;
}

// Marks live entry `id` for discarding when a call in progress holds it or
// event processing is under way; gives false (nothing marked) when the
// object may go at once.  Marking needs no memory, so any number of objects
// can wait.
bool vtxc_discard_later(int32_t id) {
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) return false;
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr || slots[id].rec_block == 0) {
    vtxc_close_table();
    return false;
  }
  bool later = slots[id].rec != nullptr || s->discard_hold > 0;
  if (later && (slots[id].flags & TXF_DISCARD) == 0) {
    slots[id].flags |= TXF_DISCARD;
    s->discards_pending += 1;
  }
  vtxc_close_table();
  return later;
}

// Discards every marked object that nothing holds any more.  Does nothing
// while event processing is under way.
void vtxc_run_discards() {
  TXModuleState* s = vtx_state();
  if (s->discard_hold > 0 || s->discards_pending == 0) return;
  // One walk over the table, opened once per object found: discarding closes it.
  for (int32_t id = 1; s->discards_pending > 0; ++id) {
    TXSlot* slots = vtxc_open_table();
    id = vtxc_scan_slots(slots, id, [](const TXSlot& e) {
      return (e.flags & TXF_DISCARD) != 0 && e.rec == nullptr;
    });
    if (id != 0) {
      slots[id].flags &= ~TXF_DISCARD;
      s->discards_pending -= 1;
    }
    vtxc_close_table();
    if (id == 0) break;
    vtxc_discard(id);
  }
}

// Change callbacks: a host that sets one on an object is told, by character
// offsets over the whole text (each paragraph break one "\n"), of text
// deleted and inserted, of the caret moving and of the selection changing,
// whatever path made the change -- typing, keys, the mouse, menu commands,
// undo and redo, the host's own calls.
//
// How: the object's text, caret and selection as last told are kept beside
// it; when the object is whole again -- its record unlocked by the last hold
// on it while no event is being processed and no other object is held --
// the state now is compared with the kept one and the difference is told.  A change is thus told
// once it is complete, as one deletion and one insertion around the range that differs.  Nothing is
// kept or compared for objects without a callback.
//
// Re-entry: no callback runs while another runs.  A callback may call any
// export, for this object too; what it changes is told after it returns, in
// a further round (a few rounds at most: anything left is told at the next
// change).  Destroying the object from its callback is allowed; it is not
// called again for it.
#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

namespace {

struct ChangeEntry {
  int32_t id;
  uint32_t rec_block;  // tells the object from a later one given the same id
  TXChangeCallback callback;
  char* text;  // the text as last told (NUL-terminated), plain memory
  uint32_t len;
  uint32_t caret, sel_start, sel_end;
  // What the state was read from: the record's text generation and its
  // selection ends.  While both are the same the object has nothing to tell,
  // and its text is not read again (a query costs no copy of the text).
  uint32_t gen;
  TXPosition a, b;
  bool partly_told;  // the state kept is not the one read: compare again
  bool touched;      // its record was unlocked while a callback ran: it may have changed
};

ChangeEntry* g_entries = nullptr;  // 0 until a callback is set
int32_t g_count = 0, g_cap = 0;
bool g_busy = false;  // a comparison or a callback is running

int32_t find(int32_t id) {
  for (int32_t i = 0; i < g_count; ++i)
    if (g_entries[i].id == id) return i;
  return -1;
}

// Nothing is kept once no object has a callback.
void free_table() {
  nuqv_mem_free(g_entries);
  g_entries = nullptr;
  g_cap = 0;
}

void drop(int32_t i) {
  nuqv_mem_free(g_entries[i].text);
  g_entries[i] = g_entries[g_count - 1];
  g_count -= 1;
  if (g_count == 0) free_table();
}

// The record block of live object `id` when no hold is on it; 0 when it is
// not live, and sets *held when it is held.
uint32_t free_record(int32_t id, bool* held) {
  *held = false;
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) return 0;
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr) return 0;
  const TXSlot& e = slots[id];
  const uint32_t block = (e.flags & TXF_DISCARD) ? 0 : e.rec_block;
  *held = e.rec != nullptr || e.lock_count > 0;
  vtxc_close_table();
  return block;
}

// The state of the locked record: its text in fresh plain memory (0 when
// that cannot be had), caret and ordered selection.
char* read_state(TXRecord* rec, uint32_t* len, uint32_t* caret, uint32_t* s, uint32_t* e) {
  const uint32_t total = vtxm_total_chars(rec);
  *len = vtxm_text_range(rec, 0, total, nullptr, 0);
  char* text = static_cast<char*>(nuqv_mem_zalloc(*len + 1u));
  if (text != nullptr) vtxm_text_range(rec, 0, total, text, *len + 1u);
  const uint32_t a = vtxm_offset_of_position(rec, &rec->sel_start);
  const uint32_t b = vtxm_offset_of_position(rec, &rec->sel_end);
  *caret = b;
  *s = a < b ? a : b;
  *e = a < b ? b : a;
  return text;
}

// Characters in bytes [from, to) of text.
uint32_t count_chars(const char* text, uint32_t from, uint32_t to) {
  uint32_t n = 0;
  for (uint32_t b = from; b < to; b += vtxm_char_bytes(text + b)) ++n;
  return n;
}

// The first character boundary at or after byte `at`, stepping from `from`.
uint32_t boundary_from(const char* text, uint32_t len, uint32_t from, uint32_t at) {
  uint32_t b = from;
  while (b < at && b < len) b += vtxm_char_bytes(text + b);
  return b > len ? len : b;
}

// The differing range of two texts in characters: from offset *off, *del
// characters of `a` replaced by *ins characters of `b`.
void difference(const char* a, uint32_t alen, const char* b, uint32_t blen, uint32_t* off,
                uint32_t* del, uint32_t* ins, uint32_t* a_start, uint32_t* a_end) {
  // The longest common run of whole characters at the start.
  uint32_t p = 0, chars = 0;
  while (p < alen && p < blen) {
    const uint32_t ca = vtxm_char_bytes(a + p), cb = vtxm_char_bytes(b + p);
    if (ca != cb || p + ca > alen || p + cb > blen) break;
    bool same = true;
    for (uint32_t k = 0; k < ca && same; ++k) same = a[p + k] == b[p + k];
    if (!same) break;
    p += ca;
    ++chars;
  }
  // The longest common run of bytes at the end, brought back to where both
  // texts have a character boundary with as many bytes after it.
  uint32_t s = 0;
  while (s < alen - p && s < blen - p && a[alen - 1 - s] == b[blen - 1 - s]) ++s;
  uint32_t ae = alen, be = blen;
  for (;;) {
    ae = boundary_from(a, alen, p, alen - s);
    be = boundary_from(b, blen, p, blen - s);
    if (alen - ae == blen - be) break;
    s = alen - ae < blen - be ? alen - ae : blen - be;
  }
  *off = chars;
  *a_start = p;
  *a_end = ae;
  *del = count_chars(a, p, ae);
  *ins = count_chars(b, p, be);
}

int32_t as_int(uint32_t v) {
  return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(v);
}

// One round for entry i: compares and tells.  Gives whether it told
// anything (so that a further round may follow).
bool round_for(int32_t i) {
  const int32_t id = g_entries[i].id;
  bool held = false;
  const uint32_t block = free_record(id, &held);
  if (block != g_entries[i].rec_block) {  // the object is gone
    drop(i);
    return false;
  }
  if (held) return false;  // its last unlock comes later and tells then
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) return false;
  if (!g_entries[i].partly_told && rec->text_gen == g_entries[i].gen &&
      tx_same_place(rec->sel_start, g_entries[i].a) &&
      tx_same_place(rec->sel_end, g_entries[i].b)) {
    vtxc_unlock_record(id);
    return false;
  }
  const uint32_t gen = rec->text_gen;
  const TXPosition pa = rec->sel_start, pb = rec->sel_end;
  uint32_t len = 0, caret = 0, s = 0, e = 0;
  char* text = read_state(rec, &len, &caret, &s, &e);
  const uint32_t handle = !vtx_native_mode() ? static_cast<uint32_t>(id) : rec->win;
  vtxc_unlock_record(id);
  vtxv_end_drawing();                 // the host is called with no drawing context open
  if (text == nullptr) return false;  // out of memory: told at a later change

  ChangeEntry old = g_entries[i];
  g_entries[i].gen = gen;
  g_entries[i].a = pa;
  g_entries[i].b = pb;
  g_entries[i].partly_told = false;
  g_entries[i].text = text;
  g_entries[i].len = len;
  g_entries[i].caret = caret;
  g_entries[i].sel_start = s;
  g_entries[i].sel_end = e;
  uint32_t off = 0, del = 0, ins = 0, a_start = 0, a_end = 0;
  difference(old.text != nullptr ? old.text : "", old.text != nullptr ? old.len : 0, text, len,
             &off, &del, &ins, &a_start, &a_end);

  // The callback may destroy the object, change the callback or change the
  // object.  Each call after the first goes only to the same entry's callback
  // while it stays, and only while the object is untouched since the state
  // was read: once the callback may have changed it, the rest of the round
  // is not told, and what is kept is the state as told so far, so that the
  // next round tells the remainder against it.
  bool told = false, stopped = false;
  g_entries[i].touched = false;
  auto tell = [&](uint16_t kind, uint32_t a, uint32_t n) {
    if (stopped) return false;
    const int32_t k = find(id);
    if (k < 0 || g_entries[k].callback != old.callback) return false;
    if (g_entries[k].touched) {
      stopped = true;
      return false;
    }
    told = true;
    old.callback(handle, kind, as_int(a), as_int(n));
    return true;
  };
  // Keeps, for the entry if it is still there, the state after the deletion
  // alone (the insertion was not told), and the old caret and selection.
  auto keep_told = [&](bool deleted, bool inserted, bool caret_told) {
    const int32_t k = find(id);
    if (k < 0) return;
    ChangeEntry& ent = g_entries[k];
    ent.partly_told = true;
    if (!caret_told) ent.caret = old.caret;
    ent.sel_start = old.sel_start;
    ent.sel_end = old.sel_end;
    if (inserted) return;
    // The text told: the old one with the deleted range taken out, or all of it.
    const uint32_t keep_end = deleted ? a_end : a_start;
    const uint32_t n = a_start + (old.len - keep_end);
    char* t = static_cast<char*>(nuqv_mem_zalloc(n + 1u));
    if (t == nullptr) {
      // No memory for the told state: tell nothing more until the next
      // change, which is then told against the state now.
      return;
    }
    vtxm_move_bytes(t, old.text, a_start);
    vtxm_move_bytes(t + a_start, old.text + keep_end, old.len - keep_end);
    nuqv_mem_free(ent.text);
    ent.text = t;
    ent.len = n;
  };
  bool deleted = del == 0, inserted = ins == 0, caret_told = caret == old.caret;
  if (del > 0) deleted = tell(NUQV_TX_CHANGE_DELETE, off, del);
  if (ins > 0 && deleted) inserted = tell(NUQV_TX_CHANGE_INSERT, off, ins);
  if (caret != old.caret && inserted) caret_told = tell(NUQV_TX_CHANGE_CARET, caret, 0);
  const bool sel_moved = s != old.sel_start || e != old.sel_end;
  bool sel_told = true;
  if (sel_moved && (s != e || old.sel_start != old.sel_end) && caret_told)
    sel_told = tell(NUQV_TX_CHANGE_SEL, s, e - s);
  if (!deleted || !inserted || !caret_told || !sel_told) {
    keep_told(deleted && del > 0, inserted && ins > 0, caret_told);
    told = true;  // a further round tells the rest
  }
  nuqv_mem_free(old.text);
  return told;
}

// Some record is held: an operation is still in progress (one object's
// call may be painting or calling the host while another's ends).
bool any_held() {
  TXModuleState* s = vtx_state();
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr) return false;
  bool held = false;
  for (int32_t i = 1; i <= s->slot_count && !held; ++i)
    held = slots[i].rec != nullptr || slots[i].lock_count > 0;
  vtxc_close_table();
  return held;
}

void run_rounds(int32_t only) {
  if (g_entries == nullptr || g_busy) return;
  // Told only when no event is being processed and no object is held, so
  // that the host is never called in the middle of an operation; the end of
  // that operation tells it.
  if (vtx_state()->discard_hold > 0 || any_held()) return;
  g_busy = true;
  // A few rounds, so that what a callback changes is told after it; the
  // bound keeps two callbacks that edit each other from running forever.
  for (int round = 0; round < 4; ++round) {
    bool any = false;
    for (int32_t i = g_count - 1; i >= 0 && g_entries != nullptr; --i) {
      if (i >= g_count) continue;
      if (only != 0 && g_entries[i].id != only && round == 0) continue;
      any = round_for(i) || any;
    }
    if (!any || g_entries == nullptr) break;
  }
  g_busy = false;
}

}  // namespace

uint16_t vtxc_set_change_callback(int32_t id, TXRecord* rec, TXChangeCallback callback) {
  int32_t i = find(id);
  if (callback == nullptr) {
    if (i >= 0) drop(i);
    return 1;
  }
  if (i < 0) {
    if (g_count == g_cap) {
      const int32_t cap = g_cap == 0 ? 4 : g_cap * 2;
      auto* grown = static_cast<ChangeEntry*>(nuqv_mem_zalloc(sizeof(ChangeEntry) * cap));
      if (grown == nullptr) {
        TX_REPORT(0, 2, TXE_NO_MEMORY, VTXC_MODULE);
        return 0;
      }
      for (int32_t k = 0; k < g_count; ++k) grown[k] = g_entries[k];
      nuqv_mem_free(g_entries);
      g_entries = grown;
      g_cap = cap;
    }
    ChangeEntry e{};
    e.id = id;
    uint32_t len = 0;
    e.gen = rec->text_gen;
    e.a = rec->sel_start;
    e.b = rec->sel_end;
    e.text = read_state(rec, &len, &e.caret, &e.sel_start, &e.sel_end);
    e.len = len;
    if (e.text == nullptr) {
      TX_REPORT(0, 2, TXE_NO_MEMORY, VTXC_MODULE);
      if (g_count == 0) free_table();
      return 0;
    }
    bool held = false;
    e.rec_block = free_record(id, &held);
    e.callback = callback;
    g_entries[g_count++] = e;
    return 1;
  }
  g_entries[i].callback = callback;
  return 1;
}

void vtxc_change_forget(int32_t id) {
  if (g_entries == nullptr) return;
  const int32_t i = find(id);
  if (i >= 0) drop(i);
}

void vtxc_changes_after_unlock(int32_t id) {
  if (g_entries == nullptr) return;
  if (g_busy) {
    const int32_t i = find(id);
    if (i >= 0) g_entries[i].touched = true;
    return;
  }
  run_rounds(id);
}

void vtxc_run_changes() {
  if (g_entries != nullptr) run_rounds(0);
}

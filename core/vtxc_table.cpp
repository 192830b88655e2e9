// Handle table and record locking.
//
// Edit objects are named by ids that index a table of TXSlot entries kept in
// one movable block (entry 0 unused).  A record is reached only by locking it
// by id; locks nest and are counted per entry, and the first lock also opens
// the record's paragraph array so that `pars` is valid exactly while the
// record is locked.  Every routine here opens the table for its own use and
// closes it before returning; callers re-open it after calling another table
// routine, because the callee may have closed it.
#include <cassert>

#include "vtx.h"
#include "vtxc.h"

static const char* const MOD = VTXC_MODULE;

TXSlot* vtxc_open_table() {
  TXModuleState* s = vtx_state();
  if (s->slots == nullptr && s->slot_table != 0)
    s->slots = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
  return s->slots;
}

void vtxc_close_table() {
  TXModuleState* s = vtx_state();
  if (s->slots != nullptr) {
    nuqv_gmem_unlock(s->slot_table);
    s->slots = nullptr;
  }
}

TXRecord* vtxc_lock_record(int32_t id) {
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return nullptr;
  }
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr) return nullptr;
  TXSlot* e = &slots[id];
  if (e->rec != nullptr) {  // already locked: count one more
    if (e->rec->magic != TX_MAGIC) {
      TX_REPORT(0, 3, TXE_INTERNAL, MOD);
      vtxc_close_table();
      return nullptr;
    }
    e->lock_count += 1;
    assert(e->lock_count > 1);  // locked before, so counted before
    TXRecord* rec = e->rec;
    vtxc_close_table();
    return rec;
  }
  if (e->rec_block == 0) {  // free id: the caller decides what to report
    vtxc_close_table();
    return nullptr;
  }
  TXRecord* rec = static_cast<TXRecord*>(nuqv_gmem_lock(e->rec_block));
  if (rec == nullptr) {
    vtxc_close_table();
    return nullptr;
  }
  if (rec->magic != TX_MAGIC) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    nuqv_gmem_unlock(e->rec_block);
    vtxc_close_table();
    return nullptr;
  }
  e->rec = rec;
  e->lock_count = 1;
  if (rec->par_block != 0) {
    // An unlocked record never has its array open; a non-zero `pars` here is
    // stale and must not be trusted.
    void* pars = rec->pars == nullptr ? nuqv_gmem_lock(rec->par_block) : nullptr;
    if (pars == nullptr) {
      nuqv_gmem_unlock(e->rec_block);
      e->rec = nullptr;
      e->lock_count = 0;
      vtxc_close_table();
      return nullptr;
    }
    rec->pars = static_cast<TXParEntry*>(pars);
  }
  assert((rec->pars != nullptr) == (rec->par_block != 0));
  vtxc_close_table();
  return rec;
}

uint16_t vtxc_unlock_record(int32_t id) {
  TXModuleState* s = vtx_state();
  uint16_t result = 1;
  if (id < 1 || id > s->slot_count) return 1;
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr) return 1;
  TXSlot* e = &slots[id];
  if (e->rec == nullptr || e->rec_block == 0) {
    vtxc_close_table();
    return 1;
  }
  TXRecord* rec = e->rec;
  if (rec->magic != TX_MAGIC) TX_REPORT(0, 3, TXE_INTERNAL, MOD);
  if (e->lock_count < 1) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    vtxc_close_table();
    return 1;
  }
  e->lock_count -= 1;
  if (e->lock_count > 0) {
    vtxc_close_table();
    return 1;
  }
  if (rec->pars != nullptr) {
    if (nuqv_gmem_unlock(rec->par_block) != 0)
      rec->pars = nullptr;
    else
      result = 0;  // the record stays locked with a zero count
  }
  bool discard = false;
  if (result == 1) {
    assert(rec->pars == nullptr);  // an unlocked record never has its array open
    nuqv_gmem_unlock(e->rec_block);
    e->rec = nullptr;
    discard = (e->flags & TXF_DISCARD) != 0;
  }
  vtxc_close_table();
  // The last hold on the object: what waited for it (the discard of an
  // object whose window went away meanwhile, else the change callback) is
  // set off above this layer.
  if (result == 1) vtxc_last_unlock(id, discard);
  return result;
}

uint16_t vtxc_is_valid(int32_t id) {
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) return 0;
  TXSlot* slots = vtxc_open_table();
  uint16_t valid = slots != nullptr && slots[id].rec_block != 0 ? 1 : 0;
  vtxc_close_table();
  return valid;
}

bool vtxc_is_going(int32_t id) {
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count || s->discards_pending == 0) return false;
  TXSlot* slots = vtxc_open_table();
  bool going = slots != nullptr && (slots[id].flags & TXF_DISCARD) != 0;
  vtxc_close_table();
  return going;
}

// ---- Index of each window's active entry ----------------------------------
//
// Open addressing with linear probing over a power-of-two array of (window,
// id) cells in plain memory; window 0 marks an empty cell, and removal shifts
// the rest of the run back, so no tombstones build up.  While it exists the
// index holds exactly one cell per window that has an entry with the active
// flag.  When it cannot grow it is dropped; lookups then walk the handle
// table until the next change of a flag builds it again from the table.

struct TXActiveCell {
  uint32_t win;
  int32_t id;
};

struct TXActiveIndex {
  uint32_t cap;  // cells, a power of two
  uint32_t used;
  TXActiveCell* cells;
};

static uint32_t home_of(uint32_t win, uint32_t cap) {
  return (win * 2654435761u) & (cap - 1);
}

// The cell of `win`, or the empty cell where it would go.
static TXActiveCell* probe(TXActiveIndex* x, uint32_t win) {
  for (uint32_t i = home_of(win, x->cap);; i = (i + 1) & (x->cap - 1)) {
    if (x->cells[i].win == win || x->cells[i].win == 0) return &x->cells[i];
  }
}

static bool grow_index(TXActiveIndex* x) {
  uint32_t cap = x->cap != 0 ? x->cap * 2 : 16;
  TXActiveCell* cells = static_cast<TXActiveCell*>(nuqv_mem_zalloc(cap * sizeof(TXActiveCell)));
  if (cells == nullptr) return false;
  TXActiveCell* old = x->cells;
  uint32_t old_cap = x->cap;
  x->cells = cells;
  x->cap = cap;
  for (uint32_t i = 0; i < old_cap; ++i)
    if (old[i].win != 0) *probe(x, old[i].win) = old[i];
  nuqv_mem_free(old);
  return true;
}

// Enters `id` as the active entry of `win`; false when the index cannot grow.
static bool index_set(TXActiveIndex* x, uint32_t win, int32_t id) {
  TXActiveCell* c = probe(x, win);
  if (c->win == 0) {
    // At most half full, so that probe runs stay short.
    if ((x->used + 1) * 2 > x->cap) {
      if (!grow_index(x)) return false;
      c = probe(x, win);
    }
    x->used += 1;
  }
  c->win = win;
  c->id = id;
  return true;
}

// Takes `win` out of the index if `id` is what it holds for it (an entry
// that lost its flag after another one of its window gained it stays out).
static void index_clear(TXActiveIndex* x, uint32_t win, int32_t id) {
  TXActiveCell* c = probe(x, win);
  if (c->win != win || c->id != id) return;
  uint32_t mask = x->cap - 1;
  uint32_t i = static_cast<uint32_t>(c - x->cells);
  x->cells[i].win = 0;
  x->used -= 1;
  for (uint32_t j = (i + 1) & mask; x->cells[j].win != 0; j = (j + 1) & mask) {
    uint32_t home = home_of(x->cells[j].win, x->cap);
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!stays) {
      x->cells[i] = x->cells[j];
      x->cells[j].win = 0;
      i = j;
    }
  }
}

static void drop_index(TXModuleState* s) {
  if (s->active_index == nullptr) return;
  nuqv_mem_free(s->active_index->cells);
  nuqv_mem_free(s->active_index);
  s->active_index = nullptr;
}

// Builds the index from the flags in the table (lowest active id of each
// window); leaves none when memory runs out.
static void build_index(TXModuleState* s) {
  TXActiveIndex* x = static_cast<TXActiveIndex*>(nuqv_mem_zalloc(sizeof(TXActiveIndex)));
  if (x == nullptr) return;
  s->active_index = x;
  if (!grow_index(x)) {
    drop_index(s);
    return;
  }
  TXSlot* slots = vtxc_open_table();
  bool ok = slots != nullptr;
  for (int32_t i = 1; ok && i <= s->slot_count; ++i) {
    const TXSlot& e = slots[i];
    if (e.rec_block == 0 || (e.flags & TXF_ACTIVE) == 0 || probe(x, e.win)->win == e.win) continue;
    ok = index_set(x, e.win, i);
  }
  vtxc_close_table();
  if (!ok) drop_index(s);
}

void vtxc_note_active(uint32_t win, int32_t id, bool active) {
  TXModuleState* s = vtx_state();
  if (win == 0) return;
  if (s->active_index == nullptr) {
    build_index(s);  // from the table, which already holds the change
    return;
  }
  if (!active)
    index_clear(s->active_index, win, id);
  else if (!index_set(s->active_index, win, id))
    drop_index(s);
}

void vtxc_drop_active_index() {
  drop_index(vtx_state());
}

int32_t vtxc_find_active(uint32_t win) {
  if (win == 0) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  TXModuleState* s = vtx_state();
  if (s->slot_table == 0) return 0;
  TXSlot* slots = vtxc_open_table();
  int32_t found = 0;
  bool walk = true;
  if (s->active_index != nullptr && slots != nullptr) {
    TXActiveCell* c = probe(s->active_index, win);
    int32_t id = c->win == win ? c->id : 0;
    // The index answers unless the table says otherwise; an entry changed
    // behind its back is found by the walk.
    walk = id != 0 &&
           !(id <= s->slot_count && slots[id].win == win && (slots[id].flags & TXF_ACTIVE) != 0);
    if (!walk) found = id;
  }
  if (walk) {
    found = vtxc_scan_slots(
        slots, 1, [&](const TXSlot& e) { return e.win == win && (e.flags & TXF_ACTIVE) != 0; });
  }
  vtxc_close_table();
  return found;
}

uint16_t vtxc_is_active(TXRecord* rec) {
  TXModuleState* s = vtx_state();
  if (rec == nullptr || rec->id < 1 || rec->id > s->slot_count) return 0;
  TXSlot* slots = vtxc_open_table();
  uint16_t active = slots != nullptr && (slots[rec->id].flags & TXF_ACTIVE) != 0 ? 1 : 0;
  vtxc_close_table();
  return active;
}

uint16_t vtxc_get_line_height(int32_t id) {
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) return 0;
  uint16_t h = rec->line_height;
  vtxc_unlock_record(id);
  return h;
}

void vtxc_inflate_rect(NuqRect* rect, int16_t n) {
  // Saturated: a frame at the edge of the coordinate range must not wrap
  // round into an empty or inverted rectangle (which would invalidate
  // nothing).
  rect->top = tx_clamp16(static_cast<int32_t>(rect->top) - n);
  rect->left = tx_clamp16(static_cast<int32_t>(rect->left) - n);
  rect->bottom = tx_clamp16(static_cast<int32_t>(rect->bottom) + n);
  rect->right = tx_clamp16(static_cast<int32_t>(rect->right) + n);
}

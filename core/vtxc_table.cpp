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

static const char* const MOD = "vtxc";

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
  if (result == 1) {
    nuqv_gmem_unlock(e->rec_block);
    e->rec = nullptr;
  }
  vtxc_close_table();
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

int32_t vtxc_find_active(uint32_t win) {
  if (win == 0) {
    TX_REPORT(0, 3, TXE_INTERNAL, MOD);
    return 0;
  }
  TXModuleState* s = vtx_state();
  if (s->slot_table == 0) return 0;
  TXSlot* slots = vtxc_open_table();
  int32_t found = 0;
  for (int32_t i = 1; slots != nullptr && i <= s->slot_count; ++i) {
    if (slots[i].win == win && (slots[i].flags & TXF_ACTIVE) != 0) {
      found = i;
      break;
    }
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
  rect->top = static_cast<int16_t>(rect->top - n);
  rect->left = static_cast<int16_t>(rect->left - n);
  rect->bottom = static_cast<int16_t>(rect->bottom + n);
  rect->right = static_cast<int16_t>(rect->right + n);
}

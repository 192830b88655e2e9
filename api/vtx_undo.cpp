// Undo and redo exports: the history of user edits that a host turns on per
// object.  Each export resolves the host's handle as the others do, locks the
// record through the object-layer frame (which reports an invalid handle) and
// calls the history module; undo and redo hide the caret first and place it
// again, scrolled into view, as a user edit does.
#include "jolte458.h"
#include "vtx.h"
#include "vtx_handle.h"
#include "vtxm.h"
#include "vtxn.h"
#include "vtxo_frame.h"
#include "vtxv.h"

uint16_t nuqv_tx_set_undo_limit(uint32_t tx, uint32_t bytes) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  uint16_t r = vtxm_undo_set_limit(rec, bytes);
  FRAME_UNLOCK(id);
  return r;
}

static uint16_t undo_or_redo(int32_t id, uint16_t redo);

static void run_undo(const TXDeferred* d, bool carry_out) {
  if (carry_out) undo_or_redo(d->id, 0);
}
static void run_redo(const TXDeferred* d, bool carry_out) {
  if (carry_out) undo_or_redo(d->id, 1);
}

// An undo or redo is an edit: asked for from inside an edit of the same
// object it waits until that edit is whole, as the paragraph operations do
// (1 when queued).
static uint16_t undo_or_redo(int32_t id, uint16_t redo) {
  if (vtxc_in_edit(id))
    return vtxc_defer(id, redo ? run_redo : run_undo, 0, nullptr, 0, nullptr, 0);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  vtxc_begin_edit(rec);
  vtxv_hide_caret(rec);
  uint16_t r = vtxm_undo_step(rec, redo);
  vtxv_place_caret(rec, kCaretIntoView);
  vtxc_end_edit(rec);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  vtxc_run_deferred();
  return r;
}

uint16_t nuqv_tx_undo(uint32_t tx) {
  return undo_or_redo(vtx_resolve(tx), 0);
}

uint16_t nuqv_tx_redo(uint32_t tx) {
  return undo_or_redo(vtx_resolve(tx), 1);
}

uint16_t nuqv_tx_get_undo_state(uint32_t tx) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  uint16_t bits = vtxm_undo_state(rec);
  FRAME_UNLOCK(id);
  return bits;
}

uint16_t nuqv_tx_mark_undo_saved(uint32_t tx) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  vtxm_undo_mark_saved(rec);
  FRAME_UNLOCK(id);
  return 1;
}

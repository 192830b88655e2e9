// Text input exports: text inserted as typed, an input method's composition
// shown in place, and where the caret is.  Each
// export resolves the host's handle as the others do and locks the record
// through the object-layer frame, which reports an invalid handle.
#include "jolte458.h"
#include "vtx.h"
#include "vtx_handle.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxn.h"
#include "vtxo_frame.h"
#include "vtxv.h"

// A text argument: a null text of length 0 is the empty text; one with a
// length is refused (reported) and the record, locked by the caller,
// unlocked.  False when refused.
static bool text_given(int32_t id, const char* text, uint32_t length) {
  if (text != nullptr || length == 0) return true;
  TX_REPORT(0, 2, TXE_RANGE, VTXO_MODULE);
  FRAME_UNLOCK(id);
  return false;
}

uint16_t nuqv_tx_insert_text(uint32_t tx, const char* text, uint32_t length) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  if (!text_given(id, text, length)) return 0;
  // The insertion is an edit: an edit of this object the host asks for from
  // inside it (the scroll callback, a notification) waits until it is whole
  // and runs before the call returns, as for every other edit.
  vtxc_begin_edit(rec);
  vtxv_hide_caret(rec);
  uint16_t r = vtxm_insert_text(rec, text != nullptr ? text : "", length);
  vtxv_place_caret(rec, kCaretIntoView);
  vtxc_end_edit(rec);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  vtxc_run_deferred();
  return r;
}

uint16_t nuqv_tx_get_caret_rect(uint32_t tx, NuqRect* rect) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  if (rect == nullptr) {
    TX_REPORT(0, 2, TXE_RANGE, VTXO_MODULE);
    FRAME_UNLOCK(id);
    return 0;
  }
  uint16_t r = vtxv_caret_rect(rec, rect);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();  // measuring a composition applies the object's font
  return r;
}

uint16_t nuqv_tx_set_preedit(uint32_t tx, const char* text, uint32_t length, uint32_t caret) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  if (!text_given(id, text, length)) return 0;
  uint16_t r = vtxv_set_preedit(rec, text != nullptr ? text : "", length, caret);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return r;
}

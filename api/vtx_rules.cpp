// Unicode text rules exports: the host turns the segmentation rules on or off
// per object and asks which are in effect.  Each export resolves the host's
// handle as the others do and locks the record through the object-layer
// frame (which reports an invalid handle); a change lays the text out again
// as a font change does.
#include "jolte458.h"
#include "vtx.h"
#include "vtx_handle.h"
#include "vtxm.h"
#include "vtxn.h"
#include "vtxo_frame.h"
#include "vtxv.h"

static_assert(TXR_CLUSTERS == NUQV_TX_RULE_CLUSTERS && TXR_WORDS == NUQV_TX_RULE_WORDS &&
                  TXR_LINES == NUQV_TX_RULE_LINES,
              "text-rule flags");

uint16_t nuqv_tx_set_text_rules(uint32_t tx, uint16_t flags) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  uint16_t r = vtxm_set_text_rules(rec, flags);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return r;
}

uint16_t nuqv_tx_get_text_rules(uint32_t tx) {
  int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  uint16_t r = rec->text_rules;
  FRAME_UNLOCK(id);
  return r;
}

// Line totals export: the true number of lines of an object's text and the
// index of its top line, both in 32 bits, for a host that draws a scrollbar
// or goes to a line in a text of more lines than the 16-bit counts hold.  It
// changes no text and no layout; the top's index comes from the record's
// cached count of the lines above a paragraph, moved to the top paragraph.
#include "jolte458.h"
#include "vtx.h"
#include "vtx_handle.h"
#include "vtxm.h"
#include "vtxn.h"
#include "vtxo_frame.h"

uint16_t nuqv_tx_get_line_totals(uint32_t tx, uint32_t* total, uint32_t* top) {
  const int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  if (total != nullptr) *total = rec->total_lines;
  if (top != nullptr) {
    // The lines of the paragraphs above the top one, then the top line's
    // place in its paragraph; a top past the text (no paragraphs) is 0.
    const uint16_t n = rec->pars != nullptr ? rec->num_pars : 0;
    uint32_t index = vtxm_lines_before(rec, rec->top_par);
    if (rec->top_par < n) index += rec->top_line;
    *top = index;
  }
  FRAME_UNLOCK(id);
  return 1;
}

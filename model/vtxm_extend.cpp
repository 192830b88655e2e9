// Extending the selection: moves the active end of an edit object's selection,
// optionally choosing the anchor anew first, for Shift-clicks, drags and
// Shift with the caret keys.
#include <cstdint>

#include "vtxm.h"
#include "vtxv.h"

void vtxm_extend_selection(TXRecord* rec, TXPosition* pos, uint16_t reanchor) {
  if (rec->num_pars == 0) return;
  rec->state &= static_cast<uint16_t>(~TXS_HL_HIDDEN);
  if (reanchor) {
    // Before the selection the far end stays fixed; anywhere else the
    // selection's beginning does.
    TXPosition* lo = &rec->sel_start;
    TXPosition* hi = &rec->sel_end;
    vtxv_order_positions(&lo, &hi);
    rec->sel_start = vtxm_compare_positions(pos, lo) < 0 ? *hi : *lo;
  }
  rec->sel_end = *pos;
  vtxv_update_highlight(rec, kHighlightShow);
}

// Scroll-callback callout.
//
// The host learns of changes of the top line, the line count and the
// horizontal origin through its scroll callback.  The callout closes the
// drawing context first, so the host finds its window in its own state and
// may call the library again, and runs the callback inside an error frame
// bound to the host's window.  The record stays locked by the caller.
#include "vtx.h"
#include "vtxv.h"

void vtxe_notify_scroll(TXRecord* rec, uint16_t top_changed, uint16_t count_changed,
                        uint16_t origin_changed) {
  if (rec->scroll_callback == nullptr) return;
  uint16_t top = top_changed != 0 ? vtxv_top_index(rec) : 0xFFFF;
  uint16_t count = count_changed != 0 ? rec->num_lines : 0xFFFF;
  uint16_t origin = origin_changed != 0 ? rec->h_origin : 0xFFFF;
  vtxv_end_drawing();
  NuqErrFrame frame{};
  nuqv_errfrm_init(&frame, rec->host_win, 1);
  vtxe_call_scroll_callback(rec, top, count, origin);
  nuqv_errfrm_destroy(&frame);
  vtxv_begin_drawing(rec);
}

void vtxe_call_scroll_callback(TXRecord* rec, uint16_t top, uint16_t count, uint16_t origin) {
  TXScrollCallback callback = rec->scroll_callback;
  if (callback == nullptr) return;
  uint32_t handle = !vtx_native_mode() ? static_cast<uint32_t>(rec->id) : rec->win;
  callback(handle, top, count, origin);
}

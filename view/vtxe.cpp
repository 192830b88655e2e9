// Scroll-callback callout.
//
// The host learns of changes of the top line, the line count and the
// horizontal origin through its scroll callback.  The callout closes the
// drawing context first, so the host finds its window in its own state and
// may call the library again, and runs the callback inside an error frame
// bound to the host's window.  The record stays locked by the caller; an
// edit of the object the host asks for from inside one of its edits waits
// until that edit is whole (vtxc_defer).
#include "vtx.h"
#include "vtxc.h"
#include "vtxv.h"

void vtxe_notify_scroll(TXRecord* rec, uint16_t top_changed, uint16_t count_changed,
                        uint16_t origin_changed) {
  if (rec->scroll_callback == nullptr) return;
  // The host destroyed this object's window: its handle is dead to the host,
  // which hears nothing more of the object while the call holding it ends.
  if (vtxc_is_going(rec->id)) return;
  if (rec->state & TXS_NOTES_HELD) {
    if (top_changed) rec->state |= TXS_NOTE_TOP;
    if (count_changed) rec->state |= TXS_NOTE_COUNT;
    if (origin_changed) rec->state |= TXS_NOTE_ORIGIN;
    return;
  }
  uint16_t top = top_changed != 0 ? vtxv_top_index(rec) : 0xFFFF;
  uint16_t count = count_changed != 0 ? rec->num_lines : 0xFFFF;
  uint16_t origin = origin_changed != 0 ? rec->h_origin : 0xFFFF;
  vtxv_end_drawing();
  NuqErrFrame frame{};
  nuqv_errfrm_init(&frame, rec->host_win, 1);
  vtxv_preedit_callback(1);
  vtxe_call_scroll_callback(rec, top, count, origin);
  vtxv_preedit_callback(0);
  nuqv_errfrm_destroy(&frame);
  vtxv_begin_drawing(rec);
}

void vtxe_call_scroll_callback(TXRecord* rec, uint16_t top, uint16_t count, uint16_t origin) {
  TXScrollCallback callback = rec->scroll_callback;
  if (callback == nullptr) return;
  uint32_t handle = !vtx_native_mode() ? static_cast<uint32_t>(rec->id) : rec->win;
  callback(handle, top, count, origin);
}

uint16_t vtxe_hold_notes(TXRecord* rec) {
  if (rec->state & TXS_NOTES_HELD) return 0;
  rec->state |= TXS_NOTES_HELD;
  return 1;
}

// Each held change is sent as its own setter would have sent it: the top
// first, the horizontal origin last.  The hold ends before the first call, so
// the host may scroll or edit again from inside it.
void vtxe_release_notes(TXRecord* rec, uint16_t taken) {
  if (!taken) return;
  const uint16_t held = rec->state;
  rec->state &=
      static_cast<uint16_t>(~(TXS_NOTES_HELD | TXS_NOTE_TOP | TXS_NOTE_COUNT | TXS_NOTE_ORIGIN));
  if (held & TXS_NOTE_TOP) vtxe_notify_scroll(rec, kScrollChanged, kScrollSame, kScrollSame);
  if (held & TXS_NOTE_COUNT) vtxe_notify_scroll(rec, kScrollSame, kScrollChanged, kScrollSame);
  if (held & TXS_NOTE_ORIGIN) vtxe_notify_scroll(rec, kScrollSame, kScrollSame, kScrollChanged);
}

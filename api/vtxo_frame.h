// The object-layer frame shared by every vtxo routine: lock the record by id
// and report a failed lock, unlock and report a failed unlock.  Reports carry
// the line of the call.
#ifndef VTXO_FRAME_H
#define VTXO_FRAME_H

#include "tx_records.h"
#include "vtxc.h"

inline TXRecord* vtxo_frame_lock(int32_t id, int32_t line) {
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) nuqv_errmsg_dispatch(0, 3, TXE_INTERNAL, "vtxo", line);
  return rec;
}

inline void vtxo_frame_unlock(int32_t id, int32_t line) {
  if (vtxc_unlock_record(id) == 0) nuqv_errmsg_dispatch(0, 3, TXE_INTERNAL, "vtxo", line);
}

#define FRAME_LOCK(id) vtxo_frame_lock((id), __LINE__)
#define FRAME_UNLOCK(id) vtxo_frame_unlock((id), __LINE__)

#endif  // VTXO_FRAME_H

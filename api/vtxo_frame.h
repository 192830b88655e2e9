// The object-layer frame shared by every vtxo routine: lock the record by id
// and report a failed lock, unlock and report a failed unlock.  Reports carry
// the line of the call.
#ifndef VTXO_FRAME_H
#define VTXO_FRAME_H

#include "tx_records.h"
#include "vtxc.h"
#include "vtxo.h"

#define FRAME_LOCK(id) TX_LOCK_OR_REPORT((id), VTXO_MODULE)
#define FRAME_UNLOCK(id) TX_UNLOCK_OR_REPORT((id), VTXO_MODULE)

#endif  // VTXO_FRAME_H

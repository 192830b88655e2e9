// How every export turns the host's handle into an edit-object id.
#ifndef VTX_HANDLE_H
#define VTX_HANDLE_H

#include <cstdint>

#include "vtx.h"
#include "vtxn.h"

// The edit-object id of a host handle: the handle itself in virtual-object
// mode, the object of the edit window in native-window mode; 0 (never a
// valid id) when the handle names no edit object.
inline int32_t vtx_resolve(uint32_t tx) {
  if (!vtx_native_mode()) return static_cast<int32_t>(tx);
  return vtxn_tx_of(tx);
}

#endif  // VTX_HANDLE_H

// vtx: the module state block of the text-edit library, the one piece of
// process-wide state besides the native-window list, and the mode it fixes.
#ifndef VTX_H
#define VTX_H

#include "tx_records.h"

// Initialiser and finaliser of the module state block, run by the base
// library on first use and at process exit.  The initialiser zeroes the block
// and reads the mode; the finaliser frees the handle table, the wrap scratch
// block and the active-entry index.
void vtx_init_module(void* block);
void vtx_term_module(void* block);
// The module state block; created on the first call of the process, which
// also fixes the mode.
TXModuleState* vtx_state();

// True in native-window mode (edit windows and class objects), false in
// virtual-object mode; fixed by the first call of the process.
inline bool vtx_native_mode() {
  return vtx_state()->virtual_mode == 0;
}

#endif  // VTX_H

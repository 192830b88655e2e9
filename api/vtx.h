// vtx: the module state block of the text-edit library.
#ifndef VTX_H
#define VTX_H

#include "tx_records.h"

// Initialiser and finaliser of the module state block, run by the base
// library on first use and at process exit.
void vtx_init_module(void* block);
void vtx_term_module(void* block);
// The module state block; created on the first call of the process, which
// also fixes the mode.
TXModuleState* vtx_state();

#endif  // VTX_H

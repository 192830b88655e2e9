// The module state block: its descriptor for the base library's static-block
// facility, its initialiser (which fixes the mode) and its finaliser.
#include <cstring>

#include "vtx.h"
#include "vtxc.h"

void vtx_init_module(void* block) {
  TXModuleState* s = static_cast<TXModuleState*>(block);
  std::memset(s, 0, sizeof *s);
  s->virtual_mode = static_cast<uint16_t>(nuqk_vobj_get_attr(0, NUQ_ATTR_VIRTUAL_MODE));
}

void vtx_term_module(void* block) {
  if (block == nullptr) return;
  TXModuleState* s = static_cast<TXModuleState*>(block);
  if (s->slot_table != 0) {
    nuqv_gmem_free(s->slot_table);
    s->slot_table = 0;
  }
  if (s->wrap_scratch != 0) {
    nuqv_gmem_free(s->wrap_scratch);
    s->wrap_scratch = 0;
  }
  vtxc_drop_active_index();
}

static NuqStaticDesc state_desc = {sizeof(TXModuleState), vtx_init_module, vtx_term_module,
                                   nullptr};

TXModuleState* vtx_state() {
  return static_cast<TXModuleState*>(nuqk_static_get_ptr(&state_desc));
}

void vtx_report(uint32_t win, int32_t severity, int32_t code, const char* module, int32_t line) {
  nuqv_errmsg_dispatch(win, severity, code, module, line);
}

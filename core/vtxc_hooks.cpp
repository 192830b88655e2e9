// The hooks through which the bottom layer calls the layers above it.
//
// Each hook is a routine of a higher layer, installed by that layer before it
// makes its first object (a hook reaches an object, so before then there is
// nothing for it to do); installing it again is harmless.  The hooks are
// process-wide, as the routines they name are.
#include "vtxc.h"

namespace {

TXLastUnlockHook g_last_unlock = nullptr;
TXNotifyHook g_notify = nullptr;

}  // namespace

void vtxc_set_last_unlock_hook(TXLastUnlockHook hook) {
  g_last_unlock = hook;
}

void vtxc_set_notify_hook(TXNotifyHook hook) {
  g_notify = hook;
}

void vtxc_last_unlock(int32_t id, bool discard) {
  if (g_last_unlock != nullptr) g_last_unlock(id, discard);
}

void vtxc_notify_parent(uint32_t edit_win, uint16_t code, uint16_t value) {
  if (g_notify != nullptr) g_notify(edit_win, code, value);
}

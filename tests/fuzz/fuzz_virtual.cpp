// Fuzz target: the whole library in virtual-object mode.  The host window's
// handler passes every event on to nuqv_tx_process_event.
#include <cstdio>
#include <cstdlib>

#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_set_last_failure(fuzz_run(data, size, false));
  if (!fuzz_last_failure().empty() && fuzz_abort_enabled()) {
    std::fprintf(stderr, "fuzz_virtual: %s\n", fuzz_last_failure().c_str());
    std::abort();
  }
  return 0;
}

// Fuzz target: the whole library in native-window mode.  Every edit object
// lives in a child window of its own and events reach it through the class
// objects the library attaches, so they are dispatched to the windows.
#include <cstdio>
#include <cstdlib>

#include "fuzz_driver.h"
#include "nuqs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The mode is read once, at the library's first use: set it before.
  static const bool mode_set = (nuqs_set_attr(718, 0), true);
  (void)mode_set;
  fuzz_set_last_failure(fuzz_run(data, size, true));
  if (!fuzz_last_failure().empty() && fuzz_abort_enabled()) {
    std::fprintf(stderr, "fuzz_native: %s\n", fuzz_last_failure().c_str());
    std::abort();
  }
  return 0;
}

// The benchmarks' peer when Pango is not installed: no figures.
#include "bench_peer.h"

double bench_peer_keystroke(const std::string&) {
  return -1;
}

double bench_peer_relayout(const std::vector<std::string>&) {
  return -1;
}

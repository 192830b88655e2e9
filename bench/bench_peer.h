// The benchmarks' peer: the same work done by Pango (a layout of the same
// text at the same width and face, with a repaint of the edited lines), timed
// in the same process.  Built only when pangoft2 is installed; otherwise every
// report says the peer is absent and sets no ratio.
#ifndef BENCH_PEER_H
#define BENCH_PEER_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Seconds one keystroke (type a character in the middle of `text`, then
// Backspace, as a pair halved) takes through a Pango layout of the paragraph
// plus a repaint of its edited line; < 0 without the peer.
double bench_peer_keystroke(const std::string& text);
// Seconds one layout of every paragraph takes through Pango; < 0 without it.
double bench_peer_relayout(const std::vector<std::string>& pars);

// Adds the peer's figure and the ratio peer / ours (above 1: we are ahead) to
// a benchmark's counters, `ours` in seconds.
inline void bench_peer_counters(benchmark::State& state, double peer, double ours) {
  if (peer < 0 || ours <= 0) return;
  state.counters["pango_s"] = peer;
  state.counters["pango_ratio"] = peer / ours;
}

#endif  // BENCH_PEER_H

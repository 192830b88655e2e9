// Shared pieces of the benchmarks: the host window's handler and the text
// every figure is measured on.
#ifndef BENCH_TEXT_H
#define BENCH_TEXT_H

#include <cstdint>
#include <string>

#include "jolte458.h"

inline intptr_t bench_host_handler(uint32_t win, void* event) {
  return nuqv_tx_process_event(win, event);
}

// Words of 2 to 10 lowercase letters separated by single spaces, from a fixed
// pseudo-random sequence, cut to `bytes`.
inline std::string bench_words(size_t bytes, uint32_t seed = 12345) {
  std::string out;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  while (out.size() < bytes) {
    if (!out.empty()) out += ' ';
    int len = 2 + static_cast<int>(next() % 9);
    for (int i = 0; i < len; ++i) out += static_cast<char>('a' + next() % 26);
  }
  out.resize(bytes);
  return out;
}

#endif  // BENCH_TEXT_H

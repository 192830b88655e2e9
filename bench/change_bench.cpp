// Keystroke with the change callback set: typing one character and pressing
// Backspace at the top of a 5 MB text (5,000 wrapped paragraphs of about
// 1 KB), each followed by the paint it leaves pending, as in the keystroke
// benchmarks.  Argument 0: no callback (the reference); 1: a callback that
// only counts what it is told; 2: a callback that reads each inserted text
// back, as an accessibility bridge does.  per_key is one keystroke with its
// paint; told_per_key counts the callback's calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_text.h"
#include "jolte458.h"
#include "nuqs.h"

namespace {

int g_told = 0;
bool g_read_back = false;

void on_change(uint32_t tx, uint16_t kind, int32_t off, int32_t len) {
  ++g_told;
  if (g_read_back && kind == NUQV_TX_CHANGE_INSERT) {
    char buf[64];
    nuqv_tx_get_text_range(tx, off, off + (len < 16 ? len : 16), buf, sizeof buf);
    benchmark::DoNotOptimize(buf[0]);
    benchmark::DoNotOptimize(nuqv_tx_get_char_count(tx));
  }
}

void BM_KeystrokeAtTheTopOf5MB(benchmark::State& state) {
  const size_t total = 5u << 20, par = 1024;
  const std::string text = bench_words(total);
  NuqRect wr{0, 0, 660, 620};
  uint32_t win = nuqk_win_create(1, &wr, "bench", 0, 0, 0, -1, bench_host_handler, 0);
  NuqRect r{10, 10, 650, 610};
  uint32_t tx = nuqv_tx_create(win, &r, 0x0002 /* word wrap */, bench_font(), 600, 0);
  nuqv_tx_suspend(tx);
  for (size_t at = 0; at < text.size(); at += par)
    nuqv_tx_add_par(tx, 0xFFFF, text.substr(at, par).c_str());
  nuqv_tx_resume(tx);
  nuqv_tx_set_sel(tx, 0, 0, 3, 0, 0, 3);
  nuqk_dwin_update(win);
  g_read_back = state.range(0) == 2;
  if (state.range(0) != 0 && nuqv_tx_set_change_callback(tx, on_change) != 1)
    state.SkipWithError("the callback was not set");
  bench_key(win, 'x');
  bench_key(win, 8);
  g_told = 0;
  for (auto _ : state) {
    bench_key(win, 'x');
    bench_key(win, 8);
  }
  state.counters["per_key"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["told_per_key"] =
      static_cast<double>(g_told) / (2.0 * static_cast<double>(state.iterations()));
  if (state.range(0) != 0 && g_told == 0) state.SkipWithError("nothing was told");
  nuqv_tx_set_change_callback(tx, nullptr);
  nuqv_tx_destroy(tx);
  nuqk_vobj_destroy(win);
}
BENCHMARK(BM_KeystrokeAtTheTopOf5MB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

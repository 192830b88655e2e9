// Typing with the undo history on and off: one typed character (a key event
// through the host window and the paint it leaves pending) in the middle of a
// 3,000-byte wrapped paragraph, the characters taken from the benchmark text
// so that words and spaces alternate as a user types them.  Every 2,000
// characters the paragraph is set back (outside the timing), which also ends
// the history.  With the history on, the bytes it holds per recorded typed
// character are reported as `history_bytes_per_char`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_text.h"
#include "jolte458.h"
#include "nuqs.h"
#include "vtxc.h"
#include "vtxm.h"

namespace {

constexpr int kRun = 2000;  // characters typed before the paragraph is set back

uint32_t history_bytes(uint32_t tx) {
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx));
  uint32_t n = rec != nullptr ? vtxm_undo_bytes(rec) : 0;
  vtxc_unlock_record(static_cast<int32_t>(tx));
  return n;
}

void BM_TypeWithHistory(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  const std::string text = bench_words(3000);
  const std::string typed = bench_words(kRun, 777);
  NuqRect wr{0, 0, 400, 640};
  uint32_t win = nuqk_win_create(1, &wr, "bench", 0, 0, 0, -1, bench_host_handler, 0);
  uint32_t font = nuqs_font_create_fixed(7, 1, 11, 3);
  NuqRect r{0, 0, 390, 620};
  uint32_t tx = nuqv_tx_create(win, &r, 0x0002 /* word wrap */, font, 600, 0);
  nuqv_tx_add_par(tx, 0, text.c_str());
  if (on) nuqv_tx_set_undo_limit(tx, 1u << 24);
  auto restart = [&] {
    nuqv_tx_set_par(tx, 0, text.c_str());
    nuqv_tx_set_sel(tx, 0, 20, 5, 0, 20, 5);
    nuqk_dwin_update(win);
  };
  restart();
  int i = 0;
  double bytes = 0, chars = 0;
  for (auto _ : state) {
    bench_key(win, static_cast<uint8_t>(typed[static_cast<size_t>(i)]));
    if (++i == kRun) {
      state.PauseTiming();
      bytes += history_bytes(tx);
      chars += kRun;
      i = 0;
      restart();
      state.ResumeTiming();
    }
  }
  if (on && chars > 0) state.counters["history_bytes_per_char"] = bytes / chars;
  if (on && nuqv_tx_get_undo_state(tx) == 0 && i > 0) state.SkipWithError("nothing was recorded");
  nuqv_tx_destroy(tx);
  nuqv_font_destroy(font);
  nuqk_vobj_destroy(win);
}
BENCHMARK(BM_TypeWithHistory)->ArgName("history")->Arg(0)->Arg(1)->MinTime(0.5);

}  // namespace

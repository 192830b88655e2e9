// Text layout benchmarks: one character inserted and deleted again in the
// middle of a wrapped paragraph (with its re-wraps), for paragraphs of 100,
// 3,000 and 30,000 bytes of words and of one unbroken word; and a full
// re-layout of 1 MB in 2,000 paragraphs beside a bare loop that sums the
// advances of the same bytes.  Word wrap at 600 pixels, the synthetic font.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_text.h"
#include "jolte458.h"
#include "nuqs.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

namespace {

std::string one_word(size_t bytes) {
  std::string out;
  for (size_t i = 0; i < bytes; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// A window with one edit object wrapping at 600 pixels.
struct Host {
  uint32_t win = 0, font = 0, tx = 0;
  Host() {
    NuqRect r{0, 0, 600, 800};
    win = nuqk_win_create(1, &r, "bench", 0, 0, 0, -1, bench_host_handler, 0);
    font = nuqs_font_create_fixed(7, 1, 11, 3);
    NuqRect box{10, 10, 590, 790};
    tx = nuqv_tx_create(win, &box, 0x0002, font, 600, 0);
  }
  ~Host() {
    nuqv_tx_destroy(tx);
    nuqv_font_destroy(font);
    nuqk_vobj_destroy(win);
  }
};

// Insert one character in the middle of the paragraph and delete it again.
void type_in_middle(benchmark::State& state, const std::string& text) {
  Host h;
  nuqv_tx_add_par(h.tx, 0, text.c_str());
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(h.tx));
  uint16_t mid = static_cast<uint16_t>(rec->pars[0].line_count / 2);
  for (auto _ : state) {
    TXPosition at{0, mid, 3, 0};
    vtxm_insert_chars(rec, "x", 1, &at, rec->pars[0].block);
    vtxm_delete_chars(rec, 0, at.line, at.col - 1u, at.line, at.col);
  }
  state.counters["lines"] = rec->pars[0].line_count;
  vtxc_unlock_record(static_cast<int32_t>(h.tx));
  vtxv_end_drawing();
}

void BM_TypeInWords(benchmark::State& state) {
  type_in_middle(state, bench_words(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_TypeInWords)->Arg(100)->Arg(3000)->Arg(30000);

void BM_TypeInOneWord(benchmark::State& state) {
  type_in_middle(state, one_word(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_TypeInOneWord)->Arg(100)->Arg(3000)->Arg(30000);

constexpr int kPars = 2000;
constexpr size_t kParBytes = 500;  // 1 MB in all

void BM_RelayoutOneMegabyte(benchmark::State& state) {
  Host h;
  for (int i = 0; i < kPars; ++i)
    nuqv_tx_add_par(h.tx, 0xFFFF, bench_words(kParBytes, static_cast<uint32_t>(i + 1)).c_str());
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(h.tx));
  for (auto _ : state) vtxm_relayout(rec, 0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPars * kParBytes);
  vtxc_unlock_record(static_cast<int32_t>(h.tx));
  vtxv_end_drawing();
}
BENCHMARK(BM_RelayoutOneMegabyte)->Unit(benchmark::kMillisecond);

// The yardstick of the re-layout: one advance lookup per character of the
// same 1 MB, nothing else.
void BM_SumAdvancesOneMegabyte(benchmark::State& state) {
  Host h;
  std::string all;
  for (int i = 0; i < kPars; ++i) all += bench_words(kParBytes, static_cast<uint32_t>(i + 1));
  uint32_t win = h.win;
  nuqv_dwin_set_font(win, h.font);
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < all.size(); ++i) sum += nuqk_dwin_get_text_width(win, all.data() + i, 1);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPars * kParBytes);
}
BENCHMARK(BM_SumAdvancesOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

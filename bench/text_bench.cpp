// Text layout, memory and object benchmarks: one character inserted and
// deleted again in the middle of a wrapped paragraph (with its re-wraps), for
// paragraphs of 100, 3,000 and 30,000 bytes of words and of one unbroken word;
// a full re-layout of 1 MB in 2,000 paragraphs beside a bare loop that sums
// the advances of the same bytes (and beside Pango where it is built); the
// memory a 20 MB document costs per byte of its text; and 10,000 objects made
// and destroyed in one window.  Word wrap at 600 pixels.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_peer.h"
#include "bench_text.h"
#include "jolte458.h"
#include "nuqs.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

namespace {

// A window with one edit object wrapping at 600 pixels.
struct Host {
  uint32_t win = 0, tx = 0;
  Host() {
    NuqRect r{0, 0, 800, 620};
    win = nuqk_win_create(1, &r, "bench", 0, 0, 0, -1, bench_host_handler, 0);
    NuqRect box{10, 10, 790, 610};
    tx = nuqv_tx_create(win, &box, 0x0002, bench_font(), 600, 0);
  }
  ~Host() {
    nuqv_tx_destroy(tx);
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
  type_in_middle(state, bench_one_word(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_TypeInOneWord)->Arg(100)->Arg(3000)->Arg(30000);

constexpr int kPars = 2000;
constexpr size_t kParBytes = 500;  // 1 MB in all

// 0: Latin words, 1: Hindi, 2: Japanese.
std::vector<std::string> megabyte_pars(int script = 0) {
  std::vector<std::string> pars;
  for (int i = 0; i < kPars; ++i) {
    uint32_t seed = static_cast<uint32_t>(i + 1);
    pars.push_back(script == 1   ? bench_hindi(kParBytes, seed)
                   : script == 2 ? bench_japanese(kParBytes, seed)
                                 : bench_words(kParBytes, seed));
  }
  return pars;
}

void relayout(benchmark::State& state, int script) {
  Host h;
  std::vector<std::string> pars = megabyte_pars(script);
  double bytes = 0;
  for (const std::string& p : pars) bytes += static_cast<double>(p.size());
  for (const std::string& p : pars) nuqv_tx_add_par(h.tx, 0xFFFF, p.c_str());
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(h.tx));
  uint64_t measured = nuqs_measured_chars();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) vtxm_relayout(rec, 0);
  double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(state.iterations());
  // Characters the wrap measured per byte of text: about one is the aim.
  state.counters["measured_per_byte"] = static_cast<double>(nuqs_measured_chars() - measured) /
                                        (static_cast<double>(state.iterations()) * bytes);
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * bytes));
  vtxc_unlock_record(static_cast<int32_t>(h.tx));
  vtxv_end_drawing();
  bench_peer_counters(state, bench_peer_relayout(pars), ours);
}

void BM_RelayoutOneMegabyte(benchmark::State& state) {
  relayout(state, 0);
}
BENCHMARK(BM_RelayoutOneMegabyte)->Unit(benchmark::kMillisecond);

// The same for about 1 MB of Hindi (shaped) and of Japanese (fallback face).
void BM_RelayoutOneMegabyteHindi(benchmark::State& state) {
  relayout(state, 1);
}
BENCHMARK(BM_RelayoutOneMegabyteHindi)->Unit(benchmark::kMillisecond);

void BM_RelayoutOneMegabyteJapanese(benchmark::State& state) {
  relayout(state, 2);
}
BENCHMARK(BM_RelayoutOneMegabyteJapanese)->Unit(benchmark::kMillisecond);

// The yardstick of the re-layout: one advance lookup per character of the
// same 1 MB, nothing else, from a table of the font's advances.
void BM_SumAdvancesOneMegabyte(benchmark::State& state) {
  Host h;
  std::string all;
  for (const std::string& p : megabyte_pars()) all += p;
  nuqv_dwin_set_font(h.win, bench_font());
  int32_t table[256];
  for (int c = 0; c < 256; ++c) {
    char ch[2] = {static_cast<char>(c), 0};
    table[c] = c < 0x80 ? nuqk_dwin_get_text_width(h.win, ch, 1) : 0;
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (unsigned char c : all) sum += table[c];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPars * kParBytes);
}
BENCHMARK(BM_SumAdvancesOneMegabyte)->Unit(benchmark::kMillisecond);

// Memory a 20 MB document of 500-byte paragraphs costs per byte of its text:
// bytes_per_byte counts the movable blocks the object holds (text space,
// line-start tables, paragraph array) with the stand-in's bookkeeping for
// them; heap_per_byte is everything the heap allocator handed out meanwhile,
// its own per-allocation overhead included.  The window's surface is made
// beforehand and does not count.
void BM_MemoryPerByte(benchmark::State& state) {
  constexpr int kDocPars = 40000;
  constexpr double kText = static_cast<double>(kDocPars) * kParBytes;
  double per_byte = 0, heap_per_byte = 0;
  for (auto _ : state) {
    Host h;
    nuqk_dwin_update(h.win);
    nuqs_draw_log_clear(h.win);
    struct mallinfo2 m0 = mallinfo2();
    uint64_t g0 = nuqs_gmem_bytes();
    for (int i = 0; i < kDocPars; ++i)
      nuqv_tx_add_par(h.tx, 0xFFFF, bench_words(kParBytes, static_cast<uint32_t>(i + 1)).c_str());
    nuqs_draw_log_clear(h.win);
    struct mallinfo2 m1 = mallinfo2();
    per_byte = static_cast<double>(nuqs_gmem_bytes() - g0) / kText;
    heap_per_byte = (static_cast<double>(m1.uordblks + m1.hblkhd) -
                     static_cast<double>(m0.uordblks + m0.hblkhd)) /
                    kText;
    if (nuqv_tx_get_num_pars(h.tx) != kDocPars) state.SkipWithError("paragraphs were lost");
  }
  state.counters["bytes_per_byte"] = per_byte;
  state.counters["heap_per_byte"] = heap_per_byte;
}
BENCHMARK(BM_MemoryPerByte)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 objects made in one window, then destroyed, first to last.
void BM_TenThousandObjects(benchmark::State& state) {
  constexpr int kObjects = 10000;
  NuqRect r{0, 0, 400, 400};
  uint32_t win = nuqk_win_create(1, &r, "bench", 0, 0, 0, -1, bench_host_handler, 0);
  std::vector<uint32_t> objs(kObjects);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      NuqRect box{static_cast<int16_t>(i % 300), 0, static_cast<int16_t>(i % 300 + 20), 100};
      objs[static_cast<size_t>(i)] = nuqv_tx_create(win, &box, 0, bench_font(), 0, 0);
    }
    for (uint32_t tx : objs) nuqv_tx_destroy(tx);
    nuqs_draw_log_clear(win);
  }
  if (nuqs_error_count() != 0) state.SkipWithError("an object failed");
  nuqk_vobj_destroy(win);
}
BENCHMARK(BM_TenThousandObjects)->Unit(benchmark::kMillisecond)->Iterations(1);

// Finding an object by its window and control id, alone in its window, with
// none (argument 0) or 10,000 other objects alive in another window.
void BM_FindByControlId(benchmark::State& state) {
  NuqRect r{0, 0, 100, 100};
  uint32_t others = nuqk_win_create(1, &r, "others", 0, 0, 0, -1, bench_host_handler, 0);
  uint32_t mine = nuqk_win_create(1, &r, "mine", 0, 0, 0, -1, bench_host_handler, 0);
  std::vector<uint32_t> objs;
  for (int64_t i = 0; i < state.range(0); ++i)
    objs.push_back(nuqv_tx_create(others, &r, 0, bench_font(), 0, 0));
  uint32_t tx = nuqv_tx_create(mine, &r, 0, bench_font(), 0, 0);
  int32_t cid = nuqv_tx_get_cid(tx);
  for (auto _ : state) benchmark::DoNotOptimize(nuqv_tx_get_tx(mine, cid));
  if (nuqv_tx_get_tx(mine, cid) != tx) state.SkipWithError("the object was not found");
  nuqv_tx_destroy(tx);
  for (uint32_t o : objs) nuqv_tx_destroy(o);
  nuqk_vobj_destroy(mine);
  nuqk_vobj_destroy(others);
}
BENCHMARK(BM_FindByControlId)->Arg(0)->Arg(10000);

}  // namespace

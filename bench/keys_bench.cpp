// Keystroke benchmarks: typing one character and pressing Backspace in the
// middle of one long wrapped paragraph, delivered as character events through
// the host window as a host would, each followed by the paint it leaves
// pending.  Each iteration is the pair, so the paragraph is the same at the
// start of every iteration; per_key is the time of one keystroke with its
// paint.  ops_per_key and chars_per_key count the drawing operations and the
// characters painted per keystroke.  Where the Pango peer is built, the same
// edit runs through a Pango layout with a repaint of the edited lines, and
// pango_ratio is its time over ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_peer.h"
#include "bench_text.h"
#include "jolte458.h"
#include "nuqs.h"

namespace {

// One object wrapping at 600 pixels holding `text` as its only paragraph, with
// the insertion point in the middle of its middle line, everything painted.
struct Setup {
  uint32_t win = 0, tx = 0;
  Setup(const std::string& text, bool mid_view) {
    NuqRect wr{0, 0, 660, 620};
    win = nuqk_win_create(1, &wr, "bench", 0, 0, 0, -1, bench_host_handler, 0);
    NuqRect r{10, 10, 650, 610};
    tx = nuqv_tx_create(win, &r, 0x0002 /* word wrap */, bench_font(), 600, 0);
    nuqv_tx_add_par(tx, 0, text.c_str());
    uint16_t line = static_cast<uint16_t>(nuqv_tx_get_num_par_lines(tx, 0) / 2);
    uint16_t col = static_cast<uint16_t>(nuqv_tx_get_num_chars(tx, 0, line) / 2);
    nuqv_tx_set_sel(tx, 0, line, col, 0, line, col);
    nuqk_dwin_update(win);
    // A first pair brings the insertion point into view (its line at the
    // bottom of the view); with mid_view that line is then brought to the
    // middle of the view, so that the lines below it show.
    bench_key(win, 'x');
    bench_key(win, 8);
    if (!mid_view) return;
    uint16_t top = 0;
    nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
    int32_t want = line > 20 ? line - 20 : 0;
    nuqv_tx_scroll_vert(tx, static_cast<int32_t>(top) - want);
    nuqk_dwin_update(win);
  }
  ~Setup() {
    nuqv_tx_destroy(tx);
    nuqk_vobj_destroy(win);
  }
};

void run(benchmark::State& state, const std::string& text, bool mid_view = true) {
  Setup s(text, mid_view);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bench_key(s.win, 'x');
    bench_key(s.win, 8);
  }
  double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                (2.0 * static_cast<double>(state.iterations()));
  if (nuqv_tx_get_num_pars(s.tx) != 1) state.SkipWithError("the paragraph was not kept whole");
  state.counters["per_key"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // What one pair draws, counted apart from the timed loop.
  nuqs_draw_log_clear(s.win);
  bench_key(s.win, 'x');
  bench_key(s.win, 8);
  int ops = nuqs_draw_log_count(s.win), chars = 0;
  for (int i = 0; i < ops; ++i) {
    NuqsDrawOp op;
    if (nuqs_draw_log_get(s.win, i, &op) && op.op == NUQS_OP_TEXT) chars += op.n;
  }
  state.counters["ops_per_key"] = ops / 2.0;
  state.counters["chars_per_key"] = chars / 2.0;
  bench_peer_counters(state, bench_peer_keystroke(text), ours);
}

void BM_Keystroke(benchmark::State& state) {
  run(state, bench_words(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_Keystroke)->Arg(100)->Arg(3000)->Arg(30000);

// The same keystroke in 3 KB of Hindi (shaped, from the Devanagari fallback
// face) and of Japanese (from the CJK fallback face).
void BM_KeystrokeHindi(benchmark::State& state) {
  run(state, bench_hindi(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_KeystrokeHindi)->Arg(3000);

void BM_KeystrokeJapanese(benchmark::State& state) {
  run(state, bench_japanese(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_KeystrokeJapanese)->Arg(3000);

// The 100-byte keystroke with 10,000 other objects alive in another window:
// it should cost what it costs alone.
void BM_KeystrokeAmongTenThousandObjects(benchmark::State& state) {
  NuqRect r{0, 0, 100, 100};
  uint32_t other = nuqk_win_create(1, &r, "others", 0, 0, 0, -1, bench_host_handler, 0);
  std::vector<uint32_t> objs;
  for (int i = 0; i < 10000; ++i) objs.push_back(nuqv_tx_create(other, &r, 0, bench_font(), 0, 0));
  run(state, bench_words(100));
  for (uint32_t tx : objs) nuqv_tx_destroy(tx);
  nuqk_vobj_destroy(other);
}
BENCHMARK(BM_KeystrokeAmongTenThousandObjects);

// One word with no space at all, broken into lines by force.
void BM_KeystrokeOneWord(benchmark::State& state) {
  run(state, bench_one_word(static_cast<size_t>(state.range(0))), state.range(1) != 0);
}
// Second argument 1: the edited line in the middle of the view, every line
// below it re-broken and repainted; 0: at the bottom of the view.
BENCHMARK(BM_KeystrokeOneWord)->Args({3000, 1})->Args({30000, 1})->Args({30000, 0});

}  // namespace

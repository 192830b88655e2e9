// Keystroke benchmarks: typing one character and pressing Backspace in the
// middle of one long wrapped paragraph, delivered as character events through
// the host window as a host would.  Each iteration is the pair, so the
// paragraph is the same at the start of every iteration.  Compare the 3,000-
// and 30,000-byte figures: a keystroke should grow with the paragraph only by
// the byte move.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_text.h"
#include "jolte458.h"
#include "nuqs.h"

namespace {

void key(uint32_t win, uint16_t code) {
  NuqCharEvent ev{};
  ev.type = 10;
  ev.code = code;
  nuqv_tx_process_event(win, &ev);
}

// One object wrapping at 600 pixels holding `text` as its only paragraph, with
// the insertion point in the middle of its middle line.
struct Setup {
  uint32_t win = 0, font = 0, tx = 0;
  explicit Setup(const std::string& text) {
    NuqRect wr{0, 0, 400, 640};
    win = nuqk_win_create(1, &wr, "bench", 0, 0, 0, -1, bench_host_handler, 0);
    font = nuqs_font_create_fixed(7, 1, 11, 3);
    NuqRect r{0, 0, 390, 620};
    tx = nuqv_tx_create(win, &r, 0x0002 /* word wrap */, font, 600, 0);
    nuqv_tx_add_par(tx, 0, text.c_str());
    uint16_t line = static_cast<uint16_t>(nuqv_tx_get_num_par_lines(tx, 0) / 2);
    uint16_t col = static_cast<uint16_t>(nuqv_tx_get_num_chars(tx, 0, line) / 2);
    nuqv_tx_set_sel(tx, 0, line, col, 0, line, col);
  }
  ~Setup() {
    nuqv_tx_destroy(tx);
    nuqv_font_destroy(font);
    nuqk_vobj_destroy(win);
  }
};

void run(benchmark::State& state, const std::string& text) {
  Setup s(text);
  for (auto _ : state) {
    key(s.win, 'x');
    key(s.win, 8);
  }
  if (nuqv_tx_get_num_pars(s.tx) != 1) state.SkipWithError("the paragraph was not kept whole");
}

void BM_TypeAndBackspace(benchmark::State& state) {
  run(state, bench_words(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_TypeAndBackspace)->Arg(3000)->Arg(30000);

// One word with no space at all, broken into lines by force.
void BM_TypeAndBackspaceOneWord(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += static_cast<char>('a' + i % 26);
  run(state, text);
}
BENCHMARK(BM_TypeAndBackspaceOneWord)->Arg(3000)->Arg(30000);

}  // namespace

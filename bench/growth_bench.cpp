// How costs grow with the amount of text handled in one go: a paste of many
// short lines into a single-paragraph object that scrolls horizontally and
// does not wrap (every line joins the one paragraph), with and without a
// character limit, and paragraphs appended one by one with nuqv_tx_add_par.
// Each should cost about the same per line however many there are: per_line
// and per_par say what one costs, and the ratio of two figures a factor f
// apart in size should stay near f.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_text.h"
#include "jolte458.h"
#include "nuqs.h"

namespace {

struct Window {
  uint32_t win = 0;
  Window() {
    NuqRect r{0, 0, 400, 620};
    win = nuqk_win_create(1, &r, "bench", 0, 0, 0, -1, bench_host_handler, 0);
    nuqk_scr_set_focus_vobj(win);  // edit-menu commands go to the focused window
  }
  ~Window() { nuqk_vobj_destroy(win); }
};

// `lines` lines of 5 letters, each ended by "\r\n": 5 bytes of text a line
// once the line ends are dropped, so 5,400 lines still fit one paragraph.
// With `greek`, the letters are Greek ones of 2 bytes each (10 bytes a line),
// text that the window may shape, so its widths are not simply added up.
std::string short_lines(int64_t lines, bool greek = false) {
  std::string s;
  for (int64_t i = 0; i < lines; ++i) {
    for (int k = 0; k < 5; ++k) {
      const int c = static_cast<int>((i + k) % 24);
      if (greek) {
        const int cp = 0x3B1 + c;  // U+03B1 .. U+03C8
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        s += static_cast<char>('a' + c);
      }
    }
    s += "\r\n";
  }
  return s;
}

// The paste of state.range(0) lines, into an object with the character
// limit `limit` (0: none).
void paste_lines(benchmark::State& state, uint16_t limit, bool greek = false) {
  Window w;
  const std::string clip = short_lines(state.range(0), greek);
  const uint16_t attrs = NUQV_TX_SINGLE_PAR | NUQV_TX_HSCROLL;
  NuqRect box{10, 10, 390, 610};
  for (auto _ : state) {
    state.PauseTiming();
    uint32_t tx = nuqv_tx_create(w.win, &box, attrs, bench_font(), 0, limit);
    nuqv_tx_add_par(tx, 0, "");
    nuqs_clipboard_set(clip.data(), static_cast<int32_t>(clip.size()));
    NuqMenuEvent paste{};
    paste.type = NUQ_EV_MENU;
    paste.tag = NUQV_TX_MENU_PASTE;
    state.ResumeTiming();
    nuqv_tx_process_event(w.win, &paste);
    nuqk_dwin_update(w.win);
    state.PauseTiming();
    const bool whole =
        nuqv_tx_get_num_pars(tx) == 1 && nuqv_tx_get_num_chars(tx, 0, 0) == state.range(0) * 5;
    nuqv_tx_destroy(tx);
    nuqs_draw_log_clear(w.win);
    if (!whole) {
      state.SkipWithError("the paste was not whole");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_PasteLinesIntoOneParagraph(benchmark::State& state) {
  paste_lines(state, 0);
}
BENCHMARK(BM_PasteLinesIntoOneParagraph)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(5400)
    ->Unit(benchmark::kMillisecond);

// The same under a character limit the paste does not reach, which every
// piece is checked against.
void BM_PasteLinesIntoOneLimitedParagraph(benchmark::State& state) {
  paste_lines(state, 60000);
}
BENCHMARK(BM_PasteLinesIntoOneLimitedParagraph)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(5400)
    ->Unit(benchmark::kMillisecond);

// The same with Greek letters: the end of each line is measured once the
// paste is whole, not from the line's start after every line.
void BM_PasteGreekLinesIntoOneParagraph(benchmark::State& state) {
  paste_lines(state, 0, true);
}
BENCHMARK(BM_PasteGreekLinesIntoOneParagraph)
    ->Arg(750)
    ->Arg(1500)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);

void BM_AddParAppends(benchmark::State& state) {
  Window w;
  NuqRect box{10, 10, 390, 610};
  for (auto _ : state) {
    state.PauseTiming();
    uint32_t tx = nuqv_tx_create(w.win, &box, NUQV_TX_WORD_WRAP, bench_font(), 0, 0);
    state.ResumeTiming();
    for (int64_t i = 0; i < state.range(0); ++i) nuqv_tx_add_par(tx, 0xFFFF, "abc def");
    state.PauseTiming();
    const bool whole = nuqv_tx_get_num_pars(tx) == state.range(0);
    nuqv_tx_destroy(tx);
    nuqs_draw_log_clear(w.win);
    if (!whole) {
      state.SkipWithError("paragraphs were lost");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["per_par"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddParAppends)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65534)
    ->Unit(benchmark::kMillisecond);

}  // namespace

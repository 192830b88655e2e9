// Unicode text rules benchmarks: the full re-layout of 1 MB in 2,000
// paragraphs and a keystroke pair (a character and Backspace) in the middle
// of a 3 KB paragraph, each with every rule off (arg 0) and on (arg 1), for
// Latin words, Japanese and Hindi.  Word wrap at 600 pixels.  The figures to
// compare are the on/off pairs of one script; with the rules on, Pango's
// figure for the same work (it applies the same rules) is set beside ours.
// Last, the wrap of one long paragraph with few break opportunities at a
// narrow width, whose figures must grow with its length and no faster.
#include <benchmark/benchmark.h>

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

constexpr uint16_t kAllRules = NUQV_TX_RULE_CLUSTERS | NUQV_TX_RULE_WORDS | NUQV_TX_RULE_LINES;

// Text of `bytes` bytes (cut at a character boundary) in script k: 0 Latin
// words, 1 Japanese (kana and kanji with an ideographic full stop now and
// then, no spaces), 2 Hindi words (consonants with vowel signs and viramas).
std::string script_text(int k, size_t bytes, uint32_t seed = 12345) {
  if (k == 0) return bench_words(bytes, seed);
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::string out;
  char buf[4];
  auto put = [&](uint16_t wc) {
    out.append(buf, static_cast<size_t>(nuqk_str_convert_wc_to_mb(buf, wc)));
  };
  while (out.size() < bytes) {
    if (k == 1) {
      uint32_t r = next() % 24;
      if (r == 0)
        put(0x3002);
      else if (r < 12)
        put(static_cast<uint16_t>(0x3042 + next() % 80));  // hiragana
      else
        put(static_cast<uint16_t>(0x4E00 + next() % 2000));  // kanji
    } else {
      int syll = 1 + static_cast<int>(next() % 4);
      for (int i = 0; i < syll; ++i) {
        put(static_cast<uint16_t>(0x0915 + next() % 32));  // consonant
        uint32_t r = next() % 4;
        if (r == 0) put(static_cast<uint16_t>(0x093E + next() % 8));  // vowel sign
        if (r == 1) put(0x094D);                                      // virama
      }
      put(' ');
    }
  }
  while (out.size() > bytes) {
    size_t cut = out.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

struct Host {
  uint32_t win = 0, tx = 0;
  explicit Host(uint16_t rules) {
    NuqRect r{0, 0, 660, 620};
    win = nuqk_win_create(1, &r, "bench", 0, 0, 0, -1, bench_host_handler, 0);
    NuqRect box{10, 10, 650, 610};
    tx = nuqv_tx_create(win, &box, 0x0002, bench_font(), 600, 0);
    if (rules != 0 && nuqv_tx_set_text_rules(tx, rules) != rules) tx = 0;
  }
  ~Host() {
    if (tx != 0) nuqv_tx_destroy(tx);
    nuqk_vobj_destroy(win);
  }
};

void BM_RulesRelayoutOneMegabyte(benchmark::State& state) {
  const int script = static_cast<int>(state.range(0));
  Host h(state.range(1) ? kAllRules : 0);
  if (h.tx == 0) {
    state.SkipWithError("the text rules are not available (no ICU)");
    return;
  }
  std::vector<std::string> pars;
  for (int i = 0; i < 2000; ++i)
    pars.push_back(script_text(script, 500, static_cast<uint32_t>(i + 1)));
  for (const std::string& p : pars) nuqv_tx_add_par(h.tx, 0xFFFF, p.c_str());
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(h.tx));
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) vtxm_relayout(rec, 0);
  const double ours =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["lines"] = rec->num_lines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2000 * 500);
  vtxc_unlock_record(static_cast<int32_t>(h.tx));
  vtxv_end_drawing();
  if (state.range(1)) bench_peer_counters(state, bench_peer_relayout(pars), ours);
}
BENCHMARK(BM_RulesRelayoutOneMegabyte)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"script", "rules"})
    ->Unit(benchmark::kMillisecond);

void BM_RulesKeystroke(benchmark::State& state) {
  const int script = static_cast<int>(state.range(0));
  Host h(state.range(1) ? kAllRules : 0);
  if (h.tx == 0) {
    state.SkipWithError("the text rules are not available (no ICU)");
    return;
  }
  const std::string text = script_text(script, 3000);
  nuqv_tx_add_par(h.tx, 0, text.c_str());
  uint16_t line = static_cast<uint16_t>(nuqv_tx_get_num_par_lines(h.tx, 0) / 2);
  uint16_t col = static_cast<uint16_t>(nuqv_tx_get_num_chars(h.tx, 0, line) / 2);
  nuqv_tx_set_sel(h.tx, 0, line, col, 0, line, col);
  nuqk_dwin_update(h.win);
  bench_key(h.win, 'x');
  bench_key(h.win, 8);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bench_key(h.win, 'x');
    bench_key(h.win, 8);
  }
  const double ours =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      (2.0 * static_cast<double>(state.iterations()));
  state.counters["per_key"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (state.range(1)) bench_peer_counters(state, bench_peer_keystroke(text), ours);
}
BENCHMARK(BM_RulesKeystroke)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"script", "rules"});

// One long paragraph with few line-break opportunities, wrapped with every
// rule on at a width of a few characters: a run of ASCII letters (arg 0),
// Japanese without spaces (1), Thai without spaces (2) and a run of Cyrillic
// letters (3), of 8,000 and 32,000 bytes.  Every line of such a wrap asks
// the rules about a stretch of text that its neighbours asked about too; the
// wrap stays linear in the paragraph's length when that work is shared, so
// the 32,000-byte figure should be about four times the 8,000-byte one.
std::string sparse_text(int k, size_t bytes) {
  std::string out;
  char buf[4];
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  while (out.size() < bytes) {
    if (k == 0) {
      out += static_cast<char>('a' + next() % 26);
      continue;
    }
    uint16_t wc = k == 1   ? static_cast<uint16_t>(0x4E00 + next() % 2000)
                  : k == 2 ? static_cast<uint16_t>(0x0E01 + next() % 46)
                           : static_cast<uint16_t>(0x0430 + next() % 32);
    out.append(buf, static_cast<size_t>(nuqk_str_convert_wc_to_mb(buf, wc)));
  }
  while (out.size() > bytes) {
    size_t cut = out.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

void BM_RulesLongParagraph(benchmark::State& state) {
  Host h(kAllRules);
  if (h.tx == 0) {
    state.SkipWithError("the text rules are not available (no ICU)");
    return;
  }
  nuqv_tx_set_margin(h.tx, 60);
  const std::string text =
      sparse_text(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  nuqv_tx_add_par(h.tx, 0, text.c_str());
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(h.tx));
  for (auto _ : state) vtxm_relayout(rec, 0);
  state.counters["lines"] = rec->num_lines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
  vtxc_unlock_record(static_cast<int32_t>(h.tx));
  vtxv_end_drawing();
}
BENCHMARK(BM_RulesLongParagraph)
    ->ArgsProduct({{0, 1, 2, 3}, {8000, 32000}})
    ->ArgNames({"script", "bytes"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

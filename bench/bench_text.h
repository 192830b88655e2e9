// Shared pieces of the benchmarks: the host window's handler, the text every
// figure is measured on, and the font every figure is measured with (DejaVu
// Sans at 13 px through the stand-in's FreeType font where the machine has
// both, the synthetic 7-pixel font otherwise; the output's context says which).
#ifndef BENCH_TEXT_H
#define BENCH_TEXT_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "jolte458.h"
#include "nuqs.h"

inline intptr_t bench_host_handler(uint32_t win, void* event) {
  return nuqv_tx_process_event(win, event);
}

// A keystroke as a user makes it: the character event as the host delivers
// it, then the paint it left pending.
inline void bench_key(uint32_t win, uint16_t code) {
  NuqCharEvent ev{};
  ev.type = 10;
  ev.code = code;
  nuqv_tx_process_event(win, &ev);
  nuqk_dwin_update(win);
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

// Words of 2 to 5 syllables of the script separated by single spaces, from
// the same pseudo-random sequence, cut to at most `bytes` at a character
// boundary.  Hindi syllables include conjuncts and vowel signs (shaped);
// Japanese is kanji and kana in words, as the Latin text is (the module
// breaks lines at spaces only).
inline std::string bench_script_words(const char* const* syllables, size_t count, size_t bytes,
                                      uint32_t seed = 12345) {
  std::string out;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (;;) {
    std::string word;
    int len = 2 + static_cast<int>(next() % 4);
    for (int i = 0; i < len; ++i) word += syllables[next() % count];
    if (out.size() + 1 + word.size() > bytes) break;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

inline std::string bench_hindi(size_t bytes, uint32_t seed = 12345) {
  static const char* const kSyl[] = {"न",  "म",   "स्ते", "दु",  "नि", "या", "क्ष", "त्रि",
                                     "हि", "न्दी", "प्र", "का", "श",  "भा", "ष",  "र",
                                     "की", "में",   "है",  "औ",  "लो", "ग",  "ज",  "ध्य"};
  return bench_script_words(kSyl, sizeof kSyl / sizeof kSyl[0], bytes, seed);
}

inline std::string bench_japanese(size_t bytes, uint32_t seed = 12345) {
  static const char* const kSyl[] = {"日", "本", "語", "の", "テ", "キ", "ス", "ト", "を", "編",
                                     "集", "し", "ま", "す", "漢", "字", "と", "か", "な", "文",
                                     "書", "読", "む", "人", "時", "間", "が", "で", "は", "に"};
  return bench_script_words(kSyl, sizeof kSyl / sizeof kSyl[0], bytes, seed);
}

// One unbroken word of `bytes` letters a..z.
inline std::string bench_one_word(size_t bytes) {
  std::string out;
  for (size_t i = 0; i < bytes; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// The face found at configure time (DejaVu Sans unless configured otherwise).
constexpr const char* kBenchFacePath = JOLTE_FONT_FILE;
constexpr int16_t kBenchFaceSize = 13;

struct BenchFont {
  uint32_t handle;
  bool real;  // the DejaVu face, not the synthetic stand-in for it
};

// The font of every figure, made once and kept for the process.  Objects and
// windows take copies of it.
inline const BenchFont& bench_font_info() {
  static const BenchFont font = [] {
    uint32_t f = nuqs_font_load(kBenchFacePath, kBenchFaceSize);
    benchmark::AddCustomContext(
        "font", f != 0 ? std::string(kBenchFacePath) + " at 13 px through FreeType"
                       : std::string("synthetic, advance 7 (no FreeType or no face)"));
    return f != 0 ? BenchFont{f, true} : BenchFont{nuqs_font_create_fixed(7, 1, 11, 3), false};
  }();
  return font;
}

inline uint32_t bench_font() {
  return bench_font_info().handle;
}

// Says which font the figures use before the first one runs.
inline const bool bench_font_announced = (bench_font(), true);

#endif  // BENCH_TEXT_H

// The accessibility bridge's copy of the text: random insertions and
// deletions at character offsets, near each other and far apart, with
// multibyte characters and invalid bytes, against a plain copy edited by
// walking from its start.  (The pieces never join a character across an
// edit: the library re-tells such a join as a replacement.)
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text_shadow.h"

namespace {

// Bytes of the first n characters of s from byte `from`, walking.
size_t walk(const std::string& s, size_t from, size_t n) {
  size_t i = from;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t want = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t j = 1;
    while (j < want && i + j < s.size() && (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80)
      ++j;
    i += j;
  }
  return i;
}

TEST(TextShadow, EditsAnywhereKeepTheTextAndGiveTheRemovedBytes) {
  static const char* const pieces[] = {"a",    " ",  "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                       "\xFF", "\n", "word "};
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::string plain = "h\xC3\xA9llo\nw\xC3\xB6rld";
    TextShadow shadow;
    shadow.reset(plain);
    size_t chars = 0;
    for (size_t i = 0; i < plain.size(); i = walk(plain, i, 1)) ++chars;
    ASSERT_EQ(shadow.chars(), chars);
    size_t near = 0;
    for (int step = 0; step < 3000; ++step) {
      SCOPED_TRACE(step);
      // Mostly near the last edit, as typing goes; now and then anywhere.
      size_t off = rng() % 8 == 0 ? rng() % (chars + 2) : near + rng() % 3;
      if (off > 0 && rng() % 2) off -= 1;
      if (rng() % 3 != 0) {
        std::string ins = pieces[rng() % 8];
        if (rng() % 5 == 0) ins += pieces[rng() % 8];
        plain.insert(walk(plain, 0, off), ins);
        shadow.insert(off, ins.data(), ins.size());
      } else {
        const size_t len = 1 + rng() % 4;
        const size_t a = walk(plain, 0, off), b = walk(plain, a, len);
        const std::string gone = plain.substr(a, b - a);
        plain.erase(a, b - a);
        EXPECT_EQ(shadow.erase(off, len), gone);
      }
      ASSERT_EQ(shadow.text(), plain);
      chars = 0;
      for (size_t i = 0; i < plain.size(); i = walk(plain, i, 1)) ++chars;
      ASSERT_EQ(shadow.chars(), chars);
      near = off;
    }
  }
}

// Jumps across a long text whose ASCII runs are moved across the gap in
// blocks of 32 bytes: runs of every length around that step, with
// multibyte characters and invalid bytes between them, so that a block
// never swallows a byte of a longer character.
TEST(TextShadow, FarJumpsOverLongRunsKeepTheText) {
  static const char* const odd[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF", "\n"};
  std::mt19937 rng(7);
  std::string plain;
  for (int run = 0; run < 200; ++run) {
    plain.append(rng() % 80, static_cast<char>('a' + rng() % 26));
    plain += odd[rng() % 5];
  }
  TextShadow shadow;
  shadow.reset(plain);
  size_t chars = 0;
  for (size_t i = 0; i < plain.size(); i = walk(plain, i, 1)) ++chars;
  ASSERT_EQ(shadow.chars(), chars);
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const size_t off = rng() % (chars + 1);
    if (step % 2 == 0) {
      const std::string ins = step % 4 == 0 ? "xy" : odd[rng() % 5];
      plain.insert(walk(plain, 0, off), ins);
      shadow.insert(off, ins.data(), ins.size());
    } else {
      const size_t len = 1 + rng() % 3;
      const size_t a = walk(plain, 0, off), b = walk(plain, a, len);
      EXPECT_EQ(shadow.erase(off, len), plain.substr(a, b - a));
      plain.erase(a, b - a);
    }
    ASSERT_EQ(shadow.text(), plain);
    chars = 0;
    for (size_t i = 0; i < plain.size(); i = walk(plain, i, 1)) ++chars;
    ASSERT_EQ(shadow.chars(), chars);
  }
}

}  // namespace

// Input decoding of the fuzz driver: the argument generators that turn the
// next bytes of the input into handles (live, stale, invented), windows,
// fonts, rectangles, indexes, texts and key codes.  Every byte string decodes
// to something, so every input is valid.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_run.h"
#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"

namespace fuzz {

uint32_t Run::pick_handle() {
  uint8_t b = in_.u8();
  std::vector<int32_t> ids = fuzz_live_ids();
  if (b < 0xC0) return ids.empty() ? 0 : handle_of(ids[b % ids.size()]);
  if (b < 0xE0) return dead_handles_.empty() ? 0 : dead_handles_[b % dead_handles_.size()];
  if (b < 0xF0) return 0;
  if (b < 0xF8) return wins_.empty() ? 0 : wins_[b % wins_.size()];
  return in_.u32();
}

uint32_t Run::pick_win() {
  uint8_t b = in_.u8();
  switch (b % 8) {
    case 6:
      return dead_wins_.empty() ? 0 : dead_wins_[b % dead_wins_.size()];
    case 7: {
      if (b < 128) return 0;
      std::vector<int32_t> ids = fuzz_live_ids();  // an object's own window
      return ids.empty() ? 0 : handle_of(ids[b % ids.size()]);
    }
    default:
      return wins_.empty() ? 0 : wins_[(b / 8) % wins_.size()];
  }
}

uint32_t Run::pick_font() {
  uint8_t b = in_.u8() % 6;
  if (b < 3) return fonts_[b];
  if (b == 3) return 0;
  if (b == 4) return 0xDEAD0000u;  // never a font
  return fonts_[0] + 1000;
}

NuqRect Run::gen_rect() {
  uint8_t mode = in_.u8();
  switch (mode % 4) {
    case 0:
      return NuqRect{0, 0, 200, 300};
    case 1: {
      int16_t t = static_cast<int16_t>(in_.u8() % 100), l = static_cast<int16_t>(in_.u8() % 100);
      return NuqRect{t, l, static_cast<int16_t>(t + in_.u8()), static_cast<int16_t>(l + in_.u8())};
    }
    case 2: {
      NuqRect r;
      r.top = static_cast<int16_t>(in_.u16());
      r.left = static_cast<int16_t>(in_.u16());
      r.bottom = static_cast<int16_t>(in_.u16());
      r.right = static_cast<int16_t>(in_.u16());
      return r;
    }
    default: {
      int16_t t = static_cast<int16_t>(in_.u8()), l = static_cast<int16_t>(in_.u8());
      return NuqRect{t, l, static_cast<int16_t>(t + in_.u8() % 3 - 1),
                     static_cast<int16_t>(l + in_.u8() % 3 - 1)};
    }
  }
}

uint16_t Run::gen_index() {
  uint8_t b = in_.u8();
  if (b < 200) return b % 8;
  if (b < 230) return 0xFFFF;
  return in_.u16();
}

// A text: raw bytes from the input (any byte, malformed sequences included;
// the library reads up to the first NUL), a null pointer, or a long
// repetition of a short pattern.
std::string Run::gen_text(bool* null_text) {
  *null_text = false;
  uint8_t l = in_.u8();
  std::string t;
  if (l < 0xF0) {
    for (uint8_t k = 0; k < l && !in_.done(); ++k) t += static_cast<char>(in_.u8());
  } else if (l == 0xF0) {
    *null_text = true;
  } else {
    size_t count = std::min<size_t>(in_.u16() + (l - 0xF1) * 8192u, 70000);
    uint8_t plen = 1 + in_.u8() % 8;
    std::string pat;
    for (uint8_t k = 0; k < plen; ++k) pat += static_cast<char>(in_.u8());
    while (t.size() < count) t += pat;
    t.resize(count);
  }
  size_t nul = t.find('\0');
  if (nul != std::string::npos) t.resize(nul);
  return t;
}

uint16_t Run::gen_char(uint16_t* shift, uint16_t* vk) {
  // Characters, controls and odd code points, then the virtual keys (caret
  // keys, delete, keypad digits and operators) and 500, which no key has.
  // clang-format off
  static const uint16_t kCodes[] = {
      'a', 'b', ' ', 'W', 'i', '\t', 8, 10, 13, 127, 0, 0xE9, 0x20AC, 0xD800, 0xFFFD,
      NUQ_KEY_UP, NUQ_KEY_DOWN, NUQ_KEY_RIGHT, NUQ_KEY_LEFT, NUQ_KEY_PAGE_UP, NUQ_KEY_PAGE_DOWN,
      NUQ_KEY_LINE_START, NUQ_KEY_LINE_END, NUQ_KEY_TEXT_START, NUQ_KEY_TEXT_END,
      NUQ_KEY_WORD_LEFT, NUQ_KEY_WORD_RIGHT, NUQ_KEY_DELETE, NUQ_KEY_PAD_0, NUQ_KEY_PAD_0 + 6,
      NUQ_KEY_PAD_9, NUQ_KEY_PAD_MUL, NUQ_KEY_PAD_POINT, 500, '.', '-', 0x80};
  // clang-format on
  static const uint16_t kVirtual[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
  static_assert(sizeof(kCodes) / sizeof(kCodes[0]) == sizeof(kVirtual) / sizeof(kVirtual[0]));
  uint8_t b = in_.u8();
  uint8_t f = in_.u8();
  *shift = f & 1;
  constexpr size_t kN = sizeof(kCodes) / sizeof(kCodes[0]);
  if (b < 0xF0) {
    *vk = kVirtual[b % kN] ^ ((f >> 1) & 1 && (f & 0x80) ? 1 : 0);
    return kCodes[b % kN];
  }
  *vk = (f >> 1) & 1;
  return in_.u16();
}

}  // namespace fuzz

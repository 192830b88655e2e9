// Text measurement: the pixel width of the first n characters of a piece of
// line text, with tabs expanded to the line's tab stops.  Every x offset of
// the text (wrapping, positions, selection, drawing) comes from here.
#include "vtxm.h"
#include "vtxv.h"

// Bytes of the character at s (never 0 before the NUL): an invalid or
// truncated sequence is one character of one byte, as the base library
// counts it everywhere.
static inline uint32_t char_bytes(const char* s) {
  if (static_cast<unsigned char>(*s) < 0x80) return 1;
  uint16_t wc = 0;
  int32_t n = nuqk_str_convert_mb_to_wc(&wc, s);
  return n > 0 ? static_cast<uint32_t>(n) : 1;
}

uint16_t vtxm_text_width(TXRecord* rec, const char* text, int32_t n, uint16_t start) {
  if (text == nullptr) return start;
  if (n < 0) n = nuqv_str_get_char_count(text);
  if (n == 0) return start;
  vtxv_begin_drawing(rec);
  // Tab stops every T pixels from the line's start.  T = 0 (tab stop 0) makes
  // tabs take no width at all rather than divide by zero.
  uint32_t tab = static_cast<uint32_t>(rec->char_width) * rec->tabstop;
  uint16_t x = start;
  int32_t counted = 0;
  // Scans only the n characters asked for, never to the end of the text, so
  // measuring a prefix costs what the prefix holds.
  while (counted < n && *text != 0) {
    const char* run = text;
    int32_t k = 0;
    while (counted + k < n && *text != 0 && *text != '\t') {
      text += char_bytes(text);
      ++k;
    }
    if (k > 0) {
      x = static_cast<uint16_t>(x + nuqk_dwin_get_text_width(rec->win, run, k));
      counted += k;
    }
    k = 0;
    while (counted + k < n && *text == '\t') {
      ++text;
      ++k;
    }
    if (k > 0) {
      if (tab != 0) {
        // The first tab goes to the next stop strictly to the right, each
        // further tab one full stop more; 16-bit offsets wrap.
        uint32_t to_stop = tab - x % tab;
        x = static_cast<uint16_t>(x + to_stop + static_cast<uint32_t>(k - 1) * tab);
      }
      counted += k;
    }
  }
  return x;
}

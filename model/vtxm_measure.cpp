// Text measurement: the pixel width of the first n characters of a piece of
// line text, with tabs expanded to the line's tab stops.  Every x offset of
// the text (wrapping, positions, selection, drawing) comes from here.
#include "vtxm.h"
#include "vtxv.h"

uint16_t vtxm_text_width(TXRecord* rec, const char* text, int32_t n, uint16_t start) {
  VTXM_EXPECT_LOCKED(rec);
  if (text == nullptr) return start;
  if (n < 0) n = nuqv_str_get_char_count(text);
  if (n == 0) return start;
  vtxv_begin_drawing(rec);
  const uint64_t tab = vtxm_tab_width(rec);
  uint16_t x = start;
  int32_t counted = 0;
  // Scans only the n characters asked for, never to the end of the text, so
  // measuring a prefix costs what the prefix holds.
  while (counted < n && *text != 0) {
    const char* run = text;
    int32_t k = 0;
    while (counted + k < n && *text != 0 && *text != '\t') {
      text += vtxm_char_bytes(text);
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
      x = static_cast<uint16_t>(
          vtxm_after_tabs(x, static_cast<uint32_t>(k), tab));  // 16-bit offsets wrap
      counted += k;
    }
  }
  return x;
}

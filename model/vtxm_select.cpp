// Selection: comparing text positions, finding the character boundary nearest
// to a pixel offset, and selecting whole words.  A selection is an anchor
// (sel_start) and an active end (sel_end), kept in no particular order; every
// change here leaves the screen's highlight following the selection.
#include <cstdint>

#include "vtxm.h"
#include "vtxv.h"

int32_t vtxm_compare_positions(const TXPosition* a, const TXPosition* b) {
  if (a->par != b->par) return a->par > b->par ? 1 : -1;
  if (a->line != b->line) return a->line > b->line ? 1 : -1;
  if (a->col != b->col) return a->col > b->col ? 1 : -1;
  return 0;
}

uint16_t vtxm_chars_within(TXRecord* rec, const char* text, int32_t n, uint16_t x) {
  VTXM_EXPECT_LOCKED(rec);
  const int32_t c = nuqv_str_get_n_char_count(text, n, nullptr);
  int32_t i = 0;
  uint16_t w = 0;
  // Each character is measured on from the offset the line has reached, so
  // that tabs expand on the line's own stops exactly as they are drawn; the
  // line is walked once, whatever its length.
  while (i < c) {
    const uint16_t next = vtxm_text_width(rec, text, 1, w);
    if (next > x) break;
    w = next;
    const int32_t b = nuqv_str_get_n_char_size(text, 1);
    text += b > 0 ? b : 1;
    ++i;
  }
  return static_cast<uint16_t>(i);
}

static void snap_to_char(TXRecord* rec, TXPosition* pos);

void vtxm_snap_to_char(TXRecord* rec, TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  const uint16_t x = pos->x;
  snap_to_char(rec, pos);
  if (rec->text_rules & TXR_CLUSTERS) vtxm_rules_snap(rec, pos, x);
}

static void snap_to_char(TXRecord* rec, TXPosition* pos) {
  if (rec->num_pars == 0 || rec->pars == nullptr) {
    *pos = TXPosition{0, 0, 0, 0};
    return;
  }
  if (pos->par >= rec->num_pars) pos->par = static_cast<uint16_t>(rec->num_pars - 1);
  const uint16_t count = vtxm_num_par_lines(rec, pos->par);
  if (pos->line >= count) pos->line = count > 0 ? static_cast<uint16_t>(count - 1) : 0;

  vtxm_get_line(rec, pos->par, kLineOpen, 0, nullptr);
  int32_t len = 0;
  const char* text = vtxm_get_line(rec, pos->par, kLineGet, pos->line, &len);
  if (text == nullptr || len < 0) {
    // Cannot happen for a line inside the text.  The position is put at the
    // line's start, a boundary that always exists, rather than left with a
    // column that was never checked.
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    vtxm_get_line(rec, pos->par, kLineClose, 0, nullptr);
    pos->col = 0;
    pos->x = 0;
    return;
  }
  const uint16_t k = vtxm_chars_within(rec, text, len, pos->x);
  const int32_t n = nuqv_str_get_n_char_count(text, len, nullptr);
  const uint16_t w1 = vtxm_text_width(rec, text, k, 0);
  const uint16_t w2 = k < n ? vtxm_text_width(rec, text, k + 1, 0) : w1;
  vtxm_get_line(rec, pos->par, kLineClose, 0, nullptr);

  // Halfway between two boundaries goes to the left one.
  if (w1 != w2 && pos->x - w1 > w2 - pos->x) {
    pos->col = static_cast<uint16_t>(k + 1);
    pos->x = w2;
  } else {
    pos->col = k;
    pos->x = w1;
  }
}

void vtxm_select_word(TXRecord* rec, TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  // A position past the last paragraph would otherwise become both ends of
  // the selection before the word search refuses it, leaving the selection
  // outside the text; nothing happens instead.
  if (pos->par >= rec->num_pars) return;
  rec->sel_start = *pos;
  rec->sel_end = *pos;
  vtxm_extend_to_word(rec, pos, 1);
  // When no word follows the click the selection has collapsed to the click
  // point without a redraw; the highlight is brought in line here so that no
  // stale highlight stays on the screen.  After a found word this redraws
  // nothing, the highlight already matching.
  vtxv_update_highlight(rec, kHighlightShow);
}

// The word of the specified rules at *pos: the first run of characters other
// than space and tab that ends after it, searched from the line's start on
// through the paragraph; false when there is none.
static bool word_at(TXRecord* rec, const TXPosition* pos, TXPosition* ws, TXPosition* we) {
  const uint32_t block = rec->pars[pos->par].block;
  const uint32_t count = rec->pars[pos->par].line_count;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return false;
  const char* text = tx_par_text(p);
  const uint32_t L = vtxm_line_start(p, count, pos->line);
  const uint32_t target = vtxm_position_offset(p, count, pos->line, pos->col);

  // The first word that ends after the target, searched from the line's
  // start on through the later lines of the paragraph (never beyond it).
  const char* t = text + L;
  int32_t len = 0;
  for (;;) {
    t = nuqv_str_find_token(t, " \t", &len);
    if (t == nullptr || len <= 0) {
      vtxm_close_par(block, p);
      return false;
    }
    if (static_cast<uint32_t>(t - text) + static_cast<uint32_t>(len) > target) break;
    t += len;
  }
  const int32_t wc = nuqv_str_get_n_char_count(t, len, nullptr);
  const int32_t before =
      nuqv_str_get_n_char_count(text + L, static_cast<int32_t>(t - (text + L)), nullptr);
  // Both ends carry the given line, with columns counted from its start,
  // also when the word lies in a later line of the paragraph.
  *ws = TXPosition{pos->par, pos->line, static_cast<uint16_t>(before), 0};
  ws->x = vtxm_text_width(rec, text + L, ws->col, 0);
  *we = TXPosition{pos->par, pos->line, static_cast<uint16_t>(before + wc), 0};
  we->x = vtxm_text_width(rec, text + L, we->col, 0);
  vtxm_close_par(block, p);

  return true;
}

void vtxm_extend_to_word(TXRecord* rec, TXPosition* pos, uint16_t fresh) {
  VTXM_EXPECT_LOCKED(rec);
  if (pos->par >= rec->num_pars || rec->pars == nullptr) return;
  rec->state &= static_cast<uint16_t>(~TXS_HL_HIDDEN);

  TXPosition ws{}, we{};
  const uint16_t found = (rec->text_rules & TXR_WORDS) ? vtxm_rules_word_at(rec, pos, &ws, &we) : 2;
  if (found == 0 || (found == 2 && !word_at(rec, pos, &ws, &we))) return;

  TXPosition* lo = &rec->sel_start;
  TXPosition* hi = &rec->sel_end;
  vtxv_order_positions(&lo, &hi);
  const TXPosition l = *lo, h = *hi;
  if (vtxm_compare_positions(&ws, &l) < 0)
    rec->sel_start = vtxm_compare_positions(&we, &h) < 0 ? h : ws;
  else if (fresh || vtxm_compare_positions(&ws, &h) >= 0)
    rec->sel_start = l;
  rec->sel_end = vtxm_compare_positions(&ws, &rec->sel_start) < 0 ? ws : we;
  vtxv_update_highlight(rec, kHighlightShow);
}

// Character offsets over the whole text, for assistive technology: the text
// is read as one string in which each paragraph break counts as one "\n"
// character.  Maps offsets to positions and back, copies ranges of the text,
// and finds the character, word, displayed line and paragraph around an
// offset.  Nothing here changes the record or allocates.
//
// Cost: an offset is found by counting the characters of the paragraphs
// before it, so each query reads the text up to its offset once -- except
// for an object with a change callback, whose paragraph starts are kept
// counted (vtxm_par_*): a query then reads the paragraph it lands in.
#include "vtxc.h"
#include "vtxm.h"
#include "vtxm_change.h"

namespace {

// Characters of open paragraph p.
uint32_t par_chars(const TXParagraph* p) {
  if (p->len == 0) return 0;
  return static_cast<uint32_t>(
      nuqv_str_get_n_char_count(tx_par_text(p), static_cast<int32_t>(p->len), nullptr));
}

// Characters of paragraph `par` of the locked record; 0 when its block does
// not open (reported by the store).
uint32_t chars_of(TXRecord* rec, uint16_t par) {
  const uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  const uint32_t n = par_chars(p);
  vtxm_close_par(block, p);
  return n;
}

// Bytes of the first n characters of open paragraph p (never past len).
uint32_t char_bytes_of(const TXParagraph* p, uint32_t n) {
  if (n == 0) return 0;
  const int32_t k = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
  const uint32_t b = static_cast<uint32_t>(nuqv_str_get_n_char_size(tx_par_text(p), k));
  return b > p->len ? p->len : b;
}

// Characters in the bytes [0, off) of open paragraph p.
uint32_t chars_before(const TXParagraph* p, uint32_t off) {
  if (off > p->len) off = p->len;
  if (off == 0) return 0;
  return static_cast<uint32_t>(
      nuqv_str_get_n_char_count(tx_par_text(p), static_cast<int32_t>(off), nullptr));
}

// The word rule: the word that a double click at byte `off` of `text` (len
// bytes) selects -- the first run of characters other than space and tab
// that ends after `off` -- as the byte range [*ws, *we).  0 when no word ends
// after `off`.  The word bounds use it when the object's word rules are off
// or fail.
uint16_t word_at(const char* text, uint32_t len, uint32_t off, uint32_t* ws, uint32_t* we) {
  const char* t = text;
  int32_t n = 0;
  for (;;) {
    t = nuqv_str_find_token(t, " \t", &n);
    if (t == nullptr || n <= 0) return 0;
    const uint32_t s = static_cast<uint32_t>(t - text);
    const uint32_t e = s + static_cast<uint32_t>(n);
    if (s >= len) return 0;
    if (e > off) {
      *ws = s;
      *we = e > len ? len : e;
      return 1;
    }
    t += n;
  }
}

}  // namespace

uint32_t vtxm_total_chars(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || rec->num_pars == 0) return 0;
  uint32_t total = 0;
  if (vtxm_known_chars(rec, &total)) return total;
  total = rec->num_pars - 1u;  // one break between each two paragraphs
  for (uint16_t i = 0; i < rec->num_pars; ++i) total += chars_of(rec, i);
  return total;
}

uint32_t vtxm_offset_of_position(TXRecord* rec, const TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || rec->num_pars == 0) return 0;
  const uint16_t par =
      pos->par < rec->num_pars ? pos->par : static_cast<uint16_t>(rec->num_pars - 1);
  uint32_t base = 0;
  if (!vtxm_par_chars_start(rec, par, &base))
    for (uint16_t i = 0; i < par; ++i) base += chars_of(rec, i) + 1u;
  const uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return base;
  const uint32_t b = vtxm_position_offset(p, rec->pars[par].line_count, pos->line, pos->col);
  const uint32_t n = chars_before(p, b);
  vtxm_close_par(block, p);
  return base + n;
}

uint32_t vtxm_position_of_offset(TXRecord* rec, uint32_t off, TXPosition* pos, uint32_t* par_base) {
  VTXM_EXPECT_LOCKED(rec);
  *pos = TXPosition{0, 0, 0, 0};
  uint32_t ignored = 0;
  if (par_base == nullptr) par_base = &ignored;
  *par_base = 0;
  if (rec->pars == nullptr || rec->num_pars == 0) return 0;
  uint32_t base = 0;
  uint16_t first = 0;
  if (!vtxm_par_at_char(rec, off, &first, &base)) base = 0;
  for (uint16_t i = first;; ++i) {
    const uint32_t block = rec->pars[i].block;
    TXParagraph* p = vtxm_open_par(block);
    *par_base = base;
    pos->par = i;
    if (p == nullptr) return base;  // reported by the store; the paragraph's start
    const uint32_t n = par_chars(p);
    const bool last = i + 1u >= rec->num_pars;
    // An offset past the end of the text is the end of the last paragraph.
    if (off - base <= n || last) {
      const uint32_t k = off - base <= n ? off - base : n;
      vtxm_offset_to_position(rec, rec->pars[i].line_count, p, char_bytes_of(p, k), pos);
      vtxm_close_par(block, p);
      return base + k;
    }
    vtxm_close_par(block, p);
    base += n + 1u;
  }
}

uint32_t vtxm_text_range(TXRecord* rec, uint32_t start, uint32_t end, char* buf, uint32_t size) {
  VTXM_EXPECT_LOCKED(rec);
  uint32_t full = 0, put = 0;
  const uint32_t room = size > 0 ? size - 1u : 0;  // one byte is kept for the NUL
  bool cut = false;  // once a character does not fit, nothing after it goes in
  // Counts the n bytes at s and copies them, whole characters only.
  auto emit = [&](const char* s, uint32_t n) {
    full += n;
    for (uint32_t b = 0; buf != nullptr && !cut && b < n;) {
      uint32_t c = vtxm_char_bytes(s + b);
      if (c > n - b) c = n - b;
      if (put + c > room) {
        cut = true;
        break;
      }
      vtxm_move_bytes(buf + put, s + b, c);
      put += c;
      b += c;
    }
  };
  // base: the offset of paragraph i's first character; the break before it
  // is character base - 1.
  uint32_t base = 0;
  uint16_t first = 0;
  if (!vtxm_par_at_char(rec, start, &first, &base)) base = 0;
  for (uint16_t i = first; rec->pars != nullptr && i < rec->num_pars && base <= end; ++i) {
    if (i > 0 && base - 1u >= start && base - 1u < end) emit("\n", 1);
    const uint32_t block = rec->pars[i].block;
    TXParagraph* p = vtxm_open_par(block);
    if (p == nullptr) break;
    const uint32_t n = par_chars(p);
    if (base + n > start && base < end) {
      const uint32_t from = start > base ? start - base : 0;
      const uint32_t to = end - base < n ? end - base : n;
      const uint32_t bf = char_bytes_of(p, from), bt = char_bytes_of(p, to);
      emit(tx_par_text(p) + bf, bt - bf);
    }
    vtxm_close_par(block, p);
    base += n + 1u;
  }
  if (buf != nullptr && size > 0) buf[put] = '\0';
  return full;
}

uint16_t vtxm_bounds(TXRecord* rec, uint32_t off, uint16_t unit, uint32_t* start, uint32_t* end) {
  VTXM_EXPECT_LOCKED(rec);
  TXPosition pos{};
  uint32_t base = 0;
  off = vtxm_position_of_offset(rec, off, &pos, &base);
  *start = *end = off;
  if (rec->pars == nullptr || rec->num_pars == 0) return unit <= TX_UNIT_PAR;
  const uint32_t block = rec->pars[pos.par].block;
  const uint32_t count = rec->pars[pos.par].line_count;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  const uint32_t n = par_chars(p);
  uint16_t ok = 1;
  switch (unit) {
    case TX_UNIT_CHAR:
      // The paragraph break after the last paragraph does not exist: the end
      // of the text is an empty range.
      if (off - base < n || pos.par + 1u < rec->num_pars) *end = off + 1u;
      break;
    case TX_UNIT_WORD: {
      uint32_t ws = 0, we = 0;
      const uint32_t at = char_bytes_of(p, off - base);
      // With the word rules on, the word is the segment the Unicode rules
      // give (the one a double click selects); when they fail for this call,
      // the plain rule below answers instead.
      uint32_t a = kRulesFail;
      if ((rec->text_rules & TXR_WORDS) && at < p->len)
        a = vtxm_word_bounds(tx_par_text(p), p->len, at, &we);
      if (a != kRulesFail) {
        *start = base + chars_before(p, a);
        *end = base + chars_before(p, we);
      } else if (word_at(tx_par_text(p), p->len, at, &ws, &we)) {
        *start = base + chars_before(p, ws);
        *end = base + chars_before(p, we);
      }
      break;
    }
    case TX_UNIT_LINE: {
      const uint32_t ls = vtxm_line_start(p, count, pos.line);
      const uint32_t le = vtxm_line_start(p, count, pos.line + 1u);
      *start = base + chars_before(p, ls);
      *end = base + chars_before(p, le);
      break;
    }
    case TX_UNIT_PAR:
      *start = base;
      *end = base + n;
      break;
    default:
      ok = 0;
  }
  vtxm_close_par(block, p);
  return ok;
}

uint16_t vtxm_char_end_x(TXRecord* rec, const TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || pos->par >= rec->num_pars) return pos->x;
  const uint32_t block = rec->pars[pos->par].block;
  const uint32_t count = rec->pars[pos->par].line_count;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return pos->x;
  const uint32_t ls = vtxm_line_start(p, count, pos->line);
  const uint32_t le = vtxm_line_start(p, count, pos->line + 1u);
  uint16_t x = pos->x;
  if (ls <= le && le <= p->len) {
    const char* text = tx_par_text(p) + ls;
    const int32_t n = nuqv_str_get_n_char_count(text, static_cast<int32_t>(le - ls), nullptr);
    if (pos->col < n) x = vtxm_text_width(rec, text, pos->col + 1, 0);
  }
  vtxm_close_par(block, p);
  return x;
}

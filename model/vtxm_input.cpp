// Text input beyond one 16-bit character: a host (an input method's commit, a
// dictation service) hands over UTF-8 of any length, which goes in as if the
// user had typed it at the insertion point.  The text is checked and fitted
// first, then the whole change is made through the store's replacing path,
// which allocates everything before it touches the text: the insertion either
// happens completely (up to the character limit) or not at all.
#include <cstring>

#include "vtx.h"
#include "vtxm.h"
#include "vtxv.h"

// 1 when the n bytes are well-formed UTF-8 without a NUL: no overlong form,
// no surrogate, nothing past U+10FFFF, no sequence cut short.  Paragraph text
// cannot hold a NUL, and a malformed byte would be one character of one byte
// for the store but something else for the host: both are refused.
static bool valid_utf8(const unsigned char* s, uint32_t n) {
  uint32_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    uint32_t len;
    uint32_t cp;
    uint32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;  // a continuation byte first, C0/C1 or F5..FF
    }
    if (n - i < len) return false;
    for (uint32_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Characters of paragraph `par` from byte `from` to byte `to` (clamped).
static int32_t chars_between(TXRecord* rec, uint16_t par, uint32_t from, uint32_t to) {
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  if (to > p->len) to = p->len;
  int32_t k = from < to ? vtxm_limit_chars(rec, tx_par_text(p) + from, to - from) : 0;
  vtxm_close_par(block, p);
  return k;
}

// Appends the first bytes of piece (n bytes) that `allow` characters take
// (allow < 0: no limit) to dst at *used.
static void put_piece(const TXRecord* rec, char* dst, uint32_t* used, const char* piece, uint32_t n,
                      int32_t allow) {
  if (allow >= 0 && (rec->text_rules & TXR_CLUSTERS))
    n = allow == 0 ? 0 : vtxm_cluster_prefix(piece, n, static_cast<uint32_t>(allow));
  else if (allow >= 0 && vtxm_limit_chars(rec, piece, n) > allow)
    n = allow == 0 ? 0 : static_cast<uint32_t>(nuqv_str_get_n_char_size(piece, allow));
  std::memcpy(dst + *used, piece, n);
  *used += n;
}

// Whether text (n bytes) may be typed at all: not into a read-only object,
// not more than the line splitter counts, and only valid UTF-8 (reported).
static bool text_accepted(TXRecord* rec, const char* text, uint32_t n) {
  if (rec->attrs & TXA_READ_ONLY) return false;
  // The line splitter counts in 32 bits; no object could hold more anyway.
  if (n > 0x7FFFFFFEu) {
    TX_REPORT(0, 2, TXE_TOO_LARGE, VTXM_MODULE);
    return false;
  }
  if (!valid_utf8(reinterpret_cast<const unsigned char*>(text), n)) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return false;
  }
  return true;
}

// Paragraph breaks of text, its line ends found as a paste finds them (none
// in a single-paragraph object: the lines are joined, as a paste joins them).
static uint32_t count_breaks(const char* text, uint32_t n, bool single) {
  uint32_t breaks = 0;
  int32_t len = 0, kind = 0;
  const int32_t size = static_cast<int32_t>(n);
  for (const char* line = nuqv_str_find_eol(text, size, &len, &kind); line != nullptr;
       line = nuqv_str_find_eol(nullptr, size, &len, &kind))
    if (kind != 2) ++breaks;
  return single ? 0 : breaks;
}

// The selection's ends in text order, and what stays of the text around it:
// the characters of the head of the first paragraph and of the tail of the
// last (counted only with a character limit), and the paragraphs left.
struct Around {
  uint16_t ap, bp;
  uint32_t ao, bo;
  int32_t head, tail;
  uint32_t pars_after;
};

static Around measure_around(TXRecord* rec, bool no_pars) {
  Around a{0, 0, 0, 0, 0, 0, 1};
  if (no_pars) return a;
  vtxm_sel_offsets(rec, &a.ap, &a.ao, &a.bp, &a.bo);
  if (rec->limit != 0) {
    a.head = chars_between(rec, a.ap, 0, a.ao);
    a.tail = chars_between(rec, a.bp, a.bo, 0xFFFFFFFFu);
  }
  a.pars_after = rec->num_pars - (a.bp - a.ap);
  return a;
}

// Characters piece i may bring with the character limit (-1: no limit).
// Typed in order, every piece goes into the paragraph that holds the tail at
// that moment (a split carries the tail along), the first also beside the
// head.
static int32_t allowance(const TXRecord* rec, const Around& around, uint32_t i) {
  if (rec->limit == 0) return -1;
  int32_t a = rec->limit - around.tail - (i == 0 ? around.head : 0);
  return a > 0 ? a : 0;
}

// The flat text into flat (n + 1 bytes), its byte count given: the pieces
// between line ends, each cut to what the limit leaves its paragraph, as
// typing (or pasting) them in order would, with a NUL for each paragraph
// break.  It never grows: a line end takes a byte.
static uint32_t flatten(const TXRecord* rec, const char* text, uint32_t n, bool single,
                        const Around& around, char* flat) {
  uint32_t used = 0;
  uint32_t index = 0;
  int32_t len = 0, kind = 0;
  const int32_t size = static_cast<int32_t>(n);
  int32_t left = allowance(rec, around, 0);  // characters the current paragraph may still take
  for (const char* line = nuqv_str_find_eol(text, size, &len, &kind); line != nullptr;
       line = nuqv_str_find_eol(nullptr, size, &len, &kind)) {
    const uint32_t before = used;
    put_piece(rec, flat, &used, line, static_cast<uint32_t>(len), left);
    if (left >= 0) left -= vtxm_limit_chars(rec, flat + before, used - before);
    if (kind != 2 && !single) {
      flat[used++] = '\0';
      left = allowance(rec, around, ++index);
    }
  }
  return used;
}

uint16_t vtxm_insert_text(TXRecord* rec, const char* text, uint32_t n) {
  VTXM_EXPECT_LOCKED(rec);
  if (!text_accepted(rec, text, n)) return 0;
  if (n == 0) return 0;  // nothing to type: the selection stays
  const bool no_pars = rec->pars == nullptr || rec->num_pars == 0;
  const bool single = (rec->attrs & TXA_SINGLE_PAR) != 0;
  const uint32_t breaks = count_breaks(text, n, single);
  const Around around = measure_around(rec, no_pars);
  // The paragraph array's bound (the store's): checked here so that a text
  // of too many lines is refused before anything is made.
  if (around.pars_after + breaks > 65534) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return 0;
  }
  char* flat = static_cast<char*>(nuqv_mem_zalloc(n + 1));
  if (flat == nullptr) {
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return 0;
  }
  const uint32_t used = flatten(rec, text, n, single, around, flat);
  uint16_t r = 0;
  const bool selected = !no_pars && (around.ap != around.bp || around.ao != around.bo);
  if (used > 0 || selected) {
    vtxm_undo_begin_text(rec, breaks > 0 ? 1 : 0);
    r = vtxm_replace_selection(rec, flat, used) != 0 ? 1 : 0;
    vtxm_undo_end(rec);
  }
  nuqv_mem_free(flat);
  return r;
}

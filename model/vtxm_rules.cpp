// Unicode text rules: grapheme clusters, word boundaries and line-break
// opportunities through ICU's break iterators, for the objects whose host
// turned them on.  Everything here works on byte offsets of one paragraph's
// text and answers in byte offsets that lie on the base library's character
// boundaries; the position-level routines at the end turn them into caret
// stops, selections and word steps.
//
// The text is handed to ICU through a window: up to kUnits UTF-16 units
// decoded from a character boundary of the paragraph, with a map back to the
// byte offset of every unit.  A boundary that ICU finds at the window's end
// while the paragraph goes on is taken as it is, so that a cluster, word or
// unbreakable piece is at most about a window long: a run of 30,000
// combining marks costs one decode per window and is cut into units there,
// never quadratic time.  Each byte that is not valid UTF-8 (as the base
// library counts it: one character of one byte) is handed over as a
// character that is a cluster and a word of its own.
//
// Failures: an ICU call that fails makes the routine give kRulesFail (or -1),
// and the caller follows the specified rules for that call instead; a lack
// of memory is reported as such.
#include <cstring>

#include "vtxm.h"

#ifdef JOLTE_HAVE_ICU
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>
#endif

#ifdef JOLTE_HAVE_ICU

namespace {

constexpr int32_t kUnits = 1024;     // UTF-16 units of a window
constexpr uint32_t kBack = 256;      // bytes of context before the offset asked about
constexpr uint32_t kAhead = 256;     // bytes a window reaches past the offset at least
constexpr UChar kBadByteUnit = 0xB;  // line tabulation: a cluster and a word of its own
constexpr UChar kBadByteLine = 0xFFFD;

enum Kind { kCluster = 0, kWord = 1, kLine = 2 };

UBreakIterator* g_iter[3];  // opened on first use, kept for the process
int32_t g_fail_in = 0;      // test hook: the n-th ICU call from now fails

// The error an ICU call gave, or the injected one.
bool icu_failed(UErrorCode* err) {
  if (g_fail_in > 0 && --g_fail_in == 0) *err = U_MEMORY_ALLOCATION_ERROR;
  if (U_SUCCESS(*err)) return false;
  if (*err == U_MEMORY_ALLOCATION_ERROR) TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
  return true;
}

// ASCII characters by the line-breaking class ICU gives them: letters and
// the like (AL) and the space (SP).  Filled when the line iterator opens.
bool g_ascii_al[128];
bool g_ascii_sp[128];

void fill_ascii_classes() {
  for (UChar32 c = 0; c < 128; ++c) {
    const int32_t lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
    g_ascii_al[c] = lb == U_LB_ALPHABETIC;
    g_ascii_sp[c] = lb == U_LB_SPACE;
  }
}

UBreakIterator* iterator(Kind kind) {
  if (g_iter[kind] != nullptr) return g_iter[kind];
  if (kind == kLine) fill_ascii_classes();
  static const UBreakIteratorType types[3] = {UBRK_CHARACTER, UBRK_WORD, UBRK_LINE};
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(types[kind], "", nullptr, 0, &err);
  if (icu_failed(&err)) {
    if (bi != nullptr) ubrk_close(bi);
    return nullptr;
  }
  g_iter[kind] = bi;
  return bi;
}

// A window of one paragraph's text as ICU sees it.
struct Seg {
  Kind kind;
  UBreakIterator* bi;
  const char* text;
  uint32_t len;
  uint32_t a, b;  // bytes a .. b of the text are in the window
  int32_t n;      // units
  bool loaded;
  uint32_t loads;   // windows loaded so far
  uint32_t at_off;  // the iterator stands at this boundary of load at_load
  uint32_t at_load;
  UChar* u;       // the window's units: the iterator's text
  uint32_t* map;  // map[i]: byte offset of unit i; map[n] = b
};

// The units last decoded for each kind of iterator, with the bytes they
// came from.  A window is a slice of them: the units a decode from its start
// would give (decoding is the same from any character start on), so a load
// from a character start inside what is held decodes only the units past
// its end, and the buffer is moved down only when the slice would run past
// it.  The lines of one wrap load windows that overlap by most of their
// length: each byte is decoded about once per wrap, not once per line.  The
// held bytes are compared with the text before they are used (a few past
// the end, as far as the decoder may have looked to find the last
// character), so a text that changed is decoded again.  One buffer per kind,
// as one iterator per kind: the routines here never keep two windows of one
// kind at once.
constexpr int32_t kBuf = 4 * kUnits;  // units a buffer holds
struct Window {
  bool valid;
  uint32_t len;   // length of the text it was decoded from
  uint32_t a, b;  // bytes a .. b are units 0 .. n
  uint32_t seen;  // bytes a .. a + seen were read to decode them
  int32_t n;
  int32_t first, count;  // the iterator's text: units first .. first + count (first -1: none)
  UChar u[kBuf];
  uint32_t map[kBuf + 1];
  char bytes[3 * kBuf + 4];
};
Window g_win[3];
uint64_t g_decoded = 0;  // units decoded, for tests

void seg_init(Seg* s, Kind kind, const char* text, uint32_t len) {
  s->kind = kind;
  s->bi = nullptr;
  s->text = text;
  s->len = len;
  s->a = s->b = 0;
  s->n = 0;
  s->loaded = false;
  s->loads = 0;
  s->at_off = kRulesFail;
  s->at_load = 0;
  s->u = g_win[kind].u;
  s->map = g_win[kind].map;
}

bool is_cont(const char* text, uint32_t i) {
  return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

// A character boundary at or before `from`.  Every byte that is not a
// continuation byte starts a character (a valid sequence is a lead byte and
// continuations, an invalid byte one character); so does a byte with three
// continuation bytes before it, which no valid sequence can hold.
uint32_t char_start_before(const char* text, uint32_t from) {
  for (int32_t k = 0; k < 3 && from > 0 && is_cont(text, from); ++k) --from;
  return from;
}

// Decodes characters onto the end of w's units until units j .. n are what a
// decode of one window from unit j gives: kUnits - 1 units, one fewer when a
// surrogate pair would not fit, or the rest of the text.
void window_decode(Window* w, Kind kind, const char* text, uint32_t len, int32_t j) {
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  uint32_t i = w->b;
  int32_t n = w->n;
  while (i < len && n - j < kUnits - 1) {
    // Well-formed UTF-8 is what the base library decodes as one character;
    // anything else is one character of one byte.
    int32_t at = static_cast<int32_t>(i);
    UChar32 cp;
    if (t[at] < 0x80) {
      cp = t[at++];
    } else {
      U8_NEXT(t, at, static_cast<int32_t>(len), cp);
      if (cp < 0) {
        at = static_cast<int32_t>(i) + 1;
        cp = kind == kLine ? kBadByteLine : kBadByteUnit;
      }
    }
    if (cp > 0xFFFF) {
      if (n - j + 2 > kUnits - 1) break;
      w->map[n] = i;
      w->u[n++] = U16_LEAD(cp);
      w->map[n] = i;  // never a boundary: ICU keeps a pair together
      w->u[n++] = U16_TRAIL(cp);
    } else {
      w->map[n] = i;
      w->u[n++] = static_cast<UChar>(cp);
    }
    i = static_cast<uint32_t>(at);
  }
  w->map[n] = i;
  g_decoded += static_cast<uint64_t>(n - w->n);
  const uint32_t end = len - i < 4 ? len : i + 4;
  const uint32_t from = w->a + w->seen > w->b ? w->b : w->a + w->seen;
  std::memcpy(w->bytes + (from - w->a), text + from, end - from);
  w->seen = end - w->a;
  w->b = i;
  w->n = n;
}

// Loads the window from the character boundary at or before `from`.
bool seg_load(Seg* s, uint32_t from) {
  s->loaded = false;
  if (s->bi == nullptr && (s->bi = iterator(s->kind)) == nullptr) return false;
  const uint32_t i = char_start_before(s->text, from);
  Window* w = &g_win[s->kind];
  // Unit j of the held units starts the character at i, when they hold it
  // and the bytes they came from are still the text's.
  int32_t j = -1;
  if (w->valid && w->len == s->len && i >= w->a && i < w->b) {
    int32_t lo = 0, hi = w->n;
    while (lo < hi) {
      const int32_t mid = (lo + hi) / 2;
      if (w->map[mid] < i)
        lo = mid + 1;
      else
        hi = mid;
    }
    // A window from i reads at most this many bytes: only they must agree.
    const uint32_t reach = 3 * static_cast<uint32_t>(kUnits) + 4;
    const uint32_t held = w->seen - (i - w->a);
    if (w->map[lo] == i &&
        std::memcmp(w->bytes + (i - w->a), s->text + i, held < reach ? held : reach) == 0)
      j = lo;
  }
  if (j < 0) {
    w->a = w->b = i;
    w->n = 0;
    w->seen = 0;
    w->first = -1;
    j = 0;
  } else if (j + kUnits > kBuf) {
    // Too near the buffer's end for a whole window: the units from j move
    // down to its start (the iterator's text with them, so it is set again).
    const uint32_t drop = w->map[j] - w->a;
    std::memmove(w->u, w->u + j, static_cast<size_t>(w->n - j) * sizeof(UChar));
    std::memmove(w->map, w->map + j, static_cast<size_t>(w->n - j + 1) * sizeof(uint32_t));
    std::memmove(w->bytes, w->bytes + drop, w->seen - drop);
    w->a += drop;
    w->seen -= drop;
    w->n -= j;
    w->first = -1;
    j = 0;
  }
  w->len = s->len;
  window_decode(w, s->kind, s->text, s->len, j);
  // The window ends where a decode from unit j would have stopped.
  int32_t e = w->n;
  if (e - j >= kUnits - 1) {
    e = j + kUnits - 1;
    if (U16_IS_LEAD(w->u[e - 1])) --e;  // the pair that starts there would not fit
  }
  UErrorCode err = U_ZERO_ERROR;  // counted as a call of the library when not made too
  if (j != w->first || e - j != w->count) {
    w->first = j;
    w->count = e - j;
    ubrk_setText(s->bi, w->u + j, e - j, &err);
  }
  ++s->loads;
  if (icu_failed(&err)) {
    w->valid = false;
    w->first = -1;
    return false;
  }
  w->valid = true;
  s->a = i;
  s->u = w->u + j;
  s->map = w->map + j;
  s->n = e - j;
  s->b = w->map[e];
  s->loaded = true;
  return true;
}

// Unit index of byte offset off (a character boundary inside the window):
// the first unit of the character there (a pair's two units share its
// offset).
int32_t seg_index(const Seg* s, uint32_t off) {
  int32_t lo = 0, hi = s->n;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (s->map[mid] < off)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Makes the window hold off with kBack bytes before it (or the text's start)
// and kAhead after it (or the text's end).
bool seg_cover(Seg* s, uint32_t off) {
  if (s->loaded && off >= s->a && (s->a == 0 || off - s->a >= kBack / 2) &&
      (s->b == s->len || (off < s->b && s->b - off >= kAhead)))
    return true;
  return seg_load(s, off > kBack ? off - kBack : 0);
}

// Makes the window end a little after off, holding as much before it as fits.
bool seg_cover_back(Seg* s, uint32_t off) {
  if (s->loaded && off >= s->a && off <= s->b && (s->a == 0 || off - s->a >= kBack) &&
      (s->b == s->len || s->b - off >= 16))
    return true;
  const uint32_t back = 3 * kBack;
  return seg_load(s, off > back ? off - back : 0);
}

// The line-break opportunity after off when the text there is a run of AL
// characters, then spaces, then an AL character or the end: after the
// spaces, as the rules give it (no break inside AL AL, none before a space,
// a break after spaces that follow AL, and nothing before the run can reach
// past its letters).  0 when the text is not of that shape.  The run of
// letters last found is kept in `learnt` (when given): a line inside a long
// word starts where the one before it did not find the word's end again.
uint32_t ascii_opportunity(const char* text, uint32_t len, uint32_t off, TXRulesWrap* learnt) {
  const unsigned char* q = reinterpret_cast<const unsigned char*>(text);
  uint32_t i = off;
  if (learnt != nullptr && off >= learnt->run_from && off < learnt->run_to) {
    i = learnt->run_to;
  } else {
    while (i < len && q[i] < 128 && g_ascii_al[q[i]]) ++i;
    if (learnt != nullptr && i != off) *learnt = TXRulesWrap{off, i};
  }
  if (i == off) return 0;
  if (i == len) return len;
  uint32_t j = i;
  while (j < len && q[j] < 128 && g_ascii_sp[q[j]]) ++j;
  if (j == i) return 0;
  if (j == len) return len;
  return q[j] < 128 && g_ascii_al[q[j]] && (j + 1 >= len || q[j + 1] < 128) ? j : 0;
}

// The first boundary after off (off < len), or kRulesFail.
uint32_t seg_next(Seg* s, uint32_t off, TXRulesWrap* learnt = nullptr) {
  if (s->kind == kLine && g_iter[kLine] != nullptr) {
    const uint32_t o = ascii_opportunity(s->text, s->len, off, learnt);
    if (o != 0) return o;
  }
  if (!seg_cover(s, off)) return kRulesFail;
  // Walking on from the boundary the iterator stands at spares ICU the
  // search backwards for a safe starting point.
  int32_t r;
  if (s->at_off == off && s->at_load == s->loads)
    r = ubrk_next(s->bi);
  else
    r = ubrk_following(s->bi, seg_index(s, off));
  if (r == UBRK_DONE || r > s->n) r = s->n;
  uint32_t e = s->map[r];
  s->at_off = e;
  s->at_load = s->loads;
  return e > off ? e : s->b;  // the window's end bounds the unit
}

// The last boundary before off (off > 0), or kRulesFail.
uint32_t seg_prev(Seg* s, uint32_t off) {
  if (!seg_cover_back(s, off)) return kRulesFail;
  s->at_off = kRulesFail;
  int32_t r = ubrk_preceding(s->bi, seg_index(s, off));
  if (r == UBRK_DONE || r < 0) r = 0;
  uint32_t b = s->map[r];
  return b < off ? b : s->a;
}

bool seg_is_boundary(Seg* s, uint32_t off, bool* ok) {
  *ok = true;
  if (off == 0 || off >= s->len) return true;
  if (!seg_cover(s, off)) {
    *ok = false;
    return true;
  }
  if (off == s->a && s->a != 0) return true;  // cannot happen after seg_cover
  s->at_off = kRulesFail;
  return ubrk_isBoundary(s->bi, seg_index(s, off)) != 0;
}

// Whether bytes a .. b hold nothing but white space.
bool all_space(const char* text, uint32_t a, uint32_t b) {
  while (a < b) {
    uint32_t bytes = vtxm_char_bytes(text + a);
    const unsigned char c0 = static_cast<unsigned char>(text[a]);
    if (c0 < 0x80) {
      if (!u_isUWhiteSpace(c0)) return false;
    } else {
      if (bytes == 1) return false;
      uint16_t wc = 0;
      nuqk_str_convert_mb_to_wc(&wc, text + a);
      if (bytes == 4 || !u_isUWhiteSpace(wc)) return false;
    }
    a += bytes;
  }
  return true;
}

// Code point of the valid character at s of `bytes` bytes (bytes > 1).
UChar32 decode(const char* s, uint32_t bytes) {
  const unsigned char* q = reinterpret_cast<const unsigned char*>(s);
  if (bytes == 2) return ((q[0] & 0x1F) << 6) | (q[1] & 0x3F);
  if (bytes == 3) return ((q[0] & 0x0F) << 12) | ((q[1] & 0x3F) << 6) | (q[2] & 0x3F);
  return ((q[0] & 0x07) << 18) | ((q[1] & 0x3F) << 12) | ((q[2] & 0x3F) << 6) | (q[3] & 0x3F);
}

// Backspace removes the whole cluster a .. b after a base of the scripts
// whose clusters are typed as one (Latin, Greek, Cyrillic, the CJK scripts,
// symbols and emoji); after others only its last code point.
uint32_t backspace_start(const char* text, uint32_t a, uint32_t b) {
  const uint32_t first = vtxm_char_bytes(text + a);
  if (a + first >= b) return a;  // one character
  if (first == 1) return a;
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode sc = uscript_getScript(decode(text + a, first), &err);
  if (U_FAILURE(err)) return a;
  switch (sc) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
      return a;
    default:
      break;
  }
  uint32_t last = a;
  for (uint32_t i = a; i < b; i += vtxm_char_bytes(text + i)) last = i;
  return last;
}

// Width reached after bytes a .. b of a line from offset x: plain runs as the
// window measures them, tabs to the record's stops.
uint64_t piece_width(uint32_t win, uint64_t tab, uint64_t x, const char* text, uint32_t a,
                     uint32_t b) {
  while (a < b) {
    if (text[a] == '\t') {
      uint32_t k = 0;
      while (a < b && text[a] == '\t') ++a, ++k;
      x = vtxm_after_tabs(x, k, tab);
      continue;
    }
    // Characters as the base library counts them: a well-formed UTF-8
    // sequence is one, any other byte one of its own.  A NUL, where the
    // library's count stops, leaves the count to the library.
    uint32_t e = a;
    int32_t chars = 0;
    bool nul = false;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    while (e < b && t[e] != '\t') {
      const uint32_t e0 = e;  // a run of ASCII letters and the like first
      while (e < b && t[e] > '\t' && t[e] < 0x80) ++e;
      if (e != e0) {
        chars += static_cast<int32_t>(e - e0);
        continue;
      }
      if (t[e] < 0x80) {
        nul = nul || t[e] == 0;
        ++e;
      } else {
        int32_t at = static_cast<int32_t>(e);
        UChar32 cp;
        U8_NEXT(t, at, static_cast<int32_t>(b), cp);
        e = cp < 0 ? e + 1 : static_cast<uint32_t>(at);
      }
      ++chars;
    }
    if (nul) chars = nuqv_str_get_n_char_count(text + a, static_cast<int32_t>(e - a), nullptr);
    int32_t w = nuqk_dwin_get_text_width(win, text + a, chars);
    x += w > 0 ? static_cast<uint64_t>(w) : 0;
    a = e;
  }
  return x;
}

// piece_width for a piece that may be far wider than `limit`: exact when
// the result is at most limit, otherwise some width past it.  Prefixes
// growing fourfold are measured first, and one wider than limit ends it
// (widths only grow along a line), so a line costs about what fits on it
// however long its last piece is.
uint64_t piece_width_upto(uint32_t win, uint64_t tab, uint64_t x, const char* text, uint32_t a,
                          uint32_t b, uint64_t limit) {
  for (uint32_t span = 64; span < b - a; span *= 4) {
    const uint32_t e = char_start_before(text, a + span);
    const uint64_t xe = piece_width(win, tab, x, text, a, e);
    if (xe > limit) return xe;
    if (span > (b - a) / 4) break;
  }
  return piece_width(win, tab, x, text, a, b);
}

// The opportunity after `at` of the specified rules: after the spaces and
// tabs that follow the next word.
uint32_t spec_opportunity(const char* text, uint32_t len, uint32_t at) {
  while (at < len && !vtxm_is_break_char(text[at])) ++at;
  while (at < len && vtxm_is_break_char(text[at])) ++at;
  return at;
}

}  // namespace

uint16_t vtxm_rules_available() {
  return TXR_CLUSTERS | TXR_WORDS | TXR_LINES;
}

void vtxm_rules_fail_in(int32_t n) {
  g_fail_in = n;
}

uint64_t vtxm_rules_units_decoded() {
  return g_decoded;
}

void vtxm_rules_forget() {
  for (Window& w : g_win) w.valid = false;
}

uint32_t vtxm_cluster_next(const char* text, uint32_t len, uint32_t off) {
  if (off >= len) return len;
  Seg s;
  seg_init(&s, kCluster, text, len);
  return seg_next(&s, off);
}

uint32_t vtxm_cluster_prev(const char* text, uint32_t len, uint32_t off, uint16_t backspace) {
  if (off == 0) return 0;
  if (off > len) off = len;
  Seg s;
  seg_init(&s, kCluster, text, len);
  uint32_t b = seg_prev(&s, off);
  if (b == kRulesFail || !backspace) return b;
  return backspace_start(text, b, off);
}

int32_t vtxm_cluster_count(const char* text, uint32_t len) {
  Seg s;
  seg_init(&s, kCluster, text, len);
  int32_t count = 0;
  for (uint32_t off = 0; off < len; ++count) {
    off = seg_next(&s, off);
    if (off == kRulesFail) return -1;
  }
  return count;
}

uint32_t vtxm_cluster_prefix(const char* text, uint32_t n, uint32_t k) {
  Seg s;
  seg_init(&s, kCluster, text, n);
  uint32_t off = 0;
  for (uint32_t i = 0; i < k && off < n; ++i) {
    off = seg_next(&s, off);
    if (off == kRulesFail)
      return static_cast<uint32_t>(nuqv_str_get_n_char_size(text, static_cast<int32_t>(k)) <
                                           static_cast<int32_t>(n)
                                       ? nuqv_str_get_n_char_size(text, static_cast<int32_t>(k))
                                       : static_cast<int32_t>(n));
  }
  return off;
}

uint32_t vtxm_word_bounds(const char* text, uint32_t len, uint32_t off, uint32_t* end) {
  Seg s;
  seg_init(&s, kWord, text, len);
  bool ok = true;
  uint32_t a = seg_is_boundary(&s, off, &ok) ? off : seg_prev(&s, off);
  if (!ok || a == kRulesFail) return kRulesFail;
  uint32_t e = seg_next(&s, off);
  if (e == kRulesFail) return kRulesFail;
  *end = e;
  return a;
}

uint32_t vtxm_word_stop(const char* text, uint32_t len, uint32_t off, uint16_t right) {
  Seg s;
  seg_init(&s, kWord, text, len);
  if (right) {
    if (off >= len) return len;
    uint32_t e = seg_next(&s, off);
    while (e != kRulesFail && e < len) {
      uint32_t f = seg_next(&s, e);
      if (f == kRulesFail) return kRulesFail;
      if (!all_space(text, e, f)) break;
      e = f;
    }
    return e;
  }
  if (off == 0) return 0;
  uint32_t b = seg_prev(&s, off);
  while (b != kRulesFail && b > 0 && all_space(text, b, off)) {
    off = b;
    b = seg_prev(&s, b);
  }
  return b;
}

uint32_t vtxm_word_skip_space(const char* text, uint32_t len, uint32_t off) {
  Seg s;
  seg_init(&s, kWord, text, len);
  while (off < len) {
    uint32_t e = seg_next(&s, off);
    if (e == kRulesFail) return kRulesFail;
    if (!all_space(text, off, e)) break;
    off = e;
  }
  return off;
}

// ---- Line ends by the rules ----------------------------------------------------
//
// A line is filled piece by piece, a piece running from one break
// opportunity to the next, until the next piece would pass the width.
// Pieces are taken up to kBatch at a time and measured together: when the
// last one fits, so do the others (widths only grow along a line), and a
// line costs a few measurements.  Once part of the line is measured, a batch
// holds only about as many bytes as the room left is likely to take at the
// line's width per byte so far, so that the batch that ends the line is
// short; the piece that would pass that estimate waits for the next batch.
// Before anything is measured, a batch stops at kFirstBytes: where
// opportunities are far apart (a window apart at most), a line looks no
// further than its first long piece.  A batch that does not fit is measured
// again piece by piece.  The batches change how often the line is measured,
// never where it breaks.

namespace {

constexpr int kBatch = 8;
constexpr uint64_t kFirstBytes = 1024;

// A line being filled from byte `pos`: pieces up to `at` fit, ending x
// pixels in; `brk` is the last opportunity taken.
struct LineFill {
  uint32_t win;
  uint64_t tab, width;
  bool lines;  // the line-break rules give the opportunities
  const char* text;
  uint32_t len, pos;
  TXRulesWrap* learnt;
  Seg s;
  uint64_t x;
  uint64_t space;  // width of one space, measured when first needed
  uint32_t brk, at;
  uint32_t held;  // the opportunity after `at`, found and not yet taken
  // The batch: opportunities and the ends of their pieces before the
  // blanks that hang.
  uint32_t opps[kBatch], ends[kBatch];
};

// x after the blanks e .. o that end a fitting piece ending at xe.
uint64_t after_blanks(LineFill* f, uint64_t xe, uint32_t e, uint32_t o) {
  if (e == o) return xe;
  if (std::memchr(f->text + e, '\t', o - e) != nullptr)
    return piece_width(f->win, f->tab, xe, f->text, e, o);
  // A run of spaces is as wide as one space times its length.
  if (f->space == UINT64_MAX) f->space = piece_width(f->win, f->tab, 0, " ", 0, 1);
  return xe + f->space * (o - e);
}

// Takes the next batch of pieces from `at`; gives their count, -1 when the
// rules failed.
int take_batch(LineFill* f) {
  uint64_t budget = kFirstBytes;
  if (f->at > f->pos)
    budget = f->x >= f->width ? 0 : (f->width - f->x) * (f->at - f->pos) / (f->x > 0 ? f->x : 1);
  int k = 0;
  for (uint32_t cur = f->at; k < kBatch && cur < f->len; ++k) {
    uint32_t o = f->held;
    f->held = kRulesFail;
    if (o == kRulesFail)
      o = f->lines ? seg_next(&f->s, cur, f->learnt) : spec_opportunity(f->text, f->len, cur);
    if (o == kRulesFail) return -1;
    if (k > 0 && o - f->at > budget) {
      f->held = o;
      break;
    }
    uint32_t e = o;
    while (e > cur && vtxm_is_break_char(f->text[e - 1])) --e;  // spaces at a line's end hang
    f->opps[k] = o;
    f->ends[k] = e;
    cur = o;
  }
  return k;
}

// Fits the batch of k pieces: all of them when the last fits, else one by
// one up to the first that does not.  False when a piece did not fit (the
// line is full).
bool fit_batch(LineFill* f, int k) {
  if (k > 1) {
    const uint64_t xe =
        piece_width_upto(f->win, f->tab, f->x, f->text, f->at, f->ends[k - 1], f->width);
    if (xe <= f->width) {
      f->x = after_blanks(f, xe, f->ends[k - 1], f->opps[k - 1]);
      f->brk = f->at = f->opps[k - 1];
      return true;
    }
  }
  for (int i = 0; i < k; ++i) {
    const uint64_t xe =
        piece_width_upto(f->win, f->tab, f->x, f->text, f->at, f->ends[i], f->width);
    if (f->ends[i] > f->at && xe > f->width)
      return false;  // a piece of nothing but blanks hangs too
    f->x = after_blanks(f, xe, f->ends[i], f->opps[i]);
    f->brk = f->at = f->opps[i];
  }
  return true;
}

// A forced end for a line whose first piece does not fit: as many clusters
// as fit, at least one; the spaces after them end the line as they end a
// fitting word.
uint32_t forced_line_end(const LineFill& f) {
  Seg c;
  seg_init(&c, kCluster, f.text, f.len);
  uint64_t x = 0;
  uint32_t q = f.pos;
  while (q < f.len) {
    uint32_t e = seg_next(&c, q);
    if (e == kRulesFail) return kRulesFail;
    uint64_t nx = piece_width(f.win, f.tab, x, f.text, q, e);
    if (nx > f.width && q != f.pos) break;
    x = nx;
    q = e;
    if (x > f.width) break;
  }
  while (q < f.len && vtxm_is_break_char(f.text[q])) ++q;
  return q >= f.len ? f.len : q;
}

}  // namespace

uint32_t vtxm_rules_line_end(TXRecord* rec, uint64_t width, const char* text, uint32_t len,
                             uint32_t pos, TXRulesWrap* learnt) {
  LineFill f;
  f.win = rec->win;
  f.tab = vtxm_tab_width(rec);
  f.width = width;
  f.lines = (rec->text_rules & TXR_LINES) != 0;
  f.text = text;
  f.len = len;
  f.pos = pos;
  f.learnt = learnt;
  seg_init(&f.s, kLine, text, len);
  f.x = 0;
  f.space = UINT64_MAX;
  f.brk = f.at = pos;
  f.held = kRulesFail;
  while (f.at < len) {
    const int k = take_batch(&f);
    if (k < 0) return kRulesFail;
    if (fit_batch(&f, k)) continue;
    if (f.brk != pos) return f.brk;
    break;  // not even the first piece fits: forced
  }
  if (f.brk != pos || f.at >= len) return f.brk >= len ? len : f.brk;
  return forced_line_end(f);
}

#else  // no ICU: no rule can be honoured, and nothing here is ever asked

uint16_t vtxm_rules_available() {
  return 0;
}
void vtxm_rules_fail_in(int32_t) {}
uint64_t vtxm_rules_units_decoded() {
  return 0;
}
void vtxm_rules_forget() {}
uint32_t vtxm_cluster_next(const char*, uint32_t, uint32_t) {
  return kRulesFail;
}
uint32_t vtxm_cluster_prev(const char*, uint32_t, uint32_t, uint16_t) {
  return kRulesFail;
}
int32_t vtxm_cluster_count(const char*, uint32_t) {
  return -1;
}
uint32_t vtxm_cluster_prefix(const char* text, uint32_t n, uint32_t k) {
  int32_t b = nuqv_str_get_n_char_size(text, static_cast<int32_t>(k));
  return b < static_cast<int32_t>(n) ? static_cast<uint32_t>(b) : n;
}
uint32_t vtxm_word_bounds(const char*, uint32_t, uint32_t, uint32_t*) {
  return kRulesFail;
}
uint32_t vtxm_word_stop(const char*, uint32_t, uint32_t, uint16_t) {
  return kRulesFail;
}
uint32_t vtxm_word_skip_space(const char*, uint32_t, uint32_t) {
  return kRulesFail;
}
uint32_t vtxm_rules_line_end(TXRecord*, uint64_t, const char*, uint32_t, uint32_t, TXRulesWrap*) {
  return kRulesFail;
}

#endif

// ---- Positions ------------------------------------------------------------------

namespace {

// One paragraph opened for a look at its text.
struct ParLook {
  uint32_t block;
  TXParagraph* p;
  uint32_t count;
};

bool look_open(TXRecord* rec, uint16_t par, ParLook* l) {
  if (rec->pars == nullptr || par >= rec->num_pars) return false;
  l->block = rec->pars[par].block;
  l->count = rec->pars[par].line_count;
  l->p = vtxm_open_par(l->block);
  return l->p != nullptr;
}

uint32_t look_offset(const ParLook& l, const TXPosition* pos) {
  uint32_t off = vtxm_position_offset(l.p, l.count, pos->line, pos->col);
  return off > l.p->len ? l.p->len : off;
}

}  // namespace

uint16_t vtxm_rules_step(TXRecord* rec, TXPosition* pos, uint16_t right, uint16_t backspace) {
  VTXM_EXPECT_LOCKED(rec);
  ParLook l;
  if (!look_open(rec, pos->par, &l))
    return right ? vtxm_char_right(rec, pos) : vtxm_char_left(rec, pos);
  const uint32_t off = look_offset(l, pos);
  const uint32_t len = l.p->len;
  const bool edge = right ? off >= len : off == 0;
  uint32_t to = kRulesFail;
  if (!edge)
    to = right ? vtxm_cluster_next(tx_par_text(l.p), len, off)
               : vtxm_cluster_prev(tx_par_text(l.p), len, off, backspace);
  if (to != kRulesFail) vtxm_offset_to_position(rec, l.count, l.p, to, pos);
  vtxm_close_par(l.block, l.p);
  if (to != kRulesFail) return 1;
  // Across a paragraph's end, or the specified step when ICU failed.
  return right ? vtxm_char_right(rec, pos) : vtxm_char_left(rec, pos);
}

uint16_t vtxm_rules_word_step(TXRecord* rec, TXPosition* pos, uint16_t right) {
  VTXM_EXPECT_LOCKED(rec);
  TXPosition q = *pos;
  ParLook l;
  if (!look_open(rec, q.par, &l)) return 0;
  uint32_t off = look_offset(l, &q);
  uint32_t to;
  if (right && off >= l.p->len && q.par + 1 < rec->num_pars) {
    // Into the next paragraph, over the spaces that begin it.
    vtxm_close_par(l.block, l.p);
    q = TXPosition{static_cast<uint16_t>(q.par + 1), 0, 0, 0};
    if (!look_open(rec, q.par, &l)) return 0;
    to = vtxm_word_skip_space(tx_par_text(l.p), l.p->len, 0);
  } else if (!right && off == 0 && q.par > 0) {
    vtxm_close_par(l.block, l.p);
    q.par = static_cast<uint16_t>(q.par - 1);
    if (!look_open(rec, q.par, &l)) return 0;
    to = vtxm_word_stop(tx_par_text(l.p), l.p->len, l.p->len, 0);
  } else {
    to = vtxm_word_stop(tx_par_text(l.p), l.p->len, off, right);
  }
  if (to != kRulesFail) vtxm_offset_to_position(rec, l.count, l.p, to, &q);
  vtxm_close_par(l.block, l.p);
  if (to == kRulesFail) return 0;
  *pos = q;
  return 1;
}

// The start (how < 0) or end (how > 0) of the cluster that holds *pos, or the
// nearer of the two to pixel offset x (how 0); a position on a boundary stays.  False when
// ICU failed (the position is left).
static bool snap(TXRecord* rec, TXPosition* pos, int32_t how, uint16_t x) {
  ParLook l;
  if (!look_open(rec, pos->par, &l)) return false;
  const char* text = tx_par_text(l.p);
  const uint32_t len = l.p->len;
  const uint32_t off = look_offset(l, pos);
  bool ok = true;
  if (off > 0 && off < len) {
    uint32_t a = vtxm_cluster_prev(text, len, off, 0);
    uint32_t e = a == kRulesFail ? kRulesFail : vtxm_cluster_next(text, len, a);
    ok = e != kRulesFail;
    if (ok && e != off) {
      TXPosition pa = *pos, pe = *pos;
      vtxm_offset_to_position(rec, l.count, l.p, a, &pa);
      vtxm_offset_to_position(rec, l.count, l.p, e, &pe);
      if (how < 0)
        *pos = pa;
      else if (how > 0)
        *pos = pe;
      else if (pa.line == pe.line && pos->line == pa.line)
        *pos = x - pa.x > pe.x - x ? pe : pa;  // halfway goes left
      else
        *pos = pa;
    }
  }
  vtxm_close_par(l.block, l.p);
  return ok;
}

void vtxm_rules_snap(TXRecord* rec, TXPosition* pos, uint16_t x) {
  VTXM_EXPECT_LOCKED(rec);
  snap(rec, pos, 0, x);
}

void vtxm_rules_snap_selection(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  TXPosition* lo = &rec->sel_start;
  TXPosition* hi = &rec->sel_end;
  if (vtxm_compare_positions(lo, hi) > 0) {
    lo = &rec->sel_end;
    hi = &rec->sel_start;
  }
  if (vtxm_compare_positions(lo, hi) == 0) {
    snap(rec, lo, -1, 0);
    *hi = *lo;
    return;
  }
  snap(rec, lo, -1, 0);
  snap(rec, hi, 1, 0);
}

uint16_t vtxm_rules_word_at(TXRecord* rec, const TXPosition* pos, TXPosition* ws, TXPosition* we) {
  VTXM_EXPECT_LOCKED(rec);
  ParLook l;
  if (!look_open(rec, pos->par, &l)) return 0;
  const uint32_t off = look_offset(l, pos);
  uint16_t r = 0;
  if (off < l.p->len) {
    uint32_t e = 0;
    uint32_t a = vtxm_word_bounds(tx_par_text(l.p), l.p->len, off, &e);
    if (a == kRulesFail) {
      r = 2;
    } else {
      *ws = *pos;
      *we = *pos;
      vtxm_offset_to_position(rec, l.count, l.p, a, ws);
      vtxm_offset_to_position(rec, l.count, l.p, e, we);
      r = 1;
    }
  }
  vtxm_close_par(l.block, l.p);
  return r;
}

uint16_t vtxm_set_text_rules(TXRecord* rec, uint16_t flags) {
  VTXM_EXPECT_LOCKED(rec);
  uint16_t want = static_cast<uint16_t>(flags & vtxm_rules_available());
#ifdef JOLTE_HAVE_ICU
  // A rule whose iterator cannot be opened cannot be honoured.
  if ((want & TXR_CLUSTERS) && iterator(kCluster) == nullptr) want &= ~TXR_CLUSTERS;
  if ((want & TXR_WORDS) && iterator(kWord) == nullptr) want &= ~TXR_WORDS;
  if ((want & TXR_LINES) && (iterator(kLine) == nullptr || iterator(kCluster) == nullptr))
    want &= ~TXR_LINES;
#endif
  if (want != rec->text_rules) {
    rec->text_rules = want;
    vtxm_relayout(rec, 1);
  }
  return want;
}

// Stand-in base library: multibyte text services.  The encoding is UTF-8 and
// wide characters are 16-bit.  Every byte that does not start a well-formed
// sequence (a lone continuation byte, a truncated or overlong sequence, an
// encoded surrogate, 0xF5..0xFF, anything beyond U+10FFFF) is one character of
// one byte, the same in counting, sizing, searching and conversion, so an
// offset computed from any of them stays on a character boundary and never
// runs past the NUL.
#include <cstring>

#include "sim_internal.h"

static inline bool is_cont(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Decodes a well-formed sequence within `avail` bytes (avail < 0: no limit but
// the NUL, which is never a continuation byte).  Gives its length and code
// point, or 0 when the lead byte must count alone.
static int32_t decode_valid(const unsigned char* p, int32_t avail, int32_t* cp) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  int32_t need;
  int32_t v;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    v = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    v = c & 0x07;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (avail >= 0 && avail < need) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  v = (v << 6) | (p[1] & 0x3F);
  for (int32_t i = 2; i < need; ++i) {
    if (!is_cont(p[i])) return 0;
    v = (v << 6) | (p[i] & 0x3F);
  }
  *cp = v;
  return need;
}

int32_t sim_char_len(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  if (p == nullptr || *p == 0) return 0;
  int32_t cp;
  int32_t n = decode_valid(p, -1, &cp);
  return n > 0 ? n : 1;
}

int32_t sim_char_len_n(const char* s, int32_t avail) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  if (p == nullptr || avail <= 0 || *p == 0) return 0;
  int32_t cp;
  int32_t n = decode_valid(p, avail, &cp);
  return n > 0 ? n : 1;
}

int32_t sim_decode(const char* s, int32_t* len) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  int32_t cp = 0;
  int32_t n = decode_valid(p, -1, &cp);
  if (n == 0) {
    *len = 1;
    return -1;
  }
  *len = n;
  return cp;
}

// Whether the character of `len` bytes at s is one of the characters of set.
static bool in_set(const char* s, int32_t len, const char* set) {
  if (set == nullptr) return false;
  for (const char* q = set; *q != 0;) {
    int32_t ql = sim_char_len(q);
    if (ql == len && std::memcmp(q, s, static_cast<size_t>(len)) == 0) return true;
    q += ql;
  }
  return false;
}

// Characters stepped over by the counting and sizing calls, for
// nuqs_counted_chars.
static uint64_t counted_chars = 0;

extern "C" {

int32_t nuqs_char_len(const char* s, int32_t avail) {
  return sim_char_len_n(s, avail);
}

int32_t nuqv_str_get_byte_count(const char* s) {
  return s == nullptr ? 0 : static_cast<int32_t>(std::strlen(s));
}

int32_t nuqv_str_get_char_count(const char* s) {
  int32_t count = 0;
  if (s == nullptr) return 0;
  for (int32_t l; (l = sim_char_len(s)) > 0; s += l) ++count;
  return count;
}

// Decodes as if the text ended after n bytes: a sequence cut by the limit
// counts byte by byte, so *out is the bytes before the limit or the NUL.
// n <= 0 counts nothing.
int32_t nuqv_str_get_n_char_count(const char* s, int32_t n, int32_t* out) {
  int32_t count = 0, bytes = 0;
  if (s != nullptr) {
    for (int32_t l; (l = sim_char_len_n(s + bytes, n - bytes)) > 0; bytes += l) ++count;
  }
  if (out != nullptr) *out = bytes;
  counted_chars += static_cast<uint64_t>(count);
  return count;
}

int32_t nuqv_str_get_n_char_size(const char* s, int32_t n) {
  int32_t bytes = 0, i = 0;
  if (s == nullptr) return 0;
  for (int32_t l; i < n && (l = sim_char_len(s + bytes)) > 0; ++i) bytes += l;
  counted_chars += static_cast<uint64_t>(i);
  return bytes;
}

uint64_t nuqs_counted_chars(void) {
  return counted_chars;
}

char* nuqv_str_find_char_set(const char* s, const char* set) {
  if (s == nullptr) return nullptr;
  for (int32_t l; (l = sim_char_len(s)) > 0; s += l) {
    if (in_set(s, l, set)) return const_cast<char*>(s);
  }
  return nullptr;
}

char* nuqv_str_find_not_char_set(const char* s, const char* set) {
  if (s == nullptr) return nullptr;
  for (int32_t l; (l = sim_char_len(s)) > 0; s += l) {
    if (!in_set(s, l, set)) return const_cast<char*>(s);
  }
  return nullptr;
}

// Invalid bytes have no wide character and never match.
char* nuqv_str_find_first_wchar(const char* s, uint16_t wc) {
  if (s == nullptr) return nullptr;
  if (wc == 0) return const_cast<char*>(s + std::strlen(s));
  for (int32_t l; *s != 0; s += l) {
    int32_t cp = sim_decode(s, &l);
    if (cp > 0xFFFF) cp = 0xFFFD;
    if (cp == wc) return const_cast<char*>(s);
  }
  return nullptr;
}

char* nuqv_str_find_token(const char* s, const char* set, int32_t* len) {
  if (len != nullptr) *len = 0;
  const char* start = nuqv_str_find_not_char_set(s, set);
  if (start == nullptr) return nullptr;
  const char* end = start;
  for (int32_t l; (l = sim_char_len(end)) > 0 && !in_set(end, l, set); end += l) {
  }
  if (len != nullptr) *len = static_cast<int32_t>(end - start);
  return const_cast<char*>(start);
}

// The walk over a counted text.  The text ends at `size` bytes or at its first
// NUL, whichever comes first, so no line ever holds a NUL byte.
static const char* eol_text = nullptr;
static int32_t eol_size = 0;
static int32_t eol_pos = 0;

char* nuqv_str_find_eol(const char* text, int32_t size, int32_t* len, int32_t* kind) {
  if (len != nullptr) *len = 0;
  if (kind != nullptr) *kind = 0;
  if (text != nullptr) {
    const void* nul = size > 0 ? std::memchr(text, 0, static_cast<size_t>(size)) : nullptr;
    eol_text = text;
    eol_size = size < 0 ? static_cast<int32_t>(std::strlen(text)) : size;
    if (nul != nullptr) eol_size = static_cast<int32_t>(static_cast<const char*>(nul) - text);
    eol_pos = 0;
  }
  if (eol_text == nullptr || eol_pos >= eol_size) return nullptr;
  int32_t start = eol_pos, i = start;
  while (i < eol_size && eol_text[i] != '\r' && eol_text[i] != '\n') ++i;
  if (len != nullptr) *len = i - start;
  if (i >= eol_size) {
    if (kind != nullptr) *kind = 2;
    eol_pos = eol_size;
  } else {
    if (kind != nullptr) *kind = 1;
    eol_pos = i + ((eol_text[i] == '\r' && i + 1 < eol_size && eol_text[i + 1] == '\n') ? 2 : 1);
  }
  return const_cast<char*>(eol_text + start);
}

int32_t nuqk_str_convert_mb_to_wc(uint16_t* wc, const char* s) {
  if (wc != nullptr) *wc = 0;
  if (s == nullptr || *s == 0) return 0;
  int32_t l;
  int32_t cp = sim_decode(s, &l);
  if (cp < 0) return -1;
  if (wc != nullptr) *wc = static_cast<uint16_t>(cp > 0xFFFF ? 0xFFFD : cp);
  return l;
}

// Writes the sequence and a NUL after it (buf needs 4 bytes).
int32_t nuqk_str_convert_wc_to_mb(char* buf, uint16_t wc) {
  if (buf == nullptr) return 0;
  buf[0] = 0;
  if (wc == 0 || (wc >= 0xD800 && wc <= 0xDFFF)) return 0;
  int32_t n;
  if (wc < 0x80) {
    buf[0] = static_cast<char>(wc);
    n = 1;
  } else if (wc < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (wc >> 6));
    buf[1] = static_cast<char>(0x80 | (wc & 0x3F));
    n = 2;
  } else {
    buf[0] = static_cast<char>(0xE0 | (wc >> 12));
    buf[1] = static_cast<char>(0x80 | ((wc >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (wc & 0x3F));
    n = 3;
  }
  buf[n] = 0;
  return n;
}

}  // extern "C"

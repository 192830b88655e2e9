// The text as an accessibility bridge last told it, kept so that a deletion
// can be told with the text it removed (the library tells offsets only, once
// the text is gone).  A gap buffer addressed by characters: the gap stays
// where the last edit was, so typing and deleting near it cost what they
// change, never a move of the whole text.  A character is a UTF-8 sequence,
// an invalid byte one character, as the library counts.
#ifndef X11_TEXT_SHADOW_H
#define X11_TEXT_SHADOW_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class TextShadow {
 public:
  void reset(const std::string& text) {
    buf_ = text;
    gap_ = buf_.size();
    gap_len_ = 0;
    gap_chars_ = count(buf_.data(), buf_.size());
    chars_ = gap_chars_;
  }
  void clear() { reset(std::string()); }
  size_t chars() const { return chars_; }
  std::string text() const { return buf_.substr(0, gap_) + buf_.substr(gap_ + gap_len_); }
  // Inserts bytes [s, s + n) at character `off` (past the end: at the end).
  void insert(size_t off, const char* s, size_t n) {
    move_to(off);
    if (n > gap_len_) grow(n);
    std::memcpy(&buf_[gap_], s, n);
    gap_ += n;
    gap_len_ -= n;
    const size_t k = count(s, n);
    gap_chars_ += k;
    chars_ += k;
  }
  // Removes `len` characters from character `off` and gives their bytes.
  std::string erase(size_t off, size_t len) {
    move_to(off);
    size_t end = gap_ + gap_len_, k = 0;
    while (k < len && end < buf_.size()) {
      end += char_len(&buf_[end], buf_.size() - end);
      ++k;
    }
    std::string gone = buf_.substr(gap_ + gap_len_, end - (gap_ + gap_len_));
    gap_len_ = end - gap_;
    chars_ -= k;
    return gone;
  }

 private:
  // Bytes of the character at s (n bytes there).
  static size_t char_len(const char* s, size_t n) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    const size_t want = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t j = 1;
    while (j < want && j < n && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    return j;
  }
  static size_t count(const char* s, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < n; i += char_len(s + i, n - i)) ++k;
    return k;
  }
  // True when the kStep bytes at s are all ASCII: kStep characters of one
  // byte each.  Read as words, so that a scan over a long run of text costs
  // a fraction of an instruction a byte.
  static constexpr size_t kStep = 32;
  static bool ascii_step(const char* s) {
    uint64_t w[kStep / 8];
    std::memcpy(w, s, sizeof w);
    return ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0;
  }
  // Bytes of the first `n` characters from byte `at` (fewer at the end).
  size_t bytes_after(size_t at, size_t n) const {
    size_t i = at;
    while (n > 0 && i < buf_.size()) {
      if (n >= kStep && buf_.size() - i >= kStep && ascii_step(&buf_[i])) {
        i += kStep;
        n -= kStep;
      } else {
        i += char_len(&buf_[i], buf_.size() - i);
        --n;
      }
    }
    return i - at;
  }
  // Bytes of the last `n` characters before byte `at`.  A character ending
  // at a byte is the longest sequence ending there that reads as one: the
  // one a walk from the start ends on, for any text the library gives
  // (valid UTF-8 with invalid bytes alone).  An ASCII byte is always a
  // character of its own: no longer sequence ends on one.
  size_t bytes_before(size_t at, size_t n) const {
    size_t i = at;
    while (n > 0 && i > 0) {
      if (n >= kStep && i >= kStep && ascii_step(&buf_[i - kStep])) {
        i -= kStep;
        n -= kStep;
        continue;
      }
      size_t k = 1;
      for (size_t len = i < 4 ? i : 4; len > 1; --len)
        if (char_len(&buf_[i - len], len) == len) {
          k = len;
          break;
        }
      i -= k;
      --n;
    }
    return at - i;
  }
  // Moves the gap to character `off` (clamped to the end): the characters
  // between are found first, then moved across the gap in one block, so a
  // jump across the whole text costs one scan and one copy.
  void move_to(size_t off) {
    if (off > chars_) off = chars_;
    if (gap_chars_ < off) {  // the characters after the gap go before it
      const size_t at = gap_ + gap_len_;
      const size_t k = bytes_after(at, off - gap_chars_);
      std::memmove(&buf_[gap_], &buf_[at], k);
      gap_ += k;
    } else if (gap_chars_ > off) {  // the characters before the gap go after it
      const size_t k = bytes_before(gap_, gap_chars_ - off);
      std::memmove(&buf_[gap_ + gap_len_ - k], &buf_[gap_ - k], k);
      gap_ -= k;
    }
    gap_chars_ = off;
  }
  // Room for at least n bytes in the gap, with slack in proportion to the
  // text so that growing stays rare.
  void grow(size_t n) {
    const size_t used = buf_.size() - gap_len_;
    const size_t len = n + used / 8 + 256;
    std::string b;
    b.reserve(used + len);
    b.append(buf_, 0, gap_);
    b.append(len, '\0');
    b.append(buf_, gap_ + gap_len_, std::string::npos);
    buf_.swap(b);
    gap_len_ = len;
  }

  std::string buf_;
  size_t gap_ = 0, gap_len_ = 0;  // the gap: bytes [gap_, gap_ + gap_len_) of buf_
  size_t gap_chars_ = 0;          // characters before the gap
  size_t chars_ = 0;
};

#endif  // X11_TEXT_SHADOW_H

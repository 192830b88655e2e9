// The offset queries checked against the exports that already say where the
// text is: a model of the whole text built from line access (nuqv_tx_get_line)
// alone, the selection the positional exports set and give, and the caret the
// window shows.  Shared by the virtual-object and the native-window suites,
// which differ only in how the object is made and where its window lies.
#ifndef ACCESS_CASES_H
#define ACCESS_CASES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jolte458.h"
#include "nuqs.h"

// Paragraphs for the checks: multibyte characters of two and three bytes, a
// stray byte that is no UTF-8 (one character of one byte), a tab, an empty
// paragraph, spaces at a paragraph's end and words longer than a line, so
// that lines wrap inside words and at spaces.
inline const std::vector<std::string>& access_pars() {
  static const std::vector<std::string> pars = {
      "h\xC3\xA9llo w\xC3\xB6rld, \xC3\xBCnic\xC3\xB6"
      "de text that wraps acr\xE2\x82\xAC"
      "ss lines",
      "", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 and\tmore \xE4\xB8\xAD\xE6\x96\x87 words  ",
      "averyveryverylongwordthatcannotfitononeline x\xFFy end", "last"};
  return pars;
}

// One character of the whole text as line access shows it: its position, or
// a paragraph break (at the end of its paragraph's last line).
struct AccChar {
  uint16_t par, line, col;
  std::string bytes;
  bool brk;
};

// Bytes of the UTF-8 character at s (n bytes left): a malformed or cut
// sequence is one byte.
inline size_t acc_char_len(const unsigned char* s, size_t n) {
  size_t want = s[0] < 0x80         ? 1
                : (s[0] >> 5) == 6  ? 2
                : (s[0] >> 4) == 14 ? 3
                : (s[0] >> 3) == 30 ? 4
                                    : 0;
  if (want == 0 || want > n) return 1;
  for (size_t i = 1; i < want; ++i)
    if ((s[i] & 0xC0) != 0x80) return 1;
  return want;
}

struct AccLine {
  uint16_t par, line;
  int32_t first, count;  // offset of its first character, characters
};

// The whole text of `tx`, read through line access.
struct AccModel {
  std::vector<AccChar> chars;
  std::vector<AccLine> lines;
  std::vector<int32_t> par_first;  // offset of each paragraph's first character
  std::string text;

  explicit AccModel(uint32_t tx) {
    const uint16_t pars = nuqv_tx_get_num_pars(tx);
    for (uint16_t p = 0; p < pars; ++p) {
      if (p > 0) {
        const AccLine& last = lines.back();
        chars.push_back({static_cast<uint16_t>(p - 1), last.line, static_cast<uint16_t>(last.count),
                         "\n", true});
        text += "\n";
      }
      par_first.push_back(static_cast<int32_t>(chars.size()));
      nuqv_tx_get_line(tx, p, 0, 0, nullptr);
      for (uint16_t l = 0; l < nuqv_tx_get_num_par_lines(tx, p); ++l) {
        int32_t len = 0;
        const char* s = nuqv_tx_get_line(tx, p, 1, l, &len);
        AccLine line{p, l, static_cast<int32_t>(chars.size()), 0};
        for (size_t b = 0; s != nullptr && b < static_cast<size_t>(len);) {
          const size_t n = acc_char_len(reinterpret_cast<const unsigned char*>(s + b), len - b);
          chars.push_back(
              {p, l, static_cast<uint16_t>(line.count++), std::string(s + b, n), false});
          text.append(s + b, n);
          b += n;
        }
        lines.push_back(line);
      }
      nuqv_tx_get_line(tx, p, 2, 0, nullptr);
    }
  }
  int32_t total() const { return static_cast<int32_t>(chars.size()); }

  // The position of offset o as (par, line, col): the character's own, the
  // end of its paragraph's last line for a break, the end of the text for
  // the total.
  void position(int32_t o, uint16_t* p, uint16_t* l, uint16_t* c) const {
    if (lines.empty()) {
      *p = *l = *c = 0;
      return;
    }
    if (o < total()) {
      *p = chars[o].par;
      *l = chars[o].line;
      *c = chars[o].col;
      return;
    }
    *p = lines.back().par;
    *l = lines.back().line;
    *c = static_cast<uint16_t>(lines.back().count);
  }
  const AccLine& line_of(int32_t o) const {
    uint16_t p, l, c;
    position(o, &p, &l, &c);
    for (const AccLine& x : lines)
      if (x.par == p && x.line == l) return x;
    return lines.back();
  }
  // The word a double click at o finds: the first run of characters other
  // than space and tab in o's paragraph that ends after o.
  void word(int32_t o, int32_t* s, int32_t* e) const {
    *s = *e = o;
    if (lines.empty()) return;
    uint16_t p, l, c;
    position(o, &p, &l, &c);
    const int32_t first = par_first[p];
    int32_t end = first;
    while (end < total() && !chars[end].brk) ++end;
    auto blank = [&](int32_t i) { return chars[i].bytes == " " || chars[i].bytes == "\t"; };
    for (int32_t i = first; i < end;) {
      if (blank(i)) {
        ++i;
        continue;
      }
      int32_t j = i;
      while (j < end && !blank(j)) ++j;
      if (j > o) {
        *s = i;
        *e = j;
        return;
      }
      i = j;
    }
  }
};

// The text, the count and ranges, cut buffers included.
inline void access_check_text(uint32_t tx) {
  const AccModel m(tx);
  ASSERT_EQ(nuqv_tx_get_char_count(tx), m.total());
  std::vector<char> buf(m.text.size() + 8, '#');
  EXPECT_EQ(nuqv_tx_get_text_range(tx, 0, -1, buf.data(), static_cast<int32_t>(buf.size())),
            static_cast<int32_t>(m.text.size()));
  EXPECT_EQ(std::string(buf.data()), m.text);

  const int32_t t = m.total();
  struct Range {
    int32_t start, end, from, to;  // asked, and what is expected after clamping
  };
  const Range ranges[] = {
      {0, t, 0, t},  {0, 0, 0, 0},  {3, 9, 3, 9}, {9, 3, 9, 9},    {t - 5, t + 50, t - 5, t},
      {-1, 4, t, t}, {2, -7, 2, t}, {t, t, t, t}, {t + 1, 0, t, t}};
  for (const Range& r : ranges) {
    SCOPED_TRACE("range " + std::to_string(r.start) + ", " + std::to_string(r.end));
    std::string want;
    for (int32_t i = r.from; i < r.to; ++i) want += m.chars[i].bytes;
    std::fill(buf.begin(), buf.end(), '#');
    EXPECT_EQ(
        nuqv_tx_get_text_range(tx, r.start, r.end, buf.data(), static_cast<int32_t>(buf.size())),
        static_cast<int32_t>(want.size()));
    EXPECT_EQ(std::string(buf.data()), want);
  }
  // Every range that starts at a paragraph or a line (their text and their
  // breaks), against line access directly.
  for (const AccLine& l : m.lines) {
    std::string want;
    for (int32_t i = l.first; i < l.first + l.count; ++i) want += m.chars[i].bytes;
    std::fill(buf.begin(), buf.end(), '#');
    nuqv_tx_get_text_range(tx, l.first, l.first + l.count, buf.data(), 200);
    EXPECT_EQ(std::string(buf.data()), want) << "line " << l.par << "," << l.line;
  }

  // Too small a buffer: whole characters only, NUL-terminated, full length.
  for (int32_t size = 0; size <= static_cast<int32_t>(m.text.size()) + 1; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::fill(buf.begin(), buf.end(), '#');
    EXPECT_EQ(nuqv_tx_get_text_range(tx, 0, -1, buf.data(), size),
              static_cast<int32_t>(m.text.size()));
    if (size == 0) {
      EXPECT_EQ(buf[0], '#');
      continue;
    }
    std::string want;
    for (const AccChar& c : m.chars) {
      if (want.size() + c.bytes.size() > static_cast<size_t>(size - 1)) break;
      want += c.bytes;
    }
    EXPECT_EQ(std::string(buf.data()), want);
    EXPECT_EQ(buf[want.size() + 1 < buf.size() ? want.size() + 1 : 0], '#')
        << "written past the NUL";
  }
  EXPECT_EQ(nuqv_tx_get_text_range(tx, 0, -1, nullptr, 100), static_cast<int32_t>(m.text.size()));
}

// Caret and selection by offsets against the positional selection.
inline void access_check_selection(uint32_t tx) {
  const AccModel m(tx);
  for (int32_t o = 0; o <= m.total(); ++o) {
    SCOPED_TRACE("offset " + std::to_string(o));
    ASSERT_EQ(nuqv_tx_set_sel_offsets(tx, o, o), 1);
    uint16_t want[3], got[6];
    m.position(o, &want[0], &want[1], &want[2]);
    nuqv_tx_get_sel(tx, &got[0], &got[1], &got[2], &got[3], &got[4], &got[5]);
    EXPECT_EQ(std::vector<uint16_t>(got, got + 3), std::vector<uint16_t>(want, want + 3));
    EXPECT_EQ(std::vector<uint16_t>(got + 3, got + 6), std::vector<uint16_t>(want, want + 3));
    EXPECT_EQ(nuqv_tx_get_caret_offset(tx), o);
    int32_t s = -2, e = -2;
    EXPECT_EQ(nuqv_tx_get_sel_offsets(tx, &s, &e), 1);
    EXPECT_EQ(s, o);
    EXPECT_EQ(e, o);

    // The positional setter, each end given the other way round: the
    // offsets follow, the caret at the active end.
    const int32_t other = (o * 7 + 3) % (m.total() + 1);
    uint16_t op, ol, oc;
    m.position(other, &op, &ol, &oc);
    nuqv_tx_set_sel(tx, op, ol, oc, want[0], want[1], want[2]);
    EXPECT_EQ(nuqv_tx_get_caret_offset(tx), o);
    EXPECT_EQ(nuqv_tx_get_sel_offsets(tx, &s, &e), 1);
    EXPECT_EQ(s, std::min(o, other));
    EXPECT_EQ(e, std::max(o, other));
  }
  // A wrapped line's end as a position is the next line's start as an offset.
  for (size_t i = 0; i + 1 < m.lines.size(); ++i) {
    const AccLine& l = m.lines[i];
    if (m.lines[i + 1].par != l.par) continue;
    nuqv_tx_set_sel(tx, l.par, l.line, static_cast<uint16_t>(l.count), l.par, l.line,
                    static_cast<uint16_t>(l.count));
    EXPECT_EQ(nuqv_tx_get_caret_offset(tx), l.first + l.count);
  }
  // Ends past the text and negative ones are its end; reversed ends keep
  // the anchor where it was asked.
  ASSERT_EQ(nuqv_tx_set_sel_offsets(tx, m.total() + 40, 2), 1);
  int32_t s = 0, e = 0;
  nuqv_tx_get_sel_offsets(tx, &s, &e);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, m.total());
  EXPECT_EQ(nuqv_tx_get_caret_offset(tx), 2);
  ASSERT_EQ(nuqv_tx_set_sel_offsets(tx, 1, -1), 1);
  EXPECT_EQ(nuqv_tx_get_caret_offset(tx), m.total());
  EXPECT_EQ(nuqv_tx_get_sel_offsets(tx, nullptr, &e), 1);
  EXPECT_EQ(e, m.total());
}

// Character rectangles against the caret the window shows, the pixels of the
// glyphs (solid boxes), and the character at a point against the rectangles.
// (dv, dh): where the object's window lies in the window the coordinates are
// given in; `cwin` the window that shows the caret; `back` the background.
inline void access_check_geometry(uint32_t tx, uint32_t cwin, int16_t dv, int16_t dh,
                                  uint32_t back) {
  const AccModel m(tx);
  NuqRect view{};
  ASSERT_NE(nuqv_tx_get_view(tx, &view), nullptr);
  for (int32_t o = 0; o <= m.total(); ++o) {
    SCOPED_TRACE("offset " + std::to_string(o));
    nuqv_tx_set_sel_offsets(tx, o, o);
    nuqk_dwin_update(cwin);
    NuqRect r{};
    ASSERT_EQ(nuqv_tx_get_char_rect(tx, o, &r), &r);
    int16_t cv = 0, ch = 0;
    if (nuqs_caret(cwin, &cv, &ch) == 1) {
      // The caret stands one pixel left of the boundary on the baseline (on
      // the left edge at an unscrolled line's start).
      EXPECT_EQ(r.bottom - 4, cv + dv);  // descent 4
      EXPECT_EQ(r.top + 10, cv + dv);    // ascent 10
      EXPECT_TRUE(r.left == ch + dh + 1 || (r.left == view.left && ch + dh == view.left));
    }
    const bool end = o == m.total() || m.chars[o].brk;
    const bool wide = !end && m.chars[o].bytes != "\t";
    if (end) {
      EXPECT_EQ(r.left, r.right);
    }
    if (wide) {
      EXPECT_EQ(r.right - r.left, 10);  // the font's advance
    }
    const bool inside = r.top >= view.top && r.bottom <= view.bottom && r.left >= view.left &&
                        r.right <= view.right;
    if (!inside || end) continue;
    const int16_t mv = static_cast<int16_t>((r.top + r.bottom) / 2);
    const int16_t mh = static_cast<int16_t>((r.left + r.right) / 2);
    if (wide && m.chars[o].bytes != " ") {
      EXPECT_NE(nuqs_pixel(cwin, static_cast<int16_t>(mv - dv), static_cast<int16_t>(mh - dh)),
                back)
          << "no glyph drawn in the character's rectangle";
    }
    EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, mv, mh), o);
    EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, mv, r.left), o);
    if (r.right - r.left > 1) {
      EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, mv, static_cast<int16_t>(r.right - 1)), o);
    }
    // Right of the line: its last character when it wraps, else its end.
    const AccLine& line = m.line_of(o);
    const bool last_line =
        line.first + line.count == m.total() || m.chars[line.first + line.count].brk;
    EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, mv, static_cast<int16_t>(view.right - 1)),
              last_line ? line.first + line.count : line.first + line.count - 1);
  }
  // Outside the text rectangle there is no character.
  EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, static_cast<int16_t>(view.top - 1), view.left), -1);
  EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, view.top, static_cast<int16_t>(view.right + 1)), -1);
  // Below the last line lies the end of the text.
  nuqv_tx_set_sel_offsets(tx, m.total(), m.total());
  NuqRect r{};
  nuqv_tx_get_char_rect(tx, m.total(), &r);
  if (r.bottom + 20 < view.bottom) {
    EXPECT_EQ(nuqv_tx_get_offset_at_point(tx, static_cast<int16_t>(r.bottom + 18), view.left),
              m.total());
  }
}

// Character, word, line and paragraph bounds against the model.
inline void access_check_bounds(uint32_t tx) {
  const AccModel m(tx);
  for (int32_t o = 0; o <= m.total() + 1; ++o) {
    SCOPED_TRACE("offset " + std::to_string(o));
    const int32_t c = std::min(o, m.total());
    int32_t s = -2, e = -2;
    ASSERT_EQ(nuqv_tx_get_bounds(tx, o, NUQV_TX_UNIT_CHAR, &s, &e), 1);
    EXPECT_EQ(s, c);
    EXPECT_EQ(e, c == m.total() ? c : c + 1);

    int32_t ws, we;
    m.word(c, &ws, &we);
    ASSERT_EQ(nuqv_tx_get_bounds(tx, o, NUQV_TX_UNIT_WORD, &s, &e), 1);
    EXPECT_EQ(s, ws);
    EXPECT_EQ(e, we);

    const AccLine& l = m.line_of(c);
    ASSERT_EQ(nuqv_tx_get_bounds(tx, o, NUQV_TX_UNIT_LINE, &s, &e), 1);
    EXPECT_EQ(s, l.first);
    EXPECT_EQ(e, l.first + l.count);

    uint16_t p, ln, col;
    m.position(c, &p, &ln, &col);
    int32_t pe = m.par_first[p];
    while (pe < m.total() && !m.chars[pe].brk) ++pe;
    ASSERT_EQ(nuqv_tx_get_bounds(tx, o, NUQV_TX_UNIT_PAR, &s, &e), 1);
    EXPECT_EQ(s, m.par_first[p]);
    EXPECT_EQ(e, pe);
  }
}

#endif  // ACCESS_CASES_H

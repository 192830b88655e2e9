// What a paste may leave when it cannot be done whole: the text as it was,
// or the text with the selection replaced by an in-order prefix of the
// clipboard's lines that ends where a line ends or where its line end ends
// (whole lines, every break among them kept).  A merged break, a dropped
// middle piece, a cut line or an empty stand-in paragraph fits none of them.
#ifndef PASTE_OUTCOME_H
#define PASTE_OUTCOME_H

#include <string>
#include <vector>

#include "fuzz_check.h"

namespace paste_outcome {

// The paragraphs as one text, '\n' between two of them.
inline std::string flat(const std::vector<std::string>& pars) {
  std::string s;
  for (size_t i = 0; i < pars.size(); ++i) s += (i ? "\n" : "") + pars[i];
  return s;
}

inline std::vector<std::string> texts(const FuzzObject& o) {
  std::vector<std::string> t;
  for (const FuzzPar& p : o.pars) t.push_back(p.text);
  return t;
}

// Offset in flat(texts(o)) of position `pos`.
inline size_t flat_offset(const FuzzObject& o, const TXPosition& pos) {
  if (o.pars.empty()) return 0;
  size_t at = 0;
  for (size_t i = 0; i < pos.par && i < o.pars.size(); ++i) at += o.pars[i].text.size() + 1;
  int64_t off = pos.par < o.pars.size() ? fuzz_offset_of(o.pars[pos.par], pos) : 0;
  return at + static_cast<size_t>(off > 0 ? off : 0);
}

// The selection of `o` as a flat range [*a, *b).
inline void selection(const FuzzObject& o, size_t* a, size_t* b) {
  *a = flat_offset(o, o.rec.sel_start);
  *b = flat_offset(o, o.rec.sel_end);
  if (*b < *a) std::swap(*a, *b);
}

// The clipboard's text with each line end ("\r\n", "\r" or "\n") as '\n'.
inline std::string lines(const std::string& clip) {
  std::string s;
  for (size_t i = 0; i < clip.size(); ++i) {
    if (clip[i] == '\r' && i + 1 < clip.size() && clip[i + 1] == '\n') continue;
    s += clip[i] == '\r' ? '\n' : clip[i];
  }
  return s;
}

// Every text a paste of `clip` over [a, b) of `before` may leave; the last
// one is the whole paste.
inline std::vector<std::string> allowed(const std::string& before, size_t a, size_t b,
                                        const std::string& clip) {
  const std::string c = lines(clip);
  const std::string head = before.substr(0, a), tail = before.substr(b);
  std::vector<std::string> out{before};
  std::vector<size_t> ends{0};
  for (size_t k = 0; k < c.size(); ++k) {
    if (c[k] != '\n') continue;
    ends.push_back(k);
    ends.push_back(k + 1);
  }
  ends.push_back(c.size());
  for (size_t j : ends) out.push_back(head + c.substr(0, j) + tail);
  return out;
}

// "" when `after` is one of the allowed outcomes, else what it is.
inline std::string check(const std::string& before, size_t a, size_t b, const std::string& clip,
                         const std::string& after) {
  for (const std::string& t : allowed(before, a, b, clip))
    if (t == after) return "";
  std::string s = after;
  for (char& ch : s)
    if (ch == '\n') ch = '|';
  if (s.size() > 300) s = s.substr(0, 150) + " ... " + s.substr(s.size() - 150);
  return "not the old text with an in-order prefix of the clipboard's lines: " + s;
}

}  // namespace paste_outcome

#endif  // PASTE_OUTCOME_H

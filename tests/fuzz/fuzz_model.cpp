// The fuzz driver's plain model of an object's text: a list of paragraph
// byte strings, edited the way the library must edit its paragraphs, and
// the selection of a snapshot as places in it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_run.h"
#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"

namespace fuzz {

size_t clen(const std::string& t, size_t i) {
  int32_t l = nuqs_char_len(t.data() + i, static_cast<int32_t>(t.size() - i));
  return l > 0 ? static_cast<size_t>(l) : 1;
}

size_t chars_of(const std::string& t) {
  size_t c = 0;
  for (size_t i = 0; i < t.size(); i += clen(t, i)) ++c;
  return c;
}

// Bytes of the first `n` characters of t.
size_t size_of_chars(const std::string& t, size_t n) {
  size_t i = 0;
  for (size_t c = 0; c < n && i < t.size(); ++c) i += clen(t, i);
  return i;
}

// The first character boundary at or after `off`.
size_t round_up(const std::string& t, size_t off) {
  return round_up_from(t, 0, off, nullptr);
}

// The same, walking from `from`, a boundary the walk from the start reaches,
// no later than `off`.  *safe, when given, gets the last boundary passed that
// lies at least 4 bytes (the longest character) before the result, or `from`:
// a change at the result or after it leaves every boundary up to *safe where
// it was, since a character's length depends on its own 4 bytes at most.
size_t round_up_from(const std::string& t, size_t from, size_t off, size_t* safe) {
  size_t i = from, last = from;
  while (i < t.size() && i < off) {
    i += clen(t, i);
    if (i + 4 <= off) last = i;
  }
  if (safe != nullptr) *safe = last + 4 <= i ? last : from;
  return i;
}

// The last character boundary before `off` (off > 0).
size_t prev_boundary(const std::string& t, size_t off) {
  size_t i = 0, last = 0;
  while (i < off && i < t.size()) {
    last = i;
    i += clen(t, i);
  }
  return last;
}

// Characters a paragraph may still take under `limit`.
size_t room_of(const std::string& t, uint16_t limit) {
  if (limit == 0) return 0xFFFF;
  size_t c = chars_of(t);
  return c >= limit ? 0 : limit - c;
}

// Inserts `bytes` at `off` of paragraph `par`, cut to the room the limit
// leaves; gives the bytes inserted, or -1 when the paragraph was full.
long model_insert(MText& m, size_t par, size_t off, std::string bytes, uint16_t limit) {
  size_t room = room_of(m[par].text, limit);
  if (room == 0) return -1;
  if (room != 0xFFFF && chars_of(bytes) > room) bytes.resize(size_of_chars(bytes, room));
  m[par].text.insert(off, bytes);
  return static_cast<long>(bytes.size());
}

// Deletes from (pa, oa) to (pb, ob), joining the paragraphs.
void model_delete(MText& m, size_t pa, size_t oa, size_t pb, size_t ob) {
  if (pa == pb) {
    m[pa].text.erase(oa, ob - oa);
    return;
  }
  m[pa].text = m[pa].text.substr(0, oa) + m[pb].text.substr(ob);
  m.erase(m.begin() + static_cast<long>(pa) + 1, m.begin() + static_cast<long>(pb) + 1);
}

void model_split(MText& m, size_t par, size_t off) {
  MPar tail;
  tail.text = m[par].text.substr(off);
  if (off == 0) {
    // A split at the start puts a new empty paragraph before the old one,
    // which keeps its lines as they were (stale after a move, say).
    tail.stale = m[par].stale;
    m[par].stale = false;
  }
  m[par].text.resize(off);
  m.insert(m.begin() + static_cast<long>(par) + 1, tail);
}

bool model_insert_text(MText& m, const std::string& text, Place a, Place b, bool had_sel,
                       const TXRecord& r, Place* at) {
  if (m.empty()) m.push_back(MPar{});
  if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
  *at = a;
  // A boundary of the paragraph at *at that no insertion at *at moves: the
  // walk to the next insertion point goes on from there, so that a paste of
  // many lines into one paragraph costs the bytes pasted, not lines times
  // the paragraph's length.
  size_t base = 0;
  const bool single = (r.attrs & TXA_SINGLE_PAR) != 0;
  bool changed = had_sel;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    // Into a single paragraph an empty line after the first adds nothing and
    // moves nothing (the insertion point is on a boundary by then), and once
    // the limit refuses a line every later line is refused too.
    if (!single || j > i || i == 0) {
      long k = model_insert(m, at->par, at->off, text.substr(i, j - i), r.limit);
      if (k < 0 && single) break;
      if (k > 0) at->off += static_cast<size_t>(k);
      changed = changed || k > 0;
      at->off = round_up_from(m[at->par].text, base, at->off, &base);
    }
    if (j >= text.size()) break;
    i = j + ((text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1);
    if (!single) {
      model_split(m, at->par, at->off);
      *at = Place{at->par + 1, 0};
      base = 0;
      changed = true;
    }
  }
  return changed;
}

// The selection of a snapshot as ordered places, and whether it is non-empty
// as the library sees it (the ends differ in paragraph, line or column).
bool selection_places(const FuzzObject& o, Place* a, Place* b, bool* had_sel) {
  const TXPosition& s = o.rec.sel_start;
  const TXPosition& e = o.rec.sel_end;
  *had_sel = s.par != e.par || s.line != e.line || s.col != e.col;
  if (o.pars.empty()) {
    *a = *b = Place{};
    return true;
  }
  if (s.par >= o.pars.size() || e.par >= o.pars.size()) return false;
  int64_t os = fuzz_offset_of(o.pars[s.par], s), oe = fuzz_offset_of(o.pars[e.par], e);
  if (os < 0 || oe < 0) return false;
  Place ps{s.par, static_cast<size_t>(os)}, pe{e.par, static_cast<size_t>(oe)};
  bool s_first = ps.par < pe.par || (ps.par == pe.par && ps.off <= pe.off);
  *a = s_first ? ps : pe;
  *b = s_first ? pe : ps;
  return true;
}

std::string selection_text(const MText& m, Place a, Place b) {
  std::string out;
  for (size_t p = a.par; p <= b.par; ++p) {
    if (p != a.par) out += "\r\n";
    size_t from = p == a.par ? a.off : 0;
    size_t to = p == b.par ? b.off : m[p].text.size();
    out += m[p].text.substr(from, to - from);
  }
  return out;
}

MText text_of(const FuzzObject& o) {
  MText m;
  for (const FuzzPar& p : o.pars) m.push_back(MPar{p.text, false});
  return m;
}

}  // namespace fuzz

// Predictions of the fuzz driver: what a key, Cut, Copy, Paste or Clear
// must do to an object's text and insertion point, and what it may tell the
// parent, worked out on the model from the state read just before the call.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_run.h"
#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxn.h"
#include "vtxo.h"
#include "vtxv.h"

namespace fuzz {

namespace {

// Where the caret keys put the active end, worked out on a snapshot: its
// paragraphs' texts and line starts as the library holds them, so that this
// says where a key lands on the lines shown, whatever made them.  Positions
// are (paragraph, line, column) with columns in characters from the line's
// start; widths come from the checker's line measure.
struct CaretModel {
  const FuzzObject& o;
  std::vector<std::vector<size_t>> bounds;  // per paragraph: offsets of every boundary
  bool known = true;                        // false once a width could not be told

  explicit CaretModel(const FuzzObject& obj) : o(obj), bounds(obj.pars.size()) {}

  const std::vector<size_t>& bounds_of(size_t par) {
    std::vector<size_t>& b = bounds[par];
    if (b.empty()) {
      const std::string& t = o.pars[par].text;
      for (size_t i = 0; i < t.size(); i += clen(t, i)) b.push_back(i);
      b.push_back(t.size());
    }
    return b;
  }
  uint32_t lines(size_t par) const { return static_cast<uint32_t>(o.pars[par].starts.size()); }
  // Index in bounds_of(par) of the start of `line`.
  size_t first_char(size_t par, uint32_t line) {
    const std::vector<size_t>& b = bounds_of(par);
    return static_cast<size_t>(std::lower_bound(b.begin(), b.end(), o.pars[par].starts[line]) -
                               b.begin());
  }
  int32_t chars(size_t par, uint32_t line) {
    size_t from = first_char(par, line);
    size_t to = line + 1 < lines(par) ? first_char(par, line + 1) : bounds_of(par).size() - 1;
    return static_cast<int32_t>(to - from);
  }
  // The line's text, and the byte length of its first k characters.
  std::string line_text(size_t par, uint32_t line) {
    const FuzzPar& fp = o.pars[par];
    size_t end = line + 1 < lines(par) ? fp.starts[line + 1] : fp.text.size();
    return fp.text.substr(fp.starts[line], end - fp.starts[line]);
  }
  size_t prefix_bytes(size_t par, uint32_t line, int32_t k) {
    return bounds_of(par)[first_char(par, line) + static_cast<size_t>(k)] -
           o.pars[par].starts[line];
  }
  uint64_t width(size_t par, uint32_t line, const std::string& text, int32_t k) {
    uint64_t w = fuzz_line_width(o, text, prefix_bytes(par, line, k), &known);
    if (w > 0xFFFF) known = false;  // the library keeps x in 16 bits
    return w;
  }

  bool left(TXPosition* p) {
    if (p->col > 0) {
      p->col = static_cast<uint16_t>(p->col - 1);
    } else if (p->line > 0) {
      p->line = static_cast<uint16_t>(p->line - 1);
      int32_t n = chars(p->par, p->line);
      p->col = static_cast<uint16_t>(n > 0 ? n - 1 : 0);
    } else if (p->par > 0) {
      p->par = static_cast<uint16_t>(p->par - 1);
      p->line = static_cast<uint16_t>(lines(p->par) - 1);
      p->col = static_cast<uint16_t>(chars(p->par, p->line));
    } else {
      return false;
    }
    return true;
  }
  bool right(TXPosition* p) {
    const int32_t n = chars(p->par, p->line);
    const int32_t last = static_cast<int32_t>(lines(p->par)) - 1;
    if (p->col < n - 1 || (p->col < n && p->line == last)) {
      p->col = static_cast<uint16_t>(p->col + 1);
    } else if (p->line >= last) {
      if (p->par + 1u >= o.pars.size()) return false;
      *p = TXPosition{static_cast<uint16_t>(p->par + 1), 0, 0, 0};
    } else {
      p->col = static_cast<uint16_t>(p->col >= n ? 1 : 0);
      p->line = static_cast<uint16_t>(p->line + 1);
    }
    return true;
  }
  // At or past the line's last character, or before a space or a tab.
  bool at_break(const TXPosition& p) {
    if (p.col >= chars(p.par, p.line)) return true;
    const size_t off = bounds_of(p.par)[first_char(p.par, p.line) + p.col];
    uint16_t wc = 0;
    if (nuqk_str_convert_mb_to_wc(&wc, o.pars[p.par].text.c_str() + off) <= 0) wc = 0;
    return fuzz_is_break(wc);
  }
  bool line_up(TXPosition* p) {
    if (p->line > 0) {
      p->line = static_cast<uint16_t>(p->line - 1);
    } else if (p->par > 0) {
      p->par = static_cast<uint16_t>(p->par - 1);
      p->line = static_cast<uint16_t>(lines(p->par) - 1);
    } else {
      return false;
    }
    return true;
  }
  bool line_down(TXPosition* p) {
    if (p->line + 1u < lines(p->par)) {
      p->line = static_cast<uint16_t>(p->line + 1);
    } else if (p->par + 1u < o.pars.size()) {
      p->par = static_cast<uint16_t>(p->par + 1);
      p->line = 0;
    } else {
      return false;
    }
    return true;
  }
  // The column nearest to p->x on p's line (halfway goes left).
  void snap(TXPosition* p) {
    const std::string t = line_text(p->par, p->line);
    const int32_t n = chars(p->par, p->line);
    int32_t lo = 0, hi = n;  // the most characters that end at or before x
    while (lo < hi) {
      int32_t mid = (lo + hi + 1) / 2;
      if (width(p->par, p->line, t, mid) <= p->x)
        lo = mid;
      else
        hi = mid - 1;
    }
    const uint64_t w1 = width(p->par, p->line, t, lo);
    const uint64_t w2 = lo < n ? width(p->par, p->line, t, lo + 1) : w1;
    const bool next = w1 != w2 && p->x - w1 > w2 - p->x;
    p->col = static_cast<uint16_t>(next ? lo + 1 : lo);
    p->x = static_cast<uint16_t>(next ? w2 : w1);
  }
  void measure(TXPosition* p) {
    p->x = static_cast<uint16_t>(width(p->par, p->line, line_text(p->par, p->line), p->col));
  }

  // Moves p by caret key `key`; false when the model cannot tell where it
  // lands.
  bool move(uint16_t key, TXPosition* p) {
    if (p->par >= o.pars.size()) {
      p->par = static_cast<uint16_t>(o.pars.size() - 1);
      p->line = 0xFFFF;
    }
    if (p->line >= lines(p->par)) {
      p->line = static_cast<uint16_t>(lines(p->par) - 1);
      p->col = static_cast<uint16_t>(chars(p->par, p->line));
      measure(p);
    }
    // A column past its line's end (a word selection makes them) steps by
    // rules of its own.
    if (p->col > chars(p->par, p->line)) return false;
    switch (key) {
      case NUQ_KEY_UP:
        line_up(p);
        snap(p);
        break;
      case NUQ_KEY_DOWN:
        line_down(p);
        snap(p);
        break;
      case NUQ_KEY_RIGHT:
      case NUQ_KEY_LEFT:
        if (key == NUQ_KEY_RIGHT ? right(p) : left(p)) measure(p);
        break;
      case NUQ_KEY_PAGE_UP:
      case NUQ_KEY_PAGE_DOWN: {
        TXRecord r = o.rec;
        const int32_t n = vtxv_visible_lines(&r) - 1;  // one line of the page stays in view
        if (n == 0) break;
        for (int32_t i = 0; i < n; ++i)
          if (!(key == NUQ_KEY_PAGE_UP ? line_up(p) : line_down(p))) break;
        snap(p);
        break;
      }
      case NUQ_KEY_LINE_START:
        p->col = 0;
        p->x = 0;
        break;
      case NUQ_KEY_LINE_END:
        p->col = static_cast<uint16_t>(chars(p->par, p->line));
        break;
      case NUQ_KEY_TEXT_START:
        *p = TXPosition{0, 0, 0, 0};
        break;
      case NUQ_KEY_TEXT_END:
        p->par = static_cast<uint16_t>(o.pars.size() - 1);
        p->line = static_cast<uint16_t>(lines(p->par) - 1);
        p->col = static_cast<uint16_t>(chars(p->par, p->line));
        break;
      case NUQ_KEY_WORD_LEFT:
        // Back over the breaks before the word, back over the word, then
        // onto its first character.
        if (left(p)) {
          while (at_break(*p) && left(p)) {
          }
          while (!at_break(*p) && left(p)) {
          }
          if (at_break(*p)) right(p);
        }
        break;
      case NUQ_KEY_WORD_RIGHT:
        while (!at_break(*p) && right(p)) {
        }
        while (at_break(*p) && right(p)) {
        }
        break;
      default:
        break;
    }
    return known;
  }
};

bool same_place(const TXPosition& a, const TXPosition& b) {
  return a.par == b.par && a.line == b.line && a.col == b.col;
}

}  // namespace

void Run::stale_all(int32_t id) {
  auto it = model_.find(id);
  if (it == model_.end()) return;
  for (MPar& p : it->second) p.stale = true;
}

void Run::fresh_all(int32_t id) {
  relaid_.insert(id);
}

// ---- Keys -------------------------------------------------------------------

// What a key that edits nothing does: a caret key moves the selection (to
// where the caret model says), a key the object ignores changes nothing, and
// a key code whose effect is the implementation's makes the model take what
// it did.  Keypad keys become the characters they type (in *ch, with *vk
// cleared) and Delete the code 127.  True when the expectation is set here;
// false for a key that edits, which predict_key models.
bool Run::predict_non_edit(const FuzzObject& o, Expect& e, uint16_t* ch, uint16_t* vk,
                           uint16_t shift) {
  const int32_t id = o.id;
  const uint16_t attrs = o.rec.attrs;
  if (*vk) {
    if (vtxm_is_caret_key(*ch)) {
      e.known = true;  // caret keys move the selection only
      e.note = NOTE_NONE;
      if (!o.pars.empty() && o.problem.empty()) {
        // Without Shift a selection collapses onto its active end first and
        // the move starts from there; with Shift the anchor stays.
        CaretModel cm(o);
        TXPosition p = o.rec.sel_end;
        if (cm.move(*ch, &p)) {
          if (same_place(p, o.rec.sel_end)) p = o.rec.sel_end;
          e.ends = true;
          e.active = p;
          e.anchor = shift ? o.rec.sel_start : p;
        }
      }
      expect_[id] = e;
      return true;
    }
    if (*ch == NUQ_KEY_DELETE) *ch = 127;
    if (*ch >= NUQ_KEY_PAD_0 && *ch <= NUQ_KEY_PAD_9) {
      *ch = static_cast<uint16_t>(*ch - NUQ_KEY_PAD_OFFSET);
      *vk = 0;
    } else if (*ch >= NUQ_KEY_PAD_MUL && *ch <= NUQ_KEY_PAD_POINT) {
      static const uint16_t kPad[] = {'*', '-', '+', '/', '.'};
      *ch = kPad[*ch - NUQ_KEY_PAD_MUL];
      *vk = 0;
    } else if (*ch != 127) {
      // Other key codes: whether they delete a selection first is the
      // implementation's choice, so the model takes what it did.
      if ((attrs & TXA_READ_ONLY) == 0)
        resync_.insert(id);
      else {
        e.known = true;
        e.note = NOTE_NONE;
        expect_[id] = e;
      }
      return true;
    }
  } else if ((*ch == 10 || *ch == 13) && (attrs & TXA_SINGLE_PAR)) {
    e.known = true;
    e.note = NOTE_NONE;
    expect_[id] = e;
    return true;
  }
  if (attrs & TXA_READ_ONLY) {
    e.known = true;
    e.note = NOTE_NONE;
    expect_[id] = e;
    return true;
  }
  return false;
}

namespace {

// The edit of key `ch` (a virtual key when `vk`) at *at in m, once any
// selection is deleted: Delete and Backspace of one character or a
// paragraph break, a split for Return, else the character's `n` bytes in
// `buf`, inserted or typed over, within the paragraph limit.  *at moves with
// the edit.
void model_key(const TXRecord& r, uint16_t ch, uint16_t vk, bool had_sel, const char* buf,
               int32_t n, Expect& e, Place* at) {
  MText& m = e.text;
  if (vk && ch == 127) {  // Delete
    if (!had_sel) {
      if (at->off < m[at->par].text.size()) {
        m[at->par].text.erase(at->off, clen(m[at->par].text, at->off));
      } else if (at->par + 1 < m.size()) {
        model_delete(m, at->par, at->off, at->par + 1, 0);
      }
    }
  } else if (!vk && ch == 8) {  // Backspace
    if (!had_sel) {
      if (at->off > 0) {
        size_t p = prev_boundary(m[at->par].text, at->off);
        m[at->par].text.erase(p, at->off - p);
        at->off = p;
      } else if (at->par > 0) {
        size_t join = m[at->par - 1].text.size();
        model_delete(m, at->par - 1, join, at->par, 0);
        *at = Place{at->par - 1, join};
      }
    }
  } else if (!vk && (ch == 10 || ch == 13)) {
    model_split(m, at->par, at->off);
    *at = Place{at->par + 1, 0};
  } else {
    std::string bytes(buf, static_cast<size_t>(n));
    std::string& t = m[at->par].text;
    if ((r.attrs & TXA_OVERWRITE) && !had_sel) {
      if (room_of(t, r.limit) != 0 && n > 0) {
        if (at->off < t.size()) t.erase(at->off, clen(t, at->off));
        t.insert(at->off, bytes);
        at->off += bytes.size();
      }
    } else if (n > 0) {
      long k = model_insert(m, at->par, at->off, bytes, r.limit);
      if (k > 0) at->off += static_cast<size_t>(k);
      // A full paragraph takes no character; the selection deleted before
      // stays deleted, and whether that is told is the implementation's.
      if (k < 0 && had_sel) e.note = NOTE_ANY;
    }
  }
}

}  // namespace

// The text, insertion point and notification a key leaves in object id.
void Run::predict_key(int32_t id, uint16_t ch, uint16_t vk, uint16_t shift) {
  FuzzObject o = fuzz_read_object(id);
  Expect e;
  e.text = model_[id];
  if (predict_non_edit(o, e, &ch, &vk, shift)) return;
  Place a, b;
  bool had_sel = false;
  if (!selection_places(o, &a, &b, &had_sel)) {
    resync_.insert(id);  // the invariant check reports the selection itself
    return;
  }
  MText& m = e.text;
  const bool deleting = (vk && ch == 127) || (!vk && ch == 8);
  char buf[4] = {0, 0, 0, 0};
  const int32_t n = deleting ? 1 : nuqk_str_convert_wc_to_mb(buf, ch);
  if (n <= 0) {
    // A character that cannot be encoded inserts nothing; whether it still
    // deletes the selection first is the implementation's choice.
    e.note = NOTE_ANY;
    e.alts.push_back(m);
    if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
    if (m.empty()) e.alts.push_back(MText{MPar{}});
    expect_[id] = e;
    return;
  }
  if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
  Place at = a;
  if (at.par == m.size()) {
    // After the last paragraph every editing key first makes the empty
    // paragraph it acts in; Backspace and Delete then find nothing to delete.
    m.insert(m.begin() + static_cast<long>(at.par), MPar{});
    at.off = 0;
  }
  const size_t pars_before = m.size();
  const std::string text_before = m[at.par].text;
  e.known = true;
  e.point = true;
  model_key(o.rec, ch, vk, had_sel, buf, n, e, &at);
  // Backspace at the start and Delete at the end of the text do nothing.
  if (deleting && !had_sel && m.size() == pars_before && m[at.par].text == text_before)
    e.note = NOTE_NONE;
  at.off = round_up(m[at.par].text, at.off);
  e.at = at;
  expect_[id] = e;
}

// Cut (32027), Copy (32028), Paste (32029) and Clear (32030) for object id.
void Run::predict_cut_copy_paste(int32_t id, int tag) {
  if (tag == TXM_CLEAR) {
    predict_key(id, NUQ_KEY_DELETE, 1, 0);
    return;
  }
  FuzzObject o = fuzz_read_object(id);
  const uint16_t attrs = o.rec.attrs;
  Expect e;
  e.text = model_[id];
  e.known = true;
  Place a, b;
  bool had_sel = false;
  if (!selection_places(o, &a, &b, &had_sel)) {
    resync_.insert(id);
    return;
  }
  MText& m = e.text;
  int32_t csize = 0;
  const char* ctext = nuqs_clipboard_text(&csize);
  std::string clip = ctext != nullptr ? std::string(ctext, static_cast<size_t>(csize)) : "";
  expect_clip_ = clip;
  check_clip_ = true;
  if (tag == TXM_COPY || tag == TXM_CUT) {
    if (tag == TXM_COPY || (attrs & (TXA_NO_CUT | TXA_READ_ONLY)) || !had_sel) e.note = NOTE_NONE;
    if (tag == TXM_CUT && ((attrs & (TXA_NO_CUT | TXA_READ_ONLY)) || !had_sel)) {
      expect_[id] = e;
      return;
    }
    if (had_sel && !(attrs & TXA_NO_COPY)) expect_clip_ = selection_text(m, a, b);
    if (tag == TXM_CUT) {
      model_delete(m, a.par, a.off, b.par, b.off);
      e.point = true;
      e.at = Place{a.par, round_up(m[a.par].text, a.off)};
    }
    expect_[id] = e;
    return;
  }
  // Paste.
  if ((attrs & (TXA_NO_PASTE | TXA_READ_ONLY)) || clip.empty()) {
    e.note = NOTE_NONE;
    expect_[id] = e;
    return;
  }
  size_t nul = clip.find('\0');
  if (nul != std::string::npos) clip.resize(nul);
  Place at;
  model_insert_text(m, clip, a, b, had_sel, o.rec, &at);
  e.point = true;
  e.at = at;
  expect_[id] = e;
}

}  // namespace fuzz

// Invariant checker and line-breaking model: reads the handle table, the edit
// records and the paragraph blocks directly (each block locked only for the
// read) and states what must hold between two calls into the library.
#include "fuzz_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"

static std::string fmt(const char* what, int32_t id, long a = -1, long b = -1) {
  std::string s = std::string(what) + " (object " + std::to_string(id);
  if (a >= 0) s += ", " + std::to_string(a);
  if (b >= 0) s += ", " + std::to_string(b);
  return s + ")";
}

std::vector<int32_t> fuzz_live_ids() {
  std::vector<int32_t> ids;
  TXModuleState* s = vtx_state();
  if (s == nullptr || s->slot_table == 0) return ids;
  auto* t = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
  if (t == nullptr) return ids;
  for (int32_t i = 1; i <= s->slot_count; ++i) {
    if (t[i].rec_block != 0) ids.push_back(i);
  }
  nuqv_gmem_unlock(s->slot_table);
  return ids;
}

int cxo_live_off_roots() {
  int n = nuqs_cxo_live();
  for (int32_t attr : {300, 301}) {
    uint32_t root = static_cast<uint32_t>(nuqk_vobj_get_attr(0, attr));
    for (int32_t i = 0; root != 0 && nuqv_win_get_cxo(root, "TXParentClassCXO", i) != 0; ++i) --n;
  }
  return n;
}

// Byte offsets of every character boundary of `text`, by the base library's
// own character rules (a malformed byte is one character).
static std::vector<bool> boundaries(const std::string& text) {
  std::vector<bool> at(text.size() + 1, false);
  size_t i = 0;
  while (i < text.size()) {
    at[i] = true;
    int32_t l = nuqs_char_len(text.data() + i, static_cast<int32_t>(text.size() - i));
    i += l > 0 ? static_cast<size_t>(l) : 1;
  }
  at[text.size()] = true;
  return at;
}

FuzzObject fuzz_read_object(int32_t id, bool with_pars) {
  FuzzObject o;
  o.id = id;
  TXModuleState* s = vtx_state();
  auto* t = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
  if (t == nullptr) {
    o.problem = fmt("handle table does not lock", id);
    return o;
  }
  TXSlot slot = t[id];
  nuqv_gmem_unlock(s->slot_table);
  o.win = slot.win;
  if (slot.rec != nullptr || slot.lock_count != 0) {
    o.problem = fmt("record left locked between calls", id, slot.lock_count);
    return o;
  }
  auto* r = static_cast<TXRecord*>(nuqv_gmem_lock(slot.rec_block));
  if (r == nullptr) {
    o.problem = fmt("record block does not lock", id);
    return o;
  }
  if (nuqv_gmem_get_size(slot.rec_block) < sizeof(TXRecord)) {
    o.problem = fmt("record block too small", id);
  } else if (r->magic != TX_MAGIC || r->id != id) {
    o.problem = fmt("record magic or id wrong", id, r->magic, r->id);
  } else if (r->pars != nullptr) {
    o.problem = fmt("paragraph array left open while the record is unlocked", id);
  }
  o.rec = *r;
  nuqv_gmem_unlock(slot.rec_block);
  if (!o.problem.empty()) return o;
  if (o.rec.num_pars == 0 || !with_pars) return o;
  if (o.rec.par_block == 0 || o.rec.par_cap < o.rec.num_pars) {
    o.problem = fmt("paragraphs without an array large enough", id, o.rec.num_pars, o.rec.par_cap);
    return o;
  }
  auto* pe = static_cast<TXParEntry*>(nuqv_gmem_lock(o.rec.par_block));
  if (pe == nullptr || nuqv_gmem_get_size(o.rec.par_block) <
                           sizeof(TXParEntry) * static_cast<size_t>(o.rec.num_pars)) {
    if (pe != nullptr) nuqv_gmem_unlock(o.rec.par_block);
    o.problem = fmt("paragraph array does not lock or is too small", id);
    return o;
  }
  o.pars.reserve(o.rec.num_pars);  // thousands of paragraphs are read after every step
  for (uint16_t i = 0; i < o.rec.num_pars && o.problem.empty(); ++i) {
    FuzzPar fp;
    uint16_t count = pe[i].line_count;
    uint32_t block = pe[i].block;
    auto* p = static_cast<TXParagraph*>(nuqv_gmem_lock(block));
    if (p == nullptr) {
      o.problem = fmt("paragraph block does not lock", id, i);
      break;
    }
    uint32_t size = nuqv_gmem_get_size(block);
    if (size < sizeof(TXParagraph) || p->len + 1 > size - sizeof(TXParagraph)) {
      o.problem = fmt("paragraph text longer than its block", id, i, p->len);
    } else if (tx_par_text(p)[p->len] != 0 || std::strlen(tx_par_text(p)) != p->len) {
      o.problem = fmt("paragraph text not NUL-terminated at its length", id, i, p->len);
    } else if (p->len + 65 <= 0xFFFF && p->len + 1 > p->cap) {
      o.problem = fmt("paragraph cap below its length", id, i, p->len);
    } else if (count == 0) {
      o.problem = fmt("paragraph with no line", id, i);
    } else if (p->starts != nullptr && s->getline_ptr != p) {
      o.problem = fmt("paragraph left open", id, i);
    } else {
      fp.text.assign(tx_par_text(p), p->len);
      fp.starts.reserve(count);
      fp.starts.push_back(0);
      if (count > 1) {
        auto* st = static_cast<uint32_t*>(nuqv_gmem_lock(p->line_starts));
        if (st == nullptr || count > p->line_cap ||
            nuqv_gmem_get_size(p->line_starts) < 4u * p->line_cap) {
          o.problem = fmt("line-start table missing or smaller than the line count", id, i, count);
        } else {
          for (uint16_t l = 1; l < count; ++l) fp.starts.push_back(st[l]);
        }
        if (st != nullptr) nuqv_gmem_unlock(p->line_starts);
      }
    }
    nuqv_gmem_unlock(block);
    o.pars.push_back(std::move(fp));
  }
  nuqv_gmem_unlock(o.rec.par_block);
  return o;
}

// ---- Line-breaking model ---------------------------------------------------

namespace {

// Measures a line from its start the way the edit object does: character
// advances of the object's font, each maximal run of tabs advancing to the
// next tab stop (found from the width taken as 16 bits) and then by whole
// stops.  The width itself does not wrap at 16 bits: a word wider than 65535
// pixels must not come out narrow and count as fitting.
struct Meter {
  uint32_t font;  // the stand-in's font handle (one that names no font: the default font)
  bool blind;     // measures nothing: every character is 0 pixels wide
  uint32_t tab;
  const std::string* text;
  size_t at;   // byte index reached
  uint64_t x;  // width so far
  bool tab_seen = false;

  void one() {
    int32_t len = 1;
    int32_t adv = nuqs_font_char_advance(font, text->c_str() + at, &len);
    if (blind) adv = 0;
    x += adv > 0 ? static_cast<uint64_t>(adv) : 0;
    at += static_cast<size_t>(len);
  }

  // Measures on to byte `end` (at a character boundary or the end).
  void to(size_t end) {
    const std::string& t = *text;
    while (at < end) {
      if (t[at] == '\t') {
        size_t k = 0;
        while (at < end && t[at] == '\t') ++at, ++k;
        tab_seen = true;
        if (tab != 0) x += (tab - (x & 0xFFFF) % tab) + (k - 1) * static_cast<uint64_t>(tab);
        continue;
      }
      one();
    }
  }

  // Measures the word at `at` up to the next break character or the end,
  // stopping once the width passes `limit`: a word that no longer fits need
  // not be measured to its end.
  void word(uint64_t limit) {
    while (at < text->size() && !fuzz_is_break((*text)[at]) && x <= limit) one();
  }
};

size_t char_len_at(const std::string& t, size_t i) {
  int32_t l = nuqs_char_len(t.data() + i, static_cast<int32_t>(t.size() - i));
  return l > 0 ? static_cast<size_t>(l) : 1;
}

}  // namespace

std::vector<uint32_t> fuzz_model_starts(const FuzzObject& o, const std::string& text, bool* known) {
  *known = true;
  std::vector<uint32_t> starts{0};
  if ((o.rec.attrs & TXA_WORD_WRAP) == 0) return starts;
  const uint32_t font = o.rec.font;
  // An object whose window does not exist (the host gave a handle that
  // names no window) measures nothing: every character is 0 pixels wide.
  const bool blind = nuqk_vobj_get_record(o.win) == nullptr;
  uint16_t w_max = o.rec.margin != 0
                       ? o.rec.margin
                       : static_cast<uint16_t>(static_cast<int32_t>(o.rec.view.right) -
                                               static_cast<int32_t>(o.rec.view.left) - 2);
  uint32_t tab = static_cast<uint32_t>(o.rec.char_width) * o.rec.tabstop;
  const size_t len = text.size();
  // With a FreeType face, widths add up character by character only where
  // nothing is shaped: text of characters below U+0300 and CJK.  Other text
  // is checked for consistency, not against a width model.
  if (nuqs_font_glyphs(font, "a", 1, nullptr, 0) > 0) {
    for (size_t i = 0; i < len;) {
      uint16_t wc = 0;
      int32_t l = nuqk_str_convert_mb_to_wc(&wc, text.c_str() + i);
      if (l <= 0) l = 1;
      // (A character beyond U+FFFF converts to U+FFFD: not additive either.)
      if (!(wc < 0x300 || (wc >= 0x3000 && wc <= 0x9FFF))) {
        *known = false;
        return starts;
      }
      i += static_cast<size_t>(l);
    }
  }
  size_t pos = 0;
  bool tabs = false;
  while (pos < len) {
    Meter m{font, blind, tab, &text, pos, 0};
    size_t cursor = pos, brk = pos;
    while (brk < len) {
      m.to(cursor);   // the spaces and tabs since the last word
      m.word(w_max);  // the next word, up to a break character or the end
      if (m.x > w_max) break;
      size_t q = m.at;
      while (q < len && fuzz_is_break(text[q])) ++q;
      cursor = brk = q;
    }
    tabs = tabs || m.tab_seen;
    if (brk == pos) {  // not even the first word fits: break it by characters
      Meter f{font, blind, tab, &text, pos, 0};
      size_t k_end = pos + char_len_at(text, pos);  // at least one character
      size_t c_end = pos;
      for (;;) {  // prefixes of 1, 2, ... characters, while a character follows
        c_end += char_len_at(text, c_end);
        if (c_end >= len) break;
        f.to(c_end);
        if (f.x > w_max) break;
        k_end = c_end;
      }
      tabs = tabs || f.tab_seen;
      // The spaces after a word broken whole (one character wider than the
      // line) end its line: no line but the first begins with a space.
      while (k_end < len && fuzz_is_break(text[k_end])) ++k_end;
      brk = k_end;
    }
    if (brk >= len) break;
    starts.push_back(static_cast<uint32_t>(brk));
    pos = brk;
  }
  if (tabs && tab == 0) *known = false;  // tab width 0 is the implementation's choice
  return starts;
}

uint64_t fuzz_line_width(const FuzzObject& o, const std::string& line, size_t end, bool* known) {
  const bool blind = nuqk_vobj_get_record(o.win) == nullptr;
  const uint32_t tab = static_cast<uint32_t>(o.rec.char_width) * o.rec.tabstop;
  Meter m{o.rec.font, blind, tab, &line, 0, 0};
  m.to(end < line.size() ? end : line.size());
  if (blind || (m.tab_seen && tab == 0)) *known = false;
  return m.x;
}

int64_t fuzz_offset_of(const FuzzPar& p, const TXPosition& pos) {
  if (pos.line >= p.starts.size()) return -1;
  // Columns are counted from the line's start.  A word selection keeps the
  // clicked line for a word found on a later line, so a column may run past
  // its line's end into the lines after it; the byte it names must still lie
  // inside the paragraph.
  size_t at = p.starts[pos.line];
  for (uint16_t c = 0; c < pos.col; ++c) {
    if (at >= p.text.size()) return -1;
    at += char_len_at(p.text, at);
  }
  return static_cast<int64_t>(at);
}

// ---- Checks ------------------------------------------------------------------

static bool position_inside(const FuzzObject& o, const TXPosition& pos) {
  if (o.pars.empty()) return pos.par == 0 && pos.line == 0 && pos.col == 0;
  if (pos.par >= o.pars.size()) return false;
  return fuzz_offset_of(o.pars[pos.par], pos) >= 0;
}

std::string fuzz_check_object(const FuzzObject& o, bool layout_exact,
                              const std::vector<uint16_t>* stale_pars) {
  if (!o.problem.empty()) return o.problem;
  const TXRecord& r = o.rec;
  uint32_t sum = 0;
  for (size_t i = 0; i < o.pars.size(); ++i) {
    const FuzzPar& p = o.pars[i];
    sum += static_cast<uint32_t>(p.starts.size());
    std::vector<bool> at = boundaries(p.text);
    for (size_t l = 1; l < p.starts.size(); ++l) {
      uint32_t st = p.starts[l];
      if (st <= p.starts[l - 1] || st >= p.text.size() || !at[st]) {
        return fmt("line start not increasing, outside the text or inside a character", o.id,
                   static_cast<long>(i), static_cast<long>(l));
      }
    }
    // The list is sorted (fuzz_check_all sorts it): an object with every one
    // of thousands of paragraphs stale is looked up in log time.
    const bool stale =
        stale_pars != nullptr &&
        std::binary_search(stale_pars->begin(), stale_pars->end(), static_cast<uint16_t>(i));
    if (layout_exact && !stale) {
      bool known = true;
      std::vector<uint32_t> want = fuzz_model_starts(o, p.text, &known);
      if (known && want != p.starts) {
        std::string d = fmt("line starts differ from greedy first fit", o.id, static_cast<long>(i));
        // The first difference and its neighbourhood are enough to read.
        size_t k = 0;
        while (k < want.size() && k < p.starts.size() && want[k] == p.starts[k]) ++k;
        d += " at line " + std::to_string(k) + " of " + std::to_string(p.starts.size()) +
             " (model " + std::to_string(want.size()) + "):";
        for (size_t j = k > 2 ? k - 2 : 0; j < k + 3 && j < p.starts.size(); ++j) {
          d += " " + std::to_string(p.starts[j]);
        }
        d += " want";
        for (size_t j = k > 2 ? k - 2 : 0; j < k + 3 && j < want.size(); ++j)
          d += " " + std::to_string(want[j]);
        return d;
      }
    }
  }
  if (r.num_pars != o.pars.size()) return fmt("num_pars differs from the paragraphs read", o.id);
  if (sum != r.num_lines) {
    return fmt("num_lines is not the sum of the line counts", o.id, r.num_lines, sum);
  }
  static const bool relax_selection = std::getenv("FUZZ_RELAX_SELECTION") != nullptr;
  if (!relax_selection && (!position_inside(o, r.sel_start) || !position_inside(o, r.sel_end))) {
    return fmt("selection end outside the text", o.id, r.sel_start.par * 65536L + r.sel_start.line,
               r.sel_end.par * 65536L + r.sel_end.line);
  }
  bool top_ok = o.pars.empty()
                    ? (r.top_par == 0 && r.top_line == 0)
                    : (r.top_par < o.pars.size() && r.top_line < o.pars[r.top_par].starts.size());
  if (!top_ok) return fmt("top line outside the text", o.id, r.top_par, r.top_line);
  if (r.char_width == 0) return fmt("char_width 0", o.id);
  return "";
}

int fuzz_allowed_locked() {
  TXModuleState* s = vtx_state();
  return s->getline_ptr != nullptr ? 2 : 0;
}

// The offset queries agree with the blocks: the character count, the whole
// text with "\n" between paragraphs, and the caret's offset.  They only
// read, so they can run between any two calls.
static std::string check_offsets(const FuzzObject& o) {
  const uint32_t h = vtx_native_mode() ? o.win : static_cast<uint32_t>(o.id);
  std::string text;
  int64_t chars = 0, caret = -1;
  for (size_t i = 0; i < o.pars.size(); ++i) {
    if (i > 0) {
      text += "\n";
      ++chars;
    }
    const std::string& t = o.pars[i].text;
    const int64_t at = i == o.rec.sel_end.par ? fuzz_offset_of(o.pars[i], o.rec.sel_end) : -1;
    for (size_t b = 0; b <= t.size(); b += b < t.size() ? char_len_at(t, b) : 1) {
      if (static_cast<int64_t>(b) == at) caret = chars;
      if (b < t.size()) ++chars;
    }
    text += t;
  }
  if (o.pars.empty()) caret = 0;
  if (nuqv_tx_get_char_count(h) != chars) return fmt("character count differs from the text", o.id);
  std::string got(text.size() + 1, '#');
  const int32_t n = nuqv_tx_get_text_range(h, 0, -1, got.data(), static_cast<int32_t>(got.size()));
  if (n != static_cast<int32_t>(text.size()) || got.compare(0, text.size(), text) != 0 ||
      got[text.size()] != '\0')
    return fmt("text by offsets differs from the paragraphs", o.id);
  if (caret >= 0 && nuqv_tx_get_caret_offset(h) != caret)
    return fmt("caret offset differs from the selection", o.id, static_cast<long>(caret));
  return "";
}

std::string fuzz_check_all(bool layout_exact,
                           const std::vector<std::pair<int32_t, uint16_t>>* stale) {
  TXModuleState* s = vtx_state();
  if (s->slots != nullptr) return "handle table left open between calls";
  if (s->draw_win != 0 || s->saved_font != 0 || s->tools_owner != 0) {
    return "drawing context left open between calls";
  }
  if (s->scroll_update != 0) return "scroll_update left set between calls";
  if (nuqs_gmem_locked() > fuzz_allowed_locked()) {
    return "movable blocks left locked: " + std::to_string(nuqs_gmem_locked());
  }
  if (s->getline_ptr != nullptr) {
    void* p = s->getline_par != 0 ? nuqv_gmem_lock(s->getline_par) : nullptr;
    if (p != nullptr) nuqv_gmem_unlock(s->getline_par);
    if (p != s->getline_ptr) return "line access holds a paragraph that is no longer its block";
  }
  std::vector<int32_t> ids = fuzz_live_ids();
  if (s->mouse_tx != 0 && vtxc_is_valid(s->mouse_tx) == 0) {
    return "the dragging object is no longer alive";
  }
  std::map<uint32_t, int> active;
  if (!ids.empty()) {
    auto* t = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
    for (int32_t id : ids) {
      if (t[id].flags & TXF_ACTIVE) ++active[t[id].win];
    }
    nuqv_gmem_unlock(s->slot_table);
  }
  for (auto& [w, n] : active) {
    if (n > 1) return "two active objects in window " + std::to_string(w);
  }
  for (int32_t id : ids) {
    FuzzObject o = fuzz_read_object(id);
    std::vector<uint16_t> sp;
    if (stale != nullptr) {
      for (auto& [sid, par] : *stale) {
        if (sid == id) sp.push_back(par);
      }
    }
    std::sort(sp.begin(), sp.end());
    std::string e = fuzz_check_object(o, layout_exact, &sp);
    if (e.empty() && o.problem.empty()) e = check_offsets(o);
    if (!e.empty()) return e;
  }
  return "";
}

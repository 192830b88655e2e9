// Position mapping: line access (the module-wide slot that holds one
// paragraph open for reading its lines), character counts of lines, and the
// mappings between byte offsets and (line, column, x) positions.
//
// Line-access rule: the slot holds at most one paragraph.  Opening while a
// paragraph is open closes that one first; closing works whatever paragraph
// or line the call names; the store releases the slot before it resizes,
// edits, re-wraps or frees the paragraph it holds; and reading a line of
// another paragraph than the open one is refused.  So the slot can never
// keep a block locked past the paragraph's life or hand out a pointer into
// a moved or freed block.

#include <cassert>

#include "vtx.h"
#include "vtxm.h"

uint32_t vtxm_line_start(const TXParagraph* p, uint32_t count, uint32_t line) {
  VTXM_EXPECT_OPEN(p);
  if (line == 0) return 0;
  if (line < count && line < p->line_cap && p->starts != nullptr) return p->starts[line];
  return p->len;
}

uint32_t vtxm_position_offset(const TXParagraph* p, uint32_t count, uint32_t line, uint32_t col) {
  VTXM_EXPECT_OPEN(p);
  uint32_t s = vtxm_line_start(p, count, line);
  if (s > p->len) s = p->len;
  if (col == 0) return s;
  // The size stops at the NUL, so a column past the text ends at len.
  int32_t n = col > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(col);
  uint32_t b = s + static_cast<uint32_t>(nuqv_str_get_n_char_size(tx_par_text(p) + s, n));
  return b > p->len ? p->len : b;
}

const char* vtxm_get_line(TXRecord* rec, uint16_t par, int32_t op, uint16_t line, int32_t* len) {
  VTXM_EXPECT_LOCKED(rec);
  TXModuleState* s = vtx_state();
  // The caller's length is written only by a line given out (op 1) and by
  // the line check, which sets it to 0; every other path leaves it alone.
  // Closing never depends on the paragraph or line named, so a paragraph
  // cannot stay locked because the close call was given bad arguments.
  if (op == 2) {
    vtxm_release_line_access(s->getline_par);  // whatever is open
    if (rec->pars != nullptr && par >= rec->num_pars) {
      TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    } else if (rec->pars != nullptr && line >= rec->pars[par].line_count) {
      TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
      if (len != nullptr) *len = 0;
    }
    return nullptr;
  }
  if (rec->pars == nullptr) return nullptr;
  if (par >= rec->num_pars) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return nullptr;
  }
  uint16_t count = rec->pars[par].line_count;
  if (line >= count) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    if (len != nullptr) *len = 0;
    return nullptr;
  }
  uint32_t block = rec->pars[par].block;
  if (op == 0) {
    // Reopening without a close replaces the open paragraph: it is closed
    // first so that it does not stay locked.
    vtxm_release_line_access(s->getline_par);
    TXParagraph* p = vtxm_open_par(block);
    if (p != nullptr) {
      s->getline_par = block;
      s->getline_ptr = p;
    }
    return nullptr;
  }
  if (op == 1) {
    // The open paragraph must be the one named: another paragraph's line
    // count could index stale entries of this one's table.
    if (s->getline_ptr == nullptr || s->getline_par != block) {
      TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
      return nullptr;
    }
    TXParagraph* p = s->getline_ptr;
    uint32_t b = vtxm_line_start(p, count, line);
    uint32_t e = vtxm_line_start(p, count, line + 1u);
    if (b > p->len || e > p->len || e < b) {
      TX_REPORT(0, 3, TXE_LAYOUT, VTXM_MODULE);
      return nullptr;
    }
    if (len != nullptr) *len = static_cast<int32_t>(e - b);
    return tx_par_text(p) + b;
  }
  TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
  return nullptr;
}

uint16_t vtxm_num_line_chars(TXRecord* rec, uint16_t par, uint32_t line) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || par >= rec->num_pars) return 0;
  uint16_t count = rec->pars[par].line_count;
  if (count == 0) return 0;
  if (line >= count) line = count - 1u;
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  uint32_t b = vtxm_line_start(p, count, line);
  uint32_t e = vtxm_line_start(p, count, line + 1);
  int32_t n = 0;
  if (b <= e && e <= p->len)
    n = nuqv_str_get_n_char_count(tx_par_text(p) + b, static_cast<int32_t>(e - b), nullptr);
  vtxm_close_par(block, p);
  return static_cast<uint16_t>(n);
}

// The line holding byte offset off of open paragraph p: the last line whose
// start is at or before it, so that an offset equal to a line's end (the
// next line's start) maps to column 0 of the next line, and len to the end
// of the last line.  Starts increase, so a binary search finds it.
static uint32_t line_of_offset(const TXParagraph* p, uint32_t count, uint32_t off) {
  uint32_t lo = 0, hi = count - 1;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo + 1) / 2;
    if (vtxm_line_start(p, count, mid) <= off)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Whole characters of t from byte 0 up to `bytes`, and in *used the bytes
// they take.  An edit can join malformed bytes on either side of it into one
// character, leaving the edit offset inside it: the count then stops at the
// boundary just before.
static uint32_t whole_chars(const char* t, uint32_t bytes, uint32_t* used) {
  uint32_t b = 0, col = 0;
  while (b < bytes) {
    uint32_t n = vtxm_char_bytes(t + b);
    if (b + n > bytes) break;
    b += n;
    ++col;
  }
  *used = b;
  return col;
}

void vtxm_offset_to_position(TXRecord* rec, uint32_t count, TXParagraph* p, uint32_t off,
                             TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  VTXM_EXPECT_OPEN(p);
  if (count == 0 || off > p->len) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return;
  }
  uint32_t lo = line_of_offset(p, count, off);
  uint32_t s = vtxm_line_start(p, count, lo);
  const char* t = tx_par_text(p) + s;
  uint32_t used = 0;
  pos->line = static_cast<uint16_t>(lo);
  pos->col = static_cast<uint16_t>(whole_chars(t, off - s, &used));
  pos->x = vtxm_text_width(rec, t, pos->col, 0);
}

// ---- The known place --------------------------------------------------------
//
// What is known of a place stays true while its line starts where it did and
// the bytes from there to the place keep their characters: the insertion
// that keeps it changes only bytes at or after the place, and every other
// change of a paragraph forgets it.  A continuation byte right at the place
// could have joined a malformed sequence before it into one character, and a
// tab there after a tab would split a run of tabs that the measurement
// expands as one (its 16-bit x may wrap between them): either way the place
// is not used.  Widths of plain ASCII characters after the place are added
// to its x, as the wrap adds the widths of a line's pieces: the window
// measures such text as the sum of its characters' advances.  Other text is
// measured from the line's start, since shaping may join it to what is
// before it; while a paste inserts its lines (TXS_X_DEFERRED) it is not
// measured at all, and the place says so until the paste measures its end.
//
// Debug builds check what a place gives against the full computation for
// lines up to kCheckedBytes long, which keeps the check itself from making a
// long paste quadratic.
[[maybe_unused]] static constexpr uint32_t kCheckedBytes = 4096;
static constexpr uint32_t kUncounted = 0xFFFFFFFF;  // TXPlace::before not yet counted

void vtxm_forget_place(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  rec->place.block = 0;
  rec->place_epoch++;
}

static bool place_holds(const TXPlace* k, uint32_t block, const TXParagraph* p, uint32_t count) {
  if (k == nullptr || k->block == 0 || k->block != block || k->line >= count) return false;
  if (vtxm_line_start(p, count, k->line) != k->start || k->off < k->start || k->off > p->len)
    return false;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(tx_par_text(p));
  if ((t[k->off] & 0xC0) == 0x80) return false;
  if (k->off > k->start && t[k->off - 1] == '\t' && t[k->off] == '\t') return false;
  return true;
}

uint32_t vtxm_place_offset(TXRecord* rec, uint32_t block, const TXParagraph* p, uint32_t count,
                           uint32_t line, uint32_t col) {
  VTXM_EXPECT_LOCKED(rec);
  VTXM_EXPECT_OPEN(p);
  const TXPlace* k = &rec->place;
  if (place_holds(k, block, p, count) && k->line == line && k->col == col) {
    assert(k->off - k->start > kCheckedBytes ||
           vtxm_position_offset(p, count, line, col) == k->off);
    return k->off;
  }
  return vtxm_position_offset(p, count, line, col);
}

void vtxm_place_position(TXRecord* rec, uint32_t block, uint32_t count, TXParagraph* p,
                         uint32_t off, TXPosition* pos, const TXPlace* from) {
  VTXM_EXPECT_LOCKED(rec);
  VTXM_EXPECT_OPEN(p);
  vtxm_forget_place(rec);
  if (count == 0 || off > p->len) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return;
  }
  const uint32_t lo = line_of_offset(p, count, off);
  const uint32_t s = vtxm_line_start(p, count, lo);
  const char* text = tx_par_text(p);
  uint32_t used = 0;
  uint32_t before = kUncounted;  // characters before the line, carried on from `from`
  uint16_t stale = 0;            // 1: pos->x not measured
  // A place's x was measured in the object's window: one that a host
  // callback destroyed since measures nothing, so nothing measured before
  // may be added to.
  if (nuqk_vobj_get_record(rec->win) == nullptr) from = nullptr;
  if (place_holds(from, block, p, count) && from->line == lo && from->off <= off) {
    before = from->before;
    const uint32_t k = whole_chars(text + from->off, off - from->off, &used);
    used += from->off - s;
    pos->col = static_cast<uint16_t>(from->col + k);
    // Only plain ASCII after the place is measured on its own and added: a
    // window that shapes text (marks, joiners, complex scripts) may draw a
    // character differently beside its neighbours, so any other text is
    // measured from the line's start, as a fresh computation does.
    bool plain = from->x_stale == 0;
    for (uint32_t i = from->off; i < off && plain; ++i)
      plain = static_cast<unsigned char>(text[i]) < 0x80;
    if (plain) {
      pos->x = vtxm_text_width(rec, text + from->off, static_cast<int32_t>(k), from->x);
    } else if (rec->state & TXS_X_DEFERRED) {
      // A paste measures its end once, after its last line: until then
      // the x is left as it was and the place says it is not measured.
      stale = 1;
    } else {
      pos->x = vtxm_text_width(rec, text + s, pos->col, 0);
    }
  } else {
    pos->col = static_cast<uint16_t>(whole_chars(text + s, off - s, &used));
    pos->x = vtxm_text_width(rec, text + s, pos->col, 0);
  }
  pos->line = static_cast<uint16_t>(lo);
#ifndef NDEBUG
  if (off - s <= kCheckedBytes) {
    TXPosition full = *pos;
    vtxm_offset_to_position(rec, count, p, off, &full);
    assert(full.line == pos->line && full.col == pos->col && (stale != 0 || full.x == pos->x));
  }
#endif
  rec->place = TXPlace{block, s, s + used, pos->line, pos->col, pos->x, stale, before};
}

void vtxm_settle_place_x(TXRecord* rec, TXPosition* pos) {
  vtxm_position_x(rec, pos);
  const TXPlace& k = rec->place;
  if (k.block == 0 || k.x_stale == 0) return;
  if (rec->pars != nullptr && pos->par < rec->num_pars && k.block == rec->pars[pos->par].block &&
      k.line == pos->line && k.col == pos->col) {
    rec->place.x = pos->x;
    rec->place.x_stale = 0;
  } else {
    vtxm_forget_place(rec);
  }
}

uint32_t vtxm_place_chars(TXRecord* rec, uint32_t block, const TXParagraph* p, uint32_t count) {
  VTXM_EXPECT_LOCKED(rec);
  VTXM_EXPECT_OPEN(p);
  TXPlace* k = &rec->place;
  if (!place_holds(k, block, p, count)) return kUncounted;
  const char* t = tx_par_text(p);
  if (k->before == kUncounted)
    k->before = static_cast<uint32_t>(
        nuqv_str_get_n_char_count(t, static_cast<int32_t>(k->start), nullptr));
  const uint32_t chars = k->before + k->col +
                         static_cast<uint32_t>(nuqv_str_get_n_char_count(
                             t + k->off, static_cast<int32_t>(p->len - k->off), nullptr));
  assert(p->len > kCheckedBytes || chars == static_cast<uint32_t>(nuqv_str_get_n_char_count(
                                                t, static_cast<int32_t>(p->len), nullptr)));
  return chars;
}

bool vtxm_place_within(const TXPlace* known, uint32_t block, const TXParagraph* p, uint32_t count,
                       const TXPosition* pos) {
  VTXM_EXPECT_OPEN(p);
  if (!place_holds(known, block, p, count) || pos->line != known->line || pos->col > known->col)
    return false;
  // The line's end lies at or after the place: the line holds the place's
  // characters, at least pos->col of them.
  return known->off <= vtxm_line_start(p, count, pos->line + 1u);
}

void vtxm_position_x(TXRecord* rec, TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr) {
    pos->x = 0;
    return;
  }
  uint32_t block = vtxm_par_block(rec, pos->par);
  if (block == 0) return;
  uint16_t par = pos->par < rec->num_pars ? pos->par : static_cast<uint16_t>(rec->num_pars - 1);
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return;
  uint32_t s = vtxm_line_start(p, rec->pars[par].line_count, pos->line);
  if (s > p->len) s = p->len;
  pos->x = vtxm_text_width(rec, tx_par_text(p) + s, pos->col, 0);
  vtxm_close_par(block, p);
}

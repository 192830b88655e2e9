// Change callbacks: a host that sets one on an object is told, by character
// offsets over the whole text (each paragraph break one "\n"), of text
// deleted and inserted, of the caret moving and of the selection changing,
// whatever path made the change -- typing, keys, the mouse, menu commands,
// undo and redo, the host's own calls.
//
// How: the store tells this module of every change of the text just before
// it makes it (vtxm_note_*).  For each watched object one replaced range is
// kept: the text as last told is the text now with bytes [o, o + i) of it
// replaced by the kept bytes `old`.  Each change is merged into that range,
// so a keystroke costs what it changes, never a copy of the text.  When the
// object is whole again -- its record unlocked by the last hold on it while
// no event is being processed and no other object is held -- the range is
// narrowed to the characters that really differ (the longest common start
// and end, as a comparison of the two whole texts would find them) and told
// as one deletion and one insertion.  Byte and character offsets of the
// paragraph starts are cached, valid up to the first paragraph changed since
// they were counted.  Nothing is kept for objects without a callback.
//
// Re-entry: no callback runs while another runs.  A callback may call any
// export, for this object too; what it changes is told after it returns, in
// a further round (a few rounds at most: anything left is told at the next
// change).  Destroying the object from its callback is allowed; it is not
// called again for it.
#include "vtxm_change.h"

#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

namespace {

// Starts of the paragraphs in the joined text: byte and character offset of
// paragraph k, known for k < valid (entry 0 is 0 once the arrays exist).
struct ParStarts {
  uint32_t* bytes;
  uint32_t* chars;
  uint32_t cap;
  uint32_t valid;
};

struct ChangeEntry {
  int32_t id;
  uint32_t rec_block;  // tells the object from a later one given the same id
  TXChangeCallback callback;
  // The text as last told is the text now with bytes [o, o + i) replaced by
  // old[0, old_len) (plain memory, old_cap bytes); nothing differs while
  // !pending.
  bool pending;
  uint32_t o, i;
  char* old;
  uint32_t old_len, old_cap;
  // Out of memory for the kept bytes: the text as last told is known only by
  // its length in characters, and is told as deleted whole.
  bool lost;
  uint32_t lost_chars;
  uint32_t len;  // bytes of the joined text now
  ParStarts starts;
  // Characters of the text as last told, and of the text as read at text
  // generation `gen` (what a query of the total gives while it holds).
  uint32_t told_chars, read_chars;
  uint32_t caret, sel_start, sel_end;
  // What the state was read from: the record's text generation and its
  // selection ends.  While both are the same and nothing is pending the
  // object has nothing to tell.
  uint32_t gen;
  TXPosition a, b;
  bool partly_told;  // the caret or selection kept is not the one read
  bool touched;      // its record was unlocked while a callback ran: it may have changed
};

ChangeEntry* g_entries = nullptr;  // 0 until a callback is set
int32_t g_count = 0, g_cap = 0;
bool g_busy = false;  // a comparison or a callback is running

int32_t find(int32_t id) {
  for (int32_t i = 0; i < g_count; ++i)
    if (g_entries[i].id == id) return i;
  return -1;
}

// Nothing is kept once no object has a callback.
void free_table() {
  nuqv_mem_free(g_entries);
  g_entries = nullptr;
  g_cap = 0;
}

void free_entry(ChangeEntry& e) {
  nuqv_mem_free(e.old);
  nuqv_mem_free(e.starts.bytes);
  e.old = nullptr;
  e.starts.bytes = nullptr;
  e.starts.chars = nullptr;
}

void drop(int32_t i) {
  free_entry(g_entries[i]);
  g_entries[i] = g_entries[g_count - 1];
  g_count -= 1;
  if (g_count == 0) free_table();
}

// ---- Paragraph starts ----------------------------------------------------------------

// The text of paragraph block `block`, locked, for reading its bytes alone.
// A plain lock rather than vtxm_open_par: the store may hold the same
// paragraph open while it tells of a change, and closing a nested open would
// drop the line table it is working on.
const TXParagraph* lock_text(uint32_t block) {
  if (block == 0) return nullptr;
  return static_cast<const TXParagraph*>(nuqv_gmem_lock(block));
}

void unlock_text(uint32_t block) {
  nuqv_gmem_unlock(block);
}

// Bytes of paragraph q of the locked record, its characters in *chars
// (counted only when chars is not NULL); 0 when its block does not open
// (reported by the store).
uint32_t par_size(TXRecord* rec, uint32_t q, uint32_t* chars) {
  if (chars != nullptr) *chars = 0;
  const uint32_t block = rec->pars[q].block;
  const TXParagraph* p = lock_text(block);
  if (p == nullptr) return 0;
  const uint32_t n = p->len;
  if (n > 0 && chars != nullptr)
    *chars = static_cast<uint32_t>(
        nuqv_str_get_n_char_count(tx_par_text(p), static_cast<int32_t>(n), nullptr));
  unlock_text(block);
  return n;
}

// Room for n starts.  Without memory the starts past the room are counted
// each time they are needed: slower, never wrong.
void reserve_starts(ParStarts& c, uint32_t n) {
  if (n <= c.cap) return;
  uint32_t cap = c.cap == 0 ? 64 : c.cap;
  while (cap < n) cap *= 2;
  auto* grown = static_cast<uint32_t*>(nuqv_mem_zalloc(sizeof(uint32_t) * 2u * cap));
  if (grown == nullptr) return;
  for (uint32_t k = 0; k < c.valid; ++k) {
    grown[k] = c.bytes[k];
    grown[cap + k] = c.chars[k];
  }
  nuqv_mem_free(c.bytes);
  c.bytes = grown;
  c.chars = grown + cap;
  c.cap = cap;
}

// Byte and character offset at which paragraph q (< num_pars) starts.  The
// room for the starts grows only when `grow` (queries allocate nothing).
void par_start(TXRecord* rec, ParStarts& c, uint32_t q, uint32_t* b, uint32_t* ch,
               bool grow = true) {
  if (q >= c.valid && grow) reserve_starts(c, static_cast<uint32_t>(rec->num_pars) + 1u);
  if (c.valid == 0 && c.cap > 0) {
    c.bytes[0] = 0;
    c.chars[0] = 0;
    c.valid = 1;
  }
  uint32_t k = 0, bb = 0, cc = 0;
  if (c.valid > 0) {
    k = q < c.valid ? q : c.valid - 1;
    bb = c.bytes[k];
    cc = c.chars[k];
  }
  while (k < q) {
    uint32_t n = 0;
    bb += par_size(rec, k, &n) + 1u;
    cc += n + 1u;
    ++k;
    if (k == c.valid && k < c.cap) {
      c.bytes[k] = bb;
      c.chars[k] = cc;
      c.valid = k + 1;
    }
  }
  *b = bb;
  *ch = cc;
}

// The index of the last of the n ascending cached starts that is at or
// before x (0 when there are none: the first paragraph starts at 0).
uint32_t last_at_or_before(const uint32_t* starts, uint32_t n, uint32_t x) {
  if (n == 0) return 0;
  uint32_t lo = 0, hi = n;
  while (hi - lo > 1) {
    const uint32_t mid = (lo + hi) / 2;
    if (starts[mid] <= x)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// The paragraph holding byte x of the joined text (its break counted with
// it); its start in *start.
uint32_t par_holding(TXRecord* rec, ParStarts& c, uint32_t x, uint32_t* start) {
  uint32_t bb = 0, cc = 0;
  uint32_t q = last_at_or_before(c.bytes, c.valid, x);
  par_start(rec, c, q, &bb, &cc);
  for (;;) {
    const uint32_t l = par_size(rec, q, nullptr);
    if (x <= bb + l || q + 1u >= rec->num_pars) break;
    par_start(rec, c, q + 1u, &bb, &cc);
    ++q;
  }
  *start = bb;
  return q;
}

void forget_starts_from(ParStarts& c, uint32_t q) {
  if (c.valid > q) c.valid = q;
}

// ---- Reading the joined text ---------------------------------------------------------

// Reads bytes of the joined text of a locked record (paragraphs joined by
// "\n"), keeping the paragraph last read open.
struct Reader {
  TXRecord* rec;
  ParStarts* starts;
  uint32_t len;  // bytes of the joined text
  int32_t par = -1;
  uint32_t start = 0, plen = 0, block = 0;
  const TXParagraph* p = nullptr;

  Reader(TXRecord* r, ParStarts* c, uint32_t n) : rec(r), starts(c), len(n) {}
  ~Reader() { close(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  void close() {
    if (p != nullptr) unlock_text(block);
    p = nullptr;
    par = -1;
  }
  void seek(uint32_t x) {
    close();
    if (rec->pars == nullptr || rec->num_pars == 0) return;
    const uint32_t q = par_holding(rec, *starts, x, &start);
    par = static_cast<int32_t>(q);
    block = rec->pars[q].block;
    p = lock_text(block);
    plen = p != nullptr ? p->len : 0;
  }
  // Byte x (< len).
  char at(uint32_t x) {
    if (par < 0 || x < start || x > start + plen) seek(x);
    if (x == start + plen) return '\n';
    return p != nullptr && x >= start ? tx_par_text(p)[x - start] : 0;
  }
  // Bytes [x, x + n) into dst.
  void copy(uint32_t x, uint32_t n, char* dst) {
    while (n > 0) {
      if (par < 0 || x < start || x > start + plen) seek(x);
      if (p == nullptr || x < start) {  // an unreadable paragraph: nothing to copy
        *dst++ = 0;
        ++x;
        --n;
        continue;
      }
      uint32_t k = start + plen - x;
      if (k > n) k = n;
      vtxm_move_bytes(dst, tx_par_text(p) + (x - start), k);
      dst += k;
      x += k;
      n -= k;
      if (n > 0) {
        *dst++ = '\n';
        ++x;
        --n;
      }
    }
  }
};

// The text as last told, read through the text now and the kept range.
struct Told {
  Reader& now;
  const ChangeEntry& e;
  uint32_t len;
  Told(Reader& r, const ChangeEntry& ent)
      : now(r), e(ent), len(ent.pending ? r.len - ent.i + ent.old_len : r.len) {}
  char at(uint32_t x) {
    if (!e.pending || x < e.o) return now.at(x);
    if (x < e.o + e.old_len) return e.old[x - e.o];
    return now.at(x - e.old_len + e.i);
  }
};

// Bytes of the character at byte x of a text of n bytes read by `t`, as
// vtxm_char_bytes counts it on a NUL-terminated copy.
template <class T>
uint32_t char_bytes_at(T& t, uint32_t x, uint32_t n) {
  char buf[8] = {};
  buf[0] = t.at(x);
  if (static_cast<unsigned char>(buf[0]) < 0x80) return 1;
  for (uint32_t k = 1; k < 7 && x + k < n; ++k) buf[k] = t.at(x + k);
  return vtxm_char_bytes(buf);
}

template <class T>
uint32_t count_chars(T& t, uint32_t n, uint32_t from, uint32_t to) {
  uint32_t c = 0;
  for (uint32_t b = from; b < to; b += char_bytes_at(t, b, n)) ++c;
  return c;
}

// The first character boundary at or after byte `at`, stepping from `from`.
template <class T>
uint32_t boundary_from(T& t, uint32_t len, uint32_t from, uint32_t at) {
  uint32_t b = from;
  while (b < at && b < len) b += char_bytes_at(t, b, len);
  return b > len ? len : b;
}

// The differing range of the text as told (a) and the text now (b) in
// characters: from offset *off, *del characters of a replaced by *ins
// characters of b, bytes [*p, *be) of b.  The result is the one a
// comparison of the two whole texts gives: the longest common run of whole
// characters at the start, then the longest common run of bytes at the end
// brought back to where both have a character boundary.  Only the kept
// range and what borders it is read: everything before the paragraph that
// holds its start, and everything after it, is the same in both.
void difference(TXRecord* rec, ChangeEntry& e, Reader& b, uint32_t* off, uint32_t* del,
                uint32_t* ins, uint32_t* p_out, uint32_t* be_out) {
  Told a(b, e);
  const uint32_t alen = a.len, blen = b.len;
  uint32_t p = 0, chars = 0;
  if (rec->pars != nullptr && rec->num_pars > 0) {
    uint32_t start = 0;
    const uint32_t q = par_holding(rec, e.starts, e.o, &start);
    par_start(rec, e.starts, q, &p, &chars);
  }
  while (p < alen && p < blen) {
    const uint32_t ca = char_bytes_at(a, p, alen), cb = char_bytes_at(b, p, blen);
    if (ca != cb || p + ca > alen || p + cb > blen) break;
    bool same = true;
    for (uint32_t k = 0; k < ca && same; ++k) same = a.at(p + k) == b.at(p + k);
    if (!same) break;
    p += ca;
    ++chars;
  }
  const uint32_t tail = blen - (e.o + e.i);  // the same bytes end both texts
  uint32_t s = tail;
  if (s > alen - p) s = alen - p;
  if (s > blen - p) s = blen - p;
  while (s < alen - p && s < blen - p && a.at(alen - 1 - s) == b.at(blen - 1 - s)) ++s;
  uint32_t ae = alen, be = blen;
  for (;;) {
    ae = boundary_from(a, alen, p, alen - s);
    be = boundary_from(b, blen, p, blen - s);
    if (alen - ae == blen - be) break;
    s = alen - ae < blen - be ? alen - ae : blen - be;
  }
  *off = chars;
  *del = count_chars(a, alen, p, ae);
  *ins = count_chars(b, blen, p, be);
  *p_out = p;
  *be_out = be;
}

// Characters of the text as last told (read in full: only when memory ran
// out).
uint32_t told_chars(TXRecord* rec, ChangeEntry& e) {
  Reader r(rec, &e.starts, e.len);
  Told t(r, e);
  return count_chars(t, t.len, 0, t.len);
}

// ---- Taking note of changes ----------------------------------------------------------

// Bytes [x, x + d) of the joined text of `rec` are about to be replaced by k
// bytes; paragraph starts from `first` on change.
void note_bytes(TXRecord* rec, uint32_t x, uint32_t d, uint32_t k, uint32_t first) {
  const int32_t idx = find(rec->id);
  if (idx < 0) return;
  ChangeEntry& e = g_entries[idx];
  if (d == 0 && k == 0) return;
  if (x > e.len) x = e.len;  // never past the text: the kept bytes stay inside it
  if (d > e.len - x) d = e.len - x;
  if (!e.lost) {
    const uint32_t o = e.pending ? e.o : x, i = e.pending ? e.i : 0;
    const uint32_t lo = x < o ? x : o;
    const uint32_t hi = x + d > o + i ? x + d : o + i;
    // The kept bytes grow by the text now in [lo, o) and [o + i, hi).
    const uint32_t before = o - lo, after = hi - (o + i);
    if (before > 0 || after > 0) {
      const uint32_t n = before + e.old_len + after;
      char* bytes = e.old;
      if (n > e.old_cap || before > 0) {
        uint32_t cap = e.old_cap < 16 ? 16 : e.old_cap;
        while (cap < n) cap = cap > 0x7FFFFFFFu ? n : cap * 2;
        bytes = n > e.old_cap ? static_cast<char*>(nuqv_mem_zalloc(cap)) : e.old;
        if (bytes == nullptr) {
          // No memory: only the length of the text as told is kept, and the
          // whole text is told as replaced.
          e.lost_chars = told_chars(rec, e);
          e.lost = true;
          nuqv_mem_free(e.old);
          e.old = nullptr;
          e.old_len = e.old_cap = 0;
          e.pending = false;
        } else {
          if (bytes != e.old) e.old_cap = cap;
          if (e.old_len > 0) vtxm_move_bytes(bytes + before, e.old, e.old_len);
        }
      }
      if (!e.lost) {
        Reader r(rec, &e.starts, e.len);
        if (before > 0) r.copy(lo, before, bytes);
        if (after > 0) r.copy(o + i, after, bytes + before + e.old_len);
        if (bytes != e.old) nuqv_mem_free(e.old);
        e.old = bytes;
        e.old_len = n;
      }
    }
    if (!e.lost) {
      e.pending = true;
      e.o = lo;
      e.i = hi - lo - d + k;
    }
  }
  e.len = e.len - d + k;
  // Last: reading the kept bytes above may have counted starts past `first`
  // in the text as it still is.
  forget_starts_from(e.starts, first);
}

// Byte offset of byte `off` of paragraph `par`.
uint32_t joined_offset(TXRecord* rec, ChangeEntry& e, uint32_t par, uint32_t off) {
  uint32_t b = 0, c = 0;
  par_start(rec, e.starts, par, &b, &c);
  return b + off;
}

}  // namespace

void vtxm_note_edit(TXRecord* rec, uint16_t par, uint32_t off, uint32_t del, uint32_t ins) {
  if (g_entries == nullptr || rec->pars == nullptr || par >= rec->num_pars) return;
  const int32_t idx = find(rec->id);
  if (idx < 0) return;
  const uint32_t x = joined_offset(rec, g_entries[idx], par, off);
  note_bytes(rec, x, del, ins, par + 1u);
}

void vtxm_note_par_insert(TXRecord* rec, uint16_t par, uint32_t n) {
  if (g_entries == nullptr) return;
  const int32_t idx = find(rec->id);
  if (idx < 0) return;
  ChangeEntry& e = g_entries[idx];
  const uint32_t count = rec->pars != nullptr ? rec->num_pars : 0;
  if (count == 0) {
    note_bytes(rec, 0, 0, n, 0);  // the only paragraph: no break
  } else if (par < count) {
    note_bytes(rec, joined_offset(rec, e, par, 0), 0, n + 1u, par + 1u);  // text, then a break
  } else {
    note_bytes(rec, e.len, 0, n + 1u, count);  // a break, then the text
  }
}

void vtxm_note_par_remove(TXRecord* rec, uint16_t par) {
  if (g_entries == nullptr || rec->pars == nullptr || par >= rec->num_pars) return;
  const int32_t idx = find(rec->id);
  if (idx < 0) return;
  ChangeEntry& e = g_entries[idx];
  if (rec->num_pars == 1) {
    note_bytes(rec, 0, e.len, 0, 0);
  } else if (par + 1u < rec->num_pars) {
    const uint32_t x = joined_offset(rec, e, par, 0);
    const uint32_t y = joined_offset(rec, g_entries[idx], par + 1u, 0);
    note_bytes(rec, x, y - x, 0, par);  // the text and the break after it
  } else {
    const uint32_t x = joined_offset(rec, e, par, 0) - 1u;
    note_bytes(rec, x, e.len - x, 0, par);  // the break before it and the text
  }
}

void vtxm_note_clear(TXRecord* rec) {
  if (g_entries == nullptr) return;
  const int32_t idx = find(rec->id);
  if (idx < 0) return;
  note_bytes(rec, 0, g_entries[idx].len, 0, 0);
}

namespace {

// Character offset of position `pos` of the locked record.
uint32_t offset_of(TXRecord* rec, ChangeEntry& e, const TXPosition* pos) {
  if (rec->pars == nullptr || rec->num_pars == 0) return 0;
  const uint16_t par =
      pos->par < rec->num_pars ? pos->par : static_cast<uint16_t>(rec->num_pars - 1);
  uint32_t b = 0, base = 0;
  par_start(rec, e.starts, par, &b, &base);
  const uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return base;
  uint32_t at = vtxm_position_offset(p, rec->pars[par].line_count, pos->line, pos->col);
  if (at > p->len) at = p->len;
  const uint32_t n = at == 0 ? 0
                             : static_cast<uint32_t>(nuqv_str_get_n_char_count(
                                   tx_par_text(p), static_cast<int32_t>(at), nullptr));
  vtxm_close_par(block, p);
  return base + n;
}

// Caret and ordered selection of the locked record.
void read_places(TXRecord* rec, ChangeEntry& e, uint32_t* caret, uint32_t* s, uint32_t* en) {
  const uint32_t a = offset_of(rec, e, &rec->sel_start);
  const uint32_t b = offset_of(rec, e, &rec->sel_end);
  *caret = b;
  *s = a < b ? a : b;
  *en = a < b ? b : a;
}

// The record block of live object `id` when no hold is on it; 0 when it is
// not live, and sets *held when it is held.
uint32_t free_record(int32_t id, bool* held) {
  *held = false;
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) return 0;
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr) return 0;
  const TXSlot& e = slots[id];
  const uint32_t block = (e.flags & TXF_DISCARD) ? 0 : e.rec_block;
  *held = e.rec != nullptr || e.lock_count > 0;
  vtxc_close_table();
  return block;
}

int32_t as_int(uint32_t v) {
  return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(v);
}

// ---- One round of telling ----------------------------------------------------
//
// A round reads the object's change against the kept state (text, caret,
// selection), takes the read state as the kept one, and then tells it to the
// entry's callback in order: deletion, insertion, caret, selection.  What the
// callback keeps from being told stays for a further round.

// What one round read and tells.
struct RoundState {
  uint32_t off, del, ins;  // the text change: deleted and inserted chars at off
  uint32_t caret, s, e;    // the caret and the ordered selection now
  int32_t id;              // the object
  uint32_t handle;         // the handle the callback is given
  ChangeEntry old;         // the entry as it was before the round
};

// Reads the change of locked object `rec` against entry `ent` into *st and
// takes the state read as the kept one: the text kept as told is then the
// text with the deletion alone made, the inserted bytes standing for nothing
// yet.
void take_change(TXRecord* rec, int32_t id, ChangeEntry& ent, RoundState* st) {
  uint32_t p = 0, be = 0;
  st->off = st->del = st->ins = 0;
  if (ent.lost) {
    Reader r(rec, &ent.starts, ent.len);
    ent.told_chars = ent.lost_chars;
    st->del = ent.lost_chars;
    st->ins = count_chars(r, r.len, 0, r.len);
    be = ent.len;
  } else if (ent.pending) {
    Reader r(rec, &ent.starts, ent.len);
    difference(rec, ent, r, &st->off, &st->del, &st->ins, &p, &be);
  }
  read_places(rec, ent, &st->caret, &st->s, &st->e);
  st->id = id;
  st->handle = !vtx_native_mode() ? static_cast<uint32_t>(id) : rec->win;
  st->old = ent;
  ent.read_chars = ent.told_chars - st->del + st->ins;
  ent.told_chars = ent.read_chars - st->ins;  // the deletion alone, as kept below
  ent.gen = rec->text_gen;
  ent.a = rec->sel_start;
  ent.b = rec->sel_end;
  ent.partly_told = false;
  ent.caret = st->caret;
  ent.sel_start = st->s;
  ent.sel_end = st->e;
  ent.lost = false;
  ent.old_len = 0;
  ent.pending = be > p;
  ent.o = p;
  ent.i = be - p;
}

// Reads entry i's object when it has something to tell (see take_change);
// false, with the record unlocked, when there is nothing to tell (or the
// object is gone, its entry dropped, or held by a call that tells later).
bool read_round(int32_t i, RoundState* st) {
  const int32_t id = g_entries[i].id;
  bool held = false;
  const uint32_t block = free_record(id, &held);
  if (block != g_entries[i].rec_block) {  // the object is gone
    drop(i);
    return false;
  }
  if (held) return false;  // its last unlock comes later and tells then
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) return false;
  ChangeEntry& ent = g_entries[i];
  if (!ent.partly_told && !ent.pending && !ent.lost && rec->text_gen == ent.gen &&
      tx_same_place(rec->sel_start, ent.a) && tx_same_place(rec->sel_end, ent.b)) {
    vtxc_unlock_record(id);
    return false;
  }
  take_change(rec, id, ent, st);
  vtxc_unlock_record(id);
  return true;
}

// The calls of one round.  The callback may destroy the object, change the
// callback or change the object.  Each call after the first goes only to the
// same entry's callback while it stays, and only while the object is
// untouched since the state was read: once the callback may have changed it,
// the rest of the round is not told, and what is kept is the state as told
// so far (every change the callback makes is merged into the kept range as
// it is made), so that the next round tells the remainder against it.
struct Teller {
  int32_t id;
  const RoundState& st;
  bool told = false, stopped = false;

  // The entry of the object while the rest may be told, else -1.
  int32_t may_tell() {
    if (stopped) return -1;
    const int32_t k = find(id);
    if (k < 0 || g_entries[k].callback != st.old.callback) return -1;
    if (g_entries[k].touched) {
      stopped = true;
      return -1;
    }
    return k;
  }
  void tell(uint16_t kind, uint32_t a, uint32_t n) {
    told = true;
    st.old.callback(st.handle, kind, as_int(a), as_int(n));
  }
};

// Keeps, for the entry of object `id` if it is still there, the old caret
// and selection where they were not told.
void keep_untold(int32_t id, const ChangeEntry& old, bool caret_told) {
  const int32_t k = find(id);
  if (k < 0) return;
  ChangeEntry& en = g_entries[k];
  en.partly_told = true;
  if (!caret_told) en.caret = old.caret;
  en.sel_start = old.sel_start;
  en.sel_end = old.sel_end;
}

// Tells what read_round read; gives whether it told anything or left
// something for a further round.
bool tell_round(const RoundState& st) {
  Teller t{st.id, st};
  const ChangeEntry& old = st.old;
  bool deleted = st.del == 0, inserted = st.ins == 0, caret_told = st.caret == old.caret;
  if (st.del > 0 && t.may_tell() >= 0) {
    t.tell(NUQV_TX_CHANGE_DELETE, st.off, st.del);
    deleted = true;
  }
  if (st.ins > 0 && deleted) {
    const int32_t k = t.may_tell();
    if (k >= 0) {
      g_entries[k].pending = false;  // told in full: the text now is the text told
      g_entries[k].told_chars += st.ins;
      t.tell(NUQV_TX_CHANGE_INSERT, st.off, st.ins);
      inserted = true;
    }
  }
  if (st.caret != old.caret && inserted && t.may_tell() >= 0) {
    t.tell(NUQV_TX_CHANGE_CARET, st.caret, 0);
    caret_told = true;
  }
  const bool sel_moved = st.s != old.sel_start || st.e != old.sel_end;
  bool sel_told = true;
  if (sel_moved && (st.s != st.e || old.sel_start != old.sel_end) && caret_told) {
    sel_told = false;
    if (t.may_tell() >= 0) {
      t.tell(NUQV_TX_CHANGE_SEL, st.s, st.e - st.s);
      sel_told = true;
    }
  }
  if (!deleted || !inserted || !caret_told || !sel_told) {
    keep_untold(st.id, old, caret_told);
    return true;  // a further round tells the rest
  }
  return t.told;
}

// One round for entry i: narrows the kept range and tells.  Gives whether
// it told anything (so that a further round may follow).
bool round_for(int32_t i) {
  RoundState st{};
  if (!read_round(i, &st)) return false;
  vtxv_end_drawing();  // the host is called with no drawing context open
  g_entries[i].touched = false;
  return tell_round(st);
}

// Some record is held: an operation is still in progress (one object's
// call may be painting or calling the host while another's ends).
bool any_held() {
  TXModuleState* s = vtx_state();
  TXSlot* slots = vtxc_open_table();
  if (slots == nullptr) return false;
  bool held = false;
  for (int32_t i = 1; i <= s->slot_count && !held; ++i)
    held = slots[i].rec != nullptr || slots[i].lock_count > 0;
  vtxc_close_table();
  return held;
}

void run_rounds(int32_t only) {
  if (g_entries == nullptr || g_busy) return;
  // Told only when no event is being processed and no object is held, so
  // that the host is never called in the middle of an operation; the end of
  // that operation tells it.
  if (vtx_state()->discard_hold > 0 || any_held()) return;
  g_busy = true;
  // A few rounds, so that what a callback changes is told after it; the
  // bound keeps two callbacks that edit each other from running forever.
  for (int round = 0; round < 4; ++round) {
    bool any = false;
    for (int32_t i = g_count - 1; i >= 0 && g_entries != nullptr; --i) {
      if (i >= g_count) continue;
      if (only != 0 && g_entries[i].id != only && round == 0) continue;
      any = round_for(i) || any;
    }
    if (!any || g_entries == nullptr) break;
  }
  g_busy = false;
}

}  // namespace

uint16_t vtxm_set_change_callback(int32_t id, TXRecord* rec, TXChangeCallback callback) {
  int32_t i = find(id);
  if (callback == nullptr) {
    if (i >= 0) drop(i);
    return 1;
  }
  if (i < 0) {
    if (g_count == g_cap) {
      const int32_t cap = g_cap == 0 ? 4 : g_cap * 2;
      auto* grown = static_cast<ChangeEntry*>(nuqv_mem_zalloc(sizeof(ChangeEntry) * cap));
      if (grown == nullptr) {
        // Under the module name vtxc, which hosts know this failure by.
        TX_REPORT(0, 2, TXE_NO_MEMORY, VTXC_MODULE);
        return 0;
      }
      for (int32_t k = 0; k < g_count; ++k) grown[k] = g_entries[k];
      nuqv_mem_free(g_entries);
      g_entries = grown;
      g_cap = cap;
    }
    ChangeEntry e{};
    e.id = id;
    e.gen = rec->text_gen;
    e.a = rec->sel_start;
    e.b = rec->sel_end;
    if (rec->pars != nullptr && rec->num_pars > 0) {
      uint32_t b = 0, c = 0, n = 0;
      const uint32_t last = rec->num_pars - 1u;
      par_start(rec, e.starts, last, &b, &c);
      e.len = b + par_size(rec, last, &n);
      e.told_chars = e.read_chars = c + n;
    }
    read_places(rec, e, &e.caret, &e.sel_start, &e.sel_end);
    bool held = false;
    e.rec_block = free_record(id, &held);
    e.callback = callback;
    g_entries[g_count++] = e;
    return 1;
  }
  g_entries[i].callback = callback;
  return 1;
}

bool vtxm_known_chars(TXRecord* rec, uint32_t* total) {
  if (g_entries == nullptr) return false;
  const int32_t i = find(rec->id);
  if (i < 0) return false;
  const ChangeEntry& e = g_entries[i];
  if (e.pending || e.lost || e.gen != rec->text_gen) return false;
  *total = e.read_chars;
  return true;
}

bool vtxm_par_chars_start(TXRecord* rec, uint16_t par, uint32_t* chars) {
  if (g_entries == nullptr || rec->pars == nullptr || par >= rec->num_pars) return false;
  const int32_t i = find(rec->id);
  if (i < 0) return false;
  uint32_t b = 0;
  par_start(rec, g_entries[i].starts, par, &b, chars, false);
  return true;
}

bool vtxm_par_at_char(TXRecord* rec, uint32_t off, uint16_t* par, uint32_t* chars) {
  if (g_entries == nullptr || rec->pars == nullptr || rec->num_pars == 0) return false;
  const int32_t i = find(rec->id);
  if (i < 0) return false;
  ParStarts& c = g_entries[i].starts;
  uint32_t q = last_at_or_before(c.chars, c.valid < rec->num_pars ? c.valid : rec->num_pars, off);
  uint32_t b = 0, at = 0;
  par_start(rec, c, q, &b, &at, false);
  while (q + 1u < rec->num_pars) {
    uint32_t nb = 0, next = 0;
    par_start(rec, c, q + 1u, &nb, &next, false);
    if (next > off) break;
    ++q;
    at = next;
  }
  *par = static_cast<uint16_t>(q);
  *chars = at;
  return true;
}

void vtxm_change_forget(int32_t id) {
  if (g_entries == nullptr) return;
  const int32_t i = find(id);
  if (i >= 0) drop(i);
}

void vtxm_changes_after_unlock(int32_t id) {
  if (g_entries == nullptr) return;
  if (g_busy) {
    const int32_t i = find(id);
    if (i >= 0) g_entries[i].touched = true;
    return;
  }
  run_rounds(id);
}

void vtxm_run_changes() {
  if (g_entries != nullptr) run_rounds(0);
}

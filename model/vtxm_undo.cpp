// Undo and redo of user edits: an opt-in history of the changes that typing,
// the editing keys and the edit menu's Cut, Paste and Clear make, kept per
// object in a side table (the edit record itself is not touched), bounded in
// bytes, and replayed through the paragraph store's own edit paths, so that a
// step undone or redone draws, scrolls and notifies as a user edit does.
//
// A step is one replacement: at (par, off) of the text before it, the bytes B
// gave way to the bytes A.  Both are flat texts in which a NUL byte stands for
// a paragraph break (paragraph text never holds a NUL).  A step also keeps the
// selection before and after it, and whether the object had no paragraphs at
// all before it (a first keystroke makes paragraph 0).
//
// Recording: vtxm_undo_begin copies a window of the text around the selection,
// from one character before its start to one character after its end, which
// holds everything any edit operation changes.  vtxm_undo_end copies the same
// window again, finding its end by counting from the end of the text (the
// edit leaves the text after the window as it was), trims what the two copies
// share at the head and the tail, and keeps the rest as the step.
//
// Typing groups: consecutive typed characters at one insertion point form one
// step (replacing a selection by typing starts one).  A group ends at a caret
// key, a click, any key that is not a typed character (Enter, Backspace,
// Delete, a function key), a menu command, an undo or redo, a host change, and
// at a word boundary: a typed character other than space or tab right after a
// typed space or tab starts a new step.  Each Backspace or Delete is a step.
//
// Failure rules: running out of memory while recording never touches the
// edit; the history is cleared silently.  Undo and redo make every allocation
// before any text is deleted: the new paragraphs (inserted through the store
// after the replaced range), then the text space of the first paragraph and
// the wrap scratch.  A failure there removes the new paragraphs again, so
// nothing has changed; the store reports it.  After that only re-wrapping can
// still run out of memory: the text is then complete, its layout valid, the
// step counts as done and the call gives 0.  A re-wrap that the size limit
// of a paragraph's line table cuts short (reported by the store) leaves the
// text complete too, as the user's edit in that paragraph did: the call
// gives 1, so a host undoing step by step goes on.
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

namespace {

// {===========================================================================
// Records: a step, an object's history, the side table's entry
//
// What is kept, and where.  Invariants: steps lie back to back from offset 0
// of the step space, each with its size both in its header and in its
// trailer; done_end <= used <= cap; last is the start of the step that ends
// at done_end whenever done_end > 0; recording is set only between the
// window copied before an edit and the step filed after it.
// =============================================================================

// A selection end: the position as the record held it, and its byte offset in
// its paragraph (the position is used again only where the layout still maps
// it to the same byte).
struct UndoEnd {
  TXPosition pos;
  uint32_t off;
};

constexpr uint16_t kStepTyping = 0x0001;  // a typed run, may grow
constexpr uint16_t kStepNoPars = 0x0002;  // the object had no paragraphs before

// The column (and line) of a selection end whose place is given by its byte
// offset alone; in a record's position, the end of the paragraph.
constexpr uint16_t kNoColumn = 0xFFFF;
// Step space a history block starts with at least.
constexpr uint32_t kMinStepSpace = 256;
// The most bytes of steps a history holds: offsets into it stay well inside
// 32 bits.
constexpr uint64_t kMaxHistory = 0x7FFFFFF0u;
// A step that replaced bytes joins a typed run only with no more than this
// many bytes replaced and inserted.
constexpr uint32_t kMergeBytes = 16;
// Entries of the paragraph array, as the store bounds them.
constexpr int64_t kMaxPars = 65534;
// A replay breaking or joining more paragraphs than this, or moving more
// bytes, runs with drawing suspended and is repainted once.
constexpr uint32_t kSuspendPars = 5;
constexpr uint32_t kSuspendBytes = 1000;

// One step in the history block: this header, the nb bytes of B, the na
// bytes of A, then the step's size again, so that steps can be walked both
// ways.
struct UndoStep {
  uint32_t size;  // header, texts and trailer
  uint16_t flags;
  uint16_t par;  // where the change starts
  uint32_t off;
  uint32_t nb;
  uint32_t na;
  UndoEnd sel[4];  // anchor and active end before the step, then after it
};

// Header of an object's history block; the step space follows it.  Steps lie
// back to back from offset 0: those before done_end are done (undoable), the
// rest undone (redoable).
struct UndoHist {
  uint32_t cap;       // bytes of step space
  uint32_t used;      // bytes of steps
  uint32_t done_end;  // end of the last done step
  uint32_t last;      // start of the last done step (valid when done_end > 0)
  uint16_t open;      // the last done step is a typed run that may grow
  // The edit being recorded; its header and window copies sit at `used`.
  uint16_t recording;
  uint16_t typed;       // the edit is a typed character
  uint16_t quick;       // it goes on with the typed run at the run's end
  uint16_t n_pars;      // paragraphs before it
  uint16_t s_par;       // window start
  uint32_t s_off;       //
  uint32_t tail;        // bytes after the window end in its paragraph
  uint16_t pars_after;  // paragraphs after the window end's
  uint32_t pre;         // window bytes before the selection's start
  uint32_t post;        // window bytes after the selection's end
  uint32_t nw;          // window bytes
  UndoEnd sel0[2];
};

// Entry of the side table: one per object with history on.
struct UndoEntry {
  int32_t id;
  uint32_t limit;  // bound in bytes
  uint32_t block;  // history block, 0 while the history is empty
  uint32_t gen;    // raised whenever the history is cleared
  uint16_t busy;   // an undo or redo of this object is running
  // The save point: the text was as the host saved it when the done steps
  // ended at save_at in history generation save_gen.  No save point while
  // save_set is 0 (never marked, or the steps around it were dropped).
  uint16_t save_set;
  uint32_t save_gen;
  uint32_t save_at;
};

// The side table lives in plain memory: it is read on every keystroke of an
// object with history, and needs no lock to be read.
struct UndoTable {
  UndoEntry* entries;  // `count` entries, null when none
  int32_t count;
};

// }===========================================================================

// {===========================================================================
// The side table
//
// One entry per object with history on, found by the object's id.  Invariants:
// an entry's block is 0 exactly while its history is empty; gen rises
// whenever the history is cleared, so a save point or a replay that names an
// older generation is stale; a block only grows through reserve, which
// leaves it as it was when memory runs out.
// =============================================================================

void term_table(void* p);

NuqStaticDesc table_desc = {sizeof(UndoTable), nullptr, term_table, nullptr};

void term_table(void* p) {
  UndoTable* t = static_cast<UndoTable*>(p);
  if (t == nullptr || t->entries == nullptr) return;
  for (int32_t i = 0; i < t->count; ++i)
    if (t->entries[i].block != 0) nuqv_gmem_free(t->entries[i].block);
  nuqv_mem_free(t->entries);
  t->entries = nullptr;
  t->count = 0;
}

// The table, or null while no object ever had history on.  The descriptor's
// block stays empty until the first nuqv_tx_set_undo_limit makes it, so the
// hooks of objects without history never create anything.
UndoTable* table() {
  return static_cast<UndoTable*>(table_desc.block);
}

// Index of `id`'s entry with a copy of it, or -1.
int32_t find(int32_t id, UndoEntry* out) {
  UndoTable* t = table();
  if (t == nullptr) return -1;
  for (int32_t i = 0; i < t->count; ++i) {
    if (t->entries[i].id == id) {
      *out = t->entries[i];
      return i;
    }
  }
  return -1;
}

void store(int32_t index, const UndoEntry& entry) {
  table()->entries[index] = entry;
}

// Empties the history of an entry (it stays on, with its bound).
void clear_entry(int32_t index, UndoEntry* e) {
  if (e->block != 0) nuqv_gmem_free(e->block);
  e->block = 0;
  e->gen++;
  store(index, *e);
}

UndoHist* lock_hist(uint32_t block) {
  return static_cast<UndoHist*>(nuqv_gmem_lock(block));
}

char* steps_of(UndoHist* h) {
  return reinterpret_cast<char*>(h + 1);
}

// Makes the history block hold at least `need` bytes of step space, growing
// by doubling up to the bound.  Gives false (reporting nothing) when memory
// runs out; the block is then as it was.
bool reserve(int32_t index, UndoEntry* e, uint32_t need) {
  if (e->block != 0) {
    UndoHist* h = lock_hist(e->block);
    if (h == nullptr) return false;
    uint32_t cap = h->cap;
    nuqv_gmem_unlock(e->block);
    if (cap >= need) return true;
    uint64_t grown = static_cast<uint64_t>(cap) * 2;
    if (grown > e->limit) grown = e->limit;
    if (grown < need) grown = need;
    uint32_t nb = nuqv_gmem_realloc(e->block, static_cast<uint32_t>(sizeof(UndoHist) + grown));
    if (nb == 0) return false;
    e->block = nb;
    h = lock_hist(nb);
    if (h == nullptr) return false;
    h->cap = static_cast<uint32_t>(grown);
    nuqv_gmem_unlock(nb);
    store(index, *e);
    return true;
  }
  uint32_t cap = need < kMinStepSpace ? kMinStepSpace : need;
  if (cap > e->limit && need <= e->limit) cap = e->limit;
  uint32_t nb = nuqv_gmem_alloc(static_cast<uint32_t>(sizeof(UndoHist) + cap));
  if (nb == 0) return false;
  UndoHist* h = lock_hist(nb);
  if (h == nullptr) {
    nuqv_gmem_free(nb);
    return false;
  }
  std::memset(h, 0, sizeof *h);
  h->cap = cap;
  nuqv_gmem_unlock(nb);
  e->block = nb;
  store(index, *e);
  return true;
}

// }===========================================================================

// {===========================================================================
// Text access
//
// Reading the paragraph store as flat text, where a NUL byte stands for a
// paragraph break.  Invariants: every offset given back lies on a character
// boundary and inside its paragraph's text; every paragraph opened here is
// closed before the routine returns; nothing here changes the text.
// =============================================================================

bool is_cont(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Offset of pos in the open paragraph p of `count` lines, inside its text.
uint32_t offset_in(const TXParagraph* p, uint32_t count, const TXPosition& pos) {
  uint32_t line = pos.line < count ? pos.line : count - 1;
  uint32_t o = pos.col == kNoColumn ? p->len : vtxm_position_offset(p, count, line, pos.col);
  return o > p->len ? p->len : o;
}

// Byte offset of a selection end, brought inside the text.
void end_offset(TXRecord* rec, const TXPosition& pos, uint16_t* par, uint32_t* off) {
  if (pos.par >= rec->num_pars) {
    *par = static_cast<uint16_t>(rec->num_pars - 1);
    *off = vtxm_par_len(rec, *par);
    return;
  }
  *par = pos.par;
  uint32_t block = rec->pars[pos.par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) {
    *off = 0;
    return;
  }
  *off = offset_in(p, rec->pars[pos.par].line_count, pos);
  vtxm_close_par(block, p);
}

// One character back (or over the paragraph break before), on a character
// boundary: a byte that is not a continuation byte always begins a character.
void step_back(TXRecord* rec, uint16_t* par, uint32_t* off) {
  if (*off == 0) {
    if (*par > 0) {
      --*par;
      *off = vtxm_par_len(rec, *par);
    }
    return;
  }
  uint32_t block = rec->pars[*par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return;
  const char* t = tx_par_text(p);
  uint32_t o = *off - 1;
  while (o > 0 && is_cont(t[o])) --o;
  *off = o;
  vtxm_close_par(block, p);
}

void step_forward(TXRecord* rec, uint16_t* par, uint32_t* off) {
  uint32_t block = rec->pars[*par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return;
  const char* t = tx_par_text(p);
  if (*off < p->len) {
    uint32_t o = *off + 1;
    while (o < p->len && is_cont(t[o])) ++o;
    *off = o;
  } else if (*par + 1 < rec->num_pars) {
    ++*par;
    *off = 0;
  }
  vtxm_close_par(block, p);
}

// The flat text from (p1, o1) to (p2, o2), into dst when given; gives its
// byte count.
uint32_t copy_flat(TXRecord* rec, uint16_t p1, uint32_t o1, uint16_t p2, uint32_t o2, char* dst) {
  uint32_t n = 0;
  for (uint32_t par = p1; par <= p2; ++par) {
    uint32_t block = rec->pars[par].block;
    TXParagraph* p = vtxm_open_par(block);
    if (p == nullptr) return n;
    uint32_t from = par == p1 ? o1 : 0;
    uint32_t to = par == p2 ? o2 : p->len;
    if (to > p->len) to = p->len;
    if (from > to) from = to;
    if (par != p1) {
      if (dst != nullptr) dst[n] = '\0';
      ++n;
    }
    if (dst != nullptr) std::memcpy(dst + n, tx_par_text(p) + from, to - from);
    n += to - from;
    vtxm_close_par(block, p);
  }
  return n;
}

void read_sel(TXRecord* rec, UndoEnd out[2]) {
  const TXPosition* ends[2] = {&rec->sel_start, &rec->sel_end};
  if (rec->sel_start.par == rec->sel_end.par && rec->sel_start.par < rec->num_pars) {
    uint32_t block = rec->pars[rec->sel_start.par].block;
    TXParagraph* p = vtxm_open_par(block);
    if (p != nullptr) {
      uint32_t count = rec->pars[rec->sel_start.par].line_count;
      for (int i = 0; i < 2; ++i) out[i] = UndoEnd{*ends[i], offset_in(p, count, *ends[i])};
      vtxm_close_par(block, p);
      return;
    }
  }
  for (int i = 0; i < 2; ++i) {
    out[i].pos = *ends[i];
    if (rec->num_pars == 0) {
      out[i].pos = TXPosition{0, 0, 0, 0};
      out[i].off = 0;
      continue;
    }
    uint16_t par = 0;
    end_offset(rec, *ends[i], &par, &out[i].off);
    if (par != out[i].pos.par) out[i].pos = TXPosition{par, kNoColumn, kNoColumn, 0};
  }
}

uint32_t count_nuls(const char* s, uint32_t n, uint32_t* last) {
  uint32_t k = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (s[i] == '\0') {
      ++k;
      if (last != nullptr) *last = i;
    }
  }
  return k;
}

// }===========================================================================

// {===========================================================================
// The bound
//
// Keeping a history within its bound in bytes.  Invariants: the most recent
// step is never dropped, whatever its size; older done steps go before redo
// steps; a save point among dropped steps is forgotten.
// =============================================================================

// Size of the step that ends at `end` (read from its trailer).
uint32_t size_before(const char* s, uint32_t end) {
  uint32_t size;
  std::memcpy(&size, s + end - sizeof size, sizeof size);
  return size;
}

// Brings the history within its bound and unlocks the block.  The most recent
// step is always kept, whatever its size: a person most needs back exactly the
// large step (everything selected and deleted), so the bound drops older
// steps only.  The oldest done steps go first; then, when the bound was
// lowered below the steps that can be redone, the redo steps farthest away
// (dropping the nearest one would leave the later ones without a base).  A
// step alone larger than the bound stays, alone.  A block left much larger
// than what it holds is given back.
void enforce_bound(int32_t index, UndoEntry* e, UndoHist* h) {
  char* s = steps_of(h);
  // The step that stays whatever the bound: the last done one, or with none
  // done the first that can be redone.
  const uint32_t keep_from = h->done_end > 0 ? h->last : 0;
  uint32_t drop = 0;
  while (h->used - drop > e->limit && drop < keep_from) {
    uint32_t size;
    std::memcpy(&size, s + drop, sizeof size);
    drop += size;
  }
  if (drop > 0) {
    std::memmove(s, s + drop, h->used - drop);
    h->used -= drop;
    h->done_end -= drop;
    h->last -= drop;
    if (h->done_end == 0) h->open = 0;
    // A save point among the dropped steps can never be reached again.
    if (e->save_set && e->save_gen == e->gen) {
      if (e->save_at < drop)
        e->save_set = 0;
      else
        e->save_at -= drop;
      store(index, *e);
    }
  }
  uint32_t keep_to = h->done_end;
  if (keep_to == 0 && h->used > 0) std::memcpy(&keep_to, s, sizeof keep_to);
  while (h->used > e->limit && h->used > keep_to && h->used > h->done_end) {
    uint32_t size = size_before(s, h->used);
    if (h->used - size < keep_to) break;
    h->used -= size;
  }
  const uint32_t cap = h->cap, used = h->used;
  if (e->save_set && e->save_gen == e->gen && e->save_at > used) {  // among dropped redo steps
    e->save_set = 0;
    store(index, *e);
  }
  nuqv_gmem_unlock(e->block);
  if (cap > e->limit && cap / 2 > used) {
    // Gives back what a step larger than the bound took once it is gone;
    // when memory is short the block simply stays as large as it is.
    uint32_t want = used * 2 < kMinStepSpace ? kMinStepSpace : used * 2;
    if (want > e->limit) want = e->limit > used ? e->limit : used;
    uint32_t nb = nuqv_gmem_realloc(e->block, static_cast<uint32_t>(sizeof(UndoHist) + want));
    if (nb != 0) {
      e->block = nb;
      UndoHist* g = lock_hist(nb);
      if (g != nullptr) {
        g->cap = want;
        nuqv_gmem_unlock(nb);
      }
      store(index, *e);
    }
  }
}

// }===========================================================================

// {===========================================================================
// Recording: the window before an edit
//
// Before an edit, the text it can change (one character around the
// selection) is copied into the step space after the last step, with where
// it lies and the selection.  Invariants: nothing here touches the text; a
// history that cannot be trusted (an edit inside another, a host call during
// an undo) is cleared instead of recorded; out of memory clears the history
// and lets the edit go on.
// =============================================================================

// Where an edit about to happen can change the text: from one character
// before the selection to one after it, with the selection's offsets.
struct Window {
  uint16_t sp, ep;
  uint32_t so, eo;
  uint32_t pre, post, nw, tail;
};

// The window when it lies inside the selection's one paragraph (the usual
// case of typing), measured with that paragraph opened once; false when the
// general walk is needed.
// When the window fits in `room` bytes it is copied to dst as well, and
// `copied` says so.
bool window_in_par(TXRecord* rec, Window* w, UndoEnd sel[2], char* dst, uint64_t room,
                   bool* copied) {
  const TXPosition& a = rec->sel_start;
  const TXPosition& b = rec->sel_end;
  if (a.par != b.par || a.par >= rec->num_pars) return false;
  const uint16_t par = a.par;
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return false;
  uint32_t count = rec->pars[par].line_count;
  uint32_t ao = offset_in(p, count, a), bo = offset_in(p, count, b);
  uint32_t lo = ao < bo ? ao : bo, hi = ao < bo ? bo : ao;
  const uint32_t len = p->len;
  bool inside = !((lo == 0 && par > 0) || (hi == len && par + 1 < rec->num_pars));
  if (inside) {
    const char* t = tx_par_text(p);
    uint32_t so = lo, eo = hi;
    if (so > 0)
      for (--so; so > 0 && is_cont(t[so]);) --so;
    if (eo < len)
      for (++eo; eo < len && is_cont(t[eo]);) ++eo;
    *w = Window{par, par, so, eo, lo - so, eo - hi, eo - so, len - eo};
    sel[0] = UndoEnd{a, ao};
    sel[1] = UndoEnd{b, bo};
    *copied = dst != nullptr && w->nw <= room;
    if (*copied) std::memcpy(dst, t + so, w->nw);
  }
  vtxm_close_par(block, p);
  return inside;
}

// The entry of an object whose edit is about to be recorded, with its history
// locked in *h (null while the history is empty).  False when nothing is to
// be recorded: the object has no history, or its history can no longer be
// trusted and is cleared.
bool open_for_record(TXRecord* rec, int32_t* index, UndoEntry* e, UndoHist** h) {
  *index = find(rec->id, e);
  if (*index < 0) return false;
  if (e->busy) {  // a host call during an undo: the history can no longer be trusted
    clear_entry(*index, e);
    return false;
  }
  *h = e->block != 0 ? lock_hist(e->block) : nullptr;
  if (e->block != 0 && *h == nullptr) return false;
  if (*h != nullptr && (*h)->recording) {
    // An edit inside another one.  A host's edit from a callback waits until
    // the edit in progress is whole (vtxc_defer), so this is only a guard:
    // neither could be recorded as a step of its own.
    nuqv_gmem_unlock(e->block);
    clear_entry(*index, e);
    return false;
  }
  return true;
}

// The history locked with room for `total` bytes of steps, grown when it is
// short (h null: there is no block yet; otherwise h is the locked history).
// Null when it cannot be: the history is then cleared, unless only locking
// the grown block failed.  *grown tells that the block was grown.
UndoHist* with_room(int32_t index, UndoEntry* e, UndoHist* h, uint64_t total, bool* grown) {
  *grown = false;
  if (h != nullptr && h->cap >= total) return h;
  if (h != nullptr) nuqv_gmem_unlock(e->block);
  if (total > kMaxHistory || !reserve(index, e, static_cast<uint32_t>(total))) {
    clear_entry(index, e);
    return nullptr;
  }
  *grown = true;
  return lock_hist(e->block);
}

// Typing that goes on where the run ended: the insertion point's offset is
// the run's, and an insertion changes nothing but the text at it, so the
// window is empty and only the paragraph's length is read.  False (w and sel
// untouched) when the edit does not go on with the run.
bool quick_window(TXRecord* rec, UndoHist* h, uint16_t n_pars, Window* w, UndoEnd sel[2]) {
  if (!h->open || h->done_end != h->used || h->done_end == 0 || (rec->attrs & TXA_OVERWRITE) ||
      !tx_selection_empty(rec) || rec->sel_start.par >= n_pars)
    return false;
  UndoStep last;
  std::memcpy(&last, steps_of(h) + h->last, sizeof last);
  const UndoEnd& at = last.sel[3];
  if (!tx_same_place(at.pos, rec->sel_start) || !tx_same_place(last.sel[2].pos, rec->sel_start))
    return false;
  uint32_t block = rec->pars[rec->sel_start.par].block;
  const TXParagraph* p = static_cast<const TXParagraph*>(nuqv_gmem_lock(block));
  if (p == nullptr) return false;
  const bool quick = at.off <= p->len;
  if (quick) {
    *w = Window{at.pos.par, at.pos.par, at.off, at.off, 0, 0, 0, p->len - at.off};
    sel[0] = sel[1] = at;
  }
  nuqv_gmem_unlock(block);
  return quick;
}

// The window walked across paragraphs: a selection over several, or one that
// reaches its paragraph's start or end.  Measured only; nothing is copied.
void walk_window(TXRecord* rec, Window* w, UndoEnd sel[2]) {
  uint16_t ap, bp;
  uint32_t ao, bo;
  vtxm_sel_offsets(rec, &ap, &ao, &bp, &bo);
  w->sp = ap, w->so = ao, w->ep = bp, w->eo = bo;
  step_back(rec, &w->sp, &w->so);
  step_forward(rec, &w->ep, &w->eo);
  w->pre = copy_flat(rec, w->sp, w->so, ap, ao, nullptr);
  w->post = copy_flat(rec, bp, bo, w->ep, w->eo, nullptr);
  w->nw = copy_flat(rec, w->sp, w->so, w->ep, w->eo, nullptr);
  w->tail = vtxm_par_len(rec, w->ep) - w->eo;
  read_sel(rec, sel);
}

// Notes the edit being recorded in the history header; the window's copy
// sits after the step header at `used`.
void note_recording(UndoHist* h, bool typed, bool quick, uint16_t n_pars, const Window& w,
                    const UndoEnd sel[2]) {
  if (!typed) h->open = 0;
  h->recording = 1;
  h->typed = typed ? 1 : 0;
  h->quick = quick ? 1 : 0;
  h->n_pars = n_pars;
  h->s_par = w.sp;
  h->s_off = w.so;
  h->tail = w.tail;
  h->pars_after = n_pars > 0 ? static_cast<uint16_t>(n_pars - 1 - w.ep) : 0;
  h->pre = w.pre;
  h->post = w.post;
  h->nw = w.nw;
  h->sel0[0] = sel[0];
  h->sel0[1] = sel[1];
}

// Records the window before an edit.  `quick_ok`: an edit that goes on with
// the typed run may be recorded from the run's end alone (it changes nothing
// but the text of one paragraph).
void begin(TXRecord* rec, bool typed, bool quick_ok = true) {
  UndoEntry e{};
  int32_t index = 0;
  UndoHist* h = nullptr;
  if (!open_for_record(rec, &index, &e, &h)) return;
  const uint16_t n_pars = rec->pars != nullptr ? rec->num_pars : 0;
  // The window goes straight into the step space when it has room.
  char* dst = nullptr;
  uint64_t room = 0;
  if (h != nullptr && h->cap >= h->used + sizeof(UndoStep) + sizeof(uint32_t)) {
    dst = steps_of(h) + h->used + sizeof(UndoStep);
    room = h->cap - h->used - sizeof(UndoStep) - sizeof(uint32_t);
  }
  Window w{};
  UndoEnd sel[2] = {};
  bool copied = false;
  const bool quick = typed && quick_ok && h != nullptr && quick_window(rec, h, n_pars, &w, sel);
  if (quick || n_pars == 0) {
    if (!quick) read_sel(rec, sel);
    copied = true;  // the window is empty
  } else if (!window_in_par(rec, &w, sel, dst, room, &copied)) {
    walk_window(rec, &w, sel);
  }
  // However large, the edit's step is recorded: it will be the most recent
  // one, which the bound never drops.  Only a history that could not be
  // addressed any more is given up.
  const uint64_t need = static_cast<uint64_t>(sizeof(UndoStep)) + w.nw + sizeof(uint32_t);
  const uint64_t total = need + (h != nullptr ? h->used : 0);
  if (total > kMaxHistory) {
    if (h != nullptr) nuqv_gmem_unlock(e.block);
    clear_entry(index, &e);
    return;
  }
  bool grown = false;
  h = with_room(index, &e, h, total, &grown);
  if (h == nullptr) return;
  if (grown) copied = false;
  note_recording(h, typed, quick, n_pars, w, sel);
  if (!copied && w.nw > 0)
    copy_flat(rec, w.sp, w.so, w.ep, w.eo, steps_of(h) + h->used + sizeof(UndoStep));
  nuqv_gmem_unlock(e.block);
}

// }===========================================================================

// {===========================================================================
// Recording: the step after an edit
//
// After the edit, the same window is copied again, found from the end of the
// text (the edit leaves what follows the window as it was); what the two
// copies share is trimmed and the rest filed as the last done step, or joined
// to the typed run it goes on with.  Invariants: a step is filed only when
// the text changed; an edit that reached outside its window clears the
// history; filing drops the redo steps, then the bound applies.
// =============================================================================

// Grows the last done step (a typed run) by the step just built at `at`;
// gives false when the two cannot form one step.
bool merge(UndoHist* h, uint32_t at) {
  char* s = steps_of(h);
  UndoStep a, b;
  std::memcpy(&a, s + h->last, sizeof a);
  std::memcpy(&b, s + at, sizeof b);
  if (!h->open || h->done_end != at || h->last + a.size != at) return false;
  if (!(a.flags & kStepTyping) || !(b.flags & kStepTyping)) return false;
  // A pure insertion (an inserted text of any length) joins as a typed
  // character does; a step that also replaced bytes joins only when small.
  if (b.par != a.par || b.off != a.off + a.na || b.nb > kMergeBytes ||
      (b.nb > 0 && b.na > kMergeBytes) || b.na == 0)
    return false;
  const char* a_text = s + h->last + sizeof(UndoStep) + a.nb;
  const char* b_text = s + at + sizeof(UndoStep);
  if (a.na > 0 && vtxm_is_break_char(a_text[a.na - 1]) && !vtxm_is_break_char(b_text[b.nb]))
    return false;
  char* body = s + h->last + sizeof(UndoStep);
  if (b.nb == 0) {
    // b's bytes lie after a's: moving them down is overlap-safe.
    std::memmove(body + a.nb + a.na, b_text, b.na);
  } else {
    char bb[kMergeBytes], ba[kMergeBytes];
    std::memcpy(bb, b_text, b.nb);
    std::memcpy(ba, b_text + b.nb, b.na);
    std::memmove(body + a.nb + b.nb, body + a.nb, a.na);
    std::memcpy(body + a.nb, bb, b.nb);
    std::memcpy(body + a.nb + b.nb + a.na, ba, b.na);
  }
  a.nb += b.nb;
  a.na += b.na;
  a.size = static_cast<uint32_t>(sizeof(UndoStep) + a.nb + a.na + sizeof(uint32_t));
  a.sel[2] = b.sel[2];
  a.sel[3] = b.sel[3];
  std::memcpy(s + h->last, &a, sizeof a);
  std::memcpy(s + h->last + a.size - sizeof(uint32_t), &a.size, sizeof(uint32_t));
  h->used = h->done_end = h->last + a.size;
  return true;
}

// The window as the edit left it: where it ends and its byte count, the
// selection after the edit when it was read on the way, and whether the
// window's bytes went into the step space already.
struct After {
  uint16_t ep;
  uint32_t eo, nw;
  bool copied, have_sel;
  UndoEnd sel[2];
};

// Takes what was inserted, bytes [s_off, len - tail) of paragraph p, straight
// into the step when the history block already has room for it.
void take_inserted(UndoHist* h, const TXParagraph* p, After* a) {
  a->eo = p->len - h->tail;
  a->nw = a->eo - h->s_off;
  if (h->cap >= h->used + sizeof(UndoStep) + h->nw + a->nw + sizeof(uint32_t)) {
    std::memcpy(steps_of(h) + h->used + sizeof(UndoStep) + h->nw, tx_par_text(p) + h->s_off, a->nw);
    a->copied = true;
  }
}

// After a typed character that goes on with the run: the one paragraph's
// length tells what was inserted, and the insertion point ends after it.
bool after_quick(TXRecord* rec, UndoHist* h, After* a) {
  const uint16_t sp = h->s_par;
  a->ep = sp;
  uint32_t block = rec->pars[sp].block;
  const TXParagraph* p = static_cast<const TXParagraph*>(nuqv_gmem_lock(block));
  const bool valid = p != nullptr && rec->num_pars == h->n_pars && p->len >= h->tail &&
                     p->len - h->tail >= h->s_off;
  if (valid) {
    take_inserted(h, p, a);
    if (tx_selection_empty(rec) && rec->sel_start.par == sp) {
      a->sel[0] = a->sel[1] = UndoEnd{rec->sel_start, a->eo};
      a->have_sel = true;
    }
  }
  if (p != nullptr) nuqv_gmem_unlock(block);
  return valid;
}

// The usual case: the window is still inside one paragraph, which is opened
// once to copy it and to read the selection.
bool after_in_par(TXRecord* rec, UndoHist* h, After* a) {
  const uint16_t sp = h->s_par;
  a->ep = sp;
  uint32_t block = rec->pars[sp].block;
  TXParagraph* p = vtxm_open_par(block);
  const bool valid = p != nullptr && p->len >= h->tail && p->len - h->tail >= h->s_off;
  if (valid) {
    take_inserted(h, p, a);
    if (rec->sel_start.par == sp && rec->sel_end.par == sp) {
      uint32_t count = rec->pars[sp].line_count;
      a->sel[0] = UndoEnd{rec->sel_start, offset_in(p, count, rec->sel_start)};
      a->sel[1] = UndoEnd{rec->sel_end, offset_in(p, count, rec->sel_end)};
      a->have_sel = true;
    }
  }
  vtxm_close_par(block, p);
  return valid;
}

// Measures the window after the edit into *a; false when the edit reached
// outside the window recorded before it (or removed the last paragraph).
bool measure_after(TXRecord* rec, UndoHist* h, uint16_t n1, After* a) {
  const uint16_t sp = h->s_par;
  if (n1 == 0) return h->n_pars == 0;  // no edit removes the last paragraph
  if (h->n_pars == 0) {
    a->ep = static_cast<uint16_t>(n1 - 1);
    a->eo = vtxm_par_len(rec, a->ep);
    a->nw = copy_flat(rec, sp, h->s_off, a->ep, a->eo, nullptr);
    return true;
  }
  int32_t par = static_cast<int32_t>(n1) - 1 - h->pars_after;
  if (par < sp || par >= n1) return false;
  if (h->quick) return after_quick(rec, h, a);
  if (par == sp) return after_in_par(rec, h, a);
  a->ep = static_cast<uint16_t>(par);
  uint32_t len = vtxm_par_len(rec, a->ep);
  const bool valid = len >= h->tail && h->s_off <= vtxm_par_len(rec, sp);
  a->eo = len - h->tail;
  if (valid) a->nw = copy_flat(rec, sp, h->s_off, a->ep, a->eo, nullptr);
  return valid;
}

// The step that replaced window w0 (was.nw bytes, from the record made before
// the edit) by w1 (nw1 bytes): what the two share at the head and the tail is
// trimmed, never past the selection (so a change is placed where the edit
// made it) and only to character boundaries.  *head gives the bytes trimmed
// at the head.  The selection after the step is left to the caller.
UndoStep trimmed_step(const char* w0, const char* w1, uint32_t nw1, const UndoHist& was,
                      uint32_t* head) {
  const uint32_t nw0 = was.nw;
  uint32_t lim = nw0 < nw1 ? nw0 : nw1;
  uint32_t p = 0;
  while (p < lim && p < was.pre && w0[p] == w1[p]) ++p;
  while (p > 0 && ((p < nw0 && is_cont(w0[p])) || (p < nw1 && is_cont(w1[p])))) --p;
  uint32_t q = 0;
  while (q < lim - p && q < was.post && w0[nw0 - 1 - q] == w1[nw1 - 1 - q]) ++q;
  while (q > 0 && is_cont(w0[nw0 - q])) --q;

  UndoStep st{};
  st.nb = nw0 - p - q;
  st.na = nw1 - p - q;
  uint32_t last_nul = 0;
  uint32_t k = count_nuls(w0, p, &last_nul);
  st.par = static_cast<uint16_t>(was.s_par + k);
  st.off = k > 0 ? p - last_nul - 1 : was.s_off + p;
  st.flags = static_cast<uint16_t>(
      (was.n_pars == 0 ? kStepNoPars : 0) |
      (was.typed && count_nuls(w1 + p, st.na, nullptr) == 0 ? kStepTyping : 0));
  st.size = static_cast<uint32_t>(sizeof(UndoStep) + st.nb + st.na + sizeof(uint32_t));
  st.sel[0] = was.sel0[0];
  st.sel[1] = was.sel0[1];
  *head = p;
  return st;
}

// Files the step built at `used` as the last done one: it drops the steps
// that could be redone (and a save point among them), joins a typed run when
// it can, and brings the history within its bound (which unlocks it).
void file_step(int32_t index, UndoEntry* e, UndoHist* h, uint32_t used, const UndoStep& st) {
  // A new edit drops the steps that could be redone, and a save point among
  // them; one where the edit begins now lies inside history that moves on.
  if (e->save_set && e->save_gen == e->gen && e->save_at > h->done_end) {
    e->save_set = 0;
    store(index, *e);
  }
  uint32_t start = used;
  if (h->done_end < used) {
    std::memmove(steps_of(h) + h->done_end, steps_of(h) + used, st.size);
    start = h->done_end;
  }
  if (!merge(h, start)) {
    h->last = start;
    h->used = h->done_end = start + st.size;
  }
  h->open = (st.flags & kStepTyping) ? 1 : 0;
  enforce_bound(index, e, h);
}

// Records the window after an edit, and with the window before it the step.
void end(TXRecord* rec) {
  UndoEntry e{};
  int32_t index = find(rec->id, &e);
  if (index < 0 || e.block == 0) return;
  UndoHist* h = lock_hist(e.block);
  if (h == nullptr) return;
  if (!h->recording) {
    nuqv_gmem_unlock(e.block);
    return;
  }
  h->recording = 0;
  const uint16_t n1 = rec->pars != nullptr ? rec->num_pars : 0;
  After a{};
  const bool valid = measure_after(rec, h, n1, &a);
  const UndoHist was = *h;  // the record made before the edit
  if (!valid) {             // the edit reached outside the window: nothing recorded can be trusted
    nuqv_gmem_unlock(e.block);
    clear_entry(index, &e);
    return;
  }
  if (was.n_pars == 0 && n1 == 0) {  // nothing happened
    nuqv_gmem_unlock(e.block);
    return;
  }
  const uint32_t used = was.used;
  bool grown = false;
  h = with_room(index, &e, h, used + sizeof(UndoStep) + was.nw + a.nw + sizeof(uint32_t), &grown);
  if (h == nullptr) return;
  if (grown) a.copied = false;
  char* at = steps_of(h) + used;
  char* w0 = at + sizeof(UndoStep);
  char* w1 = w0 + was.nw;
  if (a.nw > 0 && !a.copied) copy_flat(rec, was.s_par, was.s_off, a.ep, a.eo, w1);
  if (was.n_pars == n1 && was.nw == a.nw && std::memcmp(w0, w1, was.nw) == 0) {
    nuqv_gmem_unlock(e.block);  // the text did not change
    return;
  }
  uint32_t head = 0;
  UndoStep st = trimmed_step(w0, w1, a.nw, was, &head);
  if (a.have_sel) {
    st.sel[2] = a.sel[0];
    st.sel[3] = a.sel[1];
  } else {
    read_sel(rec, &st.sel[2]);
  }
  std::memmove(w0, w0 + head, st.nb);
  std::memmove(w0 + st.nb, w1 + head, st.na);
  std::memcpy(at, &st, sizeof st);
  std::memcpy(at + st.size - sizeof(uint32_t), &st.size, sizeof(uint32_t));
  file_step(index, &e, h, used, st);
}

// }===========================================================================

// {===========================================================================
// Replaying
//
// A step undone or redone, or a replacement of the selection, goes through the
// store's own edit paths, so it draws, scrolls and notifies as a user edit
// does.  Invariants: every allocation is made before any text is deleted, and
// a failure there takes back what was made, leaving text, selection and
// screen as they were; after the deletion only re-wrapping can still fail,
// and the text is then complete.
// =============================================================================

int32_t par_chars(TXRecord* rec, uint16_t par, uint32_t from, uint32_t to) {
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  int32_t n = vtxm_limit_chars(rec, tx_par_text(p) + from, to - from);
  vtxm_close_par(block, p);
  return n;
}

void position_at(TXRecord* rec, uint16_t par, uint32_t off, TXPosition* pos) {
  *pos = TXPosition{par, 0, 0, 0};
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return;
  vtxm_offset_to_position(rec, rec->pars[par].line_count, p, off > p->len ? p->len : off, pos);
  vtxm_close_par(block, p);
}

// The recorded selection end, as recorded where the layout still maps its
// line and column to its byte, otherwise the position of its byte.
void restore_end(TXRecord* rec, const UndoEnd& end, TXPosition* out) {
  if (rec->num_pars == 0) {
    *out = TXPosition{0, 0, 0, 0};
    return;
  }
  uint16_t par =
      end.pos.par < rec->num_pars ? end.pos.par : static_cast<uint16_t>(rec->num_pars - 1);
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return;
  uint32_t count = rec->pars[par].line_count;
  bool same = end.pos.par == par && end.pos.line < count && end.pos.col != kNoColumn &&
              vtxm_position_offset(p, count, end.pos.line, end.pos.col) == end.off &&
              end.off <= p->len;
  vtxm_close_par(block, p);
  // A column past its line's end reaches into the next line: after a
  // re-layout it may map to the byte and yet name no place on the line.
  if (same) same = end.pos.col <= vtxm_num_line_chars(rec, par, end.pos.line);
  if (same) {
    *out = end.pos;
    vtxm_position_x(rec, out);
  } else {
    position_at(rec, par, end.off, out);
  }
}

// kDoneOutOfMemory: the text is as the step leaves it, but memory ran out
// while it was laid out again.  A re-wrap refused only by the size limit of a
// paragraph's line table is kDone: the text is complete and laid out as the
// user's own edit there was.
enum Replay { kNotDone, kDone, kDoneOutOfMemory };

// One replacement being made: the range it replaces, the target text, and
// what has been made so far, so that a failure before the deletion can take
// it all back.
struct Replacement {
  TXRecord* rec;
  uint16_t par, epar;  // the range replaced: (par, off) to (epar, eoff)
  uint32_t off, eoff;
  uint32_t kc, kt;  // paragraph breaks in the replaced text and in the target
  const char* tgt;
  uint32_t ntgt;
  uint32_t n0;  // bytes of the target's first piece
  uint32_t nl;  // bytes of the head of `par` and the first piece
  bool no_pars_now;
  bool keep_tail;  // the result is built in epar's block (see plan_join)
  char* lead;      // with keep_tail: the head and the first piece
  uint32_t made;   // new paragraphs inserted
  bool ok;         // no re-wrap failed
  bool no_memory;  // a step ran out of memory (see take_step)
  bool resume;     // drawing was suspended here
  TXPosition old_start, old_end;
};

// Takes the code of one step of the replacement: memory that ran out in a
// step, one that failed or one that mended its layout, makes a replay left
// short kDoneOutOfMemory.
void take_step(Replacement* r, TXRc rc) {
  if (rc == TXRc::kNoMemory) r->no_memory = true;
}

// Measures the range of the flat text `cur` (ncur bytes) at (par, off) and
// the target's pieces; false when the step cannot be replayed here (the
// range is not in the text, or the result would break the object's rules).
bool measure_range(Replacement* r, const char* cur, uint32_t ncur) {
  TXRecord* rec = r->rec;
  uint32_t last_nul = 0;
  r->kc = count_nuls(cur, ncur, &last_nul);
  r->epar = static_cast<uint16_t>(r->par + r->kc);
  r->eoff = r->kc > 0 ? ncur - last_nul - 1 : r->off + ncur;
  if (!r->no_pars_now) {
    if (r->epar >= rec->num_pars || r->off > vtxm_par_len(rec, r->par) ||
        r->eoff > vtxm_par_len(rec, r->epar)) {
      TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
      return false;
    }
  }
  r->kt = count_nuls(r->tgt, r->ntgt, nullptr);
  if (r->kt > 0 && (rec->attrs & TXA_SINGLE_PAR)) return false;
  r->n0 = r->kt > 0 ? static_cast<uint32_t>(std::strlen(r->tgt)) : r->ntgt;
  const int64_t final_pars =
      static_cast<int64_t>(r->no_pars_now ? 1 : rec->num_pars) - r->kc + r->kt;
  return final_pars <= kMaxPars;
}

// The character limit: a paragraph that receives characters must end within
// it.  True when every paragraph of the result does.
bool within_limit(const Replacement& r) {
  TXRecord* rec = r.rec;
  if (rec->limit == 0 || r.no_pars_now) return true;
  uint32_t elen = vtxm_par_len(rec, r.epar);
  int32_t head = par_chars(rec, r.par, 0, r.off);
  int32_t tail = par_chars(rec, r.epar, r.eoff, elen);
  const char* piece = r.tgt;
  for (uint32_t i = 0; i <= r.kt; ++i) {
    uint32_t n = static_cast<uint32_t>(i < r.kt ? std::strlen(piece) : r.tgt + r.ntgt - piece);
    int32_t total = vtxm_limit_chars(rec, piece, n) + (i == 0 ? head : 0) + (i == r.kt ? tail : 0);
    if (n > 0 && total > rec->limit) return false;
    piece += n + 1;
  }
  return true;
}

// Takes back what the replacement made before any text was deleted: the new
// paragraphs, the paragraph of an empty object, the selection and highlight.
void take_back(Replacement* r) {
  TXRecord* rec = r->rec;
  for (uint32_t i = r->made; i > 0; --i) vtxm_remove_par(rec, static_cast<uint16_t>(r->epar + i));
  if (r->no_pars_now && rec->num_pars > 0) vtxm_remove_par(rec, 0);
  rec->sel_start = r->old_start;
  rec->sel_end = r->old_end;
  vtxv_update_highlight(rec, kHighlightShow);
  if (r->resume) vtxv_resume_drawing(rec);
}

// Starts the replacement: a large change runs with drawing suspended and is
// repainted once; the highlight goes first, so that it never names
// paragraphs that move; an empty object gets its paragraph.  False (all
// taken back) when that paragraph cannot be made.
bool start_replacement(Replacement* r, uint32_t ncur) {
  TXRecord* rec = r->rec;
  if (!(rec->state & TXS_SUSPENDED) &&
      (r->kt > kSuspendPars || r->kc > kSuspendPars || ncur + r->ntgt > kSuspendBytes)) {
    vtxv_suspend_drawing(rec);
    r->resume = true;
  }
  r->old_start = rec->sel_start;
  r->old_end = rec->sel_end;
  vtxv_update_highlight(rec, kHighlightHide);
  if (r->no_pars_now) {
    take_step(r, vtxm_insert_par(rec, 0, "", 0, 0, 0));
    if (rec->num_pars == 0) {
      take_back(r);
      return false;
    }
    r->epar = 0;
    r->eoff = 0;
  }
  position_at(rec, r->par, r->off, &rec->sel_start);
  rec->sel_end = rec->sel_start;
  return true;
}

// Inserts the target's paragraphs after its first piece, through the store
// and after the range; the last of them takes the text after the range
// along.  False when one could not be made (those made are counted in made).
bool insert_new_pars(Replacement* r) {
  TXRecord* rec = r->rec;
  if (r->kt == 0) return true;
  const uint32_t elen = vtxm_par_len(rec, r->epar);
  const char* piece = r->tgt + r->n0 + 1;
  for (uint32_t i = 1; i <= r->kt; ++i) {
    uint32_t n = static_cast<uint32_t>(i < r->kt ? std::strlen(piece) : r->tgt + r->ntgt - piece);
    const uint16_t at = static_cast<uint16_t>(r->epar + i);
    const uint16_t before = rec->num_pars;
    if (i < r->kt) {
      const TXRc rc = vtxm_insert_par(rec, at, piece, 0, 0, n);
      take_step(r, rc);
      if (rc != TXRc::kOk) r->ok = false;
    } else {
      char* last = static_cast<char*>(nuqv_mem_zalloc(n + (elen - r->eoff) + 1));
      if (last == nullptr) {
        TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
        return false;
      }
      std::memcpy(last, piece, n);
      copy_flat(rec, r->epar, r->eoff, r->epar, elen, last + n);
      const TXRc rc = vtxm_insert_par(rec, at, last, 0, 0, n + (elen - r->eoff));
      take_step(r, rc);
      if (rc != TXRc::kOk) r->ok = false;
      nuqv_mem_free(last);
    }
    if (rec->num_pars == before) return false;
    ++r->made;
    piece += n + 1;
  }
  return true;
}

uint32_t block_cap(TXRecord* rec, uint16_t i) {
  const TXParagraph* p = static_cast<const TXParagraph*>(nuqv_gmem_lock(rec->pars[i].block));
  uint32_t cap = p != nullptr ? p->cap : 0;
  if (p != nullptr) nuqv_gmem_unlock(rec->pars[i].block);
  return cap;
}

// With no new paragraph, the text before the range (the head of `par`), the
// first piece and the text after it (the tail of `epar`) become one
// paragraph.  The tail is joined into `par`, unless par's block is too small
// for the result and epar's is large enough: then (keep_tail) the paragraphs
// before epar are removed and the head and the piece are put at the start of
// epar.  A paragraph the host made may be longer than a block may grow to,
// and Enter at its start (or over a selection reaching its start) puts a new,
// small paragraph before it: only its own block can take it back.  Makes the
// text space and wrap scratch the join will use; false when memory ran out.
bool plan_join(Replacement* r) {
  TXRecord* rec = r->rec;
  r->nl = r->off + r->n0;
  if (r->kt == 0 && r->kc > 0) {
    const uint32_t need = r->nl + vtxm_par_len(rec, r->epar) - r->eoff;
    r->keep_tail = block_cap(rec, r->par) <= need && block_cap(rec, r->epar) > need;
  }
  if (r->keep_tail) {
    bool ready = true;
    if (r->nl > 0) {
      r->lead = static_cast<char*>(nuqv_mem_zalloc(r->nl + 1));
      if (r->lead == nullptr) {
        TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
        ready = false;
      } else {
        copy_flat(rec, r->par, 0, r->par, r->off, r->lead);
        std::memcpy(r->lead + r->off, r->tgt, r->n0);
      }
    }
    return ready && vtxm_reserve_scratch(rec->pars[r->epar].line_count) == TXRc::kOk;
  }
  uint32_t need = r->off + r->n0 + (r->kt == 0 ? vtxm_par_len(rec, r->epar) - r->eoff : 0);
  uint32_t block = rec->pars[r->par].block;
  return vtxm_reserve_text(rec, &block, need) == TXRc::kOk &&
         vtxm_reserve_scratch(rec->pars[r->par].line_count) == TXRc::kOk;
}

// The selection deleted as a step of the replacement.
void delete_step(Replacement* r) {
  bool deleted = true;
  take_step(r, vtxm_delete_selection(r->rec, &deleted));
  if (!deleted) r->ok = false;
}

// The n bytes at `text` inserted at the selection's start as a step of the
// replacement.
void insert_step(Replacement* r, const char* text, uint32_t n) {
  TXRecord* rec = r->rec;
  TXPosition at = rec->sel_start;
  const TXRc rc = vtxm_insert_chars(rec, text, n, &at, rec->pars[r->par].block);
  take_step(r, rc);
  if (rc != TXRc::kOk) r->ok = false;
}

// The join in epar's block: the paragraphs before it go, then its head, and
// the head of `par` with the first piece goes in at its start.
void join_keeping_tail(Replacement* r) {
  TXRecord* rec = r->rec;
  for (uint32_t i = 0; i < r->kc; ++i) vtxm_remove_par(rec, r->par);
  rec->sel_start = rec->sel_end = TXPosition{r->par, 0, 0, 0};
  if (r->eoff > 0) {
    position_at(rec, r->par, r->eoff, &rec->sel_end);
    delete_step(r);
    rec->sel_end = rec->sel_start;
  }
  if (r->nl > 0) insert_step(r, r->lead, r->nl);
}

// The join in par's block: the current range is deleted, up to the end of
// its last paragraph when new paragraphs follow (the last of them has taken
// that rest along), and the first piece goes in at (par, off).
void join_into_par(Replacement* r) {
  TXRecord* rec = r->rec;
  uint32_t del_end = r->kt > 0 ? vtxm_par_len(rec, r->epar) : r->eoff;
  position_at(rec, r->epar, del_end, &rec->sel_end);
  delete_step(r);
  position_at(rec, r->par, r->off, &rec->sel_start);
  rec->sel_end = rec->sel_start;
  if (r->n0 > 0) insert_step(r, r->tgt, r->n0);
}

// Replaces the flat text `cur` at (par, off) by `tgt` and sets the selection
// to `sel`.  `no_pars_now`: the object has no paragraphs and one is made
// first; `no_pars_after`: the one paragraph left is removed at the end.
// Every allocation comes first, and a failure takes back what was made: the
// paragraph of an empty object, then the new paragraphs (through the store,
// after the range, before anything is deleted), then the text space and wrap
// scratch that the deletion and the insertion will use.
Replay replay(TXRecord* rec, uint16_t par, uint32_t off, const char* cur, uint32_t ncur,
              const char* tgt, uint32_t ntgt, bool no_pars_now, bool no_pars_after,
              const UndoEnd sel[2]) {
  if (no_pars_now != (rec->pars == nullptr || rec->num_pars == 0)) return kNotDone;
  Replacement r{};
  r.rec = rec;
  r.par = par;
  r.off = off;
  r.tgt = tgt;
  r.ntgt = ntgt;
  r.no_pars_now = no_pars_now;
  r.ok = true;
  if (!measure_range(&r, cur, ncur) || !within_limit(r)) return kNotDone;
  if (!start_replacement(&r, ncur)) return kNotDone;
  if (!insert_new_pars(&r) || !plan_join(&r)) {
    nuqv_mem_free(r.lead);
    take_back(&r);
    return kNotDone;
  }
  if (r.keep_tail) {
    join_keeping_tail(&r);
    nuqv_mem_free(r.lead);
  } else {
    join_into_par(&r);
  }
  if (no_pars_after && rec->num_pars == 1) vtxm_remove_par(rec, 0);

  restore_end(rec, sel[0], &rec->sel_start);
  restore_end(rec, sel[1], &rec->sel_end);
  vtxv_update_highlight(rec, kHighlightShow);
  if (r.resume) vtxv_resume_drawing(rec);
  if (rec->num_pars > 0) vtxv_make_visible(rec, &rec->sel_end);
  if (vtx_native_mode()) vtxc_notify_parent(rec->win, kNoteChanged, 0);
  return r.ok || !r.no_memory ? kDone : kDoneOutOfMemory;
}

// Start of the step an undo (redo false) or a redo replays; false when there
// is none, or while an edit is being recorded.
bool step_to_replay(UndoHist* h, bool redo, uint32_t* at) {
  if (h->recording != 0) return false;
  if (redo && h->done_end < h->used) {
    *at = h->done_end;
    return true;
  }
  if (!redo && h->done_end > 0) {
    *at = h->done_end - size_before(steps_of(h), h->done_end);
    return true;
  }
  return false;
}

// The step at `at` copied out, its texts into a new buffer (the host may
// clear the history from a callback while it is replayed); null (reported)
// when memory runs out.  Unlocks the history either way.
char* copy_step(uint32_t block, UndoHist* h, uint32_t at, UndoStep* st) {
  std::memcpy(st, steps_of(h) + at, sizeof *st);
  char* texts = static_cast<char*>(nuqv_mem_zalloc(st->nb + st->na + 1));
  if (texts != nullptr) std::memcpy(texts, steps_of(h) + at + sizeof(UndoStep), st->nb + st->na);
  nuqv_gmem_unlock(block);
  if (texts == nullptr) TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
  return texts;
}

// Moves the end of the done steps over the step at `at` just replayed.
void mark_replayed(uint32_t block, uint32_t at, const UndoStep& st, bool redo) {
  UndoHist* h = lock_hist(block);
  if (h == nullptr) return;
  h->done_end = redo ? at + st.size : at;
  h->last = at;
  if (!redo && at > 0) h->last = at - size_before(steps_of(h), at);
  h->open = 0;
  nuqv_gmem_unlock(block);
}

// }===========================================================================

}  // namespace

// {===========================================================================
// Interface
//
// The model's undo routines, and the replacement of the selection built on
// replaying.  The undo routines do nothing, and create nothing, while no
// object ever had history on (vtxm_undo_set_limit makes the table).
// =============================================================================

// Takes an object's entry out of the table, freeing its history; the table
// block goes with its last entry.
static void remove_entry(int32_t index, const UndoEntry& e) {
  UndoTable* t = table();
  if (e.block != 0) nuqv_gmem_free(e.block);
  t->entries[index] = t->entries[t->count - 1];
  if (--t->count == 0) {
    nuqv_mem_free(t->entries);
    t->entries = nullptr;
  }
}

uint16_t vtxm_undo_set_limit(TXRecord* rec, uint32_t bytes) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  int32_t index = find(rec->id, &e);
  UndoTable* t = table();
  if (bytes == 0) {
    if (index >= 0) remove_entry(index, e);
    return 1;
  }
  if (index >= 0) {
    e.limit = bytes;
    store(index, e);
    if (e.block != 0) {
      UndoHist* h = lock_hist(e.block);
      if (h != nullptr) enforce_bound(index, &e, h);
    }
    return 1;
  }
  t = static_cast<UndoTable*>(nuqk_static_get_ptr(&table_desc));
  if (t == nullptr) {
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return 0;
  }
  UndoEntry* grown = static_cast<UndoEntry*>(
      nuqv_mem_zalloc(static_cast<size_t>(t->count + 1) * sizeof(UndoEntry)));
  if (grown == nullptr) {
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return 0;
  }
  if (t->count > 0)
    std::memcpy(grown, t->entries, static_cast<size_t>(t->count) * sizeof(UndoEntry));
  nuqv_mem_free(t->entries);
  t->entries = grown;
  t->entries[t->count++] = UndoEntry{rec->id, bytes, 0, 0, 0, 0, 0, 0};
  return 1;
}

void vtxm_undo_begin_key(TXRecord* rec, uint16_t ch, uint16_t virtual_key) {
  VTXM_EXPECT_LOCKED(rec);
  if (table() == nullptr) return;
  bool typed;
  if (virtual_key) {
    bool caret = vtxm_is_caret_key(ch);
    if (caret) {
      vtxm_undo_break(rec);
      return;
    }
    typed = vtxm_is_keypad_char(ch);  // the keypad types
  } else {
    typed = ch != 8 && ch != 10 && ch != 13;
  }
  begin(rec, typed);
}

void vtxm_undo_begin(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  if (table() == nullptr) return;
  begin(rec, false);
}

void vtxm_undo_begin_text(TXRecord* rec, uint16_t pars) {
  VTXM_EXPECT_LOCKED(rec);
  if (table() == nullptr) return;
  begin(rec, true, pars == 0);
}

void vtxm_undo_end(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  if (table() == nullptr) return;
  end(rec);
}

void vtxm_undo_break(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  if (table() == nullptr || find(rec->id, &e) < 0 || e.block == 0) return;
  UndoHist* h = lock_hist(e.block);
  if (h == nullptr) return;
  h->open = 0;
  nuqv_gmem_unlock(e.block);
}

void vtxm_undo_relayout(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  if (table() == nullptr) return;
  int32_t index = find(rec->id, &e);
  if (index < 0 || e.block == 0) return;
  UndoHist* h = lock_hist(e.block);
  if (h == nullptr) return;
  // Steps name their places by paragraph and byte offset, which a re-layout
  // leaves alone; only the typing run ends, since it goes on from a line and
  // column.  A re-layout from inside an edit being recorded or replayed (a
  // host callback) may have moved what that edit measured: nothing recorded
  // can be trusted then.
  const bool inside = h->recording != 0 || e.busy != 0;
  h->open = 0;
  nuqv_gmem_unlock(e.block);
  if (inside) clear_entry(index, &e);
}

void vtxm_undo_clear(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  if (table() == nullptr) return;
  int32_t index = find(rec->id, &e);
  if (index >= 0 && e.block != 0) clear_entry(index, &e);
}

void vtxm_undo_forget(int32_t id) {
  UndoEntry e{};
  if (table() == nullptr) return;
  int32_t index = find(id, &e);
  if (index >= 0) remove_entry(index, e);
}

uint16_t vtxm_undo_state(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  if (table() == nullptr || find(rec->id, &e) < 0) return 0;
  if (e.block == 0) return e.save_set && e.save_gen == e.gen && e.save_at == 0 ? 4 : 0;
  UndoHist* h = lock_hist(e.block);
  if (h == nullptr) return 0;
  uint16_t bits =
      static_cast<uint16_t>((h->done_end > 0 ? 1 : 0) | (h->used > h->done_end ? 2 : 0));
  if (e.save_set && e.save_gen == e.gen && e.save_at == h->done_end && !h->recording) bits |= 4;
  nuqv_gmem_unlock(e.block);
  return bits;
}

void vtxm_undo_mark_saved(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  if (table() == nullptr) return;
  int32_t index = find(rec->id, &e);
  if (index < 0) return;
  e.save_set = 1;
  e.save_gen = e.gen;
  e.save_at = 0;
  if (e.block != 0) {
    UndoHist* h = lock_hist(e.block);
    if (h == nullptr) return;
    e.save_at = h->done_end;
    h->open = 0;  // typing after the save is a step of its own
    nuqv_gmem_unlock(e.block);
  }
  store(index, e);
}

uint16_t vtxm_undo_step(TXRecord* rec, uint16_t redo) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  if (table() == nullptr) return 0;
  int32_t index = find(rec->id, &e);
  if (index < 0 || e.block == 0 || e.busy || (rec->attrs & TXA_READ_ONLY)) return 0;
  UndoHist* h = lock_hist(e.block);
  if (h == nullptr) return 0;
  uint32_t at = 0;
  if (!step_to_replay(h, redo != 0, &at)) {
    nuqv_gmem_unlock(e.block);
    return 0;
  }
  UndoStep st;
  char* texts = copy_step(e.block, h, at, &st);
  if (texts == nullptr) return 0;

  e.busy = 1;
  store(index, e);
  const bool no_pars = (st.flags & kStepNoPars) != 0;
  Replay r = redo ? replay(rec, st.par, st.off, texts, st.nb, texts + st.nb, st.na, no_pars, false,
                           &st.sel[2])
                  : replay(rec, st.par, st.off, texts + st.nb, st.na, texts, st.nb, false, no_pars,
                           &st.sel[0]);
  nuqv_mem_free(texts);

  UndoEntry now{};
  index = find(rec->id, &now);
  if (index < 0) return r == kDone;
  now.busy = 0;
  store(index, now);
  if (r != kNotDone && now.gen == e.gen && now.block != 0)
    mark_replayed(now.block, at, st, redo != 0);
  return r == kDone ? 1 : 0;
}

uint32_t vtxm_undo_bytes(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  UndoEntry e{};
  if (table() == nullptr || find(rec->id, &e) < 0) return 0;
  return static_cast<uint32_t>(sizeof(UndoEntry)) +
         (e.block != 0 ? nuqv_gmem_get_size(e.block) : 0);
}

void vtxm_sel_offsets(TXRecord* rec, uint16_t* ap, uint32_t* ao, uint16_t* bp, uint32_t* bo) {
  VTXM_EXPECT_LOCKED(rec);
  end_offset(rec, rec->sel_start, ap, ao);
  end_offset(rec, rec->sel_end, bp, bo);
  if (*ap > *bp || (*ap == *bp && *ao > *bo)) {  // no std::swap: it would be exported
    const uint16_t tp = *ap;
    const uint32_t to = *ao;
    *ap = *bp, *ao = *bo, *bp = tp, *bo = to;
  }
}

uint16_t vtxm_replace_selection(TXRecord* rec, const char* flat, uint32_t n) {
  VTXM_EXPECT_LOCKED(rec);
  const bool no_pars = rec->pars == nullptr || rec->num_pars == 0;
  uint16_t ap = 0, bp = 0;
  uint32_t ao = 0, bo = 0;
  if (!no_pars) vtxm_sel_offsets(rec, &ap, &ao, &bp, &bo);
  // The replaced range as flat text: replaying needs its paragraph breaks.
  const uint32_t ncur = no_pars ? 0 : copy_flat(rec, ap, ao, bp, bo, nullptr);
  char* cur = static_cast<char*>(nuqv_mem_zalloc(ncur + 1));
  if (cur == nullptr) {
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return 0;
  }
  if (ncur > 0) copy_flat(rec, ap, ao, bp, bo, cur);
  // The insertion point ends after the new text.
  uint32_t last_nul = 0;
  const uint32_t k = count_nuls(flat, n, &last_nul);
  const uint16_t cp = static_cast<uint16_t>(ap + k);
  const uint32_t co = k > 0 ? n - last_nul - 1 : ao + n;
  const UndoEnd sel[2] = {UndoEnd{TXPosition{cp, kNoColumn, kNoColumn, 0}, co},
                          UndoEnd{TXPosition{cp, kNoColumn, kNoColumn, 0}, co}};
  Replay r = replay(rec, ap, ao, cur, ncur, flat, n, no_pars, false, sel);
  nuqv_mem_free(cur);
  return r == kNotDone ? 0 : r == kDone ? 1 : 2;
}

// }===========================================================================

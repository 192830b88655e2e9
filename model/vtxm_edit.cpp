// Paragraph text editing: insertion and deletion of characters inside one
// paragraph, with the character limit, the line-start adjustment and the
// re-wrap from just before the change; append and replace on top of them.
//
// Both primitives leave the paragraph closed, NUL-terminated, len + 1 <= cap,
// and its line-start table valid whether or not the re-wrap succeeds.
#include <cstring>

#include "vtxc.h"
#include "vtxm.h"
#include "vtxm_change.h"
#include "vtxv.h"

// Line of the open paragraph p (count lines) that an edit at byte offset off
// belongs to, searching around line `from`: the line whose start lies before
// off and whose end is at or after it.  An offset at a line's start counts to
// the line before, whose end it also is: a change there can let the first
// word of that line move up, so the re-wrap must begin early enough to see it.
static uint32_t line_holding(const TXParagraph* p, uint32_t count, uint32_t from, uint32_t off) {
  uint32_t line = from < count ? from : count - 1;
  while (line > 0 && vtxm_line_start(p, count, line) >= off) --line;
  while (line + 1 < count && vtxm_line_start(p, count, line + 1) < off) ++line;
  return line;
}

int32_t vtxm_limit_chars(const TXRecord* rec, const char* s, uint32_t n) {
  VTXM_EXPECT_LOCKED(rec);
  if (n == 0) return 0;
  if (rec->text_rules & TXR_CLUSTERS) {
    const int32_t k = vtxm_cluster_count(s, n);
    if (k >= 0) return k;
  }
  return nuqv_str_get_n_char_count(s, static_cast<int32_t>(n), nullptr);
}

uint16_t vtxm_room(TXRecord* rec, TXParagraph* p) {
  VTXM_EXPECT_LOCKED(rec);
  VTXM_EXPECT_OPEN(p);
  if (rec->limit == 0) return 0xFFFF;
  const int32_t chars = vtxm_limit_chars(rec, tx_par_text(p), p->len);
  if (chars >= rec->limit) return 0;
  return static_cast<uint16_t>(rec->limit - chars);
}

// vtxm_room of paragraph `block` (open as p, `count` lines), counted around
// the place the last insertion ended when it is known there: pieces inserted
// one after another then cost what follows them, not the whole paragraph.
static uint16_t room_at_place(TXRecord* rec, uint32_t block, TXParagraph* p, uint32_t count) {
  if (rec->limit == 0) return 0xFFFF;
  // The known place counts code points; clusters are counted whole.
  if (rec->text_rules & TXR_CLUSTERS) return vtxm_room(rec, p);
  const uint32_t chars = vtxm_place_chars(rec, block, p, count);
  if (chars == 0xFFFFFFFF) return vtxm_room(rec, p);
  if (chars >= rec->limit) return 0;
  return static_cast<uint16_t>(rec->limit - chars);
}

// ---- Inserting ------------------------------------------------------------------
//
// An insertion cuts the text to the room the character limit leaves, makes
// the text space, puts the bytes in and shifts the later line starts, then
// re-wraps from the line that holds the insertion point; a whole insertion
// whose re-wrap fails takes the bytes back out.

// TX_INS_FAILED with the failure's code in *rc.
static uint16_t failed(TXRc* rc, TXRc why) {
  *rc = why;
  return TX_INS_FAILED;
}

// One insertion of n bytes at `text` into paragraph at->par (block `block`):
// `old` bytes before it; once the bytes are in, they sit at byte i, and
// `line` of the paragraph's `count` lines holds them.  `before` is the place
// known before, `known` whether it was the insertion point.
struct Insertion {
  TXRecord* rec;
  const char* text;
  uint32_t n;
  TXPosition* at;
  uint32_t block;
  uint32_t old, i, line, count;
  TXPlace before;
  bool known;
};

// Cuts ins->n to the room the character limit leaves and makes the text
// space for it: TX_INS_DONE to go on, TX_INS_NONE for a full paragraph,
// TX_INS_FAILED (code in *rc) when the space cannot be made.
static uint16_t make_room(Insertion* ins, TXRc* rc) {
  TXRecord* rec = ins->rec;
  const uint32_t block = ins->block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return failed(rc, TXRc::kRefused);
  uint32_t old = p->len;
  uint16_t room = room_at_place(rec, block, p, rec->pars[ins->at->par].line_count);
  if (room == 0) {
    vtxm_close_par(block, p);
    return TX_INS_NONE;
  }
  if (room != 0xFFFF && (rec->text_rules & TXR_CLUSTERS))
    ins->n = vtxm_cluster_prefix(ins->text, ins->n, room);
  else if (room != 0xFFFF &&
           nuqv_str_get_n_char_count(ins->text, static_cast<int32_t>(ins->n), nullptr) > room)
    ins->n = static_cast<uint32_t>(nuqv_str_get_n_char_size(ins->text, room));
  vtxm_close_par(block, p);
  ins->old = old;
  const TXRc reserved = vtxm_reserve_text(rec, &ins->block, old + ins->n);
  if (reserved != TXRc::kOk) return failed(rc, reserved);
  return TX_INS_DONE;
}

// Puts the bytes in at the insertion point and shifts the later line
// starts; false (code in *rc) when the point is not in the text.
static bool put_bytes(Insertion* ins, TXRc* rc) {
  TXRecord* rec = ins->rec;
  TXPosition* at = ins->at;
  const uint32_t block = ins->block, n = ins->n, old = ins->old;
  TXParagraph* p = vtxm_open_par(block);
  *rc = TXRc::kRefused;  // until the bytes are in
  if (p == nullptr) return false;
  uint32_t count = rec->pars[at->par].line_count;
  if (at->line >= count) at->line = static_cast<uint16_t>(count - 1);
  // Inserting where the last insertion ended (typing, the pieces of a paste)
  // starts from the place it left: the bytes before it stay as they are.
  uint32_t i =
      at->col == 0xFFFF ? p->len : vtxm_place_offset(rec, block, p, count, at->line, at->col);
  ins->before = rec->place;
  const TXPlace& before = ins->before;
  ins->known = before.block == block && before.line == at->line && before.col == at->col &&
               before.off == i && at->col != 0xFFFF;
  vtxm_forget_place(rec);
  if (i > old) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    vtxm_close_par(block, p);
    return false;
  }
  // A column past the line's end reaches into a later line: shift only the
  // starts that really lie after the insertion point, and re-wrap from the
  // line that holds it.
  uint32_t line = line_holding(p, count, at->line, i);
  char* t = tx_par_text(p);
  vtxm_note_edit(rec, at->par, i, 0, n);
  vtxm_move_bytes(t + i + n, t + i, old - i);
  std::memcpy(t + i, ins->text, n);
  p->len = old + n;
  rec->text_gen++;
  t[p->len] = 0;
  for (uint32_t k = line + 1; k < count && k < p->line_cap; ++k) p->starts[k] += n;
  vtxm_close_par(block, p);
  ins->i = i;
  ins->line = line;
  ins->count = count;
  *rc = TXRc::kOk;
  return true;
}

// Takes the bytes of a whole insertion back out after its re-wrap failed:
// the re-wrap left the table as it found it, so only the bytes and the
// shift of the later starts are to be taken back.  Nothing was drawn.
static void take_bytes_back(const Insertion& ins) {
  TXRecord* rec = ins.rec;
  vtxm_forget_place(rec);
  TXParagraph* p = vtxm_open_par(ins.block);
  if (p == nullptr) return;
  char* t = tx_par_text(p);
  vtxm_note_edit(rec, ins.at->par, ins.i, ins.n, 0);
  vtxm_move_bytes(t + ins.i, t + ins.i + ins.n, ins.old - ins.i);
  p->len = ins.old;
  rec->text_gen++;
  t[ins.old] = 0;
  for (uint32_t k = ins.line + 1; k < ins.count && k < p->line_cap; ++k) p->starts[k] -= ins.n;
  vtxm_close_par(ins.block, p);
}

// Inserts the n bytes at `text` (no NUL among them) at *at.  With `whole`,
// an insertion whose re-wrap runs out of memory takes its bytes back out:
// the text, its lines and the screen are as before, and the result is
// TX_INS_FAILED; one whose layout the line table's size limit cuts short
// stays, as TX_INS_CUT.  Without `whole` a failed re-wrap keeps the bytes and
// gives TX_INS_FAILED (the caller mends the layout).  *rc: kOk, or the
// failure behind TX_INS_FAILED or TX_INS_CUT.
static uint16_t insert_chars(TXRecord* rec, const char* text, uint32_t n, TXPosition* at,
                             uint32_t block, bool whole, TXRc* rc) {
  *rc = TXRc::kOk;
  if (rec->pars == nullptr || block == 0) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return failed(rc, TXRc::kRefused);
  }
  // The text changes under line access's pointer: release it first.
  vtxm_release_line_access(block);
  Insertion ins{rec, text, n, at, block, 0, 0, 0, 0, TXPlace{}, false};
  const uint16_t room = make_room(&ins, rc);
  if (room != TX_INS_DONE) return room;
  if (!put_bytes(&ins, rc)) return TX_INS_FAILED;
  // The bytes before i are as they were: a line whose wrap stays may be
  // drawn again from there on only.
  vtxv_note_change(rec, at->par, ins.i);

  // The place before the new bytes still holds; the re-wrap may use it to
  // see that the selection still fits its line.  A host edit from the
  // re-wrap's notifications makes it unknown.
  if (ins.known) rec->place = ins.before;
  const uint32_t epoch = rec->place_epoch;
  uint16_t result = TX_INS_DONE;
  if (whole) {
    const TXRc r = vtxm_rewrap_whole(rec, at->par, &ins.block, ins.line, ins.line + 1);
    *rc = r;
    if (r == TXRc::kTooLarge) result = TX_INS_CUT;
    if (r != TXRc::kOk && r != TXRc::kTooLarge) {
      take_bytes_back(ins);
      return TX_INS_FAILED;
    }
  } else if ((*rc = vtxm_rewrap_par(rec, at->par, &ins.block, ins.line, ins.line + 1)) !=
             TXRc::kOk) {
    return TX_INS_FAILED;
  }
  TXParagraph* p = vtxm_open_par(ins.block);
  if (p == nullptr) return failed(rc, TXRc::kRefused);
  const bool still = ins.known && rec->place_epoch == epoch;
  vtxm_place_position(rec, ins.block, rec->pars[at->par].line_count, p, ins.i + ins.n, at,
                      still ? &ins.before : nullptr);
  vtxm_close_par(ins.block, p);
  return result;
}

// The bytes of `text` that an insertion of n bytes takes: n >= 65535 means
// the whole NUL-terminated text, and only the bytes before a NUL go in (a
// NUL would end the paragraph's text early for every string service).
static uint32_t insertion_bytes(const char* text, uint32_t n) {
  if (n >= 65535) return static_cast<uint32_t>(nuqv_str_get_byte_count(text));
  if (n != 0) {
    const void* nul = std::memchr(text, 0, n);
    if (nul != nullptr) n = static_cast<uint32_t>(static_cast<const char*>(nul) - text);
  }
  return n;
}

// ---- Deleting -------------------------------------------------------------------
//
// A deletion takes the bytes between two places of one paragraph out, marks
// the lines that lost their start, re-wraps from the line before the first
// place and, once laid out, redraws the changed lines and collapses the
// selection at the deletion point.

// One deletion inside paragraph `par` (block `block`): bytes a .. b went,
// lines l1 .. l2 held them, `shown` is the line the deletion point is shown
// on, l1_start the start of l1 before the re-wrap.
struct Deletion {
  uint16_t par;
  uint32_t block;
  uint32_t a, l1, l2, shown, l1_start;
};

// Takes the bytes from (l1, c1) to (l2, c2) out of open paragraph p
// (`count` lines) and marks the lines that lost their start; fills in d.
static void remove_bytes(TXRecord* rec, TXParagraph* p, uint32_t count, uint32_t l1, uint32_t c1,
                         uint32_t l2, uint32_t c2, Deletion* d) {
  if (l2 == 0xFFFF) {
    l2 = count;
    c2 = 0;
  }
  uint32_t a = vtxm_position_offset(p, count, l1, c1);
  uint32_t b = vtxm_position_offset(p, count, l2, c2);
  // Places given out of order delete the text between them all the same.
  if (b < a) {
    uint32_t t = a;
    a = b;
    b = t;
    t = l1;
    l1 = l2;
    l2 = t;
  }
  // The lines that really hold the two offsets: a column may reach past its
  // line's end, and a line past the last means the last.
  l1 = line_holding(p, count, l1, a);
  l2 = line_holding(p, count, l2, b);
  if (l2 < l1) l2 = l1;
  // The line the deletion point is shown on: the next one when a is where it
  // begins.  Both it and l1 are redrawn.
  d->shown = l1 + 1 < count && vtxm_line_start(p, count, l1 + 1) == a ? l1 + 1 : l1;
  char* t = tx_par_text(p);
  uint32_t n = b - a;
  vtxm_note_edit(rec, d->par, a, n, 0);
  vtxm_move_bytes(t + a, t + b, p->len - b);
  p->len -= n;
  rec->text_gen++;
  t[p->len] = 0;
  // Lines strictly after l1 up to l2 lost their start; mark them so that the
  // change display never takes them for unchanged lines and the re-wrap never
  // reuses them.  Later lines move down by n.
  for (uint32_t k = l1 + 1; k <= l2 && k < count && k < p->line_cap; ++k)
    p->starts[k] = 0xFFFFFFFFu;
  for (uint32_t k = l2 + 1; k < count && k < p->line_cap; ++k) p->starts[k] -= n;
  d->l1_start = vtxm_line_start(p, count, l1);
  d->a = a;
  d->l1 = l1;
  d->l2 = l2;
}

// Shows a deletion whose re-wrap succeeded and collapses the selection at
// its point.
static void show_deletion(TXRecord* rec, const Deletion& d) {
  const uint16_t par = d.par;
  // A line that still starts where it did kept every byte before a: it may
  // be drawn again from there on only.
  const uint32_t lines = rec->pars[par].line_count;
  bool kept = false;
  TXParagraph* p = nullptr;
  if (d.shown == d.l1 && d.l1 < lines && (p = vtxm_open_par(d.block)) != nullptr) {
    kept = vtxm_line_start(p, lines, d.l1) == d.l1_start;
    vtxm_close_par(d.block, p);
  }
  if (kept) {
    vtxv_note_change(rec, par, d.a);
    vtxv_redraw_changed_line(rec, par, d.l1, d.l1_start);
  } else {
    vtxv_redraw_lines(rec, par, d.l1, d.shown);
  }
  p = vtxm_open_par(d.block);
  if (p != nullptr) {
    rec->sel_start.par = par;
    vtxm_offset_to_position(rec, rec->pars[par].line_count, p, d.a, &rec->sel_start);
    vtxm_close_par(d.block, p);
  }
  rec->sel_end = rec->sel_start;
}

static TXRc delete_chars(TXRecord* rec, uint16_t par, uint32_t l1, uint32_t c1, uint32_t l2,
                         uint32_t c2) {
  if (rec->pars == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return TXRc::kRefused;
  }
  // The paragraph index is not clamped here: deleting from another paragraph
  // than the one meant would lose its text.
  if (par >= rec->num_pars) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return TXRc::kRefused;
  }
  vtxm_forget_place(rec);
  uint32_t count = rec->pars[par].line_count;
  Deletion d{par, rec->pars[par].block, 0, 0, 0, 0, 0};
  // The re-wrap's copy of the old starts is reserved before the text changes:
  // once bytes are gone the old starts between the two places are no longer
  // valid, and only a re-wrap that gets past its copy replaces them.
  const TXRc reserved = vtxm_reserve_scratch(count);
  if (reserved != TXRc::kOk) return reserved;
  vtxm_release_line_access(d.block);
  TXParagraph* p = vtxm_open_par(d.block);
  if (p == nullptr) return TXRc::kRefused;
  remove_bytes(rec, p, count, l1, c1, l2, c2, &d);
  vtxm_close_par(d.block, p);

  uint32_t start_line = d.l1 == 0 ? 0 : d.l1 - 1;
  vtxv_note_change(rec, par, d.a);
  const TXRc r = vtxm_rewrap_par(rec, par, &d.block, start_line, d.l2 + 1);
  if (r == TXRc::kOk) show_deletion(rec, d);
  return r;
}

// Each primitive's redraws (the lines the re-break changed, then the edited
// ones) are drawn once at its end, so no line is painted twice.
TXRc vtxm_insert_chars(TXRecord* rec, const char* text, uint32_t n, TXPosition* at,
                       uint32_t block) {
  VTXM_EXPECT_LOCKED(rec);
  if (text == nullptr) text = "";
  vtxv_begin_redraw_batch(rec);
  TXRc rc = TXRc::kOk;
  const uint16_t r = insert_chars(rec, text, insertion_bytes(text, n), at, block, false, &rc);
  vtxv_end_redraw_batch();
  return r == TX_INS_NONE ? TXRc::kRefused : rc;
}

uint16_t vtxm_insert_whole(TXRecord* rec, const char* text, uint32_t n, TXPosition* at,
                           uint32_t block) {
  VTXM_EXPECT_LOCKED(rec);
  if (text == nullptr) text = "";
  if (n != 0) {
    const void* nul = std::memchr(text, 0, n);
    if (nul != nullptr) n = static_cast<uint32_t>(static_cast<const char*>(nul) - text);
  }
  vtxv_begin_redraw_batch(rec);
  TXRc rc = TXRc::kOk;
  const uint16_t r = insert_chars(rec, text, n, at, block, true, &rc);
  vtxv_end_redraw_batch();
  return r;
}

TXRc vtxm_delete_chars(TXRecord* rec, uint16_t par, uint32_t l1, uint32_t c1, uint32_t l2,
                       uint32_t c2) {
  VTXM_EXPECT_LOCKED(rec);
  vtxv_begin_redraw_batch(rec);
  const TXRc r = delete_chars(rec, par, l1, c1, l2, c2);
  vtxv_end_redraw_batch();
  return r;
}

// Done whole or not at all: a result of 0 means the paragraph is as it was.
uint16_t vtxm_append_text(TXRecord* rec, uint16_t par, const char* text) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || rec->num_pars == 0) return 0;
  if (par >= rec->num_pars) par = static_cast<uint16_t>(rec->num_pars - 1);
  uint32_t block = vtxm_par_block(rec, par);
  if (block == 0) return 0;
  if (text == nullptr) text = "";
  TXPosition at{par, 0xFFFF, 0xFFFF, 0};
  const uint32_t n = static_cast<uint32_t>(nuqv_str_get_byte_count(text));
  const uint16_t r = vtxm_insert_whole(rec, text, n, &at, block);
  return r == TX_INS_DONE || r == TX_INS_CUT ? 1 : 0;
}

// The new text is made as a paragraph block of its own and laid out in the
// old one's place; the old block goes only once the new one is laid out.  So
// the result tells the truth: 1 with the new text in place and laid out, 0
// with the paragraph, its lines, the selection and the screen as they were.
uint16_t vtxm_set_par_text(TXRecord* rec, uint16_t par, const char* text) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || par >= rec->num_pars) return 0;
  uint32_t block = vtxm_par_block(rec, par);
  if (block == 0) return 0;
  if (text == nullptr) text = "";
  uint32_t n = static_cast<uint32_t>(nuqv_str_get_byte_count(text));
  // Under a character limit only the text's first `limit` characters can go
  // in (the paragraph is emptied first), so only they need space: a long
  // text is cut to the limit, as an append is, rather than refused.
  if (rec->limit != 0 && (rec->text_rules & TXR_CLUSTERS))
    n = vtxm_cluster_prefix(text, n, rec->limit);
  else if (rec->limit != 0 &&
           nuqv_str_get_n_char_count(text, static_cast<int32_t>(n), nullptr) > rec->limit)
    n = static_cast<uint32_t>(nuqv_str_get_n_char_size(text, rec->limit));
  // The paragraph's own text space decides which texts a paragraph may hold
  // after an edit: a text too large for it is refused here, before anything
  // changes.
  if (vtxm_reserve_text(rec, &block, n) != TXRc::kOk) return 0;
  vtxm_forget_place(rec);  // the paragraph's block is replaced below
  uint32_t fresh = vtxm_new_par(text, n);
  if (fresh == 0) return 0;
  const bool had_sel = !tx_selection_empty(rec);
  if (had_sel) vtxv_update_highlight(rec, kHighlightHide);
  // With the old line table saved as the wrap's copy, every line of the new
  // block differs from it: the whole paragraph is redrawn and the lines
  // below move by the change of its line count.
  uint32_t old_len = 0;
  if (TXParagraph* op = vtxm_open_par(block)) {
    old_len = op->len;
    vtxm_close_par(block, op);
  }
  vtxm_note_edit(rec, par, 0, old_len, n);
  rec->pars[par].block = fresh;
  rec->text_gen++;
  vtxv_begin_redraw_batch(rec);
  // A layout the line table's size limit cuts short is what any edit of
  // this text would give: the text is in, and the result says so.
  const TXRc r = vtxm_rewrap_whole(rec, par, &fresh, 0, 0);
  vtxv_end_redraw_batch();
  if (r != TXRc::kOk && r != TXRc::kTooLarge) {
    vtxm_note_edit(rec, par, 0, n, old_len);
    rec->pars[par].block = block;
    rec->text_gen++;
    vtxm_free_par(fresh);
    if (had_sel) vtxv_update_highlight(rec, kHighlightShow);
    return 0;
  }
  vtxm_free_par(block);
  // The insertion point goes to the end of the paragraph.
  const uint32_t count = rec->pars[par].line_count;
  TXPosition end{par, static_cast<uint16_t>(count - 1), vtxm_num_line_chars(rec, par, count - 1),
                 0};
  vtxm_position_x(rec, &end);
  rec->sel_start = end;
  rec->sel_end = end;
  return 1;
}

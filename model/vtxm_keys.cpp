// Edit operations: one keystroke turned into a change of the text.  Typing
// (insert or overwrite), Enter (paragraph split), Backspace and Delete, the
// deletion of a selection that may span paragraphs (joining the first and the
// last), and the keypad translation.  Built on the paragraph store's
// primitives, which change one paragraph at a time and redraw what they
// change; caret keys are recognised here and carried out by the caret-key
// module.
//
// Every operation keeps the text intact when a primitive fails: allocations
// are made before the text is touched wherever possible, and a re-break that
// fails after the text has changed is followed by a repair of the paragraph's
// line table, so that line starts stay valid and num_lines stays the sum of
// the paragraphs' line counts.
#include <cassert>
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxm_change.h"
#include "vtxv.h"

// Key codes and characters handled here.
constexpr uint16_t KEY_BACKSPACE = 8;
constexpr uint16_t KEY_LINE_FEED = 10;
constexpr uint16_t KEY_RETURN = 13;
constexpr uint16_t KEY_DELETE = kDeleteForwardKey;  // with the virtual flag: delete forward

// A deletion spanning more lines than this runs with drawing suspended and is
// repainted once at the end instead of line by line.
constexpr int32_t SUSPEND_LINES = 5;

// Byte offset of (line, col) in the open paragraph p with `count` lines, never
// beyond the text: a stale or over-long column ends at len.
static uint32_t offset_of(const TXParagraph* p, uint32_t count, uint32_t line, uint32_t col) {
  uint32_t off = vtxm_position_offset(p, count, line, col);
  return off > p->len ? p->len : off;
}

// Sets pos's line, column and x to byte `off` of paragraph pos->par.
static void place_at_offset(TXRecord* rec, TXPosition* pos, uint32_t off) {
  uint32_t block = rec->pars[pos->par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return;
  if (off > p->len) off = p->len;
  vtxm_offset_to_position(rec, rec->pars[pos->par].line_count, p, off, pos);
  vtxm_close_par(block, p);
}

// Whole-object repaint after a failure that left the screen out of step with
// the text.  A suspended object is repainted by its own resume.
static void repaint_all(TXRecord* rec) {
  if (rec->state & TXS_SUSPENDED) return;
  vtxv_suspend_drawing(rec);
  vtxv_resume_drawing(rec);
}

// Makes paragraph `par`'s line table valid again after a re-break failed part
// way (or never ran) on a changed text: keeps the leading lines whose starts
// increase strictly and lie before len, so that the last kept line runs to the
// end of the text, and sets num_lines back to the sum of the line counts.  It
// allocates nothing, so it cannot fail itself.
static void repair_layout(TXRecord* rec, uint16_t par) {
  if (rec->pars == nullptr || par >= rec->num_pars) return;
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p != nullptr) {
    uint32_t count = rec->pars[par].line_count;
    if (count > p->line_cap) count = p->line_cap;  // lines past the table would start at len
    uint32_t keep = 1;
    while (keep < count && p->starts != nullptr && p->starts[keep] > p->starts[keep - 1] &&
           p->starts[keep] < p->len)
      ++keep;
    vtxm_set_line_count(rec, par, static_cast<uint16_t>(keep));
    vtxm_clamp_position(rec, keep, par, p, &rec->sel_start);
    vtxm_clamp_position(rec, keep, par, p, &rec->sel_end);
    vtxm_close_par(block, p);
  }
  vtxm_set_num_lines(rec, vtxm_sum_lines(rec));
  repaint_all(rec);
}

// Inserts n bytes at pos (through the paragraph's current block) and reports
// whether the text changed.  An insertion whose re-break failed has still
// changed the text: its layout is repaired and pos put after the inserted
// bytes, so the caller can treat it as done.
static uint16_t insert_at(TXRecord* rec, const char* buf, uint32_t n, TXPosition* pos) {
  uint16_t par = pos->par;
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  uint32_t old = p->len;
  uint32_t count = rec->pars[par].line_count;
  uint32_t line = pos->line < count ? pos->line : count - 1;
  uint32_t off = pos->col == 0xFFFF ? p->len : offset_of(p, count, line, pos->col);
  vtxm_close_par(block, p);

  if (vtxm_insert_chars(rec, buf, n, pos, block) == TXRc::kOk) return 1;
  uint32_t now = vtxm_par_len(rec, par);
  if (now == old) return 0;  // nothing inserted: full paragraph or no space
  repair_layout(rec, par);
  pos->par = par;
  place_at_offset(rec, pos, off + (now - old));
  return 1;
}

// The multibyte form of a typed character; 0 bytes when it cannot be encoded.
static int32_t encode(uint16_t ch, char buf[4]) {
  std::memset(buf, 0, 4);
  int32_t n = nuqk_str_convert_wc_to_mb(buf, ch);
  return n > 0 && n <= 4 ? n : 0;
}

// Translates a virtual key: a caret key moves the caret (and the key is
// done), the Delete key becomes KEY_DELETE, the keypad's digits and
// operators become the characters they type.  False when the key is done or
// does nothing: any other key code (a function key, say) inserts nothing,
// and must not delete the selection or make a paragraph either.
static bool translate_virtual(TXRecord* rec, uint16_t* ch, uint16_t* virtual_key, uint16_t shift) {
  if (vtxm_is_caret_key(*ch)) {
    vtxm_move_caret(rec, *ch, shift);
    return false;
  }
  if (*ch == NUQ_KEY_DELETE) {
    *ch = KEY_DELETE;
  } else if (*ch >= NUQ_KEY_PAD_0 && *ch <= NUQ_KEY_PAD_9) {
    *ch = static_cast<uint16_t>(*ch - NUQ_KEY_PAD_OFFSET);
    *virtual_key = kCharacterKey;
  } else if (*ch >= NUQ_KEY_PAD_MUL && *ch <= NUQ_KEY_PAD_POINT) {
    static const uint16_t pad_ops[] = {'*', '-', '+', '/', '.'};
    *ch = pad_ops[*ch - NUQ_KEY_PAD_MUL];
    *virtual_key = kCharacterKey;
  } else if (*ch != KEY_DELETE) {
    return false;
  }
  return true;
}

// The insertion point's paragraph.  After the last paragraph (an object
// without text) every editing key first makes the empty paragraph it acts
// in, Backspace, Delete and Clear included: they then find nothing to
// delete, and the object is left with one empty paragraph of one line, as
// after typing a character and deleting it again.  Its block, or 0 when
// there is none.
static uint32_t insertion_block(TXRecord* rec) {
  if (rec->sel_start.par > rec->num_pars) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    rec->sel_end = rec->sel_start;
    return 0;
  }
  if (rec->sel_start.par == rec->num_pars) {
    uint16_t before = rec->num_pars;
    vtxm_insert_par(rec, rec->sel_start.par, "", 0, 0, 0);
    // Success is judged by the paragraph's existence: a new empty paragraph
    // has its one line even if laying it out failed.
    if (rec->num_pars == before) return 0;
    rec->sel_start.line = 0;
    rec->sel_start.col = 0;
    rec->sel_start.x = 0;
  }
  return vtxm_par_block(rec, rec->sel_start.par);
}

// Types the n bytes of buf (character ch) at the insertion point, or
// overwrites, and scrolls only the character just typed into view.  True
// when the text changed.
static bool type_char(TXRecord* rec, uint16_t ch, const char* buf, int32_t n, bool had_sel,
                      uint32_t block) {
  vtxv_hide_caret(rec);
  uint16_t r;
  if ((rec->attrs & TXA_OVERWRITE) && !had_sel)
    r = vtxm_overwrite_char(rec, ch, &rec->sel_start, block);
  else
    r = insert_at(rec, buf, static_cast<uint32_t>(n), &rec->sel_start);
  if (rec->sel_start.col > 0) {
    TXPosition before = rec->sel_start;
    before.col = static_cast<uint16_t>(before.col - 1);
    vtxm_position_x(rec, &before);
    vtxv_make_visible(rec, &before);
  }
  return r != 0;
}

void vtxm_handle_key(TXRecord* rec, uint16_t ch, uint16_t shift, uint16_t virtual_key) {
  VTXM_EXPECT_LOCKED(rec);
  if (virtual_key) {
    if (!translate_virtual(rec, &ch, &virtual_key, shift)) return;
  } else if ((ch == KEY_LINE_FEED || ch == KEY_RETURN) && (rec->attrs & TXA_SINGLE_PAR)) {
    return;  // not even the selection changes
  }
  if (rec->attrs & TXA_READ_ONLY) return;

  const bool is_delete = virtual_key && ch == KEY_DELETE;
  const bool is_backspace = !virtual_key && ch == KEY_BACKSPACE;
  const bool is_split = !virtual_key && (ch == KEY_LINE_FEED || ch == KEY_RETURN);
  char buf[4];
  int32_t n = 0;
  if (!is_delete && !is_backspace && !is_split) {
    // A character that cannot be encoded (a lone surrogate) is dropped before
    // anything happens: it would otherwise delete the selection and insert
    // nothing in its place.
    n = encode(ch, buf);
    if (n == 0) return;
  }

  const bool had_sel = !tx_selection_empty(rec);
  bool deleted = true;
  if (had_sel) vtxm_delete_selection(rec, &deleted);
  if (!deleted) return;  // the key is dropped
  uint32_t block = insertion_block(rec);
  if (block == 0) return;

  // A deleted selection is a change of the text even when what follows it
  // (the insertion into a full paragraph, a failed split) does nothing.
  bool changed = had_sel;
  if (is_delete) {
    if (!had_sel) vtxm_delete_forward(rec);
  } else if (is_backspace) {
    if (!had_sel) vtxm_backspace(rec);
  } else if (is_split) {
    const uint16_t before = rec->num_pars;
    vtxm_split_par(rec, &rec->sel_start, block);
    if (rec->num_pars != before) changed = true;
  } else if (type_char(rec, ch, buf, n, had_sel, block)) {
    changed = true;
  }

  rec->sel_end = rec->sel_start;
  assert(vtxm_line_totals_agree(rec));
  if (changed && vtx_native_mode()) vtxc_notify_parent(rec->win, kNoteChanged, 0);
}

// Brings a selection end that lies beyond the text (left there by a host's
// removal of paragraphs) back to the end of the text.
static void clamp_to_text(TXRecord* rec, TXPosition* pos) {
  if (pos->par < rec->num_pars) return;
  pos->par = static_cast<uint16_t>(rec->num_pars - 1);
  pos->line = static_cast<uint16_t>(tx_par_lines(rec, pos->par) - 1);
  pos->col = vtxm_num_line_chars(rec, pos->par, pos->line);
  vtxm_position_x(rec, pos);
}

TXRc vtxm_delete_selection(TXRecord* rec, bool* deleted) {
  VTXM_EXPECT_LOCKED(rec);
  bool gone = true;
  if (deleted == nullptr) deleted = &gone;
  *deleted = true;
  if (tx_selection_empty(rec)) return TXRc::kOk;
  vtxv_update_highlight(rec, kHighlightHide);
  if (rec->pars == nullptr || rec->num_pars == 0) {
    rec->sel_end = rec->sel_start;
    return TXRc::kOk;  // nothing to delete
  }
  // Typing over a selection or deleting it never splits a cluster; the piece
  // Backspace and Delete select is theirs to choose.
  if ((rec->text_rules & TXR_CLUSTERS) && !(rec->state & TXS_HL_DEFERRED))
    vtxm_rules_snap_selection(rec);

  TXPosition a = rec->sel_start;
  TXPosition b = rec->sel_end;
  clamp_to_text(rec, &a);
  clamp_to_text(rec, &b);
  TXPosition* lo = &a;
  TXPosition* hi = &b;
  vtxv_order_positions(&lo, &hi);
  const TXPosition first = *lo;
  const TXPosition last = *hi;

  bool resume = false;
  if (vtxv_line_distance(rec, first.par, first.line, last.par, last.line) > SUSPEND_LINES &&
      !(rec->state & TXS_SUSPENDED)) {
    vtxv_suspend_drawing(rec);
    resume = true;
  }

  rec->sel_start = first;
  rec->sel_end = first;
  TXRc rc = TXRc::kOk;
  if (tx_same_place(first, last)) {
    *deleted = true;
  } else if (first.par == last.par) {
    uint32_t old = vtxm_par_len(rec, first.par);
    rc = vtxm_delete_chars(rec, first.par, first.line, first.col, last.line, last.col);
    *deleted = rc == TXRc::kOk;
    if (rc != TXRc::kOk && vtxm_par_len(rec, first.par) != old) {
      // The bytes went but the re-break failed: mend the lines and put the
      // insertion point at the start of what was deleted.
      uint32_t block = rec->pars[first.par].block;
      TXParagraph* p = vtxm_open_par(block);
      uint32_t off = 0;
      if (p != nullptr) {
        // The lines up to the first end are untouched, so its offset holds.
        off = offset_of(p, rec->pars[first.par].line_count, first.line, first.col);
        vtxm_close_par(block, p);
      }
      repair_layout(rec, first.par);
      place_at_offset(rec, &rec->sel_start, off);
      rec->sel_end = rec->sel_start;
      *deleted = true;
    }
  } else {
    rc = vtxm_delete_span(rec, first.par, first.line, first.col, last.par, last.line, last.col);
    *deleted = rc == TXRc::kOk;
  }
  if (*deleted) vtxv_make_visible(rec, &rec->sel_start);
  if (resume) vtxv_resume_drawing(rec);
  return rc;
}

// A join being made: where a's head ends (off1), where b's tail starts
// (off2), the tail's length, and the start of a's line a_line.
struct Join {
  uint16_t a_par, a_line, b_par;
  uint32_t count1, off1, off2, tail, head_line_start;
};

// Opens paragraphs a and b, or neither: false (reported) when one of them
// cannot be locked.
static bool open_pair(uint32_t b1, uint32_t b2, TXParagraph** p1, TXParagraph** p2) {
  *p1 = vtxm_open_par(b1);
  *p2 = vtxm_open_par(b2);
  if (*p1 != nullptr && *p2 != nullptr) return true;
  if (*p1) vtxm_close_par(b1, *p1);
  if (*p2) vtxm_close_par(b2, *p2);
  TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
  return false;
}

// Measures the join of a at (a_line, a_col) to b from (b_line, b_col) on.
static bool measure_join(TXRecord* rec, Join* j, uint16_t a_col, uint16_t b_line, uint16_t b_col) {
  uint32_t b1 = rec->pars[j->a_par].block;
  uint32_t b2 = rec->pars[j->b_par].block;
  TXParagraph* p1;
  TXParagraph* p2;
  if (!open_pair(b1, b2, &p1, &p2)) return false;
  uint32_t off2 = offset_of(p2, rec->pars[j->b_par].line_count, b_line, b_col);
  j->off1 = offset_of(p1, j->count1, j->a_line, a_col);
  j->off2 = off2;
  uint32_t tail = p2->len - off2;
  j->tail = tail;
  j->head_line_start = vtxm_line_start(p1, j->count1, j->a_line);
  vtxm_close_par(b2, p2);
  vtxm_close_par(b1, p1);
  return true;
}

// Appends b's tail to a's head.  Paragraph a keeps its line count (and the
// screen its lines) until it is broken again: the lines after a_line now
// hold other text, so their old starts are replaced by len, which no line of
// the new text can start at.  The re-break then sees all of them as changed
// and redraws them, and a repair after a failure drops them.  A line a_line
// that would begin right at the new end goes too, as no line but the first
// may start at len.  False (reported, nothing changed) when a handle cannot
// be locked.
static bool append_tail(TXRecord* rec, const Join& j) {
  uint32_t b1 = rec->pars[j.a_par].block;
  uint32_t b2 = rec->pars[j.b_par].block;
  TXParagraph* p1;
  TXParagraph* p2;
  if (!open_pair(b1, b2, &p1, &p2)) return false;  // a handle the store cannot lock
  vtxm_forget_place(rec);
  char* t1 = tx_par_text(p1);
  vtxm_note_edit(rec, j.a_par, j.off1, p1->len - j.off1, j.tail);
  std::memcpy(t1 + j.off1, tx_par_text(p2) + j.off2, j.tail);
  p1->len = j.off1 + j.tail;
  t1[p1->len] = '\0';
  uint32_t keep = static_cast<uint32_t>(j.a_line) + 1;
  if (j.tail == 0 && j.a_line > 0 && j.head_line_start >= j.off1) keep = j.a_line;
  if (p1->starts != nullptr)
    for (uint32_t i = keep; i < j.count1 && i < p1->line_cap; ++i) p1->starts[i] = p1->len;
  vtxm_close_par(b2, p2);
  vtxm_close_par(b1, p1);
  return true;
}

// Undoes the append when b could not be removed: a is cut back to its own
// head, so that no byte is both in a and in b, and laid out again.
static void cut_back_head(TXRecord* rec, const Join& j) {
  uint32_t b1 = rec->pars[j.a_par].block;
  TXParagraph* p1 = vtxm_open_par(b1);
  if (p1 != nullptr) {
    vtxm_forget_place(rec);
    vtxm_note_edit(rec, j.a_par, j.off1, p1->len - j.off1, 0);
    p1->len = j.off1;
    tx_par_text(p1)[j.off1] = '\0';
    vtxm_close_par(b1, p1);
  }
}

// Joining: the bytes of paragraph b from (b_line, b_col) on are appended to
// paragraph a at (a_line, a_col), and the paragraphs after a up to b go.
//
// Failure safety: the only allocation (the text space of a) is made before
// anything changes, so running out of memory or reaching the block limit
// leaves the text as it was.  The removals that follow cannot fail, since
// both paragraph indexes are checked against num_pars first; if one did
// anyway, the join is undone by cutting a back to its own head, so no byte is
// ever both in a and in b.  A failed re-break at the end leaves the text fully
// joined and the line table repaired.
TXRc vtxm_delete_span(TXRecord* rec, uint16_t a_par, uint16_t a_line, uint16_t a_col,
                      uint16_t b_par, uint16_t b_line, uint16_t b_col) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || a_par >= b_par || b_par >= rec->num_pars) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return TXRc::kRefused;
  }
  Join j{a_par, a_line, b_par, rec->pars[a_par].line_count, 0, 0, 0, 0};
  if (j.a_line >= j.count1) j.a_line = static_cast<uint16_t>(j.count1 - 1);
  if (!measure_join(rec, &j, a_col, b_line, b_col)) return TXRc::kRefused;

  // The character limit does not apply: a joined paragraph may exceed it.
  uint32_t b1 = rec->pars[a_par].block;
  const TXRc reserved = vtxm_reserve_text(rec, &b1, j.off1 + j.tail);
  if (reserved != TXRc::kOk) return reserved;  // nothing has changed

  // The screen is brought up to date before the text changes, so that no
  // paint below draws from a text the screen has not caught up with.
  vtxv_flush_updates(rec);
  if (!append_tail(rec, j)) return TXRc::kRefused;

  for (uint32_t par = b_par; par > a_par; --par) {
    if (vtxm_remove_par(rec, static_cast<uint16_t>(par))) continue;
    if (par == b_par) cut_back_head(rec, j);  // b still holds the tail
    b1 = rec->pars[a_par].block;
    if (vtxm_wrap_par(rec, a_par, &b1, j.a_line) != TXRc::kOk) repair_layout(rec, a_par);
    return TXRc::kRefused;
  }

  b1 = rec->pars[a_par].block;
  const TXRc r = vtxm_wrap_par(rec, a_par, &b1, j.a_line);  // a_line <= keep
  if (r != TXRc::kOk) repair_layout(rec, a_par);
  rec->sel_start.par = a_par;
  place_at_offset(rec, &rec->sel_start, j.off1);
  rec->sel_end = rec->sel_start;
  return r;
}

// Overwriting: the character after pos is replaced by ch.
//
// The new character is inserted before the old one is deleted, with the text
// space for both reserved first, so that running out of memory changes
// nothing and a later failure can never leave the old character deleted and
// the new one missing.  (This needs the block to hold the old character for a
// moment longer: at most 3 bytes more than replacing in place.)
uint16_t vtxm_overwrite_char(TXRecord* rec, uint16_t ch, TXPosition* pos, uint32_t block) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || pos->par >= rec->num_pars) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return 0;
  }
  const uint16_t par = pos->par;
  block = rec->pars[par].block;  // the caller's handle may be stale
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  uint32_t old = p->len;
  uint32_t count = rec->pars[par].line_count;
  if (pos->line >= count) pos->line = static_cast<uint16_t>(count - 1);
  uint32_t off = pos->col == 0xFFFF ? old : offset_of(p, count, pos->line, pos->col);
  uint16_t room = vtxm_room(rec, p);
  vtxm_close_par(block, p);
  if (room == 0) return 0;  // a full paragraph takes no overwriting either

  char buf[4];
  int32_t n = encode(ch, buf);
  if (n == 0) return 0;  // nothing changes, so nothing is reported as changed
  if (off == old) return insert_at(rec, buf, static_cast<uint32_t>(n), pos);

  if (vtxm_reserve_text(rec, &block, old + static_cast<uint32_t>(n)) != TXRc::kOk) return 0;
  if (!insert_at(rec, buf, static_cast<uint32_t>(n), pos)) return 0;

  // The old character now follows the new one, at byte off + n.
  const uint32_t after = off + static_cast<uint32_t>(n);
  TXPosition q{par, 0, 0, 0};
  place_at_offset(rec, &q, after);
  uint32_t before_len = vtxm_par_len(rec, par);
  if (vtxm_delete_chars(rec, par, q.line, q.col, q.line, static_cast<uint32_t>(q.col) + 1) !=
          TXRc::kOk &&
      vtxm_par_len(rec, par) != before_len)
    repair_layout(rec, par);

  pos->par = par;
  place_at_offset(rec, pos, after);
  return 1;
}

// Splitting: paragraph pos.par keeps the bytes before pos and a new paragraph
// after it takes the rest.  The paragraph gives up its lines after pos.line
// before the new paragraph is made; when that cannot be made, the line count
// is given back (the line table itself was never touched) and the screen is
// moved back, so the paragraph is as it was.
// Cuts paragraph `par` (block `block`) back to its first `off` bytes once
// its tail is in the paragraph after it, and re-wraps its last line; gives
// rc, or the re-wrap's failure when rc is kOk.
static TXRc cut_head(TXRecord* rec, uint16_t par, uint32_t off, uint32_t line, TXRc rc) {
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p != nullptr) {
    vtxm_forget_place(rec);
    vtxm_note_edit(rec, par, off, p->len - off, 0);
    p->len = off;
    rec->text_gen++;
    tx_par_text(p)[off] = '\0';
    vtxm_close_par(block, p);
  }
  // The shortened last line may now join the line before it; a split at
  // column 0 of a later line leaves that line empty, which the re-break
  // removes.
  if (line > 0) {
    const TXRc wrapped = vtxm_wrap_par(rec, par, &block, line);
    if (wrapped != TXRc::kOk) repair_layout(rec, par);
    if (rc == TXRc::kOk) rc = wrapped;
  }
  vtxv_redraw_lines(rec, par, line, line);
  return rc;
}

// Splits paragraph `par` (block `block`, `count` lines, len bytes) at byte
// off of line `line`: the lines after it and the tail go to a new paragraph
// after it.
static TXRc split_at(TXRecord* rec, uint16_t par, uint32_t block, uint32_t count, uint32_t len,
                     uint32_t line, uint32_t off) {
  const uint32_t tail = len - off;
  const uint32_t k = count - line - 1;  // lines after the split line
  // The re-wraps below save the old starts of at most `count` lines: with
  // the scratch for them made first, running out of memory there leaves
  // the paragraph as it was instead of split with its layout cut short.
  TXRc rc = vtxm_reserve_scratch(count);
  if (rc != TXRc::kOk) return rc;

  // The lines after the split line move to the new paragraph.
  if (k > 0) vtxv_shift_lines(rec, par, line + 1, -static_cast<int32_t>(k), 1);
  vtxm_set_line_count(rec, par, static_cast<uint16_t>(line + 1));
  vtxm_set_num_lines(rec, rec->total_lines - k);

  uint16_t before = rec->num_pars;
  rc = vtxm_insert_par(rec, static_cast<uint16_t>(par + 1), nullptr, block, off, tail);
  if (rec->num_pars == before) {
    // Out of memory: nothing was inserted.  Give the lines back.
    vtxm_set_line_count(rec, par, static_cast<uint16_t>(count));
    vtxm_set_num_lines(rec, rec->total_lines + k);
    if (k > 0) {
      vtxv_shift_lines(rec, par, line + 1, static_cast<int32_t>(k), 1);
      vtxv_redraw_lines(rec, par, line + 1, count - 1);
    }
    return rc;
  }
  // The new paragraph exists from here on, so the tail must leave this one
  // whatever its layout did.
  if (rc != TXRc::kOk) repair_layout(rec, static_cast<uint16_t>(par + 1));
  // A top line among the lines that moved goes with them, so that it names
  // a line the text still has.
  if (rec->top_par == par && rec->top_line > line) {
    vtxm_set_top(rec, static_cast<uint16_t>(par + 1),
                 static_cast<uint16_t>(rec->top_line - line - 1));
    vtxv_draw_all(rec, kDrawEverything);
  }
  return cut_head(rec, par, off, line, rc);
}

TXRc vtxm_split_par(TXRecord* rec, TXPosition* pos, uint32_t block) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || pos->par >= rec->num_pars) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return TXRc::kRefused;  // nothing is done after a consistency report
  }
  const uint16_t par = pos->par;
  block = rec->pars[par].block;  // the caller's handle may be stale

  const uint16_t before = rec->num_pars;
  TXRc rc = TXRc::kOk;
  if (pos->line == 0 && pos->col == 0) {
    rc = vtxm_insert_par(rec, par, "", 0, 0, 0);
  } else {
    TXParagraph* p = vtxm_open_par(block);
    if (p == nullptr) return TXRc::kRefused;
    const uint32_t count = rec->pars[par].line_count;
    const uint32_t line = pos->line;
    const uint32_t len = p->len;
    uint32_t off = line < count ? vtxm_position_offset(p, count, line, pos->col) : len + 1;
    vtxm_close_par(block, p);
    if (line >= count || off > len) {
      TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);  // the position is beyond the text
      return TXRc::kRefused;
    }
    rc = split_at(rec, par, block, count, len, line, off);
  }
  if (rec->num_pars == before) return rc;
  rec->sel_start = TXPosition{static_cast<uint16_t>(par + 1), 0, 0, 0};
  return rc;
}

// Backspace and Delete select the one character before or after the insertion
// point, as Shift with the left or right key does, and delete it as the Delete
// key deletes a selection.  hl_hidden marks the run.
// The selected character is not shown highlighted in between: every pixel of
// it would be painted and painted over again within the keystroke.  Should
// the deletion fail, the selection that stays is highlighted after all.
static void delete_one(TXRecord* rec, uint16_t key) {
  if (rec->state & TXS_HL_HIDDEN) TX_REPORT(0, 3, TXE_HL_HIDDEN, VTXM_MODULE);
  rec->state |= TXS_HL_HIDDEN | TXS_HL_DEFERRED;
  vtxm_move_caret(rec, key, kShifted);
  if (!tx_selection_empty(rec)) vtxm_handle_key(rec, KEY_DELETE, kUnshifted, kVirtualKey);
  rec->state &= static_cast<uint16_t>(~(TXS_HL_HIDDEN | TXS_HL_DEFERRED));
  if (!tx_selection_empty(rec)) vtxv_update_highlight(rec, kHighlightShow);
}

void vtxm_backspace(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  delete_one(rec, NUQ_KEY_LEFT);
}

void vtxm_delete_forward(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  delete_one(rec, NUQ_KEY_RIGHT);
}

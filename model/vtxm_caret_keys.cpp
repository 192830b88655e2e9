// Caret movement keys: the arrow, page, line, text and word keys move the
// insertion point or, with Shift, the active end of the selection.  Steps of
// one character cross line and paragraph boundaries; within a paragraph the
// end of a line and the start of the next are one place, and a step counts
// them as one.  Columns are characters, so a multibyte character is one step.
// The key handling of the edit operations passes these keys here, also in
// read-only objects; Backspace and Delete use the Shift steps to select the
// character they remove.
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

// One line up or down, keeping x; false at the first or last line.
static bool line_up(TXRecord* rec, TXPosition* p) {
  if (p->line > 0) {
    p->line = static_cast<uint16_t>(p->line - 1);
  } else if (p->par > 0) {
    p->par = static_cast<uint16_t>(p->par - 1);
    p->line = static_cast<uint16_t>(tx_par_lines(rec, p->par) - 1);
  } else {
    return false;
  }
  return true;
}

static bool line_down(TXRecord* rec, TXPosition* p) {
  if (static_cast<uint32_t>(p->line) + 1 < tx_par_lines(rec, p->par)) {
    p->line = static_cast<uint16_t>(p->line + 1);
  } else if (p->par + 1 < rec->num_pars) {
    p->par = static_cast<uint16_t>(p->par + 1);
    p->line = 0;
  } else {
    return false;
  }
  return true;
}

// An end that a host's removal of paragraphs or a stale line left outside the
// text is brought back inside it before it is moved: to the end of the text
// or of its paragraph.
static void clamp_to_text(TXRecord* rec, TXPosition* p) {
  if (p->par >= rec->num_pars) {
    p->par = static_cast<uint16_t>(rec->num_pars - 1);
    p->line = 0xFFFF;
  }
  int32_t count = tx_par_lines(rec, p->par);
  if (p->line >= count) {
    p->line = static_cast<uint16_t>(count - 1);
    p->col = vtxm_num_line_chars(rec, p->par, p->line);
    vtxm_position_x(rec, p);
  }
}

// The word keys' walk.  vtxm_at_break and vtxm_char_right count the whole
// line at every call, so a walk built on them is quadratic in a long line;
// the walk keeps the character count of the line it is on and the byte offset
// of one column of it, so that a step to the next column decodes one
// character and each line is counted once.  It gives exactly the answers of
// those routines.  The paragraph is opened per look only: a nested open and
// close would drop the line-start table of an outer one.
struct WordWalk {
  bool valid;  // par and line name the line cached
  uint16_t par, line;
  uint16_t chars;  // vtxm_num_line_chars of that line
  uint32_t col;    // a column of that line ...
  uint32_t off;    // ... and the offset of its first byte, unclamped
};

static uint16_t walk_line_chars(TXRecord* rec, WordWalk* w, uint16_t par, uint16_t line) {
  if (!w->valid || w->par != par || w->line != line) {
    w->valid = true;
    w->par = par;
    w->line = line;
    w->chars = vtxm_num_line_chars(rec, par, line);
    w->col = 0;
    w->off = 0xFFFFFFFF;  // the line's start, looked up on first use
  }
  return w->chars;
}

// vtxm_at_break, with the offset of the column carried along the line.
static bool break_at(TXRecord* rec, WordWalk* w, const TXPosition* pos) {
  if (pos->col >= walk_line_chars(rec, w, pos->par, pos->line)) return true;
  uint32_t block = vtxm_par_block(rec, pos->par);
  if (block == 0) return false;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return false;
  uint16_t par = pos->par < rec->num_pars ? pos->par : static_cast<uint16_t>(rec->num_pars - 1);
  if (w->off == 0xFFFFFFFF || pos->col < w->col) {
    uint32_t s = vtxm_line_start(p, rec->pars[par].line_count, pos->line);
    w->off = s > p->len ? p->len : s;
    w->col = 0;
  }
  // The size stops at the NUL, so the offset never passes the text.
  if (pos->col > w->col) {
    w->off += static_cast<uint32_t>(
        nuqv_str_get_n_char_size(tx_par_text(p) + w->off, static_cast<int32_t>(pos->col - w->col)));
    w->col = pos->col;
  }
  uint32_t off = w->off > p->len ? p->len : w->off;
  uint16_t wc = 0;
  if (nuqk_str_convert_mb_to_wc(&wc, tx_par_text(p) + off) <= 0) wc = 0;
  vtxm_close_par(block, p);
  return vtxm_is_break_char(wc);
}

static uint16_t char_right_of(TXRecord* rec, TXPosition* pos, int32_t n);

// vtxm_char_right with the line's count from the walk.
static uint16_t step_right(TXRecord* rec, WordWalk* w, TXPosition* pos) {
  return char_right_of(rec, pos, walk_line_chars(rec, w, pos->par, pos->line));
}

// `while (vtxm_at_break(pos) == brk && vtxm_char_left(pos))`, one line at a
// time: the last column at or before pos->col whose state differs is found
// in one pass over the line from its start.
static void back_while(TXRecord* rec, WordWalk* w, TXPosition* pos, bool brk) {
  for (;;) {
    uint32_t n = walk_line_chars(rec, w, pos->par, pos->line);
    if (!brk && pos->col >= n) return;  // past the line's last character: a break
    int32_t found = -1;
    uint32_t end = pos->col < n ? pos->col : n - 1;  // n > 0 here unless brk
    TXPosition q = *pos;
    for (uint32_t c = 0; n > 0 && c <= end; ++c) {
      q.col = static_cast<uint16_t>(c);
      if (break_at(rec, w, &q) != brk) found = static_cast<int32_t>(c);
    }
    if (found >= 0) {
      pos->col = static_cast<uint16_t>(found);
      return;
    }
    pos->col = 0;
    if (!vtxm_char_left(rec, pos)) return;
  }
}

// One character right or left (one cluster with the text rules on).
static void char_step(TXRecord* rec, uint16_t key, TXPosition* p) {
  if ((rec->text_rules & TXR_CLUSTERS)
          ? vtxm_rules_step(rec, p, key == NUQ_KEY_RIGHT, (rec->state & TXS_HL_DEFERRED) != 0)
      : key == NUQ_KEY_RIGHT ? vtxm_char_right(rec, p)
                             : vtxm_char_left(rec, p)) {
    if (p->col == 0)
      p->x = 0;
    else
      vtxm_position_x(rec, p);
  }
}

// A page up or down: one line fewer than are visible.
static void page_step(TXRecord* rec, uint16_t key, TXPosition* p) {
  uint16_t visible = vtxv_visible_lines(rec);
  int32_t n = (visible < 1 ? 1 : visible) - 1;
  if (n == 0) return;  // one visible line: the page keys do not move
  for (int32_t i = 0; i < n; ++i)
    if (!(key == NUQ_KEY_PAGE_UP ? line_up(rec, p) : line_down(rec, p))) break;
  vtxm_snap_to_char(rec, p);
}

static void word_left(TXRecord* rec, TXPosition* p) {
  if ((rec->text_rules & TXR_WORDS) && vtxm_rules_word_step(rec, p, 0)) return;
  // Back over the breaks before the word, then over the word, then onto
  // its first character.
  WordWalk w{};
  if (vtxm_char_left(rec, p)) {
    back_while(rec, &w, p, true);
    back_while(rec, &w, p, false);
    if (break_at(rec, &w, p)) vtxm_char_right(rec, p);
  }
  vtxm_position_x(rec, p);
}

static void word_right(TXRecord* rec, TXPosition* p) {
  if ((rec->text_rules & TXR_WORDS) && vtxm_rules_word_step(rec, p, 1)) return;
  WordWalk w{};
  while (!break_at(rec, &w, p) && step_right(rec, &w, p)) {
  }
  while (break_at(rec, &w, p) && step_right(rec, &w, p)) {
  }
  vtxm_position_x(rec, p);
}

// Moves *p as caret key `key` does; other keys leave it alone.
static void move_by_key(TXRecord* rec, uint16_t key, TXPosition* p) {
  switch (key) {
    case NUQ_KEY_UP:
      line_up(rec, p);
      vtxm_snap_to_char(rec, p);
      break;
    case NUQ_KEY_DOWN:
      line_down(rec, p);
      vtxm_snap_to_char(rec, p);
      break;
    case NUQ_KEY_RIGHT:
    case NUQ_KEY_LEFT:
      char_step(rec, key, p);
      break;
    case NUQ_KEY_PAGE_UP:
    case NUQ_KEY_PAGE_DOWN:
      page_step(rec, key, p);
      break;
    case NUQ_KEY_LINE_START:
      p->col = 0;
      p->x = 0;
      break;
    case NUQ_KEY_LINE_END:
      p->col = vtxm_num_line_chars(rec, p->par, p->line);
      vtxm_position_x(rec, p);
      break;
    case NUQ_KEY_TEXT_START:
      *p = TXPosition{0, 0, 0, 0};
      break;
    case NUQ_KEY_TEXT_END:
      p->par = static_cast<uint16_t>(rec->num_pars - 1);
      p->line = static_cast<uint16_t>(tx_par_lines(rec, p->par) - 1);
      p->col = vtxm_num_line_chars(rec, p->par, p->line);
      vtxm_position_x(rec, p);
      break;
    case NUQ_KEY_WORD_LEFT:
      word_left(rec, p);
      break;
    case NUQ_KEY_WORD_RIGHT:
      word_right(rec, p);
      break;
    default:
      break;
  }
}

void vtxm_move_caret(TXRecord* rec, uint16_t key, uint16_t shift) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->num_pars == 0 || rec->pars == nullptr) return;
  if (!shift && !tx_selection_empty(rec)) {
    // Collapse onto the active end; the move starts from there.
    vtxv_update_highlight(rec, kHighlightHide);
    rec->sel_start = rec->sel_end;
  }
  TXPosition p = rec->sel_end;
  clamp_to_text(rec, &p);
  move_by_key(rec, key, &p);
  if (vtxm_compare_positions(&p, &rec->sel_end) == 0) return;
  vtxv_make_visible(rec, &p);
  if (shift) {
    vtxv_hide_caret(rec);
    vtxm_extend_selection(rec, &p, kKeepAnchor);
  } else {
    rec->sel_start = p;
    rec->sel_end = p;
  }
  vtxv_place_caret(rec, kCaretInPlace);
}

uint16_t vtxm_char_left(TXRecord* rec, TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  if (pos->col > 0) {
    pos->col = static_cast<uint16_t>(pos->col - 1);
    return 1;
  }
  if (pos->line > 0) {
    // Column 0 of a line and the end of the line above are one place: the
    // step lands before the last character of the line above.
    pos->line = static_cast<uint16_t>(pos->line - 1);
    uint16_t n = vtxm_num_line_chars(rec, pos->par, pos->line);
    pos->col = n > 0 ? static_cast<uint16_t>(n - 1) : 0;
    return 1;
  }
  if (pos->par > 0) {
    pos->par = static_cast<uint16_t>(pos->par - 1);
    pos->line = static_cast<uint16_t>(tx_par_lines(rec, pos->par) - 1);
    pos->col = vtxm_num_line_chars(rec, pos->par, pos->line);
    return 1;
  }
  return 0;
}

uint16_t vtxm_char_right(TXRecord* rec, TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  return char_right_of(rec, pos, vtxm_num_line_chars(rec, pos->par, pos->line));
}

// One step right from a position of a line of n characters.
static uint16_t char_right_of(TXRecord* rec, TXPosition* pos, int32_t n) {
  const int32_t last = static_cast<int32_t>(tx_par_lines(rec, pos->par)) - 1;
  const int32_t col = pos->col;
  const int32_t line = pos->line;
  if (col < n - 1) {
    pos->col = static_cast<uint16_t>(col + 1);
    return 1;
  }
  if (col < n && line == last) {
    pos->col = static_cast<uint16_t>(col + 1);  // to the end of the paragraph
    return 1;
  }
  if (line >= last) {
    if (pos->par + 1 >= rec->num_pars) return 0;
    pos->par = static_cast<uint16_t>(pos->par + 1);
    pos->line = 0;
    pos->col = 0;
    return 1;
  }
  // From before the last character of a line the step reaches column 0 of
  // the next (the same place as the line's end); from the line's end itself,
  // column 1.
  pos->line = static_cast<uint16_t>(line + 1);
  pos->col = col >= n ? 1 : 0;
  return 1;
}

uint16_t vtxm_at_break(TXRecord* rec, TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  if (pos->col >= vtxm_num_line_chars(rec, pos->par, pos->line)) return 1;
  uint16_t wc = vtxm_char_at(rec, pos);
  return vtxm_is_break_char(wc) ? 1 : 0;
}

uint16_t vtxm_char_at(TXRecord* rec, TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  uint32_t block = vtxm_par_block(rec, pos->par);
  if (block == 0) return 0;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  uint16_t par = pos->par < rec->num_pars ? pos->par : static_cast<uint16_t>(rec->num_pars - 1);
  uint32_t off = vtxm_position_offset(p, rec->pars[par].line_count, pos->line, pos->col);
  if (off > p->len) off = p->len;  // never read past the NUL
  uint16_t wc = 0;
  if (nuqk_str_convert_mb_to_wc(&wc, tx_par_text(p) + off) <= 0) wc = 0;
  vtxm_close_par(block, p);
  return wc;
}

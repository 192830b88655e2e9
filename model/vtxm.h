// vtxm: the text model -- paragraph store, measurement, wrapping, position
// mapping, paragraph editing, edit operations, selection, clipboard, caret
// keys, and the origin setters.  Every routine taking a TXRecord expects it
// locked (its paragraph array open).
#ifndef VTXM_H
#define VTXM_H

#include "tx_records.h"

// ---- Rules every layer that walks, measures or draws text must agree on ------

// Bytes of the character at s (never 0, also at the NUL): an invalid or
// truncated sequence is one character of one byte, as the base library counts
// it everywhere.  Wrapping, measuring, mapping and drawing all step with this.
inline uint32_t vtxm_char_bytes(const char* s) {
  if (static_cast<unsigned char>(*s) < 0x80) return 1;
  uint16_t wc = 0;
  int32_t n = nuqk_str_convert_mb_to_wc(&wc, s);
  return n > 0 ? static_cast<uint32_t>(n) : 1;
}

// Distance of the record's tab stops: every char_width * tabstop pixels from
// a line's start; 0 makes tabs take no width.
inline uint64_t vtxm_tab_width(const TXRecord* rec) {
  return static_cast<uint64_t>(rec->char_width) * static_cast<uint64_t>(rec->tabstop);
}

// Offset after a run of k >= 1 tabs that begins at x: the first goes to the
// next stop strictly to the right (stops counted on the 16-bit offset), each
// further one a full stop more.  Tab width 0: tabs take no width.
inline uint64_t vtxm_after_tabs(uint64_t x, uint32_t k, uint64_t tab) {
  if (tab == 0) return x;
  return x + (tab - (x & 0xFFFF) % tab) + (k - 1) * tab;
}

// A virtual key that moves the caret (arrows, page, line, text and word
// ends) rather than editing.
inline bool vtxm_is_caret_key(uint16_t key) {
  return (key >= NUQ_KEY_UP && key <= NUQ_KEY_TEXT_END) || key == NUQ_KEY_WORD_LEFT ||
         key == NUQ_KEY_WORD_RIGHT;
}

// A virtual key of the keypad that types a character (digits and operators).
inline bool vtxm_is_keypad_char(uint16_t key) {
  return (key >= NUQ_KEY_PAD_0 && key <= NUQ_KEY_PAD_9) ||
         (key >= NUQ_KEY_PAD_MUL && key <= NUQ_KEY_PAD_POINT);
}

// Sum of the line counts of all paragraphs of a locked record.
inline uint32_t vtxm_sum_lines(const TXRecord* rec) {
  uint32_t sum = 0;
  for (uint16_t i = 0; rec->pars != nullptr && i < rec->num_pars; ++i)
    sum += rec->pars[i].line_count;
  return sum;
}

// The record's line totals agree with its paragraphs: every paragraph has a
// line at least, total_lines is the sum and num_lines that sum saturated at
// 65535.  For debug-build asserts.
inline bool vtxm_line_totals_agree(const TXRecord* rec) {
  if (rec->pars == nullptr) return true;
  for (uint16_t i = 0; i < rec->num_pars; ++i)
    if (rec->pars[i].line_count == 0) return false;
  const uint32_t sum = vtxm_sum_lines(rec);
  return sum == rec->total_lines && rec->num_lines == (sum > 0xFFFFu ? 0xFFFFu : sum);
}

// Paragraph store (vtxm_store.cpp).
TXParagraph* vtxm_open_par(uint32_t block);
void vtxm_close_par(uint32_t block, TXParagraph* p);
uint32_t vtxm_par_block(TXRecord* rec, uint16_t par);
uint32_t vtxm_new_par(const char* text, uint32_t n);
uint16_t vtxm_insert_par(TXRecord* rec, uint16_t par, const char* text, uint32_t src_block,
                         uint32_t src_off, uint32_t n);
uint16_t vtxm_add_par(TXRecord* rec, uint16_t par, const char* text);
uint16_t vtxm_reserve_pars(TXRecord* rec, int32_t n);
uint16_t vtxm_remove_par(TXRecord* rec, uint16_t par);
uint16_t vtxm_rem_par(TXRecord* rec, uint16_t par);
void vtxm_free_pars(TXRecord* rec, uint16_t reset);
uint16_t vtxm_clear(TXRecord* rec);
uint16_t vtxm_num_par_lines(TXRecord* rec, uint16_t par);
uint16_t vtxm_reserve_text(TXRecord* rec, uint32_t* block, uint32_t need);
uint16_t vtxm_grow_par(TXRecord* rec, uint32_t* block, uint32_t extra);
void vtxm_replace_par_block(TXRecord* rec, uint32_t old_block, uint32_t new_block);
void vtxm_free_par(uint32_t block);
void vtxm_move_bytes(void* dst, const void* src, uint32_t n);
// Closes the line-access slot if it holds `block` (before the paragraph is
// resized, edited, re-wrapped or freed).
void vtxm_release_line_access(uint32_t block);

// Text measurement (vtxm_measure.cpp).
uint16_t vtxm_text_width(TXRecord* rec, const char* text, int32_t n, uint16_t start);

// Line wrapping (vtxm_wrap.cpp).
uint16_t vtxm_wrap_par(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line);
// Sets the true line total and num_lines, its 16-bit form saturated at 65535;
// the host hears of a change of num_lines.
void vtxm_set_num_lines(TXRecord* rec, uint32_t total);
uint16_t vtxm_set_line_start(uint32_t* block, uint32_t i, uint32_t off);
uint16_t vtxm_grow_line_starts(TXParagraph* p, uint32_t extra);
uint16_t vtxm_save_line_starts(uint32_t count, TXParagraph* p, uint32_t* scratch);
void vtxm_show_wrap_changes(TXRecord* rec, uint16_t par, uint32_t block, uint32_t scratch,
                            uint32_t old_count, uint32_t start_line);
void vtxm_clamp_position(TXRecord* rec, uint32_t count, uint16_t par, TXParagraph* p,
                         TXPosition* pos);
void vtxm_relayout(TXRecord* rec, uint16_t resume);
// vtxm_wrap_par after an edit: old lines from `reuse_from` on (in new-text
// offsets) start where the text after the edit begins unchanged, so once a new
// line start meets one of them the rest of the old layout is kept as it is.
// reuse_from 0: nothing is reused.
uint16_t vtxm_rewrap_par(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line,
                         uint32_t reuse_from);
// Makes the wrap scratch block hold `count` line starts; 0 (reported) when it
// cannot.
uint16_t vtxm_reserve_scratch(uint32_t count);

// Position mapping (vtxm_map.cpp).
const char* vtxm_get_line(TXRecord* rec, uint16_t par, int32_t op, uint16_t line, int32_t* len);
uint16_t vtxm_num_line_chars(TXRecord* rec, uint16_t par, uint32_t line);
void vtxm_offset_to_position(TXRecord* rec, uint32_t count, TXParagraph* p, uint32_t off,
                             TXPosition* pos);
// Start of line `line` of the open paragraph p with `count` lines: the table
// entry when line < count and line < line_cap, otherwise len.
uint32_t vtxm_line_start(const TXParagraph* p, uint32_t count, uint32_t line);
// Byte offset of (line, col): the line's start plus the bytes of its first col
// characters (a column past the line's end reaches into later lines).
uint32_t vtxm_position_offset(const TXParagraph* p, uint32_t count, uint32_t line, uint32_t col);

// Paragraph text editing (vtxm_edit.cpp).
uint16_t vtxm_insert_chars(TXRecord* rec, const char* text, uint32_t n, TXPosition* at,
                           uint32_t block);
uint16_t vtxm_delete_chars(TXRecord* rec, uint16_t par, uint32_t l1, uint32_t c1, uint32_t l2,
                           uint32_t c2);
uint16_t vtxm_room(TXRecord* rec, TXParagraph* p);
uint16_t vtxm_append_text(TXRecord* rec, uint16_t par, const char* text);
uint16_t vtxm_set_par_text(TXRecord* rec, uint16_t par, const char* text);

// Edit operations (vtxm_keys.cpp).
void vtxm_handle_key(TXRecord* rec, uint16_t ch, uint16_t shift, uint16_t virtual_key);
uint16_t vtxm_delete_selection(TXRecord* rec);
uint16_t vtxm_delete_span(TXRecord* rec, uint16_t a_par, uint16_t a_line, uint16_t a_col,
                          uint16_t b_par, uint16_t b_line, uint16_t b_col);
uint16_t vtxm_overwrite_char(TXRecord* rec, uint16_t ch, TXPosition* pos, uint32_t block);
uint16_t vtxm_split_par(TXRecord* rec, TXPosition* pos, uint32_t block);
void vtxm_backspace(TXRecord* rec);
void vtxm_delete_forward(TXRecord* rec);

// Selection (vtxm_select.cpp; vtxm_position_x in vtxm_map.cpp).
int32_t vtxm_compare_positions(const TXPosition* a, const TXPosition* b);
void vtxm_position_x(TXRecord* rec, TXPosition* pos);
void vtxm_snap_to_char(TXRecord* rec, TXPosition* pos);
uint16_t vtxm_chars_within(TXRecord* rec, const char* text, int32_t n, uint16_t x);
void vtxm_select_word(TXRecord* rec, TXPosition* pos);
void vtxm_extend_to_word(TXRecord* rec, TXPosition* pos, uint16_t fresh);

// Clipboard transfer (vtxm_clip.cpp).
void vtxm_copy(TXRecord* rec);
void vtxm_cut(TXRecord* rec);
void vtxm_paste(TXRecord* rec);
int32_t vtxm_selection_text(TXRecord* rec, char* buf);

// Caret movement keys (vtxm_caret_keys.cpp).
void vtxm_move_caret(TXRecord* rec, uint16_t key, uint16_t shift);
uint16_t vtxm_char_left(TXRecord* rec, TXPosition* pos);
uint16_t vtxm_char_right(TXRecord* rec, TXPosition* pos);
uint16_t vtxm_at_break(TXRecord* rec, TXPosition* pos);
uint16_t vtxm_char_at(TXRecord* rec, TXPosition* pos);

// Origin (vtxm_origin.cpp).
int32_t vtxm_scroll_lines(TXRecord* rec, int32_t n);
int32_t vtxm_scroll_h(TXRecord* rec, int32_t dx);
void vtxm_set_top(TXRecord* rec, uint16_t par, uint16_t line);
void vtxm_set_h_origin(TXRecord* rec, uint16_t x);
void vtxm_last_top(TXRecord* rec, uint16_t* par, uint16_t* line);

// Undo and redo (vtxm_undo.cpp): an opt-in history of user edits, kept
// outside the record.  The hooks do nothing for objects without history.
// Turns history on with a bound in bytes (0: off, freed); 0 when the side
// table cannot be made (reported).
uint16_t vtxm_undo_set_limit(TXRecord* rec, uint32_t bytes);
// Around one user edit: a key of a character event, or (vtxm_undo_begin) a
// menu command.
void vtxm_undo_begin_key(TXRecord* rec, uint16_t ch, uint16_t virtual_key);
void vtxm_undo_begin(TXRecord* rec);
void vtxm_undo_end(TXRecord* rec);
// Ends the typing run in progress (a click or caret move).
void vtxm_undo_break(TXRecord* rec);
// Empties the history after a host change of the text or its layout.
void vtxm_undo_clear(TXRecord* rec);
// Frees the history of an object that goes away.
void vtxm_undo_forget(int32_t id);
// Bit 1: a step can be undone; bit 2: a step can be redone.
uint16_t vtxm_undo_state(TXRecord* rec);
// Undoes (redo 0) or redoes one step; 1 when done.
uint16_t vtxm_undo_step(TXRecord* rec, uint16_t redo);
// Bytes the object's history holds: its block and its table entry.
uint32_t vtxm_undo_bytes(TXRecord* rec);

#endif  // VTXM_H

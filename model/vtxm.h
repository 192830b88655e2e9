// vtxm: the text model -- paragraph store, measurement, wrapping, position
// mapping, paragraph editing, edit operations, selection, clipboard, caret
// keys, and the origin setters.  Every routine taking a TXRecord expects it
// locked (its paragraph array open).
#ifndef VTXM_H
#define VTXM_H

#include <cassert>

#include "tx_records.h"

// The module name of vtxm's failure reports.
inline constexpr char VTXM_MODULE[] = "vtxm";

// Entry checks of the preconditions the routines below state, compiled out
// with NDEBUG (release builds): the record is locked, which shows as its
// paragraph array being open whenever it has one, and a paragraph handed
// in is open.  They read two fields and change nothing.
#define VTXM_EXPECT_LOCKED(rec) \
  assert((rec) != nullptr && ((rec)->par_block == 0 || (rec)->pars != nullptr))
#define VTXM_EXPECT_OPEN(p) assert((p) != nullptr)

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

// The break characters, space and tab: a line may break after a run of them
// and a word ends at one.  Wrapping, word motion, the line rules and undo's
// grouping of typed words all ask here.  Both are ASCII, so a byte of a
// multibyte sequence is never one.
inline bool vtxm_is_break_char(uint32_t c) {
  return c == ' ' || c == '\t';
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
// 65535.  For debug-build asserts, which run after every re-wrap: the walk is
// linear, so records of more than 2048 paragraphs are taken as they are
// (a paste of many lines would otherwise take quadratic time in a debug
// build; the tests' own checks walk every record after each operation).
inline bool vtxm_line_totals_agree(const TXRecord* rec) {
  if (rec->pars == nullptr || rec->num_pars > 2048) return true;
  for (uint16_t i = 0; i < rec->num_pars; ++i)
    if (rec->pars[i].line_count == 0) return false;
  const uint32_t sum = vtxm_sum_lines(rec);
  return sum == rec->total_lines && rec->num_lines == (sum > 0xFFFFu ? 0xFFFFu : sum);
}

// Failures are reported with module "vtxm": TXE_RANGE for an index outside
// the text, TXE_NO_MEMORY or TXE_TOO_LARGE (severity 2) when memory or a
// block limit runs out, TXE_INTERNAL or TXE_LAYOUT (severity 3) for a broken
// record.  A routine that gives 0 on failure has left the text as it was
// unless it says otherwise.

// ---- Paragraph store (vtxm_store.cpp) -----------------------------------------

// Locks paragraph block `block` and its line-start table (opens nest); 0 for
// block 0 or a lock that fails (reported).  Pair with vtxm_close_par.
TXParagraph* vtxm_open_par(uint32_t block);
// Undoes one vtxm_open_par; the table pointer of the paragraph held by line
// access survives a nested close.
void vtxm_close_par(uint32_t block, TXParagraph* p);
// The block of paragraph `par`, the last one's for an index past the end; 0
// when the record has no paragraphs.
uint32_t vtxm_par_block(TXRecord* rec, uint16_t par);
// A new unlinked paragraph block holding the first n bytes of text (up to a
// NUL; text 0: empty) with spare space and a fresh line-start table.  0 when
// too long or out of memory.
uint32_t vtxm_new_par(const char* text, uint32_t n);
// Inserts a paragraph before `par` (past the end: at the end) holding n bytes
// of `text`, or with text 0 the n bytes at src_off of block src_block; wraps
// it and moves the lines below on the screen.  Not inserted with the
// single-paragraph attribute once a paragraph exists (unreported), at 65534
// paragraphs, or out of memory: the paragraph count says whether it went
// in, and a failure with the count unchanged is kRefused (the step that
// refused reported why).  Once in, the
// wrap's code: with `whole`, the wrap is all or nothing, and a layout that
// fails otherwise than by the line table's size limit (kTooLarge, lines
// kept) leaves the new paragraph in place with its one line (the caller
// takes it out again); without it a failed wrap keeps the lines found so far.
TXRc vtxm_insert_par(TXRecord* rec, uint16_t par, const char* text, uint32_t src_block,
                     uint32_t src_off, uint32_t n, bool whole = false);
// The host's add: vtxm_insert_par of the whole of `text` (0: empty), with the
// highlight taken off and shown again and the selection kept inside the text.
// 1 with the paragraph in place and laid out (perhaps cut short by the line
// table's size limit), 0 with the text, the selection and the screen as they
// were.
uint16_t vtxm_add_par(TXRecord* rec, uint16_t par, const char* text);
// Makes the paragraph array hold n entries at least (growing by steps) and
// leaves it open; 0 past 65534 entries or out of memory (the old array stays).
uint16_t vtxm_reserve_pars(TXRecord* rec, int32_t n);
// Frees paragraph `par` and closes the gap: the top line follows its text
// and the lines below move up on the screen; pending updates are painted
// first.  Leaves the selection alone; 0 (reported) for a bad index.
uint16_t vtxm_remove_par(TXRecord* rec, uint16_t par);
// The host's remove: vtxm_remove_par with the highlight taken off and the
// selection kept inside the text.
uint16_t vtxm_rem_par(TXRecord* rec, uint16_t par);
// Frees every paragraph and the array.  With reset the record is left empty
// and re-laid out (top, origin and selection at the start, num_lines 0, the
// host told); without it (discarding) nothing else is touched.
void vtxm_free_pars(TXRecord* rec, uint16_t reset);
// Removes all text (vtxm_free_pars with reset), the highlight taken off
// first.  Always 1.
uint16_t vtxm_clear(TXRecord* rec);
// Byte length of existing paragraph `par`, 0 when its block cannot be opened.
uint32_t vtxm_par_len(TXRecord* rec, uint16_t par);
// Line count of paragraph `par`; 0 for a bad index (reported) or no text.
uint16_t vtxm_num_par_lines(TXRecord* rec, uint16_t par);
// Makes the paragraph in *block hold `need` text bytes and its NUL, growing
// it (and updating *block and the array) when it must; the failure (the
// paragraph unchanged) when it cannot.
TXRc vtxm_reserve_text(TXRecord* rec, uint32_t* block, uint32_t need);
// Adds `extra` bytes of text space to the paragraph in *block: the block
// moves, *block and the array follow.  kTooLarge at the 32767-byte block
// limit, kNoMemory out of memory; the paragraph is then unchanged.
TXRc vtxm_grow_par(TXRecord* rec, uint32_t* block, uint32_t extra);
// Replaces old_block by new_block in the paragraph array (after a resize).
void vtxm_replace_par_block(TXRecord* rec, uint32_t old_block, uint32_t new_block);
// Frees a paragraph block and its line-start table, closing line access on
// it first.  Does not touch any paragraph array.
void vtxm_free_par(uint32_t block);
// memmove of n bytes; n 0 does nothing (whatever the pointers).
void vtxm_move_bytes(void* dst, const void* src, uint32_t n);
// Closes the line-access slot if it holds `block` (before the paragraph is
// resized, edited, re-wrapped or freed).
void vtxm_release_line_access(uint32_t block);

// ---- Text measurement (vtxm_measure.cpp) --------------------------------------

// Pixel offset reached by the first n characters of `text` (n < 0: all of
// it) starting at offset `start`, tabs going to the record's stops; 16-bit
// offsets wrap.  Opens a drawing context for the record's font.
uint16_t vtxm_text_width(TXRecord* rec, const char* text, int32_t n, uint16_t start);

// ---- Line wrapping (vtxm_wrap.cpp) ---------------------------------------------

// Breaks paragraph `par` (block *block, which may move) into lines again from
// line start_line on, clamps the selection into it, redraws the lines that
// changed and updates num_lines (the host hears of it).  The table's failure
// when the line-start table cannot grow: the lines found so far stay and the
// last runs to the end.
TXRc vtxm_wrap_par(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line);
// Sets the true line total and num_lines, its 16-bit form saturated at 65535;
// the host hears of a change of num_lines unless drawing is suspended.
void vtxm_set_num_lines(TXRecord* rec, uint32_t total);
// Sets paragraph par's line count, keeping the count of lines above
// above_par (see TXRecord) true.
void vtxm_set_line_count(TXRecord* rec, uint32_t par, uint16_t count);
// The number of lines in paragraphs 0 .. par - 1; moves the record's cached
// sum there, so that a call near the last one costs little.
uint32_t vtxm_lines_before(TXRecord* rec, uint32_t par);
// Stores line start `off` as entry i of the table of the paragraph in *block,
// growing the table; 0 when it cannot grow.
uint16_t vtxm_set_line_start(uint32_t* block, uint32_t i, uint32_t off);
// Adds `extra` entries (and slack) to the line-start table of open paragraph
// p; kTooLarge when the table would reach 32767 bytes, kNoMemory when it
// cannot be resized (the table is then as it was).
TXRc vtxm_grow_line_starts(TXParagraph* p, uint32_t extra);
// Copies the first `count` line starts of open paragraph p into the scratch
// block *scratch, enlarging it as needed; the failure when it cannot.
TXRc vtxm_save_line_starts(uint32_t count, TXParagraph* p, uint32_t* scratch);
// Shows a re-wrap on the screen: compares the new line starts of `par` with
// the old_count saved in `scratch` and redraws the changed lines from
// start_line on, moving the lines below when the count changed.
void vtxm_show_wrap_changes(TXRecord* rec, uint16_t par, uint32_t block, uint32_t scratch,
                            uint32_t old_count, uint32_t start_line);
// Brings *pos inside paragraph `par` (open as p, `count` lines) when it lies
// in it: a line past the end becomes the last, a column past a line's end
// that line's end (x measured again).  Other paragraphs' positions are left.
void vtxm_clamp_position(TXRecord* rec, uint32_t count, uint16_t par, TXParagraph* p,
                         TXPosition* pos);
// Re-wraps every paragraph with drawing suspended, and puts the selection,
// top and origin at the start (the undo history ends).  Drawing is resumed
// (the frame left to the next paint, the host told of everything) when it was
// not suspended before, or when `resume` asks for it.
void vtxm_relayout(TXRecord* rec, uint16_t resume);
// vtxm_wrap_par after an edit: old lines from `reuse_from` on (in new-text
// offsets) start where the text after the edit begins unchanged, so once a new
// line start meets one of them the rest of the old layout is kept as it is.
// reuse_from 0: nothing is reused.
// A failure stops it with the lines found so far kept (the last runs to
// the end of the text), or, before it breaks any line, with nothing changed.
TXRc vtxm_rewrap_par(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line,
                     uint32_t reuse_from);
// vtxm_rewrap_par done whole or not at all: kOk when laid out; kTooLarge
// when the line table's size limit cut the layout short, which is then kept
// as vtxm_rewrap_par keeps it; any other failure (out of memory) leaves the
// paragraph's line table and count, num_lines, the selection and the screen
// as they were before the call.
TXRc vtxm_rewrap_whole(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line,
                       uint32_t reuse_from);
// Makes the wrap scratch block hold `count` line starts; kNoMemory
// (reported) when it cannot.
TXRc vtxm_reserve_scratch(uint32_t count);

// ---- Position mapping (vtxm_map.cpp) -------------------------------------------

// Line access for the host: op 0 opens paragraph `par` (closing whatever was
// open), op 1 gives line `line` of the open paragraph and its byte length in
// *len, op 2 closes it.  The paragraph stays locked between op 0 and op 2.
// 0 (reported) for a bad index, a line of a paragraph not open, or a bad op.
const char* vtxm_get_line(TXRecord* rec, uint16_t par, int32_t op, uint16_t line, int32_t* len);
// The op of vtxm_get_line.
enum : int32_t { kLineOpen = 0, kLineGet = 1, kLineClose = 2 };
// Characters of line `line` (past the end: the last) of paragraph `par`; 0
// for a bad paragraph.
uint16_t vtxm_num_line_chars(TXRecord* rec, uint16_t par, uint32_t line);
// Sets line, col and x of *pos to the place of byte offset `off` of open
// paragraph p (`count` lines): the offset of a line's start is column 0 of
// that line.  An offset past the text is reported and leaves *pos alone.
void vtxm_offset_to_position(TXRecord* rec, uint32_t count, TXParagraph* p, uint32_t off,
                             TXPosition* pos);
// The place an insertion ended at (TXPlace), known until the text or layout
// changes otherwise: every routine that changes a paragraph's text or line
// starts, other than the insertion that keeps it, forgets it first.
void vtxm_forget_place(TXRecord* rec);
// vtxm_position_offset of (line, col) in paragraph `block` (open as p), from
// the known place when it is that one.
uint32_t vtxm_place_offset(TXRecord* rec, uint32_t block, const TXParagraph* p, uint32_t count,
                           uint32_t line, uint32_t col);
// vtxm_offset_to_position of `off` in paragraph `block` (open as p), counted
// on from `from` when that place lies on the same line before off; the result
// becomes the known place.
void vtxm_place_position(TXRecord* rec, uint32_t block, uint32_t count, TXParagraph* p,
                         uint32_t off, TXPosition* pos, const TXPlace* from);
// Measures pos->x from its line's start (the end of a paste, whose lines
// left it unmeasured under TXS_X_DEFERRED) and, when the known place's x is
// unmeasured, gives it that x if pos is the place and forgets it otherwise:
// no unmeasured x outlives the paste.
void vtxm_settle_place_x(TXRecord* rec, TXPosition* pos);
// Characters of the whole text of paragraph `block` (open as p), counted
// around the known place (only the bytes after it are counted, once the ones
// before its line are); 0xFFFFFFFF when no place is known there.
uint32_t vtxm_place_chars(TXRecord* rec, uint32_t block, const TXParagraph* p, uint32_t count);
// Whether the known place `known` shows that line pos->line of paragraph
// `block` (open as p, `count` lines) holds at least pos->col characters.
bool vtxm_place_within(const TXPlace* known, uint32_t block, const TXParagraph* p, uint32_t count,
                       const TXPosition* pos);
// Start of line `line` of the open paragraph p with `count` lines: the table
// entry when line < count and line < line_cap, otherwise len.
uint32_t vtxm_line_start(const TXParagraph* p, uint32_t count, uint32_t line);
// Byte offset of (line, col): the line's start plus the bytes of its first col
// characters (a column past the line's end reaches into later lines).
uint32_t vtxm_position_offset(const TXParagraph* p, uint32_t count, uint32_t line, uint32_t col);

// ---- Paragraph text editing (vtxm_edit.cpp) -------------------------------------

// Inserts n bytes of `text` (n >= 65535: all of it; up to a NUL) at *at in
// paragraph block `block`, cut to the character limit; re-wraps, redraws each
// changed line once and moves *at after the text.  kRefused (unreported)
// when the paragraph is at its character limit; a failure when nothing could
// go in, and also when the re-wrap failed with the text in (*at is then not
// moved; the caller mends the layout).
TXRc vtxm_insert_chars(TXRecord* rec, const char* text, uint32_t n, TXPosition* at, uint32_t block);
// Results of vtxm_insert_whole.
enum : uint16_t {
  TX_INS_NONE = 0,    // the paragraph is at its character limit: nothing to do, no report
  TX_INS_DONE = 1,    // inserted (perhaps cut to the limit) and laid out
  TX_INS_FAILED = 2,  // reported (too large, out of memory); nothing changed
  TX_INS_CUT = 3,     // inserted; the line table's size limit cut its layout short (reported)
};
// vtxm_insert_chars done whole or not at all, for exactly n bytes of `text`
// (up to a NUL; no count means "all of it"): the text is inserted and the
// paragraph laid out (as far as its line table can hold), or text, lines,
// selection and screen stay as they were.
uint16_t vtxm_insert_whole(TXRecord* rec, const char* text, uint32_t n, TXPosition* at,
                           uint32_t block);
// Deletes from (l1, c1) to (l2, c2) inside paragraph `par`, re-wraps and
// redraws each changed line once.  A failure before the bytes go leaves the
// text as it was (a bad paragraph, no room for the re-wrap's copy); one of
// the re-wrap leaves them gone and the lines found kept (the caller mends).
TXRc vtxm_delete_chars(TXRecord* rec, uint16_t par, uint32_t l1, uint32_t c1, uint32_t l2,
                       uint32_t c2);
// Characters of the n bytes at s as the character limit counts them:
// clusters when the record follows the cluster rule (code points should the
// segmenter fail), code points otherwise.  Typing, pasting, inserted text and
// undo all count through this, so they cut at the same place.
int32_t vtxm_limit_chars(const TXRecord* rec, const char* s, uint32_t n);
// Characters paragraph p may still take under the record's character limit:
// 0 when it is full, 0xFFFF when there is no limit.
uint16_t vtxm_room(TXRecord* rec, TXParagraph* p);
// Adds `text` to the end of paragraph `par` (past the end: the last); 0 when
// there is no text or nothing could go in.
uint16_t vtxm_append_text(TXRecord* rec, uint16_t par, const char* text);
// Replaces the text of paragraph `par` by `text` (0: empty), cut to the
// character limit; 0 for a bad index or out of memory.
uint16_t vtxm_set_par_text(TXRecord* rec, uint16_t par, const char* text);

// ---- Edit operations (vtxm_keys.cpp) ----------------------------------------------

// One key typed by the user: caret keys move the caret, Backspace and Delete
// delete, Return splits the paragraph, other characters replace the
// selection (or overwrite).  Draws; in native mode tells the parent of a
// change.  Refused keys (read-only, limit, function keys) change nothing.
void vtxm_handle_key(TXRecord* rec, uint16_t ch, uint16_t shift, uint16_t virtual_key);
// The shift of vtxm_handle_key and vtxm_move_caret: whether Shift is held
// (a caret key then extends the selection).
enum : uint16_t { kUnshifted = 0, kShifted = 1 };
// The virtual_key of vtxm_handle_key: ch is a character, or a key code.
enum : uint16_t { kCharacterKey = 0, kVirtualKey = 1 };
// The key code (kVirtualKey) that deletes forward, or clears a selection.
constexpr uint16_t kDeleteForwardKey = 127;
// Deletes the selected text (across paragraphs too) and collapses the
// selection at its start.  kOk when deleted (or empty) and laid out; else the
// first failure, and *deleted (when given) says whether the text went all
// the same (a failed layout after it is mended).
TXRc vtxm_delete_selection(TXRecord* rec, bool* deleted = nullptr);
// Joins paragraph a_par at (a_line, a_col) to paragraph b_par from
// (b_line, b_col) on, removing what lies between; a_par < b_par.  A failure
// before the join (out of memory, bad indexes) leaves the text unchanged;
// one of the re-wrap after it leaves the text joined and its layout mended.
TXRc vtxm_delete_span(TXRecord* rec, uint16_t a_par, uint16_t a_line, uint16_t a_col,
                      uint16_t b_par, uint16_t b_line, uint16_t b_col);
// Replaces the character after *pos by ch and moves *pos after it.  0 (text
// unchanged) when it cannot.
uint16_t vtxm_overwrite_char(TXRecord* rec, uint16_t ch, TXPosition* pos, uint32_t block);
// Splits paragraph pos->par at *pos into two and moves *pos to the start of
// the second.  The paragraph count says whether it split: a failure with
// the count unchanged left the paragraph as it was (the new one could not be
// made); one with the count grown came from a layout, which is mended.
TXRc vtxm_split_par(TXRecord* rec, TXPosition* pos, uint32_t block);
// Backspace and Delete with an empty selection: the character before (after)
// the caret is deleted, without drawing its highlight first.
void vtxm_backspace(TXRecord* rec);
void vtxm_delete_forward(TXRecord* rec);

// ---- Selection (vtxm_select.cpp; vtxm_position_x in vtxm_map.cpp) -----------------

// -1, 0 or 1 as *a lies before, at or after *b (x is not compared).
int32_t vtxm_compare_positions(const TXPosition* a, const TXPosition* b);
// Sets pos->x to the pixel offset of its column in its line.
void vtxm_position_x(TXRecord* rec, TXPosition* pos);
// Brings *pos to an existing paragraph, line and character of the text (all 0
// without text), x measured.
void vtxm_snap_to_char(TXRecord* rec, TXPosition* pos);
// How many whole characters of the first n bytes of `text` end at or before
// pixel offset x from the line's start (tabs on the record's stops).
uint16_t vtxm_chars_within(TXRecord* rec, const char* text, int32_t n, uint16_t x);
// Selects the word at *pos (a double click); nothing past the last paragraph.
void vtxm_select_word(TXRecord* rec, TXPosition* pos);
// Extends the selection by whole words to the word at *pos (a double-click
// drag); fresh (the double click itself) keeps the selection's beginning as
// the anchor.  Redraws the highlight; nothing past the paragraphs.
void vtxm_extend_to_word(TXRecord* rec, TXPosition* pos, uint16_t fresh);

// ---- Extending the selection (vtxm_extend.cpp) -------------------------------------

// Moves the active end of the selection to *pos and redraws the highlight.
// With reanchor the anchor is chosen anew first: the far end of the selection
// when pos lies before it, its beginning otherwise.  No-op without text.
void vtxm_extend_selection(TXRecord* rec, TXPosition* pos, uint16_t reanchor);
// The reanchor of vtxm_extend_selection.
enum : uint16_t { kKeepAnchor = 0, kReanchor = 1 };

// ---- Clipboard transfer (vtxm_clip.cpp) --------------------------------------------

// Copy, Cut and Paste of the edit menu, each refused (doing nothing) where the
// attributes forbid it.  Cut deletes only once the text is on the clipboard;
// Paste replaces the selection by the clipboard's lines.  Cut and Paste draw
// and, in native mode, tell the parent of the change.
void vtxm_copy(TXRecord* rec);
void vtxm_cut(TXRecord* rec);
void vtxm_paste(TXRecord* rec);
// Writes the selected text into buf (paragraphs joined by line ends) and
// gives its byte count; buf 0 only counts.
int32_t vtxm_selection_text(TXRecord* rec, char* buf);

// ---- Caret movement keys (vtxm_caret_keys.cpp) -----------------------------------

// Moves the caret by caret key `key`, extending the selection with shift
// (else collapsing it first); scrolls it into view and redraws.
void vtxm_move_caret(TXRecord* rec, uint16_t key, uint16_t shift);
// Steps *pos one character left (right), across line and paragraph ends; 0
// at the start (end) of the text.
uint16_t vtxm_char_left(TXRecord* rec, TXPosition* pos);
uint16_t vtxm_char_right(TXRecord* rec, TXPosition* pos);
// 1 when *pos is at a line's end or before a space or tab.
uint16_t vtxm_at_break(TXRecord* rec, TXPosition* pos);
// The character after *pos as a code point; 0 at the end of the text.
uint16_t vtxm_char_at(TXRecord* rec, TXPosition* pos);

// ---- Origin (vtxm_origin.cpp) -------------------------------------------------------

// Moves the top line n lines towards the beginning (n > 0) or the end, never
// before the first line nor past the last top; gives the signed number of
// lines it moved.  Draws nothing.
int32_t vtxm_scroll_lines(TXRecord* rec, int32_t n);
// Lowers the horizontal origin by dx pixels (raises it for dx < 0), within 0
// and the largest useful origin; gives the signed amount moved.  Draws nothing.
int32_t vtxm_scroll_h(TXRecord* rec, int32_t dx);
// Set the top line or the horizontal origin; the host hears of a change
// unless drawing is suspended.  Draw nothing.
void vtxm_set_top(TXRecord* rec, uint16_t par, uint16_t line);
void vtxm_set_h_origin(TXRecord* rec, uint16_t x);
// The top line at which the last line of the text is the last one in sight.
void vtxm_last_top(TXRecord* rec, uint16_t* par, uint16_t* line);

// ---- Character offsets (vtxm_access.cpp) -------------------------------------------
//
// The whole text read as one string of characters, each paragraph break one
// "\n" between two paragraphs.  Offsets past the end stand for the end.

// Units of vtxm_bounds, the public NUQV_TX_UNIT_* values.
constexpr uint16_t TX_UNIT_CHAR = 0;
constexpr uint16_t TX_UNIT_WORD = 1;
constexpr uint16_t TX_UNIT_LINE = 2;
constexpr uint16_t TX_UNIT_PAR = 3;
// Characters of the whole text, breaks included (0 without paragraphs).
uint32_t vtxm_total_chars(TXRecord* rec);
// Offset of *pos (a column past its line's end reaches into later lines; a
// paragraph past the last is the last).
uint32_t vtxm_offset_of_position(TXRecord* rec, const TXPosition* pos);
// Sets *pos (x measured) to offset `off`, clamped to the text, and gives the
// clamped offset; *par_base (optional) gets the offset of the first
// character of pos->par.  An offset at the end of a wrapped line is column 0
// of the next line, as for byte offsets.  Without text *pos is all 0.
uint32_t vtxm_position_of_offset(TXRecord* rec, uint32_t off, TXPosition* pos, uint32_t* par_base);
// Copies the characters [start, end) (start <= end, both within the text)
// into buf as UTF-8 and NUL-terminates it: as many whole characters as fit
// in size - 1 bytes (buf 0 or size 0: nothing written).  Gives the byte
// length of the whole range.
uint32_t vtxm_text_range(TXRecord* rec, uint32_t start, uint32_t end, char* buf, uint32_t size);
// The range [*start, *end) of the character, word, displayed line or
// paragraph (TX_UNIT_*) around offset `off` (clamped).  A line or paragraph
// leaves out the break after it; the word is the one word selection finds
// there (the next word when `off` lies in spaces before it; none: the empty
// range at `off`).  0 for an unknown unit.
uint16_t vtxm_bounds(TXRecord* rec, uint32_t off, uint16_t unit, uint32_t* start, uint32_t* end);
// Pixel offset from the line's start of the far edge of the character after
// *pos in its line (tabs as drawn); pos->x when the line has none after it.
uint16_t vtxm_char_end_x(TXRecord* rec, const TXPosition* pos);

// ---- Undo and redo (vtxm_undo.cpp) ----------------------------------------------
//
// An opt-in history of user edits, kept outside the record.  The hooks do
// nothing for objects without history.
// Turns history on with a bound in bytes (0: off, freed); 0 when the side
// table cannot be made (reported).
uint16_t vtxm_undo_set_limit(TXRecord* rec, uint32_t bytes);
// Around one user edit: a key of a character event, or (vtxm_undo_begin) a
// menu command.
void vtxm_undo_begin_key(TXRecord* rec, uint16_t ch, uint16_t virtual_key);
void vtxm_undo_begin(TXRecord* rec);
// Before an inserted text (`pars`: it makes paragraph breaks): recorded as
// typing, so that it joins the typed run it continues.
void vtxm_undo_begin_text(TXRecord* rec, uint16_t pars);
void vtxm_undo_end(TXRecord* rec);
// Ends the typing run in progress (a click or caret move).
void vtxm_undo_break(TXRecord* rec);
// Empties the history after a host change of the text.
void vtxm_undo_clear(TXRecord* rec);
// Keeps the history across a re-layout that changes no text (the typing run
// ends).
void vtxm_undo_relayout(TXRecord* rec);
// Frees the history of object `id`, which goes away (its record need not be
// locked).
void vtxm_undo_forget(int32_t id);
// Bit 1: a step can be undone; bit 2: a step can be redone; bit 4: the text
// is at the save point.
uint16_t vtxm_undo_state(TXRecord* rec);
// Makes the text as it is now the save point.
void vtxm_undo_mark_saved(TXRecord* rec);
// Undoes (redo 0) or redoes one step through the store's edit paths, so it
// draws, scrolls and notifies as a user edit does; 1 when done, 0 with nothing
// to take back, read-only text, or memory run out (reported; text unchanged
// unless only the re-wrap failed).
uint16_t vtxm_undo_step(TXRecord* rec, uint16_t redo);
// Bytes the object's history holds: its block and its table entry.
uint32_t vtxm_undo_bytes(TXRecord* rec);
// The selection's ends as paragraph and byte offset, in text order and
// brought inside the text (the record has paragraphs).
void vtxm_sel_offsets(TXRecord* rec, uint16_t* ap, uint32_t* ao, uint16_t* bp, uint32_t* bo);
// Replaces the selection (both ends brought inside the text; no paragraphs:
// one is made) by n bytes of flat text in which a NUL stands for a paragraph
// break, through the replaying path: every allocation comes before the text
// changes and a failure there takes back what was made.  The selection ends
// collapsed after the new text, scrolled into view; in native mode the parent
// is told.  The caller has fitted the text to the character limit and joined
// its lines for a single-paragraph object.  0: nothing changed (memory or a
// block limit, reported); 1: done; 2: done, the text complete, but a re-wrap
// ran out of memory (reported).
uint16_t vtxm_replace_selection(TXRecord* rec, const char* flat, uint32_t n);

// ---- Text input (vtxm_input.cpp) -----------------------------------------------

// Inserts n bytes of UTF-8 as typed text at the insertion point, replacing the
// selection; line ends ("\r\n", "\n", "\r") split paragraphs as a paste
// does, and each paragraph's part is cut to the character limit as typing
// cuts it.  Malformed UTF-8 (or a NUL) is refused whole (reported); so is text
// that cannot go in whole for memory or a block size.  Draws, scrolls the
// insertion point into view and records one undo step.  1 when the text
// changed; 0 for read-only, a refusal, or nothing that fits.
uint16_t vtxm_insert_text(TXRecord* rec, const char* text, uint32_t n);

// ---- Unicode text rules (vtxm_rules.cpp) -------------------------------------------
//
// An opt-in set of segmentation rules per object (rec->text_rules, TXR_*):
// clusters, words and line breaks through ICU.  Offsets are bytes of one
// paragraph's text of len bytes and lie on character boundaries.  Every
// routine that can fail gives kRulesFail (or -1) when ICU failed, reporting
// out of memory where memory ran out; the caller then follows the specified
// rules for that call.

constexpr uint32_t kRulesFail = 0xFFFFFFFF;

// TXR_* flags this build can honour (0 without ICU).
uint16_t vtxm_rules_available();
// Sets the object's rules to the honoured part of flags, re-laying the text
// out when they change; gives the rules in effect.
uint16_t vtxm_set_text_rules(TXRecord* rec, uint16_t flags);
// For tests: the n-th call into ICU from now fails as out of memory (0: none).
void vtxm_rules_fail_in(int32_t n);
// For tests: the UTF-16 units decoded for ICU so far, and the decoded text
// forgotten (the next call of every kind decodes afresh).
uint64_t vtxm_rules_units_decoded();
void vtxm_rules_forget();
// The cluster boundary after off (len at or past the end), or before off (0
// at the start); with backspace, where Backspace from off begins deleting.
uint32_t vtxm_cluster_next(const char* text, uint32_t len, uint32_t off);
uint32_t vtxm_cluster_prev(const char* text, uint32_t len, uint32_t off, uint16_t backspace);
// Clusters of the text, or -1.
int32_t vtxm_cluster_count(const char* text, uint32_t len);
// Bytes of the first k clusters of the n bytes of text (all n when fewer);
// on failure of the first k characters, which is never more clusters.
uint32_t vtxm_cluster_prefix(const char* text, uint32_t n, uint32_t k);
// The word segment holding the character at off (off < len): its start is
// given, its end in *end.
uint32_t vtxm_word_bounds(const char* text, uint32_t len, uint32_t off, uint32_t* end);
// Where a word key from off stops: the next (previous) word boundary that
// does not only begin a run of white space.
uint32_t vtxm_word_stop(const char* text, uint32_t len, uint32_t off, uint16_t right);
// off moved over the white-space segments that begin at it.
uint32_t vtxm_word_skip_space(const char* text, uint32_t len, uint32_t off);
// What the lines of one wrap of a paragraph learn of its text for the lines
// after them: zeroed before the first line, used only while the text stays.
struct TXRulesWrap {
  uint32_t run_from, run_to;  // bytes run_from .. run_to are ASCII letters, run_to is not
};
// The wrap's line end for a line starting at pos with the rules on: the
// last fitting opportunity (line rules: Unicode's; otherwise after spaces
// and tabs), or a forced break after the clusters that fit (one at least).
// The lines of one wrap pass the same `learnt` (or null); it never changes
// where a line ends.
uint32_t vtxm_rules_line_end(TXRecord* rec, uint64_t width, const char* text, uint32_t len,
                             uint32_t pos, TXRulesWrap* learnt);
// Position-level forms: a Left/Right step by clusters (backspace: the
// Backspace convention), 1 when moved; a word key's step, 0 when ICU failed
// (nothing moved); the nearest cluster boundary to pixel x for a click; the
// selection's ends moved outwards onto cluster boundaries; the word segment
// at *pos (1), none at the paragraph's end (0), or ICU failed (2).
uint16_t vtxm_rules_step(TXRecord* rec, TXPosition* pos, uint16_t right, uint16_t backspace);
uint16_t vtxm_rules_word_step(TXRecord* rec, TXPosition* pos, uint16_t right);
void vtxm_rules_snap(TXRecord* rec, TXPosition* pos, uint16_t x);
void vtxm_rules_snap_selection(TXRecord* rec);
uint16_t vtxm_rules_word_at(TXRecord* rec, const TXPosition* pos, TXPosition* ws, TXPosition* we);

#endif  // VTXM_H

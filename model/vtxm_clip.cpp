// Clipboard transfer: Cut, Copy and Paste between an edit object and the base
// library's clipboard, in its text format (0).
//
// Clipboard text written here is the selected bytes, paragraph by paragraph,
// with "\r\n" between two paragraphs, no terminating NUL, handed over with its
// exact byte count.  Text read back is cut into lines at its line ends, each
// line end becoming a paragraph break (or nothing, for a single-paragraph
// object).  All routines take the locked edit record.
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

static const char* const MOD = VTXM_MODULE;
static const char* const LINE_END = "\r\n";

// A paste larger than this many bytes runs with drawing suspended and is
// repainted once at the end.
static const int32_t PASTE_REPAINT_THRESHOLD = 1000;

// Copies the selection to the clipboard.  Gives true when the text reached
// the clipboard, so that cut deletes only what is safe elsewhere.
static bool copy_selection(TXRecord* rec) {
  if ((rec->attrs & TXA_NO_COPY) != 0 || tx_selection_empty(rec)) return false;
  if (rec->text_rules & TXR_CLUSTERS) {
    vtxm_rules_snap_selection(rec);  // never a part of a cluster
    vtxv_update_highlight(rec, kHighlightShow);
  }
  if (nuqk_cb_open(1) == 0) return false;
  int32_t n = vtxm_selection_text(rec, nullptr);
  char* buf = nuqk_cb_alloc_data(n);
  if (buf == nullptr) {
    nuqk_cb_close();
    return false;
  }
  vtxm_selection_text(rec, buf);
  nuqk_cb_put_data(0, 0, n, 0);
  nuqk_cb_free_data();
  nuqk_cb_close();
  // The menu follows the object that was copied from: its own window names
  // it in both modes (host_win is the edit window's parent in native mode,
  // where no object is drawn, so it would refresh nothing there).
  vtxc_update_edit_menu(rec->win, nullptr, kMenuCheckPaste);
  return true;
}

void vtxm_copy(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec == nullptr) return;
  copy_selection(rec);
}

int32_t vtxm_selection_text(TXRecord* rec, char* buf) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec == nullptr || rec->pars == nullptr || rec->num_pars == 0) return 0;
  const int32_t sep = nuqv_str_get_byte_count(LINE_END);
  TXPosition s0 = rec->sel_start, s1 = rec->sel_end;
  TXPosition* a = &s0;
  TXPosition* b = &s1;
  vtxv_order_positions(&a, &b);
  uint32_t last = b->par < rec->num_pars ? b->par : rec->num_pars - 1u;
  int64_t total = 0;
  for (uint32_t par = a->par; par <= last; ++par) {
    uint32_t block = rec->pars[par].block;
    uint32_t count = rec->pars[par].line_count;
    TXParagraph* p = vtxm_open_par(block);
    if (p == nullptr) {
      TX_REPORT(0, 3, TXE_INTERNAL, MOD);
      break;  // the text stops here; the count stays that of what was written
    }
    uint32_t from = 0;
    if (par == a->par) {
      from = vtxm_position_offset(p, count, a->line, a->col);
    } else {
      if (buf != nullptr) std::memcpy(buf + total, LINE_END, static_cast<size_t>(sep));
      total += sep;
    }
    uint32_t to = par == b->par ? vtxm_position_offset(p, count, b->line, b->col) : p->len;
    if (to > p->len) to = p->len;
    if (from > to) from = to;
    // 65535 paragraphs of 32766 bytes with their separators could just pass
    // 2^31 - 1: the text is cut there so that the count stays a valid size.
    uint32_t n = to - from;
    if (total + n > INT32_MAX) n = static_cast<uint32_t>(INT32_MAX - total);
    if (buf != nullptr) std::memcpy(buf + total, tx_par_text(p) + from, n);
    total += n;
    vtxm_close_par(block, p);
    if (total >= INT32_MAX - sep) break;
  }
  return static_cast<int32_t>(total);
}

void vtxm_cut(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec == nullptr) return;
  if ((rec->attrs & (TXA_NO_CUT | TXA_READ_ONLY)) != 0 || tx_selection_empty(rec)) return;
  // The selection is deleted only once it is safe on the clipboard, or when
  // copying is not allowed at all (a cut is then a plain deletion).  A
  // clipboard that cannot be opened or filled leaves the text as it was.
  if (!copy_selection(rec) && (rec->attrs & TXA_NO_COPY) == 0) return;
  vtxm_delete_selection(rec);
  vtxv_place_caret(rec, kCaretIntoView);
  if (vtx_native_mode()) vtxc_notify_parent(rec->win, kNoteChanged, 0);
}

// Block of the paragraph holding the insertion point, or 0.
static uint32_t insertion_block(TXRecord* rec) {
  if (rec->pars == nullptr || rec->sel_start.par >= rec->num_pars) return 0;
  return rec->pars[rec->sel_start.par].block;
}

void vtxm_paste(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec == nullptr) return;
  if ((rec->attrs & (TXA_NO_PASTE | TXA_READ_ONLY)) != 0) return;
  if (nuqk_cb_open(0) == 0) return;
  int32_t size = 0;
  const char* text = nuqk_cb_get_data(0, 0, &size);
  if (text == nullptr) {
    nuqk_cb_close();
    return;
  }
  // Text from another program may carry its terminating NUL (or anything
  // after it) in the size: the text ends at the first NUL.
  if (size < 0) size = 0;
  if (const void* nul = std::memchr(text, 0, static_cast<size_t>(size)))
    size = static_cast<int32_t>(static_cast<const char*>(nul) - text);

  if (rec->num_pars == 0 && vtxm_insert_par(rec, 0, "", 0, 0, 0) != TXRc::kOk) {
    nuqk_cb_close();
    return;
  }
  bool resume = false;
  if (size > PASTE_REPAINT_THRESHOLD && (rec->state & TXS_SUSPENDED) == 0) {
    vtxv_suspend_drawing(rec);
    resume = true;
  }
  // A paste is done whole, or up to the first step that fails: each line
  // goes in whole or not at all, and so does each paragraph break, and the
  // first step that fails (out of memory, a size limit, the paragraph
  // count's limit), even one that mended its layout and stays done, ends
  // the paste.  The text is then the old one with the clipboard's lines up
  // to that step in it, in order, every break among them kept, and the
  // failure is told once.  A line cut to the character limit is no failure:
  // the lines after it still go in.
  //
  // A selection that could not be deleted stays in place untouched: pasting
  // in front of it would leave both texts.
  const bool go_on = vtxm_delete_selection(rec) == TXRc::kOk;
  int32_t len = 0, kind = 0;
  const bool single = (rec->attrs & TXA_SINGLE_PAR) != 0;
  // The x of each line's end is measured once, at the end: lines pasted
  // one after another into one long line of shaped text would otherwise
  // measure it from its start for every line.  Nothing reads the insertion
  // point's x between two lines (an edit from a callback waits until this
  // one is whole).
  const bool deferring = (rec->state & TXS_X_DEFERRED) == 0;
  if (deferring) rec->state |= TXS_X_DEFERRED;
  const char* line = go_on ? nuqv_str_find_eol(text, size, &len, &kind) : nullptr;
  while (line != nullptr) {
    uint32_t block = insertion_block(rec);
    if (block == 0) break;
    if (len > 0) {
      const uint16_t r =
          vtxm_insert_whole(rec, line, static_cast<uint32_t>(len), &rec->sel_start, block);
      if (r == TX_INS_FAILED || r == TX_INS_CUT) break;  // CUT: laid out only in part
    }
    rec->sel_end = rec->sel_start;
    if (kind != 2 && !single) {
      block = insertion_block(rec);  // the insertion may have moved the block
      if (block == 0 || vtxm_split_par(rec, &rec->sel_start, block) != TXRc::kOk) break;
      rec->sel_end = rec->sel_start;
    }
    line = nuqv_str_find_eol(nullptr, size, &len, &kind);
  }
  if (deferring) {
    rec->state &= static_cast<uint16_t>(~TXS_X_DEFERRED);
    vtxm_settle_place_x(rec, &rec->sel_start);
  }
  rec->sel_end = rec->sel_start;
  if (resume) vtxv_resume_drawing(rec);
  nuqk_cb_close();
  vtxv_place_caret(rec, kCaretIntoView);
  if (vtx_native_mode()) vtxc_notify_parent(rec->win, kNoteChanged, 0);
}

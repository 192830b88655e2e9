// Paragraph store: one movable block per paragraph (header, text, spare text
// space) with a line-start table of its own, and the record's paragraph array
// listing the paragraphs in order with their line counts.  Creation,
// insertion, removal, freeing, and growth of the array and of text space.
//
// Invariants kept here:
//   - every paragraph's text is NUL-terminated and len + 1 <= cap <= the bytes
//     of text space its block really has;
//   - the array block holds par_cap entries, num_pars <= par_cap <= 65534;
//   - a paragraph block is locked only while an operation has it open, except
//     the one held by line access, which is released before its paragraph is
//     resized or freed (so no handle or pointer is left dangling).
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxm_change.h"
#include "vtxv.h"

// Limits decided here.
static constexpr uint32_t kMaxNewText = 65535;  // a byte count that cannot even be a paragraph
static constexpr uint32_t kMaxBlock = 32767;    // every paragraph block stays below
// The one paragraph size every entry point honours (host text, typing,
// paste, joins, undo): NUQV_TX_MAX_PAR_BYTES bytes of text, checked where a
// paragraph is made (vtxm_new_par) and where it grows (vtxm_reserve_text).
// Growth keeps every block below 32767 bytes, so creation goes by the same
// size: a paragraph made longer than growth can reach would refuse every
// keystroke.  32700 bytes fit such a block with its header (32 bytes on
// 64-bit hosts, 20 on 32-bit) and the NUL on every host, with a few to spare.
static constexpr uint32_t kMaxParText = NUQV_TX_MAX_PAR_BYTES;
// Text space is over-allocated by kSpareText bytes, but never beyond what
// keeps the block below kMaxBlock; a paragraph of kMaxParText bytes still fits.
static constexpr uint32_t kMaxTextSpace = kMaxBlock - 1 - sizeof(TXParagraph);
static_assert(kMaxParText + 1 <= kMaxTextSpace, "a paragraph at the size limit fits its block");
static constexpr int32_t kMaxPars = 65534;      // entries of the paragraph array
static constexpr uint32_t kSpareText = 64;      // over-allocation of text space
static constexpr uint32_t kNewLineStarts = 16;  // entries of a new line-start table
static constexpr int32_t kArrayGrowth = 10;     // fewest entries added per array growth

// Releases the line-access slot when it holds `block`, so that the paragraph
// can be resized or freed.  A host that reads lines afterwards gets the
// consistency report of an unopened slot instead of a dangling pointer.
void vtxm_release_line_access(uint32_t block) {
  TXModuleState* s = vtx_state();
  if (block == 0 || s == nullptr || s->getline_ptr == nullptr || s->getline_par != block) return;
  TXParagraph* p = s->getline_ptr;
  s->getline_ptr = nullptr;
  s->getline_par = 0;
  vtxm_close_par(block, p);
}

TXParagraph* vtxm_open_par(uint32_t block) {
  if (block == 0) return nullptr;
  TXParagraph* p = static_cast<TXParagraph*>(nuqv_gmem_lock(block));
  if (p == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return nullptr;
  }
  // Locks nest; the table's address is the same for every nested open because
  // a locked block never moves.
  if (p->line_starts != 0) {
    p->starts = static_cast<uint32_t*>(nuqv_gmem_lock(p->line_starts));
    if (p->starts == nullptr) TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
  }
  return p;
}

void vtxm_close_par(uint32_t block, TXParagraph* p) {
  VTXM_EXPECT_OPEN(p);
  if (block == 0 || p == nullptr) return;
  if (p->line_starts != 0 && p->starts != nullptr) nuqv_gmem_unlock(p->line_starts);
  // The paragraph held by line access stays open underneath a nested open;
  // its table pointer must survive the inner close.
  TXModuleState* s = vtx_state();
  bool held = s != nullptr && s->getline_ptr == p && s->getline_par == block;
  if (!held) p->starts = nullptr;
  nuqv_gmem_unlock(block);
}

uint32_t vtxm_par_block(TXRecord* rec, uint16_t par) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec == nullptr || rec->pars == nullptr || rec->num_pars == 0) return 0;
  if (par >= rec->num_pars) par = static_cast<uint16_t>(rec->num_pars - 1);
  return rec->pars[par].block;
}

uint32_t vtxm_new_par(const char* text, uint32_t n) {
  if (n >= kMaxNewText) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return 0;
  }
  if (text == nullptr) n = 0;
  // A NUL inside the given bytes would end the text early for every string
  // service while len claims more; keep only the bytes before it.
  if (n != 0) {
    const void* nul = std::memchr(text, 0, n);
    if (nul != nullptr) n = static_cast<uint32_t>(static_cast<const char*>(nul) - text);
  }
  if (n > kMaxParText) {
    TX_REPORT(0, 2, TXE_TOO_LARGE, VTXM_MODULE);
    return 0;
  }
  uint32_t space = n + kSpareText;
  if (space > kMaxTextSpace) space = kMaxTextSpace;
  uint32_t block = nuqv_gmem_alloc(static_cast<uint32_t>(sizeof(TXParagraph)) + space);
  if (block == 0) {
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return 0;
  }
  TXParagraph* p = static_cast<TXParagraph*>(nuqv_gmem_lock(block));
  if (p == nullptr) {
    nuqv_gmem_free(block);
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return 0;
  }
  std::memset(p, 0, sizeof(TXParagraph) + space);
  if (n != 0) std::memcpy(tx_par_text(p), text, n);
  p->len = n;
  p->cap = static_cast<uint16_t>(space);
  uint32_t table = nuqv_gmem_alloc(kNewLineStarts * sizeof(uint32_t));
  if (table == 0) {
    nuqv_gmem_unlock(block);
    nuqv_gmem_free(block);
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return 0;
  }
  p->line_starts = table;
  p->line_cap = kNewLineStarts;
  void* t = nuqv_gmem_lock(table);
  if (t != nullptr) {
    std::memset(t, 0, kNewLineStarts * sizeof(uint32_t));
    nuqv_gmem_unlock(table);
  }
  p->starts = nullptr;
  nuqv_gmem_unlock(block);
  return block;
}

TXRc vtxm_insert_par(TXRecord* rec, uint16_t par, const char* text, uint32_t src_block,
                     uint32_t src_off, uint32_t n, bool whole) {
  VTXM_EXPECT_LOCKED(rec);
  if ((rec->attrs & TXA_SINGLE_PAR) && rec->num_pars != 0) return TXRc::kRefused;
  // The array never holds more than 65534 entries: refuse the insertion
  // before anything is allocated.
  if (rec->num_pars >= kMaxPars) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return TXRc::kRefused;
  }
  uint32_t block = 0;
  if (text != nullptr) {
    block = vtxm_new_par(text, n);
  } else {
    TXParagraph* src = vtxm_open_par(src_block);
    if (src == nullptr) return TXRc::kRefused;
    if (src_off > src->len || n > src->len - src_off) {
      // A split past the end of the source would copy bytes beyond its text.
      TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
      vtxm_close_par(src_block, src);
      return TXRc::kRefused;
    }
    block = vtxm_new_par(tx_par_text(src) + src_off, n);
    vtxm_close_par(src_block, src);
  }
  if (par > rec->num_pars) par = rec->num_pars;
  if (block == 0) return TXRc::kRefused;
  if (!vtxm_reserve_pars(rec, rec->num_pars + 1)) {
    vtxm_free_par(block);
    return TXRc::kRefused;
  }
  // A paragraph inserted above the top line, or inside the top paragraph's
  // place while that one is scrolled past its first line, is out of sight:
  // the top moves on with the text it names and no pixel moves.  One inserted
  // at the top line itself shows at the top and pushes the view down.
  const bool above =
      par < rec->top_par || (par == rec->top_par && rec->top_line > 0 && par < rec->num_pars);
  // The host hears of the new top and count once the paragraph is in place,
  // wrapped and drawn: a host edit from its callback must find the record
  // whole and the screen showing it.
  const uint16_t held = vtxe_hold_notes(rec);
  if (par < rec->num_pars && !above) vtxv_shift_lines(rec, par, 0, 1, 1);
  vtxm_note_par_insert(rec, par, n);
  TXParEntry* e = rec->pars;
  vtxm_move_bytes(e + par + 1, e + par, (rec->num_pars - par) * sizeof(TXParEntry));
  e[par].line_count = 1;
  e[par].block = block;
  rec->num_pars++;
  rec->text_gen++;
  if (par < rec->above_par) {
    rec->above_par++;
    rec->above_lines++;
  }
  if (above) vtxm_set_top(rec, static_cast<uint16_t>(rec->top_par + 1), rec->top_line);
  vtxm_set_num_lines(rec, rec->total_lines + 1);
  const TXRc r =
      whole ? vtxm_rewrap_whole(rec, par, &block, 0, 0) : vtxm_wrap_par(rec, par, &block, 0);
  vtxe_release_notes(rec, held);
  return r;
}

static void keep_inside_text(TXRecord* rec);

uint16_t vtxm_add_par(TXRecord* rec, uint16_t par, const char* text) {
  VTXM_EXPECT_LOCKED(rec);
  // An absent text from the host makes an empty paragraph; it must never
  // reach the insertion's copy-from-another-paragraph path.
  if (text == nullptr) text = "";
  // The highlight is drawn by paragraph index: one inside a selection would
  // move with the pixels of the lines below and no longer match what the
  // indexes name.  It is taken off first and shown again afterwards.
  const bool shown = vtxm_compare_positions(&rec->hl_start, &rec->hl_end) != 0;
  if (shown) vtxv_update_highlight(rec, kHighlightHide);
  // The result tells the truth: a paragraph whose layout ran out of memory
  // is taken out again, so that 0 always means the text is as it was.  The
  // host hears of the top and count once, after both steps.
  const uint16_t held = vtxe_hold_notes(rec);
  const uint16_t count = rec->num_pars;
  const uint16_t at = par < count ? par : count;
  const TXRc rc = vtxm_insert_par(rec, par, text, 0, 0,
                                  static_cast<uint32_t>(nuqv_str_get_byte_count(text)), true);
  // In, perhaps with its layout cut short by the line table's size limit.
  const uint16_t r = rc == TXRc::kOk || rc == TXRc::kTooLarge ? 1 : 0;
  if (r == 0 && rec->num_pars != count) vtxm_remove_par(rec, at);
  keep_inside_text(rec);
  if (shown) vtxv_update_highlight(rec, kHighlightShow);
  vtxe_release_notes(rec, held);
  return r;
}

uint16_t vtxm_reserve_pars(TXRecord* rec, int32_t n) {
  VTXM_EXPECT_LOCKED(rec);
  if (n > kMaxPars) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return 0;
  }
  if (n < 1) n = 1;
  if (rec->par_block == 0) {
    uint32_t h = nuqv_gmem_alloc(static_cast<uint32_t>(n) * sizeof(TXParEntry));
    if (h == 0) {
      TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
      rec->par_cap = 0;
      return 0;
    }
    rec->par_block = h;
    rec->par_cap = n;
    rec->pars = nullptr;
  } else if (rec->par_cap < n) {
    // The array grows by half its size, at least kArrayGrowth entries: every
    // growth copies the whole array, so a fixed step would make appending
    // paragraph after paragraph cost the square of their number.
    int32_t step = rec->par_cap / 2;
    if (step < kArrayGrowth) step = kArrayGrowth;
    int32_t cap = rec->par_cap + step;
    if (cap < n) cap = n;
    if (cap > kMaxPars) cap = kMaxPars;
    if (rec->pars != nullptr) {
      nuqv_gmem_unlock(rec->par_block);
      rec->pars = nullptr;
    }
    // par_cap is raised only once the block really holds the new entries; on
    // failure the old block (and every paragraph in it) stays as it was.
    uint32_t h = nuqv_gmem_realloc(rec->par_block, static_cast<uint32_t>(cap) * sizeof(TXParEntry));
    if (h == 0) {
      rec->pars = static_cast<TXParEntry*>(nuqv_gmem_lock(rec->par_block));
      TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
      return 0;
    }
    rec->par_block = h;
    rec->par_cap = cap;
  }
  if (rec->pars == nullptr) {
    rec->pars = static_cast<TXParEntry*>(nuqv_gmem_lock(rec->par_block));
    if (rec->pars == nullptr) {
      TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
      return 0;
    }
  }
  return 1;
}

// The host's insertions and removals of whole paragraphs leave the selection
// where it was by index, but the paragraph it names may now be another, with
// fewer lines, or shorter ones, or be gone: bring both ends, and the top line,
// back inside the text.
static void keep_inside_text(TXRecord* rec) {
  TXPosition* ends[2] = {&rec->sel_start, &rec->sel_end};
  for (TXPosition* pos : ends) {
    if (rec->num_pars == 0) {
      *pos = TXPosition{0, 0, 0, 0};
      continue;
    }
    if (pos->par >= rec->num_pars) {
      pos->par = static_cast<uint16_t>(rec->num_pars - 1);
      pos->line = 0xFFFF;
      pos->col = 0xFFFF;
    }
    uint16_t lines = rec->pars[pos->par].line_count;
    if (pos->line >= lines) pos->line = static_cast<uint16_t>(lines - 1);
    // A column may count on into later lines of its paragraph, never past
    // the paragraph's end.
    uint32_t block = rec->pars[pos->par].block;
    TXParagraph* p = vtxm_open_par(block);
    if (p == nullptr) continue;
    uint32_t start = vtxm_line_start(p, lines, pos->line);
    int32_t rest = nuqv_str_get_n_char_count(tx_par_text(p) + start,
                                             static_cast<int32_t>(p->len - start), nullptr);
    vtxm_close_par(block, p);
    if (pos->col > rest) pos->col = static_cast<uint16_t>(rest);
    vtxm_position_x(rec, pos);  // the paragraph at this index may hold another text now
  }
  if (rec->num_pars != 0 && rec->top_par < rec->num_pars &&
      rec->top_line >= rec->pars[rec->top_par].line_count)
    vtxm_set_top(rec, rec->top_par, 0);
}

uint16_t vtxm_remove_par(TXRecord* rec, uint16_t par) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || par >= rec->num_pars) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return 0;
  }
  // What is pending on the screen is painted from the text it was uncovered
  // for, before that text changes; the move below paints nothing.
  vtxv_flush_updates(rec);
  // As for an insertion: the host hears of the new count and top once the
  // paragraph is gone and the screen shows it.
  const uint16_t held = vtxe_hold_notes(rec);
  vtxm_note_par_remove(rec, par);
  vtxm_forget_place(rec);  // a freed block's handle may be handed out again
  const uint16_t k = rec->pars[par].line_count;
  const uint16_t top_par = rec->top_par, top_line = rec->top_line;
  vtxm_set_num_lines(rec, rec->total_lines - k);
  vtxm_free_par(rec->pars[par].block);
  TXParEntry* e = rec->pars;
  if (par < rec->above_par) {
    rec->above_par--;
    rec->above_lines -= k;
  }
  vtxm_move_bytes(e + par, e + par + 1, (rec->num_pars - par - 1) * sizeof(TXParEntry));
  rec->num_pars--;
  rec->text_gen++;
  // The top line must name an existing line for the view's line distances,
  // and the screen must keep showing what the top names.
  if (rec->num_pars == 0) {
    vtxm_set_top(rec, 0, 0);
    vtxv_shift_lines(rec, 0, 0, -static_cast<int32_t>(k), 0);
  } else if (par < top_par) {
    // Out of sight above the view: the top follows its text, nothing moves.
    vtxm_set_top(rec, static_cast<uint16_t>(top_par - 1), top_line);
  } else if (par == top_par && par < rec->num_pars) {
    // The top paragraph goes: what followed it becomes the top, moving up by
    // the lines of it that were in sight.
    vtxm_set_top(rec, par, 0);
    const int32_t seen = top_line < k ? k - top_line : 1;
    if (!(rec->state & TXS_SUSPENDED))
      vtxv_scroll_pixels(rec, &rec->view, 0,
                         tx_clamp32(-static_cast<int64_t>(seen) * rec->line_height));
  } else if (par == top_par) {
    // The last paragraph was the top one: the view shows the one before it
    // from its start, painted afresh.
    vtxm_set_top(rec, static_cast<uint16_t>(par - 1), 0);
    vtxv_repaint_text(rec);
  } else {
    vtxv_shift_lines(rec, par, 0, -static_cast<int32_t>(k), 0);
  }
  vtxe_release_notes(rec, held);
  return 1;
}

uint16_t vtxm_rem_par(TXRecord* rec, uint16_t par) {
  VTXM_EXPECT_LOCKED(rec);
  if (!tx_selection_empty(rec)) vtxv_update_highlight(rec, kHighlightHide);
  uint16_t r = vtxm_remove_par(rec, par);
  if (r) keep_inside_text(rec);
  return r;
}

void vtxm_free_pars(TXRecord* rec, uint16_t reset) {
  VTXM_EXPECT_LOCKED(rec);
  vtxm_note_clear(rec);
  vtxm_forget_place(rec);
  rec->text_gen++;
  rec->above_par = 0;
  rec->above_lines = 0;
  if (rec->pars != nullptr) {
    for (uint16_t i = 0; i < rec->num_pars; ++i) vtxm_free_par(rec->pars[i].block);
    nuqv_gmem_unlock(rec->par_block);
    rec->pars = nullptr;
  }
  if (rec->par_block != 0) {
    nuqv_gmem_free(rec->par_block);
    rec->par_block = 0;
  }
  if (reset) {
    // The count goes with the text before the re-layout tells the host of
    // it: a host told the old count, or one that adds text from its scroll
    // callback, would otherwise be left with a count no text gives.
    rec->num_pars = 0;
    rec->text_gen++;
    rec->num_lines = 0;
    rec->total_lines = 0;
    vtxm_relayout(rec, 0);
    if (rec->num_pars == 0) vtxm_set_num_lines(rec, 0);
  }
}

uint16_t vtxm_clear(TXRecord* rec) {
  VTXM_EXPECT_LOCKED(rec);
  if (!tx_selection_empty(rec)) vtxv_update_highlight(rec, kHighlightHide);
  vtxm_free_pars(rec, 1);
  return 1;
}

uint32_t vtxm_par_len(TXRecord* rec, uint16_t par) {
  VTXM_EXPECT_LOCKED(rec);
  uint32_t block = rec->pars[par].block;
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return 0;
  uint32_t len = p->len;
  vtxm_close_par(block, p);
  return len;
}

uint16_t vtxm_num_par_lines(TXRecord* rec, uint16_t par) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr) return 0;
  if (par >= rec->num_pars) {
    TX_REPORT(0, 2, TXE_RANGE, VTXM_MODULE);
    return 0;
  }
  return rec->pars[par].line_count;
}

TXRc vtxm_reserve_text(TXRecord* rec, uint32_t* block, uint32_t need) {
  VTXM_EXPECT_LOCKED(rec);
  // Every text that grows a paragraph passes here: the size rule is checked
  // before the spare space is looked at, so that it does not depend on how
  // the paragraph came to have the space it has.
  if (need > kMaxParText) {
    TX_REPORT(0, 2, TXE_TOO_LARGE, VTXM_MODULE);
    return TXRc::kTooLarge;
  }
  TXParagraph* p = vtxm_open_par(*block);
  if (p == nullptr) return TXRc::kRefused;
  const uint32_t cap = p->cap;
  vtxm_close_par(*block, p);
  if (cap >= need + 1) return TXRc::kOk;
  // The new space holds the text, its NUL and kSpareText bytes more, the
  // spare cut near the block limit: a text up to the size limit always fits.
  uint32_t space = need + 1 + kSpareText;
  if (space > kMaxTextSpace) space = kMaxTextSpace;
  return vtxm_grow_par(rec, block, space - cap);
}

TXRc vtxm_grow_par(TXRecord* rec, uint32_t* block, uint32_t extra) {
  VTXM_EXPECT_LOCKED(rec);
  TXParagraph* p = vtxm_open_par(*block);
  if (p == nullptr) return TXRc::kRefused;
  uint64_t space = static_cast<uint64_t>(p->cap) + extra;
  vtxm_close_par(*block, p);
  // A paragraph block (header and text space) must stay below 32767 bytes.
  if (space > kMaxTextSpace) {
    TX_REPORT(0, 2, TXE_TOO_LARGE, VTXM_MODULE);
    return TXRc::kTooLarge;
  }
  // The stand-in (rightly) refuses to resize a locked block: the paragraph
  // must not stay held by line access.
  vtxm_release_line_access(*block);
  uint32_t old = *block;
  uint32_t h = nuqv_gmem_realloc(old, static_cast<uint32_t>(sizeof(TXParagraph) + space));
  if (h == 0) {
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return TXRc::kNoMemory;
  }
  if (h != old) {
    vtxm_replace_par_block(rec, old, h);
    *block = h;
  }
  p = vtxm_open_par(*block);
  if (p == nullptr) return TXRc::kRefused;
  p->cap = static_cast<uint16_t>(space);
  vtxm_close_par(*block, p);
  return TXRc::kOk;
}

void vtxm_replace_par_block(TXRecord* rec, uint32_t old_block, uint32_t new_block) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec == nullptr || rec->pars == nullptr) return;
  // The block moved with its text: a place known in it is still known.
  if (rec->place.block == old_block) rec->place.block = new_block;
  for (uint16_t i = 0; i < rec->num_pars; ++i) {
    if (rec->pars[i].block == old_block) {
      rec->pars[i].block = new_block;
      return;
    }
  }
}

void vtxm_free_par(uint32_t block) {
  if (block == 0) return;
  vtxm_release_line_access(block);
  // Opened without its table: the table is freed, not unlocked.
  TXParagraph* p = static_cast<TXParagraph*>(nuqv_gmem_lock(block));
  if (p == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return;
  }
  if (p->line_starts != 0) nuqv_gmem_free(p->line_starts);
  p->line_starts = 0;
  p->starts = nullptr;
  nuqv_gmem_unlock(block);
  if (!nuqv_gmem_free(block)) TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
}

void vtxm_move_bytes(void* dst, const void* src, uint32_t n) {
  if (n != 0) std::memmove(dst, src, n);
}

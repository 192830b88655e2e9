// Line wrapping: breaks a paragraph into lines that fit the wrapping width,
// keeps its line-start table and line count and the record's num_lines, tells
// the view which lines changed, and runs the full re-layout.
//
// Invariants kept here: entry 0 of a line-start table is 0; entries
// 1 .. line_count - 1 increase strictly, lie inside the text and on character
// boundaries; line_count <= line_cap; total_lines is the sum of the
// paragraphs' line counts and num_lines that sum saturated at 65535, also
// after a wrap that failed half way; lines from a paragraph's stale_lines on
// were broken at its layout_width.
//
// Measurement: a candidate line is measured piece by piece (word by word, a
// forced break character by character), each piece starting at the offset
// reached so far so that tabs land on the line's own stops.  This gives the
// width of the whole line as long as the window measures a run of plain text
// as the sum of its characters' advances, which is how the base library
// measures; it keeps a line's cost proportional to its length.  For the same
// reason a run of spaces is as wide as one space times its length, measured
// once per wrap.
#include <cassert>
#include <cstring>

#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

// A line-start table must stay below 32767 bytes: at most 8191 entries.
static constexpr uint32_t kMaxTableEntries = (32767 - 1) / sizeof(uint32_t);
static constexpr uint32_t kTableSlack = 16;     // extra entries per growth
static constexpr int32_t kChunk = 32;           // characters measured per call in a word
static constexpr int32_t kMaxChunk = 255;       // longest first chunk of a forced line
static constexpr int32_t kStep = 4;             // chunks after a forced line's first
static constexpr uint16_t kNoneFresh = 0xFFFF;  // stale_lines: no old line may be taken over
// Line rules look back across a line start; old lines are taken over only
// from a start this many bytes after the edit, beyond the text they look at.
static constexpr uint32_t kRulesContext = 64;

// Wrapping width: the margin, or the text rectangle's width less 2 (a
// rectangle narrower than 2 pixels gives a huge width: nothing wraps).
static uint16_t wrap_width(const TXRecord* rec) {
  if (rec->margin != 0) return rec->margin;
  return static_cast<uint16_t>(rec->view.right - rec->view.left - 2);
}

// What a line is measured with.  Widths are kept in 64 bits: a word wider than
// 65535 pixels must not wrap around to a small width and count as fitting.
struct LineMeasure {
  uint32_t win;
  uint64_t width;  // the wrapping width W
  uint64_t tab;    // tab width T; 0 makes tabs take no width
  uint64_t space;  // width of one space: a run of k spaces is k times as wide
};

static uint64_t plain_width(const LineMeasure& m, const char* s, int32_t k) {
  int32_t w = nuqk_dwin_get_text_width(m.win, s, k);
  return w > 0 ? static_cast<uint64_t>(w) : 0;
}

// End of a forced line: the chunk of k characters at c (part of the line's
// first word; the line up to c is x <= W wide) took the line past W.  The
// line keeps the characters that fit, at least one; a binary search over the
// chunk's prefixes finds them in a few measurements.
static uint32_t forced_break(const LineMeasure& m, const char* text, uint32_t len, uint32_t pos,
                             const char* c, uint64_t x, int32_t k, int32_t* kept) {
  uint16_t offs[kMaxChunk + 1];  // offs[j]: bytes of the chunk's first j characters
  offs[0] = 0;
  for (int32_t j = 0; j < k; ++j)
    offs[j + 1] = static_cast<uint16_t>(offs[j] + vtxm_char_bytes(c + offs[j]));
  int32_t lo = 0, hi = k;
  while (lo < hi) {
    int32_t mid = (lo + hi + 1) / 2;
    if (x + plain_width(m, c, mid) <= m.width)
      lo = mid;
    else
      hi = mid - 1;
  }
  const char* end = text + len;
  const char* q = c + offs[lo];
  if (lo == k) {
    // The chunk fits when its prefixes are measured alone: go on character
    // by character until one does not.
    x += plain_width(m, c, k);
    while (q < end && *q != 0 && !vtxm_is_break_char(*q)) {
      uint64_t nx = x + plain_width(m, q, 1);
      if (nx > m.width) break;
      x = nx;
      q += vtxm_char_bytes(q);
      ++lo;
    }
  }
  *kept = lo;
  if (q == text + pos) q += vtxm_char_bytes(q);
  // When the forced piece is the whole word (one character wider than W),
  // the spaces after it end this line, so that no line but a paragraph's
  // first begins with a space or tab.
  while (q < end && vtxm_is_break_char(*q)) ++q;
  uint32_t brk = static_cast<uint32_t>(q - text);
  return brk >= len ? len : brk;
}

// Byte offset where the line that begins at pos ends (the next line's
// start), or len when the rest of the text is the last line.  A word fits
// when the line up to its end is at most W wide; the spaces and tabs after a
// fitting word end the line without being tested, so a line may end in any
// number of them.  Only space and tab open a break opportunity.
//
// `hint` is the length in characters of the previous line when it was
// broken by force (0 otherwise): a long word goes on at about that length per
// line, so its first chunk is measured at that length, and the next in small
// steps, which keeps a forced line to a handful of measurements.  On return
// it holds this line's forced length, or 0.
static uint32_t line_end(const LineMeasure& m, const char* text, uint32_t len, uint32_t pos,
                         int32_t* hint) {
  const char* end = text + len;
  const char* q = text + pos;
  uint64_t x = 0;
  uint32_t brk = pos;
  int32_t chunk = *hint > 0 ? *hint : kChunk;
  int32_t chars = 0;  // characters of the line's first word before the chunk
  *hint = 0;
  for (;;) {
    while (q < end && *q != 0 && !vtxm_is_break_char(*q)) {
      const char* c0 = q;
      uint64_t x0 = x;
      int32_t k = 0;
      while (k < chunk && q < end) {
        unsigned char ch = static_cast<unsigned char>(*q);
        if (ch == 0 || vtxm_is_break_char(static_cast<char>(ch))) break;
        q += vtxm_char_bytes(q);
        ++k;
      }
      x += plain_width(m, c0, k);
      if (x > m.width) {
        if (brk != pos) return brk;
        int32_t kept = 0;
        uint32_t b = forced_break(m, text, len, pos, c0, x0, k, &kept);
        int32_t n = chars + kept;
        *hint = n < 1 ? 1 : n < kMaxChunk ? n : kMaxChunk;
        return b;
      }
      chars += k;
      chunk = chunk == kChunk ? kChunk : kStep;
    }
    chunk = kChunk;
    if (q >= end || *q == 0) return len;
    while (q < end && vtxm_is_break_char(*q)) {
      int32_t k = 0;
      if (*q == ' ') {
        while (q < end && *q == ' ') ++q, ++k;
        x += m.space * static_cast<uint64_t>(k);
      } else {
        while (q < end && *q == '\t') ++q, ++k;
        x = vtxm_after_tabs(x, static_cast<uint32_t>(k), m.tab);
      }
    }
    brk = static_cast<uint32_t>(q - text);
    if (q >= end || *q == 0) return len;
  }
}

void vtxm_set_line_count(TXRecord* rec, uint32_t par, uint16_t count) {
  VTXM_EXPECT_LOCKED(rec);
  if (par < rec->above_par) rec->above_lines = rec->above_lines - rec->pars[par].line_count + count;
  rec->pars[par].line_count = count;
}

uint32_t vtxm_lines_before(TXRecord* rec, uint32_t par) {
  VTXM_EXPECT_LOCKED(rec);
  const uint32_t n = rec->pars != nullptr ? rec->num_pars : 0;
  if (par > n) par = n;
  if (rec->above_par > n) {
    // Never expected: the pair is kept within the array.  Start again.
    rec->above_par = 0;
    rec->above_lines = 0;
  }
  // From the cached place, or from the start where that is nearer.
  if (par < rec->above_par && par < rec->above_par - par) {
    rec->above_par = 0;
    rec->above_lines = 0;
  }
  while (rec->above_par < par) rec->above_lines += rec->pars[rec->above_par++].line_count;
  while (rec->above_par > par) rec->above_lines -= rec->pars[--rec->above_par].line_count;
#ifndef NDEBUG
  uint32_t walked = 0;
  for (uint32_t i = 0; i < par; ++i) walked += rec->pars[i].line_count;
  assert(walked == rec->above_lines);
#endif
  return rec->above_lines;
}

void vtxm_set_num_lines(TXRecord* rec, uint32_t total) {
  VTXM_EXPECT_LOCKED(rec);
  // A document may hold more lines than a 16-bit count can say (65535
  // paragraphs of up to 8176 lines each).  The count never wraps round to a
  // small figure: it stops at 65535, the largest it can give, while the true
  // total is kept beside it.
  rec->total_lines = total;
  const uint16_t n = total > 0xFFFFu ? 0xFFFF : static_cast<uint16_t>(total);
  if (rec->num_lines == n) return;
  rec->num_lines = n;
  if (!(rec->state & TXS_SUSPENDED))
    vtxe_notify_scroll(rec, kScrollSame, kScrollChanged, kScrollSame);
}

TXRc vtxm_grow_line_starts(TXParagraph* p, uint32_t extra) {
  VTXM_EXPECT_OPEN(p);
  // Every growth takes the 16 entries of slack with it, and a table that
  // would then reach 32767 bytes is refused: the limit is the same whatever
  // the growth history (from a new 16-entry table, 8176 lines at most).
  uint32_t cap = static_cast<uint32_t>(p->line_cap) + extra + kTableSlack;
  if (cap > kMaxTableEntries) {
    TX_REPORT(0, 2, TXE_TOO_LARGE, VTXM_MODULE);
    return TXRc::kTooLarge;
  }
  // The table is locked while its paragraph is open, and a locked block
  // cannot be resized: unlock, resize (which may give a new handle), store
  // the handle and lock again, so the open paragraph never points into a
  // freed block.
  uint32_t old = p->line_starts;
  if (old != 0 && p->starts != nullptr) nuqv_gmem_unlock(old);
  p->starts = nullptr;
  uint32_t h = old != 0 ? nuqv_gmem_realloc(old, cap * sizeof(uint32_t))
                        : nuqv_gmem_alloc(cap * sizeof(uint32_t));
  if (h == 0) {
    if (old != 0) p->starts = static_cast<uint32_t*>(nuqv_gmem_lock(old));
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
    return TXRc::kNoMemory;
  }
  p->line_starts = h;
  p->starts = static_cast<uint32_t*>(nuqv_gmem_lock(h));
  if (p->starts == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return TXRc::kRefused;
  }
  uint32_t from = old != 0 ? p->line_cap : 0;
  std::memset(p->starts + from, 0, (cap - from) * sizeof(uint32_t));
  p->line_cap = static_cast<uint16_t>(cap);
  return TXRc::kOk;
}

// Stores entry i of the open paragraph's table, growing it as needed.  A
// table without its pointer (never reported here) is refused.
static TXRc store_start(TXParagraph* p, uint32_t i, uint32_t off) {
  if (i >= p->line_cap) {
    const TXRc rc = vtxm_grow_line_starts(p, i - p->line_cap + 1);
    if (rc != TXRc::kOk) return rc;
  }
  if (i != 0 && p->starts != nullptr) p->starts[i] = off;
  return p->starts != nullptr ? TXRc::kOk : TXRc::kRefused;
}

uint16_t vtxm_set_line_start(uint32_t* block, uint32_t i, uint32_t off) {
  TXParagraph* p = vtxm_open_par(*block);
  if (p == nullptr) return 0;
  const TXRc rc = store_start(p, i, off);
  vtxm_close_par(*block, p);
  return rc == TXRc::kOk ? 1 : 0;
}

static TXRc reserve_scratch_block(uint32_t* scratch, uint32_t count) {
  uint32_t bytes = (count != 0 ? count : 1) * static_cast<uint32_t>(sizeof(uint32_t));
  if (*scratch == 0) {
    uint32_t h = nuqv_gmem_alloc(bytes);
    if (h == 0) {
      TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
      return TXRc::kNoMemory;
    }
    *scratch = h;
  } else if (nuqv_gmem_get_size(*scratch) < bytes) {
    // Never made smaller; a failed resize keeps the old block.
    uint32_t h = nuqv_gmem_realloc(*scratch, bytes);
    if (h == 0) {
      TX_REPORT(0, 2, TXE_NO_MEMORY, VTXM_MODULE);
      return TXRc::kNoMemory;
    }
    *scratch = h;
  }
  return TXRc::kOk;
}

TXRc vtxm_reserve_scratch(uint32_t count) {
  return reserve_scratch_block(&vtx_state()->wrap_scratch, count);
}

TXRc vtxm_save_line_starts(uint32_t count, TXParagraph* p, uint32_t* scratch) {
  VTXM_EXPECT_OPEN(p);
  const TXRc rc = reserve_scratch_block(scratch, count);
  if (rc != TXRc::kOk) return rc;
  uint32_t* o = static_cast<uint32_t*>(nuqv_gmem_lock(*scratch));
  if (o == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return TXRc::kRefused;
  }
  for (uint32_t i = 0; i < count; ++i) o[i] = vtxm_line_start(p, count, i);
  nuqv_gmem_unlock(*scratch);
  return TXRc::kOk;
}

void vtxm_show_wrap_changes(TXRecord* rec, uint16_t par, uint32_t block, uint32_t scratch,
                            uint32_t old_count, uint32_t start_line) {
  VTXM_EXPECT_LOCKED(rec);
  if (rec->pars == nullptr || par >= rec->num_pars || old_count == 0) return;
  uint32_t count = rec->pars[par].line_count;
  if (start_line >= count) TX_REPORT(0, 3, TXE_LAYOUT, VTXM_MODULE);
  TXParagraph* p = vtxm_open_par(block);
  if (p == nullptr) return;
  const uint32_t* o = static_cast<const uint32_t*>(nuqv_gmem_lock(scratch));
  if (o == nullptr) {
    vtxm_close_par(block, p);
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return;
  }
  uint32_t m = count < old_count ? count : old_count;
  uint32_t i = 1;
  while (i < m && vtxm_line_start(p, count, i) == o[i]) ++i;
  uint32_t first = i - 1 < start_line ? i - 1 : start_line;
  uint32_t last = first;
  for (uint32_t j = 0; j < m; ++j) {
    if (vtxm_line_start(p, count, count - 1 - j) != o[old_count - 1 - j]) {
      last = count - 1 - j > start_line ? count - 1 - j : start_line;
      break;
    }
  }
  nuqv_gmem_unlock(scratch);
  const uint32_t first_start = vtxm_line_start(p, count, first);
  vtxm_close_par(block, p);
  const int32_t d = static_cast<int32_t>(count) - static_cast<int32_t>(old_count);
  if (par < rec->top_par) {
    // Out of sight above the view: nothing on the screen moves, but the top
    // now lies d lines further into the text.
    if (d != 0 && !(rec->state & TXS_SUSPENDED))
      vtxe_notify_scroll(rec, kScrollChanged, kScrollSame, kScrollSame);
    return;
  }
  if (par == rec->top_par && first < rec->top_line) {
    // The change begins above the top line.  When the top line is one of the
    // unchanged lines after it, the top follows that line and nothing in
    // sight changes.  Otherwise the top keeps its number (the wrap has kept
    // it inside the paragraph) and the moves below show the lines it names
    // now (the band is raised to the view's top).
    if (static_cast<int64_t>(rec->top_line) + d > static_cast<int64_t>(last)) {
      vtxm_set_top(rec, par, static_cast<uint16_t>(rec->top_line + d));
      return;
    }
  }
  // Lines after the last redrawn one keep their text and move by d.  For a
  // gain they move from the first line after it; for a loss the band that
  // moves up starts after it too, so that the lines above it stay.
  if (d != 0) vtxv_shift_lines(rec, par, last + 1, d, 0);
  // One line changed in place: it may be drawn from its first changed byte.
  if (d == 0 && first == last)
    vtxv_redraw_changed_line(rec, par, first, first_start);
  else
    vtxv_redraw_lines(rec, par, first, last);
}

void vtxm_clamp_position(TXRecord* rec, uint32_t count, uint16_t par, TXParagraph* p,
                         TXPosition* pos) {
  VTXM_EXPECT_LOCKED(rec);
  VTXM_EXPECT_OPEN(p);
  if (pos->par != par || count == 0) return;
  if (pos->line >= count) {
    pos->line = static_cast<uint16_t>(count - 1);
    pos->col = 0xFFFF;
  }
  uint32_t b = vtxm_line_start(p, count, pos->line);
  uint32_t e = vtxm_line_start(p, count, pos->line + 1u);
  const char* t = tx_par_text(p) + b;
  uint16_t n =
      static_cast<uint16_t>(nuqv_str_get_n_char_count(t, static_cast<int32_t>(e - b), nullptr));
  if (pos->col > n) {
    pos->col = n;
    pos->x = vtxm_text_width(rec, t, n, 0);
  }
}

#ifndef NDEBUG
// The line-start rules above for open paragraph p with `count` lines.  A
// single line needs no table entry.
static bool line_starts_valid(const TXParagraph* p, uint32_t count) {
  if (count == 0 || count > p->line_cap) return false;
  if (count == 1) return true;
  if (p->starts == nullptr || p->starts[0] != 0) return false;
  for (uint32_t i = 1; i < count; ++i)
    if (p->starts[i] <= p->starts[i - 1] || p->starts[i] >= p->len) return false;
  return true;
}
#endif

// vtxm_clamp_position, skipped when the known place shows the position still
// fits its line (it is the place an insertion was made at), which spares
// counting the characters of a long line.
static void clamp_end(TXRecord* rec, uint32_t count, uint16_t par, uint32_t block, TXParagraph* p,
                      TXPosition* pos, const TXPlace* known) {
  if (pos->par == par && vtxm_place_within(known, block, p, count, pos)) return;
  vtxm_clamp_position(rec, count, par, p, pos);
}

// Puts back entries 1 .. count - 1 of the open paragraph p's table from the
// copy saved in `scratch` before a wrap began (only those the table held
// then; entries past it were len, which no line start can be).
static void restore_line_starts(TXParagraph* p, uint32_t count, uint32_t cap, uint32_t scratch) {
  const uint32_t* o = static_cast<const uint32_t*>(nuqv_gmem_lock(scratch));
  if (o == nullptr || p->starts == nullptr) {
    if (o != nullptr) nuqv_gmem_unlock(scratch);
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return;
  }
  for (uint32_t i = 1; i < count && i < cap && i < p->line_cap; ++i) p->starts[i] = o[i];
  nuqv_gmem_unlock(scratch);
}

// A paragraph without word wrap is one line: the table is left as it was
// (nothing in it is known good), the selection kept on that line, and the
// line drawn again.  Closes the paragraph.
static TXRc rewrap_unwrapped(TXRecord* rec, uint16_t par, uint32_t block, TXParagraph* p,
                             uint32_t old, uint32_t start_line, const TXPlace& known) {
  p->stale_lines = kNoneFresh;
  vtxm_set_line_count(rec, par, 1);
  clamp_end(rec, 1, par, block, p, &rec->sel_start, &known);
  clamp_end(rec, 1, par, block, p, &rec->sel_end, &known);
  vtxm_close_par(block, p);
  if (old != 1) vtxm_set_num_lines(rec, rec->total_lines - old + 1);
  vtxv_redraw_lines(rec, par, start_line, start_line);
  return TXRc::kOk;
}

// The new line starting at old line j's start (o: the old starts): from
// there the text is what the old layout broke, so its later lines are kept.
// Only the old last line is measured again, which also repairs a layout that
// an earlier failed wrap left cut short.  The table's failure when it could
// not grow to take them.
static TXRc keep_old_lines(TXParagraph* p, const uint32_t* o, uint32_t j, uint32_t old,
                           uint32_t len, uint32_t* count, uint32_t* pos) {
  uint32_t extra = old - 1 - j;
  bool sound = true;
  for (uint32_t k = j + 1; k < old && sound; ++k) sound = o[k] > o[k - 1] && o[k] < len;
  if (sound && extra != 0) {
    if (*count + extra > p->line_cap) {
      const TXRc rc = vtxm_grow_line_starts(p, *count + extra - p->line_cap);
      if (rc != TXRc::kOk) return rc;
    }
    std::memcpy(p->starts + *count, o + j + 1, extra * sizeof(uint32_t));
    *count += extra;
    *pos = o[old - 1];
  }
  return TXRc::kOk;
}

// Breaks the open paragraph p (`old` lines, their starts saved in `scratch`)
// from line start_line on, and gives its new line count in *count.  Old
// lines from reuse_from on are taken over where a new line meets one of
// them, only where they were broken at this width (from `fresh` on).  The
// table's failure when its size limit or memory stopped it: the lines found
// so far stay, and the last runs to the end of the text.
static TXRc break_lines(TXRecord* rec, const LineMeasure& m, TXParagraph* p, uint32_t old,
                        uint32_t start_line, uint32_t reuse_from, uint32_t fresh, uint32_t scratch,
                        uint32_t* count_out) {
  uint32_t count = start_line == 0 ? 1 : start_line;
  uint32_t pos = start_line == 0 ? 0 : vtxm_line_start(p, old, start_line - 1);
  const uint32_t* o = nullptr;  // the old starts, while they may still be reused
  uint32_t j = reuse_from;
  if (reuse_from != 0 && reuse_from < old)
    o = static_cast<const uint32_t*>(nuqv_gmem_lock(scratch));
  const char* text = tx_par_text(p);
  const uint32_t len = p->len;
  TXRc rc = TXRc::kOk;
  int32_t hint = 0;
  TXRulesWrap learnt{0, 0};
  while (pos < len) {
    uint32_t brk =
        rec->text_rules ? vtxm_rules_line_end(rec, m.width, text, len, pos, &learnt) : kRulesFail;
    if (brk == kRulesFail) brk = line_end(m, text, len, pos, &hint);
    if (brk >= len) break;
    rc = store_start(p, count, brk);
    if (rc != TXRc::kOk) break;  // the lines found so far stay; the last runs to the end
    ++count;
    pos = brk;
    if (o == nullptr) continue;
    while (j < old && o[j] < brk) ++j;
    if (j >= old || o[j] != brk || j < fresh) continue;
    if ((rec->text_rules & TXR_LINES) && brk < o[reuse_from] + kRulesContext) continue;
    rc = keep_old_lines(p, o, j, old, len, &count, &pos);
    if (rc != TXRc::kOk) break;
    nuqv_gmem_unlock(scratch);
    o = nullptr;
  }
  if (o != nullptr) nuqv_gmem_unlock(scratch);
  *count_out = count;
  return rc;
}

// Puts the new layout of paragraph `par` (count lines, broken from
// start_line at `width`) in place: the lines before the first one broken
// here keep what they were, the rest are this width's unless the wrap
// stopped short (ok 0).  Keeps the selection on lines that exist, closes the
// paragraph and brings the view up to date.
static void settle_lines(TXRecord* rec, uint16_t par, uint32_t block, TXParagraph* p, uint32_t old,
                         uint32_t count, uint32_t start_line, uint32_t fresh, uint16_t width,
                         uint16_t ok, const TXPlace& known) {
  const uint32_t first_broken = start_line == 0 ? 0 : start_line - 1;
  p->layout_width = width;
  p->stale_lines =
      ok ? static_cast<uint16_t>(fresh < first_broken ? fresh : first_broken) : kNoneFresh;
  vtxm_set_line_count(rec, par, static_cast<uint16_t>(count));
  assert(line_starts_valid(p, count));
  if (start_line >= count) start_line = count - 1;
  clamp_end(rec, count, par, block, p, &rec->sel_start, &known);
  clamp_end(rec, count, par, block, p, &rec->sel_end, &known);
  vtxm_close_par(block, p);
  // The view is brought up to date before the host hears of the new count:
  // the notification may call back into the library, which may use the
  // scratch copy again.  A top line the paragraph no longer has moves to its
  // last line, so that every line distance stays defined; everything shown
  // moves with it and is drawn again.
  // A new top is told with the new count, once both hold.
  const uint16_t held = vtxe_hold_notes(rec);
  if (rec->top_par == par && rec->top_line >= count) {
    vtxm_set_top(rec, par, static_cast<uint16_t>(count - 1));
    vtxv_draw_all(rec, kDrawEverything);
  } else {
    vtxm_show_wrap_changes(rec, par, block, vtx_state()->wrap_scratch, old, start_line);
  }
  vtxm_set_num_lines(rec, rec->total_lines + count - old);
  vtxe_release_notes(rec, held);
  assert(vtxm_line_totals_agree(rec));
}

// The re-wrap behind vtxm_rewrap_par and vtxm_rewrap_whole.  A failure
// before the breaking starts changes nothing.  With `whole`, a wrap that runs
// out of memory puts the table back as it was and leaves everything else
// alone (line count, num_lines, selection and screen are those from before
// the call); one that the table stops otherwise (its size limit; a fault
// while it grows, reported as such) keeps the lines it found, as without
// `whole`, and gives kTooLarge, which for a whole re-wrap means just that.
static TXRc rewrap(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line,
                   uint32_t reuse_from, bool whole) {
  // Line starts may change: what is known of a place is taken for the
  // selection's check below and not kept.  The text itself does not change
  // here, so this is no forgetting (the insertion that asked for the re-wrap
  // may go on from its own copy of the place).
  const TXPlace known = rec->place;
  rec->place.block = 0;
  if (rec->pars == nullptr || par >= rec->num_pars || *block == 0) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXM_MODULE);
    return TXRc::kRefused;
  }
  // Re-breaking moves line starts and may resize the table: line access must
  // not hold this paragraph.
  vtxm_release_line_access(*block);
  uint32_t old = rec->pars[par].line_count;
  TXParagraph* p = vtxm_open_par(*block);
  if (p == nullptr) return TXRc::kRefused;
  if (!(rec->attrs & TXA_WORD_WRAP))
    return rewrap_unwrapped(rec, par, *block, p, old, start_line, known);

  TXModuleState* st = vtx_state();
  const TXRc saved = vtxm_save_line_starts(old, p, &st->wrap_scratch);
  if (saved != TXRc::kOk) {
    vtxm_close_par(*block, p);
    return saved;
  }
  const uint32_t cap0 = p->line_cap;  // entries the saved copy took from the table
  if (start_line > old) start_line = old;
  const uint16_t width = wrap_width(rec);
  LineMeasure m{rec->win, width, vtxm_tab_width(rec), 0};
  vtxv_begin_drawing(rec);
  m.space = plain_width(m, " ", 1);
  // Old lines are taken over only where they were broken at this width: a
  // move or resize changes W but keeps the breaks until the paragraph's next
  // change, and lines kept from then on are copied only from the part of the
  // table this width produced.  The tab width and the font never change
  // without a full re-layout, which breaks every paragraph from line 0, so
  // the width is the only part of the layout's conditions that can differ.
  const uint32_t fresh = p->layout_width == width ? p->stale_lines : kNoneFresh;
  uint32_t count = 0;
  const TXRc rc =
      break_lines(rec, m, p, old, start_line, reuse_from, fresh, st->wrap_scratch, &count);
  if (rc == TXRc::kNoMemory && whole) {
    restore_line_starts(p, old, cap0, st->wrap_scratch);
    vtxm_close_par(*block, p);
    return rc;
  }
  settle_lines(rec, par, *block, p, old, count, start_line, fresh, width, rc == TXRc::kOk, known);
  return rc == TXRc::kOk || !whole ? rc : TXRc::kTooLarge;
}

TXRc vtxm_rewrap_par(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line,
                     uint32_t reuse_from) {
  VTXM_EXPECT_LOCKED(rec);
  return rewrap(rec, par, block, start_line, reuse_from, false);
}

TXRc vtxm_rewrap_whole(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line,
                       uint32_t reuse_from) {
  VTXM_EXPECT_LOCKED(rec);
  return rewrap(rec, par, block, start_line, reuse_from, true);
}

TXRc vtxm_wrap_par(TXRecord* rec, uint16_t par, uint32_t* block, uint32_t start_line) {
  VTXM_EXPECT_LOCKED(rec);
  return vtxm_rewrap_par(rec, par, block, start_line, 0);
}

void vtxm_relayout(TXRecord* rec, uint16_t resume) {
  VTXM_EXPECT_LOCKED(rec);
  vtxm_undo_relayout(rec);  // the text stays: its history too
  vtxm_forget_place(rec);   // widths may change (font, tab stop)
  if (!(rec->state & TXS_SUSPENDED)) {
    vtxv_suspend_drawing(rec);
    resume = 1;
  }
  rec->sel_start = TXPosition{0, 0, 0, 0};
  rec->sel_end = rec->sel_start;
  for (uint16_t i = 0; i < rec->num_pars && rec->pars != nullptr; ++i) {
    uint32_t block = rec->pars[i].block;
    vtxm_wrap_par(rec, i, &block, 0);
  }
  vtxm_set_top(rec, 0, 0);
  vtxm_set_h_origin(rec, 0);
  vtxv_update_highlight(rec, kHighlightHide);
  vtxc_update_edit_menu(rec->host_win, nullptr, kMenuCheckPaste);
  if (resume) vtxv_resume_drawing(rec);
}

// The composition: the uncommitted text of an input method, shown underlined
// at the insertion point with a caret of its own, but never part of the text.
// Nothing of it lives in the edit record or the paragraph store, so queries,
// Copy, undo, the character limit and the offset queries never see it.
//
// One composition exists at a time, for one object (an input method composes
// in the control that has the keyboard): setting one in another object
// removes the first.  It is drawn over the line that holds the insertion
// point, which line drawing draws first as usual: from the insertion point
// on, the band is cleared, the composition drawn and underlined, and the rest
// of the line drawn after it.  The line is not wrapped again: what passes the
// right edge of the text rectangle is cut off there.  It shows only while the
// selection is an insertion point.
//
// It goes away, with its line redrawn, whenever the caret is hidden for a
// change of text, selection or layout (every edit, host change and focus
// loss does that), at a click, and when its object is destroyed.  The module
// block holding it is made by the first composition set, so an unused
// extension allocates nothing.
#include <cstring>

#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

namespace {

// Longest composition kept, in bytes; a longer one keeps its first bytes up
// to the last whole character that fits (and none from a NUL on).  An input
// method's composition is a phrase; this bound keeps its width well within
// the 16-bit pixel offsets of a line.
constexpr uint32_t kMaxBytes = 1024;

struct Preedit {
  int32_t id;      // the object showing it, 0 for none
  uint32_t block;  // movable block of `len` bytes and a NUL
  uint32_t len;
  uint32_t caret;   // byte offset of its caret, at a character boundary
  uint32_t serial;  // counts the compositions set, never 0 once one was
};

void term_preedit(void* p) {
  Preedit* pe = static_cast<Preedit*>(p);
  if (pe != nullptr && pe->block != 0) nuqv_gmem_free(pe->block);
}

NuqStaticDesc preedit_desc = {sizeof(Preedit), nullptr, term_preedit, nullptr};

// Scroll callbacks running now: a composition set from one is refused, as
// the operation that called back has not placed its caret yet.
int32_t g_callback_depth = 0;

Preedit* current() {
  return static_cast<Preedit*>(preedit_desc.block);
}

// Bytes of the character at s[0] within s[0, n): near the end a sequence is
// read from a NUL-padded copy, so that a sequence cut short by `n` is never
// read past it (the host's buffer may end there) and counts as the stored,
// NUL-terminated copy counts it.
uint32_t char_bytes_within(const char* s, uint32_t n) {
  if (n >= 4) return vtxm_char_bytes(s);
  char tail[5] = {0, 0, 0, 0, 0};
  memcpy(tail, s, n);
  return vtxm_char_bytes(tail);
}

// Characters of s[0, n) and the byte length of the whole characters of its
// first `limit` bytes.  A NUL ends the text: measuring stops there, as it
// does for the paragraph text, which never holds one.
int32_t count_chars(const char* s, uint32_t n, uint32_t limit, uint32_t* whole) {
  int32_t chars = 0;
  uint32_t b = 0;
  while (b < n && s[b] != 0) {
    uint32_t k = char_bytes_within(s + b, n - b);
    if (b + k > n) k = n - b;
    if (b + k > limit) break;
    b += k;
    ++chars;
  }
  if (whole != nullptr) *whole = b;
  return chars;
}

// Offset after drawing (draw: true) or measuring bytes s[0, n) from offset
// `off` of the line whose start is at window x0, baseline y: text runs are
// drawn, tab runs left as the cleared background.
uint16_t run(TXRecord* rec, const char* s, uint32_t n, uint16_t off, int32_t x0, int32_t y,
             bool draw) {
  uint32_t b = 0;
  while (b < n) {
    const bool tab = s[b] == '\t';
    uint32_t e = b;
    int32_t chars = 0;
    while (e < n && (s[e] == '\t') == tab) {
      uint32_t k = vtxm_char_bytes(s + e);
      e += e + k > n ? n - e : k;
      ++chars;
    }
    const int64_t x = static_cast<int64_t>(x0) + off;
    if (draw && !tab && x < rec->view.right)
      nuqk_dwin_draw_text(rec->win, tx_clamp32(x), y, s + b, chars);  // counted in characters
    off = vtxm_text_width(rec, s + b, chars, off);
    b = e;
  }
  return off;
}

bool shows_in(TXRecord* rec) {
  const Preedit* pe = current();
  return pe != nullptr && pe->id == rec->id && pe->block != 0 && tx_selection_empty(rec) &&
         (rec->state & TXS_SUSPENDED) == 0;
}

void fill(TXRecord* rec, int64_t v1, int64_t v2, int64_t x1, int64_t x2) {
  NuqRect r{tx_clamp16(v1), tx_clamp16(x1), tx_clamp16(v2), tx_clamp16(x2)};
  if (r.top < r.bottom && r.left < r.right) nuqk_dwin_draw_rect(rec->win, &r);
}

// An object without paragraphs has no line that line drawing would draw:
// the band of its first line is cleared here, and the composition drawn
// there when it shows.
void draw_empty_line(TXRecord* rec) {
  if (rec->state & TXS_SUSPENDED) return;
  vtxv_begin_drawing(rec);
  NuqDrawTools t{};
  nuqk_dwin_get_draw_ctools(rec->win, &t);
  t.pen_pattern = 1;  // plain fills, no outline
  t.fore_color = rec->text_color;
  t.back_color = rec->back_color;
  t.brush_color = rec->back_color;
  nuqk_dwin_set_draw_ctools(rec->win, &t);
  const int32_t y = vtxv_line_y(rec, 0, 0);
  fill(rec, static_cast<int64_t>(y) + rec->descent - rec->line_height,
       static_cast<int64_t>(y) + rec->descent, rec->view.left, rec->view.right);
  vtxv_draw_preedit(rec, 0, 0, "", 0, vtxv_line_x(rec, 0), y);
}

// Redraws the line of rec's insertion point (the composition's line).
void redraw_caret_line(TXRecord* rec) {
  if (rec->num_pars == 0) {
    draw_empty_line(rec);
    return;
  }
  if (rec->pars == nullptr || rec->sel_start.par >= rec->num_pars) return;
  vtxv_draw_range(rec, rec->sel_start.par, rec->sel_start.line, rec->sel_start.par,
                  rec->sel_start.line, 0);
}

// Takes the composition away without drawing.
void clear(Preedit* pe) {
  if (pe->block != 0) nuqv_gmem_free(pe->block);
  pe->block = 0;
  pe->len = 0;
  pe->caret = 0;
  pe->id = 0;
}

}  // namespace

void vtxv_preedit_drop(TXRecord* rec) {
  Preedit* pe = current();
  if (pe == nullptr || pe->id != rec->id) return;
  const bool shown = shows_in(rec);
  clear(pe);
  if (shown) redraw_caret_line(rec);
}

void vtxv_preedit_forget(int32_t id) {
  Preedit* pe = current();
  if (pe != nullptr && pe->id == id) clear(pe);
}

void vtxv_preedit_callback(int32_t entering) {
  g_callback_depth += entering != 0 ? 1 : -1;
}

uint16_t vtxv_set_preedit(TXRecord* rec, const char* text, uint32_t length, uint32_t caret) {
  if (caret > length || g_callback_depth > 0 || (rec->state & (TXS_SUSPENDED | TXS_EDITING)) != 0 ||
      !tx_selection_empty(rec)) {
    TX_REPORT(0, 2, TXE_RANGE, VTXV_MODULE);
    return 0;
  }
  if (rec->attrs & TXA_READ_ONLY) return 0;  // nothing can be typed there
  uint32_t keep = 0;
  count_chars(text, length, kMaxBytes, &keep);
  uint32_t at = 0;
  count_chars(text, keep, caret, &at);  // the caret at the start of its character

  // Everything that can fail comes first: on failure the old composition,
  // if any, still shows and nothing has changed.
  uint32_t block = 0;
  if (keep > 0) {
    // One byte more for a NUL after the kept bytes: drawing and measuring
    // read characters with the text routines, which stop at a NUL, so a
    // sequence cut short at the end is never read past the block.
    if (nuqk_static_get_ptr(&preedit_desc) == nullptr || (block = nuqv_gmem_alloc(keep + 1)) == 0) {
      TX_REPORT(0, 2, TXE_NO_MEMORY, VTXV_MODULE);
      return 0;
    }
    void* p = nuqv_gmem_lock(block);
    if (p == nullptr) {
      nuqv_gmem_free(block);
      TX_REPORT(0, 2, TXE_NO_MEMORY, VTXV_MODULE);
      return 0;
    }
    memcpy(p, text, keep);
    static_cast<char*>(p)[keep] = 0;
    nuqv_gmem_unlock(block);
  }

  Preedit* pe = current();
  if (block != 0 && pe != nullptr && pe->id != 0 && pe->id != rec->id) {
    // Another object's composition gives way to this one, redrawn there.
    const int32_t other = pe->id;
    TXRecord* orec = vtxc_lock_record(other);
    if (orec != nullptr) {
      vtxv_preedit_drop(orec);
      vtxc_unlock_record(other);
    } else {
      clear(pe);
    }
  }
  vtxv_hide_caret(rec);  // takes this object's old composition away
  if (block != 0) {
    pe = current();
    pe->id = rec->id;
    pe->block = block;
    pe->len = keep;
    pe->caret = at;
    pe->serial = pe->serial + 1 != 0 ? pe->serial + 1 : 1;
    redraw_caret_line(rec);
  }
  vtxv_place_caret(rec, kCaretIntoView);
  return 1;
}

void vtxv_draw_preedit(TXRecord* rec, uint16_t par, uint32_t line, const char* text, int32_t len,
                       int32_t x0, int32_t y) {
  if (!shows_in(rec) || rec->sel_start.par != par || rec->sel_start.line != line || len < 0) return;
  const Preedit* pe = current();
  const char* comp = static_cast<const char*>(nuqv_gmem_lock(pe->block));
  if (comp == nullptr) return;
  uint32_t from = 0;  // byte of the insertion point in the line
  const uint32_t n = static_cast<uint32_t>(len);
  for (uint16_t c = 0; c < rec->sel_start.col && from < n; ++c) {
    uint32_t k = vtxm_char_bytes(text + from);
    from += from + k > n ? n - from : k;
  }
  const int64_t band_top = static_cast<int64_t>(y) + rec->descent - rec->line_height;
  const int64_t band_bottom = static_cast<int64_t>(y) + rec->descent;
  const uint16_t start = rec->sel_start.x;
  const int64_t xs = static_cast<int64_t>(x0) + start;

  // Line drawing leaves the fill pen and the normal colours in place.
  fill(rec, band_top, band_bottom, xs, rec->view.right);
  const uint16_t after = run(rec, comp, pe->len, start, x0, y, true);
  NuqDrawTools t{};
  nuqk_dwin_get_draw_ctools(rec->win, &t);
  NuqDrawTools u = t;
  u.brush_color = rec->text_color;
  nuqk_dwin_set_draw_ctools(rec->win, &u);
  // The underline is the cell's bottom row, below the glyphs' boxes (the
  // baseline's row in a font without a descent).  It stays inside the band,
  // which every redraw of the line clears: a row below it would outlive the
  // composition.
  const int64_t under = band_bottom - 1;
  if (under >= band_top) fill(rec, under, under + 1, xs, static_cast<int64_t>(x0) + after);
  nuqk_dwin_set_draw_ctools(rec->win, &t);
  run(rec, text + from, n - from, after, x0, y, true);
  nuqv_gmem_unlock(pe->block);
}

int32_t vtxv_preedit_caret_dx(TXRecord* rec) {
  if (!shows_in(rec)) return 0;
  const Preedit* pe = current();
  const char* comp = static_cast<const char*>(nuqv_gmem_lock(pe->block));
  if (comp == nullptr) return 0;
  const uint16_t start = rec->sel_start.x;
  const uint16_t at = run(rec, comp, pe->caret, start, 0, 0, false);
  nuqv_gmem_unlock(pe->block);
  return static_cast<int32_t>(at) - start;
}

void vtxv_preedit_draw_empty(TXRecord* rec) {
  if (rec->num_pars == 0 && shows_in(rec)) draw_empty_line(rec);
}

uint32_t vtxv_preedit_serial(TXRecord* rec) {
  return shows_in(rec) ? current()->serial : 0;
}

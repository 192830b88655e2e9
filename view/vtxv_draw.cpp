// Line drawing: the frame and background of an edit object, ranges of its
// lines, and the selection highlight drawn by swapping text and background
// colours.  Everything goes straight to the window through the drawing
// context, clipped to the text rectangle; lines are read through line access
// and measured with the tab-aware text width, so they land exactly where
// wrapping and position mapping put them.
#include <cassert>
#include <cstdint>

#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

static int32_t leading_of(const TXRecord* rec) {
  return static_cast<int32_t>(rec->line_height) - rec->ascent - rec->descent;
}

// Fills the rectangle from x1 to x2 and v1 to v2 with the current brush.
static void fill_span(TXRecord* rec, int64_t v1, int64_t v2, int64_t x1, int64_t x2) {
  NuqRect r{tx_clamp16(v1), tx_clamp16(x1), tx_clamp16(v2), tx_clamp16(x2)};
  if (r.top >= r.bottom || r.left >= r.right) return;
  nuqk_dwin_draw_rect(rec->win, &r);
}

// Pen with pattern 1: every rectangle drawn from now on is a plain fill.
static void set_fill_pen(TXRecord* rec) {
  NuqDrawTools t{};
  nuqk_dwin_get_draw_ctools(rec->win, &t);
  NuqPen pen{t.pen_width, 1, t.pen_style, t.pen_color};
  nuqk_dwin_set_cpen(rec->win, &pen);
}

// The frame pen the drawing context applies: the application's default pen
// in the object's frame colour.  Set explicitly, because an earlier line
// drawing of the same operation may have left pattern 1 in the window.
static void set_frame_pen(TXRecord* rec) {
  NuqDrawTools def{};
  nuqv_app_get_default_ctools(&def);
  NuqPen pen{def.pen_width, def.pen_pattern, def.pen_style, rec->frame_color};
  nuqk_dwin_set_cpen(rec->win, &pen);
}

// Sets the text and brush colours for normal (hl = false) or highlighted text.
static void set_run_colors(TXRecord* rec, bool hl) {
  NuqDrawTools t{};
  nuqk_dwin_get_draw_ctools(rec->win, &t);
  t.fore_color = hl ? rec->back_color : rec->text_color;
  t.back_color = hl ? rec->text_color : rec->back_color;
  t.brush_color = t.back_color;
  nuqk_dwin_set_draw_ctools(rec->win, &t);
}

int32_t vtxv_line_distance(TXRecord* rec, uint16_t p1, uint32_t l1, uint16_t p2, uint32_t l2) {
  if (p1 > p2) return tx_clamp32(-static_cast<int64_t>(vtxv_line_distance(rec, p2, l2, p1, l1)));
  int64_t d = static_cast<int64_t>(l2) - static_cast<int64_t>(l1);
  uint32_t end = p2 < rec->num_pars ? p2 : rec->num_pars;
  for (uint32_t p = p1; p < end; ++p) d += tx_par_lines(rec, p);
  return tx_clamp32(d);
}

int32_t vtxv_lines_from_top(TXRecord* rec, uint16_t par, uint32_t line) {
  return vtxv_line_distance(rec, rec->top_par, rec->top_line, par, line);
}

int32_t vtxv_line_y(TXRecord* rec, uint16_t par, uint32_t line) {
  int64_t d = vtxv_lines_from_top(rec, par, line);
  return tx_clamp32(static_cast<int64_t>(rec->view.top) + rec->ascent +
                    static_cast<int64_t>(rec->line_height) * d);
}

int32_t vtxv_line_x(TXRecord* rec, int32_t off) {
  if (off == 0x7FFFFFFF) return rec->view.right;
  return tx_clamp32(static_cast<int64_t>(rec->view.left) + off - rec->h_origin);
}

void vtxv_order_positions(TXPosition** p, TXPosition** q) {
  if (vtxm_compare_positions(*p, *q) > 0) {
    TXPosition* t = *p;
    *p = *q;
    *q = t;
  }
}

void vtxv_draw_all(TXRecord* rec, uint16_t update_only) {
  if (rec->state & TXS_SUSPENDED) return;
  vtxv_begin_drawing(rec);
  NuqRect rect = rec->rect;
  NuqRect clip = rect;
  if (rec->attrs & TXA_FRAME) {
    // One pixel of clip beyond the frame rectangle, so the outline is not cut.
    clip = NuqRect{tx_clamp16(rect.top - 1), tx_clamp16(rect.left - 1), tx_clamp16(rect.bottom + 1),
                   tx_clamp16(rect.right + 1)};
    set_frame_pen(rec);
  } else {
    set_fill_pen(rec);
  }
  nuqk_dwin_set_clip(rec->win, &clip);
  nuqk_dwin_draw_rect(rec->win, &rect);
  nuqk_dwin_set_clip(rec->win, &rec->view);
  vtxv_draw_range(rec, 0, 0, 0xFFFF, 0xFFFFFFFFu, update_only);
  vtxv_preedit_draw_empty(rec);
}

void vtxv_draw_range(TXRecord* rec, uint16_t par_from, uint32_t line_from, uint16_t par_to,
                     uint32_t line_to, uint16_t update_only) {
  if (rec->num_pars == 0 || rec->pars == nullptr) return;
  // Nothing above the top line is drawn.  A range that starts in an earlier
  // paragraph starts at the top line itself: its line number belongs to that
  // earlier paragraph and says nothing about lines of the top one.
  if (par_from < rec->top_par) {
    par_from = rec->top_par;
    line_from = rec->top_line;
  } else if (par_from == rec->top_par && line_from < rec->top_line) {
    line_from = rec->top_line;
  }
  uint16_t last_par = static_cast<uint16_t>(rec->num_pars - 1);
  if (par_from > last_par) par_from = last_par;
  if (par_to > last_par) par_to = last_par;
  if (par_from > par_to) return;  // the whole range lies above the top line
  uint32_t n_to = vtxm_num_par_lines(rec, par_to);
  uint32_t last_to = n_to > 0 ? n_to - 1 : 0;
  if (line_to > last_to) line_to = last_to;

  if (par_from == par_to) {
    vtxv_draw_par_lines(rec, par_from, line_from, line_to, update_only);
    return;
  }
  if (!vtxv_draw_par_lines(rec, par_from, line_from, 0xFFFFFFFFu, update_only)) return;
  for (uint32_t p = par_from + 1u; p < par_to; ++p)
    if (!vtxv_draw_par_lines(rec, static_cast<uint16_t>(p), 0, 0xFFFFFFFFu, update_only)) return;
  vtxv_draw_par_lines(rec, par_to, 0, line_to, update_only);
}

// ---- Batched redraws --------------------------------------------------------
//
// An edit of a paragraph asks for the lines its re-break changed and then for
// the edited lines; a line in both would be painted twice within one
// keystroke.  Inside a batch the requests for one record are gathered as
// disjoint ranges of one paragraph and drawn once when the batch ends, each
// line at most once and from the layout as it then is.  Anything that moves
// pixels (a scroll) first draws what is gathered, so the order of pixel moves
// and paints stays as without the batch.
namespace {
constexpr int kBatchRanges = 4;
struct RedrawBatch {
  int32_t depth;
  TXRecord* rec;
  uint16_t par;
  int n;
  uint32_t from[kBatchRanges], to[kBatchRanges];
};
RedrawBatch g_batch;

// The change an insertion noted (vtxv_note_change), and the line it marks
// once its redraw is asked for: that line may be drawn from a byte on while
// the redraw asked for it runs (drawing_marked), and only then.  Any other
// redraw asked of the record meanwhile takes the mark back, so that a line
// something else changed is drawn whole.
struct ChangeNote {
  const TXRecord* rec;
  uint16_t par;
  uint32_t byte;
  uint32_t gen;
};
struct LineMark {
  const TXRecord* rec;
  uint16_t par;
  uint32_t line;
  uint32_t from;  // bytes of the line before the first changed one
  uint32_t gen;
};
ChangeNote g_note{nullptr, 0, 0, 0};
LineMark g_mark{nullptr, 0, 0, 0, 0};
bool g_drawing_marked = false;
}  // namespace

static void draw_lines(TXRecord* rec, uint16_t par, uint32_t from, uint32_t to) {
  if (rec->state & TXS_SUSPENDED) return;
  vtxv_draw_range(rec, par, from, par, to, 0);
}

void vtxv_flush_redraws() {
  int n = g_batch.n;
  g_batch.n = 0;
  g_drawing_marked = g_mark.rec != nullptr;
  for (int i = 0; i < n; ++i) draw_lines(g_batch.rec, g_batch.par, g_batch.from[i], g_batch.to[i]);
  g_drawing_marked = false;
  g_mark.rec = nullptr;
}

void vtxv_begin_redraw_batch(TXRecord* rec) {
  if (g_batch.depth > 0 && g_batch.rec != rec) {
    g_batch.depth += 1;  // another record's edit inside: its redraws are drawn at once
    return;
  }
  if (g_batch.depth == 0) {
    g_batch.rec = rec;
    g_batch.n = 0;
  }
  g_batch.depth += 1;
}

void vtxv_end_redraw_batch() {
  if (g_batch.depth == 0) return;
  if (--g_batch.depth == 0) {
    vtxv_flush_redraws();
    g_batch.rec = nullptr;
  }
}

// Adds [from, to] of paragraph par to the batch, joined with the ranges it
// overlaps or touches.
static void gather(uint16_t par, uint32_t from, uint32_t to) {
  if (g_batch.n > 0 && g_batch.par != par) vtxv_flush_redraws();
  g_batch.par = par;
  int k = 0;
  for (int i = 0; i < g_batch.n; ++i) {
    uint32_t f = g_batch.from[i], t = g_batch.to[i];
    bool touches = f <= to + 1 && from <= t + 1;
    if (touches) {
      if (f < from) from = f;
      if (t > to) to = t;
    } else {
      g_batch.from[k] = f;
      g_batch.to[k] = t;
      ++k;
    }
  }
  g_batch.n = k;
  if (g_batch.n == kBatchRanges) vtxv_flush_redraws();
  g_batch.from[g_batch.n] = from;
  g_batch.to[g_batch.n] = to;
  g_batch.n += 1;
}

// Redraws as vtxv_redraw_lines; the mark stays for these lines (keep) or
// is taken back.
static void redraw_lines(TXRecord* rec, uint16_t par, uint32_t line_from, uint32_t line_to,
                         bool keep) {
  if (!keep && g_mark.rec == rec) g_mark.rec = nullptr;
  if (rec->state & TXS_SUSPENDED) {
    if (keep) g_mark.rec = nullptr;
    return;
  }
  if (g_batch.depth > 0 && g_batch.rec == rec && line_from <= line_to) {
    gather(par, line_from, line_to);
    return;
  }
  g_drawing_marked = keep;
  vtxv_draw_range(rec, par, line_from, par, line_to, 0);
  g_drawing_marked = false;
  if (keep) g_mark.rec = nullptr;
}

void vtxv_redraw_lines(TXRecord* rec, uint16_t par, uint32_t line_from, uint32_t line_to) {
  redraw_lines(rec, par, line_from, line_to, false);
}

void vtxv_note_change(TXRecord* rec, uint16_t par, uint32_t byte) {
  g_note = ChangeNote{rec, par, byte, rec->text_gen};
}

void vtxv_redraw_changed_line(TXRecord* rec, uint16_t par, uint32_t line, uint32_t line_start) {
  const ChangeNote note = g_note;
  g_note.rec = nullptr;
  bool mark =
      note.rec == rec && note.par == par && note.gen == rec->text_gen && note.byte >= line_start;
  uint32_t from = note.byte - line_start;
  // A line already gathered for another reason is drawn whole; one gathered
  // under the mark for this text is drawn from the earlier of the two bytes.
  const bool marked =
      g_mark.rec == rec && g_mark.par == par && g_mark.line == line && g_mark.gen == rec->text_gen;
  if (marked && g_mark.from < from) from = g_mark.from;
  if (mark && !marked && g_batch.depth > 0 && g_batch.rec == rec && g_batch.par == par) {
    for (int i = 0; i < g_batch.n && mark; ++i)
      mark = !(g_batch.from[i] <= line && line <= g_batch.to[i]);
  }
  if (!mark) {
    redraw_lines(rec, par, line, line, false);
    return;
  }
  g_mark = LineMark{rec, par, line, from, rec->text_gen};
  redraw_lines(rec, par, line, line, true);
}

// Where drawing line `line` of paragraph `par` (its len bytes at text) may
// begin, in bytes: 0 for the whole line.  Only for the line the mark is on,
// unchanged since, with no highlight, while its redraw runs, and only where
// that leaves the screen as a full repaint does: every byte of the line is
// printable ASCII (no tab, no character that shaping or a fallback face
// draws: each is drawn alone at its advance, so the widths add up), and the
// drawing starts at a space before the first changed byte, which has no
// ink and over whose cell no glyph reaches: what lies left of it stays.
static int32_t marked_start(const TXRecord* rec, uint16_t par, uint32_t line, const char* text,
                            int32_t len) {
  if (!g_drawing_marked || g_mark.rec != rec || g_mark.par != par || g_mark.line != line ||
      g_mark.gen != rec->text_gen || len <= 0 ||
      vtxm_compare_positions(&rec->hl_start, &rec->hl_end) != 0)
    return 0;
  for (int32_t k = 0; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c < 0x20 || c > 0x7E) return 0;
  }
  int32_t from = g_mark.from < static_cast<uint32_t>(len) ? static_cast<int32_t>(g_mark.from) : len;
  while (from > 0 && text[from - 1] != ' ') --from;
  return from > 0 ? from - 1 : 0;
}

// vtxv_line_y of (par, line) where only its place against +-10000 pixels
// matters beyond that band: the walk over the paragraphs between the top line
// and par stops once the distance puts the line past the band, so a line far
// from the view costs what the band holds, not what lies between.  Inside
// the band the value is exact.
static int32_t line_y_near_view(TXRecord* rec, uint16_t par, uint32_t line) {
  const int64_t lh = rec->line_height;
  if (lh <= 0) return vtxv_line_y(rec, par, line);
  const int64_t y0 = static_cast<int64_t>(rec->view.top) + rec->ascent;
  int64_t d;
  if (par >= rec->top_par) {
    // Lines past this many from the top lie at y >= 10000.
    const int64_t enough = (10000 - y0 + lh - 1) / lh + 1;
    d = static_cast<int64_t>(line) - rec->top_line;
    const uint32_t end = par < rec->num_pars ? par : rec->num_pars;
    for (uint32_t p = rec->top_par; p < end && d < enough; ++p) d += tx_par_lines(rec, p);
  } else {
    // Lines this many or more above the top lie at y <= -10000.
    const int64_t enough = (10000 + y0 + lh - 1) / lh + 1;
    int64_t up = static_cast<int64_t>(rec->top_line) - line;
    const uint32_t end = rec->top_par < rec->num_pars ? rec->top_par : rec->num_pars;
    for (uint32_t p = par; p < end && up < enough; ++p) up += tx_par_lines(rec, p);
    d = -up;
  }
  return tx_clamp32(y0 + lh * tx_clamp32(d));
}

uint16_t vtxv_draw_par_lines(TXRecord* rec, uint16_t par, uint32_t line_from, uint32_t line_to,
                             uint16_t update_only) {
  vtxv_begin_drawing(rec);
  set_fill_pen(rec);
  uint32_t count = vtxm_num_par_lines(rec, par);
  uint32_t last = count > 0 ? count - 1 : 0;
  if (line_to < last) last = line_to;

  int32_t y = line_y_near_view(rec, par, line_from);
  // Coordinates stay within 16 bits only for paragraphs that start within
  // +-10000 pixels.  One that starts 10000 or more below cannot show any line
  // and neither can any later paragraph, so the walk stops there.
  if (y >= 10000) return 0;
  if (y <= -10000) return 1;

  const int32_t lh = rec->line_height;
  const int32_t x0 = vtxv_line_x(rec, 0);
  // An empty text rectangle shows no line at all.
  if (rec->view.left >= rec->view.right || rec->view.top >= rec->view.bottom) return 0;
  for (uint32_t line = line_from; line <= last; ++line, y += lh) {
    if (y < rec->view.top) continue;
    const int64_t band_top = static_cast<int64_t>(y) + rec->descent - lh;
    // Only lines whose band meets the text rectangle are drawn; the first
    // band that starts at or below its bottom ends the walk, as every later
    // band lies wholly below too.
    if (band_top >= rec->view.bottom) return 0;
    NuqRect band{tx_clamp16(band_top), rec->view.left,
                 tx_clamp16(static_cast<int64_t>(y) + rec->descent), rec->view.right};
    if (!update_only || nuqk_dwin_is_update_needed(rec->win, &band))
      vtxv_draw_line(rec, par, line, x0, y);
    if (y > rec->view.bottom) return 0;
  }
  return 1;
}

// A highlight end whose column runs past its line (word selection makes
// such ends) stands for a boundary in a later line of the paragraph; for
// drawing it is moved to the line that really holds that boundary, so the
// line with the selected word is the one highlighted.  Ends of lines stay
// where they are: (line, n) and (line + 1, 0) draw differently.
static void place_on_its_line(TXRecord* rec, TXPosition* pos) {
  if (pos->par >= rec->num_pars) return;
  uint32_t count = tx_par_lines(rec, pos->par);
  while (pos->line + 1u < count) {
    uint16_t n = vtxm_num_line_chars(rec, pos->par, pos->line);
    if (pos->col <= n) return;
    pos->col = static_cast<uint16_t>(pos->col - n);
    pos->line = static_cast<uint16_t>(pos->line + 1);
  }
}

// ---- Drawing one line ---------------------------------------------------------
//
// A line is drawn left to right in runs: text runs (characters other than
// tab up to the end or a highlight boundary) drawn as glyphs, tab runs
// filled over the whole band, each run in the colours of its side of the
// highlight.  Drawing stops at the view's right edge; what the text leaves of
// the band up to it is filled.

// One line being drawn: its text, where the highlight falls in it, and the
// pen (character i at byte b, pixel offset off from x0, at cur_x).
struct LineDraw {
  TXRecord* rec;
  const char* text;
  int32_t len, n;  // bytes and characters
  int32_t x0, y;
  // The line's share of the highlight, as columns where it begins and ends;
  // -1 for a boundary that does not fall inside the line; hl while the pen
  // is inside it.
  bool hl;
  int32_t begin_col, end_col;
  int32_t leading;
  int64_t band_top, band_bottom;
  int64_t cur_x;
  uint16_t off;
  int32_t i, b;
};

// Sets the highlight's share of line `ln` of paragraph `par` in d.
static void line_highlight(LineDraw* d, uint16_t par, uint16_t ln) {
  TXRecord* rec = d->rec;
  d->hl = false;
  d->begin_col = d->end_col = -1;
  const TXPosition S{par, ln, 0, 0};
  const TXPosition E{par, ln, static_cast<uint16_t>(d->n), 0};
  if (vtxm_compare_positions(&rec->hl_start, &rec->hl_end) != 0 &&
      vtxm_compare_positions(&rec->hl_start, &E) < 0 &&
      vtxm_compare_positions(&rec->hl_end, &S) > 0) {
    if (vtxm_compare_positions(&rec->hl_start, &S) > 0)
      d->begin_col = rec->hl_start.col;
    else
      d->hl = true;
    d->end_col = vtxm_compare_positions(&rec->hl_end, &E) <= 0 ? rec->hl_end.col : d->n + 1;
  }
}

// Byte length of the character at byte `at`, never past the line's end.
static int32_t char_bytes(const LineDraw& d, int32_t at) {
  const int32_t k = static_cast<int32_t>(vtxm_char_bytes(d.text + at));
  return at + k > d.len ? d.len - at : k;
}

// Draws the text run from the pen up to character `limit` or the next tab.
static void draw_text_run(LineDraw* d, int32_t limit) {
  const int32_t i0 = d->i, b0 = d->b;
  while (d->i < limit && d->b < d->len && d->text[d->b] != '\t') {
    d->b += char_bytes(*d, d->b);
    ++d->i;
  }
  if (d->i == i0) return;
  TXRecord* rec = d->rec;
  d->off = vtxm_text_width(rec, d->text + b0, d->i - i0, d->off);
  const int64_t new_x = static_cast<int64_t>(d->x0) + d->off;
  if (new_x > rec->view.left) {
    if (d->leading != 0) fill_span(rec, d->band_top, d->band_top + d->leading, d->cur_x, new_x);
    nuqk_dwin_draw_text(rec->win, tx_clamp32(d->cur_x), d->y, d->text + b0, d->i - i0);
  }
  d->cur_x = new_x;
}

// Fills the tab run from the pen up to character `limit` over the band.
static void draw_tab_run(LineDraw* d, int32_t limit) {
  const int32_t i0 = d->i, b0 = d->b;
  while (d->i < limit && d->b < d->len && d->text[d->b] == '\t') {
    ++d->b;
    ++d->i;
  }
  if (d->i == i0) return;
  TXRecord* rec = d->rec;
  d->off = vtxm_text_width(rec, d->text + b0, d->i - i0, d->off);
  const int64_t new_x = static_cast<int64_t>(d->x0) + d->off;
  if (new_x > rec->view.left) fill_span(rec, d->band_top, d->band_bottom, d->cur_x, new_x);
  d->cur_x = new_x;
}

// Crosses a highlight boundary at the pen; true when it did (the colours
// change).
static bool cross_boundary(LineDraw* d) {
  if (!d->hl && d->begin_col >= 0 && d->i == d->begin_col) {
    d->hl = true;
    d->begin_col = -1;
    return true;
  }
  if (d->hl && d->i == d->end_col) {
    d->hl = false;
    return true;
  }
  return false;
}

// Draws the runs from the pen to the view's right edge or the line's end.
static void draw_runs(LineDraw* d) {
  TXRecord* rec = d->rec;
  const int32_t right = rec->view.right;
  bool colors_ok = false;
  while (d->cur_x < right) {
    if (!colors_ok) {
      set_run_colors(rec, d->hl);
      colors_ok = true;
    }
    const int32_t stop = d->hl ? d->end_col : (d->begin_col >= 0 ? d->begin_col : d->n);
    const int32_t limit = stop < d->n ? stop : d->n;
    draw_text_run(d, limit);
    draw_tab_run(d, limit);
    if (cross_boundary(d)) {
      colors_ok = false;
      continue;
    }
    // i stops short of n only with the byte count exhausted first (a line
    // cut inside a character): treat the line as done either way.
    if (d->i >= d->n || d->b >= d->len) {
      if (d->cur_x < right) fill_span(rec, d->band_top, d->band_bottom, d->cur_x, right);
      break;
    }
  }
}

void vtxv_draw_line(TXRecord* rec, uint16_t par, uint32_t line, int32_t x0, int32_t y) {
  if (line > 0xFFFFu) return;
  const uint16_t ln = static_cast<uint16_t>(line);
  vtxm_get_line(rec, par, kLineOpen, 0, nullptr);
  int32_t len = 0;
  const char* text = vtxm_get_line(rec, par, kLineGet, ln, &len);
  if (text == nullptr || len < 0) {
    vtxm_get_line(rec, par, kLineClose, 0, nullptr);
    return;
  }
  LineDraw d{};
  d.rec = rec;
  d.text = text;
  d.len = len;
  d.n = nuqv_str_get_n_char_count(text, len, nullptr);
  d.x0 = x0;
  d.y = y;
  line_highlight(&d, par, ln);
  d.leading = leading_of(rec);
  d.band_top = static_cast<int64_t>(y) + rec->descent - rec->line_height;
  d.band_bottom = static_cast<int64_t>(y) + rec->descent;
  d.cur_x = x0;
  // A line changed only from a byte on is drawn from a space before it: the
  // characters before that space are measured, not drawn.  Such a line is
  // ASCII, so its characters are its bytes.
  const int32_t skip = marked_start(rec, par, line, text, len);
  if (skip > 0) {
    d.off = vtxm_text_width(rec, text, skip, 0);
    d.cur_x = static_cast<int64_t>(x0) + d.off;
    d.i = d.b = skip;
  }
  draw_runs(&d);
  vtxv_draw_preedit(rec, par, ln, text, len, x0, y);
  vtxm_get_line(rec, par, kLineClose, 0, nullptr);
}

// Redraws the whole lines from a's line to b's line.
static void redraw_span(TXRecord* rec, const TXPosition& a, const TXPosition& b) {
  vtxv_draw_range(rec, a.par, a.line, b.par, b.line, 0);
}

static const TXPosition& earlier(const TXPosition& a, const TXPosition& b) {
  return vtxm_compare_positions(&a, &b) <= 0 ? a : b;
}
static const TXPosition& later(const TXPosition& a, const TXPosition& b) {
  return vtxm_compare_positions(&a, &b) <= 0 ? b : a;
}

void vtxv_update_highlight(TXRecord* rec, uint16_t show) {
  if (rec->num_pars == 0) return;
  const TXPosition old_s = rec->hl_start, old_e = rec->hl_end;
  TXPosition ns, ne;
  if (show) {
    ns = rec->sel_start;
    ne = rec->sel_end;
    place_on_its_line(rec, &ns);
    place_on_its_line(rec, &ne);
    TXPosition* a = &ns;
    TXPosition* b = &ne;
    vtxv_order_positions(&a, &b);
    TXPosition lo = *a, hi = *b;
    ns = lo;
    ne = hi;
  } else {
    ns = TXPosition{0, 0, 0, old_s.x};
    ne = TXPosition{0, 0, 0, old_e.x};
  }
  if ((rec->state & TXS_HL_DEFERRED) != 0 && show && vtxm_compare_positions(&ns, &ne) != 0) {
    vtxc_update_edit_menu(rec->win, rec, kMenuSkipPaste);  // the highlight waits; the menu does not
    return;
  }
  rec->hl_start = ns;
  rec->hl_end = ne;
  assert(vtxm_compare_positions(&rec->hl_start, &rec->hl_end) <= 0);

  const bool new_empty = vtxm_compare_positions(&ns, &ne) == 0;
  const bool old_empty = vtxm_compare_positions(&old_s, &old_e) == 0;
  if (vtxm_compare_positions(&old_s, &ne) > 0 || vtxm_compare_positions(&ns, &old_e) > 0) {
    if (!new_empty) redraw_span(rec, ns, ne);
    if (!old_empty) redraw_span(rec, old_s, old_e);
  } else {
    if (vtxm_compare_positions(&old_s, &ns) != 0)
      redraw_span(rec, earlier(old_s, ns), later(old_s, ns));
    if (vtxm_compare_positions(&old_e, &ne) != 0)
      redraw_span(rec, earlier(old_e, ne), later(old_e, ne));
  }
  // The menu shows the state of the window's active object, which need not
  // be this one: an inactive object's change refreshes the active one's.
  vtxc_update_edit_menu(rec->win, vtxc_is_active(rec) ? rec : nullptr, kMenuSkipPaste);
}

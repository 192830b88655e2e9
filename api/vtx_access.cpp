// Accessibility exports: the text read and addressed by character offsets
// over the whole object (each paragraph break one "\n"), the caret and the
// selection as offsets, a character's rectangle and the character at a
// point, and the character, word, line and paragraph around an offset.
// Each export resolves the host's handle as the others do and locks the
// record through the object-layer frame (which reports an invalid handle);
// setting the selection goes through the same path as nuqv_tx_set_sel.
// Nothing here allocates.
#include "jolte458.h"
#include "vtx.h"
#include "vtx_handle.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxm_change.h"
#include "vtxn.h"
#include "vtxo.h"
#include "vtxo_frame.h"
#include "vtxv.h"

static_assert(TX_UNIT_CHAR == NUQV_TX_UNIT_CHAR && TX_UNIT_WORD == NUQV_TX_UNIT_WORD &&
                  TX_UNIT_LINE == NUQV_TX_UNIT_LINE && TX_UNIT_PAR == NUQV_TX_UNIT_PAR,
              "text units");

// A host's offset: every negative value stands for the end of the text, as
// does any value past it (the routines below clamp).
static uint32_t host_offset(int32_t off) {
  return off < 0 ? UINT32_MAX : static_cast<uint32_t>(off);
}

// Where the object's own window lies in the window its coordinates are given
// in: the edit window inside its parent in native-window mode, as for
// nuqv_tx_get_view; (0, 0) otherwise.
static void window_origin(uint32_t tx, int32_t* v, int32_t* h) {
  *v = *h = 0;
  if (!vtx_native_mode()) return;
  NuqWinRecord* w = nuqk_vobj_get_record(tx);
  NuqPoint origin = nuq_point(0, 0);
  nuqk_vobj_translate_points(tx, w != nullptr ? w->parent : 0, &origin, 1);
  *v = nuq_point_v(origin);
  *h = nuq_point_h(origin);
}

// The frame of the queries here: lock, read, unlock, end the drawing context
// that measuring may have opened; `fail` when the handle names no object.
template <typename T, typename Read>
static T query(uint32_t tx, T fail, Read read) {
  const int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return fail;
  T value = read(rec);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return value;
}

// Totals fit: at most 65535 paragraphs of under 32767 bytes and their breaks
// stay below 2^31, so a count is never mistaken for the failure value -1.
static int32_t as_count(uint32_t n) {
  return n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

int32_t nuqv_tx_get_char_count(uint32_t tx) {
  return query<int32_t>(tx, -1, [](TXRecord* rec) { return as_count(vtxm_total_chars(rec)); });
}

int32_t nuqv_tx_get_text_range(uint32_t tx, int32_t start, int32_t end, char* buf, int32_t size) {
  return query<int32_t>(tx, -1, [&](TXRecord* rec) {
    const uint32_t total = vtxm_total_chars(rec);
    uint32_t s = host_offset(start), e = host_offset(end);
    if (s > total) s = total;
    if (e > total) e = total;
    if (e < s) e = s;  // a reversed range is empty
    const uint32_t room = size > 0 ? static_cast<uint32_t>(size) : 0;
    return as_count(vtxm_text_range(rec, s, e, buf, room));
  });
}

int32_t nuqv_tx_get_caret_offset(uint32_t tx) {
  return query<int32_t>(
      tx, -1, [](TXRecord* rec) { return as_count(vtxm_offset_of_position(rec, &rec->sel_end)); });
}

uint16_t nuqv_tx_get_sel_offsets(uint32_t tx, int32_t* start, int32_t* end) {
  return query<uint16_t>(tx, 0, [&](TXRecord* rec) {
    const uint32_t a = vtxm_offset_of_position(rec, &rec->sel_start);
    const uint32_t b = vtxm_offset_of_position(rec, &rec->sel_end);
    if (start != nullptr) *start = as_count(a < b ? a : b);
    if (end != nullptr) *end = as_count(a < b ? b : a);
    return uint16_t{1};
  });
}

uint16_t nuqv_tx_set_sel_offsets(uint32_t tx, int32_t anchor, int32_t active) {
  const int32_t id = vtx_resolve(tx);
  TXPosition a{}, b{};
  const uint16_t ok = query<uint16_t>(tx, 0, [&](TXRecord* rec) {
    vtxm_position_of_offset(rec, host_offset(anchor), &a, nullptr);
    vtxm_position_of_offset(rec, host_offset(active), &b, nullptr);
    return uint16_t{1};
  });
  // Without paragraphs the selection stays at the start, which is where
  // every offset then lies.
  if (ok) vtxo_set_sel(id, a.par, a.line, a.col, b.par, b.line, b.col);
  return ok;
}

NuqRect* nuqv_tx_get_char_rect(uint32_t tx, int32_t off, NuqRect* rect) {
  if (rect == nullptr) return nullptr;  // nowhere to write: as get_rect, a failure
  const bool ok = query<bool>(tx, false, [&](TXRecord* rec) {
    TXPosition pos{};
    vtxm_position_of_offset(rec, host_offset(off), &pos, nullptr);
    const int64_t y = vtxv_line_y(rec, pos.par, pos.line);
    int32_t ov = 0, oh = 0;
    window_origin(tx, &ov, &oh);
    // The character's cell: the caret's height, from the boundary before it
    // to the one after (zero width at a line's end and the text's end).
    rect->top = tx_clamp16(y - rec->ascent + ov);
    rect->bottom = tx_clamp16(y + rec->descent + ov);
    rect->left = tx_clamp16(int64_t{vtxv_line_x(rec, pos.x)} + oh);
    rect->right = tx_clamp16(int64_t{vtxv_line_x(rec, vtxm_char_end_x(rec, &pos))} + oh);
    return true;
  });
  return ok ? rect : nullptr;
}

int32_t nuqv_tx_get_offset_at_point(uint32_t tx, int16_t v, int16_t h) {
  return query<int32_t>(tx, -1, [&](TXRecord* rec) {
    int32_t ov = 0, oh = 0;
    window_origin(tx, &ov, &oh);
    const int16_t lv = tx_clamp16(int32_t{v} - ov), lh = tx_clamp16(int32_t{h} - oh);
    const NuqPoint point = nuq_point(lv, lh);
    if (!nuqv_rect_has_point(&rec->view, point)) return int32_t{-1};
    if (rec->pars == nullptr || rec->num_pars == 0) return int32_t{0};
    // Below the last line lies the end of the text.
    const uint16_t last = static_cast<uint16_t>(rec->num_pars - 1);
    const int64_t row =
        rec->line_height > 0 ? (int32_t{lv} - rec->view.top) / int32_t{rec->line_height} : 0;
    if (row > vtxv_lines_from_top(rec, last, rec->pars[last].line_count - 1u))
      return as_count(vtxm_total_chars(rec));
    TXPosition pos{};
    vtxv_point_to_position(rec, point, &pos);  // the nearest character boundary
    // The character whose cell holds the point begins at that boundary, or
    // ends there when the boundary lies right of the point.  Right of a
    // wrapped line's end the point is on the line's last character.
    const int64_t x = int64_t{lh} - rec->view.left + rec->h_origin;
    const uint16_t n = vtxm_num_line_chars(rec, pos.par, pos.line);
    const bool wrapped = pos.line + 1u < rec->pars[pos.par].line_count;
    if (pos.col > 0 && (pos.x > x || (wrapped && pos.col >= n))) pos.col -= 1;
    return as_count(vtxm_offset_of_position(rec, &pos));
  });
}

uint16_t nuqv_tx_get_bounds(uint32_t tx, int32_t off, uint16_t unit, int32_t* start, int32_t* end) {
  return query<uint16_t>(tx, 0, [&](TXRecord* rec) {
    uint32_t s = 0, e = 0;
    if (!vtxm_bounds(rec, host_offset(off), unit, &s, &e)) {
      TX_REPORT(0, 2, TXE_RANGE, VTXO_MODULE);
      return uint16_t{0};
    }
    if (start != nullptr) *start = as_count(s);
    if (end != nullptr) *end = as_count(e);
    return uint16_t{1};
  });
}

uint16_t nuqv_tx_set_change_callback(uint32_t tx, nuqv_tx_change_callback callback) {
  const int32_t id = vtx_resolve(tx);
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  const uint16_t ok = vtxm_set_change_callback(id, rec, callback);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return ok;
}

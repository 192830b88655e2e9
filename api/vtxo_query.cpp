// Object-layer queries: the routines behind the exports that read an edit
// object, and the walks that look for objects.  Each locks the record, reads,
// unlocks, and ends the drawing context where reading may have measured.
#include "vtx.h"
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxm.h"
#include "vtxo.h"
#include "vtxo_frame.h"
#include "vtxv.h"

// The frame of the plain field queries: lock, read, unlock, with the object
// layer's reports; `fail` when the id does not lock.
template <typename T, typename Read>
static T read_field(int32_t id, T fail, Read read) {
  return vtxc_read_record(id, fail, VTXO_MODULE, __LINE__, read);
}

uint32_t vtxo_get_attr(int32_t id) {
  return read_field<uint32_t>(id, 0, [](const TXRecord& r) { return r.attrs; });
}

int32_t vtxo_get_cid(int32_t id) {
  TXRecord* rec = vtxc_lock_record(id);  // neither a failed lock nor unlock is reported here
  if (rec == nullptr) return 0;
  int32_t cid = rec->cid;
  vtxc_unlock_record(id);
  return cid;
}

int32_t vtxo_get_data(int32_t id) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return -1;
  int32_t data = rec->data;
  vtxc_unlock_record(id);  // a failed unlock is not reported here
  return data;
}

uint32_t vtxo_get_font(int32_t id) {
  return read_field<uint32_t>(id, 0, [](const TXRecord& r) {
    uint32_t font = nuqv_font_create();
    if (font != 0)
      nuqv_font_copy(font, r.font, NUQ_FONT_ALL);  // the record's own is never handed out
    return font;
  });
}

int32_t vtxo_get_limit(int32_t id) {
  return read_field<int32_t>(id, -1, [](const TXRecord& r) { return r.limit; });
}

int32_t vtxo_get_margin(int32_t id) {
  return read_field<int32_t>(id, -1, [](const TXRecord& r) { return r.margin; });
}

uint16_t vtxo_get_num_lines(int32_t id) {
  return read_field<uint16_t>(id, 0, [](const TXRecord& r) { return r.num_lines; });
}

uint16_t vtxo_get_num_pars(int32_t id) {
  return read_field<uint16_t>(id, 0, [](const TXRecord& r) { return r.num_pars; });
}

uint16_t vtxo_get_tabstop(int32_t id) {
  return read_field<uint16_t>(id, 0, [](const TXRecord& r) { return r.tabstop; });
}

uint32_t vtxo_get_win(int32_t id) {
  return read_field<uint32_t>(id, 0, [](const TXRecord& r) { return r.win; });
}

// A null rectangle pointer gives 0 like a failed lock: there is nowhere to
// copy to.
NuqRect* vtxo_get_rect(int32_t id, NuqRect* rect) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return nullptr;
  if (rect != nullptr) *rect = rec->rect;
  FRAME_UNLOCK(id);
  return rect;
}

NuqRect* vtxo_get_view(int32_t id, NuqRect* rect) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return nullptr;
  if (rect != nullptr) *rect = rec->view;
  FRAME_UNLOCK(id);
  return rect;
}

const char* vtxo_get_line(int32_t id, uint16_t par, int32_t op, uint16_t line, int32_t* len) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return nullptr;
  const char* text = vtxm_get_line(rec, par, op, line, len);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return text;
}

uint16_t vtxo_get_num_chars(int32_t id, uint16_t par, uint16_t line) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  uint16_t n = vtxm_num_line_chars(rec, par, line);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return n;
}

uint16_t vtxo_get_num_par_lines(int32_t id, uint16_t par) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  uint16_t n = vtxm_num_par_lines(rec, par);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
  return n;
}

void vtxo_get_origin(int32_t id, uint16_t* par, uint16_t* line, uint16_t* top, uint16_t* h) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return;
  if (par != nullptr) *par = rec->top_par;
  if (line != nullptr) *line = rec->top_line;
  if (h != nullptr) *h = rec->h_origin;
  if (top != nullptr) *top = vtxv_top_index(rec);
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
}

// Out-pointers that are null are skipped rather than written through.
void vtxo_get_sel(int32_t id, uint16_t* p1, uint16_t* l1, uint16_t* c1, uint16_t* p2, uint16_t* l2,
                  uint16_t* c2) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return;
  TXPosition* a = &rec->sel_start;
  TXPosition* b = &rec->sel_end;
  vtxv_order_positions(&a, &b);
  if (p1 != nullptr) *p1 = a->par;
  if (l1 != nullptr) *l1 = a->line;
  if (c1 != nullptr) *c1 = a->col;
  if (p2 != nullptr) *p2 = b->par;
  if (l2 != nullptr) *l2 = b->line;
  if (c2 != nullptr) *c2 = b->col;
  FRAME_UNLOCK(id);
  vtxv_end_drawing();
}

int32_t vtxo_get_active() {
  uint32_t focus = nuqk_scr_get_focus_vobj();
  if (focus == 0) return 0;
  return vtxc_find_active(focus);
}

// The first id from `start` on whose entry is live and, unless `any`, of
// window `win`; 0 when there is none.  The table is opened once for the walk,
// so finding an object does not lock every record before it.
static int32_t next_candidate(int64_t start, uint32_t win, bool any) {
  TXSlot* slots = vtxc_open_table();
  int32_t found = vtxc_scan_slots(
      slots, start, [&](const TXSlot& e) { return e.rec_block != 0 && (any || e.win == win); });
  vtxc_close_table();
  return found;
}

// The lowest id from `start` on (among the entries of `win` unless `any`)
// whose record locks and matches; free ids are passed over silently, and a
// failed unlock is not reported by the walks.
template <typename Match>
static int32_t find_object(int64_t start, uint32_t win, bool any, Match match) {
  int32_t found = 0;
  for (int32_t i = next_candidate(start, win, any); i != 0;
       i = next_candidate(int64_t{i} + 1, win, any)) {
    TXRecord* rec = vtxc_lock_record(i);
    if (rec == nullptr) continue;
    bool hit = match(*rec);
    vtxc_unlock_record(i);
    if (hit) {
      found = i;
      break;
    }
  }
  vtxv_end_drawing();
  return found;
}

int32_t vtxo_get_next_tx(int32_t id, uint32_t win) {
  // The walk starts past `id` counted in 64 bits: the largest id has no
  // successor, and id + 1 must not overflow finding that out.
  int64_t start = id < 1 ? 1 : int64_t{id} + 1;
  return find_object(start, win, win == 0,
                     [&](const TXRecord& r) { return win == 0 || r.win == win; });
}

int32_t vtxo_get_tx(uint32_t win, int32_t cid) {
  if (win == 0) TX_REPORT(0, 3, TXE_NO_WINDOW, VTXO_MODULE);
  return find_object(1, win, false,
                     [&](const TXRecord& r) { return r.win == win && r.cid == cid; });
}

uint16_t vtxo_is_valid(int32_t id) {
  uint16_t valid = id == 0 ? 0 : vtxc_is_valid(id);
  vtxv_end_drawing();
  return valid;
}

uint16_t vtxo_is_scroll_update() {
  return vtx_state()->scroll_update;
}

uint16_t vtxo_process_event(uint32_t win, void* event) {
  uint16_t consumed = event != nullptr ? vtxc_process_event(win, event) : 0;
  vtxv_end_drawing();
  return consumed;
}

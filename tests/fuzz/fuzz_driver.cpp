// Fuzz driver: turns an input into a sequence of operations on edit objects
// and checks the library after each one.
//
// Input format: a stream of operations, each an opcode byte followed by its
// arguments, read with the helpers of `In` (a missing byte reads as 0, so
// every input is valid).  The text model: for every live object a list of
// paragraph byte strings.  Text-changing operations whose effect is fully
// determined (the host calls, typed keys, Enter, Backspace, Delete, Cut,
// Paste, Clear) are applied to the model from the state read just before the
// call; every other operation must leave the text alone.  When an injected
// allocation failure fired, or a block-size limit was reported, the model
// takes the library's text as it is (the failure rows allow several
// outcomes) and the paragraphs whose line starts no longer follow greedy
// first fit are remembered as stale until they are laid out again.
#include "fuzz_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "fuzz_check.h"
#include "jolte458.h"
#include "nuqs.h"
#include "screen_check.h"
#include "sim_internal.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"

namespace {

// ---- Input -------------------------------------------------------------------

struct In {
  const uint8_t* p;
  size_t n, i = 0;
  bool done() const { return i >= n; }
  uint8_t u8() { return i < n ? p[i++] : 0; }
  // Multi-byte values are little-endian; each byte is read in its own
  // statement so that every compiler decodes an input the same way.
  uint16_t u16() {
    uint16_t lo = u8();
    uint16_t hi = u8();
    return static_cast<uint16_t>(lo | (hi << 8));
  }
  uint32_t u32() {
    uint32_t lo = u16();
    uint32_t hi = u16();
    return lo | (hi << 16);
  }
};

// ---- Model ---------------------------------------------------------------------

struct MPar {
  std::string text;
  bool stale = false;  // line starts may differ from greedy first fit
};
using MText = std::vector<MPar>;

size_t clen(const std::string& t, size_t i) {
  int32_t l = sim_char_len_n(t.data() + i, static_cast<int32_t>(t.size() - i));
  return l > 0 ? static_cast<size_t>(l) : 1;
}

size_t chars_of(const std::string& t) {
  size_t c = 0;
  for (size_t i = 0; i < t.size(); i += clen(t, i)) ++c;
  return c;
}

// Bytes of the first `n` characters of t.
size_t size_of_chars(const std::string& t, size_t n) {
  size_t i = 0;
  for (size_t c = 0; c < n && i < t.size(); ++c) i += clen(t, i);
  return i;
}

// The first character boundary at or after `off`.
size_t round_up(const std::string& t, size_t off) {
  size_t i = 0;
  while (i < t.size() && i < off) i += clen(t, i);
  return i;
}

// The last character boundary before `off` (off > 0).
size_t prev_boundary(const std::string& t, size_t off) {
  size_t i = 0, last = 0;
  while (i < off && i < t.size()) {
    last = i;
    i += clen(t, i);
  }
  return last;
}

// Characters a paragraph may still take under `limit`.
size_t room_of(const std::string& t, uint16_t limit) {
  if (limit == 0) return 0xFFFF;
  size_t c = chars_of(t);
  return c >= limit ? 0 : limit - c;
}

// Inserts `bytes` at `off` of paragraph `par`, cut to the room the limit
// leaves; gives the bytes inserted, or -1 when the paragraph was full.
long model_insert(MText& m, size_t par, size_t off, std::string bytes, uint16_t limit) {
  size_t room = room_of(m[par].text, limit);
  if (room == 0) return -1;
  if (room != 0xFFFF && chars_of(bytes) > room) bytes.resize(size_of_chars(bytes, room));
  m[par].text.insert(off, bytes);
  return static_cast<long>(bytes.size());
}

// Deletes from (pa, oa) to (pb, ob), joining the paragraphs.
void model_delete(MText& m, size_t pa, size_t oa, size_t pb, size_t ob) {
  if (pa == pb) {
    m[pa].text.erase(oa, ob - oa);
    return;
  }
  m[pa].text = m[pa].text.substr(0, oa) + m[pb].text.substr(ob);
  m.erase(m.begin() + static_cast<long>(pa) + 1, m.begin() + static_cast<long>(pb) + 1);
}

void model_split(MText& m, size_t par, size_t off) {
  MPar tail;
  tail.text = m[par].text.substr(off);
  m[par].text.resize(off);
  m.insert(m.begin() + static_cast<long>(par) + 1, tail);
}

// A place in the model: paragraph and byte offset.
struct Place {
  size_t par = 0, off = 0;
};

// The selection of a snapshot as ordered places, and whether it is non-empty
// as the library sees it (the ends differ in paragraph, line or column).
bool selection_places(const FuzzObject& o, Place* a, Place* b, bool* had_sel) {
  const TXPosition& s = o.rec.sel_start;
  const TXPosition& e = o.rec.sel_end;
  *had_sel = s.par != e.par || s.line != e.line || s.col != e.col;
  if (o.pars.empty()) {
    *a = *b = Place{};
    return true;
  }
  if (s.par >= o.pars.size() || e.par >= o.pars.size()) return false;
  int64_t os = fuzz_offset_of(o.pars[s.par], s), oe = fuzz_offset_of(o.pars[e.par], e);
  if (os < 0 || oe < 0) return false;
  Place ps{s.par, static_cast<size_t>(os)}, pe{e.par, static_cast<size_t>(oe)};
  bool s_first = ps.par < pe.par || (ps.par == pe.par && ps.off <= pe.off);
  *a = s_first ? ps : pe;
  *b = s_first ? pe : ps;
  return true;
}

std::string selection_text(const MText& m, Place a, Place b) {
  std::string out;
  for (size_t p = a.par; p <= b.par; ++p) {
    if (p != a.par) out += "\r\n";
    size_t from = p == a.par ? a.off : 0;
    size_t to = p == b.par ? b.off : m[p].text.size();
    out += m[p].text.substr(from, to - from);
  }
  return out;
}

MText text_of(const FuzzObject& o) {
  MText m;
  for (const FuzzPar& p : o.pars) m.push_back(MPar{p.text, false});
  return m;
}

// ---- Report codes ------------------------------------------------------------

enum : uint32_t {
  R_INTERNAL = 1,
  R_RANGE = 2,
  R_TOO_LARGE = 4,
  R_NOMEM = 8,
  R_NOWIN = 16,
  R_BAD_DESTROY = 32,
  R_FREE_FAILED = 64,
  R_HL_HIDDEN = 128,
};

uint32_t report_bit(int32_t code) {
  switch (code) {
    case TXE_INTERNAL:
      return R_INTERNAL;
    case TXE_RANGE:
      return R_RANGE;
    case TXE_TOO_LARGE:
      return R_TOO_LARGE;
    case TXE_NO_MEMORY:
      return R_NOMEM;
    case TXE_NO_WINDOW:
      return R_NOWIN;
    case TXE_BAD_DESTROY:
      return R_BAD_DESTROY;
    case TXE_FREE_FAILED:
      return R_FREE_FAILED;
    case TXE_HL_HIDDEN:
      return R_HL_HIDDEN;
    default:
      return 0x80000000u;  // never allowed (layout failure, hidden highlight, unknown)
  }
}

// ---- The run -------------------------------------------------------------------

// What a key or command may tell the parent (native-window mode).
enum NoteRule : uint8_t {
  NOTE_AUTO,  // one change notification when the text changed, at most one otherwise
  NOTE_NONE,  // nothing can have changed: no change notification
  NOTE_ANY,   // the implementation's choice: at most one
};

struct Expect {
  NoteRule note = NOTE_AUTO;
  bool known = false;  // the model predicts this object's text
  MText text;
  bool point = false;  // the selection must be empty at this place
  Place at;
  // Other outcomes the implementation may choose between (no point check).
  std::vector<MText> alts;
};

struct CallbackLog {
  std::string fault;
  int calls = 0;
};
CallbackLog g_cb;
bool g_native = false;

void cb_fault(const std::string& what) {
  if (g_cb.fault.empty()) g_cb.fault = what;
}

// The handle-table entry of `id` as it stands, locked or not.
TXSlot slot_of(int32_t id) {
  TXSlot out{};
  TXModuleState* s = vtx_state();
  if (s->slot_table == 0 || id < 1 || id > s->slot_count) return out;
  auto* t = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
  if (t != nullptr) {
    out = t[id];
    nuqv_gmem_unlock(s->slot_table);
  }
  return out;
}

// The host's handle of object `id`: the id itself in virtual-object mode,
// the edit window in native-window mode.
uint32_t handle_of_id(int32_t id) {
  return g_native ? slot_of(id).win : static_cast<uint32_t>(id);
}

// The object a host handle names, without calling into the library (an
// export would carry out waiting discards from inside a hook).
int32_t id_of_handle(uint32_t handle) {
  if (handle == 0) return 0;
  for (int32_t id : fuzz_live_ids()) {
    if (handle_of_id(id) == handle) return id;
  }
  return 0;
}

uint32_t parent_of_win(uint32_t w) {
  NuqWinRecord* r = w != 0 ? nuqk_vobj_get_record(w) : nullptr;
  return r != nullptr ? r->parent : 0;
}

// Whether window `w` is `ancestor` or lies inside it.
bool window_inside(uint32_t w, uint32_t ancestor) {
  for (int depth = 0; w != 0 && depth < 64; ++depth) {
    if (w == ancestor) return true;
    w = parent_of_win(w);
  }
  return false;
}

// ---- Control notifications (native-window mode) ----------------------------------

// A notification as the parent received it, with the focus at that moment.
struct Note {
  uint32_t parent;
  uint32_t win;
  uint16_t code;
  uint16_t value;
  uint32_t focus;
};
std::vector<Note> g_notes;
// The operation dispatches a focus event straight to a window, without
// moving the focus: the focus then says nothing about the notification.
bool g_raw_focus = false;
// The operation itself sends a raw event of the notification's type.
bool g_raw_note = false;

void record_note(uint32_t parent, const void* event) {
  if (g_raw_note) return;
  unsigned char raw[sizeof(NuqControlEvent)];
  std::memcpy(raw, event, sizeof raw);
  NuqControlEvent ev;
  std::memcpy(&ev, event, sizeof ev);
  Note n{parent, ev.win, ev.code, ev.value, nuqk_scr_get_focus_vobj()};
  g_notes.push_back(n);
  if (!g_native) {
    cb_fault("control notification in virtual-object mode");
    return;
  }
  for (size_t i : {6u, 7u, 20u, 21u, 22u, 23u}) {
    if (raw[i] != 0) cb_fault("control notification byte " + std::to_string(i) + " not 0");
  }
  int32_t id = id_of_handle(ev.win);
  if (id == 0) {
    cb_fault("control notification names window " + std::to_string(ev.win) +
             ", which holds no edit object");
    return;
  }
  if (ev.kind != 23) cb_fault("control notification kind " + std::to_string(ev.kind));
  if (parent_of_win(ev.win) != parent) cb_fault("control notification sent to another window");
  if (ev.cid != static_cast<uint16_t>(vtxo_get_cid(id)))
    cb_fault("control notification carries another control id");
  if (ev.code == 0) {
    if (ev.value != 0) cb_fault("change notification with value " + std::to_string(ev.value));
  } else if (ev.code == 1) {
    // The flag is passed on as the focus event gave it: a raw event may
    // carry any value.
    if (ev.value > 1 && !g_raw_focus)
      cb_fault("focus notification with value " + std::to_string(ev.value));
    // The focus moves first; then the window losing it, then the one
    // gaining it hear of it.
    if (!g_raw_focus && (ev.value == 1) != (n.focus == ev.win))
      cb_fault(std::string("focus notification ") + (ev.value ? "gained" : "lost") +
               " while the focus is " + (n.focus == ev.win ? "" : "not ") + "on the window");
  } else {
    cb_fault("control notification code " + std::to_string(ev.code));
  }
}

// ---- Host callbacks that act -----------------------------------------------------

// An armed act runs once, from the first hook of its kind that fires: the
// scroll callback, the parent's notification handler (native-window mode) or
// a host window's paint handler.  It calls back into the library while the
// library is in the middle of an operation.
enum ActHook : uint8_t { ACT_NONE, ACT_SCROLL, ACT_NOTE, ACT_PAINT };
enum ActWhat : uint8_t {
  ACT_QUERY,
  ACT_EDIT,
  ACT_DESTROY_OBJECT,
  ACT_DESTROY_WINDOW,
  ACT_DESTROY_PARENT
};
struct ActPlan {
  ActHook hook = ACT_NONE;
  ActWhat what = ACT_QUERY;
  bool busy = false;
  bool fired = false;         // during the current operation
  bool changed = false;       // it edited or destroyed something
  std::set<int32_t> must_go;  // objects the act destroyed, gone by the operation's end
};
ActPlan g_act;

// Objects drawn in `w` or inside it.
void must_go_inside(uint32_t w) {
  for (int32_t id : fuzz_live_ids()) {
    if (window_inside(slot_of(id).win, w)) g_act.must_go.insert(id);
  }
}

// First object whose host window is `win`.
uint32_t object_in(uint32_t win) {
  for (int32_t id : fuzz_live_ids()) {
    uint32_t sw = slot_of(id).win;
    if (g_native ? parent_of_win(sw) == win : sw == win) return handle_of_id(id);
  }
  return 0;
}

bool is_root(uint32_t w) {
  return w == static_cast<uint32_t>(nuqk_vobj_get_attr(0, 300)) ||
         w == static_cast<uint32_t>(nuqk_vobj_get_attr(0, 301));
}

// `handle`: the object the hook concerns (0: none); `win`: the window whose
// hook it is (0: none).
void run_act(ActHook hook, uint32_t handle, uint32_t win) {
  if (g_act.hook != hook || g_act.busy) return;
  g_act.hook = ACT_NONE;
  g_act.busy = true;
  g_act.fired = true;
  if (std::getenv("FUZZ_TRACE") != nullptr)
    std::fprintf(stderr, "    act %d from hook %d on handle %u window %u\n", g_act.what, hook,
                 handle, win);
  switch (g_act.what) {
    case ACT_QUERY:
      if (handle != 0) {
        uint16_t v[6];
        nuqv_tx_get_sel(handle, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        nuqv_tx_get_num_pars(handle);
        nuqv_tx_get_attr(handle);
        NuqRect r{};
        nuqv_tx_get_view(handle, &r);
      }
      break;
    case ACT_EDIT:
      if (handle != 0) {
        g_act.changed = true;
        nuqv_tx_add_par(handle, 0xFFFF, "act");
      }
      break;
    case ACT_DESTROY_OBJECT:
      if (handle != 0) {
        g_act.changed = true;
        // A virtual object whose record the interrupted call holds is not
        // freed (the destroy is refused); an edit window always goes.
        if (g_native) must_go_inside(handle);
        nuqv_tx_destroy(handle);
      }
      break;
    case ACT_DESTROY_WINDOW:
    case ACT_DESTROY_PARENT: {
      uint32_t w = win;
      if (handle != 0) {
        int32_t id = id_of_handle(handle);
        w = id != 0 ? slot_of(id).win : 0;  // virtual: the host window; native: the edit window
        if (g_native && g_act.what == ACT_DESTROY_PARENT) w = parent_of_win(w);
      }
      if (w != 0 && !is_root(w) && nuqk_vobj_get_record(w) != nullptr) {
        g_act.changed = true;
        must_go_inside(w);
        nuqk_vobj_destroy(w);
      }
      break;
    }
  }
  g_act.busy = false;
}

void scroll_callback(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin) {
  (void)top;
  (void)origin;
  ++g_cb.calls;
  TXModuleState* s = vtx_state();
  if (g_cb.fault.empty() && s->draw_win != 0) {
    g_cb.fault = "drawing context open during the scroll callback";
  }
  // The record is locked by the calling operation; a nested export must
  // still work and agree with the count just given.
  uint16_t n = nuqv_tx_get_num_lines(tx);
  if (g_cb.fault.empty() && count != 0xFFFF && n != count) {
    g_cb.fault = "scroll callback count " + std::to_string(count) + " but get_num_lines gives " +
                 std::to_string(n);
  }
  run_act(ACT_SCROLL, tx, 0);
}

// Class objects alive, not counting the ones the native binding keeps on the
// two roots of the window tree for the life of the process (they route menu
// commands and are made once).
int cxo_live_off_roots() {
  int n = nuqs_cxo_live();
  for (int32_t attr : {300, 301}) {
    uint32_t root = static_cast<uint32_t>(nuqk_vobj_get_attr(0, attr));
    for (int32_t i = 0; root != 0 && nuqv_win_get_cxo(root, "TXParentClassCXO", i) != 0; ++i) --n;
  }
  return n;
}

intptr_t virtual_host_handler(uint32_t win, void* event) {
  int32_t type = *static_cast<const int32_t*>(event);
  if (type == NUQ_EV_CONTROL) record_note(win, event);
  intptr_t r = nuqv_tx_process_event(win, event);
  if (type == NUQ_EV_PAINT) run_act(ACT_PAINT, object_in(win), win);
  return r;
}

intptr_t native_host_handler(uint32_t win, void* event) {
  int32_t type = *static_cast<const int32_t*>(event);
  if (type == NUQ_EV_CONTROL) {
    record_note(win, event);
    run_act(ACT_NOTE, static_cast<const NuqControlEvent*>(event)->win, win);
  } else if (type == NUQ_EV_PAINT) {
    run_act(ACT_PAINT, object_in(win), win);
  }
  return 0;
}

// Undo history in some runs (fuzz_set_undo): every object gets a history as
// soon as a step sees it alive, and at the end of the run each object's steps
// are undone and redone, all of them, with the invariants checked after each
// and the text required to come back to what it was.
int g_undo_mode = 2;
bool g_undo_run = false;
std::map<int32_t, uint32_t> g_undo_on;  // id -> record block of the object given a history

void undo_enable_new() {
  if (!g_undo_run) return;
  for (int32_t id : fuzz_live_ids()) {
    TXSlot* slots = vtxc_open_table();
    uint32_t rec_block = slots != nullptr ? slots[id].rec_block : 0;
    uint32_t win = slots != nullptr ? slots[id].win : 0;
    vtxc_close_table();
    auto it = g_undo_on.find(id);
    if (rec_block == 0 || (it != g_undo_on.end() && it->second == rec_block)) continue;
    g_undo_on[id] = rec_block;
    uint32_t h = g_native ? win : static_cast<uint32_t>(id);
    nuqv_tx_set_undo_limit(h, 256u << (id % 6));  // small bounds make old steps go
  }
}

std::string undo_replay_all() {
  if (!g_undo_run) return "";
  for (int32_t id : fuzz_live_ids()) {
    FuzzObject o = fuzz_read_object(id);
    uint32_t h = g_native ? o.win : static_cast<uint32_t>(id);
    nuqv_tx_set_limit(h, 0);  // a limit lowered since would refuse steps, as it should
    std::vector<std::string> before;
    for (const FuzzPar& p : o.pars) before.push_back(p.text);
    for (int redo = 0; redo < 2; ++redo) {
      for (int i = 0; i < 5000 && (redo ? nuqv_tx_redo(h) : nuqv_tx_undo(h)) == 1; ++i) {
        std::string e = fuzz_check_all(false);
        if (e.empty()) e = tx_screen_check_all();
        if (e.empty() && nuqs_error_count() != 0) e = "a report";
        if (e.empty()) e = g_cb.fault;
        if (!e.empty()) return std::string(redo ? "redo" : "undo") + " at the end: " + e;
      }
    }
    std::vector<std::string> after;
    for (const FuzzPar& p : fuzz_read_object(id).pars) after.push_back(p.text);
    if (after != before) return "undoing and redoing every step changed the text";
  }
  return "";
}

class Run {
 public:
  Run(const uint8_t* d, size_t n, bool native) : in_{d, n}, native_(native) {}
  std::string go();

 private:
  // Setup and teardown.
  uint32_t new_window();
  void teardown();

  // Argument generators.
  uint32_t pick_handle();
  uint32_t pick_win();
  uint32_t pick_font();
  NuqRect gen_rect();
  uint16_t gen_index();
  std::string gen_text(bool* null_text);
  uint16_t gen_char(uint16_t* shift, uint16_t* vk);

  // Handles and ids.
  int32_t id_of(uint32_t handle) const;
  uint32_t handle_of(int32_t id) const;

  // One operation.
  void begin_op();
  void step();
  void after(const char* name);
  void check_notes(const std::map<int32_t, MText>& before, bool unsure,
                   const std::function<void(const std::string&)>& fault);
  int fonts_held() const;

  // Predictions.
  void predict_key(int32_t id, uint16_t ch, uint16_t vk);
  void predict_cut_copy_paste(int32_t id, int tag);
  void stale_all(int32_t id);
  void fresh_all(int32_t id);

  In in_;
  bool native_;
  std::vector<uint32_t> wins_;
  std::vector<uint32_t> dead_wins_;
  std::vector<uint32_t> dead_handles_;
  uint32_t fonts_[3] = {0, 0, 0};
  std::map<int32_t, MText> model_;
  std::string fail_;
  size_t op_index_ = 0;
  int pending_fail_ = 0;
  int wins0_ = 0, cxos0_ = 0, fonts0_ = 0;

  // Per operation.
  uint32_t allowed_ = 0;
  bool armed_ = false;
  std::map<int32_t, Expect> expect_;
  std::set<int32_t> resync_;  // take the library's text without comparing
  bool resync_all_ = false;
  std::set<int32_t> gone_;      // objects this operation destroys
  bool expect_create_ = false;  // the operation may create one object
  MText create_text_;
  std::set<int32_t> relaid_;  // objects laid out again from scratch
  std::string expect_clip_;
  bool check_clip_ = false;
  std::string op_fault_;
  // Control notifications: the operation may send change notifications (a
  // key or command reached an edit window), and the focus notifications it
  // must send.
  bool key_op_ = false;
  enum { FOCUS_MOVE, FOCUS_EXACT, FOCUS_SKIP } focus_rule_ = FOCUS_MOVE;
  std::vector<std::pair<uint32_t, uint16_t>> expect_focus_;  // (window, gained)
  uint32_t focus0_ = 0;
  bool focus0_edit_ = false;  // the focus was on an edit window with an object
};

int32_t Run::id_of(uint32_t handle) const {
  if (handle == 0) return 0;
  if (!native_)
    return vtxc_is_valid(static_cast<int32_t>(handle)) ? static_cast<int32_t>(handle) : 0;
  return id_of_handle(handle);
}

uint32_t Run::handle_of(int32_t id) const {
  return handle_of_id(id);
}

uint32_t Run::new_window() {
  NuqRect r{10, 10, 250, 410};
  uint32_t w = nuqk_win_create(1, &r, "fuzz", 0, 0, 0, -1,
                               native_ ? native_host_handler : virtual_host_handler, 0);
  if (w != 0) wins_.push_back(w);
  return w;
}

uint32_t Run::pick_handle() {
  uint8_t b = in_.u8();
  std::vector<int32_t> ids = fuzz_live_ids();
  if (b < 0xC0) return ids.empty() ? 0 : handle_of(ids[b % ids.size()]);
  if (b < 0xE0) return dead_handles_.empty() ? 0 : dead_handles_[b % dead_handles_.size()];
  if (b < 0xF0) return 0;
  if (b < 0xF8) return wins_.empty() ? 0 : wins_[b % wins_.size()];
  return in_.u32();
}

uint32_t Run::pick_win() {
  uint8_t b = in_.u8();
  switch (b % 8) {
    case 6:
      return dead_wins_.empty() ? 0 : dead_wins_[b % dead_wins_.size()];
    case 7: {
      if (b < 128) return 0;
      std::vector<int32_t> ids = fuzz_live_ids();  // an object's own window
      return ids.empty() ? 0 : handle_of(ids[b % ids.size()]);
    }
    default:
      return wins_.empty() ? 0 : wins_[(b / 8) % wins_.size()];
  }
}

uint32_t Run::pick_font() {
  uint8_t b = in_.u8() % 6;
  if (b < 3) return fonts_[b];
  if (b == 3) return 0;
  if (b == 4) return 0xDEAD0000u;  // never a font
  return fonts_[0] + 1000;
}

NuqRect Run::gen_rect() {
  uint8_t mode = in_.u8();
  switch (mode % 4) {
    case 0:
      return NuqRect{0, 0, 200, 300};
    case 1: {
      int16_t t = static_cast<int16_t>(in_.u8() % 100), l = static_cast<int16_t>(in_.u8() % 100);
      return NuqRect{t, l, static_cast<int16_t>(t + in_.u8()), static_cast<int16_t>(l + in_.u8())};
    }
    case 2: {
      NuqRect r;
      r.top = static_cast<int16_t>(in_.u16());
      r.left = static_cast<int16_t>(in_.u16());
      r.bottom = static_cast<int16_t>(in_.u16());
      r.right = static_cast<int16_t>(in_.u16());
      return r;
    }
    default: {
      int16_t t = static_cast<int16_t>(in_.u8()), l = static_cast<int16_t>(in_.u8());
      return NuqRect{t, l, static_cast<int16_t>(t + in_.u8() % 3 - 1),
                     static_cast<int16_t>(l + in_.u8() % 3 - 1)};
    }
  }
}

uint16_t Run::gen_index() {
  uint8_t b = in_.u8();
  if (b < 200) return b % 8;
  if (b < 230) return 0xFFFF;
  return in_.u16();
}

// A text: raw bytes from the input (any byte, malformed sequences included;
// the library reads up to the first NUL), a null pointer, or a long
// repetition of a short pattern.
std::string Run::gen_text(bool* null_text) {
  *null_text = false;
  uint8_t l = in_.u8();
  std::string t;
  if (l < 0xF0) {
    for (uint8_t k = 0; k < l && !in_.done(); ++k) t += static_cast<char>(in_.u8());
  } else if (l == 0xF0) {
    *null_text = true;
  } else {
    size_t count = std::min<size_t>(in_.u16() + (l - 0xF1) * 8192u, 70000);
    uint8_t plen = 1 + in_.u8() % 8;
    std::string pat;
    for (uint8_t k = 0; k < plen; ++k) pat += static_cast<char>(in_.u8());
    while (t.size() < count) t += pat;
    t.resize(count);
  }
  size_t nul = t.find('\0');
  if (nul != std::string::npos) t.resize(nul);
  return t;
}

uint16_t Run::gen_char(uint16_t* shift, uint16_t* vk) {
  static const uint16_t kCodes[] = {'a', 'b',  ' ',    'W',    'i',    '\t', 8,   10,  13,  127,
                                    0,   0xE9, 0x20AC, 0xD800, 0xFFFD, 301,  302, 303, 304, 305,
                                    306, 307,  308,    309,    310,    313,  314, 317, 318, 324,
                                    327, 372,  376,    500,    '.',    '-',  0x80};
  static const uint16_t kVirtual[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
  static_assert(sizeof(kCodes) / sizeof(kCodes[0]) == sizeof(kVirtual) / sizeof(kVirtual[0]));
  uint8_t b = in_.u8();
  uint8_t f = in_.u8();
  *shift = f & 1;
  constexpr size_t kN = sizeof(kCodes) / sizeof(kCodes[0]);
  if (b < 0xF0) {
    *vk = kVirtual[b % kN] ^ ((f >> 1) & 1 && (f & 0x80) ? 1 : 0);
    return kCodes[b % kN];
  }
  *vk = (f >> 1) & 1;
  return in_.u16();
}

void Run::stale_all(int32_t id) {
  auto it = model_.find(id);
  if (it == model_.end()) return;
  for (MPar& p : it->second) p.stale = true;
}

void Run::fresh_all(int32_t id) {
  relaid_.insert(id);
}

// ---- Key prediction ------------------------------------------------------------

void Run::predict_key(int32_t id, uint16_t ch, uint16_t vk) {
  FuzzObject o = fuzz_read_object(id);
  const uint16_t attrs = o.rec.attrs;
  Expect e;
  e.text = model_[id];
  if (vk) {
    if ((ch >= 301 && ch <= 310) || ch == 313 || ch == 314) {
      e.known = true;  // caret keys move the selection only
      e.note = NOTE_NONE;
      expect_[id] = e;
      return;
    }
    if (ch == 317) ch = 127;
    if (ch >= 318 && ch <= 327) {
      ch = static_cast<uint16_t>(ch - 270);
      vk = 0;
    } else if (ch >= 372 && ch <= 376) {
      static const uint16_t kPad[] = {'*', '-', '+', '/', '.'};
      ch = kPad[ch - 372];
      vk = 0;
    } else if (ch != 127) {
      // Other key codes: whether they delete a selection first is the
      // implementation's choice, so the model takes what it did.
      if ((attrs & TXA_READ_ONLY) == 0)
        resync_.insert(id);
      else {
        e.known = true;
        e.note = NOTE_NONE;
        expect_[id] = e;
      }
      return;
    }
  } else if ((ch == 10 || ch == 13) && (attrs & TXA_SINGLE_PAR)) {
    e.known = true;
    e.note = NOTE_NONE;
    expect_[id] = e;
    return;
  }
  if (attrs & TXA_READ_ONLY) {
    e.known = true;
    e.note = NOTE_NONE;
    expect_[id] = e;
    return;
  }
  Place a, b;
  bool had_sel = false;
  if (!selection_places(o, &a, &b, &had_sel)) {
    resync_.insert(id);  // the invariant check reports the selection itself
    return;
  }
  MText& m = e.text;
  const bool deleting = (vk && ch == 127) || (!vk && ch == 8);
  char buf[4] = {0, 0, 0, 0};
  const int32_t n = deleting ? 1 : nuqk_str_convert_wc_to_mb(buf, ch);
  if (n <= 0) {
    // A character that cannot be encoded inserts nothing; whether it still
    // deletes the selection first is the implementation's choice.
    e.note = NOTE_ANY;
    e.alts.push_back(m);
    if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
    if (m.empty()) e.alts.push_back(MText{MPar{}});
    expect_[id] = e;
    return;
  }
  if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
  Place at = a;
  if (at.par == m.size()) {
    // Backspace and Delete have nothing to delete after the last paragraph;
    // making an empty paragraph for them or not is the implementation's choice.
    if (deleting) {
      e.note = NOTE_ANY;
      e.alts.push_back(m);
      e.alts.back().insert(e.alts.back().begin() + static_cast<long>(at.par), MPar{});
      expect_[id] = e;
      return;
    }
    m.insert(m.begin() + static_cast<long>(at.par), MPar{});
    at.off = 0;
  }
  const uint16_t limit = o.rec.limit;
  const size_t pars_before = m.size();
  const std::string text_before = m[at.par].text;
  e.known = true;
  e.point = true;
  if (vk && ch == 127) {  // Delete
    if (!had_sel) {
      if (at.off < m[at.par].text.size()) {
        m[at.par].text.erase(at.off, clen(m[at.par].text, at.off));
      } else if (at.par + 1 < m.size()) {
        model_delete(m, at.par, at.off, at.par + 1, 0);
      }
    }
  } else if (!vk && ch == 8) {  // Backspace
    if (!had_sel) {
      if (at.off > 0) {
        size_t p = prev_boundary(m[at.par].text, at.off);
        m[at.par].text.erase(p, at.off - p);
        at.off = p;
      } else if (at.par > 0) {
        size_t join = m[at.par - 1].text.size();
        model_delete(m, at.par - 1, join, at.par, 0);
        at = Place{at.par - 1, join};
      }
    }
  } else if (!vk && (ch == 10 || ch == 13)) {
    model_split(m, at.par, at.off);
    at = Place{at.par + 1, 0};
  } else {
    std::string bytes(buf, static_cast<size_t>(n));
    std::string& t = m[at.par].text;
    if ((attrs & TXA_OVERWRITE) && !had_sel) {
      if (room_of(t, limit) != 0 && n > 0) {
        if (at.off < t.size()) t.erase(at.off, clen(t, at.off));
        t.insert(at.off, bytes);
        at.off += bytes.size();
      }
    } else if (n > 0) {
      long k = model_insert(m, at.par, at.off, bytes, limit);
      if (k > 0) at.off += static_cast<size_t>(k);
      // A full paragraph takes no character; the selection deleted before
      // stays deleted, and whether that is told is the implementation's.
      if (k < 0 && had_sel) e.note = NOTE_ANY;
    }
  }
  // Backspace at the start and Delete at the end of the text do nothing.
  if (deleting && !had_sel && m.size() == pars_before && m[at.par].text == text_before)
    e.note = NOTE_NONE;
  at.off = round_up(m[at.par].text, at.off);
  e.at = at;
  expect_[id] = e;
}

// Cut (32027), Copy (32028), Paste (32029) and Clear (32030) for object id.
void Run::predict_cut_copy_paste(int32_t id, int tag) {
  if (tag == TXM_CLEAR) {
    predict_key(id, 127, 1);
    return;
  }
  FuzzObject o = fuzz_read_object(id);
  const uint16_t attrs = o.rec.attrs;
  Expect e;
  e.text = model_[id];
  e.known = true;
  Place a, b;
  bool had_sel = false;
  if (!selection_places(o, &a, &b, &had_sel)) {
    resync_.insert(id);
    return;
  }
  MText& m = e.text;
  int32_t csize = 0;
  const char* ctext = nuqs_clipboard_text(&csize);
  std::string clip = ctext != nullptr ? std::string(ctext, static_cast<size_t>(csize)) : "";
  expect_clip_ = clip;
  check_clip_ = true;
  if (tag == TXM_COPY || tag == TXM_CUT) {
    if (tag == TXM_COPY || (attrs & (TXA_NO_CUT | TXA_READ_ONLY)) || !had_sel) e.note = NOTE_NONE;
    if (tag == TXM_CUT && ((attrs & (TXA_NO_CUT | TXA_READ_ONLY)) || !had_sel)) {
      expect_[id] = e;
      return;
    }
    if (had_sel && !(attrs & TXA_NO_COPY)) expect_clip_ = selection_text(m, a, b);
    if (tag == TXM_CUT) {
      model_delete(m, a.par, a.off, b.par, b.off);
      e.point = true;
      e.at = Place{a.par, round_up(m[a.par].text, a.off)};
    }
    expect_[id] = e;
    return;
  }
  // Paste.
  if ((attrs & (TXA_NO_PASTE | TXA_READ_ONLY)) || clip.empty()) {
    e.note = NOTE_NONE;
    expect_[id] = e;
    return;
  }
  size_t nul = clip.find('\0');
  if (nul != std::string::npos) clip.resize(nul);
  if (m.empty()) m.push_back(MPar{});
  if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
  Place at = a;
  size_t i = 0;
  while (i < clip.size()) {
    size_t j = i;
    while (j < clip.size() && clip[j] != '\r' && clip[j] != '\n') ++j;
    long k = model_insert(m, at.par, at.off, clip.substr(i, j - i), o.rec.limit);
    if (k > 0) at.off += static_cast<size_t>(k);
    at.off = round_up(m[at.par].text, at.off);
    if (j >= clip.size()) break;
    i = j + ((clip[j] == '\r' && j + 1 < clip.size() && clip[j + 1] == '\n') ? 2 : 1);
    if (!(attrs & TXA_SINGLE_PAR)) {
      model_split(m, at.par, at.off);
      at = Place{at.par + 1, 0};
    }
  }
  e.point = true;
  e.at = at;
  expect_[id] = e;
}

// ---- Operations ------------------------------------------------------------------

enum Op : uint8_t {
  OP_CREATE,
  OP_CREATE_DEF,
  OP_DESTROY,
  OP_ADD_PAR,
  OP_APPEND,
  OP_SET_PAR,
  OP_REM_PAR,
  OP_CLEAR,
  OP_GET_LINE,
  OP_QUERY,
  OP_SET_SEL,
  OP_SCROLL,
  OP_CALLBACK,
  OP_SUSPEND,
  OP_SET_ATTR,
  OP_SET_FONT,
  OP_WIN_SET_FONT,
  OP_COLORS,
  OP_SETTING,
  OP_RESET,
  OP_MOVE,
  OP_POINTER,
  OP_CHAR,
  OP_TYPE,
  OP_MENU,
  OP_FOCUS,
  OP_PAINT,
  OP_DESTROY_WIN,
  OP_RAW_EVENT,
  OP_CLIPBOARD,
  OP_CHAR_WIDTH,
  OP_FAIL,
  OP_ACTIVE,
  OP_COUNT
};

const char* kOpNames[OP_COUNT] = {
    "create",    "create_def", "destroy",      "add_par", "append",  "set_par",  "rem_par",
    "clear",     "get_line",   "query",        "set_sel", "scroll",  "callback", "suspend",
    "set_attr",  "set_font",   "win_set_font", "colors",  "setting", "reset",    "move",
    "pointer",   "char",       "type",         "menu",    "focus",   "paint",    "destroy_win",
    "raw_event", "clipboard",  "char_width",   "fail",    "active"};

std::string Run::go() {
  g_native = native_;
  g_cb = CallbackLog{};
  g_act = ActPlan{};
  fonts0_ = nuqs_font_live();
  wins0_ = nuqs_win_live();
  cxos0_ = cxo_live_off_roots();
  nuqs_fail_alloc(0);
  nuqs_error_clear();
  nuqs_clipboard_clear();
  new_window();
  new_window();
  fonts_[0] = nuqs_font_create_fixed(7, 1, 11, 3);
  fonts_[1] = nuqs_font_create_fixed(10, 2, 10, 4);
  fonts_[2] = nuqs_font_create_fixed(1, 0, 1, 0);
  // Per-character widths come from the input (OP_CHAR_WIDTH): a width table
  // costs 64K entries per font copy, so a run pays for it only when it asks.
  nuqs_error_clear();
  while (!in_.done() && fail_.empty() && op_index_ < 400) {
    step();
    ++op_index_;
  }
  teardown();
  return fail_;
}

// Resets what one operation expects.  Windows the last operation destroyed
// (from a hook, say) leave the list, which keeps two windows.
void Run::begin_op() {
  allowed_ = 0;
  expect_.clear();
  resync_.clear();
  resync_all_ = false;
  gone_.clear();
  expect_create_ = false;
  create_text_.clear();
  relaid_.clear();
  check_clip_ = false;
  op_fault_.clear();
  g_cb.fault.clear();
  g_notes.clear();
  g_raw_focus = false;
  g_raw_note = false;
  g_act.fired = g_act.changed = false;
  g_act.busy = false;
  g_act.must_go.clear();
  key_op_ = false;
  focus_rule_ = FOCUS_MOVE;
  expect_focus_.clear();
  focus0_ = nuqk_scr_get_focus_vobj();
  focus0_edit_ = native_ && id_of(focus0_) != 0;
}

void Run::step() {
  undo_enable_new();
  for (size_t i = 0; i < wins_.size();) {
    if (nuqk_vobj_get_record(wins_[i]) == nullptr) {
      dead_wins_.push_back(wins_[i]);
      wins_.erase(wins_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  for (int k = 0; k < 2 && wins_.size() < 2; ++k) new_window();
  nuqs_error_clear();
  begin_op();

  uint8_t opb = in_.u8();
  Op op = static_cast<Op>(opb % OP_COUNT);
  if (op == OP_FAIL) {
    pending_fail_ = 1 + in_.u8() % 48;
    return;
  }
  armed_ = pending_fail_ > 0;
  if (armed_) nuqs_fail_alloc(pending_fail_);
  pending_fail_ = 0;

  switch (op) {
    case OP_CREATE: {
      uint32_t win = pick_win();
      NuqRect r = gen_rect();
      uint16_t attrs = in_.u16();
      uint32_t font = pick_font();
      uint8_t ms = in_.u8();
      int32_t margin = ms < 100   ? 0
                       : ms < 140 ? -1
                       : ms < 240 ? ms
                                  : static_cast<int32_t>(in_.u32());
      uint8_t ls = in_.u8();
      uint16_t limit = ls < 180 ? 0 : ls < 250 ? ls % 16 : in_.u16();
      allowed_ |= R_INTERNAL;  // a bad window or font
      expect_create_ = true;
      if (std::getenv("FUZZ_TRACE") != nullptr) {
        std::fprintf(
            stderr,
            "    create(win %u, rect %d %d %d %d, attrs %04x, font %u, margin %d, limit %u)\n", win,
            r.top, r.left, r.bottom, r.right, attrs, font, margin, limit);
      }
      uint32_t h = nuqv_tx_create(win, &r, attrs, font, margin, limit);
      if (h != 0 && win == 0) op_fault_ = "create with window 0 gave a handle";
      break;
    }
    case OP_CREATE_DEF: {
      NuqCtlDef def{};
      def.rect = gen_rect();
      bool null_text = false;
      std::string text = gen_text(&null_text);
      def.text = null_text ? nullptr : text.c_str();
      def.units = in_.u8() % 2;
      def.attrs = in_.u16();
      def.font = pick_font();
      def.margin = static_cast<int16_t>(in_.u8() < 128 ? 0 : in_.u16());
      def.limit = static_cast<int16_t>(in_.u8() < 200 ? 0 : in_.u8() % 20);
      def.cid = static_cast<int16_t>(in_.u16());
      uint32_t win = pick_win();
      // The text goes in as a paragraph, whose line-start table may reach
      // its size limit.
      allowed_ |= R_INTERNAL | R_RANGE | R_TOO_LARGE;
      expect_create_ = true;
      if (!null_text && !text.empty() && text.size() < 65535) create_text_.push_back(MPar{text});
      nuqv_tx_create_def(&def, win, static_cast<int32_t>(in_.u32()));
      break;
    }
    case OP_DESTROY: {
      uint32_t h = pick_handle();
      int32_t id = id_of(h);
      allowed_ |= R_INTERNAL | R_BAD_DESTROY;
      if (id != 0) gone_.insert(id);
      if (id != 0 && native_) {  // edit windows inside the destroyed one go with it
        for (int32_t other : fuzz_live_ids()) {
          if (window_inside(handle_of(other), h)) gone_.insert(other);
        }
      }
      uint16_t r = nuqv_tx_destroy(h);
      // A host act from inside the destroy (a paint the clearing asks for)
      // may have taken the object already.
      if (id != 0 && r != 1 && !armed_ && !g_act.fired)
        op_fault_ = "destroy of a live object gave 0";
      if (id != 0) dead_handles_.push_back(h);
      break;
    }
    case OP_ADD_PAR:
    case OP_APPEND:
    case OP_SET_PAR: {
      uint32_t h = pick_handle();
      uint16_t par = gen_index();
      bool null_text = false;
      std::string text = gen_text(&null_text);
      int32_t id = id_of(h);
      allowed_ |= R_INTERNAL | R_RANGE | R_TOO_LARGE;
      if (id != 0) {
        Expect e;
        e.known = !null_text;
        e.text = model_[id];
        FuzzObject o = fuzz_read_object(id);
        MText& m = e.text;
        if (op == OP_ADD_PAR) {
          if (text.size() < 65535 && !((o.rec.attrs & TXA_SINGLE_PAR) && !m.empty())) {
            m.insert(m.begin() + std::min<size_t>(par, m.size()), MPar{text});
          }
        } else if (op == OP_APPEND) {
          if (!m.empty())
            model_insert(m, std::min<size_t>(par, m.size() - 1),
                         m[std::min<size_t>(par, m.size() - 1)].text.size(), text, o.rec.limit);
        } else if (par < m.size()) {
          m[par].text.clear();
          model_insert(m, par, 0, text, o.rec.limit);
          m[par].stale = false;
          e.point = true;
          e.at = Place{par, m[par].text.size()};
        }
        if (null_text)
          resync_.insert(id);
        else
          expect_[id] = e;
      }
      const char* t = null_text ? nullptr : text.c_str();
      if (op == OP_ADD_PAR)
        nuqv_tx_add_par(h, par, t);
      else if (op == OP_APPEND)
        nuqv_tx_append(h, par, t);
      else
        nuqv_tx_set_par(h, par, t);
      break;
    }
    case OP_REM_PAR: {
      uint32_t h = pick_handle();
      uint16_t par = gen_index();
      int32_t id = id_of(h);
      allowed_ |= R_INTERNAL | R_RANGE;
      if (id != 0) {
        Expect e;
        e.known = true;
        e.text = model_[id];
        if (par < e.text.size()) e.text.erase(e.text.begin() + par);
        expect_[id] = e;
      }
      nuqv_tx_rem_par(h, par);
      break;
    }
    case OP_CLEAR: {
      uint32_t h = pick_handle();
      int32_t id = id_of(h);
      allowed_ |= R_INTERNAL;
      if (id != 0) {
        Expect e;
        e.known = true;
        e.point = true;
        expect_[id] = e;
      }
      nuqv_tx_clear(h);
      break;
    }
    case OP_GET_LINE: {
      uint32_t h = pick_handle();
      uint16_t par = gen_index();
      uint8_t ob = in_.u8();
      int32_t gop = ob < 240 ? ob % 3 : static_cast<int32_t>(in_.u32());
      uint16_t line = gen_index();
      bool with_len = in_.u8() & 1;
      allowed_ |= R_INTERNAL | R_RANGE;
      int32_t len = -7;
      const char* s = nuqv_tx_get_line(h, par, gop, line, with_len ? &len : nullptr);
      if (s != nullptr) {
        if (gop != 1) {
          op_fault_ = "get_line op other than 1 gave a pointer";
        } else if (with_len) {
          if (len < 0 || len > 65535)
            op_fault_ = "get_line length out of range";
          else {
            std::string copy(s, static_cast<size_t>(len));  // must be readable
            (void)copy;
          }
        }
      } else if (with_len && gop == 1 && len != 0 && len != -7) {
        op_fault_ = "get_line gave no line but a non-zero length";
      }
      break;
    }
    case OP_QUERY: {
      uint32_t h = pick_handle();
      int32_t id = id_of(h);
      uint8_t which = in_.u8() % 20;
      uint16_t par = gen_index(), line = gen_index();
      allowed_ |= R_INTERNAL | R_RANGE | R_NOWIN;
      FuzzObject o;
      if (id != 0) o = fuzz_read_object(id);
      switch (which) {
        case 0: {
          uint16_t n = nuqv_tx_get_num_chars(h, par, line);
          uint16_t want = 0;
          if (id != 0 && par < o.pars.size()) {
            const FuzzPar& p = o.pars[par];
            size_t l = std::min<size_t>(line, p.starts.size() - 1);
            size_t e = l + 1 < p.starts.size() ? p.starts[l + 1] : p.text.size();
            want = static_cast<uint16_t>(chars_of(p.text.substr(p.starts[l], e - p.starts[l])));
          }
          if (n != want)
            op_fault_ = "get_num_chars " + std::to_string(n) + " want " + std::to_string(want);
          break;
        }
        case 1: {
          uint16_t n = nuqv_tx_get_num_lines(h);
          if (n != (id != 0 ? o.rec.num_lines : 0))
            op_fault_ = "get_num_lines differs from num_lines";
          break;
        }
        case 2: {
          uint16_t n = nuqv_tx_get_num_par_lines(h, par);
          uint16_t want =
              id != 0 && par < o.pars.size() ? static_cast<uint16_t>(o.pars[par].starts.size()) : 0;
          if (n != want) op_fault_ = "get_num_par_lines differs from the line count";
          break;
        }
        case 3: {
          uint16_t n = nuqv_tx_get_num_pars(h);
          if (n != (id != 0 ? o.rec.num_pars : 0)) op_fault_ = "get_num_pars differs from num_pars";
          break;
        }
        case 4: {
          uint16_t v[6] = {9, 9, 9, 9, 9, 9};
          nuqv_tx_get_sel(h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
          if (id != 0) {
            TXPosition a = o.rec.sel_start, b = o.rec.sel_end;
            auto key = [](const TXPosition& p) {
              return (static_cast<uint64_t>(p.par) << 32) | (static_cast<uint64_t>(p.line) << 16) |
                     p.col;
            };
            if (key(b) < key(a)) std::swap(a, b);
            if (v[0] != a.par || v[1] != a.line || v[2] != a.col || v[3] != b.par ||
                v[4] != b.line || v[5] != b.col) {
              op_fault_ = "get_sel does not give the selection in text order";
            }
          }
          break;
        }
        case 5: {
          uint16_t p = 0, l = 0, t = 0, x = 0;
          nuqv_tx_get_origin(h, (in_.u8() & 1) ? &p : nullptr, &l, &t, &x);
          break;
        }
        case 6: {
          int32_t v = nuqv_tx_get_limit(h);
          if (v != (id != 0 ? o.rec.limit : -1)) op_fault_ = "get_limit wrong";
          break;
        }
        case 7: {
          int32_t v = nuqv_tx_get_margin(h);
          if (id == 0 && v != -1) op_fault_ = "get_margin of an invalid handle is not -1";
          break;
        }
        case 8: {
          nuqv_tx_get_tabstop(h);
          uint32_t a = nuqv_tx_get_attr(h);
          if (id != 0 && a != o.rec.attrs) op_fault_ = "get_attr differs from the attributes";
          break;
        }
        case 9:
          nuqv_tx_get_data(h);
          break;
        case 10:
          nuqv_tx_get_cid(h);
          break;
        case 11: {
          NuqRect r{};
          NuqRect* rp = nuqv_tx_get_rect(h, (in_.u8() & 7) ? &r : nullptr);
          if (rp != nullptr && rp != &r) op_fault_ = "get_rect gave another pointer";
          break;
        }
        case 12: {
          NuqRect r{};
          NuqRect* rp = nuqv_tx_get_view(h, (in_.u8() & 7) ? &r : nullptr);
          if (rp != nullptr && rp != &r) op_fault_ = "get_view gave another pointer";
          break;
        }
        case 13:
          nuqv_tx_get_win(h);
          break;
        case 14: {
          uint32_t f = nuqv_tx_get_font(h);
          if (f != 0) nuqv_font_destroy(f);
          break;
        }
        case 15: {
          uint16_t v = nuqv_tx_is_valid(h);
          if (v != (id != 0 ? 1 : 0) && !(native_ && v == 1 && h != 0))
            op_fault_ = "is_valid wrong";
          break;
        }
        case 16:
          nuqv_tx_get_next_tx(h, in_.u8() & 1 ? pick_win() : 0);
          break;
        case 17: {
          uint32_t w = pick_win();
          int32_t cid = static_cast<int16_t>(in_.u16());
          nuqv_tx_get_tx(w, cid);
        } break;
        case 18:
          nuqv_tx_get_active();
          break;
        default:
          if (nuqv_tx_is_scroll_update() != 0) op_fault_ = "is_scroll_update set between calls";
          break;
      }
      break;
    }
    case OP_SET_SEL: {
      uint32_t h = pick_handle();
      uint16_t v[6];
      for (uint16_t& x : v) x = gen_index();
      allowed_ |= R_INTERNAL;
      nuqv_tx_set_sel(h, v[0], v[1], v[2], v[3], v[4], v[5]);
      break;
    }
    case OP_SCROLL: {
      uint32_t h = pick_handle();
      uint8_t b = in_.u8();
      int32_t d = b < 200 ? static_cast<int8_t>(in_.u8()) : static_cast<int32_t>(in_.u32());
      allowed_ |= R_INTERNAL;
      if (b & 1)
        nuqv_tx_scroll_hor(h, d);
      else
        nuqv_tx_scroll_vert(h, d);
      break;
    }
    case OP_CALLBACK: {
      uint32_t h = pick_handle();
      allowed_ |= R_INTERNAL;
      uint8_t b = in_.u8();
      nuqv_tx_set_scroll_callback(h, (b & 3) ? scroll_callback : nullptr);
      // The other bits arm a host act for the next hook of its kind.
      uint8_t plan = b >> 2;
      if (plan < 45) {
        g_act.hook = static_cast<ActHook>(ACT_SCROLL + plan % 3);
        g_act.what = static_cast<ActWhat>((plan / 3) % 5);
      } else {
        g_act.hook = ACT_NONE;
      }
      break;
    }
    case OP_SUSPEND: {
      uint32_t h = pick_handle();
      allowed_ |= R_INTERNAL;
      if (in_.u8() & 1)
        nuqv_tx_suspend(h);
      else
        nuqv_tx_resume(h);
      break;
    }
    case OP_SET_ATTR: {
      uint32_t h = pick_handle();
      uint16_t a = in_.u16();
      allowed_ |= R_INTERNAL;
      // Only a change of read-only, word wrap, frame or single paragraph
      // lays the text out again; a line-start table may then reach its
      // size limit.
      if (int32_t id = id_of(h)) {
        if ((fuzz_read_object(id).rec.attrs ^ a) & 0x0093) {
          fresh_all(id);
          allowed_ |= R_TOO_LARGE;
        }
      }
      nuqv_tx_set_attr(h, a);
      break;
    }
    case OP_SET_FONT: {
      uint32_t h = pick_handle();
      uint32_t f = pick_font();
      allowed_ |= R_INTERNAL | R_TOO_LARGE;  // re-layout
      if (int32_t id = id_of(h)) fresh_all(id);
      nuqv_tx_set_font(h, f);
      break;
    }
    case OP_WIN_SET_FONT: {
      uint32_t w = pick_win();
      uint32_t f = pick_font();
      allowed_ |= R_INTERNAL | R_TOO_LARGE;  // re-layout
      nuqv_tx_win_set_font(w, f);
      break;
    }
    case OP_COLORS: {
      uint8_t b = in_.u8() % 3;
      allowed_ |= R_INTERNAL;
      if (b == 0) {
        uint32_t h = pick_handle();
        uint32_t text = in_.u32(), frame = in_.u32(), back = in_.u32();
        nuqv_tx_set_colors(h, text, frame, back);
      } else if (b == 1) {
        NuqColorPair set[3] = {{static_cast<int32_t>(in_.u8() % 0x40), in_.u32()},
                               {static_cast<int32_t>(in_.u8() % 0x40), in_.u32()},
                               {0, 0}};
        uint32_t w = pick_win();
        bool with_set = in_.u8() & 1;
        nuqv_tx_reset_colors(w, with_set ? set : nullptr, 0);
      } else {
        NuqColorPair* c = nuqv_tx_get_native_colors();
        if (c != nullptr) {
          if (c[0].component != TXC_TEXT || c[3].component != 0)
            op_fault_ = "native colour set malformed";
          nuqv_mem_free(c);
        }
      }
      break;
    }
    case OP_SETTING: {
      uint32_t h = pick_handle();
      int32_t id = id_of(h);
      uint8_t which = in_.u8() % 4;
      uint8_t vb = in_.u8();
      allowed_ |= R_INTERNAL;
      if (which == 0) {
        nuqv_tx_set_limit(h, vb < 128 ? 0 : vb % 24);
      } else if (which == 1) {
        if (id) fresh_all(id);
        allowed_ |= R_TOO_LARGE;  // re-layout
        nuqv_tx_set_margin(h, vb < 100   ? 0
                              : vb < 120 ? -5
                              : vb < 250 ? vb
                                         : static_cast<int32_t>(in_.u32()));
      } else if (which == 2) {
        if (id) fresh_all(id);
        allowed_ |= R_TOO_LARGE;  // re-layout
        nuqv_tx_set_tabstop(h, vb < 200 ? vb % 10 : in_.u16());
      } else {
        nuqv_tx_set_data(h, static_cast<int32_t>(in_.u32()));
      }
      break;
    }
    case OP_RESET: {
      uint32_t h = pick_handle();
      allowed_ |= R_INTERNAL | R_TOO_LARGE;  // re-layout
      if (int32_t id = id_of(h)) fresh_all(id);
      nuqv_tx_reset(h);
      break;
    }
    case OP_MOVE: {
      uint32_t h = pick_handle();
      NuqRect r = gen_rect();
      allowed_ |= R_INTERNAL | R_TOO_LARGE;  // a new width may lay the text out again
      // A move re-breaks nothing: lines keep the width they were broken at
      // until the next layout, so the model cannot follow them exactly.
      if (int32_t id = id_of(h)) stale_all(id);
      NuqRect was{};
      const bool host_repaints = !native_ && id_of(h) != 0 && nuqv_tx_get_rect(h, &was) != nullptr;
      nuqv_tx_move(h, &r);
      if (host_repaints) {
        // A virtual object's move leaves the repaint of both places to its host.
        for (NuqRect a : {was, r}) {
          NuqRect area{static_cast<int16_t>(a.top - 1), static_cast<int16_t>(a.left - 1),
                       static_cast<int16_t>(a.bottom + 1), static_cast<int16_t>(a.right + 1)};
          nuqk_dwin_invalidate_rect(nuqv_tx_get_win(h), &area);
        }
      }
      break;
    }
    case OP_POINTER: {
      uint32_t w = pick_win();
      NuqPointerEvent ev{};
      static const int32_t kTypes[] = {NUQ_EV_PRESS,  NUQ_EV_MOVE, NUQ_EV_MOVE,  NUQ_EV_RELEASE,
                                       NUQ_EV_DOUBLE, NUQ_EV_MOVE, NUQ_EV_PRESS, NUQ_EV_RELEASE};
      uint8_t b = in_.u8();
      ev.type = kTypes[b % 8];
      uint8_t c = in_.u8();
      ev.v = c < 220 ? static_cast<int16_t>(in_.u8() - 10) : static_cast<int16_t>(in_.u16());
      if (c < 220) {
        uint8_t h = in_.u8();
        uint8_t half = in_.u8() % 2;  // the left or the right part of the window
        ev.h = static_cast<int16_t>(h + half * 150 - 10);
      } else {
        ev.h = static_cast<int16_t>(in_.u16());
      }
      ev.shift = (b >> 3) & 1;
      NuqEvent big{};
      std::memcpy(&big, &ev, sizeof ev);
      nuqk_win_dispatch_event(w, &big);
      break;
    }
    case OP_CHAR:
    case OP_TYPE: {
      uint32_t w = pick_win();
      std::vector<std::pair<uint16_t, uint16_t>> keys;  // (code, virtual)
      uint16_t shift = 0, vk = 0;
      if (op == OP_CHAR) {
        uint16_t ch = gen_char(&shift, &vk);
        keys.push_back({ch, vk});
      } else {
        uint8_t n = in_.u8() % 16;
        for (uint8_t k = 0; k < n && !in_.done(); ++k) keys.push_back({in_.u8(), 0});
      }
      for (size_t k = 0; k < keys.size() && fail_.empty(); ++k) {
        if (k > 0) {  // each typed key is an operation of its own
          after(kOpNames[op]);
          if (!fail_.empty()) return;
          begin_op();
        }
        allowed_ |= R_RANGE | R_TOO_LARGE;
        key_op_ = true;
        // A window that does not exist receives nothing.
        int32_t target = vtx_state()->slot_table != 0 && nuqk_vobj_get_record(w) != nullptr
                             ? vtxc_find_active(w)
                             : 0;
        nuqs_error_clear();  // the lookup itself may report a bad window
        if (target != 0) {
          predict_key(target, keys[k].first, keys[k].second);
          // Backspace and Delete report finding the highlight already hidden,
          // which it is after the window lost the focus.
          if (fuzz_read_object(target).rec.state & TXS_HL_HIDDEN) allowed_ |= R_HL_HIDDEN;
        } else if (native_) {
          resync_all_ = true;  // routing through parent hooks
          allowed_ |= R_HL_HIDDEN;
        }
        if (std::getenv("FUZZ_TRACE") != nullptr) {
          std::fprintf(stderr, "    key %u virtual %u shift %u to window %u (object %d)\n",
                       keys[k].first, keys[k].second, shift, w, target);
        }
        NuqCharEvent ev{};
        ev.type = NUQ_EV_CHAR;
        ev.code = keys[k].first;
        ev.shift = shift;
        ev.virtual_key = keys[k].second;
        NuqEvent big{};
        std::memcpy(&big, &ev, sizeof ev);
        nuqk_win_dispatch_event(w, &big);
      }
      break;
    }
    case OP_MENU: {
      uint32_t w = pick_win();
      uint8_t b = in_.u8();
      int16_t tag = b < 240 ? static_cast<int16_t>(32026 + b % 6) : static_cast<int16_t>(in_.u16());
      allowed_ |= R_RANGE | R_TOO_LARGE;
      key_op_ = true;
      int32_t target = vtx_state()->slot_table != 0 && nuqk_vobj_get_record(w) != nullptr
                           ? vtxc_command_target(w)
                           : 0;
      if (!native_ && target != 0 && tag >= TXM_CUT && tag <= TXM_CLEAR) {
        predict_cut_copy_paste(target, tag);
        if (fuzz_read_object(target).rec.state & TXS_HL_HIDDEN) allowed_ |= R_HL_HIDDEN;
      } else if (native_) {
        resync_all_ = true;
        allowed_ |= R_HL_HIDDEN;
      }
      NuqMenuEvent ev{};
      ev.type = NUQ_EV_MENU;
      ev.tag = tag;
      NuqEvent big{};
      std::memcpy(&big, &ev, sizeof ev);
      nuqk_win_dispatch_event(w, &big);
      break;
    }
    case OP_FOCUS: {
      uint32_t w = pick_win();
      uint8_t b = in_.u8();
      if (b & 1) {
        nuqk_scr_set_focus_vobj(w);
      } else {
        NuqFocusEvent ev{};
        ev.type = NUQ_EV_FOCUS;
        ev.gained = (b >> 1) & 1;
        // Straight to the window: an edit window tells its parent, nothing
        // else is told.
        g_raw_focus = true;
        focus_rule_ = FOCUS_EXACT;
        if (native_ && id_of(w) != 0 &&
            std::find(wins_.begin(), wins_.end(), parent_of_win(w)) != wins_.end())
          expect_focus_.push_back({w, ev.gained});
        NuqEvent big{};
        std::memcpy(&big, &ev, sizeof ev);
        nuqk_win_dispatch_event(w, &big);
      }
      break;
    }
    case OP_PAINT: {
      uint32_t w = pick_win();
      NuqRect r = gen_rect();
      if (in_.u8() & 1) nuqk_dwin_invalidate_rect(w, &r);
      nuqk_dwin_update(w);
      break;
    }
    case OP_DESTROY_WIN: {
      uint32_t w = pick_win();
      if (w == 0) break;
      bool own = std::find(wins_.begin(), wins_.end(), w) != wins_.end();
      bool edit = native_ && !own && id_of(w) != 0;  // virtual handles are not windows
      if (!own && !edit) break;
      for (int32_t id : fuzz_live_ids()) {
        FuzzObject o = fuzz_read_object(id);
        if (window_inside(o.rec.win, w) || o.rec.host_win == w) gone_.insert(id);
      }
      nuqk_vobj_destroy(w);
      if (own) {
        wins_.erase(std::find(wins_.begin(), wins_.end(), w));
        dead_wins_.push_back(w);
        if (wins_.size() < 2) new_window();
      }
      break;
    }
    case OP_RAW_EVENT: {
      uint32_t w = pick_win();
      NuqEvent ev{};
      ev.type = in_.u8() % 24;
      for (uint8_t& x : ev.body) x = in_.u8();
      bool direct = in_.u8() & 1;
      if (ev.type == NUQ_EV_CHAR || ev.type == NUQ_EV_MENU) {
        resync_all_ = true;
        key_op_ = true;
        allowed_ |= R_RANGE | R_TOO_LARGE | R_HL_HIDDEN;
      }
      if (ev.type == NUQ_EV_CONTROL) g_raw_note = true;
      if (ev.type == NUQ_EV_FOCUS) {
        g_raw_focus = true;
        focus_rule_ = FOCUS_SKIP;  // the flag is whatever the body holds
      }
      if (ev.type == NUQ_EV_DESTROY) {
        for (int32_t id : fuzz_live_ids()) {
          FuzzObject o = fuzz_read_object(id);
          if (o.rec.win == w) gone_.insert(id);
        }
        if (native_ || !direct) {
          resync_all_ = true;  // class objects or hooks may act on it
          gone_.clear();
        }
      }
      if (ev.type == 20) break;  // class-object events belong to the base library
      allowed_ |= R_INTERNAL;    // window 0 reaches the lookups
      if (direct)
        nuqv_tx_process_event(w, &ev);
      else
        nuqk_win_dispatch_event(w, &ev);
      break;
    }
    case OP_CLIPBOARD: {
      uint8_t b = in_.u8();
      if (b < 32) {
        nuqs_clipboard_clear();
      } else {
        bool nt = false;
        std::string t = gen_text(&nt);
        if (b & 1) t += "\r\n" + t;
        if (b & 2) t += "\n";
        if (b & 4) t += std::string("\0x", 2);
        nuqs_clipboard_set(t.data(), static_cast<int32_t>(t.size()));
      }
      break;
    }
    case OP_CHAR_WIDTH: {
      uint8_t k = in_.u8() % 3;
      uint16_t wc = in_.u8() < 200 ? in_.u8() : in_.u16();
      int16_t adv = static_cast<int16_t>(static_cast<int8_t>(in_.u8()));
      nuqs_font_set_char_width(fonts_[k], wc, adv);
      break;
    }
    case OP_ACTIVE: {
      uint32_t h = pick_handle();
      allowed_ |= R_INTERNAL;
      nuqv_tx_set_active(h);
      break;
    }
    default:
      break;
  }
  after(kOpNames[op]);
}

// Checks after one operation: reports, invariants, object set, text model.
void Run::after(const char* name) {
  // Hooks run by the checks themselves (paints, line access) do not act.
  g_act.busy = true;
  bool fired = armed_ && sim().fail_countdown == 0;
  nuqs_fail_alloc(0);
  armed_ = false;
  auto fault = [&](const std::string& what) {
    if (fail_.empty()) fail_ = "op " + std::to_string(op_index_) + " (" + name + "): " + what;
  };
  if (!op_fault_.empty()) fault(op_fault_);
  if (!g_cb.fault.empty()) fault(g_cb.fault);
  if (g_act.fired && g_act.changed) {
    // A host act edited or destroyed from inside the operation: the model
    // takes what is there, and the reports of the nested calls are allowed
    // (a virtual object's destroy from its own callback is refused).
    resync_all_ = true;
    allowed_ |= R_INTERNAL | R_RANGE | R_TOO_LARGE | R_BAD_DESTROY | R_HL_HIDDEN;
  }
  if (g_act.fired) allowed_ |= R_INTERNAL;  // the act's handle may be stale

  // Reports.
  uint32_t allowed = allowed_ | (fired ? (R_NOMEM | R_TOO_LARGE | R_RANGE) : 0);
  bool size_limit = false;
  for (int i = 0; i < nuqs_error_count(); ++i) {
    NuqsError e{};
    nuqs_error_get(i, &e);
    uint32_t bit = report_bit(e.code);
    if (bit == R_TOO_LARGE) size_limit = true;
    const char* m = e.module != nullptr ? e.module : "";
    bool module_ok = !std::strcmp(m, "vtxc") || !std::strcmp(m, "vtxm") ||
                     !std::strcmp(m, "vtxv") || !std::strcmp(m, "vtxo") || !std::strcmp(m, "vtxn");
    if ((bit & allowed) == 0 || !module_ok) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "unexpected report 0x%x from %s line %d", e.code, m, e.line);
      fault(buf);
    }
  }
  nuqs_error_clear();
  bool unsure = fired || size_limit;

  // Object set.
  std::vector<int32_t> ids = fuzz_live_ids();
  std::set<int32_t> now(ids.begin(), ids.end());
  std::set<int32_t> before;
  for (auto& [id, m] : model_) before.insert(id);
  for (int32_t id : before) {
    if (!now.count(id) && !gone_.count(id) && !resync_all_)
      fault("object " + std::to_string(id) + " disappeared");
    if (now.count(id) && gone_.count(id) && !unsure)
      fault("object " + std::to_string(id) + " survived its destruction");
  }
  for (int32_t id : now) {
    if (before.count(id)) continue;
    if (!expect_create_ && !resync_all_) fault("object " + std::to_string(id) + " appeared");
    if (expect_create_ && !unsure) {
      Expect e;
      e.known = true;
      e.text = create_text_;
      expect_[id] = e;
    }
    model_[id] = {};
    if (!expect_create_ || unsure) resync_.insert(id);
  }
  for (int32_t id : g_act.must_go) {
    if (now.count(id) && !unsure)
      fault("object " + std::to_string(id) +
            " outlived its window, destroyed from a host callback, past the end of the call");
  }
  std::map<int32_t, MText> text_before;
  for (int32_t id : before) {
    if (now.count(id)) text_before[id] = model_[id];
  }
  for (int32_t id : before) {
    if (!now.count(id)) model_.erase(id);
  }

  // Text model and layout.
  std::vector<std::pair<int32_t, uint16_t>> stale;
  for (int32_t id : ids) {
    FuzzObject o = fuzz_read_object(id);
    if (!o.problem.empty()) {
      fault(o.problem);
      break;
    }
    MText& m = model_[id];
    auto ex = expect_.find(id);
    bool known = !resync_all_ && !resync_.count(id);
    MText want = m;
    if (ex != expect_.end()) {
      known = known && ex->second.known;
      want = ex->second.text;
    }
    auto equal = [&](const MText& w) {
      bool eq = w.size() == o.pars.size();
      for (size_t i = 0; eq && i < w.size(); ++i) eq = w[i].text == o.pars[i].text;
      return eq;
    };
    bool same = equal(want);
    bool alt_same = false;
    if (!same && ex != expect_.end()) {
      for (const MText& alt : ex->second.alts) {
        if (equal(alt)) {
          alt_same = true;
          want = alt;
        }
      }
    }
    if (!same && !alt_same && known && !unsure) {
      std::string d = "text differs from the model in object " + std::to_string(id) + ": got";
      for (auto& p : o.pars) d += " [" + p.text.substr(0, 40) + "]";
      d += " want";
      for (auto& p : want) d += " [" + p.text.substr(0, 40) + "]";
      fault(d);
    }
    if (same && known && !unsure && ex != expect_.end() && ex->second.point) {
      const Place& at = ex->second.at;
      const TXRecord& r = o.rec;
      bool empty = r.sel_start.par == r.sel_end.par && r.sel_start.line == r.sel_end.line &&
                   r.sel_start.col == r.sel_end.col;
      int64_t off = o.pars.empty() || r.sel_start.par >= o.pars.size()
                        ? 0
                        : fuzz_offset_of(o.pars[r.sel_start.par], r.sel_start);
      if (!empty || r.sel_start.par != at.par || off != static_cast<int64_t>(at.off)) {
        fault("insertion point at (" + std::to_string(r.sel_start.par) + ", byte " +
              std::to_string(off) + ") but the edit leaves it at (" + std::to_string(at.par) +
              ", byte " + std::to_string(at.off) + ")");
      }
    }
    if ((!same && !alt_same) || !known) {
      // Take the library's text; staleness cannot be carried over reliably.
      bool was_stale = false;
      for (auto& p : m) was_stale = was_stale || p.stale;
      want = text_of(o);
      for (auto& p : want) p.stale = was_stale || unsure;
    }
    if (relaid_.count(id) && !unsure) {
      for (auto& p : want) p.stale = false;
    }
    // Paragraphs that now follow the model again are no longer stale; after
    // a failure, those that do not are stale from now on.
    for (size_t i = 0; i < want.size() && i < o.pars.size(); ++i) {
      bool k = true;
      bool match = fuzz_model_starts(o, o.pars[i].text, &k) == o.pars[i].starts || !k;
      if (match)
        want[i].stale = false;
      else if (unsure)
        want[i].stale = true;
      if (want[i].stale) stale.push_back({id, static_cast<uint16_t>(i)});
    }
    m = want;
  }
  std::string e = fuzz_check_all(true, &stale);
  if (e.empty()) e = tx_screen_check_all();  // the screen must show the text, after every step
  if (!e.empty()) fault(e);
  if (native_ && !g_act.fired && !unsure) check_notes(text_before, unsure, fault);
  // Every font alive is one that something holds.
  int held = fonts_held(), live = nuqs_font_live();
  if (live != held)
    fault("fonts alive: " + std::to_string(live) + ", held: " + std::to_string(held));
  if (std::getenv("FUZZ_TRACE") != nullptr) {  // the sequence as it runs, for reading reproducers
    std::fprintf(stderr, "%3zu %-12s%s%s", op_index_, name, fired ? " [alloc failed]" : "",
                 unsure ? " [unsure]" : "");
    for (int32_t id : ids) {
      FuzzObject fo = fuzz_read_object(id);
      std::fprintf(stderr, " | %d(a%04x s%x m%u v%d..%d cw%u t%u f%d):", id, fo.rec.attrs,
                   fo.rec.state, fo.rec.margin, fo.rec.view.left, fo.rec.view.right,
                   fo.rec.char_width, fo.rec.tabstop,
                   sim_font(fo.rec.font) ? sim_font(fo.rec.font)->advance : -1);
      std::fprintf(stderr, " sel %u.%u.%u-%u.%u.%u", fo.rec.sel_start.par, fo.rec.sel_start.line,
                   fo.rec.sel_start.col, fo.rec.sel_end.par, fo.rec.sel_end.line,
                   fo.rec.sel_end.col);
      for (const MPar& p : model_[id])
        std::fprintf(stderr, " [%s]%s", p.text.substr(0, 30).c_str(), p.stale ? "*" : "");
    }
    std::fprintf(stderr, "\n");
  }

  // Line access reads back what the model holds.
  TXModuleState* s = vtx_state();
  if (fail_.empty() && s->getline_ptr == nullptr) {
    for (int32_t id : ids) {
      const MText& m = model_[id];
      uint32_t h = handle_of(id);
      for (size_t p = 0; p < m.size() && fail_.empty(); ++p) {
        uint16_t lines = nuqv_tx_get_num_par_lines(h, static_cast<uint16_t>(p));
        std::string got;
        nuqv_tx_get_line(h, static_cast<uint16_t>(p), 0, 0, nullptr);
        for (uint16_t l = 0; l < lines; ++l) {
          int32_t len = 0;
          const char* t = nuqv_tx_get_line(h, static_cast<uint16_t>(p), 1, l, &len);
          if (t != nullptr && len >= 0) got.append(t, static_cast<size_t>(len));
        }
        nuqv_tx_get_line(h, static_cast<uint16_t>(p), 2, 0, nullptr);
        if (got != m[p].text) fault("line access reads another text than the paragraph holds");
      }
    }
    if (nuqs_error_count() != 0) fault("reading the text back through line access reported");
    nuqs_error_clear();
  }
  if (check_clip_ && !fired && fail_.empty()) {
    int32_t size = 0;
    const char* c = nuqs_clipboard_text(&size);
    std::string got = c != nullptr ? std::string(c, static_cast<size_t>(size)) : "";
    if (got != expect_clip_)
      fault("clipboard holds [" + got.substr(0, 60) + "] want [" + expect_clip_.substr(0, 60) +
            "]");
  }
}

// Control notifications the operation sent against the ones it must send:
// one change notification per edit the user made through a key or command,
// none for anything else, and a focus notification for each window losing
// or gaining the focus, in that order.
void Run::check_notes(const std::map<int32_t, MText>& before, bool unsure,
                      const std::function<void(const std::string&)>& fault) {
  if (unsure) return;
  // Only the run's own windows record what they receive: an edit window
  // nested in another has the library's handler as its parent's.
  auto heard = [&](uint32_t edit_win) {
    return std::find(wins_.begin(), wins_.end(), parent_of_win(edit_win)) != wins_.end();
  };
  std::map<uint32_t, int> changes;
  std::vector<std::pair<uint32_t, uint16_t>> focus;
  for (const Note& n : g_notes) {
    if (n.code == 0)
      ++changes[n.win];
    else
      focus.push_back({n.win, n.value});
  }
  for (auto& [win, count] : changes) {
    int32_t id = id_of(win);
    if (id == 0) continue;  // gone with the operation
    auto ex = expect_.find(id);
    NoteRule rule = !key_op_ ? NOTE_NONE : ex != expect_.end() ? ex->second.note : NOTE_ANY;
    if (count > 1) fault(std::to_string(count) + " change notifications for one edit");
    if (rule == NOTE_NONE && count > 0)
      fault("change notification for object " + std::to_string(id) + ", which nothing changed");
  }
  for (auto& [id, m] : before) {
    if (!key_op_) break;  // host calls tell the parent nothing
    auto ex = expect_.find(id);
    if (ex == expect_.end() || ex->second.note != NOTE_AUTO || !ex->second.known) continue;
    if (resync_all_ || resync_.count(id)) continue;
    FuzzObject o = fuzz_read_object(id);
    bool changed = o.pars.size() != m.size();
    for (size_t i = 0; !changed && i < m.size(); ++i) changed = o.pars[i].text != m[i].text;
    if (changed && changes[handle_of(id)] == 0 && heard(handle_of(id)))
      fault("the user changed the text of object " + std::to_string(id) +
            " and the parent was not told");
  }
  std::vector<std::pair<uint32_t, uint16_t>> want = expect_focus_;
  if (focus_rule_ == FOCUS_MOVE) {
    uint32_t f1 = nuqk_scr_get_focus_vobj();
    if (f1 != focus0_) {
      if (focus0_edit_ && id_of(focus0_) != 0 && heard(focus0_)) want.push_back({focus0_, 0});
      if (id_of(f1) != 0 && heard(f1)) want.push_back({f1, 1});
    }
  }
  if (focus_rule_ != FOCUS_SKIP && focus != want) {
    auto str = [](const std::vector<std::pair<uint32_t, uint16_t>>& v) {
      std::string out;
      for (auto& [w, g] : v) out += " " + std::to_string(w) + (g ? "+" : "-");
      return out.empty() ? std::string(" none") : out;
    };
    fault("focus notifications" + str(focus) + ", want" + str(want));
  }
}

// Fonts something holds: the run's own, the windows' (drawing font and own
// font) and every edit record's.
int Run::fonts_held() const {
  std::set<uint32_t> held;
  for (uint32_t f : fonts_) {
    if (f != 0 && sim_font(f) != nullptr) held.insert(f);
  }
  for (auto& [h, w] : sim().wins) {
    if (w->font != 0) held.insert(w->font);
    if (w->rec.font != 0) held.insert(w->rec.font);
  }
  for (int32_t id : fuzz_live_ids()) {
    uint32_t f = fuzz_read_object(id).rec.font;
    if (f != 0 && sim_font(f) != nullptr) held.insert(f);
  }
  if (vtx_state()->saved_font != 0) held.insert(vtx_state()->saved_font);
  return static_cast<int>(held.size());
}

void Run::teardown() {
  nuqs_fail_alloc(0);
  g_act = ActPlan{};
  if (fail_.empty()) fail_ = undo_replay_all();
  // Destroy every object; destroying a native edit window also destroys the
  // edit windows inside it, so the live set is read again each time.
  for (std::vector<int32_t> ids = fuzz_live_ids(); !ids.empty(); ids = fuzz_live_ids()) {
    uint32_t h = handle_of(ids.front());
    if (nuqv_tx_destroy(h) != 1 ||
        (!fuzz_live_ids().empty() && fuzz_live_ids().front() == ids.front())) {
      if (fail_.empty())
        fail_ = "teardown: destroy of object " + std::to_string(ids.front()) + " failed";
      break;
    }
  }
  for (uint32_t w : wins_) nuqk_vobj_destroy(w);
  wins_.clear();
  for (uint32_t f : fonts_) nuqv_font_destroy(f);
  nuqk_win_release_pointer();
  nuqs_clipboard_clear();
  TXModuleState* s = vtx_state();
  if (fail_.empty()) {
    int own = (s->slot_table != 0) + (s->wrap_scratch != 0);
    if (s->getline_ptr != nullptr)
      fail_ = "teardown: line access still holds a paragraph of a destroyed object";
    else if (nuqs_gmem_live() != own) {
      fail_ = "teardown: movable blocks leaked: " + std::to_string(nuqs_gmem_live() - own);
    } else if (nuqs_gmem_locked() != 0) {
      fail_ = "teardown: blocks left locked";
    } else if (nuqs_win_live() != wins0_) {
      fail_ = "teardown: windows left: " + std::to_string(nuqs_win_live() - wins0_);
    } else if (nuqs_font_live() != fonts0_) {
      fail_ = "teardown: fonts left: " + std::to_string(nuqs_font_live() - fonts0_);
    } else if (cxo_live_off_roots() != cxos0_) {
      fail_ = "teardown: class objects left: " + std::to_string(cxo_live_off_roots() - cxos0_);
    } else if (s->mouse_tx != 0 && vtxc_is_valid(s->mouse_tx)) {
      fail_ = "teardown: drag state names a live object";
    }
  }
  // Leave the module clean for the next input even after a failure.
  s->getline_ptr = nullptr;
  s->getline_par = 0;
  s->mouse_tx = 0;
  nuqs_error_clear();
}

}  // namespace

std::string fuzz_run(const uint8_t* data, size_t size, bool native) {
  g_undo_run = g_undo_mode == 1 || (g_undo_mode == 2 && size % 2 == 1);
  g_undo_on.clear();
  Run run(data, size, native);
  return run.go();
}

void fuzz_set_undo(int mode) {
  g_undo_mode = mode;
}

static bool g_abort = true;
static std::string g_last;

void fuzz_set_abort(bool on) {
  g_abort = on;
}
bool fuzz_abort_enabled() {
  return g_abort;
}
void fuzz_set_last_failure(const std::string& what) {
  g_last = what;
}
const std::string& fuzz_last_failure() {
  return g_last;
}

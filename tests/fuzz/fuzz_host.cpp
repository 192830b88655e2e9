// The host's side of a fuzz run: the handlers of the run's windows, the
// scroll callback, the record of the control notifications the parents
// receive (checked as they arrive), and the acts an armed host makes from
// inside the library -- a query, an edit, or destroying the object, its
// window or the parent.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_run.h"
#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"

namespace fuzz {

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

ActPlan g_act;

// Objects drawn in `w` or inside it.
static void must_go_inside(uint32_t w) {
  for (int32_t id : fuzz_live_ids()) {
    if (window_inside(slot_of(id).win, w)) g_act.must_go.insert(id);
  }
}

// First object whose host window is `win`.
static uint32_t object_in(uint32_t win) {
  for (int32_t id : fuzz_live_ids()) {
    uint32_t sw = slot_of(id).win;
    if (g_native ? parent_of_win(sw) == win : sw == win) return handle_of_id(id);
  }
  return 0;
}

static bool is_root(uint32_t w) {
  return w == static_cast<uint32_t>(nuqk_vobj_get_attr(0, 300)) ||
         w == static_cast<uint32_t>(nuqk_vobj_get_attr(0, 301));
}

// The act's edit of object `handle` (from hook `hook`): "act" added as a
// last paragraph.
static void act_edit(ActHook hook, uint32_t handle) {
  // An edit of an object asked for inside one of its own edits waits
  // until that edit is whole: nothing changes now, the call gives 1
  // (0 only when memory for the wait ran out), and the operation's
  // checks expect its text with "act" added at the end.
  int32_t id = id_of_handle(handle);
  const bool waits = id != 0 && vtxc_in_edit(id);
  // Known without asking the library: the operation is a host edit of
  // this object, or the hook is the parent's change notification, which
  // is sent only from inside an edit.
  const bool must_wait = id != 0 && ((hook == ACT_SCROLL && g_act.edit_of == id) ||
                                     (hook == ACT_NOTE && !g_raw_note && !g_notes.empty() &&
                                      g_notes.back().code == 0 && g_notes.back().win == handle));
  if (must_wait && !waits) cb_fault("an edit asked for inside an edit of its object ran at once");
  const uint16_t pars = waits ? slot_of(id).rec->num_pars : 0;
  uint16_t r = nuqv_tx_add_par(handle, 0xFFFF, "act");
  if (!waits) {
    g_act.changed = true;
  } else if (slot_of(id).rec == nullptr || slot_of(id).rec->num_pars != pars) {
    cb_fault("an edit asked for inside an edit of its object ran at once");
  } else if (r == 1) {
    g_act.waiting = id;
  } else if (nuqs_fail_fired() == 0) {
    cb_fault("an edit asked for inside an edit of its object was refused");
  }
  // Inside a paint pass of its window a virtual object's drawing is
  // clipped to the region being painted, as all drawing of the pass
  // is: a host that edits from its paint handler repaints the object.
  NuqRect f{};
  if (hook == ACT_PAINT && !g_native && nuqv_tx_get_rect(handle, &f) != nullptr) {
    NuqRect area{static_cast<int16_t>(f.top - 1), static_cast<int16_t>(f.left - 1),
                 static_cast<int16_t>(f.bottom + 1), static_cast<int16_t>(f.right + 1)};
    nuqk_dwin_invalidate_rect(nuqv_tx_get_win(handle), &area);
  }
}

// The act's destroy of a window: `win`, or the window of object `handle`
// (its parent for ACT_DESTROY_PARENT in native mode); never a root.
static void act_destroy_window(uint32_t handle, uint32_t win) {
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
      if (handle != 0) act_edit(hook, handle);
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
    case ACT_DESTROY_PARENT:
      act_destroy_window(handle, win);
      break;
  }
  g_act.busy = false;
}

std::map<int32_t, ToldTop> g_told_top;

uint16_t top_index_of(const FuzzObject& o) {
  uint64_t d = o.rec.top_line;
  for (size_t p = 0; p < o.rec.top_par && p < o.pars.size(); ++p) d += o.pars[p].starts.size();
  return static_cast<uint16_t>(d > 0xFFFF ? 0xFFFF : d);
}

void scroll_callback(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin) {
  (void)origin;
  ++g_cb.calls;
  if (top != 0xFFFF) {
    auto it = g_told_top.find(id_of_handle(tx));
    if (it != g_told_top.end()) it->second.top = top;
  }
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

}  // namespace fuzz

// Stand-in base library: event dispatch and class objects.
//
// A window's class objects form a chain, the most recently attached first.
// An event runs the first hook whose mask has the event's type bit; that hook
// may pass it on with nuqv_cxo_call_next to the next matching hook, and after
// the last hook the event reaches the window's handler.  Class-object events
// (type 20) go only to the class object concerned, never along a chain.
//
// Hooks may destroy their own class object or window: the chain is walked by
// handle and re-found at every step, and a step from a class object that is
// gone stops the walk with 0.
#include <cstring>

#include "sim_internal.h"

static bool mask_matches(uint32_t mask, int32_t type) {
  return type >= 0 && type < 32 && (mask & (1u << type)) != 0;
}

static SimCxo* find_cxo(uint32_t cxo) {
  SimState& s = sim();
  auto it = s.cxos.find(cxo);
  return it == s.cxos.end() ? nullptr : it->second;
}

// Runs the chain of window `win` from the hook below position `below` (the
// index in attach order; the count of class objects starts from the top).
static intptr_t run_chain(uint32_t win, size_t below, void* event) {
  SimWin* w = sim_win(win);
  if (w == nullptr) return 0;
  int32_t type = *static_cast<int32_t*>(event);
  if (type != NUQ_EV_CXO) {
    for (size_t i = below; i-- > 0;) {
      SimCxo* c = find_cxo(w->cxos[i]);
      if (c == nullptr || c->dying || c->hook == nullptr || !mask_matches(c->mask, type)) continue;
      return c->hook(w->cxos[i], event);
    }
  }
  return w->handler != nullptr ? w->handler(win, event) : 0;
}

extern "C" {

intptr_t nuqk_win_dispatch_event(uint32_t win, void* event) {
  SimWin* w = sim_win(win);
  if (w == nullptr || event == nullptr) return 0;
  return run_chain(win, w->cxos.size(), event);
}

int32_t nuqv_cxo_call_next(int32_t reserved, uint32_t cxo, void* event) {
  (void)reserved;
  SimCxo* c = find_cxo(cxo);
  if (c == nullptr || event == nullptr) return 0;
  if (*static_cast<int32_t*>(event) == NUQ_EV_CXO) return 0;
  SimWin* w = sim_win(c->win);
  if (w == nullptr) return 0;
  for (size_t i = 0; i < w->cxos.size(); ++i) {
    if (w->cxos[i] == cxo) return static_cast<int32_t>(run_chain(c->win, i, event));
  }
  return 0;
}

// `order` is accepted but every class object goes to the head of the chain.
uint32_t nuqv_cxo_create(uint32_t win, int32_t reserved, int32_t order, NuqCxoHook hook,
                         uint32_t mask, const char* name, void* data) {
  (void)reserved;
  (void)order;
  SimState& s = sim();
  SimWin* w = sim_win(win);
  if (w == nullptr) return 0;
  if (!sim_alloc_ok()) return 0;
  SimCxo* c = new SimCxo();
  c->win = win;
  c->hook = hook;
  c->mask = mask;
  c->has_name = name != nullptr;
  if (name != nullptr) c->name = name;
  c->data = data;
  c->dying = false;
  uint32_t h = s.next_cxo++;
  s.cxos[h] = c;
  w->cxos.push_back(h);
  return h;
}

// The index-th class object named `name` on the window, the most recent
// first; a null name matches every class object.  Those being destroyed are
// no longer found.
uint32_t nuqv_win_get_cxo(uint32_t win, const char* name, int32_t index) {
  SimWin* w = sim_win(win);
  if (w == nullptr || index < 0) return 0;
  for (size_t i = w->cxos.size(); i-- > 0;) {
    SimCxo* c = find_cxo(w->cxos[i]);
    if (c == nullptr || c->dying) continue;
    if (name != nullptr && (!c->has_name || c->name != name)) continue;
    if (index-- == 0) return w->cxos[i];
  }
  return 0;
}

uint16_t nuqv_cxo_is_valid(uint32_t cxo) {
  return find_cxo(cxo) != nullptr ? 1 : 0;
}

// The hook hears of the destruction (type 20, code -2) while the class object
// is still valid but already out of every chain; then it is detached and
// freed.  A second destroy while the first is delivering does nothing.
void nuqv_cxo_destroy(uint32_t cxo) {
  SimCxo* c = find_cxo(cxo);
  if (c == nullptr || c->dying) return;
  c->dying = true;
  if (c->hook != nullptr) {
    NuqEvent ev;
    std::memset(&ev, 0, sizeof ev);
    NuqCxoEvent* ce = reinterpret_cast<NuqCxoEvent*>(&ev);
    ce->type = NUQ_EV_CXO;
    ce->code = -2;
    ce->data = nullptr;
    c->hook(cxo, &ev);
  }
  // Re-find both: the hook may have destroyed the window, which frees its
  // class objects with it.
  c = find_cxo(cxo);
  if (c == nullptr) return;
  SimWin* w = sim_win(c->win);
  if (w != nullptr) {
    for (size_t i = 0; i < w->cxos.size(); ++i) {
      if (w->cxos[i] == cxo) {
        w->cxos.erase(w->cxos.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  sim().cxos.erase(cxo);
  delete c;
}

void* nuqv_cxo_get_data(uint32_t cxo) {
  SimCxo* c = find_cxo(cxo);
  return c != nullptr ? c->data : nullptr;
}

// Sets the pointer only; no event is sent.
void nuqv_cxo_set_data(uint32_t cxo, void* data) {
  SimCxo* c = find_cxo(cxo);
  if (c != nullptr) c->data = data;
}

uint32_t nuqv_cxo_get_win(uint32_t cxo) {
  SimCxo* c = find_cxo(cxo);
  return c != nullptr ? c->win : 0;
}

int nuqs_cxo_live(void) {
  return static_cast<int>(sim().cxos.size());
}

}  // extern "C"

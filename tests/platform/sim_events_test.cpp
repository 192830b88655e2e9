// The stand-in's event dispatch: hook chains with masks and call_next,
// destruction order with its events, hooks that destroy what runs them, and
// focus events.
#include <map>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "tx_events.h"

namespace {

std::vector<std::string> g_trace;
std::map<uint32_t, std::string> g_names;  // class object or window -> name for the trace
std::map<uint32_t, int32_t> g_results;    // class object -> what it gives when it does not pass on
std::map<uint32_t, bool> g_pass;          // class object -> passes the event on

std::string name_of(uint32_t h) {
  return g_names.count(h) ? g_names[h] : std::to_string(h);
}

int32_t type_of(void* event) {
  return *static_cast<int32_t*>(event);
}

// Records "<name>:<type>" (and the code of type 20), then passes the event on
// or gives its result.
int32_t tracing_hook(uint32_t cxo, void* event) {
  std::string entry = name_of(cxo) + ":" + std::to_string(type_of(event));
  if (type_of(event) == NUQ_EV_CXO) {
    entry += ":" + std::to_string(static_cast<NuqCxoEvent*>(event)->code);
  }
  g_trace.push_back(entry);
  if (type_of(event) != NUQ_EV_CXO && g_pass[cxo]) return nuqv_cxo_call_next(0, cxo, event);
  return g_results[cxo];
}

intptr_t tracing_handler(uint32_t win, void* event) {
  g_trace.push_back("win " + name_of(win) + ":" + std::to_string(type_of(event)));
  return 7;
}

}  // namespace

class SimEvents : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    g_trace.clear();
    g_names.clear();
    g_results.clear();
    g_pass.clear();
  }
  uint32_t named_window(const std::string& name, uint32_t parent = 0) {
    uint32_t w = window(20, 20, parent, tracing_handler);
    g_names[w] = name;
    return w;
  }
  uint32_t hook(uint32_t win, const std::string& name, uint32_t mask, bool pass, int32_t result = 0,
                NuqCxoHook fn = tracing_hook) {
    uint32_t c = nuqv_cxo_create(win, 0, 1, fn, mask, name.c_str(), nullptr);
    EXPECT_NE(c, 0u);
    g_names[c] = name;
    g_pass[c] = pass;
    g_results[c] = result;
    return c;
  }
};

TEST_F(SimEvents, ChainRunsMatchingHooksMostRecentFirstThenTheHandler) {
  uint32_t w = named_window("W");
  hook(w, "A", 1u << 10, true);
  hook(w, "B", (1u << 10) | (1u << 6), true);
  hook(w, "C", 1u << 6, false, 5);
  struct {
    int32_t type;
    std::vector<std::string> trace;
    intptr_t result;
  } cases[] = {
      {10, {"B:10", "A:10", "win W:10"}, 7},  // C's mask lacks 10; everyone passes on
      {6, {"C:6"}, 5},                        // C keeps the event
      {8, {"win W:8"}, 7},                    // no mask matches
      {40, {"win W:40"}, 7},                  // types beyond the mask's bits match no hook
      {NUQ_EV_CXO, {"win W:20"}, 7},          // class-object events never run a chain
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    g_trace.clear();
    NuqEvent ev = events::blank(c.type);
    EXPECT_EQ(nuqk_win_dispatch_event(w, &ev), c.result);
    EXPECT_EQ(g_trace, c.trace);
  }
  EXPECT_EQ(nuqk_win_dispatch_event(0, nullptr), 0);
}

TEST_F(SimEvents, ClassObjectsAreFoundByNameAndCarryData) {
  uint32_t w = named_window("W");
  int data = 0;
  uint32_t a = nuqv_cxo_create(w, 0, 1, tracing_hook, 0, "X", &data);
  uint32_t b = nuqv_cxo_create(w, 0, 1, tracing_hook, 0, "Y", nullptr);
  uint32_t c = nuqv_cxo_create(w, 0, 1, tracing_hook, 0, "X", nullptr);
  EXPECT_EQ(nuqv_win_get_cxo(w, "X", 0), c);
  EXPECT_EQ(nuqv_win_get_cxo(w, "X", 1), a);
  EXPECT_EQ(nuqv_win_get_cxo(w, "X", 2), 0u);
  EXPECT_EQ(nuqv_win_get_cxo(w, "Y", 0), b);
  EXPECT_EQ(nuqv_win_get_cxo(w, "Z", 0), 0u);
  EXPECT_EQ(nuqv_cxo_get_data(a), &data);
  nuqv_cxo_set_data(b, &data);
  EXPECT_EQ(nuqv_cxo_get_data(b), &data);
  EXPECT_TRUE(g_trace.empty()) << "setting the data sends no event";
  EXPECT_EQ(nuqv_cxo_get_win(c), w);
  EXPECT_EQ(nuqs_cxo_live(), cxos0_ + 3);
  nuqv_cxo_destroy(c);
  EXPECT_EQ(g_trace, std::vector<std::string>{std::to_string(c) + ":20:-2"});
  EXPECT_FALSE(nuqv_cxo_is_valid(c));
  EXPECT_EQ(nuqv_cxo_get_data(c), nullptr);
  EXPECT_EQ(nuqv_cxo_get_win(c), 0u);
  EXPECT_EQ(nuqv_win_get_cxo(w, "X", 0), a);
  nuqv_cxo_destroy(c);  // a second destroy does nothing
  EXPECT_EQ(g_trace.size(), 1u);
  EXPECT_EQ(nuqv_cxo_create(0, 0, 1, tracing_hook, 0, "X", nullptr), 0u);
}

TEST_F(SimEvents, DestroySendsTypeOneDownTheTreeThenDestroysClassObjectsThenFrees) {
  uint32_t p = named_window("P");
  uint32_t c1 = named_window("C1", p);
  uint32_t g = named_window("G", c1);
  uint32_t c2 = named_window("C2", p);
  hook(p, "p1", 0, true);
  hook(p, "p2", 0, true);
  hook(g, "g1", 1u << 1, true);
  hook(c2, "c1", 0, true);
  int before = nuqs_win_live();
  nuqk_vobj_destroy(p);
  std::vector<std::string> want = {"win P:1",  "win C1:1", "g1:1",     "win G:1", "win C2:1",
                                   "p2:20:-2", "p1:20:-2", "g1:20:-2", "c1:20:-2"};
  EXPECT_EQ(g_trace, want);
  EXPECT_EQ(nuqs_win_live(), before - 4);
  for (uint32_t w : {p, c1, g, c2}) EXPECT_EQ(nuqk_vobj_get_record(w), nullptr);
  g_trace.clear();
  nuqk_vobj_destroy(p);
  EXPECT_TRUE(g_trace.empty());
}

namespace {

// On a key event it destroys its own window, then tries to pass the event on.
int32_t self_destroying_hook(uint32_t cxo, void* event) {
  if (type_of(event) != NUQ_EV_CHAR) return 0;
  uint32_t win = nuqv_cxo_get_win(cxo);
  g_trace.push_back("destroying");
  nuqk_vobj_destroy(win);
  g_trace.push_back(nuqv_cxo_is_valid(cxo) ? "still valid" : "gone");
  return nuqv_cxo_call_next(0, cxo, event) + 100;
}

// On its destroy event it destroys the window named in its data.
int32_t destroy_other_on_exit(uint32_t cxo, void* event) {
  if (type_of(event) == NUQ_EV_CXO) {
    g_trace.push_back("exit");
    nuqk_vobj_destroy(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nuqv_cxo_get_data(cxo))));
  }
  return 0;
}

// On a destroy event of its window it destroys its own class object.
int32_t drop_self_on_destroy(uint32_t cxo, void* event) {
  if (type_of(event) == NUQ_EV_DESTROY) {
    nuqv_cxo_destroy(cxo);
    return nuqv_cxo_call_next(0, cxo, event);
  }
  if (type_of(event) == NUQ_EV_CXO) g_trace.push_back("dropped");
  return 0;
}

}  // namespace

TEST_F(SimEvents, HookDestroyingItsOwnWindowEndsTheChainSafely) {
  uint32_t w = named_window("W");
  hook(w, "below", 1u << 10, true);
  uint32_t c = hook(w, "self", 1u << 10, false, 0, self_destroying_hook);
  NuqEvent ev = events::blank(NUQ_EV_CHAR);
  EXPECT_EQ(nuqk_win_dispatch_event(w, &ev), 100) << "the step after a freed class object gives 0";
  EXPECT_EQ(g_trace, (std::vector<std::string>{"destroying", "win W:1", "below:20:-2", "gone"}));
  EXPECT_EQ(nuqk_vobj_get_record(w), nullptr);
  EXPECT_FALSE(nuqv_cxo_is_valid(c));
}

TEST_F(SimEvents, HooksMayDestroyWindowsAndClassObjectsWhileADestroyRuns) {
  uint32_t other = named_window("O");
  uint32_t w = named_window("W");
  uint32_t child = named_window("K", w);
  uint32_t c = nuqv_cxo_create(w, 0, 1, destroy_other_on_exit, 0, "e",
                               reinterpret_cast<void*>(static_cast<uintptr_t>(other)));
  uint32_t d = nuqv_cxo_create(child, 0, 1, drop_self_on_destroy, 1u << 1, "d", nullptr);
  ASSERT_TRUE(c && d);
  nuqk_vobj_destroy(w);
  // K's class object left in the middle of its chain: the handler is not reached.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"win W:1", "dropped", "exit", "win O:1"}));
  for (uint32_t h : {w, child, other}) EXPECT_EQ(nuqk_vobj_get_record(h), nullptr);
  EXPECT_FALSE(nuqv_cxo_is_valid(c));
  EXPECT_FALSE(nuqv_cxo_is_valid(d));
}

TEST_F(SimEvents, DestroyingADescendantFromADestroyEventDeliversItsEventOnce) {
  uint32_t p = named_window("P");
  uint32_t k = named_window("K", p);
  struct Ctx {
    static int32_t hook(uint32_t cxo, void* event) {
      if (type_of(event) == NUQ_EV_DESTROY) {
        nuqk_vobj_destroy(
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nuqv_cxo_get_data(cxo))));
      }
      return 0;
    }
  };
  nuqv_cxo_create(p, 0, 1, Ctx::hook, 1u << 1, "k",
                  reinterpret_cast<void*>(static_cast<uintptr_t>(k)));
  nuqk_vobj_destroy(p);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"win K:1"}));
  EXPECT_EQ(nuqk_vobj_get_record(k), nullptr);
}

namespace {
std::vector<std::string> g_focus;
intptr_t focus_handler(uint32_t win, void* event) {
  if (type_of(event) == NUQ_EV_FOCUS) {
    auto* fe = static_cast<NuqFocusEvent*>(event);
    g_focus.push_back(name_of(win) + (fe->gained ? "+" : "-") +
                      (nuqk_scr_get_focus_vobj() == win ? " has" : " lacks"));
  }
  return 0;
}
}  // namespace

TEST_F(SimEvents, FocusMovesThenTellsTheLoserAndTheGainer) {
  g_focus.clear();
  uint32_t a = window(10, 10, 0, focus_handler);
  uint32_t b = window(10, 10, 0, focus_handler);
  g_names[a] = "A";
  g_names[b] = "B";
  nuqk_scr_set_focus_vobj(a);
  nuqk_scr_set_focus_vobj(a);  // no change, no events
  nuqk_scr_set_focus_vobj(b);
  nuqk_scr_set_focus_vobj(0);
  EXPECT_EQ(g_focus, (std::vector<std::string>{"A+ has", "A- lacks", "B+ has", "B- lacks"}));
  EXPECT_EQ(nuqk_scr_get_focus_vobj(), 0u);
  nuqk_scr_set_focus_vobj(0x7FFFFFFF);  // not a window: ignored
  EXPECT_EQ(nuqk_scr_get_focus_vobj(), 0u);
  // Destroying the focused or trapping window clears those references.
  nuqk_scr_set_focus_vobj(a);
  nuqk_win_trap_pointer(a);
  EXPECT_EQ(nuqs_trapped(), a);
  nuqk_vobj_destroy(a);
  EXPECT_EQ(nuqk_scr_get_focus_vobj(), 0u);
  EXPECT_EQ(nuqs_trapped(), 0u);
  nuqk_win_trap_pointer(b);
  nuqk_win_release_pointer();
  EXPECT_EQ(nuqs_trapped(), 0u);
}

// Checks a whole undo pass and redo pass of an object against the trail of
// states the user saw while editing it: the unit tests and the fuzz targets
// share it.  Framework-free; a fault comes back as a message.
//
// The trail lists the states in the order they were seen, the current one
// last.  Undo k must land on a state of the trail earlier than where undo
// k-1 landed (stop[k]: the latest such match; stop[0] is the end).  A state
// may stand in the trail more than once (a step that changed only the
// selection, a text the user came back to), so redo of the step undo k took
// back may land on any match after the earliest place undo k's state stands
// (still after stop[k+1]) and no later than stop[k-1], and it must give the
// text of stop[k-1].  After the last redo nothing is left to redo.  States
// that `ends_run` names (a click was the last thing before them) end a step:
// an undo from a later state whose text changed since such a state lands on
// it or later, never before it.
#ifndef UNDO_TRAIL_H
#define UNDO_TRAIL_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// `step(redo)` undoes (false) or redoes (true) one step and gives the
// export's result; `now()` reads the state; `check()` gives "" or the fault
// of the records and screen after a step; `full_eq` compares states, and
// `text_eq` only their texts; `all_undone()` is asked, between the two
// passes, whether the state reached is the one the caller wants ("" or the
// fault); `ends_run` (may be empty) tells the states after which a new step
// begins.
template <class State>
std::string tx_undo_redo_against_trail(
    const std::vector<State>& seen, const std::function<int(bool redo)>& step,
    const std::function<State()>& now, const std::function<std::string()>& check,
    const std::function<bool(const State&, const State&)>& full_eq,
    const std::function<bool(const State&, const State&)>& text_eq,
    const std::function<std::string()>& all_undone,
    const std::function<bool(const State&)>& ends_run = nullptr) {
  if (seen.empty()) return "an empty trail";
  std::vector<size_t> stop{seen.size() - 1};
  std::vector<State> landed{seen.back()};
  for (int i = 0; i < 100000 && step(false) == 1; ++i) {
    if (std::string e = check(); !e.empty()) return "undo " + std::to_string(i + 1) + ": " + e;
    State s = now();
    size_t j = stop.back();
    while (j > 0 && !full_eq(seen[j - 1], s)) --j;
    if (j == 0)
      return "undo " + std::to_string(i + 1) + " gave a state the edits never went through";
    bool changed = false;
    for (size_t k = stop.back(); ends_run && k > j; --k) {
      changed = changed || !text_eq(seen[k], seen[k - 1]);
      if (changed && ends_run(seen[k - 1]))
        return "undo " + std::to_string(i + 1) + " took back edits from both sides of a click";
    }
    stop.push_back(j - 1);
    landed.push_back(s);
  }
  if (std::string e = all_undone(); !e.empty()) return "after every undo: " + e;
  const size_t n = stop.size() - 1;
  std::vector<size_t> first(stop);
  for (size_t k = 1; k <= n; ++k) {
    for (size_t j = k < n ? stop[k + 1] + 1 : 0; j <= stop[k]; ++j) {
      if (full_eq(seen[j], landed[k])) {
        first[k] = j;
        break;
      }
    }
  }
  for (size_t k = n; k >= 1; --k) {
    const std::string which = "redo " + std::to_string(n - k + 1);
    if (step(true) != 1) return which + " gave 0 with a step left";
    if (std::string e = check(); !e.empty()) return which + ": " + e;
    State s = now();
    size_t j = first[k] + 1;
    while (j <= stop[k - 1] && !full_eq(seen[j], s)) ++j;
    if (j > stop[k - 1]) return which + " gave a state the edits never went through";
    if (!text_eq(s, seen[stop[k - 1]])) return which + " did not give the text back";
  }
  if (step(true) != 0) return "a redo went past the last step";
  return "";
}

#endif  // UNDO_TRAIL_H

// Checks of the fuzz driver after every operation -- reports, invariants,
// the set of objects, the text model, line access, clipboard, control
// notifications and live fonts -- and the teardown that destroys everything
// and must find nothing left.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_run.h"
#include "nuqs.h"
#include "screen_check.h"
#include "undo_trail.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"

namespace fuzz {

// Undo history in some runs (fuzz_set_undo): every object gets a history as
// soon as a step sees it alive.  After every operation the state the user sees
// of each such object (its texts, and both selection ends as byte offsets) is
// added to the object's trail, which starts again whenever nothing can be
// undone.  At the end of the run each object's steps are undone, all of them:
// every undo must land on a state of the trail, earlier than the last; then
// redone, all of them: every redo lands on a state of the trail between the
// stops of the undos, with the text of the next stop, and the last gives the
// text of the end back.  A click ends the typing run: no undo takes back
// edits made on both sides of one.  The invariants and the screen are
// checked after each.
int g_undo_mode = 2;
bool g_undo_run = false;
std::map<int32_t, uint32_t> g_undo_on;  // id -> record block of the object given a history
std::set<int32_t> g_undo_clicked;

bool g_rules_run = false;
std::map<int32_t, uint32_t> g_rules_on;

void rules_enable_new() {
  if (!g_rules_run) return;
  for (int32_t id : fuzz_live_ids()) {
    TXSlot* slots = vtxc_open_table();
    uint32_t rec_block = slots != nullptr ? slots[id].rec_block : 0;
    uint32_t win = slots != nullptr ? slots[id].win : 0;
    vtxc_close_table();
    auto it = g_rules_on.find(id);
    if (rec_block == 0 || (it != g_rules_on.end() && it->second == rec_block)) continue;
    g_rules_on[id] = rec_block;
    nuqv_tx_set_text_rules(g_native ? win : static_cast<uint32_t>(id), 7);
  }
}

namespace {

// A state the user saw, hashed: the texts alone, and the texts with the
// selection.
struct SeenState {
  uint64_t text = 0, full = 0;
  bool click = false;  // a click in the object came just before: a new step begins
};
std::map<int32_t, std::vector<SeenState>> g_trail;

uint64_t mix(uint64_t h, const void* data, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

SeenState seen_state(const FuzzObject& o) {
  SeenState st;
  uint64_t h = 14695981039346656037ull;
  for (const FuzzPar& p : o.pars) {
    h = mix(h, p.text.data(), p.text.size());
    h = mix(h, "", 1);  // paragraph text never holds a NUL
  }
  st.text = h;
  for (const TXPosition* e : {&o.rec.sel_start, &o.rec.sel_end}) {
    int64_t at[2] = {e->par, 0};
    if (e->par < o.pars.size()) at[1] = fuzz_offset_of(o.pars[e->par], *e);
    h = mix(h, at, sizeof at);
  }
  st.full = h;
  return st;
}

}  // namespace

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
    g_trail[id] = {seen_state(fuzz_read_object(id))};
  }
}

void undo_note_state(const FuzzObject& o) {
  if (!g_undo_run || !g_undo_on.count(o.id)) return;
  std::vector<SeenState>& trail = g_trail[o.id];
  uint32_t h = g_native ? o.win : static_cast<uint32_t>(o.id);
  if ((nuqv_tx_get_undo_state(h) & 1) == 0) trail.clear();
  trail.push_back(seen_state(o));
  // A host act that edited from inside the click made a step after it.
  trail.back().click = g_undo_clicked.count(o.id) != 0 && !(g_act.fired && g_act.changed);
}

void undo_reset() {
  g_undo_on.clear();
  g_trail.clear();
  g_undo_clicked.clear();
}

// The reports an undo or redo may give: only "block too large", when the
// re-wrap of a paragraph at its line-start table's limit stops with the lines
// found, as the edit being undone or redone did.  Clears the log.
static std::string undo_reports() {
  std::string e;
  for (int i = 0; e.empty() && i < nuqs_error_count(); ++i) {
    NuqsError r{};
    if (nuqs_error_get(i, &r) == 1 && r.code != TXE_TOO_LARGE) e = "a report";
  }
  nuqs_error_clear();
  return e;
}

std::string undo_replay_all() {
  if (!g_undo_run) return "";
  for (int32_t id : fuzz_live_ids()) {
    uint32_t h = g_native ? fuzz_read_object(id, false).win : static_cast<uint32_t>(id);
    nuqv_tx_set_limit(h, 0);  // a limit lowered since would refuse steps, as it should
    // So would a read-only object, and a single-paragraph one a step that
    // splits a paragraph.  Lifting the attributes lays the text out again,
    // which keeps the history and moves the selection to the start: the
    // state from there on is what the steps start from.
    const uint32_t attrs = nuqv_tx_get_attr(h);
    const uint32_t refusing = NUQV_TX_READ_ONLY | NUQV_TX_SINGLE_PAR;
    if (attrs & refusing) nuqv_tx_set_attr(h, static_cast<uint16_t>(attrs & ~refusing));
    FuzzObject o = fuzz_read_object(id);
    std::vector<std::string> before;
    for (const FuzzPar& p : o.pars) before.push_back(p.text);
    std::vector<SeenState> seen = g_trail[id];
    if (seen.empty() || seen.back().full != seen_state(o).full) seen.push_back(seen_state(o));
    auto checks = [] {
      std::string e = fuzz_check_all(false);
      if (e.empty()) e = tx_screen_check_all();
      if (e.empty()) e = undo_reports();
      if (e.empty()) e = g_cb.fault;
      return e;
    };
    auto step = [h](bool redo) { return redo ? nuqv_tx_redo(h) : nuqv_tx_undo(h); };
    auto now = [id] { return seen_state(fuzz_read_object(id)); };
    auto none_left = [h] {
      return std::string(nuqv_tx_get_undo_state(h) & 1 ? "undo gave 0 with a step left" : "");
    };
    std::string e = tx_undo_redo_against_trail<SeenState>(
        seen, step, now, checks,
        [](const SeenState& a, const SeenState& b) { return a.full == b.full; },
        [](const SeenState& a, const SeenState& b) { return a.text == b.text; }, none_left,
        [](const SeenState& a) { return a.click; });
    if (!e.empty()) return "at the end: " + e;
    std::vector<std::string> after;
    for (const FuzzPar& p : fuzz_read_object(id).pars) after.push_back(p.text);
    if (after != before) return "undoing and redoing every step changed the text";
  }
  return "";
}

namespace {

// Record blocks of objects that have shared a window with another object:
// which of them drew a pixel last is not theirs to say.
std::set<uint32_t> g_shared_blocks;

bool same_place(const TXPosition& a, const TXPosition& b) {
  return a.par == b.par && a.line == b.line && a.col == b.col;
}

int compare_places(const TXPosition& a, const TXPosition& b) {
  if (a.par != b.par) return a.par < b.par ? -1 : 1;
  if (a.line != b.line) return a.line < b.line ? -1 : 1;
  if (a.col != b.col) return a.col < b.col ? -1 : 1;
  return 0;
}

// Characters of line `line` of a snapshot paragraph.
size_t line_chars(const FuzzPar& p, size_t line) {
  size_t end = line + 1 < p.starts.size() ? p.starts[line + 1] : p.text.size();
  return chars_of(p.text.substr(p.starts[line], end - p.starts[line]));
}

// What the highlight shows on each line in sight, against the highlight the
// record says is drawn: each character is lit exactly when the highlight
// covers it, and the strip between a line's last character and the view's
// right edge only when the highlight goes on past that line's end.  A full repaint would draw a
// wrong strip the same way, so the screen check alone cannot see it.
std::string highlight_fault(const FuzzObject& o) {
  const TXRecord& r = o.rec;
  if (o.pars.empty() || (r.state & TXS_SUSPENDED) || r.text_color == r.back_color) return "";
  if (nuqk_vobj_get_record(o.win) == nullptr || nuqs_win_dying(o.win)) return "";
  if (g_shared_blocks.count(slot_of(o.id).rec_block)) return "";
  const TXPosition& hs = r.hl_start;
  const TXPosition& he = r.hl_end;
  if (same_place(hs, he) || r.line_height == 0 || r.view.left >= r.view.right) return "";
  for (const TXPosition* e : {&hs, &he}) {
    // An end past its line's last column is drawn on a later line.
    if (e->par >= o.pars.size() || e->line >= o.pars[e->par].starts.size() ||
        e->col > line_chars(o.pars[e->par], e->line))
      return "";
  }
  int64_t y = static_cast<int64_t>(r.view.top) + r.ascent;  // baseline of the top line
  for (size_t par = r.top_par; par < o.pars.size(); ++par) {
    const FuzzPar& fp = o.pars[par];
    for (size_t line = par == r.top_par ? r.top_line : 0; line < fp.starts.size();
         ++line, y += r.line_height) {
      const int64_t band_top = y + r.descent - r.line_height, band_bottom = y + r.descent;
      if (band_bottom > r.view.bottom) return "";
      const size_t n = line_chars(fp, line);
      const TXPosition end{static_cast<uint16_t>(par), static_cast<uint16_t>(line),
                           static_cast<uint16_t>(n), 0};
      bool known = true;
      size_t bytes =
          (line + 1 < fp.starts.size() ? fp.starts[line + 1] : fp.text.size()) - fp.starts[line];
      const std::string text = fp.text.substr(fp.starts[line], bytes);
      const int64_t end_x = static_cast<int64_t>(r.view.left) - r.h_origin +
                            static_cast<int64_t>(fuzz_line_width(o, text, bytes, &known));
      if (!known) continue;
      // The top row of each character's cell is filled with the colours of
      // its run (the glyph lies inside the cell): lit exactly when the
      // highlight covers the character.
      const int64_t x0 = static_cast<int64_t>(r.view.left) - r.h_origin;
      const int64_t cell_top = y - r.ascent;
      if (cell_top >= r.view.top && cell_top < r.view.bottom && r.ascent > 0 && n <= 80) {
        bool cells_known = true;
        std::vector<size_t> at{0};
        for (size_t b = 0; b < text.size(); b += clen(text, b)) at.push_back(b + clen(text, b));
        uint64_t w0 = 0;
        for (size_t c = 0; c < n && c + 1 < at.size(); ++c) {
          const uint64_t w1 = fuzz_line_width(o, text, at[c + 1], &cells_known);
          const int64_t cx = x0 + static_cast<int64_t>((w0 + w1) / 2);
          const TXPosition before{end.par, end.line, static_cast<uint16_t>(c), 0};
          const TXPosition after{end.par, end.line, static_cast<uint16_t>(c + 1), 0};
          if (cells_known && w1 >= w0 + 2 && cx > r.view.left && cx + 1 < r.view.right) {
            const bool lit = compare_places(hs, before) <= 0 && compare_places(he, after) >= 0;
            const uint32_t want = (lit ? r.text_color : r.back_color) & 0xFFFFFF;
            const uint32_t got =
                nuqs_pixel(o.win, static_cast<int16_t>(cell_top), static_cast<int16_t>(cx));
            if (got != 0xFFFFFFFF && got != want) {
              char buf[160];
              std::snprintf(buf, sizeof buf,
                            "object %d: character %zu of line (%zu, %zu) shows 0x%06x, want "
                            "0x%06x (%s)",
                            o.id, c, par, line, got, want, lit ? "highlighted" : "plain");
              return buf;
            }
          }
          w0 = w1;
        }
      }
      const int64_t from = std::max<int64_t>(end_x, r.view.left);
      if (from + 4 >= r.view.right) continue;
      const bool lit = compare_places(hs, end) < 0 && compare_places(he, end) > 0;
      const uint32_t want = (lit ? r.text_color : r.back_color) & 0xFFFFFF;
      const int16_t v = static_cast<int16_t>((band_top + band_bottom) / 2);
      const int16_t h = static_cast<int16_t>((from + r.view.right) / 2);
      const uint32_t got = nuqs_pixel(o.win, v, h);
      if (got != 0xFFFFFFFF && got != want) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "object %d: past the end of line (%zu, %zu) the highlight shows 0x%06x, "
                      "want 0x%06x (%s)",
                      o.id, par, line, got, want, lit ? "lit" : "not lit");
        return buf;
      }
    }
  }
  return "";
}

}  // namespace

void host_reset() {
  g_told_top.clear();
  g_shared_blocks.clear();
}

// The top index the scroll callback last told must be the object's: every
// move of the top reaches the host, also one that a change above the view
// makes without moving a pixel.
std::string Run::check_told_top(const FuzzObject& o, bool unsure) {
  auto it = g_told_top.find(o.id);
  if (it == g_told_top.end()) return "";
  if (it->second.rec_block != slot_of(o.id).rec_block || o.rec.scroll_callback != scroll_callback) {
    g_told_top.erase(it);
    return "";
  }
  const uint16_t top = top_index_of(o);
  // While suspended the host hears nothing (resuming tells it all); what a
  // failed or nested call told is not checked.
  if ((o.rec.state & TXS_SUSPENDED) || unsure || g_act.fired) {
    if (!(o.rec.state & TXS_SUSPENDED)) it->second.top = top;
    return "";
  }
  if (it->second.top == top) return "";
  return "object " + std::to_string(o.id) + ": the top line is line " + std::to_string(top) +
         " of the text but the scroll callback last told " + std::to_string(it->second.top);
}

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

// Checks after one operation: reports, invariants, object set, text model.
void Run::after(const char* name) {
  // Hooks run by the checks themselves (paints, line access) do not act.
  g_act.busy = true;
  bool fired = armed_ && nuqs_fail_fired() != 0;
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
  if (g_act.waiting != 0 && !resync_all_ && model_.count(g_act.waiting) &&
      vtxc_is_valid(g_act.waiting)) {
    // The act's edit waited for the operation's edit of its object and ran
    // after it: the text is what the operation leaves, with "act" added at
    // the end (not in a single-paragraph object that has text), as if the
    // host had added it after the operation.
    const int32_t id = g_act.waiting;
    allowed_ |= R_RANGE;  // the paragraph count may be at its limit
    auto ex = expect_.find(id);
    Expect e;
    if (ex != expect_.end()) {
      e = ex->second;
    } else {
      e.known = true;
      e.text = model_[id];
    }
    e.point = false;
    const bool single = (fuzz_read_object(id, false).rec.attrs & TXA_SINGLE_PAR) != 0;
    auto add = [&](MText& m) {
      if (!(single && !m.empty())) m.push_back(MPar{"act"});
    };
    add(e.text);
    for (MText& alt : e.alts) add(alt);
    expect_[id] = e;
  }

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
    if (same && known && !unsure && ex != expect_.end() && ex->second.ends) {
      const TXRecord& r = o.rec;
      auto str = [](const TXPosition& p) {
        return "(" + std::to_string(p.par) + ", " + std::to_string(p.line) + ", " +
               std::to_string(p.col) + ")";
      };
      auto same_place = [](const TXPosition& a, const TXPosition& b) {
        return a.par == b.par && a.line == b.line && a.col == b.col;
      };
      if (!same_place(r.sel_start, ex->second.anchor) || !same_place(r.sel_end, ex->second.active))
        fault("the caret key left the selection at " + str(r.sel_start) + "-" + str(r.sel_end) +
              " but it goes to " + str(ex->second.anchor) + "-" + str(ex->second.active));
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
      if (want[i].stale || g_rules_on.count(id)) stale.push_back({id, static_cast<uint16_t>(i)});
    }
    m = want;
    undo_note_state(o);
    if (std::string t = check_told_top(o, unsure); !t.empty()) fault(t);
  }
  // Objects that share a window are not checked by their pixels.
  for (int32_t id : ids) {
    const TXSlot a = slot_of(id);
    for (int32_t other : ids) {
      if (other != id && slot_of(other).win == a.win) g_shared_blocks.insert(a.rec_block);
    }
  }
  std::string e = fuzz_check_all(true, &stale);
  if (e.empty()) e = tx_screen_check_all();  // the screen must show the text, after every step
  for (size_t k = 0; e.empty() && k < ids.size(); ++k)
    e = highlight_fault(fuzz_read_object(ids[k]));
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
      // f: the advance of 'x' in the object's font, -1 for a font that is gone.
      std::fprintf(
          stderr, " | %d(a%04x s%x m%u v%d..%d cw%u t%u f%d):", id, fo.rec.attrs, fo.rec.state,
          fo.rec.margin, fo.rec.view.left, fo.rec.view.right, fo.rec.char_width, fo.rec.tabstop,
          nuqv_font_is_valid(fo.rec.font) ? nuqs_font_char_advance(fo.rec.font, "x", nullptr) : -1);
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
    if (f != 0 && nuqv_font_is_valid(f)) held.insert(f);
  }
  std::vector<uint32_t> wins(static_cast<size_t>(nuqs_win_list(nullptr, 0)));
  nuqs_win_list(wins.data(), static_cast<int>(wins.size()));
  for (uint32_t w : wins) {
    if (uint32_t f = nuqs_win_draw_font(w); f != 0) held.insert(f);
    if (const NuqWinRecord* r = nuqk_vobj_get_record(w); r != nullptr && r->font != 0)
      held.insert(r->font);
  }
  for (int32_t id : fuzz_live_ids()) {
    uint32_t f = fuzz_read_object(id, false).rec.font;
    if (f != 0 && nuqv_font_is_valid(f)) held.insert(f);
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

}  // namespace fuzz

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

namespace {

// Calls start(id, handle) for every live object that `seen` does not hold
// with its present record block (a new object, also one in a slot used
// before), and notes the block in `seen`.
template <class Start>
void start_new_objects(std::map<int32_t, uint32_t>& seen, Start start) {
  for (int32_t id : fuzz_live_ids()) {
    TXSlot* slots = vtxc_open_table();
    uint32_t rec_block = slots != nullptr ? slots[id].rec_block : 0;
    uint32_t win = slots != nullptr ? slots[id].win : 0;
    vtxc_close_table();
    auto it = seen.find(id);
    if (rec_block == 0 || (it != seen.end() && it->second == rec_block)) continue;
    seen[id] = rec_block;
    start(id, g_native ? win : static_cast<uint32_t>(id));
  }
}

}  // namespace

void rules_enable_new() {
  if (!g_rules_run) return;
  start_new_objects(g_rules_on, [](int32_t, uint32_t h) { nuqv_tx_set_text_rules(h, 7); });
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
  start_new_objects(g_undo_on, [](int32_t id, uint32_t h) {
    nuqv_tx_set_undo_limit(h, 256u << (id % 6));  // small bounds make old steps go
    g_trail[id] = {seen_state(fuzz_read_object(id))};
  });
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
    FuzzObject buf;  // each state is read into the same buffers
    auto now = [id, &buf] {
      fuzz_read_object_into(id, &buf);
      return seen_state(buf);
    };
    auto none_left = [h] {
      return std::string(nuqv_tx_get_undo_state(h) & 1 ? "undo gave 0 with a step left" : "");
    };
    std::string e = tx_undo_redo_against_trail<SeenState>(
        seen, step, now, checks,
        [](const SeenState& a, const SeenState& b) { return a.full == b.full; },
        [](const SeenState& a, const SeenState& b) { return a.text == b.text; }, none_left,
        [](const SeenState& a) { return a.click; });
    if (!e.empty()) return "at the end: " + e;
    fuzz_read_object_into(id, &buf);
    bool same = buf.pars.size() == before.size();
    for (size_t i = 0; same && i < before.size(); ++i) same = buf.pars[i].text == before[i];
    if (!same) return "undoing and redoing every step changed the text";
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

// ---- The highlight as drawn -------------------------------------------------
//
// What the highlight shows on each line in sight, against the highlight the
// record says is drawn: each character is lit exactly when the highlight
// covers it, and the strip between a line's last character and the view's
// right edge only when the highlight goes on past that line's end.  A full
// repaint would draw a wrong strip the same way, so the screen check alone
// cannot see it.

// Whether the record says a highlight is drawn whose pixels can tell it: not
// suspended, in colours that differ, in a live window of its own, not empty,
// with lines of some height in a view of some width.  Needs no paragraph.
bool highlight_drawn(const FuzzObject& o) {
  const TXRecord& r = o.rec;
  if ((r.state & TXS_SUSPENDED) || r.text_color == r.back_color) return false;
  if (nuqk_vobj_get_record(o.win) == nullptr || nuqs_win_dying(o.win)) return false;
  if (g_shared_blocks.count(slot_of(o.id).rec_block)) return false;
  return !same_place(r.hl_start, r.hl_end) && r.line_height != 0 && r.view.left < r.view.right;
}

// Whether the object's highlight can be told from its pixels: it is drawn,
// and both its ends lie on columns of their lines (an end past its line's
// last column is drawn on a later line).
bool highlight_checkable(const FuzzObject& o) {
  const TXRecord& r = o.rec;
  if (o.pars.empty() || !highlight_drawn(o)) return false;
  for (const TXPosition* e : {&r.hl_start, &r.hl_end}) {
    if (e->par >= o.pars.size() || e->line >= o.pars[e->par].starts.size() ||
        e->col > line_chars(o.pars[e->par], e->line))
      return false;
  }
  return true;
}

// One line in sight: its place, text, character count and the baseline y.
struct SeenLine {
  size_t par, line;
  std::string text;
  size_t chars;
  int64_t y;
};

// The top row of each character's cell is filled with the colours of its
// run (the glyph lies inside the cell): lit exactly when the highlight
// covers the character.  Checked on lines of at most 80 characters whose
// cells' top row is in the view.
std::string cells_fault(const FuzzObject& o, const SeenLine& l) {
  const TXRecord& r = o.rec;
  const int64_t x0 = static_cast<int64_t>(r.view.left) - r.h_origin;
  const int64_t cell_top = l.y - r.ascent;
  if (!(cell_top >= r.view.top && cell_top < r.view.bottom && r.ascent > 0 && l.chars <= 80))
    return "";
  bool cells_known = true;
  std::vector<size_t> at{0};
  for (size_t b = 0; b < l.text.size(); b += clen(l.text, b)) at.push_back(b + clen(l.text, b));
  uint64_t w0 = 0;
  for (size_t c = 0; c < l.chars && c + 1 < at.size(); ++c) {
    const uint64_t w1 = fuzz_line_width(o, l.text, at[c + 1], &cells_known);
    const int64_t cx = x0 + static_cast<int64_t>((w0 + w1) / 2);
    const uint16_t p16 = static_cast<uint16_t>(l.par), l16 = static_cast<uint16_t>(l.line);
    const TXPosition before{p16, l16, static_cast<uint16_t>(c), 0};
    const TXPosition after{p16, l16, static_cast<uint16_t>(c + 1), 0};
    if (cells_known && w1 >= w0 + 2 && cx > r.view.left && cx + 1 < r.view.right) {
      const bool lit =
          compare_places(r.hl_start, before) <= 0 && compare_places(r.hl_end, after) >= 0;
      const uint32_t want = (lit ? r.text_color : r.back_color) & 0xFFFFFF;
      const uint32_t got =
          nuqs_pixel(o.win, static_cast<int16_t>(cell_top), static_cast<int16_t>(cx));
      if (got != 0xFFFFFFFF && got != want) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "object %d: character %zu of line (%zu, %zu) shows 0x%06x, want "
                      "0x%06x (%s)",
                      o.id, c, l.par, l.line, got, want, lit ? "highlighted" : "plain");
        return buf;
      }
    }
    w0 = w1;
  }
  return "";
}

// The strip from the end of the line's text (at x `end_x`) to the view's
// right edge, in the middle of the line's band: lit only when the highlight
// goes on past the line's end.
std::string strip_fault(const FuzzObject& o, const SeenLine& l, int64_t end_x) {
  const TXRecord& r = o.rec;
  const int64_t from = std::max<int64_t>(end_x, r.view.left);
  if (from + 4 >= r.view.right) return "";
  const TXPosition end{static_cast<uint16_t>(l.par), static_cast<uint16_t>(l.line),
                       static_cast<uint16_t>(l.chars), 0};
  const bool lit = compare_places(r.hl_start, end) < 0 && compare_places(r.hl_end, end) > 0;
  const uint32_t want = (lit ? r.text_color : r.back_color) & 0xFFFFFF;
  const int64_t band_top = l.y + r.descent - r.line_height, band_bottom = l.y + r.descent;
  const int16_t v = static_cast<int16_t>((band_top + band_bottom) / 2);
  const int16_t h = static_cast<int16_t>((from + r.view.right) / 2);
  const uint32_t got = nuqs_pixel(o.win, v, h);
  if (got == 0xFFFFFFFF || got == want) return "";
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "object %d: past the end of line (%zu, %zu) the highlight shows 0x%06x, "
                "want 0x%06x (%s)",
                o.id, l.par, l.line, got, want, lit ? "lit" : "not lit");
  return buf;
}

// Every line from the top of the view down to the last whole line in it.
std::string highlight_fault(const FuzzObject& o) {
  if (!highlight_checkable(o)) return "";
  const TXRecord& r = o.rec;
  int64_t y = static_cast<int64_t>(r.view.top) + r.ascent;  // baseline of the top line
  for (size_t par = r.top_par; par < o.pars.size(); ++par) {
    const FuzzPar& fp = o.pars[par];
    for (size_t line = par == r.top_par ? r.top_line : 0; line < fp.starts.size();
         ++line, y += r.line_height) {
      if (y + r.descent > r.view.bottom) return "";
      const size_t bytes =
          (line + 1 < fp.starts.size() ? fp.starts[line + 1] : fp.text.size()) - fp.starts[line];
      const SeenLine l{par, line, fp.text.substr(fp.starts[line], bytes), line_chars(fp, line), y};
      bool known = true;
      const int64_t end_x = static_cast<int64_t>(r.view.left) - r.h_origin +
                            static_cast<int64_t>(fuzz_line_width(o, l.text, bytes, &known));
      if (!known) continue;
      if (std::string e = cells_fault(o, l); !e.empty()) return e;
      if (std::string e = strip_fault(o, l, end_x); !e.empty()) return e;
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

// ---- Checks after one operation ---------------------------------------------
//
// after() runs them in this order: what a host act did from inside the
// operation, the reports, the set of objects, each object's text against
// the model, the invariants and the screen, control notifications, live
// fonts, line access and the clipboard.  The first fault found is the run's.
//
// Every object is read once for its text and the invariants, into a
// snapshot the run keeps per object (thousands of paragraphs are read after
// every step, so their strings and tables are reused from step to step),
// and once more for the highlight, after the screen check has run the
// pending paints.

void Run::fail_op(const std::string& what) {
  if (fail_.empty()) fail_ = "op " + std::to_string(op_index_) + " (" + op_name_ + "): " + what;
}

void Run::after(const char* name) {
  // Hooks run by the checks themselves (paints, line access) do not act.
  g_act.busy = true;
  op_name_ = name;
  const bool fired = armed_ && nuqs_fail_fired() != 0;
  nuqs_fail_alloc(0);
  armed_ = false;
  if (!op_fault_.empty()) fail_op(op_fault_);
  if (!g_cb.fault.empty()) fail_op(g_cb.fault);
  take_host_act();
  const bool unsure = check_reports(fired) || fired;
  const std::vector<int32_t> ids = fuzz_live_ids();
  check_object_set(ids, unsure);
  std::vector<std::pair<int32_t, uint16_t>> stale;
  const std::vector<const FuzzObject*> snaps = check_texts(ids, unsure, &stale);
  check_state_and_screen(ids, snaps, stale);
  if (native_ && !g_act.fired && !unsure) check_notes(unsure);
  // Every font alive is one that something holds.
  int held = fonts_held(), live = nuqs_font_live();
  if (live != held)
    fail_op("fonts alive: " + std::to_string(live) + ", held: " + std::to_string(held));
  if (std::getenv("FUZZ_TRACE") != nullptr) trace_step(fired, unsure, ids);
  check_line_access(ids);
  if (check_clip_ && !fired && fail_.empty()) {
    int32_t size = 0;
    const char* c = nuqs_clipboard_text(&size);
    std::string got = c != nullptr ? std::string(c, static_cast<size_t>(size)) : "";
    if (got != expect_clip_)
      fail_op("clipboard holds [" + got.substr(0, 60) + "] want [" + expect_clip_.substr(0, 60) +
              "]");
  }
}

// ---- What a host act did ----------------------------------------------------

// A host act that ran from inside the operation: one that edited or
// destroyed makes the model take what is there, and allows the reports of
// its nested calls; one whose edit waited for the operation's adds its text
// to what the operation leaves.
void Run::take_host_act() {
  if (g_act.fired && g_act.changed) {
    // (A virtual object's destroy from its own callback is refused.)
    resync_all_ = true;
    allowed_ |= R_INTERNAL | R_RANGE | R_TOO_LARGE | R_BAD_DESTROY | R_HL_HIDDEN;
  }
  if (g_act.fired) allowed_ |= R_INTERNAL;  // the act's handle may be stale
  if (g_act.waiting == 0 || resync_all_ || !model_.count(g_act.waiting) ||
      !vtxc_is_valid(g_act.waiting))
    return;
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

// ---- Reports and the set of objects -----------------------------------------

// The reports the operation left, against those it may give; clears the log.
// True when one said a size limit was reached: what the operation did is
// then not known exactly.
bool Run::check_reports(bool fired) {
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
      fail_op(buf);
    }
  }
  nuqs_error_clear();
  return size_limit;
}

// The live objects against the model's: none disappears or appears unless
// the operation may do it, none outlives its destruction.  New objects join
// the model; gone ones leave it.
void Run::check_object_set(const std::vector<int32_t>& ids, bool unsure) {
  std::set<int32_t> now(ids.begin(), ids.end());
  std::set<int32_t> before;
  for (auto& [id, m] : model_) before.insert(id);
  for (int32_t id : before) {
    if (!now.count(id) && !gone_.count(id) && !resync_all_)
      fail_op("object " + std::to_string(id) + " disappeared");
    if (now.count(id) && gone_.count(id) && !unsure)
      fail_op("object " + std::to_string(id) + " survived its destruction");
  }
  for (int32_t id : now) {
    if (before.count(id)) continue;
    if (!expect_create_ && !resync_all_) fail_op("object " + std::to_string(id) + " appeared");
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
      fail_op("object " + std::to_string(id) +
              " outlived its window, destroyed from a host callback, past the end of the call");
  }
  // The objects whose change the notification check weighs: those that were
  // there before the operation and still are (their text is compared with
  // the model before it is updated).
  notes_changed_.clear();
  for (int32_t id : before) {
    if (now.count(id))
      notes_changed_[id] = false;
    else
      model_.erase(id);
  }
}

// ---- Each object's text against the model -----------------------------------

namespace {

bool same_texts(const MText& m, const FuzzObject& o) {
  bool eq = m.size() == o.pars.size();
  for (size_t i = 0; eq && i < m.size(); ++i) eq = m[i].text == o.pars[i].text;
  return eq;
}

std::string text_difference(const FuzzObject& o, const MText& want) {
  std::string d = "text differs from the model in object " + std::to_string(o.id) + ": got";
  for (auto& p : o.pars) d += " [" + p.text.substr(0, 40) + "]";
  d += " want";
  for (auto& p : want) d += " [" + p.text.substr(0, 40) + "]";
  return d;
}

std::string place_str(const TXPosition& p) {
  return "(" + std::to_string(p.par) + ", " + std::to_string(p.line) + ", " +
         std::to_string(p.col) + ")";
}

}  // namespace

// Reads every live object into its snapshot and checks its text; gives the
// snapshots, in the order of `ids`, for the invariant checks.  `stale` gets
// the paragraphs whose line starts are not held to the model's.
std::vector<const FuzzObject*> Run::check_texts(const std::vector<int32_t>& ids, bool unsure,
                                                std::vector<std::pair<int32_t, uint16_t>>* stale) {
  for (auto it = snaps_.begin(); it != snaps_.end();)
    it = std::binary_search(ids.begin(), ids.end(), it->first) ? std::next(it) : snaps_.erase(it);
  std::vector<const FuzzObject*> snaps;
  for (int32_t id : ids) {
    FuzzObject& o = snaps_[id];
    fuzz_read_object_into(id, &o);
    snaps.push_back(&o);
  }
  for (int32_t id : ids) {
    if (!check_text(snaps_[id], unsure, stale)) break;
  }
  return snaps;
}

// Checks one object's text against what the operation expects of it and
// takes the snapshot's text into the model.  False when the snapshot is
// broken (its fault is reported, and the objects after it are not checked).
bool Run::check_text(FuzzObject& o, bool unsure, std::vector<std::pair<int32_t, uint16_t>>* stale) {
  if (!o.problem.empty()) {
    fail_op(o.problem);
    return false;
  }
  MText& m = model_[o.id];
  auto ex = expect_.find(o.id);
  const bool has_ex = ex != expect_.end();
  const bool known = !resync_all_ && !resync_.count(o.id) && (!has_ex || ex->second.known);
  MText* want = has_ex ? &ex->second.text : &m;
  const bool same = same_texts(*want, o);
  bool alt_same = false;
  if (!same && has_ex) {
    for (MText& alt : ex->second.alts) {
      if (same_texts(alt, o)) {
        alt_same = true;
        want = &alt;
      }
    }
  }
  if (!same && !alt_same && known && !unsure) fail_op(text_difference(o, *want));
  if (same && known && !unsure && has_ex) check_selection(o, ex->second);
  if (auto c = notes_changed_.find(o.id); c != notes_changed_.end() && native_ && key_op_)
    c->second = !same_texts(m, o);
  // Take the library's text where the model's is not known to be it:
  // staleness cannot be carried over reliably.
  take_text(o, (!same && !alt_same) || !known ? nullptr : want, unsure, &m);
  note_layout(o, unsure, &m, stale);
  undo_note_state(o);
  if (std::string t = check_told_top(o, unsure); !t.empty()) fail_op(t);
  return true;
}

// Where the text is as expected, the selection must be where the operation
// leaves it: an empty selection at the expected place, or the ends a caret
// key gives.
void Run::check_selection(const FuzzObject& o, const Expect& ex) {
  const TXRecord& r = o.rec;
  if (ex.point) {
    const Place& at = ex.at;
    bool empty = r.sel_start.par == r.sel_end.par && r.sel_start.line == r.sel_end.line &&
                 r.sel_start.col == r.sel_end.col;
    int64_t off = o.pars.empty() || r.sel_start.par >= o.pars.size()
                      ? 0
                      : fuzz_offset_of(o.pars[r.sel_start.par], r.sel_start);
    if (!empty || r.sel_start.par != at.par || off != static_cast<int64_t>(at.off)) {
      fail_op("insertion point at (" + std::to_string(r.sel_start.par) + ", byte " +
              std::to_string(off) + ") but the edit leaves it at (" + std::to_string(at.par) +
              ", byte " + std::to_string(at.off) + ")");
    }
  }
  if (ex.ends && (!same_place(r.sel_start, ex.anchor) || !same_place(r.sel_end, ex.active)))
    fail_op("the caret key left the selection at " + place_str(r.sel_start) + "-" +
            place_str(r.sel_end) + " but it goes to " + place_str(ex.anchor) + "-" +
            place_str(ex.active));
}

// Makes *m the snapshot's text.  `from`, when given, already holds that text
// with the staleness the model carries (the model itself, or what the
// operation expected); without it every paragraph is as stale as any was.
// An object laid out again from scratch has nothing stale.
void Run::take_text(const FuzzObject& o, const MText* from, bool unsure, MText* m) {
  if (from == nullptr) {
    bool was_stale = false;
    for (auto& p : *m) was_stale = was_stale || p.stale;
    m->resize(o.pars.size());
    for (size_t i = 0; i < o.pars.size(); ++i) (*m)[i] = MPar{o.pars[i].text, was_stale || unsure};
  } else if (from != m) {
    *m = *from;
  }
  if (relaid_.count(o.id) && !unsure) {
    for (auto& p : *m) p.stale = false;
  }
}

// Paragraphs whose line starts follow the model again are no longer stale;
// after a failure, those that do not are stale from now on.  The verdicts go
// into the snapshot for the layout check, which need not lay the paragraphs
// out again, and the stale paragraphs (all of an object with the text rules
// on) into `stale`.
void Run::note_layout(FuzzObject& o, bool unsure, MText* m,
                      std::vector<std::pair<int32_t, uint16_t>>* stale) {
  const size_t n = std::min(m->size(), o.pars.size());
  o.layout_agrees.assign(n, 0);
  const bool rules = g_rules_on.count(o.id) != 0;
  for (size_t i = 0; i < n; ++i) {
    bool k = true;
    bool match = fuzz_model_starts(o, o.pars[i].text, &k) == o.pars[i].starts || !k;
    o.layout_agrees[i] = match;
    MPar& p = (*m)[i];
    if (match)
      p.stale = false;
    else if (unsure)
      p.stale = true;
    if (p.stale || rules) stale->push_back({o.id, static_cast<uint16_t>(i)});
  }
}

// ---- Invariants, screen and highlight ---------------------------------------

// The invariants of the module and of every object (on the snapshots just
// read), then the screen, which must show the text after every step, and
// the highlight of every object whose pixels are its own.
void Run::check_state_and_screen(const std::vector<int32_t>& ids,
                                 const std::vector<const FuzzObject*>& snaps,
                                 const std::vector<std::pair<int32_t, uint16_t>>& stale) {
  // Objects that share a window are not checked by their pixels.
  for (int32_t id : ids) {
    const TXSlot a = slot_of(id);
    for (int32_t other : ids) {
      if (other != id && slot_of(other).win == a.win) g_shared_blocks.insert(a.rec_block);
    }
  }
  std::string e = fuzz_check_all(true, &stale, snaps);
  if (e.empty()) e = tx_screen_check_all();
  // The screen check ran the pending paints: the highlight is checked on a
  // fresh read, of the record first and of the paragraphs where the record
  // says a highlight is drawn.
  FuzzObject head;
  for (size_t k = 0; e.empty() && k < ids.size(); ++k) {
    fuzz_read_object_into(ids[k], &head, false);
    if (!head.problem.empty() || !highlight_drawn(head)) continue;
    FuzzObject& o = snaps_[ids[k]];
    fuzz_read_object_into(ids[k], &o);
    e = highlight_fault(o);
  }
  if (!e.empty()) fail_op(e);
}

// ---- Trace, line access -----------------------------------------------------

// The sequence as it runs, on stderr, for reading reproducers.
void Run::trace_step(bool fired, bool unsure, const std::vector<int32_t>& ids) {
  std::fprintf(stderr, "%3zu %-12s%s%s", op_index_, op_name_, fired ? " [alloc failed]" : "",
               unsure ? " [unsure]" : "");
  for (int32_t id : ids) {
    FuzzObject fo = fuzz_read_object(id);
    // f: the advance of 'x' in the object's font, -1 for a font that is gone.
    std::fprintf(
        stderr, " | %d(a%04x s%x m%u v%d..%d cw%u t%u f%d):", id, fo.rec.attrs, fo.rec.state,
        fo.rec.margin, fo.rec.view.left, fo.rec.view.right, fo.rec.char_width, fo.rec.tabstop,
        nuqv_font_is_valid(fo.rec.font) ? nuqs_font_char_advance(fo.rec.font, "x", nullptr) : -1);
    std::fprintf(stderr, " sel %u.%u.%u-%u.%u.%u", fo.rec.sel_start.par, fo.rec.sel_start.line,
                 fo.rec.sel_start.col, fo.rec.sel_end.par, fo.rec.sel_end.line, fo.rec.sel_end.col);
    for (const MPar& p : model_[id])
      std::fprintf(stderr, " [%s]%s", p.text.substr(0, 30).c_str(), p.stale ? "*" : "");
  }
  std::fprintf(stderr, "\n");
}

// Line access reads back what the model holds, every line of every
// paragraph, compared in place with the model's text (when no paragraph is
// held open by the operation).
void Run::check_line_access(const std::vector<int32_t>& ids) {
  TXModuleState* s = vtx_state();
  if (!fail_.empty() || s->getline_ptr != nullptr) return;
  for (int32_t id : ids) {
    const MText& m = model_[id];
    uint32_t h = handle_of(id);
    for (size_t p = 0; p < m.size() && fail_.empty(); ++p) {
      const uint16_t par = static_cast<uint16_t>(p);
      const std::string& want = m[p].text;
      uint16_t lines = nuqv_tx_get_num_par_lines(h, par);
      size_t at = 0;
      bool same = true;
      nuqv_tx_get_line(h, par, 0, 0, nullptr);
      for (uint16_t l = 0; l < lines; ++l) {
        int32_t len = 0;
        const char* t = nuqv_tx_get_line(h, par, 1, l, &len);
        if (t == nullptr || len < 0) continue;
        const size_t n = static_cast<size_t>(len);
        same =
            same && n <= want.size() - std::min(at, want.size()) && want.compare(at, n, t, n) == 0;
        at += n;
      }
      nuqv_tx_get_line(h, par, 2, 0, nullptr);
      if (!same || at != want.size())
        fail_op("line access reads another text than the paragraph holds");
    }
  }
  if (nuqs_error_count() != 0) fail_op("reading the text back through line access reported");
  nuqs_error_clear();
}

// ---- Control notifications and fonts held -----------------------------------

// Control notifications the operation sent against the ones it must send:
// one change notification per edit the user made through a key or command,
// none for anything else, and a focus notification for each window losing
// or gaining the focus, in that order.
void Run::check_notes(bool unsure) {
  if (unsure) return;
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
    if (count > 1) fail_op(std::to_string(count) + " change notifications for one edit");
    if (rule == NOTE_NONE && count > 0)
      fail_op("change notification for object " + std::to_string(id) + ", which nothing changed");
  }
  for (auto& [id, changed] : notes_changed_) {
    if (!key_op_) break;  // host calls tell the parent nothing
    auto ex = expect_.find(id);
    if (ex == expect_.end() || ex->second.note != NOTE_AUTO || !ex->second.known) continue;
    if (resync_all_ || resync_.count(id)) continue;
    if (changed && changes[handle_of(id)] == 0 && heard(handle_of(id)))
      fail_op("the user changed the text of object " + std::to_string(id) +
              " and the parent was not told");
  }
  check_focus_notes(focus);
}

// Only the run's own windows record what they receive: an edit window
// nested in another has the library's handler as its parent's.
bool Run::heard(uint32_t edit_win) const {
  return std::find(wins_.begin(), wins_.end(), parent_of_win(edit_win)) != wins_.end();
}

// The focus notifications received, against those the operation must send.
void Run::check_focus_notes(const std::vector<std::pair<uint32_t, uint16_t>>& focus) {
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
    fail_op("focus notifications" + str(focus) + ", want" + str(want));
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

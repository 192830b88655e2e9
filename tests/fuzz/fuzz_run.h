// Internals of the fuzz driver, shared by its parts: the input reader
// (fuzz_input.cpp), the plain text model (fuzz_model.cpp) and the
// predictions made with it (fuzz_predict.cpp), the host's side of a run --
// window handlers, scroll callback, control notifications, acts from inside
// the library (fuzz_host.cpp) --, the checks after each operation
// (fuzz_checks.cpp), and the run itself with one handler per operation
// (fuzz_driver.cpp).
#ifndef FUZZ_RUN_H
#define FUZZ_RUN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "jolte458.h"
#include "tx_records.h"

namespace fuzz {

// ---- Input -------------------------------------------------------------------

// The input read byte by byte; a byte past the end reads as 0.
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

// A place in the model: paragraph and byte offset.
struct Place {
  size_t par = 0, off = 0;
};

size_t clen(const std::string& t, size_t i);

size_t chars_of(const std::string& t);

// Bytes of the first `n` characters of t.
size_t size_of_chars(const std::string& t, size_t n);

// The first character boundary at or after `off`.
size_t round_up(const std::string& t, size_t off);
size_t round_up_from(const std::string& t, size_t from, size_t off, size_t* safe);

// The last character boundary before `off` (off > 0).
size_t prev_boundary(const std::string& t, size_t off);

// Characters a paragraph may still take under `limit`.
size_t room_of(const std::string& t, uint16_t limit);

// Inserts `bytes` at `off` of paragraph `par`, cut to the room the limit
// leaves; gives the bytes inserted, or -1 when the paragraph was full.
long model_insert(MText& m, size_t par, size_t off, std::string bytes, uint16_t limit);

// Deletes from (pa, oa) to (pb, ob), joining the paragraphs.
void model_delete(MText& m, size_t pa, size_t oa, size_t pb, size_t ob);

void model_split(MText& m, size_t par, size_t off);
// Inserts `text` over the selection [a, b) of m (had_sel: not empty) as a
// paste or an inserted text does, in an object with the record's attributes
// and limit: the selection goes, each line's part is cut to the limit in
// order, line ends split the paragraph (in a single-paragraph object they
// join, and once the limit refuses a line every later one is refused too).
// An empty model gets its first paragraph.  Gives whether anything changed;
// *at is left at the insertion point after the text.
bool model_insert_text(MText& m, const std::string& text, Place a, Place b, bool had_sel,
                       const TXRecord& r, Place* at);

// The selection of a snapshot as ordered places, and whether it is non-empty
// as the library sees it (the ends differ in paragraph, line or column).
bool selection_places(const FuzzObject& o, Place* a, Place* b, bool* had_sel);

std::string selection_text(const MText& m, Place a, Place b);

MText text_of(const FuzzObject& o);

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

uint32_t report_bit(int32_t code);

// ---- What one operation must do ------------------------------------------------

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
  bool ends = false;  // the selection's ends must be these (paragraph, line, column)
  TXPosition anchor{}, active{};
};

// ---- The host's side -------------------------------------------------------------

struct CallbackLog {
  std::string fault;
  int calls = 0;
};

// ---- Control notifications (native-window mode) ----------------------------------

// A notification as the parent received it, with the focus at that moment.
struct Note {
  uint32_t parent;
  uint32_t win;
  uint16_t code;
  uint16_t value;
  uint32_t focus;
};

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
  int32_t waiting = 0;        // the object whose edit its edit waited for
  int32_t edit_of = 0;        // the object the operation edits through an export
  std::set<int32_t> must_go;  // objects the act destroyed, gone by the operation's end
};

// What the hooks found wrong during the current operation (the first fault)
// and the mode of the run.
extern CallbackLog g_cb;
extern bool g_native;
void cb_fault(const std::string& what);

// The handle-table entry of `id` as it stands, locked or not.
TXSlot slot_of(int32_t id);

// The host's handle of object `id`: the id itself in virtual-object mode,
// the edit window in native-window mode.
uint32_t handle_of_id(int32_t id);

// The object a host handle names, without calling into the library (an
// export would carry out waiting discards from inside a hook).
int32_t id_of_handle(uint32_t handle);

uint32_t parent_of_win(uint32_t w);

// Whether window `w` is `ancestor` or lies inside it.
bool window_inside(uint32_t w, uint32_t ancestor);

// The notifications of the current operation, in the order received.
extern std::vector<Note> g_notes;

// The operation dispatches a focus event straight to a window, without
// moving the focus: the focus then says nothing about the notification.
extern bool g_raw_focus;

// The operation itself sends a raw event of the notification's type.
extern bool g_raw_note;

void record_note(uint32_t parent, const void* event);

// The armed act, if any, and what it did during the current operation.
extern ActPlan g_act;

// `handle`: the object the hook concerns (0: none); `win`: the window whose
// hook it is (0: none).
void run_act(ActHook hook, uint32_t handle, uint32_t win);

void scroll_callback(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin);

// The top index the scroll callback last told the host, per object with the
// run's callback set (with the record block that tells the object from a
// later one of the same id).
struct ToldTop {
  uint32_t rec_block = 0;
  uint16_t top = 0;
};
extern std::map<int32_t, ToldTop> g_told_top;
// The top index of a snapshot: the lines before its top line.
uint16_t top_index_of(const FuzzObject& o);

// The handlers of the run's windows in the two modes.
intptr_t virtual_host_handler(uint32_t win, void* event);
intptr_t native_host_handler(uint32_t win, void* event);

// ---- The undo pass (fuzz_checks.cpp) ----------------------------------------

// Whether the current run has the undo history on (set per run by fuzz_run).
extern int g_undo_mode;
extern bool g_undo_run;
extern std::map<int32_t, uint32_t> g_undo_on;
// Objects that the current operation's press or double click went to.
extern std::set<int32_t> g_undo_clicked;
// Gives every object not seen before a history, and starts its trail.
void undo_enable_new();
// Adds the state of an object with history to its trail (after an operation).
void undo_note_state(const FuzzObject& o);
// Forgets the histories and trails of the last run.
void undo_reset();
// Forgets what the host's side learnt in the last run (tops told, shared
// windows).
void host_reset();
// Undoes and redoes every object's steps, checking after each; "" or the fault.
std::string undo_replay_all();

// ---- The text rules pass (fuzz_checks.cpp) ---------------------------------------

// In some runs every object has the Unicode text rules on: the model cannot
// predict its text, selection or lines, so it takes what the library shows,
// while the invariants and the screen are still checked after every step.
extern bool g_rules_run;
extern std::map<int32_t, uint32_t> g_rules_on;  // id -> record block
// Turns the rules on for every object not seen before.
void rules_enable_new();

// ---- The run -------------------------------------------------------------------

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
  // The text-input exports, reached only in text-input runs (inputs that
  // begin with kTextInputMark): older inputs decode as they always did.
  OP_INSERT_TEXT,
  OP_PREEDIT,
  OP_COUNT
};

// The operations every input reaches; opcodes are taken modulo this count
// outside text-input runs.
constexpr uint8_t OP_BASE_COUNT = OP_ACTIVE + 1;

// The two bytes that open a text-input run; no input made before these
// operations existed begins with them.
constexpr uint8_t kTextInputMark[2] = {0xE7, 0x1A};

class Run {
 public:
  Run(const uint8_t* d, size_t n, bool native, bool text_input = false)
      : in_{d, n}, native_(native), text_input_(text_input) {}
  std::string go();

  using Handler = bool (Run::*)(Op);
  struct OpEntry {
    const char* name;
    Handler run;  // null for the allocation-failure prefix, which step() reads itself
  };
  static const OpEntry kOps[OP_COUNT];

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

  // One operation: the handlers, one per opcode (a handler gives false when
  // it ran the checks itself and one failed), and the checks after it.
  bool op_create(Op op);
  bool op_create_def(Op op);
  bool op_destroy(Op op);
  bool op_text(Op op);
  bool op_rem_par(Op op);
  bool op_clear(Op op);
  bool op_get_line(Op op);
  bool op_query(Op op);
  void query_counts(uint8_t which, uint32_t h, int32_t id, const FuzzObject& o, uint16_t par,
                    uint16_t line);
  void query_settings(uint8_t which, uint32_t h, int32_t id, const FuzzObject& o);
  void query_handles(uint8_t which, uint32_t h, int32_t id);
  bool op_set_sel(Op op);
  bool op_scroll(Op op);
  bool op_callback(Op op);
  bool op_suspend(Op op);
  bool op_set_attr(Op op);
  bool op_set_font(Op op);
  bool op_win_set_font(Op op);
  bool op_colors(Op op);
  bool op_setting(Op op);
  bool op_reset(Op op);
  bool op_move(Op op);
  bool op_pointer(Op op);
  bool op_keys(Op op);
  bool op_menu(Op op);
  bool op_focus(Op op);
  bool op_paint(Op op);
  bool op_destroy_win(Op op);
  bool op_raw_event(Op op);
  bool op_clipboard(Op op);
  bool op_char_width(Op op);
  bool op_active(Op op);
  bool op_insert_text(Op op);
  void predict_insert_text(int32_t id, const std::string& text, bool null_text);
  bool op_preedit(Op op);
  std::string gen_input_text(bool* null_text);
  void begin_op();
  void step();
  void after(const char* name);
  void fail_op(const std::string& what);
  void take_host_act();
  bool check_reports(bool fired);
  void check_object_set(const std::vector<int32_t>& ids, bool unsure);
  std::vector<const FuzzObject*> check_texts(const std::vector<int32_t>& ids, bool unsure,
                                             std::vector<std::pair<int32_t, uint16_t>>* stale);
  bool check_text(FuzzObject& o, bool unsure, std::vector<std::pair<int32_t, uint16_t>>* stale);
  void check_selection(const FuzzObject& o, const Expect& ex);
  void take_text(const FuzzObject& o, const MText* from, bool unsure, MText* m);
  void note_layout(FuzzObject& o, bool unsure, MText* m,
                   std::vector<std::pair<int32_t, uint16_t>>* stale);
  void check_state_and_screen(const std::vector<int32_t>& ids,
                              const std::vector<const FuzzObject*>& snaps,
                              const std::vector<std::pair<int32_t, uint16_t>>& stale);
  void trace_step(bool fired, bool unsure, const std::vector<int32_t>& ids);
  void check_line_access(const std::vector<int32_t>& ids);
  std::string check_told_top(const FuzzObject& o, bool unsure);
  void check_notes(bool unsure);
  bool heard(uint32_t edit_win) const;
  void check_focus_notes(const std::vector<std::pair<uint32_t, uint16_t>>& focus);
  int fonts_held() const;

  // Predictions.
  void predict_key(int32_t id, uint16_t ch, uint16_t vk, uint16_t shift);
  bool predict_non_edit(const FuzzObject& o, Expect& e, uint16_t* ch, uint16_t* vk, uint16_t shift);
  void predict_cut_copy_paste(int32_t id, int tag);
  void stale_all(int32_t id);
  void fresh_all(int32_t id);

  In in_;
  bool native_;
  bool text_input_;  // the text-input exports take part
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
  const char* op_name_ = "";  // the operation being checked, for the fault's text
  // Per live object, the snapshot the checks after each operation read it
  // into: its strings and tables are reused from step to step.
  std::map<int32_t, FuzzObject> snaps_;
  // Objects there before the operation and after it: whether their text
  // changed (filled when the notification check weighs it).
  std::map<int32_t, bool> notes_changed_;
  // Control notifications: the operation may send change notifications (a
  // key or command reached an edit window), and the focus notifications it
  // must send.
  bool key_op_ = false;
  enum { FOCUS_MOVE, FOCUS_EXACT, FOCUS_SKIP } focus_rule_ = FOCUS_MOVE;
  std::vector<std::pair<uint32_t, uint16_t>> expect_focus_;  // (window, gained)
  uint32_t focus0_ = 0;
  bool focus0_edit_ = false;  // the focus was on an edit window with an object
};

}  // namespace fuzz

#endif  // FUZZ_RUN_H

// Record types shared by every module of the text-edit library: the edit
// record, the handle-table entry, the module state block, text positions,
// paragraph blocks and their array entries, and the native-window node.
// Fields keep their order and widths; 16-bit fields wrap as 16-bit values.
#ifndef TX_RECORDS_H
#define TX_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "jolba458.h"
#include "jolte458.h"

// ---- Constants --------------------------------------------------------------

constexpr uint32_t TX_MAGIC = 31987;  // 0x7CF3 while a record is valid

// Attribute flags (TXRecord::attrs).
constexpr uint16_t TXA_READ_ONLY = 0x0001;
constexpr uint16_t TXA_WORD_WRAP = 0x0002;
constexpr uint16_t TXA_VSCROLL = 0x0004;
constexpr uint16_t TXA_HSCROLL = 0x0008;
constexpr uint16_t TXA_FRAME = 0x0010;
constexpr uint16_t TXA_SINGLE_PAR = 0x0080;
constexpr uint16_t TXA_NO_COPY = 0x0100;
constexpr uint16_t TXA_NO_CUT = 0x0200;
constexpr uint16_t TXA_NO_PASTE = 0x0400;
constexpr uint16_t TXA_NO_MENU = 0x0800;
constexpr uint16_t TXA_CLEAR_ALWAYS = 0x1000;
constexpr uint16_t TXA_OVERWRITE = 0x2000;
constexpr uint16_t TXA_DISABLED = 0x4000;
constexpr uint16_t TXA_INVISIBLE = 0x8000;

// Text-rule flags (TXRecord::text_rules): grapheme clusters, word bounds and
// line-break opportunities follow Unicode's segmentation rules.
constexpr uint16_t TXR_CLUSTERS = 0x0001;
constexpr uint16_t TXR_WORDS = 0x0002;
constexpr uint16_t TXR_LINES = 0x0004;

// State flags (TXRecord::state).
constexpr uint16_t TXS_HL_HIDDEN = 0x0001;
constexpr uint16_t TXS_SUSPENDED = 0x0002;
constexpr uint16_t TXS_WORD_DRAG = 0x0004;
// Set only while Backspace or Delete runs: the one character they select is
// deleted at once, so its highlight is not drawn (to be erased again).
constexpr uint16_t TXS_HL_DEFERRED = 0x0008;
// Set while a scroll has moved the origin but not yet the pixels, or while a
// paragraph is inserted, removed or re-wrapped: the scroll callback is held
// (the changes it would report are kept in the three bits after) until the
// record is whole and the screen shows the new origin.
constexpr uint16_t TXS_NOTES_HELD = 0x0010;
constexpr uint16_t TXS_NOTE_TOP = 0x0020;
constexpr uint16_t TXS_NOTE_COUNT = 0x0040;
constexpr uint16_t TXS_NOTE_ORIGIN = 0x0080;
// Set while an edit of the object (a change of its text or selection by an
// export or an event) runs, from its lock to its unlock: an edit of the same
// object asked for meanwhile waits until this one is whole (vtxc_defer).
constexpr uint16_t TXS_EDITING = 0x0100;
// Set while a paste inserts its lines: the x of the place each line ends at
// is not measured (a long line of shaped text would be measured again from
// its start for every line), and the paste measures the insertion point's x
// once when its last line is in (vtxm_settle_place_x).
constexpr uint16_t TXS_X_DEFERRED = 0x0200;

// Handle-table entry flags (TXSlot::flags).
constexpr uint32_t TXF_ACTIVE = 0x0001;
// The object's window is gone, but a call in progress still holds the record
// or is inside event processing: the object is discarded as soon as neither
// holds (vtxc_run_discards).
constexpr uint32_t TXF_DISCARD = 0x0002;

// The flags and menu tags are the public ones under the module's own names.
static_assert(TXA_READ_ONLY == NUQV_TX_READ_ONLY && TXA_WORD_WRAP == NUQV_TX_WORD_WRAP &&
                  TXA_VSCROLL == NUQV_TX_VSCROLL && TXA_HSCROLL == NUQV_TX_HSCROLL &&
                  TXA_FRAME == NUQV_TX_FRAME && TXA_SINGLE_PAR == NUQV_TX_SINGLE_PAR &&
                  TXA_NO_COPY == NUQV_TX_NO_COPY && TXA_NO_CUT == NUQV_TX_NO_CUT &&
                  TXA_NO_PASTE == NUQV_TX_NO_PASTE && TXA_NO_MENU == NUQV_TX_NO_MENU &&
                  TXA_CLEAR_ALWAYS == NUQV_TX_CLEAR_ALWAYS && TXA_OVERWRITE == NUQV_TX_OVERWRITE &&
                  TXA_DISABLED == NUQV_TX_DISABLED && TXA_INVISIBLE == NUQV_TX_INVISIBLE,
              "attribute flags");

// Report codes and severities.
constexpr int32_t TXE_NO_MEMORY = 0x1510002;    // severity 2
constexpr int32_t TXE_RANGE = 0x1260002;        // severity 2
constexpr int32_t TXE_TOO_LARGE = 0x640000;     // severity 2
constexpr int32_t TXE_INTERNAL = 0x1740001;     // severity 3
constexpr int32_t TXE_BAD_DESTROY = 0x1740002;  // severity 3
constexpr int32_t TXE_FREE_FAILED = 0x1740003;  // severity 3
constexpr int32_t TXE_HL_HIDDEN = 0x1740004;    // severity 3
constexpr int32_t TXE_NO_WINDOW = 0x1220002;    // severity 3
constexpr int32_t TXE_LAYOUT = 0x200000;        // severity 3

// Colour components and defaults.
constexpr int32_t TXC_TEXT = 2;
constexpr int32_t TXC_BACK = 4;
constexpr int32_t TXC_FRAME = 0x20;
constexpr uint32_t TX_BLACK = 0x07000000;
constexpr uint32_t TX_WHITE = 0x0BFFFFFF;

// Edit-menu tags.
constexpr int16_t TXM_CUT = 32027;
constexpr int16_t TXM_COPY = 32028;
constexpr int16_t TXM_PASTE = 32029;
constexpr int16_t TXM_CLEAR = 32030;
static_assert(TXM_CUT == NUQV_TX_MENU_CUT && TXM_COPY == NUQV_TX_MENU_COPY &&
                  TXM_PASTE == NUQV_TX_MENU_PASTE && TXM_CLEAR == NUQV_TX_MENU_CLEAR,
              "edit-menu tags");

// Reports a failure through the base library's dispatcher with the line of
// the check.  `module` is the source module the check sits in.
#define TX_REPORT(win, severity, code, module) \
  vtx_report((win), (severity), (code), (module), __LINE__)
// The dispatch behind TX_REPORT.
void vtx_report(uint32_t win, int32_t severity, int32_t code, const char* module, int32_t line);

// The result of a model routine whose callers must tell its outcomes apart.
// The routine that finds a failure reports it (TX_REPORT, once) and gives
// its code; the routines above it pass the code on, so the code that comes
// out of an operation is that of its first failure.  A routine whose work
// can stay done in part after a failure says in its contract what it leaves
// for each code.
enum class TXRc : uint8_t {
  kOk = 0,    // done, and nothing was reported
  kNoMemory,  // an allocation failed (TXE_NO_MEMORY)
  kTooLarge,  // a size limit stopped it: a line table, a text block (TXE_TOO_LARGE)
  kRefused,   // anything else: a full paragraph, a bad argument, an internal fault
};

// ---- Records ------------------------------------------------------------------

// A place in the text: paragraph, line within it, character index within the
// line, pixel offset of that boundary from the line's start.  Ordered by
// (par, line, col); x is carried along.
struct TXPosition {
  uint16_t par;
  uint16_t line;
  uint16_t col;
  uint16_t x;
};

// The host's scroll callback: handle, top index, line count, horizontal
// origin; 0xFFFF for each value that did not change.
typedef void (*TXScrollCallback)(uint32_t handle, uint16_t top, uint16_t count, uint16_t origin);

// Entry of the paragraph array.
struct TXParEntry {
  uint16_t line_count;  // lines of the paragraph, at least 1
  uint32_t block;       // movable block of the paragraph's TXParagraph
};

// Paragraph block header; the text space of `cap` bytes follows it
// (tx_par_text).  len + 1 <= cap always: the text is NUL-terminated.
//
// layout_width and stale_lines sit in what would otherwise be padding, so the
// header keeps its size and the offsets of its other fields.  They say which
// lines the wrap may take over unchanged: lines from stale_lines on were
// broken at wrapping width layout_width (0xFFFF: no line is known to be).
struct TXParagraph {
  uint32_t len;           // text bytes
  uint16_t cap;           // bytes of text space
  uint16_t layout_width;  // wrapping width the lines from stale_lines on were broken at
  uint32_t line_starts;   // movable block of the line-start table (uint32_t entries)
  uint32_t* starts;       // the table while the paragraph is open, 0 otherwise
  uint16_t line_cap;      // entries of the line-start table
  uint16_t stale_lines;   // lines before this one may be broken at another width
};
static_assert(offsetof(TXParagraph, line_starts) == 8, "header layout");
static_assert(sizeof(void*) != 8 || sizeof(TXParagraph) == 32, "header layout");
static_assert(sizeof(void*) != 4 || sizeof(TXParagraph) == 20, "header layout");

// The text space of a paragraph block.
inline char* tx_par_text(TXParagraph* p) {
  return reinterpret_cast<char*>(p) + sizeof(TXParagraph);
}
inline const char* tx_par_text(const TXParagraph* p) {
  return reinterpret_cast<const char*>(p) + sizeof(TXParagraph);
}

// A place in one paragraph whose byte offset, column and x are known: kept
// by position mapping (vtxm_map.cpp) from one insertion to the next one at
// the same place, so that inserting piece after piece into a long line costs
// what is inserted, not what the line holds before the place.  block 0:
// nothing is known.
struct TXPlace {
  uint32_t block;  // the paragraph's block
  uint32_t start;  // where line `line` begins
  uint32_t off;    // the place: start + the bytes of its first col characters
  uint16_t line;
  uint16_t col;
  uint16_t x;        // vtxm_text_width of those col characters from the line's start
  uint16_t x_stale;  // 1: x was not measured (TXS_X_DEFERRED) and is no width at all
  uint32_t before;   // characters before `start`; 0xFFFFFFFF until counted
};

// The edit record.  Created zero-filled; see the creation routines for the
// values every field takes.
struct TXRecord {
  uint32_t magic;
  int32_t id;
  uint16_t attrs;
  uint16_t state;
  uint32_t win;
  uint32_t host_win;
  NuqRect view;  // text rectangle
  NuqRect rect;  // frame rectangle
  uint32_t font;
  uint16_t margin;
  uint16_t limit;
  int32_t cid;
  int32_t data;
  TXPosition sel_start;  // anchor; the insertion point when equal to sel_end
  TXPosition sel_end;    // active end
  TXPosition hl_start;   // highlight as drawn, hl_start <= hl_end
  TXPosition hl_end;
  uint16_t h_origin;
  uint16_t top_par;
  uint16_t top_line;
  uint16_t num_lines;
  uint16_t line_height;
  int16_t ascent;
  int16_t descent;
  uint16_t char_width;
  uint16_t num_pars;
  uint32_t par_block;  // movable block of the paragraph array
  int32_t par_cap;
  TXParEntry* pars;  // the open paragraph array; non-zero exactly while locked and par_block != 0
  TXScrollCallback scroll_callback;
  uint32_t text_color;
  uint32_t back_color;
  uint32_t frame_color;
  uint16_t colors_set;
  uint16_t tabstop;
  // The true number of lines of all paragraphs.  num_lines is 16-bit and
  // saturates at 65535 (the count the host is given); scrolling and mapping
  // that need the whole figure use this one.  vtxm_set_num_lines keeps both.
  uint32_t total_lines;
  // The lines of paragraphs 0 .. above_par - 1 (above_par <= num_pars), so
  // that the top line's index is found by walking only from above_par to
  // the top paragraph.  Every writer of a paragraph's line count, and every
  // insertion or removal of a paragraph entry, keeps the pair true.
  uint32_t above_par;
  uint32_t above_lines;
  TXPlace place;         // the last insertion's end, while nothing else changed the text
  uint32_t place_epoch;  // counts the changes that made a known place unknown
  // The Unicode text rules the object follows (TXR_* bits, all clear unless
  // the host turned them on); 0 keeps every character rule as specified.
  uint16_t text_rules;
  // Counts the changes of the text itself (its bytes, its paragraphs), so
  // that a watcher can tell an untouched text without reading it.  Every
  // routine of the store that writes a paragraph's length or its entries
  // bumps it.
  uint32_t text_gen;
};

// Handle-table entry, indexed by id (entry 0 is never used).
struct TXSlot {
  uint32_t win;  // 0: the entry is free
  NuqRect rect;  // copy of the record's frame rectangle
  uint32_t rec_block;
  TXRecord* rec;  // the locked record, 0 while not locked
  uint32_t flags;
  int32_t lock_count;
};

// The module state block, reached only through vtx_state().
struct TXModuleState {
  int32_t mouse_tx;
  TXPosition click_pos;
  uint32_t slot_table;
  TXSlot* slots;
  int32_t slot_count;
  uint32_t wrap_scratch;
  uint32_t getline_par;
  TXParagraph* getline_ptr;
  uint16_t scroll_update;
  uint32_t draw_win;
  NuqDrawTools saved_tools;
  uint32_t saved_font;
  NuqRect saved_clip;
  int32_t tools_owner;
  uint16_t virtual_mode;
  // Bookkeeping that keeps object lookups independent of how many objects
  // live (vtxc_table.cpp, vtxc_create.cpp): free ids among 1 .. slot_count
  // and the lowest id that may be free (every id below it is live), and the
  // index of each window's active entry.
  int32_t free_ids;
  int32_t free_hint;
  struct TXActiveIndex* active_index;
  // Event processing in progress (nested calls count each); while non-zero no
  // edit object is discarded, only marked TXF_DISCARD.
  int32_t discard_hold;
  int32_t discards_pending;  // entries marked TXF_DISCARD
};

// Native-window binding: one node per edit window.
struct TXWinNode {
  int32_t tx;
  int32_t cid;
  uint32_t edit_win;
  uint32_t parent;
  uint32_t cxo;
};

// ---- Shared helpers -----------------------------------------------------------

// A wide coordinate brought into the 16-bit range of window rectangles.
inline int16_t tx_clamp16(int64_t v) {
  return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}
inline int32_t tx_clamp32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// Two positions name one place (x is not compared: it only follows).
inline bool tx_same_place(const TXPosition& a, const TXPosition& b) {
  return a.par == b.par && a.line == b.line && a.col == b.col;
}

// The selection is an insertion point: anchor and active end are one place.
inline bool tx_selection_empty(const TXRecord* rec) {
  return tx_same_place(rec->sel_start, rec->sel_end);
}

// Lines of paragraph `par` of a locked record; a paragraph that does not
// exist counts 0 lines, so walks may run past the last paragraph.
inline uint32_t tx_par_lines(const TXRecord* rec, uint32_t par) {
  if (rec->pars == nullptr || par >= rec->num_pars) return 0;
  return rec->pars[par].line_count;
}

#endif  // TX_RECORDS_H

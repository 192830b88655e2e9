// x11-editor: what the editor's own files share (editor.h is what the
// self-test sees as well): the constants of its layout and timing and the
// routines one job's file calls in another's.  Each routine is described
// where it is defined.
#ifndef X11_EDITOR_INT_H
#define X11_EDITOR_INT_H

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor.h"
#include "nuqs.h"
#include "x11_keys.h"

static_assert(kMaxLineBytes == NUQV_TX_MAX_PAR_BYTES, "a file's longest line fits one paragraph");

constexpr int kPad = 8;                  // between the objects and the window's edges
constexpr unsigned kDoubleMs = 400;      // a second press within this time ...
constexpr int kDoubleDist = 4;           // ... and this distance is a double click
constexpr int kWaitMs = 1000;            // longest wait for another client's selection
constexpr size_t kMaxPaste = 16u << 20;  // larger selections are refused
constexpr int kWheelLines = 3;
// Virtual keys up to the last caret key (word right) move the caret; those
// above it edit.
constexpr uint16_t kLastCaretKey = NUQ_KEY_WORD_RIGHT;
constexpr uint16_t kDeleteKey = NUQ_KEY_DELETE;  // the virtual key of Delete
constexpr int kMinThumb = 12;            // pixels
constexpr int kDragStepMs = 50;          // repeated moves while a drag is held outside the text
constexpr uint32_t kUndoBytes = 4u << 20;
constexpr int kMinWidth = 240, kMinHeight = 140;  // the window's smallest size
constexpr int kLogTrust = 30000;  // drawing-log entries below the log's cap (65536, halved)
constexpr int kCanUndo = 1, kCanRedo = 2, kAtSavePoint = 4;  // bits of the undo state

// The undo state of an object as the menu shows it.
inline int undo_state(uint32_t tx) {
  return nuqv_tx_get_undo_state(tx);
}

extern int g_x_errors;  // X errors so far (they are counted, not fatal)
extern App* g_app;      // the one editor, for the stand-in's handler and the scroll callback

// A selection end as (paragraph, character offset in the paragraph), which
// survives re-wrapping where (line, column) does not.
struct SelEnd {
  uint16_t par;
  uint32_t chars;
};
// The selection as byte places in text order.
struct Span {
  uint16_t p1, p2;
  size_t o1, o2;
};

// editor.cpp: set-up, layout and the entry
int16_t clamp16(long v);
void set_message(App& app, const std::string& m);
int line_height(const App& app);
void from_offset(uint32_t tx, SelEnd e, uint16_t* line, uint16_t* col);
void relayout(App& app);

// editor_screen.cpp: the mirrored surface and the caret
unsigned long pixel_of(const App& app, uint32_t rgb);
void shm_release(App& app);
void put_rect(App& app, NuqRect r);
NuqRect unite(const NuqRect& a, const NuqRect& b);
bool blink_active(const App& app);
void restart_blink(App& app);

// editor_chrome.cpp: scrollbar, menu bar and title
int64_t top_for_thumb(const App& app, int y);
void scroll_to_top_line(App& app, int64_t top);
void press_scrollbar(App& app, int y);
intptr_t host_handler(uint32_t win, void* event);
void refresh_scroll(App& app);
void on_scroll(uint32_t tx, uint16_t, uint16_t, uint16_t);
std::string position_text(const App& app);
void draw_menu(App& app);
void draw_position(App& app, std::string position);
bool menu_changed(App& app);
void set_title(App& app, const std::string& title);
void update_title(App& app);

// editor_files.cpp: the file edited
std::string base_name(const std::string& path);
std::string marked_name(const App& app);
void update_dirty(App& app);

// editor_selections.cpp: CLIPBOARD and PRIMARY
void answer_request(App& app, const XSelectionRequestEvent& r);
void send_menu(App& app, int16_t tag);
void sync_primary(App& app);
void paste_primary_at(App& app, const XButtonEvent& be);

// editor_limits.cpp: the limits the text is held to
Span selection_span(uint32_t tx);
std::string with_commas(size_t n);
std::string check_insert(App& app, const std::vector<std::string>& pieces);
std::string check_join(App& app, bool forward);
std::string check_paste(App& app);
void refuse(App& app, const std::string& why);
void show_library_refusals(App& app, int since);

// editor_dialogs.cpp: Find, Go to and the field
void start_field(App& app, FieldUse use, const std::string& text);
void end_field(App& app);
void field_enter(App& app);

// editor_events.cpp: X events and the loop
void send_pointer(App& app, int32_t type, int x, int y, unsigned state);
uint32_t active_object(const App& app);
void take_focus(App& app);
void run_command(App& app, Command c);
void wait_step(App& app, int cap);

#endif  // X11_EDITOR_INT_H

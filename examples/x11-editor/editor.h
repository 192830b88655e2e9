// x11-editor: the host state shared by the event loop (editor.cpp) and the
// built-in self-test (selftest.cpp).
//
// One stand-in window holds the two edit objects and the area's scrollbar;
// its surface is mirrored into the X window below a menu bar that the editor
// draws itself.  The stand-in window is the top-level window, so it is also
// the window whose edit-menu states the library sets.
#ifndef X11_EDITOR_H
#define X11_EDITOR_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "jolte458.h"
#include "textfile.h"
#include "x11_input.h"

constexpr int kMenuHeight = 22;  // the menu bar above the stand-in surface
constexpr int kMenuItems = 6;
constexpr int kBarWidth = 14;  // the area's scrollbar, right of its frame
constexpr int kBlinkMs = 530;  // the caret's on and off phases

// Menu tags of the editor's own commands (the library's are 32027..32030).
constexpr int16_t kTagUndo = 1, kTagRedo = 2;

struct MenuItem {
  const char* label;
  int16_t tag;
  int x0, x1;  // horizontal extent in the bar, set when the bar is laid out
};

// The questions the bar asks, and their answers.
enum class Prompt {
  kNone,
  kClose,     // unsaved changes before closing: Save / Discard / Cancel
  kReadOnly,  // the file is read-only: Overwrite / Cancel
  kChanged,   // another program changed the file: Reload / Overwrite / Cancel
  kFolder,    // no file can be made in its folder: Write in place / Cancel
  kExists,    // Save As onto a file that exists: Overwrite / Cancel
};
// What the single-line field is taking: nothing of its own (the showcase's
// field), the text to find, a line number, or a file name to save as.
enum class FieldUse { kNone, kFind, kGoto, kSaveAs };
enum class Answer { kSave, kDiscard, kCancel, kOverwrite, kReload, kInPlace };
using Clock = std::chrono::steady_clock;

struct App {
  Display* dpy = nullptr;
  int screen = 0;
  Window xwin = 0;
  GC gc = nullptr;
  XFontStruct* xfont = nullptr;
  XFontSet fontset = nullptr;  // the bar's UTF-8 text, where the locale has one
  int panel_h = 0;             // rows below the bar covered by a long message
  std::string position_shown;  // the caret's line and column as last drawn
  int menu_right_x = 0;        // where the bar's commands end
  Visual* visual = nullptr;
  int depth = 0;
  XIM im = nullptr;
  XIC ic = nullptr;
  InputContext input;  // the input context's style and spot; input.ic is ic
  Atom a_clipboard = 0, a_utf8 = 0, a_targets = 0, a_incr = 0, a_paste = 0, a_timestamp = 0;
  Time clipboard_time = 0, primary_time = 0;  // of the claims, for the TIMESTAMP target
  Atom a_protocols = 0, a_delete = 0, a_primary = 0;

  uint32_t win = 0;  // the stand-in window
  uint32_t area = 0, field = 0;
  uint32_t font = 0;                              // DejaVu Sans when it could be loaded, else 0
  int32_t ascent = 11, descent = 3, leading = 1;  // of the objects' font
  int width = 0, height = 0;                      // of the X window
  bool mapped = false;
  bool running = true;
  bool x_focused = false;

  // Multiple-click detection (1 single, 2 double, 3 triple) and dragging.
  int clicks = 0;
  Time last_press = 0;
  int last_px = 0, last_py = 0;
  bool dragging = false;
  int drag_x = 0, drag_y = 0;

  MenuItem menu[kMenuItems];
  int menu_shown[kMenuItems] = {-2, -2, -2, -2, -2, -2};  // states last drawn; -2 never drawn
  bool menu_dirty = true;

  // The caret as last drawn over the mirrored surface, and its blinking: on
  // for kBlinkMs, off for kBlinkMs, restarted on by every key and click.
  bool caret_drawn = false;
  int16_t caret_v = 0, caret_h = 0;
  bool blink_on = true;
  Clock::time_point next_blink{};
  int blinks = 0;  // phase changes so far

  // The area's scrollbar, from the library's 32-bit line totals (the
  // callback's 16-bit counts stop at 65535): the top line's index and the
  // number of lines.  The thumb is held while dragged.
  NuqRect bar{0, 0, 0, 0};  // in surface coordinates
  uint32_t sb_top = 0, sb_count = 1;
  bool thumb_drag = false;
  int thumb_grab = 0;  // pointer offset from the thumb's top while dragged

  // The file being edited (empty path: the showcase text), how it was
  // written (the undo history's save point tells whether the text is as saved).
  std::string path;
  TextFile format;  // line ending and final newline; its lines are not kept
  bool dirty = false;
  bool edited = false;         // the event just handled may have changed the text
  bool history_moved = false;  // ... through an undo or redo
  std::string title_shown;
  std::string message;     // shown in the menu bar until the next key
  int bells = 0;           // edits refused with the bell so far
  bool prompting = false;  // a question is up in the bar
  Prompt prompt = Prompt::kNone;
  int prompt_x[3][2] = {};  // extents of its buttons
  Answer prompt_answer[3] = {Answer::kCancel, Answer::kCancel, Answer::kCancel};
  int prompt_buttons = 0;
  // The save under way: what the user has agreed to so far, and whether the
  // editor closes once it is done.
  bool save_overwrite_changed = false, save_overwrite_read_only = false, save_in_place = false;
  bool close_after_save = false;
  FileStamp stamp;  // the file as last opened or saved
  FieldUse field_use = FieldUse::kNone;
  std::string find_text;     // the last text searched for
  bool match_case = false;   // Find tells upper from lower case
  std::string save_as_path;  // a Save As waiting for an answer about an existing file

  // PRIMARY: the editor claims it whenever the active object's selection is
  // non-empty and serves the last non-empty selection until another client
  // takes it.
  bool owns_primary = false;
  std::string primary_text;
  uint32_t sel_tx = 0;
  uint16_t sel_seen[6] = {0, 0, 0, 0, 0, 0};

  // Parts of the X window to copy again although the surface did not change
  // (exposed areas), as a bounding box in surface coordinates.
  bool expose_pending = false;
  bool damage_all = true;  // the next flush compares the whole surface (first, after a resize)
  std::vector<uint32_t> shadow;  // the surface as last copied to the X window
  int32_t shadow_w = 0;
  // Pixels go to the server through a shared-memory image where the server
  // offers one (MIT-SHM, on the same machine), else in the request itself.
  struct ShmImage* shm = nullptr;
  bool shm_tried = false;  // whether making one was tried (it is made once, at the first flush)
  NuqRect expose{0, 0, 0, 0};

  bool owns_clipboard = false;
  bool foreign_clipboard = false;  // another client owns CLIPBOARD
  Time last_time = CurrentTime;    // of the latest user event, for selection requests
};

// Sets up the X window and the edit objects; false when it cannot.
bool app_open(App& app, Display* dpy, int width, int height);
void app_close(App& app);
// Handles one X event.
void app_handle(App& app, XEvent& ev);
// Processes every queued event (after a round trip that makes the server
// deliver what was sent), then brings the screen up to date.
void app_pump(App& app);
// Handles the events that have arrived, each shown as it is handled, without
// a round trip to the server: the interactive loop's step.
void app_serve(App& app);
// Copies the damaged part of the surface to the X window, redraws the caret
// and the menu bar where needed.
void app_flush(App& app);
// Runs the event loop (events, blinking, drag scrolling) for about `ms`
// milliseconds, sleeping in poll between wake-ups.
void app_wait(App& app, int ms);
// Milliseconds until the loop must wake up without an event (the next blink
// or drag step), or -1 when only an event can change anything.
int app_timeout(const App& app);
// Replaces the area's text with the file at `path` and makes it the file
// that Ctrl+S writes.  On refusal the text and the file stay as they were and
// *error says why (naming the line).
bool app_open_file(App& app, const std::string& path, std::string* error);
// Saves the area's text.  Gives true when written; false with *error on
// failure, or false with *error empty when a question went up first (the
// file changed on disk, is read-only, or its folder takes no new file): the
// answer carries the save on.
bool app_save(App& app, std::string* error);
// The text of the area as it would be written to the file.
std::string app_file_bytes(App& app);
// Asks to close: closes at once without unsaved changes, else raises the
// Save / Discard / Cancel bar; `answer` then takes the user's choice.
void app_request_close(App& app);
void app_answer(App& app, Answer a);
// Finds the next (back: the previous) match of `needle` in the area from the
// selection, wrapping around the text's end; selects it and says in the bar
// when the search wrapped.  False (with the bell) when there is none.
bool app_find(App& app, const std::string& needle, bool back);
// Puts the caret at the start of file line `line` (from 1) and that line at
// the top of the view.
void app_goto_line(App& app, uint32_t line);
// Saves under `path`, which becomes the file edited (asking first when it
// exists).
bool app_save_as(App& app, const std::string& path, std::string* error);
// The active object's selected text, paragraphs separated by "\n".
std::string app_selected_text(uint32_t tx);
// The thumb of the scrollbar in surface coordinates.
NuqRect app_thumb(const App& app);
std::string app_paragraph(uint32_t tx, uint16_t par);
bool app_has_selection(uint32_t tx);
uint32_t app_pixel_rgb(App& app, XImage* img, int x, int y);
// Whether pixels go to the server through shared memory (false where the
// server has no MIT-SHM, the build has not got it, or X11_EDITOR_NO_SHM is set).
bool app_uses_shm(const App& app);

// The built-in self-test: drives the editor with events sent through the X
// server and checks the results.  Gives the process exit status.
int run_selftest(App& app, const char* screenshot);
// Types `keys` keys at the start, in the middle and at the end of the text and prints the
// editor's CPU time per key; gives the status.
int run_key_measure(App& app, int keys);
// A short scripted session for a presentable screenshot; gives the status.
int run_screenshot(App& app, const char* path);
bool app_write_screenshot(App& app, const char* path);

#endif  // X11_EDITOR_H

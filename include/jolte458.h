/* jolte458 -- text-edit objects for the jolba458 windowing toolkit.
 *
 * An edit object is a multi-paragraph, word-wrapping text field drawn into a
 * window.  The library runs in one of two modes, fixed at its first call by
 * the base library's attribute 718 (read with nuqk_vobj_get_attr(0, 718);
 * later changes have no effect):
 *
 *   virtual-object mode (718 non-zero): `tx` is the edit-object id (1, 2, ...;
 *     freed ids are handed out again, lowest first); the object draws into a
 *     window the host owns, and the host passes that window's events to
 *     nuqv_tx_process_event.
 *   native-window mode (718 zero): `tx` is a child window that the library
 *     creates for the object (the "edit window"); events reach it through
 *     class objects attached to the windows, and the parent window receives
 *     control notifications (NuqControlEvent, type 15: code 0 when the user
 *     changed the text, code 1 when the focus moved, value 1 gained, 0 lost).
 *
 * Units.  Paragraph, line and column numbers and counts are 16-bit unsigned
 * and count from 0; a column counts characters (UTF-8 sequences) within a
 * line; byte lengths count bytes of UTF-8 text.  0xFFFF stands for "the end"
 * where a function says so.  Pixel values are pixels of the window the
 * object draws in; rectangles are (top, left, bottom, right) in that
 * window's coordinates.  The character limit counts characters per
 * paragraph, the margin is in pixels and the tab stop in average character
 * widths (the width of the 52 letters A-Z a-z of the object's font / 52).
 *
 * Results.  16-bit results are 1 (done / true) and 0 (not done / false);
 * handles, windows and fonts are 0 for none.  A call that fails reports the
 * failure through the base library's error dispatcher (nuqv_errmsg_dispatch,
 * with the module name and source line), goes on, and gives its failure
 * value, stated with each function; functions without a result then change
 * nothing.  A handle that names no live object (a "dead handle") fails every
 * call that takes one, reporting 0x1740001: once for the handle of a
 * destroyed object, twice (first the record lock, then the call) for a value
 * that never was a handle -- 0, a value with the top bit set (a negative id),
 * or one beyond every object made so far, such as a window's handle.  In
 * native-window mode every handle that is not a live edit window counts as
 * such a value, and the calls that read or write the edit window itself
 * (get_data, set_data, get_font, get_rect, get_win and set_active) give
 * their failure value without a report.  Codes (severity in brackets):
 *   0x1510002 [2]  out of memory
 *   0x1260002 [2]  paragraph, line or size out of range
 *   0x0640000 [2]  a paragraph would hold more than NUQV_TX_MAX_PAR_BYTES
 *                  bytes, or its line table would reach 32767 bytes
 *   0x1740001 [3]  bad or dead handle, or an internal consistency failure
 *   0x1740002 [3]  bad id reached the core of destruction (nuqv_tx_destroy
 *                  reports a bad handle as 0x1740001 before it gets there)
 *   0x1740003 [3]  a record block could not be freed
 *   0x1740004 [3]  Backspace or Delete found the highlight already hidden
 *   0x1220002 [3]  no window given to nuqv_tx_get_tx
 *   0x0200000 [3]  line-layout consistency failure
 *
 * Drawing.  Calls that change text, selection, layout or origin draw the
 * changed lines into the object's window at once (not while the object is
 * suspended) and may move window pixels to scroll; creation, destruction,
 * colour changes and resume instead invalidate the object's frame rectangle
 * grown by one pixel, which the host's next update paints.  Changes of the
 * top line, the line count or the horizontal origin are told to the host's
 * scroll callback (not while suspended).  The library keeps the edit menu
 * items (NUQV_TX_MENU_*) of the focused window's active object up to date.
 *
 * All calls must be made from the thread that runs the host's windows. */
#ifndef JOLTE458_H
#define JOLTE458_H

#include <stdint.h>

#include "jolba458.h"

/* Version of this header and of the library built from it.  While the major
 * number is 0, a change of the minor number may break programs built against
 * an older release (the shared library's SONAME carries both numbers then);
 * from 1.0 on only a change of the major number does.  JOLTE458_VERSION
 * compares releases: (major * 10000 + minor * 100 + patch). */
#define JOLTE458_VERSION_MAJOR 0
#define JOLTE458_VERSION_MINOR 1
#define JOLTE458_VERSION_PATCH 0
#define JOLTE458_VERSION \
  (JOLTE458_VERSION_MAJOR * 10000 + JOLTE458_VERSION_MINOR * 100 + JOLTE458_VERSION_PATCH)

/* JOLTE_API marks the exports.  On Windows the library's own build defines
 * JOLTE458_BUILDING (dllexport); a program linking the DLL gets dllimport,
 * and one linking the static library defines JOLTE458_STATIC (the CMake
 * target jolte458::jolte458_static does).  Elsewhere the exports keep
 * default visibility while the rest of the library is hidden. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(JOLTE458_BUILDING)
#define JOLTE_API __declspec(dllexport)
#elif defined(JOLTE458_STATIC)
#define JOLTE_API
#else
#define JOLTE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define JOLTE_API __attribute__((visibility("default")))
#else
#define JOLTE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Attribute flags of an edit object, given at creation and to
 * nuqv_tx_set_attr.  Bits 0x0020 and 0x0040 have no meaning (they are kept
 * and given back).
 *   READ_ONLY     typing, cut, paste and clear change nothing; Cut, Paste and
 *                 Clear are disabled in the edit menu
 *   WORD_WRAP     paragraphs break into lines at the wrapping width; without
 *                 it every paragraph is one line
 *   VSCROLL       the view scrolls vertically by itself to follow the caret,
 *                 a drag or a selection
 *   HSCROLL       the same, horizontally
 *   FRAME         a one-pixel frame on the frame rectangle; the text
 *                 rectangle lies 4 pixels inside it
 *   SINGLE_PAR    no second paragraph can be made (Enter, paste, add_par)
 *   NO_COPY       Copy is refused and disabled in the edit menu; with
 *                 READ_ONLY the object also ignores the mouse
 *   NO_CUT        Cut is refused and disabled in the edit menu
 *   NO_PASTE      Paste is refused and disabled in the edit menu; the library
 *                 sets it on an object while destroying it
 *   NO_MENU       the object leaves the edit menu alone
 *   CLEAR_ALWAYS  Clear stays enabled without a selection
 *   OVERWRITE     a typed character replaces the character after the caret
 *                 (with a selection it replaces the selection; at the end of
 *                 the paragraph it appends)
 *   DISABLED      native-window mode: the edit window is disabled
 *   INVISIBLE     native-window mode: the edit window is invisible */
#define NUQV_TX_READ_ONLY 0x0001u
#define NUQV_TX_WORD_WRAP 0x0002u
#define NUQV_TX_VSCROLL 0x0004u
#define NUQV_TX_HSCROLL 0x0008u
#define NUQV_TX_FRAME 0x0010u
#define NUQV_TX_SINGLE_PAR 0x0080u
#define NUQV_TX_NO_COPY 0x0100u
#define NUQV_TX_NO_CUT 0x0200u
#define NUQV_TX_NO_PASTE 0x0400u
#define NUQV_TX_NO_MENU 0x0800u
#define NUQV_TX_CLEAR_ALWAYS 0x1000u
#define NUQV_TX_OVERWRITE 0x2000u
#define NUQV_TX_DISABLED 0x4000u
#define NUQV_TX_INVISIBLE 0x8000u

/* Edit-menu tags: the library enables and disables these items of the host's
 * menu (nuqk_menu_set_item_enabled) for the focused window's active object,
 * and takes them as menu-command events (type 13).
 * Paste replaces the selection by the clipboard's text, each line end ("\r\n",
 * "\r" or "\n") becoming a paragraph break (nothing, in a SINGLE_PAR object);
 * a line is cut to what the character limit leaves room for.  A paste that
 * cannot be done whole stops at the first line or break that fails: memory
 * runs out (0x1510002), a line would take its paragraph past the size a
 * paragraph may reach (0x640000; a paragraph whose lines its line table
 * cannot all hold takes the line and keeps its layout cut short, also
 * 0x640000), or the text already has 65534 paragraphs (0x1260002).  The
 * text is then the old one with an in-order prefix of the clipboard's lines
 * in place of the selection (whole lines with every break among them, or
 * none; a selection that could not be deleted stays as it was), the failure
 * is reported once, and the insertion point follows the last line or break
 * that went in. */
#define NUQV_TX_MENU_CUT 32027
#define NUQV_TX_MENU_COPY 32028
#define NUQV_TX_MENU_PASTE 32029
#define NUQV_TX_MENU_CLEAR 32030

/* Scroll callback, called when the object's top line, line count or
 * horizontal origin changes (never while it is suspended): `tx` is the host's
 * handle of the object; `top` the index of the top line in the whole text,
 * `count` the number of lines of the whole text, `origin` the horizontal
 * origin in pixels; each is 0xFFFF when it did not change.  It runs while the
 * object is in use: in virtual-object mode nuqv_tx_destroy of that object is
 * refused there (0x1740001).  Destroying the object's window from it (in
 * native-window mode the edit window, so also nuqv_tx_destroy) is allowed:
 * the object is discarded when the interrupted call returns, and the
 * callback is not called for it again.
 *
 * Edits from inside an edit.  The callback is often called between the
 * steps of a longer edit (a deletion across paragraphs, a typed key that
 * re-wraps, a replaced paragraph), and so are the host's paint handler and,
 * in native-window mode, its handler of the "text changed" notification.  An
 * edit of the same object asked for there -- nuqv_tx_add_par,
 * nuqv_tx_append, nuqv_tx_set_par, nuqv_tx_rem_par, nuqv_tx_clear,
 * nuqv_tx_set_sel, nuqv_tx_undo, nuqv_tx_redo, a setting that lays the text
 * out again or limits it (nuqv_tx_set_attr, _set_font, _set_margin,
 * _set_tabstop, _reset, _set_limit), or a character, edit-menu or pointer
 * event for it -- is not carried out at once: it waits, with a copy of its
 * text or font, until the edit in progress is whole, and then runs before
 * the interrupted call returns, several in the order asked.  The text
 * thus ends as if the host had made its edit after the interrupted one, and
 * that edit still tells the callback of every step.  Such a call gives 1
 * (nuqv_tx_process_event: consumed) and its own failures are reported when
 * it runs; it gives 0, with out of memory reported and nothing changed, when
 * no memory can be had for the wait.  Queries made meanwhile see the text as
 * it stands at that step.  Everything else -- queries, scrolling, colours,
 * moving, suspending and resuming, and edits of other objects -- is carried
 * out at once (so are the window bits of nuqv_tx_set_attr in native-window
 * mode). */
typedef void (*nuqv_tx_scroll_callback)(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin);

/* ---- Creation and destruction -------------------------------------------- */

/* Creates an edit object with no text and gives its handle, or 0 on failure
 * (win 0, a window that does not exist, or rect NULL: 0x1740001; no memory:
 * 0x1510002; native-window mode gives 0 for those three without a report).
 *   win     virtual-object mode: the host window it draws in; native-window
 *           mode: the parent of the edit window that is created.
 *   rect    the frame rectangle, in pixels of `win`; copied.
 *   attrs   NUQV_TX_* flags.
 *   font    a font whose attributes the object copies into a font of its own
 *           (the caller keeps `font`); 0: the window's current font (native-
 *           window mode: the parent's own font, else the resource font named
 *           by attribute 719, else a default font).
 *   margin  wrapping width in pixels; 0 or negative: the text rectangle's
 *           width minus 2; only the low 16 bits are kept.
 *   limit   most characters per paragraph; 0: no limit.
 * The new object becomes its window's active object and the edit menu
 * follows it; its frame rectangle grown by 1 pixel is invalidated, so the
 * host's next update paints it.  Control id and application data are 0. */
JOLTE_API uint32_t nuqv_tx_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                                  int32_t margin, uint16_t limit);
/* Creates an edit object from a control definition, as nuqv_tx_create does:
 * rectangle (converted to pixels from def->units), attributes, font, margin
 * (negative: 0), limit and control id (sign-extended: -1 stays -1) come from
 * `def`; `data` is the application data (nuqv_tx_get_data).  A non-empty
 * def->text becomes the first paragraph (one that add_par refuses, such as
 * one longer than NUQV_TX_MAX_PAR_BYTES, is reported and the object is made
 * without it).  Gives the handle, or 0 (as nuqv_tx_create). */
JOLTE_API uint32_t nuqv_tx_create_def(const NuqCtlDef* def, uint32_t win, int32_t data);
/* Destroys the object with its text and font; the scroll callback is removed
 * first, so it is not called.  Gives 1 when destroyed, 0 on failure (not a
 * live object: 0x1740001, twice for a value that never was a handle).  Its frame
 * rectangle grown by 1 pixel is invalidated and the edit menu is brought up
 * to date; the window is left without an active object.  Native-window mode:
 * destroys the edit window (a window that is not an edit window is left
 * alone and the call fails).  Objects may also be left to the destruction of
 * their window (its destroy event). */
JOLTE_API uint16_t nuqv_tx_destroy(uint32_t tx);

/* ---- Text ---------------------------------------------------------------- */

/* Paragraph size: a paragraph holds at most NUQV_TX_MAX_PAR_BYTES bytes of
 * text, however it is made or grown: add_par and create_def's text, set_par,
 * append, typing, paste, and the join of two paragraphs by Backspace, Delete
 * or a deletion across paragraphs.  Text of a character-limited object is
 * first cut to the limit; what would then take a paragraph past this size is
 * refused, that paragraph keeps its text, and 0x640000 is reported (a text of
 * 65535 bytes or more given to add_par reports 0x1260002 instead).  Every
 * paragraph that holds less takes more text up to this size. */
#define NUQV_TX_MAX_PAR_BYTES 32700

/* Inserts NUL-terminated UTF-8 `text` (NULL: empty) as a new paragraph at
 * index `par`; 0xFFFF or any index past the last appends.  Gives 1 with the
 * paragraph in place and laid out, or 0 with the text, the selection and the
 * screen as they were: a dead handle (0x1740001), text longer than
 * NUQV_TX_MAX_PAR_BYTES (0x640000; 65535 bytes or more: 0x1260002), no
 * memory, also for the new paragraph's layout (0x1510002), or, silently, a
 * SINGLE_PAR object that already has a paragraph.  A text of more lines than
 * a paragraph's line table holds (8176) goes in with its layout cut short,
 * its last line running to the end (0x640000), and gives 1.  The text is not
 * cut to the character limit.  The lines below move down on the screen and
 * the new lines are drawn; the line count goes to the scroll callback. */
JOLTE_API uint16_t nuqv_tx_add_par(uint32_t tx, uint16_t par, const char* text);
/* Appends NUL-terminated `text` (NULL: empty) to the end of paragraph `par`
 * (an index past the last: the last), cut to the character limit; the
 * selection does not move.  Gives 1 when the text went in (perhaps cut; an
 * empty text adds nothing and gives 1), 0 when it could not, with the
 * paragraph as it was: paragraph already at its limit, even for an empty
 * text, or no paragraph at all (no report), dead handle (0x1740001),
 * paragraph would pass NUQV_TX_MAX_PAR_BYTES (0x640000), no memory
 * (0x1510002).  Text that takes the paragraph past the 8176 lines its line
 * table holds goes in with its layout cut short (0x640000) and gives 1.
 * Redraws the changed lines. */
JOLTE_API uint16_t nuqv_tx_append(uint32_t tx, uint16_t par, const char* text);
/* Replaces the text of paragraph `par` with NUL-terminated `text`, cut to the
 * character limit, and puts the caret at the paragraph's end.  Gives 1 with
 * the new text in place and laid out, or 0 with the paragraph, the selection
 * and the screen as they were: no such paragraph (no report), dead handle
 * (0x1740001), text longer than NUQV_TX_MAX_PAR_BYTES once cut (0x640000),
 * no memory (0x1510002).  A text of more lines than a paragraph's line table
 * holds (8176) goes in with its layout cut short, its last line running to
 * the end (0x640000), and gives 1.  Redraws the paragraph. */
JOLTE_API uint16_t nuqv_tx_set_par(uint32_t tx, uint16_t par, const char* text);
/* Removes paragraph `par`.  Gives 1, or 0 on failure: `par` past the last
 * (0x1260002), dead handle (0x1740001).  The lines below move up on the
 * screen; the line count goes to the scroll callback. */
JOLTE_API uint16_t nuqv_tx_rem_par(uint32_t tx, uint16_t par);
/* Removes all text: no paragraphs, selection and view at the beginning.
 * Gives 1, or 0 for a dead handle (0x1740001).  Repaints the object, updates
 * the edit menu and tells the scroll callback. */
JOLTE_API uint16_t nuqv_tx_clear(uint32_t tx);
/* Line access, in three steps on one paragraph `par`:
 *   op 0  opens the paragraph; gives NULL.
 *   op 1  gives a pointer to the UTF-8 text of line `line` of the open
 *         paragraph and, when `len` is not NULL, its length in bytes in *len;
 *         a line is not NUL-terminated except the paragraph's last.
 *   op 2  closes it; gives NULL.
 * Failure gives NULL: no paragraph at all (no report), `par` past the last
 * paragraph (0x1260002), `line` past its last line (0x1260002, and *len set
 * to 0: the only failure that writes *len), op 1 with nothing open or
 * another op (0x1740001), dead handle (0x1740001).  Draws nothing.  The open paragraph is
 * closed by any call that draws: open, read and close without drawing in
 * between.  The text must not be written through. */
JOLTE_API const char* nuqv_tx_get_line(uint32_t tx, uint16_t par, int32_t op, uint16_t line,
                                       int32_t* len);
/* Gives the number of characters of line `line` of paragraph `par` (a line
 * past the last: the last line); 0 when there is no such paragraph (no
 * report) or for a dead handle (0x1740001). */
JOLTE_API uint16_t nuqv_tx_get_num_chars(uint32_t tx, uint16_t par, uint16_t line);
/* Gives the number of lines of the whole text (0 without text); 0 for a dead
 * handle (0x1740001). */
JOLTE_API uint16_t nuqv_tx_get_num_lines(uint32_t tx);
/* Gives the number of lines of paragraph `par` (at least 1); 0 when `par` is
 * past the last (0x1260002) or for a dead handle (0x1740001). */
JOLTE_API uint16_t nuqv_tx_get_num_par_lines(uint32_t tx, uint16_t par);
/* Gives the number of paragraphs; 0 for a dead handle (0x1740001). */
JOLTE_API uint16_t nuqv_tx_get_num_pars(uint32_t tx);

/* ---- Selection and scrolling --------------------------------------------- */

/* Sets the selection from the anchor (p1, l1, c1) to the active end
 * (p2, l2, c2), each paragraph, line within it and column within the line.
 * Values past the ends are clamped: a column past its line (0xFFFF) is the
 * line's end, a line past its paragraph the end of the paragraph's last line,
 * a paragraph past the last the end of the text.  Redraws the lines whose
 * highlight changes, scrolls the active end into view (the scroll callback
 * hears of it) and places the caret.  An object without text, or a dead
 * handle (0x1740001), is left alone. */
JOLTE_API void nuqv_tx_set_sel(uint32_t tx, uint16_t p1, uint16_t l1, uint16_t c1, uint16_t p2,
                               uint16_t l2, uint16_t c2);
/* Writes the selection in text order: (p1, l1, c1) the earlier end, (p2, l2,
 * c2) the later, whichever is the anchor; an empty selection gives the
 * insertion point twice.  NULL pointers are skipped.  A dead handle
 * (0x1740001) writes nothing. */
JOLTE_API void nuqv_tx_get_sel(uint32_t tx, uint16_t* p1, uint16_t* l1, uint16_t* c1, uint16_t* p2,
                               uint16_t* l2, uint16_t* c2);
/* Writes the view's origin: the top line as paragraph *par and line *line
 * within it, *top its index among the lines of the whole text, and *h the
 * horizontal origin in pixels.  NULL pointers are skipped; a dead handle
 * (0x1740001) writes nothing. */
JOLTE_API void nuqv_tx_get_origin(uint32_t tx, uint16_t* par, uint16_t* line, uint16_t* top,
                                  uint16_t* h);
/* Scrolls horizontally by `dx` pixels: positive moves the text right (towards
 * the line starts), negative left; kept within the text's width.  Moves the
 * window's pixels, draws the uncovered strip and tells the scroll callback.
 * A dead handle (0x1740001) scrolls nothing. */
JOLTE_API void nuqv_tx_scroll_hor(uint32_t tx, int32_t dx);
/* Scrolls vertically by `lines` whole lines: positive towards the beginning
 * of the text, negative towards the end; kept within the text.  Draws as
 * nuqv_tx_scroll_hor. */
JOLTE_API void nuqv_tx_scroll_vert(uint32_t tx, int32_t lines);
/* Sets the host's scroll callback (NULL removes it).  A dead handle
 * (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_set_scroll_callback(uint32_t tx, nuqv_tx_scroll_callback callback);
/* Gives 1 only while the library itself moves window pixels to scroll (a
 * paint event the host receives then comes from that move), else 0; always 0
 * in native-window mode. */
JOLTE_API uint16_t nuqv_tx_is_scroll_update(void);
/* Stops all drawing of the object: paint events, edits and scrolls change its
 * state but draw nothing, move no pixels, show no caret and call no scroll
 * callback (selection highlight changes still draw).  A flag, not a count.
 * A dead handle (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_suspend(uint32_t tx);
/* Ends a suspension: invalidates the frame rectangle grown by 1 pixel, places
 * the caret and calls the scroll callback once with all three values.
 * Nothing happens when not suspended; a dead handle reports 0x1740001. */
JOLTE_API void nuqv_tx_resume(uint32_t tx);

/* ---- Settings ------------------------------------------------------------ */

/* Gives the NUQV_TX_* attribute flags; 0 for a dead handle (0x1740001).  The
 * result is 32 bits wide while nuqv_tx_set_attr takes 16: the flags are 16
 * bits, and the upper half of the result is always 0, so the value can be
 * passed back to nuqv_tx_set_attr unchanged.  Native-window mode adds
 * NUQV_TX_DISABLED and NUQV_TX_INVISIBLE from the edit window's state. */
JOLTE_API uint32_t nuqv_tx_get_attr(uint32_t tx);
/* Sets all 16 attribute flags.  A change of NUQV_TX_FRAME moves the text
 * rectangle 4 pixels in or out; a change of READ_ONLY, WORD_WRAP, FRAME or
 * SINGLE_PAR re-lays out and repaints the whole text (selection and view back
 * to the beginning, scroll callback told, a suspension ended); otherwise a
 * change of the edit-menu flags (0x1F00) updates the edit menu; other bits
 * take effect at their next use.  Native-window mode also disables or hides
 * the edit window for NUQV_TX_DISABLED and NUQV_TX_INVISIBLE.  A dead handle
 * (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_set_attr(uint32_t tx, uint16_t attrs);
/* Gives a new font object with all attributes of the object's font (native-
 * window mode: of the edit window's own font, 0 when it has none); the caller
 * owns it and destroys it with nuqv_font_destroy.  0 when no font can be made
 * or for a dead handle (0x1740001). */
JOLTE_API uint32_t nuqv_tx_get_font(uint32_t tx);
/* Gives the object the attributes of `font` (0: the window's current font;
 * native-window mode: 0 removes the edit window's own font, so the parent's
 * or the default font applies); the caller keeps `font`.  Re-lays out and
 * repaints the whole text with the new metrics, as nuqv_tx_set_attr does for
 * wrap changes.  An invalid font keeps the old attributes (0x1740001); a dead
 * handle (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_set_font(uint32_t tx, uint32_t font);
/* Native-window mode: gives `font` (0: the resource font named by attribute
 * 719, else a default font) to every edit window under parent `win` that has
 * no font of its own, each re-laid out as by nuqv_tx_set_font; the caller
 * keeps `font`.  Virtual-object mode: there are no edit windows, nothing
 * changes. */
JOLTE_API void nuqv_tx_win_set_font(uint32_t win, uint32_t font);
/* Sets the colours of text, frame and background (in this argument order),
 * in the base library's colour encoding (0x07000000 black, 0x0BFFFFFF
 * white), and invalidates the frame rectangle grown by 1 pixel.  Virtual-
 * object mode: later colour resets leave these colours alone.  Native-window
 * mode: the colours go into the edit window's colour set, as by
 * nuqv_tx_reset_colors.  A dead handle (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_set_colors(uint32_t tx, uint32_t text, uint32_t frame, uint32_t back);
/* Recomputes the colours of edit objects from colour sets: for each of text
 * (component 2), background (4) and frame (0x20), the colour set of the
 * object's window if it defines the component, else that of its host window,
 * else the application's (attribute 715), else black text and frame on
 * white.  When `win` is an edit window (or a text-edit control), `set` (a
 * colour set ended by component 0) is first merged into its own colour set
 * (`value` is passed on to nuqv_color_modify_set and must be 0) and the
 * objects drawn in `win` are recomputed; otherwise the objects whose host
 * window is `win` are, and `set` is not used.  Objects whose colours the host
 * set with nuqv_tx_set_colors are left alone; each changed object's frame
 * rectangle grown by 1 pixel is invalidated. */
JOLTE_API void nuqv_tx_reset_colors(uint32_t win, const NuqColorPair* set, int32_t value);
/* Gives a fresh default colour set: (2 text, black), (4 background, white),
 * (0x20 frame, black) and the ending (0, 0).  The caller frees it with
 * nuqv_mem_free.  NULL when out of memory (no report). */
JOLTE_API NuqColorPair* nuqv_tx_get_native_colors(void);
/* Gives the character limit per paragraph (0: none); -1 for a dead handle
 * (0x1740001). */
JOLTE_API int32_t nuqv_tx_get_limit(uint32_t tx);
/* Sets the character limit per paragraph (0: none).  Longer paragraphs keep
 * their text; only later insertions are cut.  Draws nothing; a dead handle
 * (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_set_limit(uint32_t tx, uint16_t limit);
/* Gives the wrapping margin in pixels (0: the text rectangle's width minus
 * 2); -1 for a dead handle (0x1740001). */
JOLTE_API int32_t nuqv_tx_get_margin(uint32_t tx);
/* Sets the wrapping margin in pixels (negative: 0, the text rectangle's width
 * minus 2; the low 16 bits are kept) and re-lays out and repaints the whole
 * text as nuqv_tx_set_attr does for wrap changes.  A dead handle (0x1740001)
 * changes nothing. */
JOLTE_API void nuqv_tx_set_margin(uint32_t tx, int32_t margin);
/* Gives the tab-stop distance in average character widths (8 after
 * creation); 0 for a dead handle (0x1740001). */
JOLTE_API uint16_t nuqv_tx_get_tabstop(uint32_t tx);
/* Sets the tab-stop distance in average character widths (0 is taken as is)
 * and re-lays out and repaints the whole text as nuqv_tx_set_attr does for
 * wrap changes.  A dead handle (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_set_tabstop(uint32_t tx, uint16_t tabstop);
/* Gives the host's application data (native-window mode: the edit window's
 * application-data field); -1 for a dead handle (0x1740001), which a host
 * cannot tell from data -1. */
JOLTE_API int32_t nuqv_tx_get_data(uint32_t tx);
/* Sets the host's application data; the library never reads it.  A dead
 * handle (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_set_data(uint32_t tx, int32_t data);
/* Gives the control id given at creation (0 from nuqv_tx_create); 0 for a
 * dead handle.  The call itself reports nothing: the handle of a destroyed
 * object gives 0 silently, a value that never was a handle only with the
 * record lock's one 0x1740001. */
JOLTE_API int32_t nuqv_tx_get_cid(uint32_t tx);
/* Re-lays out the whole text: selection to the beginning, view to the top,
 * every line re-broken and repainted, a suspension ended, the scroll
 * callback told.  A dead handle (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_reset(uint32_t tx);

/* ---- Geometry ------------------------------------------------------------ */

/* Moves the object to frame rectangle `rect` (pixels of its window; the text
 * rectangle follows, 4 pixels inside with NUQV_TX_FRAME).  Neither redraws
 * nor re-breaks lines (that waits for the next re-layout or edit): the host
 * repaints.  Native-window mode moves the edit window (`rect` in the
 * parent's coordinates) and invalidates the frame strips along the edges
 * that moved.  A dead handle (0x1740001) changes nothing. */
JOLTE_API void nuqv_tx_move(uint32_t tx, const NuqRect* rect);
/* Copies the frame rectangle into *rect (native-window mode: the edit
 * window's outer rectangle in the parent's coordinates) and gives `rect`;
 * NULL for a dead handle (0x1740001). */
JOLTE_API NuqRect* nuqv_tx_get_rect(uint32_t tx, NuqRect* rect);
/* Copies the text rectangle, where the lines are drawn, into *rect (native-
 * window mode: in the parent's coordinates) and gives `rect`; NULL for a dead
 * handle (0x1740001). */
JOLTE_API NuqRect* nuqv_tx_get_view(uint32_t tx, NuqRect* rect);
/* Gives the window the object draws in (native-window mode: the edit
 * window's parent); 0 for a dead handle (0x1740001). */
JOLTE_API uint32_t nuqv_tx_get_win(uint32_t tx);

/* ---- Objects, activation and events -------------------------------------- */

/* Gives 1 when `tx` names a live edit object (native-window mode: an edit
 * window), else 0; never reports. */
JOLTE_API uint16_t nuqv_tx_is_valid(uint32_t tx);
/* Gives the active object of the window that has the keyboard focus (native-
 * window mode: the focused window when it is an edit window), or 0. */
JOLTE_API uint32_t nuqv_tx_get_active(void);
/* Makes the object its window's active one and gives that window the
 * keyboard focus (native-window mode: gives the edit window the focus; the
 * parent then receives a focus notification).  Places the caret; the focus
 * events that follow update the highlight and the edit menu.  A dead handle
 * reports 0x1740001 and changes nothing. */
JOLTE_API void nuqv_tx_set_active(uint32_t tx);
/* Walks the live objects in handle order: gives the next after `tx` (0, or
 * a value with the top bit set, which is a negative id: the first) whose
 * window is `win` (0: any window), or 0 after the last.  Free handles are
 * passed over without a report.  Native-window mode walks edit windows in
 * creation order, `win` selecting a parent (a `tx` that is not one of them
 * gives 0). */
JOLTE_API uint32_t nuqv_tx_get_next_tx(uint32_t tx, uint32_t win);
/* Gives the object of window `win` (native-window mode: the edit window under
 * parent `win`) with control id `cid`, the lowest when several have it, or 0;
 * `win` 0 reports 0x1220002 and gives 0. */
JOLTE_API uint32_t nuqv_tx_get_tx(uint32_t win, int32_t cid);
/* Virtual-object mode: hands an event of window `win` (a record of the base
 * library, NuqEvent and the records of jolba458.h) to its edit objects and
 * gives 1 when one consumed it, so the host handles only the rest:
 *   1 destroy     discards the window's objects silently; 0
 *   2 focus       shows or hides the active object's highlight, edit menu; 0
 *   4 paint       paints the objects whose part of the window needs it; 0
 *   6, 9 press, double click
 *                 activates the object under the pointer and starts a
 *                 selection (by words for 9), trapping the pointer; 1 when
 *                 an object lies under the pointer
 *   8, 7 move, release
 *                 extend and end that selection; 1 during a drag
 *   10 character  typing, editing and caret keys for the active object; 1
 *                 when the window has an active object.  The character
 *                 is 16-bit: one beyond U+FFFF (an emoji) cannot be typed
 *                 and arrives as U+FFFD; text holding such characters goes
 *                 in through Paste or the paragraph calls, as UTF-8
 *   13 menu       Cut, Copy, Paste, Clear (NUQV_TX_MENU_*); 1 when taken
 * Other events give 0.  Native-window mode: always 0 (the edit windows get
 * their events themselves).  While the host's window is being painted, all
 * drawing into it, the objects' own included, is clipped to the region being
 * painted: a host that changes an object from its paint handler invalidates
 * the object's frame afterwards so that the change is painted. */
JOLTE_API uint16_t nuqv_tx_process_event(uint32_t win, void* event);

/* ---- Undo and redo (an extension, off by default) -------------------------
 *
 * A history of the user's edits: typing, overwriting, Enter, Backspace and
 * Delete (with the paragraph joins and splits they make), and the edit menu's
 * Cut, Paste and Clear.  While it is off (the default) nothing is recorded and
 * no memory is spent.  Undo restores the text and the selection as they were
 * before a step, redo as they were after it; both redraw, scroll the caret
 * into view, call the scroll callback, send the "text changed" notification
 * in native-window mode and update the edit menu as a user edit does.  A new
 * user edit after an undo drops the steps that could be redone.
 *
 * One step: a run of typed characters at one insertion point (replacing a
 * selection by typing starts one).  A run ends at a caret key, a click, a key
 * other than a typed character, a menu command, an undo or redo, and where a
 * typed character other than space or tab follows a typed space or tab, so a
 * word and the spaces after it are one step.  Each Enter, Backspace, Delete,
 * Cut, Paste and Clear is a step of its own.
 *
 * The host's changes of the text end the history (it is emptied, because the
 * host now owns the text): nuqv_tx_add_par, nuqv_tx_set_par,
 * nuqv_tx_rem_par, nuqv_tx_append, nuqv_tx_clear.  A re-layout that changes
 * no text keeps it (steps are kept by paragraph and byte offset): nuqv_tx_reset
 * and every font, attribute, margin or tab-stop change that lays the text out
 * again; only the typing run in progress ends there.
 *
 * Memory: the history holds at most the bound given, in bytes of recorded
 * text plus about 80 bytes per step; the oldest steps are dropped to keep
 * within it.  The most recent step is always kept, whatever its size: a step
 * larger than the bound on its own stays, alone, until a newer one replaces
 * it (and its space is given back).  When
 * memory runs out while an edit is recorded, the edit still happens and the
 * history is emptied, without a report.  When it runs out during an undo or
 * redo, the text is left as before the call or as after it, never half way;
 * the call gives 0 and out of memory is reported.  A step in a paragraph too
 * long to be laid out whole (its line table at its size limit) is done and
 * gives 1; the store reports the limit as it does for the user's own edit.
 *
 * Undo and redo do nothing (and give 0) in a read-only object, in one
 * where the step would put more characters into a paragraph than the
 * character limit allows, and in a SINGLE_PAR object where the step would
 * split a paragraph.  In native-window mode `tx` is the edit window. */

/* Turns the history on with a bound of `bytes` (an existing history keeps
 * its newest steps within it, and always the most recent one; below steps
 * that can be redone, the one nearest is kept), or off with 0 (the history is freed).  Gives
 * 1, or 0 for an invalid handle or when the library's table of histories
 * cannot be made (out of memory is reported). */
JOLTE_API uint16_t nuqv_tx_set_undo_limit(uint32_t tx, uint32_t bytes);
/* Undoes the last step: 1 when a step was undone, 0 when there was none or
 * the handle is invalid. */
JOLTE_API uint16_t nuqv_tx_undo(uint32_t tx);
/* Redoes the last undone step: 1 when done, 0 otherwise. */
JOLTE_API uint16_t nuqv_tx_redo(uint32_t tx);
/* Bit 1 (value 1): a step can be undone; bit 2 (value 2): a step can be
 * redone; bit 3 (value 4): the text is at the save point (as it was when
 * nuqv_tx_mark_undo_saved was last called), so a host shows its "modified"
 * mark without reading the text.  0 for an object without history or an
 * invalid handle. */
JOLTE_API uint16_t nuqv_tx_get_undo_state(uint32_t tx);
/* Makes the text as it is now the save point (a host calls it after opening
 * or saving a file).  Undo and redo that come back to it set bit 3 of the
 * undo state again; the save point is lost (bit 3 stays clear until the next
 * mark) when the history is emptied, when the steps that lead back to it are
 * dropped by the bound, or when a new edit drops the redo steps it lies
 * among.  Typing after the mark starts a new step.  Gives 1, or 0 for an
 * invalid handle; does nothing for an object without history. */
JOLTE_API uint16_t nuqv_tx_mark_undo_saved(uint32_t tx);

/* ---- Line totals (an extension) -------------------------------------------
 *
 * nuqv_tx_get_num_lines and the top index of nuqv_tx_get_origin are 16-bit
 * and stop at 65535; a text wrapped to more lines has them all the same.
 * This export gives both figures in full, so that a host can draw a
 * scrollbar and go to any line however long the text is.  It reads only and
 * allocates nothing. */

/* Writes the true number of lines of the whole text (*total) and the index of
 * the top line of the view among them (*top, 0 for the first line).  NULL
 * pointers are skipped.  Gives 1, or 0 for an invalid handle (0x1740001,
 * nothing written).  In native-window mode `tx` is the edit window. */
JOLTE_API uint16_t nuqv_tx_get_line_totals(uint32_t tx, uint32_t* total, uint32_t* top);

/* ---- Text input (an extension) --------------------------------------------
 *
 * For input methods and other hosts whose text does not come as one 16-bit
 * character per key event.  Unused, they change nothing and allocate nothing.
 * In native-window mode `tx` is the edit window.
 *
 * nuqv_tx_insert_text puts `length` bytes of UTF-8 at the insertion point as
 * if the user had typed them: a non-empty selection is replaced; "\r\n",
 * "\n" and "\r" split the paragraph as a paste does (a single-paragraph
 * object joins the lines); each paragraph's part is cut to the character
 * limit as typing cuts it, in order.  It redraws, scrolls the caret into
 * view, calls the scroll callback, sends "text changed" in native-window
 * mode, updates the edit menu and is one undo step, which joins the typed run
 * it continues as a typed character does.  Overwrite mode does not apply: the
 * text is inserted.  Gives 1 when the text changed; 0 (nothing changed) for a
 * read-only object, an empty text, a text the limit cuts to nothing with no
 * selection, an invalid handle, and a refusal.  Refused whole, with a report
 * (range, 0x1260002): NULL text with a non-zero length, malformed UTF-8 (an
 * overlong form, a surrogate, a value past U+10FFFF, a sequence cut short) and
 * a NUL among the bytes (a length past the text's end); a text of more lines
 * than the paragraph array can take.  Refused whole as the store reports it
 * (block size 0x640000, out of memory 0x1510002): a text that would make a
 * paragraph too large, and out of memory anywhere before the text changes;
 * the text and the selection are then as before.  Out of memory while the
 * new text is laid out leaves the text and the selection complete as after
 * (the call gives 1, out of memory is reported).  Never a middle part only. */
JOLTE_API uint16_t nuqv_tx_insert_text(uint32_t tx, const char* text, uint32_t length);

/* The caret's rectangle, in the coordinates of the window the object draws
 * into (the edit window in native-window mode): one pixel wide, where the
 * caret stands, from the top of the line's text cell to its bottom.  With a
 * selection it is that of the selection's active end; it is given also when
 * the place is scrolled out of view (then the rectangle lies outside the
 * view rectangle), with coordinates beyond 16 bits held at the nearest edge.
 * 1, or 0 for an invalid handle or a NULL rect (reported). */
JOLTE_API uint16_t nuqv_tx_get_caret_rect(uint32_t tx, NuqRect* rect);

/* An input method's composition (its preedit text), shown at the insertion
 * point, underlined, with its own caret `caret` bytes into it, without
 * becoming text: queries, Copy, undo, the character limit and the offset
 * queries never see it.  It is shown on the insertion point's line, pushing
 * the rest of that line right; that line is not wrapped again, and what
 * passes the right edge of the text rectangle is cut off there.  One
 * composition exists at a time: setting one in another object removes the
 * first.  A composition longer than 1024 bytes keeps its first bytes up to the
 * last whole character within 1024; a caret inside a character stands before
 * it, a caret in the part cut off at the end of what is kept; a NUL byte
 * ends the composition.  Length 0
 * removes it; so do every edit, click, focus loss and host change (the line
 * is redrawn).  While it shows, nuqv_tx_get_caret_rect gives its caret.
 * 1 when set or removed; 0 for an invalid handle, a read-only object (nothing
 * changes), and, reported (range, 0x1260002) with nothing changed: NULL text
 * with a non-zero length, a caret past `length`, a non-empty selection, a
 * suspended object, and a call from inside an edit of the object or a scroll
 * callback.  Out of memory: reported, the old composition as it was. */
JOLTE_API uint16_t nuqv_tx_set_preedit(uint32_t tx, const char* text, uint32_t length,
                                       uint32_t caret);

/* ---- Unicode text rules (an extension, off by default) --------------------
 *
 * Per object, the caret, deletion, selection, words and line breaks can
 * follow Unicode's text segmentation rules instead of counting single
 * characters and breaking only at spaces and tabs.  The library does this
 * through ICU's break iterators when it was built with ICU (libicu-dev); a
 * build without it honours no flag.  With every flag clear (the default)
 * each export behaves as without this extension.
 *
 * NUQV_TX_RULE_CLUSTERS: a user-perceived character (an extended grapheme
 *   cluster: "e" with combining accents, an emoji with its modifier or ZWJ
 *   sequence, a flag, a Hangul syllable of jamo) is one unit.  Left and
 *   Right (with Shift too), Delete, clicks and drags stop only at cluster
 *   boundaries, and Cut, Copy, Delete and typing over a selection never
 *   split a cluster.  Backspace removes the whole cluster before the caret,
 *   except where the cluster's base character belongs to a script other
 *   than Latin, Greek, Cyrillic, Han, Hiragana, Katakana and the common
 *   ones (symbols, emoji, digits): there (Devanagari, Thai, Arabic, Hangul
 *   jamo and the like) it removes only the last code point, so that a
 *   mistyped vowel sign can be retyped.  Selection ends the host sets with
 *   nuqv_tx_set_sel move outwards to the cluster that holds them (the
 *   earlier end to its start, the later end to its end); an insertion point
 *   moves to the start of its cluster.  The character limit counts clusters.
 *   A forced line break (a piece wider than the line) falls at a cluster
 *   boundary.
 * NUQV_TX_RULE_WORDS: double-click, drag by words and the word caret keys
 *   use Unicode word boundaries, with ICU's dictionaries for Thai, Lao,
 *   Khmer, Burmese, Chinese and Japanese.  A double-click selects the
 *   segment that holds the clicked character: a word, a run of spaces or a
 *   punctuation mark ("don't" is one word).  The word keys stop at word
 *   boundaries, skipping those that only begin a run of spaces.
 * NUQV_TX_RULE_LINES: with word wrap on, a line breaks at the line-break
 *   opportunities of Unicode's line-breaking algorithm: between ideographs,
 *   after hyphens, never before closing punctuation or at a no-break space.
 *   Spaces at a line's end hang beyond the width as before.  A piece with
 *   no opportunity that is wider than the line is broken where it must be.
 *
 * Bounds: a cluster, word or unbreakable piece is looked at through a
 * window of the text around it (about 1 KB), so a run of thousands of
 * combining marks costs time in proportion to the run, never more, and is
 * cut into units at the window's end.  Bytes that are not valid UTF-8 are
 * each a cluster and a word of their own.  When the segmentation library
 * fails during a call, that call follows the specified rules instead (out
 * of memory is reported when memory ran out); nothing is half done.  In
 * native-window mode `tx` is the edit window. */
#define NUQV_TX_RULE_CLUSTERS 0x0001
#define NUQV_TX_RULE_WORDS 0x0002
#define NUQV_TX_RULE_LINES 0x0004

/* Sets the rules the object follows to `flags` (NUQV_TX_RULE_* bits; other
 * bits are ignored) and gives the flags now in effect: those the build can
 * honour, 0 without ICU or for an invalid handle.  A change lays the text out
 * again as a font change does (selection, top line and origin go to the
 * start; the undo history ends). */
JOLTE_API uint16_t nuqv_tx_set_text_rules(uint32_t tx, uint16_t flags);
/* The rules in effect; 0 for an invalid handle. */
JOLTE_API uint16_t nuqv_tx_get_text_rules(uint32_t tx);

/* ---- Accessibility (an extension: queries and one setter by offsets) -------
 *
 * What assistive technology (a screen reader, a magnifier) needs to read and
 * follow the text.  The whole text is read as one string of characters in
 * which each paragraph break counts as one "\n" character (none after the
 * last paragraph): an offset counts characters (UTF-8 sequences; an invalid
 * byte is one character) from the start of that string, and the total is
 * nuqv_tx_get_char_count.  An offset that is negative or past the total
 * stands for the end of the text.  A character at the end of a wrapped line
 * belongs to that line; the offset just after it is also the start of the
 * next line, and a caret placed there stands at the start of the next line.
 * Nothing is allocated (until a change callback is set, which keeps a copy
 * of the text) and no other export behaves differently for their use.  Each
 * reports a dead handle as the others do (0x1740001) and gives its failure
 * value then: -1, 0 or NULL as stated.  In native-window mode `tx` is the
 * edit window, and window coordinates are those of its parent (the window
 * nuqv_tx_get_win gives), as for nuqv_tx_get_view.  Each query reads the
 * text up to the offsets it deals with, so its cost grows with the offset. */

/* Units of nuqv_tx_get_bounds. */
#define NUQV_TX_UNIT_CHAR 0 /* the character at the offset */
#define NUQV_TX_UNIT_WORD 1 /* the word as a double click there selects it */
#define NUQV_TX_UNIT_LINE 2 /* the displayed (wrapped) line */
#define NUQV_TX_UNIT_PAR 3  /* the paragraph */

/* Gives the number of characters of the whole text, paragraph breaks
 * included (0 without paragraphs), or -1 for a dead handle.  It is below
 * 2^31 for any text an object can hold. */
JOLTE_API int32_t nuqv_tx_get_char_count(uint32_t tx);
/* Copies the characters from offset `start` up to (not including) offset
 * `end` into `buf` as UTF-8, each paragraph break as "\n", and ends it with
 * a NUL: as many whole characters as fit in `size` - 1 bytes (a character is
 * never cut; buf NULL or size 0 or less: nothing is written).  Gives the
 * byte length of the whole range, without the NUL, so a result of `size` or
 * more says the text was cut; -1 for a dead handle.  Offsets are clamped to
 * the text (negative: its end, so (0, -1) is all of it); a reversed range
 * (start after end) is empty and gives 0, without a report. */
JOLTE_API int32_t nuqv_tx_get_text_range(uint32_t tx, int32_t start, int32_t end, char* buf,
                                         int32_t size);
/* Gives the offset of the caret: the active end of the selection (the end a
 * drag or Shift key moves; the insertion point when the selection is empty),
 * or -1 for a dead handle. */
JOLTE_API int32_t nuqv_tx_get_caret_offset(uint32_t tx);
/* Writes the offsets of the selection's first and last boundary, in text
 * order, into *start and *end (each may be NULL; equal for an empty
 * selection) and gives 1; 0 for a dead handle, nothing written. */
JOLTE_API uint16_t nuqv_tx_get_sel_offsets(uint32_t tx, int32_t* start, int32_t* end);
/* Sets the selection by offsets: `anchor` the end that stays, `active` the
 * end with the caret (equal offsets place the caret); offsets are clamped
 * to the text.  Done exactly as nuqv_tx_set_sel with the positions of the
 * two offsets: the highlight and the caret follow, and the view scrolls to
 * show the selection.  Gives 1 (also without text, which leaves the
 * selection at the start), 0 for a dead handle. */
JOLTE_API uint16_t nuqv_tx_set_sel_offsets(uint32_t tx, int32_t anchor, int32_t active);
/* Copies the rectangle of the character at offset `off` into *rect and gives
 * `rect`: the height of the character cell (the caret's height) of its line,
 * from the boundary before the character to the one after, in window
 * coordinates wherever the line lies (also outside the text rectangle;
 * clamped to 16 bits).  At a line's or paragraph's end and at the end of the
 * text the rectangle has no width.  NULL for a dead handle or rect NULL. */
JOLTE_API NuqRect* nuqv_tx_get_char_rect(uint32_t tx, int32_t off, NuqRect* rect);
/* Gives the offset of the character under window point (v, h), found as a
 * click there finds its position: the character whose cell holds the point;
 * left of a line its first, right of it its end (its last character for a
 * wrapped line; the paragraph break for a paragraph's last line); below the
 * last line the end of the text.  -1 for a point outside the text rectangle
 * (no report) and for a dead handle. */
JOLTE_API int32_t nuqv_tx_get_offset_at_point(uint32_t tx, int16_t v, int16_t h);
/* Writes into *start and *end (each may be NULL) the offsets of the unit
 * (NUQV_TX_UNIT_*) around offset `off` (clamped): *start the first
 * character, *end just after the last.  A line or paragraph leaves out the
 * paragraph break after it (an offset at a break is in the paragraph's last
 * line); a character range is empty at the end of the text.  A word is what
 * word selection finds: a run of characters other than space and tab, the
 * word containing the offset or, when the offset lies in spaces or at a
 * word's end, the next word of the paragraph; where none follows, the empty
 * range at `off`.  With the word rules on (NUQV_TX_RULE_WORDS) a word is
 * the Unicode word segment holding the offset instead (so "don't" is one
 * word, and a run of spaces a segment of its own), the plain rule answering
 * for a call where the rules fail.  Gives 1; 0 for an unknown unit
 * (0x1260002) or a dead handle. */
JOLTE_API uint16_t nuqv_tx_get_bounds(uint32_t tx, int32_t off, uint16_t unit, int32_t* start,
                                      int32_t* end);

/* Change callback: told of what changed in the object, once the change is
 * complete (after the call or event that made it, never half way), from
 * every path -- typing, keys, the mouse, the edit menu, undo and redo, the
 * host's calls.  `kind` and the offsets:
 *   NUQV_TX_CHANGE_DELETE  `length` characters from `offset` were removed
 *   NUQV_TX_CHANGE_INSERT  `length` characters were inserted at `offset`
 *                          (a replacement is a deletion, then an insertion)
 *   NUQV_TX_CHANGE_CARET   the caret moved to `offset` (`length` 0)
 *   NUQV_TX_CHANGE_SEL     the selection is now `length` characters from
 *                          `offset` (told when it is or was not empty)
 * Applying each deletion and insertion in order to a copy of the text gives
 * the object's text.  No change callback runs while another is running: the
 * callback may call any export, for this object too, and what it changes is
 * told after it returns; destroying the object from it is allowed (it is not
 * called for the object again).  The library keeps no copy of the text: it
 * notes the range each edit changes and tells it narrowed to the characters
 * that differ (the longest common start, then end, of the texts before and
 * after), so a change costs time in proportion to what it changed and its
 * paragraph, not to the text; it also keeps the object's paragraph starts
 * counted, which the character offset queries above use.  Nothing is kept
 * for objects without a callback. */
#define NUQV_TX_CHANGE_DELETE 1
#define NUQV_TX_CHANGE_INSERT 2
#define NUQV_TX_CHANGE_CARET 3
#define NUQV_TX_CHANGE_SEL 4
typedef void (*nuqv_tx_change_callback)(uint32_t tx, uint16_t kind, int32_t offset, int32_t length);
/* Sets the change callback (NULL removes it and frees what was kept).  The
 * text, caret and selection at this call are what the first changes are told
 * against.  Gives 1, 0 for a dead handle or when no memory can be had for
 * what is kept (0x1510002; no callback is set then). */
JOLTE_API uint16_t nuqv_tx_set_change_callback(uint32_t tx, nuqv_tx_change_callback callback);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* JOLTE458_H */

/* jolte458 -- text-edit objects for the jolba458 windowing toolkit.
 *
 * An edit object is a multi-paragraph, word-wrapping text field drawn into a
 * window.  The library runs in one of two modes, fixed at its first call by
 * the base library's attribute 718:
 *
 *   virtual-object mode (718 non-zero): `tx` is the edit-object id; the host
 *     passes its window's events to nuqv_tx_process_event.
 *   native-window mode (718 zero): `tx` is a child window that the library
 *     creates for the object; events reach it through class objects.
 *
 * Units: paragraph, line and column numbers and counts are 16-bit unsigned
 * (0xFFFF stands for "the end" where a routine says so); columns and limits
 * count characters; pixel values are window pixels.  16-bit results are 1
 * (done / true) and 0 (not done / false).  Failures are reported through the
 * base library's error dispatcher, and the call then gives its failure value
 * (0, or -1 for nuqv_tx_get_limit, nuqv_tx_get_margin and nuqv_tx_get_data).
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

#if defined(_WIN32)
#define JOLTE_API __declspec(dllexport)
#elif defined(__GNUC__)
#define JOLTE_API __attribute__((visibility("default")))
#else
#define JOLTE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Attribute flags of an edit object. */
#define NUQV_TX_READ_ONLY 0x0001u  /* typing, cut, paste and clear change nothing */
#define NUQV_TX_WORD_WRAP 0x0002u  /* break paragraphs into lines at the wrapping width */
#define NUQV_TX_VSCROLL 0x0004u    /* the view may scroll vertically by itself */
#define NUQV_TX_HSCROLL 0x0008u    /* the view may scroll horizontally by itself */
#define NUQV_TX_FRAME 0x0010u      /* one-pixel frame; text 4 pixels inside it */
#define NUQV_TX_SINGLE_PAR 0x0080u /* no second paragraph can be made */
#define NUQV_TX_NO_COPY 0x0100u
#define NUQV_TX_NO_CUT 0x0200u
#define NUQV_TX_NO_PASTE 0x0400u
#define NUQV_TX_NO_MENU 0x0800u      /* leave the edit menu alone */
#define NUQV_TX_CLEAR_ALWAYS 0x1000u /* Clear stays enabled without a selection */
#define NUQV_TX_OVERWRITE 0x2000u
#define NUQV_TX_DISABLED 0x4000u  /* native-window mode: the edit window is disabled */
#define NUQV_TX_INVISIBLE 0x8000u /* native-window mode: the edit window is invisible */

/* Edit-menu tags, set enabled or disabled on the host's menu and accepted as
 * menu-command events (type 13). */
#define NUQV_TX_MENU_CUT 32027
#define NUQV_TX_MENU_COPY 32028
#define NUQV_TX_MENU_PASTE 32029
#define NUQV_TX_MENU_CLEAR 32030

/* Scroll callback: the host's handle of the object, the index of the top line
 * in the whole text, the number of lines, the horizontal origin in pixels;
 * 0xFFFF for each value that did not change. */
typedef void (*nuqv_tx_scroll_callback)(uint32_t tx, uint16_t top, uint16_t count, uint16_t origin);

/* ---- Creation and destruction -------------------------------------------- */

/* Creates an edit object in `win` with frame rectangle `rect`, attributes,
 * font (0: the window's current font; the object keeps its own copy),
 * wrapping margin in pixels (0 or negative: the text width minus 2) and
 * character limit per paragraph (0: none).  The new object becomes the
 * active object of its window.  Gives the handle or 0. */
JOLTE_API uint32_t nuqv_tx_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                                  int32_t margin, uint16_t limit);
/* Creates an edit object from a control definition, with application data
 * `data`; a non-empty definition text becomes its first paragraph. */
JOLTE_API uint32_t nuqv_tx_create_def(const NuqCtlDef* def, uint32_t win, int32_t data);
/* Destroys the object: 1 when destroyed. */
JOLTE_API uint16_t nuqv_tx_destroy(uint32_t tx);

/* ---- Text ---------------------------------------------------------------- */

/* Inserts `text` as paragraph `par` (0xFFFF or past the end: append). */
JOLTE_API uint16_t nuqv_tx_add_par(uint32_t tx, uint16_t par, const char* text);
/* Appends `text` to paragraph `par` (past the end: the last), cut to the limit. */
JOLTE_API uint16_t nuqv_tx_append(uint32_t tx, uint16_t par, const char* text);
/* Replaces the text of paragraph `par`. */
JOLTE_API uint16_t nuqv_tx_set_par(uint32_t tx, uint16_t par, const char* text);
/* Removes paragraph `par`. */
JOLTE_API uint16_t nuqv_tx_rem_par(uint32_t tx, uint16_t par);
/* Removes all text. */
JOLTE_API uint16_t nuqv_tx_clear(uint32_t tx);
/* Line access: op 0 opens paragraph `par`, op 1 gives line `line` of it and its
 * byte length in *len (not NUL-terminated except the last line), op 2 closes. */
JOLTE_API const char* nuqv_tx_get_line(uint32_t tx, uint16_t par, int32_t op, uint16_t line,
                                       int32_t* len);
/* Characters of line `line` of paragraph `par` (past the last line: the last). */
JOLTE_API uint16_t nuqv_tx_get_num_chars(uint32_t tx, uint16_t par, uint16_t line);
JOLTE_API uint16_t nuqv_tx_get_num_lines(uint32_t tx);
JOLTE_API uint16_t nuqv_tx_get_num_par_lines(uint32_t tx, uint16_t par);
JOLTE_API uint16_t nuqv_tx_get_num_pars(uint32_t tx);

/* ---- Selection and scrolling --------------------------------------------- */

/* Sets the selection: anchor (p1, l1, c1), active end (p2, l2, c2); values
 * past the ends are clamped (0xFFFF: the end of the line, paragraph or text). */
JOLTE_API void nuqv_tx_set_sel(uint32_t tx, uint16_t p1, uint16_t l1, uint16_t c1, uint16_t p2,
                               uint16_t l2, uint16_t c2);
/* Gives the selection in text order. */
JOLTE_API void nuqv_tx_get_sel(uint32_t tx, uint16_t* p1, uint16_t* l1, uint16_t* c1, uint16_t* p2,
                               uint16_t* l2, uint16_t* c2);
/* Gives the top line (paragraph, line), its index in the whole text and the
 * horizontal origin; null pointers are skipped. */
JOLTE_API void nuqv_tx_get_origin(uint32_t tx, uint16_t* par, uint16_t* line, uint16_t* top,
                                  uint16_t* h);
/* Scrolls by dx pixels (positive: towards the line starts). */
JOLTE_API void nuqv_tx_scroll_hor(uint32_t tx, int32_t dx);
/* Scrolls by whole lines (positive: towards the beginning). */
JOLTE_API void nuqv_tx_scroll_vert(uint32_t tx, int32_t lines);
JOLTE_API void nuqv_tx_set_scroll_callback(uint32_t tx, nuqv_tx_scroll_callback callback);
/* 1 only while the library itself moves window pixels. */
JOLTE_API uint16_t nuqv_tx_is_scroll_update(void);
/* Stops all drawing of the object until nuqv_tx_resume, which repaints it. */
JOLTE_API void nuqv_tx_suspend(uint32_t tx);
JOLTE_API void nuqv_tx_resume(uint32_t tx);

/* ---- Settings ------------------------------------------------------------ */

JOLTE_API uint32_t nuqv_tx_get_attr(uint32_t tx);
JOLTE_API void nuqv_tx_set_attr(uint32_t tx, uint16_t attrs);
/* A new font with the object's font attributes; the caller owns it. */
JOLTE_API uint32_t nuqv_tx_get_font(uint32_t tx);
JOLTE_API void nuqv_tx_set_font(uint32_t tx, uint32_t font);
/* Sets the font of every edit window under `win` that has no font of its own. */
JOLTE_API void nuqv_tx_win_set_font(uint32_t win, uint32_t font);
/* Sets the colours explicitly; later colour resets leave them alone. */
JOLTE_API void nuqv_tx_set_colors(uint32_t tx, uint32_t text, uint32_t frame, uint32_t back);
/* Recomputes the colours of the objects of `win` from the windows' colour sets. */
JOLTE_API void nuqv_tx_reset_colors(uint32_t win, const NuqColorPair* set, int32_t value);
/* The default colour set (text, background, frame); the caller frees it with
 * nuqv_mem_free. */
JOLTE_API NuqColorPair* nuqv_tx_get_native_colors(void);
JOLTE_API int32_t nuqv_tx_get_limit(uint32_t tx);
JOLTE_API void nuqv_tx_set_limit(uint32_t tx, uint16_t limit);
JOLTE_API int32_t nuqv_tx_get_margin(uint32_t tx);
JOLTE_API void nuqv_tx_set_margin(uint32_t tx, int32_t margin);
JOLTE_API uint16_t nuqv_tx_get_tabstop(uint32_t tx);
/* Tab-stop distance in average character widths. */
JOLTE_API void nuqv_tx_set_tabstop(uint32_t tx, uint16_t tabstop);
JOLTE_API int32_t nuqv_tx_get_data(uint32_t tx);
JOLTE_API void nuqv_tx_set_data(uint32_t tx, int32_t data);
JOLTE_API int32_t nuqv_tx_get_cid(uint32_t tx);
/* Selection to the beginning, view to the top, every line re-broken and
 * repainted. */
JOLTE_API void nuqv_tx_reset(uint32_t tx);

/* ---- Geometry ------------------------------------------------------------ */

/* Moves the object to frame rectangle `rect` (no redraw, no re-break). */
JOLTE_API void nuqv_tx_move(uint32_t tx, const NuqRect* rect);
/* Frame rectangle into *rect; gives rect, or 0. */
JOLTE_API NuqRect* nuqv_tx_get_rect(uint32_t tx, NuqRect* rect);
/* Text rectangle into *rect; gives rect, or 0. */
JOLTE_API NuqRect* nuqv_tx_get_view(uint32_t tx, NuqRect* rect);
JOLTE_API uint32_t nuqv_tx_get_win(uint32_t tx);

/* ---- Objects, activation and events -------------------------------------- */

JOLTE_API uint16_t nuqv_tx_is_valid(uint32_t tx);
/* The active object of the window with the keyboard focus, or 0. */
JOLTE_API uint32_t nuqv_tx_get_active(void);
/* Makes the object the active one of its window and gives its window the focus. */
JOLTE_API void nuqv_tx_set_active(uint32_t tx);
/* Walks objects: the next after `tx` (0: the first), of window `win` (0: any). */
JOLTE_API uint32_t nuqv_tx_get_next_tx(uint32_t tx, uint32_t win);
/* The object of `win` with control id `cid`, or 0. */
JOLTE_API uint32_t nuqv_tx_get_tx(uint32_t win, int32_t cid);
/* Virtual-object mode: hands an event of `win` to its edit objects; 1 when
 * one of them consumed it. */
JOLTE_API uint16_t nuqv_tx_process_event(uint32_t win, void* event);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* JOLTE458_H */

/* nuqs -- host interface of the headless jolba458 stand-in.
 *
 * What a real base library would offer through its own tools (attributes,
 * resource fonts, control kinds, colour sets) and what tests need to look
 * inside it (error log, menu states, caret, pixels, drawing log, fault
 * injection and whether it fired, movable-memory counts, character lengths
 * and advances, the live windows, a save and restore of a window's drawing
 * state, screenshots).  Tests reach the stand-in only through this header. */
#ifndef NUQS_H
#define NUQS_H

#include <stdint.h>

#include "jolba458.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint32_t win;
  int32_t severity;
  int32_t code;
  const char* module;
  int32_t line;
} NuqsError;

void nuqs_set_attr(int32_t id,
                   intptr_t value); /* what nuqk_vobj_get_attr(0, id) gives from now on */
uint32_t nuqs_font_create_fixed(int16_t advance, int16_t leading, int16_t ascent, int16_t descent);
int nuqs_res_add_font(int32_t id,
                      uint32_t font); /* nuqv_res_get_font(id) gives a copy from now on */
void nuqs_win_set_kind(uint32_t win, int32_t kind); /* 12..24 are controls, 23 edit */
void nuqs_font_set_char_width(uint32_t font, uint16_t wc, int16_t advance);
/* Advance of the character at s in the font, as text measuring sums it: the
 * font's width for it, or its face's advance, or its fixed advance; a handle
 * that names no font measures as the built-in default font.  *len (when
 * non-NULL) gets the character's bytes, 1..4. */
int32_t nuqs_font_char_advance(uint32_t font, const char* s, int32_t* len);
/* Bytes of the character at s when only avail bytes may be read, by the
 * stand-in's character rules (UTF-8; a malformed byte, or a sequence cut by
 * avail, is one character); 0 at the NUL or when avail <= 0. */
int32_t nuqs_char_len(const char* s, int32_t avail);
/* The window's colour set: (component, colour) pairs ended by component 0; NULL removes it. */
void nuqs_win_set_colors(uint32_t win, const int32_t* pairs);
int nuqs_error_count(void);
int nuqs_error_get(int i, NuqsError* out); /* 1 when i is in range */
void nuqs_error_clear(void);
int nuqs_menu_item(uint32_t win, int16_t tag);        /* 1 enabled, 0 disabled, -1 never set */
int nuqs_caret(uint32_t win, int16_t* v, int16_t* h); /* 1 when visible */
/* 1 when the caret is on screen: visible, and the window has the keyboard
 * focus, as a window system shows only the focused window's caret. */
int nuqs_caret_shown(uint32_t win, int16_t* v, int16_t* h);
/* 0xRRGGBB of the window's surface; 0xFFFFFFFF for a bad window or a point
 * outside the surface. */
uint32_t nuqs_pixel(uint32_t win, int16_t v, int16_t h);
uint32_t nuqs_trapped(void); /* window holding the trapped pointer */
/* The n-th allocation from now fails (1 = the next), once; 0 = never.  Counted:
 * movable blocks (alloc and realloc), nuqv_mem_zalloc (so colour-set copies),
 * font objects made or copied out (nuqv_font_create, nuqs_font_create_fixed,
 * nuqv_res_get_font, nuqk_dwin_get_font with copy 1), lists and list items,
 * clipboard buffers, windows and class objects.  Module blocks are not. */
void nuqs_fail_alloc(int n);
/* The n-th allocation of the glyph cache, of a character table, of the
 * fallback list or a fallback face, or of the shaping buffers and width
 * table of a FreeType face fails (1 = the next), once; 0 = never.  These are
 * not counted by nuqs_fail_alloc: their failure reports nothing (the glyph
 * is rendered directly, the character resolved afresh, a character whose
 * fallback face could not be had is drawn with the font's own face, a piece
 * that cannot be shaped is drawn character by character) and is not kept:
 * the next call finds the fallback face again. */
void nuqs_fail_glyph_cache(int n);
/* 1 when the failure armed by the last nuqs_fail_alloc(n > 0) has happened;
 * 0 before it does, and after nuqs_fail_alloc(0). */
int nuqs_fail_fired(void);
/* The same for the last nuqs_fail_glyph_cache. */
int nuqs_fail_glyph_cache_fired(void);
int nuqs_gmem_live(void);   /* movable blocks allocated and not freed */
int nuqs_gmem_locked(void); /* movable blocks currently locked */
/* Characters nuqk_dwin_get_text_width has measured since the process began
 * (what a benchmark divides by the bytes of text it laid out). */
uint64_t nuqs_measured_chars(void);
/* Characters nuqv_str_get_n_char_count and nuqv_str_get_n_char_size have
 * stepped over since the process began (how tests see the work a walk over
 * the text does). */
uint64_t nuqs_counted_chars(void);
/* Bytes the live movable blocks hold, with the stand-in's bookkeeping for
 * them (block headers and handle table); the heap allocator's own overhead
 * per allocation is not included. */
uint64_t nuqs_gmem_bytes(void);
/* 8-bit RGB PNG of the surface; 1 when written (0 for an empty surface). */
int nuqs_write_png(uint32_t win, const char* path);
/* Writes width x height 0xRRGGBB pixels, row by row, as a PNG; 1 when written. */
int nuqs_write_png_pixels(const char* path, const uint32_t* pixels, int32_t width, int32_t height);

/* ---- Drawing log --------------------------------------------------------- */

enum {
  NUQS_OP_RECT = 1,      /* nuqk_dwin_draw_rect: rect, brush, pen (or -1 without outline) */
  NUQS_OP_TEXT = 2,      /* nuqk_dwin_draw_text: x, y, text, fore, back, opaque */
  NUQS_OP_SCROLL = 3,    /* nuqk_dwin_scroll_rect: rect, dx, dy */
  NUQS_OP_INVALIDATE = 4 /* nuqk_dwin_invalidate_rect: rect */
};

typedef struct {
  int32_t op;
  NuqRect rect;   /* the rectangle given (RECT, SCROLL, INVALIDATE) */
  NuqRect clip;   /* the clip in force */
  int32_t x, y;   /* TEXT: left end and baseline; SCROLL: dx, dy */
  uint32_t fore;  /* TEXT: foreground; RECT: pen colour, or 0xFFFFFFFF without outline */
  uint32_t back;  /* TEXT: background; RECT: brush colour */
  int32_t opaque; /* TEXT */
  int32_t n;      /* TEXT: characters drawn */
  char text[128]; /* TEXT: the bytes of the characters drawn (cut to fit), NUL-terminated */
} NuqsDrawOp;

/* Entries per window are capped (65536; the older half is then dropped). */
int nuqs_draw_log_count(uint32_t win);
int nuqs_draw_log_get(uint32_t win, int i, NuqsDrawOp* out); /* 1 when i is in range */
void nuqs_draw_log_clear(uint32_t win);

/* ---- Further inspection -------------------------------------------------- */

/* Bounding box of the window's pending update region; 0 when nothing is pending. */
int nuqs_update_bounds(uint32_t win, NuqRect* out);
/* Clipboard text as the host would see it; size in *size.  0 when empty. */
const char* nuqs_clipboard_text(int32_t* size);
void nuqs_clipboard_set(const char* text, int32_t size); /* size < 0: up to the NUL */
void nuqs_clipboard_clear(void);
int nuqs_font_live(void); /* font objects alive (including the windows' copies) */
int nuqs_win_live(void);  /* windows alive, the two roots not counted */
/* Handles of the windows alive (the two roots and windows being destroyed
 * included) in creation order: the first max of them into out; gives how
 * many there are. */
int nuqs_win_list(uint32_t* out, int max);
/* The handle of the window's own drawing font (the object nuqv_dwin_set_font
 * copies into; a caller may have destroyed it behind the window's back), or 0
 * for no window; unlike nuqk_dwin_get_font it never makes a font. */
uint32_t nuqs_win_draw_font(uint32_t win);
int nuqs_cxo_live(void); /* class objects alive */
/* Installs a TrueType face (path) at the given pixel size as a font: FreeType
 * when the stand-in was built with it; 0 otherwise.
 *
 * Text in such a font is measured and drawn from its UTF-8 bytes, characters
 * beyond U+FFFF included.  A character the face lacks is drawn from the first
 * face of fontconfig's sorted list for the face's family that has it (when
 * built with fontconfig); runs of scripts that need shaping (Indic scripts,
 * Thai, Hangul jamo, combining marks, emoji sequences) are shaped with
 * HarfBuzz (when built with it); colour bitmap faces (emoji) draw in colour,
 * scaled to the font's ascent plus descent.  Right-to-left scripts are not
 * reordered: their letters are drawn in reading order from left to right, in
 * isolated forms. */
uint32_t nuqs_font_load(const char* path, int16_t pixel_size);
/* The same for the face fontconfig matches best for a name such as
 * "DejaVu Sans" or "Noto Sans:bold"; 0 without fontconfig or FreeType, or
 * when the matched face does not load. */
uint32_t nuqs_font_load_name(const char* name, int16_t pixel_size);
/* Turns fallback faces off (0) or on (non-zero, the default) for a font:
 * with it off, every character the face lacks is its missing-glyph box.
 * Copies of the font (nuqv_font_copy with any of the groups 0x01..0x08,
 * nuqv_dwin_set_font, resource fonts) take the setting along. */
void nuqs_font_set_fallback(uint32_t font, int on);
typedef struct {
  const char* file; /* the face's file (valid while a font names the face) */
  uint32_t glyph;   /* glyph index in that face */
  int32_t x, y;     /* pen origin of the glyph from the run's origin, in pixels (y down) */
  int32_t color;    /* 1 for a colour bitmap glyph */
} NuqsGlyph;
/* The glyphs nuqk_dwin_draw_text draws for up to n characters of s (n < 0:
 * to the NUL) in a FreeType font, in drawing order: the first max into out;
 * gives how many there are (spaces and tabs outside shaped pieces draw
 * none; a malformed byte draws one box).  0 for a synthetic font. */
int32_t nuqs_font_glyphs(uint32_t font, const char* s, int32_t n, NuqsGlyph* out, int32_t max);
/* Gives the caller the window's surface: width, height, and 0xRRGGBB pixels
 * row by row (valid until the window changes size or is destroyed). */
const uint32_t* nuqs_surface(uint32_t win, int32_t* width, int32_t* height);
/* Bounding box of the window's surface pixels that changed since the last
 * call for this window (the whole surface at the first call and after a
 * change of size); then the next call starts from the surface as it is now.
 * 1 with the box in *out (when non-NULL), 0 when nothing changed or the
 * window has no surface. */
int nuqs_take_damage(uint32_t win, NuqRect* out);
/* 1 while the window's destroy is being delivered (it still exists then). */
int nuqs_win_dying(uint32_t win);
/* Notes what drawing changes in the window, for nuqs_win_restore: the pixels
 * of `area` (cut to the surface), the length of the drawing log, the drawing
 * tools, the clip and the pending update region.  One note per window: a
 * second replaces the first.  0 (and no note) for a window that does not
 * exist or is being destroyed. */
int nuqs_win_save(uint32_t win, const NuqRect* area);
/* Puts the window back as nuqs_win_save found it (drawing log entries made
 * since are dropped) and forgets the note; 0 when there was none. */
int nuqs_win_restore(uint32_t win);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NUQS_H */

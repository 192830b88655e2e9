/* jolba458 -- the toolkit base library interface that the text-edit module
 * relies on: movable memory, module blocks, lists, multibyte strings, error
 * reporting, windows, drawing, fonts, caret, focus, events, class objects,
 * clipboard, menus and colour sets.
 *
 * The text-edit module compiles against this header only.  Any library that
 * implements these calls with the contracts stated here can replace the
 * headless stand-in under platform/sim at link time.
 *
 * Handles (windows, fonts, movable blocks, class objects) are 32-bit unsigned
 * integers; 0 is never a valid handle.  16-bit results are 1 (done / true)
 * and 0 (not done / false) unless stated otherwise. */
#ifndef JOLBA458_H
#define JOLBA458_H

/* C99 is the floor: the point helpers below are static inline functions and
 * the handles are <stdint.h> types. */
#if !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "jolba458.h and jolte458.h need C99 or later (static inline): use -std=c99 or newer"
#endif

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Geometry ------------------------------------------------------------ */

/* A rectangle in window pixels: top, left, bottom, right.  A point (v, h) is
 * inside when top <= v < bottom and left <= h < right. */
typedef struct NuqRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
} NuqRect;

/* A point passed as one 32-bit word: v (vertical) in the low half, h in the
 * high half. */
typedef int32_t NuqPoint;

static inline NuqPoint nuq_point(int16_t v, int16_t h) {
  return (NuqPoint)(((uint32_t)(uint16_t)h << 16) | (uint32_t)(uint16_t)v);
}
static inline int16_t nuq_point_v(NuqPoint p) {
  return (int16_t)(uint16_t)((uint32_t)p & 0xFFFFu);
}
static inline int16_t nuq_point_h(NuqPoint p) {
  return (int16_t)(uint16_t)((uint32_t)p >> 16);
}

/* ---- Movable memory ------------------------------------------------------ */

uint32_t nuqv_gmem_alloc(uint32_t size);               /* handle or 0 */
void* nuqv_gmem_lock(uint32_t h);                      /* 0 on failure; locks nest */
uint16_t nuqv_gmem_unlock(uint32_t h);                 /* non-zero when unlocked */
uint32_t nuqv_gmem_realloc(uint32_t h, uint32_t size); /* new handle of the unlocked block, or 0 */
uint32_t nuqv_gmem_get_size(uint32_t h);               /* bytes; 0 for an invalid handle */
uint16_t nuqv_gmem_free(uint32_t h);                   /* non-zero when freed */

void* nuqv_mem_zalloc(size_t n); /* n zeroed bytes or 0 */
void nuqv_mem_free(void* p);     /* 0 is ignored */

/* ---- Module blocks ------------------------------------------------------- */

/* Descriptor of a process-wide module block.  nuqk_static_get_ptr creates the
 * block on first use (zeroed, then the initialiser runs) and remembers it in
 * `block`; the finaliser runs at process exit. */
typedef struct NuqStaticDesc {
  size_t size;
  void (*init)(void* block);
  void (*term)(void* block);
  void* block; /* owned by the base library */
} NuqStaticDesc;

void* nuqk_static_get_ptr(NuqStaticDesc* desc); /* the block, or 0 when it cannot be made */

/* ---- Lists --------------------------------------------------------------- */

typedef struct NuqList NuqList;
typedef struct NuqListItem NuqListItem;
/* Gives 0 when `data` matches `key`. */
typedef int32_t (*NuqListCompare)(const void* key, const void* data);

NuqList* nuqv_dlist_create(void);
void nuqv_dlist_destroy(NuqList* list);
/* Inserts `data` after item `after` (0: at the front), or at the end when
 * `at_end` is non-zero.  Gives the new item or 0. */
NuqListItem* nuqv_dlist_insert(NuqList* list, void* data, NuqListItem* after, int32_t at_end);
/* First item after `after` (0: from the start) whose compare(key, data) is 0. */
NuqListItem* nuqv_dlist_find_next(NuqList* list, const void* key, NuqListItem* after,
                                  NuqListCompare compare);
void* nuqv_dlist_get_data(NuqListItem* item);
void* nuqv_dlist_delete(NuqList* list, NuqListItem* item); /* the item's data */

/* ---- Multibyte text ------------------------------------------------------ */

/* The multibyte encoding is UTF-8 and wide characters are 16-bit code points.
 * An invalid or truncated byte sequence counts as one character of one byte
 * everywhere (counting, sizing, searching, conversion).  Every routine stops
 * at a NUL byte. */
int32_t nuqv_str_get_byte_count(const char* s); /* bytes before the NUL; 0 for s = 0 */
int32_t nuqv_str_get_char_count(const char* s); /* characters before the NUL */
/* Characters that start in the first n bytes (a sequence cut by the n-th
 * byte counts its bytes one character each).  When `out` is given it receives
 * the bytes those characters cover. */
int32_t nuqv_str_get_n_char_count(const char* s, int32_t n, int32_t* out);
int32_t nuqv_str_get_n_char_size(const char* s, int32_t n);   /* bytes of the first n characters */
char* nuqv_str_find_char_set(const char* s, const char* set); /* first char in set, or 0 */
char* nuqv_str_find_not_char_set(const char* s, const char* set); /* first char not in set, or 0 */
char* nuqv_str_find_first_wchar(const char* s, uint16_t wc);      /* wc 0: the terminating NUL */
/* Next run of characters not in `set` at or after s, with its byte length. */
char* nuqv_str_find_token(const char* s, const char* set, int32_t* len);
/* Next line of a counted text.  The first call passes the text; each later
 * call passes 0 and continues after the previous line end.  "\r\n", "\n" and
 * "\r" end lines.  Gives the first byte of the line, or 0 when none is left;
 * `len` is the line's byte count without its line end; `kind` is 2 when the
 * line ends at the end of the text with no line end after it, 1 otherwise.
 * A text that ends with a line end gives no empty line after it. */
char* nuqv_str_find_eol(const char* text, int32_t size, int32_t* len, int32_t* kind);
/* Bytes of the character at s (1..4); 0 at the NUL; -1 for an invalid byte.
 * Characters outside 16 bits give U+FFFD. */
int32_t nuqk_str_convert_mb_to_wc(uint16_t* wc, const char* s);
/* Bytes written to buf (1..3, buf needs 4); <= 0 when wc is not encodable
 * (0 and the surrogates 0xD800..0xDFFF). */
int32_t nuqk_str_convert_wc_to_mb(char* buf, uint16_t wc);

/* ---- Errors -------------------------------------------------------------- */

/* Reports a failure and returns; the caller goes on. */
void nuqv_errmsg_dispatch(uint32_t win, int32_t severity, int32_t code, const char* module,
                          int32_t line);

/* An error frame brackets a call into the host; errors raised inside it are
 * attributed to the frame's window. */
typedef struct NuqErrFrame {
  uint32_t win;
  int32_t mode;
  struct NuqErrFrame* prev;
} NuqErrFrame;
void nuqv_errfrm_init(NuqErrFrame* frame, uint32_t win, int32_t mode);
void nuqv_errfrm_destroy(NuqErrFrame* frame);

/* ---- Drawing ------------------------------------------------------------- */

/* Colours are 32-bit: the low 24 bits are 0xRRGGBB, the top byte is the
 * base library's colour tag (0x07000000 is black, 0x0BFFFFFF white). */
typedef struct NuqDrawTools {
  int32_t pen_width;
  int32_t pen_pattern; /* 1: no outline */
  int32_t pen_style;
  uint32_t pen_color;
  int32_t brush_pattern;
  uint32_t brush_color;
  int32_t mode;
  uint32_t fore_color; /* text */
  uint32_t back_color; /* text cell background when opaque */
  int16_t opaque;      /* 1: text cells are filled with back_color */
} NuqDrawTools;

typedef struct NuqPen {
  int32_t width;
  int32_t pattern; /* 1: no outline */
  int32_t style;
  uint32_t color;
} NuqPen;

void nuqk_dwin_get_draw_ctools(uint32_t win, NuqDrawTools* tools);
void nuqk_dwin_set_draw_ctools(uint32_t win, const NuqDrawTools* tools);
void nuqv_app_get_default_ctools(NuqDrawTools* tools);
void nuqk_dwin_set_cpen(uint32_t win, const NuqPen* pen);
/* copy 1: a copy the caller owns; copy 0: the window's own (or the library's
 * default font when the window has none), not to be destroyed. */
uint32_t nuqk_dwin_get_font(uint32_t win, int32_t copy);
void nuqv_dwin_set_font(uint32_t win, uint32_t font); /* the window keeps a copy */
/* A window without a clip reports the rectangle (-32768, -32768, 32767, 32767). */
void nuqk_dwin_get_clip(uint32_t win, NuqRect* rect);
void nuqk_dwin_set_clip(uint32_t win, const NuqRect* rect);  /* 0 removes the clip */
void nuqk_dwin_draw_rect(uint32_t win, const NuqRect* rect); /* brush fill, pen outline */
/* Draws n characters of s with the left end of the first at x, baseline y. */
void nuqk_dwin_draw_text(uint32_t win, int32_t x, int32_t y, const char* s, int32_t n);
int32_t nuqk_dwin_get_text_width(uint32_t win, const char* s, int32_t n); /* n characters */
void nuqk_dwin_invalidate_rect(uint32_t win, const NuqRect* rect);
/* Non-zero when part of rect is waiting to be painted. */
uint16_t nuqk_dwin_is_update_needed(uint32_t win, const NuqRect* rect);
/* Moves the pixels inside rect by (dx, dy); the uncovered part is invalidated. */
void nuqk_dwin_scroll_rect(uint32_t win, const NuqRect* rect, int32_t dx, int32_t dy);
void nuqk_dwin_update(uint32_t win); /* paint pending updates now (event type 4) */

/* ---- Fonts --------------------------------------------------------------- */

/* Font attribute groups for nuqv_font_copy: 0x01 face, 0x02 size, 0x04 style,
 * 0x08 metrics, 0x10 character widths, 0x20 the window the font is bound to. */
enum { NUQ_FONT_ALL = 0x3F };    /* every group: a full copy */
uint32_t nuqv_font_create(void); /* the default font, or 0 */
void nuqv_font_copy(uint32_t dst, uint32_t src, uint32_t mask);
void nuqv_font_set_win(uint32_t font, uint32_t win);
uint16_t nuqv_font_is_valid(uint32_t font);
void nuqv_font_destroy(uint32_t font);
uint32_t nuqv_res_get_font(int32_t id); /* a caller-owned copy of a resource font, or 0 */
void nuqk_font_get_metrics(uint32_t font, int32_t* leading, int32_t* ascent, int32_t* descent);

/* ---- Windows ------------------------------------------------------------- */

/* A colour set: pairs ended by component 0.  Components: 2 text, 4
 * background, 0x20 frame. */
typedef struct NuqColorPair {
  int32_t component;
  uint32_t color;
} NuqColorPair;

/* The window record as the text-edit module reads it.  Offsets of the first
 * fields are fixed by the base library (flag word at byte 4, parent link at
 * byte 16, kind at byte 76). */
enum {
  NUQ_WIN_EDIT = 0x2000,   /* flag-word bit of an edit window of the text-edit module */
  NUQ_KIND_CTL_FIRST = 12, /* control kinds run from 12 to 24 */
  NUQ_KIND_EDIT = 23,      /* the text-edit control */
  NUQ_KIND_CTL_LAST = 24
};
typedef struct NuqWinRecord {
  int32_t type;         /* 0: the type given at creation */
  uint32_t flags;       /* 4: 0x2000 marks an edit window of the text-edit module */
  uint32_t self;        /* 8: the window's own handle */
  uint32_t style;       /* 12 */
  uint32_t parent;      /* 16: parent window, 0 at the top */
  NuqRect client;       /* 20: client rectangle in the window's own coordinates */
  NuqRect outer;        /* 28: outer rectangle in the parent's coordinates */
  int32_t reserved[10]; /* 36 */
  int32_t kind;         /* 76: control kind; 23 text-edit control, 12..22 and 24 other controls */
  int32_t app_data;     /* 80: application data */
  uint32_t color_mask;  /* 84: the components the colour set defines (OR of them) */
  NuqColorPair* colors; /* the window's colour set, or 0 */
  uint32_t font;        /* the window's own font, or 0 */
} NuqWinRecord;

/* The window handler receives every event dispatched to the window after its
 * class objects' hooks; the result is the dispatch's result. */
typedef intptr_t (*NuqWinHandler)(uint32_t win, void* event);

/* Creates a window of `type` at `rect` (parent coordinates) under `parent`
 * (0: the first root).  Gives the handle or 0. */
uint32_t nuqk_win_create(int32_t type, const NuqRect* rect, const char* title, int32_t style,
                         uint32_t parent, uint32_t flags, int32_t layer, NuqWinHandler handler,
                         int32_t app_data);
void nuqk_vobj_destroy(uint32_t win);
void nuqk_vobj_move(uint32_t win,
                    const NuqRect* rect); /* new outer rectangle, parent coordinates */
NuqRect* nuqk_vobj_get_client_rect(uint32_t win, NuqRect* rect); /* rect, or 0 for a bad window */
NuqRect* nuqk_vobj_get_outer_rect(uint32_t win, NuqRect* rect);  /* rect, or 0 for a bad window */
NuqWinRecord* nuqk_vobj_get_record(uint32_t win);                /* 0 for a bad window */
/* Translates n points from window `from`'s coordinates to window `to`'s. */
void nuqk_vobj_translate_points(uint32_t from, uint32_t to, NuqPoint* points, int32_t n);
/* Converts a rectangle given in `units` to pixels: 0 pixels, 1 average
 * characters of the default font (h) and lines (v). */
void nuqk_rect_to_pixels(NuqRect* rect, int32_t units);
void nuqv_rect_offset(NuqRect* rect, int16_t dh, int16_t dv);
/* Window flags: 0x10 invisible, 0x20 disabled, plus the record's flag word. */
uint32_t nuqk_vobj_get_flags(uint32_t win);
void nuqk_vobj_set_enabled(uint32_t win, int32_t enabled);
void nuqk_vobj_set_visible(uint32_t win, int32_t visible);
/* Process attributes with obj 0: 300 and 301 the roots of the window tree,
 * 715 the application's default colour set, 718 virtual-object mode, 719 the
 * resource id of the default edit font. */
enum {
  NUQ_ATTR_ROOT_1 = 300,
  NUQ_ATTR_ROOT_2 = 301,
  NUQ_ATTR_APP_COLORS = 715,
  NUQ_ATTR_VIRTUAL_MODE = 718,
  NUQ_ATTR_EDIT_FONT = 719
};
intptr_t nuqk_vobj_get_attr(uint32_t obj, int32_t id);
uint16_t nuqv_rect_has_point(const NuqRect* rect, NuqPoint point);

/* ---- Caret, pointer, focus ----------------------------------------------- */

void nuqk_win_set_caret_pos(uint32_t win, NuqPoint point);
void nuqk_win_set_caret_visible(uint32_t win, int32_t visible);
void nuqk_win_trap_pointer(uint32_t win);
void nuqk_win_release_pointer(void);
uint32_t nuqk_scr_get_focus_vobj(void);
/* Moves the keyboard focus; the window losing it and the window gaining it
 * each get a focus event (type 2). */
void nuqk_scr_set_focus_vobj(uint32_t win);

/* ---- Events and class objects -------------------------------------------- */

/* Event records: a 32-bit type at byte 0, then fields at fixed byte offsets
 * per type.  NuqEvent is large enough for every record below. */
typedef struct NuqEvent {
  int32_t type;
  uint8_t body[28];
} NuqEvent;

enum {
  NUQ_EV_DESTROY = 1,
  NUQ_EV_FOCUS = 2,
  NUQ_EV_PAINT = 4,
  NUQ_EV_PRESS = 6,
  NUQ_EV_RELEASE = 7,
  NUQ_EV_MOVE = 8,
  NUQ_EV_DOUBLE = 9,
  NUQ_EV_CHAR = 10,
  NUQ_EV_MENU = 13,
  NUQ_EV_CONTROL = 15,
  NUQ_EV_CXO = 20
};

typedef struct NuqPointerEvent { /* types 6, 7, 8, 9 */
  int32_t type;
  int16_t v;      /* 4 */
  int16_t h;      /* 6 */
  uint16_t shift; /* 8 */
  uint16_t pad;
} NuqPointerEvent;

typedef struct NuqCharEvent { /* type 10 */
  int32_t type;
  uint16_t code;        /* 4: character, or key code when virtual_key is set */
  uint16_t shift;       /* 6 */
  uint16_t pad;         /* 8 */
  uint16_t virtual_key; /* 10 */
} NuqCharEvent;

/* Key codes of character events with virtual_key set. */
enum {
  NUQ_KEY_UP = 301,
  NUQ_KEY_DOWN = 302,
  NUQ_KEY_RIGHT = 303,
  NUQ_KEY_LEFT = 304,
  NUQ_KEY_PAGE_UP = 305,
  NUQ_KEY_PAGE_DOWN = 306,
  NUQ_KEY_LINE_START = 307,
  NUQ_KEY_LINE_END = 308,
  NUQ_KEY_TEXT_START = 309,
  NUQ_KEY_TEXT_END = 310,
  NUQ_KEY_WORD_LEFT = 313,
  NUQ_KEY_WORD_RIGHT = 314,
  NUQ_KEY_DELETE = 317, /* delete forward */
  NUQ_KEY_PAD_0 = 318,  /* keypad digits 318..327 stand for '0'..'9' */
  NUQ_KEY_PAD_9 = 327,
  NUQ_KEY_PAD_OFFSET = 270, /* keypad digit code less this is its character */
  NUQ_KEY_PAD_MUL = 372,    /* keypad operators 372..376: * - + / . */
  NUQ_KEY_PAD_POINT = 376
};

typedef struct NuqFocusEvent { /* type 2 */
  int32_t type;
  uint16_t gained; /* 4 */
  uint16_t pad;
} NuqFocusEvent;

typedef struct NuqMenuEvent { /* type 13 */
  int32_t type;
  int16_t tag; /* 4 */
  uint16_t pad;
} NuqMenuEvent;

typedef struct NuqCxoEvent { /* type 20 */
  int32_t type;
  int32_t code; /* 4: -1 new data pointer, -2 the class object is being destroyed */
  void* data;   /* 8: the new data pointer (code -1) */
} NuqCxoEvent;

typedef struct NuqControlEvent { /* type 15, 24 bytes */
  int32_t type;
  uint16_t cid; /* 4 */
  uint16_t pad1;
  int32_t kind;   /* 8 */
  uint32_t win;   /* 12 */
  uint16_t code;  /* 16: 0 text changed by the user, 1 focus changed */
  uint16_t value; /* 18 */
  uint32_t pad2;
} NuqControlEvent;

/* Runs the window's class-object hooks (most recently attached first, each
 * only for the types in its mask) and then the window's handler.  Gives the
 * first non-zero result of the chain as its hooks pass it on, or 0. */
intptr_t nuqk_win_dispatch_event(uint32_t win, void* event);

typedef int32_t (*NuqCxoHook)(uint32_t cxo, void* event);
/* Attaches a class object to `win`: `hook` receives the events whose type bit
 * is set in `mask` (bit n = type n).  Gives the handle or 0. */
uint32_t nuqv_cxo_create(uint32_t win, int32_t reserved, int32_t order, NuqCxoHook hook,
                         uint32_t mask, const char* name, void* data);
uint32_t nuqv_win_get_cxo(uint32_t win, const char* name, int32_t index); /* or 0 */
uint16_t nuqv_cxo_is_valid(uint32_t cxo);
/* Passes the event on to the next hook of the chain, and finally to the
 * window's handler. */
int32_t nuqv_cxo_call_next(int32_t reserved, uint32_t cxo, void* event);
/* Sends the class object a type-20 event with code -2, then detaches it. */
void nuqv_cxo_destroy(uint32_t cxo);
void* nuqv_cxo_get_data(uint32_t cxo);
void nuqv_cxo_set_data(uint32_t cxo, void* data);
uint32_t nuqv_cxo_get_win(uint32_t cxo);

/* ---- Clipboard (format 0: text) ------------------------------------------ */

uint16_t nuqk_cb_open(int32_t write); /* 1 to write, 0 to read; non-zero when open */
void nuqk_cb_close(void);
char* nuqk_cb_alloc_data(int32_t n); /* a buffer of n bytes to fill, or 0 */
/* The filled buffer's first n bytes become the clipboard's text. */
void nuqk_cb_put_data(int32_t format, int32_t reserved, int32_t n, int32_t flags);
void nuqk_cb_free_data(void);
/* The clipboard text and its size, valid until the clipboard is closed. */
const char* nuqk_cb_get_data(int32_t format, int32_t reserved, int32_t* size);
uint16_t nuqk_cb_has_format(int32_t format, int32_t reserved);

/* ---- Menus and colour sets ----------------------------------------------- */

void nuqk_menu_set_item_enabled(uint32_t win, int16_t tag, int32_t enabled);
/* A copy of the window's colour set (free with nuqv_mem_free), or 0. */
NuqColorPair* nuqk_win_get_ctl_colors(uint32_t win);
/* Merges `set` into the colour set of window `win` (a component already there
 * takes the new colour), creating the set when the window has none; `value`
 * is reserved and must be 0. */
void nuqv_color_modify_set(uint32_t win, const NuqColorPair* set, int32_t value);

/* ---- Control definitions ------------------------------------------------- */

/* The base library's control definition as nuqv_tx_create_def reads it.
 * With 32-bit pointers the offsets are: rect 4, text 12, units 16, attrs 24,
 * font 28, margin 32, limit 34, cid 36.  With 64-bit pointers the text field
 * is 8 bytes at offset 16 and the later fields move by 8: units 24, attrs 32,
 * font 36, margin 40, limit 42, cid 44. */
typedef struct NuqCtlDef {
  int32_t kind;     /* 0: not read by the text-edit module */
  NuqRect rect;     /* 4 */
  const char* text; /* initial text or 0 */
  int32_t units;    /* rectangle units for nuqk_rect_to_pixels */
  int32_t reserved;
  uint16_t attrs;
  uint16_t pad;
  uint32_t font; /* 0: the window's font */
  int16_t margin;
  int16_t limit;
  int16_t cid;
  int16_t pad2;
} NuqCtlDef;

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define NUQ_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define NUQ_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
NUQ_STATIC_ASSERT(offsetof(NuqWinRecord, flags) == 4, "flag word at byte 4");
NUQ_STATIC_ASSERT(offsetof(NuqWinRecord, parent) == 16, "parent link at byte 16");
NUQ_STATIC_ASSERT(offsetof(NuqWinRecord, kind) == 76, "kind at byte 76");
NUQ_STATIC_ASSERT(offsetof(NuqPointerEvent, v) == 4 && offsetof(NuqPointerEvent, h) == 6 &&
                      offsetof(NuqPointerEvent, shift) == 8,
                  "pointer event layout");
NUQ_STATIC_ASSERT(offsetof(NuqCharEvent, code) == 4 && offsetof(NuqCharEvent, shift) == 6 &&
                      offsetof(NuqCharEvent, virtual_key) == 10,
                  "character event layout");
NUQ_STATIC_ASSERT(offsetof(NuqFocusEvent, gained) == 4, "focus event layout");
NUQ_STATIC_ASSERT(offsetof(NuqMenuEvent, tag) == 4, "menu event layout");
NUQ_STATIC_ASSERT(offsetof(NuqCxoEvent, code) == 4 && offsetof(NuqCxoEvent, data) == 8,
                  "class-object event layout");
NUQ_STATIC_ASSERT(offsetof(NuqControlEvent, cid) == 4 && offsetof(NuqControlEvent, kind) == 8 &&
                      offsetof(NuqControlEvent, win) == 12 &&
                      offsetof(NuqControlEvent, code) == 16 &&
                      offsetof(NuqControlEvent, value) == 18 && sizeof(NuqControlEvent) == 24,
                  "control notification layout");
NUQ_STATIC_ASSERT(sizeof(NuqEvent) >= sizeof(NuqCxoEvent) &&
                      sizeof(NuqEvent) >= sizeof(NuqControlEvent),
                  "NuqEvent holds every event record");
NUQ_STATIC_ASSERT(offsetof(NuqCtlDef, rect) == 4, "definition rectangle at byte 4");
NUQ_STATIC_ASSERT(sizeof(void*) == 4
                      ? (offsetof(NuqCtlDef, text) == 12 && offsetof(NuqCtlDef, units) == 16 &&
                         offsetof(NuqCtlDef, attrs) == 24 && offsetof(NuqCtlDef, font) == 28 &&
                         offsetof(NuqCtlDef, margin) == 32 && offsetof(NuqCtlDef, limit) == 34 &&
                         offsetof(NuqCtlDef, cid) == 36)
                      : (offsetof(NuqCtlDef, text) == 16 && offsetof(NuqCtlDef, units) == 24 &&
                         offsetof(NuqCtlDef, attrs) == 32 && offsetof(NuqCtlDef, font) == 36 &&
                         offsetof(NuqCtlDef, margin) == 40 && offsetof(NuqCtlDef, limit) == 42 &&
                         offsetof(NuqCtlDef, cid) == 44),
                  "control definition layout");
#undef NUQ_STATIC_ASSERT

#endif /* JOLBA458_H */

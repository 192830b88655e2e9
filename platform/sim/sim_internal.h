// Private state of the headless base-library stand-in, shared by its source
// files (memory, strings, errors, windows, drawing, fonts, events, clipboard).
// Everything lives in one process-wide SimState reached through sim(); it is
// created on first use (with the two root windows) and never destroyed, so
// module finalisers that run at exit can still call into the stand-in.
#ifndef NUQS_SIM_INTERNAL_H
#define NUQS_SIM_INTERNAL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nuqs.h"

// Handles of each kind come from their own range so that a handle of one kind
// given where another is expected is never mistaken for a live object.
// Handles are never reused within a process.
enum : uint32_t {
  SIM_GMEM_BASE = 0x01000000u,
  SIM_WIN_BASE = 0x02000000u,
  SIM_FONT_BASE = 0x03000000u,
  SIM_CXO_BASE = 0x04000000u
};

// Largest surface side in pixels; drawing beyond it is dropped (the window's
// rectangles are kept as given).
constexpr int32_t SIM_MAX_SURFACE = 4096;

// Movable blocks: each block is one heap allocation holding an 8-byte header
// (size, lock count) followed by the caller's bytes; a handle is a serial
// number that indexes a two-level table of pointers to those allocations, so
// a block costs 16 bytes of bookkeeping (header and table entry).  Serials
// only ever grow, so handles are never reused; a table page whose serials
// are all handed out and all dead is given back.
struct SimGPage;
struct SimGTable {
  std::vector<SimGPage*> pages;  // page i holds serials [i * size, (i + 1) * size)
  uint32_t next_serial = 1;      // serial 0 is never a handle
  int32_t live = 0;
  int32_t locked = 0;
  uint64_t bytes = 0;  // the live blocks' own sizes
  int32_t page_count = 0;
};

// A FreeType face at one pixel size, with its table of advances and its cache
// of rendered glyphs (sim_fonts.cpp).  Font objects share it through counted
// references: it goes, cache and all, with the last font that names it.
struct SimFace;
void sim_face_retain(SimFace* face);
void sim_face_release(SimFace* face);

// Advances of the characters 0..127 of a face, a table that lives as long as
// the face.
const int32_t* sim_face_ascii(const SimFace* face);

class SimFaceRef {
 public:
  SimFaceRef() = default;
  // Takes over one reference.
  explicit SimFaceRef(SimFace* face) : face_(face), ascii_(sim_face_ascii(face)) {}
  SimFaceRef(const SimFaceRef& o) : face_(o.face_), ascii_(o.ascii_) {
    if (face_ != nullptr) sim_face_retain(face_);
  }
  SimFaceRef& operator=(const SimFaceRef& o) {
    if (o.face_ != nullptr) sim_face_retain(o.face_);
    if (face_ != nullptr) sim_face_release(face_);
    face_ = o.face_;
    ascii_ = o.ascii_;
    return *this;
  }
  ~SimFaceRef() {
    if (face_ != nullptr) sim_face_release(face_);
  }
  SimFace* get() const { return face_; }
  const int32_t* ascii() const { return ascii_; }  // 0 without a face
  explicit operator bool() const { return face_ != nullptr; }

 private:
  SimFace* face_ = nullptr;
  const int32_t* ascii_ = nullptr;
};

// A font: synthetic metrics with an optional per-character advance table, or
// a FreeType face whose metrics were taken from the face.
struct SimFont {
  int16_t advance = 7;
  int16_t leading = 1;
  int16_t ascent = 11;
  int16_t descent = 3;
  std::vector<int16_t> widths;  // empty, or 65536 entries with -1 for "not set"
  SimFaceRef face;              // none for a synthetic font
  bool fallback = true;         // a face's missing characters come from fallback faces
  uint32_t win = 0;             // the window the font is bound to
};

struct SimCxo {
  uint32_t win;
  NuqCxoHook hook;
  uint32_t mask;
  std::string name;
  bool has_name;
  void* data;
  bool dying;  // its destroy event is being delivered; no longer in any chain
};

struct SimWin {
  NuqWinRecord rec;
  NuqWinHandler handler;
  std::vector<uint32_t> children;  // in creation order
  std::vector<uint32_t> cxos;      // in attach order: the most recent is last
  bool visible;
  bool enabled;
  bool dying;  // being destroyed: no second destroy, freed at the end of it
  // Surface of the client size (clamped to SIM_MAX_SURFACE), allocated on
  // first use; white until drawn.
  std::vector<uint32_t> pixels;
  int32_t surf_w, surf_h;
  bool surf_ready;
  NuqDrawTools tools;
  uint32_t font;  // the current drawing font, a handle owned by the window
  bool has_clip;
  NuqRect clip;
  NuqPoint caret;
  bool caret_visible;
  // Extent of the caret bar above and below its point (the baseline), from
  // the font the window drew with when the caret was placed.
  int16_t caret_above, caret_below;
  std::vector<NuqRect> update;  // pending update region, as a list of rects
  // While a paint pass runs, drawing reaches only the region that was pending
  // when it started, as on a real window system.
  bool painting;
  std::vector<NuqRect> paint_region;
  std::map<int16_t, int> menu;
  std::vector<NuqsDrawOp> log;
};

struct SimStaticBlock {
  NuqStaticDesc* desc;
};

struct SimState {
  // Movable memory.
  SimGTable gmem;
  int32_t fail_countdown = 0;        // 0 never; else the allocation that makes it reach 0 fails
  int32_t glyph_fail_countdown = 0;  // the same for the glyph cache's own allocations
  bool fail_fired = false;           // the armed allocation failed (reset by arming)
  bool glyph_fail_fired = false;

  std::vector<NuqStaticDesc*> statics;  // in order of creation
  bool atexit_registered = false;

  std::vector<NuqsError> errors;
  NuqErrFrame* frame_top = nullptr;

  std::map<int32_t, intptr_t> attrs;

  std::map<uint32_t, SimWin*> wins;
  // The last window and font looked up, so that a run of calls on one window
  // (measuring, drawing) finds it without a search; cleared when it goes.
  uint32_t last_win = 0;
  SimWin* last_win_ptr = nullptr;
  uint32_t last_font = 0;
  SimFont* last_font_ptr = nullptr;
  uint64_t measured_chars = 0;  // characters nuqk_dwin_get_text_width has summed
  uint32_t next_win = SIM_WIN_BASE + 1;
  uint32_t root1 = 0, root2 = 0;
  uint32_t focus = 0;
  uint32_t trapped = 0;

  std::map<uint32_t, SimFont*> fonts;
  uint32_t next_font = SIM_FONT_BASE + 1;
  std::map<int32_t, SimFont> res_fonts;  // private copies, not counted as live fonts

  std::map<uint32_t, SimCxo*> cxos;
  uint32_t next_cxo = SIM_CXO_BASE + 1;

  // Clipboard.
  int32_t cb_open = 0;  // 0 closed, 1 open to read, 2 open to write
  std::string cb_text;
  bool cb_has_text = false;
  char* cb_buffer = nullptr;
  int32_t cb_buffer_size = 0;
  std::string cb_read_copy;  // what nuqk_cb_get_data handed out, valid until close
};

// The state, made with the two root windows on first use.
extern SimState* sim_state_ptr;
SimState& sim_start();
inline SimState& sim() {
  return sim_state_ptr != nullptr ? *sim_state_ptr : sim_start();
}

// Counts one allocation for fault injection: false when this one must fail.
bool sim_alloc_ok();
// The same for the glyph cache and advance tables of FreeType faces, which
// have their own switch (nuqs_fail_glyph_cache): their failures change
// nothing a caller sees, so they must not take the place of the allocation
// a sweep of the module's allocations means to fail.
bool sim_glyph_alloc_ok();

SimWin* sim_win_find(uint32_t win);  // sim_win without the last-looked-up shortcut
SimFont* sim_font_find(uint32_t font);
// The live window (dying ones included), or 0.
inline SimWin* sim_win(uint32_t win) {
  SimState& s = sim();
  return win != 0 && win == s.last_win ? s.last_win_ptr : sim_win_find(win);
}
inline SimFont* sim_font(uint32_t font) {
  SimState& s = sim();
  return font != 0 && font == s.last_font ? s.last_font_ptr : sim_font_find(font);
}
// A new font handle holding a copy of `src`; does not count as an allocation.
uint32_t sim_font_new(const SimFont& src);
void sim_font_free(uint32_t font);
// The font a window draws and measures with (a built-in default when the
// window's own font object was destroyed behind its back).
const SimFont& sim_win_font(const SimWin* w);

// Character helpers (UTF-8 with the one-byte rule for invalid sequences).
// Length of the character at s: 0 at the NUL, else 1..4.
int32_t sim_char_len(const char* s);
// Length of the character at s when only `avail` bytes may be read (a valid
// sequence cut by the limit counts as one byte); 0 at the NUL or avail <= 0.
int32_t sim_char_len_n(const char* s, int32_t avail);
// Code point of the character at s (1..4 bytes) or -1 for an invalid byte; *len its length.
int32_t sim_decode(const char* s, int32_t* len);

// Drawing helpers used by the font renderer.
void sim_ensure_surface(SimWin* w);
// Clip in force intersected with the surface, as half-open bounds.
// 1 when a pixel may be drawn: always outside a paint pass, inside the
// region being painted during one.
bool sim_paint_allows(const SimWin* w, int32_t v, int32_t h);
void sim_draw_bounds(const SimWin* w, int32_t* top, int32_t* left, int32_t* bottom, int32_t* right);
// FreeType fonts (sim_faces.cpp).  Width of up to n characters of s (n < 0:
// to the NUL) as one run, shaped where it needs it, with *count the
// characters walked.
int32_t sim_ft_text_width(const SimFont& font, const char* s, int32_t n, int32_t* count);
// Draws the run as sim_ft_text_width measures it, from pen (x, baseline y);
// *count and *bytes get what it walked.
void sim_ft_draw_text(SimWin* w, const SimFont& font, int32_t x, int32_t y, const char* s,
                      int32_t n, int32_t* count, int32_t* bytes);
// Advance of one character measured alone, in the face that draws it.
int32_t sim_ft_char_advance(const SimFont& font, int32_t cp);
// Fills (top, left, bottom, right), cut to the clip and the surface and,
// during a paint pass, to the region being painted.  bounds: those of
// sim_draw_bounds (top, left, bottom, right) when the caller has them, else 0.
void sim_fill_clipped(SimWin* w, int64_t top, int64_t left, int64_t bottom, int64_t right,
                      uint32_t color, const int32_t* bounds = nullptr);
// Advance of one character of a font (FreeType or synthetic).
int32_t sim_char_advance(const SimFont& font, int32_t cp);

void sim_destroy_window_fonts(SimWin* w);
// Adds a rectangle to the window's update region as the window system does
// when it exposes part of a window (not logged as a call of the window's
// client).
void sim_expose(SimWin* w, const NuqRect& r);

#endif  // NUQS_SIM_INTERNAL_H

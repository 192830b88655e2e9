// The exported interface.
//
// Every export gets the module state, turns the host's handle into an
// edit-object id (the id itself in virtual-object mode, the edit window's
// object in native-window mode) and calls the object-layer routine named
// after it.  The native-window paths that do more than resolve the handle
// live here too.  The mode is fixed by the virtual-mode attribute at the first call.
#include "vtx.h"

#include <cstring>

#include "jolte458.h"
#include "vtx_handle.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"
#include "vtxv.h"

// The one test that the native-window paths share: 0, a handle without a record and a window
// without NUQ_WIN_EDIT all give null, so a caller needs a single null check before it touches the
// window.
static NuqWinRecord* edit_window_record(uint32_t win) {
  NuqWinRecord* w = win != 0 ? nuqk_vobj_get_record(win) : nullptr;
  return w != nullptr && (w->flags & NUQ_WIN_EDIT) != 0 ? w : nullptr;
}

// ---- Text -------------------------------------------------------------------------

uint16_t nuqv_tx_add_par(uint32_t tx, uint16_t par, const char* text) {
  // When this is called from inside an edit of the same object, such as from its scroll callback,
  // the text is copied and queued. A paragraph count read straight afterwards does not yet include
  // the new paragraph.
  return vtxo_add_par(vtx_resolve(tx), par, text);
}

uint16_t nuqv_tx_append(uint32_t tx, uint16_t par, const char* text) {
  return vtxo_append(vtx_resolve(tx), par, text);
}

uint16_t nuqv_tx_set_par(uint32_t tx, uint16_t par, const char* text) {
  // As with the other paragraph edits, the object layer clears the undo history on the way, so a
  // user cannot undo back past this call.
  return vtxo_set_par(vtx_resolve(tx), par, text);
}

uint16_t nuqv_tx_rem_par(uint32_t tx, uint16_t par) {
  return vtxo_rem_par(vtx_resolve(tx), par);
}

uint16_t nuqv_tx_clear(uint32_t tx) {
  return vtxo_clear(vtx_resolve(tx));
}

const char* nuqv_tx_get_line(uint32_t tx, uint16_t par, int32_t op, uint16_t line, int32_t* len) {
  return vtxo_get_line(vtx_resolve(tx), par, op, line, len);
}

uint16_t nuqv_tx_get_num_chars(uint32_t tx, uint16_t par, uint16_t line) {
  return vtxo_get_num_chars(vtx_resolve(tx), par, line);
}

uint16_t nuqv_tx_get_num_lines(uint32_t tx) {
  return vtxo_get_num_lines(vtx_resolve(tx));
}

uint16_t nuqv_tx_get_num_par_lines(uint32_t tx, uint16_t par) {
  return vtxo_get_num_par_lines(vtx_resolve(tx), par);
}

uint16_t nuqv_tx_get_num_pars(uint32_t tx) {
  return vtxo_get_num_pars(vtx_resolve(tx));
}

// ---- Selection and scrolling ---------------------------------------------------

void nuqv_tx_set_sel(uint32_t tx, uint16_t p1, uint16_t l1, uint16_t c1, uint16_t p2, uint16_t l2,
                     uint16_t c2) {
  // Positions outside the text are pulled in. In a text of 3 paragraphs, p2 = 9 becomes paragraph
  // 2 with line and column 0xFFFF, which are then cut to its last line and that line's length. An
  // empty text leaves the selection as it was.
  vtxo_set_sel(vtx_resolve(tx), p1, l1, c1, p2, l2, c2);
}

void nuqv_tx_get_sel(uint32_t tx, uint16_t* p1, uint16_t* l1, uint16_t* c1, uint16_t* p2,
                     uint16_t* l2, uint16_t* c2) {
  vtxo_get_sel(vtx_resolve(tx), p1, l1, c1, p2, l2, c2);
}

void nuqv_tx_get_origin(uint32_t tx, uint16_t* par, uint16_t* line, uint16_t* top, uint16_t* h) {
  vtxo_get_origin(vtx_resolve(tx), par, line, top, h);
}

void nuqv_tx_scroll_hor(uint32_t tx, int32_t dx) {
  vtxo_scroll_hor(vtx_resolve(tx), dx);
}

void nuqv_tx_scroll_vert(uint32_t tx, int32_t lines) {
  // The object layer multiplies by the line height in 64 bits before clamping, so 3 lines of
  // height 12 scroll by 36 and a huge count cannot overflow.
  vtxo_scroll_vert(vtx_resolve(tx), lines);
}

void nuqv_tx_set_scroll_callback(uint32_t tx, nuqv_tx_scroll_callback callback) {
  // Unlike the layout settings, the callback is stored at once, even from inside an edit of the
  // object.
  vtxo_set_scroll_callback(vtx_resolve(tx), callback);
}

uint16_t nuqv_tx_is_scroll_update(void) {
  if (vtx_native_mode()) return 0;
  return vtxo_is_scroll_update();
}

void nuqv_tx_suspend(uint32_t tx) {
  vtxo_suspend(vtx_resolve(tx));
}

void nuqv_tx_resume(uint32_t tx) {
  vtxo_resume(vtx_resolve(tx));
}

// ---- Settings ----------------------------------------------------------------------

uint32_t nuqv_tx_get_attr(uint32_t tx) {
  uint32_t attrs = vtxo_get_attr(vtx_resolve(tx));
  // In native-window mode the enabled and visible states are also held by the window, so its flags
  // are added to the stored attributes. Bits are only ever added here, never taken away.
  if (vtx_native_mode() && edit_window_record(tx) != nullptr) {
    uint32_t flags = nuqk_vobj_get_flags(tx);
    if ((flags & 0x20) != 0) attrs |= TXA_DISABLED;
    if ((flags & 0x10) != 0) attrs |= TXA_INVISIBLE;
  }
  return attrs;
}

void nuqv_tx_set_attr(uint32_t tx, uint16_t attrs) {
  vtxo_set_attr(vtx_resolve(tx), attrs);
  if (!vtx_native_mode() || edit_window_record(tx) == nullptr) return;
  // The window is brought into line with the two state attributes. Each call below is made only
  // when the requested state differs from the current one: asking for TXA_DISABLED on a window
  // that already has 0x20 set does nothing.
  uint32_t flags = nuqk_vobj_get_flags(tx);
  bool disabled = (flags & 0x20) != 0;
  bool invisible = (flags & 0x10) != 0;
  if ((attrs & TXA_DISABLED) != 0 && !disabled) nuqk_vobj_set_enabled(tx, 0);
  if ((attrs & TXA_DISABLED) == 0 && disabled) nuqk_vobj_set_enabled(tx, 1);
  if ((attrs & TXA_INVISIBLE) != 0 && !invisible) nuqk_vobj_set_visible(tx, 0);
  if ((attrs & TXA_INVISIBLE) == 0 && invisible) nuqk_vobj_set_visible(tx, 1);
}

uint32_t nuqv_tx_get_font(uint32_t tx) {
  if (!vtx_native_mode()) return vtxo_get_font(static_cast<int32_t>(tx));
  NuqWinRecord* w = edit_window_record(tx);
  if (w == nullptr || w->font == 0) return 0;
  // The caller receives a font of its own, created anew on each call and not kept here, so the
  // caller has to destroy it. A result of 0 can mean no edit window, a window with no font set, or
  // a failed creation.
  uint32_t font = nuqv_font_create();
  if (font == 0) return 0;
  nuqv_font_copy(font, w->font, NUQ_FONT_ALL);
  return font;
}

void nuqv_tx_set_font(uint32_t tx, uint32_t font) {
  if (!vtx_native_mode()) {
    vtxo_set_font(static_cast<int32_t>(tx), font);
    return;
  }
  vtxn_set_font(tx, font);
}

void nuqv_tx_win_set_font(uint32_t win, uint32_t font) {
  // There is no mode test here: the handle goes to the window layer as it is, in either mode.
  vtxn_win_set_font(win, font);
}

void nuqv_tx_set_colors(uint32_t tx, uint32_t text, uint32_t frame, uint32_t back) {
  if (!vtx_native_mode()) {
    vtxo_set_colors(static_cast<int32_t>(tx), text, frame, back);
    return;
  }
  // The set is passed on without a count: three pairs are filled and the fourth stays zeroed
  // behind them. The block lives only until the reset returns.
  NuqColorPair* set = static_cast<NuqColorPair*>(nuqv_mem_zalloc(4 * sizeof(NuqColorPair)));
  if (set == nullptr) return;
  set[0] = {TXC_TEXT, text};
  set[1] = {TXC_BACK, back};
  set[2] = {TXC_FRAME, frame};
  nuqv_tx_reset_colors(tx, set, 0);
  nuqv_mem_free(set);
}

void nuqv_tx_reset_colors(uint32_t win, const NuqColorPair* set, int32_t value) {
  NuqWinRecord* w = win != 0 ? nuqk_vobj_get_record(win) : nullptr;
  // This accepts more than edit_window_record does: a window of kind NUQ_KIND_EDIT passes even
  // without the edit flag. Anything else, including 0, is treated as a host window, and then `set`
  // and `value` go unused.
  if (w != nullptr && ((w->flags & NUQ_WIN_EDIT) != 0 || w->kind == NUQ_KIND_EDIT)) {
    // The set has to be applied to the window first, because the reset that follows is given only
    // the window handle.
    nuqv_color_modify_set(win, set, value);
    vtxn_reset_colors_by_window(win);
  } else {
    vtxn_reset_colors_by_host(win);
  }
}

NuqColorPair* nuqv_tx_get_native_colors(void) {
  // The caller owns the returned block, which comes from nuqv_mem_zalloc and so is released with
  // nuqv_mem_free. It has the same layout that nuqv_tx_set_colors builds.
  NuqColorPair* set = static_cast<NuqColorPair*>(nuqv_mem_zalloc(4 * sizeof(NuqColorPair)));
  if (set == nullptr) return nullptr;
  set[0] = {TXC_TEXT, TX_BLACK};
  set[1] = {TXC_BACK, TX_WHITE};
  set[2] = {TXC_FRAME, TX_BLACK};
  return set;
}

int32_t nuqv_tx_get_limit(uint32_t tx) {
  return vtxo_get_limit(vtx_resolve(tx));
}

void nuqv_tx_set_limit(uint32_t tx, uint16_t limit) {
  vtxo_set_limit(vtx_resolve(tx), limit);
}

int32_t nuqv_tx_get_margin(uint32_t tx) {
  return vtxo_get_margin(vtx_resolve(tx));
}

void nuqv_tx_set_margin(uint32_t tx, int32_t margin) {
  // A negative margin is stored as 0, and the text is laid out again even if the margin has not
  // changed.
  vtxo_set_margin(vtx_resolve(tx), margin);
}

uint16_t nuqv_tx_get_tabstop(uint32_t tx) {
  return vtxo_get_tabstop(vtx_resolve(tx));
}

void nuqv_tx_set_tabstop(uint32_t tx, uint16_t tabstop) {
  vtxo_set_tabstop(vtx_resolve(tx), tabstop);
}

int32_t nuqv_tx_get_data(uint32_t tx) {
  if (!vtx_native_mode()) return vtxo_get_data(static_cast<int32_t>(tx));
  NuqWinRecord* w = edit_window_record(tx);
  // The value lives in the window record here, not in the edit record, so reader and writer must
  // use the same place. A host that stores -1 itself cannot tell it from an invalid handle.
  return w != nullptr ? w->app_data : -1;
}

void nuqv_tx_set_data(uint32_t tx, int32_t data) {
  if (!vtx_native_mode()) {
    vtxo_set_data(static_cast<int32_t>(tx), data);
    return;
  }
  NuqWinRecord* w = edit_window_record(tx);
  if (w != nullptr) w->app_data = data;
}

int32_t nuqv_tx_get_cid(uint32_t tx) {
  return vtxo_get_cid(vtx_resolve(tx));
}

void nuqv_tx_reset(uint32_t tx) {
  // This lays the text out again; it does not empty the object, which is what nuqv_tx_clear is
  // for.
  vtxo_reset(vtx_resolve(tx));
}

// ---- Geometry ----------------------------------------------------------------------

void nuqv_tx_move(uint32_t tx, const NuqRect* rect) {
  if (!vtx_native_mode()) {
    vtxo_move(static_cast<int32_t>(tx), rect);
    return;
  }
  int32_t id = vtxn_tx_of(tx);
  if (id == 0 || rect == nullptr) {
    vtxo_move(id, rect);  // reports the invalid handle as the object layer does
    return;
  }
  NuqRect old{}, now{};
  // The client rectangle is read on both sides of the move. Reading both after it would make them
  // equal, and no strip would be invalidated.
  nuqk_vobj_get_client_rect(tx, &old);
  nuqk_vobj_move(tx, rect);
  nuqk_vobj_get_client_rect(tx, &now);
  if ((vtxo_get_attr(id) & TXA_FRAME) != 0) {
    // Invalidate the strips that hold the frame line along the edges that moved.
    int16_t lh = static_cast<int16_t>(vtxc_get_line_height(id));
    // The right strip widens `old` itself to the new right edge, so that a
    // bottom strip built from it below reaches the new corner too.
    if (now.right > old.right) {
      // With the right edge going from 100 to 140, the strip runs from 96 to 140, covering the old
      // frame line and the newly exposed area.
      old.left = static_cast<int16_t>(old.right - 4);
      old.right = now.right;
      nuqk_dwin_invalidate_rect(tx, &old);
    } else if (now.right < old.right) {
      NuqRect r = now;
      r.left = static_cast<int16_t>(now.right - 4);
      nuqk_dwin_invalidate_rect(tx, &r);
    }
    if (now.bottom > old.bottom) {
      NuqRect r = old;
      r.left = 0;
      // With an old bottom of 200, a line height of 12 and a new bottom of 230, the strip runs
      // from 184 to 230.
      r.top = static_cast<int16_t>(old.bottom - 4 - lh);
      r.bottom = now.bottom;
      nuqk_dwin_invalidate_rect(tx, &r);
    } else if (now.bottom < old.bottom) {
      NuqRect r = now;
      r.left = 0;
      r.top = static_cast<int16_t>(now.bottom - 4 - lh);
      nuqk_dwin_invalidate_rect(tx, &r);
    }
  }
  // The object's coordinates are relative to its own edit window, whose place in the parent
  // nuqk_vobj_move has already set, so the object itself starts at (0, 0).
  now.top = 0;
  now.left = 0;
  vtxo_move(id, &now);
}

NuqRect* nuqv_tx_get_rect(uint32_t tx, NuqRect* rect) {
  if (!vtx_native_mode()) return vtxo_get_rect(static_cast<int32_t>(tx), rect);
  if (edit_window_record(tx) == nullptr || rect == nullptr) return nullptr;
  return nuqk_vobj_get_outer_rect(tx, rect);
}

NuqRect* nuqv_tx_get_view(uint32_t tx, NuqRect* rect) {
  if (!vtx_native_mode()) return vtxo_get_view(static_cast<int32_t>(tx), rect);
  if (vtxo_get_view(vtxn_tx_of(tx), rect) == nullptr) return nullptr;
  NuqWinRecord* w = nuqk_vobj_get_record(tx);
  // The view comes back relative to the edit window and is shifted into the parent's coordinates.
  // If the window lies 20 down and 10 across in its parent, a view at top 2, left 3 becomes top
  // 22, left 13.
  NuqPoint origin = nuq_point(0, 0);
  nuqk_vobj_translate_points(tx, w != nullptr ? w->parent : 0, &origin, 1);
  nuqv_rect_offset(rect, nuq_point_h(origin), nuq_point_v(origin));
  return rect;
}

uint32_t nuqv_tx_get_win(uint32_t tx) {
  if (!vtx_native_mode()) return vtxo_get_win(static_cast<int32_t>(tx));
  NuqWinRecord* w = edit_window_record(tx);
  // The host knows the object by its edit window, so the window that contains it is the parent.
  return w != nullptr ? w->parent : 0;
}

// ---- Objects, activation and events ----------------------------------------------

uint16_t nuqv_tx_is_valid(uint32_t tx) {
  if (tx == 0) return 0;
  if (!vtx_native_mode()) return vtxo_is_valid(static_cast<int32_t>(tx));
  return edit_window_record(tx) != nullptr ? 1 : 0;
}

uint32_t nuqv_tx_get_active(void) {
  if (!vtx_native_mode()) return static_cast<uint32_t>(vtxo_get_active());
  uint32_t focus = nuqk_scr_get_focus_vobj();
  // A focus on some other kind of window, or no focus at all, gives 0.
  return edit_window_record(focus) != nullptr ? focus : 0;
}

void nuqv_tx_set_active(uint32_t tx) {
  if (!vtx_native_mode()) {
    vtxo_set_active(static_cast<int32_t>(tx));
    return;
  }
  // Only an edit window takes the focus through this export.
  if (edit_window_record(tx) != nullptr) nuqk_scr_set_focus_vobj(tx);
}

// In native-window mode the walk gives edit windows, in creation order, and
// `win` selects those of one parent: handles a native host can use with the
// other exports.
uint32_t nuqv_tx_get_next_tx(uint32_t tx, uint32_t win) {
  if (vtx_native_mode()) return vtxn_get_next_tx(tx, win);
  return static_cast<uint32_t>(vtxo_get_next_tx(static_cast<int32_t>(tx), win));
}

uint32_t nuqv_tx_get_tx(uint32_t win, int32_t cid) {
  if (!vtx_native_mode()) return static_cast<uint32_t>(vtxo_get_tx(win, cid));
  return vtxn_find_tx(win, cid);
}

uint16_t nuqv_tx_process_event(uint32_t win, void* event) {
  if (vtx_native_mode()) return 0;
  return vtxo_process_event(win, event);
}

// ---- Creation and destruction --------------------------------------------------

uint32_t nuqv_tx_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                        int32_t margin, uint16_t limit) {
  if (!vtx_native_mode())
    return static_cast<uint32_t>(vtxo_create(win, rect, attrs, font, margin, limit));
  // The two trailing zeros are the control id and the data value, which this export has no
  // parameters for; nuqv_tx_create_def supplies them.
  return vtxn_create(win, rect, attrs, font, margin, limit, 0, 0);
}

uint32_t nuqv_tx_create_def(const NuqCtlDef* def, uint32_t win, int32_t data) {
  if (!vtx_native_mode()) return static_cast<uint32_t>(vtxo_create_def(def, win, data));
  // The text goes in through the export rather than vtxo_add_par, because vtxn_create returns a
  // window handle that must still be resolved to an object id.
  static const TXDefMaker kNative = {vtxn_create, nuqv_tx_add_par};
  return vtxo_create_from_def(def, win, data, kNative);
}

uint16_t nuqv_tx_destroy(uint32_t tx) {
  if (!vtx_native_mode()) return vtxo_destroy(static_cast<int32_t>(tx));
  return vtxn_destroy(tx);
}

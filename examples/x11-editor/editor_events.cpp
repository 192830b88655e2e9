// x11-editor: X events - keys, buttons and the rest turned into the
// library's events and the editor's commands, and the loop that waits for
// them, blinks the caret and brings the screen up to date.
#include "editor_int.h"
#include "x11_access.h"

/* ---- Into the library --------------------------------------------------------- */

void send_pointer(App& app, int32_t type, int x, int y, unsigned state) {
  NuqPointerEvent e{type, clamp16(y - kMenuHeight), clamp16(x),
                    static_cast<uint16_t>((state & ShiftMask) ? 1 : 0), 0};
  nuqv_tx_process_event(app.win, &e);
}

static void send_char(App& app, uint16_t code, uint16_t shift, uint16_t virtual_key) {
  NuqCharEvent e{NUQ_EV_CHAR, code, shift, 0, virtual_key};
  nuqv_tx_process_event(app.win, &e);
}

uint32_t active_object(const App& app) {
  uint32_t tx = nuqv_tx_get_active();
  return tx != 0 ? tx : app.area;
}

// Keys and clicks reach only a window that has the keyboard focus; the
// stand-in's focus follows so that commands find their object.
void take_focus(App& app) {
  if (nuqk_scr_get_focus_vobj() != app.win) nuqk_scr_set_focus_vobj(app.win);
}

/* ---- Keys --------------------------------------------------------------------- */

void run_command(App& app, Command c) {
  const uint32_t tx = active_object(app);
  switch (c) {
    case Command::kNone:
      break;
    case Command::kSelectAll:
      nuqv_tx_set_sel(tx, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
      break;
    case Command::kUndo:
      if ((undo_state(tx) & kCanUndo) != 0) nuqv_tx_undo(tx);
      app.edited = app.history_moved = true;
      break;
    case Command::kRedo:
      if ((undo_state(tx) & kCanRedo) != 0) nuqv_tx_redo(tx);
      app.edited = app.history_moved = true;
      break;
    case Command::kSave: {
      std::string error;
      app.close_after_save = false;
      if (app.path.empty())
        set_message(app, "no file: start x11-editor FILE to edit one");
      else if (!app_save(app, &error) && !error.empty())
        set_message(app, error);
      break;
    }
    case Command::kClose:
      app_request_close(app);
      break;
    case Command::kSaveAs:
      start_field(app, FieldUse::kSaveAs, app.path);
      break;
    case Command::kFind:
      start_field(app, FieldUse::kFind, app.find_text);
      break;
    case Command::kGoto:
      start_field(app, FieldUse::kGoto, "");
      break;
    case Command::kFindNext:
    case Command::kFindPrev:
      if (app.find_text.empty())
        start_field(app, FieldUse::kFind, "");
      else
        app_find(app, app.find_text, c == Command::kFindPrev);
      break;
    case Command::kCancel:
      if (app.field_use != FieldUse::kNone) end_field(app);
      break;
    case Command::kMatchCase:
      app.match_case = !app.match_case;
      set_message(app, app.match_case ? "Find matches case" : "Find ignores case");
      break;
  }
  app.menu_dirty = true;
}

// Keys while a question is up answer it: Enter the first button, Escape or
// C cancels, and each answer's initial letter.
static void prompt_key(App& app, KeySym sym) {
  Answer a;
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
      a = app.prompt_answer[0];
      break;
    case XK_Escape:
    case XK_c:
    case XK_C:
      a = Answer::kCancel;
      break;
    case XK_s:
    case XK_S:
      a = Answer::kSave;
      break;
    case XK_d:
    case XK_D:
      a = Answer::kDiscard;
      break;
    case XK_o:
    case XK_O:
      a = Answer::kOverwrite;
      break;
    case XK_r:
    case XK_R:
      a = Answer::kReload;
      break;
    case XK_w:
    case XK_W:
      a = Answer::kInPlace;
      break;
    default:
      return;
  }
  for (int i = 0; i < app.prompt_buttons; ++i)
    if (app.prompt_answer[i] == a) app_answer(app, a);
}

// The key's symbol and the text it types (through the input method where
// there is one); false when the input method took the key.
static bool look_up_key(App& app, XKeyEvent& ke, std::string* buf, KeySym* sym) {
  *sym = NoSymbol;
  if (app.ic != nullptr) {
    const int status = x11_input_lookup(app.ic, &ke, buf, sym);
    if (status == XLookupNone) return false;
    if (status == XLookupChars) *sym = NoSymbol;
  } else {
    // XLookupString gives Latin-1; the key symbol names the character.
    char latin1[8];
    XLookupString(&ke, latin1, sizeof latin1, sym, nullptr);
    *buf = x11_keysym_utf8(*sym);
  }
  return true;
}

// Text typed or committed into tx, refused whole when it would make the
// area's line too long.
static void type_text(App& app, uint32_t tx, const std::string& buf) {
  // One character up to U+FFFF goes as a key event, as it always has;
  // longer commits and characters beyond 16 bits go in whole.
  const std::string text = x11_commit_text(buf.data(), buf.size());
  uint16_t code = 0;
  const bool one_key = x11_single_key(text, &code);
  if (tx == app.area && !text.empty()) {
    // The line limit counts the text's bytes, whichever way it goes in.
    const std::string why = check_insert(app, {text});
    if (!why.empty()) {
      refuse(app, why);
      return;
    }
  }
  if (one_key)
    send_char(app, code, 0, 0);
  else if (!text.empty())
    nuqv_tx_insert_text(tx, text.data(), static_cast<uint32_t>(text.size()));
  app.edited |= !text.empty();
}

// A key the library takes as a character event (Return, Backspace, Delete,
// Tab, caret keys, the keypad): the area's limits are checked first.
static void char_key(App& app, uint32_t tx, const KeyAction& a) {
  if (tx == app.field && app.field_use != FieldUse::kNone && a.virtual_key == 0 && a.code == 13) {
    field_enter(app);
    return;
  }
  if (tx == app.area) {
    std::string why;
    if (a.virtual_key == 0 && a.code == 13)
      why = check_insert(app, {"", ""});
    else if (a.virtual_key == 0 && a.code == 8)
      why = check_join(app, false);
    else if (a.virtual_key != 0 && a.code == kDeleteKey)
      why = check_join(app, true);
    else if ((a.virtual_key == 0 && a.code == 9) || (a.virtual_key != 0 && a.code > kLastCaretKey))
      why = check_insert(app, {" "});  // a tab or a keypad character: one byte
    if (!why.empty()) {
      refuse(app, why);
      return;
    }
  }
  send_char(app, a.code, a.shift, a.virtual_key);
  // Caret movement (virtual keys up to word right) changes no text.
  app.edited |= a.virtual_key == 0 || a.code > kLastCaretKey;
}

static void on_key(App& app, XKeyEvent& ke) {
  take_focus(app);
  if (!app.message.empty()) set_message(app, "");
  std::string buf;
  KeySym sym = NoSymbol;
  if (!look_up_key(app, ke, &buf, &sym)) return;
  if (app.prompting) {
    prompt_key(app, sym);
    return;
  }
  uint32_t tx = active_object(app);
  KeyAction a = x11_translate_key(sym, ke.state, app_has_selection(tx));
  if (sym == NoSymbol && !buf.empty()) a.kind = KeyKind::kText;
  switch (a.kind) {
    case KeyKind::kNone:
      break;
    case KeyKind::kText:
      type_text(app, tx, buf);
      break;
    case KeyKind::kChar:
      char_key(app, tx, a);
      break;
    case KeyKind::kMenu:
      send_menu(app, a.tag);
      break;
    case KeyKind::kNextObject:
      nuqv_tx_set_active(tx == app.area ? app.field : app.area);
      app.menu_dirty = true;
      break;
    case KeyKind::kCommand:
      run_command(app, a.command);
      break;
  }
}

/* ---- Pointer ------------------------------------------------------------------ */

// A click in the bar: a question's button, or an enabled command.
static void press_bar(App& app, const XButtonEvent& be) {
  if (app.prompting) {
    for (int i = 0; i < app.prompt_buttons; ++i)
      if (be.x >= app.prompt_x[i][0] && be.x < app.prompt_x[i][1])
        app_answer(app, app.prompt_answer[i]);
  } else {
    for (int i = 0; i < kMenuItems; ++i) {
      const MenuItem& m = app.menu[i];
      if (be.x >= m.x0 && be.x < m.x1 && app.menu_shown[i] == 1) send_menu(app, m.tag);
    }
  }
}

// A left click in the text: quick presses at one place count up (single,
// double, triple, then single again); a single or double click starts a
// drag.
static void click_text(App& app, const XButtonEvent& be) {
  const bool quick = app.clicks > 0 && be.time - app.last_press <= kDoubleMs &&
                     std::abs(be.x - app.last_px) <= kDoubleDist &&
                     std::abs(be.y - app.last_py) <= kDoubleDist;
  app.clicks = quick ? app.clicks % 3 + 1 : 1;
  app.last_press = be.time;
  app.last_px = be.x;
  app.last_py = be.y;
  if (app.clicks == 3) {
    // A triple click selects the clicked paragraph; the library's own
    // clicks know only characters and words.
    send_pointer(app, NUQ_EV_PRESS, be.x, be.y, 0);
    send_pointer(app, NUQ_EV_RELEASE, be.x, be.y, 0);
    const uint32_t tx = active_object(app);
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
    nuqv_tx_set_sel(tx, p2, 0, 0, p2, 0xFFFF, 0xFFFF);
    app.menu_dirty = true;
    return;
  }
  send_pointer(app, app.clicks == 2 ? NUQ_EV_DOUBLE : NUQ_EV_PRESS, be.x, be.y, be.state);
  app.dragging = true;
  app.drag_x = be.x;
  app.drag_y = be.y;
  app.menu_dirty = true;
}

static void on_button(App& app, XButtonEvent& be) {
  if (be.button == Button4 || be.button == Button5) {
    nuqv_tx_scroll_vert(active_object(app), be.button == Button4 ? kWheelLines : -kWheelLines);
    return;
  }
  if (be.button == 6 || be.button == 7) {
    nuqv_tx_scroll_hor(active_object(app), be.button == 6 ? 3 * app.ascent : -3 * app.ascent);
    return;
  }
  if (be.button != Button1 && be.button != Button2) return;
  if (!app.x_focused) XSetInputFocus(app.dpy, app.xwin, RevertToParent, be.time);
  take_focus(app);
  if (be.y < kMenuHeight) {
    if (be.button != Button1) return;
    press_bar(app, be);
    app.clicks = 0;
    return;
  }
  const int sy = be.y - kMenuHeight;
  if (be.x >= app.bar.left && be.x < app.bar.right && sy >= app.bar.top && sy < app.bar.bottom) {
    if (be.button == Button1) press_scrollbar(app, sy);
    app.clicks = 0;
    return;
  }
  if (be.button == Button2) {
    paste_primary_at(app, be);
    app.clicks = 0;
    return;
  }
  click_text(app, be);
}

/* ---- Dispatch ----------------------------------------------------------------- */

// A key press or a click: the caret shows again, and whatever the library
// refused while handling it goes up in the bar.
template <typename Handle>
static void user_input(App& app, Time time, Handle handle) {
  app.last_time = time;
  restart_blink(app);
  const int reports = nuqs_error_count();
  handle();
  show_library_refusals(app, reports);
  update_dirty(app);
}

static void on_button_release(App& app, const XButtonEvent& be) {
  app.last_time = be.time;
  if (be.button == Button1 && app.thumb_drag) {
    app.thumb_drag = false;
    nuqk_dwin_invalidate_rect(app.win, &app.bar);
  }
  if (be.button == Button1 && app.dragging) {
    send_pointer(app, NUQ_EV_RELEASE, be.x, be.y, be.state);
    app.dragging = false;
    app.menu_dirty = true;
  }
}

static void on_motion(App& app, XEvent& ev) {
  // Only the latest position of a burst of motion matters.
  while (XCheckTypedWindowEvent(app.dpy, app.xwin, MotionNotify, &ev)) {
  }
  app.last_time = ev.xmotion.time;
  if (app.thumb_drag && (ev.xmotion.state & Button1Mask) != 0)
    scroll_to_top_line(app, top_for_thumb(app, ev.xmotion.y - kMenuHeight - app.thumb_grab));
  if (app.dragging && (ev.xmotion.state & Button1Mask) != 0) {
    app.drag_x = ev.xmotion.x;
    app.drag_y = ev.xmotion.y;
    send_pointer(app, NUQ_EV_MOVE, ev.xmotion.x, ev.xmotion.y, ev.xmotion.state);
  }
}

// An exposed part of the window is copied again from the surface at the
// next flush (the bar is redrawn when it is touched).
static void on_expose(App& app, const XExposeEvent& e) {
  if (e.y < kMenuHeight) app.menu_dirty = true;
  NuqRect r{clamp16(e.y - kMenuHeight), clamp16(e.x), clamp16(e.y + e.height - kMenuHeight),
            clamp16(e.x + e.width)};
  if (r.bottom > 0) {
    r.top = std::max<int16_t>(r.top, 0);
    app.expose = app.expose_pending ? unite(app.expose, r) : r;
    app.expose_pending = true;
  }
}

static void on_focus(App& app, const XFocusChangeEvent& fe) {
  // Focus moving because of a grab, or to a window below the pointer,
  // is not the user moving the keyboard focus.
  if (fe.mode == NotifyGrab || fe.mode == NotifyUngrab || fe.detail == NotifyPointer) return;
  app.x_focused = fe.type == FocusIn;
  restart_blink(app);
  if (app.ic != nullptr) (fe.type == FocusIn ? XSetICFocus : XUnsetICFocus)(app.ic);
  // The stand-in sends the library its focus events (type 2).
  nuqk_scr_set_focus_vobj(app.x_focused ? app.win : 0);
  app.menu_dirty = true;
}

static void on_selection_clear(App& app, const XSelectionClearEvent& ce) {
  if (ce.selection == app.a_clipboard) {
    app.owns_clipboard = false;
    app.foreign_clipboard = true;
    app.menu_dirty = true;
  } else if (ce.selection == app.a_primary) {
    app.owns_primary = false;
  }
}

void app_handle(App& app, XEvent& ev) {
  if (XFilterEvent(&ev, None)) return;  // taken by the input method
  switch (ev.type) {
    case KeyPress:
      user_input(app, ev.xkey.time, [&] { on_key(app, ev.xkey); });
      break;
    case ButtonPress:
      user_input(app, ev.xbutton.time, [&] { on_button(app, ev.xbutton); });
      break;
    case ButtonRelease:
      on_button_release(app, ev.xbutton);
      break;
    case MotionNotify:
      on_motion(app, ev);
      break;
    case Expose:
      on_expose(app, ev.xexpose);
      break;
    case ConfigureNotify:
      if (ev.xconfigure.width != app.width || ev.xconfigure.height != app.height) {
        app.width = ev.xconfigure.width;
        app.height = ev.xconfigure.height;
        relayout(app);
      }
      break;
    case MapNotify:
      app.mapped = true;
      break;
    case MappingNotify:
      // The keyboard's symbols changed: key presses are looked up afresh.
      XRefreshKeyboardMapping(&ev.xmapping);
      break;
    case FocusIn:
    case FocusOut:
      on_focus(app, ev.xfocus);
      break;
    case SelectionRequest:
      answer_request(app, ev.xselectionrequest);
      break;
    case SelectionClear:
      on_selection_clear(app, ev.xselectionclear);
      break;
    case ClientMessage:
      if (ev.xclient.message_type == app.a_protocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == app.a_delete)
        app_request_close(app);
      break;
    default:
      break;
  }
}

/* ---- The loop ----------------------------------------------------------------- */

// The input method's spot follows the active object's caret, wherever
// typing, scrolling, a click or the host put it.
static void follow_caret(App& app) {
  NuqRect r{};
  if (nuqv_tx_get_caret_rect(active_object(app), &r) == 0) return;
  x11_input_move_spot(app.input, x11_spot_for_caret(r.left, r.bottom, kMenuHeight, app.descent));
}

// The on-the-spot composition, when the input method's callbacks changed
// it, is shown inline in the active object.  A composition begun over a
// selection first clears the selection, as typing over it would: the library
// shows a composition only at an insertion point, and the commit replaces
// the selection anyway.
static void show_composition(App& app) {
  Composition* c = app.input.composition.get();
  if (c == nullptr || !c->changed) return;
  c->changed = false;
  uint32_t caret = 0;
  const std::string text = x11_composition_utf8(*c, &caret);
  const uint32_t tx = active_object(app);
  if (!text.empty() && app_has_selection(tx)) {
    send_menu(app, NUQV_TX_MENU_CLEAR);
    app.edited = true;
  }
  nuqv_tx_set_preedit(tx, text.data(), static_cast<uint32_t>(text.size()), caret);
}

// After every event: what it left pending is painted (as a window system
// sends a paint event for every pending update) and PRIMARY follows the
// selection.  The surface is then up to date; the window is not yet.
static void settle_event(App& app) {
  show_composition(app);
  refresh_scroll(app);
  nuqk_dwin_update(app.win);
  sync_primary(app);
}

// The changed pixels go to the X window and the input method's spot
// follows the caret.
static void show_frame(App& app) {
  app_flush(app);
  follow_caret(app);
}

static void after_event(App& app) {
  settle_event(app);
  show_frame(app);
}

void app_pump(App& app) {
  XSync(app.dpy, False);
  while (XPending(app.dpy) > 0) {
    XEvent ev;
    XNextEvent(app.dpy, &ev);
    app_handle(app, ev);
    after_event(app);
    if (XPending(app.dpy) == 0) XSync(app.dpy, False);
  }
  after_event(app);
}

void app_serve(App& app) {
  // No round trip: what has arrived is handled, and the window shows the
  // result once, when the queue is empty: keys that arrive together (a key
  // held down, a fast typist, a press with its release) cost one comparison
  // of the surface and one write to the server, not one each.  The socket
  // is read once; what arrives while these are handled wakes the loop's
  // poll again, so no read is tried after each event for nothing.
  int queued = XPending(app.dpy);
  if (queued <= 0) return;
  while (queued > 0) {
    XEvent ev;
    XNextEvent(app.dpy, &ev);
    app_handle(app, ev);
    settle_event(app);
    queued = XEventsQueued(app.dpy, QueuedAlready);
    // A question's buttons and the answers that keys and clicks give are
    // set when the bar is drawn: a bar that changed is shown before the
    // next event is handled, so that a key typed ahead answers the question
    // it follows.
    if (queued > 0 && (app.menu_dirty || menu_changed(app))) show_frame(app);
  }
  show_frame(app);
}

int app_timeout(const App& app) {
  int ms = -1;
  if (blink_active(app)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(app.next_blink - Clock::now());
    ms = static_cast<int>(std::clamp<long>(left.count(), 0, kBlinkMs));
  }
  if (app.dragging) ms = ms < 0 ? kDragStepMs : std::min(ms, kDragStepMs);
  return ms;
}

// Waits for an event or the next timed step (at most `cap` ms; -1: no cap),
// then does what is due: the blink and the scrolling of a drag held outside
// the text.
void wait_step(App& app, int cap) {
  int ms = app_timeout(app);
  if (cap >= 0) ms = ms < 0 ? cap : std::min(ms, cap);
  pollfd pfd{ConnectionNumber(app.dpy), POLLIN, 0};
  bool accessed = false;  // an assistive technology changed the text or selection
  const int ready = access_poll(app, &pfd, ms, &accessed);
  if (accessed) after_event(app);
  if (blink_active(app)) {
    const auto now = Clock::now();
    if (now >= app.next_blink) {
      app.blink_on = !app.blink_on;
      ++app.blinks;
      app.next_blink = now + std::chrono::milliseconds(kBlinkMs);
      app_flush(app);
    }
  } else {
    app.blink_on = true;
  }
  if (ready == 0 && app.dragging) {
    NuqRect view{};
    nuqv_tx_get_view(active_object(app), &view);
    NuqPoint p = nuq_point(clamp16(app.drag_y - kMenuHeight), clamp16(app.drag_x));
    if (nuqv_rect_has_point(&view, p) == 0) {
      send_pointer(app, NUQ_EV_MOVE, app.drag_x, app.drag_y, 0);
      after_event(app);
    }
  }
}

void app_wait(App& app, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    app_pump(app);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || !app.running) break;
    wait_step(app, static_cast<int>(left));
  }
}

// x11-editor: the CLIPBOARD and PRIMARY selections bridged to the stand-in
// clipboard - serving other clients' requests, fetching what they own, and
// the edit menu's commands that move text through them.
#include "editor_int.h"

/* ---- Serving ------------------------------------------------------------------ */

static void claim_clipboard(App& app) {
  int32_t size = 0;
  if (nuqs_clipboard_text(&size) == nullptr) return;
  XSetSelectionOwner(app.dpy, app.a_clipboard, app.xwin, app.last_time);
  app.owns_clipboard = XGetSelectionOwner(app.dpy, app.a_clipboard) == app.xwin;
  app.clipboard_time = app.last_time;
  if (app.owns_clipboard) app.foreign_clipboard = false;
  app.menu_dirty = true;
}

// The stand-in clipboard's text for other programs: paragraphs separated by
// "\n" rather than the library's "\r\n".
static std::string clipboard_for_x() {
  int32_t size = 0;
  const char* text = nuqs_clipboard_text(&size);
  std::string out;
  if (text == nullptr || size <= 0) return out;
  out.reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

static std::string utf8_to_latin1(const std::string& s) {
  std::string out;
  uint16_t wide[1];
  size_t i = 0;
  while (i < s.size()) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xC0) len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    len = std::min(len, s.size() - i);
    if (c == '\n' || c == '\t') {
      out += static_cast<char>(c);
    } else if (x11_utf8_to_wide(s.data() + i, len, wide, 1) == 1) {
      out += wide[0] <= 0xFF ? static_cast<char>(wide[0]) : '?';
    }
    i += len;
  }
  return out;
}

void answer_request(App& app, const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = app.dpy;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.property = None;
  reply.time = r.time;
  // Obsolete clients name no property: the target is used instead.
  const Atom prop = r.property != None ? r.property : r.target;
  // What one request can carry; larger texts would need the incremental
  // protocol and are refused instead.
  const size_t max_bytes =
      std::max<long>(XExtendedMaxRequestSize(app.dpy), XMaxRequestSize(app.dpy)) * 4 - 256;
  const bool clipboard = r.selection == app.a_clipboard && app.owns_clipboard;
  const bool primary = r.selection == app.a_primary && app.owns_primary;
  if (clipboard || primary) {
    if (r.target == app.a_targets) {
      Atom targets[] = {app.a_targets, app.a_timestamp, app.a_utf8, XA_STRING};
      XChangeProperty(app.dpy, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), 4);
      reply.property = prop;
    } else if (r.target == app.a_timestamp) {
      // The time the selection was taken, as the conventions ask owners to give.
      long t = static_cast<long>(clipboard ? app.clipboard_time : app.primary_time);
      XChangeProperty(app.dpy, r.requestor, prop, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&t), 1);
      reply.property = prop;
    } else if (r.target == app.a_utf8 || r.target == XA_STRING) {
      std::string text = clipboard ? clipboard_for_x() : app.primary_text;
      if (r.target == XA_STRING) text = utf8_to_latin1(text);
      if (text.size() <= max_bytes) {
        XChangeProperty(app.dpy, r.requestor, prop, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        reply.property = prop;
      }
    }
  }
  XSendEvent(app.dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

/* ---- Fetching ----------------------------------------------------------------- */

// Waits (bounded) for an event of `type` on the editor's window that `match`
// accepts; events of that type it rejects are dropped.
template <typename Match>
static bool wait_event(App& app, int type, XEvent* ev, int ms, Match match) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (XCheckTypedWindowEvent(app.dpy, app.xwin, type, ev))
      if (match(*ev)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    XFlush(app.dpy);
    pollfd pfd{ConnectionNumber(app.dpy), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(std::min<long>(left, 50)));
  }
}

// Reads property a_paste of the editor's window, then deletes it when `take`;
// false when it cannot be read or grows beyond kMaxPaste.
static bool read_paste_property(App& app, std::string* out, Atom* type, bool take = true) {
  long offset = 0;
  for (;;) {
    Atom t = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(app.dpy, app.xwin, app.a_paste, offset, 1 << 18, False, AnyPropertyType,
                           &t, &format, &n, &after, &data) != Success)
      return false;
    *type = t;
    // Format-32 items are longs in memory whatever their size on the wire.
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    if (data != nullptr) {
      if (out->size() + n * unit > kMaxPaste) {
        XFree(data);
        return false;
      }
      out->append(reinterpret_cast<char*>(data), n * unit);
      XFree(data);
    }
    offset += static_cast<long>(n * (format == 32 ? 4 : static_cast<unsigned>(format) / 8) / 4);
    if (after == 0 || t == None) break;
  }
  if (take) XDeleteProperty(app.dpy, app.xwin, app.a_paste);
  return true;
}

// Fetches another client's selection (CLIPBOARD or PRIMARY) as UTF-8,
// directly or incrementally.
static bool fetch_selection(App& app, Atom selection, std::string* text) {
  XDeleteProperty(app.dpy, app.xwin, app.a_paste);
  XConvertSelection(app.dpy, selection, app.a_utf8, app.a_paste, app.xwin, app.last_time);
  XEvent ev;
  if (!wait_event(app, SelectionNotify, &ev, kWaitMs,
                  [&](const XEvent& e) { return e.xselection.selection == selection; }))
    return false;
  if (ev.xselection.property == None) return false;
  Atom type = None;
  std::string data;
  if (!read_paste_property(app, &data, &type, false)) return false;
  if (type == app.a_incr) {
    // Incremental transfer: each chunk is a new value of the property,
    // taken (deleted) by us; an empty chunk ends it.  Notifications queued
    // so far (the INCR value itself among them) are dropped before the
    // deletion that starts the transfer, so only the owner's chunks count.
    data.clear();
    XSync(app.dpy, False);
    while (XCheckTypedWindowEvent(app.dpy, app.xwin, PropertyNotify, &ev)) {
    }
    XDeleteProperty(app.dpy, app.xwin, app.a_paste);
    for (;;) {
      if (!wait_event(app, PropertyNotify, &ev, kWaitMs, [&](const XEvent& e) {
            return e.xproperty.atom == app.a_paste && e.xproperty.state == PropertyNewValue;
          }))
        return false;
      std::string chunk;
      if (!read_paste_property(app, &chunk, &type)) return false;
      if (chunk.empty()) break;
      if (data.size() + chunk.size() > kMaxPaste) return false;
      data += chunk;
    }
  } else {
    XDeleteProperty(app.dpy, app.xwin, app.a_paste);
    if (type != app.a_utf8 && type != XA_STRING) return false;
  }
  *text = x11_sanitize_utf8(data.data(), data.size());
  return true;
}

/* ---- Commands ----------------------------------------------------------------- */

void send_menu(App& app, int16_t tag) {
  take_focus(app);
  if (tag == kTagUndo || tag == kTagRedo) {
    run_command(app, tag == kTagUndo ? Command::kUndo : Command::kRedo);
    return;
  }
  if (tag == NUQV_TX_MENU_PASTE && !app.owns_clipboard) {
    Window owner = XGetSelectionOwner(app.dpy, app.a_clipboard);
    std::string text;
    // A failed or abandoned transfer leaves the stand-in clipboard as it was,
    // and that is what gets pasted.
    if (owner != None && owner != app.xwin && fetch_selection(app, app.a_clipboard, &text))
      nuqs_clipboard_set(text.data(), static_cast<int32_t>(text.size()));
  }
  if (tag == NUQV_TX_MENU_PASTE && active_object(app) == app.area) {
    const std::string why = check_paste(app);
    if (!why.empty()) {
      refuse(app, why);
      return;
    }
  }
  NuqMenuEvent e{NUQ_EV_MENU, tag, 0};
  nuqv_tx_process_event(app.win, &e);
  app.edited |= tag != NUQV_TX_MENU_COPY;
  if (tag == NUQV_TX_MENU_CUT || tag == NUQV_TX_MENU_COPY) claim_clipboard(app);
  app.menu_dirty = true;
}

/* ---- PRIMARY ------------------------------------------------------------------ */

// Claims PRIMARY when the active object's selection has become non-empty,
// and keeps the text it serves up to date.  An emptied selection leaves the
// last text served (as X programs do), so a middle click can still paste it.
void sync_primary(App& app) {
  const uint32_t tx = active_object(app);
  uint16_t s[6];
  nuqv_tx_get_sel(tx, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
  if (tx == app.sel_tx && std::equal(s, s + 6, app.sel_seen)) return;
  app.sel_tx = tx;
  std::copy(s, s + 6, app.sel_seen);
  if (s[0] == s[3] && s[1] == s[4] && s[2] == s[5]) return;
  app.primary_text = app_selected_text(tx);
  if (!app.owns_primary) {
    XSetSelectionOwner(app.dpy, app.a_primary, app.xwin, app.last_time);
    app.owns_primary = XGetSelectionOwner(app.dpy, app.a_primary) == app.xwin;
    app.primary_time = app.last_time;
  }
}

// Middle click: the insertion point goes to the pointer (through a click),
// then PRIMARY is pasted there.  The stand-in clipboard carries the text for
// that one paste and then holds what it held before, so the CLIPBOARD is
// not disturbed.
void paste_primary_at(App& app, const XButtonEvent& be) {
  take_focus(app);
  std::string text;
  bool have = false;
  if (app.owns_primary) {
    text = app.primary_text;
    have = true;
  } else {
    Window owner = XGetSelectionOwner(app.dpy, app.a_primary);
    have = owner != None && fetch_selection(app, app.a_primary, &text);
  }
  send_pointer(app, NUQ_EV_PRESS, be.x, be.y, 0);
  send_pointer(app, NUQ_EV_RELEASE, be.x, be.y, 0);
  if (!have || text.empty()) return;
  int32_t size = 0;
  const char* cb = nuqs_clipboard_text(&size);
  const bool had = cb != nullptr;
  const std::string saved = had ? std::string(cb, static_cast<size_t>(size)) : std::string();
  nuqs_clipboard_set(text.data(), static_cast<int32_t>(text.size()));
  const std::string why = active_object(app) == app.area ? check_paste(app) : std::string();
  if (!why.empty()) {
    refuse(app, why);
  } else {
    NuqMenuEvent e{NUQ_EV_MENU, NUQV_TX_MENU_PASTE, 0};
    nuqv_tx_process_event(app.win, &e);
    app.edited = true;
  }
  if (had)
    nuqs_clipboard_set(saved.data(), static_cast<int32_t>(saved.size()));
  else
    nuqs_clipboard_clear();
}

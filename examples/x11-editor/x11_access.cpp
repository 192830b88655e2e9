// x11-editor: the AT-SPI2 bridge through ATK and atk-bridge.
//
// Three accessible objects: the application (ATK's root), the window as a
// frame, and the editing area as an editable, multi-line text.  The text's
// interfaces answer from the library's queries by character offsets, and the
// area's change callback turns every insertion, deletion, caret move and
// selection change into the ATK signal that atk-bridge sends on the
// accessibility bus -- while an assistive technology has asked the registry
// for text events: without one the callback is not set, so that a key costs
// the library and the bridge nothing for them.  Without a toolkit, ATK's event listeners are the
// emission hooks installed by the utility class below.
//
// The GLib main context is driven from the editor's own loop: access_poll
// waits in one poll() on the X connection and every descriptor GLib asks
// for, with GLib's timeout, so the editor sleeps while nothing happens.
#include "x11_access.h"

#include "editor.h"

#ifdef X11_EDITOR_ATK

#include <atk-bridge.h>
#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "text_shadow.h"

namespace {

// ---- The editor's state as the accessible objects see it -------------------

struct Bridge {
  App* app = nullptr;
  AtkObject* root = nullptr;
  AtkObject* frame = nullptr;
  AtkObject* text = nullptr;
  bool on = false;
  bool tracking = false;   // the change callback is set and the shadow kept
  bool focused = false;    // the text's focused state as last told
  bool changed = false;    // a request changed the text or the selection
  TextShadow shadow;       // the area's text as last told, for removed text
  std::string frame_name;  // the title as last told
  // GLib's descriptors and the poll set of one wait, kept from turn to turn
  // so that a turn of the loop allocates nothing.
  std::vector<GPollFD> fds = std::vector<GPollFD>(8);
  std::vector<pollfd> all;
  // The events assistive technologies asked the registry for: (bus name,
  // event).  The bridge tells the text's changes only while one of them
  // covers text events.
  std::vector<std::pair<std::string, std::string>> listened;
  DBusConnection* bus = nullptr;  // the accessibility bus (atk-bridge's)
};
Bridge g_bridge;

// The area's text from offset start to end (-1: the end) as a g_malloc'd
// string.
gchar* range_text(uint32_t tx, int32_t start, int32_t end) {
  if (start < 0) start = 0;
  const int32_t n = nuqv_tx_get_text_range(tx, start, end, nullptr, 0);
  if (n <= 0) return g_strdup("");
  gchar* buf = static_cast<gchar*>(g_malloc(static_cast<gsize>(n) + 1));
  nuqv_tx_get_text_range(tx, start, end, buf, n + 1);
  return buf;
}

uint32_t area() {
  return g_bridge.app != nullptr ? g_bridge.app->area : 0;
}

// The top-left corner of the X window on the screen.
void window_origin(int* x, int* y) {
  *x = *y = 0;
  App* app = g_bridge.app;
  if (app == nullptr || app->xwin == 0) return;
  Window child = 0;
  XTranslateCoordinates(app->dpy, app->xwin, RootWindow(app->dpy, app->screen), 0, 0, x, y, &child);
}

// A rectangle of the stand-in window in the coordinates ATK asks for: the
// surface lies below the menu bar of the X window.
void to_coords(const NuqRect& r, AtkCoordType coords, gint* x, gint* y, gint* w, gint* h) {
  int ox = 0, oy = 0;
  if (coords == ATK_XY_SCREEN) window_origin(&ox, &oy);
  if (x) *x = ox + r.left;
  if (y) *y = oy + r.top + kMenuHeight;
  if (w) *w = r.right - r.left;
  if (h) *h = r.bottom - r.top;
}

// A point in ATK's coordinates as a point of the stand-in window.
void from_coords(gint x, gint y, AtkCoordType coords, int16_t* v, int16_t* hz) {
  int ox = 0, oy = 0;
  if (coords == ATK_XY_SCREEN) window_origin(&ox, &oy);
  const long vv = static_cast<long>(y) - oy - kMenuHeight, hh = static_cast<long>(x) - ox;
  *v = static_cast<int16_t>(vv < -32768 ? -32768 : vv > 32767 ? 32767 : vv);
  *hz = static_cast<int16_t>(hh < -32768 ? -32768 : hh > 32767 ? 32767 : hh);
}

// ---- The text object ---------------------------------------------------------

struct AccText {
  AtkObject parent;
};
struct AccTextClass {
  AtkObjectClass parent_class;
};

void acc_text_text_init(AtkTextIface* iface);
void acc_text_editable_init(AtkEditableTextIface* iface);
void acc_text_component_init(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(AccText, acc_text, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, acc_text_text_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, acc_text_editable_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, acc_text_component_init))

AtkStateSet* acc_text_ref_state_set(AtkObject* obj) {
  AtkStateSet* set = ATK_OBJECT_CLASS(acc_text_parent_class)->ref_state_set(obj);
  for (AtkStateType s :
       {ATK_STATE_EDITABLE, ATK_STATE_MULTI_LINE, ATK_STATE_FOCUSABLE, ATK_STATE_ENABLED,
        ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_SELECTABLE_TEXT})
    atk_state_set_add_state(set, s);
  if (g_bridge.focused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

void acc_text_class_init(AccTextClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = acc_text_ref_state_set;
}
void acc_text_init(AccText*) {}

gchar* text_get_text(AtkText*, gint start, gint end) {
  return range_text(area(), start, end);
}

gunichar text_char_at(AtkText*, gint off) {
  if (off < 0) return 0;
  gchar* s = range_text(area(), off, off + 1);
  const gunichar c = *s != 0 ? g_utf8_get_char_validated(s, -1) : 0;
  g_free(s);
  return c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ? 0xFFFD : c;
}

gint text_count(AtkText*) {
  const int32_t n = nuqv_tx_get_char_count(area());
  return n < 0 ? 0 : n;
}

gint text_caret(AtkText*) {
  const int32_t n = nuqv_tx_get_caret_offset(area());
  return n < 0 ? 0 : n;
}

gboolean text_set_caret(AtkText*, gint off) {
  g_bridge.changed = true;
  return nuqv_tx_set_sel_offsets(area(), off, off) != 0;
}

// The unit ATK names as the library's bounds unit.
uint16_t unit_of_granularity(AtkTextGranularity g) {
  switch (g) {
    case ATK_TEXT_GRANULARITY_CHAR:
      return NUQV_TX_UNIT_CHAR;
    case ATK_TEXT_GRANULARITY_WORD:
      return NUQV_TX_UNIT_WORD;
    case ATK_TEXT_GRANULARITY_LINE:
      return NUQV_TX_UNIT_LINE;
    default:  // sentences and paragraphs: the paragraph
      return NUQV_TX_UNIT_PAR;
  }
}

gchar* text_string_at(AtkText*, gint off, AtkTextGranularity g, gint* start, gint* end) {
  int32_t s = off, e = off;
  nuqv_tx_get_bounds(area(), off, unit_of_granularity(g), &s, &e);
  if (start) *start = s;
  if (end) *end = e;
  return range_text(area(), s, e);
}

gchar* text_at(AtkText* t, gint off, AtkTextBoundary b, gint* start, gint* end) {
  AtkTextGranularity g = ATK_TEXT_GRANULARITY_PARAGRAPH;
  if (b == ATK_TEXT_BOUNDARY_CHAR) g = ATK_TEXT_GRANULARITY_CHAR;
  if (b == ATK_TEXT_BOUNDARY_WORD_START || b == ATK_TEXT_BOUNDARY_WORD_END)
    g = ATK_TEXT_GRANULARITY_WORD;
  if (b == ATK_TEXT_BOUNDARY_LINE_START || b == ATK_TEXT_BOUNDARY_LINE_END)
    g = ATK_TEXT_GRANULARITY_LINE;
  return text_string_at(t, off, g, start, end);
}

void text_extents(AtkText*, gint off, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  NuqRect r{};
  if (nuqv_tx_get_char_rect(area(), off, &r) == nullptr) r = NuqRect{0, 0, 0, 0};
  to_coords(r, coords, x, y, w, h);
}

gint text_offset_at_point(AtkText*, gint x, gint y, AtkCoordType coords) {
  int16_t v = 0, h = 0;
  from_coords(x, y, coords, &v, &h);
  return nuqv_tx_get_offset_at_point(area(), v, h);
}

gint text_n_selections(AtkText*) {
  int32_t s = 0, e = 0;
  return nuqv_tx_get_sel_offsets(area(), &s, &e) != 0 && s != e ? 1 : 0;
}

gchar* text_selection(AtkText*, gint n, gint* start, gint* end) {
  int32_t s = 0, e = 0;
  if (n != 0 || nuqv_tx_get_sel_offsets(area(), &s, &e) == 0 || s == e) {
    if (start) *start = 0;
    if (end) *end = 0;
    return nullptr;
  }
  if (start) *start = s;
  if (end) *end = e;
  return range_text(area(), s, e);
}

gboolean text_set_selection(AtkText*, gint n, gint start, gint end) {
  if (n != 0) return FALSE;
  g_bridge.changed = true;
  return nuqv_tx_set_sel_offsets(area(), start, end) != 0;
}

gboolean text_add_selection(AtkText* t, gint start, gint end) {
  return text_set_selection(t, 0, start, end);
}

gboolean text_remove_selection(AtkText*, gint n) {
  if (n != 0) return FALSE;
  const int32_t c = nuqv_tx_get_caret_offset(area());
  g_bridge.changed = true;
  return c >= 0 && nuqv_tx_set_sel_offsets(area(), c, c) != 0;
}

void acc_text_text_init(AtkTextIface* iface) {
  iface->get_text = text_get_text;
  iface->get_character_at_offset = text_char_at;
  iface->get_character_count = text_count;
  iface->get_caret_offset = text_caret;
  iface->set_caret_offset = text_set_caret;
  iface->get_string_at_offset = text_string_at;
  iface->get_text_at_offset = text_at;
  iface->get_character_extents = text_extents;
  iface->get_offset_at_point = text_offset_at_point;
  iface->get_n_selections = text_n_selections;
  iface->get_selection = text_selection;
  iface->set_selection = text_set_selection;
  iface->add_selection = text_add_selection;
  iface->remove_selection = text_remove_selection;
}

// Edits go through the library as typing and the edit menu do, so each is
// one undo step and the screen follows; the area becomes the active object.
void replace_range(gint start, gint end, const gchar* s, gint len) {
  const uint32_t tx = area();
  nuqv_tx_set_active(tx);
  nuqv_tx_set_sel_offsets(tx, start, end);
  if (len > 0) {
    nuqv_tx_insert_text(tx, s, static_cast<uint32_t>(len));
  } else if (start != end) {
    NuqMenuEvent e{NUQ_EV_MENU, NUQV_TX_MENU_CLEAR, 0};
    nuqv_tx_process_event(g_bridge.app->win, &e);
  }
  g_bridge.app->edited = true;
  g_bridge.changed = true;
}

void edit_set_contents(AtkEditableText*, const gchar* s) {
  replace_range(0, -1, s, s != nullptr ? static_cast<gint>(std::strlen(s)) : 0);
}

void edit_insert(AtkEditableText*, const gchar* s, gint len, gint* pos) {
  if (s == nullptr || pos == nullptr) return;
  if (len < 0) len = static_cast<gint>(std::strlen(s));
  replace_range(*pos, *pos, s, len);
  *pos = nuqv_tx_get_caret_offset(area());
}

void edit_delete(AtkEditableText*, gint start, gint end) {
  if (end < 0) end = nuqv_tx_get_char_count(area());
  if (start < end) replace_range(start, end, "", 0);
}

void acc_text_editable_init(AtkEditableTextIface* iface) {
  iface->set_text_contents = edit_set_contents;
  iface->insert_text = edit_insert;
  iface->delete_text = edit_delete;
}

void text_component_extents(AtkComponent*, gint* x, gint* y, gint* w, gint* h,
                            AtkCoordType coords) {
  NuqRect r{};
  nuqv_tx_get_view(area(), &r);
  to_coords(r, coords, x, y, w, h);
}

gboolean text_grab_focus(AtkComponent*) {
  nuqv_tx_set_active(area());
  g_bridge.changed = true;
  return TRUE;
}

void acc_text_component_init(AtkComponentIface* iface) {
  iface->get_extents = text_component_extents;
  iface->grab_focus = text_grab_focus;
}

// ---- The frame and the application -----------------------------------------

struct AccBox {
  AtkObject parent;
  AtkObject* child;
};
struct AccBoxClass {
  AtkObjectClass parent_class;
};

void acc_box_component_init(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(AccBox, acc_box, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, acc_box_component_init))

gint box_n_children(AtkObject* obj) {
  return reinterpret_cast<AccBox*>(obj)->child != nullptr ? 1 : 0;
}

AtkObject* box_ref_child(AtkObject* obj, gint i) {
  AtkObject* c = reinterpret_cast<AccBox*>(obj)->child;
  return i == 0 && c != nullptr ? ATK_OBJECT(g_object_ref(c)) : nullptr;
}

AtkStateSet* box_ref_state_set(AtkObject* obj) {
  AtkStateSet* set = ATK_OBJECT_CLASS(acc_box_parent_class)->ref_state_set(obj);
  if (atk_object_get_role(obj) == ATK_ROLE_FRAME) {
    for (AtkStateType s : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
                           ATK_STATE_SHOWING, ATK_STATE_RESIZABLE})
      atk_state_set_add_state(set, s);
    if (g_bridge.focused) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
  }
  return set;
}

void acc_box_class_init(AccBoxClass* klass) {
  AtkObjectClass* k = ATK_OBJECT_CLASS(klass);
  k->get_n_children = box_n_children;
  k->ref_child = box_ref_child;
  k->ref_state_set = box_ref_state_set;
}
void acc_box_init(AccBox* b) {
  b->child = nullptr;
}

void box_extents(AtkComponent*, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  App* app = g_bridge.app;
  int ox = 0, oy = 0;
  if (coords == ATK_XY_SCREEN) window_origin(&ox, &oy);
  if (x) *x = ox;
  if (y) *y = oy;
  if (w) *w = app != nullptr ? app->width : 0;
  if (h) *h = app != nullptr ? app->height : 0;
}

void acc_box_component_init(AtkComponentIface* iface) {
  iface->get_extents = box_extents;
}

AtkObject* new_box(AtkRole role, const char* name, AtkObject* child) {
  AtkObject* o = ATK_OBJECT(g_object_new(acc_box_get_type(), nullptr));
  atk_object_initialize(o, nullptr);
  atk_object_set_role(o, role);
  atk_object_set_name(o, name);
  reinterpret_cast<AccBox*>(o)->child = child;
  if (child != nullptr) atk_object_set_parent(child, o);
  return o;
}

// ---- ATK's utility class: the root and the global event listeners ------------

// A listener is an emission hook on the signal that "Toolkit:Type:signal"
// names; ATK gives its id back to remove it.
struct Hook {
  guint signal;
  gulong hook;
};
std::vector<Hook> g_hooks;

guint util_add_listener(GSignalEmissionHook listener, const gchar* event_type) {
  gchar** parts = g_strsplit(event_type, ":", 3);
  guint id = 0;
  if (parts[0] != nullptr && parts[1] != nullptr && parts[2] != nullptr) {
    const GType type = g_type_from_name(parts[1]);
    if (type != 0) {
      // The signal is registered once its class or interface exists.
      gpointer cls =
          G_TYPE_IS_INTERFACE(type) ? g_type_default_interface_ref(type) : g_type_class_ref(type);
      const guint signal = g_signal_lookup(parts[2], type);
      if (signal != 0) {
        const gulong hook =
            g_signal_add_emission_hook(signal, 0, listener, g_strdup(event_type), g_free);
        g_hooks.push_back(Hook{signal, hook});
        id = static_cast<guint>(g_hooks.size());
      }
      if (G_TYPE_IS_INTERFACE(type))
        g_type_default_interface_unref(cls);
      else
        g_type_class_unref(cls);
    }
  }
  g_strfreev(parts);
  return id;
}

void util_remove_listener(guint id) {
  if (id == 0 || id > g_hooks.size() || g_hooks[id - 1].signal == 0) return;
  g_signal_remove_emission_hook(g_hooks[id - 1].signal, g_hooks[id - 1].hook);
  g_hooks[id - 1].signal = 0;
}

AtkObject* util_root() {
  return g_bridge.root;
}
const gchar* util_toolkit_name() {
  return "jolte458";
}
const gchar* util_toolkit_version() {
  return "1";
}

// ---- The library's change callback --------------------------------------------

void on_change(uint32_t tx, uint16_t kind, int32_t offset, int32_t length) {
  if (!g_bridge.on || tx != area() || g_bridge.text == nullptr) return;
  AtkObject* t = g_bridge.text;
  TextShadow& s = g_bridge.shadow;
  switch (kind) {
    case NUQV_TX_CHANGE_INSERT: {
      // A typed key inserts a character or a few: read into a buffer on the
      // stack in one query; a longer insertion is read at its size.
      char small[256];
      int32_t n = nuqv_tx_get_text_range(tx, offset, offset + length, small, sizeof small);
      gchar* big = nullptr;
      const char* ins = small;
      if (n < 0) {
        small[0] = '\0';
        n = 0;
      } else if (n >= static_cast<int32_t>(sizeof small)) {
        big = range_text(tx, offset, offset + length);
        ins = big;
        n = static_cast<int32_t>(std::strlen(big));
      }
      s.insert(static_cast<size_t>(offset), ins, static_cast<size_t>(n));
      g_signal_emit_by_name(t, "text-insert", offset, length, ins);
      g_free(big);
      break;
    }
    case NUQV_TX_CHANGE_DELETE: {
      const std::string gone = s.erase(static_cast<size_t>(offset), static_cast<size_t>(length));
      g_signal_emit_by_name(t, "text-remove", offset, length, gone.c_str());
      break;
    }
    case NUQV_TX_CHANGE_CARET:
      g_signal_emit_by_name(t, "text-caret-moved", offset);
      break;
    case NUQV_TX_CHANGE_SEL:
      g_signal_emit_by_name(t, "text-selection-changed");
      break;
    default:
      break;
  }
}

// ---- Whether an assistive technology listens ---------------------------------

// An event as registered, in one spelling: clients name events as
// "object:text-changed" or "Object:TextChanged", and the registry lists them
// with a trailing ":" that its signals leave out.  Compared without case,
// dashes and trailing colons.
std::string event_key(const char* event) {
  std::string e;
  for (const char* c = event; *c != 0; ++c)
    if (*c != '-') e += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  while (!e.empty() && e.back() == ':') e.pop_back();
  return e;
}

// Whether a registered event (as event_key spells it) covers the text's
// events: every event (""), the object class, or one of its text events.
bool covers_text_events(const std::string& e) {
  return e.empty() || e == "object" || e.rfind("object:text", 0) == 0;
}

bool text_listened() {
  for (const auto& l : g_bridge.listened)
    if (covers_text_events(l.second)) return true;
  return false;
}

// Starts or stops telling the text's changes as listeners come and go.  The
// change callback makes the library follow every edit and the bridge keep a
// copy of the text; without a listener neither is worth a key's time.  On
// starting, the copy is taken from the text as it is then, so that later
// deletions are told with the text they remove.  Out of memory for the
// callback, nothing is told (as without a listener) until the next change
// of listeners tries again.
void follow_listeners() {
  App* app = g_bridge.app;
  if (app == nullptr || app->area == 0) return;
  const bool want = text_listened();
  if (want == g_bridge.tracking) return;
  if (!want) {
    nuqv_tx_set_change_callback(app->area, nullptr);
    g_bridge.shadow.clear();
    g_bridge.tracking = false;
    return;
  }
  gchar* text = range_text(app->area, 0, -1);
  g_bridge.shadow.reset(text);
  g_free(text);
  g_bridge.tracking = nuqv_tx_set_change_callback(app->area, on_change) != 0;
  if (!g_bridge.tracking) {
    g_bridge.shadow.clear();
    std::fprintf(stderr,
                 "x11-editor: out of memory; text changes are not told to assistive "
                 "technology\n");
  }
}

// The registry's signals of listeners registered and deregistered; every
// message is left to atk-bridge's own handlers too.
DBusHandlerResult on_registry_signal(DBusConnection*, DBusMessage* m, void*) {
  const bool added =
      dbus_message_is_signal(m, "org.a11y.atspi.Registry", "EventListenerRegistered");
  if (!added && !dbus_message_is_signal(m, "org.a11y.atspi.Registry", "EventListenerDeregistered"))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* name = nullptr;
  const char* event = nullptr;
  DBusMessageIter it;
  if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
    dbus_message_iter_get_basic(&it, &name);
    if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING)
      dbus_message_iter_get_basic(&it, &event);
  }
  if (name == nullptr || event == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  auto& l = g_bridge.listened;
  const std::string key = event_key(event);
  if (added) {
    l.emplace_back(name, key);
  } else {
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].first == name && l[i].second == key) {
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  follow_listeners();
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// The listeners registered before the editor started, from the registry;
// false when it does not answer (then changes are told as if one listened).
bool read_listeners(DBusConnection* bus) {
  DBusMessage* call =
      dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                   "org.a11y.atspi.Registry", "GetRegisteredEvents");
  if (call == nullptr) return false;
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 5000, &err);
  dbus_message_unref(call);
  if (reply == nullptr) {
    dbus_error_free(&err);
    return false;
  }
  DBusMessageIter it, arr;
  bool ok =
      dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY;
  if (ok) {
    dbus_message_iter_recurse(&it, &arr);
    while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT) {
      DBusMessageIter st;
      dbus_message_iter_recurse(&arr, &st);
      const char* name = nullptr;
      const char* event = nullptr;
      if (dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_STRING) {
        dbus_message_iter_get_basic(&st, &name);
        if (dbus_message_iter_next(&st) && dbus_message_iter_get_arg_type(&st) == DBUS_TYPE_STRING)
          dbus_message_iter_get_basic(&st, &event);
      }
      if (name != nullptr && event != nullptr)
        g_bridge.listened.emplace_back(name, event_key(event));
      dbus_message_iter_next(&arr);
    }
  }
  dbus_message_unref(reply);
  return ok;
}

const char* const kRegistryRules[] = {
    "type='signal',interface='org.a11y.atspi.Registry',member='EventListenerRegistered'",
    "type='signal',interface='org.a11y.atspi.Registry',member='EventListenerDeregistered'"};

// Follows the registry's signals of listeners on the accessibility bus.
// Called before atk-bridge starts on the same connection: atk-bridge's own
// filter takes those signals and keeps them from filters added after it.
void hook_listeners() {
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr || !dbus_connection_add_filter(bus, on_registry_signal, nullptr, nullptr))
    return;
  g_bridge.bus = dbus_connection_ref(bus);
  for (const char* rule : kRegistryRules) dbus_bus_add_match(bus, rule, nullptr);
}

// Once the bridge runs: the listeners registered so far.  Where they cannot
// be followed, changes are always told.
void watch_listeners() {
  if (g_bridge.bus == nullptr || !read_listeners(g_bridge.bus))
    g_bridge.listened.emplace_back("", "");  // unknown: as if every event were listened to
  follow_listeners();
}

void unwatch_listeners() {
  if (g_bridge.bus != nullptr) {
    for (const char* rule : kRegistryRules) dbus_bus_remove_match(g_bridge.bus, rule, nullptr);
    dbus_connection_remove_filter(g_bridge.bus, on_registry_signal, nullptr);
    dbus_connection_unref(g_bridge.bus);
    g_bridge.bus = nullptr;
  }
  g_bridge.listened.clear();
}

// Focus and the title follow the X window's; told when they changed.
void follow_window(App& app) {
  const bool focused = app.x_focused;
  if (focused != g_bridge.focused) {
    g_bridge.focused = focused;
    atk_object_notify_state_change(g_bridge.frame, ATK_STATE_ACTIVE, focused);
    atk_object_notify_state_change(g_bridge.text, ATK_STATE_FOCUSED, focused);
  }
  const std::string& title = app.title_shown.empty() ? "x11-editor (jolte458)" : app.title_shown;
  if (title != g_bridge.frame_name) {
    g_bridge.frame_name = title;
    atk_object_set_name(g_bridge.frame, title.c_str());
  }
}

void say_off(const char* why) {
  std::fprintf(stderr, "x11-editor: accessibility is off (%s); editing works without it\n", why);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
// atk-bridge and the D-Bus libraries keep a few strings and connections for
// the life of the process (also after a failed start); the leak checker of a
// sanitized build is told not to count them against the editor.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libatk-bridge-2.0.so\nleak:libatspi.so\nleak:libdbus-1.so\n";
}
#endif
#endif

void access_start(App& app) {
  if (g_bridge.on || app.area == 0) return;
  const char* no = std::getenv("NO_AT_BRIDGE");
  if (no != nullptr && std::strcmp(no, "1") == 0) return;  // the desktop's way to turn it off
  // Without a session bus, D-Bus would start one of its own for the display;
  // the bridge is for desktops that run the accessibility bus.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr &&
      std::getenv("AT_SPI_BUS_ADDRESS") == nullptr) {
    say_off("no D-Bus session bus");
    return;
  }
  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->add_global_event_listener = util_add_listener;
  util->remove_global_event_listener = util_remove_listener;
  util->get_root = util_root;
  util->get_toolkit_name = util_toolkit_name;
  util->get_toolkit_version = util_toolkit_version;

  g_bridge.app = &app;
  g_bridge.text = ATK_OBJECT(g_object_new(acc_text_get_type(), nullptr));
  atk_object_initialize(g_bridge.text, nullptr);
  atk_object_set_role(g_bridge.text, ATK_ROLE_TEXT);
  atk_object_set_name(g_bridge.text, "Text");
  g_bridge.frame = new_box(ATK_ROLE_FRAME, "x11-editor (jolte458)", g_bridge.text);
  g_bridge.root = new_box(ATK_ROLE_APPLICATION, "x11-editor", g_bridge.frame);
  g_bridge.frame_name = "x11-editor (jolte458)";

  hook_listeners();
  int argc = 0;
  char** argv = nullptr;
  if (atk_bridge_adaptor_init(&argc, &argv) != 0) {
    say_off("no accessibility bus");
    atk_bridge_adaptor_cleanup();  // frees what a failed start kept, where it can
    access_stop(app);
    return;
  }
  g_bridge.on = true;
  watch_listeners();
  follow_window(app);
}

void access_stop(App& app) {
  if (app.area != 0) nuqv_tx_set_change_callback(app.area, nullptr);
  g_bridge.tracking = false;
  unwatch_listeners();
  if (g_bridge.on) atk_bridge_adaptor_cleanup();
  g_bridge.on = false;
  for (AtkObject** o : {&g_bridge.root, &g_bridge.frame, &g_bridge.text})
    if (*o != nullptr) {
      g_object_unref(*o);
      *o = nullptr;
    }
  g_bridge.app = nullptr;
  g_bridge.shadow.clear();
}

int access_poll(App& app, pollfd* x, int ms, bool* changed) {
  *changed = false;
  GMainContext* ctx = g_main_context_default();
  if (!g_bridge.on || !g_main_context_acquire(ctx)) return poll(x, 1, ms);
  follow_window(app);
  // One pass of the main context: what is ready now is dispatched, then one
  // poll() waits on X and GLib together.
  gint priority = 0;
  g_main_context_prepare(ctx, &priority);
  std::vector<GPollFD>& fds = g_bridge.fds;
  gint timeout = -1;
  gint n = 0;
  while ((n = g_main_context_query(ctx, priority, &timeout, fds.data(),
                                   static_cast<gint>(fds.size()))) > static_cast<gint>(fds.size()))
    fds.resize(static_cast<size_t>(n));
  std::vector<pollfd>& all = g_bridge.all;
  all.resize(static_cast<size_t>(n) + 1);
  all[0] = *x;
  for (gint i = 0; i < n; ++i)
    all[static_cast<size_t>(i) + 1] = pollfd{
        fds[static_cast<size_t>(i)].fd, static_cast<short>(fds[static_cast<size_t>(i)].events), 0};
  int wait = ms;
  if (timeout >= 0 && (wait < 0 || timeout < wait)) wait = timeout;
  const int r = poll(all.data(), all.size(), wait);
  for (gint i = 0; i < n; ++i)
    fds[static_cast<size_t>(i)].revents =
        static_cast<gushort>(r > 0 ? all[static_cast<size_t>(i) + 1].revents : 0);
  if (g_main_context_check(ctx, priority, fds.data(), n)) g_main_context_dispatch(ctx);
  g_main_context_release(ctx);
  x->revents = r > 0 ? all[0].revents : 0;
  *changed = g_bridge.changed;
  g_bridge.changed = false;
  if (r < 0) return r;
  return x->revents != 0 ? 1 : 0;
}

#else  // built without ATK: the editor works as before

#include <cstdio>

void access_start(App& app) {
  if (app.area != 0)
    std::fprintf(stderr,
                 "x11-editor: accessibility is off (built without ATK and atk-bridge); editing "
                 "works without it\n");
}
void access_stop(App&) {}
int access_poll(App&, pollfd* x, int ms, bool* changed) {
  *changed = false;
  return poll(x, 1, ms);
}

#endif

// x11-editor: the chrome the editor draws around the edit objects - the
// area's scrollbar, the menu bar with its messages and questions, the caret's
// position, and the window's title.
#include "editor_int.h"

/* ---- Scrollbar ---------------------------------------------------------------- */

static int visible_lines(const App& app) {
  NuqRect v{};
  if (nuqv_tx_get_view(app.area, &v) == nullptr) return 1;
  // As the library counts them: the last line may go without its leading.
  return std::max(1, (v.bottom - v.top + app.leading) / line_height(app));
}

// The scrolling range in lines: the text's lines, or more while the view
// shows space below the last line.
static int64_t scroll_total(const App& app) {
  return std::max<int64_t>({static_cast<int64_t>(app.sb_count),
                            static_cast<int64_t>(app.sb_top) + visible_lines(app), 1});
}

static void fill_rect(App& app, const NuqRect& r, uint32_t rgb) {
  NuqDrawTools tools{};
  nuqk_dwin_get_draw_ctools(app.win, &tools);
  tools.brush_color = 0x0B000000u | rgb;
  tools.pen_pattern = 1;
  nuqk_dwin_set_draw_ctools(app.win, &tools);
  nuqk_dwin_draw_rect(app.win, &r);
}

// Draws the bar from the state the scroll callback keeps, leaving the
// window's drawing tools and clip as they were.
static void draw_scrollbar(App& app) {
  const NuqRect& b = app.bar;
  if (b.right <= b.left || b.bottom <= b.top) return;
  NuqDrawTools saved{};
  NuqRect clip{};
  nuqk_dwin_get_draw_ctools(app.win, &saved);
  nuqk_dwin_get_clip(app.win, &clip);
  nuqk_dwin_set_clip(app.win, &b);
  fill_rect(app, b, 0xA0A0A0);
  NuqRect trough{clamp16(b.top + 1), clamp16(b.left + 1), clamp16(b.bottom - 1),
                 clamp16(b.right - 1)};
  if (trough.bottom > trough.top && trough.right > trough.left) {
    fill_rect(app, trough, 0xEBEBEB);
    NuqRect t = app_thumb(app);
    if (t.bottom > t.top) fill_rect(app, t, app.thumb_drag ? 0x606060 : 0x8C8C8C);
  }
  nuqk_dwin_set_clip(app.win, &clip);
  nuqk_dwin_set_draw_ctools(app.win, &saved);
}

// The top line that puts the thumb's top at surface row y.
int64_t top_for_thumb(const App& app, int y) {
  const NuqRect t = app_thumb(app);
  const int trough = app.bar.bottom - app.bar.top - 2;
  const int free_px = trough - (t.bottom - t.top);
  const int64_t range = scroll_total(app) - visible_lines(app);
  if (free_px <= 0 || range <= 0) return 0;
  const int off = std::clamp(y - (app.bar.top + 1), 0, free_px);
  return (off * range + free_px / 2) / free_px;
}

void scroll_to_top_line(App& app, int64_t top) {
  uint32_t now = 0;
  if (nuqv_tx_get_line_totals(app.area, nullptr, &now) == 0) return;
  const int64_t by = static_cast<int64_t>(now) - top;
  if (by != 0)
    nuqv_tx_scroll_vert(app.area,
                        static_cast<int32_t>(std::clamp<int64_t>(by, -INT32_MAX, INT32_MAX)));
}

// A press in the bar: on the thumb it starts a drag, in the trough above or
// below it it scrolls by a page.
void press_scrollbar(App& app, int y) {
  const NuqRect t = app_thumb(app);
  const int page = std::max(1, visible_lines(app) - 1);
  if (y >= t.top && y < t.bottom) {
    app.thumb_drag = true;
    app.thumb_grab = y - t.top;
    nuqk_dwin_invalidate_rect(app.win, &app.bar);
  } else if (y < t.top) {
    nuqv_tx_scroll_vert(app.area, page);
  } else {
    nuqv_tx_scroll_vert(app.area, -page);
  }
}

NuqRect app_thumb(const App& app) {
  const NuqRect& b = app.bar;
  const int trough = b.bottom - b.top - 2;
  if (trough <= 0 || b.right - b.left <= 2) return NuqRect{b.top, b.left, b.top, b.left};
  const int vis = visible_lines(app);
  const int64_t total = scroll_total(app);
  const int h = static_cast<int>(
      std::clamp<int64_t>(trough * vis / total, std::min(kMinThumb, trough), trough));
  const int64_t range = total - vis;
  const int off =
      range > 0 ? static_cast<int>((trough - h) * std::min<int64_t>(app.sb_top, range) / range) : 0;
  const int top = b.top + 1 + off;
  return NuqRect{clamp16(top), clamp16(b.left + 1), clamp16(top + h), clamp16(b.right - 1)};
}

/* ---- The scrollbar's figures -------------------------------------------------- */

// The stand-in window's handler: every event goes to the edit objects; a
// paint event also paints the scrollbar, which the host owns.
intptr_t host_handler(uint32_t win, void* event) {
  intptr_t r = nuqv_tx_process_event(win, event);
  if (static_cast<NuqEvent*>(event)->type == NUQ_EV_PAINT && g_app != nullptr && g_app->win == win)
    draw_scrollbar(*g_app);
  return r;
}

// Brings the scrollbar's figures up to date from the 32-bit line totals; the
// bar's rectangle is invalidated when they changed, and the loop paints it
// with everything else pending.
void refresh_scroll(App& app) {
  uint32_t total = 0, top = 0;
  if (app.area == 0 || nuqv_tx_get_line_totals(app.area, &total, &top) == 0) return;
  if (total == app.sb_count && top == app.sb_top) return;
  app.sb_count = total;
  app.sb_top = top;
  if (app.bar.right > app.bar.left) nuqk_dwin_invalidate_rect(app.win, &app.bar);
}

// The area's scroll callback: its 16-bit figures saturate, so the bar reads
// the totals instead.
void on_scroll(uint32_t tx, uint16_t, uint16_t, uint16_t) {
  App* app = g_app;
  if (app == nullptr || tx != app->area) return;
  refresh_scroll(*app);
}

/* ---- Menu bar ----------------------------------------------------------------- */

// Whether menu item i is enabled now: the library's states for its
// commands, the undo state for Undo and Redo.
static bool item_enabled(App& app, int i) {
  const MenuItem& m = app.menu[i];
  if (m.tag == kTagUndo || m.tag == kTagRedo) {
    const int state = undo_state(active_object(app));
    return (state & (m.tag == kTagUndo ? kCanUndo : kCanRedo)) != 0;
  }
  const int state = nuqs_menu_item(app.win, m.tag);
  if (m.tag == NUQV_TX_MENU_PASTE && state == 0 && app.foreign_clipboard) {
    // The library sees only the stand-in clipboard; text offered by another
    // program can be pasted unless the object refuses pastes.
    uint32_t attrs = nuqv_tx_get_attr(active_object(app));
    return (attrs & (NUQV_TX_READ_ONLY | NUQV_TX_NO_PASTE)) == 0;
  }
  return state == 1;
}

// The bar's text is UTF-8 (file names, messages): drawn and measured through
// a font set in the locale's encoding where there is one.
static bool is_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

static int text_width(const App& app, const std::string& s) {
  const int len = static_cast<int>(s.size());
  // ASCII needs no conversion: the core font measures it for much less.
  if (app.fontset != nullptr && (app.xfont == nullptr || !is_ascii(s))) {
    XRectangle ink{}, logical{};
    Xutf8TextExtents(app.fontset, s.data(), len, &ink, &logical);
    return logical.width;
  }
  return app.xfont != nullptr ? XTextWidth(app.xfont, s.data(), len) : 6 * len;
}

static void draw_utf8(App& app, int x, int y, const std::string& s) {
  const int len = static_cast<int>(s.size());
  if (app.fontset != nullptr && (app.xfont == nullptr || !is_ascii(s)))
    Xutf8DrawString(app.dpy, app.xwin, app.fontset, app.gc, x, y, s.data(), len);
  else
    XDrawString(app.dpy, app.xwin, app.gc, x, y, s.data(), len);
}

// The caret's place in the area as the bar shows it: the file's line (a
// paragraph) and the column in characters, both from 1.
std::string position_text(const App& app) {
  if (active_object(app) != app.area || nuqv_tx_get_num_pars(app.area) == 0) return "";
  uint16_t a[3], b[3];
  nuqv_tx_get_sel(app.area, &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]);
  size_t col = 1 + b[2];
  for (uint16_t l = 0; l < b[1]; ++l) col += nuqv_tx_get_num_chars(app.area, b[0], l);
  return "Ln " + std::to_string(b[0] + 1u) + ", Col " + std::to_string(col);
}

// Splits `text` into lines no wider than `width` pixels, at spaces where it
// can and inside a word too long for a line.
static std::vector<std::string> wrap_words(const App& app, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    const std::string word = text.substr(i, j - i);
    const std::string joined = line.empty() ? word : line + " " + word;
    if (line.empty() || text_width(app, joined) <= width) {
      line = joined;
    } else {
      lines.push_back(line);
      line = word;
    }
    while (line.size() > 1 && text_width(app, line) > width) {
      size_t k = line.size() - 1;
      while (k > 1 && (text_width(app, line.substr(0, k)) > width ||
                       (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80))
        --k;
      lines.push_back(line.substr(0, k));
      line = line.substr(k);
    }
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The bar: the edit commands, and a message at the right; or, while a
// question waits for an answer, the question and its buttons.
// A question's text and its buttons, the answer each gives.
using Buttons = std::vector<std::pair<const char*, Answer>>;
static std::string question(const App& app, Buttons* out) {
  const std::string name = base_name(app.path);
  std::string q;
  Buttons buttons;
  switch (app.prompt) {
    case Prompt::kReadOnly:
      q = name + " is read-only. Overwrite it?";
      buttons = {{"Overwrite", Answer::kOverwrite}, {"Cancel", Answer::kCancel}};
      break;
    case Prompt::kChanged:
      q = name + " changed on disk since it was opened or saved.";
      buttons = {{"Reload", Answer::kReload},
                 {"Overwrite", Answer::kOverwrite},
                 {"Cancel", Answer::kCancel}};
      break;
    case Prompt::kExists:
      q = base_name(app.save_as_path) + " exists. Overwrite it?";
      buttons = {{"Overwrite", Answer::kOverwrite}, {"Cancel", Answer::kCancel}};
      break;
    case Prompt::kFolder:
      q = "No new file can be made beside " + name +
          ": write into it (a failure midway cuts it short)?";
      buttons = {{"Write in place", Answer::kInPlace}, {"Cancel", Answer::kCancel}};
      break;
    default:
      q = "Save the changes to " + name + "?";
      buttons = {
          {"Save", Answer::kSave}, {"Discard", Answer::kDiscard}, {"Cancel", Answer::kCancel}};
      break;
  }
  *out = buttons;
  return q;
}

// Draws the question up in the bar from x, recording where its buttons lie.
static void draw_question(App& app, int x, int baseline) {
  Buttons buttons;
  const std::string q = question(app, &buttons);
  XSetForeground(app.dpy, app.gc, pixel_of(app, 0x000000));
  draw_utf8(app, x + 2, baseline, q);
  x += text_width(app, q) + 16;
  app.prompt_buttons = static_cast<int>(buttons.size());
  for (int i = 0; i < app.prompt_buttons; ++i) {
    const char* label = buttons[static_cast<size_t>(i)].first;
    app.prompt_answer[i] = buttons[static_cast<size_t>(i)].second;
    const int w = text_width(app, label) + 16;
    app.prompt_x[i][0] = x;
    app.prompt_x[i][1] = x + w;
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0x707070));
    XDrawRectangle(app.dpy, app.xwin, app.gc, x, 2, static_cast<unsigned>(w - 4), kMenuHeight - 6);
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0x000000));
    draw_utf8(app, x + 6, baseline, label);
    x += w;
  }
}

// Draws the bar's commands from x, greyed where the library refuses them;
// gives where they end.
static int draw_commands(App& app, int x, int baseline) {
  for (int i = 0; i < kMenuItems; ++i) {
    MenuItem& m = app.menu[i];
    m.x0 = x;
    m.x1 = x + text_width(app, m.label) + 16;
    const bool enabled = item_enabled(app, i);
    app.menu_shown[i] = enabled ? 1 : 0;
    XSetForeground(app.dpy, app.gc, pixel_of(app, enabled ? 0x000000 : 0xA0A0A0));
    draw_utf8(app, x + 8, baseline, m.label);
    x = m.x1;
  }
  app.menu_right_x = x;
  return x;
}

// The lines of the panel below the bar: the message wrapped where it is
// too long for the room right of the commands, else none (the message, or
// the file's name and the caret's position, drawn at the bar's right).
static std::vector<std::string> draw_right(App& app, int x, int baseline) {
  // At the right: a message, else the file's name (marked while unsaved)
  // and the caret's line and column.  A message too long for the bar wraps
  // into a panel below it, over the text, until the next key.
  std::string right = app.message;
  if (right.empty()) {
    right = marked_name(app);
    const std::string at = position_text(app);
    right += (right.empty() || at.empty() ? "" : "  ") + at;
  }
  app.position_shown = position_text(app);
  const int room = app.width - x - 16;
  std::vector<std::string> lines;
  if (!right.empty()) {
    const int w = text_width(app, right);
    XSetForeground(app.dpy, app.gc, pixel_of(app, app.message.empty() ? 0x404040 : 0x202080));
    if (w <= room || app.message.empty()) {
      draw_utf8(app, std::max(x + 8, app.width - w - 8), baseline, right);
    } else {
      lines = wrap_words(app, right, std::max(app.width - 16, 40));
    }
  }
  return lines;
}

// Draws the panel of `lines` below the bar, first bringing back the text
// below a panel that shrank.
static void draw_panel(App& app, const std::vector<std::string>& lines) {
  const int lh = app.xfont != nullptr ? app.xfont->ascent + app.xfont->descent + 2 : 15;
  const int panel = lines.empty() ? 0 : 6 + lh * static_cast<int>(lines.size());
  if (panel < app.panel_h) {
    // The text below the old panel comes back from the surface.
    const int old = app.panel_h;
    app.panel_h = 0;
    put_rect(app, NuqRect{0, 0, clamp16(old), clamp16(app.width)});
    app.caret_drawn = false;
  }
  if (panel > 0) {
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0xFFF8D8));
    XFillRectangle(app.dpy, app.xwin, app.gc, 0, kMenuHeight, static_cast<unsigned>(app.width),
                   static_cast<unsigned>(panel));
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0x202080));
    for (size_t i = 0; i < lines.size(); ++i)
      draw_utf8(app, 8, kMenuHeight + 3 + lh * static_cast<int>(i + 1) - 3, lines[i]);
  }
  app.panel_h = panel;
}

void draw_menu(App& app) {
  XSetForeground(app.dpy, app.gc, pixel_of(app, app.prompting ? 0xFFF2C0 : 0xE4E4E4));
  XFillRectangle(app.dpy, app.xwin, app.gc, 0, 0, static_cast<unsigned>(std::max(app.width, 1)),
                 kMenuHeight - 1);
  XSetForeground(app.dpy, app.gc, pixel_of(app, 0x909090));
  XDrawLine(app.dpy, app.xwin, app.gc, 0, kMenuHeight - 1, app.width, kMenuHeight - 1);
  const int x = 6;
  const int baseline =
      app.xfont != nullptr ? (kMenuHeight - 1 + app.xfont->ascent - app.xfont->descent) / 2 : 15;
  if (app.prompting) {
    draw_question(app, x, baseline);
    for (int i = 0; i < kMenuItems; ++i) app.menu_shown[i] = -1;
    app.menu_dirty = false;
    return;
  }
  draw_panel(app, draw_right(app, draw_commands(app, x, baseline), baseline));
  app.menu_dirty = false;
}

// Only the right of the bar again, for a caret that moved: the file's name
// and the caret's place (typing moves it at every key; the commands and the
// rest of the bar stay as drawn).
void draw_position(App& app, std::string position) {
  const int x = app.menu_right_x;
  XSetForeground(app.dpy, app.gc, pixel_of(app, 0xE4E4E4));
  XFillRectangle(app.dpy, app.xwin, app.gc, x, 0, static_cast<unsigned>(std::max(app.width - x, 1)),
                 kMenuHeight - 1);
  app.position_shown = std::move(position);
  std::string right = marked_name(app);
  right += (right.empty() || app.position_shown.empty() ? "" : "  ") + app.position_shown;
  const int baseline =
      app.xfont != nullptr ? (kMenuHeight - 1 + app.xfont->ascent - app.xfont->descent) / 2 : 15;
  XSetForeground(app.dpy, app.gc, pixel_of(app, 0x404040));
  draw_utf8(app, std::max(x + 8, app.width - text_width(app, right) - 8), baseline, right);
}

bool menu_changed(App& app) {
  if (app.prompting) return false;
  for (int i = 0; i < kMenuItems; ++i)
    if (app.menu_shown[i] != (item_enabled(app, i) ? 1 : 0)) return true;
  return false;
}

/* ---- Title -------------------------------------------------------------------- */

// The window's and icon's names in UTF-8: WM_NAME and WM_ICON_NAME through
// Xutf8SetWMProperties (in the locale's encoding, or UTF8_STRING), and the
// UTF-8 _NET_WM_NAME and _NET_WM_ICON_NAME that window managers prefer.
void set_title(App& app, const std::string& title) {
  Xutf8SetWMProperties(app.dpy, app.xwin, title.c_str(), title.c_str(), nullptr, 0, nullptr,
                       nullptr, nullptr);
  const Atom utf8 = app.a_utf8 != 0 ? app.a_utf8 : XInternAtom(app.dpy, "UTF8_STRING", False);
  for (const char* prop : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
    XChangeProperty(app.dpy, app.xwin, XInternAtom(app.dpy, prop, False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
}

void update_title(App& app) {
  std::string title = marked_name(app);
  title += title.empty() ? "x11-editor (jolte458)" : " - x11-editor";
  if (title == app.title_shown) return;
  set_title(app, title);
  app.title_shown = title;
}

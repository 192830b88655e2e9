// Native-window mode host: a parent window holding two edit windows that the
// library creates.  Keystrokes and menu commands are delivered as a window
// system would (dispatched to the windows, never handed to the library by
// the host), the parent prints every control notification it receives, and
// a screenshot of the parent and its edit windows is written to argv[1].
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "jolte458.h"
#include "nuqs.h"

static const char* name_of(uint32_t win, uint32_t a, uint32_t b) {
  return win == a ? "name" : win == b ? "notes" : "?";
}

static uint32_t g_name = 0, g_notes = 0;
static int g_changes = 0;  // text-change notifications not printed yet
static uint32_t g_changed = 0;

// Prints the text-change notifications gathered since the last call as one line.
static void flush_changes() {
  if (g_changes == 0) return;
  std::printf("  notification: %s text changed (x%d)\n", name_of(g_changed, g_name, g_notes),
              g_changes);
  g_changes = 0;
}

// The parent's handler: what the library tells the host arrives here.
static intptr_t parent_handler(uint32_t, void* event) {
  const NuqControlEvent* ev = static_cast<const NuqControlEvent*>(event);
  if (ev->type != NUQ_EV_CONTROL) return 0;
  if (ev->code == 0) {
    if (ev->win != g_changed) flush_changes();
    g_changed = ev->win;
    ++g_changes;
  } else {
    flush_changes();
    std::printf("  notification: %s (control %u) %s the focus\n", name_of(ev->win, g_name, g_notes),
                ev->cid, ev->value != 0 ? "gained" : "lost");
  }
  return 0;
}

static void type(uint32_t win, const char* s) {
  for (; *s != 0; ++s) {
    NuqEvent ev;
    std::memset(&ev, 0, sizeof ev);
    NuqCharEvent* c = reinterpret_cast<NuqCharEvent*>(&ev);
    c->type = NUQ_EV_CHAR;
    c->code = static_cast<unsigned char>(*s);
    nuqk_win_dispatch_event(win, &ev);
  }
  flush_changes();
}

static intptr_t menu(uint32_t win, int16_t tag) {
  NuqEvent ev;
  std::memset(&ev, 0, sizeof ev);
  NuqMenuEvent* m = reinterpret_cast<NuqMenuEvent*>(&ev);
  m->type = NUQ_EV_MENU;
  m->tag = tag;
  intptr_t taken = nuqk_win_dispatch_event(win, &ev);
  flush_changes();
  return taken;
}

// Copies a window's surface into `screen` at (top, left) as runs of one
// colour, so that the screenshot shows the parent with its edit windows on it.
static void blit(uint32_t screen, uint32_t win, int16_t top, int16_t left) {
  int32_t w = 0, h = 0;
  const uint32_t* px = nuqs_surface(win, &w, &h);
  if (px == nullptr) return;
  NuqDrawTools tools;
  nuqv_app_get_default_ctools(&tools);
  tools.pen_pattern = 1;  // fill only
  for (int32_t v = 0; v < h; ++v) {
    for (int32_t x = 0; x < w;) {
      uint32_t c = px[v * w + x];
      int32_t end = x + 1;
      while (end < w && px[v * w + end] == c) ++end;
      tools.brush_color = 0x07000000u | c;
      nuqk_dwin_set_draw_ctools(screen, &tools);
      NuqRect r{static_cast<int16_t>(top + v), static_cast<int16_t>(left + x),
                static_cast<int16_t>(top + v + 1), static_cast<int16_t>(left + end)};
      nuqk_dwin_draw_rect(screen, &r);
      x = end;
    }
  }
}

static void print_text(const char* label, uint32_t tx) {
  std::printf("%s:", label);
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(tx); ++p) {
    nuqv_tx_get_line(tx, p, 0, 0, nullptr);
    std::printf(" [");
    for (uint16_t l = 0; l < nuqv_tx_get_num_par_lines(tx, p); ++l) {
      int32_t len = 0;
      const char* s = nuqv_tx_get_line(tx, p, 1, l, &len);
      if (s != nullptr) std::printf("%s%.*s", l > 0 ? " / " : "", static_cast<int>(len), s);
    }
    nuqv_tx_get_line(tx, p, 2, 0, nullptr);
    std::printf("]");
  }
  std::printf("\n");
}

int main(int argc, char** argv) {
  const char* png = argc > 1 ? argv[1] : "native_demo.png";
  nuqs_set_attr(718, 0);  // native-window mode, before the first call into the library

  NuqRect frame{20, 20, 260, 420};
  uint32_t parent = nuqk_win_create(1, &frame, "Native demo", 0, 0, 0, -1, parent_handler, 0);
  // DejaVu Sans when the stand-in has FreeType, else a synthetic box font.
  uint32_t font = nuqs_font_load(JOLTE_FONT_FILE, 13);
  if (font == 0) font = nuqs_font_create_fixed(8, 2, 10, 3);

  NuqCtlDef def{};
  def.rect = {10, 10, 40, 390};
  def.attrs = NUQV_TX_FRAME;
  def.cid = 1;
  def.font = font;
  g_name = nuqv_tx_create_def(&def, parent, 0);
  def.rect = {50, 10, 230, 390};
  def.attrs = NUQV_TX_FRAME | NUQV_TX_WORD_WRAP | NUQV_TX_VSCROLL;
  def.cid = 2;
  def.text = "Edit windows are child windows that the library creates.";
  g_notes = nuqv_tx_create_def(&def, parent, 0);
  if (parent == 0 || g_name == 0 || g_notes == 0) {
    std::fprintf(stderr, "could not create the windows\n");
    return 1;
  }
  std::printf("parent window %08x, edit windows: name %08x, notes %08x\n", parent, g_name, g_notes);
  std::printf("found by control id: 1 -> %s, 2 -> %s\n",
              name_of(nuqv_tx_get_tx(parent, 1), g_name, g_notes),
              name_of(nuqv_tx_get_tx(parent, 2), g_name, g_notes));

  std::printf("focus to name, typing \"Ada\":\n");
  nuqv_tx_set_active(g_name);
  type(g_name, "Ada");
  std::printf("focus to notes, typing at the end:\n");
  nuqv_tx_set_active(g_notes);
  nuqv_tx_set_sel(g_notes, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  type(g_notes, " Events reach them through class objects, and the parent hears of every change.");
  std::printf("Cut of the first word, sent to the parent as a menu command:\n");
  nuqv_tx_set_sel(g_notes, 0, 0, 0, 0, 0, 5);
  std::printf("  taken: %ld\n", static_cast<long>(menu(parent, NUQV_TX_MENU_CUT)));
  std::printf("Paste into name:\n");
  nuqv_tx_set_active(g_name);
  nuqv_tx_set_sel(g_name, 0, 0, 0xFFFF, 0, 0, 0xFFFF);
  type(g_name, " ");
  std::printf("  taken: %ld\n", static_cast<long>(menu(parent, NUQV_TX_MENU_PASTE)));

  print_text("name", g_name);
  print_text("notes", g_notes);
  std::printf("notes has %u lines\n", nuqv_tx_get_num_lines(g_notes));

  // Repaint everything, as a window system does before a screenshot.
  for (uint32_t ew : {g_name, g_notes}) {
    NuqRect all{};
    nuqk_vobj_get_client_rect(ew, &all);
    nuqk_dwin_invalidate_rect(ew, &all);
    nuqk_dwin_update(ew);
  }
  NuqRect client{};
  nuqk_vobj_get_client_rect(parent, &client);
  uint32_t screen = nuqk_win_create(1, &client, "screenshot", 0, 0, 0, -1, nullptr, 0);
  blit(screen, parent, 0, 0);
  // The caret on screen is the focused window's: carried over to the picture
  // at its place in the parent, with the bar as high as a line of the font.
  uint32_t focused = nuqk_scr_get_focus_vobj();
  int16_t cv = 0, ch = 0;
  bool caret = false;
  for (uint32_t ew : {g_name, g_notes}) {
    NuqRect outer{};
    nuqk_vobj_get_outer_rect(ew, &outer);
    blit(screen, ew, outer.top, outer.left);
    if (ew == focused && nuqs_caret_shown(ew, &cv, &ch)) {
      caret = true;
      cv = static_cast<int16_t>(cv + outer.top);
      ch = static_cast<int16_t>(ch + outer.left);
    }
  }
  if (caret) {
    nuqv_dwin_set_font(screen, font);
    nuqk_win_set_caret_pos(screen, nuq_point(cv, ch));
    nuqk_win_set_caret_visible(screen, 1);
    nuqk_scr_set_focus_vobj(screen);
  }
  int ok = nuqs_write_png(screen, png);
  if (caret) nuqk_scr_set_focus_vobj(focused);
  nuqk_vobj_destroy(screen);
  std::printf("screenshot %s: %s\n", png, ok ? "written" : "not written");

  nuqv_tx_destroy(g_name);
  nuqk_vobj_destroy(parent);  // takes the second edit window along
  nuqv_font_destroy(font);
  std::printf("edit windows left: %u\n", nuqv_tx_get_next_tx(0, 0) != 0 ? 1u : 0u);
  return ok ? 0 : 1;
}

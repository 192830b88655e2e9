// hello: a host program in virtual-object mode.
//
// It opens a window, creates two framed, word-wrapping edit objects, fills
// them with paragraphs, selects across paragraphs in one and scrolls the
// other, paints and writes a screenshot.  Then it replays a scripted user
// interaction through nuqv_tx_process_event -- a click, a drag across lines,
// a double click on a word, typing, a Cut and a Paste -- and writes a second
// screenshot.  Then an input method's composition is shown inline in the
// left object (nuqv_tx_set_preedit), as a host's input method would show
// it while the user composes, and a third screenshot is written.  Finally
// it destroys the objects and reports what it did.
#include <cstdio>
#include <cstring>
#include <string>

#include "jolte458.h"
#include "nuqs.h"

namespace {

// The window's handler: every event goes to the edit objects first.
intptr_t host_handler(uint32_t win, void* event) {
  return nuqv_tx_process_event(win, event);
}

std::string paragraph(uint32_t tx, uint16_t par) {
  std::string out;
  uint16_t lines = nuqv_tx_get_num_par_lines(tx, par);
  nuqv_tx_get_line(tx, par, 0, 0, nullptr);
  for (uint16_t l = 0; l < lines; ++l) {
    int32_t len = 0;
    const char* s = nuqv_tx_get_line(tx, par, 1, l, &len);
    if (s != nullptr) out.append(s, static_cast<size_t>(len));
  }
  nuqv_tx_get_line(tx, par, 2, 0, nullptr);
  return out;
}

void print_selection(const char* what, uint32_t tx) {
  uint16_t p1, l1, c1, p2, l2, c2;
  nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
  std::printf("  %-28s selection (%u, %u, %u) .. (%u, %u, %u)\n", what, p1, l1, c1, p2, l2, c2);
}

void pointer(uint32_t win, int32_t type, int16_t v, int16_t h, uint16_t shift = 0) {
  NuqPointerEvent e{type, v, h, shift, 0};
  nuqv_tx_process_event(win, &e);
}

void key(uint32_t win, uint16_t code, uint16_t virtual_key = 0, uint16_t shift = 0) {
  NuqCharEvent e{NUQ_EV_CHAR, code, shift, 0, virtual_key};
  nuqv_tx_process_event(win, &e);
}

void menu(uint32_t win, int16_t tag) {
  NuqMenuEvent e{NUQ_EV_MENU, tag, 0};
  nuqv_tx_process_event(win, &e);
}

const char* const kLeft[] = {
    "jolte458 gives a host application edit objects: multi-paragraph, word-wrapping text "
    "fields drawn into its windows.",
    "Name\tKind\tWhere",
    "wrap\tlines\tmodel",
    "caret\tview\tview",
    "Typing, editing keys, caret keys, mouse selection by characters and words, auto-scrolling "
    "and Cut, Copy and Paste all happen inside the object; the host only passes its window's "
    "events in.",
};

const char* const kRight[] = {
    "Line 1: the second object is scrolled down by a few lines.",
    "Line 2: each paragraph is broken into lines at spaces and tabs.",
    "Line 3: words that do not fit move to the next line.",
    "Line 4: a word longer than the whole line is broken by force.",
    "Line 5: supercalifragilisticexpialidociously long words included.",
    "Line 6: the caret marks the insertion point.",
    "Line 7: the highlight swaps text and background colours.",
};

}  // namespace

int main(int argc, char** argv) {
  std::string shot1 = argc > 1 ? argv[1] : "hello.png";
  std::string shot2 = argc > 2 ? argv[2] : shot1.substr(0, shot1.rfind('.')) + "-script.png";
  std::string shot3 = argc > 3 ? argv[3] : shot1.substr(0, shot1.rfind('.')) + "-compose.png";

  NuqRect wr{0, 0, 360, 640};
  uint32_t win = nuqk_win_create(1, &wr, "hello", 0, 0, 0, -1, host_handler, 0);
  nuqk_scr_set_focus_vobj(win);  // edit-menu commands go to the focused window's active object
  uint32_t font = nuqs_font_load(JOLTE_FONT_FILE, 14);
  std::printf("window %u, font: %s\n", win, font != 0 ? "DejaVu Sans 14 px" : "synthetic");
  if (font != 0) nuqv_dwin_set_font(win, font);

  const uint16_t attrs = NUQV_TX_FRAME | NUQV_TX_WORD_WRAP | NUQV_TX_VSCROLL | NUQV_TX_HSCROLL;
  NuqRect ra{10, 10, 350, 320};
  NuqRect rb{10, 330, 190, 630};
  uint32_t a = nuqv_tx_create(win, &ra, attrs, 0, 0, 0);
  uint32_t b = nuqv_tx_create(win, &rb, attrs, 0, 0, 0);
  for (const char* p : kLeft) nuqv_tx_add_par(a, 0xFFFF, p);
  for (const char* p : kRight) nuqv_tx_add_par(b, 0xFFFF, p);
  std::printf("created objects %u and %u in window %u\n", a, b, win);
  for (uint32_t tx : {a, b}) {
    NuqRect v{};
    nuqv_tx_get_view(tx, &v);
    std::printf(
        "  object %u: %u paragraphs, %u lines, text rectangle (%d, %d, %d, %d), tab stop %u\n", tx,
        nuqv_tx_get_num_pars(tx), nuqv_tx_get_num_lines(tx), v.top, v.left, v.bottom, v.right,
        nuqv_tx_get_tabstop(tx));
  }

  nuqv_tx_set_sel(a, 0, 1, 6, 2, 0, 4);
  print_selection("object 1 after set_sel", a);
  nuqv_tx_scroll_vert(b, -3);
  uint16_t top = 0, top_par = 0, top_line = 0;
  nuqv_tx_get_origin(b, &top_par, &top_line, &top, nullptr);
  // The insertion point of the active object goes to the start of its top
  // line, so that the picture shows where typing would go.
  nuqv_tx_set_sel(b, top_par, top_line, 0, top_par, top_line, 0);
  std::printf("  object %u scrolled: top line index %u\n", b, top);
  nuqk_dwin_update(win);
  std::printf("screenshot: %s (%s)\n", shot1.c_str(),
              nuqs_write_png(win, shot1.c_str()) ? "written" : "FAILED");

  // A scripted interaction with object b, in window coordinates.
  std::printf("scripted interaction with object %u:\n", b);
  NuqRect vb{};
  nuqv_tx_get_view(b, &vb);
  int16_t x0 = static_cast<int16_t>(vb.left + 4), y0 = static_cast<int16_t>(vb.top + 6);
  pointer(win, NUQ_EV_PRESS, y0, x0);
  pointer(win, NUQ_EV_RELEASE, y0, x0);
  print_selection("click at the first line", b);
  pointer(win, NUQ_EV_PRESS, y0, x0);
  pointer(win, NUQ_EV_MOVE, static_cast<int16_t>(y0 + 40), static_cast<int16_t>(x0 + 80));
  pointer(win, NUQ_EV_RELEASE, static_cast<int16_t>(y0 + 40), static_cast<int16_t>(x0 + 80));
  print_selection("drag across lines", b);
  pointer(win, NUQ_EV_DOUBLE, static_cast<int16_t>(y0 + 60), static_cast<int16_t>(x0 + 60));
  pointer(win, NUQ_EV_RELEASE, static_cast<int16_t>(y0 + 60), static_cast<int16_t>(x0 + 60));
  print_selection("double click on a word", b);
  for (const char* c = "typed"; *c != 0; ++c) key(win, static_cast<uint16_t>(*c));
  print_selection("typing replaces the word", b);
  key(win, NUQ_KEY_LINE_START, 1);
  key(win, NUQ_KEY_LINE_END, 1, 1);  // with Shift
  print_selection("shift+end selects the line", b);
  menu(win, NUQV_TX_MENU_CUT);
  print_selection("cut", b);
  key(win, NUQ_KEY_TEXT_END, 1);
  key(win, 13);
  menu(win, NUQV_TX_MENU_PASTE);
  print_selection("paste at the end", b);
  uint16_t last = static_cast<uint16_t>(nuqv_tx_get_num_pars(b) - 1);
  std::printf("  last paragraph now: \"%s\"\n", paragraph(b, last).c_str());
  nuqk_dwin_update(win);
  std::printf("screenshot: %s (%s)\n", shot2.c_str(),
              nuqs_write_png(win, shot2.c_str()) ? "written" : "FAILED");

  // A composition in the left object: typed text, then the uncommitted
  // reading of a Japanese input method, its caret after the second of four
  // characters.  It is drawn underlined where the caret was, and is not text.
  nuqv_tx_set_active(a);
  nuqv_tx_set_sel(a, 0, 0, 0, 0, 0, 0);
  key(win, NUQ_KEY_TEXT_END, 1);
  key(win, 13);
  for (const char* c = "Composing: "; *c != 0; ++c) key(win, static_cast<uint16_t>(*c));
  const char* const reading = "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93\xE3\x81\x94";  // nihongo
  const uint16_t shown = nuqv_tx_set_preedit(a, reading, 12, 6);
  NuqRect cr{};
  nuqv_tx_get_caret_rect(a, &cr);
  std::printf("composition in object %u: %s, its caret at (%d, %d, %d, %d)\n", a,
              shown ? "shown" : "FAILED", cr.top, cr.left, cr.bottom, cr.right);
  std::printf("  its paragraph's text: \"%s\" (the composition is not text)\n",
              paragraph(a, static_cast<uint16_t>(nuqv_tx_get_num_pars(a) - 1)).c_str());
  nuqk_dwin_update(win);
  std::printf("screenshot: %s (%s)\n", shot3.c_str(),
              nuqs_write_png(win, shot3.c_str()) ? "written" : "FAILED");
  nuqv_tx_set_preedit(a, nullptr, 0, 0);

  std::printf("destroying object %u: %s\n", a, nuqv_tx_destroy(a) ? "done" : "failed");
  std::printf("  object %u valid: %u, object %u valid: %u\n", a, nuqv_tx_is_valid(a), b,
              nuqv_tx_is_valid(b));
  nuqv_tx_destroy(b);
  nuqk_vobj_destroy(win);
  if (font != 0) nuqv_font_destroy(font);
  std::printf("reports from the library: %d\n", nuqs_error_count());
  return 0;
}

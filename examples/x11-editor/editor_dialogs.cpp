// x11-editor: the single-line field's uses beyond the showcase - Find, Go to
// line and Save As take their text there.
#include "editor_int.h"

/* ---- The field's uses --------------------------------------------------------- */

// The field takes what a command asks for: its text is `text`, selected,
// and the bar says what Enter does.
void start_field(App& app, FieldUse use, const std::string& text) {
  app.field_use = use;
  nuqv_tx_clear(app.field);
  nuqv_tx_add_par(app.field, 0xFFFF, text.c_str());
  nuqv_tx_set_active(app.field);
  nuqv_tx_set_sel(app.field, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
  switch (use) {
    case FieldUse::kFind:
      set_message(app, std::string("Find: type the text, Enter finds it (F3 next, Shift+F3 "
                                   "previous, Alt+C: ") +
                           (app.match_case ? "matching case" : "ignoring case") + ", Esc ends)");
      break;
    case FieldUse::kGoto:
      set_message(app, "Go to line: type its number, Enter goes there (Esc ends)");
      break;
    case FieldUse::kSaveAs:
      set_message(app, "Save as: type the file's path, Enter saves (Esc ends)");
      break;
    case FieldUse::kNone:
      break;
  }
}

void end_field(App& app) {
  app.field_use = FieldUse::kNone;
  nuqv_tx_set_active(app.area);
  set_message(app, "");
}

// Enter in the field carries out what it was taking.
void field_enter(App& app) {
  const FieldUse use = app.field_use;
  const std::string text = nuqv_tx_get_num_pars(app.field) > 0 ? app_paragraph(app.field, 0) : "";
  end_field(app);
  std::string error;
  switch (use) {
    case FieldUse::kFind:
      app.find_text = text;
      app_find(app, text, false);
      break;
    case FieldUse::kGoto: {
      char* end = nullptr;
      const unsigned long n = std::strtoul(text.c_str(), &end, 10);
      if (text.empty() || end == nullptr || *end != '\0' || n == 0)
        refuse(app, "go to line: \"" + text + "\" is not a line number");
      else
        app_goto_line(app, static_cast<uint32_t>(std::min<unsigned long>(n, 0xFFFFFFFFu)));
      break;
    }
    case FieldUse::kSaveAs:
      if (!app_save_as(app, text, &error) && !error.empty()) set_message(app, error);
      break;
    case FieldUse::kNone:
      break;
  }
}

/* ---- Find --------------------------------------------------------------------- */

// Case folding for Find that keeps byte offsets: ASCII letters and the
// Latin-1 capitals (two bytes each way).
static std::string fold_case(std::string s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) s[i + 1] = static_cast<char>(d + 32);
      ++i;
    }
  }
  return s;
}

// (line, col) of byte offset `off` of paragraph `par` of the area.
static void place_of(uint32_t tx, uint16_t par, const std::string& text, size_t off, uint16_t* line,
                     uint16_t* col) {
  uint32_t chars = 0;
  for (size_t i = 0; i < off && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  from_offset(tx, SelEnd{par, chars}, line, col);
}

bool app_find(App& app, const std::string& needle, bool back) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (needle.empty() || pars == 0) return false;
  const std::string want = app.match_case ? needle : fold_case(needle);
  const Span s = selection_span(tx);
  // One pass over every paragraph from the selection's, and the start of
  // that one again after wrapping.
  for (uint32_t k = 0; k <= pars; ++k) {
    const uint16_t par =
        static_cast<uint16_t>(back ? (s.p1 + pars - k % pars) % pars : (s.p2 + k) % pars);
    const std::string raw = app_paragraph(tx, par);
    const std::string text = app.match_case ? raw : fold_case(raw);
    size_t at = std::string::npos;
    if (!back) {
      at = text.find(want, k == 0 ? s.o2 : 0);
    } else if (k == 0) {
      if (s.o1 >= want.size()) at = text.rfind(want, s.o1 - want.size());
    } else {
      at = text.rfind(want);
    }
    if (at == std::string::npos) continue;
    const bool wrapped = k == pars || (back ? k > s.p1 : s.p2 + k >= pars);
    uint16_t l1, c1, l2, c2;
    place_of(tx, par, raw, at, &l1, &c1);
    place_of(tx, par, raw, at + want.size(), &l2, &c2);
    nuqv_tx_set_sel(tx, par, l1, c1, par, l2, c2);
    set_message(app, wrapped ? (back ? "Find went on from the end of the text"
                                     : "Find went on from the start of the text")
                             : "");
    return true;
  }
  refuse(app, "\"" + needle + "\" is not in the text" +
                  (app.match_case ? " (matching case)" : " (ignoring case)"));
  return false;
}

/* ---- Go to -------------------------------------------------------------------- */

void app_goto_line(App& app, uint32_t line) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (pars == 0) return;
  const uint16_t par = static_cast<uint16_t>(std::min<uint32_t>(line, pars) - 1);
  nuqv_tx_set_active(tx);
  nuqv_tx_set_sel(tx, par, 0, 0, par, 0, 0);
  // The line goes to the top of the view: its index among all the wrapped
  // lines is past what the 16-bit counts hold in a long text.
  int64_t index = 0;
  for (uint16_t p = 0; p < par; ++p) index += nuqv_tx_get_num_par_lines(tx, p);
  scroll_to_top_line(app, index);
  set_message(app, line > pars ? "the file has " + with_commas(pars) + " lines: went to the last"
                               : "line " + with_commas(line));
}

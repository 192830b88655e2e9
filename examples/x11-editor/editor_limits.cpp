// x11-editor: the limits the area's text is held to.
//
// The editor holds the area's text to the limits under which it opens files
// (textfile.h), so that every file it saves opens again: an edit that would
// make a line longer than kMaxLineBytes or the file longer than kMaxLines is
// refused before it reaches the object, with the bell and the reason in the
// bar.  The library's own refusals (reports in the stand-in's error log) are
// made as visible.
#include "editor_int.h"

/* ---- Measuring ---------------------------------------------------------------- */

// Bytes of paragraph `par`: its lines lie back to back and the last ends
// with a NUL, so the first line's text runs to the paragraph's end.
static size_t par_bytes(uint32_t tx, uint16_t par) {
  nuqv_tx_get_line(tx, par, 0, 0, nullptr);
  const char* s = nuqv_tx_get_line(tx, par, 1, 0, nullptr);
  const size_t n = s != nullptr ? std::strlen(s) : 0;
  nuqv_tx_get_line(tx, par, 2, 0, nullptr);
  return n;
}

// Byte offset in paragraph `par` of (line, col), a place the object gave.
static size_t par_offset(uint32_t tx, uint16_t par, uint16_t line, uint16_t col) {
  nuqv_tx_get_line(tx, par, 0, 0, nullptr);
  const char* first = nuqv_tx_get_line(tx, par, 1, 0, nullptr);
  int32_t len = 0;
  const uint16_t lines = nuqv_tx_get_num_par_lines(tx, par);
  const char* s = line < lines ? nuqv_tx_get_line(tx, par, 1, line, &len) : nullptr;
  size_t off = 0;
  if (first != nullptr && s != nullptr) {
    const int32_t n = col == 0 ? 0 : nuqv_str_get_n_char_size(s, col);
    off = static_cast<size_t>(s - first) + std::min<size_t>(std::max(n, 0), std::max(len, 0));
  }
  nuqv_tx_get_line(tx, par, 2, 0, nullptr);
  return off;
}

Span selection_span(uint32_t tx) {
  uint16_t a[3], b[3];
  nuqv_tx_get_sel(tx, &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]);
  if (std::lexicographical_compare(b, b + 3, a, a + 3)) std::swap_ranges(a, a + 3, b);
  if (nuqv_tx_get_num_pars(tx) == 0) return Span{0, 0, 0, 0};
  return Span{a[0], b[0], par_offset(tx, a[0], a[1], a[2]), par_offset(tx, b[0], b[1], b[2])};
}

std::string with_commas(size_t n) {
  std::string d = std::to_string(n), out;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

static std::string too_long(size_t line, size_t bytes) {
  return "refused: line " + with_commas(line + 1) + " would be " + with_commas(bytes) +
         " bytes long; lines of at most " + with_commas(kMaxLineBytes) +
         " bytes can be saved and opened again";
}

/* ---- Checks before an edit ---------------------------------------------------- */

// Why replacing the selection of the area by `pieces` (the inserted text's
// paragraphs: one piece inserts inside a line, n pieces make n - 1 breaks)
// would break a limit, or "".
std::string check_insert(App& app, const std::vector<std::string>& pieces) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (pars == 0 || pieces.empty()) return "";
  uint16_t a[3], b[3];
  nuqv_tx_get_sel(tx, &a[0], &a[1], &a[2], &b[0], &b[1], &b[2]);
  Span s{};
  size_t head = 0, tail = 0;
  if (pieces.size() == 1 && std::equal(a, a + 3, b)) {
    // Text inside a line with no selection (every typed key): the line keeps
    // all its bytes, wherever the caret stands in it, so the place's offset
    // is not needed.
    s = Span{a[0], a[0], 0, 0};
    head = par_bytes(tx, a[0]);
  } else {
    s = selection_span(tx);
    const size_t bytes = par_bytes(tx, s.p2);
    head = s.o1;
    tail = bytes - std::min(s.o2, bytes);
  }
  const size_t after = static_cast<size_t>(pars) - (s.p2 - s.p1) + pieces.size() - 1;
  if (after > kMaxLines)
    return "refused: the file would have " + with_commas(after) + " lines; at most " +
           with_commas(kMaxLines) + " can be held";
  for (size_t i = 0; i < pieces.size(); ++i) {
    size_t n = pieces[i].size() + (i == 0 ? head : 0) + (i + 1 == pieces.size() ? tail : 0);
    if (n > kMaxLineBytes) return too_long(s.p1 + i, n);
  }
  return "";
}

// Why Backspace (forward false) or Delete with an empty selection would join
// two lines into one too long, or "".
std::string check_join(App& app, bool forward) {
  const uint32_t tx = app.area;
  const uint16_t pars = nuqv_tx_get_num_pars(tx);
  if (pars < 2 || app_has_selection(tx)) return "";
  const Span s = selection_span(tx);
  const size_t len = par_bytes(tx, s.p1);
  uint16_t first;
  if (!forward && s.o1 == 0 && s.p1 > 0)
    first = static_cast<uint16_t>(s.p1 - 1);
  else if (forward && s.o1 >= len && s.p1 + 1 < pars)
    first = s.p1;
  else
    return "";
  const size_t n = par_bytes(tx, first) + par_bytes(tx, static_cast<uint16_t>(first + 1));
  if (n <= kMaxLineBytes) return "";
  return "refused: joining lines " + with_commas(first + 1u) + " and " + with_commas(first + 2u) +
         " would make a line of " + with_commas(n) + " bytes; at most " +
         with_commas(kMaxLineBytes) + " can be saved and opened again";
}

// The clipboard's text as the paragraphs a paste makes: the stand-in ends a
// line at "\r\n", "\r" or "\n".
static std::vector<std::string> paste_pieces(const char* text, size_t n) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out.emplace_back();
      if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

std::string check_paste(App& app) {
  int32_t size = 0;
  const char* text = nuqs_clipboard_text(&size);
  if (text == nullptr || size <= 0) return "";
  return check_insert(app, paste_pieces(text, static_cast<size_t>(size)));
}

/* ---- Refusals ----------------------------------------------------------------- */

// Rings the bell and says why in the bar.
void refuse(App& app, const std::string& why) {
  XBell(app.dpy, 0);
  ++app.bells;
  set_message(app, why);
}

// Makes the library's refusals during the user's event visible (reports from
// `since` on): a line too long for the store, a paragraph past the object's
// count, memory run out.
void show_library_refusals(App& app, int since) {
  const int n = nuqs_error_count();
  std::string why;
  for (int i = since; i < n; ++i) {
    NuqsError e{};
    if (nuqs_error_get(i, &e) != 1) continue;
    if (e.code == 0x640000)
      why = "refused: the line would grow past what the edit object can hold";
    else if (e.code == 0x1260002)
      why = "refused: the text would have more lines than the edit object can hold";
    else if (e.code == 0x1510002)
      why = "out of memory: the edit was not done in full";
  }
  if (!why.empty()) refuse(app, why);
}

// The text-input operations of the fuzz driver, in text-input runs only:
// text inserted as typed (nuqv_tx_insert_text), predicted on the model as a
// paste of the same text, and compositions (nuqv_tx_set_preedit), which the
// model never sees.  The checks after each operation are the usual ones: a
// composition that shows must leave the screen equal to a full repaint, and
// it must never reach the text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_run.h"
#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"

namespace fuzz {

namespace {

// Whether `t` is well-formed UTF-8: no overlong form, surrogate, value past
// U+10FFFF or sequence cut short.
bool valid_utf8(const std::string& t) {
  size_t i = 0;
  while (i < t.size()) {
    const auto b = static_cast<unsigned char>(t[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (t.size() - i <= n) return false;  // cut short
    for (size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(t[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// Pieces of what input methods commit and compose: Latin with accents, the
// euro sign, CJK, an emoji (4 bytes), combining marks, Devanagari, line ends
// of every kind, a tab, and malformed sequences (a lone continuation byte,
// an overlong slash, a surrogate, a sequence cut short).
const char* const kPieces[] = {
    "a",
    "word ",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    "\xF0\x9F\x98\x80",
    "e\xCC\x81",
    "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7",
    "\r\n",
    "\n",
    "\r",
    "\t",
    "\x80",
    "\xC0\xAF",
    "\xED\xA0\x80",
    "\xE2\x82",
};
constexpr size_t kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);

// The call as it is made, for reading reproducers (FUZZ_TRACE).
void trace(const char* what, uint32_t h, bool null_text, const std::string& t, uint32_t length,
           long caret) {
  if (std::getenv("FUZZ_TRACE") == nullptr) return;
  std::fprintf(stderr, "    %s(%u, %s", what, h, null_text ? "NULL" : "\"");
  for (size_t i = 0; !null_text && i < t.size() && i < 40; ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x20 && c < 0x7F)
      std::fprintf(stderr, "%c", c);
    else
      std::fprintf(stderr, "\\x%02X", c);
  }
  std::fprintf(stderr, "%s, %u", null_text ? "" : "\"", length);
  if (caret >= 0) std::fprintf(stderr, ", %ld", caret);
  std::fprintf(stderr, ")");
}

void trace_result(uint16_t got) {
  if (std::getenv("FUZZ_TRACE") != nullptr) std::fprintf(stderr, " = %u\n", got);
}

}  // namespace

// A text for the text-input exports: pieces from the table, a raw text from
// the input (gen_text: any bytes, a null pointer, long repetitions), or
// pieces with a NUL among them.
std::string Run::gen_input_text(bool* null_text) {
  *null_text = false;
  const uint8_t b = in_.u8();
  if (b >= 0x80) return gen_text(null_text);
  std::string t;
  for (uint8_t k = 0; k < (b & 7) && !in_.done(); ++k) t += kPieces[in_.u8() % kPieceCount];
  if (b & 0x40) t += std::string("x\0y", 3);
  return t;
}

// Line ends an inserted text keeps; later ones become spaces.  A long
// repetition could otherwise make tens of thousands of paragraphs in one
// call, and every later check walks them all, so that a run takes seconds
// per operation (the paragraph array's limit has unit tests of its own).
constexpr size_t kMaxLineEnds = 2000;

// What inserting `text` leaves in object id: nothing for a text refused
// whole (a null one, into a read-only object, empty, with a NUL, not UTF-8,
// or too large for the store), else the model's insertion.
void Run::predict_insert_text(int32_t id, const std::string& text, bool null_text) {
  FuzzObject o = fuzz_read_object(id);
  if (o.rec.state & TXS_HL_HIDDEN) allowed_ |= R_HL_HIDDEN;
  Expect e;
  e.known = true;
  e.text = model_[id];
  e.note = NOTE_NONE;
  Place a, b;
  bool had_sel = false;
  const bool refused = null_text || (o.rec.attrs & TXA_READ_ONLY) || text.empty() ||
                       text.find('\0') != std::string::npos || !valid_utf8(text);
  if (refused) {
    expect_[id] = e;
    return;
  }
  if (!selection_places(o, &a, &b, &had_sel)) {
    resync_.insert(id);
    return;
  }
  MText& m = e.text;
  const MText before = m;
  Place at;
  const bool changed = model_insert_text(m, text, a, b, had_sel, o.rec, &at);
  bool fits = m.size() <= 0xFFFF;
  for (const MPar& p : m) fits = fits && p.text.size() <= NUQV_TX_MAX_PAR_BYTES;
  if (!changed) {
    // Nothing left to insert (the limit cut it, or a single paragraph
    // joined only line ends) and no selection: nothing changes, not
    // even an empty object's first paragraph, and the selection stays.
    m = before;
  } else if (fits) {
    e.note = NOTE_AUTO;
    e.point = true;
    e.at = at;
  } else {
    // Refused whole as the store reports it.
    m = before;
  }
  expect_[id] = e;
}

bool Run::op_insert_text(Op) {
  const uint32_t h = pick_handle();
  bool null_text = false;
  std::string text = gen_input_text(&null_text);
  size_t ends = 0;
  for (char& ch : text)
    if ((ch == '\r' || ch == '\n') && ++ends > kMaxLineEnds) ch = ' ';
  // A null pointer goes with a non-zero length (refused), or with 0.
  const uint32_t length = null_text ? in_.u8() % 2 : static_cast<uint32_t>(text.size());
  const int32_t id = id_of(h);
  allowed_ |= R_INTERNAL | R_RANGE | R_TOO_LARGE;
  key_op_ = true;  // the user's text: "text changed" goes to the parent
  if (id != 0) predict_insert_text(id, text, null_text);
  g_act.edit_of = id;
  trace("insert_text", h, null_text, text, length, -1);
  const uint16_t got = nuqv_tx_insert_text(h, null_text ? nullptr : text.data(), length);
  trace_result(got);
  return true;
}

bool Run::op_preedit(Op) {
  const uint32_t h = pick_handle();
  bool null_text = false;
  const std::string text = gen_input_text(&null_text);
  const uint32_t length = null_text ? in_.u8() % 2 : static_cast<uint32_t>(text.size());
  // Mostly a caret inside the composition, sometimes past its end.
  const uint8_t c = in_.u8();
  const uint32_t caret = c < 0xF0 ? c % (length + 1) : length + c % 4;
  allowed_ |= R_INTERNAL | R_RANGE;
  if (int32_t id = id_of(h); id != 0) {
    Expect e;  // never text: the model stays as it is
    e.known = true;
    e.text = model_[id];
    e.note = NOTE_NONE;
    expect_[id] = e;
  }
  trace("set_preedit", h, null_text, text, length, caret);
  const uint16_t got = nuqv_tx_set_preedit(h, null_text ? nullptr : text.data(), length, caret);
  trace_result(got);
  return true;
}

}  // namespace fuzz

// x11-editor: text from the X input method, and where its windows go.
#include "x11_input.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "x11_keys.h"

namespace {

// Whether the input method offers `style` exactly.
bool offers(XIM im, XIMStyle style) {
  XIMStyles* styles = nullptr;
  if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr)
    return false;
  bool found = false;
  for (unsigned i = 0; i < styles->count_styles; ++i)
    found = found || styles->supported_styles[i] == style;
  XFree(styles);
  return found;
}

void put_utf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The characters of an XIMText: wide characters are code points (Xlib's
// wchar_t is UCS-4 wherever the editor builds), multi-byte text is in the
// locale's encoding and is decoded with it.  A byte the locale cannot decode
// becomes U+FFFD, so the count of characters stays what the input method
// counted as nearly as it can.
std::u32string text_chars(const XIMText* t) {
  std::u32string out;
  if (t == nullptr) return out;
  if (t->encoding_is_wchar) {
    if (t->string.wide_char == nullptr) return out;
    for (unsigned short i = 0; i < t->length; ++i) {
      const auto cp = static_cast<uint32_t>(t->string.wide_char[i]);
      out +=
          (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) ? static_cast<char32_t>(cp) : U'\uFFFD';
    }
    return out;
  }
  const char* s = t->string.multi_byte;
  if (s == nullptr) return out;
  size_t n = std::strlen(s);
  std::mbstate_t st{};
  while (n > 0) {
    wchar_t w = 0;
    const size_t k = std::mbrtowc(&w, s, n, &st);
    if (k == 0) break;
    if (k == static_cast<size_t>(-1) || k == static_cast<size_t>(-2)) {
      out += U'\uFFFD';
      st = std::mbstate_t{};
      ++s;
      --n;
      continue;
    }
    const auto cp = static_cast<uint32_t>(w);
    out += (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) ? static_cast<char32_t>(cp) : U'\uFFFD';
    s += k;
    n -= k;
  }
  return out;
}

int on_preedit_start(XIC, XPointer client, XPointer) {
  auto* c = reinterpret_cast<Composition*>(client);
  c->chars.clear();
  c->caret = 0;
  c->changed = true;
  return -1;  // no limit on the composition's length
}

void on_preedit_done(XIC, XPointer client, XPointer) {
  auto* c = reinterpret_cast<Composition*>(client);
  c->chars.clear();
  c->caret = 0;
  c->changed = true;
}

void on_preedit_draw(XIC, XPointer client, XPointer data) {
  auto* c = reinterpret_cast<Composition*>(client);
  const auto* d = reinterpret_cast<XIMPreeditDrawCallbackStruct*>(data);
  if (d == nullptr) return;
  x11_composition_draw(*c, d->chg_first, d->chg_length, text_chars(d->text), d->caret);
}

void on_preedit_caret(XIC, XPointer client, XPointer data) {
  auto* c = reinterpret_cast<Composition*>(client);
  auto* d = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(data);
  if (d == nullptr) return;
  d->position = x11_composition_move_caret(*c, d->direction, d->position);
}

template <typename F>
XIMProc as_proc(F* f) {
  return reinterpret_cast<XIMProc>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

void x11_composition_draw(Composition& c, int first, int length, const std::u32string& text,
                          int caret) {
  const size_t size = c.chars.size();
  const size_t from = std::min(static_cast<size_t>(std::max(first, 0)), size);
  const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), size - from);
  c.chars.replace(from, count, text);
  c.caret = std::min(static_cast<size_t>(std::max(caret, 0)), c.chars.size());
  c.changed = true;
  ++c.draws;
}

int x11_composition_move_caret(Composition& c, int direction, int position) {
  const size_t size = c.chars.size();
  size_t at = std::min(c.caret, size);
  switch (direction) {
    case XIMForwardChar:
      at = std::min(at + 1, size);
      break;
    case XIMBackwardChar:
      at = at > 0 ? at - 1 : 0;
      break;
    case XIMLineStart:
      at = 0;
      break;
    case XIMLineEnd:
      at = size;
      break;
    case XIMAbsolutePosition:
      at = std::min(static_cast<size_t>(std::max(position, 0)), size);
      break;
    default:
      break;
  }
  if (at != c.caret) c.changed = true;
  c.caret = at;
  return static_cast<int>(at);
}

std::string x11_composition_utf8(const Composition& c, uint32_t* caret_bytes) {
  std::string out;
  *caret_bytes = 0;
  for (size_t i = 0; i < c.chars.size(); ++i) {
    if (i == c.caret) *caret_bytes = static_cast<uint32_t>(out.size());
    put_utf8(static_cast<uint32_t>(c.chars[i]), &out);
  }
  if (c.caret >= c.chars.size()) *caret_bytes = static_cast<uint32_t>(out.size());
  return out;
}

// An input context of `style` for win with the composition attributes
// `attrs` (freed here), or nullptr when the input method refuses it.
static XIC create_styled(XIM im, Window win, XIMStyle style, XVaNestedList attrs) {
  XIC ic = XCreateIC(im, XNInputStyle, style, XNClientWindow, win, XNFocusWindow, win,
                     XNPreeditAttributes, attrs, nullptr);
  XFree(attrs);
  return ic;
}

InputContext x11_input_create(XIM im, Window win, XFontSet fontset, XPoint spot,
                              bool allow_on_the_spot) {
  InputContext ctx;
  if (im == nullptr) return ctx;
  const XIMStyle on_spot = XIMPreeditCallbacks | XIMStatusNothing;
  if (allow_on_the_spot && offers(im, on_spot)) {
    ctx.composition = std::make_unique<Composition>();
    auto* client = reinterpret_cast<XPointer>(ctx.composition.get());
    // Xlib keeps one callback type for all four; the start callback gives
    // an int (the longest composition the client takes).
    XIMCallback start{client, as_proc(on_preedit_start)};
    XIMCallback done{client, as_proc(on_preedit_done)};
    XIMCallback draw{client, as_proc(on_preedit_draw)};
    XIMCallback caret{client, as_proc(on_preedit_caret)};
    XVaNestedList attrs =
        XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done,
                            XNPreeditDrawCallback, &draw, XNPreeditCaretCallback, &caret, nullptr);
    ctx.ic = create_styled(im, win, on_spot, attrs);
    if (ctx.ic != nullptr) {
      ctx.on_the_spot = true;
      ctx.spot = spot;
      return ctx;
    }
    ctx.composition.reset();
  }
  const XIMStyle over_spot = XIMPreeditPosition | XIMStatusNothing;
  if (fontset != nullptr && offers(im, over_spot)) {
    // The spot and the font set are the style's required attributes; the
    // font set is the one the bar draws with, so what the input method
    // draws over the text matches the bar's own UTF-8 text.
    XVaNestedList attrs =
        XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fontset, nullptr);
    ctx.ic = create_styled(im, win, over_spot, attrs);
    if (ctx.ic != nullptr) {
      ctx.over_spot = true;
      ctx.spot = spot;
      return ctx;
    }
  }
  ctx.ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win,
                     XNFocusWindow, win, nullptr);
  return ctx;
}

int x11_input_lookup(XIC ic, XKeyEvent* ke, std::string* text, KeySym* sym) {
  std::vector<char> buf(64);
  Status status = XLookupNone;
  int len = Xutf8LookupString(ic, ke, buf.data(), static_cast<int>(buf.size()), sym, &status);
  if (status == XBufferOverflow && len > 0) {
    // The text stays with the input context until a buffer that holds it
    // asks again for the same event.
    buf.resize(static_cast<size_t>(len) + 1);
    len = Xutf8LookupString(ic, ke, buf.data(), static_cast<int>(buf.size()), sym, &status);
  }
  if (status == XBufferOverflow || len < 0) len = 0;  // still too long: nothing half-taken
  text->assign(buf.data(), static_cast<size_t>(len));
  return status;
}

std::string x11_keysym_utf8(KeySym sym) {
  uint32_t cp = 0;
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
    cp = static_cast<uint32_t>(sym);
  else if ((sym & 0xFF000000u) == 0x01000000u)
    cp = static_cast<uint32_t>(sym & 0x00FFFFFF);
  std::string out;
  // Surrogates and values past U+10FFFF name no character.
  if (cp != 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) put_utf8(cp, &out);
  return out;
}

std::string x11_commit_text(const char* s, size_t n) {
  const std::string valid = x11_sanitize_utf8(s, n);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) out += c;  // bytes of longer sequences are all >= 0x80
  }
  return out;
}

bool x11_single_key(const std::string& text, uint16_t* code) {
  uint16_t wide[2];
  if (text.empty() || text.size() > 3) return false;
  if (x11_utf8_to_wide(text.data(), text.size(), wide, 2) != 1) return false;
  std::string back;
  put_utf8(wide[0], &back);
  if (back != text) return false;  // not one whole character up to U+FFFF
  *code = wide[0];
  return true;
}

XPoint x11_spot_for_caret(int16_t caret_left, int16_t caret_bottom, int top, int descent) {
  XPoint p;
  p.x = caret_left;
  p.y = static_cast<short>(caret_bottom + top - descent);
  return p;
}

bool x11_input_move_spot(InputContext& ctx, XPoint spot) {
  if (spot.x == ctx.spot.x && spot.y == ctx.spot.y) return false;
  ctx.spot = spot;
  if (ctx.ic == nullptr || !ctx.over_spot) return false;
  XVaNestedList attrs = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(ctx.ic, XNPreeditAttributes, attrs, nullptr);
  XFree(attrs);
  ++ctx.spot_updates;
  return true;
}

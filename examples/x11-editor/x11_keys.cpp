// x11-editor: key symbols to character events and commands, and the UTF-8
// handling of typed and pasted text.
#include "x11_keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <optional>

#include "jolte458.h"

namespace {

// Virtual key codes of the edit objects, named by the base library.
constexpr uint16_t kUp = NUQ_KEY_UP, kDown = NUQ_KEY_DOWN, kRight = NUQ_KEY_RIGHT;
constexpr uint16_t kLeft = NUQ_KEY_LEFT, kPageUp = NUQ_KEY_PAGE_UP, kPageDown = NUQ_KEY_PAGE_DOWN;
constexpr uint16_t kHome = NUQ_KEY_LINE_START, kEnd = NUQ_KEY_LINE_END;
constexpr uint16_t kTextStart = NUQ_KEY_TEXT_START, kTextEnd = NUQ_KEY_TEXT_END;
constexpr uint16_t kWordLeft = NUQ_KEY_WORD_LEFT, kWordRight = NUQ_KEY_WORD_RIGHT;
constexpr uint16_t kDelete = NUQ_KEY_DELETE, kPad0 = NUQ_KEY_PAD_0;
// The keypad operators, NUQ_KEY_PAD_MUL to NUQ_KEY_PAD_POINT in this order.
constexpr uint16_t kPadMul = NUQ_KEY_PAD_MUL, kPadSub = NUQ_KEY_PAD_MUL + 1,
                   kPadAdd = NUQ_KEY_PAD_MUL + 2, kPadDiv = NUQ_KEY_PAD_MUL + 3,
                   kPadPoint = NUQ_KEY_PAD_POINT;

KeyAction character(uint16_t code, uint16_t shift) {
  KeyAction a;
  a.kind = KeyKind::kChar;
  a.code = code;
  a.shift = shift;
  return a;
}

KeyAction virtual_key(uint16_t code, uint16_t shift) {
  KeyAction a = character(code, shift);
  a.virtual_key = 1;
  return a;
}

KeyAction command(Command c) {
  KeyAction a;
  a.kind = KeyKind::kCommand;
  a.command = c;
  return a;
}

KeyAction menu(int16_t tag) {
  KeyAction a;
  a.kind = KeyKind::kMenu;
  a.tag = tag;
  return a;
}

// Length and code point of the UTF-8 sequence at s (avail bytes readable);
// 0 for an invalid, overlong, surrogate or truncated sequence.
int decode(const unsigned char* s, size_t avail, uint32_t* cp) {
  unsigned char c = s[0];
  int len;
  uint32_t v, min;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, v = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, v = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, v = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (avail < static_cast<size_t>(len)) return 0;
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

}  // namespace

namespace {

// Editing, caret and keypad operator keys (with Ctrl for the word and text
// ends, and Ctrl+Tab to the next object); nothing for any other key.
std::optional<KeyAction> editing_key(KeySym sym, bool ctrl, uint16_t shift, bool has_selection) {
  switch (sym) {
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_KP_Tab:
      if (ctrl) {
        KeyAction a;
        a.kind = KeyKind::kNextObject;
        return a;
      }
      return character(9, 0);
    case XK_Return:
    case XK_KP_Enter:
      return character(13, shift);
    case XK_BackSpace:
      return character(8, shift);
    case XK_Delete:
    case XK_KP_Delete:
      if (has_selection && !shift && !ctrl) return menu(32030);  // Clear
      return virtual_key(kDelete, shift);
    case XK_Up:
    case XK_KP_Up:
      return virtual_key(kUp, shift);
    case XK_Down:
    case XK_KP_Down:
      return virtual_key(kDown, shift);
    case XK_Right:
    case XK_KP_Right:
      return virtual_key(ctrl ? kWordRight : kRight, shift);
    case XK_Left:
    case XK_KP_Left:
      return virtual_key(ctrl ? kWordLeft : kLeft, shift);
    case XK_Prior:
    case XK_KP_Prior:
      return virtual_key(kPageUp, shift);
    case XK_Next:
    case XK_KP_Next:
      return virtual_key(kPageDown, shift);
    case XK_Home:
    case XK_KP_Home:
      return virtual_key(ctrl ? kTextStart : kHome, shift);
    case XK_End:
    case XK_KP_End:
      return virtual_key(ctrl ? kTextEnd : kEnd, shift);
    case XK_KP_Multiply:
      return virtual_key(kPadMul, shift);
    case XK_KP_Subtract:
      return virtual_key(kPadSub, shift);
    case XK_KP_Add:
      return virtual_key(kPadAdd, shift);
    case XK_KP_Divide:
      return virtual_key(kPadDiv, shift);
    case XK_KP_Decimal:
    case XK_KP_Separator:
      return virtual_key(kPadPoint, shift);
    default:
      return std::nullopt;
  }
}

// A Ctrl chord: the edit menu's commands and the editor's own; other chords
// type nothing.
KeyAction control_chord(KeySym sym, uint16_t shift) {
  switch (sym) {
    case XK_x:
    case XK_X:
      return menu(32027);  // Cut
    case XK_c:
    case XK_C:
      return menu(32028);  // Copy
    case XK_v:
    case XK_V:
      return menu(32029);  // Paste
    case XK_a:
    case XK_A:
      return command(Command::kSelectAll);
    case XK_z:
    case XK_Z:
      return command(shift != 0 ? Command::kRedo : Command::kUndo);
    case XK_y:
    case XK_Y:
      return command(Command::kRedo);
    case XK_s:
    case XK_S:
      return command(shift != 0 ? Command::kSaveAs : Command::kSave);
    case XK_f:
    case XK_F:
      return command(Command::kFind);
    case XK_g:
    case XK_G:
      return command(Command::kGoto);
    case XK_q:
    case XK_Q:
      return command(Command::kClose);
    default:
      return KeyAction{};
  }
}

}  // namespace

KeyAction x11_translate_key(KeySym sym, unsigned int state, bool has_selection) {
  const bool ctrl = (state & ControlMask) != 0;
  const uint16_t shift = (state & ShiftMask) != 0 ? 1 : 0;
  if (std::optional<KeyAction> a = editing_key(sym, ctrl, shift, has_selection)) return *a;
  if (sym >= XK_KP_0 && sym <= XK_KP_9)
    return virtual_key(static_cast<uint16_t>(kPad0 + (sym - XK_KP_0)), shift);
  if (ctrl) return control_chord(sym, shift);
  if (sym == XK_F3) return command(shift != 0 ? Command::kFindPrev : Command::kFindNext);
  if (sym == XK_Escape) return command(Command::kCancel);
  if ((state & Mod1Mask) != 0 && (sym == XK_c || sym == XK_C)) return command(Command::kMatchCase);
  // Modifiers, function keys, dead keys and the like carry no text of their
  // own; whatever an input method composes from them arrives with a later
  // key as text.
  if (IsModifierKey(sym) || IsFunctionKey(sym) || IsMiscFunctionKey(sym) || IsPFKey(sym) ||
      sym == XK_Escape || sym == NoSymbol)
    return KeyAction{};
  KeyAction a;
  a.kind = KeyKind::kText;
  return a;
}

size_t x11_utf8_to_wide(const char* s, size_t n, uint16_t* out, size_t cap) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0, k = 0;
  while (i < n && k < cap) {
    uint32_t cp = 0;
    int len = decode(p + i, n - i, &cp);
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    i += static_cast<size_t>(len);
    if (cp < 0x20 || cp == 0x7F) continue;
    out[k++] = cp > 0xFFFF ? 0xFFFD : static_cast<uint16_t>(cp);
  }
  return k;
}

std::string x11_sanitize_utf8(const char* s, size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    uint32_t cp = 0;
    int len = decode(p + i, n - i, &cp);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (cp != 0) out.append(s + i, static_cast<size_t>(len));
    i += static_cast<size_t>(len);
  }
  return out;
}

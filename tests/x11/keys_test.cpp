// The X11 editor's key mapping: key symbols and modifiers to character
// events, menu commands and object switches, and its UTF-8 handling of typed
// and pasted text.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>

#include "jolte458.h"
#include "x11_input.h"
#include "x11_keys.h"

namespace {

// Runs tables of inputs and expected results through the X11 key, UTF-8 and input-method helpers,
// with no display or window. Key symbols are translated to a KeyAction whose kind says which of
// its other fields count. Byte strings are decoded to 16-bit units or cleaned and kept as UTF-8,
// and one composition is edited step by step. Each table row is independent, except in the
// composition test, where every step starts from the state the previous one left.
struct KeyCase {
  const char* what;
  KeySym sym;
  unsigned state;
  // Matters for Delete: alone it is a character event with virtual_key 1, with a selection it
  // becomes a menu command, and with Shift held it stays a character even though text is selected.
  bool has_selection;
  KeyKind kind;
  // Compared for kChar rows alone, as tag is for kMenu rows; in rows of other kinds the zeros are
  // fillers and promise nothing.
  uint16_t code, shift, virtual_key;
  int16_t tag;
};

TEST(X11Keys, TranslationTable) {
  const unsigned S = ShiftMask, C = ControlMask;
  // In the navigation rows Ctrl selects a different code (Left becomes NUQ_KEY_WORD_LEFT), while
  // Shift keeps the code and sets the shift field to 1. Ctrl+Shift+Right therefore expects both
  // changes at once.
  const KeyCase cases[] = {
      {"Enter", XK_Return, 0, false, KeyKind::kChar, 13, 0, 0, 0},
      {"keypad Enter", XK_KP_Enter, 0, false, KeyKind::kChar, 13, 0, 0, 0},
      {"Backspace", XK_BackSpace, 0, true, KeyKind::kChar, 8, 0, 0, 0},
      {"Tab is typed", XK_Tab, 0, false, KeyKind::kChar, 9, 0, 0, 0},
      {"Ctrl+Tab switches", XK_Tab, C, false, KeyKind::kNextObject, 0, 0, 0, 0},
      {"Ctrl+Shift+Tab switches", XK_ISO_Left_Tab, C | S, false, KeyKind::kNextObject, 0, 0, 0, 0},
      {"Delete", XK_Delete, 0, false, KeyKind::kChar, NUQ_KEY_DELETE, 0, 1, 0},
      {"Delete with a selection is Clear", XK_Delete, 0, true, KeyKind::kMenu, 0, 0, 0, 32030},
      {"Shift+Delete stays a key", XK_Delete, S, true, KeyKind::kChar, NUQ_KEY_DELETE, 1, 1, 0},
      {"Up", XK_Up, 0, false, KeyKind::kChar, NUQ_KEY_UP, 0, 1, 0},
      {"Shift+Down", XK_Down, S, false, KeyKind::kChar, NUQ_KEY_DOWN, 1, 1, 0},
      {"Right", XK_Right, 0, false, KeyKind::kChar, NUQ_KEY_RIGHT, 0, 1, 0},
      {"Left", XK_Left, 0, false, KeyKind::kChar, NUQ_KEY_LEFT, 0, 1, 0},
      {"Ctrl+Left", XK_Left, C, false, KeyKind::kChar, NUQ_KEY_WORD_LEFT, 0, 1, 0},
      {"Ctrl+Shift+Right", XK_Right, C | S, false, KeyKind::kChar, NUQ_KEY_WORD_RIGHT, 1, 1, 0},
      {"Page Up", XK_Prior, 0, false, KeyKind::kChar, NUQ_KEY_PAGE_UP, 0, 1, 0},
      {"Shift+Page Down", XK_Next, S, false, KeyKind::kChar, NUQ_KEY_PAGE_DOWN, 1, 1, 0},
      {"Home", XK_Home, 0, false, KeyKind::kChar, NUQ_KEY_LINE_START, 0, 1, 0},
      {"End", XK_End, 0, false, KeyKind::kChar, NUQ_KEY_LINE_END, 0, 1, 0},
      {"Ctrl+Home", XK_Home, C, false, KeyKind::kChar, NUQ_KEY_TEXT_START, 0, 1, 0},
      {"Ctrl+Shift+End", XK_End, C | S, false, KeyKind::kChar, NUQ_KEY_TEXT_END, 1, 1, 0},
      {"keypad arrow without Num Lock", XK_KP_Left, 0, false, KeyKind::kChar, NUQ_KEY_LEFT, 0, 1,
       0},
      {"keypad 0", XK_KP_0, 0, false, KeyKind::kChar, NUQ_KEY_PAD_0, 0, 1, 0},
      {"keypad 9", XK_KP_9, 0, false, KeyKind::kChar, NUQ_KEY_PAD_9, 0, 1, 0},
      {"keypad *", XK_KP_Multiply, 0, false, KeyKind::kChar, NUQ_KEY_PAD_MUL, 0, 1, 0},
      {"keypad -", XK_KP_Subtract, 0, false, KeyKind::kChar, NUQ_KEY_PAD_MUL + 1, 0, 1, 0},
      {"keypad +", XK_KP_Add, 0, false, KeyKind::kChar, NUQ_KEY_PAD_MUL + 2, 0, 1, 0},
      {"keypad /", XK_KP_Divide, 0, false, KeyKind::kChar, NUQ_KEY_PAD_MUL + 3, 0, 1, 0},
      {"keypad .", XK_KP_Decimal, 0, false, KeyKind::kChar, NUQ_KEY_PAD_POINT, 0, 1, 0},
      {"Ctrl+X", XK_x, C, true, KeyKind::kMenu, 0, 0, 0, 32027},
      {"Ctrl+C", XK_c, C, true, KeyKind::kMenu, 0, 0, 0, 32028},
      {"Ctrl+V", XK_v, C, false, KeyKind::kMenu, 0, 0, 0, 32029},
      {"Ctrl+Shift+V", XK_V, C | S, false, KeyKind::kMenu, 0, 0, 0, 32029},
      {"other Ctrl chords type nothing", XK_b, C, false, KeyKind::kNone, 0, 0, 0, 0},
      {"a letter is text", XK_a, 0, false, KeyKind::kText, 0, 0, 0, 0},
      {"a non-ASCII letter is text", XK_eacute, 0, false, KeyKind::kText, 0, 0, 0, 0},
      {"a Unicode key symbol is text", 0x010003B1, 0, false, KeyKind::kText, 0, 0, 0, 0},
      {"Shift alone", XK_Shift_L, S, false, KeyKind::kNone, 0, 0, 0, 0},
      {"a function key", XK_F5, 0, false, KeyKind::kNone, 0, 0, 0, 0},
      {"Insert", XK_Insert, 0, false, KeyKind::kNone, 0, 0, 0, 0},
      {"no symbol", NoSymbol, 0, false, KeyKind::kNone, 0, 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyAction a = x11_translate_key(c.sym, c.state, c.has_selection);
    // The enum class values are cast to int so that a failed comparison prints plain numbers.
    EXPECT_EQ(static_cast<int>(a.kind), static_cast<int>(c.kind));
    if (c.kind == KeyKind::kChar) {
      EXPECT_EQ(a.code, c.code);
      EXPECT_EQ(a.shift, c.shift);
      EXPECT_EQ(a.virtual_key, c.virtual_key);
    }
    if (c.kind == KeyKind::kMenu) {
      EXPECT_EQ(a.tag, c.tag);
    }
  }
}

TEST(X11Keys, EditorCommands) {
  const unsigned S = ShiftMask, C = ControlMask;
  struct Case {
    const char* what;
    KeySym sym;
    unsigned state;
    Command command;
  };
  // Shift has to be taken from the modifier state, not from the case of the symbol: XK_z and XK_Z
  // must both redo when Ctrl and Shift are held. F3 and Escape are commands without any modifier.
  const Case cases[] = {
      {"Ctrl+A selects all", XK_a, C, Command::kSelectAll},
      {"Ctrl+Z undoes", XK_z, C, Command::kUndo},
      {"Ctrl+Shift+Z redoes", XK_Z, C | S, Command::kRedo},
      {"Ctrl+Shift+Z with a lower-case symbol", XK_z, C | S, Command::kRedo},
      {"Ctrl+Y redoes", XK_y, C, Command::kRedo},
      {"Ctrl+S saves", XK_s, C, Command::kSave},
      {"Ctrl+Q closes", XK_q, C, Command::kClose},
      {"Ctrl+Shift+S saves as", XK_S, C | S, Command::kSaveAs},
      {"Ctrl+F finds", XK_f, C, Command::kFind},
      {"Ctrl+G goes to a line", XK_g, C, Command::kGoto},
      {"F3 finds the next", XK_F3, 0, Command::kFindNext},
      {"Shift+F3 finds the previous", XK_F3, S, Command::kFindPrev},
      {"Escape cancels", XK_Escape, 0, Command::kCancel},
      {"Alt+C switches matching case", XK_c, Mod1Mask, Command::kMatchCase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyAction a = x11_translate_key(c.sym, c.state, false);
    EXPECT_EQ(static_cast<int>(a.kind), static_cast<int>(KeyKind::kCommand));
    EXPECT_EQ(static_cast<int>(a.command), static_cast<int>(c.command));
  }
  // These symbols are commands in the table above, so this loop pins down that the Ctrl bit makes
  // the difference, not the symbol.
  for (KeySym plain : {XK_a, XK_z, XK_y, XK_s, XK_q}) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(static_cast<int>(x11_translate_key(plain, 0, false).kind),
              static_cast<int>(KeyKind::kText))
        << "without Ctrl the letter is typed";
  }
}

TEST(X11Keys, TypedUtf8BecomesCodePoints) {
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
  };
  // Invalid input costs one U+FFFD per byte, so the three bytes of an encoded surrogate give
  // three. A valid four-byte character gives just one, because it is well formed but does not fit
  // a 16-bit unit. The control-character literal is split before "b" because a hex escape would
  // otherwise take the b as another digit.
  const Case cases[] = {
      {"ASCII", "ab", u"ab"},
      {"two-byte letter", "\xC3\xA9", u"\u00E9"},
      {"three-byte letter", "\xE2\x82\xAC", u"\u20AC"},
      {"beyond 16 bits", "\xF0\x9F\x98\x80", u"\uFFFD"},
      {"stray continuation byte", "\x80z", u"\uFFFDz"},
      {"truncated sequence, one replacement per byte", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"control characters dropped",
       std::string("a\x01\x1B\x7F"
                   "b"),
       u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t buf[16];
    // The result is the number of units written, and it supplies the string length below, so
    // nothing here relies on a terminator.
    size_t n = x11_utf8_to_wide(c.in.data(), c.in.size(), buf, 16);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf), n), c.out);
  }
  // With room for one unit, "abc" must yield 1 and 'a': the count is of what was stored, not of
  // what the whole input would need.
  uint16_t one[1];
  EXPECT_EQ(x11_utf8_to_wide("abc", 3, one, 1), 1u) << "the output capacity is respected";
  EXPECT_EQ(one[0], 'a');
}

TEST(X11Keys, PastedTextIsMadeValidUtf8) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Unlike typed text, the result stays UTF-8, so a four-byte character passes through unchanged,
  // and line breaks are kept. The NUL row passes its length of 3 explicitly, since a string built
  // from the bare literal would end at the NUL.
  const Case cases[] = {
      {"valid text is kept", "caf\xC3\xA9\r\nline\n", "caf\xC3\xA9\r\nline\n"},
      {"four-byte characters are valid", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"invalid byte",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated at the end", "ok\xE2\x82", "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"NUL bytes are dropped", std::string("a\0b", 3), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(x11_sanitize_utf8(c.in.data(), c.in.size()), c.out);
  }
}

}  // namespace

// Committed text: which goes as one key event and which goes in whole, and
// what reaches the object of bad or control bytes.
TEST(X11Input, CommitTextAndSingleKeys) {
  // raw is what comes in, text what must remain after cleaning; code is compared only where
  // one_key is true.
  const struct {
    std::string raw, text;
    bool one_key;
    uint16_t code;
  } cases[] = {
      {"a", "a", true, 'a'},
      {"\xC3\xA9", "\xC3\xA9", true, 0xE9},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF", true, 0xFFFF},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", false, 0},  // beyond 16 bits
      {"ab", "ab", false, 0},                              // a phrase
      {"a\nb\x7F\t", "ab", false, 0},                      // controls dropped
      {"\xF0\x9F", "\xEF\xBF\xBD\xEF\xBF\xBD", false, 0},  // cut short: two bad bytes
      {std::string("\0", 1), "", false, 0},
  };
  for (const auto& c : cases) {
    const std::string text = x11_commit_text(c.raw.data(), c.raw.size());
    EXPECT_EQ(text, c.text) << c.raw;
    uint16_t code = 0;
    // Takes the cleaned text, not the raw bytes, so the order matters: the cut-short F0 9F has
    // become two replacement characters by now and is no single key. C3 A9 decodes to 0xE9, and
    // U+FFFF is the largest value a 16-bit code can hold.
    EXPECT_EQ(x11_single_key(text, &code), c.one_key) << c.raw;
    if (c.one_key) {
      EXPECT_EQ(code, c.code) << c.raw;
    }
  }
}

TEST(X11Input, KeySymbolsAsUtf8) {
  EXPECT_EQ(x11_keysym_utf8(XK_a), "a");
  EXPECT_EQ(x11_keysym_utf8(XK_eacute), "\xC3\xA9");
  // X encodes a Unicode key symbol as 0x1000000 plus the code point, so this one is U+20AC. By the
  // same sum 0x1110000 would be 0x110000, one past the last code point, and must give an empty
  // string.
  EXPECT_EQ(x11_keysym_utf8(0x10020AC), "\xE2\x82\xAC");
  EXPECT_EQ(x11_keysym_utf8(0x101F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(x11_keysym_utf8(0x1110000), "");  // past U+10FFFF
  EXPECT_EQ(x11_keysym_utf8(0x100D800), "");  // a surrogate
  EXPECT_EQ(x11_keysym_utf8(XK_Return), "");
  // The spot: the caret's left edge, on its baseline, below the bar.
  const XPoint p = x11_spot_for_caret(40, 30, 22, 4);
  EXPECT_EQ(p.x, 40);
  // 30 + 22 - 4 = 48, while x passes through unchanged.
  EXPECT_EQ(p.y, 48);
}

// The composition the on-the-spot callbacks tell: replacements of character
// ranges (indexes past the end held at it), caret moves, and its UTF-8 with
// the caret's byte offset.
TEST(X11Input, CompositionFromCallbacks) {
  Composition c;
  // A value no step here produces, so the 3 expected below shows that the offset was really
  // written.
  uint32_t caret = 99;
  x11_composition_draw(c, 0, 0, U"\u314E", 1);  // a first jamo
  EXPECT_EQ(x11_composition_utf8(c, &caret), "\xE3\x85\x8E");
  EXPECT_EQ(caret, 3u);
  // The caret argument counts characters but the reported offset counts bytes: one character in,
  // after a three-byte syllable, is byte 3, whatever the length of the character behind it.
  x11_composition_draw(c, 0, 1, U"\uD55C\U0001F600", 1);  // replaced; caret between the two
  EXPECT_EQ(x11_composition_utf8(c, &caret), "\xED\x95\x9C\xF0\x9F\x98\x80");
  EXPECT_EQ(caret, 3u);
  // A change past the end appends; a length past the end removes to it; a
  // caret past the end stands at it.
  x11_composition_draw(c, 50, 7, U"a", 40);
  EXPECT_EQ(c.chars, U"\uD55C\U0001F600a");
  // The field itself counts characters; as a byte offset the same place would be 3 + 4 + 1 = 8.
  EXPECT_EQ(c.caret, 3u);
  // From index 1 a length of 50 takes the two remaining characters, and a negative caret is held
  // at 0.
  x11_composition_draw(c, 1, 50, U"", -4);
  EXPECT_EQ(c.chars, U"\uD55C");
  EXPECT_EQ(c.caret, 0u);
  // Leaves "xyz" with the caret at its end, the starting point for the moves below.
  x11_composition_draw(c, 0, 1, U"xyz", 3);
  // The rows must stay in this order, as each move starts where the last one ended: 3, 3, 2, 0, 0,
  // 3, 1, 3, 0, 0. Moves beyond either end stay at that end, and position is used by
  // XIMAbsolutePosition, being 0 in the other rows.
  struct Move {
    int direction, position, want;
  } moves[] = {
      {XIMForwardChar, 0, 3},      {XIMBackwardChar, 0, 2},      {XIMLineStart, 0, 0},
      {XIMBackwardChar, 0, 0},     {XIMLineEnd, 0, 3},           {XIMAbsolutePosition, 1, 1},
      {XIMAbsolutePosition, 9, 3}, {XIMAbsolutePosition, -2, 0}, {XIMNextLine, 0, 0}};
  for (const Move& m : moves)
    EXPECT_EQ(x11_composition_move_caret(c, m.direction, m.position), m.want) << m.direction;
  // Cleared by hand because the flag may still be set from the earlier edits and moves. The last
  // row left the caret at 0, so going to the line start again must not set it.
  c.changed = false;
  x11_composition_move_caret(c, XIMLineStart, 0);
  EXPECT_FALSE(c.changed) << "a move that stays is no change";
}

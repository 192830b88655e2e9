// x11-editor: translation of X11 key presses into the edit objects' input.
//
// Kept apart from the event loop (and free of any display connection) so the
// mapping can be checked on its own: a key symbol and modifier state become
// one action -- a character event, a menu command, a switch to the other
// edit object, one of the editor's own commands, or nothing for keys that
// carry no character.
#ifndef X11_EDITOR_KEYS_H
#define X11_EDITOR_KEYS_H

#include <X11/X.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class KeyKind {
  kNone,        // no character and no command: the key is dropped
  kText,        // insert the text that the input method produced for the key
  kChar,        // one character event (code, shift, virtual_key)
  kMenu,        // an edit-menu command (tag)
  kNextObject,  // move to the other edit object
  kCommand,     // a command of the editor itself (command)
};

// Commands the editor carries out itself rather than the edit object.
enum class Command {
  kNone,
  kSelectAll,  // Ctrl+A
  kUndo,       // Ctrl+Z
  kRedo,       // Ctrl+Shift+Z, Ctrl+Y
  kSave,       // Ctrl+S
  kClose,      // Ctrl+Q: close, asking first when there are unsaved changes
  kSaveAs,     // Ctrl+Shift+S: save under a name typed in the field
  kFind,       // Ctrl+F: the field takes the text to find
  kFindNext,   // F3: the next match after the selection
  kFindPrev,   // Shift+F3: the match before it
  kGoto,       // Ctrl+G: the field takes a line number
  kCancel,     // Escape: ends a Find, Go to or Save As in the field
  kMatchCase,  // Alt+C: Find matches case or ignores it
};

struct KeyAction {
  KeyKind kind = KeyKind::kNone;
  uint16_t code = 0;
  uint16_t shift = 0;
  uint16_t virtual_key = 0;
  int16_t tag = 0;
  Command command = Command::kNone;
};

// Maps a key symbol and the X modifier state.  `has_selection` makes a plain
// Delete the Clear command.  Keys that may carry typed text (letters, digits,
// punctuation and anything an input method composes) come back as kText,
// for which the caller converts the looked-up UTF-8 bytes.
KeyAction x11_translate_key(KeySym sym, unsigned int state, bool has_selection);

// Decodes typed UTF-8 into 16-bit code points, at most `cap` of them.
// Characters beyond 16 bits and each byte of an invalid or truncated
// sequence become U+FFFD, so malformed input never stops the decoding or
// reads past `n`.  Control characters (below 0x20, and 0x7F) are dropped:
// the keys that mean something as controls are mapped by key symbol.
size_t x11_utf8_to_wide(const char* s, size_t n, uint16_t* out, size_t cap);

// Gives `s` (n bytes) as valid UTF-8 without NUL bytes: each byte of an
// invalid, overlong or truncated sequence becomes U+FFFD and NULs are
// dropped.  Text from other programs goes through here before it reaches
// the clipboard, so what the user pasted is what the object shows.
std::string x11_sanitize_utf8(const char* s, size_t n);

#endif  // X11_EDITOR_KEYS_H

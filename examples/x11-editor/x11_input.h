// x11-editor: text from the X input method, and where its windows go.
//
// An input method commits text of any length and any character; a single
// character up to U+FFFF still travels as a key event (so overwrite mode and
// the typed run behave as for any key), anything longer or beyond 16 bits
// goes in whole through nuqv_tx_insert_text.  Where the input method offers
// the over-the-spot style, its spot location follows the active object's
// caret so that its composition and candidate windows open at the caret.
// Where it offers the on-the-spot style (preedit callbacks), that is taken
// first: the input method tells the composition through the callbacks, and
// the editor shows it inline in the active object with nuqv_tx_set_preedit.
#ifndef X11_EDITOR_INPUT_H
#define X11_EDITOR_INPUT_H

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>

// The composition the input method tells through the on-the-spot callbacks:
// its characters (code points) and its caret, a character index kept within
// 0..size.  `changed` is set by every callback that changed either, and
// cleared by whoever showed it.
struct Composition {
  std::u32string chars;
  size_t caret = 0;
  bool changed = false;
  int draws = 0;  // draw callbacks received (for the self-test)
};

// Replaces `length` characters from `first` by `text` (each index held
// within the composition, so a confused input method cannot make it read
// past its end) and puts the caret at `caret`, held within the result.
void x11_composition_draw(Composition& c, int first, int length, const std::u32string& text,
                          int caret);

// Moves the composition's caret as the caret callback asks (`direction` an
// XIMCaretDirection; `position` for the absolute one) and gives where it
// stands.  Directions that mean nothing in one line leave it where it is.
int x11_composition_move_caret(Composition& c, int direction, int position);

// The composition as UTF-8, with *caret_bytes set to the caret's byte
// offset in it.
std::string x11_composition_utf8(const Composition& c, uint32_t* caret_bytes);

// The input context and what it was made with.
struct InputContext {
  XIC ic = nullptr;
  bool on_the_spot = false;                  // XIMPreeditCallbacks: `composition` is told
  std::unique_ptr<Composition> composition;  // stable: the callbacks hold it
  bool over_spot = false;                    // XIMPreeditPosition: the spot location is set
  XPoint spot{-1, -1};                       // where the caret's spot is (X window coordinates)
  int spot_updates = 0;                      // times it was given to the input method anew
};

// Makes the input context of `win`: on-the-spot where the input method
// offers it (unless `allow_on_the_spot` is false), else over-the-spot where
// it offers that and a font set exists for its preedit, else the style
// without any preedit window of ours.  ic stays NULL when the input method takes
// neither.
InputContext x11_input_create(XIM im, Window win, XFontSet fontset, XPoint spot,
                              bool allow_on_the_spot = true);

// Looks up the text of a key press through the input context, however long
// the committed text is (a buffer that overflows is grown and the lookup
// made again, as the protocol allows).  Gives the lookup status; *text and
// *sym are set as Xutf8LookupString sets them.
int x11_input_lookup(XIC ic, XKeyEvent* ke, std::string* text, KeySym* sym);

// UTF-8 of the character a key symbol names (Latin-1 symbols and the
// 0x01000000 + code point ones, up to U+10FFFF), or "" for other symbols.
std::string x11_keysym_utf8(KeySym sym);

// Committed text as it may be inserted: valid UTF-8 (each bad byte becomes
// U+FFFD), without NULs or control characters (the keys that mean something
// as controls are mapped by key symbol).
std::string x11_commit_text(const char* s, size_t n);

// True when `text` is exactly one character up to U+FFFF, written to *code:
// such text goes as one key event.
bool x11_single_key(const std::string& text, uint16_t* code);

// Where the spot goes for a caret rectangle `caret` (in the stand-in
// window's coordinates) under a bar `top` pixels high: the caret's left edge
// on its line's baseline, `descent` above the rectangle's bottom.
XPoint x11_spot_for_caret(int16_t caret_left, int16_t caret_bottom, int top, int descent);

// Keeps the spot at `spot` and, in the over-the-spot style, gives it to the
// input method when it changed; true when it was sent.
bool x11_input_move_spot(InputContext& ctx, XPoint spot);

#endif  // X11_EDITOR_INPUT_H

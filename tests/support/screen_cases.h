// Regression cases for the screen: each row is a text, a view, a selection and
// one operation; after it the screen checker says whether the window shows
// what a full repaint shows.  Shared by the virtual-object and the
// native-window suites, which differ only in how keys reach the object.
#ifndef SCREEN_CASES_H
#define SCREEN_CASES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jolte458.h"

struct ScreenCase {
  const char* name;
  std::vector<const char*> pars;
  int16_t rows;     // height of the text rectangle in lines
  int32_t scroll;   // nuqv_tx_scroll_vert before the selection (negative: towards the end)
  uint16_t sel[6];  // anchor and active end: par, line, col each
  enum Op { KEY, VKEY, REM_PAR, ADD_PAR, SET_PAR } op;
  uint16_t arg;                // key code, or paragraph index
  const char* text = nullptr;  // for ADD_PAR and SET_PAR
};

// The objects are 200 pixels wide with word wrap on and no auto-scroll, so
// that what an operation leaves is what is checked; with characters 10
// pixels wide a line holds 19 of them.  Glyphs are solid boxes, so texts of
// uneven line lengths make a stale line show.
inline const std::vector<ScreenCase>& screen_cases() {
  static const char* kThree = "aaaa bbbbbbb cc dddddd eeeeeeeeeee ffff gg hhhhhhhhh i";
  static const char* kEight =
      "a bb ccc dddd eeeee ffffff ggggggg hhhhhhhh iiiiiiiii jjjjjjjjjj k ll mmm nnnn ooooo "
      "pppppp qqqqqqq rrrrrrrr sssssssss tttttttttt u vv www xxxx yyyyy zzzzzz";
  static const std::vector<ScreenCase> cases = {
      {"backspace joins the last paragraph",
       {"one two", "three four five", "six"},
       8,
       0,
       {2, 0, 0, 2, 0, 0},
       ScreenCase::KEY,
       8},
      {"delete joins the next-to-last paragraph to the last",
       {"one two", "three four five", "six"},
       8,
       0,
       {1, 0, 15, 1, 0, 15},
       ScreenCase::VKEY,
       127},
      {"removing the last paragraph",
       {"one two", "three four five", "six"},
       8,
       0,
       {0, 0, 0, 0, 0, 0},
       ScreenCase::REM_PAR,
       2},
      {"a join starting before the first paragraph's last line",
       {kThree, "x yy zzz", "p2", "p3 p3", "p4", "p5 five", "p6"},
       5,
       0,
       {0, 0, 3, 1, 0, 2},
       ScreenCase::VKEY,
       127},
      {"a deletion across four paragraphs in a five-line view",
       {"a1", "bb2 bb", "ccc3", "dddd4 d", "eeeee5", "f6", "gg7", "hhhh8"},
       5,
       0,
       {1, 0, 1, 4, 0, 2},
       ScreenCase::VKEY,
       127},
      {"a deletion from inside the scrolled top paragraph",
       {kThree, "x yy zzz", "qq rr", "end", "more", "tail"},
       4,
       -1,
       {0, 0, 2, 2, 0, 1},
       ScreenCase::VKEY,
       127},
      {"adding a paragraph above the top line",
       {kThree, "bb", "ccc", "dddd", "eeeee", "ffffff", "g", "hh"},
       4,
       -3,
       {1, 0, 0, 1, 0, 0},
       ScreenCase::ADD_PAR,
       0,
       "w"},
      {"a paragraph above the top line gains lines",
       {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "g", "hh"},
       4,
       -1,
       {0, 0, 0, 0, 0, 0},
       ScreenCase::SET_PAR,
       0,
       kThree},
      {"adding a paragraph inside a selection",
       {"first one", "second two", "third three", "fourth"},
       8,
       0,
       {0, 0, 2, 2, 0, 3},
       ScreenCase::ADD_PAR,
       1,
       "new"},
      {"typing over a selection that loses three lines",
       {"top", kEight},
       12,
       0,
       {1, 2, 3, 1, 5, 3},
       ScreenCase::KEY,
       'x'},
  };
  return cases;
}

// Fills `tx`, scrolls and selects as the row says.
inline void set_up_screen_case(const ScreenCase& c, uint32_t tx) {
  for (size_t i = 0; i < c.pars.size(); ++i)
    nuqv_tx_add_par(tx, static_cast<uint16_t>(i), c.pars[i]);
  if (c.scroll != 0) nuqv_tx_scroll_vert(tx, c.scroll);
  nuqv_tx_set_sel(tx, c.sel[0], c.sel[1], c.sel[2], c.sel[3], c.sel[4], c.sel[5]);
}

// Runs the row's operation; `send` delivers one key (code, virtual flag) as
// the window system would.
inline void run_screen_op(const ScreenCase& c, uint32_t tx,
                          const std::function<void(uint16_t, uint16_t)>& send) {
  switch (c.op) {
    case ScreenCase::KEY:
      send(c.arg, 0);
      break;
    case ScreenCase::VKEY:
      send(c.arg, 1);
      break;
    case ScreenCase::REM_PAR:
      nuqv_tx_rem_par(tx, c.arg);
      break;
    case ScreenCase::ADD_PAR:
      nuqv_tx_add_par(tx, c.arg, c.text);
      break;
    case ScreenCase::SET_PAR:
      nuqv_tx_set_par(tx, c.arg, c.text);
      break;
  }
}

#endif  // SCREEN_CASES_H

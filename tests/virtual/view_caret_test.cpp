// The caret: one pixel left of the insertion point on its baseline, on the
// left edge at the start of an unscrolled line, hidden outside the text
// rectangle and with a selection, untouched by inactive and suspended objects.
#include "view_fixture.h"

namespace {
constexpr NuqRect kRect{20, 20, 84, 220};  // four whole lines
constexpr int kTop = 20, kLeft = 20;
}  // namespace

class ViewCaret : public ViewTest {
 protected:
  // Visible caret position as "v,h", or "hidden".
  std::string caret() {
    int16_t v = 0, h = 0;
    if (!nuqs_caret(win_, &v, &h)) return "hidden";
    return std::to_string(v) + "," + std::to_string(h);
  }
  static std::string at(int v, int h) { return std::to_string(v) + "," + std::to_string(h); }
};

TEST_F(ViewCaret, StandsOnePixelLeftOfTheInsertionPointOnItsBaseline) {
  uint32_t tx = make_tx(kRect, 0, {"abcdef", "gh"});
  struct Case {
    uint16_t par, col;
    int32_t scroll_px;  // horizontal scroll before placing
    std::string want;
  } cases[] = {
      {0, 0, 0, at(kTop + kAscent, kLeft)},  // start of an unscrolled line: the left edge
      {0, 2, 0, at(kTop + kAscent, kLeft + 19)},
      {1, 2, 0, at(kTop + kAscent + kLine, kLeft + 19)},
      {0, 0, -15, "hidden"},  // scrolled: left of the rectangle
      {0, 3, -15, at(kTop + kAscent, kLeft + 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.par) + "," + std::to_string(c.col));
    nuqv_tx_scroll_hor(tx, 1000);
    nuqv_tx_set_sel(tx, c.par, 0, c.col, c.par, 0, c.col);
    nuqv_tx_scroll_hor(tx, c.scroll_px);  // places the caret without scrolling
    EXPECT_EQ(caret(), c.want);
  }
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 3);  // a selection has no caret
  EXPECT_EQ(caret(), "hidden");
  TXRecord* rec = lock(tx);
  vtxv_place_caret(rec, 1);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(caret(), "hidden");
  expect_no_errors();
}

TEST_F(ViewCaret, HiddenWhenScrolledOutAndShownAgainByScrollingIntoView) {
  std::vector<std::string> pars;
  for (int i = 0; i < 10; ++i) pars.push_back("p" + std::to_string(i));
  uint32_t tx = make_tx(kRect, TXA_VSCROLL, pars);
  nuqv_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  EXPECT_EQ(caret(), at(kTop + kAscent, kLeft + 9));
  nuqv_tx_scroll_vert(tx, -3);
  EXPECT_EQ(caret(), "hidden");
  // Placing with scrolling brings the line's whole cell into view: line 8
  // becomes the last visible one.
  nuqv_tx_set_sel(tx, 8, 0, 0, 8, 0, 0);
  uint16_t top = 0;
  nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
  EXPECT_EQ(top, 5);
  EXPECT_EQ(caret(), at(kTop + kAscent + 3 * kLine, kLeft));
}

TEST_F(ViewCaret, InactiveObjectsLeaveTheWindowsCaretAlone) {
  uint32_t a = make_tx(NuqRect{100, 20, 164, 220}, 0, {"abc"});
  uint32_t b = make_tx(kRect, 0, {"xyz"});  // created last: the active one
  nuqv_tx_set_sel(b, 0, 0, 2, 0, 0, 2);
  const std::string shown = caret();
  ASSERT_EQ(shown, at(kTop + kAscent, kLeft + 19));
  nuqv_tx_set_sel(a, 0, 0, 1, 0, 0, 1);
  EXPECT_EQ(caret(), shown);
  nuqv_tx_set_sel(a, 0, 0, 0, 0, 0, 3);
  EXPECT_EQ(caret(), shown);
  TXRecord* rec = lock(a);
  vtxv_hide_caret(rec);
  unlock_and_end_drawing(a);
  EXPECT_EQ(caret(), shown);
}

TEST_F(ViewCaret, SuspendedObjectsDoNotPlaceItAndResumePlacesIt) {
  std::vector<std::string> pars;
  for (int i = 0; i < 10; ++i) pars.push_back("p" + std::to_string(i));
  uint32_t tx = make_tx(kRect, TXA_VSCROLL, pars);
  nuqv_tx_suspend(tx);
  EXPECT_EQ(caret(), "hidden");
  nuqv_tx_set_sel(tx, 9, 0, 2, 9, 0, 2);
  EXPECT_EQ(caret(), "hidden");
  nuqv_tx_resume(tx);  // with scrolling: the last line shows at the bottom
  EXPECT_EQ(caret(), at(kTop + kAscent + 3 * kLine, kLeft + 19));
}

TEST_F(ViewCaret, TextRectangleLessThanOneLineHighHidesTheCaret) {
  uint32_t tx = make_tx(NuqRect{20, 20, 28, 220}, TXA_VSCROLL, {"abc", "def"});
  nuqv_tx_set_sel(tx, 1, 0, 1, 1, 0, 1);
  // The baseline lies below the 8-pixel rectangle whatever the top line.
  EXPECT_EQ(caret(), "hidden");
  uint16_t top = 0;
  nuqv_tx_get_origin(tx, nullptr, nullptr, &top, nullptr);
  EXPECT_EQ(top, 1);
  expect_no_errors();
}

// Editing keys typed through the host window: typing and overwrite, Enter,
// Backspace and Delete, selection deletion across paragraphs, the keypad,
// the attributes that restrict editing, limits, and the state left by every
// allocation failure of insertion, split and join.
#include <algorithm>
#include <array>

#include "keys_fixture.h"

namespace {

// The callback is a plain function without a context argument, so what it hears has to go to a
// global. SetUp empties it between tests.
std::vector<std::array<uint16_t, 3>> g_calls;  // scroll callbacks: top, count, origin
// The object's id is dropped, as a test here has one object at a time. A value of 0xFFFF marks a
// part the call does not tell, which ALongDeletionIsRepaintedOnce relies on to tell calls apart.
void record_scroll(uint32_t, uint16_t top, uint16_t count, uint16_t origin) {
  g_calls.push_back({top, count, origin});
}

// Returns an empty string when n is zero or negative.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class KeysEdit : public KeysTest {
 protected:
  // The fixture is set up first and the list cleared after it, so calls from an earlier test or
  // from the set-up are not counted.
  void SetUp() override {
    KeysTest::SetUp();
    g_calls.clear();
  }
  // Checks both ends of the selection against one place, so it also proves that no selection is
  // left: a correct active end with a stale anchor fails.
  void expect_point(Place p) {
    Place a{}, b{};
    ends(&a, &b);
    EXPECT_EQ(a, p) << "anchor";
    EXPECT_EQ(b, p) << "active end";
  }
};

// Four lines at 10 characters a line: "aaaa bbbb " "cccc dddd " "eeee ffff " "gggg hhhh".
const std::string kFour = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";

}  // namespace

TEST_F(KeysEdit, TypingIntoAnObjectWithoutText) {
  make_tx({});
  key('a');
  EXPECT_EQ(texts(), (std::vector<std::string>{"a"}));
  uint16_t ax = 0, bx = 0;
  Place a{}, b{};
  ends(&a, &b, &ax, &bx);
  EXPECT_EQ(a, (Place{0, 0, 1}));
  EXPECT_EQ(b, (Place{0, 0, 1}));
  // One typed character of kAdv pixels: the x kept with the place must follow the column, here 1 *
  // kAdv.
  EXPECT_EQ(ax, kAdv);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx_), 1);
  check_layout();
  expect_no_errors();
}

// An editing key in an object without text first makes the empty paragraph
// it acts in; a key code that edits nothing (a function key) makes none.
TEST_F(KeysEdit, KeysWithoutTextMakeTheParagraphTheyActIn) {
  make_tx({});
  vkey(400);  // a function key
  EXPECT_EQ(nuqv_tx_get_num_pars(tx_), 0) << "a key that edits nothing makes nothing";
  key(8);
  EXPECT_EQ(texts(), (std::vector<std::string>{""})) << "Backspace makes its paragraph";
  expect_point({0, 0, 0});
  EXPECT_EQ(nuqv_tx_get_num_lines(tx_), 1);
  vkey(K_DEL);
  EXPECT_EQ(texts(), (std::vector<std::string>{""})) << "nothing to delete in it";
  key(13);  // Enter: the paragraph split at its start
  EXPECT_EQ(texts(), (std::vector<std::string>{"", ""}));
  expect_point({1, 0, 0});
  check_layout();
  expect_no_errors();
}

// The selection keeps "alp" of paragraph 2 and "lta" of paragraph 5. Paragraphs 3 and 4 go whole
// and 5 is joined to 2, so seven paragraphs become four of one line each. Both directions must
// give the same result, since the anchor may lie after the active end.
TEST_F(KeysEdit, TypingReplacesASelectionAcrossParagraphs) {
  const std::vector<std::string> text = {"p0",   "p1",          "alpha beta", "three",
                                         "four", "gamma delta", "six"};
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "active end first" : "anchor first");
    make_tx(text);
    if (backwards)
      set_sel({5, 1, 2}, {2, 0, 3});
    else
      set_sel({2, 0, 3}, {5, 1, 2});  // "gamma " | "delta": col 2 of line 1 is before "lta"
    type("X");
    EXPECT_EQ(texts(), (std::vector<std::string>{"p0", "p1", "alpXlta", "six"}));
    expect_point({2, 0, 4});
    EXPECT_EQ(nuqv_tx_get_num_lines(tx_), 4);
    check_layout();
    nuqv_tx_destroy(tx_);
  }
  expect_no_errors();
}

TEST_F(KeysEdit, EnterSplitsParagraphs) {
  struct {
    const char* name;
    std::vector<std::string> text;
    Place at;
    std::vector<std::string> want;
    Place point;
    uint16_t lines;
  } cases[] = {
      {"start of paragraph 4",
       {"a", "b", "c", "d", "e e", "f"},
       {4, 0, 0},
       {"a", "b", "c", "d", "", "e e", "f"},
       {5, 0, 0},
       7},
      {"end of a paragraph", {"one", "two"}, {0, 0, 3}, {"one", "", "two"}, {1, 0, 0}, 3},
      {"middle of line 2",
       {kFour, "z"},
       {0, 2, 2},
       {"aaaa bbbb cccc dddd ee", "ee ffff gggg hhhh", "z"},
       {1, 0, 0},
       6},
      {"column 0 of line 2",
       {kFour},
       {0, 2, 0},
       {"aaaa bbbb cccc dddd ", "eeee ffff gggg hhhh"},
       {1, 0, 0},
       4},
      {"multibyte", {"€é€"}, {0, 0, 2}, {"€é", "€"}, {1, 0, 0}, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_tx(c.text);
    set_sel(c.at, c.at);
    key(13);
    EXPECT_EQ(texts(), c.want);
    expect_point(c.point);
    EXPECT_EQ(nuqv_tx_get_num_lines(tx_), c.lines);
    check_layout();
    nuqv_tx_destroy(tx_);
  }
  expect_no_errors();
}

TEST_F(KeysEdit, EnterMovesTheLinesBelowByPixels) {
  make_tx({kFour, "below"});
  set_sel({0, 2, 2}, {0, 2, 2});
  // Drops what creating the object and setting the selection drew, so the counts below belong to
  // the key alone.
  nuqs_draw_log_clear(win_);
  key(10);  // line feed splits like carriage return
  // The four lines become 3 + 2, one more than before, so the paragraph "below" has to go down by
  // exactly one line. That is the shift the scroll operation stands for.
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx_, 0), 3);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx_, 1), 2);
  EXPECT_GT(count_ops(NUQS_OP_SCROLL), 0) << "the lines below are moved, not repainted";
  EXPECT_EQ(count_ops(NUQS_OP_INVALIDATE), 0);
}

// An ignored line end must be refused before the selection is deleted; otherwise "hello" would be
// lost though nothing was split. The X typed afterwards shows that the selection is still in
// working order.
TEST_F(KeysEdit, SingleParagraphIgnoresLineEnds) {
  make_tx({"hello world"}, kWrap | TXA_SINGLE_PAR);
  set_sel({0, 0, 0}, {0, 0, 5});
  key(13);
  key(10);
  EXPECT_EQ(texts(), (std::vector<std::string>{"hello world"}));
  EXPECT_EQ(active(), (Place{0, 0, 5})) << "the selection stays";
  type("X");
  EXPECT_EQ(texts(), (std::vector<std::string>{"X world"}));
  expect_no_errors();
}

TEST_F(KeysEdit, BackspaceAndDelete) {
  struct {
    const char* name;
    std::vector<std::string> text;
    Place anchor, active;
    uint16_t code, vk;
    std::vector<std::string> want;
    Place point;
  } cases[] = {
      {"backspace at the start", {"ab", "cd"}, {0, 0, 0}, {0, 0, 0}, 8, 0, {"ab", "cd"}, {0, 0, 0}},
      {"delete at the end", {"ab", "cd"}, {1, 0, 2}, {1, 0, 2}, K_DEL, 1, {"ab", "cd"}, {1, 0, 2}},
      {"backspace", {"abc"}, {0, 0, 2}, {0, 0, 2}, 8, 0, {"ac"}, {0, 0, 1}},
      {"backspace over a multibyte character",
       {"x€y"},
       {0, 0, 2},
       {0, 0, 2},
       8,
       0,
       {"xy"},
       {0, 0, 1}},
      {"delete (317)", {"abc"}, {0, 0, 1}, {0, 0, 1}, K_DEL, 1, {"ac"}, {0, 0, 1}},
      {"delete (127)", {"a€c"}, {0, 0, 1}, {0, 0, 1}, 127, 1, {"ac"}, {0, 0, 1}},
      {"backspace joins paragraph 3 to 2",
       {"p0", "p1", "two", "three", "p4"},
       {3, 0, 0},
       {3, 0, 0},
       8,
       0,
       {"p0", "p1", "twothree", "p4"},
       {2, 0, 3}},
      {"delete joins the next paragraph",
       {"one", "two"},
       {0, 0, 3},
       {0, 0, 3},
       K_DEL,
       1,
       {"onetwo"},
       {0, 0, 3}},
      {"backspace with a selection", {"abcdef"}, {0, 0, 4}, {0, 0, 1}, 8, 0, {"aef"}, {0, 0, 1}},
      {"delete with a selection over paragraphs",
       {"abc", "def", "ghi"},
       {0, 0, 1},
       {2, 0, 2},
       K_DEL,
       1,
       {"ai"},
       {0, 0, 1}},
      {"backspace at the start of a wrapped line",
       {kFour},
       {0, 1, 0},
       {0, 1, 0},
       8,
       0,
       {"aaaa bbbbcccc dddd eeee ffff gggg hhhh"},
       {0, 1, 4}},  // re-wrapped: "aaaa " | "bbbbcccc " ...
      {"backspace into an empty paragraph",
       {"", "x"},
       {1, 0, 0},
       {1, 0, 0},
       8,
       0,
       {"x"},
       {0, 0, 0}},
      // The kept line 2 would start at the new end: the join drops it.
      {"delete from a line start to the end of the next paragraph",
       {kFour, "xyz"},
       {0, 2, 0},
       {1, 0, 3},
       K_DEL,
       1,
       {"aaaa bbbb cccc dddd "},
       {0, 1, 10}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_tx(c.text);
    set_sel(c.anchor, c.active);
    key(c.code, 0, c.vk);
    EXPECT_EQ(texts(), c.want);
    expect_point(c.point);
    check_layout();
    // The state is read from the record itself, since the marker does not show in the text or the
    // selection. The lock is released before the object is destroyed.
    TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->state & TXS_HL_HIDDEN, 0) << "the marker is never left set";
    vtxc_unlock_record(static_cast<int32_t>(tx_));
    vtxv_end_drawing();
    nuqv_tx_destroy(tx_);
  }
  expect_no_errors();
}

// Boxes of the pixels each text and rectangle operation of the drawing log
// covered (cut to its clip); two that meet painted some pixel twice.
struct PaintBox {
  // Top and left belong to the box, bottom and right do not, so neighbouring boxes share an edge
  // value without sharing a pixel.
  int32_t top, left, bottom, right;
};
// A text operation gives its baseline in y, so its box runs from y - ascent to y + descent and is
// n advances wide. With ascent 10, descent 4 and advance 10, three characters at x 30 on baseline
// 26 cover rows 16 to 30 and columns 30 to 60. Operations other than text and rectangles, such as
// scrolls, are left out.
static std::vector<PaintBox> painted_boxes(uint32_t win, int16_t adv, int16_t ascent,
                                           int16_t descent) {
  std::vector<PaintBox> out;
  NuqsDrawOp d{};
  for (int i = 0; nuqs_draw_log_get(win, i, &d); ++i) {
    PaintBox b{};
    if (d.op == NUQS_OP_TEXT)
      b = PaintBox{d.y - ascent, d.x, d.y + descent, d.x + d.n * adv};
    else if (d.op == NUQS_OP_RECT)
      b = PaintBox{d.rect.top, d.rect.left, d.rect.bottom, d.rect.right};
    else
      continue;
    b = PaintBox{std::max<int32_t>(b.top, d.clip.top), std::max<int32_t>(b.left, d.clip.left),
                 std::min<int32_t>(b.bottom, d.clip.bottom),
                 std::min<int32_t>(b.right, d.clip.right)};
    // A box wholly outside its clip turns empty or inverted here and painted nothing, so it must
    // not take part in the overlap check.
    if (b.top < b.bottom && b.left < b.right) out.push_back(b);
  }
  return out;
}

// Within one keystroke no pixel is painted twice: Backspace and Delete never
// draw the character they select highlighted (it would be painted over at
// once), and an edit that re-breaks lines draws each changed line once.  The
// screen ends as a full repaint draws it, also when an allocation fails.
TEST_F(KeysEdit, AKeystrokePaintsEachPixelOnce) {
  struct {
    const char* name;
    std::vector<std::string> text;
    Place at;
    uint16_t code, vk;
  } cases[] = {
      {"backspace in a line", {kFour}, {0, 1, 3}, 8, 0},
      {"delete in a line", {kFour}, {0, 2, 1}, K_DEL, 1},
      {"backspace after a multibyte character", {"ab\xe2\x82\xac cd"}, {0, 0, 3}, 8, 0},
      {"backspace at the start of a wrapped line", {kFour}, {0, 2, 0}, 8, 0},
      {"typing that re-breaks the lines below", {kFour}, {0, 1, 2}, 'x', 0},
      {"typing in a one-line paragraph", {"abc"}, {0, 0, 1}, 'x', 0},
  };
  for (auto& c : cases) {
    // Round 0 lets every allocation succeed; rounds 1 to 4 make the allocation of that number
    // fail.
    for (int fail = 0; fail <= 4; ++fail) {
      SCOPED_TRACE(std::string(c.name) + ", allocation failing: " + std::to_string(fail));
      make_tx(c.text);
      set_sel(c.at, c.at);
      // Pending painting from the set-up is flushed before the log is cleared; otherwise it would
      // be logged together with the key's own drawing and look like double painting.
      nuqk_dwin_update(win_);
      nuqs_draw_log_clear(win_);
      nuqs_fail_alloc(fail);
      key(c.code, 0, c.vk);
      // Updating before the log is read brings in anything the key merely invalidated, so a line
      // drawn at once and then repainted by the update counts as painted twice.
      nuqk_dwin_update(win_);
      nuqs_fail_alloc(0);
      // The paint-once rule is checked for the undisturbed key alone. With a failed allocation the
      // final picture is what counts, compared below.
      if (fail == 0) {
        std::vector<PaintBox> boxes = painted_boxes(win_, kAdv, 10, 4);
        for (size_t i = 0; i < boxes.size(); ++i) {
          for (size_t j = i + 1; j < boxes.size(); ++j) {
            const PaintBox &a = boxes[i], &b = boxes[j];
            // Boxes meet when they overlap both vertically and horizontally. Columns 0 to 10 and
            // 10 to 20 do not, as 10 < 10 is false.
            EXPECT_FALSE(a.top < b.bottom && b.top < a.bottom && a.left < b.right &&
                         b.left < a.right)
                << "operations " << i << " and " << j << " paint the same pixels";
          }
        }
      }
      int32_t w = 0, h = 0;
      const uint32_t* px = nuqs_surface(win_, &w, &h);
      // The pixels are copied because the full repaint below draws on the same surface; comparing
      // through the pointer could compare the picture with itself.
      std::vector<uint32_t> now(px, px + w * h);
      NuqRect all{-1, -1, 191, 291};
      nuqk_dwin_invalidate_rect(win_, &all);
      nuqk_dwin_update(win_);
      px = nuqs_surface(win_, &w, &h);
      EXPECT_TRUE(now == std::vector<uint32_t>(px, px + w * h)) << "differs from a full repaint";
      nuqv_tx_destroy(tx_);
      // The failing rounds may leave error reports, which would otherwise be carried into the next
      // round and the next test.
      nuqs_error_clear();
    }
  }
}

TEST_F(KeysEdit, BackspaceWithTheMarkerAlreadySetReportsAndGoesOn) {
  make_tx({"abc"});
  set_sel({0, 0, 3}, {0, 0, 3});
  TXRecord* rec = vtxc_lock_record(static_cast<int32_t>(tx_));
  ASSERT_NE(rec, nullptr);
  rec->state |= TXS_HL_HIDDEN;
  // Backspace is called on the locked record rather than through a key, so the marker is still set
  // when it starts. It must report the marker, delete the "c" all the same and leave the marker
  // cleared.
  vtxm_backspace(rec);
  EXPECT_EQ(rec->state & TXS_HL_HIDDEN, 0);
  vtxc_unlock_record(static_cast<int32_t>(tx_));
  vtxv_end_drawing();
  EXPECT_EQ(texts(), (std::vector<std::string>{"ab"}));
  expect_errors({{TXE_HL_HIDDEN, "vtxm"}});
}

TEST_F(KeysEdit, ASelectionLeftBeyondTheTextByTheHost) {
  for (uint16_t k : {uint16_t(8), uint16_t(K_DEL), uint16_t(K_LEFT), uint16_t('x')}) {
    SCOPED_TRACE("key " + std::to_string(k));
    make_tx({"abc", "def", "ghi"});
    set_sel({1, 0, 1}, {2, 0, 2});
    // Removing paragraph 2 takes away the text under the active end, leaving a selection that
    // starts in paragraph 1 and ends past the last paragraph.
    nuqv_tx_rem_par(tx_, 2);
    size_t bytes = 0;
    for (auto& t : texts()) bytes += t.size();
    // Codes above 300 (Delete and Left) go as virtual keys, while 8 and 'x' go as characters.
    key(k, 0, k > 300 ? 1 : 0);
    size_t now = 0;
    for (auto& t : texts()) now += t.size();
    // The one extra byte allows for the typed 'x'.
    EXPECT_LE(now, bytes + 1);
    EXPECT_GE(now + 6, bytes) << "at most the selection went";
    EXPECT_EQ(texts()[0], "abc") << "text before the selection stays";
    check_layout();
    // Reports are cleared without being checked: what is required here is a valid layout and an
    // untouched first paragraph, not silence.
    nuqs_error_clear();
    nuqv_tx_destroy(tx_);
  }
}

TEST_F(KeysEdit, OverwriteMode) {
  struct {
    const char* name;
    std::string text;
    uint16_t limit;
    Place anchor, active;
    std::string typed;
    std::string want;
    Place point;
  } cases[] = {
      {"middle", "abcd", 0, {0, 0, 1}, {0, 0, 1}, "X", "aXcd", {0, 0, 2}},
      {"end of the paragraph appends", "abcd", 0, {0, 0, 4}, {0, 0, 4}, "XY", "abcdXY", {0, 0, 6}},
      {"a selection is replaced, nothing after it",
       "abcd",
       0,
       {0, 0, 1},
       {0, 0, 3},
       "X",
       "aXd",
       {0, 0, 2}},
      {"multibyte replaced by one byte", "a€c", 0, {0, 0, 1}, {0, 0, 1}, "b", "abc", {0, 0, 2}},
      {"one byte replaced by multibyte", "abc", 0, {0, 0, 1}, {0, 0, 1}, "€", "a€c", {0, 0, 2}},
      {"full paragraph takes nothing", "abcd", 4, {0, 0, 1}, {0, 0, 1}, "X", "abcd", {0, 0, 1}},
      {"line end replaces the next line's first character",
       "aaaa bbbb cccc",
       0,
       {0, 0, 10},
       {0, 0, 10},
       "X",
       "aaaa bbbb Xccc",
       {0, 1, 1}},
      {"unencodable character", "abcd", 0, {0, 0, 1}, {0, 0, 1}, "", "abcd", {0, 0, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_tx({c.text}, kWrap | TXA_OVERWRITE, 100, c.limit);
    set_sel(c.anchor, c.active);
    // An empty string in the table stands for a lone surrogate, which cannot be written as text
    // for type().
    if (c.typed.empty())
      key(0xD800);
    else
      type(c.typed);
    EXPECT_EQ(texts(), (std::vector<std::string>{c.want}));
    expect_point(c.point);
    check_layout();
    nuqv_tx_destroy(tx_);
  }
  expect_no_errors();
}

TEST_F(KeysEdit, KeypadAndSpecialCodes) {
  // The width of 1000 pixels keeps all 17 characters on one line, so the final point is simply
  // column 17.
  make_tx({""}, kWrap, 1000);
  for (uint16_t k = NUQ_KEY_PAD_0; k <= NUQ_KEY_PAD_9; ++k) vkey(k);
  for (uint16_t k = NUQ_KEY_PAD_MUL; k <= NUQ_KEY_PAD_POINT; ++k) vkey(k);
  EXPECT_EQ(texts(), (std::vector<std::string>{"0123456789*-+/."}));
  key(127);  // without the virtual flag: an ordinary character
  key(9);    // a tab is inserted like any character
  EXPECT_EQ(texts(), (std::vector<std::string>{"0123456789*-+/.\x7f\t"}));
  expect_point({0, 0, 17});
  expect_no_errors();
}

// The selection crosses a paragraph boundary, so a key wrongly taken for an edit or a caret move
// would show in the text or in one of the two ends.
TEST_F(KeysEdit, OtherKeyCodesLeaveTextAndSelectionAlone) {
  make_tx({"abc", "def"});
  set_sel({0, 0, 1}, {1, 0, 2});
  // The codes just outside the named ones, and two far from them.
  for (int k : {0, NUQ_KEY_UP - 1, NUQ_KEY_TEXT_END + 1, NUQ_KEY_WORD_RIGHT + 1, NUQ_KEY_DELETE - 1,
                NUQ_KEY_PAD_9 + 1, NUQ_KEY_PAD_MUL - 1, NUQ_KEY_PAD_POINT + 1, 400})
    vkey(static_cast<uint16_t>(k));
  key(0xD800);  // a lone surrogate cannot be encoded: not even the selection goes
  key(0xDFFF, 0, 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(anchor(), (Place{0, 0, 1}));
  EXPECT_EQ(active(), (Place{1, 0, 2}));
  expect_no_errors();
}

TEST_F(KeysEdit, CharacterLimit) {
  make_tx({"abcde"}, kWrap, 100, 5);
  set_sel({0, 0, 5}, {0, 0, 5});
  type("x");
  EXPECT_EQ(texts(), (std::vector<std::string>{"abcde"}));
  expect_point({0, 0, 5});
  set_sel({0, 0, 1}, {0, 0, 3});
  // Removing "bc" leaves 3 of 5 characters, so x and y fit and z is refused, with the point after
  // the y.
  type("xyz");  // the selection makes room for two
  EXPECT_EQ(texts(), (std::vector<std::string>{"axyde"}));
  expect_point({0, 0, 3});
  expect_no_errors();
}

// The limit of 100 restrains typing, but a join adds no new text: 80 + 80 characters give one
// paragraph of 160, and the point stays at the seam, column 80.
TEST_F(KeysEdit, AJoinMayExceedTheLimit) {
  const std::string a(80, 'a'), b(80, 'b');
  make_tx({a, b}, 0, 0, 100);  // no wrap: one line each
  set_sel({1, 0, 0}, {1, 0, 0});
  key(8);
  EXPECT_EQ(texts(), (std::vector<std::string>{a + b}));
  EXPECT_EQ(nuqv_tx_get_num_chars(tx_, 0, 0), 160);
  expect_point({0, 0, 80});
  expect_no_errors();
}

// The join would need one block of 40000 bytes. It has to be refused before anything is removed,
// so both paragraphs stay complete; the caret still moves to the end of the first one, where the
// boundary selected by Backspace begins.
TEST_F(KeysEdit, AJoinReachingTheBlockLimitDeletesNothing) {
  const std::string big = repeat("abcd ", 4000);  // 20000 bytes, 2000 lines
  make_tx({big, big});
  set_sel({1, 0, 0}, {1, 0, 0});
  key(8);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  ASSERT_EQ(nuqv_tx_get_num_pars(tx_), 2);
  EXPECT_EQ(par_text(tx_, 0), big);
  EXPECT_EQ(par_text(tx_, 1), big);
  const uint16_t last = static_cast<uint16_t>(nuqv_tx_get_num_par_lines(tx_, 0) - 1);
  expect_point({0, last, nuqv_tx_get_num_chars(tx_, 0, last)});  // the start of the selection
  check_layout();
  type("z");  // the next key works
  EXPECT_EQ(par_text(tx_, 0), big + "z");
  expect_no_errors();
}

// Deleting to {last, 0, 1} removes last paragraphs, leaving 8 - last. So 7 and 6 lie on one side
// of the limit for suspended drawing and 5 on the other, which pins the limit itself.
TEST_F(KeysEdit, ALongDeletionIsRepaintedOnce) {
  for (uint16_t last : {7, 6, 5}) {
    SCOPED_TRACE("selection to paragraph " + std::to_string(last));
    make_tx({"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"});
    nuqv_tx_set_scroll_callback(tx_, record_scroll);
    set_sel({0, 0, 1}, {last, 0, 1});
    nuqs_draw_log_clear(win_);
    g_calls.clear();
    vkey(K_DEL);
    EXPECT_EQ(nuqv_tx_get_num_pars(tx_), 8 - last);
    int all_three = 0, count_only = 0;
    for (auto& c : g_calls) {
      // Counts calls that tell top, count and origin together, as after a full repaint; the next
      // line counts those that tell the line count alone.
      if (c[0] != 0xFFFF && c[1] != 0xFFFF && c[2] != 0xFFFF) ++all_three;
      if (c[0] == 0xFFFF && c[1] != 0xFFFF && c[2] == 0xFFFF) ++count_only;
    }
    if (last > 5) {
      // Six lines or more: drawn suspended, one repaint and one callback.
      EXPECT_EQ(count_ops(NUQS_OP_INVALIDATE), 1);
      ASSERT_EQ(g_calls.size(), 1u);
      EXPECT_EQ(g_calls[0], (std::array<uint16_t, 3>{0, static_cast<uint16_t>(8 - last), 0}));
    } else {
      // Five lines: line by line, each removal telling the new count.
      EXPECT_EQ(count_ops(NUQS_OP_INVALIDATE), 0);
      EXPECT_EQ(all_three, 0);
      EXPECT_EQ(count_only, 5);
      EXPECT_GT(count_ops(NUQS_OP_TEXT), 0);
    }
    check_layout();
    nuqv_tx_destroy(tx_);
  }
  expect_no_errors();
}

// The origin is just far enough to show the new cell: 410 - 290 = 120. Bringing in more than that
// cell would give a larger offset.
TEST_F(KeysEdit, OnlyTheTypedCharacterIsScrolledIntoView) {
  make_tx({std::string(40, 'a')}, TXA_HSCROLL, 0);  // no wrap: one 400-pixel line
  set_sel({0, 0, 40}, {0, 0, 40});
  type("b");
  uint16_t h = 0;
  nuqv_tx_get_origin(tx_, nullptr, nullptr, nullptr, &h);
  // The typed character's cell, 400..410, ends at the right edge (290).
  EXPECT_EQ(h, 120);
  expect_no_errors();
}

// Chooses how the text is built: with ordinary text, with paragraph 1 filling its memory block, or
// with paragraph 1 filling its line table.
enum SweepText { kPlain, kFullBlock, kFullTable };

// One edit to repeat with failing allocations. No expected text is stored, because a run without
// failures supplies it.
struct Sweep {
  const char* name;
  SweepText text;
  Place anchor, active;
  uint16_t code, vk;
};

TEST_F(KeysEdit, AllocationFailuresLeaveTheTextWholeAndTheLayoutValid) {
  const std::vector<std::string> four = {"p0", kFour, "p2 p2 p2 p2 p2 p2 p2", "p3"};
  // Paragraph 1 made of 10 bytes (74 bytes of space) and then given 63 more:
  // one more byte needs a larger block.
  const std::string more = repeat("cccc ", 12) + "ddd";
  const std::string p2 = "p2 p2 p2 p2 p2 p2 p2";
  // Paragraph 1 has 73 characters: "aaaa bbbb ", six lines of "cccc cccc " and "ddd". So {1, 7, 3}
  // in the sweeps is its very end.
  const std::vector<std::string> full = {"p0", "aaaa bbbb " + more, p2};  // 8 lines in par 1
  // Paragraph 1 of 16 lines fills its line table: one more line grows it.
  const std::vector<std::string> table = {"p0", repeat("aaaa bbbb ", 15) + "aaaa bbbbb", p2};
  const Sweep sweeps[] = {
      {"typing into a full block", kFullBlock, {1, 0, 2}, {1, 0, 2}, 'x', 0},
      {"overwrite in a full block", kFullBlock, {1, 0, 2}, {1, 0, 2}, 0x20AC, 0},
      {"typing over a selection", kPlain, {1, 1, 2}, {2, 0, 4}, 'x', 0},
      {"typing over a selection that grows the block", kFullBlock, {1, 7, 1}, {2, 0, 1}, 'x', 0},
      {"split in the middle of a paragraph", kPlain, {1, 2, 2}, {1, 2, 2}, 13, 0},
      {"split at the start of a paragraph", kPlain, {1, 0, 0}, {1, 0, 0}, 13, 0},
      {"join by backspace", kFullBlock, {2, 0, 0}, {2, 0, 0}, 8, 0},
      {"join by delete", kFullBlock, {1, 7, 3}, {1, 7, 3}, K_DEL, 1},
      {"join without growth", kPlain, {2, 0, 0}, {2, 0, 0}, 8, 0},
      {"typing a 17th line", kFullTable, {1, 15, 10}, {1, 15, 10}, 'c', 0},
      {"joining past the line table", kFullTable, {2, 0, 0}, {2, 0, 0}, 8, 0},
      {"overwrite making a 17th line", kFullTable, {1, 14, 9}, {1, 14, 9}, 0x20AC, 0},
  };
  for (const Sweep& s : sweeps) {
    SCOPED_TRACE(s.name);
    // The sweeps that send the euro sign are the ones run in overwrite mode. Its three bytes
    // replace one, so the text grows although no character is added.
    const bool overwrite = s.code == 0x20AC;
    const bool full_block = s.text == kFullBlock;
    const uint16_t attrs = kWrap | (overwrite ? TXA_OVERWRITE : 0);
    const std::vector<std::string>& before = s.text == kFullBlock   ? full
                                             : s.text == kFullTable ? table
                                                                    : four;
    auto setup = [&] {
      if (s.text == kFullTable) {
        make_tx(table, attrs);
      } else if (full_block) {
        // The paragraph is made short and then appended to, because how the block was filled
        // matters here, not just its text: one made from the whole text at once might have room to
        // spare.
        make_tx({"p0", "aaaa bbbb ", p2}, attrs);
        nuqv_tx_append(tx_, 1, more.c_str());
      } else {
        make_tx(four, attrs);
      }
      set_sel(s.anchor, s.active);
      nuqs_error_clear();
    };
    // The result without failures.
    setup();
    // Confirms that the appended form has the same text as the list it is compared with below.
    ASSERT_EQ(texts(), before);
    key(s.code, 0, s.vk);
    const std::vector<std::string> after = texts();
    // Were the two equal, the check for either text below could not tell a completed edit from a
    // refused one.
    ASSERT_NE(after, before);
    nuqv_tx_destroy(tx_);
    expect_no_errors();

    // Every allocation the key makes fails once in turn; the last runs of the
    // sweep fail none and must give the full result.
    constexpr int kRuns = 30;
    int failures = 0;
    for (int n = 1; n <= kRuns; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      setup();
      // Armed after the set-up, so that n counts the key's allocations and not those of building
      // the object.
      nuqs_fail_alloc(n);
      key(s.code, 0, s.vk);
      // Disarmed before the state is read back, so a failure not yet used up cannot strike the
      // checks or the next key.
      nuqs_fail_alloc(0);
      std::vector<ExpectedError> errs = errors();
      // Counts runs that reported something, not single reports.
      failures += !errs.empty();
      for (auto& e : errs) EXPECT_EQ(e.code, TXE_NO_MEMORY);
      nuqs_error_clear();
      const std::vector<std::string> got = texts();
      // The last run must be past the key's final allocation. If this fails because the key now
      // allocates more often, kRuns is too small to cover them all.
      if (n == kRuns) {
        EXPECT_EQ(got, after);
      }
      // An edit is all or nothing: a selection deleted without the typed character going in, or
      // half of a split, matches neither text.
      EXPECT_TRUE(got == before || got == after) << "text neither as before nor as after";
      check_layout();
      // The next key works where the insertion point now is.
      size_t bytes = 0;
      for (auto& t : got) bytes += t.size();
      type("z");
      size_t bytes2 = 0;
      for (auto& t : texts()) bytes2 += t.size();
      // In overwrite mode the "z" replaces a one-byte character at the point, whether the edit
      // went through or not, so the size stays the same; otherwise it adds one byte.
      EXPECT_EQ(bytes2, overwrite ? bytes : bytes + 1);
      check_layout();
      // The earlier failure must leave nothing behind that makes a later key report an error.
      expect_no_errors();
      nuqv_tx_destroy(tx_);
    }
    // Shows that the full block and full table really force an allocation; without this the sweep
    // could pass with no failure ever met. Plain text is not held to it, as its edits may fit in
    // the space they have.
    if (s.text != kPlain) {
      EXPECT_GT(failures, 0) << "no allocation of the key was reported failing";
    }
  }
}

// Measurement and position mapping: tab stops and the measured count, line
// access with its module-wide slot (and the rule that keeps a paragraph from
// staying open), character counts, offsets to positions and back.
#include "text_fixture.h"

namespace {

class TextMap : public TextTest {};

TEST_F(TextMap, TabsLandOnTheLinesStops) {
  font_ = make_font(7, 1, 11, 3);  // char_width 7, tab stop 8: T = 56
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"x"});
  TXRecord* rec = lock(tx);
  ASSERT_EQ(rec->char_width * rec->tabstop, 56);
  struct Case {
    const char* name;
    const char* text;
    int32_t n;
    uint16_t start, want;
  } cases[] = {
      {"nothing measured", "abc", 0, 30, 30},
      {"tab at 0", "\t", 1, 0, 56},
      {"tab at 30", "\t", 1, 30, 56},
      {"tab on a stop goes a full stop on", "\t", 1, 56, 112},
      {"two tabs after text", "ab\t\tc", 5, 0, 112 + 7},
      {"a piece resumed at 30", "\tx", 2, 30, 56 + 7},
      {"n past the text stops at the NUL", "abc", 40, 0, 21},
      {"negative n measures to the NUL", "ab\tc", -1, 0, 63},
      {"n cuts a plain run", "abcdef", 2, 0, 14},
      {"n ends inside a run of tabs", "\t\t\t\t", 2, 0, 112},
      {"multibyte characters count once", "\xC3\xA9\xE2\x82\xAC", 2, 0, 14},
      {"offsets wrap at 16 bits", "ab", 2, 65530, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vtxm_text_width(rec, c.text, c.n, c.start), c.want);
  }
  rec->tabstop = 0;  // no division by zero: tabs take no width
  EXPECT_EQ(vtxm_text_width(rec, "a\t\tb", -1, 0), 14);
  rec->tabstop = 8;
  unlock_and_end_drawing(tx);
  expect_no_errors();
}

TEST_F(TextMap, LineAccessGivesEachLinesBytes) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"", "abc def ghi", "\xC3\xA9\xC3\xA9\xC3\xA9"});
  int32_t len = 99;
  nuqv_tx_get_line(tx, 0, 0, 0, nullptr);
  const char* s = nuqv_tx_get_line(tx, 0, 1, 0, &len);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s, 0);
  EXPECT_EQ(len, 0);
  nuqv_tx_get_line(tx, 0, 2, 0, nullptr);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 0), 0);

  nuqv_tx_get_line(tx, 1, 0, 0, nullptr);
  s = nuqv_tx_get_line(tx, 1, 1, 0, &len);
  EXPECT_EQ(std::string(s, static_cast<size_t>(len)), "abc def ");
  s = nuqv_tx_get_line(tx, 1, 1, 1, &len);
  EXPECT_EQ(std::string(s, static_cast<size_t>(len)), "ghi");
  len = 99;
  EXPECT_EQ(nuqv_tx_get_line(tx, 1, 1, 2, &len), nullptr);  // past the last line
  EXPECT_EQ(len, 0);
  expect_errors({{TXE_RANGE, "vtxm"}});
  EXPECT_EQ(nuqv_tx_get_line(tx, 1, 3, 0, &len), nullptr);  // no such op
  expect_errors({{TXE_INTERNAL, "vtxm"}});
  nuqv_tx_get_line(tx, 1, 2, 0, nullptr);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 1, 0), 8);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 1, 1), 3);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 1, 5), 3);  // the last line
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 7, 0), 0);  // no such paragraph: no report
  expect_no_errors();

  // Multibyte: 3 characters in 6 bytes.
  nuqv_tx_get_line(tx, 2, 0, 0, nullptr);
  nuqv_tx_get_line(tx, 2, 1, 0, &len);
  nuqv_tx_get_line(tx, 2, 2, 0, nullptr);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 2, 0), 3);

  EXPECT_EQ(nuqv_tx_get_line(tx, 1, 1, 0, &len), nullptr);  // nothing open
  expect_errors({{TXE_INTERNAL, "vtxm"}});
  EXPECT_EQ(nuqv_tx_get_line(tx, 9, 0, 0, &len), nullptr);  // no such paragraph
  expect_errors({{TXE_RANGE, "vtxm"}});
}

// The slot never keeps a paragraph locked past its life: reopening closes
// the open one, an edit or removal of the open paragraph releases it, and
// reading a paragraph other than the open one is refused.
TEST_F(TextMap, LineAccessNeverLeavesAParagraphLockedOrDangling) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abc def ghi", "second", "third"});
  int32_t len = 0;
  int locked = nuqs_gmem_locked();
  nuqv_tx_get_line(tx, 0, 0, 0, nullptr);
  nuqv_tx_get_line(tx, 1, 0, 0, nullptr);  // opened again without a close
  EXPECT_EQ(nuqs_gmem_locked(), locked + 2) << "one paragraph and its table";
  EXPECT_EQ(nuqv_tx_get_line(tx, 0, 1, 0, &len), nullptr) << "paragraph 0 is no longer open";
  expect_errors({{TXE_INTERNAL, "vtxm"}});
  const char* s = nuqv_tx_get_line(tx, 1, 1, 0, &len);
  EXPECT_EQ(std::string(s, static_cast<size_t>(len)), "second");

  // Editing the open paragraph releases it (its text moves).
  std::string more(300, 'z');
  EXPECT_EQ(nuqv_tx_append(tx, 1, more.c_str()), 1);
  EXPECT_EQ(tx_leak_state().getline_open, false);
  EXPECT_EQ(nuqv_tx_get_line(tx, 1, 1, 0, &len), nullptr);
  expect_errors({{TXE_INTERNAL, "vtxm"}});
  EXPECT_EQ(nuqs_gmem_locked(), locked);

  // Removing it releases it too, and the block is really freed.
  nuqv_tx_get_line(tx, 2, 0, 0, nullptr);
  int live = nuqs_gmem_live();
  EXPECT_EQ(nuqv_tx_rem_par(tx, 2), 1);
  EXPECT_EQ(tx_leak_state().getline_open, false);
  EXPECT_EQ(nuqs_gmem_live(), live - 2);

  // A close with bad arguments still closes.
  nuqv_tx_get_line(tx, 0, 0, 0, nullptr);
  nuqv_tx_get_line(tx, 0, 2, 7, nullptr);
  expect_errors({{TXE_RANGE, "vtxm"}});
  EXPECT_EQ(tx_leak_state().getline_open, false);

  // Destroying the object with a paragraph open releases it.
  nuqv_tx_get_line(tx, 0, 0, 0, nullptr);
  nuqv_tx_destroy(tx);
  EXPECT_EQ(tx_leak_state().getline_open, false);
  EXPECT_EQ(nuqs_gmem_locked(), 0);
}

TEST_F(TextMap, OffsetsMapToLinesColumnsAndPixels) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abc def ghi", "\xC3\xA9\xC3\xA9\xC3\xA9 abcdefghij"});
  TXRecord* rec = lock(tx);
  uint32_t block = rec->pars[0].block;
  TXParagraph* p = vtxm_open_par(block);
  struct Case {
    uint32_t off;
    uint16_t line, col, x;
  } cases[] = {{0, 0, 0, 0}, {5, 0, 5, 50}, {8, 1, 0, 0}, {11, 1, 3, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.off));
    TXPosition pos{0, 9, 9, 9};
    vtxm_offset_to_position(rec, 2, p, c.off, &pos);
    EXPECT_EQ(pos.line, c.line);
    EXPECT_EQ(pos.col, c.col);
    EXPECT_EQ(pos.x, c.x);
  }
  // Columns past a line's end reach into the next line.
  EXPECT_EQ(vtxm_position_offset(p, 2, 0, 10), 10u);
  EXPECT_EQ(vtxm_position_offset(p, 2, 1, 50), 11u);
  EXPECT_EQ(vtxm_line_start(p, 2, 2), 11u);  // after the last line: len
  TXPosition pos{0, 0, 0, 0};
  vtxm_offset_to_position(rec, 2, p, 12, &pos);  // beyond the text
  expect_errors({{TXE_INTERNAL, "vtxm"}});
  EXPECT_EQ(pos.line + pos.col, 0);
  vtxm_close_par(block, p);

  // Multibyte: the byte offset of column 2 is the size of two characters.
  block = rec->pars[1].block;
  p = vtxm_open_par(block);
  EXPECT_EQ(vtxm_position_offset(p, rec->pars[1].line_count, 0, 2), 4u);
  pos = TXPosition{1, 0, 0, 0};
  vtxm_offset_to_position(rec, rec->pars[1].line_count, p, 4, &pos);
  EXPECT_EQ(pos.col, 2);
  EXPECT_EQ(pos.x, 20);
  vtxm_close_par(block, p);
  pos = TXPosition{1, 1, 4, 0};
  vtxm_position_x(rec, &pos);
  EXPECT_EQ(pos.x, 40);
  unlock_and_end_drawing(tx);
  expect_no_errors();
}

}  // namespace

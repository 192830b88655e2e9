// Paragraph text editing: the character limit, insertion points and the
// position after an insertion, deletion within and across lines, appending
// and replacing a paragraph's text, and malformed UTF-8 from the host.
#include "fuzz_check.h"
#include "text_fixture.h"

namespace {

class TextEdit : public TextTest {
 protected:
  std::vector<int> sel(uint32_t tx) {
    uint16_t p1, l1, c1, p2, l2, c2;
    nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
    return {p1, l1, c1, p2, l2, c2};
  }
};

TEST_F(TextEdit, TheLimitCutsInsertionsToTheRoomLeft) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abcdefgh"}, 10);
  EXPECT_EQ(nuqv_tx_append(tx, 0, "12345"), 1);
  EXPECT_EQ(texts(tx)[0], "abcdefgh12");
  EXPECT_EQ(nuqv_tx_append(tx, 0, "x"), 0);  // full: nothing, no report
  EXPECT_EQ(texts(tx)[0], "abcdefgh12");
  // Characters, not bytes: two-byte characters fill the same room.
  EXPECT_EQ(nuqv_tx_set_par(tx, 0,
                            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
            1);
  EXPECT_EQ(texts(tx)[0].size(), 20u);
  validate(tx);
  expect_no_errors();
}

TEST_F(TextEdit, InsertionPointsAndThePositionAfterTheText) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"abc def ghi"});
  TXRecord* rec = lock(tx);
  uint32_t block = rec->pars[0].block;
  struct Case {
    const char* name;
    TXPosition at;
    const char* text;
    const char* want;
    TXPosition after;
  } cases[] = {
      // Column 0xFFFF appends whatever line is given; a line past the last is the last.
      {"column 0xFFFF", {0, 0, 0xFFFF, 0}, "!", "abc def ghi!", {0, 1, 4, 40}},
      {"line past the last", {0, 9, 1, 0}, "#", "abc def g#hi!", {0, 1, 2, 20}},
      {"ending where the next line begins",
       {0, 0, 0, 0},
       "xxxxxxxxx ",
       "xxxxxxxxx abc def g#hi!",
       {0, 1, 0, 0}},
      {"a column past its line reaches the next",
       {0, 0, 12, 0},
       "-",
       "xxxxxxxxx ab-c def g#hi!",
       {0, 1, 3, 30}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    block = rec->pars[0].block;
    ASSERT_EQ(vtxm_insert_chars(rec, c.text, 0xFFFF, &c.at, block), TXRc::kOk);
    EXPECT_EQ(c.at.line, c.after.line);
    EXPECT_EQ(c.at.col, c.after.col);
    EXPECT_EQ(c.at.x, c.after.x);
    unlock_and_end_drawing(tx);
    EXPECT_EQ(texts(tx)[0], c.want);
    validate(tx);
    rec = lock(tx);
  }
  // A text that carries a NUL inside the counted bytes keeps only what
  // comes before it.
  TXPosition at{0, 0, 0, 0};
  ASSERT_EQ(vtxm_insert_chars(rec, "ok\0bad", 6, &at, rec->pars[0].block), TXRc::kOk);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(texts(tx)[0], "okxxxxxxxxx ab-c def g#hi!");
  validate(tx);
  expect_no_errors();
}

TEST_F(TextEdit, DeletionJoinsThePiecesAndMovesTheSelection) {
  // Lines of 10 characters: "aaaa bbbb " ...
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += std::string(4, static_cast<char>('a' + i)) + " " +
            std::string(4, static_cast<char>('a' + i)) + " ";
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {text});
  ASSERT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 8);
  nuqs_draw_log_clear(win_);
  TXRecord* rec = lock(tx);
  ASSERT_EQ(vtxm_delete_chars(rec, 0, 3, 2, 5, 1), TXRc::kOk);  // bytes 32 .. 51
  unlock_and_end_drawing(tx);
  std::string want = text;
  want.erase(32, 19);
  EXPECT_EQ(texts(tx)[0], want);
  EXPECT_EQ(sel(tx), (std::vector<int>{0, 3, 2, 0, 3, 2}));
  EXPECT_GT(nuqs_draw_log_count(win_), 0) << "the joined line is redrawn";
  validate(tx);

  // Out of order: the text between the two places goes all the same.
  rec = lock(tx);
  ASSERT_EQ(vtxm_delete_chars(rec, 0, 1, 3, 0, 2), TXRc::kOk);
  unlock_and_end_drawing(tx);
  want.erase(2, 11);
  EXPECT_EQ(texts(tx)[0], want);
  EXPECT_EQ(sel(tx), (std::vector<int>{0, 0, 2, 0, 0, 2}));
  validate(tx);

  // To 0xFFFF: the paragraph empties to one line, the selection to (0, 0, 0, 0).
  rec = lock(tx);
  ASSERT_EQ(vtxm_delete_chars(rec, 0, 0, 0, 0xFFFF, 7), TXRc::kOk);
  EXPECT_EQ(rec->sel_start.x, 0);
  unlock_and_end_drawing(tx);
  EXPECT_EQ(texts(tx)[0], "");
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 1);
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 1);
  EXPECT_EQ(sel(tx), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  validate(tx);

  rec = lock(tx);
  EXPECT_EQ(vtxm_delete_chars(rec, 4, 0, 0, 0, 1), TXRc::kRefused);  // no such paragraph
  unlock_and_end_drawing(tx);
  expect_errors({{TXE_RANGE, "vtxm"}});
}

TEST_F(TextEdit, ReplacingAParagraphsText) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 100, {"old text here", "other"});
  EXPECT_EQ(nuqv_tx_set_par(tx, 0, ""), 1);
  EXPECT_EQ(texts(tx)[0], "");
  EXPECT_EQ(sel(tx), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(nuqv_tx_set_par(tx, 0, "abc def ghi jkl mno"), 1);
  EXPECT_EQ(sel(tx), (std::vector<int>{0, 2, 3, 0, 2, 3}));  // after the last character
  TXRecord* rec = lock(tx);
  EXPECT_EQ(rec->sel_start.x, 30);
  unlock_and_end_drawing(tx);
  // Line ends are ordinary characters: they split nothing.
  EXPECT_EQ(nuqv_tx_set_par(tx, 1, "one\r\ntwo\nthree"), 1);
  EXPECT_EQ(nuqv_tx_append(tx, 1, "\rfour"), 1);
  EXPECT_EQ(nuqv_tx_get_num_pars(tx), 2);
  EXPECT_EQ(texts(tx)[1], "one\r\ntwo\nthree\rfour");
  validate(tx);
  // Index num_pars: nothing, no report; append past the last means the last.
  EXPECT_EQ(nuqv_tx_set_par(tx, 2, "x"), 0);
  EXPECT_EQ(nuqv_tx_append(tx, 9, "!"), 1);
  EXPECT_EQ(texts(tx)[1], "one\r\ntwo\nthree\rfour!");
  expect_no_errors();
  uint32_t empty = make_tx();
  EXPECT_EQ(nuqv_tx_append(empty, 0, "x"), 0);  // no paragraph at all
  EXPECT_EQ(nuqv_tx_set_par(empty, 0, "x"), 0);
  expect_no_errors();
}

// Text whose lines its paragraph's line table cannot all hold (every
// character a line of its own past 8176 lines) goes in with its layout cut
// short, the limit told once; the result says the text changed.
TEST_F(TextEdit, ReplaceAndAppendPastTheLineTableSizeGiveOne) {
  uint32_t tx = make_tx(TXA_WORD_WRAP, 5, {"b", "other"});
  const std::string many(9000, 'a');
  EXPECT_EQ(nuqv_tx_set_par(tx, 0, many.c_str()), 1);
  EXPECT_EQ(texts(tx)[0], many);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 0), 8176);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  EXPECT_EQ(nuqv_tx_set_par(tx, 1, "c"), 1);
  EXPECT_EQ(nuqv_tx_append(tx, 1, many.c_str()), 1);
  EXPECT_EQ(texts(tx)[1], "c" + many);
  EXPECT_EQ(nuqv_tx_get_num_par_lines(tx, 1), 8176);
  expect_errors({{TXE_TOO_LARGE, "vtxm"}});
  EXPECT_EQ(nuqv_tx_get_num_lines(tx), 2 * 8176);
  EXPECT_EQ(fuzz_check_all(false), "");
}

TEST_F(TextEdit, MalformedUtf8KeepsEveryOffsetOnACharacter) {
  const char* bad[] = {
      "\x80",                              // lone continuation
      "ab\xE2\x82",                        // truncated sequence
      "\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",  // never valid
      "\xC3",                              // truncated two-byte at the end
  };
  uint32_t tx = make_tx(TXA_WORD_WRAP, 40, {"start"});
  std::string want = "start";
  for (const char* b : bad) {
    SCOPED_TRACE(testing::PrintToString(std::string(b)));
    EXPECT_EQ(nuqv_tx_append(tx, 0, b), 1);
    want += b;
    EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, b), 1);
    EXPECT_EQ(par_text(tx, 0), want);
    validate(tx);
  }
  // An insertion that joins malformed bytes into one character: the
  // position after it still lies on a character boundary.
  EXPECT_EQ(nuqv_tx_set_par(tx, 0, "ab\xAC"), 1);
  TXRecord* rec = lock(tx);
  TXPosition at{0, 0, 2, 0};
  ASSERT_EQ(vtxm_insert_chars(rec, "\xE2\x82", 2, &at, rec->pars[0].block), TXRc::kOk);
  EXPECT_EQ(at.col, 2) << "before the character the join made";
  unlock_and_end_drawing(tx);
  EXPECT_EQ(nuqv_tx_get_num_chars(tx, 0, 0), 3);
  validate(tx);
  expect_no_errors();
}

// Insertion after insertion at the place the last one ended, as typing and
// the pieces of a paste make them.  Each is made twice, in an object that
// keeps what it knows of that place and in one made to forget it before every
// insertion: both give the same text and the same position, and that
// position is the one the text gives when mapped afresh from its line's
// start.  The pieces join malformed bytes across the place, split runs of
// tabs, take a line past 65535 pixels (where x wraps), move the lines of a
// wrapped paragraph, reach the character limit, and follow a change that
// left the insertion point naming another byte.
TEST_F(TextEdit, InsertionsAtTheirOwnEndGiveThePositionsOfTheWholeText) {
  const std::vector<std::string> pieces = {
      "ab",   "\t",       "\t",       "cd\t", "\t\t", "\xC3", "\xA9", "\xE2\x82",
      "\xAC", "\xF0\x9F", "\x98\x80", "x \t", " y",   "\xC3", "z",    "\t"};
  struct Case {
    const char* name;
    uint16_t attrs;
    std::string seed;  // the paragraph's text before the insertions
    uint16_t at_col;   // where the first insertion goes
    uint16_t limit;
  };
  const Case cases[] = {
      {"short line, no wrap", 0, "0123456789", 4, 0},
      // 6551 characters of 10 pixels, then "ab": the tabs that follow take
      // the line past 65535 pixels, where its 16-bit x wraps.
      {"line crossing 65536 pixels", 0, std::string(6551, 'w') + "tail", 6551, 0},
      {"word wrap", TXA_WORD_WRAP, "one two three four five six", 5, 0},
      {"character limit", 0, "0123456789", 4, 50},
      {"character limit, wrapped", TXA_WORD_WRAP, "one two three four five six", 5, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t txs[2] = {make_tx(c.attrs, 100, {c.seed}, c.limit),
                             make_tx(c.attrs, 100, {c.seed}, c.limit)};
    TXRecord* recs[2] = {lock(txs[0]), lock(txs[1])};
    for (TXRecord* rec : recs) {
      rec->sel_start = TXPosition{0, 0, c.at_col, 0};
      vtxm_position_x(rec, &rec->sel_start);
      rec->sel_end = rec->sel_start;
    }
    TXRecord* rec = recs[0];
    // Byte offset of the insertion point, and the position of an offset,
    // mapped afresh from the line's start.
    auto offset_of = [&](const TXPosition& at) {
      TXParagraph* p = vtxm_open_par(rec->pars[0].block);
      uint32_t o = vtxm_position_offset(p, rec->pars[0].line_count, at.line, at.col);
      vtxm_close_par(rec->pars[0].block, p);
      return o;
    };
    auto position_of = [&](uint32_t off) {
      TXPosition pos{0, 0, 0, 0};
      TXParagraph* p = vtxm_open_par(rec->pars[0].block);
      vtxm_offset_to_position(rec, rec->pars[0].line_count, p, off, &pos);
      vtxm_close_par(rec->pars[0].block, p);
      return pos;
    };
    auto text_of = [&](TXRecord* r) {
      TXParagraph* p = vtxm_open_par(r->pars[0].block);
      std::string t(tx_par_text(p), p->len);
      vtxm_close_par(r->pars[0].block, p);
      return t;
    };
    for (int round = 0; round < 3; ++round) {
      for (const std::string& piece : pieces) {
        const uint32_t off = offset_of(rec->sel_start);
        SCOPED_TRACE("round " + std::to_string(round) + ", at " + std::to_string(off));
        TXRc done[2];
        for (int k = 0; k < 2; ++k) {
          if (k == 1) vtxm_forget_place(recs[k]);
          done[k] = vtxm_insert_chars(recs[k], piece.data(), static_cast<uint32_t>(piece.size()),
                                      &recs[k]->sel_start, recs[k]->pars[0].block);
          recs[k]->sel_end = recs[k]->sel_start;
        }
        ASSERT_EQ(done[0], done[1]);
        ASSERT_EQ(text_of(recs[0]), text_of(recs[1]));
        const TXPosition& a = recs[0]->sel_start;
        const TXPosition& b = recs[1]->sel_start;
        EXPECT_EQ(std::vector<int>({a.line, a.col, a.x}), std::vector<int>({b.line, b.col, b.x}));
        if (c.limit != 0) continue;  // a piece may be cut to the limit
        const TXPosition fresh = position_of(off + static_cast<uint32_t>(piece.size()));
        EXPECT_EQ(std::vector<int>({a.line, a.col, a.x}),
                  std::vector<int>({fresh.line, fresh.col, fresh.x}));
      }
      // A change before the place, with the insertion point left at the
      // same line and column, which now name another byte: what was known
      // of the place must not be used again.
      for (TXRecord* r : recs) {
        const TXPosition keep = r->sel_start;
        vtxm_delete_chars(r, 0, 0, 0, 0, 1);
        r->sel_start = keep;
        vtxm_position_x(r, &r->sel_start);
        r->sel_end = r->sel_start;
      }
    }
    if (c.limit != 0) {  // the limit was reached, and a character deleted since
      const std::string t = text_of(rec);
      EXPECT_EQ(nuqv_str_get_n_char_count(t.c_str(), static_cast<int32_t>(t.size()), nullptr),
                c.limit - 1);
    }
    for (uint32_t tx : txs) {
      unlock_and_end_drawing(tx);
      validate(tx);
    }
    expect_no_errors();
  }
}

}  // namespace

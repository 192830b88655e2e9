// Fixture for the text store and line layout tests: edit objects with a
// synthetic font of known advances, direct access to the locked record, and
// one layout validator that every wrap test calls.  The validator checks each
// line-start table against an independent greedy first-fit model built from
// the font's advances alone, and num_lines against the line counts.
#ifndef TEXT_FIXTURE_H
#define TEXT_FIXTURE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tx_fixture.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxv.h"

class TextTest : public TxTest {
 protected:
  static constexpr int16_t kAdvance = 10;

  void SetUp() override {
    TxTest::SetUp();
    font_ = make_font(kAdvance, 2, 10, 4);
    widths_.clear();
  }
  // An object in the fixture window, wrapping at `margin` pixels when the
  // word-wrap attribute is given, with the given paragraphs; reports cleared.
  uint32_t make_tx(uint16_t attrs = TXA_WORD_WRAP, int32_t margin = 100,
                   std::vector<std::string> pars = {}, uint16_t limit = 0) {
    NuqRect r{10, 10, 190, 290};
    uint32_t tx = nuqv_tx_create(win_, &r, attrs, font_, margin, limit);
    EXPECT_NE(tx, 0u);
    txs_.push_back(tx);
    for (const std::string& p : pars) EXPECT_EQ(nuqv_tx_add_par(tx, 0xFFFF, p.c_str()), 1);
    nuqs_error_clear();
    return tx;
  }

  // Gives one character its own advance (in the font and in the model).
  void set_width(uint16_t wc, int16_t advance) {
    nuqs_font_set_char_width(font_, wc, advance);
    widths_[wc] = advance;
  }

  // The record of `tx` locked for a direct call of an internal routine; the
  // caller unlocks it with unlock_and_end_drawing(), which also closes the
  // drawing context the routine may have opened.
  TXRecord* lock(uint32_t tx) { return vtxc_lock_record(static_cast<int32_t>(tx)); }
  void unlock_and_end_drawing(uint32_t tx) {
    vtxc_unlock_record(static_cast<int32_t>(tx));
    vtxv_end_drawing();
  }

  // The line starts of paragraph `par`, read from its table.
  std::vector<uint32_t> starts(uint32_t tx, uint16_t par);
  // Whole text of every paragraph, read from the blocks.
  std::vector<std::string> texts(uint32_t tx);

  // Checks every paragraph of tx: table entries increasing, inside the text,
  // on character boundaries, line_count <= line_cap, len + 1 <= cap and the
  // NUL in place, the line total the sum of the line counts and num_lines that
  // sum saturated at 65535; and, with `greedy`,
  // each table equal to the first-fit model.
  void validate(uint32_t tx, bool greedy = true);

  // The first-fit model: line starts of `text` for wrapping width w, tab
  // width t, word wrap on.
  std::vector<uint32_t> model_starts(const std::string& text, uint32_t w, uint32_t t);

  uint32_t font_ = 0;
  std::map<uint16_t, int16_t> widths_;
};

// ---- Inline definitions ---------------------------------------------------------

inline std::vector<uint32_t> TextTest::starts(uint32_t tx, uint16_t par) {
  std::vector<uint32_t> out;
  TXRecord* rec = lock(tx);
  if (rec != nullptr && rec->pars != nullptr && par < rec->num_pars) {
    uint32_t block = rec->pars[par].block;
    uint32_t count = rec->pars[par].line_count;
    TXParagraph* p = vtxm_open_par(block);
    for (uint32_t i = 0; i < count; ++i) out.push_back(i == 0 ? 0 : p->starts[i]);
    vtxm_close_par(block, p);
  }
  unlock_and_end_drawing(tx);
  return out;
}

inline std::vector<std::string> TextTest::texts(uint32_t tx) {
  std::vector<std::string> out;
  TXRecord* rec = lock(tx);
  for (uint16_t i = 0; rec != nullptr && rec->pars != nullptr && i < rec->num_pars; ++i) {
    uint32_t block = rec->pars[i].block;
    TXParagraph* p = vtxm_open_par(block);
    out.emplace_back(tx_par_text(p), p->len);
    vtxm_close_par(block, p);
  }
  unlock_and_end_drawing(tx);
  return out;
}

inline std::vector<uint32_t> TextTest::model_starts(const std::string& text, uint32_t w,
                                                    uint32_t t) {
  // Character boundaries and codes as the base library counts them.
  std::vector<uint32_t> bound{0};
  std::vector<uint16_t> code;
  for (uint32_t off = 0; off < text.size();) {
    int32_t n = nuqv_str_get_n_char_size(text.c_str() + off, 1);
    if (n <= 0) n = 1;
    uint16_t wc = 0;
    nuqk_str_convert_mb_to_wc(&wc, text.c_str() + off);
    code.push_back(static_cast<unsigned char>(text[off]) < 0x80
                       ? static_cast<uint16_t>(static_cast<unsigned char>(text[off]))
                       : wc);
    off += static_cast<uint32_t>(n);
    bound.push_back(off);
  }
  const size_t chars = code.size();
  auto width = [&](size_t c0, size_t c1) {  // characters c0 .. c1 - 1, from c0's line start
    uint64_t x = 0;
    for (size_t c = c0; c < c1; ++c) {
      if (code[c] == '\t') {
        if (t != 0) x += t - x % t;
      } else {
        auto it = widths_.find(code[c]);
        x += it != widths_.end() ? it->second : kAdvance;
      }
    }
    return x;
  };
  auto is_brk = [&](size_t c) { return code[c] == ' ' || code[c] == '\t'; };
  std::vector<uint32_t> out{0};
  size_t pos = 0;  // in characters
  while (pos < chars) {
    size_t brk = pos, cursor = pos;
    while (brk < chars) {
      size_t p = cursor;
      while (p < chars && !is_brk(p)) ++p;
      if (width(pos, p) > w) break;
      while (p < chars && is_brk(p)) ++p;
      cursor = p;
      brk = cursor;
    }
    if (brk == pos) {
      size_t total = chars - pos, k = 1;
      for (size_t c = 1; c < total; ++c) {
        if (width(pos, pos + c) > w) break;
        k = c;
      }
      brk = pos + k;
      while (brk < chars && is_brk(brk)) ++brk;  // a whole word forced: its spaces stay
    }
    if (brk >= chars) break;
    out.push_back(bound[brk]);
    pos = brk;
  }
  return out;
}

inline void TextTest::validate(uint32_t tx, bool greedy) {
  TXRecord* rec = lock(tx);
  ASSERT_NE(rec, nullptr);
  uint32_t w =
      rec->margin != 0 ? rec->margin : static_cast<uint16_t>(rec->view.right - rec->view.left - 2);
  uint32_t t = static_cast<uint32_t>(rec->char_width) * rec->tabstop;
  uint32_t sum = 0;
  for (uint16_t i = 0; rec->pars != nullptr && i < rec->num_pars; ++i) {
    SCOPED_TRACE("paragraph " + std::to_string(i));
    uint32_t block = rec->pars[i].block;
    uint32_t count = rec->pars[i].line_count;
    sum += count;
    TXParagraph* p = vtxm_open_par(block);
    ASSERT_NE(p, nullptr);
    std::string text(tx_par_text(p), p->len);
    EXPECT_LE(p->len + 1, p->cap);
    EXPECT_EQ(tx_par_text(p)[p->len], 0);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, p->line_cap);
    std::vector<uint32_t> got{0};
    std::vector<bool> boundary(p->len + 1, false);
    for (uint32_t off = 0; off < p->len;) {
      boundary[off] = true;
      int32_t n = nuqv_str_get_n_char_size(tx_par_text(p) + off, 1);
      off += n > 0 ? static_cast<uint32_t>(n) : 1;
    }
    EXPECT_EQ(p->starts[0], 0u);
    for (uint32_t l = 1; l < count && l < p->line_cap; ++l) {
      uint32_t s = p->starts[l];
      EXPECT_GT(s, got.back()) << "line " << l;
      EXPECT_LT(s, p->len) << "line " << l;
      if (s < p->len) {
        EXPECT_TRUE(boundary[s]) << "line " << l << " starts inside a character";
      }
      got.push_back(s);
    }
    vtxm_close_par(block, p);
    if (greedy) {
      if (rec->attrs & TXA_WORD_WRAP) {
        EXPECT_EQ(got, model_starts(text, w, t));
      } else {
        EXPECT_EQ(count, 1u);
      }
    }
  }
  EXPECT_EQ(rec->total_lines, sum) << "the line total is not the sum of the line counts";
  EXPECT_EQ(rec->num_lines, sum > 0xFFFFu ? 0xFFFFu : sum) << "num_lines is not the saturated sum";
  // Both selection ends inside the text.
  for (const TXPosition* pos : {&rec->sel_start, &rec->sel_end}) {
    if (rec->num_pars == 0) {
      EXPECT_EQ(pos->par, 0);
      continue;
    }
    EXPECT_LT(pos->par, rec->num_pars);
    if (pos->par >= rec->num_pars) continue;  // the record must still be unlocked
    EXPECT_LT(pos->line, rec->pars[pos->par].line_count);
    EXPECT_LE(pos->col, vtxm_num_line_chars(rec, pos->par, pos->line));
  }
  unlock_and_end_drawing(tx);
}

#endif  // TEXT_FIXTURE_H

// Randomised model test of the input path: mouse selections (presses, drags,
// Shift-clicks, double clicks), typing and the four edit-menu commands, all
// as events, checked after every step against a plain model of the
// paragraphs and the clipboard.  Some runs add the text-input exports: text
// inserted as typed (line ends split paragraphs as a paste does) and
// compositions, which the model never sees and the screen check must.
#include <random>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "screen_check.h"

namespace {

struct Model {
  std::vector<std::string> pars;
  std::string clip;

  // Selected text in clipboard form, between ordered ends a and b.
  std::string selected(const Sel& s) const {
    if (s.p1 == s.p2) return pars[s.p1].substr(s.c1, s.c2 - s.c1);
    std::string out = pars[s.p1].substr(s.c1);
    for (uint16_t p = s.p1 + 1; p < s.p2; ++p) out += "\r\n" + pars[p];
    return out + "\r\n" + pars[s.p2].substr(0, s.c2);
  }
  // Deletes the selection; gives the insertion point (par, col).
  std::pair<uint16_t, uint16_t> erase(const Sel& s) {
    pars[s.p1] = pars[s.p1].substr(0, s.c1) + pars[s.p2].substr(s.c2);
    pars.erase(pars.begin() + s.p1 + 1, pars.begin() + s.p2 + 1);
    return {s.p1, s.c1};
  }
  // Inserts clipboard text at (p, c): every line end becomes a break, and a
  // text that ends with a line end ends with a break.
  std::pair<uint16_t, uint16_t> paste(uint16_t p, uint16_t c, const std::string& text) {
    std::string before = pars[p].substr(0, c), after = pars[p].substr(c);
    std::vector<std::string> out;
    std::string cur = before;
    for (size_t i = 0; i < text.size(); ++i) {
      char ch = text[i];
      if (ch == '\r' || ch == '\n') {
        if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    uint16_t col = static_cast<uint16_t>(cur.size());
    out.push_back(cur + after);
    pars.erase(pars.begin() + p);
    pars.insert(pars.begin() + p, out.begin(), out.end());
    return {static_cast<uint16_t>(p + out.size() - 1), col};
  }
  std::string joined() const {
    std::string out;
    for (size_t i = 0; i < pars.size(); ++i) out += (i ? "\n" : "") + pars[i];
    return out;
  }
};

class InputModel : public InputTest {};

TEST_F(InputModel, RandomMouseAndMenuSequencesMatchTheModel) {
  const NuqRect rect{10, 10, 186, 290};  // 11 rows of 28 characters
  const int kRows = 11, kCols = 28;
  const char* const pieces[] = {"x", "yz", " ", "\r\n", "\n", "\r", "ab c"};
  const char* const readings[] = {"k", "\xE3\x81\x8B", "\xE6\x97\xA5\xE6\x9C\xAC",
                                  "\xF0\x9F\x98\x80", "ab"};
  int composed = 0;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Seeds from 5 on also insert text and compose (the earlier ones keep
    // the sequences they always had).
    const bool text_input = seed >= 5;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    Model m;
    m.pars = {"alpha beta", "gamma", "", "delta epsilon zeta"};
    m.clip = "seed\r\nclip\nx";
    uint32_t tx = make_tx(win_, rect, 0, m.pars);
    nuqs_clipboard_set(m.clip.data(), static_cast<int32_t>(m.clip.size()));
    nuqk_scr_set_focus_vobj(win_);

    for (int step = 0; step < 250 && !HasFailure(); ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      Sel s = sel(tx);
      bool has_sel = !(s.p1 == s.p2 && s.c1 == s.c2);
      int op = pick(text_input ? 13 : 10);
      if (op == 10) {  // text inserted as typed
        std::string t;
        for (int k = pick(4); k > 0; --k) t += pieces[pick(7)];
        EXPECT_EQ(nuqv_tx_insert_text(tx, t.data(), static_cast<uint32_t>(t.size())),
                  t.empty() ? 0 : 1);
        if (!t.empty()) {
          auto at = m.erase(s);
          m.paste(at.first, at.second, t);
        }
      } else if (op >= 11) {  // a composition, set or removed; never text
        std::string t;
        for (int k = pick(3); k > 0; --k) t += readings[pick(5)];
        const uint32_t caret = static_cast<uint32_t>(pick(static_cast<int>(t.size()) + 1));
        const uint16_t got =
            nuqv_tx_set_preedit(tx, t.data(), static_cast<uint32_t>(t.size()), caret);
        // Only an insertion point takes one (a selection is refused, reported).
        EXPECT_EQ(got, has_sel ? 0 : 1);
        if (has_sel) {
          EXPECT_EQ(nuqs_error_count(), 1);
          nuqs_error_clear();
        }
        composed += got == 1 && !t.empty();
      } else if (op <= 2) {  // press, optionally drag, release
        int16_t v = row_v(tx, pick(kRows)), h = col_h(tx, pick(kCols));
        EXPECT_EQ(press(win_, v, h, pick(4) == 0 ? 1 : 0), 1);
        for (int k = pick(3); k > 0; --k)
          EXPECT_EQ(move(win_, row_v(tx, pick(kRows)), col_h(tx, pick(kCols))), 1);
        EXPECT_EQ(release(win_), 1);
      } else if (op == 3) {  // double click, optionally dragged by words
        int16_t v = row_v(tx, pick(kRows)), h = col_h(tx, pick(kCols));
        EXPECT_EQ(press(win_, v, h), 1);
        EXPECT_EQ(release(win_), 1);
        EXPECT_EQ(dbl(win_, v, h), 1);
        if (pick(2)) {
          EXPECT_EQ(move(win_, row_v(tx, pick(kRows)), col_h(tx, pick(kCols))), 1);
        }
        EXPECT_EQ(release(win_), 1);
      } else if (op == 4) {  // Cut
        EXPECT_EQ(menu(win_, TXM_CUT), 1);
        if (has_sel) {
          m.clip = m.selected(s);
          m.erase(s);
        }
      } else if (op == 5) {  // Copy
        EXPECT_EQ(menu(win_, TXM_COPY), 1);
        if (has_sel) m.clip = m.selected(s);
      } else if (op == 6) {  // Paste
        EXPECT_EQ(menu(win_, TXM_PASTE), 1);
        auto at = m.erase(s);
        m.paste(at.first, at.second, m.clip);
      } else if (op == 7) {  // Clear
        EXPECT_EQ(menu(win_, TXM_CLEAR), 1);
        if (has_sel) {
          m.erase(s);
        } else if (s.c1 < m.pars[s.p1].size()) {
          m.pars[s.p1].erase(s.c1, 1);
        } else if (s.p1 + 1u < m.pars.size()) {
          m.pars[s.p1] += m.pars[s.p1 + 1];
          m.pars.erase(m.pars.begin() + s.p1 + 1);
        }
      } else {  // typing a letter or a space
        char ch = pick(5) == 0 ? ' ' : static_cast<char>('a' + pick(26));
        EXPECT_EQ(key(win_, static_cast<uint8_t>(ch)), 1);
        auto at = m.erase(s);
        m.pars[at.first].insert(at.second, 1, ch);
      }
      ASSERT_EQ(text(tx), m.joined());
      EXPECT_EQ(clipboard(), m.clip);
      // The selection always lies inside the text.
      Sel now = sel(tx);
      ASSERT_LT(now.p2, m.pars.size());
      EXPECT_LE(now.c1, m.pars[now.p1].size());
      EXPECT_LE(now.c2, m.pars[now.p2].size());
      EXPECT_EQ(now.l1, 0);
      EXPECT_EQ(now.l2, 0);
      expect_layout(tx);
      ASSERT_EQ(tx_screen_check(tx), "");
      EXPECT_EQ(nuqs_trapped(), 0u);
    }
    nuqv_tx_destroy(tx);
    expect_no_errors();
  }
  EXPECT_GT(composed, 20);
}

}  // namespace

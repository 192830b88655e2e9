// Randomised keys against a plain model of the text: a list of paragraphs of
// characters with an anchor and an active end counted in characters.  After
// every key the paragraphs' texts, both selection ends and the line layout
// (which must be what wrapping the text afresh gives) are compared.
#include <iterator>
#include <random>

#include "keys_fixture.h"
#include "screen_check.h"

namespace {

using Chars = std::vector<uint16_t>;  // one paragraph, a character a slot

struct Spot {
  size_t par, idx;  // paragraph, characters from its start
  bool operator==(const Spot& o) const { return par == o.par && idx == o.idx; }
  bool operator<(const Spot& o) const { return par != o.par ? par < o.par : idx < o.idx; }
};

struct Model {
  std::vector<Chars> pars;
  Spot anchor{0, 0}, active{0, 0};

  bool has_sel() const { return !(anchor == active); }
  void collapse(Spot s) { anchor = active = s; }

  void delete_range(Spot a, Spot b) {
    if (b < a) std::swap(a, b);
    if (a.par == b.par) {
      pars[a.par].erase(pars[a.par].begin() + a.idx, pars[a.par].begin() + b.idx);
    } else {
      Chars joined(pars[a.par].begin(), pars[a.par].begin() + a.idx);
      joined.insert(joined.end(), pars[b.par].begin() + b.idx, pars[b.par].end());
      pars[a.par] = joined;
      pars.erase(pars.begin() + a.par + 1, pars.begin() + b.par + 1);
    }
    collapse(a);
  }
  void delete_sel() {
    if (has_sel()) delete_range(anchor, active);
  }
  Spot step_left(Spot s) const {
    if (s.idx > 0) return {s.par, s.idx - 1};
    if (s.par > 0) return {s.par - 1, pars[s.par - 1].size()};
    return s;
  }
  Spot step_right(Spot s) const {
    if (s.idx < pars[s.par].size()) return {s.par, s.idx + 1};
    if (s.par + 1 < pars.size()) return {s.par + 1, 0};
    return s;
  }

  void type(uint16_t wc) {
    delete_sel();
    Chars& p = pars[anchor.par];
    p.insert(p.begin() + anchor.idx, wc);
    collapse({anchor.par, anchor.idx + 1});
  }
  void enter() {
    delete_sel();
    Chars& p = pars[anchor.par];
    Chars tail(p.begin() + anchor.idx, p.end());
    p.resize(anchor.idx);
    pars.insert(pars.begin() + anchor.par + 1, tail);
    collapse({anchor.par + 1, 0});
  }
  void backspace() {
    if (has_sel()) return delete_sel();
    Spot l = step_left(active);
    if (!(l == active)) delete_range(l, active);
  }
  void del() {
    if (has_sel()) return delete_sel();
    Spot r = step_right(active);
    if (!(r == active)) delete_range(active, r);
  }
  void move(bool right, bool shift) {
    if (!shift) anchor = active;
    active = right ? step_right(active) : step_left(active);
    if (!shift) anchor = active;
  }
};

std::string utf8(const Chars& cs) {
  std::string out;
  for (uint16_t wc : cs) {
    char buf[4] = {};
    int32_t n = nuqk_str_convert_wc_to_mb(buf, wc);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Line starts (in characters) that wrapping at `width` pixels gives with
// every character `adv` pixels wide: each line takes the words that fit
// with the spaces after them, and a word wider than a line is cut.
std::vector<size_t> wrap(const Chars& cs, int width, int adv) {
  std::vector<size_t> starts{0};
  size_t pos = 0, n = cs.size();
  while (pos < n) {
    size_t brk = pos, cursor = pos;
    while (brk < n) {
      size_t p = cursor;
      while (p < n && cs[p] != ' ') ++p;
      if (static_cast<int>(p - pos) * adv > width) break;
      while (p < n && cs[p] == ' ') ++p;
      cursor = brk = p;
    }
    if (brk == pos) {
      size_t k = 1;
      for (size_t c = 1; c < n - pos; ++c) {
        if (static_cast<int>(c) * adv > width) break;
        k = c;
      }
      brk = pos + k;
    }
    if (brk >= n) break;
    starts.push_back(brk);
    pos = brk;
  }
  return starts;
}

class KeysRandom : public KeysTest {
 protected:
  // A record position as a spot: the characters of the lines before it plus
  // its column.
  Spot spot_of(Place p) {
    size_t idx = p.col;
    for (uint16_t l = 0; l < p.line; ++l) idx += nuqv_tx_get_num_chars(tx_, p.par, l);
    return {p.par, idx};
  }

  // exact_wrap: the font is the fixture's fixed-advance one, so the line
  // starts are known; with a shaped face only their consistency is checked.
  void compare(const Model& m, bool exact_wrap = true) {
    ASSERT_EQ(nuqv_tx_get_num_pars(tx_), m.pars.size());
    for (size_t i = 0; i < m.pars.size(); ++i) {
      SCOPED_TRACE("paragraph " + std::to_string(i));
      uint16_t par = static_cast<uint16_t>(i);
      ASSERT_EQ(par_text(tx_, par), utf8(m.pars[i]));
      if (!exact_wrap) continue;
      std::vector<size_t> want = wrap(m.pars[i], 100, kAdv);
      ASSERT_EQ(nuqv_tx_get_num_par_lines(tx_, par), want.size());
      size_t at = 0;
      for (size_t l = 0; l < want.size(); ++l) {
        ASSERT_EQ(at, want[l]) << "start of line " << l;
        at += nuqv_tx_get_num_chars(tx_, par, static_cast<uint16_t>(l));
      }
    }
    Place a{}, b{};
    ends(&a, &b);
    EXPECT_EQ(spot_of(a), m.anchor) << "anchor " << a;
    EXPECT_EQ(spot_of(b), m.active) << "active end " << b;
    check_layout();
    ASSERT_EQ(tx_screen_check(tx_), "");
  }

  // Where one random key falls, as cumulative percentages: a letter, a
  // space, Enter, Backspace, Delete, an arrow (perhaps with Shift), a jump to
  // the text's start or end; the rest selects a stretch of 12 characters.
  struct Mix {
    unsigned letter, space, enter, back, del, arrow, ends;
  };
  // Sends one random key to the object and applies it to the model.
  void random_key(Model& m, const Mix& mix, const uint16_t* letters, size_t n_letters,
                  std::mt19937& rng) {
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    unsigned r = pick(100);
    if (r < mix.letter) {
      uint16_t wc = letters[pick(static_cast<unsigned>(n_letters))];
      key(wc);
      m.type(wc);
    } else if (r < mix.space) {
      key(' ');
      m.type(' ');
    } else if (r < mix.enter) {
      key(13);
      m.enter();
    } else if (r < mix.back) {
      key(8);
      m.backspace();
    } else if (r < mix.del) {
      vkey(K_DEL);
      m.del();
    } else if (r < mix.arrow) {
      bool right = pick(2) == 0, shift = pick(3) == 0;
      vkey(right ? K_RIGHT : K_LEFT, shift);
      m.move(right, shift);
    } else if (r < mix.ends) {
      bool end = pick(2) == 0;
      vkey(end ? K_BOTTOM : K_TOP);
      m.collapse(end ? Spot{m.pars.size() - 1, m.pars.back().size()} : Spot{0, 0});
    } else {
      bool shift_left = pick(2) == 0;
      for (int i = 0; i < 12; ++i) {
        vkey(shift_left ? K_LEFT : K_RIGHT, 1);
        m.move(!shift_left, true);
      }
    }
  }
};

}  // namespace

TEST_F(KeysRandom, KeysAgainstAPlainModel) {
  const uint16_t letters[] = {'a', 'b', 'e', 'x', 0x00E9 /* é */, 0x20AC /* € */, 0x4E2D};
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Model m;
    m.pars = {Chars{}, Chars{}};
    make_tx({"", ""});
    compare(m);
    for (int step = 0; step < 1500 && !HasFatalFailure(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      random_key(m, {35, 50, 55, 67, 73, 93, 96}, letters, std::size(letters), rng);
      compare(m);
    }
    nuqv_tx_destroy(tx_);
  }
  expect_no_errors();
}

// The same keys over characters of every script in DejaVu Sans with its
// fallback faces and shaping: Devanagari letters, vowel signs and the
// virama, combining marks, CJK, emoji and the joiner, Arabic and Hebrew.
// The text and both selection ends follow the model, and after every key
// the screen equals a full repaint.
TEST_F(KeysRandom, KeysOverEveryScriptKeepTheScreenTrue) {
  uint32_t face = nuqs_font_load(JOLTE_FONT_FILE, 13);
  if (face == 0) GTEST_SKIP() << "built without FreeType or without DejaVu (fonts-dejavu-core)";
  fonts_.push_back(face);  // the fixture destroys it
  font_ = face;
  const uint16_t letters[] = {'a',    0x0915, 0x094D, 0x0937, 0x093F, 0x0301, 0x65E5, 0x672C,
                              0x2764, 0xFE0F, 0x200D, 0x0645, 0x0631, 0x05E9, 0x05B8, 'e'};
  for (unsigned seed : {4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Model m;
    m.pars = {Chars{}, Chars{}};
    make_tx({"", ""});
    compare(m, false);
    for (int step = 0; step < 600 && !HasFatalFailure(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      random_key(m, {45, 55, 58, 70, 75, 100, 100}, letters, std::size(letters), rng);
      compare(m, false);
    }
    nuqv_tx_destroy(tx_);
  }
  expect_no_errors();
}

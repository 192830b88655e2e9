// The stand-in's multibyte services: counting, sizing, searching and
// conversion must agree on where every character starts, valid or not.
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

// The two vectors run in parallel: entry k of each describes the same character, and the lengths
// add up to the bytes before the NUL. The codes are int rather than uint16_t so that -1 can't
// collide with a real 16-bit code.
struct CharCase {
  const char* name;
  const char* text;
  std::vector<int> lengths;  // byte length of each character, in order
  std::vector<int> wide;     // mb_to_wc of each character: the code, or -1 when invalid
};

// A malformed sequence is never taken as a unit: each of its bytes counts as one invalid
// character, so E2 82 before "b" gives lengths 1, 1, 1. Some literals are split in two because a
// hex escape takes every hex digit that follows, and "\x80a" would be read as one escape.
const CharCase kCharCases[] = {
    {"ascii", "abc", {1, 1, 1}, {'a', 'b', 'c'}},
    {"two-byte", "a\xC3\xA9z", {1, 2, 1}, {'a', 0xE9, 'z'}},
    {"three-byte", "\xE2\x82\xAC", {3}, {0x20AC}},
    {"four-byte beyond 16 bits", "\xF0\x9D\x84\x9E!", {4, 1}, {0xFFFD, '!'}},
    {"lone continuation",
     "\x80"
     "a",
     {1, 1},
     {-1, 'a'}},
    {"truncated at the NUL", "a\xE2\x82", {1, 1, 1}, {'a', -1, -1}},
    {"truncated before ascii",
     "\xE2\x82"
     "b",
     {1, 1, 1},
     {-1, -1, 'b'}},
    {"overlong two-byte", "\xC0\xAF", {1, 1}, {-1, -1}},
    {"overlong three-byte", "\xE0\x80\xAF", {1, 1, 1}, {-1, -1, -1}},
    {"encoded surrogate", "\xED\xA0\x80", {1, 1, 1}, {-1, -1, -1}},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", {1, 1, 1, 1}, {-1, -1, -1, -1}},
    {"bytes F8 to FF",
     "\xF8\xFF"
     "c",
     {1, 1, 1},
     {-1, -1, 'c'}},
    {"empty", "", {}, {}},
};

}  // namespace

// Walks each text with k counting characters and offset counting bytes, and asks every service
// about the same position. A new case must keep both vectors the same length, since they are
// indexed together.
TEST(SimStrings, CountingSizingAndConversionAgreeOnCharacterBoundaries) {
  for (const CharCase& c : kCharCases) {
    SCOPED_TRACE(c.name);
    int total = 0;
    for (int l : c.lengths) total += l;
    EXPECT_EQ(nuqv_str_get_byte_count(c.text), total);
    EXPECT_EQ(nuqv_str_get_char_count(c.text), static_cast<int>(c.lengths.size()));
    int offset = 0;
    // The bound is inclusive so that the last pass tests the position of the NUL. That pass must
    // break before the vectors are read at k.
    for (size_t k = 0; k <= c.lengths.size(); ++k) {
      SCOPED_TRACE(k);
      // Characters to bytes here, bytes back to characters in the next check. In "a\xC3\xA9z", k =
      // 2 gives offset 3, and 3 bytes give 2 again.
      EXPECT_EQ(nuqv_str_get_n_char_size(c.text, static_cast<int32_t>(k)), offset);
      int32_t covered = -1;
      EXPECT_EQ(nuqv_str_get_n_char_count(c.text, offset, &covered), static_cast<int32_t>(k));
      EXPECT_EQ(covered, offset);
      if (k == c.lengths.size()) {
        EXPECT_EQ(nuqs_char_len(c.text + offset, 8), 0) << "the NUL";
        break;
      }
      EXPECT_EQ(nuqs_char_len(c.text + offset, 8), c.lengths[k]);
      int32_t measured = 0;
      // Font 0 is enough because only the byte length is checked and the advance is ignored.
      nuqs_font_char_advance(0, c.text + offset, &measured);
      EXPECT_EQ(measured, c.lengths[k]) << "the advance query steps the same characters";
      // A starting value that no case expects, so a conversion that leaves wc unwritten fails the
      // comparison.
      uint16_t wc = 0xBEEF;
      int32_t n = nuqk_str_convert_mb_to_wc(&wc, c.text + offset);
      if (c.wide[k] < 0) {
        EXPECT_EQ(n, -1);
      } else {
        EXPECT_EQ(n, c.lengths[k]);
        // A valid four-byte character consumes all 4 bytes yet yields 0xFFFD, which differs from
        // the -1 of an invalid byte.
        EXPECT_EQ(wc, c.wide[k]);
      }
      offset += c.lengths[k];
    }
    // Asking for more characters than there are stops at the NUL.
    EXPECT_EQ(nuqv_str_get_n_char_size(c.text, 1000), total);
    EXPECT_EQ(nuqk_str_convert_mb_to_wc(nullptr, c.text + total), 0);
  }
}

// The count can fall as the limit grows: 3 bytes hold a, E2 and 82 as three characters, while 4
// bytes hold a and the whole euro sign as two. A limit past the NUL stops at 5 bytes, and a
// negative one covers nothing.
TEST(SimStrings, CountOfAByteRangeCutsASequenceIntoSingleBytes) {
  const char* s =
      "a\xE2\x82\xAC"
      "b";  // a, euro sign, b
  struct {
    int32_t n, chars, covered;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2},  {3, 3, 3},
               {4, 2, 4}, {5, 3, 5}, {99, 3, 5}, {-4, 0, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.n);
    int32_t covered = -1;
    EXPECT_EQ(nuqv_str_get_n_char_count(s, c.n, &covered), c.chars);
    EXPECT_EQ(covered, c.covered);
  }
  // One character at a time, with the same limit.
  EXPECT_EQ(nuqs_char_len(s + 1, 3), 3);
  EXPECT_EQ(nuqs_char_len(s + 1, 2), 1) << "a sequence cut by the limit is one byte";
  EXPECT_EQ(nuqs_char_len(s, 0), 0);
  EXPECT_EQ(nuqs_char_len(nullptr, 4), 0);
  EXPECT_EQ(nuqv_str_get_byte_count(nullptr), 0);
  EXPECT_EQ(nuqv_str_get_char_count(nullptr), 0);
}

TEST(SimStrings, SetSearchesStepWholeCharacters) {
  const char* euro =
      "x\xE2\x82\xAC"
      "y";
  // The continuation byte 0x82 inside the euro sign is not a character of its own.
  EXPECT_EQ(nuqv_str_find_char_set(euro, "\x82"), nullptr);
  // The set is read as whole characters too, so its three bytes match only the complete euro sign
  // at offset 1.
  EXPECT_EQ(nuqv_str_find_char_set(euro, "\xE2\x82\xAC"), euro + 1);
  EXPECT_EQ(nuqv_str_find_char_set(euro, "y"), euro + 4);
  const char* lone = "x\x82y";
  EXPECT_EQ(nuqv_str_find_char_set(lone, "\x82"), lone + 1);
  EXPECT_EQ(nuqv_str_find_not_char_set(euro, "x\xE2\x82\xAC"), euro + 4);
  EXPECT_EQ(nuqv_str_find_not_char_set("   ", " "), nullptr);
  EXPECT_EQ(nuqv_str_find_char_set("abc", " \t"), nullptr);
  const char* text = "ab\xC3\xA9";
  // Searching for code 0 finds the terminator itself instead of failing.
  EXPECT_EQ(nuqv_str_find_first_wchar(text, 0), text + 4);
  EXPECT_EQ(nuqv_str_find_first_wchar(text, 0xE9), text + 2);
  EXPECT_EQ(nuqv_str_find_first_wchar(text, 'z'), nullptr);
}

TEST(SimStrings, FindTokenGivesEachRunOutsideTheSet) {
  struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {" ab  c\td ", {"ab", "c", "d"}},
      {"word", {"word"}},
      {"", {}},
      {" \t \t", {}},
      {"\xE2\x82\xAC \x80x", {"\xE2\x82\xAC", "\x80x"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> got;
    const char* t = c.text;
    int32_t len = -1;
    // The caller steps past each token by its length, and the next call skips the separators in
    // front of the following one.
    while ((t = nuqv_str_find_token(t, " \t", &len)) != nullptr) {
      got.emplace_back(t, static_cast<size_t>(len));
      t += len;
    }
    // The final null result also sets len to 0, even for a text without tokens, where the initial
    // -1 would otherwise remain.
    EXPECT_EQ(len, 0);
    EXPECT_EQ(got, c.tokens);
  }
}

// Kind 1 means a line end closed the line, kind 2 that the text ran out first. A line end at the
// very end adds no empty line after it, so "a\nb\n" gives two lines.
TEST(SimStrings, FindEolSplitsCountedTextAtEachKindOfLineEnd) {
  struct Line {
    std::string text;
    int32_t kind;
    bool operator==(const Line& o) const { return text == o.text && kind == o.kind; }
  };
  struct {
    const char* name;
    std::string text;
    int32_t size;  // -1: the whole std::string
    std::vector<Line> lines;
  } cases[] = {
      {"crlf", "a\r\nb", -1, {{"a", 1}, {"b", 2}}},
      {"lf with trailing end", "a\nb\n", -1, {{"a", 1}, {"b", 1}}},
      {"cr", "a\rb", -1, {{"a", 1}, {"b", 2}}},
      {"trailing crlf only", "a\r\n", -1, {{"a", 1}}},
      {"empty lines", "\n\n", -1, {{"", 1}, {"", 1}}},
      {"cr then crlf", "a\r\r\nb", -1, {{"a", 1}, {"", 1}, {"b", 2}}},
      {"no line end", "abc", -1, {{"abc", 2}}},
      {"empty text", "", -1, {}},
      {"size cuts a crlf", "ab\r\ncd", 3, {{"ab", 1}}},
      {"a NUL ends the text", std::string("a\0b", 3), -1, {{"a", 2}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t size = c.size < 0 ? static_cast<int32_t>(c.text.size()) : c.size;
    std::vector<Line> got;
    const char* arg = c.text.data();
    int32_t len = 0, kind = 0;
    // The bound keeps a walk that never returns null from hanging the test.
    for (int guard = 0; guard < 20; ++guard) {
      const char* line = nuqv_str_find_eol(arg, size, &len, &kind);
      // Only the first call passes the text. Null continues from a position the function keeps
      // between calls, so walks can't be interleaved.
      arg = nullptr;
      if (line == nullptr) break;
      got.push_back({std::string(line, static_cast<size_t>(len)), kind});
    }
    EXPECT_EQ(got.size(), c.lines.size());
    EXPECT_TRUE(got == c.lines);
  }
  // A first call with a text starts over even when the previous walk was not done.
  int32_t len, kind;
  // Leaves "y" unread, so the next call starts with a walk still pending.
  ASSERT_NE(nuqv_str_find_eol("x\ny", 3, &len, &kind), nullptr);
  const char* fresh = "pq\nr";
  EXPECT_EQ(nuqv_str_find_eol(fresh, 4, &len, &kind), fresh);
  EXPECT_EQ(len, 2);
}

TEST(SimStrings, WideToMultibyteRefusesNulAndSurrogates) {
  struct {
    uint16_t wc;
    int32_t n;
    const char* bytes;
  } cases[] = {{'A', 1, "A"},
               {0xE9, 2, "\xC3\xA9"},
               {0x20AC, 3, "\xE2\x82\xAC"},
               {0xFFFF, 3, "\xEF\xBF\xBF"},
               {0, 0, ""},
               {0xD800, 0, ""},
               {0xDFFF, 0, ""}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.wc);
    char buf[4] = {'?', '?', '?', '?'};
    int32_t n = nuqk_str_convert_wc_to_mb(buf, c.wc);
    if (c.n == 0) {
      // A refusal may be zero or negative, and the buffer is not examined after one.
      EXPECT_LE(n, 0);
      continue;
    }
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.bytes);
    uint16_t back = 0;
    // The buffer needs no terminator here: the '?' filler after the bytes is ASCII and can't
    // extend the sequence.
    EXPECT_EQ(nuqk_str_convert_mb_to_wc(&back, buf), n);
    EXPECT_EQ(back, c.wc);
  }
}

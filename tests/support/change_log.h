// A recorder for the change callback: it replays every deletion and insertion
// on its own copy of the text (characters, each paragraph break one "\n"),
// so that a test can say the copy is the object's text after every step, and
// keeps the last caret and selection it was told.  One recorder for the
// process (the callback has no user data).
#ifndef CHANGE_LOG_H
#define CHANGE_LOG_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "access_cases.h"
#include "jolte458.h"

struct ChangeLog {
  static ChangeLog& get() {
    static ChangeLog log;
    return log;
  }
  std::vector<std::string> chars;  // the replayed text
  uint32_t tx = 0;
  int32_t caret = -1, sel_start = -1, sel_len = -1;
  int calls = 0, depth = 0, max_depth = 0;
  bool checking = false;  // a change told while the check reads is told late
  std::string fault;
  std::function<void(uint32_t, uint16_t, int32_t, int32_t)> also;  // run after recording

  // Starts recording for `tx` from its text now.
  void start(uint32_t handle) {
    *this = ChangeLog();
    tx = handle;
    chars = split(whole_text(handle));
    caret = nuqv_tx_get_caret_offset(handle);
  }
  static std::string whole_text(uint32_t handle) {
    const int32_t n = nuqv_tx_get_text_range(handle, 0, -1, nullptr, 0);
    std::string s(static_cast<size_t>(n < 0 ? 0 : n) + 1, '\0');
    nuqv_tx_get_text_range(handle, 0, -1, s.data(), static_cast<int32_t>(s.size()));
    s.resize(s.size() - 1);
    return s;
  }
  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    for (size_t b = 0; b < s.size();) {
      size_t n = acc_char_len(reinterpret_cast<const unsigned char*>(s.data() + b), s.size() - b);
      out.push_back(s.substr(b, n));
      b += n;
    }
    return out;
  }
  std::string replayed() const {
    std::string s;
    for (const std::string& c : chars) s += c;
    return s;
  }
  static void callback(uint32_t handle, uint16_t kind, int32_t off, int32_t len) {
    ChangeLog& l = get();
    if (l.checking && l.fault.empty()) l.fault = "told only when the object was read again";
    l.calls += 1;
    l.depth += 1;
    if (l.depth > l.max_depth) l.max_depth = l.depth;
    if (handle != l.tx && l.fault.empty()) l.fault = "told for another handle";
    const size_t n = l.chars.size();
    if (kind == NUQV_TX_CHANGE_DELETE) {
      if (off < 0 || len <= 0 || static_cast<size_t>(off) + len > n) {
        l.fault = "deletion outside the text";
      } else {
        l.chars.erase(l.chars.begin() + off, l.chars.begin() + off + len);
        // The text is whole when told: it holds the replayed copy's length
        // unless an insertion of the same change is still to come.
      }
    } else if (kind == NUQV_TX_CHANGE_INSERT) {
      if (off < 0 || len <= 0 || static_cast<size_t>(off) > n) {
        l.fault = "insertion outside the text";
      } else {
        char buf[8 * 1024];
        const int32_t got = nuqv_tx_get_text_range(handle, off, off + len, buf, sizeof buf);
        const std::vector<std::string> ins = split(std::string(buf, got < 0 ? 0 : got));
        if (static_cast<int32_t>(ins.size()) != len) l.fault = "insertion length is not the text's";
        l.chars.insert(l.chars.begin() + off, ins.begin(), ins.end());
      }
    } else if (kind == NUQV_TX_CHANGE_CARET) {
      l.caret = off;
      if (nuqv_tx_get_caret_offset(handle) != off && l.fault.empty())
        l.fault = "caret told is not the caret";
    } else if (kind == NUQV_TX_CHANGE_SEL) {
      l.sel_start = off;
      l.sel_len = len;
    } else {
      l.fault = "unknown kind";
    }
    if (l.also) l.also(handle, kind, off, len);
    l.depth -= 1;
  }
  // "" when the replayed copy is the object's text and the caret told is
  // its caret.
  std::string check() {
    checking = true;
    std::string e = verify();
    checking = false;
    return !fault.empty() ? fault : e;
  }
  std::string verify() const {
    if (!fault.empty()) return fault;
    if (replayed() != whole_text(tx)) return "replayed text differs: [" + replayed() + "]";
    if (caret != nuqv_tx_get_caret_offset(tx)) return "caret not told";
    int32_t s = 0, e = 0;
    nuqv_tx_get_sel_offsets(tx, &s, &e);
    if (s != e && (sel_start != s || sel_len != e - s)) return "selection not told";
    return "";
  }
};

#endif  // CHANGE_LOG_H

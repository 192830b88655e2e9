// Predictions of the fuzz driver: what a key, Cut, Copy, Paste or Clear
// must do to an object's text and insertion point, and what it may tell the
// parent, worked out on the model from the state read just before the call.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_run.h"
#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"

namespace fuzz {

void Run::stale_all(int32_t id) {
  auto it = model_.find(id);
  if (it == model_.end()) return;
  for (MPar& p : it->second) p.stale = true;
}

void Run::fresh_all(int32_t id) {
  relaid_.insert(id);
}

void Run::predict_key(int32_t id, uint16_t ch, uint16_t vk) {
  FuzzObject o = fuzz_read_object(id);
  const uint16_t attrs = o.rec.attrs;
  Expect e;
  e.text = model_[id];
  if (vk) {
    if ((ch >= 301 && ch <= 310) || ch == 313 || ch == 314) {
      e.known = true;  // caret keys move the selection only
      e.note = NOTE_NONE;
      expect_[id] = e;
      return;
    }
    if (ch == 317) ch = 127;
    if (ch >= 318 && ch <= 327) {
      ch = static_cast<uint16_t>(ch - 270);
      vk = 0;
    } else if (ch >= 372 && ch <= 376) {
      static const uint16_t kPad[] = {'*', '-', '+', '/', '.'};
      ch = kPad[ch - 372];
      vk = 0;
    } else if (ch != 127) {
      // Other key codes: whether they delete a selection first is the
      // implementation's choice, so the model takes what it did.
      if ((attrs & TXA_READ_ONLY) == 0)
        resync_.insert(id);
      else {
        e.known = true;
        e.note = NOTE_NONE;
        expect_[id] = e;
      }
      return;
    }
  } else if ((ch == 10 || ch == 13) && (attrs & TXA_SINGLE_PAR)) {
    e.known = true;
    e.note = NOTE_NONE;
    expect_[id] = e;
    return;
  }
  if (attrs & TXA_READ_ONLY) {
    e.known = true;
    e.note = NOTE_NONE;
    expect_[id] = e;
    return;
  }
  Place a, b;
  bool had_sel = false;
  if (!selection_places(o, &a, &b, &had_sel)) {
    resync_.insert(id);  // the invariant check reports the selection itself
    return;
  }
  MText& m = e.text;
  const bool deleting = (vk && ch == 127) || (!vk && ch == 8);
  char buf[4] = {0, 0, 0, 0};
  const int32_t n = deleting ? 1 : nuqk_str_convert_wc_to_mb(buf, ch);
  if (n <= 0) {
    // A character that cannot be encoded inserts nothing; whether it still
    // deletes the selection first is the implementation's choice.
    e.note = NOTE_ANY;
    e.alts.push_back(m);
    if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
    if (m.empty()) e.alts.push_back(MText{MPar{}});
    expect_[id] = e;
    return;
  }
  if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
  Place at = a;
  if (at.par == m.size()) {
    // After the last paragraph every editing key first makes the empty
    // paragraph it acts in; Backspace and Delete then find nothing to delete.
    m.insert(m.begin() + static_cast<long>(at.par), MPar{});
    at.off = 0;
  }
  const uint16_t limit = o.rec.limit;
  const size_t pars_before = m.size();
  const std::string text_before = m[at.par].text;
  e.known = true;
  e.point = true;
  if (vk && ch == 127) {  // Delete
    if (!had_sel) {
      if (at.off < m[at.par].text.size()) {
        m[at.par].text.erase(at.off, clen(m[at.par].text, at.off));
      } else if (at.par + 1 < m.size()) {
        model_delete(m, at.par, at.off, at.par + 1, 0);
      }
    }
  } else if (!vk && ch == 8) {  // Backspace
    if (!had_sel) {
      if (at.off > 0) {
        size_t p = prev_boundary(m[at.par].text, at.off);
        m[at.par].text.erase(p, at.off - p);
        at.off = p;
      } else if (at.par > 0) {
        size_t join = m[at.par - 1].text.size();
        model_delete(m, at.par - 1, join, at.par, 0);
        at = Place{at.par - 1, join};
      }
    }
  } else if (!vk && (ch == 10 || ch == 13)) {
    model_split(m, at.par, at.off);
    at = Place{at.par + 1, 0};
  } else {
    std::string bytes(buf, static_cast<size_t>(n));
    std::string& t = m[at.par].text;
    if ((attrs & TXA_OVERWRITE) && !had_sel) {
      if (room_of(t, limit) != 0 && n > 0) {
        if (at.off < t.size()) t.erase(at.off, clen(t, at.off));
        t.insert(at.off, bytes);
        at.off += bytes.size();
      }
    } else if (n > 0) {
      long k = model_insert(m, at.par, at.off, bytes, limit);
      if (k > 0) at.off += static_cast<size_t>(k);
      // A full paragraph takes no character; the selection deleted before
      // stays deleted, and whether that is told is the implementation's.
      if (k < 0 && had_sel) e.note = NOTE_ANY;
    }
  }
  // Backspace at the start and Delete at the end of the text do nothing.
  if (deleting && !had_sel && m.size() == pars_before && m[at.par].text == text_before)
    e.note = NOTE_NONE;
  at.off = round_up(m[at.par].text, at.off);
  e.at = at;
  expect_[id] = e;
}

// Cut (32027), Copy (32028), Paste (32029) and Clear (32030) for object id.
void Run::predict_cut_copy_paste(int32_t id, int tag) {
  if (tag == TXM_CLEAR) {
    predict_key(id, 127, 1);
    return;
  }
  FuzzObject o = fuzz_read_object(id);
  const uint16_t attrs = o.rec.attrs;
  Expect e;
  e.text = model_[id];
  e.known = true;
  Place a, b;
  bool had_sel = false;
  if (!selection_places(o, &a, &b, &had_sel)) {
    resync_.insert(id);
    return;
  }
  MText& m = e.text;
  int32_t csize = 0;
  const char* ctext = nuqs_clipboard_text(&csize);
  std::string clip = ctext != nullptr ? std::string(ctext, static_cast<size_t>(csize)) : "";
  expect_clip_ = clip;
  check_clip_ = true;
  if (tag == TXM_COPY || tag == TXM_CUT) {
    if (tag == TXM_COPY || (attrs & (TXA_NO_CUT | TXA_READ_ONLY)) || !had_sel) e.note = NOTE_NONE;
    if (tag == TXM_CUT && ((attrs & (TXA_NO_CUT | TXA_READ_ONLY)) || !had_sel)) {
      expect_[id] = e;
      return;
    }
    if (had_sel && !(attrs & TXA_NO_COPY)) expect_clip_ = selection_text(m, a, b);
    if (tag == TXM_CUT) {
      model_delete(m, a.par, a.off, b.par, b.off);
      e.point = true;
      e.at = Place{a.par, round_up(m[a.par].text, a.off)};
    }
    expect_[id] = e;
    return;
  }
  // Paste.
  if ((attrs & (TXA_NO_PASTE | TXA_READ_ONLY)) || clip.empty()) {
    e.note = NOTE_NONE;
    expect_[id] = e;
    return;
  }
  size_t nul = clip.find('\0');
  if (nul != std::string::npos) clip.resize(nul);
  if (m.empty()) m.push_back(MPar{});
  if (had_sel) model_delete(m, a.par, a.off, b.par, b.off);
  Place at = a;
  size_t i = 0;
  while (i < clip.size()) {
    size_t j = i;
    while (j < clip.size() && clip[j] != '\r' && clip[j] != '\n') ++j;
    long k = model_insert(m, at.par, at.off, clip.substr(i, j - i), o.rec.limit);
    if (k > 0) at.off += static_cast<size_t>(k);
    at.off = round_up(m[at.par].text, at.off);
    if (j >= clip.size()) break;
    i = j + ((clip[j] == '\r' && j + 1 < clip.size() && clip[j + 1] == '\n') ? 2 : 1);
    if (!(attrs & TXA_SINGLE_PAR)) {
      model_split(m, at.par, at.off);
      at = Place{at.par + 1, 0};
    }
  }
  e.point = true;
  e.at = at;
  expect_[id] = e;
}

}  // namespace fuzz
